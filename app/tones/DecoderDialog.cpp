#include "tones/DecoderDialog.h"

#include "mainwindow/Root.h"
#include "tones/ToneLink.h"
#include "windows/WindowRegistry.h"

namespace pelorin::tones {

namespace {

// OK unloads the dialog as it stands.
void pressOk(DecoderDialog &dialog) { dialog.OKButton_Click(); }

using Instance = SingleWindow<DecoderDialog, &pressOk>;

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

}  // namespace

DecoderDialog::DecoderDialog(QWidget *parent) : CtcssToneDialog(kDesign, parent) { }

ToneLamp DecoderDialog::toneLamp() const { return ToneLamp::Decoder; }

void DecoderDialog::cancelOff()
{
    Root *r = rootInstance();
    if (!r)
        return;
    // Each test reads the lamps anew: an earlier switching off may have changed them.
    if (!r->radio->satOn())
        DECoff_Click(0);
    if (r->radio->satOn() && r->toneLamps->lit(0, ToneLamp::Decoder))
        DECoff_Click(0);
    if (r->radio->satOn() && r->toneLamps->lit(1, ToneLamp::Decoder))
        DECoff_Click(1);
}

DecoderDialog &DEC() { return Instance::get(); }

bool DECloaded() { return Instance::loaded(); }

void unloadDEC() { Instance::unload(); }

}  // namespace pelorin::tones
