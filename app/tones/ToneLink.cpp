#include "tones/ToneLink.h"

#include "core/Root.h"

namespace pelorin::tones {

namespace {

// The label effect that all three tone-off routines share.
void hideToneLabels(int index)
{
    Root *root = rootInstance();
    if (!root || root->CrossOn == 1)
        return;
    if (index == 0) {
        for (QLabel *l : {root->ENCpic1, root->ENCnum, root->DECpic1, root->DECnum, root->DCSpic1, root->DCSnum})
            l->hide();
    } else if (index == 1 && !root->satpic1->isHidden()) {
        for (QLabel *l : {root->ENCpic2, root->ENCnum2, root->DECpic2, root->DECnum2, root->DCSpic2, root->DCSnum2})
            l->hide();
    }
}

}  // namespace

void ENCoff_Click(int index) { hideToneLabels(index); }
void DECoff_Click(int index) { hideToneLabels(index); }
void TONEoff1_Click(int index) { hideToneLabels(index); }

}  // namespace pelorin::tones
