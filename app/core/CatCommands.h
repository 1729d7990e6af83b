// The FT-847's CAT command set in one table: every operation this program sends, the VFO it acts on,
// and the opcode byte that results. Operations that exist for each VFO move to the satellite receive
// or transmit VFO by the high digit of their opcode (07 main, 17 satellite RX, 27 satellite TX).
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>

namespace pelorin {

// A CAT frame: five bytes, the four parameters P1..P4 and the opcode last.
using CatFrame = std::array<std::uint8_t, 5>;

namespace cat {

constexpr CatFrame frame(std::uint8_t p1, std::uint8_t p2, std::uint8_t p3, std::uint8_t p4, std::uint8_t op)
{
    return CatFrame{p1, p2, p3, p4, op};
}

// The VFO a command acts on: the main VFO, or in satellite mode the receive or the transmit VFO.
enum class Vfo : std::uint8_t { Main, SatRx, SatTx };

enum class Op : std::uint8_t {
    CatOn,
    CatOff,
    SetFrequency,  // P1..P4 the frequency, packed BCD in 10 Hz units
    ReadFreqMode,  // answered by five bytes: the frequency and the mode byte
    SetMode,       // P1 the mode byte
    PttOn,
    PttOff,
    SatOn,
    SatOff,
    Repeater,      // P1 the shift (09 minus, 49 plus, 89 simplex), or P2/P3 the offset
    ToneMode,      // P1 0A DCS, 2A encoder and decoder, 4A encoder, 8A off
    CtcssTone,     // P1 the tone code
    DcsCode,       // P1 the first digit, P2 the last two digits
    ReadRxStatus,  // answered by one byte
    ReadTxStatus,  // answered by one byte
};

// The parameter bytes the operations carry, named once here.

// P1 of a set-mode frame, and the mode byte of a frequency-and-mode reply.
enum class Mode : std::uint8_t {
    Lsb = 0x00,
    Usb = 0x01,
    Cw = 0x02,
    CwR = 0x03,
    Am = 0x04,
    Fm = 0x08,
    CwN = 0x82,
    CwRN = 0x83,
    AmN = 0x84,
    FmN = 0x88,
};
inline constexpr Mode kModes[] = {Mode::Lsb, Mode::Usb, Mode::Cw,   Mode::CwR, Mode::Am,
                                  Mode::Fm,  Mode::CwN, Mode::CwRN, Mode::AmN, Mode::FmN};
// The mode a byte names; nothing for a byte the transceiver has no mode for (and for -1, unknown).
constexpr std::optional<Mode> modeOf(int byte)
{
    for (Mode m : kModes)
        if (int(m) == byte)
            return m;
    return std::nullopt;
}

// P1 of a repeater frame that sets the shift.
enum class Shift : std::uint8_t { Minus = 0x09, Plus = 0x49, Simplex = 0x89 };

// P1 of a tone-mode frame: what the VFO's squelch does. The main VFO's CTCSS frames carry
// kToneModeMainP2 as P2, as the transceiver has always been sent them; the other frames 00.
enum class ToneMode : std::uint8_t { Dcs = 0x0A, EncDec = 0x2A, Enc = 0x4A, Off = 0x8A };
inline constexpr std::uint8_t kToneModeMainP2 = 0x23;

namespace detail {

struct CommandRow {
    Op op;
    std::uint8_t mainOpcode;
    bool perVfo;  // the satellite VFOs have their own opcodes (high digit + 1, + 2)
    std::uint8_t replyBytes;
};

inline constexpr CommandRow kCommands[] = {
    {Op::CatOn, 0x00, false, 0},       {Op::CatOff, 0x80, false, 0},       {Op::SetFrequency, 0x01, true, 0},
    {Op::ReadFreqMode, 0x03, true, 5}, {Op::SetMode, 0x07, true, 0},       {Op::PttOn, 0x08, false, 0},
    {Op::PttOff, 0x88, false, 0},      {Op::SatOn, 0x4E, false, 0},        {Op::SatOff, 0x8E, false, 0},
    {Op::Repeater, 0x09, false, 0},    {Op::ToneMode, 0x0A, true, 0},      {Op::CtcssTone, 0x0B, true, 0},
    {Op::DcsCode, 0x0C, true, 0},      {Op::ReadRxStatus, 0xE7, false, 1}, {Op::ReadTxStatus, 0xF7, false, 1},
};

// The index of the operation's row, or -1. An index rather than a pointer: a pointer compared with
// null is no constant expression under the undefined-behaviour sanitizer.
constexpr int rowIndex(Op op)
{
    for (int i = 0; i < int(std::size(kCommands)); ++i)
        if (kCommands[i].op == op)
            return i;
    return -1;
}

}  // namespace detail

// The opcode of an operation on a VFO; nothing for an operation that the radio has only once (PTT,
// SAT, the repeater, the status reads) asked of a satellite VFO.
constexpr std::optional<std::uint8_t> opcode(Op op, Vfo vfo = Vfo::Main)
{
    const int i = detail::rowIndex(op);
    if (i < 0)
        return std::nullopt;
    const detail::CommandRow &r = detail::kCommands[i];
    if (vfo == Vfo::Main)
        return r.mainOpcode;
    if (!r.perVfo)
        return std::nullopt;
    return std::uint8_t(r.mainOpcode + (vfo == Vfo::SatRx ? 0x10 : 0x20));
}

// How many bytes the radio answers to the operation (0: it answers nothing).
constexpr int replyLength(Op op)
{
    const int i = detail::rowIndex(op);
    return i < 0 ? 0 : detail::kCommands[i].replyBytes;
}

// A whole frame: the four parameter bytes and the opcode of (op, vfo). Nothing when the pair has no
// opcode.
constexpr std::optional<CatFrame> makeFrame(Op op, Vfo vfo = Vfo::Main, std::uint8_t p1 = 0, std::uint8_t p2 = 0,
                                            std::uint8_t p3 = 0, std::uint8_t p4 = 0)
{
    const auto code = opcode(op, vfo);
    if (!code)
        return std::nullopt;
    return frame(p1, p2, p3, p4, *code);
}

}  // namespace cat
}  // namespace pelorin
