// What the main window's tuning handlers need of satellite tracking: a manual change of frequency
// stops the Doppler retuning while the tracking window shows (DopplerTracker::stopRetuning).
#pragma once

namespace pelorin {
class Activity;
}

namespace pelorin::doppler {

// The tracking window is shown.
bool windowShown();
// Ends Doppler retuning ("affect trcvr " cleared, the DOPPLER lamps of `activity` off).
void stopRetuning(Activity &activity);

}  // namespace pelorin::doppler
