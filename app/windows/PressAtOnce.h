// A push button's accessibility "Press" clicks it, as a click of the mouse does, one click for every
// press. The toolkit's own press animates a click for 100 ms and restarts the animation for a press
// that comes meanwhile, so presses closer than that (a screen reader's, or presses queued while the
// window was busy) came to one click and the rest were lost.
//
// The press is answered at once, and its click follows from the event loop, in the order of the
// presses: a click whose handler opens a modal dialog or message box runs that window's loop after
// the screen reader has its answer, instead of inside the accessibility call (which stayed unanswered
// until the window was closed). A button greyed before its click comes does not act.
//
// A checkable push button offers Toggle as well, and its Toggle is a click too: the toolkit's own
// Toggle flips the button without the click that its handlers wait for.
//
// Installed once for the program (the main window does it); it serves every push button and tool button
// but one that opens a menu, which keeps the toolkit's interface. It serves check boxes and option
// buttons too: their Toggle toggles them (no click, as the toolkit's does) and a check box's Press
// clicks it, both answered at once and done from the event loop as a push button's press; neither
// acts on a box not shown, behind a modal window or in a window a way out is closing.
//
// A queued click acts only where a click at that moment could: its button still shown and enabled,
// its window shown and blocked by no modal window, and not closing for a way out (InputGate.h: a
// restart or the exit began after the window was there; a box that the restart shows takes presses).
#pragma once

namespace pelorin {

// Installs the press, the input gate (InputGate.h) and the gate on the other controls' accessibility
// (AccessibleGate.h); each call begins a new run of the program.
void installPressAtOnce();

}  // namespace pelorin
