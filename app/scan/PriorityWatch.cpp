#include "scan/PriorityWatch.h"

#include "memory/RepeaterCodes.h"
#include "modes/ModePart.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "scan/MemoryScanner.h"
#include "transmit/TransmitPart.h"

namespace pelorin::scan {

namespace {

const QString kApp = QStringLiteral("Vantorel");
const QString kSection = QStringLiteral("prioch");
const QString kEnde = QStringLiteral("ende");

QString key(const char *stem, int i) { return QLatin1String(stem) + QString::number(i + 1); }
QString get(const QString &k, const QString &current) { return SettingsStore::get(kApp, kSection, k, current); }
void put(const QString &k, const QString &value) { SettingsStore::save(kApp, kSection, k, value); }

}  // namespace

PriorityWatch &PriorityWatch::instance()
{
    static PriorityWatch watch;
    return watch;
}

PriorityWatch::PriorityWatch(QObject *parent) : QObject(parent) { }

PriorityWatch::~PriorityWatch()
{
    for (const auto &c : m_connections)
        disconnect(c);
}

void PriorityWatch::attach(Radio &radio, ScannedLists &vfo1)
{
    m_attachedRadio = &radio;
    m_attachedLists = &vfo1;
}

void PriorityWatch::detach(ScannedLists &vfo1)
{
    if (m_attachedLists == &vfo1) {
        m_attachedLists = nullptr;
        m_attachedRadio = nullptr;
    }
    if (m_lists == &vfo1) {
        end();
        m_lists = nullptr;
        m_radio = nullptr;
    }
}

// ---- Channels and options -------------------------------------------------------------------------------

void PriorityWatch::setText(int i, Field field, const QString &text)
{
    if (i < 0 || i >= kChannels)
        return;
    PriorityChannel &c = m_channels[size_t(i)];
    QString *target = field == Field::Qrg    ? &c.qrg
                      : field == Field::Mode ? &c.mode
                      : field == Field::Desc ? &c.desc
                                             : &c.offset;
    if (*target == text)
        return;
    *target = text;
    emit changed();
}

void PriorityWatch::setActive(int i, bool on)
{
    if (i < 0 || i >= kChannels)
        return;
    put(key("scan", i), on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    if (m_channels[size_t(i)].active == on)
        return;
    m_channels[size_t(i)].active = on;
    emit changed();
}

void PriorityWatch::setUnlocked(int i, bool on)
{
    if (i < 0 || i >= kChannels)
        return;
    put(key("prio", i), on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    if (m_channels[size_t(i)].unlocked == on)
        return;
    m_channels[size_t(i)].unlocked = on;
    emit changed();
}

void PriorityWatch::setStopOnPtt(bool on)
{
    if (m_stopOnPtt == on)
        return;
    m_stopOnPtt = on;
    emit changed();
}

void PriorityWatch::setStopOnSignal(bool on)
{
    if (m_stopOnSignal == on)
        return;
    m_stopOnSignal = on;
    emit changed();
}

void PriorityWatch::setTimeText(const QString &text)
{
    if (m_time == text)
        return;
    m_time = text;
    emit changed();
}

void PriorityWatch::resetView()
{
    m_channels = {};
    m_stopOnPtt = true;
    m_stopOnSignal = false;
    m_time = QStringLiteral("1 sec");
    emit changed();
}

void PriorityWatch::load()
{
    for (int i = 0; i < kChannels; ++i) {
        PriorityChannel &c = m_channels[size_t(i)];
        c.qrg = get(key("qrg", i), c.qrg);
        c.mode = get(key("mode", i), c.mode);
        c.desc = get(key("desc", i), c.desc);
    }
    for (int i = 0; i < kChannels; ++i) {
        const QString scan = get(key("scan", i), QString());
        if (scan == QLatin1String("ON"))
            m_channels[size_t(i)].active = true;
        else if (scan == QLatin1String("OFF"))
            m_channels[size_t(i)].active = false;
    }
    m_time = get(QStringLiteral("time"), m_time);
    for (int i = 0; i < kChannels; ++i)
        m_channels[size_t(i)].offset = get(key("offset", i), m_channels[size_t(i)].offset);
    emit changed();
}

void PriorityWatch::save()
{
    SettingsStore::Batch batch(kApp);
    for (int i = 0; i < kChannels; ++i) {
        const PriorityChannel &c = m_channels[size_t(i)];
        put(key("qrg", i), c.qrg);
        put(key("mode", i), c.mode);
        put(key("desc", i), c.desc);
    }
    put(QStringLiteral("time"), m_time);
    for (int i = 0; i < kChannels; ++i)
        put(key("offset", i), m_channels[size_t(i)].offset);
}

int PriorityWatch::dwellPasses(const QString &text)
{
    if (text == QLatin1String("1 sec"))
        return 5;
    if (text == QLatin1String("2.5 sec"))
        return 12;
    if (text == QLatin1String("5 sec"))
        return 24;
    if (text == QLatin1String("10 sec"))
        return 48;
    return 0;
}

ScanMode PriorityWatch::modeOf(const QString &text, std::optional<qint64> vfo1Hz)
{
    struct Row {
        const char *lower, *upper;
        ScanMode mode;
    };
    static const Row rows[] = {
        {"am", "AM", ScanMode::Am},
        {"amn", "AMN", ScanMode::AmNarrow},
        {"fm", "FM", ScanMode::Fm},
        {"fmn", "FMN", ScanMode::FmNarrow},
        {"cw", "CW", ScanMode::Cw},
        {"cwr", "CWR", ScanMode::CwReverse},
        {"cw-", "CW-", ScanMode::CwReverseNarrow},
        {"cwn", "CWN", ScanMode::CwNarrow},
        {"pr", "PR", ScanMode::Fm},
        {"lsb", "LSB", ScanMode::Lsb},
        {"usb", "USB", ScanMode::Usb},
        {"rtt", "RTT", ScanMode::Usb},
    };
    for (const Row &r : rows)
        if (text == QLatin1String(r.lower) || text == QLatin1String(r.upper))
            return r.mode;
    for (const char *byFrequency : {"amt", "AMT", "pac", "PAC"})
        if (text == QLatin1String(byFrequency))
            return vfo1Hz && *vfo1Hz >= 10'000'000 ? ScanMode::Usb : ScanMode::Lsb;
    return ScanMode::None;
}

QString PriorityWatch::offsetCode(const QString &choice)
{
    if (!choice.endsWith(QLatin1String("mhz")))
        return {};
    const QString code = choice.chopped(3);
    return memory::isOffsetCode(code) ? code : QString();
}

// ---- The watch ----------------------------------------------------------------------------------------------

void PriorityWatch::setRunFlag(const QString &flag)
{
    m_runFlag = flag;
    if (flag == kEnde)
        requestStop();
}

void PriorityWatch::exit()
{
    m_runFlag = kEnde;
    requestStop();
    emit switchedOff();
}

void PriorityWatch::after(int ms, void (PriorityWatch::*step)())
{
    afterMs(ms, [this, step] { (this->*step)(); });
}

void PriorityWatch::afterMs(int ms, std::function<void()> then)
{
    const quint64 generation = m_generation;
    runStep(
        this, ms, [this, generation] { return alive(generation); }, [this] { return m_radio; }, std::move(then));
}

TransmitPart &PriorityWatch::transmit() { return m_lists->transmit(); }
ModePart &PriorityWatch::modes() { return m_lists->modes(); }

void PriorityWatch::holdThePoll()
{
    if (!m_pollHold && m_radio)
        m_pollHold = m_radio->holdPoll();
}

bool PriorityWatch::pttHeld() const { return m_radio->mayTransmit(); }

void PriorityWatch::startScan()
{
    // A run still restoring its home channel finishes that first; the new one starts after it.
    if (m_running && m_stopping)
        m_startAfterStop = true;
    if (m_running || !m_attachedRadio || !m_attachedLists)
        return;
    m_radio = m_attachedRadio;
    m_lists = m_attachedLists;
    m_runFlag = QStringLiteral("run");
    m_running = true;
    m_stopping = false;
    m_afterPtt = nullptr;
    ++m_generation;
    m_connections << connect(m_radio, &Radio::catOnChanged, this, [this](bool on) {
        if (!on)
            end();
    });
    m_connections << connect(m_radio, &Radio::transmittingChanged, this, &PriorityWatch::wake);
    m_connections << connect(m_radio, &Radio::pttKeyedByChanged, this, &PriorityWatch::wake);
    m_connections << connect(m_radio, &Radio::txActiveChanged, this, &PriorityWatch::wake);
    // A tick that read the transmit status: a read that went unanswered held the step.
    m_connections << connect(m_radio, &Radio::polled, this, &PriorityWatch::wake);
    m_tickWatch = m_radio->watchEveryTick();
    holdThePoll();
    emit runningChanged(true);
    after(0, &PriorityWatch::cycleStart);
}

void PriorityWatch::end()
{
    if (!m_running)
        return;
    m_running = false;
    m_stopping = false;
    m_startAfterStop = false;
    m_afterPtt = nullptr;
    ++m_generation;
    // A unit of the run already on the link sends nothing more: nothing of it follows the stop.
    if (m_radio)
        m_radio->stopUnits(this);
    m_pollHold.release();
    for (const auto &c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_tickWatch.release();
    emit runningChanged(false);
}

void PriorityWatch::endForGood()
{
    const bool wasOn = m_running || (!m_runFlag.isEmpty() && m_runFlag != kEnde);
    m_runFlag = kEnde;
    end();
    if (wasOn)
        emit switchedOff();
}

void PriorityWatch::requestStop()
{
    if (!m_running || m_stopping)
        return;
    // Whatever step was on its way ends here; the home channel is restored once, then the run ends.
    ++m_generation;
    m_radio->stopUnits(this);
    m_afterPtt = nullptr;
    if (m_homeHz <= 0 || pttHeld()) {
        end();
        return;
    }
    m_stopping = true;
    holdThePoll();
    m_afterHome = &PriorityWatch::finishStop;
    homeStart();
}

void PriorityWatch::finishStop()
{
    const bool again = m_startAfterStop;
    end();
    if (again)
        startScan();
}

void PriorityWatch::endOnChannel()
{
    m_runFlag = kEnde;
    end();
}

void PriorityWatch::guardedHandlers(void (PriorityWatch::*step)(), const std::function<void()> &send,
                                    std::function<void()> then)
{
    // The handlers write into a collection; the transmit status and what they wrote then go out as
    // one unit of the link.
    const quint64 generation = m_generation;
    sendHandlersGuarded(
        *m_radio, this, send, [this, generation] { return alive(generation); }, [this, step] { holdForPtt(step); },
        std::move(then));
}

void PriorityWatch::guardedFrames(FrameCollection::Frames frames, void (PriorityWatch::*step)(),
                                  std::function<void()> then)
{
    const quint64 generation = m_generation;
    sendGuarded(
        *m_radio, this, std::move(frames), [this, generation] { return alive(generation); },
        [this, step] { holdForPtt(step); }, std::move(then));
}

void PriorityWatch::holdForPtt(void (PriorityWatch::*step)())
{
    // No frame retunes a transmitting radio.
    if (m_stopping) {
        end();
        return;
    }
    // A read without an answer holds the run whatever the option says: it is no transmission.
    if (m_stopOnPtt && m_radio->txKnown() == Radio::TxKnown::Transmits) {
        endOnChannel();
        return;
    }
    // The step waits for the end of the transmission (or an answered read); the poll runs
    // meanwhile and tells when.
    m_afterPtt = step;
    m_pollHold.release();
}

void PriorityWatch::wake()
{
    if (!m_running || !m_afterPtt || pttHeld())
        return;
    auto step = m_afterPtt;
    m_afterPtt = nullptr;
    holdThePoll();
    after(0, step);
}

bool PriorityWatch::clearShift()
{
    TransmitPart &t = transmit();
    if (!t.vfo1ShiftOn() && !t.vfo1Minus() && !t.vfo1Plus())
        return false;
    t.RPToff1_Click(0);
    t.Rptoff1_MouseUp(0);
    return true;
}

void PriorityWatch::sendOffset(const QString &choice)
{
    const QString code = offsetCode(choice);
    if (code.isEmpty())
        return;
    if (sendOffsetCode(*m_radio, transmit(), code))
        transmit().setVfo1ShiftOn(true);
}

void PriorityWatch::pressModeText(const QString &text)
{
    pressMode(modes(), modeOf(text, m_radio->frequency(cat::windowVfo(0, m_radio->satOn()))));
}

void PriorityWatch::cycleStart()
{
    // The home channel: VFO1 as it is now, its shift as the lamps show it, its mode from the marks.
    const TransmitPart &t = transmit();
    if (!t.vfo1ShiftOn()) {
        m_homePlus = m_homeMinus = false;
    } else {
        m_homeOffset = t.vfo1Offset();
        if (t.vfo1Minus()) {
            m_homeMinus = true;
            m_homePlus = false;
        }
        if (t.vfo1Plus()) {
            m_homePlus = true;
            m_homeMinus = false;
        }
    }
    m_homeHz = m_radio->frequency(cat::windowVfo(0, m_radio->satOn()));
    const unsigned marks = m_radio->modeMarks(0);
    const auto lit = [marks](unsigned want) { return (marks & want) == want; };
    const std::pair<unsigned, const char *> tests[] = {
        {LampFm, "FM"},
        {LampFm | LampNar, "FMN"},
        {LampUsb, "USB"},
        {LampLsb, "LSB"},
        {LampAm, "AM"},
        {LampAm | LampNar, "AMN"},
        {LampCw, "CW"},
        {LampCw | LampNar, "CWN"},
        {LampCw | LampLsb, "CWR"},
        {LampCw | LampNar | LampLsb, "CW-"},
    };
    for (const auto &[want, mode] : tests)
        if (lit(want))
            m_homeMode = QLatin1String(mode);

    bool any = false;
    for (const PriorityChannel &c : m_channels)
        any = any || c.active;
    if (!any) {
        end();
        msgBox(QStringLiteral(" No priority channels activated ! Exit scanner... "), MsgIcon::None);
        emit editorWanted();
        return;
    }
    if (m_runFlag == kEnde) {
        end();
        return;
    }
    m_row = 0;
    nextRow();
}

bool PriorityWatch::visited(int row) const
{
    // A row without a frequency the transceiver tunes is not visited: no frame goes out for it.
    const PriorityChannel &c = m_channels[size_t(row)];
    return c.active && tunableHz(c.qrg);
}

void PriorityWatch::nextRow()
{
    while (m_row < kChannels && !visited(m_row))
        ++m_row;
    if (m_row >= kChannels) {
        m_afterHome = &PriorityWatch::dwell;
        homeStart();
        return;
    }
    guardedHandlers(
        &PriorityWatch::nextRow,
        [this] {
            clearShift();
            pressModeText(m_channels[size_t(m_row)].mode);
        },
        [this] { after(kShortWaitMs, &PriorityWatch::visitTune); });
}

void PriorityWatch::visitTune()
{
    const auto frame = tuneFrameOf(m_channels[size_t(m_row)].qrg, cat::Vfo::Main);
    guardedTune(frame, &PriorityWatch::visitTune, [this, tuned = frame.has_value()] {
        if (tuned)
            ++m_visits;
        after(kShortWaitMs, &PriorityWatch::visitOffset);
    });
}

void PriorityWatch::guardedTune(std::optional<CatFrame> frame, void (PriorityWatch::*step)(),
                                std::function<void()> then)
{
    // The transmit status and the tune in one unit of the link: a radio keyed at its microphone is
    // not retuned, and the step waits for the end of the transmission.
    FrameCollection::Frames frames;
    if (frame)
        frames.push_back({*frame, int(Radio::WritePath::BySetting)});
    guardedFrames(std::move(frames), step, std::move(then));
}

void PriorityWatch::visitOffset()
{
    guardedHandlers(
        &PriorityWatch::visitOffset, [this] { sendOffset(m_channels[size_t(m_row)].offset); },
        [this] { after(kShortWaitMs, &PriorityWatch::visitTest); });
}

void PriorityWatch::readStatus(void (PriorityWatch::*then)())
{
    // As a poll tick reads it: the transmit status, then the squelch while the radio receives; one
    // unit of the link, and the run goes on when it is in (unless the reads' signals ended it).
    Radio &radio = *m_radio;
    if (!radio.port()->portOpen() || !radio.catOn() || radio.remoteClientLink()) {
        (this->*then)();
        return;
    }
    const quint64 generation = m_generation;
    radio.readMetersThen(this, [this, generation, then] {
        if (alive(generation))
            (this->*then)();
    });
}

void PriorityWatch::visitTest() { readStatus(&PriorityWatch::visitTested); }

void PriorityWatch::visitTested()
{
    // While the radio transmits its squelch is not read: the transmission is the channel's test.
    // The run ends there (stop on PTT) or holds until it ends and tests the channel then.
    if (m_radio->transmitting()) {
        holdForPtt(&PriorityWatch::visitTest);
        return;
    }
    if (m_radio->busy()) {
        if (m_stopOnSignal) {
            endOnChannel();
            return;
        }
        after(kShortWaitMs, &PriorityWatch::busyTest);
        return;
    }
    rowDone();
}

void PriorityWatch::busyTest()
{
    // The hold looks again every short wait until the channel is quiet; while the radio transmits
    // the squelch is not read and the hold goes on.
    readStatus(&PriorityWatch::busyTested);
}

void PriorityWatch::busyTested()
{
    if (m_radio->busy() || m_radio->transmitting()) {
        after(kShortWaitMs, &PriorityWatch::busyTest);
        return;
    }
    rowDone();
}

void PriorityWatch::rowDone()
{
    ++m_row;
    nextRow();
}

void PriorityWatch::homeStart()
{
    guardedHandlers(
        &PriorityWatch::homeStart,
        [this] {
            clearShift();
            pressModeText(m_homeMode);
        },
        [this] { after(kShortWaitMs, &PriorityWatch::homeTune); });
}

void PriorityWatch::homeTune()
{
    if (m_homeHz <= 0) {
        after(kShortWaitMs, &PriorityWatch::homeOffset);
        return;
    }
    guardedTune(Radio::tuneFrame(cat::Vfo::Main, m_homeHz), &PriorityWatch::homeTune,
                [this] { after(kShortWaitMs, &PriorityWatch::homeOffset); });
}

void PriorityWatch::homeOffset()
{
    guardedHandlers(
        &PriorityWatch::homeOffset,
        [this] {
            if (m_homePlus)
                sendOffset(QLatin1Char('+') + m_homeOffset);
            if (m_homeMinus)
                sendOffset(QLatin1Char('-') + m_homeOffset);
        },
        [this] { (this->*m_afterHome)(); });
}

void PriorityWatch::dwell()
{
    // At home the poll runs: the displays follow, and a retune there moves the home channel. It runs
    // as it does without the watch: nothing steps on its ticks here, and a tick whose results reach
    // the window echoes its mode to the radio, which every tick's would do many times a second.
    m_pollHold.release();
    m_tickWatch.release();
    after((dwellPasses(m_time) + 1) * kTickMs, &PriorityWatch::dwellEnd);
}

void PriorityWatch::dwellEnd()
{
    holdThePoll();
    m_tickWatch = m_radio->watchEveryTick();
    cycleStart();
}

}  // namespace pelorin::scan
