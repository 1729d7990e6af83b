// The rotors: the EasyComm command and its cadence on the rotor port, and the ARS rotor over its DDE
// link (on a private bus with a scripted rotor program): connect, reads, status texts, the one command
// queue, manual turns with the direction correction, and the satellite feed.
#include "tests/Fixture.h"
#include "tests/test_dde_peer.h"

#include "satellite/ArsRotor.h"
#include "satellite/DopplerTracker.h"
#include "satellite/EasyCommRotor.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace pelorin::test {
namespace {

// Fixture for the EasyComm tests: what the rotor writes to its port lands in line, one entry per
// write, and each message box is recorded and answered with Ok so that no dialog blocks a test.
class RotorEasyComm : public RadioFixture {
protected:
    void SetUp() override
    {
        RadioFixture::SetUp();
        // EasyCommRotor takes its range from these two flags of the ArsRotor singleton, so they
        // are set here: a wide range left on by another test would change the numbers sent.
        ArsRotor::instance().setWideAzimuth(false);
        ArsRotor::instance().setWideElevation(false);
        rotor.port().setCommPort(2);
        rotor.port().setSettings(QStringLiteral("4800,n,8,1"));
        ASSERT_TRUE(rotor.port().setPortOpen(true));
        // The tap reports both directions. Keeping the writes apart, not joined into one buffer,
        // lets the tests see that azimuth and elevation go out as two separate commands.
        rotor.port().setTap([this](bool out, const QByteArray &bytes) {
            if (out)
                line << bytes;
        });
        setMessageHandler([this](const MessageRecord &m) {
            messages.push_back(m);
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        // The handler captures this fixture, so it is taken out before the fixture is destroyed.
        setMessageHandler({});
        rotor.port().setPortOpen(false);
        RadioFixture::TearDown();
    }
    // This is the fixture's own object, not EasyCommRotor::instance(), which the tracker switches
    // on in RotorOutputIsRefusedWhileNoRotorPortIsOn.
    EasyCommRotor rotor;
    QList<QByteArray> line;
    QList<MessageRecord> messages;
};

TEST_F(RotorEasyComm, TheCommandGoesAtTicks1And250And251)
{
    rotor.setFollowing(true);
    QList<int> sentAt;
    for (int tick = 1; tick <= 260; ++tick) {
        // The size before the call tells whether this tick sent anything, and mid(before) then
        // picks out just this tick's writes.
        const qsizetype before = line.size();
        rotor.trackingTick(QStringLiteral("123.4 "), QStringLiteral("45.6 "));
        if (line.size() != before) {
            EXPECT_EQ(line.mid(before), (QList<QByteArray>{"AZ123.4 ", "EL45.6 "})) << "tick " << tick;
            sentAt << tick;
        }
    }
    // The two sends in a row at 250 and 251 are expected. Running on to 260 also shows that 252 to
    // 260 stay silent again.
    EXPECT_EQ(sentAt, (QList<int>{1, 250, 251}));

    // Closed port or output off: nothing, and the count stays.
    const int count = rotor.tickCount();
    // The two conditions are tried one at a time: first output off with the port open, then output
    // on with the port closed. The single comparison at the end also shows that neither stop() nor
    // setFollowing(true) resets the count.
    rotor.stop();
    rotor.trackingTick(QStringLiteral("1"), QStringLiteral("2"));
    rotor.setFollowing(true);
    rotor.port().setPortOpen(false);
    rotor.trackingTick(QStringLiteral("1"), QStringLiteral("2"));
    EXPECT_EQ(rotor.tickCount(), count);
}

// The rotor is sent the number that was checked, written by the program with the blank that ends
// each text, and kept within the range chosen in the ARS window; a text that is not one number sends
// nothing.
TEST_F(RotorEasyComm, TheCheckedValueGoesOutWithinTheChosenRange)
{
    // An empty sent list means that the pair is refused: send() must return false and write
    // nothing.
    struct Case {
        const char *azimuth, *elevation;
        bool wideAz, wideEl;
        QList<QByteArray> sent;
    };
    // In the narrow range the azimuth is wrapped and the elevation is clamped: 400 becomes 400 -
    // 360 = 40, -10 becomes 350, and an elevation of 150 is held at 90. The wide range lets 400
    // and 150 through and holds 999 at 450 and 200 at 180. The number is written afresh with one
    // decimal, so " 3e2" leaves as 300.0. One bad text stops both axes: "120" is valid, yet with
    // "-5 deg" nothing goes.
    const Case cases[] = {
        {"123.4", "45.6", false, false, {"AZ123.4 ", "EL45.6 "}},
        {"300.0 ", "45.0 ", false, false, {"AZ300.0 ", "EL45.0 "}},
        {" 3e2", "30", false, false, {"AZ300.0 ", "EL30.0 "}},
        {"400.0", "-10.0", false, false, {"AZ40.0 ", "EL0.0 "}},
        {"400.0", "150", true, true, {"AZ400.0 ", "EL150.0 "}},
        {"450", "150", false, false, {"AZ90.0 ", "EL90.0 "}},
        {"-10", "95", false, true, {"AZ350.0 ", "EL95.0 "}},
        {"999", "200", true, true, {"AZ450.0 ", "EL180.0 "}},
        {"", "30", false, false, {}},
        {"north", "30", false, false, {}},
        {"123abc456", "30", false, false, {}},
        {"12 3", "30", false, false, {}},
        {"12x3.4;\r\n", "30", false, false, {}},
        {"120", "-5 deg", false, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.azimuth);
        ArsRotor::instance().setWideAzimuth(c.wideAz);
        ArsRotor::instance().setWideElevation(c.wideEl);
        line.clear();
        EXPECT_EQ(rotor.send(QLatin1String(c.azimuth), QLatin1String(c.elevation)), !c.sent.isEmpty());
        EXPECT_EQ(line, c.sent);
    }
    // Back to the narrow range for the numeric entry point, which must write the same form as the
    // text one: 270 goes out as "AZ270.0 ".
    ArsRotor::instance().setWideAzimuth(false);
    ArsRotor::instance().setWideElevation(false);
    line.clear();
    EXPECT_TRUE(rotor.turnTo(270, 30));
    EXPECT_EQ(line, (QList<QByteArray>{"AZ270.0 ", "EL30.0 "}));
}

// A controller that talks back (an echo, position reports, a wrong baud rate's garbage) on a real
// pseudo-terminal: what arrives is taken off the line and nothing of it is kept, while the
// commands still go out.
TEST(RotorLine, BytesFromTheControllerAreNotKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SettingsStore::setFolder(dir.path());
    CommPort::setBackendFactory({});  // the real serial layer
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    // The slave side cannot be opened until the master has been granted and unlocked, so both
    // calls come before the port and the second descriptor open it.
    ASSERT_EQ(::unlockpt(master), 0);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // ptsname() returns a pointer to storage it may reuse, so the name is copied into a QByteArray
    // at once.
    const QByteArray slave = ::ptsname(master);
    CommPort::setDevicePathFor(2, QString::fromLocal8Bit(slave));
    // A second look at the line, never read: what still waits in the kernel for the port.
    const int look = ::open(slave.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(look, 0);
    // A failed ioctl gives -1, which cannot be mistaken for an empty line in the == 0 check below.
    const auto waiting = [look] {
        int n = 0;
        return ::ioctl(look, FIONREAD, &n) == 0 ? n : -1;
    };

    {
        // The inner block ends the rotor, and with it the port, before the test closes its two
        // descriptors.
        EasyCommRotor rotor;
        rotor.port().setCommPort(2);
        rotor.port().setSettings(QStringLiteral("9600,n,8,1"));
        ASSERT_TRUE(rotor.port().setPortOpen(true));

        // Every byte of the burst is the same, so after a partial write the next one can start at
        // the beginning of the buffer again; only the total in sent matters.
        const QByteArray burst(64 * 1024, '\x5a');
        qint64 sent = 0;
        const qint64 total = 16 * burst.size();  // 1 MiB
        ASSERT_TRUE(pumpEventsUntil(
            [&] {
                while (sent < total) {
                    const ssize_t n =
                        ::write(master, burst.constData(), size_t(std::min<qint64>(burst.size(), total - sent)));
                    // The master is non-blocking, so a full line returns -1 instead of halting the
                    // test. Leaving the predicate lets the event loop run, the port drains the
                    // line, and the next call goes on from sent.
                    if (n <= 0)
                        return false;  // the line is full: the port takes it off first
                    sent += n;
                }
                // Having written the whole MiB is not enough: bytes may still wait in the kernel,
                // and the checks below would then look at the port too early.
                return waiting() == 0;
            },
            20000));
        // With the line empty, the bytes have been read. Both views of the input buffer must be
        // empty too, which shows they were dropped and not stored.
        EXPECT_EQ(rotor.port().inBufferCount(), 0);
        EXPECT_TRUE(rotor.port().input().isEmpty());

        ASSERT_TRUE(rotor.turnTo(180, 10));
        QByteArray got;
        ASSERT_TRUE(pumpEventsUntil(
            [&] {
                char buf[64];
                // Reads whatever has arrived until the non-blocking read finds no more. The two
                // commands may come in several pieces, so the predicate waits for the full length:
                // 8 bytes of "AZ180.0 " and 7 of "EL10.0 " make 15.
                for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
                    got.append(buf, n);
                return got.size() >= 15;
            },
            kEventWaitMs));
        EXPECT_EQ(got, QByteArray("AZ180.0 EL10.0 ")) << "the two commands never run together";
        rotor.port().setPortOpen(false);
    }
    ::close(look);
    ::close(master);
}

TEST_F(RotorEasyComm, RotorOutputIsRefusedWhileNoRotorPortIsOn)
{
    // The setting is stored as text, with "0" for no rotor port. The tracker must look at it when
    // following is switched on, since the same tracker object accepts the second request after the
    // value has changed to "1".
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("Serial"), QStringLiteral("easycomm"),
                        QStringLiteral("0"));
    DopplerTracker tracker;
    tracker.setRotorFollowing(true);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].title, QStringLiteral("FT847-Vantorel EasyComm serial port not found !"));
    EXPECT_FALSE(EasyCommRotor::instance().following());
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("Serial"), QStringLiteral("easycomm"),
                        QStringLiteral("1"));
    tracker.setRotorFollowing(true);
    EXPECT_TRUE(EasyCommRotor::instance().following());
    EXPECT_EQ(messages.size(), 1);
    // The singleton outlives this test, so its output is switched off again.
    EasyCommRotor::instance().stop();
}

