// The CAT link of the main window: writing frames, the waits, CAT ON and CAT OFF, and releasing the
// transmitter.
#include "clone/CloneTransfer.h"
#include "core/ActivityStops.h"
#include "mainwindow/Root.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "remote/RemoteLink.h"
#include "settings/IntervalDialog.h"

#include <QPushButton>
#include <QSlider>

#include <algorithm>

namespace pelorin {

void Root::endTransmission()
{
    if (!pttKeyed())
        return;
    releasePtt();
    radio->setTxActive(false);
}

void Root::setPttLine(const QString &line)
{
    const auto chosen = Radio::pttLineOf(line);
    if (!chosen || *chosen == radio->pttLine())
        return;
    // A transmitter keyed the old way is switched off (with its remote token) before the change.
    if (radio->pttKeyedBy() != Radio::PttKey::None)
        TXoff_Click(0);
    radio->setPttLine(*chosen);
}

// ---- Waits -----------------------------------------------------------------------------------------

void Root::WaitDelay(double delaySeconds, QObject *context, std::function<void()> then)
{
    waitDelayPass(monotonicMs(), delaySeconds, context, std::move(then));
}

void Root::waitDelayPass(qint64 start, double delaySeconds, QPointer<QObject> context, std::function<void()> then)
{
    meter([this, start, delaySeconds, context, then = std::move(then)]() mutable {
        if (!context)
            return;
        // At least a millisecond between the reads: a pause of none would read again at once.
        runAfter(this, std::max(radio->WaitMs, 1), [this, start, delaySeconds, context, then = std::move(then)] {
            if (!context)
                return;
            if (double(monotonicMs() - start) <= delaySeconds * 1000.0)
                waitDelayPass(start, delaySeconds, context, then);
            else
                then();
        });
    });
}

// ---- CAT ON / CAT OFF ------------------------------------------------------------------------------

void Root::OpenSer_Click()
{
    const QString caption = OpenSer->text();
    if (caption == QLatin1String("CAT ON")) {
        // Once the program's end has begun the link is never opened again, from wherever asked.
        if (radio->programEnding())
            return;
        ++m_catOnAsked;
        // A clone transfer has the transceiver's line until it ends.
        if (clone::CloneTransfer::instance().holdsPort()) {
            msgBox(QStringLiteral("CAT ON is not possible while a clone transfer uses the port !"),
                   MsgIcon::Exclamation);
            return;
        }
        OpenSer->setText(QStringLiteral("CAT OFF"));
        radio->setRemoteClientLink(false);
        Shape1->hide();
        if (CatLinkUp)
            return;
        IntervalDialog &intervals = frmInterval();
        const QString stored =
            SettingsStore::get(QStringLiteral("Vantorel"), QStringLiteral("Intervals"), QStringLiteral("Pacing"),
                               QString::number(intervals.Slider3->value()));
        bool ok = false;
        const int pacing = stored.trimmed().toInt(&ok);
        if (ok && pacing >= intervals.Slider3->minimum() && pacing <= intervals.Slider3->maximum())
            intervals.Slider3->setValue(pacing);
        radio->PacingLimit = QLatin1Char(' ') + QString::number(intervals.Slider3->value());

        const bool wasOpen = catPort->portOpen();
        if (!radio->connectCat()) {
            OpenSer->setText(QStringLiteral("CAT ON"));
            if (!isMaximized())
                Shape1->show();
            msgBox(QStringLiteral("The CAT port COM%1 (%2) cannot be opened:\r\n%3")
                       .arg(catPort->commPort())
                       .arg(catPort->devicePath(), radio->openError()),
                   MsgIcon::Critical, kAppTitle);
            return;
        }
        if (!wasOpen)
            m_portFailureShown = false;
        CatLinkUp = true;
        BandDetect();
        SpeakHint(QStringLiteral("turning onn C A T transceiver communication"));
        TuneRefQrg1 = vfoCaption(*radio, *displays, 0);
        TuneRefQrg2 = vfoCaption(*radio, *displays, 1);
    } else if (caption == QLatin1String("CAT OFF")) {
        Shape1->setVisible(!isMaximized());
        // What runs on its own ends first, as for every other way the link goes down.
        ActivityStop::stopAll();
        // No tick while the link is taken down; CAT OFF ends the poll.
        const PollHold hold = radio->holdPoll();
        crossbandTimer->stop();
        if (radio->satSwitchOn())
            satelliteButton_Click();
        satelliteButton->setEnabled(true);
        OpenSer->setText(QStringLiteral("CAT ON"));
        if (CatLinkUp) {
            if (CrossOn == 1)
                crossbandButton_Click();
            if (SatOn == 1)
                satelliteButton_Click();
            smeter->setText(QString());
            // A transmitter still keyed is released before the radio stops listening; nothing of
            // a transmission is left shown.
            radio->disconnectCat(Radio::CatEnd::KeepPortOpen);
            CatLinkUp = false;
            SpeakHint(QStringLiteral("turning offf C A T transceiver communication"));
        }
    }
}

void Root::CloseSer_Click()
{
    // What runs on its own ends before the satellite and crossband states are taken down.
    ActivityStop::stopAll();
    if (radio->satSwitchOn())
        satelliteButton_Click();
    if (radio->crossSwitchOn())
        crossbandButton_Click();
    crossbandButton->setEnabled(true);
    satelliteButton->setEnabled(true);
    OpenSer->setText(QStringLiteral("CAT ON"));
    if (CrossOn == 1)
        crossbandButton_Click();
    if (SatOn == 1)
        satelliteButton_Click();
    smeter->setText(QString());
    radio->disconnectCat(Radio::CatEnd::ClosePort);
    CatLinkUp = false;
    pometer->setText(QString());
    TxStatusText.clear();
}

void Root::onCatPortFailed(const QString &reason)
{
    // Never in the middle of a poll tick or an exchange: handle it once they have unwound.
    if (radio->pollTickActive() || radio->exchangeActive()) {
        runAfter(this, 10, [this, reason] { onCatPortFailed(reason); });
        return;
    }
    // The device went away (a USB adapter pulled): switch the link off once and say why.
    const bool wasOn = CatOn == 1 || CatLinkUp;
    // A transmitter keyed by the CAT frame may stay keyed when the line goes: the port tried its
    // release as the line failed, but a line that is gone may not have carried it. (A key by RTS or
    // DTR went with the line.)
    const bool keyedByCat = radio->pttKeyedBy() == Radio::PttKey::Cat || radio->releaseOwed();
    CloseSer_Click();
    if (keyedByCat) {
        m_portFailureShown = true;
        msgBox(QStringLiteral("The connection to the transceiver was lost (COM%1, %2):\r\n%3\r\n"
                              "The transmitter was keyed by CAT and may still be transmitting: the "
                              "release was tried as the line failed, but may not have reached it. "
                              "Release it at the transceiver now (press its "
                              "MOX or PTT key, or switch it off).\r\n"
                              "CAT is switched off. Check the cable, then press CAT ON again.")
                   .arg(catPort->commPort())
                   .arg(catPort->devicePath(), reason),
               MsgIcon::Critical, kAppTitle);
    } else if (wasOn && !m_portFailureShown) {
        m_portFailureShown = true;
        msgBox(QStringLiteral("The connection to the transceiver was lost (COM%1, %2):\r\n%3\r\n"
                              "CAT is switched off. Check the cable, then press CAT ON again.")
                   .arg(catPort->commPort())
                   .arg(catPort->devicePath(), reason),
               MsgIcon::Exclamation, kAppTitle);
    }
}

}  // namespace pelorin
