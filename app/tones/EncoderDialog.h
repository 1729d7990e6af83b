// The CTCSS encoder tone dialog "CTCSS encode entry" (ENC): the main window's ENC buttons switch the
// encoder on and open it modally; a tone choice goes to the transceiver and the encoder tone labels
// (ENCnum, in satellite mode ENCnum2 as well) at once.
//
// Loading the dialog applies 250.3 Hz at once, as a choice of that tone would (the button is not
// marked). A dialog loaded while the CAT port was closed stays loaded, hidden, so the next opening
// applies no 250.3 Hz.
//
// Cancel switches the encoder off again: outside satellite mode on the main VFO, in satellite mode
// on each VFO whose encoder lamp is lit.
#pragma once

#include "tones/CtcssToneDialog.h"

namespace pelorin::tones {

class EncoderDialog : public CtcssToneDialog {
    Q_OBJECT
public:
    EncoderDialog(Radio &radio, ToneLamps &lamps, QWidget *parent = nullptr);

    void Form_Load();
    // The handler of the 250.3 Hz button.
    void Option43_Click();

protected:
    ToneLamp toneLamp() const override;
    void cancelOff() override;
};

// The dialog: the first touch after start or after an unload creates it hidden, on the running
// station's radio and tone lamps, and runs its load.
EncoderDialog &ENC();
bool ENCloaded();
void unloadENC();

}  // namespace pelorin::tones
