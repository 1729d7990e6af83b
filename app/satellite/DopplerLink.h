// What the main window needs of the Doppler window of satellite tracking. Until that window exists it
// is never shown and never retunes the transceiver.
#pragma once

namespace pelorin::doppler {

// The Doppler window is shown.
bool windowShown();
// "doppler corr" and "affect trcvr " are both ticked: the Doppler correction retunes the radio.
bool retunesTransceiver();
// Ends Doppler retuning ("affect trcvr " cleared, the DOPPLER lamps hidden).
void stopRetuning();

}  // namespace pelorin::doppler
