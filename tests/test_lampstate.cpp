// The transmit-side lamps and the activity lamps are drawn from the state that owns them (the
// transmit part, the transverter displays, the activity holder); the handlers ask that state, so a
// lamp shown or hidden behind the state's back sways nothing.
#include "tests/Fixture.h"

#include "settings/Transverter.h"
#include "transmit/TransmitPart.h"
#include "tuning/TuningPart.h"

#include <QPushButton>
#include <QSlider>

#include <functional>

namespace pelorin::test {
namespace {

const QByteArray kMinus = bytes({0x09, 0, 0, 0, 0x09});
const QByteArray kPlus = bytes({0x49, 0, 0, 0, 0x09});

bool shown(const QWidget *w) { return !w->isHidden(); }

class LampState : public RootFixture { };

TEST_F(LampState, EachLampFollowsItsState)
{
    Root &r = makeRoot();
    TransmitPart &t = *r.transmit;
    struct Case {
        QString name;
        std::function<void(bool)> set;
        QWidget *lamp;
    };
    std::vector<Case> cases = {
        {"VFO1 shift", [&](bool on) { t.setVfo1ShiftOn(on); }, r.RPTpic1},
        {"reverse", [&](bool on) { t.setReverseOn(on); }, r.REVersepic},
        {"ARS", [&](bool on) { t.setArsOn(on); }, r.ARSpic},
        {"VFO1 plus", [&](bool on) { t.setVfo1Plus(on); }, r.Plus1},
        {"VFO1 minus", [&](bool on) { t.setVfo1Minus(on); }, r.Minus1},
        {"VFO2 offset", [&](bool on) { t.setVfo2OffsetOn(on); }, t.RptPic2},
        {"VFO2 plus", [&](bool on) { t.setVfo2Plus(on); }, t.Plus2},
        {"VFO2 minus", [&](bool on) { t.setVfo2Minus(on); }, t.Minus2},
        {"fast tune", [&](bool on) { r.tuning->setFastTune(on); }, r.FASTTUNE1},
        {"TUNER ON button", [&](bool on) { r.setTunerButtonShown(on); }, r.voice[2]},
    };
    for (int vfo : {0, 1})
        cases.push_back({QStringLiteral("transverter %1").arg(vfo),
                         [&r, vfo](bool on) { r.transverterDisplays->setShown(vfo, on); }, r.SplitPic[size_t(vfo)]});
    for (int k = 0; k < Activity::kCount; ++k)
        cases.push_back({QStringLiteral("activity %1").arg(k),
                         [&r, k](bool on) { r.activity->setOn(Activity::Kind(k), on); }, r.activityLamps[size_t(k)]});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_FALSE(shown(c.lamp)) << "off at the start";
        c.set(true);
        EXPECT_TRUE(shown(c.lamp));
        c.set(true);
        EXPECT_TRUE(shown(c.lamp));
        c.set(false);
        EXPECT_FALSE(shown(c.lamp));
    }

    // The captions: the offset on the shift lamp, the ARS switch saying what a press does.
    EXPECT_EQ(r.RPTpic1->text(), "0.6mhz");
    t.setVfo1Offset(QStringLiteral("1.6mhz"));
    EXPECT_EQ(t.vfo1Offset(), "1.6mhz");
    EXPECT_EQ(r.RPTpic1->text(), "1.6mhz");
    EXPECT_EQ(t.RptPic2->text(), "0.6mhz");
    t.setVfo2Offset(QStringLiteral("5.0mhz"));
    EXPECT_EQ(t.vfo2Offset(), "5.0mhz");
    EXPECT_EQ(t.RptPic2->text(), "5.0mhz");
    EXPECT_EQ(r.ARS->text(), "ARS ON");
    t.setArsOn(true);
    EXPECT_EQ(r.ARS->text(), "ARS OFF");
    r.ARS_Click();
    EXPECT_FALSE(t.arsOn());
    EXPECT_EQ(r.ARS->text(), "ARS ON");
    EXPECT_FALSE(shown(r.ARSpic));
}

TEST_F(LampState, TheTrackingLampsShowTheTracking)
{
    using Tracking = TransmitPart::Tracking;
    Root &r = makeRoot();
    TransmitPart &t = *r.transmit;
    EXPECT_EQ(t.tracking(), Tracking::Off);
    const struct {
        Tracking tracking;
        bool normal, reverse;
    } cases[] = {{Tracking::Normal, true, false}, {Tracking::Reverse, false, true}, {Tracking::Off, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.tracking));
        t.setTracking(c.tracking);
        EXPECT_EQ(shown(r.TCKnorPIC), c.normal);
        EXPECT_EQ(shown(r.TCKrevPIC), c.reverse);
    }
    // The buttons switch the state.
    t.TCKR->click();
    EXPECT_EQ(t.tracking(), Tracking::Reverse);
    t.TCKN->click();
    EXPECT_EQ(t.tracking(), Tracking::Normal);
    t.TCKoff->click();
    EXPECT_EQ(t.tracking(), Tracking::Off);
}

