// The CAT frame packer, the frequency-and-mode reply decoding with its display captions, and the
// radio's frequency writer on a main window whose CAT port reaches the simulated FT-847.
#include "tests/Fixture.h"

#include "core/CatFrame.h"

namespace pelorin::test {
namespace {

// Takes ints so that the tables can hold plain literals without a cast on each byte. Every
// argument is cut to eight bits, so values must stay within 0x00 to 0xFF.
CatFrame fr(int p1, int p2, int p3, int p4, int op)
{
    return cat::frame(std::uint8_t(p1), std::uint8_t(p2), std::uint8_t(p3), std::uint8_t(p4), std::uint8_t(op));
}

// The kind decides how a text with a single dot and three digits on each side is read: kilohertz
// on a display, megahertz when typed. A typed text is also held to the radio's range by the
// packer.
constexpr auto kDisplay = cat::FreqTextKind::Display;
constexpr auto kTyped = cat::FreqTextKind::Typed;
constexpr auto kMain = cat::Vfo::Main;
constexpr auto kSatRx = cat::Vfo::SatRx;
constexpr auto kSatTx = cat::Vfo::SatTx;

// Texts that hold no frequency: a display being typed into, placeholders, letters, signs.
const char *const kNotFrequencies[] = {
    "",
    "xxx.xxx.xxx",
    "XXX . XXX . XXX",
    "abc",
    ".      .      ",
    ".      .       ",
    "145.500.00_",
    "-145.500.000",
    // Frequencies no frame holds: more digits than the layout packs (beyond the 1 Hz digit), or
    // more than three digits of megahertz. Cut, they would tune another frequency.
    "99999999999999999999",
    "1455000000",
    "145.500.0000",
    "14.200.0000",
    "7.050.0000",
    ".500.0000",
    "1234.5",
    "99999.000.000",
    "145.500.000.000",
};

// The first two characters become the high and low digit of one BCD byte and the rest is ignored,
// so "123" gives 0x12. A lone digit is the low one: "5" gives 0x05, not 0x50. A non-digit in
// second place leaves a zero low digit ("8E" gives 0x80), while one in first place makes the whole
// byte zero ("A5" gives 0x00).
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

// A frame holds eight BCD digits counting tens of hertz, so the megahertz part must be padded to
// three digits first. The first dot tells how many are there: "14.200.000" becomes 014200000,
// loses its last digit and packs as 01 42 00 00. "7.050.000" becomes 007050000 and packs as 00 70
// 50 00.
TEST(Packer, PacksAFrequencyTextByThePositionOfItsFirstDot)
{
    struct Case {
        const char *text;
        cat::Vfo vfo;
        CatFrame frame;
        // The text without its dots, unpadded and with the 1 Hz digit kept, so it can be finer
        // than the frame: "145.500.125" keeps 145500125 although the frame holds 145.500.120.
        const char *digits;
    };
    const Case cases[] = {
        {"145.500.000", kMain, fr(0x14, 0x55, 0x00, 0x00, 0x01), "145500000"},
        {"14.200.000", kSatRx, fr(0x01, 0x42, 0x00, 0x00, 0x11), "14200000"},
        {"1.600.000", kSatTx, fr(0x00, 0x16, 0x00, 0x00, 0x21), "1600000"},
        {"28.500.000", kMain, fr(0x02, 0x85, 0x00, 0x00, 0x01), "28500000"},
        {"7.050.000", kMain, fr(0x00, 0x70, 0x50, 0x00, 0x01), "7050000"},
        {"439.100.000", kMain, fr(0x43, 0x91, 0x00, 0x00, 0x01), "439100000"},
        {"10.000.000", kMain, fr(0x01, 0x00, 0x00, 0x00, 0x01), "10000000"},
        {"9.999.990", kMain, fr(0x00, 0x99, 0x99, 0x99, 0x01), "9999990"},
        // Below 1 MHz: the tuning code's leading-dot form and the display's own "kkk.hhh".
        {".500.010", kMain, fr(0x00, 0x05, 0x00, 0x01, 0x01), "500010"},
        {".999.990", kSatRx, fr(0x00, 0x09, 0x99, 0x99, 0x11), "999990"},
        {"500.000", kMain, fr(0x00, 0x05, 0x00, 0x00, 0x01), "500000"},
        {"999.990", kSatTx, fr(0x00, 0x09, 0x99, 0x99, 0x21), "999990"},
        // The 1 Hz digit is dropped, never rounded.
        {"145.500.125", kMain, fr(0x14, 0x55, 0x00, 0x12, 0x01), "145500125"},
        // Digits without dots are cut as if they began with hundreds of megahertz.
        {"145500000", kMain, fr(0x14, 0x55, 0x00, 0x00, 0x01), "145500000"},
        {"14200000", kMain, fr(0x14, 0x20, 0x00, 0x00, 0x01), "14200000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " / " << int(c.vfo));
        const auto packed = cat::packFrequency(QString::fromLatin1(c.text), c.vfo, kDisplay);
        // An ASSERT, because the lines below read through the optional and must not run when the
        // text was refused.
        ASSERT_TRUE(packed.has_value());
        EXPECT_EQ(packed->frame, c.frame);
        EXPECT_EQ(packed->digits, QString::fromLatin1(c.digits));
    }
}

TEST(Packer, AVfoPacksWithItsSetFrequencyOpcode)
{
    struct Row {
        cat::Vfo vfo;
        std::uint8_t opcode;
    };
    const Row rows[] = {{kMain, 0x01}, {kSatRx, 0x11}, {kSatTx, 0x21}};
    for (const Row &r : rows) {
        // One text for each layout: three and one digits of megahertz, the display's kilohertz
        // form and the leading dot. The padding must not depend on the VFO in any of them.
        for (const char *text : {"145.500.000", "7.050.000", "500.000", ".500.010"}) {
            SCOPED_TRACE(testing::Message() << text << " / " << int(r.vfo));
            const auto byVfo = cat::packFrequency(QString::fromLatin1(text), r.vfo, kDisplay);
            const auto onMain = cat::packFrequency(QString::fromLatin1(text), kMain, kDisplay);
            ASSERT_TRUE(byVfo && onMain);
            EXPECT_EQ(byVfo->frame[4], r.opcode);
            // Only the opcode differs between the VFOs.
            EXPECT_TRUE(std::equal(byVfo->frame.begin(), byVfo->frame.begin() + 4, onMain->frame.begin()));
            EXPECT_EQ(byVfo->hz, onMain->hz);
        }
        // Four digits of megahertz do not fit the three the frame has room for, so the text is
        // refused whichever VFO is asked for.
        EXPECT_FALSE(cat::packFrequency(QStringLiteral("1000.000.000"), r.vfo, kTyped).has_value());
    }
}

TEST(Packer, RefusesTextsThatHoldNoFrequency)
{
    // Both kinds run through the same list, since the refusal comes from the text's form and not
    // from the range test that only typed texts get.
    for (const auto kind : {kDisplay, kTyped}) {
        for (const char *text : kNotFrequencies) {
            SCOPED_TRACE(text);
            EXPECT_FALSE(cat::packFrequency(QString::fromLatin1(text), kMain, kind).has_value());
        }
    }
}

// "144.300" shows the split: as a display it is 144 300 Hz and packs as 00 01 44 30, as typed text
// it is 144.3 MHz and packs as 14 43 00 00. Passing the wrong kind would therefore tune a thousand
// times too low or too high.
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
        const auto display = cat::packFrequency(QString::fromLatin1(c.text), kMain, kDisplay);
        const auto typed = cat::packFrequency(QString::fromLatin1(c.text), kMain, kTyped);
        ASSERT_TRUE(display && typed);
        EXPECT_EQ(display->frame, c.display);
        EXPECT_EQ(typed->frame, c.typed);
        // The reported hertz are checked against the expected frame, not the text, so they must
        // describe what the radio will be told.
        EXPECT_EQ(typed->hz, cat::frameHz(c.typed));
    }
}

// The accepted range runs from 100 kHz to 512 MHz with both ends included. "512.000.001" must be
// refused although its frame would drop the last digit and read exactly 512 MHz, so the test has
// to see the 1 Hz digit before it is cut. "7" has no dot and is read from the hundreds of
// megahertz down, which makes it 700 MHz.
TEST(Packer, ATypedFrequencyOutsideTheRadiosRangeIsRefused)
{
    struct Case {
        const char *text;
        qint64 hz;  // 0: refused when typed
    };
    const Case cases[] = {
        {"7", 0},            // 700 MHz
        {"0.05", 0},         // 50 kHz
        {".099.990", 0},     // 99.99 kHz
        {".099.999", 0},     // 99 999 Hz
        {"512.000.001", 0},  // 1 Hz above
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
        const auto typed = cat::packFrequency(QString::fromLatin1(c.text), kMain, kTyped);
        EXPECT_EQ(typed.has_value(), c.hz != 0);
        if (typed) {
            EXPECT_EQ(typed->hz, c.hz);
        }
        // A display or a stored row is what the radio already had: no range test there.
        EXPECT_TRUE(cat::packFrequency(QString::fromLatin1(c.text), kMain, kDisplay).has_value());
    }
}

// The four data bytes read as one decimal number times ten: 14 43 00 00 is 14430000, hence 144 300
// 000 Hz. The opcode byte takes no part in it. Below 1 MHz the caption has no megahertz group, so
// 500 020 Hz shows as "500.020".
TEST(Packer, TheFrameCarriesItsFrequencyAndItsDisplayCaption)
{
    struct Case {
        CatFrame frame;
        cat::Vfo vfo;
        qint64 hz;
        const char *caption;
    };
    const Case cases[] = {
        {fr(0x14, 0x43, 0x00, 0x00, 0x01), kMain, 144'300'000, "144.300.000"},
        {fr(0x01, 0x40, 0x74, 0x50, 0x11), kSatRx, 14'074'500, "14.074.500"},
        {fr(0x00, 0x70, 0x50, 0x00, 0x01), kMain, 7'050'000, "7.050.000"},
        {fr(0x00, 0x05, 0x00, 0x02, 0x21), kSatTx, 500'020, "500.020"},
        {fr(0x00, 0x01, 0x00, 0x00, 0x01), kMain, 100'000, "100.000"},
        {fr(0x51, 0x20, 0x00, 0x00, 0x01), kMain, 512'000'000, "512.000.000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(cat::frameHz(c.frame), c.hz);
        EXPECT_EQ(cat::displayOfFrame(c.frame), QString::fromLatin1(c.caption));
        // The caption is a display's own text: it packs back into the same frame.
        const auto again = cat::packFrequency(QString::fromLatin1(c.caption), c.vfo, kDisplay);
        ASSERT_TRUE(again);
        // The whole frame is compared, opcode included, which is why each case names the VFO its
        // fifth byte belongs to. The Display kind is needed here: "100.000" read as typed would
        // come back as 100 MHz.
        EXPECT_EQ(again->frame, c.frame);
    }
}

// A reply is exactly five bytes, four of BCD frequency and one of mode. The digits stay in tens of
// hertz and lose one leading zero at most: 01 42 00 00 gives "1420000", but 00 70 50 00 gives
// "0705000". The caption adds the missing 1 Hz zero and drops the remaining leading ones, giving
// "7.050.000".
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
            // A refused reply has no digits, mode or caption to compare, and reading the empty
            // optional below would be undefined.
            continue;
        }
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->digits, QString::fromLatin1(c.digits));
        EXPECT_EQ(decoded->mode, c.mode);
        const QString caption = cat::displayFromDigits(decoded->digits);
        EXPECT_EQ(caption, QString::fromLatin1(c.caption));
        // What a display shows packs back into the bytes the radio reported.
        const auto packed = cat::packFrequency(caption, kMain, kDisplay);
        ASSERT_TRUE(packed.has_value());
        // Only four bytes are compared because the fifth means different things: the mode in a
        // reply, the opcode in a frame.
        EXPECT_EQ(cat::toBytes(packed->frame).left(4), c.reply.left(4));
    }
    // No digits give an empty caption, not a zero frequency.
    EXPECT_EQ(cat::displayFromDigits(QString()), QString());
}

