// The poll (the program's main loop) and the status meters.
#include "mainwindow/Root.h"
#include "modes/ModePart.h"
#include "platform/Pump.h"
#include "remote/RemoteLink.h"
#include "satellite/DopplerLink.h"
#include "settings/TransverterLink.h"
#include "transmit/TransmitPart.h"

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

// Ticks in a row without a valid reply before the displays are marked as stale.
constexpr int kUnansweredTicksForStale = 3;

const char *const kNoAnswerName = "NoAnswer";

}  // namespace

void Root::applyReply(int vfo, const QByteArray &reply)
{
    const auto decoded = cat::decodeFreqModeReply(reply);
    if (!decoded)
        return;
    PollDigits = decoded->digits;
    // The same digits make the same caption: it is worked out again only when they change.
    static QString captionDigits, caption;
    if (caption.isNull() || captionDigits != PollDigits) {
        caption = cat::displayFromDigits(PollDigits);
        captionDigits = PollDigits;
    }
    if (!caption.isEmpty())
        displays->setText(vfo == 0 ? VfoDisplays::Vfo1 : VfoDisplays::Vfo2, caption);
    // A mode frame that went out while the reply was on its way (a mode button clicked during the
    // wait) makes the reply's mode old news: pressing it would undo the click. The next tick's
    // reply tells the mode.
    if (!radio->lastReplyModeCurrent())
        return;
    PollModeByte = decoded->mode;
    if (!doppler::retunesTransceiver())
        pressModeFor(vfo, std::uint8_t(PollModeByte));
}

void Root::noteTickAnswered(bool answered)
{
    if (answered) {
        m_unansweredTicks = 0;
        if (!m_displaysStale)
            return;
        m_displaysStale = false;
    } else {
        if (m_unansweredTicks < kUnansweredTicksForStale)
            ++m_unansweredTicks;
        if (m_unansweredTicks < kUnansweredTicksForStale || m_displaysStale)
            return;
        m_displaysStale = true;
    }
    auto *noAnswer = Status2->findChild<QLabel *>(QLatin1String(kNoAnswerName));
    if (m_displaysStale && !noAnswer) {
        noAnswer = new QLabel(QStringLiteral("No answer from the transceiver"), Status2);
        noAnswer->setObjectName(QLatin1String(kNoAnswerName));
        Status2->addPermanentWidget(noAnswer);
    }
    // Stale displays are drawn disabled (greyed): they show what the radio said last, not now.
    for (QWidget *w :
         {static_cast<QWidget *>(DISPLAY1), static_cast<QWidget *>(DISPLAY2), static_cast<QWidget *>(catpic1)})
        w->setEnabled(!m_displaysStale);
    if (noAnswer)
        noAnswer->setVisible(m_displaysStale);
}

void Root::pollTimer_Timer()
{
    // At most one tick at a time, and never in the middle of another CAT exchange.
    if (m_tickActive || radio->exchangeActive())
        return;
    m_tickActive = true;
    // Every exchange of the tick (a frequency read, the status reads of the meter) empties the
    // line before its request, at once and with nothing read before: no flush of its own here.

    bool vfo1Read = false;
    bool gaveUp = false;
    bool readSent = false;  // this tick asked the radio for a frequency
    bool answered = false;  // ... and got a valid reply
    if (catPort->portOpen() && SatOn == 0 && CatOn == 1) {
        readSent = true;
        const QByteArray reply = radio->readVfo(cat::Vfo::Main, 0, &gaveUp);
        if (cat::decodeFreqModeReply(reply)) {
            answered = true;
            applyReply(0, reply);
            vfo1Read = true;
            if (transmit->arsOn())
                ARSCheck();
        }
    }
    if (catPort->portOpen() && SatOn == 1 && CatOn == 1) {
        readSent = true;
        QByteArray reply = radio->readVfo(cat::Vfo::SatRx, 0, &gaveUp);
        if (gaveUp && reply.size() < 5) {
            noteTickAnswered(answered);
            m_tickActive = false;
            return;
        }
        if (cat::decodeFreqModeReply(reply)) {
            answered = true;
            applyReply(0, reply);
            if (transverterDisplays->shown(0) && radio->satOn())
                TransverterUpdate(0, PollDigits);
        }
        catPort->clearInBuffer();
        reply = radio->readVfo(cat::Vfo::SatTx, 1, &gaveUp);
        if (gaveUp && reply.size() < 5) {
            noteTickAnswered(answered);
            m_tickActive = false;
            return;
        }
        if (cat::decodeFreqModeReply(reply)) {
            answered = true;
            applyReply(1, reply);
            if (transverterDisplays->shown(1) && radio->satOn())
                TransverterUpdate(1, PollDigits);
        }
    }
    if (vfo1Read && transverterDisplays->shown(0) && !radio->satOn())
        TransverterUpdate(0, PollDigits);
    if (readSent)
        noteTickAnswered(answered);
    meter();
    ++m_pollTicks;
    m_tickActive = false;
}

// ---- Meters ----------------------------------------------------------------------------------------

void Root::meter()
{
    // Another exchange waits for its reply: its bytes are not ours to take.
    if (radio->exchangeActive())
        return;

    // The status number as TxStatusText now tells it (-1: no number).
    int txValue = -1;
    if (catPort->portOpen()) {
        const int tx = radio->readTxStatus();
        // No answer: nothing says the radio is transmitting.
        if (tx < 0) {
            TxStatusText.clear();
        } else {
            setNumberText(TxStatusText, tx);
            txValue = tx;
        }
    } else {
        TxStatusText.clear();
        radio->readTxStatus();  // with the port closed: not transmitting, no power reading
    }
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
            const int rx = radio->readRxStatus();
            // No answer: the number of the last one stands.
            bool ok = rx >= 0;
            int v = rx;
            if (ok)
                setNumberText(RxStatusText, rx);
            else
                v = RxStatusText.toInt(&ok);
            if (ok) {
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
        radio->setRemoteClientLink(true);
        radio->writeFrame(cat::CatOffFrame, Radio::WritePath::Whole);
        OpenSer->setText(QStringLiteral("CAT ON"));
        OpenSer->setEnabled(false);
        CatLinkUp = false;
        if (!m_tickActive)
            pollTimer->stop();
    }
}

}  // namespace pelorin
