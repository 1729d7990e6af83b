// The step buttons of both VFOs (Hz, kHz and MHz, with auto-repeat), VFO copy and exchange, fast and
// slow tune, and the spoken frequency displays, against the simulated FT-847.
#include "tests/Fixture.h"

#include "modes/ModePart.h"
#include "transmit/TransmitPart.h"
#include "tuning/TuningPart.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pelorin::test {
namespace {

using Frames = std::vector<std::string>;

// The display of the VFO a frequency frame ("14 55 00 01 01") tunes, and the caption it shows then.
std::pair<int, QString> displayOfFrame(const std::string &frame)
{
    // The first four bytes hold the frequency as eight decimal digits in units of 10 Hz: "14 55 00
    // 01" is 14550001 times 10 Hz, or 145.500.010. The last byte is the opcode: 21 belongs to
    // VFO2, and both 01 and 11 to VFO1.
    const QByteArray b = QByteArray::fromHex(QByteArray::fromStdString(frame));
    const CatFrame f = cat::frame(quint8(b[0]), quint8(b[1]), quint8(b[2]), quint8(b[3]), quint8(b[4]));
    return {quint8(b[4]) == 0x21 ? VfoDisplays::Vfo2 : VfoDisplays::Vfo1, cat::displayOfFrame(f)};
}
using Click = void (TuningPart::*)(int);

// Opcodes ending in 1 set a frequency and those ending in 7 a mode. The leading digit picks the
// VFO: 0 main, 1 satellite receive, 2 satellite transmit.
constexpr std::initializer_list<int> kFreqAndMode = {0x01, 0x11, 0x21, 0x07, 0x17, 0x27};

// Common ground for the step, repeat, copy and speech tests. Expected traffic is written as hex
// texts and compared with what the simulated radio received, while link also records the single
// writes on the port.
class TuningFixture : public RootFixture {
protected:
    // CAT on (and satellite mode when asked), the displays on 145.500.000 and 435.500.000, the
    // poll timer slowed so that only the tests run poll ticks, and the line records cleared.
    Root &radio(bool sat = false)
    {
        Root &r = rootWithCatOn();
        // Ten minutes between polls, far longer than a test runs, so no poll frame turns up in the
        // logs unless the test asks for one.
        pollTimerOf(r).setInterval(600000);
        if (sat)
            r.satelliteButton_Click();
        showFrequency(r, 0, QStringLiteral("145.500.000"));
        showFrequency(r, 1, QStringLiteral("435.500.000"));
        // Comes last, because turning CAT on and switching to satellite mode send frames of their
        // own.
        clearLine();
        return r;
    }
    // There are two records: the frames the simulator put together and the raw writes on the port.
    // Both are cleared so that a test may look at either.
    void clearLine()
    {
        link.sim().clearLog();
        link.clearRecords();
    }
    // The frames the radio received with one of the opcodes, as hex texts.
    Frames frames(std::initializer_list<int> opcodes = kFreqAndMode)
    {
        // Keeps the order of arrival and leaves out frames with other opcodes, so a poll run by a
        // test does not disturb the comparison.
        Frames out;
        for (const QByteArray &f : link.sim().frames())
            if (f.size() == 5 && std::find(opcodes.begin(), opcodes.end(), quint8(f.at(4))) != opcodes.end())
                out.push_back(ft847::toHex(f).toUpper().toStdString());
        return out;
    }
    int framesWithOpcode(int op) { return link.sim().countOpcode(quint8(op)); }

    // This copy as the connected remote panel of another station: what it sends is recorded.
    void remotePanel(Root &, bool sendWorks = true)
    {
        // With sendWorks false a command still lands in fakeRemote.sent, but its sender is told
        // that it failed. That lets a test check both the attempt and what the program does next.
        installFakeRemote();
        fakeRemote.up = true;
        fakeRemote.fails = !sendWorks;
    }

    // Lets go of a held button (runs `release`) once `done` holds; looked at on every pass of the
    // event loop, and `each` runs first on every look.
    void releaseWhen(std::function<bool()> done, std::function<void()> release, std::function<void()> each = {})
    {
        // A held button repeats inside its MouseDown call, which pumps events, so a timer is the
        // way to reach it from outside. With an interval of 0 it looks on each pass of the loop.
        // It belongs to the window and goes with it if the condition never holds.
        auto *t = new QTimer(root.get());
        t->setInterval(0);
        // The callbacks are copied into the lambda, because it runs after this function has
        // returned.
        QObject::connect(t, &QTimer::timeout, t, [t, done, release, each] {
            if (each)
                each();
            if (done()) {
                // Stopped before the release runs, so that the release happens once even if it
                // pumps events itself.
                t->stop();
                release();
            }
        });
        t->start();
    }

    static void showMode(Root &r, int vfo, int mode)
    {
        // The low seven bits are the mode and the top bit means narrow. Mode 03 lights two labels:
        // 0x83 has base 03, so LSB and CW light, and NAR for the top bit. An unlisted mode lights
        // none.
        const int base = mode & 0x7F;
        r.radio->setModeMarks(vfo, (base == 0x00 || base == 0x03 ? LampLsb : 0u) | (base == 0x01 ? LampUsb : 0u) |
                                       (base == 0x02 || base == 0x03 ? LampCw : 0u) | (base == 0x04 ? LampAm : 0u) |
                                       (base == 0x08 ? LampFm : 0u) | (mode >= 0x80 ? LampNar : 0u));
    }
    static void hideModes(Root &r, int vfo) { r.radio->setModeMarks(vfo, 0); }
    // The VFO2 mode labels shown, as "LSB USB CW AM FM NAR" in that order.
    static std::string vfo2Labels(Root &r)
    {
        // Asks isHidden() and not isVisible(): most tests do not show the window, and then
        // isVisible() would be false for every label.
        std::string out;
        const std::pair<QLabel *, const char *> labels[] = {{r.lsb2pic, "LSB"}, {r.usb2pic, "USB"}, {r.cw2pic, "CW"},
                                                            {r.AM2pic, "AM"},   {r.fm2pic, "FM"},   {r.NAR2, "NAR"}};
        for (const auto &[l, name] : labels)
            if (!l->isHidden())
                out += (out.empty() ? "" : " ") + std::string(name);
        return out;
    }

    // A nullptr removes the stored step, so that the case runs on the default instead of the value
    // of the case before it.
    void setStep(const char *step)
    {
        if (step)
            store(QStringLiteral("KHZ"), QStringLiteral("Step"), QString::fromLatin1(step));
        else
            SettingsStore::remove(QStringLiteral("Vantorel"), QStringLiteral("KHZ"), QStringLiteral("Step"));
    }