TEST_F(LampState, HandlersAskTheStateNotTheLamp)
{
    Root &r = rootWithCatOn();
    TransmitPart &t = *r.transmit;

    // Spoken hints: the VOICE activity decides, whatever its lamp shows.
    r.activityLamps[1]->show();
    r.SpeakHint(QStringLiteral("one"));
    EXPECT_TRUE(spoken.isEmpty());
    r.activity->setOn(Activity::Voice, true);
    r.activityLamps[1]->hide();
    r.SpeakHint(QStringLiteral("two"));
    EXPECT_EQ(spoken, QStringList{"two"});

    // RPT switches the shift on only while the state says it is off.
    t.setVfo1ShiftOn(true);
    r.RPTpic1->hide();
    t.RPT1_Click(0);
    EXPECT_TRUE(link.sim().frames().isEmpty());
    t.setVfo1ShiftOn(false);
    r.RPTpic1->show();
    t.RPT1_Click(0);
    EXPECT_EQ(link.sim().frames(), QList<QByteArray>{kMinus});
    EXPECT_TRUE(t.vfo1ShiftOn());
    EXPECT_TRUE(shown(r.RPTpic1));

    // NOR goes back only from a reversal the state knows of.
    t.RevSavedFreq = QStringLiteral("145.600.000");
    r.REVersepic->show();
    link.sim().clearLog();
    t.NORpic_Click(0);
    EXPECT_TRUE(link.sim().frames().isEmpty());
    t.setReverseOn(true);
    r.REVersepic->hide();
    t.NORpic_Click(0);
    EXPECT_FALSE(link.sim().frames().isEmpty());
    EXPECT_FALSE(t.reverseOn());

    // NOR restores the shift direction of the state, not that of the sign lamps.
    t.setVfo1Plus(true);
    t.setVfo1Minus(false);
    r.Plus1->hide();
    r.Minus1->show();
    t.setReverseOn(true);
    link.sim().clearLog();
    t.NORpic_Click(0);
    ASSERT_FALSE(link.sim().frames().isEmpty());
    EXPECT_EQ(link.sim().frames().last(), kPlus);
}

TEST_F(LampState, VfoTwosOffsetStepsFromItsStateNotItsCaption)
{
    Root &r = rootWithCatOn();
    TransmitPart &t = *r.transmit;
    r.SatOn = 1;
    t.setVfo2Offset(QStringLiteral("0.6mhz"));
    t.RptPic2->setText(QStringLiteral("5.0mhz"));
    t.RPTMinusbut1_Click(1);
    EXPECT_EQ(t.vfo2Offset(), "0.1mhz");
    EXPECT_EQ(t.RptPic2->text(), "0.1mhz");
    EXPECT_TRUE(t.vfo2OffsetOn() && t.vfo2Minus() && !t.vfo2Plus());
    EXPECT_TRUE(shown(t.RptPic2) && shown(t.Minus2) && !shown(t.Plus2));
    // VFO1's RPT in satellite mode lights Minus1 and leaves Plus1: both directions at once.
    t.setVfo1Plus(true);
    t.RPT1_Click(0);
    EXPECT_TRUE(t.vfo1Plus() && t.vfo1Minus());
    EXPECT_FALSE(t.vfo2OffsetOn() || t.vfo2Plus() || t.vfo2Minus());
}

TEST_F(LampState, CrossOffHidesTheSliderByTheTunerButtonsState)
{
    Root &r = makeRoot();  // CAT off: CROSS OFF is refused after the slider's turn
    for (const bool tuner : {false, true}) {
        SCOPED_TRACE(tuner);
        r.setTunerButtonShown(tuner);
        r.voice[2]->setVisible(!tuner);  // behind the state's back
        r.crossbandSpeedSlider->show();
        r.radio->setCrossSwitchOn(true);
        messages.clear();
        r.crossbandButton_Click();
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_EQ(shown(r.crossbandSpeedSlider), !tuner);
    }
}

TEST_F(LampState, SatelliteModeHidesTheShiftTheRadioKeeps)
{
    Root &r = rootWithCatOn();
    TransmitPart &t = *r.transmit;
    t.RPT1_Click(0);
    EXPECT_EQ(r.radio->repeaterShift(), 0x09);
    EXPECT_TRUE(t.vfo1ShiftOn());

    r.satelliteButton_Click();  // SAT ON: the shift lamp gives way, the transceiver keeps its shift
    EXPECT_FALSE(t.vfo1ShiftOn());
    EXPECT_FALSE(shown(r.RPTpic1));
    EXPECT_EQ(r.radio->repeaterShift(), 0x09);

    r.satelliteButton_Click();  // SAT OFF: the shift switched on before comes back
    EXPECT_TRUE(t.vfo1ShiftOn());
    EXPECT_TRUE(shown(r.RPTpic1));
    EXPECT_EQ(r.radio->repeaterShift(), 0x09);
}

}  // namespace
}  // namespace pelorin::test
