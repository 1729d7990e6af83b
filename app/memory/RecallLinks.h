// What the band memory recall needs of features that come with later parts of the program: the
// repeater shift buttons and the band scope window. Until those exist, these stand in for them.
#pragma once

namespace pelorin {

class Radio;
class TransmitPart;

namespace repeater {
// The VFO1 repeater shift OFF button (RPToff1_Click with index 0): nothing while the crossband
// repeater runs; otherwise the shift lamps go out, a remote station hears "OFFOFF:", and with the CAT
// port open the transceiver gets the simplex frame 89 00 00 00 09.
void shiftOffVfo1(Radio &radio, TransmitPart &transmit);
// Reverse off (NORpic_Click with index 0) once the shift has been switched off: the REV lamp goes out
// and the transceiver stays in simplex.
void reverseOffAfterShiftOff(TransmitPart &transmit);
}  // namespace repeater

namespace bandscope {
// The band scope window is shown.
bool windowShown();
// Puts the band scope window back under the main window (its height 4515 twips, then the button
// bar's QRG-SCOPE button, which places and shows it); it starts no sweep.
void placeUnderMainWindow();
}  // namespace bandscope

}  // namespace pelorin
