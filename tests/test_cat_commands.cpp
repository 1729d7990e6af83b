// The command table against the radio's frame table, written out here byte by byte.
#include "core/CatCommands.h"
#include "core/CatFrame.h"

#include <gtest/gtest.h>

using namespace pelorin;
using cat::Op;
using cat::Vfo;

TEST(CatCommands, EveryOpcodeMatchesTheFrameTable)
{
    struct Row {
        Op op;
        int main, satRx, satTx;  // -1: the operation has no such VFO
        int reply;
    };
    const Row rows[] = {
        {Op::CatOn, 0x00, -1, -1, 0},        {Op::CatOff, 0x80, -1, -1, 0},
        {Op::SetFrequency, 0x01, 0x11, 0x21, 0}, {Op::ReadFreqMode, 0x03, 0x13, 0x23, 5},
        {Op::SetMode, 0x07, 0x17, 0x27, 0},  {Op::PttOn, 0x08, -1, -1, 0},
        {Op::PttOff, 0x88, -1, -1, 0},       {Op::SatOn, 0x4E, -1, -1, 0},
        {Op::SatOff, 0x8E, -1, -1, 0},       {Op::Repeater, 0x09, -1, -1, 0},
        {Op::ToneMode, 0x0A, 0x1A, 0x2A, 0}, {Op::CtcssTone, 0x0B, 0x1B, 0x2B, 0},
        {Op::DcsCode, 0x0C, 0x1C, 0x2C, 0},  {Op::ReadRxStatus, 0xE7, -1, -1, 1},
        {Op::ReadTxStatus, 0xF7, -1, -1, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(int(r.op));
        const int expected[3] = {r.main, r.satRx, r.satTx};
        const Vfo vfos[3] = {Vfo::Main, Vfo::SatRx, Vfo::SatTx};
        for (int i = 0; i < 3; ++i) {
            const auto code = cat::opcode(r.op, vfos[i]);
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
    EXPECT_EQ(cat::makeFrame(Op::DcsCode, Vfo::SatTx, 0x07, 0x54), cat::frame(0x07, 0x54, 0, 0, 0x2C));
    EXPECT_EQ(cat::makeFrame(Op::SetMode, Vfo::SatRx, 0x88), cat::frame(0x88, 0, 0, 0, 0x17));
    EXPECT_EQ(cat::makeFrame(Op::PttOff), cat::PttOffFrame);
    EXPECT_FALSE(cat::makeFrame(Op::PttOn, Vfo::SatTx).has_value());
}