    static void mouse(QWidget *w, QEvent::Type type, Qt::MouseButton button = Qt::LeftButton)
    {
        // Aims at the middle of the widget, as a button takes a release outside its area for no
        // click.
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        // The last but one argument is the set of buttons still down after the event, so a release
        // passes none.
        QMouseEvent e(type, at, w->mapToGlobal(at), button,
                      type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton, Qt::NoModifier);
        // Delivered directly, so the handlers have run by the time this returns.
        QCoreApplication::sendEvent(w, &e);
    }
};

// ---- Hz and kHz steps ----------------------------------------------------------------------------------

using TuningSteps = TuningFixture;

// A step sends one frame for the VFO pressed, followed by one for the other VFO when tracking
// applies: kHz steps in satellite mode. In TCK-NOR both move the same way, in TCK-REV against each
// other: 5 kHz up on 145.500.000 gives 145.505.000, and 435.500.000 goes down to 435.495.000.
TEST_F(TuningSteps, HzAndKhzStepsSendTheFramesOfTheVfosThatMove)
{
    enum Track { None, Nor, Rev };
    struct Case {
        const char *what;
        bool sat;
        Track track;
        const char *step;  // "KHZ"/"Step", nullptr: none stored
        Click click;
        int index;
        const char *d1, *d2;
        Frames frames;
    };
    const auto hzDown = &TuningPart::HZVFO1down_Click, hzUp = &TuningPart::HZVFO1up_Click;
    const auto khzDown = &TuningPart::KHZvfo1down_Click, khzUp = &TuningPart::KHZvfo1up_Click;
    const char *d1 = "145.500.000", *d2 = "435.500.000";
    const Case cases[] = {
        {"Hz up VFO1", false, None, nullptr, hzUp, 0, d1, d2, {"14 55 00 01 01"}},
        {"Hz down across 10 MHz", false, None, nullptr, hzDown, 0, "10.000.000", d2, {"00 99 99 99 01"}},
        {"Hz up across 10 MHz", false, None, nullptr, hzUp, 0, "9.999.990", d2, {"01 00 00 00 01"}},
        {"Hz up below 1 MHz", false, None, nullptr, hzUp, 0, "500.000", d2, {"00 05 00 01 01"}},
        {"Hz up across 1 MHz", false, None, nullptr, hzUp, 0, "999.990", d2, {"00 10 00 00 01"}},
        {"Hz down across 1 MHz", false, None, nullptr, hzDown, 0, "1.000.000", d2, {"00 09 99 99 01"}},
        {"Hz down VFO2 outside satellite mode", false, None, nullptr, hzDown, 1, d1, d2, {"43 54 99 99 21"}},
        {"Hz up VFO1 in satellite mode", true, None, nullptr, hzUp, 0, d1, d2, {"14 55 00 01 11"}},
        {"Hz steps never track", true, Nor, nullptr, hzUp, 1, d1, d2, {"43 55 00 01 21"}},
        {"kHz without a stored step", false, None, nullptr, khzUp, 0, d1, d2, {"14 55 01 00 01"}},
        {"kHz VFO1 outside satellite mode ignores tracking", false, Nor, "5000", khzUp, 0, d1, d2, {"14 55 05 00 01"}},
        {"kHz VFO2 outside satellite mode", false, Rev, "1000", khzUp, 1, d1, d2, {"43 55 01 00 21"}},
        {"kHz VFO1 satellite, no tracking", true, None, "25000", khzUp, 0, d1, d2, {"14 55 25 00 11"}},
        {"kHz VFO2 satellite, no tracking", true, None, "1000", khzUp, 1, d1, d2, {"43 55 01 00 21"}},
        {"kHz VFO1 TCK-REV", true, Rev, "5000", khzUp, 0, d1, d2, {"14 55 05 00 11", "43 54 95 00 21"}},
        {"kHz VFO2 TCK-REV", true, Rev, "5000", khzUp, 1, d1, d2, {"43 55 05 00 21", "14 54 95 00 11"}},
        {"kHz VFO1 TCK-NOR", true, Nor, "12500", khzDown, 0, d1, d2, {"14 54 87 50 11", "43 54 87 50 21"}},
        {"kHz VFO2 TCK-NOR", true, Nor, "12500", khzDown, 1, d1, d2, {"43 54 87 50 21", "14 54 87 50 11"}},
        {"kHz 100 kHz step", false, None, "100000", khzDown, 0, "7.050.000", d2, {"00 69 50 00 01"}},
        // A step text the program cannot use is told and replaced by 1 kHz (below), which the step takes.
        {"kHz step not a number", false, None, "abc", khzUp, 0, d1, d2, {"14 55 01 00 01"}},
        {"kHz step negative", false, None, "-5000", khzUp, 0, d1, d2, {"14 55 01 00 01"}},
        {"kHz step with a blank", false, None, " 250", khzUp, 0, d1, d2, {"14 55 01 00 01"}},
    };
    Root &r = radio();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // satelliteButton_Click() toggles, so it is pressed just when the case wants the other
        // mode.
        if (c.sat != (r.SatOn == 1))
            r.satelliteButton_Click();
        r.transmit->setTracking(c.track == Nor   ? TransmitPart::Tracking::Normal
                                : c.track == Rev ? TransmitPart::Tracking::Reverse
                                                 : TransmitPart::Tracking::Off);
        setStep(c.step);
        showFrequency(r, 0, QString::fromLatin1(c.d1));
        showFrequency(r, 1, QString::fromLatin1(c.d2));
        // Stopped before the click so that the check at the end of the loop shows the step
        // starting it again.
        pollTimerOf(r).stop();
        clearLine();

        (r.tuning->*c.click)(c.index);

        // The order counts too: the pressed VFO's frame comes first, also when that is VFO2.
        EXPECT_EQ(frames({0x01, 0x11, 0x21}), c.frames);
        // Counts the frames of all opcodes, so a stray mode or poll frame fails here although the
        // filter above would hide it.
        EXPECT_EQ(size_t(link.sim().frames().size()), c.frames.size());
        // A step the program cannot use is told, naming it, and the store holds 1 kHz after it: once.
        const bool unusable =
            c.step && !QRegularExpression(QStringLiteral("^[0-9]+$")).match(QLatin1String(c.step)).hasMatch();
        // Unusable means anything but digits: "abc", "-5000" and also " 250" because of its blank.
        // Each brings one message with the text in quotes, and 1000 Hz is then stored and used for
        // this same step.
        ASSERT_EQ(messages.size(), unusable ? 1u : 0u);
        if (unusable) {
            EXPECT_TRUE(messages[0].text.contains(QStringLiteral("\"%1\"").arg(QLatin1String(c.step))));
            EXPECT_EQ(stored(QStringLiteral("KHZ"), QStringLiteral("Step")), "1000");
            messages.clear();
        }
        // The displays show at once what the radio took; a VFO that did not move keeps its text.
        QString shown[2] = {QString::fromLatin1(c.d1), QString::fromLatin1(c.d2)};
        for (const std::string &f : c.frames) {
            const auto [display, caption] = displayOfFrame(f);
            shown[display] = caption;
        }
        EXPECT_EQ(r.DISPLAY1->text(), shown[0]);
        EXPECT_EQ(r.DISPLAY2->text(), shown[1]);
        EXPECT_TRUE(r.pollTimer->isActive());
    }
    // Clicks leave the repetition count alone; it belongs to held buttons.
    EXPECT_EQ(r.tuning->RepeatCount, 0);
    EXPECT_TRUE(messages.empty());
}

