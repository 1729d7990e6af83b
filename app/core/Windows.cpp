#include "core/Windows.h"

#include "settings/IntervalDialog.h"
#include "settings/SerialPortDialog.h"
#include "settings/TunerDialog.h"
#include "transmit/RepeaterDialog.h"

namespace pelorin {

void unloadAllWindows()
{
    unloadSerialPort();
    unloadFrmInterval();
    unloadFrmTUNER();
    unloadRepeater();
}

}  // namespace pelorin
