// The lamps and switch captions of the radio's state: the main window draws them from Radio, so they
// always show the state, and the handlers that decide by them ask Radio, whatever a lamp shows.
#include "tests/Fixture.h"

#include "modes/ModePart.h"
#include "tones/ToneLink.h"
#include "transmit/TransmitPart.h"
#include "tuning/TuningPart.h"

#include <QLabel>

namespace pelorin::test {
namespace {

bool shown(const QWidget *w) { return !w->isHidden(); }

class Lamps : public RootFixture {
protected:
    QList<QByteArray> frames() { return link.sim().frames(); }
    void clearLine()
    {
        link.sim().clearLog();
        link.clearRecords();
    }
    static std::array<QLabel *, 6> modeLamps(const Root &r, int side)
    {
        if (side == 0)
            return {r.lsb1pic, r.usb1pic, r.cw1pic, r.AM1pic, r.FM1pic, r.NAR1};
        return {r.lsb2pic, r.usb2pic, r.cw2pic, r.AM2pic, r.fm2pic, r.NAR2};
    }
};

TEST_F(Lamps, LampsAndCaptionsFollowTheRadioState)
{
    Root &r = makeRoot();
    Radio &radio = *r.radio;
    struct Case {
        const char *what;
        QLabel *lamp;
        std::function<void(bool)> set;
    };
    RadioStateDoor door(radio);
    const Case lamps[] = {
        {"CAT", r.catpic1, [&](bool on) { door.setCatOn(on); }},
        {"SAT", r.satpic1, [&](bool on) { door.setSatOn(on); }},
        {"CROSS", r.crosspic1, [&](bool on) { radio.setCrossOn(on); }},
        {"BUSY", r.BUSYpic1, [&](bool on) { door.setBusy(on); }},
        {"TX", r.TXPIC1, [&](bool on) { door.setTransmitting(on); }},
    };
    for (const Case &c : lamps) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(shown(c.lamp)) << "a new window shows the state it starts with";
        c.set(true);
        EXPECT_TRUE(shown(c.lamp));
        c.set(false);
        EXPECT_FALSE(shown(c.lamp));
    }

    struct Caption {
        const char *what;
        std::function<QString()> text;
        void (Radio::*set)(bool);
        const char *off, *on;
    };
    const Caption captions[] = {
        {"SAT switch", [&r] { return r.satelliteButton->text(); }, &Radio::setSatSwitchOn, "SAT ON", "SAT OFF"},
        {"CROSS switch", [&r] { return r.crossbandButton->text(); }, &Radio::setCrossSwitchOn, "CROSS ON", "CROSS OFF"},
        {"link", [&r] { return r.catpic1->text(); }, &Radio::setRemoteClientLink, "CAT", "TCP"},
    };
    for (const Caption &c : captions) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.text(), QLatin1String(c.off));
        (radio.*c.set)(true);
        EXPECT_EQ(c.text(), QLatin1String(c.on));
        (radio.*c.set)(false);
        EXPECT_EQ(c.text(), QLatin1String(c.off));
    }

    // Each side shows exactly its marks, also a combination no mode byte has.
    const unsigned marks[] = {LampLsb | LampCw | LampNar, LampUsb | LampFm, 0u};
    const unsigned bits[6] = {LampLsb, LampUsb, LampCw, LampAm, LampFm, LampNar};
    for (int side : {0, 1}) {
        for (unsigned m : marks) {
            SCOPED_TRACE(QStringLiteral("side %1 marks %2").arg(side).arg(m).toStdString());
            radio.setModeMarks(side, m);
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(shown(modeLamps(r, side)[i]), (m & bits[i]) != 0);
            for (QLabel *l : modeLamps(r, 1 - side))
                EXPECT_FALSE(shown(l)) << "the other side keeps its lamps";
        }
    }
}

TEST_F(Lamps, ThePollDrawsBusyAndTxFromTheStatusReplies)
{
    Root &r = rootWithCatOn();
    link.sim().setRxStatus(0x05);
    r.meter();
    EXPECT_TRUE(r.radio->busy());
    EXPECT_TRUE(shown(r.BUSYpic1));
    link.sim().setRxStatus(0x80);
    r.meter();
    EXPECT_FALSE(shown(r.BUSYpic1));

    // The TX press lights the lamp at once; the next poll that hears no transmission puts it out.
    r.transmit->TXon_Click(0);
    EXPECT_TRUE(r.radio->transmitting());
    EXPECT_TRUE(shown(r.TXPIC1));
    r.endTransmission();
    EXPECT_FALSE(r.radio->transmitting());
    EXPECT_FALSE(shown(r.TXPIC1));
}

