// The command table against the radio's frame table, written out here byte by byte.
#include "core/CatCommands.h"
#include "core/CatFrame.h"

#include <gtest/gtest.h>

using namespace pelorin;
using cat::Op;
using cat::Vfo;

// Each row is spread over the three VFOs, so an operation is checked both for the opcodes it has
// and for the ones it must not have.
TEST(CatCommands, EveryOpcodeMatchesTheFrameTable)
{
    struct Row {
        Op op;
        int main, satRx, satTx;  // -1: the operation has no such VFO
        // Number of bytes the radio answers with. It belongs to the operation alone, so reading a
        // satellite VFO is expected to bring 5 bytes just as the main one does.
        int reply;
    };
    const Row rows[] = {
        {Op::CatOn, 0x00, -1, -1, 0},
        {Op::CatOff, 0x80, -1, -1, 0},
        {Op::SetFrequency, 0x01, 0x11, 0x21, 0},
        {Op::ReadFreqMode, 0x03, 0x13, 0x23, 5},
        {Op::SetMode, 0x07, 0x17, 0x27, 0},
        {Op::PttOn, 0x08, -1, -1, 0},
        {Op::PttOff, 0x88, -1, -1, 0},
        {Op::SatOn, 0x4E, -1, -1, 0},
        {Op::SatOff, 0x8E, -1, -1, 0},
        {Op::Repeater, 0x09, -1, -1, 0},
        {Op::ToneMode, 0x0A, 0x1A, 0x2A, 0},
        {Op::CtcssTone, 0x0B, 0x1B, 0x2B, 0},
        {Op::DcsCode, 0x0C, 0x1C, 0x2C, 0},
        {Op::ReadRxStatus, 0xE7, -1, -1, 1},
        {Op::ReadTxStatus, 0xF7, -1, -1, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(int(r.op));
        const int expected[3] = {r.main, r.satRx, r.satTx};
        // Same order as the expected array, since one index walks both; swapping two entries would
        // compare an opcode with another VFO's column.
        const Vfo vfos[3] = {Vfo::Main, Vfo::SatRx, Vfo::SatTx};
        for (int i = 0; i < 3; ++i) {
            const auto code = cat::opcode(r.op, vfos[i]);
            // An absent opcode is compared as 0xFF, a value no row expects, so a missing table
            // entry fails the comparison instead of reading an empty optional.
            if (expected[i] < 0)
                EXPECT_FALSE(code.has_value()) << "VFO " << i;
            else
                EXPECT_EQ(code.value_or(0xFF), expected[i]) << "VFO " << i;
        }
        EXPECT_EQ(cat::replyLength(r.op), r.reply);
    }
}

TEST(CatCommands, FramesCarryTheirParametersBeforeTheOpcode)
{
    // Parameters left out are sent as zero: 0x07 and 0x54 for SatTx give 07 54 00 00 2C, with the
    // opcode as the fifth byte.
    EXPECT_EQ(cat::makeFrame(Op::DcsCode, Vfo::SatTx, 0x07, 0x54), cat::frame(0x07, 0x54, 0, 0, 0x2C));
    EXPECT_EQ(cat::makeFrame(Op::SetMode, Vfo::SatRx, 0x88), cat::frame(0x88, 0, 0, 0, 0x17));
    EXPECT_EQ(cat::makeFrame(Op::PttOff), cat::PttOffFrame);
    // PTT has an opcode for the main VFO only, so the run-time builder returns no frame rather
    // than falling back to 0x08.
    EXPECT_FALSE(cat::makeFrame(Op::PttOn, Vfo::SatTx).has_value());
}

TEST(CatCommands, TheNamedFramesComeFromTheTable)
{
    struct Row {
        const char *name;
        CatFrame frame;
        // Literal bytes, kept apart from the constants under test so that a wrong opcode in the
        // table cannot change both sides of the comparison.
        CatFrame bytes;
    };
    const Row rows[] = {
        {"CAT on", cat::CatOnFrame, {0, 0, 0, 0, 0x00}},
        {"CAT off", cat::CatOffFrame, {0, 0, 0, 0, 0x80}},
        {"read main VFO", cat::ReadMainVfo, {0, 0, 0, 0, 0x03}},
        {"read satellite RX VFO", cat::ReadSatRxVfo, {0, 0, 0, 0, 0x13}},
        {"read satellite TX VFO", cat::ReadSatTxVfo, {0, 0, 0, 0, 0x23}},
        {"PTT on", cat::PttOnFrame, {0, 0, 0, 0, 0x08}},
        {"PTT off", cat::PttOffFrame, {0, 0, 0, 0, 0x88}},
        {"SAT on", cat::SatOnFrame, {0, 0, 0, 0, 0x4E}},
        {"SAT off", cat::SatOffFrame, {0, 0, 0, 0, 0x8E}},
        {"read RX status", cat::ReadRxStatus, {0, 0, 0, 0, 0xE7}},
        {"read TX status", cat::ReadTxStatus, {0, 0, 0, 0, 0xF7}},
        {"set mode, satellite TX", cat::frameOf<Op::SetMode>(Vfo::SatTx, 0x83), {0x83, 0, 0, 0, 0x27}},
        {"DCS code, satellite RX", cat::frameOf<Op::DcsCode>(Vfo::SatRx, 0x07, 0x54), {0x07, 0x54, 0, 0, 0x1C}},
        {"repeater offset", cat::frameOf<Op::Repeater>(0x00, 0x07, 0x06, 0x00), {0x00, 0x07, 0x06, 0x00, 0x09}},
    };
    for (const Row &r : rows)
        EXPECT_EQ(r.frame, r.bytes) << r.name;
}

// An operation the radio has once cannot be addressed to a satellite VFO: such a frame does not compile.
template <Op op>
concept AddressesAVfo = requires
{
    cat::frameOf<op>(Vfo::SatTx);
};
static_assert(AddressesAVfo<Op::SetFrequency> && AddressesAVfo<Op::SetMode> && AddressesAVfo<Op::ToneMode> &&
              AddressesAVfo<Op::CtcssTone> && AddressesAVfo<Op::DcsCode> && AddressesAVfo<Op::ReadFreqMode>);
// If a VFO were accepted for one of these operations, the build would stop here before a test
// could run.
static_assert(!AddressesAVfo<Op::PttOn> && !AddressesAVfo<Op::PttOff> && !AddressesAVfo<Op::SatOn> &&
              !AddressesAVfo<Op::Repeater> && !AddressesAVfo<Op::ReadRxStatus> && !AddressesAVfo<Op::CatOff>);

TEST(CatCommands, AFrameIsKnownByItsOperationOnEveryVfo)
{
    for (const Vfo vfo : {Vfo::Main, Vfo::SatRx, Vfo::SatTx}) {
        // The mode byte 0x08 equals the PttOn opcode, so a match that looked at the parameter
        // bytes would take this mode frame for PTT on.
        const CatFrame mode = cat::frameOf<Op::SetMode>(vfo, 0x08);
        EXPECT_TRUE(cat::isOp(mode, Op::SetMode)) << int(vfo);
        EXPECT_FALSE(cat::isOp(mode, Op::SetFrequency)) << int(vfo);
        EXPECT_FALSE(cat::isOp(mode, Op::PttOn)) << int(vfo);
    }
    EXPECT_TRUE(cat::isOp(cat::PttOffFrame, Op::PttOff));
    // 0x08 and 0x88 differ only in the high digit, so matching by the low digit alone would
    // confuse the two.
    EXPECT_FALSE(cat::isOp(cat::PttOffFrame, Op::PttOn));
    // A single operation's opcode with a satellite VFO's high digit is no such operation.
    EXPECT_FALSE(cat::isOp(cat::frame(0, 0, 0, 0, 0x18), Op::PttOn));
}

TEST(CatCommands, TheWindowVfosMapToTheRadioVfos)
{
    struct Row {
        int index;
        bool satellite;
        Vfo vfo;
    };
    // The satellite flag matters only for index 0, which moves from Main to SatRx; index 1 gives
    // SatTx either way.
    const Row rows[] = {
        {0, false, Vfo::Main},
        {0, true, Vfo::SatRx},
        {1, true, Vfo::SatTx},
        // VFO2 is the satellite transmit VFO even outside satellite mode (a memory recalled into it).
        {1, false, Vfo::SatTx},
    };
    for (const Row &r : rows)
        EXPECT_EQ(cat::windowVfo(r.index, r.satellite), r.vfo) << r.index << " " << r.satellite;
}