// Sets the lamps to contradict the tracking state and steps VFO1 by 5 kHz. With the state at
// Normal and the TCK-REV lamp lit, VFO2 still goes up to 435.505.000; with the state at Off, VFO2
// stays although a lamp is lit.
TEST_F(TuningSteps, TrackingFollowsTheStateNotItsLamps)
{
    using Tracking = TransmitPart::Tracking;
    const struct {
        Tracking tracking;
        bool normalLamp, reverseLamp;  // shown behind the state's back
        Frames frames;
    } cases[] = {
        {Tracking::Reverse, true, false, {"14 55 05 00 11", "43 54 95 00 21"}},
        {Tracking::Normal, false, true, {"14 55 05 00 11", "43 55 05 00 21"}},
        {Tracking::Off, true, false, {"14 55 05 00 11"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.tracking));
        Root &r = radio(true);
        setStep("5000");
        r.transmit->setTracking(c.tracking);
        // Has to follow setTracking(), so that the wrong lamps are what the step finds.
        r.TCKnorPIC->setVisible(c.normalLamp);
        r.TCKrevPIC->setVisible(c.reverseLamp);
        r.tuning->KHZvfo1up_Click(0);
        EXPECT_EQ(frames({0x01, 0x11, 0x21}), c.frames);
    }
}

// Above a count of 50 a step is ten times as large. At 50 a Hz step is 10 Hz and at 51 it is 100
// Hz, "14 55 00 10"; the default kHz step goes from 1 to 10 kHz. A stored "0" behaves like the
// default, while 12500 stays 12500 at any count.
TEST_F(TuningSteps, TheStepSizeFollowsTheRepetitionCount)
{
    struct Case {
        const char *step;
        Click click;
        int repeatCount;
        const char *frame;
    };
    const Case cases[] = {
        {nullptr, &TuningPart::HZVFO1up_Click, 50, "14 55 00 01 01"},
        {nullptr, &TuningPart::HZVFO1up_Click, 51, "14 55 00 10 01"},
        {nullptr, &TuningPart::HZVFO1down_Click, 60, "14 54 99 90 01"},
        {"0", &TuningPart::KHZvfo1up_Click, 0, "14 55 01 00 01"},
        {"0", &TuningPart::KHZvfo1up_Click, 50, "14 55 01 00 01"},
        {"0", &TuningPart::KHZvfo1up_Click, 51, "14 55 10 00 01"},
        {"0", &TuningPart::KHZvfo1down_Click, 51, "14 54 90 00 01"},
        // A stored step stays what it is however long the button is held.
        {"12500", &TuningPart::KHZvfo1up_Click, 0, "14 55 12 50 01"},
        {"12500", &TuningPart::KHZvfo1up_Click, 60, "14 55 12 50 01"},
    };
    Root &r = radio();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.step ? c.step : "Hz") << " after " << c.repeatCount);
        setStep(c.step);
        // Set by hand to stand for a button held that long, without running the repetitions.
        r.tuning->RepeatCount = c.repeatCount;
        showFrequency(r, 0, QStringLiteral("145.500.000"));  // every case from here
        clearLine();
        (r.tuning->*c.click)(0);
        EXPECT_EQ(frames(), Frames{c.frame});
        EXPECT_EQ(r.tuning->RepeatCount, c.repeatCount);  // clicks never count
    }
}

TEST_F(TuningSteps, KhzStepShowsTheStepLampAndNamesTheDefaultStep)
{
    Root &r = radio();
    r.STEPpic->hide();
    r.STEPpic->setText(QStringLiteral("KHZ-STEP: "));
    r.tuning->HZVFO1up_Click(0);
    EXPECT_TRUE(r.STEPpic->isHidden());

    r.tuning->KHZvfo1up_Click(0);
    EXPECT_FALSE(r.STEPpic->isHidden());
    EXPECT_EQ(r.STEPpic->text(), "KHZ-STEP: 1.0");

    // A stored step leaves the caption as the step dialog wrote it.
    r.STEPpic->setText(QStringLiteral("KHZ-STEP: 5.0"));
    // Without this the default would still apply and write 1.0 over the caption set above.
    setStep("5000");
    r.tuning->KHZvfo1up_Click(0);
    EXPECT_EQ(r.STEPpic->text(), "KHZ-STEP: 5.0");
}

// Five Hz steps run on across five unreadable displays, from 145.500.010 to 145.500.050, and the
// MHz step then gives 146.500.050. Had a step read the display, "14.2000" or the empty text would
// have broken the row.
TEST_F(TuningSteps, AStepStartsFromWhereTheRadioIsWhateverTheDisplayShows)
{
    Root &r = radio();
    // A display that shows no frequency (an entry being typed, a caption from elsewhere) is not read:
    // every step moves on from the frequency the radio took last.
    const char *displays[] = {"145.500.000\r\n", "14.2000", ".      .      ", "145.5______", ""};
    Frames expected;
    for (const char *d : displays) {
        SCOPED_TRACE(testing::Message() << '"' << d << '"');
        r.displays->setText(VfoDisplays::Vfo1, QString::fromLatin1(d));
        r.tuning->HZVFO1up_Click(0);
    }
    r.tuning->MHZvfo1up_Click(0);
    EXPECT_EQ(frames(), (Frames{"14 55 00 01 01", "14 55 00 02 01", "14 55 00 03 01", "14 55 00 04 01",
                                "14 55 00 05 01", "14 65 00 05 01"}));
    // The MHz step notes the MHz digits of the frequency it went to.
    EXPECT_EQ(r.tuning->Vfo1MhzGroup, "146");

    // Before the radio said where it is there is nothing to step from.
    Root &fresh = radio();
    // A frequency of -1 stands for a VFO the radio has not reported yet.
    RadioStateDoor(*fresh.radio).setFrequency(cat::Vfo::Main, -1);
    clearLine();
    fresh.tuning->HZVFO1up_Click(0);
    fresh.tuning->KHZvfo1up_Click(0);
    fresh.tuning->MHZvfo1up_Click(0);
    EXPECT_TRUE(frames().empty());
}

TEST_F(TuningSteps, AStepThatWouldLeaveTheRadiosRangeSendsNothing)
{
    struct Case {
        const char *what;
        bool sat;
        Click click;
        int index;
        const char *d1, *d2;
        Frames frames;
    };
    const Case cases[] = {
        {"Hz down below 100 kHz", false, &TuningPart::HZVFO1down_Click, 0, "100.000", "435.500.000", {}},
        {"Hz down onto 100 kHz", false, &TuningPart::HZVFO1down_Click, 0, "100.010", "435.500.000", {"00 01 00 00 01"}},
        {"kHz down below 100 kHz", false, &TuningPart::KHZvfo1down_Click, 0, "102.000", "435.500.000", {}},
        {"MHz down below 100 kHz", false, &TuningPart::MHZvfo1down_Click, 0, "1.050.000", "435.500.000", {}},
        // The top is the transceiver's 512 MHz.
        {"Hz up above 512 MHz", false, &TuningPart::HZVFO1up_Click, 0, "512.000.000", "435.500.000", {}},
        {"Hz up onto 512 MHz", false, &TuningPart::HZVFO1up_Click, 0, "511.999.990", "435.500.000", {"51 20 00 00 01"}},
        {"kHz up above 512 MHz", false, &TuningPart::KHZvfo1up_Click, 0, "511.998.000", "435.500.000", {}},
        // With tracking, neither VFO moves when one of them would leave the range.
        {"tracked VFO2 below 100 kHz", true, &TuningPart::KHZvfo1up_Click, 0, "145.500.000", "102.000", {}},
        {"tracked VFO1 below 100 kHz", true, &TuningPart::KHZvfo1up_Click, 1, "102.000", "435.500.000", {}},
    };
    Root &r = radio();
    setStep("5000");
    // Reverse tracking makes the last two cases work: 5 kHz up on one VFO would take the other
    // from 102.000 to 97 kHz, so both stay. The other cases run outside satellite mode, where
    // tracking has no effect.
    r.transmit->setTracking(TransmitPart::Tracking::Reverse);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.sat != (r.SatOn == 1))
            r.satelliteButton_Click();
        showFrequency(r, 0, QString::fromLatin1(c.d1));
        showFrequency(r, 1, QString::fromLatin1(c.d2));
        pollTimerOf(r).stop();
        clearLine();
        (r.tuning->*c.click)(c.index);
        EXPECT_EQ(frames(), c.frames);
        // A refused step starts the poll all the same.
        EXPECT_TRUE(r.pollTimer->isActive());
    }
}

