// The software crossband repeater. With the transceiver in satellite mode and its own crossband
// repeat function on, the program listens alternately on both VFO frequencies by exchanging the
// roles of the receive and the transmit VFO, and holds a position while a signal is received so that
// the transceiver repeats it to the other frequency.
#include "mainwindow/Root.h"
#include "modes/ModePart.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "transmit/ShiftVocabulary.h"
#include "transmit/TransmitPart.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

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

void Root::crossbandButton_Click()
{
    if (!radio->crossSwitchOn())
        transmit->crossOn();
    else
        transmit->crossOff();
}

bool TransmitPart::crossLinkUp() const { return m_root.CatOn == 1 && m_root.catPort->portOpen(); }

void TransmitPart::sendModeFrame(int modeByte, cat::Vfo target)
{
    // A mode frame always has its five bytes: an unknown mode sends nothing.
    if (const auto mode = cat::modeOf(modeByte))
        m_root.radio->setMode(target, *mode, Radio::WritePath::Whole);
}

void TransmitPart::crossOn()
{
    Root &r = m_root;
    r.radio->setCrossSwitchOn(true);
    r.crossbandSpeedSlider->show();
    auto refuse = [&r](const QString &text) {
        msgBox(text, MsgIcon::Information);
        r.radio->setCrossSwitchOn(false);
        if (r.tunerButtonShown())
            r.crossbandSpeedSlider->hide();
    };
    if (!r.radio->catOn()) {
        refuse(QStringLiteral("Please connect the program to your FT-847 first! \r\n"
                              "You can do that by pushing the - CAT ON - button !"));
        return;
    }
    if (r.SatOn == 0) {
        refuse(QStringLiteral("To engage the crossband repeater function, \r\nplease turn on Satellite mode first! "));
        return;
    }
    if (!ModeTable::forByte(r.Vfo1ModeByte) || !ModeTable::forByte(r.Vfo2ModeByte)) {
        refuse(QStringLiteral("The crossband repeater needs the modes of both VFOs, \r\n"
                              "please choose the mode of VFO1 and of VFO2 with the mode buttons first! "));
        return;
    }
    r.satelliteButton->setEnabled(false);
    m_crossHold = r.radio->holdPoll();
    CrossStop = false;
    r.radio->setCrossbandRepeater(true);
    for (QLabel *l : {sat_pic1, rxtx})
        l->show();
    msgBox(QStringLiteral("Attention ! Please put in correct modes (fm/am) and frequencies in both vfo's first,  \r\n"
                          "then turn on menu 41(x-rpt) on your transceiver and then please leave the internal  \r\n"
                          "transceiver menu by pushing the menu button on the FT-847 again. This is mandatory !!! \r\n"
                          "Now press OK. If you wish to crossband a repeater- to a simplex-frequency, then \r\n"
                          "please make sure, a *VIRTUAL* repeater offset is set to the repeater-vfo !!!"),
           MsgIcon::Information);

    // What the displays show (VFO2 outside satellite mode is this program's own), restored later.
    Vfo1SavedText = r.displays->text(VfoDisplays::Vfo1);
    Vfo2SavedText = r.displays->text(VfoDisplays::Vfo2);
    Vfo1ShiftedText = shiftedText(Vfo1SavedText, vfo1ShiftOn(), vfo1Offset(), vfo1Plus(), Vfo1OffsetHz);
    Vfo2ShiftedText = shiftedText(Vfo2SavedText, vfo2OffsetOn(), vfo2Offset(), vfo2Plus(), Vfo2OffsetHz);
    Vfo1SavedModeByte = r.Vfo1ModeByte;
    Vfo2SavedModeByte = r.Vfo2ModeByte;
    for (int i = 0; i < 6; ++i)
        r.WaitDelay2();
    UnansweredReads = 0;
    if (!CrossStop)
        r.crossbandTimer->start();
    r.SpeakHint(QStringLiteral("turning onn full duplex crossband repeater"));
}

void TransmitPart::crossOff()
{
    Root &r = m_root;
    r.crossbandTimer->stop();
    r.radio->setCrossSwitchOn(false);
    if (r.tunerButtonShown())
        r.crossbandSpeedSlider->hide();
    r.satelliteButton->setEnabled(true);
    if (!r.radio->catOn()) {
        msgBox(QStringLiteral("Please connect to the FT847 by pushing the CAT ON button first !"),
               MsgIcon::Information);
        r.radio->setCrossSwitchOn(true);
        return;
    }
    // The transceiver is still in satellite mode: the switch shows it so again.
    r.radio->setCrossbandRepeater(false);
    for (QLabel *l : {sat_pic1, rxtx})
        l->show();
    r.radio->setSatSwitchOn(true);

    // Home: each VFO back on its own frequency and mode.
    r.displays->setText(VfoDisplays::Vfo2, Vfo2SavedText);
    r.displays->setText(VfoDisplays::Vfo1, Vfo1SavedText);
    sendFrequency(Vfo2SavedText, cat::Vfo::SatTx);
    sendModeFrame(Vfo2SavedModeByte, cat::Vfo::SatTx);
    sendFrequency(Vfo1SavedText, cat::Vfo::SatRx);
    sendModeFrame(Vfo1SavedModeByte, cat::Vfo::SatRx);
    CrossStop = true;
    r.WaitDelay2();
    r.crossbandTimer->stop();
    r.WaitDelay2();
    r.displays->setText(VfoDisplays::Vfo2, Vfo2SavedText);
    m_crossHold.release();
    r.SpeakHint(QStringLiteral("turning offf full duplex crossband repeater"));
}

