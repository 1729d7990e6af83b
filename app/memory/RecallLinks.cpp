/*
 * Links a band memory recall to the transmit, remote and scope code: it takes VFO1's repeater
 * shift off, ends a reversal and places the band scope window.
 */
#include "memory/RecallLinks.h"

#include "core/CatFrame.h"
#include "core/Radio.h"
#include "platform/CommPort.h"
#include "remote/RemoteLink.h"
#include "scope/BandScopeWindow.h"
#include "transmit/ShiftVocabulary.h"
#include "transmit/TransmitPart.h"

namespace pelorin {

namespace repeater {

void shiftOffVfo1(Radio &radio, TransmitPart &transmit)
{
    if (radio.crossOn())
        return;
    transmit.setVfo1Minus(false);
    transmit.setVfo1Plus(false);
    transmit.setVfo1ShiftOn(false);
    transmit.ShiftOn = false;
    if (remote::SendRemoteCommand())
        remote::clientSend(QStringLiteral("OFFOFF:\r\n"));
    // With the port closed, the shift flags have still changed; only the command to the radio is
    // left out.
    if (radio.port()->portOpen())
        radio.setRepeaterShift(cat::Shift::Simplex);
}

void reverseOffAfterShiftOff(TransmitPart &transmit) { transmit.setReverseOn(false); }

}  // namespace repeater

namespace bandscope {

bool windowShown() { return scope::bandScopeShown(); }
void placeUnderMainWindow() { scope::placeUnderMainWindow(); }

}  // namespace bandscope

}  // namespace pelorin
