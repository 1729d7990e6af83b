// The poll tick and the status meters against the simulated transceiver.
#include "tests/Fixture.h"

#include <QPushButton>
#include <QStatusBar>

namespace pelorin::test {
namespace {

using ft847::Simulator;
using ft847::Vfo;

class Poll : public RootFixture {
protected:
    // Opcodes of the frames the radio received, in order.
    QList<int> opcodes() const
    {
        QList<int> out;
        for (const QByteArray &f : const_cast<ft847::SimLink &>(link).sim().frames())
            out.push_back(std::uint8_t(f.at(4)));
        return out;
    }
    // The labels of VFO1's mode that are shown.
    QStringList vfo1Lamps(const Root &r) const
    {
        QStringList out;
        for (QLabel *l : {r.lsb1pic, r.usb1pic, r.cw1pic, r.AM1pic, r.FM1pic, r.NAR1})
            if (!l->isHidden())
                out << l->text();
        return out;
    }
};

TEST_F(Poll, ATickShowsFrequencyModeSMeterAndBusy)
{
    Root &r = rootWithCatOn();
    link.sim().setFrequency(145500000);
    link.sim().setMode(0x08);
    link.sim().setRxStatus(0x05);  // squelch open, S 2
    r.displays->setText(VfoDisplays::Vfo1, QStringLiteral("1.000.000"));

    r.radio->poll();

    EXPECT_EQ(r.DISPLAY1->text(), "145.500.000");
    EXPECT_EQ(vfo1Lamps(r), QStringList{"FM"});
    EXPECT_EQ(opcodes(), (QList<int>{0x03, 0x07, 0xF7, 0xE7}));
    EXPECT_EQ(link.sim().framesWithOpcode(0x07).value(0), bytes({0x08, 0, 0, 0, 0x07}));  // the mode echo
    EXPECT_EQ(r.digsmeter->text(), "S-METER: S 2.0");
    EXPECT_EQ(r.smeter->text(), QString(8, 'I'));
    EXPECT_FALSE(r.BUSYpic1->isHidden());
    EXPECT_TRUE(r.TXPIC1->isHidden());
    EXPECT_TRUE(r.pometer->text().isEmpty());
    EXPECT_FALSE(r.discmeter->isHidden());  // FM, centred
    EXPECT_EQ(r.discmeter->text(), QString(41, ' ') + QString(8, 'I'));
}

TEST_F(Poll, RepliesGiveCaptionsAndModeButtonsOnBothWritePaths)
{
    struct Case {
        qint64 hz;
        int mode;
        const char *caption;
        QStringList lamps;
    };
    const Case cases[] = {
        {7050000, 0x00, "7.050.000", {"LSB"}},
        {14200000, 0x01, "14.200.000", {"USB"}},
        {500000, 0x04, "500.000", {"AM"}},
        {1600000, 0x02, "1.600.000", {"CW"}},
        {439100000, 0x88, "439.100.000", {"FM", "NAR"}},
        {3550000, 0x82, "3.550.000", {"CW", "NAR"}},
        {3550000, 0x03, "3.550.000", {"LSB", "CW"}},
        {28500000, 0x84, "28.500.000", {"AM", "NAR"}},
    };
    for (bool binary : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.caption).arg(binary).toStdString());
            radioSettings = [=](Radio &radio) { radio.BinaryCat = binary; };
            Root &r = rootWithCatOn();
            link.sim().setFrequency(c.hz);
            link.sim().setMode(std::uint8_t(c.mode));
            r.radio->poll();
            EXPECT_EQ(r.DISPLAY1->text(), c.caption);
            EXPECT_EQ(vfo1Lamps(r), c.lamps);
            EXPECT_EQ(r.PollModeByte, c.mode);
            // The mode echo goes out by the write path: one write, or five of one byte.
            int oneByteWrites = 0;
            for (const QByteArray &w : writes())
                oneByteWrites += w.size() == 1;
            EXPECT_EQ(oneByteWrites, binary ? 15 : 0);  // mode frame, F7 and E7
            r.CloseSer_Click();
        }
    }
}

TEST_F(Poll, AModeOutsideTheTableWritesTheCaptionButPressesNothing)
{
    Root &r = rootWithCatOn();
    link.sim().setFrequency(21200000);
    link.sim().setNextReply(bytes({0x02, 0x12, 0x00, 0x00, 0x0A}));
    r.radio->poll();
    EXPECT_EQ(r.DISPLAY1->text(), "21.200.000");
    EXPECT_EQ(link.sim().countOpcode(0x07), 0);
}

