// The band scope against the FT-847 simulator with a signal map: the order and frames of the three
// sweeps, the bars a reading draws, hover and click tuning, the test levels, the step options, the
// base-frequency and memory-view buttons, the poll around a sweep, and the ways a sweep ends. Every wait
// of the scope is a step on the virtual clock, so a test moves the clock to run a sweep.
#include "tests/EventWait.h"
#include "tests/Fixture.h"
#include "tests/MicKey.h"

#include "mainwindow/Menus.h"
#include "mainwindow/Views.h"
#include "memory/MemoryLists.h"
#include "memory/MemoryPart.h"
#include "scope/BandScope.h"
#include "scope/BandScopeWindow.h"
#include "scope/ScopeBars.h"

#include <QApplication>
#include <QGroupBox>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>

namespace pelorin::test {
namespace {

using scope::BandScope;
using scope::kChannels;

// The scope is a single object that outlives each test's main window. ready() therefore puts it in
// a known state and TearDown() stops and unloads it, while runUntilTuned() moves the clock and
// tuned() tells from the simulator's log what a sweep has done.
class BandScopeTest : public RootFixture {
protected:
    void TearDown() override
    {
        // A sweep still running uses the main window's radio, so it is stopped and the scope
        // unloaded before the base class takes the window away.
        scope().Command4_Click();
        scope::unloadBandScope();
        RootFixture::TearDown();
    }
    static BandScope &scope() { return BandScope::instance(); }

