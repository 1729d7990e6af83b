#include "tones/ToneLink.h"

#include "mainwindow/Root.h"
#include "tones/CtcssTones.h"

namespace pelorin::tones {

namespace {

// The radio VFO whose tones go off for a VFO index with satellite mode shown or not; nothing where
// nothing is sent.
std::optional<cat::Vfo> toneOffVfo(int index, bool satellite)
{
    if (index == 0)
        return satellite ? cat::Vfo::SatRx : cat::Vfo::Main;
    if (index == 1 && satellite)
        return cat::Vfo::SatTx;
    return std::nullopt;
}

void toneOff(int index)
{
    Root *root = rootInstance();
    if (!root || root->CrossOn == 1)
        return;
    const bool satellite = root->radio->satOn();
    const std::optional<cat::Vfo> vfo = toneOffVfo(index, satellite);
    if (!vfo)
        return;
    root->radio->setToneMode(*vfo, cat::ToneMode::Off);
    // The lamps go out whether or not the transceiver heard it.
    root->toneLamps->putOut(index);
}

}  // namespace

bool decString_send(const QString &toneText)
{
    const CtcssTone *tone = CtcssToneTable::find(toneText);
    Root *root = rootInstance();
    return tone && root && root->radio->setCtcssTone(cat::Vfo::Main, tone->code, Radio::WritePath::Whole);
}

void ENCoff_Click(int index) { toneOff(index); }
void DECoff_Click(int index) { toneOff(index); }
void TONEoff1_Click(int index) { toneOff(index); }

}  // namespace pelorin::tones
