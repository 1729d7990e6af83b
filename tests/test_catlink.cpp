// CAT ON, CAT OFF, closing the link, and a CAT port that fails.
#include "tests/Fixture.h"

#include <QPushButton>

namespace pelorin::test {
namespace {

using CatLink = RootFixture;

// The frames the tests expect on the line, each of them four zero bytes with the opcode in the
// fifth. They are compared with writes() as whole lists, so an extra frame, a missing one or a
// changed order fails the test.
const QByteArray kCatOn = bytes({0, 0, 0, 0, 0x00});
const QByteArray kCatOff = bytes({0, 0, 0, 0, 0x80});
const QByteArray kPttOff = bytes({0, 0, 0, 0, 0x88});
const QByteArray kSatOn = bytes({0, 0, 0, 0, 0x4E});
const QByteArray kSatOff = bytes({0, 0, 0, 0, 0x8E});

TEST_F(CatLink, CatOnOpensThePortSendsTheStartFramesAndStartsThePoll)
{
    Root &r = makeRoot();
    r.OpenSer_Click();

    ASSERT_TRUE(r.catPort->portOpen());
    EXPECT_EQ(link.events(ft847::PortEvent::Opened).value(0).path, devicePath(1));
    // A session thus starts with the key released and satellite mode off, whatever state the radio
    // was left in.
    EXPECT_EQ(writes(), (QList<QByteArray>{kCatOn, kPttOff, kSatOff}));
    EXPECT_TRUE(link.sim().catOn());
    EXPECT_EQ(r.OpenSer->text(), "CAT OFF");
    EXPECT_FALSE(r.catpic1->isHidden());
    EXPECT_EQ(r.catpic1->text(), "CAT");
    EXPECT_EQ(r.CatOn, 1);
    EXPECT_TRUE(r.CatLinkUp);
    EXPECT_TRUE(r.pollTimer->isActive());
    EXPECT_EQ(ROOT().radio->PacingLimit.trimmed(), "250");
    EXPECT_EQ(r.TuneRefQrg1, r.DISPLAY1->text());
    EXPECT_TRUE(r.Vfo1Band.isEmpty());  // the radio has not said where it is yet
    // The band comes only from a reported frequency: 7,050,000 Hz in the simulator becomes band 40
    // after one poll.
    link.sim().setFrequency(7'050'000);
    r.radio->poll();
    EXPECT_EQ(r.Vfo1Band, "40");  // band detection from the first frequency it reports
}

TEST_F(CatLink, OpeningThePortNeverKeysTheTransmitter)
{
    struct Case {
        const char *ptt;
        bool rts;
    };
    // RTS is high after the open unless it is itself the PTT line; DTR is low in all three cases.
    for (const Case c : {Case{"CAT", true}, Case{"RTS", false}, Case{"DTR", true}}) {
        SCOPED_TRACE(c.ptt);
        // The link outlives each window, so the line changes of the previous pass have to go
        // first.
        link.clearRecords();
        radioSettings = [=](Radio &radio) { radio.setPttLine(*Radio::pttLineOf(QLatin1String(c.ptt))); };
        Root &r = makeRoot();
        r.OpenSer_Click();
        ASSERT_TRUE(r.catPort->portOpen());
        EXPECT_EQ(link.rts(), c.rts);
        EXPECT_FALSE(link.dtr());
        // After the open nothing raises the PTT line again.
        for (const auto &change : link.lineChanges()) {
            if (QLatin1String(c.ptt) == QLatin1String("RTS") && change.line == 'R') {
                EXPECT_FALSE(change.on);
            }
            if (QLatin1String(c.ptt) == QLatin1String("DTR") && change.line == 'D') {
                EXPECT_FALSE(change.on);
            }
        }
        r.CloseSer_Click();
    }
}

TEST_F(CatLink, BytePathSendsOnlyPttOffByteByByte)
{
    // The setting splits only the PTT-off frame: five writes of one byte between two whole frames,
    // seven writes in all.
    radioSettings = [=](Radio &radio) { radio.BinaryCat = true; };
    Root &r = makeRoot();
    r.OpenSer_Click();
    QList<QByteArray> expected{kCatOn};
    for (char b : kPttOff)
        expected.push_back(QByteArray(1, b));
    expected.push_back(kSatOff);
    EXPECT_EQ(writes(), expected);
}

// On a real port each opening raises RTS and DTR for a moment: the loader opens the stored CAT port
// once, with the line of an RTS or DTR PTT never raised after the opening.
TEST_F(CatLink, StartUpOpensTheStoredPortOnce)
{
    for (const char *ptt : {"CAT", "RTS", "DTR"}) {
        SCOPED_TRACE(ptt);
        // The old window and the serial port go before the records are cleared, so nothing that
        // their closing records counts against the checks on opened and closed events below.
        root.reset();
        unloadSerialPort();
        link.clearRecords();
        store(QStringLiteral("Serial"), QStringLiteral("Port"), QStringLiteral("COM1"));
        store(QStringLiteral("Serial"), QStringLiteral("ptt"), QLatin1String(ptt));
        Root &r = makeRoot();

        r.ProgramSettings();

        EXPECT_TRUE(r.catPort->portOpen());
        // One opening and no closing: opening, closing and opening again would raise RTS and DTR a
        // second time.
        EXPECT_EQ(link.events(ft847::PortEvent::Opened).size(), 1);
        EXPECT_TRUE(link.events(ft847::PortEvent::Closed).isEmpty());
        // The first letter of the PTT name selects the line: RTS gives R and DTR gives D, while
        // the C of CAT matches neither.
        for (const auto &change : link.lineChanges())
            if (change.line == ptt[0]) {
                EXPECT_FALSE(change.on);
            }
    }
}

TEST_F(CatLink, CatOnWhileTheLinkIsUpOnlyChangesCaptions)
{
    Root &r = rootWithCatOn();
    // Puts the caption out of step with the state, so that the click takes the CAT ON way while
    // the link is still up.
    r.OpenSer->setText(QStringLiteral("CAT ON"));
    r.OpenSer_Click();
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_EQ(r.OpenSer->text(), "CAT OFF");
    EXPECT_TRUE(r.pollTimer->isActive()) << "the poll goes on as it was";
}

TEST_F(CatLink, CatOnOnAPortThatCannotOpenSaysWhyAndStaysOff)
{
    link.setOpenError(devicePath(1), QStringLiteral("Permission denied"));
    Root &r = makeRoot();
    r.OpenSer_Click();

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "FT847-Vantorel");
    EXPECT_TRUE(messages[0].text.contains("Permission denied"));
    EXPECT_TRUE(messages[0].text.contains(devicePath(1)));
    // A failed open leaves things as they were before the click: no frame, no poll, no link flag,
    // and a caption that still offers CAT ON.
    EXPECT_EQ(r.OpenSer->text(), "CAT ON");
    EXPECT_TRUE(r.catpic1->isHidden());
    EXPECT_FALSE(r.pollTimer->isActive());
    EXPECT_EQ(r.CatOn, 0);
    EXPECT_FALSE(r.CatLinkUp);
    EXPECT_TRUE(writes().isEmpty());