// The ARS rotor program: answers each read with the reply set for its prefix.
class RotorArs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp leaves out the test body, but TearDown still runs. The rotor pointer is
        // then null, which reset() accepts.
        if (!bus.up)
            GTEST_SKIP() << "no dbus-daemon";
        ASSERT_TRUE(m_dir.isValid());
        SettingsStore::setFolder(m_dir.path() + QStringLiteral("/config"));
        setMessageHandler([this](const MessageRecord &m) {
            messages.push_back(m);
            return QMessageBox::Ok;
        });
        program = std::make_unique<ScriptedPeer>(bus.address, QStringLiteral("ARSWIN"), QStringLiteral("RCI"));
        ASSERT_TRUE(program->registered);
        // The reply is looked up by the exact poke text at the moment of the poke, so a test can
        // change or erase an entry at any time. A text without an entry, such as GA:150, gets no
        // reply. Replies go back on the AZIMUTH item whichever command asked for them.
        program->onPoke = [this](const QString &, const QString &text) {
            const auto it = replies.find(text);
            if (it != replies.end())
                program->advise(QStringLiteral("AZIMUTH"), it->second);
        };
        rotor = std::make_unique<ArsRotor>();
    }
    void TearDown() override
    {
        // The rotor goes first, while the program, the bus and the clock still exist. The tracker
        // is a singleton that the feed tests fill in, so it is closed and hidden for the next
        // test.
        rotor.reset();
        DopplerTracker::instance().exit();
        DopplerTracker::instance().setViewShown(false);
        setMessageHandler({});
    }

    // Connects: the azimuth read, the connect's pause on the clock, the other reads.
    void connectRotor()
    {
        rotor->connectRotor();
        // The pause follows the azimuth reply, which arrives in real time over the bus. The
        // virtual clock must not be advanced before that reply is in.
        ASSERT_TRUE(waitFor([&] { return !rotor->reply(ArsRotor::AzimuthReply).isEmpty(); }));
        clock.advance(ArsRotor::kConnectPauseMs);
        ASSERT_TRUE(waitFor([&] { return rotor->connected(); }));
        // Drops the reads made by the connect, so that a test sees just the pokes it causes
        // itself.
        program->pokes.clear();
    }
    // Lets the queue run dry.
    void settle()
    {
        // The clock is not moved here, so this suits commands that finish without running into
        // their reply timeout. The result is not checked; a queue that stays full shows in the
        // test's own expectations.
        waitFor([&] { return rotor->queued() == 0; });
    }

    // Members are destroyed in reverse order, so the clock and the bus are declared before the
    // program and the rotor that depend on them.
    VirtualClock clock;
    PrivateBus bus;
    QTemporaryDir m_dir;
    QList<MessageRecord> messages;
    std::unique_ptr<ScriptedPeer> program;
    // The starting position is azimuth 123 and elevation 45. Several tests rely on 123 still being
    // the slider position after a reading that was refused.
    std::map<QString, QString> replies{{QStringLiteral("RA:"), QStringLiteral("RA:123")},
                                       {QStringLiteral("RE:"), QStringLiteral("RE:45")},
                                       {QStringLiteral("DA:"), QStringLiteral("DA:0123")},
                                       {QStringLiteral("DE:"), QStringLiteral("DE:0045")},
                                       {QStringLiteral("ST:"), QStringLiteral("ST:0")}};
    std::unique_ptr<ArsRotor> rotor;
};