TEST_F(Poll, ABadReplyChangesNothingThatTick)
{
    struct Case {
        const char *name;
        Simulator::Fault fault;
        int param;
    };
    const Case cases[] = {{"silent", Simulator::Fault::Silent, 0},
                          {"short", Simulator::Fault::Short, 3},
                          {"garbage", Simulator::Fault::Garbage, 0},
                          {"too late", Simulator::Fault::Late, 500}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Root &r = rootWithCatOn();
        r.modeButton_Click(0, 0x01);  // USB shown
        link.sim().setFrequency(7050000);
        link.sim().setMode(0x00);
        link.sim().setFault(c.fault, c.param);
        link.sim().clearLog();

        r.radio->poll();
        EXPECT_EQ(r.DISPLAY1->text(), "145.500.000");
        EXPECT_EQ(vfo1Lamps(r), QStringList{"USB"});
        EXPECT_EQ(link.sim().countOpcode(0x07), 0) << "no mode frame for a tick without a reply";

        // The radio answers again: the next tick once the line is free follows it.
        link.sim().setFault(Simulator::Fault::Normal);
        clock.advance(Radio::kOwedQuietMs);  // the owed answer of the silent tick is given up
        r.radio->poll();
        EXPECT_EQ(r.DISPLAY1->text(), "7.050.000");
        EXPECT_EQ(vfo1Lamps(r), QStringList{"LSB"});
        r.CloseSer_Click();
    }
}

TEST_F(Poll, ALateReplyWithinThePacingIsUsed)
{
    Root &r = rootWithCatOn();
    ROOT().radio->PacingLimit = QStringLiteral(" 250");
    link.sim().setFrequency(50150000);
    link.sim().setFault(Simulator::Fault::Late, 20);
    r.radio->poll();
    EXPECT_EQ(r.DISPLAY1->text(), "50.150.000");
}

TEST_F(Poll, TransmitStatusDrivesThePowerMeter)
{
    Root &r = rootWithCatOn();
    link.sim().setPtt(true);
    link.sim().setTxPowerRow(31);
    r.digsmeter->setText(QStringLiteral("S-METER: S 5.0"));
    r.meter();
    EXPECT_FALSE(r.TXPIC1->isHidden());
    EXPECT_EQ(r.digsmeter->text(), "P-METER: 100 WATT");
    EXPECT_EQ(r.pometer->text(), QString(59, 'I'));
    EXPECT_TRUE(r.smeter->text().isEmpty());
    EXPECT_EQ(link.sim().countOpcode(0xE7), 0) << "no receive status while transmitting";

    link.sim().setTxPowerRow(1);
    r.meter();
    EXPECT_EQ(r.digsmeter->text(), "P-METER: 0.5 WATT");
    EXPECT_EQ(r.pometer->text(), "II");

    // Transmitting without a power reading: bars empty, text kept.
    link.sim().setTxPowerRow(40);
    r.meter();
    EXPECT_FALSE(r.TXPIC1->isHidden());
    EXPECT_TRUE(r.pometer->text().isEmpty());
    EXPECT_EQ(r.digsmeter->text(), "P-METER: 0.5 WATT");
}

