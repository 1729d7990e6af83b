#include "core/Module.h"

namespace pelorin::mod {

void resetAll()
{
    BinaryCat = false;
    CatByte = QByteArray(1, '\0');
    CatSettings.clear();
    PttLine = QStringLiteral("CAT");
    WaitMs = 0;
    PollMs = 0;
    PacingLimit.clear();
    CatPortName.clear();
    EasyCommPortName.clear();
    Restarting = false;
    TxActive = false;
    PttKeyedBy = PttKey::None;
    TxOffLimit = 0;
    TxOffCountdown = 0;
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
