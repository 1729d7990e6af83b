#include "tones/ToneLink.h"

#include "core/Root.h"

namespace pelorin::tones {

namespace {

void toneOff(int index)
{
    Root *root = rootInstance();
    if (!root || root->CrossOn == 1)
        return;
    const bool satellite = !root->satpic1->isHidden();
    const std::optional<CatFrame> frame = toneOffFrame(index, satellite);
    if (!frame)
        return;
    if (root->MSComm1->portOpen())
        root->sendFrame(*frame);
    if (index == 0) {
        for (QLabel *l : {root->ENCpic1, root->ENCnum, root->DECpic1, root->DECnum, root->DCSpic1, root->DCSnum})
            l->hide();
    } else {
        for (QLabel *l : {root->ENCpic2, root->ENCnum2, root->DECpic2, root->DECnum2, root->DCSpic2, root->DCSnum2})
            l->hide();
    }
}

}  // namespace

std::optional<CatFrame> toneOffFrame(int index, bool satellite)
{
    if (index == 0)
        return satellite ? cat::frame(0x8A, 0x00, 0, 0, 0x1A) : cat::frame(0x8A, 0x23, 0, 0, 0x0A);
    if (index == 1 && satellite)
        return cat::frame(0x8A, 0x00, 0, 0, 0x2A);
    return std::nullopt;
}

void ENCoff_Click(int index) { toneOff(index); }
void DECoff_Click(int index) { toneOff(index); }
void TONEoff1_Click(int index) { toneOff(index); }

}  // namespace pelorin::tones
