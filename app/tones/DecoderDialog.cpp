#include "tones/DecoderDialog.h"

#include "core/Radio.h"
#include "tones/ToneLink.h"
#include "windows/Station.h"
#include "windows/WindowRegistry.h"

namespace pelorin::tones {

namespace {

const CtcssToneDialog::Design kDesign = {
    "DEC", "CTCSS decode entry",
    6150,  3255,  // window
    120,   -90,
    4470,  2775,  // frame
    210,          // first row of tones
    4710,  120,
    1155,  285,  // target box
    4725,  1845,
    2325,  // OK and Cancel
};

// The single instance: on the running station's radio and tone lamps.
DecoderDialog *makeDialog(QWidget *parent)
{
    return new DecoderDialog(theStation().radio(), theStation().toneLamps(), parent);
}

// OK unloads the dialog as it stands.
void pressOk(DecoderDialog &dialog) { dialog.OKButton_Click(); }

using Instance = SingleWindow<DecoderDialog, &pressOk, &makeDialog>;

}  // namespace

DecoderDialog::DecoderDialog(Radio &radio, ToneLamps &lamps, QWidget *parent)
    : CtcssToneDialog(kDesign, radio, lamps, parent)
{ }

ToneLamp DecoderDialog::toneLamp() const { return ToneLamp::Decoder; }

void DecoderDialog::cancelOff()
{
    // Each test reads the lamps anew: an earlier switching off may have changed them.
    Radio &r = radio();
    if (!r.satOn())
        DECoff_Click(r, lamps(), 0);
    if (r.satOn() && lamps().lit(0, ToneLamp::Decoder))
        DECoff_Click(r, lamps(), 0);
    if (r.satOn() && lamps().lit(1, ToneLamp::Decoder))
        DECoff_Click(r, lamps(), 1);
}

DecoderDialog &DEC() { return Instance::get(); }

bool DECloaded() { return Instance::loaded(); }

void unloadDEC() { Instance::unload(); }

}  // namespace pelorin::tones
