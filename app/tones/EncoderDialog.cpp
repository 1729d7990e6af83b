#include "tones/EncoderDialog.h"

#include "mainwindow/Root.h"
#include "tones/ToneLink.h"
#include "windows/WindowRegistry.h"

namespace pelorin::tones {

namespace {

const CtcssToneDialog::Design kDesign = {
    "ENC", "CTCSS encode entry",
    6255,  3240,  // window
    90,    0,
    4470,  2715,  // frame
    240,          // first row of tones
    4590,  120,
    1335,  315,  // target box
    4770,  1875,
    2340,  // OK and Cancel
};

// OK unloads the dialog as it stands.
void pressOk(EncoderDialog &dialog) { dialog.OKButton_Click(); }

using Instance = SingleWindow<EncoderDialog, &pressOk>;

}  // namespace

EncoderDialog::EncoderDialog(QWidget *parent) : CtcssToneDialog(kDesign, parent) { }

void EncoderDialog::Form_Load() { Option43_Click(); }

void EncoderDialog::Option43_Click() { toneClick(CtcssToneTable::indexOf(QStringLiteral("250.3"))); }

ToneLamp EncoderDialog::toneLamp() const { return ToneLamp::Encoder; }

void EncoderDialog::cancelOff()
{
    Root *r = rootInstance();
    if (!r)
        return;
    if (!r->radio->satOn())
        ENCoff_Click(0);
    if (r->radio->satOn() && r->toneLamps->lit(0, ToneLamp::Encoder))
        ENCoff_Click(0);
    if (r->radio->satOn() && r->toneLamps->lit(1, ToneLamp::Encoder))
        ENCoff_Click(1);
}

EncoderDialog &ENC()
{
    return Instance::get([](EncoderDialog &dialog) { dialog.Form_Load(); });
}

bool ENCloaded() { return Instance::loaded(); }

void unloadENC() { Instance::unload(); }

}  // namespace pelorin::tones
