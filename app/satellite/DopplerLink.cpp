#include "satellite/DopplerLink.h"

#include "mainwindow/Root.h"

namespace pelorin::doppler {

bool windowShown() { return false; }
bool retunesTransceiver() { return false; }

void stopRetuning()
{
    if (Root *r = rootInstance()) {
        r->Label6[3]->hide();
        r->Label6[0]->hide();
    }
}

}  // namespace pelorin::doppler
