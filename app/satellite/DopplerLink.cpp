#include "satellite/DopplerLink.h"

#include "mainwindow/Root.h"

namespace pelorin::doppler {

bool windowShown() { return false; }

void stopRetuning()
{
    if (Root *r = rootInstance()) {
        r->activity->setOn(Activity::DopplerTx, false);
        r->activity->setOn(Activity::Doppler, false);
    }
}

}  // namespace pelorin::doppler
