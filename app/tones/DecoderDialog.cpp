#include "tones/DecoderDialog.h"

#include "core/Root.h"
#include "tones/ToneLink.h"

#include <QPointer>

namespace pelorin::tones {

namespace {

QPointer<DecoderDialog> g_dialog;

const CtcssToneDialog::Design kDesign = {
    "DEC", "CTCSS decode entry", 6150, 3255,  // window
    120,   -90,                  4470, 2775,  // frame
    210,                                      // first row of tones
    4710,  120,                  1155, 285,   // target box
    4725,  1845,                 2325,        // OK and Cancel
};

}  // namespace

DecoderDialog::DecoderDialog(QWidget *parent) : CtcssToneDialog(kDesign, parent) {}

QLabel *DecoderDialog::toneLabel(int vfo) const
{
    Root &r = ROOT();
    return vfo == 0 ? r.DECnum : r.DECnum2;
}

void DecoderDialog::cancelOff()
{
    Root *r = rootInstance();
    if (!r)
        return;
    // Each test reads the lamps anew: an earlier switching off may have changed them.
    if (r->satpic1->isHidden())
        DECoff_Click(0);
    if (!r->satpic1->isHidden() && !r->DECpic1->isHidden())
        DECoff_Click(0);
    if (!r->satpic1->isHidden() && !r->DECpic2->isHidden())
        DECoff_Click(1);
}

DecoderDialog &DEC()
{
    if (!g_dialog || g_dialog->unloaded())
        g_dialog = new DecoderDialog(rootInstance());
    return *g_dialog;
}

bool DECloaded() { return g_dialog && !g_dialog->unloaded(); }

void unloadDEC()
{
    if (DECloaded())
        g_dialog->OKButton_Click();
}

}  // namespace pelorin::tones
