#include "windows/Registrations.h"

#include "memory/EditorWindow.h"
#include "remote/ServerWindow.h"
#include "scan/ScannerWindow.h"
#include "settings/IntervalDialog.h"
#include "settings/SerialPortDialog.h"
#include "settings/TunerDialog.h"
#include "transmit/RepeaterDialog.h"

namespace pelorin {

void registerAllWindows()
{
    memory::registerEditorWindows();
    registerRepeaterWindow();
    registerSerialPortWindow();
    registerIntervalWindow();
    registerTunerWindow();
    remote::registerServerWindow();
    scan::registerScannerWindow();
}

}  // namespace pelorin