// Before each click the window is put into the opposite state: memory lamp on, VFO lamp off, all
// shift marks set, poll stopped. One step of any size has to turn all of this round.
TEST_F(TuningSteps, EveryLocalStepLeavesTheRadioInVfoViewWithTheShiftToBeJudgedAfresh)
{
    Root &r = radio();
    for (Click click : {&TuningPart::HZVFO1up_Click, &TuningPart::KHZvfo1down_Click, &TuningPart::MHZvfo1up_Click}) {
        r.VFOpic->hide();
        r.MEMPIC1->show();
        r.ArsApplied.fill(true);
        pollTimerOf(r).stop();
        (r.tuning->*click)(0);
        EXPECT_FALSE(r.VFOpic->isHidden());
        EXPECT_TRUE(r.MEMPIC1->isHidden());
        // The marks are cleared because the frequency has moved, so the repeater shift has to be
        // decided again for the new place.
        EXPECT_EQ(std::count(r.ArsApplied.begin(), r.ArsApplied.end(), true), 0);
        EXPECT_TRUE(r.pollTimer->isActive());
    }
    // Each step starts where the one before left the radio: the display shows it at once.
    EXPECT_EQ(frames({0x01}), (Frames{"14 55 00 01 01", "14 54 99 01 01", "14 64 99 01 01"}));
    EXPECT_EQ(r.DISPLAY1->text(), "146.499.010");
    // Reads the frequency back from the simulated radio. The caption staying the same shows that
    // the display had not run ahead of the radio.
    r.radio->poll();
    EXPECT_EQ(r.DISPLAY1->text(), "146.499.010");
}

TEST_F(TuningSteps, BytePathAndClosedPort)
{
    // Set before the window is built, as in the tuner's tests. With BinaryCat on, each frame goes
    // out as single bytes.
    radioSettings = [=](Radio &radio) { radio.BinaryCat = true; };
    Root &r = radio();
    r.tuning->HZVFO1up_Click(0);
    r.tuning->MHZvfo1up_Click(0);
    const QList<QByteArray> w = writes();
    // Two steps of five bytes each give ten writes. The simulator still puts them together into
    // two whole frames.
    ASSERT_EQ(w.size(), 10);
    for (const QByteArray &b : w)
        EXPECT_EQ(b.size(), 1);
    EXPECT_EQ(frames(), (Frames{"14 55 00 01 01", "14 65 00 01 01"}));

    // A closed port: nothing goes out, the displays stay, and with CAT off there is no poll to start.
    radioSettings = [=](Radio &radio) { radio.BinaryCat = false; };
    // Built without turning CAT on, so the port is closed and the display shows the caption it
    // starts with.
    Root &closed = makeRoot();
    clearLine();
    for (Click click : {&TuningPart::HZVFO1up_Click, &TuningPart::KHZvfo1up_Click, &TuningPart::MHZvfo1down_Click})
        for (int index : {0, 1})
            (closed.tuning->*click)(index);
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_EQ(closed.DISPLAY1->text(), "145.500.000");
    EXPECT_FALSE(closed.pollTimer->isActive());
}

// The first write fails and the step is not tried again. The poll keeps running, so the display
// can follow the radio from there.
TEST_F(TuningSteps, AFailedWriteIsSkipped)
{
    Root &r = radio();
    link.failOnWrite(1);
    r.tuning->HZVFO1up_Click(0);
    EXPECT_TRUE(frames().empty());
    EXPECT_TRUE(r.pollTimer->isActive());
}

// ---- MHz steps ------------------------------------------------------------------------------------------

using TuningMhz = TuningFixture;

// One frame per press, for the pressed VFO alone. Digits carry across the groups, 99.950.000 going
// to 100.950.000. Below 1 MHz a step down has nothing to take away: 500.000 is sent again
// unchanged, while 1.200.000 still goes down to 200.000.
TEST_F(TuningMhz, OneMegahertzOnTheTargetVfo)
{
    struct Case {
        const char *what;
        bool sat;
        Click click;
        int index;
        const char *d1;
        const char *frame;
    };
    const auto down = &TuningPart::MHZvfo1down_Click, up = &TuningPart::MHZvfo1up_Click;
    const Case cases[] = {
        {"down across 10 MHz", false, down, 0, "10.000.000", "00 90 00 00 01"},
        {"up across 100 MHz", false, up, 0, "99.950.000", "10 09 50 00 01"},
        {"down below 1 MHz", false, down, 0, "1.200.000", "00 02 00 00 01"},
        {"down from below 1 MHz stays", false, down, 0, "500.000", "00 05 00 00 01"},
        {"up from below 1 MHz", false, up, 0, "500.000", "00 15 00 00 01"},
        {"up onto 512 MHz", false, up, 0, "511.000.000", "51 20 00 00 01"},
        {"VFO1 in satellite mode", true, down, 0, "145.500.000", "14 45 00 00 11"},
        {"VFO2 in satellite mode", true, down, 1, "145.500.000", "43 45 00 00 21"},
        {"VFO2 outside satellite mode", false, up, 1, "145.500.000", "43 65 00 00 21"},
        {"VFO2 outside satellite mode, down", false, down, 1, "145.500.000", "43 45 00 00 21"},
    };
    Root &r = radio();
    // Switched on so that the satellite cases would show a second frame if a MHz step did track.
    r.transmit->setTracking(TransmitPart::Tracking::Normal);  // MHz steps never track
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.sat != (r.SatOn == 1))
            r.satelliteButton_Click();
        showFrequency(r, 0, QString::fromLatin1(c.d1));
        showFrequency(r, 1, QStringLiteral("435.500.000"));
        pollTimerOf(r).stop();
        clearLine();
        (r.tuning->*c.click)(c.index);
        EXPECT_EQ(frames(), Frames{c.frame});
        // The display of the VFO that moved shows what the radio took.
        const auto [display, caption] = displayOfFrame(c.frame);
        // Looks at the display that belongs to the frame's opcode, so a step shown on the wrong
        // VFO fails.
        EXPECT_EQ(r.displays->text(display), caption);
        EXPECT_TRUE(r.pollTimer->isActive());
    }
}

// ---- Auto-repeat ----------------------------------------------------------------------------------------

using TuningRepeat = TuningFixture;

