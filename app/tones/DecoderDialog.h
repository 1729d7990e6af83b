// The CTCSS decoder tone dialog "CTCSS decode entry" (DEC): the main window's DEC buttons switch the
// decoder on and open it modally; a tone choice goes to the transceiver and the decoder tone labels
// (DECnum, in satellite mode DECnum2 as well) at once.
//
// Cancel switches the decoder off again: outside satellite mode on the main VFO, in satellite mode
// on each VFO whose decoder lamp is lit.
#pragma once

#include "tones/CtcssToneDialog.h"

namespace pelorin::tones {

class DecoderDialog : public CtcssToneDialog {
    Q_OBJECT
public:
    DecoderDialog(Radio &radio, ToneLamps &lamps, QWidget *parent = nullptr);

protected:
    ToneLamp toneLamp() const override;
    void cancelOff() override;
};

// The dialog: the first touch after start or after an unload creates it, hidden, on the running
// station's radio and tone lamps.
DecoderDialog &DEC();
bool DECloaded();
void unloadDEC();

}  // namespace pelorin::tones