TEST_F(RotorArs, ConnectReadsTheRotorAndMarksTheCaption)
{
    EXPECT_EQ(rotor->caption(), QStringLiteral("ARS rotor interface 1.02 (not connected)"));
    rotor->connectRotor();
    ASSERT_TRUE(waitFor([&] { return rotor->reply(ArsRotor::AzimuthReply) == QStringLiteral("RA:123"); }));
    // The connect pauses on the clock before it reads the elevation; nothing else goes meanwhile.
    clock.advance(ArsRotor::kConnectPauseMs - 1);
    // The predicate is always false, so this simply runs the event loop for 20 ms of real time and
    // gives an unwanted poke the chance to show up. The virtual clock stands one millisecond short
    // of the pause.
    pumpEventsUntil([] { return false; }, 20);
    EXPECT_EQ(program->pokedTexts(), QStringList{QStringLiteral("RA:")});
    clock.advance(1);
    ASSERT_TRUE(waitFor([&] { return rotor->connected(); }));
    // One advise link carries the replies to all five reads.
    EXPECT_EQ(program->advised, QStringList{QStringLiteral("AZIMUTH")});
    EXPECT_EQ(program->pokedTexts(), QStringLiteral("RA: RE: DA: DE: ST:").split(u' '));
    EXPECT_EQ(rotor->caption(), QStringLiteral("ARS rotator interface 1.02 (Connected to ARS-DDE-interface)"));
    EXPECT_TRUE(rotor->caption().endsWith(ArsRotor::connectedSuffix()));
    EXPECT_EQ(rotor->reply(ArsRotor::AzimuthReply), QStringLiteral("RA:123"));
    EXPECT_EQ(rotor->reply(ArsRotor::DigitalElevationReply), QStringLiteral("DE:0045"));
    // The status read during the connect keeps the bare reply. A later readStatus() adds the text,
    // as in "ST:0 - All relays stopped".
    EXPECT_EQ(rotor->reply(ArsRotor::StatusReply), QStringLiteral("ST:0")) << "as received after connect";
    EXPECT_EQ(rotor->sliderAzimuth(), 123);
    EXPECT_EQ(rotor->sliderElevation(), 45);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(RotorArs, ConnectWithoutTheProgramShowsTheMessageOnce)
{
    // The program leaves the bus before the connect, so there is nothing to link to.
    program.reset();
    rotor->connectRotor();
    ASSERT_TRUE(waitFor([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages[0].title, QStringLiteral("FT847-Vantorel - DDE Error..."));
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral(
        "': Could not find ARS rotor interface program ! Please make sure, the ARS rotor program is configured "
        "correctly and is running !")));
    EXPECT_FALSE(rotor->connected());
    EXPECT_EQ(rotor->caption(), QStringLiteral("ARS rotor interface 1.02 (not connected)"));
    // Commands to a vanished program: one message, not one per command.
    rotor->turnAzimuth(10);
    rotor->turnAzimuth(20);
    // The queue must still empty without a link. Waiting for that makes sure both turns have been
    // dealt with before the messages are counted.
    waitFor([&] { return rotor->queued() == 0; });
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(RotorArs, StatusRepliesShowTheirTextAndUnknownOnesChangeNothing)
{
    connectRotor();
    // The order of the cases matters. ST:3 has no text and st:0 is in the wrong case, so both must
    // leave the text and colour of the ST:2 before them.
    const struct {
        const char *reply, *shown;
        QColor colour;
    } cases[] = {
        {"ST:2", "ST:2 - Left relay is active", QColor(0, 128, 0)},
        {"ST:3", "ST:2 - Left relay is active", QColor(0, 128, 0)},
        {"st:0", "ST:2 - Left relay is active", QColor(0, 128, 0)},
        {"ST:52", "ST:52 - Down and right relay is active", QColor(0, 128, 0)},
        {"ST:0", "ST:0 - All relays stopped", QColor(Qt::black)},
    };
    for (const auto &c : cases) {
        replies[QStringLiteral("ST:")] = QLatin1String(c.reply);
        // The pokes are not cleared between the cases, so the new one is recognised by the growing
        // count.
        const qsizetype sent = program->pokes.size();
        rotor->readStatus();
        ASSERT_TRUE(waitFor([&] { return program->pokes.size() > sent; }));
        // The poke's and the reply's way back: the reply's wait starts once the poke is taken.
        ASSERT_TRUE(waitFor([&] { return rotor->queued() == 0 || rotor->pokeTaken(); }));
        // Gives the reply real time to arrive before the clock moves. Otherwise the wait could run
        // out first and a good reply would be lost.
        pumpEventsUntil([] { return false; }, 20);
        clock.advance(ArsRotor::kReplyMs);  // a reply not taken ends with the wait
        ASSERT_EQ(rotor->queued(), 0) << c.reply;
        EXPECT_EQ(rotor->reply(ArsRotor::StatusReply), QLatin1String(c.shown)) << c.reply;
        EXPECT_EQ(rotor->statusColour(), c.colour) << c.reply;
    }
}

TEST_F(RotorArs, AReplyOfAnotherCommandIsNotTaken)
{
    connectRotor();
    // The azimuth read is answered with an elevation reply. It must neither end the wait nor be
    // stored, so the queued RE: stays back until the timeout.
    replies[QStringLiteral("RA:")] = QStringLiteral("RE:77");
    rotor->readAzimuth();
    rotor->readElevation();
    waitFor([&] { return program->pokes.size() == 1; });
    pumpEventsUntil([] { return false; }, 50);
    EXPECT_EQ(program->pokes.size(), 1) << "one request outstanding";
    EXPECT_EQ(rotor->reply(ArsRotor::AzimuthReply), QStringLiteral("RA:123"));
    EXPECT_EQ(rotor->sliderAzimuth(), 123);
    clock.advance(ArsRotor::kReplyMs);  // the wait ends without a reply: the next command goes
    ASSERT_TRUE(waitFor([&] { return rotor->queued() == 0; }));
    EXPECT_EQ(program->pokedTexts(), (QStringList{QStringLiteral("RA:"), QStringLiteral("RE:")}));
    // The value comes from the rotor's own RE: read; the 77 that arrived during the azimuth read
    // has left no trace.
    EXPECT_EQ(rotor->reply(ArsRotor::ElevationReply), QStringLiteral("RE:45"));
}

TEST_F(RotorArs, ASliderTurnIsCorrectedByTheSideTheRotorStandsOn)
{
    connectRotor();
    rotor->setCorrection(true);
    rotor->setOffsetText(ArsRotor::AzCw, QStringLiteral("5"));
    rotor->setOffsetText(ArsRotor::AzCcw, QStringLiteral("3"));
    rotor->setFeed(true);
    // The slider asks for 150 each time. From 100 the target lies above, so the CW offset is
    // added: 150 + 5 = 155. From 200 it lies below, so the CCW offset is taken off: 150 - 3 = 147.
    // From 150 there is no side and no offset.
    const struct {
        const char *reading;
        const char *sent;
    } cases[] = {{"RA:100", "GA:155"}, {"RA:200", "GA:147"}, {"RA:150", "GA:150"}};
    for (const auto &c : cases) {
        replies[QStringLiteral("RA:")] = QLatin1String(c.reading);
        program->pokes.clear();
        rotor->azimuthSliderReleased(150);
        settle();
        // The RA: before each turn is needed because the side is judged from a fresh reading, not
        // from the last one stored.
        EXPECT_EQ(program->pokedTexts(), (QStringList{QStringLiteral("RA:"), QLatin1String(c.sent)})) << c.reading;
    }
    EXPECT_FALSE(rotor->feedOn()) << "a manual turn stops the feed";
    EXPECT_EQ(rotor->feedColour(), QColor(192, 0, 0));
    // Remote and TX window turns go uncorrected.
    program->pokes.clear();
    // Correction is still switched on here. That no RE: goes before the GE: shows this path does
    // not use it.
    rotor->turnElevation(30);
    settle();
    EXPECT_EQ(program->pokedTexts(), QStringList{QStringLiteral("GE:30")});
    EXPECT_EQ(rotor->sliderElevation(), 30);
}

TEST_F(RotorArs, TheFeedSendsEachChangedAxisOnceClamped)
{
    connectRotor();
    DopplerTracker &tracker = DopplerTracker::instance();
    tracker.setViewShown(true);
    tracker.setBox(DopplerTracker::Azimuth, QStringLiteral("123.4 "));
    tracker.setBox(DopplerTracker::Elevation, QStringLiteral("-5"));
    rotor->setFeed(true);
    EXPECT_EQ(rotor->feedLine(0), QStringLiteral("AZ: 123.4 "));

    // The feed works on the virtual clock, so one advance by kTimerMs gives it one turn to compare
    // the boxes with what it last sent.
    clock.advance(ArsRotor::kTimerMs);
    settle();
    // The trailing blank is gone from the azimuth, and the elevation of -5 is held at the horizon.
    EXPECT_EQ(program->pokedTexts(), (QStringList{QStringLiteral("GA:123.4"), QStringLiteral("GE:0")}));
    EXPECT_EQ(rotor->sliderAzimuth(), 123);

    program->pokes.clear();
    // The comparison is by value, so a box text that differs just in its digits must not cause a
    // new command.
    tracker.setBox(DopplerTracker::Azimuth, QStringLiteral("123.40"));
    clock.advance(ArsRotor::kTimerMs);
    settle();
    EXPECT_TRUE(program->pokes.isEmpty()) << "GE:-5 went once, as GE:0; 123.40 is 123.4";

    tracker.setBox(DopplerTracker::Azimuth, QString());
    clock.advance(ArsRotor::kTimerMs);
    settle();
    EXPECT_TRUE(program->pokes.isEmpty()) << "an empty box is no data";
    EXPECT_EQ(tracker.box(DopplerTracker::Azimuth), QString());

    tracker.setViewShown(false);
    // 200 is a valid new azimuth, so the hidden view is the one thing that can hold it back.
    tracker.setBox(DopplerTracker::Azimuth, QStringLiteral("200"));
    clock.advance(ArsRotor::kTimerMs);
    settle();
    EXPECT_TRUE(program->pokes.isEmpty()) << "the tracking window hidden: no feed";
}

TEST_F(RotorArs, TheFeedCorrectsFromTheReportedPosition)
{
    connectRotor();
    rotor->setCorrection(true);
    rotor->setOffsetText(ArsRotor::AzCw, QStringLiteral("3"));
    rotor->setOffsetText(ArsRotor::AzCcw, QStringLiteral("5"));
    rotor->setOffsetText(ArsRotor::ElCw, QStringLiteral("2,5"));
    replies[QStringLiteral("RA:")] = QStringLiteral("RA:200");
    replies[QStringLiteral("RE:")] = QStringLiteral("RE:10");
    DopplerTracker &tracker = DopplerTracker::instance();
    tracker.setViewShown(true);
    tracker.setBox(DopplerTracker::Azimuth, QStringLiteral("123.4"));
    tracker.setBox(DopplerTracker::Elevation, QStringLiteral("45.6"));
    rotor->setFeed(true);
    clock.advance(ArsRotor::kTimerMs);
    settle();
    // Each axis is read just before its own command. The azimuth 200 is above 123.4, so CCW
    // applies: 123.4 - 5 = 118.4. The elevation 10 is below 45.6, so CW applies, and the text
    // "2,5" counts as 2 because 45.6 + 2 = 47.6.
    EXPECT_EQ(program->pokedTexts(), QStringLiteral("RA: GA:118.4 RE: GE:47.6").split(u' '));
}

// The feed keeps every command inside the range chosen in the window (360 / 90 here), the corrected
// ones too: never GA:400, GA:450 or GE:150, never an elevation below the horizon.
TEST_F(RotorArs, TheFeedKeepsEveryCommandInsideTheChosenRange)
{
    connectRotor();
    rotor->setWideAzimuth(false);
    rotor->setWideElevation(false);
    DopplerTracker &tracker = DopplerTracker::instance();
    tracker.setViewShown(true);
    struct Case {
        const char *azimuth, *elevation;
        bool correction;
        QStringList pokes;
    };
    // The box value is brought into range first: 400 becomes 40 and 150 becomes 90. The corrected
    // value is then clamped, not wrapped: 359 + 5 = 364 is held at 360 instead of turning into 4,
    // and 89 + 5 = 94 is held at 90. Each case differs from the one before on both axes, so
    // neither is skipped as unchanged.
    const Case cases[] = {
        {"400", "150", false, {"GA:40", "GE:90"}},
        {"450", "-10", false, {"GA:90", "GE:0"}},
        // Corrected past the end: held at it (the rotor reports 0, so the CW offset is added).
        {"359", "89", true, {"RA:", "GA:360", "RE:", "GE:90"}},
    };
    // The offsets are set for all cases but take effect just in the last one, where correction is
    // on.
    rotor->setOffsetText(ArsRotor::AzCw, QStringLiteral("5"));
    rotor->setOffsetText(ArsRotor::ElCw, QStringLiteral("5"));
    replies[QStringLiteral("RA:")] = QStringLiteral("RA:0");
    replies[QStringLiteral("RE:")] = QStringLiteral("RE:0");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.azimuth);
        rotor->setCorrection(c.correction);
        tracker.setBox(DopplerTracker::Azimuth, QLatin1String(c.azimuth));
        tracker.setBox(DopplerTracker::Elevation, QLatin1String(c.elevation));
        rotor->setFeed(true);
        program->pokes.clear();
        clock.advance(ArsRotor::kTimerMs);
        settle();
        EXPECT_EQ(program->pokedTexts(), c.pokes);
    }
}

