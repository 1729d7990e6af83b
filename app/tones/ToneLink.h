// Switching the tone squelch of one VFO off: the CTCSS encoder, the CTCSS decoder and DCS all go off
// with one tone-mode frame (P1 8A), and the VFO's six tone lamps are hidden. The encoder-off, the
// decoder-off and the DCSoff buttons of the main window do the same; the mode buttons, the
// satellite switch, the tone dialogs' Cancel and the scanners call them by these names.
//
// Index 0 is VFO1: the main VFO (8A 23 00 00 0A), or in satellite mode (SATELLITE MODE lamp shown)
// the receive VFO (8A 00 00 00 1A). Index 1 is VFO2, only in satellite mode: the transmit VFO
// (8A 00 00 00 2A). VFO2 outside satellite mode, or any other index, does nothing. The frame goes out
// only while the CAT port is open (byte by byte when BinaryCat is set, the same five bytes); the
// lamps are hidden in any case. While the crossband repeater runs nothing happens at all.
//
// Each comes with the radio and the tone lamps it acts on, and without them for a caller that has
// neither at hand: that one acts on the running station's, and does nothing while there is none.
#pragma once

#include <QString>

namespace pelorin {

class Radio;

namespace tones {

class ToneLamps;

void ENCoff_Click(Radio &radio, ToneLamps &lamps, int index);
void DECoff_Click(Radio &radio, ToneLamps &lamps, int index);
void TONEoff1_Click(Radio &radio, ToneLamps &lamps, int index);

void ENCoff_Click(int index);
void DECoff_Click(int index);
void TONEoff1_Click(int index);

// decString_send (CtcssTones.h) on a given radio.
bool decString_send(Radio &radio, const QString &toneText);

}  // namespace tones
}  // namespace pelorin
