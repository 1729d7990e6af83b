#include "tones/TonePart.h"

#include "core/Radio.h"
#include "platform/CommPort.h"
#include "tones/CtcssTones.h"
#include "tones/DecoderDialog.h"
#include "tones/EncoderDialog.h"
#include "tones/FmSwitch.h"
#include "tones/ToneLamps.h"
#include "tones/ToneLink.h"
#include "windows/Controls.h"
#include "windows/Station.h"

#include <QEvent>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace pelorin {

namespace {

// The tone dialogs open this far right of and below the main window's top-left corner (twips).
constexpr int kDialogLeft = 1950, kDialogTop = 3975;

}  // namespace

TonePart::TonePart(Station &station, tones::FmSwitch &fm, QWidget *area)
    : QObject(station.mainWidget()),
      m_station(station),
      m_radio(station.radio()),
      m_toneLamps(station.toneLamps()),
      m_fm(fm)
{
    // Two rows, VFO1 above VFO2; in each the encoder's controls, then the decoder's.
    constexpr int rowY[2] = {0, 30};
    constexpr int kH = 26;
    auto button = [&](const QString &name, const QString &caption, int x, int w) {
        QPushButton *b = designButton(area, name, caption, QRect(x, 0, w, kH), 7);
        QFont f = b->font();
        f.setStretch(QFont::SemiCondensed);
        b->setFont(f);
        return b;
    };
    // Per function: the switch, "-", "+" and the off button, side by side.
    constexpr int kSwitchW = 23, kStepW = 13, kOffW = 32, kGroupW = kSwitchW + 2 * kStepW + kOffW;
    for (int vfo = 0; vfo < 2; ++vfo) {
        const QString n = QString::number(vfo);
        auto group = [&](const char *stem, int x0, QPushButton *&sw, QPushButton *&minus, QPushButton *&plus,
                         QPushButton *&off) {
            const QString s = QLatin1String(stem);
            sw = button(s + QStringLiteral("1_") + n, s, x0, kSwitchW);
            minus = button(s + QStringLiteral("Minusbut1_") + n, QStringLiteral("-"), x0 + kSwitchW, kStepW);
            plus = button(s + QStringLiteral("Plusbut1_") + n, QStringLiteral("+"), x0 + kSwitchW + kStepW, kStepW);
            off = button(s + QStringLiteral("off_") + n, s + QStringLiteral("off"), x0 + kSwitchW + 2 * kStepW, kOffW);
            for (QPushButton *b : {sw, minus, plus, off})
                b->move(b->x(), rowY[vfo]);
        };
        group("ENC", 0, ENC1[vfo], ENCMinusbut1[vfo], ENCPlusbut1[vfo], ENCoff[vfo]);
        group("DEC", area->width() - kGroupW, DEC1[vfo], DECMinusbut1[vfo], DECPlusbut1[vfo], DECoff[vfo]);

        connect(ENC1[vfo], &QPushButton::clicked, this, [this, vfo] { ENC1_Click(vfo); });
        connect(DEC1[vfo], &QPushButton::clicked, this, [this, vfo] { DEC1_Click(vfo); });
        connect(ENCMinusbut1[vfo], &QPushButton::clicked, this, [this, vfo] { ENCMinusbut1_Click(vfo); });
        connect(ENCPlusbut1[vfo], &QPushButton::clicked, this, [this, vfo] { ENCPlusbut1_Click(vfo); });
        connect(DECMinusbut1[vfo], &QPushButton::clicked, this, [this, vfo] { DECMinusbut1_Click(vfo); });
        connect(DECPlusbut1[vfo], &QPushButton::clicked, this, [this, vfo] { DECPlusbut1_Click(vfo); });
        connect(ENCoff[vfo], &QPushButton::clicked, this, [this, vfo] { ENCoff_Click(vfo); });
        connect(DECoff[vfo], &QPushButton::clicked, this, [this, vfo] { DECoff_Click(vfo); });
        ENCoff[vfo]->installEventFilter(this);
        DECoff[vfo]->installEventFilter(this);
    }

    // The tone labels' caption until a tone is set: no tone of the table, so the steps wait for one.
    for (int vfo : {0, 1})
        for (tones::ToneLamp lamp : {tones::ToneLamp::Encoder, tones::ToneLamp::Decoder})
            if (m_toneLamps.value(vfo, lamp).isEmpty())
                m_toneLamps.setValue(vfo, lamp, QStringLiteral("250,3"));
}

bool TonePart::eventFilter(QObject *watched, QEvent *event)
{
    // The hint belongs to a mouse button released on the button, after its click.
    if (event->type() == QEvent::MouseButtonRelease) {
        std::function<void()> up;
        for (int i = 0; i < 2; ++i) {
            if (watched == ENCoff[i])
                up = [this, i] { ENCoff_MouseUp(i); };
            else if (watched == DECoff[i])
                up = [this, i] { DECoff_MouseUp(i); };
        }
        if (up)
            QTimer::singleShot(0, this, up);
    }
    return QObject::eventFilter(watched, event);
}

