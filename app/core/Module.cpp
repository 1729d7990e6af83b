#include "core/Module.h"

namespace pelorin::mod {

void resetAll()
{
    EasyCommPortName.clear();
    Restarting = false;
    GuestAccess = false;
    ClientMode = false;
    ServerLoadPending = false;
    ClientLoadPending = false;
    VoipLoadPending = false;
    Vfo1EntryActive = false;
    Vfo2EntryActive = false;
    LastBandKey.clear();
    TuneCarrierMode.clear();
    TunePacingMs = 0;
    TunerReady = false;
    TuneRefQrg1.clear();
    TuneRefQrg2.clear();
    CaptureSamples = 0;
}

}  // namespace pelorin::mod
