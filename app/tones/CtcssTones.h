// The 39 CTCSS tones of the transceiver, their one-byte CAT codes, and the frames that set a tone.
//
// A tone is known by its text ("67.0" .. "250.3": a point and one decimal), compared exactly: no
// trimming, no reading as a number, so "250,3" (the tone labels' caption before any tone was set),
// "67" and "88.5 " name no tone. The rows stand in ascending order of frequency, which is also the
// stepping order of the main window's tone buttons; the codes are the transceiver's own numbering
// and do not rise with the tone.
//
// Every part of the program that shows, stores, steps or sends a tone uses this table.
#pragma once

#include "core/CatFrame.h"

#include <QString>

#include <array>
#include <cstdint>

namespace pelorin::tones {

struct CtcssTone {
    const char *text;    // what the tone labels show and memories store
    std::uint8_t code;   // P1 of the set-tone frame
    const char *option;  // the tone dialogs' option button carrying the tone
    int column, row;     // its place in the dialogs' grid, 1-based
};

struct CtcssToneTable {
    static constexpr int kCount = 39;
    static const std::array<CtcssTone, kCount> &rows();
    // The row index (0 .. 38) of a tone text, or -1 when the text names no tone.
    static int indexOf(const QString &text);
    // The row of a tone text, or nullptr.
    static const CtcssTone *find(const QString &text);
    // The neighbours in stepping order, wrapping at both ends ("250.3" is followed by "67.0").
    static int nextIndex(int index) { return (index + 1) % kCount; }
    static int previousIndex(int index) { return (index + kCount - 1) % kCount; }
};

// Sets the main VFO's CTCSS tone from a stored tone text (a memory's "dec" or "enc" field): one
// set-tone frame 0B, written as one five-byte write whatever BinaryCat says, in and outside
// satellite mode. A text that names no tone sends nothing; so does a closed CAT port. It changes no
// lamp or label and waits for nothing: the caller has already sent the tone-mode frame that makes
// the tone an encoder or a decoder tone. True when the frame went out.
bool decString_send(const QString &toneText);

}  // namespace pelorin::tones
