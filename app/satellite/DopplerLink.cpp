#include "satellite/DopplerLink.h"

#include "core/Activity.h"

namespace pelorin::doppler {

bool windowShown() { return false; }

void stopRetuning(Activity &activity)
{
    activity.setOn(Activity::DopplerTx, false);
    activity.setOn(Activity::Doppler, false);
}

}  // namespace pelorin::doppler
