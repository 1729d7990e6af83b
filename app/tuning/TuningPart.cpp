#include "tuning/TuningPart.h"

#include "core/Activity.h"
#include "core/CatFrame.h"
#include "modes/ModePart.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "remote/RemoteLink.h"
#include "satellite/DopplerLink.h"
#include "settings/ProgramSettings.h"
#include "transmit/TransmitPart.h"
#include "tuning/EntryPart.h"
#include "tuning/TuningLink.h"
#include "windows/Controls.h"
#include "windows/Station.h"
#include "windows/VfoDisplays.h"

#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <vector>

namespace pelorin {

namespace {

bool inRange(qint64 hz) { return hz >= Radio::kLowestHz && hz <= Radio::kHighestHz; }

}  // namespace

TuningPart::TuningPart(Station &station, VfoDisplays &displays, TuningLink &link, const WindowControls &controls,
                       QWidget *area)
    : QObject(station.mainWidget()),
      m_station(station),
      m_radio(station.radio()),
      m_displays(displays),
      m_link(link),
      m_controls(controls)
{
    // Two rows, VFO1 above VFO2, in line with the band buttons beside the area; the copy and
    // exchange buttons stand in a column on the right.
    constexpr int rowY[2] = {12, 54};
    constexpr int kButtonW = 52, kButtonH = 26;
    for (int vfo = 0; vfo < 2; ++vfo) {
        auto *caption = new QLabel(vfo == 0 ? QStringLiteral("VFO1") : QStringLiteral("VFO2"), area);
        caption->setObjectName(vfo == 0 ? QStringLiteral("tuningcaption1") : QStringLiteral("tuningcaption2"));
        caption->setGeometry(0, rowY[vfo] + 4, 34, 18);
        QFont f = caption->font();
        f.setPointSizeF(7);
        f.setBold(true);
        caption->setFont(f);
    }

    using Handler = void (TuningPart::*)(int);
    struct StepButton {
        std::array<QPushButton *, 2> *array;
        const char *name;
        const char *caption;
        int x;
        Handler click, down, up;
    };
    const StepButton steps[] = {
        {&MHZvfo1down, "MHZvfo1down", "<<MHZ", 36, &TuningPart::MHZvfo1down_Click, &TuningPart::MHZvfo1down_MouseDown,
         &TuningPart::MHZvfo1down_MouseUp},
        {&MHZvfo1up, "MHZvfo1up", "MHZ>>", 90, &TuningPart::MHZvfo1up_Click, &TuningPart::MHZvfo1up_MouseDown,
         &TuningPart::MHZvfo1up_MouseUp},
        {&KHZvfo1down, "KHZvfo1down", "<<KHZ", 150, &TuningPart::KHZvfo1down_Click, &TuningPart::KHZvfo1down_MouseDown,
         &TuningPart::KHZvfo1down_MouseUp},
        {&KHZvfo1up, "KHZvfo1up", "KHZ>>", 204, &TuningPart::KHZvfo1up_Click, &TuningPart::KHZvfo1up_MouseDown,
         &TuningPart::KHZvfo1up_MouseUp},
        {&HZVFO1down, "HZVFO1down", "<< HZ", 264, &TuningPart::HZVFO1down_Click, &TuningPart::HZVFO1down_MouseDown,
         &TuningPart::HZVFO1down_MouseUp},
        {&HZVFO1up, "HZVFO1up", "HZ >>", 318, &TuningPart::HZVFO1up_Click, &TuningPart::HZVFO1up_MouseDown,
         &TuningPart::HZVFO1up_MouseUp},
    };
    for (const StepButton &s : steps) {
        for (int i = 0; i < 2; ++i) {
            QPushButton *b = designButton(area, QStringLiteral("%1_%2").arg(QLatin1String(s.name)).arg(i),
                                          QLatin1String(s.caption), QRect(s.x, rowY[i], kButtonW, kButtonH));
            (*s.array)[i] = b;
            const Handler click = s.click, down = s.down, up = s.up;
            connect(b, &QPushButton::clicked, this, [this, click, i] { (this->*click)(i); });
            connect(b, &QPushButton::released, this, [this, up, i] { (this->*up)(i); });
            // The repetition starts from the event loop rather than inside the button's own press
            // handling, and only for the latest press while the button is still held: a
            // programmatic click() (press, release and click at once) makes just its one step.
            const QPointer<QPushButton> button(b);
            connect(b, &QPushButton::pressed, this, [this, button, down, i] {
                const quint64 press = ++m_pressCount;
                QTimer::singleShot(0, this, [this, button, down, i, press] {
                    if (press != m_pressCount || !button || !button->isDown())
                        return;
                    const QPointer<QPushButton> outer = m_heldButton;
                    m_heldButton = button;
                    (this->*down)(i);
                    m_heldButton = outer;
                });
            });
        }
    }

    struct CopyButton {
        QPushButton **button;
        const char *name;
        const char *caption;
        int y;
        Handler click, up;
    };
    const CopyButton copies[] = {
        {&AB, "AB", "A > B", 0, &TuningPart::AB_Click, &TuningPart::AB_MouseUp},
        {&BA, "BA", "A < B", 28, &TuningPart::BA_Click, &TuningPart::BA_MouseUp},
        {&AoB, "AoB", "A <> B", 56, &TuningPart::AoB_Click, &TuningPart::AoB_MouseUp},
    };
    for (const CopyButton &c : copies) {
        QPushButton *b =
            designButton(area, QLatin1String(c.name), QLatin1String(c.caption), QRect(382, c.y, 96, kButtonH));
        *c.button = b;
        const Handler click = c.click, up = c.up;
        connect(b, &QPushButton::clicked, this, [this, click] { (this->*click)(0); });
        connect(b, &QPushButton::released, this, [this, up] { (this->*up)(0); });
    }

    // A click on a frequency display reads it aloud.
    m_controls.display1->installEventFilter(this);
    m_controls.display2->installEventFilter(this);
}

bool TuningPart::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        (watched == m_controls.display1 || watched == m_controls.display2)) {
        const auto *e = static_cast<QMouseEvent *>(event);
        auto *label = static_cast<QLabel *>(watched);
        if (e->button() == Qt::LeftButton && label->rect().contains(e->position().toPoint()))
            watched == m_controls.display1 ? DISPLAY1_Click() : DISPLAY2_Click();
    }
    return QObject::eventFilter(watched, event);
}

