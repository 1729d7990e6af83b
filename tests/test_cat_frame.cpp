// The CAT frame packer, the frequency-and-mode reply decoding with its display captions, and
// ProcessData on a main window whose CAT port reaches the simulated FT-847.
#include "tests/Fixture.h"

#include "core/CatFrame.h"

namespace pelorin::test {
namespace {

CatFrame fr(int p1, int p2, int p3, int p4, int op)
{
    return cat::frame(std::uint8_t(p1), std::uint8_t(p2), std::uint8_t(p3), std::uint8_t(p4), std::uint8_t(op));
}

constexpr auto kDisplay = cat::FreqTextKind::Display;
constexpr auto kTyped = cat::FreqTextKind::Typed;

// Texts that hold no frequency: a display being typed into, placeholders, letters, signs.
const char *const kNotFrequencies[] = {
    "", "xxx.xxx.xxx", "XXX . XXX . XXX", "abc", ".      .      ", ".      .       ", "145.500.00_", "-145.500.000",
    // Frequencies no frame holds: more digits than the layout packs (beyond the 1 Hz digit), or
    // more than three digits of megahertz. Cut, they would tune another frequency.
    "99999999999999999999", "1455000000", "145.500.0000", "14.200.0000", "7.050.0000", ".500.0000",
    "1234.5", "99999.000.000", "145.500.000.000",
};

TEST(Packer, PacksEachTextByTheDigitPairRule)
{
    struct Case {
        const char *text;
        int byte;
    };
    const Case cases[] = {
        {"", 0x00},   {"5", 0x05},  {"A", 0x00},  {"00", 0x00}, {"0A", 0x00}, {"A5", 0x00},
        {"8E", 0x80}, {"12", 0x12}, {"99", 0x99}, {"05", 0x05}, {"17", 0x17}, {"123", 0x12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cat::packText(QString::fromLatin1(c.text)), c.byte);
    }
}

TEST(Packer, PacksAFrequencyTextByThePositionOfItsFirstDot)
{
    struct Case {
        const char *text;
        int oper;
        CatFrame frame;
        const char *digits;
    };
    const Case cases[] = {
        {"145.500.000", 1, fr(0x14, 0x55, 0x00, 0x00, 0x01), "145500000"},
        {"14.200.000", 11, fr(0x01, 0x42, 0x00, 0x00, 0x11), "14200000"},
        {"1.600.000", 21, fr(0x00, 0x16, 0x00, 0x00, 0x21), "1600000"},
        {"28.500.000", 1, fr(0x02, 0x85, 0x00, 0x00, 0x01), "28500000"},
        {"7.050.000", 1, fr(0x00, 0x70, 0x50, 0x00, 0x01), "7050000"},
        {"439.100.000", 1, fr(0x43, 0x91, 0x00, 0x00, 0x01), "439100000"},
        {"10.000.000", 1, fr(0x01, 0x00, 0x00, 0x00, 0x01), "10000000"},
        {"9.999.990", 1, fr(0x00, 0x99, 0x99, 0x99, 0x01), "9999990"},
        // Below 1 MHz: the tuning code's leading-dot form and the display's own "kkk.hhh".
        {".500.010", 1, fr(0x00, 0x05, 0x00, 0x01, 0x01), "500010"},
        {".999.990", 11, fr(0x00, 0x09, 0x99, 0x99, 0x11), "999990"},
        {"500.000", 1, fr(0x00, 0x05, 0x00, 0x00, 0x01), "500000"},
        {"999.990", 21, fr(0x00, 0x09, 0x99, 0x99, 0x21), "999990"},
        // The 1 Hz digit is dropped, never rounded.
        {"145.500.125", 1, fr(0x14, 0x55, 0x00, 0x12, 0x01), "145500125"},
        // Digits without dots are cut as if they began with hundreds of megahertz.
        {"145500000", 1, fr(0x14, 0x55, 0x00, 0x00, 0x01), "145500000"},
        {"14200000", 1, fr(0x14, 0x20, 0x00, 0x00, 0x01), "14200000"},
        // The opcode number's decimal digits are the opcode's hexadecimal digits.
        {"145.500.000", 17, fr(0x14, 0x55, 0x00, 0x00, 0x17), "145500000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " / " << c.oper);
        const auto packed = cat::packFrequency(QString::fromLatin1(c.text), c.oper, kDisplay);
        ASSERT_TRUE(packed.has_value());
        EXPECT_EQ(packed->frame, c.frame);
        EXPECT_EQ(packed->digits, QString::fromLatin1(c.digits));
    }
}

TEST(Packer, AVfoPacksWithItsSetFrequencyOpcode)
{
    struct Row {
        cat::Vfo vfo;
        int oper;
        std::uint8_t opcode;
    };
    const Row rows[] = {{cat::Vfo::Main, 1, 0x01}, {cat::Vfo::SatRx, 11, 0x11}, {cat::Vfo::SatTx, 21, 0x21}};
    for (const Row &r : rows) {
        EXPECT_EQ(cat::packerOper(r.vfo), r.oper);
        for (const char *text : {"145.500.000", "7.050.000", "500.000", ".500.010"}) {
            SCOPED_TRACE(testing::Message() << text << " / " << r.oper);
            const auto byVfo = cat::packFrequency(QString::fromLatin1(text), r.vfo, kDisplay);
            const auto byNumber = cat::packFrequency(QString::fromLatin1(text), r.oper, kDisplay);
            ASSERT_TRUE(byVfo && byNumber);
            EXPECT_EQ(byVfo->frame, byNumber->frame);
            EXPECT_EQ(byVfo->frame[4], r.opcode);
            EXPECT_EQ(byVfo->hz, byNumber->hz);
        }
        EXPECT_FALSE(cat::packFrequency(QStringLiteral("1000.000.000"), r.vfo, kTyped).has_value());
    }
}

TEST(Packer, RefusesTextsThatHoldNoFrequency)
{
    for (const auto kind : {kDisplay, kTyped}) {
        for (const char *text : kNotFrequencies) {
            SCOPED_TRACE(text);
            EXPECT_FALSE(cat::packFrequency(QString::fromLatin1(text), 1, kind).has_value());
        }
    }
}

TEST(Packer, ATypedKkkHhhIsMegahertzAndADisplaysIsKilohertz)
{
    struct Case {
        const char *text;
        CatFrame display, typed;
    };
    const Case cases[] = {
        {"144.300", fr(0x00, 0x01, 0x44, 0x30, 0x01), fr(0x14, 0x43, 0x00, 0x00, 0x01)},
        {"145.500", fr(0x00, 0x01, 0x45, 0x50, 0x01), fr(0x14, 0x55, 0x00, 0x00, 0x01)},
        {"433.500", fr(0x00, 0x04, 0x33, 0x50, 0x01), fr(0x43, 0x35, 0x00, 0x00, 0x01)},
        {"500.000", fr(0x00, 0x05, 0x00, 0x00, 0x01), fr(0x50, 0x00, 0x00, 0x00, 0x01)},
        // Every other layout reads the same for both kinds.
        {"145.5", fr(0x14, 0x55, 0x00, 0x00, 0x01), fr(0x14, 0x55, 0x00, 0x00, 0x01)},
        {"14.074.500", fr(0x01, 0x40, 0x74, 0x50, 0x01), fr(0x01, 0x40, 0x74, 0x50, 0x01)},
        {".500.010", fr(0x00, 0x05, 0x00, 0x01, 0x01), fr(0x00, 0x05, 0x00, 0x01, 0x01)},
        {"1445", fr(0x14, 0x45, 0x00, 0x00, 0x01), fr(0x14, 0x45, 0x00, 0x00, 0x01)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto display = cat::packFrequency(QString::fromLatin1(c.text), 1, kDisplay);
        const auto typed = cat::packFrequency(QString::fromLatin1(c.text), 1, kTyped);
        ASSERT_TRUE(display && typed);
        EXPECT_EQ(display->frame, c.display);
        EXPECT_EQ(typed->frame, c.typed);
        EXPECT_EQ(typed->hz, cat::frameHz(c.typed));
    }
}

TEST(Packer, ATypedFrequencyOutsideTheRadiosRangeIsRefused)
{
    struct Case {
        const char *text;
        qint64 hz;  // 0: refused when typed
    };
    const Case cases[] = {
        {"7", 0},                     // 700 MHz
        {"0.05", 0},                  // 50 kHz
        {".099.990", 0},              // 99.99 kHz
        {".099.999", 0},              // 99 999 Hz
        {"512.000.001", 0},           // 1 Hz above
        {"999.999.999", 0},
        {".1", 100'000},
        {".100.000", 100'000},
        {"512", 512'000'000},
        {"512.000.000", 512'000'000},
        {"0.1", 100'000},
        {"50.1", 50'100'000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto typed = cat::packFrequency(QString::fromLatin1(c.text), 1, kTyped);
        EXPECT_EQ(typed.has_value(), c.hz != 0);
        if (typed) {
            EXPECT_EQ(typed->hz, c.hz);
        }
        // A display or a stored row is what the radio already had: no range test there.
        EXPECT_TRUE(cat::packFrequency(QString::fromLatin1(c.text), 1, kDisplay).has_value());
    }
}

TEST(Packer, TheFrameCarriesItsFrequencyAndItsDisplayCaption)
{
    struct Case {
        CatFrame frame;
        int oper;
        qint64 hz;
        const char *caption;
    };
    const Case cases[] = {
        {fr(0x14, 0x43, 0x00, 0x00, 0x01), 1, 144'300'000, "144.300.000"},
        {fr(0x01, 0x40, 0x74, 0x50, 0x11), 11, 14'074'500, "14.074.500"},
        {fr(0x00, 0x70, 0x50, 0x00, 0x01), 1, 7'050'000, "7.050.000"},
        {fr(0x00, 0x05, 0x00, 0x02, 0x21), 21, 500'020, "500.020"},
        {fr(0x00, 0x01, 0x00, 0x00, 0x01), 1, 100'000, "100.000"},
        {fr(0x51, 0x20, 0x00, 0x00, 0x01), 1, 512'000'000, "512.000.000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(cat::frameHz(c.frame), c.hz);
        EXPECT_EQ(cat::displayOfFrame(c.frame), QString::fromLatin1(c.caption));
        // The caption is a display's own text: it packs back into the same frame.
        const auto again = cat::packFrequency(QString::fromLatin1(c.caption), c.oper, kDisplay);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->frame, c.frame);
    }
}

TEST(CatFrame, DecodesAFrequencyReplyIntoDigitsModeAndCaption)
{
    struct Case {
        QByteArray reply;
        const char *digits;  // nullptr: the reply is refused
        int mode;
        const char *caption;
    };
    const Case cases[] = {
        {bytes({0x14, 0x55, 0x00, 0x00, 0x08}), "14550000", 0x08, "145.500.000"},
        {bytes({0x43, 0x91, 0x00, 0x00, 0x88}), "43910000", 0x88, "439.100.000"},
        {bytes({0x01, 0x42, 0x00, 0x00, 0x01}), "1420000", 0x01, "14.200.000"},
        {bytes({0x05, 0x00, 0x00, 0x00, 0x08}), "5000000", 0x08, "50.000.000"},
        {bytes({0x01, 0x00, 0x00, 0x00, 0x02}), "1000000", 0x02, "10.000.000"},
        {bytes({0x00, 0x70, 0x50, 0x00, 0x00}), "0705000", 0x00, "7.050.000"},
        {bytes({0x00, 0x16, 0x00, 0x00, 0x02}), "0160000", 0x02, "1.600.000"},
        {bytes({0x00, 0x99, 0x99, 0x99, 0x01}), "0999999", 0x01, "9.999.990"},
        {bytes({0x00, 0x05, 0x00, 0x00, 0x04}), "0050000", 0x04, "500.000"},
        {bytes({0x00, 0x09, 0x99, 0x99, 0x04}), "0099999", 0x04, "999.990"},
        // The mode byte is passed on whatever it is; the mode buttons decide.
        {bytes({0x14, 0x55, 0x00, 0x00, 0xFF}), "14550000", 0xFF, "145.500.000"},
        // Incomplete, overlong or not BCD.
        {QByteArray(), nullptr, 0, nullptr},
        {bytes({0x14, 0x55, 0x00, 0x00}), nullptr, 0, nullptr},
        {bytes({0x14, 0x55, 0x00, 0x00, 0x08, 0x08}), nullptr, 0, nullptr},
        {bytes({0x14, 0x5A, 0x00, 0x00, 0x08}), nullptr, 0, nullptr},
        {bytes({0xA0, 0x55, 0x00, 0x00, 0x08}), nullptr, 0, nullptr},
        {bytes({0xAB, 0xAB, 0xAB, 0xAB, 0x08}), nullptr, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply.toHex(' ').toStdString());
        const auto decoded = cat::decodeFreqModeReply(c.reply);
        if (!c.digits) {
            EXPECT_FALSE(decoded.has_value());
            continue;
        }
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->digits, QString::fromLatin1(c.digits));
        EXPECT_EQ(decoded->mode, c.mode);
        const QString caption = cat::displayFromDigits(decoded->digits);
        EXPECT_EQ(caption, QString::fromLatin1(c.caption));
        // What a display shows packs back into the bytes the radio reported.
        const auto packed = cat::packFrequency(caption, 1, kDisplay);
        ASSERT_TRUE(packed.has_value());
        EXPECT_EQ(cat::toBytes(packed->frame).left(4), c.reply.left(4));
    }
    EXPECT_EQ(cat::displayFromDigits(QString()), QString());
}

// ---- ProcessData on the main window ----------------------------------------------------------------

using CatFrameProcessData = RootFixture;

const QByteArray kPrevious = bytes({0x43, 0x35, 0x00, 0x00, 0x01});

TEST_F(CatFrameProcessData, TextPathLeavesTheFrameInCatCommandForTheCaller)
{
    struct Case {
        const char *text;
        int oper;
        QByteArray frame;
        const char *digits;
        qint64 hz;  // what the radio's main VFO is on once the caller has written the frame
    };
    const Case cases[] = {
        {"145.500.000", 1, bytes({0x14, 0x55, 0x00, 0x00, 0x01}), "145500000", 145'500'000},
        {"14.200.000", 1, bytes({0x01, 0x42, 0x00, 0x00, 0x01}), "14200000", 14'200'000},
        {"500.000", 1, bytes({0x00, 0x05, 0x00, 0x00, 0x01}), "500000", 500'000},
        {".500.010", 1, bytes({0x00, 0x05, 0x00, 0x01, 0x01}), "500010", 500'010},
    };
    Root &r = rootWithCatOn();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        link.clearRecords();
        r.CatFreq = QString::fromLatin1(c.text);
        r.CatOper = c.oper;
        r.ProcessData(r.CatFreq, r.CatOper, kDisplay);
        EXPECT_TRUE(writes().isEmpty());
        EXPECT_EQ(r.CatCommand, c.frame);
        EXPECT_EQ(r.CatFreq, QString::fromLatin1(c.digits));

        r.MSComm1->output(r.CatCommand);
        EXPECT_EQ(writes(), QList<QByteArray>{c.frame});
        EXPECT_EQ(link.sim().frequency(), c.hz);
    }
}

TEST_F(CatFrameProcessData, SatelliteOpcodesReachTheirVfos)
{
    Root &r = rootWithCatOn();
    QString text = QStringLiteral("1.600.000");
    r.ProcessData(text, 21, kDisplay);
    EXPECT_EQ(r.CatCommand, bytes({0x00, 0x16, 0x00, 0x00, 0x21}));
    text = QStringLiteral("28.500.000");
    r.ProcessData(text, 11, kDisplay);
    EXPECT_EQ(r.CatCommand, bytes({0x02, 0x85, 0x00, 0x00, 0x11}));
}

TEST_F(CatFrameProcessData, BytePathWritesFiveOneByteWritesAndKeepsCatCommand)
{
    Root &r = rootWithCatOn();
    ROOT().radio->BinaryCat = true;
    r.CatCommand = kPrevious;
    QString text = QStringLiteral("145.500.125");
    r.ProcessData(text, 11, kDisplay);
    EXPECT_EQ(writes(), (QList<QByteArray>{bytes({0x14}), bytes({0x55}), bytes({0x00}), bytes({0x12}),
                                           bytes({0x11})}));
    EXPECT_EQ(r.CatCommand, kPrevious);
    EXPECT_EQ(text, "145500125");
}

TEST_F(CatFrameProcessData, PortClosedBuildsAndSendsNothing)
{
    Root &r = makeRoot();
    ASSERT_FALSE(r.MSComm1->portOpen());
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "byte path" : "text path");
        ROOT().radio->BinaryCat = binary;
        r.CatCommand = kPrevious;
        QString text = QStringLiteral("14.200.000");
        r.ProcessData(text, 1, kDisplay);
        EXPECT_EQ(text, "14.200.000");
        EXPECT_EQ(r.CatCommand, kPrevious);
        EXPECT_TRUE(link.writes().isEmpty());
        EXPECT_EQ(link.rejectedWrites(), 0);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(CatFrameProcessData, TextWithoutAFrequencyIsNotSent)
{
    Root &r = rootWithCatOn();
    for (const bool binary : {false, true}) {
        ROOT().radio->BinaryCat = binary;
        for (const char *t : kNotFrequencies) {
            SCOPED_TRACE(testing::Message() << (binary ? "byte path: " : "text path: ") << '"' << t << '"');
            r.CatCommand = kPrevious;
            QString text = QString::fromLatin1(t);
            r.ProcessData(text, 1, kDisplay);
            EXPECT_EQ(text, QString::fromLatin1(t));
            EXPECT_EQ(r.CatCommand, kPrevious);
            EXPECT_TRUE(writes().isEmpty());
        }
    }
    EXPECT_EQ(link.sim().frequency(), 145'500'000);
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace pelorin::test