// ---- Switches ------------------------------------------------------------------------------------------

void TonePart::DEC1_Click(int index) { switchOn(false, index); }

void TonePart::ENC1_Click(int index) { switchOn(true, index); }

void TonePart::switchOn(bool encoder, int index)
{
    if (m_radio.crossOn())
        return;
    // The VFO is chosen once: a satellite switch while the dialog is open does not make this click
    // switch a second VFO.
    const bool satellite = m_radio.satOn();
    int vfo = 0;
    cat::Vfo target = cat::Vfo::Main;
    QString targetText;
    if (index == 0 && !satellite) {
        targetText = QStringLiteral("0");
    } else if (index == 0 && satellite) {
        target = cat::Vfo::SatRx;
        targetText = QStringLiteral("1");
    } else if (index == 1 && satellite) {
        vfo = 1;
        target = cat::Vfo::SatTx;
        targetText = QStringLiteral("2");
    } else {
        return;
    }

    m_fm.switchToFm(vfo);
    // The first touch loads the dialog (the encoder dialog applies 250.3 Hz as it loads).
    tones::CtcssToneDialog &dialog = encoder ? static_cast<tones::CtcssToneDialog &>(tones::ENC())
                                             : static_cast<tones::CtcssToneDialog &>(tones::DEC());
    dialog.Text1->setText(targetText);
    if (!m_radio.port()->portOpen())
        return;
    if (!m_radio.setToneMode(target, encoder ? cat::ToneMode::Enc : cat::ToneMode::EncDec))
        return;  // the transceiver did not hear it: nothing is lit and no dialog opens

    tones::ToneLamps &lamps = m_toneLamps;
    const tones::ToneLamp lamp = encoder ? tones::ToneLamp::Encoder : tones::ToneLamp::Decoder;
    lamps.setLit(vfo, tones::ToneLamp::Encoder, encoder);
    lamps.setLit(vfo, tones::ToneLamp::Decoder, !encoder);
    lamps.setLit(vfo, tones::ToneLamp::Dcs, false);

    dialog.move(m_station.mainWidget()->pos() + QPoint(tones::twips(kDialogLeft), tones::twips(kDialogTop)));
    dialog.exec();  // the dialog is gone when this returns

    // "Turning on" only when the function was switched on and is on still (not cancelled).
    if (lamps.lit(vfo, lamp))
        m_station.speakHint(encoder ? QStringLiteral("turning onn C T C S S encoder tone")
                                    : QStringLiteral("turning onn C T C S S decoder tone"));
}

// ---- Tone steps ----------------------------------------------------------------------------------------

void TonePart::DECMinusbut1_Click(int) { step(false, false); }
void TonePart::DECPlusbut1_Click(int) { step(false, true); }
void TonePart::ENCMinusbut1_Click(int) { step(true, false); }
void TonePart::ENCPlusbut1_Click(int) { step(true, true); }

void TonePart::step(bool encoder, bool up)
{
    using tones::CtcssToneTable;
    if (m_radio.crossOn())
        return;
    const tones::ToneLamp lamp = encoder ? tones::ToneLamp::Encoder : tones::ToneLamp::Decoder;
    int i = CtcssToneTable::indexOf(m_toneLamps.value(0, lamp));
    if (i < 0)
        return;  // no tone set yet
    i = up ? CtcssToneTable::nextIndex(i) : CtcssToneTable::previousIndex(i);
    const tones::CtcssTone &tone = CtcssToneTable::rows()[size_t(i)];
    m_toneLamps.setValue(0, lamp, QLatin1String(tone.text));
    m_toneLamps.setValue(1, lamp, QLatin1String(tone.text));
    const auto send = [&](cat::Vfo v) { return m_radio.setCtcssTone(v, tone.code); };
    if (m_radio.satOn()) {
        if (send(cat::Vfo::SatRx))
            send(cat::Vfo::SatTx);  // a refused write ends the click
    } else {
        send(cat::Vfo::Main);
    }
}

// ---- Tone off ------------------------------------------------------------------------------------------

void TonePart::DECoff_Click(int index) { tones::DECoff_Click(index); }
void TonePart::ENCoff_Click(int index) { tones::ENCoff_Click(index); }

void TonePart::DECoff_MouseUp(int) { m_station.speakHint(QStringLiteral("turning offf C T C S S decoder tone")); }
void TonePart::ENCoff_MouseUp(int) { m_station.speakHint(QStringLiteral("turning offf C T C S S encoder tone")); }

}  // namespace pelorin
