// The software crossband repeater. With the transceiver in satellite mode and its own crossband
// repeat function on, the program listens alternately on both VFO frequencies by exchanging the
// roles of the receive and the transmit VFO, and holds a position while a signal is received so that
// the transceiver repeats it to the other frequency.
#include "core/Activity.h"
#include "modes/ModePart.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "transmit/ShiftVocabulary.h"
#include "transmit/TransmitPart.h"
#include "windows/Station.h"
#include "windows/VfoDisplays.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>

namespace pelorin {

namespace {

// A VFO's frequency moved by its virtual offset (on, its offset caption and whether it is a plus offset), in
// whole hertz; the saved text itself while the VFO carries no offset or holds no frequency.
QString shiftedText(const QString &saved, bool offsetOn, const QString &caption, bool plus, QString &offsetHz)
{
    if (!offsetOn)
        return saved;
    if (const rpt::OffsetStep *step = rpt::stepOf(caption))
        offsetHz = QString::number(step->hz);
    const std::optional<qint64> hz = rpt::textHz(saved);
    if (!hz || offsetHz.isEmpty())
        return saved;
    const qint64 offset = offsetHz.toLongLong();
    const QString moved = rpt::hzText(plus ? *hz + offset : *hz - offset);
    return moved.isEmpty() ? saved : moved;
}

}  // namespace

bool TransmitPart::crossLinkUp() const { return m_radio.catOn() && m_radio.port()->portOpen(); }

void TransmitPart::sendModeFrame(int modeByte, cat::Vfo target)
{
    // A mode frame always has its five bytes: an unknown mode sends nothing.
    if (const auto mode = cat::modeOf(modeByte))
        m_radio.setMode(target, *mode, Radio::WritePath::Whole);
}

void TransmitPart::crossOn()
{
    m_radio.setCrossSwitchOn(true);
    m_controls.crossbandSpeedSlider->show();
    auto refuse = [this](const QString &text) {
        msgBox(text, MsgIcon::Information);
        m_radio.setCrossSwitchOn(false);
        if (m_support.tunerButtonShown())
            m_controls.crossbandSpeedSlider->hide();
    };
    if (!m_radio.catOn()) {
        refuse(QStringLiteral("Please connect the program to your FT-847 first! \r\n"
                              "You can do that by pushing the - CAT ON - button !"));
        return;
    }
    if (!m_radio.satOn()) {
        refuse(QStringLiteral("To engage the crossband repeater function, \r\nplease turn on Satellite mode first! "));
        return;
    }
    if (!ModeTable::forByte(m_support.modeByte(0)) || !ModeTable::forByte(m_support.modeByte(1))) {
        refuse(QStringLiteral("The crossband repeater needs the modes of both VFOs, \r\n"
                              "please choose the mode of VFO1 and of VFO2 with the mode buttons first! "));
        return;
    }
    m_controls.satelliteButton->setEnabled(false);
    m_crossHold = m_radio.holdPoll();
    crossCycleEnd();
    CrossStop = false;
    m_radio.setCrossbandRepeater(true);
    for (QLabel *l : {sat_pic1, rxtx})
        l->show();
    msgBox(QStringLiteral("Attention ! Please put in correct modes (fm/am) and frequencies in both vfo's first,  \r\n"
                          "then turn on menu 41(x-rpt) on your transceiver and then please leave the internal  \r\n"
                          "transceiver menu by pushing the menu button on the FT-847 again. This is mandatory !!! \r\n"
                          "Now press OK. If you wish to crossband a repeater- to a simplex-frequency, then \r\n"
                          "please make sure, a *VIRTUAL* repeater offset is set to the repeater-vfo !!!"),
           MsgIcon::Information);

    // What the displays show (VFO2 outside satellite mode is this program's own), restored later.
    Vfo1SavedText = vfoCaption(m_radio, m_displays, 0);
    Vfo2SavedText = vfoCaption(m_radio, m_displays, 1);
    Vfo1ShiftedText = shiftedText(Vfo1SavedText, vfo1ShiftOn(), vfo1Offset(), vfo1Plus(), Vfo1OffsetHz);
    Vfo2ShiftedText = shiftedText(Vfo2SavedText, vfo2OffsetOn(), vfo2Offset(), vfo2Plus(), Vfo2OffsetHz);
    Vfo1SavedModeByte = m_support.modeByte(0);
    Vfo2SavedModeByte = m_support.modeByte(1);
    for (int i = 0; i < 6; ++i)
        m_radio.shortWait();
    UnansweredReads = 0;
    if (!CrossStop)
        m_controls.crossbandTimer->start();
    m_station.speakHint(QStringLiteral("turning onn full duplex crossband repeater"));
}

void TransmitPart::crossOff()
{
    m_controls.crossbandTimer->stop();
    crossCycleEnd();
    m_radio.setCrossSwitchOn(false);
    if (m_support.tunerButtonShown())
        m_controls.crossbandSpeedSlider->hide();
    m_controls.satelliteButton->setEnabled(true);
    if (!m_radio.catOn()) {
        msgBox(QStringLiteral("Please connect to the FT847 by pushing the CAT ON button first !"),
               MsgIcon::Information);
        m_radio.setCrossSwitchOn(true);
        return;
    }
    // The transceiver is still in satellite mode: the switch shows it so again.
    m_radio.setCrossbandRepeater(false);
    for (QLabel *l : {sat_pic1, rxtx})
        l->show();
    m_radio.setSatSwitchOn(true);

    // Home: each VFO back on its own frequency and mode.
    m_displays.setText(VfoDisplays::Vfo2, Vfo2SavedText);
    m_displays.setText(VfoDisplays::Vfo1, Vfo1SavedText);
    sendFrequency(Vfo2SavedText, cat::Vfo::SatTx);
    sendModeFrame(Vfo2SavedModeByte, cat::Vfo::SatTx);
    sendFrequency(Vfo1SavedText, cat::Vfo::SatRx);
    sendModeFrame(Vfo1SavedModeByte, cat::Vfo::SatRx);
    CrossStop = true;
    m_radio.shortWait();
    m_controls.crossbandTimer->stop();
    m_radio.shortWait();
    m_displays.setText(VfoDisplays::Vfo2, Vfo2SavedText);
    m_crossHold.release();
    m_station.speakHint(QStringLiteral("turning offf full duplex crossband repeater"));
}

void TransmitPart::Option1_MouseUp()
{
    if (!m_radio.crossSwitchOn())
        m_controls.crossbandTimer->stop();
}

void TransmitPart::crossbandSpeedSlider_Click()
{
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("Slider"), QStringLiteral("Crossband"),
                        QString::number(m_controls.crossbandSpeedSlider->value()));
}

