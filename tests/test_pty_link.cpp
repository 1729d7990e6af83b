// End to end over a real pseudo-terminal: the main window's CAT port on the serial device layer,
// the FT-847 simulator program at the other end.
#include "tests/Fixture.h"

#include "clone/CloneWindows.h"
#include "mainwindow/ButtonBar.h"
#include "satellite/DopplerTracker.h"

#include <functional>
#include <QThread>

#include <QElapsedTimer>
#include <QProcess>
#include <QStatusBar>

namespace pelorin::test {
namespace {

class PtyLink : public RootFixture {
protected:
    void SetUp() override
    {
        RootFixture::SetUp();
        CommPort::setBackendFactory({});  // the real serial layer
        sim.start(QStringLiteral(FT847SIM_PATH),
                  {QStringLiteral("--freq"), QStringLiteral("14200000"), QStringLiteral("--mode"),
                   QStringLiteral("USB"), QStringLiteral("--rx-status"), QStringLiteral("0x13")});
        ASSERT_TRUE(sim.waitForReadyRead(kEventWaitMs));
        const QString line = QString::fromLatin1(sim.readLine()).trimmed();
        ASSERT_TRUE(line.startsWith("PTY ")) << line.toStdString();
        CommPort::setDevicePathFor(1, line.mid(4));
    }
    void TearDown() override
    {
        root.reset();
        sim.write("quit\n");
        if (!sim.waitForFinished(2000))
            sim.kill();
        RootFixture::TearDown();
    }
    QString command(const QByteArray &line)
    {
        sim.write(line + '\n');
        sim.waitForReadyRead(kEventWaitMs);
        return QString::fromLatin1(sim.readLine()).trimmed();
    }
    QProcess sim;
};

TEST_F(PtyLink, CatOnPollsTheRadioOverTheDevice)
{
    Root &r = makeRoot();
    r.catPort->setSettings(QStringLiteral("57600,n,8,1"));
    r.OpenSer_Click();
    ASSERT_TRUE(r.CatLinkUp) << (messages.empty() ? "" : messages[0].text.toStdString());
    pollTimerOf(r).stop();
    // The reply's wait ends when the reply is in: as long as any event on a loaded machine.
    ROOT().radio->PacingLimit = QString::number(kEventWaitMs);

    r.radio->poll();
    EXPECT_EQ(r.DISPLAY1->text(), "14.200.000");
    EXPECT_FALSE(r.usb1pic->isHidden());
    EXPECT_EQ(r.digsmeter->text(), "S-METER: S 9.0");
    EXPECT_FALSE(r.BUSYpic1->isHidden());

    // The radio moves; the next tick follows.
    EXPECT_EQ(command("freq 7050000"), "OK");
    r.radio->poll();
    EXPECT_EQ(r.DISPLAY1->text(), "7.050.000");

    r.CloseSer_Click();
    EXPECT_EQ(command("last"), "LAST 00 00 00 00 80");
}

TEST_F(PtyLink, APortInUseIsSaidToBeInUseNotAPermissionError)
{
    Root &r = makeRoot();
    r.OpenSer_Click();
    ASSERT_TRUE(r.CatLinkUp);
    pollTimerOf(r).stop();
    CommPort second;
    second.setCommPort(1);
    if (second.setPortOpen(true)) {
        second.setPortOpen(false);
        r.CloseSer_Click();
        GTEST_SKIP() << "the serial layer takes no device lock on this machine";
    }
    EXPECT_TRUE(second.lastError().contains(QLatin1String("in use"))) << second.lastError().toStdString();
    EXPECT_FALSE(second.lastError().contains(QLatin1String("Permission"))) << second.lastError().toStdString();
    r.CloseSer_Click();
}

// The radio answers late over the device: the program's own waits run on the test's clock, the
// line and the radio on real time.
class PtyLateRadio : public PtyLink {
protected:
    Root &catOn(int pacing)
    {
        Root &r = makeRoot();
        r.catPort->setSettings(QStringLiteral("57600,n,8,1"));
        r.OpenSer_Click();
        EXPECT_TRUE(r.CatLinkUp) << (messages.empty() ? "" : messages[0].text.toStdString());
        pollTimerOf(r).stop();
        ROOT().radio->PacingLimit = QString::number(pacing);
        return r;
    }
};

TEST_F(PtyLateRadio, AModeClickDuringTheWaitRunsAfterTheExchangeAndStays)
{
    // The first tick waits as long as any event on a loaded machine for the simulator's reply (the
    // wait ends when it is in); the ticks with late replies wait at most 250 ms.
    Root &r = catOn(kEventWaitMs);
    r.radio->poll();
    ASSERT_EQ(r.DISPLAY1->text(), "14.200.000");
    ROOT().radio->PacingLimit = QStringLiteral("250");
    ASSERT_EQ(command("late 10"), "OK");
    const std::uint8_t clicks[] = {0x00, 0x02, 0x04, 0x08, 0x01, 0x03, 0x84, 0x00, 0x88, 0x01};
    for (std::uint8_t mode : clicks) {
        SCOPED_TRACE(int(mode));
        // The click comes while the reply is awaited; it runs once the tick is over, and the reply
        // taken before it never undoes it.
        QTimer::singleShot(0, &r, [&r, mode] { r.modeButton_Click(0, mode); });
        r.radio->poll();
        pumpEvents();
        r.radio->poll();
        EXPECT_EQ(command("mode"), QStringLiteral("MODE %1").arg(mode, 2, 16, QLatin1Char('0')).toUpper());
    }
}

TEST_F(PtyLateRadio, LateRepliesAreNeverReadAsStatusBytes)
{
    // Replies come 300 ms late, so each arrives during a later request's wait; the status bytes
    // of this quiet radio are 80 for both requests. A frequency reply (14 20 00 00 01) taken as a
    // status would show "transmitting", "busy" or an S-meter reading.
    Root &r = catOn(3);
    ASSERT_EQ(command("txidle 80"), "OK");
    ASSERT_EQ(command("rx 80"), "OK");
    ASSERT_EQ(command("late 300"), "OK");
    QElapsedTimer real;
    real.start();
    int ticks = 0;
    while (real.elapsed() < 1500) {
        r.radio->poll();
        ++ticks;
        ASSERT_TRUE(r.TXPIC1->isHidden()) << "tick " << ticks;
        ASSERT_TRUE(r.BUSYpic1->isHidden()) << "tick " << ticks;
        ASSERT_EQ(r.digsmeter->text(), "S-METER: S 0.0") << "tick " << ticks;
        ASSERT_TRUE(r.smeter->text().isEmpty()) << "tick " << ticks;
    }
    // Replies that do match their request's length are the radio's own frequency, late.
    EXPECT_EQ(r.DISPLAY1->text(), "14.200.000");
    EXPECT_EQ(command("late 0"), "OK");
}

TEST_F(PtyLateRadio, ASilentRadioIsMarkedAndComesBack)
{
    // A tick that expects the answer waits long for it (a wait ends when the reply is in, so this
    // costs nothing on a quick machine); the silent ticks give up after 20 passes.
    Root &r = catOn(kEventWaitMs);
    r.radio->poll();
    ASSERT_EQ(r.DISPLAY1->text(), "14.200.000");
    auto *noAnswer = [&r] { return r.Status2->findChild<QLabel *>(QStringLiteral("NoAnswer")); }();
    EXPECT_EQ(noAnswer, nullptr);
    ASSERT_EQ(command("silent 1"), "OK");
    ROOT().radio->PacingLimit = QStringLiteral("20");
    for (int tick = 0; tick < 3; ++tick)
        r.radio->poll();
    noAnswer = r.Status2->findChild<QLabel *>(QStringLiteral("NoAnswer"));
    ASSERT_NE(noAnswer, nullptr);
    EXPECT_FALSE(noAnswer->isHidden());
    EXPECT_FALSE(r.DISPLAY1->isEnabled());
    EXPECT_FALSE(r.catpic1->isEnabled());
    ASSERT_EQ(command("silent 0"), "OK");
    ASSERT_EQ(command("freq 7050000"), "OK");
    ROOT().radio->PacingLimit = QString::number(kEventWaitMs);
    clock.advance(Radio::kOwedQuietMs);  // the owed answer of the silent tick is given up
    r.radio->poll();
    EXPECT_TRUE(noAnswer->isHidden());
    EXPECT_TRUE(r.DISPLAY1->isEnabled());
    EXPECT_EQ(r.DISPLAY1->text(), "7.050.000");
}

// The satellite tracking against the simulator program, which logs every frame that reaches the device:
// CAT OFF and CLONE end the tracking, nothing follows the CAT OFF frame, and CAT ON afterwards does not
// bring the retuning back.
class PtyDoppler : public RootFixture {
protected:
    void SetUp() override
    {
        RootFixture::SetUp();
        ASSERT_TRUE(logDir.isValid());
        logPath = logDir.filePath(QStringLiteral("frames.log"));
        CommPort::setBackendFactory({});  // the real serial layer
        sim.start(QStringLiteral(FT847SIM_PATH), {QStringLiteral("--log"), logPath});
        ASSERT_TRUE(sim.waitForReadyRead(kEventWaitMs));
        const QString line = QString::fromLatin1(sim.readLine()).trimmed();
        ASSERT_TRUE(line.startsWith("PTY ")) << line.toStdString();
        CommPort::setDevicePathFor(1, line.mid(4));
    }
    void TearDown() override
    {
        DopplerTracker::instance().exit();
        clone::unloadCloneEditor();
        root.reset();
        sim.write("quit\n");
        if (!sim.waitForFinished(2000))
            sim.kill();
        RootFixture::TearDown();
    }
    // Virtual time for the program, events processed as they come.
    void run(int ms)
    {
        for (int t = 0; t < ms; t += 5) {
            clock.advance(5);
            pumpEvents();
        }
    }
    // The frames the simulator logged, once the device has carried everything written (the count
    // stays still for a moment; a few seconds at most).
    QStringList loggedFrames()
    {
        QString before;
        for (int i = 0; i < 100; ++i) {
            QThread::msleep(30);
            QFile f(logPath);
            const QString now = f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
            if (i > 2 && now == before)
                break;
            before = now;
        }
        QStringList frames;
        for (const QString &l : before.split(u'\n', Qt::SkipEmptyParts))
            frames << l.section(u' ', 1, 5);  // after the time: the five bytes
        return frames;
    }
    Root &tracking()
    {
        Root &r = makeRoot();
        r.catPort->setSettings(QStringLiteral("57600,n,8,1"));
        r.OpenSer_Click();
        EXPECT_TRUE(r.CatLinkUp);
        pollTimerOf(r).stop();
        DopplerTracker &tracker = DopplerTracker::instance();
        tracker.setNumberFormat(DopplerTracker::NumberFormat::Point);
        showFrequency(r, 0, QStringLiteral("145.900.000"));
        tracker.setBox(DopplerTracker::Text1, QStringLiteral("AO-40 AZ:123.4 EL:45.6 RR:-1.234"));
        tracker.set();
        tracker.setCorrection(true);
        tracker.setRetuning(true);
        run(2500);
        return r;
    }
    static int tunesIn(const QStringList &frames)
    {
        int n = 0;
        for (const QString &f : frames)
            n += f.endsWith(QLatin1String(" 01"));
        return n;
    }