TEST_F(Poll, ReceiveStatusTable)
{
    struct Case {
        int status;
        const char *text;
        int bar;
        int busy;  // 1 shown, 0 hidden, -1 unchanged
        bool disc;
    };
    const Case cases[] = {
        {0, "S-METER: S 0.0", 0, 1, true},         {31, "S-METER: S 9 +60db", 61, 1, true},
        {32, "S-METER: S 0.0", 0, -1, false},      {64, "S-METER: S 0.0", 0, -1, true},
        {95, "S-METER: S 9 +60db", 61, -1, true},  {128, "S-METER: S 0.0", 0, 0, false},
        {255, "S-METER: S 9 +60db", 61, 0, false}, {19, "S-METER: S 9.0", 38, 1, true},
    };
    Root &r = rootWithCatOn();
    r.modeButton_Click(0, 0x08);  // FM: the centre mark may show
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        for (bool busyBefore : {false, true}) {
            RadioStateDoor(*r.radio).setBusy(busyBefore);
            r.discmeter->hide();
            link.sim().setRxStatus(std::uint8_t(c.status));
            r.meter();
            EXPECT_EQ(r.digsmeter->text(), c.text);
            EXPECT_EQ(r.smeter->text(), QString(c.bar, 'I'));
            EXPECT_EQ(!r.BUSYpic1->isHidden(), c.busy == -1 ? busyBefore : c.busy == 1);
            EXPECT_EQ(!r.discmeter->isHidden(), c.disc);
        }
    }
    // Outside FM a centred status leaves the mark alone; an off-centre one still hides it.
    r.modeButton_Click(0, 0x01);
    r.discmeter->show();
    link.sim().setRxStatus(0x00);
    r.meter();
    EXPECT_FALSE(r.discmeter->isHidden());
    link.sim().setRxStatus(0x20);
    r.meter();
    EXPECT_TRUE(r.discmeter->isHidden());
}

TEST_F(Poll, WithCatOffTheTransmitStatusIsStillReadButNotTheReceiveStatus)
{
    Root &r = rootWithCatOn();
    r.CatOn = 0;
    r.radio->poll();
    EXPECT_EQ(opcodes(), QList<int>{0xF7});
}

TEST_F(Poll, SatelliteModeReadsBothVfos)
{
    Root &r = rootWithCatOn();
    r.satelliteButton_Click();  // SAT ON
    pollTimerOf(r).stop();
    link.sim().clearLog();
    link.sim().setFrequency(435100000, Vfo::SatRx);
    link.sim().setMode(0x01, Vfo::SatRx);
    link.sim().setFrequency(145900000, Vfo::SatTx);
    link.sim().setMode(0x00, Vfo::SatTx);

    r.radio->poll();
    EXPECT_EQ(opcodes(), (QList<int>{0x13, 0x17, 0x23, 0x27, 0xF7, 0xE7}));
    EXPECT_EQ(r.DISPLAY1->text(), "435.100.000");
    EXPECT_EQ(r.DISPLAY2->text(), "145.900.000");
    EXPECT_EQ(vfo1Lamps(r), QStringList{"USB"});
    EXPECT_FALSE(r.lsb2pic->isHidden());
    EXPECT_TRUE(r.usb2pic->isHidden());
    EXPECT_EQ(r.Vfo2ModeByte, 0x00);

    // A silent radio ends the tick after the first read: no second read, no meters.
    link.sim().clearLog();
    link.sim().setFault(Simulator::Fault::Silent);
    r.radio->poll();
    EXPECT_EQ(opcodes(), QList<int>{0x13});
    EXPECT_EQ(r.DISPLAY1->text(), "435.100.000");

    // Switched off between ticks: the next tick reads the main VFO only.
    link.sim().setFault(Simulator::Fault::Normal);
    r.satelliteButton_Click();
    link.sim().clearLog();
    clock.advance(Radio::kOwedQuietMs);  // the owed answer of the silent tick is given up
    r.radio->poll();
    EXPECT_EQ(opcodes().value(0), 0x03);
    EXPECT_EQ(link.sim().countOpcode(0x13), 0);
}

TEST_F(Poll, NoStatusAnswerMeansNotTransmitting)
{
    Root &r = rootWithCatOn();
    link.sim().setPtt(true);
    r.meter();
    ASSERT_FALSE(r.TXPIC1->isHidden());
    link.sim().setFault(Simulator::Fault::Silent);
    r.meter();
    EXPECT_TRUE(r.TXPIC1->isHidden());
    EXPECT_TRUE(r.pometer->text().isEmpty());

    // Closing the port clears it too.
    link.sim().setFault(Simulator::Fault::Normal);
    clock.advance(Radio::kOwedQuietMs);  // the owed answer of the silent tick is given up
    r.meter();
    ASSERT_FALSE(r.TXPIC1->isHidden());
    r.CloseSer_Click();
    EXPECT_TRUE(r.TXPIC1->isHidden());
    r.meter();
    EXPECT_TRUE(r.TXPIC1->isHidden());
}

