#include "tones/EncoderDialog.h"

#include "core/Radio.h"
#include "tones/ToneLink.h"
#include "windows/Station.h"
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

// The single instance: on the running station's radio and tone lamps.
EncoderDialog *makeDialog(QWidget *parent)
{
    return new EncoderDialog(theStation().radio(), theStation().toneLamps(), parent);
}

// OK unloads the dialog as it stands.
void pressOk(EncoderDialog &dialog) { dialog.OKButton_Click(); }

using Instance = SingleWindow<EncoderDialog, &pressOk, &makeDialog>;

}  // namespace

EncoderDialog::EncoderDialog(Radio &radio, ToneLamps &lamps, QWidget *parent)
    : CtcssToneDialog(kDesign, radio, lamps, parent)
{ }

void EncoderDialog::Form_Load() { Option43_Click(); }

void EncoderDialog::Option43_Click() { toneClick(CtcssToneTable::indexOf(QStringLiteral("250.3"))); }

ToneLamp EncoderDialog::toneLamp() const { return ToneLamp::Encoder; }

void EncoderDialog::cancelOff()
{
    Radio &r = radio();
    if (!r.satOn())
        ENCoff_Click(r, lamps(), 0);
    if (r.satOn() && lamps().lit(0, ToneLamp::Encoder))
        ENCoff_Click(r, lamps(), 0);
    if (r.satOn() && lamps().lit(1, ToneLamp::Encoder))
        ENCoff_Click(r, lamps(), 1);
}

EncoderDialog &ENC()
{
    return Instance::get([](EncoderDialog &dialog) { dialog.Form_Load(); });
}

bool ENCloaded() { return Instance::loaded(); }

void unloadENC() { Instance::unload(); }

}  // namespace pelorin::tones
