/*
 * Unloads the nine dialogs one after another, each through its own function, so another dialog
 * that lives until the main window goes needs its call added to this list.
 */
#include "core/Windows.h"

#include "settings/HomeChannelDialog.h"
#include "tones/DcsDialog.h"
#include "tones/DecoderDialog.h"
#include "tones/EncoderDialog.h"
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
    tones::unloadDEC();
    tones::unloadENC();
    tones::unloadDCS();
}

}  // namespace pelorin
