// What the main window needs of the Doppler window of satellite tracking. Until that window exists it
// is never shown. While its correction retunes the transceiver it holds the radio's mode echo
// (Radio::setModeEchoHeld).
#pragma once

namespace pelorin {
class Activity;
}

namespace pelorin::doppler {

// The Doppler window is shown.
bool windowShown();
// Ends Doppler retuning ("affect trcvr " cleared, the DOPPLER lamps of `activity` off).
void stopRetuning(Activity &activity);

}  // namespace pelorin::doppler