TEST_F(Poll, AGiveUpKeepsThePollAsItWas)
{
    Root &r = rootWithCatOn();
    link.sim().setFault(Simulator::Fault::Silent);
    {
        const PollHold hold = r.radio->holdPoll();
        r.meter();
        EXPECT_FALSE(r.pollTimer->isActive()) << "a hold made before the give-up stays in force";
    }
    EXPECT_TRUE(r.pollTimer->isActive());
    r.meter();
    EXPECT_TRUE(r.pollTimer->isActive());
}

TEST_F(Poll, OneExchangeAtATime)
{
    Root &r = rootWithCatOn();
    ROOT().radio->PacingLimit = QStringLiteral("250");
    link.sim().setFrequency(24940000);
    link.sim().setMode(0x01);
    link.sim().setFault(Simulator::Fault::Late, 15);
    // While the tick waits for its reply, another meter read and another tick come due: they run
    // after it, each exchange whole.
    QTimer::singleShot(0, &r, [&r] {
        r.meter();
        r.radio->poll();
    });
    r.radio->poll();
    EXPECT_EQ(r.DISPLAY1->text(), "24.940.000");
    EXPECT_EQ(opcodes(), (QList<int>{0x03, 0x07, 0xF7, 0xE7}));
    pumpEvents();
    EXPECT_EQ(opcodes(), (QList<int>{0x03, 0x07, 0xF7, 0xE7, 0xF7, 0xE7, 0x03, 0x07, 0xF7, 0xE7}));
}

TEST_F(Poll, CatOffDuringATickStaysInForce)
{
    Root &r = rootWithCatOn();
    ROOT().radio->PacingLimit = QStringLiteral("250");
    pollTimerOf(r).start();
    link.sim().setFault(Simulator::Fault::Late, 15);
    // CAT OFF pressed while the tick waits: it runs once the tick is over.
    QTimer::singleShot(0, &r, [&r] { r.OpenSer_Click(); });
    r.radio->poll();
    EXPECT_EQ(r.CatOn, 1);
    pumpEvents();
    EXPECT_EQ(link.sim().frames().value(link.sim().frames().size() - 1), bytes({0, 0, 0, 0, 0x80}));
    EXPECT_EQ(r.CatOn, 0);
    EXPECT_FALSE(r.pollTimer->isActive());
}

TEST_F(Poll, AModeClickedWhileTheReplyIsOnItsWayRunsAfterTheTickAndStays)
{
    // The radio answers late; a mode button clicked while the reply is on its way runs once the
    // tick is over, never inside it: the reply and its echo go first, the click's frame last, and
    // the radio and the lamps keep the click's mode.
    Root &r = rootWithCatOn();
    link.sim().setFrequency(14200000);
    link.sim().setMode(0x01);
    r.radio->poll();
    ASSERT_EQ(vfo1Lamps(r), QStringList{"USB"});
    ROOT().radio->PacingLimit = QStringLiteral("5000");
    const std::uint8_t clicks[] = {0x00, 0x02, 0x04, 0x08, 0x01, 0x03};
    for (std::uint8_t mode : clicks) {
        SCOPED_TRACE(int(mode));
        link.sim().clearLog();
        link.sim().setFault(Simulator::Fault::Late, 50);
        bool clicked = false;
        QTimer::singleShot(0, &r, [&clicked, &r, mode] {
            clicked = true;
            r.modeButton_Click(0, mode);
        });
        r.radio->poll();
        EXPECT_FALSE(clicked) << "the click ran inside the tick";
        link.sim().setFault(Simulator::Fault::Normal);
        pumpEvents();
        ASSERT_TRUE(clicked);
        const QList<QByteArray> modeFrames = link.sim().framesWithOpcode(0x07);
        ASSERT_FALSE(modeFrames.isEmpty());
        EXPECT_EQ(std::uint8_t(modeFrames.last().at(0)), mode) << "the click's own frame goes last";
        EXPECT_EQ(link.sim().mode(), mode) << "the click stays on the radio";
        EXPECT_EQ(r.DISPLAY1->text(), "14.200.000") << "the reply's frequency is still shown";
        // The next tick's reply, read after the click, tells the click's mode.
        const QStringList lampsAfterClick = vfo1Lamps(r);
        r.radio->poll();
        EXPECT_EQ(vfo1Lamps(r), lampsAfterClick);
        EXPECT_EQ(r.PollModeByte, mode);
        EXPECT_EQ(link.sim().mode(), mode);
    }
}

