// The VFO range scanner against the FT-847 simulator: the scan through stored ranges in both
// directions, the quick memory bank, the stop rules, and its window and range editor. Every wait of
// the scanner is a step on the virtual clock, so a test moves the clock to run the scan.
#include "tests/Fixture.h"
#include "tests/MicKey.h"

#include "mainwindow/ButtonBar.h"
#include "satellite/DopplerTracker.h"
#include "scan/ScanFrames.h"
#include "scan/VfoRangeEditor.h"
#include "scan/VfoScanWindow.h"
#include "scan/VfoScanner.h"
#include "transmit/TransmitPart.h"
#include "windows/MeterTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

namespace pelorin::test {
namespace {

using scan::VfoScanner;

// The expected frame, made by the program's own encoder. The result is dereferenced unchecked, so
// use it for frequencies the radio can tune and no others. Some tests compare literal bytes
// instead, which pins down the format itself and not merely the agreement with the encoder.
QByteArray tuneFrame(qint64 hz)
{
    const CatFrame f = *Radio::tuneFrame(cat::Vfo::Main, hz);
    return QByteArray(reinterpret_cast<const char *>(f.data()), qsizetype(f.size()));
}

qint64 hzOf(const QByteArray &frame)
{
    CatFrame f{};
    for (size_t i = 0; i < f.size() && qsizetype(i) < frame.size(); ++i)
        f[i] = std::uint8_t(frame[qsizetype(i)]);
    return cat::frameHz(f);
}

// Writes the edges of range 1 under 1a and 1b and its switch under Active1, and so on for the
// other numbers. This touches the store alone; the scanner sees it at load(), or when a run comes
// to that range.
void storeRange(int n, const QString &low, const QString &high, const QString &active = QStringLiteral("1"))
{
    const QString app = QStringLiteral("Vantorel"), section = QStringLiteral("VFOScanRange");
    SettingsStore::save(app, section, QStringLiteral("%1a").arg(n), low);
    SettingsStore::save(app, section, QStringLiteral("%1b").arg(n), high);
    SettingsStore::save(app, section, QStringLiteral("Active%1").arg(n), active);
}

void storeStep(const QString &hz) { SettingsStore::save(QStringLiteral("Vantorel"), "KHZ", "Step", hz); }

// The scanner without its window, on a radio without a main window.
class VfoScan : public RadioFixture {
protected:
    // A test starts on 7.050 MHz, put straight into the radio's state. Runs that are not bound to
    // a range step from there, so with a 1 kHz step the first frame downwards is 7.049 MHz.
    void SetUp() override
    {
        RadioFixture::SetUp();
        scanner().attach(*radio);
        RadioStateDoor(*radio).setFrequency(cat::Vfo::Main, 7'050'000);
    }
    // The scanner is one instance for the whole process and outlives the radio, so it has to end
    // its run and let go of the radio before the base class takes that down.
    void TearDown() override
    {
        scanner().close();
        scanner().detach(radio.get());
        RadioFixture::TearDown();
    }
    static VfoScanner &scanner() { return VfoScanner::instance(); }

