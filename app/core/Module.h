// Module variables shared by the windows. Each is written by the subsystem that owns it and read
// directly by the others.
#pragma once

#include <QByteArray>
#include <QString>

namespace pelorin::mod {

// CAT link (core); the CAT settings are members of the Radio.
inline QString EasyCommPortName;       // "1".."8", the rotor port
inline bool Restarting = false;        // a restart of the main window is under way

// Remote control and network windows
inline bool GuestAccess = false;
inline bool ClientMode = false;
inline bool ServerLoadPending = false;
inline bool ClientLoadPending = false;
inline bool VoipLoadPending = false;

// Tuning
inline bool Vfo1EntryActive = false;
inline bool Vfo2EntryActive = false;
inline QString LastBandKey;

// Tuner
inline QString TuneCarrierMode;
inline int TunePacingMs = 0;
inline bool TunerReady = false;
inline QString TuneRefQrg1;
inline QString TuneRefQrg2;

// Audio level meter
inline int CaptureSamples = 0;

// Defaults of the interval dialog, used when nothing usable is stored.
inline constexpr int kDefaultWaitMs = 10;
inline constexpr int kDefaultPollMs = 1;
inline constexpr int kDefaultPacing = 250;

// Puts every variable back to its start value (a fresh program run; tests).
void resetAll();

}  // namespace pelorin::mod
