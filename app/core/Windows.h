// The program's windows other than the main window are created on first use and live until the main
// window goes; this unloads every one of them (they must go before the application object).
#pragma once

namespace pelorin {

void unloadAllWindows();

}  // namespace pelorin
