// The CTCSS tones against the simulated transceiver: the tone table, the decoder and encoder tone
// dialogs, the main window's encoder and decoder switches, the tone steps, the tone-off buttons with
// their spoken hints, and the sender by text.
#include "tests/Fixture.h"
#include "tests/QueuedInput.h"

#include "tones/CtcssTones.h"
#include "tones/DecoderDialog.h"
#include "tones/EncoderDialog.h"
#include "tones/TonePart.h"
#include "tuning/TuningPart.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>

#include <functional>
#include <set>

namespace pelorin::test {
namespace {

using ft847::Vfo;
using tones::CtcssToneDialog;
using tones::CtcssToneTable;

constexpr int kFmMain = 0x07, kFmSatRx = 0x17, kFmSatTx = 0x27;

QByteArray fmFrame(int opcode) { return bytes({0x08, 0, 0, 0, opcode}); }
QByteArray toneFrame(int code, int opcode) { return bytes({code, 0, 0, 0, opcode}); }

bool shown(const QWidget *w) { return !w->isHidden(); }

using Answer = std::function<void(CtcssToneDialog &)>;

class Ctcss : public RootFixture {
protected:
    void clearLine()
    {
        link.sim().clearLog();
        link.clearRecords();
        spoken.clear();
    }
    QList<QByteArray> frames() { return link.sim().frames(); }

    // Satellite mode as the satellite switch leaves it (the lamp follows the member).
    static void satellite(Root &r, bool on) { r.SatOn = on ? 1 : 0; }
    static std::array<QLabel *, 6> toneLamps(const Root &r, int vfo)
    {
        if (vfo == 0)
            return {r.ENCpic1, r.ENCnum, r.DECpic1, r.DECnum, r.DCSpic1, r.DCSnum};
        return {r.ENCpic2, r.ENCnum2, r.DECpic2, r.DECnum2, r.DCSpic2, r.DCSnum2};
    }
    // The lamps of a VFO that are lit, by caption ("ENC", "DEC", "DCS"), in that order.
    static QStringList lit(const Root &r, int vfo)
    {
        QStringList out;
        const auto l = toneLamps(r, vfo);
        for (int i : {0, 2, 4})
            if (shown(l[size_t(i)]))
                out << l[size_t(i)]->text();
        return out;
    }
    static void lightAll(Root &r)
    {
        for (int vfo : {0, 1})
            for (QLabel *l : toneLamps(r, vfo))
                lightTone(r, l);
    }

    // Runs a click that may open tone dialogs modally. Each dialog it opens gets the next answer
    // (then OK, unless the answer closed it); a dialog beyond the answers is closed with OK. Returns
    // how many dialogs opened.
    int withDialogs(const std::function<void()> &click, std::vector<Answer> answers = {})
    {
        int opened = 0;
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto *d = qobject_cast<CtcssToneDialog *>(QApplication::activeModalWidget());
            if (!d || d->unloaded() || !d->isVisible())
                return;
            if (size_t(opened) < answers.size())
                answers[size_t(opened)](*d);
            ++opened;
            if (!d->unloaded())
                d->OKButton->click();
        });
        watch.start();
        click();
        return opened;
    }
};

// ---- The table ----------------------------------------------------------------------------------------

TEST_F(Ctcss, ToneTable)
{
    const auto &rows = CtcssToneTable::rows();
    std::set<int> codes;
    std::set<std::string> options;
    std::set<std::pair<int, int>> places;
    double previous = 0;
    for (int i = 0; i < CtcssToneTable::kCount; ++i) {
        const tones::CtcssTone &t = rows[size_t(i)];
        SCOPED_TRACE(t.text);
        const QString text = QLatin1String(t.text);
        EXPECT_GT(text.toDouble(), previous);  // ascending: the stepping order
        previous = text.toDouble();
        EXPECT_EQ(text.section(QLatin1Char('.'), 1).size(), 1);
        EXPECT_TRUE(t.code <= 0x1F || (t.code >= 0x39 && t.code <= 0x3F));
        codes.insert(t.code);
        options.insert(t.option);
        places.insert({t.column, t.row});
        EXPECT_EQ(CtcssToneTable::indexOf(text), i);
        // The grid ascends down each column, ten to a column.
        EXPECT_EQ(t.column, i / 10 + 1);
        EXPECT_EQ(t.row, i % 10 + 1);
    }
    EXPECT_EQ(codes.size(), 39u);
    EXPECT_EQ(options.size(), 39u);
    EXPECT_EQ(places.size(), 39u);

    EXPECT_EQ(rows.front().code, 0x3F);
    EXPECT_STREQ(rows.back().text, "250.3");
    EXPECT_EQ(rows.back().code, 0x00);
    EXPECT_STREQ(CtcssToneTable::find(QStringLiteral("88.5"))->option, "Option46");
    EXPECT_EQ(CtcssToneTable::find(QStringLiteral("114.8"))->code, 0x0B);
    for (const char *text : {"250,3", "67", "88.5 ", " 88.5", "88.50", "88,5", "", "088.5"})
        EXPECT_EQ(CtcssToneTable::indexOf(QLatin1String(text)), -1) << '"' << text << '"';
    EXPECT_EQ(CtcssToneTable::nextIndex(38), 0);
    EXPECT_EQ(CtcssToneTable::previousIndex(0), 38);
}