// ---- Shared helpers -----------------------------------------------------------------------------------

void TuningPart::setFastTune(bool on)
{
    m_fastTune = on;
    m_controls.fastTuneLamp->setVisible(on);
}

bool TuningPart::sendRemote(const QString &command)
{
    if (!remote::SendRemoteCommand())
        return false;
    // A send that fails leaves the click to the local radio, as a connection that is down does.
    return remote::clientSend(command);
}

void TuningPart::showVfoView()
{
    m_controls.vfoLamp->show();
    // The memory lines come with the memory lists; they are hidden once they exist.
    for (const char *name : {"CHnr", "Chnr2", "skip1pic"})
        if (auto *w = m_station.mainWidget()->findChild<QWidget *>(QLatin1String(name)))
            w->hide();
    m_controls.memoryLamp->hide();
}

void TuningPart::restartPoll()
{
    // The poll runs again after every local action. While a frequency entry is open (a step from
    // the TX window or a remote station comes in meanwhile) it stays held: its next tick would
    // overwrite the entry.
    m_actionHold.release();
    if (EntryPart *entry = m_link.entry())
        entry->releaseIdleHold();
}

void TuningPart::waits(int n)
{
    for (int i = 0; i < n; ++i)
        m_radio.shortWait();
}

std::optional<qint64> TuningPart::readVfo(int vfo)
{
    const std::optional<qint64> hz = vfoHz(m_radio, m_displays, vfo);
    if (!hz)
        return std::nullopt;
    // The groups show what the step started from: MHz ("0" below 1 MHz), kHz and Hz.
    (vfo == 0 ? Vfo1MhzGroup : Vfo2MhzGroup) = QString::number(*hz / 1'000'000);
    (vfo == 0 ? Vfo1KhzGroup : Vfo2KhzGroup) = QStringLiteral("%1").arg(*hz / 1'000 % 1'000, 3, 10, QLatin1Char('0'));
    (vfo == 0 ? Vfo1HzGroup : Vfo2HzGroup) = QStringLiteral("%1").arg(*hz % 1'000, 3, 10, QLatin1Char('0'));
    return hz;
}

qint64 TuningPart::khzStep()
{
    // A stored step the program cannot use has been told and replaced by 1 kHz here.
    const QString text = usableStoredStep();
    if (text.isEmpty()) {
        m_controls.stepLamp->setText(QStringLiteral("KHZ-STEP: 1.0"));
        return 1000;
    }
    if (text == QLatin1String("0"))
        return RepeatCount > 50 ? 10000 : 1000;
    return text.toLongLong();
}

void TuningPart::sendModeFrame(int modeByte, cat::Vfo target)
{
    // A byte that names no mode of the transceiver (-1 while unknown) sends nothing.
    if (const auto mode = cat::modeOf(modeByte))
        m_radio.setMode(target, *mode, Radio::WritePath::Whole);
}

// ---- Steps ---------------------------------------------------------------------------------------------

void TuningPart::stepClick(Step step, int sign, int index)
{
    if (index != 0 && index != 1)
        return;
    if (m_radio.crossOn())
        return;
    if (doppler::windowShown())
        doppler::stopRetuning(m_station.activity());
    const char *stem = step == Step::Hz    ? (sign < 0 ? "HZminus" : "HZplus")
                       : step == Step::Khz ? (sign < 0 ? "KHZminus" : "KHZplus")
                                           : (sign < 0 ? "MHZminus" : "MHZplus");
    if (sendRemote(QStringLiteral("%1_%2:\r\n").arg(QLatin1String(stem)).arg(index + 1)))
        return;
    stepLocal(step, sign, index);
}

void TuningPart::stepLocal(Step step, int sign, int index)
{
    m_link.forgetAppliedShifts();
    if (step == Step::Khz)
        m_controls.stepLamp->show();
    showVfoView();
    m_actionHold = m_radio.holdPoll();
    const bool sat = m_radio.satOn();
    const std::optional<qint64> f[2] = {readVfo(0), readVfo(1)};

    if (step == Step::Mhz) {
        // Only the target moves: VFO1 on the main (or satellite receive) VFO, VFO2 on the satellite
        // transmit VFO. The MHz stop at 0 and 999; kHz and Hz stay.
        if (const std::optional<qint64> from = f[index]) {
            const qint64 mhz = std::clamp<qint64>(*from / 1'000'000 + sign, 0, 999);
            const qint64 to = mhz * 1'000'000 + *from % 1'000'000;
            if (inRange(to)) {
                (index == 0 ? Vfo1MhzGroup : Vfo2MhzGroup) = QString::number(mhz);
                m_radio.tune(cat::windowVfo(index, sat), to);
            }
        }
        restartPoll();
        return;
    }

    const qint64 d = sign * (step == Step::Hz ? (RepeatCount > 50 ? 100 : 10) : khzStep());
    struct Move {
        std::optional<qint64> from;
        qint64 delta;
        cat::Vfo target;
    };
    auto move = [&f, sat](int vfo, qint64 delta) { return Move{f[vfo], delta, cat::windowVfo(vfo, sat)}; };
    std::vector<Move> moves;  // in the order of their frames
    const bool nor = m_link.transmit().tracking() == TransmitPart::Tracking::Normal;
    const bool rev = m_link.transmit().tracking() == TransmitPart::Tracking::Reverse;
    if (index == 0) {
        moves.push_back(move(0, d));
        if (step == Step::Khz && sat && (nor || rev))
            moves.push_back(move(1, nor ? d : -d));
    } else {
        moves.push_back(move(1, d));
        if (step == Step::Khz && sat && (nor || rev))
            moves.push_back(move(0, nor ? d : -d));
    }
    // A step that would take a VFO out of the transceiver's range (or one with no frequency to
    // start from) sends nothing, so that tracked VFOs never part.
    bool sendable = true;
    for (const Move &m : moves)
        sendable = sendable && m.from && inRange(*m.from + m.delta);
    if (sendable)
        for (const Move &m : moves)
            m_radio.tune(m.target, *m.from + m.delta);
    restartPoll();
}

void TuningPart::stepPress(Step step, const std::function<void()> &repeat)
{
    if (!m_radio.port()->portOpen() || m_radio.crossOn())
        return;
    if (!fastTune())
        return;  // slow tuning: the click makes the one step
    if (step != Step::Mhz)
        RepeatCount = 0;
    RepeatHeld = true;
    repeat();
}

void TuningPart::stepRelease()
{
    RepeatHeld = false;
    m_link.arsCheck();
    // The per-VFO tuning hints spoken here while VOICE is on say nothing.
}

void TuningPart::repeatLoop(bool countRepetitions, int waitCount, const std::function<void()> &click)
{
    const QPointer<QPushButton> held = m_heldButton;
    const bool byButton = !held.isNull();
    for (;;) {
        pumpEvents();
        if (countRepetitions && RepeatCount < std::numeric_limits<std::int32_t>::max())
            ++RepeatCount;
        click();
        waits(waitCount);
        if (!RepeatHeld)
            return;
        if (byButton && (!held || !held->isDown())) {
            // The button let go without a release (the window lost the mouse): nothing else
            // would end the repetition.
            RepeatHeld = false;
            return;
        }
    }
}

void TuningPart::HZVFO1down_Click(int index) { stepClick(Step::Hz, -1, index); }
void TuningPart::HZVFO1up_Click(int index) { stepClick(Step::Hz, +1, index); }
void TuningPart::KHZvfo1down_Click(int index) { stepClick(Step::Khz, -1, index); }
void TuningPart::KHZvfo1up_Click(int index) { stepClick(Step::Khz, +1, index); }
void TuningPart::MHZvfo1down_Click(int index) { stepClick(Step::Mhz, -1, index); }
void TuningPart::MHZvfo1up_Click(int index) { stepClick(Step::Mhz, +1, index); }

void TuningPart::HZVFO1downRepeat(int index)
{
    repeatLoop(true, 1, [this, index] { HZVFO1down_Click(index); });
}
void TuningPart::HZVFO1upRepeat(int index)
{
    repeatLoop(true, 1, [this, index] { HZVFO1up_Click(index); });
}
void TuningPart::KHZvfo1downRepeat(int index)
{
    repeatLoop(true, 1, [this, index] { KHZvfo1down_Click(index); });
}
void TuningPart::KHZvfo1upRepeat(int index)
{
    repeatLoop(true, 1, [this, index] { KHZvfo1up_Click(index); });
}
void TuningPart::MHZvfo1downRepeat(int index)
{
    repeatLoop(false, 2, [this, index] { MHZvfo1down_Click(index); });
}
void TuningPart::MHZvfo1upRepeat(int index)
{
    repeatLoop(false, 2, [this, index] { MHZvfo1up_Click(index); });
}

void TuningPart::HZVFO1down_MouseDown(int index)
{
    stepPress(Step::Hz, [this, index] { HZVFO1downRepeat(index); });
}
void TuningPart::HZVFO1up_MouseDown(int index)
{
    stepPress(Step::Hz, [this, index] { HZVFO1upRepeat(index); });
}
void TuningPart::KHZvfo1down_MouseDown(int index)
{
    stepPress(Step::Khz, [this, index] { KHZvfo1downRepeat(index); });
}
void TuningPart::KHZvfo1up_MouseDown(int index)
{
    stepPress(Step::Khz, [this, index] { KHZvfo1upRepeat(index); });
}
void TuningPart::MHZvfo1down_MouseDown(int index)
{
    stepPress(Step::Mhz, [this, index] { MHZvfo1downRepeat(index); });
}
void TuningPart::MHZvfo1up_MouseDown(int index)
{
    stepPress(Step::Mhz, [this, index] { MHZvfo1upRepeat(index); });
}

void TuningPart::HZVFO1down_MouseUp(int) { stepRelease(); }
void TuningPart::HZVFO1up_MouseUp(int) { stepRelease(); }
void TuningPart::KHZvfo1down_MouseUp(int) { stepRelease(); }
void TuningPart::KHZvfo1up_MouseUp(int) { stepRelease(); }
void TuningPart::MHZvfo1down_MouseUp(int) { stepRelease(); }
void TuningPart::MHZvfo1up_MouseUp(int) { stepRelease(); }

// ---- VFO copy and exchange ----------------------------------------------------------------------------

int TuningPart::labelMode(int vfo, int previous) const
{
    const unsigned marks = m_radio.modeMarks(vfo);
    const bool am = marks & LampAm, fm = marks & LampFm, usb = marks & LampUsb, lsb = marks & LampLsb,
               cw = marks & LampCw, nar = marks & LampNar;
    // Every test that holds assigns its byte; the last one wins.
    int mode = previous;
    if (am)
        mode = 0x04;
    if (am && nar)
        mode = 0x84;
    if (fm)
        mode = 0x08;
    if (fm && nar)
        mode = 0x88;
    if (usb)
        mode = 0x01;
    if (lsb)
        mode = 0x00;
    if (cw)
        mode = 0x02;
    if (cw && lsb)
        mode = 0x03;
    if (cw && nar)
        mode = 0x82;
    if (cw && nar && lsb)
        mode = 0x83;
    return mode;
}

bool TuningPart::copyOpening(const QString &token, const QString &hint)
{
    if (m_radio.crossOn())
        return false;
    if (sendRemote(token))
        return false;
    // A copy reads the displays: an entry being typed into one of them is taken back first, so that
    // no half-typed text goes out as a display's frequency.
    if (EntryPart *entry = m_link.entry())
        entry->cancelEntry();
    m_station.speakHint(hint);
    showVfoView();
    m_actionHold = m_radio.holdPoll();
    return true;
}

void TuningPart::copyClosing()
{
    waits(2);
    m_link.bandDetect();
    waits(2);
    restartPoll();
    waits(2);
}

void TuningPart::AB_Click(int)
{
    if (!copyOpening(QStringLiteral("A>B:"), QStringLiteral("copy vfo1 to vfo2")))
        return;
    // A copy between the displays: VFO2 outside satellite mode is this program's own.
    const std::optional<qint64> hz = vfoHz(m_radio, m_displays, 0);
    m_displays.setText(VfoDisplays::Vfo2, vfoCaption(m_radio, m_displays, 0));
    m_radio.setModeMarks(1, 0);
    if (m_radio.satOn() && m_radio.port()->portOpen()) {
        if (hz)
            m_radio.tune(cat::Vfo::SatTx, *hz);
        waits(4);
        sendModeFrame(m_link.modeByte(0), cat::Vfo::SatTx);
        waits(2);
    }
    // VFO2 takes the mode VFO1 shows: its labels here, and in satellite mode the transmit VFO
    // through its own mode buttons (a reverse or narrow mode after its base mode).
    const int mode = labelMode(0, -1);
    if (mode >= 0) {
        const int base = mode & 0x7F;
        m_radio.setModeMarks(1, (base == 0x00 || base == 0x03 ? LampLsb : 0u) | (base == 0x01 ? LampUsb : 0u) |
                                    (base == 0x02 || base == 0x03 ? LampCw : 0u) | (base == 0x04 ? LampAm : 0u) |
                                    (base == 0x08 ? LampFm : 0u) | ((mode & 0x80) != 0 ? LampNar : 0u));
        std::vector<int> presses;
        if (base == 0x03)
            presses = {0x02, mode};
        else if (mode & 0x80)
            presses = {base, mode};
        else
            presses = {mode};
        for (const int m : presses) {
            m_link.modeButtonClick(1, std::uint8_t(m));
            waits(2);
        }
    }
    copyClosing();
}

void TuningPart::BA_Click(int)
{
    if (!copyOpening(QStringLiteral("A<B:"), QStringLiteral("copy vfo2 to vfo1")))
        return;
    // A copy between the displays: VFO2 outside satellite mode is this program's own.
    const std::optional<qint64> hz = vfoHz(m_radio, m_displays, 1);
    m_displays.setText(VfoDisplays::Vfo1, vfoCaption(m_radio, m_displays, 1));
    m_link.setModeByte(1, labelMode(1, m_link.modeByte(1)));
    if (m_radio.port()->portOpen()) {
        // The mode goes out before the frequency.
        sendModeFrame(m_link.modeByte(1), cat::windowVfo(0, m_radio.satOn()));
        waits(2);
        if (hz)
            m_radio.tune(cat::windowVfo(0, m_radio.satOn()), *hz);
        waits(4);
    }
    copyClosing();
}

void TuningPart::AoB_Click(int)
{
    if (!copyOpening(QStringLiteral("A<>B:"), QStringLiteral("exchange vfo1 and vfo2 values")))
        return;
    // An exchange of the displays: VFO2 outside satellite mode is this program's own.
    const std::optional<qint64> hz1 = vfoHz(m_radio, m_displays, 0), hz2 = vfoHz(m_radio, m_displays, 1);
    const QString swapFreq1 = vfoCaption(m_radio, m_displays, 0);
    const QString swapFreq2 = vfoCaption(m_radio, m_displays, 1);
    const int swapMode1 = labelMode(0, m_link.modeByte(0));
    const int swapMode2 = labelMode(1, m_link.modeByte(1));
    m_link.setModeByte(0, swapMode1);
    m_link.setModeByte(1, swapMode2);
    m_link.keepExchange(swapFreq1, swapFreq2, swapMode1, swapMode2);
    m_displays.setText(VfoDisplays::Vfo1, swapFreq2);
    m_displays.setText(VfoDisplays::Vfo2, swapFreq1);
    const bool sat = m_radio.satOn();
    if (!sat)
        m_radio.setModeMarks(1, 0);

    if (m_radio.port()->portOpen()) {
        if (hz2)
            m_radio.tune(cat::windowVfo(0, sat), *hz2);
        waits(1);
        if (sat) {
            sendModeFrame(swapMode2, cat::Vfo::SatRx);
            waits(1);
            sendModeFrame(swapMode1, cat::Vfo::SatTx);
        } else {
            sendModeFrame(swapMode2, cat::Vfo::Main);
            waits(1);
            // VFO2 shows VFO1's old mode (the poll is stopped, so VFO1's labels still show it).
            const unsigned vfo1 = m_radio.modeMarks(0);
            unsigned shownMarks = vfo1 & (LampFm | LampAm | LampCw | LampLsb | LampUsb);
            if ((vfo1 & LampNar) && (vfo1 & (LampFm | LampAm | LampCw)))
                shownMarks |= LampNar;
            m_radio.setModeMarks(1, m_radio.modeMarks(1) | shownMarks);
        }
    }
    if (sat && m_radio.port()->portOpen()) {
        if (hz1)
            m_radio.tune(cat::Vfo::SatTx, *hz1);
        waits(3);
        sendModeFrame(swapMode2, cat::Vfo::SatRx);
        waits(2);
        sendModeFrame(swapMode1, cat::Vfo::SatTx);
    }
    copyClosing();
}

void TuningPart::AB_MouseUp(int) { m_link.arsCheck(); }
void TuningPart::BA_MouseUp(int) { m_link.arsCheck(); }
void TuningPart::AoB_MouseUp(int) { m_link.arsCheck(); }

// ---- Spoken display -----------------------------------------------------------------------------------

void TuningPart::speakDisplay(int display, const QString &prefix)
{
    if (!m_station.activity().isOn(Activity::Voice))
        return;
    // Eleven characters, one blank between each two; a shorter caption leaves its blanks.
    const QString caption = m_displays.text(display);
    QString text = prefix + caption.left(1);
    for (int i = 1; i < 11; ++i) {
        text += QLatin1Char(' ');
        if (i < caption.size())
            text += caption.at(i);
    }
    m_station.speakHint(text);
}

void TuningPart::DISPLAY1_Click() { speakDisplay(VfoDisplays::Vfo1, QStringLiteral("v f o 1, frequency ")); }
void TuningPart::DISPLAY2_Click() { speakDisplay(VfoDisplays::Vfo2, QStringLiteral("v f o 2, frequency ")); }

}  // namespace pelorin