    // A main window with CAT on, VFO1 at `base` and the stored step `step` (none for an empty one),
    // and the scope loaded.
    Root &ready(const char *base = "145.500.000", const char *step = "12500")
    {
        // Stored before the scope is loaded, since loading is what picks the step up. An empty
        // text stores nothing and leaves the key missing.
        if (*step)
            store(QStringLiteral("KHZ"), QStringLiteral("Step"), QLatin1String(step));
        Root &r = rootWithCatOn();
        showFrequency(r, 0, QLatin1String(base));
        // Puts the simulator on the same frequency as the program's idea of it, so a frequency
        // read agrees with the display from the start.
        link.sim().setFrequency(r.radio->frequency(cat::Vfo::Main));
        scope().load();
        // The options live as long as the program: each test starts from the plain ones.
        scope().setStretched(false);
        scope().setColoured(false);
        // Starting up has sent frames of its own. The counts in the tests begin here.
        clearLine();
        return r;
    }
    void clearLine()
    {
        link.sim().clearLog();
        link.clearRecords();
    }
    // The frequencies the main VFO was set to, in order.
    QList<qint64> tuned()
    {
        QList<qint64> out;
        // A set frame holds the frequency in its first four bytes, two decimal digits to a byte in
        // steps of 10 Hz: 14 55 00 00 is 145.500.000. The fifth byte is the opcode 0x01.
        for (const QByteArray &f : link.sim().framesWithOpcode(0x01))
            out << *ft847::decodeFrequency(f.left(4));
        return out;
    }
    // Moves the clock on until `count` set frames went out (or a long while passed).
    void runUntilTuned(int count)
    {
        // The count is the total since the log was last cleared, not the number still to come. The
        // limit of 20000 turns of 5 ms ends the wait for a sweep that has stopped, and the checks
        // after it then fail.
        for (int i = 0; i < 20000 && tuned().size() < count; ++i)
            clock.advance(5);
    }
    // Columns are asked for by channel number, from 1 to 300, with the base in channel 150.
    static const scope::Column &col(int c) { return scope().picture().at(c); }
};

// ---- Sweeps ----------------------------------------------------------------------------------------------

TEST_F(BandScopeTest, CentreOutTunesBaseThenAlternatelyUpAndDownWithItsFrames)
{
    Root &r = ready();
    scope().Command1_Click();
    ASSERT_TRUE(scope().running());
    // One pass is the base and 150 steps to each side, 301 frames. The 302nd shows that the next
    // pass starts at the base again.
    runUntilTuned(302);

    QList<qint64> want{145'500'000};
    // Up comes before down at each distance, so the list begins 145.500.000, 145.512.500,
    // 145.487.500.
    for (qint64 i = 1; i <= 150; ++i)
        want << 145'500'000 + i * 12'500 << 145'500'000 - i * 12'500;
    want << 145'500'000;  // the next pass
    EXPECT_EQ(tuned().mid(0, 302), want);
    const QList<QByteArray> sets = link.sim().framesWithOpcode(0x01);
    EXPECT_EQ(sets.at(0), bytes({0x14, 0x55, 0x00, 0x00, 0x01}));
    EXPECT_EQ(sets.at(1), bytes({0x14, 0x55, 0x12, 0x50, 0x01}));
    EXPECT_EQ(sets.at(2), bytes({0x14, 0x54, 0x87, 0x50, 0x01}));
    // Each channel's set frame follows a transmit-status read, and the channel is read once, right
    // after it.
    EXPECT_EQ(link.sim().frames().mid(0, 4), (QList<QByteArray>{bytes({0, 0, 0, 0, 0xF7}), sets.at(0),
                                                                bytes({0, 0, 0, 0, 0xE7}), bytes({0, 0, 0, 0, 0xF7})}));
    EXPECT_EQ(scope().channelText(150), QStringLiteral("145.500.000"));
    // The row is not symmetric: 150 channels lie above the base but only 149 below it. The lowest
    // tuning, 143.625.000, has no column, though the scale names it as its left end.
    EXPECT_EQ(scope().channelText(300), QStringLiteral("147.375.000")) << "base + 150 steps";
    EXPECT_EQ(scope().channelText(1), QStringLiteral("143.637.500")) << "base - 149 steps";
    const std::array<QString, 5> scale{QStringLiteral("143.625.000"), QStringLiteral("144.562.500"),
                                       QStringLiteral("145.500.000"), QStringLiteral("146.437.500"),
                                       QStringLiteral("147.375.000")};
    EXPECT_EQ(scope().picture().scale, scale);
    EXPECT_EQ(scope().passText(), QStringLiteral("1"));
    EXPECT_EQ(scope().baseLine(), QStringLiteral("Base frequency: 145.500.000"));
    // The pass has ended but the sweep has not, so the poll must still be held.
    EXPECT_TRUE(r.radio->pollHeld());
}

TEST_F(BandScopeTest, StretchedRosterMakesOnlyTheOddStepsOverTheWholeRow)
{
    ready();
    scope().setStretched(true);
    scope().Command1_Click();
    // The stretched roster makes 75 steps to each side: the base, 150 steps and the first frame of
    // the next pass, 152 in all.
    runUntilTuned(1 + 2 * 75 + 1);
    QList<qint64> want{145'500'000};
    for (qint64 k = 1; k <= 75; ++k)
        want << 145'500'000 + k * 12'500 << 145'500'000 - k * 12'500;
    want << 145'500'000;
    EXPECT_EQ(tuned().mid(0, 152), want);
    // Neighbouring steps lie two channels apart, so step k upward goes to channel 149 + 2k and
    // step k downward to 151 - 2k. Step 75 thus reaches channels 299 and 1.
    EXPECT_EQ(scope().channelHz(151), 145'512'500);
    EXPECT_EQ(scope().channelHz(149), 145'487'500);
    EXPECT_EQ(scope().channelHz(153), 145'525'000);
    EXPECT_EQ(scope().channelHz(147), 145'475'000);
    EXPECT_EQ(scope().channelHz(152), 0) << "the even channels keep what they had";
    EXPECT_EQ(scope().channelHz(148), 0);
}

// The expected start of a one-way sweep. The start frequency itself gets no channel: the first one
// filled belongs to the second frame.
struct OneWayCase {
    bool upward;
    qint64 start;  // the first frame
    qint64 first;  // the second frame, one kHz step on
    int firstChannel;
};

TEST_F(BandScopeTest, OneWaySweepsStepByTheKhzStepFromTheEndAndStoreWhatTheRadioRead)
{
    const OneWayCase cases[] = {
        {true, 14'050'000, 14'051'000, 1},
        {false, 14'350'000, 14'349'000, 300},
    };
    for (const OneWayCase &c : cases) {
        SCOPED_TRACE(c.upward ? "upward" : "downward");
        // With 1 kHz steps the span reaches 150 kHz to each side of 14.200.000, from 14.050.000 to
        // 14.350.000.
        ready("14.200.000", "1000");
        c.upward ? scope().Command2_Click() : scope().Command3_Click();
        // The start, 300 steps and the start of the next pass make 302 frames.
        runUntilTuned(302);
        const QList<qint64> t = tuned();
        ASSERT_GE(t.size(), 302);
        EXPECT_EQ(t.at(0), c.start);
        EXPECT_EQ(t.at(1), c.first);
        for (int i = 2; i <= 300; ++i)
            ASSERT_EQ(t.at(i) - t.at(i - 1), c.upward ? 1000 : -1000) << i;
        EXPECT_EQ(t.at(301), c.start) << "the next pass";
        // Each step is read back before its bar: transmit status, set, read, status.
        const QList<QByteArray> f = link.sim().frames();
        // Frames 2 to 5 belong to the first step. The frequency read (0x03) stands between set and
        // meter reading, because a one-way channel stores what the radio says and not what was
        // sent.
        EXPECT_EQ(quint8(f.at(2)[4]), 0xF7);
        EXPECT_EQ(quint8(f.at(3)[4]), 0x01);
        EXPECT_EQ(quint8(f.at(4)[4]), 0x03);
        EXPECT_EQ(quint8(f.at(5)[4]), 0xE7);
        EXPECT_EQ(scope().channelHz(c.firstChannel), c.first);
        // Upward fills channels 1 to 300 from 14.051.000 to 14.350.000. Downward fills 300 to 1
        // from 14.349.000 to 14.050.000, so the same channel differs by one step between the two.
        EXPECT_EQ(scope().channelHz(1), c.upward ? 14'051'000 : 14'050'000);
        EXPECT_EQ(scope().channelHz(300), c.upward ? 14'350'000 : 14'349'000);
        scope().Command4_Click();
        // The sweep is stopped first, then the window goes, so that ready() can build a new one
        // for the other direction.
        root.reset();
        setRootInstance(nullptr);
    }
}

TEST_F(BandScopeTest, OneWayChannelStaysBlankWithoutAFrequencyReadAfterItsStep)
{
    ready("14.200.000", "1000");
    // Answers that cannot be read give no frequency, so the channels have nothing to store and
    // stay at 0.
    link.sim().setFault(ft847::Simulator::Fault::Garbage);
    scope().Command2_Click();
    runUntilTuned(10);
    EXPECT_EQ(scope().channelHz(1), 0);
    EXPECT_EQ(scope().channelHz(5), 0);
    // The next step is counted from the frequency last set. Counted from the read one, the sweep
    // would stand still or jump here.
    EXPECT_EQ(tuned().at(2) - tuned().at(1), 1000) << "it still steps on from the frequency it set";
}

TEST_F(BandScopeTest, BaseBelowOneMegahertzIsSentWithItsOwnDigitsAndTheSpanStopsAtTheRadiosRange)
{
    ready("500.000", "12500");
    scope().Command1_Click();
    runUntilTuned(40);
    // 500.000 Hz is 00 05 00 00 in steps of 10 Hz, so the leading zeros must be sent.
    EXPECT_EQ(link.sim().framesWithOpcode(0x01).at(0), bytes({0x00, 0x05, 0x00, 0x00, 0x01}));
    // Downward, 32 steps of 12.5 kHz fit between 500 kHz and 100 kHz. A pass is then 1 + 150 + 32
    // = 183 frames, and 400 cover two of them, including the part where the lower side has run
    // out.
    runUntilTuned(400);
    for (qint64 hz : tuned())
        ASSERT_GE(hz, 100'000) << "nothing below the transceiver's range is tuned";
    // The left end would be 500 kHz less 1.875 MHz, which is below zero.
    EXPECT_EQ(scope().picture().scale[0], QString()) << "no scale text for a frequency that does not exist";
    EXPECT_EQ(scope().picture().scale[2], QStringLiteral("500.000"));
    EXPECT_EQ(scope().picture().scale[3], QStringLiteral("1.437.500"));
    // Channel 118 is 32 steps below channel 150 and lies exactly on the limit, which still counts
    // as inside. Channel 117 would be 87.5 kHz and stays at 0.
    EXPECT_EQ(scope().channelText(118), QStringLiteral(".100.000"));
    EXPECT_EQ(scope().channelHz(117), 0);
}

// ---- The poll, and the ways a sweep ends -----------------------------------------------------------------

TEST_F(BandScopeTest, SweepHoldsThePollAndLeavesItAsItFoundIt)
{
    Root &r = ready();
    // The poll has to run beforehand, or finding it stopped during the sweep would prove nothing.
    ASSERT_TRUE(r.radio->pollRunning());
    scope().Command1_Click();
    runUntilTuned(5);
    EXPECT_FALSE(r.radio->pollRunning());
    scope().Command4_Click();
    EXPECT_TRUE(r.radio->pollRunning());
    EXPECT_FALSE(r.radio->pollHeld());

    // A poll held by someone else stays held.
    PollHold other = r.radio->holdPoll();
    scope().Command2_Click();
    runUntilTuned(5);
    scope().Command4_Click();
    EXPECT_FALSE(r.radio->pollRunning());
    other.release();
    EXPECT_TRUE(r.radio->pollRunning());
}

TEST_F(BandScopeTest, StopEndsAtOnceAndTunesTheBaseAgain)
{
    ready();
    scope().Command1_Click();
    // Seven frames leave the sweep three steps above and below the base, in the middle of its
    // work.
    runUntilTuned(7);
    scope().Command4_Click();
    EXPECT_FALSE(scope().running());
    EXPECT_EQ(tuned().last(), 145'500'000);
    const qsizetype sent = link.sim().frames().size();
    // The sweep's steps are waits on the clock. Two seconds would run any step left behind by
    // STOP.
    clock.advance(2000);
    EXPECT_EQ(link.sim().frames().size(), sent) << "no step after STOP";
    // The marker moves along with the sweep, so whichever channel it was on must have its plain
    // border back.
    for (int c = 1; c <= kChannels; ++c)
        ASSERT_NE(col(c).markerBorder, scope::kHighlight) << "no marker left at " << c;
}

TEST_F(BandScopeTest, SweepNeedsCatOnAndRunsOneAtATime)
{
    Root &r = ready();
    // CAT goes off after the scope is loaded, so the button is pressed in a window that is ready
    // except for the link.
    r.CloseSer_Click();
    clearLine();
    scope().Command1_Click();
    EXPECT_FALSE(scope().running());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Please connect to the FT847 first by pushing the CAT ON button!"));
    EXPECT_TRUE(link.sim().frames().isEmpty());

    root.reset();
    setRootInstance(nullptr);
    ready();
    scope().Command1_Click();
    runUntilTuned(3);
    // The second button is ignored while a sweep runs. The five frequencies show that the first
    // one neither started again nor turned to one-way steps.
    scope().Command2_Click();
    EXPECT_EQ(scope().sweep(), BandScope::Sweep::CentreOut);
    runUntilTuned(5);
    EXPECT_EQ(tuned().mid(0, 5), (QList<qint64>{145'500'000, 145'512'500, 145'487'500, 145'525'000, 145'475'000}));
}

TEST_F(BandScopeTest, CatOffEndsTheSweepWithoutAnotherFrame)
{
    Root &r = ready();
    scope().Command1_Click();
    runUntilTuned(4);
    // Unlike STOP, this ends the sweep without tuning back to the base, as the link is gone. The
    // count of set frames must not grow even by one.
    r.CloseSer_Click();
    EXPECT_FALSE(scope().running());
    const int sets = int(tuned().size());
    clock.advance(1000);
    EXPECT_EQ(tuned().size(), sets);
}

TEST_F(BandScopeTest, SweepHoldsWhileTheTransmitterIsKeyed)
{
    Root &r = ready();
    scope().Command1_Click();
    runUntilTuned(3);
    ASSERT_TRUE(r.radio->keyPtt());
    const int sets = int(tuned().size());
    clock.advance(500);
    // The key may fall between a step's status read and its set frame, hence one frame of
    // allowance. After that the count has to stand still.
    EXPECT_LE(tuned().size(), sets + 1) << "at most the step already under way";
    const int held = int(tuned().size());
    clock.advance(500);
    EXPECT_EQ(tuned().size(), held);
    EXPECT_TRUE(scope().holdingForTx());
    // The program keyed the transmitter itself, so it knows of the release at once and the sweep
    // goes on without a poll.
    r.radio->releasePtt();
    runUntilTuned(held + 2);
    EXPECT_GE(tuned().size(), held + 2) << "on again after the release";
    EXPECT_FALSE(scope().holdingForTx());
}

TEST_F(BandScopeTest, ARadioKeyedAtItsMicrophoneIsNeverRetuned)
{
    // The microphone's PTT pressed right after the frame named, before whatever comes next.
    struct Moment {
        // What the sweep would do next, which sweep it is, and the frame after which the key goes
        // down: the nth one with the given opcode.
        const char *before;
        BandScope::Sweep sweep;
        quint8 afterOpcode;
        int nth;
    };
    // The moments fall between the frames of a channel as well as between two channels, since the
    // sweep must notice the key at each of them and not just at the start of a step.
    const Moment moments[] = {
        {"the first channel above the base", BandScope::Sweep::CentreOut, 0xE7, 1},
        {"a channel's reading", BandScope::Sweep::CentreOut, 0x01, 3},
        {"the tenth channel", BandScope::Sweep::CentreOut, 0xE7, 9},
        {"a one-way step's reading", BandScope::Sweep::Upward, 0x03, 2},
        {"a one-way step", BandScope::Sweep::Downward, 0xE7, 4},
    };
    for (const Moment &m : moments) {
        SCOPED_TRACE(m.before);
        root.reset();
        setRootInstance(nullptr);
        Root &r = ready();
        // The simulator may still transmit from an earlier case, which would hold the new sweep
        // from its first frame.
        link.sim().setPtt(false);
        MicKey mic(*r.radio, link);
        mic.arm(m.afterOpcode, m.nth);
        m.sweep == BandScope::Sweep::CentreOut ? scope().Command1_Click()
        : m.sweep == BandScope::Sweep::Upward  ? scope().Command2_Click()
                                               : scope().Command3_Click();
        // Runs in steps of 1 ms until the chosen frame has gone out and the key is down, with a
        // limit in case that frame never comes.
        for (int i = 0; i < 5'000 && !mic.keyed(); ++i)
            clock.advance(1);
        ASSERT_TRUE(mic.keyed());
        clock.advance(3'000);
        // Three seconds give the sweep time for many steps, and none of its frames may have gone
        // out while the key was down.
        EXPECT_EQ(mic.framesWhileKeyed(), QList<QByteArray>{});
        EXPECT_TRUE(scope().holdingForTx());
        // STOP while the radio transmits: no way back to the base either.
        if (m.nth == 9) {
            // A stop in receive tunes the base again, but here that frame would retune a
            // transmitting radio, so it is left out. The sweep is then over, and the rest of the
            // loop does not apply.
            scope().stop();
            EXPECT_FALSE(scope().running());
            EXPECT_EQ(mic.framesWhileKeyed(), QList<QByteArray>{});
            mic.unkey();
            continue;
        }
        // The poll tells when the transmission ends; the sweep goes on from the channel it held on.
        mic.unkey();
        const int sets = int(tuned().size());
        // The sweep holds the regular poll and the program did not press this key, so the test
        // polls once to let it learn of the release.
        r.radio->poll();
        runUntilTuned(sets + 2);
        EXPECT_GE(tuned().size(), sets + 2);
        EXPECT_FALSE(scope().holdingForTx());
        scope().stop();
    }
}

TEST_F(BandScopeTest, StopFromTheWayOutEndsTheSweepOnTheBaseAsStopDoes)
{
    // The same way out for the three kinds of sweep: each start button is called through its
    // member pointer.
    for (const auto start : {&BandScope::Command1_Click, &BandScope::Command2_Click, &BandScope::Command3_Click}) {
        root.reset();
        setRootInstance(nullptr);
        Root &r = ready();
        (scope().*start)();
        runUntilTuned(40);
        // At frame 40 no sweep is at the base, so the frame that brings it back can be told from
        // the sweep's own.
        ASSERT_NE(tuned().last(), 145'500'000);
        scope().stop();
        EXPECT_FALSE(scope().running());
        EXPECT_EQ(tuned().last(), 145'500'000);
        EXPECT_EQ(link.sim().frequency(), 145'500'000);
        EXPECT_FALSE(r.radio->pollHeld());
        // Nothing more: a second stop, or one without a sweep, sends nothing.
        const qsizetype sent = link.sim().frames().size();
        // With no sweep running there is nothing to bring back, so a repeated stop must not send
        // the base a second time.
        scope().stop();
        clock.advance(1000);
        EXPECT_EQ(link.sim().frames().size(), sent);
    }
}

TEST_F(BandScopeTest, ExitAndTheCloseBoxEndTheSweep)
{
    ready();
    for (bool closeBox : {false, true}) {
        scope::showBandScope();
        scope::BandScopeWindow *w = scope::bandScopeWindow();
        ASSERT_NE(w, nullptr);
        w->Command1->click();
        // The log is not cleared between the two rounds, so the wait counts on from what has
        // already been sent.
        runUntilTuned(int(tuned().size()) + 3);
        // The exit button is locked during a sweep, so the first round has to press STOP before
        // it. The close box works without that and ends the sweep by itself.
        EXPECT_FALSE(w->cmdExit->isEnabled());
        if (closeBox)
            w->close();
        else
            scope().Command4_Click(), w->cmdExit->click();
        EXPECT_FALSE(scope().running());
        // The window is taken down in the event loop and not at once, so the pointer is checked
        // after events have run.
        pumpFor(5);
        EXPECT_EQ(scope::bandScopeWindow(), nullptr);
    }
}

// ---- Bars --------------------------------------------------------------------------------------------------

TEST_F(BandScopeTest, ReadingDrawsTheRowsHeightAndColourPlainOrColoured)
{
    Root &r = ready();
    scope().Command1_Click();  // the centre drawn, then stop there
    runUntilTuned(2);
    scope().Command4_Click();
    for (bool coloured : {false, true}) {
        scope().setColoured(coloured);
        // The low five bits of the receive status select one of 32 rows, and each row has its own
        // bar height and colour rule.
        for (int row = 0; row < 32; ++row) {
            SCOPED_TRACE(row);
            // Leaves a colour behind that most rows must replace, so a reading that forgot to
            // paint would be noticed.
            scope().hover(150);  // paints the bar in the highlight colour
            link.sim().setRxStatus(quint8(row));
            scope().Command7_Click();
            const scope::BarRow &b = scope::barRows()[size_t(row)];
            const scope::Column &c = col(150);
            EXPECT_EQ(c.ch.height, b.height);
            // Bars stand on a common foot at 1590 and grow upward, so the top is the foot less the
            // height. The level labels stand on 1800.
            EXPECT_EQ(c.ch.top, 1590 - b.height);
            EXPECT_EQ(c.chc.top, 90);
            EXPECT_EQ(c.chc.height, 1590);
            EXPECT_EQ(scope().picture().levels[0].top, 1800 - b.height);
            scope::Colour want = scope().barColour();
            // Special rows take the highlight colour on a plain scope, and yellow or red on a
            // coloured one. Other rows keep the bar colour that is set.
            if (b.rule != scope::BarRule::Normal)
                want = !coloured ? scope::kHighlight : b.rule == scope::BarRule::Yellow ? scope::kYellow : scope::kRed;
            EXPECT_EQ(c.ch.colour, want);
            EXPECT_EQ(scope().picture().levels[1].height, b.height);
        }
    }
    // The last row read was 31, and the radio's meter value has followed it.
    EXPECT_EQ(r.radio->sReading(), 31) << "the main window's meter takes the reading too";
}

TEST_F(BandScopeTest, NoFreshReadingLeavesTheColumnAsItWas)
{
    ready();
    scope().Command1_Click();
    runUntilTuned(2);
    scope().Command4_Click();
    link.sim().setRxStatus(5);
    scope().Command7_Click();
    // A copy, since the column changes in place and a reference would compare it with itself.
    const scope::Column before = col(150);
    link.sim().setFault(ft847::Simulator::Fault::Silent);
    // The radio gives no answer now, so the old bar must neither be drawn again nor move into the
    // background label.
    scope().Command7_Click();
    const scope::Column &after = col(150);
    EXPECT_EQ(after.ch.height, before.ch.height);
    EXPECT_EQ(after.chb.height, before.chb.height);
    EXPECT_EQ(after.chc.height, before.chc.height);

    // The previous bar goes behind.
    link.sim().setFault(ft847::Simulator::Fault::Normal);
    clock.advance(2000);
    link.sim().setRxStatus(3);
    scope().Command7_Click();
    // Row 5 was 250 high and now stands behind, its top at 1590 - 250 = 1340. The new bar of row 3
    // is 150 high in front of it.
    EXPECT_EQ(col(150).chb.top, 1340);
    EXPECT_EQ(col(150).chb.height, 250);
    EXPECT_EQ(col(150).ch.height, 150);
}

TEST_F(BandScopeTest, SweepAgainstTheSignalMapDrawsItsSpectrum)
{
    ready();
    link.sim().setRxStatus(0x80);                               // squelch closed, S 0 outside the signals
    // Channel 151 is one step above the base. Channels 146 to 148 are four to two steps below it,
    // from 145.450.000 to 145.475.000.
    link.sim().addSignal(145'512'500, 145'512'500, 19);         // S 9 on channel 151
    link.sim().addSignal(145'450'000, 145'475'000, 0x80 | 11);  // S 5 on channels 146 .. 148
    link.sim().addSignal(143'625'000, 143'625'000, 31);         // the span's last tuning, below channel 1
    scope().Command1_Click();
    runUntilTuned(302);
    // The lowest tuning has no column of its own, so its full-scale bar of 1500 appears only in
    // the level labels, with the top at 1800 - 1500 = 300. The wait ends with the set frame of the
    // next pass, before a new reading replaces it.
    EXPECT_EQ(scope().picture().levels[0].height, 1500) << "the last tuning is read into the level labels";
    EXPECT_EQ(scope().picture().levels[1].top, 300);
    EXPECT_EQ(col(151).ch.height, 950);
    for (int c : {146, 147, 148})
        EXPECT_EQ(col(c).ch.height, 550) << c;
    // The neighbours of both signals stay at the height of S 0, so a reading drawn one channel off
    // would be caught.
    for (int c : {1, 149, 150, 152, 300})
        EXPECT_EQ(col(c).ch.height, 15) << c;
}

// ---- Mouse -------------------------------------------------------------------------------------------------

TEST_F(BandScopeTest, HoverShowsTheChannelAndRestoresTheLastOne)
{
    ready();
    scope().Command1_Click();
    // A whole pass, so that each channel hovered over has both a frequency and a bar.
    runUntilTuned(302);
    scope().Command4_Click();
    scope().hover(151);
    EXPECT_EQ(scope().selectedLine(), QStringLiteral("selected frequency: 145.512.500"));
    EXPECT_EQ(col(151).ch.colour, scope::kHighlight);
    EXPECT_EQ(col(151).markerBack, scope::kHighlight);
    EXPECT_EQ(scope().picture().levels[0].height, col(151).ch.height);
    // Moving to the next channel gives 151 back its colours. Just one column is highlighted at a
    // time.
    scope().hover(152);
    EXPECT_EQ(col(151).ch.colour, scope().barColour());
    EXPECT_EQ(col(151).chb.colour, scope::kWorkspace);
    EXPECT_EQ(col(151).chc.colour, scope::kBlack);
    EXPECT_EQ(col(151).markerBack, scope::kBlack);
    EXPECT_EQ(scope().hoverChannel(), 152);
    EXPECT_TRUE(link.sim().frames().size() > 0);
}

TEST_F(BandScopeTest, ClickTunesTheChannelAndDuringASweepStaysThere)
{
    ready();
    scope().Command1_Click();
    runUntilTuned(302);
    scope().Command4_Click();
    clearLine();
    scope().click(160);
    // The click tunes after a wait on the clock, so the frame is looked for a little later.
    // Channel 160 is ten steps above the base: 145.500.000 + 125.000.
    clock.advance(200);
    EXPECT_EQ(tuned(), QList<qint64>{145'625'000});
    EXPECT_EQ(scope().baseLine(), QStringLiteral("Base frequency: 145.625.000"));

    scope().Command1_Click();
    // The new sweep is around 145.625.000, and its second frame already gives channel 151 the new
    // frequency 145.637.500, the one clicked next.
    runUntilTuned(5);
    clearLine();
    scope().click(151);
    EXPECT_FALSE(scope().running());
    clock.advance(500);
    EXPECT_EQ(tuned(), QList<qint64>{145'637'500}) << "no return to the base after a click";
}

TEST_F(BandScopeTest, ClickOnAChannelWithoutAFrequencySendsNothing)
{
    ready();
    // A column without height cannot be hit with the pointer, so the bars are raised first. What
    // is missing afterwards is the frequency alone, since no sweep has run.
    scope().testLevel(20, 0);  // every bar high enough to click
    scope().click(42);
    clock.advance(500);
    EXPECT_TRUE(link.sim().framesWithOpcode(0x01).isEmpty());
}

TEST_F(BandScopeTest, WidgetFindsTheColumnUnderThePointerAtAnySize)
{
    ready();
    scope::showBandScope();
    scope::BandScopeWindow *w = scope::bandScopeWindow();
    scope().testLevel(20, 0);
    for (int width : {657, 1000}) {
        w->bars->resize(width, w->bars->height());
        for (int c : {1, 2, 150, 300}) {
            // Takes a small area inside the column in the scope's own units and turns it into
            // pixels of the current size. Finding the channel again from its middle must give the
            // same column at both widths.
            const QRectF r = w->bars->pixelsOf({scope::columnLeft(c) + 10, 1000, 1, 1});
            EXPECT_EQ(w->bars->channelAt(r.center()), c) << width;
        }
    }
    scope().testLevel(0, 0);
    const QRectF r = w->bars->pixelsOf({scope::columnLeft(20) + 10, 1000, 1, 1});
    EXPECT_EQ(w->bars->channelAt(r.center()), 0) << "a column of height 0 is not there";
}

// ---- Test panel ----------------------------------------------------------------------------------------------

TEST_F(BandScopeTest, TestLevelsSetOneArrayOfBars)
{
    ready();
    struct Case {
        // A level is worth 75 units, so 10 gives 750 with its top at 1590 - 750 = 840. Level 0 is
        // an exception: it sets the top to 0 as well, and not to the foot.
        int level, index, height, top;
    } cases[] = {{10, 0, 750, 840}, {0, 1, 0, 0}, {20, 1, 1500, 90}, {2, 0, 150, 1440}};
    for (const Case &c : cases) {
        scope().testLevel(c.level, c.index);
        for (int ch = 1; ch <= kChannels; ++ch) {
            // Index 0 addresses the front bars and index 1 those behind them.
            const scope::Label &l = c.index == 0 ? col(ch).ch : col(ch).chb;
            ASSERT_EQ(l.height, c.height) << c.level;
            ASSERT_EQ(l.top, c.top) << c.level;
        }
    }
    // The last case changed the front bars only, so those behind still have level 20 from the case
    // before.
    EXPECT_EQ(col(7).chb.height, 1500) << "index 0 leaves CHB";
    scope::showBandScope();
    scope::BandScopeWindow *w = scope::bandScopeWindow();
    w->Command8->click();
    // Asks for visibility relative to the scope window, so the answer does not depend on that
    // window being on the screen.
    EXPECT_TRUE(w->Frame1->isVisibleTo(w));
    EXPECT_FALSE(w->Frame3->isVisibleTo(w));
    w->Command9->click();
    EXPECT_FALSE(w->Frame1->isVisibleTo(w));
}

// ---- Steps, base frequency, memory views -----------------------------------------------------------------------

TEST_F(BandScopeTest, StepOptionsStoreTheStepAndWriteTheMainWindowsCaption)
{
    struct Case {
        int option;
        // The captions are compared as they stand, with two spaces before 0.25 and one before the
        // other values.
        const char *stored, *caption;
    } cases[] = {{1, "250", "KHZ-STEP:  0.25 khz"},
                 {5, "6250", "KHZ-STEP: 6.25 khz"},
                 {12, "100000", "KHZ-STEP: 100.0 khz"},
                 {0, "100", "KHZ-STEP: 0.1 khz"}};
    Root &r = ready();
    for (const Case &c : cases) {
        scope().chooseStep(c.option);
        EXPECT_EQ(stored(QStringLiteral("KHZ"), QStringLiteral("Step")), QLatin1String(c.stored));
        EXPECT_EQ(r.STEPpic->text(), QLatin1String(c.caption));
        // Emptied so that the caption checked below can come from the load alone and not from
        // choosing the step.
        r.STEPpic->clear();
        scope().load();  // the stored step is the one selected at the next load
        EXPECT_EQ(scope().stepOption(), c.option);
        EXPECT_EQ(r.STEPpic->text(), QLatin1String(c.caption));
    }
}

TEST_F(BandScopeTest, StoredStepOutsideTheTableSelectsOneKhzWithoutStoringIt)
{
    // A missing key, zero, a number that is not among the steps, and a text that is no number all
    // have to end at the same fallback.
    for (const char *step : {"", "0", "2500", "abc"}) {
        SCOPED_TRACE(step);
        ready("145.500.000", step);
        EXPECT_EQ(scope().stepOption(), scope::kFallbackStep);
        // The fallback applies to the scope only: whatever was stored stays in the settings as it
        // was.
        EXPECT_EQ(stored(QStringLiteral("KHZ"), QStringLiteral("Step")),
                  *step ? QLatin1String(step) : QStringLiteral("<missing>"));
        scope().Command1_Click();
        runUntilTuned(3);
        // A step taken over as 0 would tune the base again and again. One kilohertz up and down
        // shows that the fallback is also what the sweep uses.
        EXPECT_EQ(tuned().mid(0, 3), (QList<qint64>{145'500'000, 145'501'000, 145'499'000})) << "never 0 Hz";
        scope().Command4_Click();
        root.reset();
        setRootInstance(nullptr);
        SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("KHZ"), QStringLiteral("Step"), QString());
    }
}

TEST_F(BandScopeTest, BaseButtonsPressTheMainWindowsTuningButtonsAndTheLineFollows)
{
    Root &r = ready("145.500.000", "12500");
    scope().baseStep(scope::ScopeLink::Vfo1Step::KhzUp);
    EXPECT_EQ(tuned(), QList<qint64>{145'512'500});
    // Plays the part of the poll, which would bring the new frequency to the display. The scope's
    // line takes its text from there.
    showFrequency(r, 0, QStringLiteral("145.512.500"));
    scope().baseButtonReleased();
    // The line is refreshed a short while after the button is released, so it is read after the
    // clock has moved.
    clock.advance(100);
    EXPECT_EQ(scope().baseLine(), QStringLiteral("Base frequency: 145.512.500"));
    clearLine();
    scope().baseStep(scope::ScopeLink::Vfo1Step::MhzDown);
    EXPECT_EQ(tuned(), QList<qint64>{144'512'500});

    // A right-button release over a button tunes nothing and still refreshes the line.
    scope::showBandScope();
    QPushButton *khzUp = scope::bandScopeWindow()->baseButtons[3];
    showFrequency(r, 0, QStringLiteral("144.512.500"));
    clearLine();
    const QPointF inside(5, 5);
    // Qt counts only the left button as a click, so press and release are sent as events here. The
    // release must refresh the line although no click follows.
    QMouseEvent press(QEvent::MouseButtonPress, inside, khzUp->mapToGlobal(inside), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, khzUp->mapToGlobal(inside), Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(khzUp, &press);
    QApplication::sendEvent(khzUp, &release);
    clock.advance(100);
    EXPECT_TRUE(tuned().isEmpty());
    EXPECT_EQ(scope().baseLine(), QStringLiteral("Base frequency: 144.512.500"));
    khzUp->click();
    // From 144.512.500 one step of 12.5 kHz up, which shows that this button still works after the
    // right-button release.
    EXPECT_EQ(tuned(), QList<qint64>{144'525'000});
}

TEST_F(BandScopeTest, MemoryViewButtonsShowTheMainWindowsViewAndShortenTheScope)
{
    Root &r = ready();
    scope::showBandScope();
    scope::BandScopeWindow *w = scope::bandScopeWindow();
    // The view number is the index of the button, and the frame is the one the main window must
    // then show.
    const struct {
        int view;
        QWidget *frame;
    } cases[] = {{0, r.MEMFrame}, {3, r.REPmemFrame}, {1, r.BCmemFrame}, {7, r.Frame1}};
    for (const auto &c : cases) {
        w->memoryButtons[size_t(c.view)]->click();
        EXPECT_TRUE(c.frame->isVisibleTo(&r)) << c.view;
        // The sizes are divided as whole numbers: 2470 / 15 is 164 pixels for the shortened window
        // and 4110 / 15 is 274 for the full one.
        EXPECT_EQ(w->height(), 2470 / 15);
    }
    EXPECT_TRUE(r.memory->ListSpecMemAll[3]->isVisibleTo(&r)) << "SMEM4 shows bank 4";
    scope::placeUnderMainWindow();
    EXPECT_EQ(w->height(), 4110 / 15);
    EXPECT_TRUE(link.sim().framesWithOpcode(0x01).isEmpty());

    // A memory recalled from a list brings the scope back to its full height.
    w->memoryButtons[0]->click();
    ASSERT_EQ(w->height(), 2470 / 15);
    // The lists have to be loaded before a row can be recalled from one of them.
    memory::LoadDataBase(*r.memory);
    r.memory->recallRow(QStringLiteral("List2m"), 0);
    // The recall finishes in steps on the clock, so the height is awaited for up to five seconds.
    for (int ms = 0; ms < 5000 && w->height() != 4110 / 15; ++ms)
        clock.advance(1);
    EXPECT_EQ(w->height(), 4110 / 15);
}

// A memory recalled while the scope is shown brings the scope up in its place, but the keyboard stays
// in the main window, where the recall came from: a memory scan recalls a row at every step, and would
// otherwise take the main window's keys and shortcuts (Ctrl+Q) from the user at each one.
TEST_F(BandScopeTest, ARecallBringsTheScopeUpWithoutTakingTheKeyboard)
{
    Root &r = ready();
    // This test needs the main window on the screen, since a hidden window cannot be the active
    // one.
    r.show();
    scope::showBandScope();
    scope::BandScopeWindow *w = scope::bandScopeWindow();
    w->memoryButtons[0]->click();
    ASSERT_EQ(w->height(), 2470 / 15);
    r.activateWindow();
    // The main window must really be active before the recall. Otherwise the last check could
    // fail, or pass, for reasons that have nothing to do with it.
    ASSERT_TRUE(pumpEventsUntil([&r] { return QApplication::activeWindow() == &r; }, kEventWaitMs));
    memory::LoadDataBase(*r.memory);
    r.memory->recallRow(QStringLiteral("List2m"), 0);
    for (int ms = 0; ms < 5000 && w->height() != 4110 / 15; ++ms)
        clock.advance(1);
    ASSERT_EQ(w->height(), 4110 / 15) << "the recall did not bring the scope back";
    // Lets a change of the active window that is still on its way arrive, so that the check below
    // would notice it.
    pumpEvents();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &r);
}

TEST_F(BandScopeTest, LauncherOpensTheScopeWindow)
{
    Root &r = ready();
    menus::openWindow(r, QStringLiteral("Frm_bandscope"));
    ASSERT_NE(scope::bandScopeWindow(), nullptr);
    EXPECT_TRUE(scope::bandScopeShown());
    // Asserted and not just expected, because the next line reads the caption through this
    // pointer.
    ASSERT_TRUE(menus::entry(QStringLiteral("Frm_bandscope"))->launcher);
    EXPECT_EQ(menus::entry(QStringLiteral("Frm_bandscope"))->launcher->caption, QStringLiteral("QRG-SCOPE"));
}

}  // namespace
}  // namespace pelorin::test
