// What a screen reader may change, and where: only where a click on the control could.
//
// A screen reader sets a list's or table's selection, a slider's or spin box's value, a text, opens a
// combo box's popup or runs an item view's action through the control's accessibility interface,
// without any event of the mouse or the keys: the input gate's event filter (InputGate.h) never sees
// it, and a list that acts on its selection (a band list recalls its row) would act behind a modal
// dialog or while a restart runs.
//
// Every such interface of the program's sliders, spin boxes, line edits, text edits, combo boxes and
// item views is the toolkit's own, wrapped once where the toolkit makes it (a factory of the
// accessibility layer, the one entry every screen reader's call passes through): what reads is the
// toolkit's, and what changes (an action, a value, a text, a row or column selected or unselected, a
// view's cell toggled by its own action: the cells are wrapped too) acts only where a click could (InputGate.h, inputCouldReach): the control enabled, its window (for a
// popup, the window it pops up from) blocked by no modal window and not closing for a way out.
// Refused, the call does nothing. Buttons and check boxes have their own interface (PressAtOnce.h).
#pragma once

namespace pelorin {

// Installs the wrapping once for the program (installPressAtOnce does it).
void installAccessibleGate();

}  // namespace pelorin
