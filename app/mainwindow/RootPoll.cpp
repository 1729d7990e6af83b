// The poll (the program's main loop) and the status meters.
#include "mainwindow/Root.h"
#include "modes/ModePart.h"
#include "platform/Pump.h"
#include "remote/RemoteLink.h"
#include "settings/Transverter.h"
#include "transmit/TransmitPart.h"
#include "tuning/EntryPart.h"
#include "windows/MeterTexts.h"

#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <array>
#include <iterator>
#include <utility>

namespace pelorin {

namespace {

// The meters and the number texts are set every tick and change seldom: the label and the text are
// touched only when the text changes.
void setLabelText(QLabel *label, QLatin1StringView text)
{
    if (label->text() != text)
        label->setText(text);
}

void setNumberText(QString &text, int value)
{
    char digits[12];
    char *first = std::end(digits);
    unsigned rest = value < 0 ? 0u - unsigned(value) : unsigned(value);
    do {
        *--first = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (value < 0)
        *--first = '-';
    if (text != QLatin1StringView(first, std::end(digits)))
        text = QString::number(value);
}

// A shown label stays shown: show() would only find it so.
void showLabel(QLabel *label)
{
    if (label->isHidden() || !label->testAttribute(Qt::WA_WState_ExplicitShowHide))
        label->show();
}

const char *const kNoAnswerName = "NoAnswer";
const char *const kReleaseOwedName = "ReleaseOwed";
const char *const kCatOffName = "CatOffUnsent";

}  // namespace

void Root::showPolledVfo(cat::Vfo vfo, int side, bool modeCounts)
{
    const qint64 hz = radio->frequency(vfo);
    // The reply's digits: eight of 10 Hz, the first left out when it is 0.
    PollDigits = QString::number(hz / 10).rightJustified(7, QLatin1Char('0'));
    // The same digits make the same caption: it is worked out again only when they change.
    static QString captionDigits, caption;
    if (caption.isNull() || captionDigits != PollDigits) {
        caption = cat::displayFromDigits(PollDigits);
        captionDigits = PollDigits;
    }
    if (!caption.isEmpty())
        displays->setText(side == 0 ? VfoDisplays::Vfo1 : VfoDisplays::Vfo2, caption);
    // A mode frame that went out while the reply was on its way (a mode button clicked during the
    // wait) makes the reply's mode old news: showing it would undo the click. The next tick's
    // reply tells the mode.
    if (radio->lastReplyModeCurrent())
        PollModeByte = radio->mode(vfo);
    if (modeCounts && modes)
        modes->showReportedMode(side, std::uint8_t(PollModeByte));
    if (vfo == cat::Vfo::Main && transmit->arsOn())
        ARSCheck();
}

void Root::showRadioFrequency(cat::Vfo vfo, qint64 hz)
{
    if (hz < 0 || radio->crossOn())
        return;
    const bool sat = radio->satOn();
    int display = -1;
    if (vfo == cat::Vfo::Main && !sat)
        display = VfoDisplays::Vfo1;
    else if (vfo == cat::Vfo::SatRx && sat)
        display = VfoDisplays::Vfo1;
    else if (vfo == cat::Vfo::SatTx)
        display = VfoDisplays::Vfo2;  // outside satellite mode too: VFO2 is what was last set there
    if (display < 0)
        return;
    const bool typing = entry && (display == VfoDisplays::Vfo1 ? entry->Vfo1EntryActive : entry->Vfo2EntryActive);
    const QString caption = cat::displayOfHz(hz);
    if (display == VfoDisplays::Vfo2)
        displays->setVfo2Hz(hz, !typing && !caption.isEmpty());
    else if (!typing && !caption.isEmpty())
        displays->setText(display, caption);
    // The bands are first known from the first frequency the radio reports after CAT ON.
    if (Vfo1Band.isEmpty() || (sat && Vfo2Band.isEmpty()))
        BandDetect();
}

void Root::showAnswering(bool answering)
{
    auto *noAnswer = Status2->findChild<QLabel *>(QLatin1String(kNoAnswerName));
    if (!answering && !noAnswer) {
        noAnswer = new QLabel(QStringLiteral("No answer from the transceiver"), Status2);
        noAnswer->setObjectName(QLatin1String(kNoAnswerName));
        Status2->addPermanentWidget(noAnswer);
    }
    // Stale displays are drawn disabled (greyed): they show what the radio said last, not now.
    for (QWidget *w :
         {static_cast<QWidget *>(DISPLAY1), static_cast<QWidget *>(DISPLAY2), static_cast<QWidget *>(catpic1)})
        w->setEnabled(answering);
    if (noAnswer)
        noAnswer->setVisible(!answering);
}

void Root::showReleaseOwed(bool owed, bool paid)
{
    auto *label = Status2->findChild<QLabel *>(QLatin1String(kReleaseOwedName));
    if (!label) {
        label = new QLabel(Status2);
        label->setObjectName(QLatin1String(kReleaseOwedName));
        Status2->addPermanentWidget(label);
    }
    // While owed the transmitter lamp stays lit (the radio counts as transmitting); this says why,
    // and then what became of it.
    label->setText(owed   ? QStringLiteral("PTT release pending: the line holds it, the transceiver may be transmitting")
                   : paid ? QStringLiteral("PTT release sent: the line took it")
                          : QStringLiteral("PTT release not sent: the transceiver may still be transmitting"));
    label->setVisible(true);
}

void Root::showCatOffWent(bool taken)
{
    // Only what the line took: a CAT OFF it refused leaves the radio listening to CAT.
    auto *label = Status2->findChild<QLabel *>(QLatin1String(kCatOffName));
    if (!label && taken)
        return;
    if (!label) {
        label = new QLabel(Status2);
        label->setObjectName(QLatin1String(kCatOffName));
        Status2->addPermanentWidget(label);
    }
    label->setText(taken ? QString()
                         : QStringLiteral("CAT OFF not sent: the line did not take it, the transceiver may still be "
                                          "under CAT control"));
    label->setVisible(!taken);
}

// ---- Meters ----------------------------------------------------------------------------------------

void Root::meter(std::function<void()> then)
{
    if (then)
        m_meterWaiters.push_back(std::move(then));
    if (m_meterQueued)
        return;
    m_meterQueued = true;
    // The read queues behind what the link has to do; one that finds another exchange waiting or
    // an answer owed asks nothing and leaves the readings as they were.
    radio->readMetersThen(this, [this] {
        m_meterQueued = false;
        showMeters();
        for (const std::function<void()> &waiter : std::exchange(m_meterWaiters, {}))
            waiter();
    });
}

void Root::showMeters()
{
    const int txValue = radio->lastTxStatus();
    // No answer: nothing says the radio is transmitting.
    if (txValue < 0)
        TxStatusText.clear();
    else
        setNumberText(TxStatusText, txValue);
    const bool transmitting = txValue > 0 && txValue < 128;

    // The TX and BUSY lamps follow the radio's transmitting and busy, which the status reads set.
    if (transmitting) {
        smeter->setText(QString());
        pometer->setText(QString());
        if (txValue >= 1 && txValue <= 31) {
            pometer->setText(meters::powerBar(txValue));
            setLabelText(digsmeter, meters::powerText(txValue));
        }
    } else {
        pometer->setText(QString());
        if (!remote::clientWindowShown() && catPort->portOpen() && CatOn == 1) {
            // No answer: the number of the last one stands.
            const int v = radio->lastRxStatus();
            if (v >= 0) {
                setNumberText(RxStatusText, v);
                if (meters::squelchOpen(v)) {
                    discmeter->setText(QString());
                    discmeter->hide();
                } else if ((radio->modeMarks(0) & LampFm) && SatOn == 0) {
                    discmeter->setText(meters::discCentre());
                    showLabel(discmeter);
                }
                setLabelText(digsmeter, meters::sText(v));
                smeter->setText(meters::sBar(v));
            }
        }
    }

    if (!remote::clientWindowShown()) {
        radio->setRemoteClientLink(false);
    } else {
        // The link goes through the remote-control client: the radio here is told CAT OFF.
        radio->yieldToRemoteClient();
        OpenSer->setText(QStringLiteral("CAT ON"));
        OpenSer->setEnabled(false);
        CatLinkUp = false;
    }
}

}  // namespace pelorin
