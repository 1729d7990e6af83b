// CAT command frames built from the command table: the frame of an operation on a VFO, the named
// frames, and the frequency packer that turns a dotted frequency text into a set-frequency frame.
#pragma once

#include "core/CatCommands.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace pelorin {
namespace cat {

// The frame of an operation on the main VFO, or of one the radio has only once (CAT, PTT, SAT, the
// repeater shift and offset, the status reads). An operation missing from the command table does not
// compile.
template <Op op>
    requires(opcode(op).has_value())
constexpr CatFrame frameOf(std::uint8_t p1 = 0, std::uint8_t p2 = 0, std::uint8_t p3 = 0, std::uint8_t p4 = 0)
{
    return frame(p1, p2, p3, p4, *opcode(op));
}

// The frame of an operation that each VFO has (frequency, mode, tones, DCS, the frequency read). An
// operation the radio has only once does not compile here: it has no satellite VFO to address.
template <Op op>
    requires(opcode(op, Vfo::SatRx).has_value() && opcode(op, Vfo::SatTx).has_value())
constexpr CatFrame frameOf(Vfo vfo, std::uint8_t p1 = 0, std::uint8_t p2 = 0, std::uint8_t p3 = 0, std::uint8_t p4 = 0)
{
    return frame(p1, p2, p3, p4, *opcode(op, vfo));
}

// True when the frame carries the operation, on any VFO.
constexpr bool isOp(const CatFrame &f, Op op)
{
    for (Vfo vfo : {Vfo::Main, Vfo::SatRx, Vfo::SatTx})
        if (opcode(op, vfo) == f[4])
            return true;
    return false;
}

// The radio's VFO behind one of the window's two VFOs (index 0 VFO1, 1 VFO2): VFO1 is the main VFO,
// in satellite mode the satellite receive VFO; VFO2 is the satellite transmit VFO.
constexpr Vfo windowVfo(int index, bool satellite)
{
    return index == 1 ? Vfo::SatTx : (satellite ? Vfo::SatRx : Vfo::Main);
}

inline constexpr CatFrame CatOnFrame = frameOf<Op::CatOn>();
inline constexpr CatFrame CatOffFrame = frameOf<Op::CatOff>();
inline constexpr CatFrame ReadMainVfo = frameOf<Op::ReadFreqMode>(Vfo::Main);
inline constexpr CatFrame ReadSatRxVfo = frameOf<Op::ReadFreqMode>(Vfo::SatRx);
inline constexpr CatFrame ReadSatTxVfo = frameOf<Op::ReadFreqMode>(Vfo::SatTx);
inline constexpr CatFrame PttOnFrame = frameOf<Op::PttOn>();
inline constexpr CatFrame PttOffFrame = frameOf<Op::PttOff>();
inline constexpr CatFrame SatOnFrame = frameOf<Op::SatOn>();
inline constexpr CatFrame SatOffFrame = frameOf<Op::SatOff>();
inline constexpr CatFrame ReadRxStatus = frameOf<Op::ReadRxStatus>();
inline constexpr CatFrame ReadTxStatus = frameOf<Op::ReadTxStatus>();

QByteArray toBytes(const CatFrame &f);

// One text packed into one byte by the digit-pair rule: a one-character text is its digit; a longer
// text whose leading number is not 0 gives 16 x first digit + second digit; anything else 0.
std::uint8_t packText(const QString &text);

// The leading number of a text ("1000" 1000, " 250" 250, "12abc" 12, "abc" and "" 0).
double leadingNumber(const QString &text);

// True when the text can be a frequency: digits and dots only, at least one digit, no empty group.
bool isFrequencyText(const QString &text);

struct PackedFrequency {
    QString digits;  // the text with its dots removed, as the packer used it
    CatFrame frame;
    qint64 hz = 0;  // the frequency the text names, the 1 Hz digit included
};

// What kind of frequency text a caller hands to the packer. The two differ only for "kkk.hhh".
enum class FreqTextKind {
    // A text a display produced (its own form below 1 MHz is "kkk.hhh", kilohertz and hertz), a
    // stepped display value, or a stored memory row.
    Display,
    // A text the user typed (keypad, keyboard, a stored home channel): always read by the layouts,
    // so "144.300" is 144.3 MHz; and refused outside the transceiver's range.
    Typed,
};

// The range a typed frequency must lie in, in Hz.
inline constexpr qint64 kLowestTypedHz = 100'000;
inline constexpr qint64 kHighestTypedHz = 512'000'000;

// Packs a dotted frequency text (Hz, "145.500.000", "14.200.000", "1.600.000", ".500.010", "145.5")
// into the set-frequency frame of a VFO. The first dot chooses the layout: at 4 (or none) the MHz
// are three digits, at 3 two, at 2 one, at 1 none. nullopt for a text that is not a frequency, that
// has more than three MHz digits, or more digits than its layout packs (the 1 Hz digit, which the
// radio cannot tune, is the one digit allowed beyond them); and for a typed text outside
// 100 kHz .. 512 MHz.
std::optional<PackedFrequency> packFrequency(const QString &text, Vfo vfo, FreqTextKind kind);

// The set-frequency frame of a VFO for a frequency in Hz: eight BCD digits of 10 Hz (the 1 Hz digit
// is dropped). The one packer of frequencies; a frequency of 1 GHz or more does not fit and keeps
// only its lower digits, so callers check the range first.
CatFrame frequencyFrame(Vfo vfo, qint64 hz);

// The frequency in Hz that a set-frequency frame carries (P1..P4 are eight BCD digits of 10 Hz).
qint64 frameHz(const CatFrame &f);
// The display caption of the frequency a set-frequency frame carries ("144.300.000", "500.000").
QString displayOfFrame(const CatFrame &f);

// The frequency-and-mode reply: four BCD bytes of the frequency in 10 Hz units and the mode byte.
struct FreqModeReply {
    QString digits;  // eight digits, or seven when the first byte is below 10 hex
    std::uint8_t mode = 0;
};
// nullopt unless the reply is exactly five bytes with valid BCD frequency bytes.
std::optional<FreqModeReply> decodeFreqModeReply(const QByteArray &reply);
// The display caption for reply digits ("145.500.000", "7.050.000", "500.000"); empty when no rule
// fits.
QString displayFromDigits(const QString &digits);
// The display caption of a frequency in Hz ("145.500.000", "500.000"); empty when unknown (below 0)
// or too high for the display.
QString displayOfHz(qint64 hz);

}  // namespace cat
}  // namespace pelorin
