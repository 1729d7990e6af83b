#include "tones/EncoderDialog.h"

#include "core/Root.h"
#include "tones/ToneLink.h"

#include <QPointer>

namespace pelorin::tones {

namespace {

QPointer<EncoderDialog> g_dialog;

const CtcssToneDialog::Design kDesign = {
    "ENC", "CTCSS encode entry", 6255, 3240,  // window
    90,    0,                    4470, 2715,  // frame
    240,                                      // first row of tones
    4590,  120,                  1335, 315,   // target box
    4770,  1875,                 2340,        // OK and Cancel
};

}  // namespace

EncoderDialog::EncoderDialog(QWidget *parent) : CtcssToneDialog(kDesign, parent) {}

void EncoderDialog::Form_Load() { Option43_Click(); }

void EncoderDialog::Option43_Click() { toneClick(CtcssToneTable::indexOf(QStringLiteral("250.3"))); }

QLabel *EncoderDialog::toneLabel(int vfo) const
{
    Root &r = ROOT();
    return vfo == 0 ? r.ENCnum : r.ENCnum2;
}

void EncoderDialog::cancelOff()
{
    Root *r = rootInstance();
    if (!r)
        return;
    if (r->satpic1->isHidden())
        ENCoff_Click(0);
    if (!r->satpic1->isHidden() && !r->ENCpic1->isHidden())
        ENCoff_Click(0);
    if (!r->satpic1->isHidden() && !r->ENCpic2->isHidden())
        ENCoff_Click(1);
}

EncoderDialog &ENC()
{
    if (!g_dialog || g_dialog->unloaded()) {
        g_dialog = new EncoderDialog(rootInstance());
        g_dialog->Form_Load();
    }
    return *g_dialog;
}

bool ENCloaded() { return g_dialog && !g_dialog->unloaded(); }

void unloadENC()
{
    if (ENCloaded())
        g_dialog->OKButton_Click();
}

}  // namespace pelorin::tones