    QTemporaryDir logDir;
    QString logPath;
    QProcess sim;
};

TEST_F(PtyDoppler, NoFrameReachesTheRadioAfterCatOffAndCatOnDoesNotBringTheTrackingBack)
{
    struct Way {
        const char *name;
        std::function<void(Root &)> take;
    };
    const Way ways[] = {
        {"CAT OFF", [](Root &r) { r.OpenSer->click(); }},
        {"CLONE", [](Root &r) { r.buttonBar->cmd1_Click(2); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        // The log grows for the whole run: each way reads what came after its start.
        const qsizetype start = loggedFrames().size();
        root.reset();
        Root &r = tracking();
        // The simulator logs what the line carried a moment later (longer on a busy machine).
        const auto loggedUntil = [&](const std::function<bool(const QStringList &)> &done) {
            QStringList frames = loggedFrames().mid(start);
            for (int i = 0; i < 50 && !done(frames); ++i)
                frames = loggedFrames().mid(start);
            return frames;
        };
        ASSERT_GE(tunesIn(loggedUntil([](const QStringList &f) { return tunesIn(f) >= 2; })), 2)
            << "the tracking retunes VFO1";

        way.take(r);
        run(5000);
        loggedUntil([](const QStringList &f) { return f.contains(QStringLiteral("00 00 00 00 80")); });
        const QStringList frames = loggedFrames().mid(start);
        ASSERT_FALSE(frames.isEmpty());
        EXPECT_EQ(frames.last(), QStringLiteral("00 00 00 00 80")) << "nothing after CAT OFF";
        EXPECT_EQ(DopplerTracker::instance().tracking(), DopplerTracker::Tracking::Stopped);
        EXPECT_FALSE(DopplerTracker::instance().correctionOn());
        EXPECT_FALSE(DopplerTracker::instance().retuning());

        // The editor closed by its close box, CAT ON: the user's own tuning stays.
        clone::unloadCloneEditor();
        const qsizetype before = start + frames.size();
        r.OpenSer_Click();
        ASSERT_TRUE(r.CatLinkUp);
        pollTimerOf(r).stop();
        run(3000);
        EXPECT_EQ(tunesIn(loggedFrames().mid(before)), 0) << "no retune after CAT ON";
        r.CloseSer_Click();
    }
}

}  // namespace
}  // namespace pelorin::test
