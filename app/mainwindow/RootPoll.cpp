// The poll (the program's main loop) and the status meters.
#include "mainwindow/Root.h"
#include "modes/ModePart.h"
#include "platform/Pump.h"
#include "remote/RemoteLink.h"
#include "settings/TransverterLink.h"
#include "transmit/TransmitPart.h"
#include "tuning/EntryPart.h"

#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <array>
#include <iterator>

namespace pelorin {

namespace {

struct MeterRow {
    const char *text;
    int bar;
};

const MeterRow kSMeter[32] = {
    {"S-METER: S 0.0", 0},      {"S-METER: S 0.25", 1},     {"S-METER: S 0.5", 2},      {"S-METER: S 1.0", 4},
    {"S-METER: S 1.5", 6},      {"S-METER: S 2.0", 8},      {"S-METER: S 2.5", 10},     {"S-METER: S 3.0", 12},
    {"S-METER: S 3.5", 14},     {"S-METER: S 4.0", 16},     {"S-METER: S 4.5", 18},     {"S-METER: S 5.0", 20},
    {"S-METER: S 5.5", 22},     {"S-METER: S 6.0", 24},     {"S-METER: S 6.5", 26},     {"S-METER: S 7.0", 29},
    {"S-METER: S 7.5", 31},     {"S-METER: S 8.0", 34},     {"S-METER: S 8.5", 36},     {"S-METER: S 9.0", 38},
    {"S-METER: S 9 +5db", 39},  {"S-METER: S 9 +10db", 40}, {"S-METER: S 9 +15db", 41}, {"S-METER: S 9 +20db", 42},
    {"S-METER: S 9 +25db", 44}, {"S-METER: S 9 +30db", 47}, {"S-METER: S 9 +35db", 49}, {"S-METER: S 9 +40db", 52},
    {"S-METER: S 9 +45db", 54}, {"S-METER: S 9 +50db", 56}, {"S-METER: S 9 +55db", 59}, {"S-METER: S 9 +60db", 61},
};

const char *const kPowerText[32] = {
    nullptr,
    "P-METER: 0.5 WATT",
    "P-METER: 1 WATT",
    "P-METER: 2.5 WATT",
    "P-METER: 3.75 WATT",
    "P-METER: 5 WATT",
    "P-METER: 6 WATT",
    "P-METER: 7.5 WATT",
    "P-METER: 8.75 WATT",
    "P-METER: 10 WATT",
    "P-METER: 12 WATT",
    "P-METER: 13.5 WATT",
    "P-METER: 15 WATT",
    "P-METER: 16 WATT",
    "P-METER: 18 WATT",
    "P-METER: 20 WATT",
    "P-METER: 25 WATT",
    "P-METER: 30 WATT",
    "P-METER: 35 WATT",
    "P-METER: 40 WATT",
    "P-METER: 45 WATT",
    "P-METER: 50 WATT",
    "P-METER: 55 WATT",
    "P-METER: 60 WATT",
    "P-METER: 65 WATT",
    "P-METER: 70 WATT",
    "P-METER: 75 WATT",
    "P-METER: 80 WATT",
    "P-METER: 85 WATT",
    "P-METER: 90 WATT",
    "P-METER: 95 WATT",
    "P-METER: 100 WATT",
};

int powerBar(int value) { return value <= 28 ? 2 * value : 56 + (value - 28); }

// A meter bar of n marks; the bars are made once.
const QString &bar(int n)
{
    static const std::array<QString, 64> bars = [] {
        std::array<QString, 64> b;
        for (int i = 0; i < int(b.size()); ++i)
            b[i] = QString(i, QLatin1Char('I'));
        return b;
    }();
    return bars[n];
}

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

const QString kDiscCentre = QString(41, QLatin1Char(' ')) + QString(8, QLatin1Char('I'));

const char *const kNoAnswerName = "NoAnswer";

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
    if (vfo == cat::Vfo::Main) {
        if (transmit->arsOn())
            ARSCheck();
        if (transverterDisplays->shown(0) && !radio->satOn())
            TransverterUpdate(0, PollDigits);
    } else if (transverterDisplays->shown(side) && radio->satOn()) {
        TransverterUpdate(side, PollDigits);
    }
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
    if (display == VfoDisplays::Vfo2)
        displays->setVfo2Hz(hz, !typing && !cat::displayOfHz(hz).isEmpty());
    else if (!typing && !cat::displayOfHz(hz).isEmpty())
        displays->setText(display, cat::displayOfHz(hz));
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

// ---- Meters ----------------------------------------------------------------------------------------

void Root::meter()
{
    // Another exchange waits for its reply: its bytes are not ours to take.
    if (radio->exchangeActive())
        return;
    radio->readMeters();
    showMeters();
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
            pometer->setText(bar(powerBar(txValue)));
            setLabelText(digsmeter, QLatin1StringView(kPowerText[txValue]));
        }
    } else {
        pometer->setText(QString());
        if (!remote::clientWindowShown() && catPort->portOpen() && CatOn == 1) {
            // No answer: the number of the last one stands.
            const int v = radio->lastRxStatus();
            if (v >= 0) {
                setNumberText(RxStatusText, v);
                if (v >= 32 && (v <= 63 || v >= 96)) {
                    discmeter->setText(QString());
                    discmeter->hide();
                } else if ((radio->modeMarks(0) & LampFm) && SatOn == 0) {
                    discmeter->setText(kDiscCentre);
                    showLabel(discmeter);
                }
                const MeterRow &row = kSMeter[v % 32];
                setLabelText(digsmeter, QLatin1StringView(row.text));
                smeter->setText(bar(row.bar));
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
