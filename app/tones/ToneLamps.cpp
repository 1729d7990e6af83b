/*
 * Holds lamp states and label texts in one table, reached through find, and signals only real
 * changes.
 */
#include "tones/ToneLamps.h"

namespace pelorin::tones {

ToneLamps::Lamp *ToneLamps::find(int vfo, ToneLamp lamp)
{
    // The enum value is the column: a fourth ToneLamp would need a wider m_lamps.
    return vfo == 0 || vfo == 1 ? &m_lamps[size_t(vfo)][size_t(lamp)] : nullptr;
}

const ToneLamps::Lamp *ToneLamps::find(int vfo, ToneLamp lamp) const
{
    return vfo == 0 || vfo == 1 ? &m_lamps[size_t(vfo)][size_t(lamp)] : nullptr;
}

bool ToneLamps::lit(int vfo, ToneLamp lamp) const
{
    const Lamp *l = find(vfo, lamp);
    return l && l->lit;
}

void ToneLamps::setLit(int vfo, ToneLamp lamp, bool on)
{
    Lamp *l = find(vfo, lamp);
    if (!l || l->lit == on)
        return;
    // Stored before the signal, so a directly connected slot calling lit() reads the new state.
    l->lit = on;
    emit litChanged(vfo, lamp, on);
}

void ToneLamps::putOut(int vfo)
{
    // Going through setLit keeps lamps already dark from signalling.
    for (ToneLamp lamp : {ToneLamp::Encoder, ToneLamp::Decoder, ToneLamp::Dcs})
        setLit(vfo, lamp, false);
}

QString ToneLamps::value(int vfo, ToneLamp lamp) const
{
    const Lamp *l = find(vfo, lamp);
    return l ? l->value : QString();
}

void ToneLamps::setValue(int vfo, ToneLamp lamp, const QString &text)
{
    Lamp *l = find(vfo, lamp);
    if (!l || l->value == text)
        return;
    l->value = text;
    emit valueChanged(vfo, lamp, text);
}

}  // namespace pelorin::tones
