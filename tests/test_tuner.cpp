// The antenna tuner's tune cycle on the CAT port's handshake lines: the FM frame, the DTR start
// pulse, the DSR wait, the mode put back; the refusals, the time limits, the interrupt and the
// remote-control paths. Time runs on the virtual clock; the port double records lines and frames.
#include "accessories/Tuner.h"
#include "core/CatFrame.h"
#include "mainwindow/Root.h"
#include "modes/ModePart.h"
#include "platform/SoundOut.h"
#include "remote/Accessories.h"
#include "tests/Fixture.h"
#include "voice/DtmfSender.h"

#include <QScopeGuard>

namespace pelorin::test {
namespace {

using accessories::Tuner;

// Mode frames as a cycle sends them: the first byte is the mode (08 for FM, 01 for USB), the last
// is the opcode, 07 for the main VFO and 27 for the satellite transmit VFO. The tests compare
// whole frames, so a mode sent to the wrong VFO fails them.
const QByteArray kFm1 = bytes({0x08, 0, 0, 0, 0x07});
const QByteArray kUsb1 = bytes({0x01, 0, 0, 0, 0x07});
const QByteArray kFm2 = bytes({0x08, 0, 0, 0, 0x27});
// The blanks at both ends belong to the text, because the message is compared exactly.
const QString kRange = QStringLiteral(" Attention: Tuning is possible from 160m band to 6m band only! ");

class TunerTest : public RootFixture {
protected:
    void SetUp() override
    {
        RootFixture::SetUp();
        // Pulse widths are measured on the port's time stamps, and they come out exact only while
        // the port runs on the clock that the tests advance.
        link.setVirtualTime(true);
    }

    // CAT on (PTT by `ptt`), VFO1 at `vfo1` in USB, pacing 800 ms, DSR as given.
    Root &station(const QString &vfo1 = QStringLiteral("14.200.000"), bool dsr = false,
                  Radio::PttLine ptt = Radio::PttLine::Cat)
    {
        // Has to be set before rootWithCatOn() builds the window it applies to. The lambda holds
        // ptt by value because the fixture keeps it after this call has returned.
        radioSettings = [ptt](Radio &r) { r.setPttLine(ptt); };
        Root &r = rootWithCatOn();
        // One start, eight data and two stop bits make 11 bits a byte, so a five-byte frame takes
        // 55 / 4800 s, about 11.5 ms. The 11 ms bound between the FM frame and DTR in the first
        // test rests on this setting.
        r.catPort->setSettings(QStringLiteral("4800,n,8,2"));
        r.setTunerButtonShown(true);
        // This is the length of the DTR start pulse; the first test measures it as 800 ms.
        r.TunePacingMs = 800;
        showFrequency(r, 0, vfo1);
        // Gives the cycle a known mode to put back, which is why the tests expect a USB frame
        // after the FM frame.
        r.modes->USB1_Click(0);
        link.setDsr(dsr);
        // Turning CAT on and choosing USB have already used the port. Clearing here leaves the
        // records to what the test itself causes.
        link.clearRecords();
        // Looked up on each call, because tests that loop build a new window per case and the
        // tuner of the former window is gone with it.
        tuner = r.findChild<Tuner *>();
        EXPECT_NE(tuner, nullptr);
        return r;
    }

    // Time stamp of the first write equal to the frame, or -1 when no such write was recorded.
    qint64 nsOfWrite(const QByteArray &frame) const
    {
        for (const auto &w : link.writes())
            if (w.bytes == frame)
                return w.ns;
        return -1;
    }
    // Puts the handshake history into one string: D for DTR or R for RTS, then + for raised or -
    // for dropped. A start pulse reads "D+ D-", and a reset of the interface adds "R- R+".
    QString lines() const
    {
        QString out;
        for (const auto &c : link.lineChanges())
            out += QStringLiteral("%1%2 ").arg(QLatin1Char(c.line)).arg(c.on ? '+' : '-');
        return out.trimmed();
    }