// Holds a button until the radio has had three frames, then lets go. Each repetition starts where
// the last one ended, whether or not a poll came in between: 146, 147 and 148 MHz for the MHz
// button.
TEST_F(TuningRepeat, AHeldButtonRepeatsUntilItsRelease)
{
    struct Case {
        const char *what;
        void (TuningPart::*down)(int);
        void (TuningPart::*up)(int);
        bool pollBetween;  // the poll reads the radio back between the repetitions
        Frames frames;
    };
    const Case cases[] = {
        // Each repetition steps on from the last: the display follows the radio without a poll.
        {"MHz, no poll between",
         &TuningPart::MHZvfo1up_MouseDown,
         &TuningPart::MHZvfo1up_MouseUp,
         false,
         {"14 65 00 00 01", "14 75 00 00 01", "14 85 00 00 01"}},
        {"MHz, polled between",
         &TuningPart::MHZvfo1up_MouseDown,
         &TuningPart::MHZvfo1up_MouseUp,
         true,
         {"14 65 00 00 01", "14 75 00 00 01", "14 85 00 00 01"}},
        {"Hz, polled between",
         &TuningPart::HZVFO1down_MouseDown,
         &TuningPart::HZVFO1down_MouseUp,
         true,
         {"14 54 99 99 01", "14 54 99 98 01", "14 54 99 97 01"}},
        {"kHz, polled between",
         &TuningPart::KHZvfo1up_MouseDown,
         &TuningPart::KHZvfo1up_MouseUp,
         true,
         {"14 55 01 00 01", "14 55 02 00 01", "14 55 03 00 01"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Root &r = radio();
        // Brings the simulated radio to the frequency the display shows. A poll between the
        // repetitions would otherwise read back some other place and the row of frames would
        // break.
        link.sim().setFrequency(145'500'000);
        // Buttons repeat in fast tune alone; in slow tune the press below would return without a
        // step.
        r.fast1_Click(0);
        r.tuning->RepeatCount = 70;  // a press starts counting afresh
        // The handlers run inside the repetition's nested event pumping: they hold what they use
        // by value (the window by pointer), never a reference into this loop's frame, and call the
        // release handler on the part itself.
        auto polledAt = std::make_shared<int>(0);
        Root *window = &r;
        const Click up = c.up;
        const bool pollBetween = c.pollBetween;
        releaseWhen([this] { return framesWithOpcode(0x01) >= 3; },
                    [window, up] { std::invoke(up, *window->tuning, 0); },
                    [this, window, pollBetween, polledAt] {
                        const int n = framesWithOpcode(0x01);
                        // Polls once per new frame instead of on each look. polledAt is shared
                        // because the callback is copied, and the copy has to remember the count
                        // from one look to the next.
                        if (pollBetween && n > *polledAt) {
                            *polledAt = n;
                            window->radio->poll();
                        }
                    });
        (r.tuning->*c.down)(0);

        // Reached when MouseDown has returned, which it does after the release inside its own
        // event loop.
        EXPECT_EQ(frames({0x01}), c.frames);
        EXPECT_FALSE(r.tuning->RepeatHeld);
        // The old count of 70 shows the difference: Hz and kHz presses start from zero and end at
        // 3, while the MHz button leaves the 70 alone. This is why MHz steps do not grow.
        if (c.down != &TuningPart::MHZvfo1up_MouseDown)
            EXPECT_EQ(r.tuning->RepeatCount, 3);
        else
            EXPECT_EQ(r.tuning->RepeatCount, 70);  // MHz repetitions are not counted
    }
}

// No release is arranged here, so a press that did start repeating would not come back. The calls
// must return at once and leave frames, RepeatHeld and the count of 70 as they were.
TEST_F(TuningRepeat, APressStartsNothingInSlowTuneWithThePortClosedOrWhileCrossbandRuns)
{
    struct Case {
        const char *what;
        bool fast, portOpen;
        int crossOn;
    };
    const Case cases[] = {
        {"slow tune", false, true, 0},
        {"port closed", true, false, 0},
        {"crossband", true, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Root &r = radio();
        c.fast ? r.fast1_Click(0) : r.slow1_Click(0);
        r.CrossOn = c.crossOn;
        // Closes the port while the window still has CAT on, which leaves the open port as the one
        // condition missing.
        if (!c.portOpen)
            r.catPort->setPortOpen(false);
        r.tuning->RepeatCount = 70;
        for (auto down :
             {&TuningPart::HZVFO1up_MouseDown, &TuningPart::KHZvfo1up_MouseDown, &TuningPart::MHZvfo1up_MouseDown})
            (r.tuning->*down)(0);  // returns at once
        EXPECT_TRUE(link.sim().frames().empty());
        EXPECT_FALSE(r.tuning->RepeatHeld);
        EXPECT_EQ(r.tuning->RepeatCount, 70);
    }
}

// The same through real mouse events on VFO2's kHz button. Starting from 435.500.000, the slow
// click gives 435.501.000, two repetitions 435.502.000 and 435.503.000, and the click that Qt
// makes of the release 435.504.000.
TEST_F(TuningRepeat, TheButtonsRepeatWhileHeldWithTheMouseAndStepOnceOnAClick)
{
    Root &r = radio();
    link.sim().setFrequency(145'500'000);
    QPushButton *button = r.findChild<QPushButton *>(QStringLiteral("KHZvfo1up_1"));
    // The suffix in the object name is the VFO index, so _1 is VFO2's button.
    ASSERT_EQ(button, r.tuning->KHZvfo1up[1]);
    EXPECT_EQ(button->text(), "KHZ>>");
    r.satelliteButton_Click();
    showFrequency(r, 1, QStringLiteral("435.500.000"));
    clearLine();

    // Slow tune: a click steps once.
    button->click();
    EXPECT_EQ(frames(), Frames{"43 55 01 00 21"});

    // Fast tune: held with the mouse it repeats; the release's own click makes one more step.
    r.fast1_Click(0);
    clearLine();
    bool released = false;
    // The callbacks may use locals by reference here, since the loop below keeps this function
    // running until the release has happened.
    releaseWhen([this] { return framesWithOpcode(0x21) >= 2; },
                [&] {
                    mouse(button, QEvent::MouseButtonRelease);
                    released = true;
                });
    mouse(button, QEvent::MouseButtonPress);
    // The press starts the repetition from the event loop; a bounded number of passes lets it run.
    for (int pass = 0; !released && pass < 100000; ++pass)
        pumpEvents();
    ASSERT_TRUE(released);
    EXPECT_EQ(frames(), (Frames{"43 55 02 00 21", "43 55 03 00 21", "43 55 04 00 21"}));
    EXPECT_FALSE(r.tuning->RepeatHeld);
    // Two repetitions were counted and the closing click was not.
    EXPECT_EQ(r.tuning->RepeatCount, 2);

    // A programmatic click in fast tune is one step too, and never hangs in a repetition.
    clearLine();
    button->click();
    // Leaves time for a repetition wrongly started by click() to send more frames before they are
    // compared.
    pumpFor(30);
    EXPECT_EQ(frames(), Frames{"43 55 05 00 21"});
    EXPECT_FALSE(r.tuning->RepeatHeld);
}

// ---- Remote panel and crossband --------------------------------------------------------------------------

using TuningRemote = TuningFixture;

// A click on a remote panel ends with the command. No frame goes out, no display or lamp changes,
// nothing is spoken and the poll is not started. The number in a command is the VFO index plus
// one.
TEST_F(TuningRemote, AsARemotePanelAClickOnlySendsItsCommand)
{
    struct Case {
        Click click;
        int index;
        const char *command;
    };
    const Case cases[] = {
        {&TuningPart::HZVFO1down_Click, 0, "HZminus_1:\r\n"},
        {&TuningPart::HZVFO1down_Click, 1, "HZminus_2:\r\n"},
        {&TuningPart::HZVFO1up_Click, 0, "HZplus_1:\r\n"},
        {&TuningPart::HZVFO1up_Click, 1, "HZplus_2:\r\n"},
        {&TuningPart::KHZvfo1down_Click, 0, "KHZminus_1:\r\n"},
        {&TuningPart::KHZvfo1down_Click, 1, "KHZminus_2:\r\n"},
        {&TuningPart::KHZvfo1up_Click, 0, "KHZplus_1:\r\n"},
        {&TuningPart::KHZvfo1up_Click, 1, "KHZplus_2:\r\n"},
        {&TuningPart::MHZvfo1down_Click, 0, "MHZminus_1:\r\n"},
        {&TuningPart::MHZvfo1down_Click, 1, "MHZminus_2:\r\n"},
        {&TuningPart::MHZvfo1up_Click, 0, "MHZplus_1:\r\n"},
        {&TuningPart::MHZvfo1up_Click, 1, "MHZplus_2:\r\n"},
        {&TuningPart::AB_Click, 0, "A>B:"},
        {&TuningPart::BA_Click, 0, "A<B:"},
        {&TuningPart::AoB_Click, 0, "A<>B:"},
    };
    Root &r = radio(true);
    remotePanel(r);
    // The voice lamp is on so that the silence at the end is a result and not simply the default.
    r.activity->setOn(Activity::Voice, true);
    pollTimerOf(r).stop();
    r.STEPpic->hide();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        fakeRemote.sent.clear();
        (r.tuning->*c.click)(c.index);
        // The step commands end with a carriage return and line feed, the three copy commands with
        // their colon. Whoever reads them at the other end needs exactly these texts.
        EXPECT_EQ(fakeRemote.sent, QStringList{QString::fromLatin1(c.command)});
    }
    EXPECT_TRUE(link.sim().frames().empty());
    EXPECT_EQ(r.DISPLAY1->text(), "145.500.000");
    EXPECT_EQ(r.DISPLAY2->text(), "435.500.000");
    EXPECT_TRUE(r.tuning->Vfo1MhzGroup.isEmpty());  // no VFO was read
    EXPECT_FALSE(r.pollTimer->isActive());
    EXPECT_TRUE(r.STEPpic->isHidden());
    EXPECT_TRUE(spoken.isEmpty());
}

// The command is tried first, as the recorded texts show, and when the send fails the click works
// on the local radio as if there were no remote station. A<B then takes VFO2's 435.500.000 over to
// VFO1.
TEST_F(TuningRemote, AFailedRemoteSendLeavesTheClickToTheLocalRadio)
{
    Root &r = radio();
    remotePanel(r, false);
    r.tuning->HZVFO1up_Click(0);
    r.tuning->BA_Click();
    EXPECT_EQ(fakeRemote.sent, (QStringList{"HZplus_1:\r\n", "A<B:"}));
    EXPECT_EQ(frames({0x01}), (Frames{"14 55 00 01 01", "43 55 00 00 01"}));
    EXPECT_EQ(r.DISPLAY1->text(), "435.500.000");
}

// The crossband check comes before everything else in a click: with the remote station connected
// and the voice lamp on, there is neither a command nor a word nor a frame.
TEST_F(TuningRemote, WhileTheCrossbandRepeaterRunsNothingHappens)
{
    Root &r = radio();
    remotePanel(r);
    r.activity->setOn(Activity::Voice, true);
    r.CrossOn = 1;
    r.CrossOn = 1;
    pollTimerOf(r).stop();
    for (Click click : {&TuningPart::HZVFO1up_Click, &TuningPart::KHZvfo1down_Click, &TuningPart::MHZvfo1up_Click,
                        &TuningPart::AB_Click, &TuningPart::BA_Click, &TuningPart::AoB_Click})
        for (int index : {0, 1})
            (r.tuning->*click)(index);
    EXPECT_TRUE(link.sim().frames().empty());
    EXPECT_TRUE(fakeRemote.sent.isEmpty());
    EXPECT_TRUE(spoken.isEmpty());
    EXPECT_FALSE(r.pollTimer->isActive());
    EXPECT_EQ(r.DISPLAY1->text(), "145.500.000");
    EXPECT_EQ(r.DISPLAY2->text(), "435.500.000");
}

// ---- VFO copy and exchange --------------------------------------------------------------------------------

using TuningCopy = TuningFixture;

// Outside satellite mode VFO2 exists in the program alone, so A>B sends nothing and A<>B sends
// frames for VFO1 only. In satellite mode both VFOs belong to the radio, and each one that changes
// gets its frequency and its mode.
TEST_F(TuningCopy, CopyAndExchangeSendTheFramesOfTheirMode)
{
    enum Op { AtoB, BtoA, Swap };
    struct Case {
        const char *what;
        bool sat;
        Op op;
        int mode1, mode2;  // labels shown, and the VFO's mode byte member
        Frames frames;
        const char *shown1, *shown2;
        std::string labels2;
    };
    const char *f1 = "145.500.000", *f2 = "435.500.000";
    const Case cases[] = {
        {"A>B outside satellite mode", false, AtoB, 0x82, 0x01, {}, f1, f1, "CW NAR"},
        {"A<B outside satellite mode", false, BtoA, 0x08, 0x01, {"01 00 00 00 07", "43 55 00 00 01"}, f2, f2, "USB"},
        {"A<>B outside satellite mode",
         false,
         Swap,
         0x84,
         0x00,
         {"43 55 00 00 01", "00 00 00 00 07"},
         f2,
         f1,
         "AM NAR"},
        {"A>B satellite, CW-R narrow",
         true,
         AtoB,
         0x83,
         0x01,
         {"14 55 00 00 21", "83 00 00 00 27", "02 00 00 00 27", "83 00 00 00 27"},
         f1,
         f1,
         "LSB CW NAR"},
        {"A>B satellite, FM narrow",
         true,
         AtoB,
         0x88,
         0x01,
         {"14 55 00 00 21", "88 00 00 00 27", "08 00 00 00 27", "88 00 00 00 27"},
         f1,
         f1,
         "FM NAR"},
        {"A<B satellite", true, BtoA, 0x08, 0x03, {"03 00 00 00 17", "43 55 00 00 11"}, f2, f2, "LSB CW"},
        {"A<>B satellite",
         true,
         Swap,
         0x08,
         0x01,
         {"43 55 00 00 11", "01 00 00 00 17", "08 00 00 00 27", "14 55 00 00 21", "01 00 00 00 17", "08 00 00 00 27"},
         f2,
         f1,
         "USB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Root &r = radio(c.sat);
        // Labels and mode bytes are set to the same mode, because a copy goes by both: the labels
        // where they show a mode, the byte where they do not.
        showMode(r, 0, c.mode1);
        showMode(r, 1, c.mode2);
        r.Vfo1ModeByte = c.mode1;
        r.Vfo2ModeByte = c.mode2;
        pollTimerOf(r).stop();

        c.op == AtoB ? r.tuning->AB_Click() : c.op == BtoA ? r.tuning->BA_Click() : r.tuning->AoB_Click();

        // Compares the order and the repeats as well. A<B sends the mode ahead of the frequency;
        // A>B sends the frequency first, and a narrow mode goes out, then a plain one, then the
        // narrow one again.
        EXPECT_EQ(frames(), c.frames);
        EXPECT_EQ(r.DISPLAY1->text(), QString::fromLatin1(c.shown1));
        EXPECT_EQ(r.DISPLAY2->text(), QString::fromLatin1(c.shown2));
        EXPECT_EQ(vfo2Labels(r), c.labels2);
        EXPECT_TRUE(r.pollTimer->isActive());
        EXPECT_FALSE(r.VFOpic->isHidden());
        // An exchange notes the old frequencies and modes of both VFOs before it changes anything,
        // so these members still hold the values from before the click.
        if (c.op == Swap) {
            EXPECT_EQ(r.SwapFreq1, f1);
            EXPECT_EQ(r.SwapFreq2, f2);
            EXPECT_EQ(r.SwapMode1, c.mode1);
            EXPECT_EQ(r.SwapMode2, c.mode2);
        }
    }
}

// No label is lit and both mode bytes are -1, so there is no mode to copy. The frequency still
// moves, and no frame is made out of the -1.
TEST_F(TuningCopy, AnUnknownModeSendsNoModeFrame)
{
    struct Case {
        const char *what;
        bool sat;
        void (TuningPart::*click)(int);
        Frames frames;
    };
    const Case cases[] = {
        {"A>B", true, &TuningPart::AB_Click, {"14 55 00 00 21"}},
        {"A<B", true, &TuningPart::BA_Click, {"43 55 00 00 11"}},
        {"A<>B", true, &TuningPart::AoB_Click, {"43 55 00 00 11", "14 55 00 00 21"}},
        {"A<B outside satellite mode", false, &TuningPart::BA_Click, {"43 55 00 00 01"}},
        {"A<>B outside satellite mode", false, &TuningPart::AoB_Click, {"43 55 00 00 01"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Root &r = radio(c.sat);
        hideModes(r, 0);
        hideModes(r, 1);
        r.Vfo1ModeByte = -1;
        r.Vfo2ModeByte = -1;
        (r.tuning->*c.click)(0);
        EXPECT_EQ(frames(), c.frames);
        // Any write of another length would be a broken frame, which the filter in frames() would
        // not show.
        for (const QByteArray &w : writes())
            EXPECT_EQ(w.size(), 5);
        // The exchange must not turn "unknown" into a real mode on either side.
        EXPECT_EQ(r.Vfo1ModeByte, -1);
        EXPECT_EQ(r.Vfo2ModeByte, -1);
    }
}

// With VFO2's labels dark the byte decides: 04 goes to VFO1 as the AM frame ahead of the
// frequency. The byte must not be reset by the missing labels.
TEST_F(TuningCopy, WithNoModeLabelShownTheModeByteKeepsItsValue)
{
    Root &r = radio();
    hideModes(r, 1);
    r.Vfo2ModeByte = 0x04;
    r.tuning->BA_Click();
    EXPECT_EQ(frames(), (Frames{"04 00 00 00 07", "43 55 00 00 01"}));
    EXPECT_EQ(r.Vfo2ModeByte, 0x04);
}

// On the byte path the frequency goes out in five writes of one byte, but a mode frame stays in
// one write of five.
TEST_F(TuningCopy, ModeFramesGoOutWholeOnTheBytePath)
{
    radioSettings = [=](Radio &radio) { radio.BinaryCat = true; };
    Root &r = radio(true);
    showMode(r, 0, 0x01);
    r.Vfo1ModeByte = 0x01;
    r.tuning->AB_Click();
    // The frequency byte by byte, then the copied mode in one write; the transmit VFO's own USB
    // button follows.
    QList<int> sizes;
    for (const QByteArray &w : writes())
        sizes.push_back(int(w.size()));
    // Makes sure that there are six sizes to compare before the first six are taken.
    ASSERT_GE(sizes.size(), 6);
    EXPECT_EQ(sizes.mid(0, 6), (QList<int>{1, 1, 1, 1, 1, 5}));
    EXPECT_EQ(frames(), (Frames{"14 55 00 00 21", "01 00 00 00 27", "01 00 00 00 27"}));
}

// Copying works on displays and labels even when nothing can be sent. After A>B VFO2 shows VFO1's
// frequency and CW in place of its USB.
TEST_F(TuningCopy, WithThePortClosedTheDisplaysStillCopyAndExchange)
{
    Root &r = makeRoot();
    showMode(r, 0, 0x02);
    showMode(r, 1, 0x01);
    r.tuning->AB_Click();
    EXPECT_EQ(r.DISPLAY2->text(), "145.500.000");
    EXPECT_EQ(vfo2Labels(r), "CW");

    // Gives the two VFOs different frequencies again, since after the copy an exchange would show
    // no change.
    showFrequency(r, 1, QStringLiteral("14.200.000"));
    r.tuning->AoB_Click();
    EXPECT_EQ(r.DISPLAY1->text(), "14.200.000");
    EXPECT_EQ(r.DISPLAY2->text(), "145.500.000");
    EXPECT_EQ(vfo2Labels(r), "");
    // Taken from the CW label that VFO1 showed, although no radio was there to confirm it.
    EXPECT_EQ(r.Vfo1ModeByte, 0x02);
    EXPECT_TRUE(writes().isEmpty());
}

// BandDetect() is not called here, so the band names show that a copy finds the bands itself:
// 14.200.000 copied to VFO1 makes it 20.
TEST_F(TuningCopy, SpeaksUnderTheVoiceLampAndFindsTheBandsAfterwards)
{
    Root &r = radio();
    showFrequency(r, 1, QStringLiteral("14.200.000"));
    r.tuning->BA_Click();
    EXPECT_TRUE(spoken.isEmpty());
    EXPECT_EQ(r.Vfo1Band, "20");

    r.activity->setOn(Activity::Voice, true);
    showFrequency(r, 0, QStringLiteral("7.050.000"));
    // Both VFOs are on 7.050.000 after this copy, so the exchange that follows leaves VFO1 on 40.
    r.tuning->AB_Click();
    r.tuning->AoB_Click();
    EXPECT_EQ(spoken, (QStringList{"copy vfo1 to vfo2", "exchange vfo1 and vfo2 values"}));
    EXPECT_EQ(r.Vfo1Band, "40");
}

// ---- Fast and slow tune ----------------------------------------------------------------------------------

using TuningFast = TuningFixture;

// Each press does three things: switches the lamp, stores "on" or "off", and speaks if the voice
// lamp is lit. The first two presses are silent because it is not lit yet.
TEST_F(TuningFast, FastAndSlowSwitchTheLampStoreTheChoiceAndSpeak)
{
    Root &r = radio();
    r.fast1_Click(0);
    EXPECT_FALSE(r.FASTTUNE1->isHidden());
    EXPECT_EQ(stored("operation", "fasttune"), "on");
    r.slow1_Click(0);
    EXPECT_TRUE(r.FASTTUNE1->isHidden());
    EXPECT_EQ(stored("operation", "fasttune"), "off");
    EXPECT_TRUE(spoken.isEmpty());

    r.activity->setOn(Activity::Voice, true);
    r.fast1_Click(0);
    r.slow1_Click(0);
    r.slow1_Click(0);  // again: everything once more
    EXPECT_EQ(spoken, (QStringList{"fast frequency dial mode", "slow frequency dial", "slow frequency dial"}));
    EXPECT_EQ(stored("operation", "fasttune"), "off");
}

// FAST and SLOW differ while the window is hidden: the first fast1_Click() sends nothing,
// slow1_Click() sends its command all the same. Once the window is shown, FAST is sent too. Unlike
// the step buttons, both also switch locally.
TEST_F(TuningFast, TheRemoteStationHearsOfTheSwitchAndTheLocalOneSwitchesToo)
{
    Root &r = radio();
    remotePanel(r, false);  // even a failed send switches locally
    r.fast1_Click(0);       // the window is not shown (as at start-up): nothing is sent
    r.slow1_Click(0);
    EXPECT_EQ(fakeRemote.sent, QStringList{"SLOW:\r\n"});
    r.show();
    r.fast1_Click(0);
    EXPECT_EQ(fakeRemote.sent, (QStringList{"SLOW:\r\n", "FAST:\r\n"}));
    EXPECT_FALSE(r.FASTTUNE1->isHidden());
    EXPECT_EQ(stored("operation", "fasttune"), "on");
}

// Just the exact text "on" turns repeating on. "ON", "off" and a missing value all leave a held
// button without any step.
TEST_F(TuningFast, TheStoredChoiceDecidesWhetherAHeldButtonRepeats)
{
    struct Case {
        const char *stored;  // nullptr: nothing stored
        bool repeats;
    };
    for (const Case c : {Case{"on", true}, Case{"off", false}, Case{"ON", false}, Case{nullptr, false}}) {
        SCOPED_TRACE(c.stored ? c.stored : "missing");
        if (c.stored)
            store(QStringLiteral("operation"), QStringLiteral("fasttune"), QString::fromLatin1(c.stored));
        else
            SettingsStore::remove(QStringLiteral("Vantorel"), QStringLiteral("operation"), QStringLiteral("fasttune"));
        Root &r = radio();
        r.ProgramSettings();
        // Set again because reading the settings may have changed the poll timer, and a poll would
        // add frames to the log.
        pollTimerOf(r).setInterval(600000);
        clearLine();
        EXPECT_EQ(r.FASTTUNE1->isHidden(), !c.repeats);
        // Arranged for all cases. Where the button does not repeat, the condition stays false and
        // the press returns by itself.
        releaseWhen([this] { return framesWithOpcode(0x01) >= 2; }, [&r] { r.tuning->HZVFO1up_MouseUp(0); });
        r.tuning->HZVFO1up_MouseDown(0);
        EXPECT_EQ(framesWithOpcode(0x01), c.repeats ? 2 : 0);
        // A release without a repetition running must be harmless, and RepeatHeld has to be false
        // after it.
        r.tuning->HZVFO1up_MouseUp(0);
        EXPECT_FALSE(r.tuning->RepeatHeld);
    }
}

// The lamp shows the opposite of the state. With fast tune set and the lamp dark the button
// repeats; with slow tune and the lamp lit it sends nothing.
TEST_F(TuningFast, AHeldButtonRepeatsByTheFastTuneStateNotItsLamp)
{
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast);
        Root &r = radio();
        r.tuning->setFastTune(fast);
        r.FASTTUNE1->setVisible(!fast);  // behind the state's back
        releaseWhen([this] { return framesWithOpcode(0x01) >= 2; }, [&r] { r.tuning->HZVFO1up_MouseUp(0); });
        r.tuning->HZVFO1up_MouseDown(0);
        EXPECT_EQ(framesWithOpcode(0x01), fast ? 2 : 0);
        r.tuning->HZVFO1up_MouseUp(0);
    }
}

// ---- Spoken display ------------------------------------------------------------------------------------

using TuningSpoken = TuningFixture;

// The caption is spelled out character by character, padded to eleven: 433.500.000 fills them,
// 14.200.000 leaves one blank at the end and 1.850.000 two. Those blanks are part of the expected
// texts.
TEST_F(TuningSpoken, AClickOnADisplayReadsItOutUnderTheVoiceLamp)
{
    Root &r = makeRoot();
    auto clickOn = [](QLabel *display, Qt::MouseButton button = Qt::LeftButton) {
        mouse(display, QEvent::MouseButtonPress, button);
        mouse(display, QEvent::MouseButtonRelease, button);
    };
    // The voice lamp is still off, so this click must stay silent.
    clickOn(r.DISPLAY1);
    EXPECT_TRUE(spoken.isEmpty());

    r.activity->setOn(Activity::Voice, true);
    clickOn(r.DISPLAY2);
    showFrequency(r, 0, QStringLiteral("1.850.000"));
    clickOn(r.DISPLAY1);
    showFrequency(r, 0, QStringLiteral("14.200.000"));
    clickOn(r.DISPLAY1);
    // A right click adds nothing, which is why three texts are expected after four clicks with the
    // lamp on.
    clickOn(r.DISPLAY1, Qt::RightButton);
    EXPECT_EQ(spoken, (QStringList{"v f o 2, frequency 4 3 3 . 5 0 0 . 0 0 0", "v f o 1, frequency 1 . 8 5 0 . 0 0 0  ",
                                   "v f o 1, frequency 1 4 . 2 0 0 . 0 0 0 "}));
}

// ---- The window -----------------------------------------------------------------------------------------

using TuningWindow = TuningFixture;

// Buttons are looked up by object name, the step buttons with the VFO index as suffix, so renaming
// one breaks this test as well as any code that finds it by name.
TEST_F(TuningWindow, TheStepAndCopyButtonsStandInTheirAreaByName)
{
    Root &r = makeRoot();
    const std::pair<const char *, const char *> steps[] = {
        {"MHZvfo1down", "<<MHZ"}, {"MHZvfo1up", "MHZ>>"},  {"KHZvfo1down", "<<KHZ"},
        {"KHZvfo1up", "KHZ>>"},   {"HZVFO1down", "<< HZ"}, {"HZVFO1up", "HZ >>"},
    };
    for (const auto &[name, caption] : steps)
        for (int i : {0, 1}) {
            auto *b = r.tuningArea->findChild<QPushButton *>(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i));
            ASSERT_NE(b, nullptr) << name << i;
            EXPECT_EQ(b->text(), QLatin1String(caption));
            // Geometry and rect share the area's coordinates, so a button that sticks out on any
            // side fails.
            EXPECT_TRUE(r.tuningArea->rect().contains(b->geometry()));
        }
    for (const auto &[name, caption] :
         {std::pair{"AB", "A > B"}, std::pair{"BA", "A < B"}, std::pair{"AoB", "A <> B"}}) {
        auto *b = r.tuningArea->findChild<QPushButton *>(QLatin1String(name));
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->text(), QLatin1String(caption));
        EXPECT_TRUE(r.tuningArea->rect().contains(b->geometry()));
    }
    // No two controls of the area overlap.
    const QList<QWidget *> all = r.tuningArea->findChildren<QWidget *>();
    // Compares each control with each other one. Touching edges are allowed, since rectangles that
    // merely meet do not intersect.
    for (QWidget *a : all)
        for (QWidget *b : all)
            if (a != b) {
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << a->objectName().toStdString() << " " << b->objectName().toStdString();
            }
}

}  // namespace
}  // namespace pelorin::test