// ---- Every tone to every VFO --------------------------------------------------------------------------

TEST_F(Ctcss, EveryToneFrameForEachVfo)
{
    // Each tone, chosen in either dialog or sent by its text, reaches the VFOs it should, and the
    // tone labels show it.
    Root &r = rootWithCatOn();
    tones::ENC();  // loaded once, applying 250.3 Hz
    for (const tones::CtcssTone &t : CtcssToneTable::rows()) {
        const QString text = QLatin1String(t.text);
        const std::optional<int> deciHz = qRound(text.toDouble() * 10);
        for (bool sat : {false, true}) {
            for (bool encoder : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1 sat %2 encoder %3").arg(text).arg(sat).arg(encoder).toStdString());
                satellite(r, sat);
                for (QLabel *l : {r.ENCnum, r.ENCnum2, r.DECnum, r.DECnum2})
                    setToneText(r, l, QStringLiteral("x"));
                clearLine();
                CtcssToneDialog &d = encoder ? static_cast<CtcssToneDialog &>(tones::ENC())
                                             : static_cast<CtcssToneDialog &>(tones::DEC());
                QRadioButton *b = d.option(text);
                ASSERT_NE(b, nullptr);
                EXPECT_EQ(b->objectName(), QLatin1String(t.option));
                EXPECT_EQ(b->text(), text);
                b->click();
                const QList<QByteArray> want = sat ? QList<QByteArray>{toneFrame(t.code, 0x1B), toneFrame(t.code, 0x2B)}
                                                   : QList<QByteArray>{toneFrame(t.code, 0x0B)};
                EXPECT_EQ(frames(), want);
                EXPECT_EQ(link.sim().vfo(sat ? Vfo::SatRx : Vfo::Main).ctcssCode, t.code);
                // What the radio makes of the code, in hertz: the tone the button says.
                EXPECT_EQ(link.sim().vfo(sat ? Vfo::SatRx : Vfo::Main).ctcssTone(), deciHz);
                if (sat) {
                    EXPECT_EQ(link.sim().vfo(Vfo::SatTx).ctcssTone(), deciHz);
                }
                QLabel *l1 = encoder ? r.ENCnum : r.DECnum, *l2 = encoder ? r.ENCnum2 : r.DECnum2;
                QLabel *other = encoder ? r.DECnum : r.ENCnum;
                EXPECT_EQ(l1->text(), text);
                EXPECT_EQ(l2->text(), sat ? text : QStringLiteral("x"));
                EXPECT_EQ(other->text(), QStringLiteral("x"));
            }
            // By its text: the main VFO's frame whatever the satellite state.
            clearLine();
            link.sim().vfo(Vfo::Main).ctcssCode = 0xFF;
            EXPECT_TRUE(tones::decString_send(text));
            EXPECT_EQ(frames(), QList<QByteArray>{toneFrame(t.code, 0x0B)});
            EXPECT_EQ(link.sim().vfo(Vfo::Main).ctcssTone(), deciHz);
        }
    }
}

// ---- The decoder dialog -------------------------------------------------------------------------------

