// What the VFO1 mode buttons need of the TX window: whether it is shown, and the marking of its mode
// buttons (the two buttons of the mode light red, the seventeen others button face). Until the TX
// window exists it is never shown and marking does nothing.
#pragma once

namespace pelorin::txwindow {

// The TX window is shown (a window never opened counts as not shown).
bool modeButtonsShown();
// Marks the button CommandN of the "Change mode" frame and the button CommandM of the compact panel
// as the VFO1 mode, and unmarks the others.
void markModeButtons(int frameButton, int panelButton);

}  // namespace pelorin::txwindow
