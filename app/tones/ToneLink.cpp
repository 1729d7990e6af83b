#include "tones/ToneLink.h"

#include "mainwindow/Root.h"
#include "tones/CtcssTones.h"

namespace pelorin::tones {

namespace {

void toneOff(int index)
{
    Root *root = rootInstance();
    if (!root || root->CrossOn == 1)
        return;
    const bool satellite = root->radio->satOn();
    const std::optional<CatFrame> frame = toneOffFrame(index, satellite);
    if (!frame)
        return;
    writeFrame(*frame, FramePath::ByBinaryCat);
    // The lamps go out whether or not the transceiver heard it.
    root->toneLamps->putOut(index);
}

}  // namespace

std::optional<CatFrame> toneOffFrame(int index, bool satellite)
{
    if (index == 0)
        return toneModeFrame(kToneModeOff, satellite ? cat::Vfo::SatRx : cat::Vfo::Main);
    if (index == 1 && satellite)
        return toneModeFrame(kToneModeOff, cat::Vfo::SatTx);
    return std::nullopt;
}

bool writeFrame(const CatFrame &frame, FramePath path)
{
    Root *root = rootInstance();
    if (!root)
        return false;
    return path == FramePath::Whole ? root->sendFrameWhole(frame) : root->sendFrame(frame);
}

void ENCoff_Click(int index) { toneOff(index); }
void DECoff_Click(int index) { toneOff(index); }
void TONEoff1_Click(int index) { toneOff(index); }

}  // namespace pelorin::tones