TEST_F(Lamps, HandlersAskTheRadioNotTheLamps)
{
    Root &r = rootWithCatOn();
    // Lamps put out by hand change no decision: satellite mode still sends the satellite VFO's
    // tone-off frame, and the copy still takes VFO1's marks.
    r.SatOn = 1;
    r.satpic1->hide();
    r.ENCpic1->show();
    clearLine();
    tones::ENCoff_Click(0);
    EXPECT_EQ(frames(), QList<QByteArray>{bytes({0x8A, 0, 0, 0, 0x1A})});

    r.SatOn = 0;
    r.radio->setModeMarks(0, LampCw | LampLsb | LampNar);
    for (QLabel *l : modeLamps(r, 0))
        l->hide();
    r.tuning->AB_Click(0);
    EXPECT_EQ(r.radio->modeMarks(1), LampCw | LampLsb | LampNar);
    EXPECT_TRUE(shown(r.lsb2pic) && shown(r.cw2pic) && shown(r.NAR2));
}

TEST_F(Lamps, SatOffThroughTheRemotePanelSwitchesTheTonesOffOnTheMainVfo)
{
    // Through a connected remote panel satellite mode ends before the tones go off: VFO1's goes
    // off on the main VFO, and VFO2 (a satellite VFO only) keeps its tone.
    Root &r = rootWithCatOn();
    installFakeRemote();
    r.satelliteButton_Click();
    ASSERT_EQ(r.SatOn, 1);
    fakeRemote.up = true;
    lightTone(r, r.ENCpic1);
    lightTone(r, r.ENCpic2);
    clearLine();
    r.satelliteButton_Click();
    EXPECT_EQ(frames(), (QList<QByteArray>{bytes({0x8A, 0x23, 0, 0, 0x0A}), bytes({0, 0, 0, 0, 0x8E})}));
    EXPECT_TRUE(shown(r.ENCpic2));
    EXPECT_EQ(r.SatOn, 0);
    EXPECT_FALSE(shown(r.satpic1));
    EXPECT_EQ(r.satelliteButton->text(), "SAT ON");
}

TEST_F(Lamps, TheSwitchCaptionsAreNotTheModes)
{
    Root &r = rootWithCatOn();
    // A refused CROSS press reads CROSS OFF while its message is up, and CROSS ON after.
    QString captionDuringMessage;
    setMessageHandler([&](const MessageRecord &) {
        captionDuringMessage = r.crossbandButton->text();
        return QMessageBox::Ok;
    });
    r.crossbandButton_Click();
    EXPECT_EQ(captionDuringMessage, "CROSS OFF");
    EXPECT_EQ(r.crossbandButton->text(), "CROSS ON");
    EXPECT_FALSE(r.radio->crossSwitchOn());

    // The crossband repeater holds the transceiver in satellite mode: the SAT switch stays on
    // while the program no longer counts satellite mode as its own.
    r.satelliteButton_Click();
    r.modes->FM1_Click(0);
    r.modes->VFObFM_Click(0);
    r.crossbandButton_Click();
    ASSERT_EQ(r.CrossOn, 1);
    EXPECT_EQ(r.SatOn, 0);
    EXPECT_FALSE(shown(r.satpic1));
    EXPECT_TRUE(shown(r.crosspic1));
    EXPECT_EQ(r.satelliteButton->text(), "SAT OFF");
    EXPECT_EQ(r.crossbandButton->text(), "CROSS OFF");
    r.crossbandTimer->stop();
}

}  // namespace
}  // namespace pelorin::test

namespace pelorin::test {
namespace {

// The display panel with everything shown that any state shows (every lamp, the tone codes, the
// transverter displays, the level display's wave, a recalled memory's two lines, the clocks and
// their buttons): no two of its controls overlap. Only the pairs that take turns in one place do.
TEST_F(Lamps, NothingInTheDisplayPanelOverlapsInAnyState)
{
    Root &r = makeRoot();
    const std::vector<std::pair<QString, QString>> takeTurns = {{"VFOpic", "MEMPIC1"}, {"Picture1", "Picture2"}};
    const auto turns = [&](const QWidget *a, const QWidget *b) {
        for (const auto &[x, y] : takeTurns)
            if ((a->objectName() == x && b->objectName() == y) || (a->objectName() == y && b->objectName() == x))
                return true;
        return false;
    };
    const QList<QWidget *> controls = r.VFOa0->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    ASSERT_GT(controls.size(), 60);
    for (qsizetype i = 0; i < controls.size(); ++i)
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            const QWidget *a = controls[i], *b = controls[j];
            if (turns(a, b))
                continue;
            EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                << qPrintable(a->objectName()) << " and " << qPrintable(b->objectName());
        }
    for (const QWidget *w : controls)
        EXPECT_TRUE(r.VFOa0->rect().contains(w->geometry())) << qPrintable(w->objectName());
}

}  // namespace
}  // namespace pelorin::test