    // The device comes back: the next CAT ON works.
    link.restoreDevice(devicePath(1));
    r.OpenSer_Click();
    EXPECT_TRUE(r.CatLinkUp);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(CatLink, CatOffEndsSatelliteModeThenSendsCatOffAndKeepsThePortOpen)
{
    Root &r = rootWithCatOn();
    r.satelliteButton_Click();  // SAT ON
    ASSERT_EQ(r.SatOn, 1);
    pollTimerOf(r).start();
    link.clearRecords();

    r.OpenSer_Click();
    // Satellite off goes first, while the radio still takes CAT commands.
    EXPECT_EQ(writes(), (QList<QByteArray>{kSatOff, kCatOff}));
    EXPECT_EQ(r.SatOn, 0);
    EXPECT_EQ(r.satelliteButton->text(), "SAT ON");
    EXPECT_EQ(r.OpenSer->text(), "CAT ON");
    EXPECT_EQ(r.CatOn, 0);
    EXPECT_FALSE(r.CatLinkUp);
    EXPECT_TRUE(r.catpic1->isHidden());
    EXPECT_FALSE(r.pollTimer->isActive());
    EXPECT_TRUE(r.smeter->text().isEmpty());
    // CAT OFF ends the session but not the connection; CloseSer_Click() is what closes the port.
    EXPECT_TRUE(r.catPort->portOpen());
    EXPECT_FALSE(link.sim().catOn());
}

TEST_F(CatLink, CatOffWithTheCaptionOfNeitherStateDoesNothing)
{
    Root &r = rootWithCatOn();
    // The caption decides what a click does, and an unknown one matches neither branch, so CatOn
    // keeps its 1.
    r.OpenSer->setText(QStringLiteral("CAT ?"));
    r.OpenSer_Click();
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_EQ(r.CatOn, 1);
}

TEST_F(CatLink, CloseSerSendsCatOffClosesThePortAndCatOnOpensItAgain)
{
    Root &r = rootWithCatOn();
    r.CloseSer_Click();
    // The key is released before CAT OFF, since the radio would no longer take the release after
    // it.
    EXPECT_EQ(writes(), (QList<QByteArray>{kPttOff, kCatOff}));
    EXPECT_FALSE(r.catPort->portOpen());
    EXPECT_FALSE(r.CatLinkUp);
    EXPECT_EQ(r.OpenSer->text(), "CAT ON");

    // Closing an idle window sends nothing.
    link.clearRecords();
    r.CloseSer_Click();
    EXPECT_TRUE(writes().isEmpty());

    r.OpenSer_Click();
    EXPECT_TRUE(r.catPort->portOpen());
    EXPECT_EQ(link.events(ft847::PortEvent::Opened).size(), 1);
}

TEST_F(CatLink, APulledAdapterSwitchesCatOffWithOneMessage)
{
    Root &r = rootWithCatOn();
    pollTimerOf(r).start();
    link.unplug(QStringLiteral("Input/output error"));
    // The loss is reported through the event loop; the additional rounds give a second message the
    // chance to show up.
    for (int i = 0; i < 5; ++i)
        pumpEvents();

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains("Input/output error"));
    EXPECT_FALSE(r.catPort->portOpen());
    EXPECT_EQ(r.OpenSer->text(), "CAT ON");
    EXPECT_EQ(r.CatOn, 0);
    EXPECT_FALSE(r.pollTimer->isActive());
    EXPECT_TRUE(r.catpic1->isHidden());