TEST_F(RotorArs, AFailedFeedPokeKeepsTheValueToSendAgain)
{
    connectRotor();
    DopplerTracker &tracker = DopplerTracker::instance();
    tracker.setViewShown(true);
    tracker.setBox(DopplerTracker::Azimuth, QStringLiteral("90"));
    tracker.setBox(DopplerTracker::Elevation, QStringLiteral("10"));
    rotor->setFeed(true);
    program->refusePokes = true;
    // The box values do not change between the ticks, so a further poke can come only from a value
    // that was not marked as sent.
    for (int i = 0; i < 3; ++i) {
        clock.advance(ArsRotor::kTimerMs);
        settle();
    }
    EXPECT_TRUE(messages.isEmpty()) << "the feed reports nothing";
    EXPECT_GE(program->pokes.size(), 3) << "sent again each second while it fails";
    program->refusePokes = false;
    program->pokes.clear();
    clock.advance(ArsRotor::kTimerMs);
    settle();
    // Both axes go once the program accepts pokes again. If a value counted as sent when it was
    // queued, nothing would go here.
    EXPECT_EQ(program->pokedTexts(), (QStringList{QStringLiteral("GA:90"), QStringLiteral("GE:10")}));
}

TEST_F(RotorArs, APositionBeyondSixteenBitsIsShownAndEndsTheReadWithTheMessage)
{
    connectRotor();
    // 99999 is beyond the signed 16-bit limit of 32767. The text is stored and shown as received,
    // but the conversion for the slider fails and ends the whole read.
    replies[QStringLiteral("RA:")] = QStringLiteral("RA:99999");
    rotor->readAll();  // DA, RA, then DE, RE, ST, which the failure drops
    settle();
    EXPECT_EQ(rotor->reply(ArsRotor::AzimuthReply), QStringLiteral("RA:99999"));
    EXPECT_EQ(rotor->sliderAzimuth(), 123) << "the slider keeps its position";
    EXPECT_EQ(program->pokedTexts(), (QStringList{QStringLiteral("DA:"), QStringLiteral("RA:")}));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].title, QStringLiteral("FT847-Vantorel - DDE Error..."));
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("Error '6': Could not find ARS rotor interface program")));

    // A corrected slider turn from such a reading sends nothing and leaves the feed on.
    program->pokes.clear();
    rotor->setCorrection(true);
    DopplerTracker::instance().setViewShown(true);
    rotor->setFeed(true);
    rotor->azimuthSliderReleased(150);
    // The clock is not advanced, so the feed itself sends nothing here. The feed is switched off
    // by a manual turn that really goes out, and this one stops at its azimuth reading.
    settle();
    EXPECT_EQ(program->pokedTexts(), QStringList{QStringLiteral("RA:")});
    EXPECT_TRUE(rotor->feedOn());
    EXPECT_EQ(messages.size(), 2);
}

