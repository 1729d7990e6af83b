// Sending DCS codes to the transceiver.
//
// dcsString_send sets the main VFO's DCS code from a code text as memories store it ("023" .. "754");
// the special memory recall, the memory scanner and the remote control call it. It is the sender only:
// it switches no tone mode, changes no label and ignores satellite mode and the crossband repeater.
#pragma once

#include "core/CatFrame.h"

#include <QString>

namespace pelorin {

class Radio;

namespace tones {

// Sends the main-VFO frame (opcode 0C) of a code text that is exactly one of the 104 codes, as one
// five-byte write whatever BinaryCat says. Any other text (blanks around a code, a code without its
// leading zero, "028", "") sends nothing. Nothing goes out while the CAT port is closed. True when the
// frame went out; the caller's text is never changed.
bool dcsString_send(Radio &radio, const QString &code);
// The same on the running station's radio; nothing goes out while there is no station.
bool dcsString_send(const QString &code);

}  // namespace tones
}  // namespace pelorin