void TransmitPart::crossPosition(bool exchanged)
{
    const bool offset1 = vfo1ShiftOn();
    const bool offset2 = vfo2OffsetOn();
    // The displays show the values put there while the repeater runs (the poll does not draw them).
    if (exchanged) {
        // Receive on VFO2's frequency, transmit towards VFO1 (moved by VFO1's virtual offset unless
        // VFO2 carries one).
        const QString rx = Vfo2SavedText, tx = offset1 && !offset2 ? Vfo1ShiftedText : Vfo1SavedText;
        m_displays.setText(VfoDisplays::Vfo1, rx);
        m_displays.setText(VfoDisplays::Vfo2, tx);
        sendFrequency(tx, cat::Vfo::SatTx);
        sendModeFrame(Vfo2SavedModeByte, cat::Vfo::SatRx);
        sendFrequency(rx, cat::Vfo::SatRx);
        sendModeFrame(Vfo1SavedModeByte, cat::Vfo::SatTx);
    } else {
        const QString rx = Vfo1SavedText, tx = offset2 ? Vfo2ShiftedText : Vfo2SavedText;
        m_displays.setText(VfoDisplays::Vfo2, tx);
        m_displays.setText(VfoDisplays::Vfo1, rx);
        sendFrequency(tx, cat::Vfo::SatTx);
        sendModeFrame(Vfo2SavedModeByte, cat::Vfo::SatTx);
        sendFrequency(rx, cat::Vfo::SatRx);
        sendModeFrame(Vfo1SavedModeByte, cat::Vfo::SatRx);
    }
}