// ---- The radio's frequency writer on the main window -----------------------------------------------

using FrequencyWriter = RootFixture;

// Expected record of the byte path: one write for each byte of the frame, in frame order.
QList<QByteArray> oneByteWrites(const QByteArray &frame)
{
    QList<QByteArray> out;
    for (char b : frame)
        out.push_back(QByteArray(1, b));
    return out;
}

TEST_F(FrequencyWriter, EachVfoGetsItsFrameOnTheWholeAndTheBytePath)
{
    struct Case {
        const char *text;
        cat::Vfo vfo;
        QByteArray frame;
        const char *digits;
        // Differs from the digits where the text has a 1 Hz digit: "145.500.125" leaves the VFO on
        // 145 500 120 Hz.
        qint64 hz;  // what the VFO is on once the frame is written
    };
    const Case cases[] = {
        {"145.500.000", kMain, bytes({0x14, 0x55, 0x00, 0x00, 0x01}), "145500000", 145'500'000},
        {"14.200.000", kMain, bytes({0x01, 0x42, 0x00, 0x00, 0x01}), "14200000", 14'200'000},
        {"500.000", kMain, bytes({0x00, 0x05, 0x00, 0x00, 0x01}), "500000", 500'000},
        {".500.010", kMain, bytes({0x00, 0x05, 0x00, 0x01, 0x01}), "500010", 500'010},
        {"28.500.000", kSatRx, bytes({0x02, 0x85, 0x00, 0x00, 0x11}), "28500000", 28'500'000},
        {"145.500.125", kSatRx, bytes({0x14, 0x55, 0x00, 0x12, 0x11}), "145500125", 145'500'120},
        {"1.600.000", kSatTx, bytes({0x00, 0x16, 0x00, 0x00, 0x21}), "1600000", 1'600'000},
        {"435.500.000", kSatTx, bytes({0x43, 0x55, 0x00, 0x00, 0x21}), "435500000", 435'500'000},
    };
    Root &r = rootWithCatOn();
    // The flag changes only how the bytes reach the port, as five single writes when true and one
    // write of five when false. Frame, digits and resulting frequency must be the same both ways.
    for (const bool binary : {false, true}) {
        r.radio->BinaryCat = binary;
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.text << " / " << int(c.vfo) << (binary ? " byte path" : " whole"));
            // Without this the writes of earlier cases would still be in the record, and the exact
            // comparison below would fail.
            link.clearRecords();
            QString digits;
            EXPECT_TRUE(r.radio->writeFrequency(QString::fromLatin1(c.text), c.vfo, kDisplay, &digits));
            EXPECT_EQ(writes(), binary ? oneByteWrites(c.frame) : QList<QByteArray>{c.frame});
            EXPECT_EQ(digits, QString::fromLatin1(c.digits));
            // The cast goes through int, so the simulator's VFO numbers must stay in step with
            // those of cat::Vfo.
            EXPECT_EQ(link.sim().frequency(ft847::Vfo(int(c.vfo))), c.hz);
            EXPECT_EQ(r.radio->frequency(c.vfo), c.hz);
        }
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(FrequencyWriter, PortClosedBuildsAndSendsNothing)
{
    Root &r = makeRoot();
    // The rest proves nothing unless the port really is closed, so the test ends here if it is
    // open.
    ASSERT_FALSE(r.catPort->portOpen());
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "byte path" : "text path");
        r.radio->BinaryCat = binary;
        QString digits = QStringLiteral("unchanged");
        EXPECT_FALSE(r.radio->writeFrequency(QStringLiteral("14.200.000"), kMain, kDisplay, &digits));
        // The output text is left alone on failure, so a caller's earlier value survives a write
        // that did not happen.
        EXPECT_EQ(digits, "unchanged");
        // -1 stands for a frequency not known, and a failed write must not replace it with the one
        // asked for.
        EXPECT_EQ(r.radio->frequency(kMain), -1);
        EXPECT_TRUE(link.writes().isEmpty());
        // An empty record alone could also mean that a write was tried and turned away; this count
        // shows that none was tried.
        EXPECT_EQ(link.rejectedWrites(), 0);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(FrequencyWriter, TextWithoutAFrequencyIsNotSent)
{
    Root &r = rootWithCatOn();
    const qint64 before = r.radio->frequency(kMain);
    for (const bool binary : {false, true}) {
        r.radio->BinaryCat = binary;
        for (const char *t : kNotFrequencies) {
            SCOPED_TRACE(testing::Message() << (binary ? "byte path: " : "text path: ") << '"' << t << '"');
            // Preset to the refused text itself, so that a writer that stripped its dots or
            // cleared it before refusing would be noticed.
            QString digits = QString::fromLatin1(t);
            EXPECT_FALSE(r.radio->writeFrequency(QString::fromLatin1(t), kMain, kDisplay, &digits));
            EXPECT_EQ(digits, QString::fromLatin1(t));
            EXPECT_TRUE(writes().isEmpty());
        }
    }
    // Checked after all the refused texts: neither the radio object's own idea of the VFO nor the
    // simulated radio may have moved.
    EXPECT_EQ(r.radio->frequency(kMain), before);
    EXPECT_EQ(link.sim().frequency(), 145'500'000);
    EXPECT_TRUE(messages.empty());
}

// The writer applies the range to display texts too, unlike the packer, which accepts them
// unchecked. "0.099.990" and "512.000.010" lie one 10 Hz step outside the two ends and must send
// nothing, while the ends themselves go out.
TEST_F(FrequencyWriter, OnlyFrequenciesInsideTheRadiosRangeAreSentWhateverTheTextsKind)
{
    struct Case {
        const char *text;
        qint64 hz;  // what goes out; 0: nothing
    };
    const Case cases[] = {
        {"0.099.990", 0},   {"099.990", 0},           {"0.100.000", 100'000}, {"100.000", 100'000},
        {"512.000.000", 512'000'000}, {"512.000.010", 0}, {"999.999.999", 0},  {"0.050.000", 0},
        {"600.000.000", 0},
    };
    Root &r = rootWithCatOn();
    for (const cat::FreqTextKind kind : {kDisplay, cat::FreqTextKind::Typed}) {
        for (const cat::Vfo vfo : {kMain, kSatRx, kSatTx}) {
            for (const Case &c : cases) {
                // A typed "100.000" is 100 MHz.
                const bool typedKhz = kind == cat::FreqTextKind::Typed && QByteArray(c.text).count('.') == 1;
                // The table's hertz hold for the kilohertz reading only. Typed, "099.990" would be
                // 99.99 MHz and inside the range, so the expected refusal would be wrong.
                if (typedKhz)
                    continue;
                SCOPED_TRACE(testing::Message() << c.text << " / " << int(vfo) << " / " << int(kind));
                link.clearRecords();
                QString digits = QStringLiteral("unchanged");
                EXPECT_EQ(r.radio->writeFrequency(QString::fromLatin1(c.text), vfo, kind, &digits), c.hz != 0);
                if (c.hz) {
                    // The expected frame is built from the number instead of the text, so both
                    // ways of making a frame have to agree for each VFO.
                    EXPECT_EQ(writes(), QList<QByteArray>{cat::toBytes(*Radio::tuneFrame(vfo, c.hz))});
                    EXPECT_EQ(link.sim().frequency(ft847::Vfo(int(vfo))), c.hz);
                } else {
                    EXPECT_TRUE(writes().isEmpty());
                    EXPECT_EQ(digits, "unchanged");
                }
            }
        }
    }
}

}  // namespace
}  // namespace pelorin::test
