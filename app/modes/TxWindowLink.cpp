#include "modes/TxWindowLink.h"

namespace pelorin::txwindow {

// No TX window yet: nothing is shown, nothing to mark.
bool modeButtonsShown() { return false; }
void markModeButtons(int, int) { }

}  // namespace pelorin::txwindow
