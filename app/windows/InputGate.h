// What a click of the mouse, a key or a screen reader's press may reach while the program restarts or
// ends.
//
// A way out (the restart, the exit) closes windows: the main window goes out of sight and comes back
// (the restart) or goes (the exit), and the window whose button began it is unloaded. Input already in
// the queue when it began (a second click that the X server delivered before the program handled the
// first, a key, a press) then comes to a window that is closing or gone, and must not act there: a
// gone window's file dialog would hold the restart in its loop.
//
// From the beginning of a way out, every window there at that moment takes no input: its mouse
// buttons, keys, its own shortcuts and presses come to nothing. A window that the way out shows
// itself (a box of the restart, say) takes input as any window does: the restart waits on its answer.
// When the restart is over the windows shown then take input again; one hidden then (closed, waiting
// to be deleted) takes none until it is shown again.
//
// A key acts only in the window that took its press: its release (and its repeats) that come to
// another window do nothing there. The Return or Escape whose press closed a dialog has its release
// come to the window behind it, where it would commit or cancel what waits for a key's release (the
// frequency entry); a key held while a modal window opened over its window is refused there too.
//
// A window that an application-modal window blocks takes no press either, as it takes no click, and a
// popup (a combo box's list) opened from such a window, or from one closing for a way out, takes no
// click and no key.
//
// A menu item (an action) acts only where a click on it could: its shortcut (which comes to the action,
// not to a widget) and a screen reader's press (which triggers the action directly, past every event)
// do nothing while a window it stands in is closing for a way out or blocked by a modal window.
#pragma once

class QAction;
class QWidget;

namespace pelorin {

// Installs the gate, once for the program; each call begins a new run, in which nothing is closing.
void installInputGate();

// A way out begins: every window there now takes no input until it is over. A second way out that
// begins within the first (a close while the restart runs) changes nothing: the windows that the first
// one showed still take input.
void beginWayOutInput();

// The restart is over: the windows shown now take input again.
void endWayOutInput();

// Input may come to `widget`: its window is not closing for a way out.
bool windowTakesInput(const QWidget &widget);

// `window` is blocked by a modal window: the toolkit gives it no click of the mouse and no key.
bool blockedByModal(const QWidget &window);

// A click could reach `widget` now: it is shown, with its window and every parent between (a
// control on a tab page not shown, in a panel hidden, in a window closed or minimized is not), it is enabled,
// and the window it stands in (for a popup, the window it pops up from) is blocked by no modal window
// and not closing for a way out.
bool inputCouldReach(const QWidget &widget);

// `action` may act now, as a click on its menu item could: it is enabled, and no window it stands in
// (the window of its menu, its menu bar or its widget) is closing for a way out or blocked by a modal
// window.
bool actionTakesInput(const QAction &action);

}  // namespace pelorin
