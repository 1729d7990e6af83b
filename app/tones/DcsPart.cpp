/*
 * Runs the main window's DCS buttons for the two VFO rows. The DCS button switches the tone mode
 * on, lights the lamp and shows the dialog modally; the minus and plus buttons step the code in
 * the label by calling the dialog's handler without showing it. Both ways name the VFO through the
 * dialog's Text1, and the tone lamps hold the current code and on/off state between calls. Nothing
 * happens while the crossband repeater runs.
 */
#include "tones/DcsPart.h"

#include "core/Radio.h"
#include "platform/CommPort.h"
#include "tones/CtcssTones.h"
#include "tones/DcsCodes.h"
#include "tones/DcsDialog.h"
#include "tones/DcsSend.h"
#include "tones/FmSwitch.h"
#include "tones/ToneLamps.h"
#include "windows/Controls.h"
#include "windows/Station.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

namespace pelorin {

namespace {

const QString kHint = QStringLiteral("turning onn D. C. S. digital coded squelch ");

}  // namespace

// The main widget is the QObject parent and deletes this part with itself.
DcsPart::DcsPart(Station &station, tones::FmSwitch &fm, QWidget *area)
    : QObject(station.mainWidget()),
      m_station(station),
      m_radio(station.radio()),
      m_toneLamps(station.toneLamps()),
      m_fm(fm)
{
    constexpr int rowY[2] = {0, 30};
    constexpr int kH = 26;
    auto button = [&](const QString &name, const QString &caption, int x, int y, int w) {
        return designButton(area, name, caption, QRect(x, y, w, kH));
    };
    for (int vfo = 0; vfo < 2; ++vfo) {
        const QString n = QString::number(vfo);
        DCS1[vfo] = button(QStringLiteral("DCS1_") + n, QStringLiteral("DCS"), 0, rowY[vfo], 38);
        DCSMinusbut1[vfo] = button(QStringLiteral("DCSMinusbut1_") + n, QStringLiteral("-"), 40, rowY[vfo], 20);
        DCSPlusbut1[vfo] = button(QStringLiteral("DCSPlusbut1_") + n, QStringLiteral("+"), 62, rowY[vfo], 20);
        connect(DCS1[vfo], &QPushButton::clicked, this, [this, vfo] { DCS1_Click(vfo); });
        connect(DCSMinusbut1[vfo], &QPushButton::clicked, this, [this, vfo] { DCSMinusbut1_Click(vfo); });
        connect(DCSPlusbut1[vfo], &QPushButton::clicked, this, [this, vfo] { DCSPlusbut1_Click(vfo); });
    }
    // Both code labels start at the lowest code.
    m_toneLamps.setValue(0, tones::ToneLamp::Dcs, QStringLiteral("023"));
    // step() needs a label text from the code table to start from; with any other it does nothing.
    m_toneLamps.setValue(1, tones::ToneLamp::Dcs, QStringLiteral("023"));
}

void DcsPart::DCS1_Click(int index)
{
    if (m_radio.crossOn())
        return;
    const bool satellite = m_radio.satOn();
    struct Case {
        QString selector;
        cat::Vfo vfo;
    };
    // Stays empty for row 1 outside satellite mode. The selector and the VFO must pair up as in
    // DcsDialog::targetOf, or the tone mode and the code would go to different VFOs.
    std::optional<Case> chosen;
    bool switchedOn = false;
    if (index == 0)
        chosen =
            Case{satellite ? QStringLiteral("1") : QStringLiteral("0"), satellite ? cat::Vfo::SatRx : cat::Vfo::Main};
    else if (index == 1 && satellite)
        chosen = Case{QStringLiteral("2"), cat::Vfo::SatTx};
    if (chosen) {
        m_fm.switchToFm(index);
        tones::DcsDialog &dialog = tones::DCS();
        dialog.Text1->setText(chosen->selector);
        // DCS on. A frame that did not go out turns no lamp and opens no dialog.
        if (m_radio.setToneMode(chosen->vfo, cat::ToneMode::Dcs)) {
            tones::ToneLamps &lamps = m_toneLamps;
            // The lamps change before the dialog opens because its Cancel, in satellite mode,
            // switches off only a VFO whose DCS lamp is lit.
            lamps.setLit(index, tones::ToneLamp::Encoder, false);
            lamps.setLit(index, tones::ToneLamp::Decoder, false);
            lamps.setLit(index, tones::ToneLamp::Dcs, true);
            dialog.move(m_station.mainWidget()->pos() + QPoint(kDialogLeft, kDialogTop));
            // Blocks until the dialog unloads itself; the reference is not to be used after this.
            dialog.exec();
            // Cancel in the dialog switched it off again (and put its lamps out).
            switchedOn = lamps.lit(index, tones::ToneLamp::Dcs);
        }
    }
    // Said only when DCS really is on: not after Cancel, a closed port or a VFO without DCS.
    if (switchedOn)
        m_station.speakHint(kHint);
}

void DcsPart::DCSMinusbut1_Click(int index) { step(index, -1); }
void DcsPart::DCSPlusbut1_Click(int index) { step(index, +1); }

void DcsPart::step(int index, int direction)
{
    // Checked before DCS() is touched, so a press that cannot send creates no dialog.
    if (m_radio.crossOn() || !m_radio.port()->portOpen())
        return;
    const bool satellite = m_radio.satOn();
    QString selector;
    if (index == 0)
        selector = satellite ? QStringLiteral("1") : QStringLiteral("0");
    else if (index == 1 && satellite)
        selector = QStringLiteral("2");
    else
        return;
    const tones::DcsCode *current = tones::DcsCodeTable::find(m_toneLamps.value(index, tones::ToneLamp::Dcs));
    if (!current)
        return;
    const tones::DcsCode &target = tones::DcsCodeTable::stepped(*current, direction);
    tones::DcsDialog &dialog = tones::DCS();
    dialog.Text1->setText(selector);
    // Runs the handler without marking the option button. It sends the code and rewrites the
    // label, which the next step reads: "+" on "047" finds "051", button 49.
    dialog.Option_Click(target.button);
}

}  // namespace pelorin