TEST_F(RotorArs, AConnectWhoseAzimuthOverflowsStaysUnconnected)
{
    replies[QStringLiteral("RA:")] = QStringLiteral("RA:99999");
    rotor->connectRotor();
    ASSERT_TRUE(waitFor([&] { return !messages.isEmpty(); }));
    // Goes past the pause and one timer period as well, so that a connect wrongly carried on would
    // have had time to read the elevation.
    clock.advance(ArsRotor::kConnectPauseMs + ArsRotor::kTimerMs);
    pumpEventsUntil([] { return false; }, 20);
    EXPECT_FALSE(rotor->connected());
    EXPECT_EQ(program->pokedTexts(), QStringList{QStringLiteral("RA:")});
    EXPECT_EQ(rotor->sliderAzimuth(), 0);
}

TEST_F(RotorArs, ThePositionForASpecialMemoryIsReadWhenConnectedAndShown)
{
    // One entry per callback, so the size shows that each request is answered exactly once. The
    // callback writes into this local list, which is why every request is brought to its answer
    // before the test ends.
    std::vector<std::optional<ArsRotor::Position>> answers;
    auto ask = [&] { rotor->readPosition([&](std::optional<ArsRotor::Position> p) { answers.push_back(p); }); };
    ask();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0]) << "not connected: nothing, at once";

    connectRotor();
    ask();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[1]) << "connected but not shown: nothing";
    EXPECT_TRUE(program->pokes.isEmpty());

    rotor->setViewShown(true);
    replies[QStringLiteral("RA:")] = QStringLiteral("RA:123.5xyz");
    // The full text stays as the stored reply, while the position handed out is cut to the number.
    ask();
    ASSERT_TRUE(waitFor([&] { return answers.size() == 3; }));
    EXPECT_EQ(program->pokedTexts(), (QStringList{QStringLiteral("RA:"), QStringLiteral("RE:")}));
    ASSERT_TRUE(answers[2]);
    EXPECT_EQ(answers[2]->azimuth, QStringLiteral("123.5")) << "characters 4 to 8";
    EXPECT_EQ(answers[2]->elevation, QStringLiteral("45"));
    EXPECT_EQ(rotor->reply(ArsRotor::AzimuthReply), QStringLiteral("RA:123.5xyz"));

    // No answer to this request: nothing, never the older reading.
    replies.erase(QStringLiteral("RE:"));
    ask();
    // Two pokes of the previous request and the RA: and RE: of this one make four.
    ASSERT_TRUE(waitFor([&] { return program->pokes.size() == 4; }));
    ASSERT_TRUE(waitFor([&] { return rotor->pokeTaken(); }));  // its reply's wait has begun
    pumpEventsUntil([] { return false; }, 20);
    clock.advance(ArsRotor::kReplyMs);
    ASSERT_EQ(answers.size(), 4u);
    // The azimuth did arrive this time, but a position is given complete or not at all.
    EXPECT_FALSE(answers[3]);

    // A read that fails still answers, once.
    program->refusePokes = true;
    ask();
    ASSERT_TRUE(waitFor([&] { return !messages.isEmpty(); }));
    // No time passes here: a failed read is answered without waiting for kReplyMs to run out.
    clock.advance(0);
    EXPECT_EQ(answers.size(), 5u);
    EXPECT_FALSE(answers[4]);

    // Exit while a read waits for its reply: nothing, at once.
    program->refusePokes = false;
    replies[QStringLiteral("RE:")] = QStringLiteral("RE:45");
    rotor->exit();
    connectRotor();
    rotor->setViewShown(true);
    // The azimuth reply is removed only after the connect, which needs it. The request then hangs
    // on its first read.
    replies.erase(QStringLiteral("RA:"));
    ask();
    ASSERT_TRUE(waitFor([&] { return program->pokes.size() == 1; }));
    rotor->exit();
    clock.advance(0);
    // Leaving with a read outstanding must answer it with nothing; a caller waiting for the
    // callback would otherwise not hear back.
    ASSERT_EQ(answers.size(), 6u);
    EXPECT_FALSE(answers[5]);
    rotor->setViewShown(false);
}

}  // namespace
}  // namespace pelorin::test