bool TransmitPart::crossReadUnanswered()
{
    // A status read leaves the transmit status empty when the transceiver did not answer.
    if (m_radio.port()->portOpen() && m_support.txStatusText().isEmpty())
        ++UnansweredReads;
    else
        UnansweredReads = 0;
    if (UnansweredReads < kUnansweredReadsLimit)
        return false;
    UnansweredReads = 0;
    crossCycleEnd();
    m_station.activity().setOn(Activity::Tx, false);
    if (m_radio.crossSwitchOn())
        crossOff();
    msgBox(QStringLiteral("The FT-847 does not answer any more: the crossband repeater was switched off. "),
           MsgIcon::Information);
    return true;
}

void TransmitPart::crossCycleEnd()
{
    // The cycle's reads, waits and pauses have it for their context: none of them goes on.
    delete m_crossCycle.data();
    if (m_crossHoldLamp) {
        m_crossHoldLamp = false;
        m_station.activity().setOn(Activity::Tx, false);
    }
}

void TransmitPart::crossRead(QObject *cycle, std::function<void()> next)
{
    m_support.readStatus(cycle, [this, next = std::move(next)] {
        if (!crossReadUnanswered())
            next();
    });
}

void TransmitPart::crossWait(QObject *cycle, double seconds, std::function<void()> next)
{
    m_support.waitReading(seconds, cycle, [this, next = std::move(next)] {
        if (!crossReadUnanswered())
            next();
    });
}

void TransmitPart::crossHold(QObject *cycle)
{
    crossRead(cycle, [this, cycle] {
        m_crossHoldLamp = true;
        m_station.activity().setOn(Activity::Tx, true);
        crossHoldPass(cycle);
    });
}

void TransmitPart::crossHoldPass(QObject *cycle)
{
    if (m_radio.busy() && crossLinkUp()) {
        // At least a millisecond between the reads: a pause of none would read again at once.
        runAfter(cycle, std::max(m_radio.WaitMs, 1),
                 [this, cycle] { crossRead(cycle, [this, cycle] { crossHoldPass(cycle); }); });
        return;
    }
    // The signal ended (or the link went down): the cycle is over, and the next one follows while
    // the link is up.
    crossCycleEnd();
    if (crossLinkUp())
        m_controls.crossbandTimer->start();
}

void TransmitPart::crossbandTimer_Timer()
{
    m_controls.crossbandTimer->stop();
    // A cycle still under way gives way to this one.
    crossCycleEnd();
    if (CrossStop) {
        m_crossHold.release();
        return;
    }
    // Without the link the repeater rests until CROSS OFF.
    if (!crossLinkUp())
        return;
    QObject *const cycle = new QObject(this);
    m_crossCycle = cycle;
    const double dwell = m_controls.crossbandSpeedSlider->value() / 15.0;

    // Listen on the exchanged position for a while, then at home for a while; a signal heard on
    // either holds that position.
    crossRead(cycle, [this, cycle, dwell] {
        if (m_radio.busy()) {
            crossHold(cycle);
            return;
        }
        crossPosition(true);
        crossWait(cycle, dwell, [this, cycle, dwell] {
            crossRead(cycle, [this, cycle, dwell] {
                if (m_radio.busy()) {
                    crossHold(cycle);
                    return;
                }
                crossPosition(false);
                crossWait(cycle, dwell, [this, cycle] { crossHold(cycle); });
            });
        });
    });
}

}  // namespace pelorin