TEST_F(Ctcss, DecoderButtonAndDialog)
{
    Root &r = rootWithCatOn();
    r.move(50, 40);
    r.activity->setOn(Activity::Voice, true);  // voice on
    lightAll(r);
    EXPECT_EQ(r.DECnum->text(), QStringLiteral("250,3"));  // before any tone was set

    // Three tones, then OK: the decoder stays on with the last one.
    const int opened = withDialogs([&] { r.tones->DEC1[0]->click(); }, {[&](CtcssToneDialog &d) {
                                       EXPECT_EQ(d.objectName(), QStringLiteral("DEC"));
                                       EXPECT_EQ(d.windowTitle(), QStringLiteral("CTCSS decode entry"));
                                       EXPECT_TRUE(d.isModal());
                                       EXPECT_EQ(d.pos(), r.pos() + QPoint(130, 265));
                                       EXPECT_EQ(d.Text1->text(), QStringLiteral("0"));
                                       for (QRadioButton *b : d.options)
                                           EXPECT_FALSE(b->isChecked());
                                       EXPECT_EQ(lit(r, 0), QStringList{QStringLiteral("DEC")});
                                       EXPECT_TRUE(shown(r.DECnum));
                                       EXPECT_TRUE(spoken.isEmpty());  // the hint waits for the close
                                       d.Text1->setText(QStringLiteral("typed"));
                                       for (const char *tone : {"67.0", "79.7", "114.8"})
                                           d.option(QLatin1String(tone))->click();
                                       d.OKButton->click();
                                   }});
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(frames(), (QList<QByteArray>{fmFrame(kFmMain), bytes({0x2A, 0x23, 0, 0, 0x0A}), toneFrame(0x3F, 0x0B),
                                           toneFrame(0x3D, 0x0B), toneFrame(0x0B, 0x0B)}));
    EXPECT_EQ(r.DECnum->text(), QStringLiteral("114.8"));
    EXPECT_EQ(r.DECnum2->text(), QStringLiteral("250,3"));
    EXPECT_EQ(lit(r, 0), QStringList{QStringLiteral("DEC")});
    EXPECT_EQ(lit(r, 1).size(), 3);  // VFO2 untouched
    EXPECT_EQ(spoken, QStringList{QStringLiteral("turning onn C T C S S decoder tone")});
    EXPECT_FALSE(tones::DECloaded());

    // The next opening starts afresh; Cancel switches the decoder off, and nothing was turned on.
    clearLine();
    withDialogs([&] { r.tones->DEC1_Click(0); }, {[&](CtcssToneDialog &d) {
                    for (QRadioButton *b : d.options)
                        EXPECT_FALSE(b->isChecked());
                    d.CancelButton->click();
                }});
    EXPECT_EQ(frames(),
              (QList<QByteArray>{fmFrame(kFmMain), bytes({0x2A, 0x23, 0, 0, 0x0A}), bytes({0x8A, 0x23, 0, 0, 0x0A})}));
    EXPECT_TRUE(lit(r, 0).isEmpty());
    EXPECT_EQ(r.DECnum->text(), QStringLiteral("114.8"));  // Cancel restores no tone
    EXPECT_TRUE(spoken.isEmpty());

    // In satellite mode the VFO2 button addresses the transmit VFO; a choice still goes to both.
    satellite(r, true);
    lightAll(r);
    clearLine();
    withDialogs([&] { r.tones->DEC1_Click(1); }, {[&](CtcssToneDialog &d) {
                    EXPECT_EQ(d.Text1->text(), QStringLiteral("2"));
                    d.option(QStringLiteral("250.3"))->click();
                }});
    EXPECT_EQ(frames(), (QList<QByteArray>{fmFrame(kFmSatTx), bytes({0x2A, 0, 0, 0, 0x2A}), toneFrame(0, 0x1B),
                                           toneFrame(0, 0x2B)}));
    EXPECT_EQ(lit(r, 1), QStringList{QStringLiteral("DEC")});
    EXPECT_EQ(lit(r, 0).size(), 3);
    EXPECT_EQ(r.DECnum->text(), QStringLiteral("250.3"));
    EXPECT_EQ(r.DECnum2->text(), QStringLiteral("250.3"));
}