    // Polling on with the device gone neither crashes nor reports again.
    r.radio->poll();
    r.meter();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(r.TXPIC1->isHidden());
}

TEST_F(CatLink, APulledAdapterWhileKeyedSaysTheTransmitterMayStillTransmit)
{
    // Keyed by the CAT frame, the radio never hears the release: the message says so and how to
    // release it. Keyed by RTS, the key went with the line: the plain message.
    for (const char *line : {"CAT", "RTS"}) {
        SCOPED_TRACE(line);
        root.reset();
        messages.clear();
        Root &r = rootWithCatOn();
        r.setPttLine(QLatin1String(line));
        ASSERT_TRUE(r.radio->keyPtt());
        link.unplug(QStringLiteral("Input/output error"));
        for (int i = 0; i < 5; ++i)
            pumpEvents();

        ASSERT_EQ(messages.size(), 1u);
        const QString &text = messages[0].text;
        EXPECT_TRUE(text.contains("Input/output error"));
        // Both sides are truth values: the warning has to appear for CAT and be absent for RTS.
        EXPECT_EQ(text.contains("may still be transmitting"), QLatin1String(line) == QLatin1String("CAT"))
            << text.toStdString();
        EXPECT_EQ(text.contains("Release it at the transceiver"), QLatin1String(line) == QLatin1String("CAT"));
        EXPECT_FALSE(r.catPort->portOpen());
        // Without this the next pass would find the device still gone when it switches CAT on.
        link.restoreDevice(r.catPort->devicePath());
    }
}

TEST_F(CatLink, AWriteThatFailsMidPollSwitchesCatOffOnce)
{
    Root &r = rootWithCatOn();
    link.sim().setFrequency(7050000);
    // The poll breaks off at its write, so the 7.050 MHz set above never reaches DISPLAY1, which
    // keeps 145.500.000.
    link.failOnWrite(1);
    r.radio->poll();
    settle(50);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_FALSE(r.catPort->portOpen());
    EXPECT_EQ(r.DISPLAY1->text(), "145.500.000");
}

TEST_F(CatLink, WaitDelayReadsTheMetersWhileItWaits)
{
    Root &r = rootWithCatOn();
    link.sim().setRxStatus(0x13);
    bool over = false;
    // WaitDelay() does not block until the end of the wait: it returns first and calls the
    // function later, while the events run.
    r.WaitDelay(0.01, &r, [&over] { over = true; });
    EXPECT_FALSE(over) << "the wait goes on by the clock";
    settle(100);
    EXPECT_TRUE(over);
    // Lower limits only, because the number of meter reads in the waiting time depends on how the
    // timers fall.
    EXPECT_GE(link.sim().countOpcode(0xF7), 2);
    EXPECT_GE(link.sim().countOpcode(0xE7), 1);
    EXPECT_EQ(r.digsmeter->text(), "S-METER: S 9.0");
}

}  // namespace
}  // namespace pelorin::test