TEST_F(Poll, AStatusCountsOnlyWhenExactlyOneByteAnswersIt)
{
    // A frequency reply running late into a status request is not a status byte: its first byte
    // (14) would say "transmitting, 45 W". Nor is any other answer of more than one byte.
    Root &r = rootWithCatOn();
    link.sim().setRxStatus(0x80);
    r.meter();
    ASSERT_TRUE(r.TXPIC1->isHidden());
    ASSERT_EQ(r.digsmeter->text(), "S-METER: S 0.0");
    for (const QByteArray &odd : {bytes({0x14, 0x20, 0x00, 0x00, 0x01}), bytes({0x05, 0x05})}) {
        SCOPED_TRACE(ft847::toHex(odd).toStdString());
        link.sim().setNextReply(odd);  // the F7 request gets it
        r.meter();
        EXPECT_TRUE(r.TXPIC1->isHidden());
        EXPECT_TRUE(r.pometer->text().isEmpty());
        EXPECT_EQ(r.digsmeter->text(), "S-METER: S 0.0");
        EXPECT_TRUE(r.TxStatusText.isEmpty());
    }
    // A lone byte is a status.
    link.sim().setNextReply(bytes({0x05}));
    r.meter();
    EXPECT_FALSE(r.TXPIC1->isHidden());
    EXPECT_EQ(r.digsmeter->text(), "P-METER: 5 WATT");
}

TEST_F(Poll, ASilentRadioIsShownAsSilentAfterThreeTicks)
{
    Root &r = rootWithCatOn();
    auto noAnswerShown = [&r] {
        auto *l = r.Status2->findChild<QLabel *>(QStringLiteral("NoAnswer"));
        return l && !l->isHidden() && l->text() == QLatin1String("No answer from the transceiver");
    };
    auto staleLook = [&r] { return !r.DISPLAY1->isEnabled() && !r.DISPLAY2->isEnabled() && !r.catpic1->isEnabled(); };
    auto liveLook = [&r] { return r.DISPLAY1->isEnabled() && r.DISPLAY2->isEnabled() && r.catpic1->isEnabled(); };
    link.sim().setFrequency(7050000);
    r.radio->poll();
    ASSERT_EQ(r.DISPLAY1->text(), "7.050.000");

    struct Case {
        const char *name;
        Simulator::Fault fault;
        int param;
    };
    const Case cases[] = {{"silent", Simulator::Fault::Silent, 0},
                          {"short", Simulator::Fault::Short, 4},
                          {"garbage", Simulator::Fault::Garbage, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = r.DISPLAY1->text();
        link.sim().setFault(c.fault, c.param);
        for (int tick = 1; tick <= 2; ++tick) {
            r.radio->poll();
            EXPECT_FALSE(noAnswerShown()) << "tick " << tick;
            EXPECT_TRUE(liveLook()) << "tick " << tick;
        }
        r.radio->poll();
        EXPECT_TRUE(noAnswerShown());
        EXPECT_TRUE(staleLook());
        EXPECT_TRUE(r.displaysStale());
        EXPECT_EQ(r.DISPLAY1->text(), shown) << "the last frequency stays, marked";
        r.radio->poll();
        EXPECT_TRUE(noAnswerShown());

        // The next valid reply clears both.
        link.sim().setFault(Simulator::Fault::Normal);
        link.sim().setFrequency(7060000);
        clock.advance(Radio::kOwedQuietMs);  // the owed answer of the silent tick is given up
        r.radio->poll();
        EXPECT_FALSE(noAnswerShown());
        EXPECT_TRUE(liveLook());
        EXPECT_FALSE(r.displaysStale());
        EXPECT_EQ(r.DISPLAY1->text(), "7.060.000");
    }

    // Satellite mode: a tick whose first read goes unanswered counts too.
    r.satelliteButton_Click();
    pollTimerOf(r).stop();
    link.sim().setFault(Simulator::Fault::Silent);
    for (int tick = 0; tick < 3; ++tick)
        r.radio->poll();
    EXPECT_TRUE(noAnswerShown());
    link.sim().setFault(Simulator::Fault::Normal);
    clock.advance(Radio::kOwedQuietMs);  // the owed answer of the silent tick is given up
    r.radio->poll();
    EXPECT_FALSE(noAnswerShown());
    EXPECT_TRUE(liveLook());
}

}  // namespace
}  // namespace pelorin::test
