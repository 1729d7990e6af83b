#include "windows/Registrations.h"

#include "memory/EditorWindow.h"
#include "remote/ServerWindow.h"
#include "scan/ScannerWindow.h"
#include "settings/AboutBox.h"
#include "settings/ColorDialog.h"
#include "settings/IntervalDialog.h"
#include "settings/SerialPortDialog.h"
#include "settings/TipsDialog.h"
#include "settings/TransverterWindow.h"
#include "settings/TunerDialog.h"
#include "settings/UtcDialog.h"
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
    registerTransverterWindow();
    registerColorWindow();
    registerUtcWindow();
    registerTipsWindow();
    registerAboutWindow();
    remote::registerServerWindow();
    scan::registerScannerWindow();
}

}  // namespace pelorin