TEST_F(Ctcss, DecoderCancelInSatelliteModeFollowsDecoderLamps)
{
    // Cancel switches off the VFOs whose decoder is on; the encoder lamps play no part.
    struct Case {
        bool dec1, dec2, enc1, enc2;
        QList<QByteArray> off;
    };
    const QByteArray rx = bytes({0x8A, 0, 0, 0, 0x1A}), tx = bytes({0x8A, 0, 0, 0, 0x2A});
    const Case cases[] = {
        {true, true, false, false, {rx, tx}},
        {false, true, false, false, {tx}},
        {true, false, false, false, {rx}},
        {false, false, true, true, {}},
    };
    Root &r = rootWithCatOn();
    satellite(r, true);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dec1 << c.dec2 << c.enc1 << c.enc2);
        lightTone(r, r.DECpic1, c.dec1);
        lightTone(r, r.DECpic2, c.dec2);
        lightTone(r, r.ENCpic1, c.enc1);
        lightTone(r, r.ENCpic2, c.enc2);
        clearLine();
        tones::DEC().CancelButton->click();
        EXPECT_EQ(frames(), c.off);
        EXPECT_FALSE(shown(r.DECpic1));
        EXPECT_FALSE(shown(r.DECpic2));
        EXPECT_FALSE(tones::DECloaded());
    }
}

TEST_F(Ctcss, DialogChoicesThatSendNothing)
{
    Root &r = rootWithCatOn();
    for (bool encoder : {false, true}) {
        auto dialog = [encoder]() -> CtcssToneDialog & {
            return encoder ? static_cast<CtcssToneDialog &>(tones::ENC())
                           : static_cast<CtcssToneDialog &>(tones::DEC());
        };
        QLabel *l1 = encoder ? r.ENCnum : r.DECnum, *l2 = encoder ? r.ENCnum2 : r.DECnum2;
        r.CloseSer_Click();
        dialog();  // loads with the port closed: nothing
        r.OpenSer_Click();  // CAT ON: after CAT OFF only CAT ON opens the way to the radio
        setToneText(r, l1, QStringLiteral("100.0"));
        setToneText(r, l2, QStringLiteral("100.0"));
        // While the crossband repeater runs, and with the port closed, in and outside satellite mode.
        for (bool sat : {false, true}) {
            satellite(r, sat);
            r.CrossOn = 1;
            clearLine();
            dialog().option(QStringLiteral("88.5"))->click();
            r.CrossOn = 0;
            r.catPort->setPortOpen(false);
            dialog().option(QStringLiteral("88.5"))->click();
            EXPECT_TRUE(link.writes().isEmpty());
            EXPECT_EQ(l1->text(), QStringLiteral("100.0"));
            EXPECT_EQ(l2->text(), QStringLiteral("100.0"));
            r.openCatPort();
        }
        // OK sends nothing and keeps the tone; a choice goes out whole with BinaryCat too.
        satellite(r, false);
        ROOT().radio->BinaryCat = true;
        clearLine();
        dialog().option(QStringLiteral("88.5"))->click();
        dialog().OKButton->click();
        EXPECT_EQ(link.writes().size(), 1);
        EXPECT_EQ(writes(), QList<QByteArray>{toneFrame(0x0E, 0x0B)});
        EXPECT_EQ(l1->text(), QStringLiteral("88.5"));
        ROOT().radio->BinaryCat = false;
    }
}