void TransmitPart::Option1_MouseUp()
{
    if (!m_root.radio->crossSwitchOn())
        m_root.crossbandTimer->stop();
}

void TransmitPart::crossbandSpeedSlider_Click()
{
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("Slider"), QStringLiteral("Crossband"),
                        QString::number(m_root.crossbandSpeedSlider->value()));
}

void TransmitPart::crossPosition(bool exchanged)
{
    Root &r = m_root;
    const bool offset1 = vfo1ShiftOn();
    const bool offset2 = vfo2OffsetOn();
    // The displays' texts are the values just put there, not the radio's state.
    if (exchanged) {
        // Receive on VFO2's frequency, transmit towards VFO1 (moved by VFO1's virtual offset unless
        // VFO2 carries one).
        r.displays->setText(VfoDisplays::Vfo1, Vfo2SavedText);
        r.displays->setText(VfoDisplays::Vfo2, offset1 && !offset2 ? Vfo1ShiftedText : Vfo1SavedText);
        sendFrequency(r.displays->text(VfoDisplays::Vfo2), cat::Vfo::SatTx);
        sendModeFrame(Vfo2SavedModeByte, cat::Vfo::SatRx);
        sendFrequency(r.displays->text(VfoDisplays::Vfo1), cat::Vfo::SatRx);
        sendModeFrame(Vfo1SavedModeByte, cat::Vfo::SatTx);
    } else {
        r.displays->setText(VfoDisplays::Vfo2, offset2 ? Vfo2ShiftedText : Vfo2SavedText);
        r.displays->setText(VfoDisplays::Vfo1, Vfo1SavedText);
        sendFrequency(r.displays->text(VfoDisplays::Vfo2), cat::Vfo::SatTx);
        sendModeFrame(Vfo2SavedModeByte, cat::Vfo::SatTx);
        sendFrequency(r.displays->text(VfoDisplays::Vfo1), cat::Vfo::SatRx);
        sendModeFrame(Vfo1SavedModeByte, cat::Vfo::SatRx);
    }
}

bool TransmitPart::crossReadUnanswered()
{
    Root &r = m_root;
    // meter leaves the transmit status empty when the transceiver did not answer.
    if (r.catPort->portOpen() && r.TxStatusText.isEmpty())
        ++UnansweredReads;
    else
        UnansweredReads = 0;
    if (UnansweredReads < kUnansweredReadsLimit)
        return false;
    UnansweredReads = 0;
    r.activity->setOn(Activity::Tx, false);
    if (r.radio->crossSwitchOn())
        crossOff();
    msgBox(QStringLiteral("The FT-847 does not answer any more: the crossband repeater was switched off. "),
           MsgIcon::Information);
    return true;
}

void TransmitPart::crossHold()
{
    Root &r = m_root;
    r.meter();
    if (crossReadUnanswered())
        return;
    r.activity->setOn(Activity::Tx, true);
    while (r.radio->busy() && !CrossStop && crossLinkUp()) {
        pumpEvents();
        r.meter();
        if (crossReadUnanswered())
            return;
    }
    r.activity->setOn(Activity::Tx, false);
    if (CrossStop) {
        m_crossHold.release();
        return;
    }
    if (crossLinkUp())
        r.crossbandTimer->start();
}

void TransmitPart::crossbandTimer_Timer()
{
    Root &r = m_root;
    r.crossbandTimer->stop();
    auto stopped = [this, &r] {
        if (!CrossStop)
            return false;
        r.crossbandTimer->stop();
        m_crossHold.release();
        return true;
    };
    if (stopped())
        return;
    // Without the link the repeater rests until CROSS OFF.
    if (!crossLinkUp())
        return;
    const double dwell = r.crossbandSpeedSlider->value() / 15.0;

    r.meter();
    if (crossReadUnanswered())
        return;
    if (!r.radio->busy())
        crossPosition(true);
    if (r.radio->busy()) {
        crossHold();
        return;
    }
    r.WaitDelay(dwell);
    if (crossReadUnanswered() || stopped())
        return;
    r.meter();
    if (crossReadUnanswered())
        return;
    if (!r.radio->busy()) {
        crossPosition(false);
        if (!r.radio->busy()) {
            r.WaitDelay(dwell);
            if (crossReadUnanswered())
                return;
        }
    }
    crossHold();
}

}  // namespace pelorin
