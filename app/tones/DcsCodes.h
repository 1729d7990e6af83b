// The DCS (digital coded squelch) codes the transceiver knows: 104 three-digit texts "023" .. "754",
// each with its button in the DCS code dialog. Every part of the program that sends, shows or steps a
// DCS code works from this one table.
//
// A code goes out as its number (Radio::setDcsCode): the frame is P1 P2 00 00 and the VFO's DCS-code
// opcode, P1 the first digit (00 .. 07), P2 the second and third digits packed as one BCD byte ("754"
// gives 07 54); the opcode is 0C for the main VFO, 1C for the satellite receive VFO and 2C for the
// satellite transmit VFO.
#pragma once

#include "core/CatFrame.h"

#include <QString>

#include <array>
#include <cstdint>

namespace pelorin::tones {

struct DcsCode {
    const char *text;  // three digits 0..7 with leading zeros
    int button;        // the dialog's option button OptionN, 1 .. 104

    QString code() const { return QLatin1String(text); }
    // The three digits read as a decimal number ("023" 23), as the radio takes and keeps a code.
    constexpr int number() const { return (text[0] - '0') * 100 + (text[1] - '0') * 10 + (text[2] - '0'); }
    // The frame that sets the code on a VFO.
    CatFrame frame(cat::Vfo vfo) const;
};

class DcsCodeTable {
public:
    static constexpr int kSize = 104;

    // The codes in ascending order, "023" first and "754" last.
    static const std::array<DcsCode, kSize> &codes();
    // The entry whose text is exactly the given text (all three characters, no blanks, no
    // conversion); nullptr for any other text.
    static const DcsCode *find(const QString &text);
    // The entry of option button n (1 .. 104); nullptr outside that range.
    static const DcsCode *byButton(int n);
    // The place of an entry in ascending order (0 .. 103).
    static int position(const DcsCode &code);
    // The neighbours in ascending order, cyclic: after "754" comes "023", before "023" comes "754".
    static const DcsCode &next(const DcsCode &code);
    static const DcsCode &previous(const DcsCode &code);
    // The entry `steps` places away in ascending order, cyclic (negative steps go down).
    static const DcsCode &stepped(const DcsCode &code, int steps);
};

}  // namespace pelorin::tones