TEST_F(Ctcss, DialogsKeepTheirSize)
{
    makeRoot();
    const std::pair<CtcssToneDialog *, QSize> dialogs[] = {{&tones::DEC(), QSize(404, 192)},
                                                           {&tones::ENC(), QSize(411, 191)}};
    for (const auto &[d, size] : dialogs) {
        EXPECT_EQ(d->size(), size);
        d->resize(800, 600);
        EXPECT_EQ(d->size(), size);
        // Everything stands inside the window, and the tones inside their frame.
        for (QWidget *w : d->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(QRect(QPoint(0, -8), size).contains(w->geometry())) << w->objectName().toStdString();
        for (QRadioButton *b : d->options)
            EXPECT_TRUE(d->Frame1->rect().contains(b->geometry())) << b->text().toStdString();
        EXPECT_EQ(d->options[9]->geometry().bottom() + 1, d->options[10]->geometry().top() + 10 * 16);
    }
    EXPECT_EQ(tones::DEC().windowTitle(), QStringLiteral("CTCSS decode entry"));
    EXPECT_EQ(tones::ENC().windowTitle(), QStringLiteral("CTCSS encode entry"));
}

// ---- The encoder switch and dialog ----------------------------------------------------------------

// The main window, blocked by the modal "CTCSS encode entry", takes no press, as it takes no click:
// MHZ>> pressed meanwhile retunes nothing. Once the dialog is closed the press acts.
TEST_F(Ctcss, TheMainWindowTakesNoPressWhileTheEncoderDialogIsOpen)
{
    Root &r = rootWithCatOn();
    r.show();
    QPushButton *mhzUp = r.tuning->MHZvfo1up[0];
    int clicks = 0;
    QObject::connect(mhzUp, &QPushButton::clicked, [&clicks] { ++clicks; });
    const int opened = withDialogs([&] { r.tones->ENC1[0]->click(); }, {[&](CtcssToneDialog &) {
                                       clearLine();
                                       queueInput(mhzUp, Path::Press);
                                       pumpEvents();
                                       EXPECT_EQ(clicks, 0);
                                       EXPECT_TRUE(frames().isEmpty());
                                   }});
    EXPECT_EQ(opened, 1);
    queueInput(mhzUp, Path::Press);
    EXPECT_TRUE(pumpEventsUntil([&clicks] { return clicks == 1; }, 30'000));
}

TEST_F(Ctcss, EncoderButtonAndDialog)
{
    Root &r = rootWithCatOn();
    r.activity->setOn(Activity::Voice, true);
    lightAll(r);

    // Opening applies 250.3 Hz before the encoder goes on; a choice follows; OK keeps it.
    withDialogs([&] { r.tones->ENC1[0]->click(); }, {[&](CtcssToneDialog &d) {
                    EXPECT_EQ(d.objectName(), QStringLiteral("ENC"));
                    EXPECT_EQ(r.ENCnum->text(), QStringLiteral("250.3"));
                    EXPECT_EQ(lit(r, 0), QStringList{QStringLiteral("ENC")});
                    EXPECT_TRUE(shown(r.ENCnum));
                    for (QRadioButton *b : d.options)
                        EXPECT_FALSE(b->isChecked());
                    d.option(QStringLiteral("88.5"))->click();
                }});
    EXPECT_EQ(frames(), (QList<QByteArray>{fmFrame(kFmMain), toneFrame(0, 0x0B), bytes({0x4A, 0x23, 0, 0, 0x0A}),
                                           toneFrame(0x0E, 0x0B)}));
    EXPECT_EQ(r.ENCnum->text(), QStringLiteral("88.5"));
    EXPECT_EQ(spoken, QStringList{QStringLiteral("turning onn C T C S S encoder tone")});

    // Each opening after a close loads the dialog again: 250.3 Hz again. Cancel switches it off.
    clearLine();
    withDialogs([&] { r.tones->ENC1_Click(0); }, {[](CtcssToneDialog &d) { d.CancelButton->click(); }});
    EXPECT_EQ(frames(), (QList<QByteArray>{fmFrame(kFmMain), toneFrame(0, 0x0B), bytes({0x4A, 0x23, 0, 0, 0x0A}),
                                           bytes({0x8A, 0x23, 0, 0, 0x0A})}));
    EXPECT_TRUE(lit(r, 0).isEmpty());
    EXPECT_TRUE(spoken.isEmpty());

    // Satellite mode, VFO1: the receive VFO's frames; the load sets both satellite VFOs.
    satellite(r, true);
    lightAll(r);
    clearLine();
    withDialogs([&] { r.tones->ENC1_Click(0); }, {[&](CtcssToneDialog &d) {
                    EXPECT_EQ(d.Text1->text(), QStringLiteral("1"));
                    EXPECT_EQ(r.ENCnum2->text(), QStringLiteral("250.3"));
                }});
    EXPECT_EQ(frames(), (QList<QByteArray>{fmFrame(kFmSatRx), toneFrame(0, 0x1B), toneFrame(0, 0x2B),
                                           bytes({0x4A, 0, 0, 0, 0x1A})}));
    EXPECT_EQ(lit(r, 0), QStringList{QStringLiteral("ENC")});
    EXPECT_EQ(lit(r, 1).size(), 3);

    // Cancel in satellite mode switches off each VFO whose encoder lamp is lit.
    lightTone(r, r.ENCpic2);
    clearLine();
    tones::ENC().CancelButton->click();
    EXPECT_EQ(frames(), (QList<QByteArray>{toneFrame(0, 0x1B), toneFrame(0, 0x2B), bytes({0x8A, 0, 0, 0, 0x1A}),
                                           bytes({0x8A, 0, 0, 0, 0x2A})}));
    clearLine();
    tones::ENC().CancelButton->click();  // no encoder lamp lit: only the load's tone
    EXPECT_EQ(frames(), (QList<QByteArray>{toneFrame(0, 0x1B), toneFrame(0, 0x2B)}));
}

TEST_F(Ctcss, SwitchesWithThePortClosedAndOtherCases)
{
    Root &r = rootWithCatOn();
    r.activity->setOn(Activity::Voice, true);
    struct Case {
        bool encoder;
        int index;
        bool sat;
    };
    // Nothing to address: VFO2 outside satellite mode, and anything while the crossband repeater
    // runs. No frame, no lamp, no dialog, no hint.
    for (bool encoder : {false, true}) {
        for (const Case &c : {Case{encoder, 1, false}, Case{encoder, 0, false}, Case{encoder, 1, true}}) {
            const bool cross = c.index == 0 || c.sat;
            satellite(r, c.sat);
            r.CrossOn = cross ? 1 : 0;
            clearLine();
            EXPECT_EQ(withDialogs([&] { encoder ? r.tones->ENC1_Click(c.index) : r.tones->DEC1_Click(c.index); }), 0);
            EXPECT_TRUE(link.writes().isEmpty());
            EXPECT_TRUE(spoken.isEmpty());
            EXPECT_FALSE(encoder ? tones::ENCloaded() : tones::DECloaded());
        }
    }
    r.CrossOn = 0;
    satellite(r, false);

    // Port closed: the VFO goes to FM (nothing to send) and the dialog loads hidden; nothing is lit
    // and nothing said.
    r.catPort->setPortOpen(false);
    for (bool encoder : {false, true}) {
        EXPECT_EQ(withDialogs([&] { encoder ? r.tones->ENC1_Click(0) : r.tones->DEC1_Click(0); }), 0);
        EXPECT_TRUE(lit(r, 0).isEmpty());
        EXPECT_TRUE(shown(r.FM1pic));
        EXPECT_TRUE(spoken.isEmpty());
        EXPECT_TRUE(encoder ? tones::ENCloaded() : tones::DECloaded());
    }
    // The encoder dialog stayed loaded: the next opening applies no 250.3 Hz.
    r.openCatPort();
    ROOT().radio->BinaryCat = true;
    clearLine();
    EXPECT_EQ(withDialogs([&] { r.tones->ENC1_Click(0); }), 1);
    EXPECT_EQ(frames(), (QList<QByteArray>{fmFrame(kFmMain), bytes({0x4A, 0x23, 0, 0, 0x0A})}));
    EXPECT_EQ(link.writes().size(), 10);  // the byte path: one byte a write
    EXPECT_EQ(r.ENCnum->text(), QStringLiteral("250,3"));
}

TEST_F(Ctcss, OneClickSwitchesOneVfo)
{
    // Satellite mode switched on (by the remote station, say) while the dialog of the main VFO is
    // open: the click does not go on to switch the receive VFO too.
    Root &r = rootWithCatOn();
    r.activity->setOn(Activity::Voice, true);
    for (bool encoder : {false, true}) {
        satellite(r, false);
        clearLine();
        const int opened = withDialogs([&] { encoder ? r.tones->ENC1_Click(0) : r.tones->DEC1_Click(0); },
                                       {[&](CtcssToneDialog &) { satellite(r, true); }});
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(link.sim().countOpcode(0x0A), 1);
        EXPECT_EQ(link.sim().countOpcode(0x1A), 0);
        EXPECT_EQ(spoken.size(), 1);
    }
}

// ---- Tone steps ---------------------------------------------------------------------------------------

TEST_F(Ctcss, ToneStepsWalkTheTableAndWrap)
{
    struct Ladder {
        const char *name;
        void (TonePart::*click)(int);
        bool encoder, up;
    };
    const Ladder ladders[] = {
        {"DECPlusbut1", &TonePart::DECPlusbut1_Click, false, true},
        {"DECMinusbut1", &TonePart::DECMinusbut1_Click, false, false},
        {"ENCPlusbut1", &TonePart::ENCPlusbut1_Click, true, true},
        {"ENCMinusbut1", &TonePart::ENCMinusbut1_Click, true, false},
    };
    Root &r = rootWithCatOn();
    const auto &rows = CtcssToneTable::rows();
    for (const Ladder &l : ladders) {
        QLabel *l1 = l.encoder ? r.ENCnum : r.DECnum, *l2 = l.encoder ? r.ENCnum2 : r.DECnum2;
        QLabel *o1 = l.encoder ? r.DECnum : r.ENCnum, *o2 = l.encoder ? r.DECnum2 : r.ENCnum2;
        for (bool sat : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 sat %2").arg(QLatin1String(l.name)).arg(sat).toStdString());
            satellite(r, sat);
            ROOT().radio->BinaryCat = sat;  // the byte path in satellite mode: ten one-byte writes a click
            // From an end of the table, once round: the first step wraps.
            int i = l.up ? 38 : 0;
            setToneText(r, l1, QLatin1String(rows[size_t(i)].text));
            setToneText(r, o1, QStringLiteral("123.0"));
            setToneText(r, o2, QStringLiteral("123.0"));
            for (int n = 0; n < 39; ++n) {
                setToneText(r, l2, QStringLiteral("151.4"));  // plays no part
                clearLine();
                // Both buttons of a pair act alike.
                const QString name = QStringLiteral("%1_%2").arg(QLatin1String(l.name)).arg(n % 2);
                QPushButton *b = r.findChild<QPushButton *>(name);
                ASSERT_NE(b, nullptr);
                b->click();
                i = l.up ? CtcssToneTable::nextIndex(i) : CtcssToneTable::previousIndex(i);
                const tones::CtcssTone &t = rows[size_t(i)];
                ASSERT_EQ(l1->text(), QLatin1String(t.text));
                ASSERT_EQ(l2->text(), QLatin1String(t.text));
                const QList<QByteArray> want = sat ? QList<QByteArray>{toneFrame(t.code, 0x1B), toneFrame(t.code, 0x2B)}
                                                   : QList<QByteArray>{toneFrame(t.code, 0x0B)};
                ASSERT_EQ(frames(), want);
                ASSERT_EQ(link.writes().size(), sat ? 10 : 1);
            }
            EXPECT_EQ(l1->text(), QLatin1String(rows[size_t(l.up ? 38 : 0)].text));
            EXPECT_EQ(o1->text(), QStringLiteral("123.0"));
            EXPECT_EQ(o2->text(), QStringLiteral("123.0"));
        }
        ROOT().radio->BinaryCat = false;
        satellite(r, false);

        // No tone yet ("250,3"), or the crossband repeater: nothing at all.
        setToneText(r, l1, QStringLiteral("250,3"));
        setToneText(r, l2, QStringLiteral("250,3"));
        clearLine();
        (r.tones->*l.click)(0);
        setToneText(r, l1, QStringLiteral("88.5"));
        r.CrossOn = 1;
        (r.tones->*l.click)(1);
        r.CrossOn = 0;
        EXPECT_TRUE(link.writes().isEmpty());
        EXPECT_EQ(l1->text(), QStringLiteral("88.5"));
        EXPECT_EQ(l2->text(), QStringLiteral("250,3"));

        // Port closed: the labels step, nothing goes out.
        r.catPort->setPortOpen(false);
        (r.tones->*l.click)(0);
        EXPECT_EQ(l1->text(), QLatin1String(l.up ? "91.5" : "85.4"));
        EXPECT_EQ(l2->text(), l1->text());
        EXPECT_EQ(link.rejectedWrites(), 0);
        r.openCatPort();
    }
}

TEST_F(Ctcss, RefusedWriteEndsAStep)
{
    Root &r = rootWithCatOn();
    satellite(r, true);
    setToneText(r, r.DECnum, QStringLiteral("88.5"));
    link.failOnWrite(1);
    r.tones->DECPlusbut1_Click(0);
    EXPECT_EQ(r.DECnum->text(), QStringLiteral("91.5"));
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_EQ(link.rejectedWrites(), 0);  // the transmit VFO's frame was not tried
}

// ---- Tone off and the hints ---------------------------------------------------------------------------

TEST_F(Ctcss, ToneOffButtonsAndHints)
{
    Root &r = rootWithCatOn();
    auto release = [](QWidget *w) {
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(3, 3), QPointF(3, 3), Qt::RightButton, Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
        pumpEvents();
    };
    struct Case {
        const char *button;
        const char *hint;
    };
    const Case cases[] = {{"DECoff", "turning offf C T C S S decoder tone"},
                          {"ENCoff", "turning offf C T C S S encoder tone"}};
    for (const Case &c : cases) {
        for (int index : {0, 1}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.button)).arg(index).toStdString());
            auto *b = r.findChild<QPushButton *>(QStringLiteral("%1_%2").arg(QLatin1String(c.button)).arg(index));
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->text(), QLatin1String(c.button));
            // Satellite mode, the byte path: each VFO's own off frame, one byte a write, the same
            // bytes as the text path.
            satellite(r, true);
            ROOT().radio->BinaryCat = true;
            lightAll(r);
            clearLine();
            b->click();  // from code or the keyboard: no hint
            const QByteArray off = bytes({0x8A, 0, 0, 0, index == 0 ? 0x1A : 0x2A});
            EXPECT_EQ(frames(), QList<QByteArray>{off});
            EXPECT_EQ(link.writes().size(), 5);
            EXPECT_TRUE(lit(r, index).isEmpty());
            EXPECT_EQ(lit(r, 1 - index).size(), 3);
            EXPECT_TRUE(spoken.isEmpty());
            // A mouse button released on it speaks, while voice is on.
            release(b);
            EXPECT_TRUE(spoken.isEmpty());
            r.activity->setOn(Activity::Voice, true);
            release(b);
            EXPECT_EQ(spoken, QStringList{QLatin1String(c.hint)});
            r.activity->setOn(Activity::Voice, false);
            ROOT().radio->BinaryCat = false;
        }
    }
    // Outside satellite mode the main VFO's frame keeps its 23.
    satellite(r, false);
    clearLine();
    r.tones->ENCoff[0]->click();
    r.tones->ENCoff[1]->click();
    EXPECT_EQ(frames(), QList<QByteArray>{bytes({0x8A, 0x23, 0, 0, 0x0A})});
}