    // The frequency frames sent so far.
    QList<QByteArray> tunes() { return link.sim().framesWithOpcode(0x01); }
    // Moves the clock on until `done` holds (at most `ms`).
    bool runUntil(const std::function<bool()> &done, int ms = 60'000)
    {
        // Steps of one millisecond, with the condition asked before each, so the clock stands
        // still as soon as it holds and the scan gets no further. done() is asked once more at the
        // end, which makes a run into the time limit return false.
        for (int i = 0; i < ms && !done(); ++i)
            clock.advance(1);
        return done();
    }
    // One step of a run: starts it, lets it make its first step and test, and stops it.
    void oneStep()
    {
        const qsizetype before = link.sim().countOpcode(0xE7);
        scanner().startDown();
        // Opcode 0xE7 is the status read a step makes after tuning. The wait ends on one more of
        // them, or when the run has ended by itself, which would otherwise cost the full minute.
        runUntil([&] { return link.sim().countOpcode(0xE7) > before || !scanner().running(); });
        scanner().stop();
    }
};

// Range 1 is 300 kHz wide, so at 5 kHz it takes 61 frames: index 0 is 3.800 MHz and index 60 is
// 3.500 MHz. Waiting for 62 frames makes sure the lower edge has been passed.
TEST_F(VfoScan, DownRangeScanStartsAtTheUpperEdgeAndMovesOnAtTheLowerOne)
{
    storeStep("5000");
    storeRange(1, "3.500.000", "3.800.000");
    scanner().load();
    EXPECT_EQ(scanner().currentRange(), 1);
    scanner().setOption(VfoScanner::RangeOnly, true);
    scanner().startDown();
    ASSERT_TRUE(runUntil([&] { return tunes().size() >= 62; }));
    const QList<QByteArray> sent = tunes();
    EXPECT_EQ(sent[0], bytes({0x00, 0x38, 0x00, 0x00, 0x01}));
    EXPECT_EQ(sent[1], bytes({0x00, 0x37, 0x95, 0x00, 0x01}));
    EXPECT_EQ(sent[60], tuneFrame(3'500'000));
    EXPECT_EQ(scanner().currentRange(), 2);
    EXPECT_EQ(scanner().lowEdge(), "3.500.000");
    EXPECT_EQ(scanner().highEdge(), "3.800.000");
}

// Upwards the numbers run backwards, so range 3 is followed by 2. 100 kHz at 5 kHz are 20 steps:
// index 0 is the lower edge, index 20 the upper one, and the 22nd frame shows that the range has
// been left.
TEST_F(VfoScan, UpRangeScanStartsAtTheLowerEdgeAndMovesOnAtTheUpperOne)
{
    storeStep("5000");
    storeRange(3, "87.500.000", "87.600.000");
    scanner().load();
    EXPECT_EQ(scanner().currentRange(), 3);
    scanner().setOption(VfoScanner::RangeOnly, true);
    scanner().startUp();
    ASSERT_TRUE(runUntil([&] { return tunes().size() >= 22; }));
    const QList<QByteArray> sent = tunes();
    EXPECT_EQ(sent[0], tuneFrame(87'500'000));
    EXPECT_EQ(sent[1], tuneFrame(87'505'000));
    EXPECT_EQ(sent[20], tuneFrame(87'600'000));
    EXPECT_EQ(scanner().currentRange(), 2);
}

TEST_F(VfoScan, RangeTwelveWrapsToRangeOne)
{
    storeStep("10000");
    storeRange(12, "7.000.000", "7.050.000");
    scanner().load();
    // load() picks the first active range, so range 1 is stored after it; otherwise the run would
    // begin there and not at 12.
    ASSERT_EQ(scanner().currentRange(), 12);
    storeRange(1, "14.000.000", "14.100.000");  // read as the scan starts
    scanner().setOption(VfoScanner::RangeOnly, true);
    scanner().startDown();
    ASSERT_TRUE(runUntil([&] { return tunes().contains(tuneFrame(14'100'000)); }));
    EXPECT_EQ(scanner().currentRange(), 1);
    // The start edge of range 1 follows the low edge of range 12 directly, with no step between,
    // because the next number is itself usable.
    EXPECT_EQ(tunes().indexOf(tuneFrame(14'100'000)), tunes().indexOf(tuneFrame(7'000'000)) + 1);
}

TEST_F(VfoScan, InactiveAndUnparsableRangesArePassedOver)
{
    storeStep("10000");
    storeRange(1, "7.000.000", "7.020.000");
    storeRange(2, "xxx.xxx.xxx", "5.000.000");  // active, but not a range
    storeRange(3, "3.500.000", "3.600.000", "0");
    storeRange(4, "1.800.000", "1.850.000");
    scanner().load();
    scanner().setOption(VfoScanner::RangeOnly, true);
    scanner().startDown();
    ASSERT_TRUE(runUntil([&] { return scanner().currentRange() == 4 && scanner().rangeStarted(4); }));
    const QList<QByteArray> sent = tunes();
    // Range 2's readable upper edge, range 3's start edge and the first step below it: neither a
    // half readable range nor one that is switched off may leave a trace.
    for (qint64 never : {5'000'000, 3'600'000, 3'590'000})
        EXPECT_FALSE(sent.contains(tuneFrame(never))) << never;
    const qsizetype lowEdge = sent.indexOf(tuneFrame(7'000'000));
    // Two more steps while the numbers 2 and 3 pass, then range 4's start edge.
    EXPECT_EQ(sent.indexOf(tuneFrame(1'850'000)), lowEdge + 3);
    EXPECT_EQ(scanner().lowEdge(), "1.800.000");
}

// For each slider level, two status bytes lie on either side of the threshold: the first gives an
// S-meter bar no longer than it, the second a longer one. The table is checked against the bar
// texts first; then one scan step with each byte shows that the longer bar alone enters the bank.
TEST_F(VfoScan, QuickMemoryBankTakesABarLongerThanTheSliderLevel)
{
    struct Case {
        int slider, atLevel, aboveLevel;  // receive status bytes whose bar is at and just above the level
    };
    const Case cases[] = {{0, 0, 1},   {1, 3, 4},   {2, 5, 6},   {3, 7, 8},   {4, 9, 10},  {5, 11, 12},
                          {6, 13, 14}, {7, 14, 15}, {8, 16, 17}, {9, 18, 19}, {10, 19, 20}};
    scanner().load();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slider);
        scanner().setSlider(c.slider);
        EXPECT_LE(meters::sBar(c.atLevel).size(), *VfoScanner::qmbThreshold(c.slider));
        EXPECT_GT(meters::sBar(c.aboveLevel).size(), *VfoScanner::qmbThreshold(c.slider));
        scanner().clearQmb();
        link.sim().setRxStatus(quint8(c.atLevel));
        oneStep();
        EXPECT_TRUE(scanner().qmb().isEmpty());
        link.sim().setRxStatus(quint8(c.aboveLevel));
        oneStep();
        EXPECT_EQ(scanner().qmb().size(), 1);
    }
    EXPECT_FALSE(VfoScanner::qmbThreshold(11));
    EXPECT_EQ(SettingsStore::get("Vantorel", "Slider", "VFOscan", QString()), "10");
}

TEST_F(VfoScan, QuickMemoryEntryTunesVfo1ButNotWhileTransmitting)
{
    scanner().load();
    link.sim().setRxStatus(0x10);
    // With no step stored the scan takes 1 kHz, so its first step down is 145.549.010. The 10 Hz
    // at the end must survive both in the bank and in the frame, as 14 55 49 01.
    RadioStateDoor(*radio).setFrequency(cat::Vfo::Main, 145'550'010);
    oneStep();
    ASSERT_EQ(scanner().qmb(), QStringList{"145.549.010"});
    link.clearRecords();
    link.sim().clearLog();
    radio->keyPtt();
    EXPECT_FALSE(scanner().tuneToQmb(0));
    radio->releasePtt();
    // Keyed at the microphone, the radio silent: its status read goes unanswered, and it may
    // transmit.
    link.sim().setPtt(true);
    link.sim().setFault(ft847::Simulator::Fault::Silent);
    EXPECT_FALSE(scanner().tuneToQmb(0));
    EXPECT_EQ(tunes(), QList<QByteArray>{});
    link.sim().setPtt(false);
    link.sim().setFault(ft847::Simulator::Fault::Normal);
    clock.advance(Radio::kOwedQuietMs);  // the owed answer is given up
    link.sim().clearLog();
    EXPECT_TRUE(scanner().tuneToQmb(0));
    EXPECT_EQ(tunes(), QList<QByteArray>{bytes({0x14, 0x55, 0x49, 0x01, 0x01})});
}

TEST_F(VfoScan, SignalStopsTheScanWhenAskedAndOnlyThen)
{
    scanner().load();
    link.sim().setRxStatus(0x08);
    scanner().setOption(VfoScanner::StopOnSignal, true);
    scanner().startDown();
    ASSERT_TRUE(runUntil([&] { return !scanner().running(); }));
    // One frame: the signal is there at the first step, the entry is noted and the run stops
    // before a second. A run holds the radio's poll, so one that ends by itself has to give it
    // back, or the radio would stay unpolled.
    EXPECT_EQ(tunes().size(), 1);
    EXPECT_EQ(scanner().qmb().size(), 1);  // noted before it stops
    EXPECT_FALSE(radio->pollHeld());

    scanner().setOption(VfoScanner::StopOnSignal, false);
    scanner().startDown();
    EXPECT_TRUE(runUntil([&] { return tunes().size() >= 5; }));
    EXPECT_TRUE(scanner().running());
}

// Here the program itself keys. With stop on PTT, which is on after load(), the run ends; without
// it the run stays alive, sends no tuning frame while keyed, and goes on after the release without
// a new start.
TEST_F(VfoScan, PttEndsTheScanOrHoldsItWithoutAFrame)
{
    scanner().load();
    scanner().startDown();
    ASSERT_TRUE(runUntil([&] { return tunes().size() >= 2; }));
    radio->keyPtt();
    const qsizetype keyedAt = tunes().size();
    clock.advance(500);
    EXPECT_FALSE(scanner().running());
    EXPECT_EQ(tunes().size(), keyedAt);
    radio->releasePtt();

    scanner().setOption(VfoScanner::StopOnPtt, false);
    scanner().startDown();
    ASSERT_TRUE(runUntil([&] { return tunes().size() >= keyedAt + 2; }));
    radio->keyPtt();
    const qsizetype heldAt = tunes().size();
    clock.advance(2000);
    EXPECT_TRUE(scanner().running());
    EXPECT_TRUE(scanner().waitingForPtt());
    EXPECT_EQ(tunes().size(), heldAt);
    radio->releasePtt();
    EXPECT_TRUE(runUntil([&] { return tunes().size() > heldAt + 2; }));
}

// The key is pressed at the radio, so the program finds out by a status read and in no other way.
// The scan's own read has to be enough, within 100 ms, as the regular poll is held during a run.
TEST_F(VfoScan, TransmitterKeyedAtTheRadioIsSeenByTheNextStep)
{
    for (const bool stopOnPtt : {true, false}) {
        SCOPED_TRACE(stopOnPtt);
        scanner().load();
        scanner().setOption(VfoScanner::StopOnPtt, stopOnPtt);
        link.sim().setPtt(false);
        scanner().startDown();
        const qsizetype before = tunes().size();
        ASSERT_TRUE(runUntil([&] { return tunes().size() >= before + 2; }));
        // The microphone's PTT: nothing of this program keyed it.
        link.sim().setPtt(true);
        const qsizetype keyedAt = tunes().size();
        ASSERT_TRUE(runUntil([&] { return radio->transmitting(); }, 100));
        clock.advance(3000);
        EXPECT_EQ(tunes().size(), keyedAt);
        EXPECT_EQ(scanner().running(), !stopOnPtt);
        EXPECT_EQ(scanner().waitingForPtt(), !stopOnPtt);
        // The poll tells when the transmission ends; a held scan goes on from there.
        link.sim().setPtt(false);
        radio->poll();
        EXPECT_FALSE(radio->transmitting());
        if (!stopOnPtt) {
            EXPECT_TRUE(runUntil([&] { return tunes().size() > keyedAt; }));
            // The first frame after the hold is one 1 kHz step below the last one before it, so
            // the pause neither skips a step nor repeats one.
            EXPECT_EQ(hzOf(tunes()[keyedAt]), hzOf(tunes()[keyedAt - 1]) - 1000);
        }
        scanner().stop();
        EXPECT_FALSE(radio->pollHeld());
    }
}

// The key goes down at chosen points inside a run, between one frame and the next, where a check
// made a moment earlier is already out of date. Each moment is tried with the run set to end and
// with it set to hold.
TEST_F(VfoScan, ARadioKeyedAtItsMicrophoneIsNeverRetuned)
{
    // The microphone's PTT pressed right after the frame named, before whatever comes next.
    struct Moment {
        // MicKey is armed with an opcode and a count: 0xE7 with 3 presses the key right after the
        // third squelch read, 0x01 with 2 after the second tuning frame and before its squelch
        // read.
        const char *before;
        bool rangeOnly;
        quint8 afterOpcode;
        int nth;
    };
    const Moment moments[] = {
        {"the second step", false, 0xE7, 1},  // after the first step's squelch read
        {"the fourth step", false, 0xE7, 3},
        {"the squelch read of the second step", false, 0x01, 2},
        {"the next range's start edge", true, 0xE7, 2},  // the first range's low edge reached
    };
    storeStep("10000");
    storeRange(1, "7.000.000", "7.020.000");
    storeRange(2, "3.500.000", "3.600.000");
    for (const bool stopOnPtt : {true, false}) {
        for (const Moment &m : moments) {
            SCOPED_TRACE(std::string(m.before) + (stopOnPtt ? ", stop on PTT" : ", hold"));
            scanner().load();
            scanner().setOption(VfoScanner::RangeOnly, m.rangeOnly);
            scanner().setOption(VfoScanner::StopOnPtt, stopOnPtt);
            RadioStateDoor(*radio).setFrequency(cat::Vfo::Main, 7'050'000);
            link.sim().setPtt(false);
            MicKey mic(*radio, link);
            mic.arm(m.afterOpcode, m.nth);
            scanner().startDown();
            ASSERT_TRUE(runUntil([&] { return mic.keyed(); }, 5'000));
            clock.advance(3'000);
            EXPECT_EQ(mic.framesWhileKeyed(), QList<QByteArray>{});
            EXPECT_EQ(scanner().running(), !stopOnPtt);
            mic.unkey();
            radio->poll();  // the poll tells when the transmission ends
            if (!stopOnPtt) {
                const qsizetype at = tunes().size();
                EXPECT_TRUE(runUntil([&] { return tunes().size() > at; }, 3'000));
            }
            scanner().stop();
        }
    }
}

// Range 2 has an edge outside the radio's coverage and lies between two usable ranges. It must be
// skipped like an unreadable one: no frame outside the limits, its lower edge not shown, and the
// range behind it started.
TEST_F(VfoScan, RangesOutsideTheRadiosCoverageArePassedOverLikeUnparsableOnes)
{
    struct Case {
        bool up;
        const char *low, *high;  // range 2, between two ranges the radio covers
    };
    // 0.099.990 lies 10 Hz below 100 kHz, and 10 Hz is the smallest unit a frame can carry. One
    // bad edge is enough to rule a range out, although the other edge there, 0.500.000, can be
    // tuned.
    const Case cases[] = {
        {false, "0.050.000", "0.120.000"},
        {false, "0.099.990", "0.500.000"},
        {true, "600.000.000", "700.000.000"},
        {true, "500.000.000", "512.000.010"},
        {false, "999.999.999", "999.999.999"},
    };
    storeStep("10000");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.low) + " .. " + c.high);
        // Downwards the numbers count up, from 1; upwards down, from 3 (1 and 2 are switched on
        // after the load, which starts at the first active range).
        storeRange(1, c.up ? "1.800.000" : "7.000.000", c.up ? "1.850.000" : "7.020.000", c.up ? "0" : "1");
        storeRange(2, QLatin1String(c.low), QLatin1String(c.high), c.up ? "0" : "1");
        storeRange(3, c.up ? "7.000.000" : "1.800.000", c.up ? "7.020.000" : "1.850.000");
        scanner().load();
        if (c.up) {
            storeRange(1, "1.800.000", "1.850.000");
            storeRange(2, QLatin1String(c.low), QLatin1String(c.high));
        }
        scanner().setOption(VfoScanner::RangeOnly, true);
        link.sim().clearLog();
        const int last = c.up ? 1 : 3;
        c.up ? scanner().startUp() : scanner().startDown();
        ASSERT_TRUE(runUntil([&] { return scanner().currentRange() == last && scanner().rangeStarted(last); }, 10'000));
        scanner().stop();
        for (const QByteArray &f : tunes()) {
            EXPECT_GE(hzOf(f), Radio::kLowestHz);
            EXPECT_LE(hzOf(f), Radio::kHighestHz);
        }
        EXPECT_TRUE(tunes().contains(tuneFrame(c.up ? 1'800'000 : 1'850'000))) << "the range after it starts";
        EXPECT_NE(scanner().lowEdge(), QLatin1String(c.low));
    }
}

// "Scan predefined range only" with no range that can be scanned: the run does not start, nothing is
// tuned, and the message names the ranges that cannot be scanned. One range the radio tunes is enough.
TEST_F(VfoScan, ARangeScanWithoutAUsableRangeIsRefusedAndSaysWhichRangesCannotBeScanned)
{
    struct Range {
        int n;
        const char *low, *high, *active;
    };
    struct Case {
        const char *what;
        std::vector<Range> ranges;
        bool rangeOnly;
        const char *message;  // nullptr: the run starts
    };
    // The message names the active ranges that cannot be scanned and leaves out those switched
    // off, like range 7 in the first case. One range takes "has", several take "have". With none
    // active there is nothing to name, and the text says so.
    const Case cases[] = {
        {"every active range has an edge the radio cannot tune",
         {{1, "600.000.000", "700.000.000", "1"}, {4, "xxx.xxx.xxx", "5.000.000", "1"}, {7, "7.000.000", "7.100.000", "0"}},
         true,
         "\"Scan predefined range only\" is ticked, but no active scan range can be scanned: range 1 (600.000.000 - "
         "700.000.000), range 4 (xxx.xxx.xxx - 5.000.000) have an edge the transceiver cannot tune. The scan does not "
         "start. Please correct the ranges in the range editor, or clear \"Scan predefined range only\"."},
        {"one active range, below the radio's coverage",
         {{2, "0.050.000", "0.120.000", "1"}},
         true,
         "\"Scan predefined range only\" is ticked, but no active scan range can be scanned: range 2 (0.050.000 - "
         "0.120.000) has an edge the transceiver cannot tune. The scan does not start. Please correct the ranges in "
         "the range editor, or clear \"Scan predefined range only\"."},
        {"no range active",
         {{3, "7.000.000", "7.100.000", "0"}},
         true,
         "\"Scan predefined range only\" is ticked, but no scan range is active. The scan does not start. Please "
         "correct the ranges in the range editor, or clear \"Scan predefined range only\"."},
        {"one usable range among unusable ones",
         {{5, "7.000.000", "7.100.000", "1"}, {9, "600.000.000", "700.000.000", "1"}},
         true,
         nullptr},
        {"ranges not asked for", {{1, "600.000.000", "700.000.000", "1"}}, false, nullptr},
    };
    std::vector<MessageRecord> messages;
    setMessageHandler([&](const MessageRecord &m) {
        messages.push_back(m);
        return QMessageBox::Ok;
    });
    storeStep("10000");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases leave their ranges in the store, so all of them are blanked and switched
        // off first.
        for (int n = 1; n <= VfoScanner::kRanges; ++n)
            storeRange(n, "xxx.xxx.xxx", "xxx.xxx.xxx", "0");
        for (const Range &r : c.ranges)
            storeRange(r.n, QLatin1String(r.low), QLatin1String(r.high), QLatin1String(r.active));
        scanner().load();
        scanner().setOption(VfoScanner::RangeOnly, c.rangeOnly);
        RadioStateDoor(*radio).setFrequency(cat::Vfo::Main, 145'550'000);
        link.sim().clearLog();
        messages.clear();
        // A refusal is tried in both directions and must give a message each time. A run that does
        // start needs one direction, upwards, so the loop ends there with the scanner still
        // running for the checks below.
        for (const bool up : {true, false}) {
            up ? scanner().startUp() : scanner().startDown();
            clock.advance(2'000);
            if (!c.message)
                break;
            EXPECT_FALSE(scanner().running());
            EXPECT_TRUE(tunes().isEmpty());
        }
        if (c.message) {
            ASSERT_EQ(messages.size(), 2u) << "each press says it";
            EXPECT_EQ(messages[0].text, QLatin1String(c.message));
            EXPECT_EQ(messages[0].title, "FT847-Vantorel VFO scanner");
            EXPECT_EQ(messages[0].icon, MsgIcon::Exclamation);
            continue;
        }
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(scanner().running());
        EXPECT_FALSE(tunes().isEmpty());
        EXPECT_EQ(hzOf(tunes().value(0)), c.rangeOnly ? 7'000'000 : 145'560'000);
        scanner().stop();
    }
    // The handler refers to the local list of messages, so it has to be removed before that list
    // goes out of scope.
    setMessageHandler({});
}

TEST_F(VfoScan, AStepAtTheEndOfTheRadiosRangeEndsTheRange)
{
    // 40 kHz steps down from 190 kHz: 150, 110; the next would leave the radio's range.
    storeStep("40000");
    storeRange(1, "0.100.000", "0.190.000");
    storeRange(2, "1.800.000", "1.850.000");
    scanner().load();
    scanner().setOption(VfoScanner::RangeOnly, true);
    scanner().startDown();
    // After 110 kHz the next step would be 70 kHz, so the range ends although its lower edge of
    // 100 kHz was not tuned, and range 2 starts with its upper edge.
    ASSERT_TRUE(runUntil([&] { return scanner().currentRange() == 2 && tunes().size() >= 5; }, 10'000));
    scanner().stop();
    QList<qint64> sent;
    for (const QByteArray &f : tunes())
        sent << hzOf(f);
    EXPECT_EQ(sent.mid(0, 5), (QList<qint64>{190'000, 150'000, 110'000, 1'850'000, 1'810'000}));
}

// The busy delay is a wait of 300 seconds on the virtual clock. After the stop the clock goes on
// by 400, so a wait left behind would fall due and tune once more.
TEST_F(VfoScan, StopEndsABusyDelayAtOnce)
{
    scanner().load();
    link.sim().setRxStatus(0x08);
    scanner().setOption(VfoScanner::BusyDelay, true);
    scanner().setBusyDelayText("5 minutes");
    scanner().startDown();
    ASSERT_TRUE(runUntil([&] { return link.sim().countOpcode(0xE7) == 1; }));
    clock.advance(10'000);
    EXPECT_EQ(tunes().size(), 1);  // in the delay
    scanner().stop();
    EXPECT_FALSE(scanner().running());
    EXPECT_FALSE(radio->pollHeld());
    clock.advance(400'000);
    EXPECT_EQ(tunes().size(), 1);
}

// Starting upwards during a run must turn it round and not set a second one going beside it. Two
// runs would show as repeated or doubled steps, hence the check that each frame is 1000 Hz from
// the one before.
TEST_F(VfoScan, UpDuringDownTurnsTheOneRunRound)
{
    storeStep("1000");
    scanner().load();
    scanner().startDown();
    ASSERT_TRUE(runUntil([&] { return tunes().size() >= 3; }));
    scanner().startUp();
    ASSERT_TRUE(runUntil([&] { return tunes().size() >= 8; }));
    scanner().stop();
    // One step a pass: every frame one step from the one before.
    const QList<QByteArray> sent = tunes();
    for (qsizetype i = 1; i < sent.size(); ++i) {
        const qint64 d = hzOf(sent[i]) - hzOf(sent[i - 1]);
        EXPECT_EQ(std::abs(d), 1000) << i;
    }
    EXPECT_EQ(hzOf(sent.last()), 7'050'000 - 3'000 + 5'000);
}

TEST_F(VfoScan, CatOffEndsTheRun)
{
    scanner().load();
    scanner().startDown();
    ASSERT_TRUE(runUntil([&] { return tunes().size() >= 1; }));
    // The port stays open, so the run has to end because CAT is off and not because a write fails.
    // The check follows at once, without moving the clock.
    radio->disconnectCat(Radio::CatEnd::KeepPortOpen);
    EXPECT_FALSE(scanner().running());
}

TEST_F(VfoScan, LoadRestoresSliderStepAndTheFirstActiveRange)
{
    struct Case {
        const char *stored;
        int row;
        bool stored_again;
    };
    // Only a stored step that has a row of its own, other than the design one, changes anything:
    // 6250 is row 5 and its caption is announced. A missing value, 0 and 1000 end on the design
    // row without a caption, and the store is left as it was in all four cases.
    const Case cases[] = {{nullptr, VfoScanner::kDesignStep, false},
                          {"0", VfoScanner::kDesignStep, false},
                          {"1000", VfoScanner::kDesignStep, false},
                          {"6250", 5, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "missing");
        SettingsStore::remove("Vantorel", "KHZ");
        if (c.stored)
            storeStep(QLatin1String(c.stored));
        QStringList captions;
        // The receiver of the connection. It is destroyed at the end of the pass, before captions,
        // which disconnects the lambda; otherwise the next load() would call it with a list that
        // is gone.
        QObject context;
        QObject::connect(&scanner(), &VfoScanner::stepCaptionChanged, &context,
                         [&](const QString &t) { captions << t; });
        scanner().load();
        EXPECT_EQ(scanner().stepRow(), c.row);
        EXPECT_EQ(captions, c.stored_again ? QStringList{"KHZ-STEP: 6.25 khz"} : QStringList{});
        EXPECT_EQ(SettingsStore::get("Vantorel", "KHZ", "Step", "<missing>"), c.stored ? c.stored : "<missing>");
    }
    for (const char *flag : {" 1", "01"}) {
        storeRange(1, "1", "2", QLatin1String(flag));
        scanner().load();
        EXPECT_TRUE(scanner().rangeStarted(1)) << flag;  // no active range: none is due to start
    }
    SettingsStore::save("Vantorel", "VFOScanRange", "Active1", "0");
    SettingsStore::save("Vantorel", "VFOScanRange", "Active2", "1");
    SettingsStore::save("Vantorel", "VFOScanRange", "Active3", "1");
    scanner().load();
    EXPECT_EQ(scanner().currentRange(), 2);
    // Range 2 is the first active one and the only one still due to start; range 3, though active
    // as well, is not marked.
    for (int n = 1; n <= VfoScanner::kRanges; ++n)
        EXPECT_EQ(scanner().rangeStarted(n), n != 2) << n;
}

// ---- The window ------------------------------------------------------------------------------------------

class VfoScanWindowTest : public RootFixture {
protected:
    void TearDown() override
    {
        scan::unloadVfoScanner();
        scan::unloadVfoRangeEditor();
        VfoScanner::instance().close();
        RootFixture::TearDown();
    }
};

// The scan's step is the main window's kHz step: it moves the other VFO with VFO1 while the VFOs
// track in satellite mode, ends the Doppler retuning, and on a remote panel it is the remote
// station's.
class VfoScanStep : public VfoScanWindowTest {
protected:
    // A station on CAT with VFO1 on 145.500 MHz, VFO2 on 435.500 MHz and an empty log. load()
    // comes last and takes over the stored step, so storeStep() has to be called before this.
    Root &station(bool sat)
    {
        Root &r = rootWithCatOn();
        pollTimerOf(r).setInterval(600000);
        if (sat)
            r.satelliteButton_Click();
        showFrequency(r, 0, QStringLiteral("145.500.000"));
        showFrequency(r, 1, QStringLiteral("435.500.000"));
        link.sim().clearLog();
        VfoScanner::instance().load();
        return r;
    }
    // Runs the scan until `frames` frequency frames (of any VFO) went out, and stops it.
    QStringList scanFrames(VfoScanner::Direction direction, int frames)
    {
        // The three opcodes are the tuning frames for VFO1 outside satellite mode, 0x01, and for
        // the two VFOs in it, so 0x11 and 0x21 come in pairs while tracking.
        const auto sent = [&] {
            QStringList out;
            for (const QByteArray &f : link.sim().frames())
                if (f.size() == 5 && (f[4] == 0x01 || f[4] == 0x11 || f[4] == 0x21))
                    out << QString::fromLatin1(f.toHex(' '));
            return out;
        };
        VfoScanner::instance().start(direction);
        // The limit matters for a scan that sends no such frame, as on a remote panel: it then
        // runs for the full two seconds, which is time for several steps.
        for (int i = 0; i < 2000 && sent().size() < frames; ++i)
            clock.advance(1);
        VfoScanner::instance().stop();
        return sent();
    }
};

TEST_F(VfoScanStep, SatelliteTrackingMovesTheOtherVfoWithEveryStep)
{
    using Tracking = TransmitPart::Tracking;
    using D = VfoScanner::Direction;
    // With a 5 kHz step down, normal tracking takes VFO2 from 435.500 to 435.495 MHz and reverse
    // tracking to 435.505. A step then gives two frames, VFO1 first, so four frames are two steps;
    // with tracking off they are four steps of VFO1.
    const struct {
        Tracking tracking;
        D direction;
        QStringList frames;
    } cases[] = {
        {Tracking::Normal, D::Down, {"14 54 95 00 11", "43 54 95 00 21", "14 54 90 00 11", "43 54 90 00 21"}},
        {Tracking::Reverse, D::Down, {"14 54 95 00 11", "43 55 05 00 21", "14 54 90 00 11", "43 55 10 00 21"}},
        {Tracking::Reverse, D::Up, {"14 55 05 00 11", "43 54 95 00 21", "14 55 10 00 11", "43 54 90 00 21"}},
        {Tracking::Off, D::Down, {"14 54 95 00 11", "14 54 90 00 11", "14 54 85 00 11", "14 54 80 00 11"}},
    };
    storeStep("5000");
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.tracking) * 10 + int(c.direction));
        Root &r = station(true);
        r.transmit->setTracking(c.tracking);
        EXPECT_EQ(scanFrames(c.direction, 4).mid(0, 4), c.frames);
    }
    // Outside satellite mode VFO2 is the program's own: only VFO1 moves.
    Root &r = station(false);
    r.transmit->setTracking(Tracking::Normal);
    EXPECT_EQ(scanFrames(D::Down, 2), (QStringList{"14 54 95 00 01", "14 54 90 00 01"}));
}

// A scan step ends the retuning when the tracker's view is shown; with the view closed the step
// leaves it on, so the result is the opposite of shown.
TEST_F(VfoScanStep, AStepEndsTheDopplerRetuningWhileTheTrackerShows)
{
    DopplerTracker &tracker = DopplerTracker::instance();
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        station(false);
        tracker.setViewShown(shown);
        tracker.setRetuning(true);
        scanFrames(VfoScanner::Direction::Down, 1);
        EXPECT_EQ(tracker.retuning(), !shown);
    }
    tracker.setRetuning(false);
    tracker.setViewShown(false);
}

TEST_F(VfoScanStep, OnARemotePanelEveryStepIsTheRemoteStations)
{
    station(false);
    installFakeRemote();
    fakeRemote.up = true;
    EXPECT_TRUE(scanFrames(VfoScanner::Direction::Down, 1).isEmpty());
    // No frame went to the local radio although CAT is on, so scanFrames() ran to its time limit.
    // Several steps fit into that, and each is one command.
    ASSERT_GE(fakeRemote.sent.size(), 2);
    EXPECT_EQ(fakeRemote.sent.mid(0, 2), (QStringList{"KHZminus_1:\r\n", "KHZminus_1:\r\n"}));
    fakeRemote.sent.clear();
    scanFrames(VfoScanner::Direction::Up, 1);
    ASSERT_FALSE(fakeRemote.sent.isEmpty());
    EXPECT_EQ(QSet<QString>(fakeRemote.sent.begin(), fakeRemote.sent.end()), QSet<QString>{"KHZplus_1:\r\n"});
    // A send that fails leaves the step to the local radio.
    fakeRemote.fails = true;
    // 145.500.000 less 1 kHz: the steps sent to the remote station before this have left the local
    // VFO1 where it was.
    EXPECT_EQ(scanFrames(VfoScanner::Direction::Down, 1).value(0), "14 54 99 00 01");
}

TEST_F(VfoScanWindowTest, EveryStepOptionStoresItsStepAndShowsItsText)
{
    Root &r = rootWithCatOn();
    r.buttonBar->VFOscan->click();
    scan::VfoScanWindow *w = scan::vfoScanWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->stepOptions[VfoScanner::kDesignStep]->isChecked());
    const char *expected[][3] = {
        {"0.1", "100", "KHZ-STEP: 0.1 khz"},        {"0.25", "250", "KHZ-STEP:  0.25 khz"},
        {"0.5", "500", "KHZ-STEP: 0.5 khz"},        {"1.0", "1000", "KHZ-STEP:  1.0 khz"},
        {"5.0", "5000", "KHZ-STEP: 5.0 khz"},       {"6.25", "6250", "KHZ-STEP: 6.25 khz"},
        {"10.0", "10000", "KHZ-STEP:  10.0 khz"},   {"12.5", "12500", "KHZ-STEP:  12.5 khz"},
        {"15.0", "15000", "KHZ-STEP: 15.0 khz"},    {"20.0", "20000", "KHZ-STEP: 20.0 khz"},
        {"25.0", "25000", "KHZ-STEP: 25.0 khz"},    {"50.0", "50000", "KHZ-STEP:  50.0 khz"},
        {"100.0", "100000", "KHZ-STEP: 100.0 khz"},
    };
    for (int row = 0; row < 13; ++row) {
        SCOPED_TRACE(expected[row][0]);
        EXPECT_EQ(w->stepOptions[row]->text(), expected[row][0]);
        w->stepOptions[row]->click();
        EXPECT_EQ(stored("KHZ", "Step"), expected[row][1]);
        EXPECT_EQ(r.STEPpic->text(), expected[row][2]);
    }
}

TEST_F(VfoScanWindowTest, OpeningClosingAndTheScannerLamp)
{
    Root &r = rootWithCatOn();
    r.buttonBar->VFOscan->click();
    scan::VfoScanWindow *w = scan::vfoScanWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(r.ScanPic->isHidden());
    EXPECT_TRUE(w->checks[VfoScanner::SaveToQmb]->isChecked());
    EXPECT_TRUE(w->checks[VfoScanner::StopOnPtt]->isChecked());
    EXPECT_FALSE(w->checks[VfoScanner::RangeOnly]->isChecked());
    EXPECT_EQ(w->Combo2->currentText(), "Busy Delay");

    // STOP keeps the window and the lamp; the title bar's close box is CLOSE.
    w->KHZvfo1down->click();
    EXPECT_TRUE(VfoScanner::instance().running());
    w->Command4->click();
    EXPECT_FALSE(VfoScanner::instance().running());
    EXPECT_FALSE(r.ScanPic->isHidden());
    // Started again so that the window is closed during a run: closing has to end the run, put the
    // lamp out and remove the window, after which the pointer is no longer valid.
    w->KHZvfo1up->click();
    w->close();
    EXPECT_FALSE(VfoScanner::instance().running());
    EXPECT_TRUE(r.ScanPic->isHidden());
    EXPECT_EQ(scan::vfoScanWindow(), nullptr);

    // Asking whether a scan runs makes no window.
    EXPECT_FALSE(VfoScanner::instance().running());
    EXPECT_EQ(scan::vfoScanWindow(), nullptr);
}

TEST_F(VfoScanWindowTest, QuickMemoryClickSendsTheEntry)
{
    Root &r = rootWithCatOn();
    showFrequency(r, 0, "145.505.000");
    storeStep("5000");
    r.buttonBar->VFOscan->click();
    scan::VfoScanWindow *w = scan::vfoScanWindow();
    ASSERT_NE(w, nullptr);
    link.sim().setRxStatus(0x10);
    w->checks[VfoScanner::StopOnSignal]->click();
    w->KHZvfo1down->click();
    for (int i = 0; i < 1000 && VfoScanner::instance().running(); ++i)
        clock.advance(1);
    const QAbstractItemModel *shown = w->QMB1->model();
    ASSERT_EQ(shown->rowCount(), 1);
    EXPECT_EQ(shown->index(0, 0).data().toString(), "145.500.000");
    // VFO1 is moved away first, so the frame checked below has to come from the entry. Making a
    // row current is enough to tune it, with no further click.
    showFrequency(r, 0, "7.000.000");
    link.sim().clearLog();
    w->QMB1->setCurrentIndex(shown->index(0, 0));
    EXPECT_EQ(link.sim().framesWithOpcode(0x01), QList<QByteArray>{bytes({0x14, 0x55, 0x00, 0x00, 0x01})});
    w->cmdClear->click();
    EXPECT_EQ(shown->rowCount(), 0);
}

// The list shows the bank as it is: every entry, in the order found, also behind a bank that was
// full already and across CLEAR; an entry chosen stays chosen while the scan adds more.
TEST_F(VfoScanWindowTest, TheBankListShowsEveryEntryInTheOrderFound)
{
    Root &r = rootWithCatOn();
    showFrequency(r, 0, "145.505.000");
    storeStep("5000");
    r.buttonBar->VFOscan->click();
    scan::VfoScanWindow *w = scan::vfoScanWindow();
    ASSERT_NE(w, nullptr);
    VfoScanner &scanner = VfoScanner::instance();
    const QAbstractItemModel *shown = w->QMB1->model();
    const auto rows = [&] {
        QStringList out;
        for (int row = 0; row < shown->rowCount(); ++row)
            out << shown->index(row, 0).data().toString();
        return out;
    };
    // One run downwards by the window's own buttons until the bank has the number wanted. The scan
    // may note another entry before the stop, so the checks ask for at least that many.
    const auto scanUntil = [&](qsizetype entries) {
        w->KHZvfo1down->click();
        for (int i = 0; i < 20'000 && scanner.qmb().size() < entries; ++i)
            clock.advance(1);
        w->Command4->click();
    };
    QStringList kept;
    for (int i = 0; i < 1000; ++i)
        kept << cat::displayOfHz(430'000'000 + 1000 * qint64(i));
    for (const QString &entry : kept)
        scanner.addToQmb(entry);
    link.sim().setRxStatus(0x10);
    scanUntil(1003);
    ASSERT_GE(scanner.qmb().size(), 1003);
    EXPECT_EQ(scanner.qmb().mid(0, 1000), kept);
    EXPECT_EQ(scanner.qmb().mid(1000, 3), (QStringList{"145.500.000", "145.495.000", "145.490.000"}));
    EXPECT_EQ(rows(), scanner.qmb());

    w->QMB1->setCurrentIndex(shown->index(2, 0));
    scanUntil(scanner.qmb().size() + 3);
    // New entries must not cost the user the chosen row, as a reset of the whole list would.
    // Choosing it has also tuned VFO1, so the new entries are compared with the bank and not with
    // fixed frequencies.
    EXPECT_EQ(w->QMB1->currentIndex().row(), 2);
    EXPECT_EQ(rows(), scanner.qmb());

    w->cmdClear->click();
    EXPECT_EQ(shown->rowCount(), 0);
    EXPECT_FALSE(w->QMB1->currentIndex().isValid());
    scanUntil(2);
    ASSERT_GE(scanner.qmb().size(), 2);
    EXPECT_EQ(rows(), scanner.qmb());
}

TEST_F(VfoScanWindowTest, RangeEditorKeys)
{
    Root &r = rootWithCatOn();
    r.buttonBar->VFOscan->click();
    scan::VfoScanWindow *w = scan::vfoScanWindow();
    ASSERT_NE(w, nullptr);
    // Ticking this box opens the editor, so further down one click that clears it and another that
    // ticks it bring the editor back.
    w->checks[VfoScanner::RangeOnly]->click();
    scan::VfoRangeEditor *e = scan::vfoRangeEditor();
    ASSERT_NE(e, nullptr);
    for (int row = 0; row < scan::VfoRangeEditor::kRows; ++row) {
        EXPECT_EQ(e->edges[row][0]->text(), "xxx.xxx.xxx");
        EXPECT_FALSE(e->edges[row][1]->isEnabled());
    }
    // An activation box stores at once.
    e->activate[8]->click();
    EXPECT_EQ(e->activate[8]->objectName(), "Check10");
    EXPECT_EQ(stored("VFOScanRange", "Active9"), "1");
    e->activate[8]->click();
    EXPECT_EQ(stored("VFOScanRange", "Active9"), "0");
    // Edges only on SAVE.
    e->Check1[0]->click();
    EXPECT_TRUE(e->edges[0][0]->isEnabled());
    e->edges[0][0]->setText("3.500.000");
    e->edges[2][1]->setText(QString());
    e->activate[0]->setChecked(true);  // not clicked: stored as the window closes
    // Command3 closes without saving: the edge typed above is dropped, but the switches are
    // stored, that of range 12 too, which was not touched.
    e->Command3->click();
    EXPECT_EQ(scan::vfoRangeEditor(), nullptr);
    EXPECT_EQ(stored("VFOScanRange", "1a"), "<missing>");
    EXPECT_EQ(stored("VFOScanRange", "Active1"), "1");
    EXPECT_EQ(stored("VFOScanRange", "Active12"), "0");

    w->checks[VfoScanner::RangeOnly]->click();
    w->checks[VfoScanner::RangeOnly]->click();
    e = scan::vfoRangeEditor();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->activate[0]->isChecked());
    EXPECT_FALSE(e->Check1[0]->isChecked());
    e->edges[0][0]->setText("3.500.000");
    e->edges[2][1]->setText(QString());
    // Command1 saves the fields as they stand: the untouched upper edge of range 1 goes in as its
    // placeholder text, while the field that was cleared is stored cleared and comes back that way
    // when the editor opens again.
    e->Command1->click();
    EXPECT_EQ(scan::vfoRangeEditor(), nullptr);
    EXPECT_EQ(stored("VFOScanRange", "1a"), "3.500.000");
    EXPECT_EQ(stored("VFOScanRange", "1b"), "xxx.xxx.xxx");
    EXPECT_EQ(stored("VFOScanRange", "3b"), "");
    scan::showVfoRangeEditor();
    EXPECT_EQ(scan::vfoRangeEditor()->edges[2][1]->text(), "");
}

}  // namespace
}  // namespace pelorin::test
