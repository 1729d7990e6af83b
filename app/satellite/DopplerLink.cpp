/*
 * Passes the tuning handlers' requests on to the shared DopplerTracker and switches the given
 * Activity's two Doppler lamps off itself.
 */
#include "satellite/DopplerLink.h"

#include "core/Activity.h"
#include "satellite/DopplerTracker.h"

namespace pelorin::doppler {

bool windowShown() { return DopplerTracker::instance().viewShown(); }

void stopRetuning(Activity &activity)
{
    DopplerTracker::instance().stopRetuning();
    activity.setOn(Activity::DopplerTx, false);
    activity.setOn(Activity::Doppler, false);
}

}  // namespace pelorin::doppler