// ---- The sender by text -------------------------------------------------------------------------------

TEST_F(Ctcss, SenderByText)
{
    Root &r = rootWithCatOn();
    // Texts that name no tone send nothing.
    for (const char *text : {"250,3", " 88.5", "88.5 ", "88.50", "88,5", "67", "", "088.5", "DEC"}) {
        clearLine();
        EXPECT_FALSE(tones::decString_send(QLatin1String(text))) << '"' << text << '"';
        EXPECT_TRUE(link.writes().isEmpty());
    }
    // One five-byte write whatever BinaryCat says, the main VFO in satellite mode and while the
    // crossband repeater runs.
    ROOT().radio->BinaryCat = true;
    satellite(r, true);
    r.CrossOn = 1;
    r.CrossOn = 1;
    clearLine();
    const QString text = QStringLiteral("100.0");
    EXPECT_TRUE(tones::decString_send(text));
    EXPECT_EQ(writes(), QList<QByteArray>{toneFrame(0x0D, 0x0B)});
    EXPECT_EQ(text, QStringLiteral("100.0"));
    EXPECT_EQ(r.DECnum->text(), QStringLiteral("250,3"));  // no label changes
    // Port closed: nothing, no message.
    r.catPort->setPortOpen(false);
    EXPECT_FALSE(tones::decString_send(QStringLiteral("241.8")));
    EXPECT_EQ(link.rejectedWrites(), 0);
    EXPECT_TRUE(messages.empty());
}

