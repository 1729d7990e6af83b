#include "memory/RecallLinks.h"

#include "core/CatFrame.h"
#include "mainwindow/Root.h"
#include "remote/RemoteLink.h"
#include "transmit/ShiftVocabulary.h"
#include "transmit/TransmitPart.h"

namespace pelorin {

namespace repeater {

void shiftOffVfo1()
{
    Root *r = rootInstance();
    if (!r || r->CrossOn == 1)
        return;
    if (r->transmit) {
        r->transmit->setVfo1Minus(false);
        r->transmit->setVfo1Plus(false);
        r->transmit->setVfo1ShiftOn(false);
        r->transmit->ShiftOn = false;
    }
    if (remote::SendRemoteCommand())
        remote::clientSend(QStringLiteral("OFFOFF:\r\n"));
    if (r->catPort->portOpen())
        r->radio->setRepeaterShift(cat::Shift::Simplex);
}

void reverseOffAfterShiftOff()
{
    if (Root *r = rootInstance(); r && r->transmit)
        r->transmit->setReverseOn(false);
}

}  // namespace repeater

namespace bandscope {

bool windowShown() { return false; }
void placeUnderMainWindow() { }

}  // namespace bandscope

}  // namespace pelorin
