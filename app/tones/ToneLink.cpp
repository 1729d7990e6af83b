#include "tones/ToneLink.h"

#include "core/Radio.h"
#include "tones/CtcssTones.h"
#include "tones/ToneLamps.h"
#include "windows/Station.h"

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

void toneOff(Radio &radio, ToneLamps &lamps, int index)
{
    if (radio.crossOn())
        return;
    const std::optional<cat::Vfo> vfo = toneOffVfo(index, radio.satOn());
    if (!vfo)
        return;
    radio.setToneMode(*vfo, cat::ToneMode::Off);
    // The lamps go out whether or not the transceiver heard it.
    lamps.putOut(index);
}

// Tone off on the running station's radio and lamps, when there is a station.
void toneOff(int index)
{
    if (Station *s = station())
        toneOff(s->radio(), s->toneLamps(), index);
}

}  // namespace

bool decString_send(Radio &radio, const QString &toneText)
{
    const CtcssTone *tone = CtcssToneTable::find(toneText);
    return tone && radio.setCtcssTone(cat::Vfo::Main, tone->code, Radio::WritePath::Whole);
}

bool decString_send(const QString &toneText)
{
    Station *s = station();
    return s && decString_send(s->radio(), toneText);
}

void ENCoff_Click(Radio &radio, ToneLamps &lamps, int index) { toneOff(radio, lamps, index); }
void DECoff_Click(Radio &radio, ToneLamps &lamps, int index) { toneOff(radio, lamps, index); }
void TONEoff1_Click(Radio &radio, ToneLamps &lamps, int index) { toneOff(radio, lamps, index); }

void ENCoff_Click(int index) { toneOff(index); }
void DECoff_Click(int index) { toneOff(index); }
void TONEoff1_Click(int index) { toneOff(index); }

}  // namespace pelorin::tones