// ---- The controls on the main window ------------------------------------------------------------------

TEST_F(Ctcss, ControlsStandInTheirArea)
{
    Root &r = makeRoot();
    const TonePart &t = *r.tones;
    const std::pair<const std::array<QPushButton *, 2> *, const char *> arrays[] = {
        {&t.ENC1, "ENC"}, {&t.ENCMinusbut1, "-"}, {&t.ENCPlusbut1, "+"}, {&t.ENCoff, "ENCoff"},
        {&t.DEC1, "DEC"}, {&t.DECMinusbut1, "-"}, {&t.DECPlusbut1, "+"}, {&t.DECoff, "DECoff"},
    };
    std::vector<QRect> taken;
    for (const auto &[array, caption] : arrays) {
        for (int i : {0, 1}) {
            QPushButton *b = (*array)[size_t(i)];
            SCOPED_TRACE(b->objectName().toStdString());
            EXPECT_EQ(b->text(), QLatin1String(caption));
            EXPECT_EQ(b->parentWidget(), r.ctcssArea);
            EXPECT_TRUE(r.ctcssArea->rect().contains(b->geometry()));
            EXPECT_EQ(b->y(), i == 0 ? 0 : 30);  // VFO1 above VFO2
            for (const QRect &other : taken)
                EXPECT_FALSE(other.intersects(b->geometry()));
            taken.push_back(b->geometry());
        }
    }
    EXPECT_EQ(r.findChild<QPushButton *>(QStringLiteral("DECMinusbut1_1")), t.DECMinusbut1[1]);
}

}  // namespace
}  // namespace pelorin::test
