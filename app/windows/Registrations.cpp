#include "windows/Registrations.h"

#include "memory/EditorWindow.h"
#include "remote/ServerWindow.h"
#include "satellite/ArsRotorWindow.h"
#include "satellite/DopplerWindow.h"
#include "scan/ScannerWindow.h"
#include "settings/IntervalDialog.h"
#include "settings/SerialPortDialog.h"
#include "settings/TunerDialog.h"
#include "transmit/RepeaterDialog.h"

namespace pelorin {

void registerAllWindows()
{
    // First: a window built since registers under its planned name and takes its entry over.
    registerPlannedWindows();
    memory::registerEditorWindows();
    registerRepeaterWindow();
    registerSerialPortWindow();
    registerIntervalWindow();
    registerTunerWindow();
    remote::registerServerWindow();
    scan::registerScannerWindow();
    registerDopplerWindow();
    registerArsRotorWindow();
}

}  // namespace pelorin