    Tuner *tuner = nullptr;
};

// With DSR low there is nothing to wait for after the start pulse, so FM, 800 ms of DTR and the
// return to USB all fit into the 2000 ms.
TEST_F(TunerTest, OneTouchTuneSendsFmPulsesDtrAndPutsTheModeBack)
{
    Root &r = station();
    r.voice[2]->click();
    // The caption follows the cycle: TUNER ON when idle, TUNER OFF while it runs, TUNER INT during
    // the reset of the interface.
    EXPECT_EQ(r.voice[2]->text(), QStringLiteral("TUNER OFF"));
    EXPECT_FALSE(tuner->ready());
    // The poll is held for the length of the cycle and let go at its end. The exact list of two
    // frames below depends on no poll frame getting in between.
    EXPECT_TRUE(r.radio->pollHeld());
    clock.advance(2000);

    EXPECT_EQ(writes(), (QList<QByteArray>{kFm1, kUsb1}));
    EXPECT_EQ(lines(), QStringLiteral("D+ D-")) << "RTS untouched";
    const auto changes = link.lineChanges();
    // Fatal on purpose, as the next check indexes both changes.
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ((changes[1].ns - changes[0].ns) / 1'000'000, 800);
    // DTR rises only after the FM frame's last byte is on the wire (4800 baud: about 10 ms).
    EXPECT_GE(changes[0].ns - nsOfWrite(kFm1), 11'000'000);
    EXPECT_EQ(r.voice[2]->text(), QStringLiteral("TUNER ON"));
    EXPECT_TRUE(tuner->ready());
    EXPECT_FALSE(r.radio->pollHeld());
    EXPECT_FALSE(link.dtr());
    EXPECT_TRUE(messages.empty());
}

// DSR stays high, so the tuner keeps asking and each pass is followed by a tone of about five
// seconds. The next DSR test comes after the tone: 4000 ms into it the pass count is still 1, and
// another 1000 ms plus one pass bring pass 2 and tone 2.
TEST_F(TunerTest, SemiCwPlaysTheToneAfterEveryPassAndAnInterruptEndsIt)
{
    auto sound = std::make_shared<MemorySoundSink::Record>();
    SoundOut::setSinkFactory(MemorySoundSink::factory(sound));
    // The factory is global to SoundOut, so it is reset on every way out, including the early
    // return of a failed ASSERT.
    const auto noSink = qScopeGuard([] { SoundOut::setSinkFactory({}); });
    Root &r = station(QStringLiteral("14.200.000"), true);
    r.TuneCarrierMode = QStringLiteral("SCW");
    auto *tones = r.findChild<voice::DtmfSender *>();
    ASSERT_NE(tones, nullptr);
    int tonesStarted = 0;
    // Adding the bool counts starts alone: true adds 1, and the false at a tone's end adds 0.
    QObject::connect(tones, &voice::DtmfSender::playingChanged, [&](bool on) { tonesStarted += on; });

    r.voice[2]->click();
    clock.advance(46 + 800 + Tuner::kPassMs + 10);
    EXPECT_EQ(tonesStarted, 1);
    EXPECT_TRUE(tones->playing());
    EXPECT_EQ(tuner->passes(), 1);
    clock.advance(4000);
    EXPECT_EQ(tuner->passes(), 1) << "the next DSR test waits for the tone's end";
    clock.advance(1000 + Tuner::kPassMs + 10);
    EXPECT_EQ(tonesStarted, 2);
    EXPECT_EQ(tuner->passes(), 2);

    // The tuner is done: at the end of this tone the mode comes back, no third tone.
    link.setDsr(false);
    // Just past the end of the second tone. DSR is low by now, so the cycle finishes instead of
    // starting a third one.
    clock.advance(5000 + 10);
    EXPECT_TRUE(tuner->ready());
    EXPECT_EQ(tonesStarted, 2);
    EXPECT_EQ(writes(), (QList<QByteArray>{kFm1, kUsb1}));

    // A press while a tone plays ends the tone with the cycle.
    link.setDsr(true);
    r.voice[2]->click();
    clock.advance(46 + 800 + Tuner::kPassMs + 10);
    ASSERT_TRUE(tones->playing());
    r.voice[2]->click();
    EXPECT_FALSE(tones->playing());
    // Long enough for the reset to finish and for a further tone to show up if the cycle had gone
    // on. The count of 3 is the two tones of the first cycle and the one cut short here.
    clock.advance(6000);
    EXPECT_TRUE(tuner->ready());
    EXPECT_EQ(tonesStarted, 3);
}

// Five passes with DSR high leave the radio in FM. Once DSR drops, a single pass is enough to
// notice it and put USB back, and DTR was pulsed once for the whole wait.
TEST_F(TunerTest, WaitsWhileTheTunerHoldsDsr)
{
    Root &r = station(QStringLiteral("14.200.000"), true);
    r.voice[2]->click();
    clock.advance(46 + 800 + 5 * Tuner::kPassMs);
    EXPECT_EQ(writes(), QList<QByteArray>{kFm1});
    EXPECT_TRUE(tuner->running());
    link.setDsr(false);
    clock.advance(Tuner::kPassMs);
    EXPECT_EQ(writes(), (QList<QByteArray>{kFm1, kUsb1}));
    EXPECT_TRUE(tuner->ready());
    EXPECT_EQ(lines(), QStringLiteral("D+ D-"));
}

// The limit is 60 MHz inclusive: 60.000.000 tunes and 60.001.000 does not. A refusal shows one
// message and leaves the port untouched, with neither a frame nor a line change.
TEST_F(TunerTest, FrequenciesAboveSixMetresAreRefused)
{
    struct Case {
        const char *vfo1;
        bool tunes;
    };
    const Case cases[] = {{"145.500.000", false}, {"60.001.000", false}, {"60.000.000", true}, {"1.810.000", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vfo1);
        messages.clear();
        Root &r = station(QLatin1String(c.vfo1));
        r.voice[2]->click();
        clock.advance(2000);
        EXPECT_EQ(writes().isEmpty(), !c.tunes);
        EXPECT_EQ(link.lineChanges().isEmpty(), !c.tunes);
        if (c.tunes) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, kRange);
            EXPECT_EQ(messages[0].title, QStringLiteral("FT847-Vantorel - LDG-Tuner ..."));
        }
        EXPECT_EQ(r.voice[2]->text(), QStringLiteral("TUNER ON"));
        EXPECT_TRUE(tuner->ready());
    }
}

