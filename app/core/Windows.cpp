#include "core/Windows.h"

#include "settings/HomeChannelDialog.h"
#include "settings/IntervalDialog.h"
#include "settings/SerialPortDialog.h"
#include "settings/StepDialog.h"
#include "settings/TunerDialog.h"
#include "transmit/RepeaterDialog.h"

namespace pelorin {

void unloadAllWindows()
{
    unloadSerialPort();
    unloadFrmInterval();
    unloadFrmTUNER();
    unloadRepeater();
    unloadFrmStep();
    unloadHomeVFO1();
}

}  // namespace pelorin