// In satellite mode VFO2 is the transmit VFO, so its mode frames carry opcode 27. With DSR stuck
// high the cycle gives up after 26 passes and resets the interface by holding RTS low for one
// second.
TEST_F(TunerTest, Vfo2WithDsrStuckResetsTheInterfaceAfter26Passes)
{
    Root &r = station();
    RadioStateDoor(*r.radio).setSatOn(true);
    RadioStateDoor(*r.radio).setFrequency(cat::windowVfo(1, true), 28'500'000);
    r.modes->VFObUSB_Click(1);
    link.setDsr(true);
    // Drops the USB frame that the mode button has just sent for VFO2; the list at the end must
    // hold the cycle's two frames and no more.
    link.clearRecords();
    r.voice[2]->click();
    clock.advance(46 + 800 + 26 * Tuner::kPassMs);
    EXPECT_EQ(tuner->passes(), 26);
    EXPECT_EQ(lines(), QStringLiteral("D+ D- R-"));
    EXPECT_EQ(r.voice[2]->text(), QStringLiteral("TUNER INT"));
    // The two advances pin the reset to the millisecond: RTS is still low at 999 ms and high again
    // at 1000 ms.
    clock.advance(999);
    EXPECT_FALSE(link.rts()) << "RTS low for a full second";
    clock.advance(1);
    EXPECT_EQ(lines(), QStringLiteral("D+ D- R- R+"));
    const auto changes = link.lineChanges();
    EXPECT_GE(changes[3].ns - changes[2].ns, 1'000'000'000);
    EXPECT_EQ(writes(), (QList<QByteArray>{kFm2, bytes({0x01, 0, 0, 0, 0x27})}));
    EXPECT_EQ(r.voice[2]->text(), QStringLiteral("TUNER ON"));
    EXPECT_TRUE(tuner->ready());
}

// VFO1 waits longer than VFO2 before it gives up: it still runs 29 s after the press and is
// resetting the interface at 31.2 s. The test fixes that range and not the exact moment.
TEST_F(TunerTest, Vfo1WithDsrStuckEndsAtItsLimit)
{
    Root &r = station(QStringLiteral("7.050.000"), true);
    r.voice[2]->click();
    clock.advance(29'000);
    EXPECT_TRUE(tuner->running());
    clock.advance(2'200);
    EXPECT_EQ(tuner->state(), Tuner::State::Interrupting);
    clock.advance(1'000);
    EXPECT_TRUE(tuner->ready());
    EXPECT_EQ(lines(), QStringLiteral("D+ D- R- R+"));
    EXPECT_EQ(writes(), (QList<QByteArray>{kFm1, kUsb1}));
}

// The press comes 300 ms into the 800 ms pulse. DTR drops, RTS drops and the mode goes back within
// the click itself; what takes time is the one-second reset, and until it is over the tuner is not
// ready.
TEST_F(TunerTest, PressWhileRunningInterruptsAtOnce)
{
    Root &r = station(QStringLiteral("14.200.000"), true);
    r.voice[2]->click();
    clock.advance(300);  // in the middle of the start pulse
    r.voice[2]->click();
    EXPECT_EQ(r.voice[2]->text(), QStringLiteral("TUNER INT"));
    EXPECT_FALSE(link.dtr());
    EXPECT_FALSE(link.rts());
    EXPECT_EQ(writes(), (QList<QByteArray>{kFm1, kUsb1}));
    EXPECT_FALSE(tuner->ready()) << "ready only once the reset is over";
    const QString before = lines();
    r.voice[2]->click();  // a press during the reset changes nothing
    EXPECT_EQ(lines(), before);
    clock.advance(1000);
    EXPECT_EQ(lines(), QStringLiteral("D+ D- R- R+"));
    EXPECT_EQ(r.voice[2]->text(), QStringLiteral("TUNER ON"));
    EXPECT_TRUE(tuner->ready());
    // Gives the steps that the interrupted cycle still had ahead time to appear, which they must
    // not.
    clock.advance(5000);
    EXPECT_EQ(writes().size(), 2) << "the interrupted cycle does not go on";
    EXPECT_TRUE(messages.empty());
}

// Destroys the window at three points of a cycle. Each time DTR must end low, RTS high, and the
// USB frame must have gone out exactly once.
TEST_F(TunerTest, AMainWindowDestroyedDuringACycleEndsItWhileItsRadioIsThere)
{
    struct Case {
        const char *name;
        int ms;          // after the press
        bool interrupt;  // a second press: the interface's reset runs
    };
    const Case cases[] = {
        {"in the start pulse", 300, false},
        {"in the wait passes", 46 + 800 + 3 * Tuner::kPassMs, false},
        {"in the interrupt's reset", 300, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Root &r = station(QStringLiteral("14.200.000"), true);
        r.voice[2]->click();
        clock.advance(c.ms);
        if (c.interrupt)
            r.voice[2]->click();
        ASSERT_FALSE(tuner->ready());

        // The radio is the main window's first child and goes first among them: the cycle ends
        // before that, through the radio, with the VFO's mode back.
        root.reset();
        // From here the tuner pointer is dead along with its window, so the checks use the port's
        // records alone.
        EXPECT_EQ(lines().count(QStringLiteral("D+")), 1) << lines().toStdString();
        EXPECT_FALSE(link.dtr());
        EXPECT_TRUE(link.rts()) << "the interface is left idle";
        const QList<QByteArray> sent = writes();
        ASSERT_GE(sent.size(), 2);
        EXPECT_EQ(sent.mid(0, 2), (QList<QByteArray>{kFm1, kUsb1})) << "the mode put back once, before CAT goes";
        // In the interrupt case the second press has already put USB back; the destruction must
        // not send it again.
        EXPECT_EQ(sent.count(kUsb1), 1);
        clock.advance(5000);
        EXPECT_EQ(writes(), sent);
    }
}

// With PTT on RTS or DTR, the start pulse or the reset would key the transmitter. The press is
// therefore refused with a message that names PTT, and both lines keep the level they had.
TEST_F(TunerTest, RefusedWithPttOnAHandshakeLineOrCatOff)
{
    for (Radio::PttLine ptt : {Radio::PttLine::Rts, Radio::PttLine::Dtr}) {
        messages.clear();
        Root &r = station(QStringLiteral("14.200.000"), false, ptt);
        const bool rts = link.rts(), dtr = link.dtr();
        tuner->press();
        clock.advance(2000);
        EXPECT_TRUE(writes().isEmpty());
        EXPECT_TRUE(link.lineChanges().isEmpty());
        EXPECT_EQ(link.rts(), rts);
        EXPECT_EQ(link.dtr(), dtr);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].text.contains(QStringLiteral("PTT")));
        EXPECT_TRUE(tuner->ready());
        // The radio refuses the tuner's DTR on its own as well, so the rule holds for a caller
        // that skips the tuner's check.
        EXPECT_FALSE(r.radio->setTunerDtr(true));
    }
    messages.clear();
    Root &r = station();
    r.CloseSer_Click();
    // Drops what turning CAT off left in the records.
    link.clearRecords();
    tuner->press();
    clock.advance(2000);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Please connect to the FT847 by pushing the CAT ON button first !"));
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_TRUE(link.lineChanges().isEmpty());
}

// On a connected remote panel a press sends a token and moves the caption, while the local port
// stays silent. After TUNEROFF: the caption returns to TUNER ON by itself within 3 s.
TEST_F(TunerTest, RemotePanelSendsTheTokensAndTunesNothingHere)
{
    Root &r = station();
    installFakeRemote();
    fakeRemote.up = true;
    r.voice[2]->click();
    EXPECT_EQ(fakeRemote.sent, QStringList{QStringLiteral("TUNERON:\r\n")});
    EXPECT_EQ(r.voice[2]->text(), QStringLiteral("TUNER OFF"));
    r.voice[2]->click();
    EXPECT_EQ(fakeRemote.sent.back(), QStringLiteral("TUNEROFF:\r\n"));
    EXPECT_EQ(r.voice[2]->text(), QStringLiteral("TUNER INT"));
    clock.advance(3000);
    EXPECT_EQ(r.voice[2]->text(), QStringLiteral("TUNER ON"));
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_TRUE(link.lineChanges().isEmpty());
}

// The return value tells whether the token did anything: TUNEROFF: is false while idle, TUNERON:
// is false while a cycle runs. DSR is high so that the cycle is still running when the later
// tokens arrive.
TEST_F(TunerTest, ServerTokensStartOnlyAnIdleCycleAndInterruptOnlyARunningOne)
{
    station(QStringLiteral("14.200.000"), true);
    EXPECT_FALSE(remote::runAccessory("TUNEROFF:", {})) << "a late TUNEROFF: never starts a tune";
    EXPECT_TRUE(tuner->ready());
    EXPECT_TRUE(remote::runAccessory("TUNERON:", {}));
    EXPECT_TRUE(remote::accessoryOn("TUNERON:"));
    EXPECT_FALSE(remote::runAccessory("TUNERON:", {}));
    EXPECT_TRUE(tuner->running());
    EXPECT_TRUE(remote::runAccessory("TUNEROFF:", {}));
    EXPECT_EQ(tuner->state(), Tuner::State::Interrupting);
    clock.advance(1000);
    EXPECT_TRUE(tuner->ready());
}

// The window is inclusive and grows with the step setting. Step 0 allows 9000 Hz either way, so
// 14.209.000 stays quiet and 14.209.010 tunes; step 3 allows 99000 Hz, so 7.149.000 stays quiet
// and 7.149.010 tunes.
TEST_F(TunerTest, WatchTunesWhenTheVfoLeavesTheWindowAroundItsReference)
{
    struct Case {
        qint64 ref;
        const char *vfo1;
        int step;
        bool tunes;
    };
    const Case cases[] = {
        {14'200'000, "14.209.000", 0, false}, {14'200'000, "14.191.000", 0, false}, {14'200'000, "14.209.010", 0, true},
        {14'200'000, "14.190.990", 0, true},  {7'050'000, "7.149.000", 3, false},   {7'050'000, "7.149.010", 3, true},
        {14'200'000, "60.001.000", 0, false}, {145'500'000, "14.200.000", 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vfo1);
        Root &r = station(QLatin1String(c.vfo1));
        tuner->setReferences(c.ref, std::nullopt);
        tuner->watchTick(Tuner::watchWindowHz(c.step));
        EXPECT_EQ(tuner->running(), c.tunes);
        clock.advance(2000);
        EXPECT_TRUE(tuner->ready());
        EXPECT_EQ(writes().isEmpty(), !c.tunes);
        // A tune makes the new frequency the reference. Without one the old reference stays, also
        // for 60.001.000, which is far outside the window but above the tuning limit.
        EXPECT_EQ(*tuner->reference(0), c.tunes ? r.radio->frequency(cat::Vfo::Main) : c.ref);
    }
}

// CAT ON before the first poll leaves the references unset; the first frequency known (2 m here)
// becomes the reference, so a move onto 20 m tunes.
TEST_F(TunerTest, WatchTakesAReferenceAboveSixtyMegahertzAndTunesOnTheWayToHf)
{
    Root &r = station(QStringLiteral("145.500.000"));
    tuner->setReferences(std::nullopt, std::nullopt);
    tuner->watchTick(9000);
    EXPECT_EQ(tuner->reference(0), 145'500'000);
    EXPECT_TRUE(tuner->ready());
    EXPECT_TRUE(messages.empty());
    showFrequency(r, 0, QStringLiteral("14.200.000"));
    tuner->watchTick(9000);
    EXPECT_TRUE(tuner->running());
    clock.advance(2000);
    EXPECT_EQ(tuner->reference(0), 14'200'000);
}

// One window goes through the cases in order, and each builds on the reference of 14.200.000 taken
// by the first tick.
TEST_F(TunerTest, WatchKeepsStillWithoutAFrequencyOrWithCatOff)
{
    Root &r = station();
    tuner->setReferences(std::nullopt, std::nullopt);
    tuner->watchTick(9000);  // an unset reference takes the frequency, no tune
    EXPECT_EQ(tuner->reference(0), 14'200'000);
    EXPECT_TRUE(tuner->ready());
    // A typed entry changes no radio frequency: no tune.
    r.displays->setText(VfoDisplays::Vfo1, QStringLiteral(".      .      "));
    tuner->watchTick(9000);
    EXPECT_TRUE(tuner->ready());
    // The tuner asking (DSR high) tunes once; the references stay.
    link.setDsr(true);
    tuner->watchTick(9000);
    EXPECT_TRUE(tuner->running());
    link.setDsr(false);
    clock.advance(2000);
    EXPECT_TRUE(tuner->ready());
    EXPECT_EQ(tuner->reference(0), 14'200'000);
    // CAT off: nothing, no message.
    r.CloseSer_Click();
    link.clearRecords();
    link.setDsr(true);
    // DSR high and a move to 7 MHz would each be a reason to tune, so the silence here is due to
    // CAT being off.
    showFrequency(r, 0, QStringLiteral("7.000.000"));
    tuner->watchTick(9000);
    EXPECT_TRUE(tuner->ready());
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(link.lineChanges().isEmpty());
}

}  // namespace
}  // namespace pelorin::test
