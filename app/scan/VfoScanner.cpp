#include "scan/VfoScanner.h"

#include "core/CatFrame.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "remote/RemoteLink.h"
#include "satellite/DopplerLink.h"
#include "scan/MemoryScanner.h"
#include "scan/ScanFrames.h"
#include "settings/ProgramSettings.h"
#include "transmit/TransmitPart.h"
#include "windows/MeterTexts.h"
#include "windows/Station.h"

#include <memory>
#include <vector>

namespace pelorin::scan {

namespace {

const QString kApp = QStringLiteral("Vantorel");
const QString kRangeSection = QStringLiteral("VFOScanRange");

QString setting(const QString &section, const QString &key, const QString &defaultValue)
{
    return SettingsStore::get(kApp, section, key, defaultValue);
}

}  // namespace

VfoScanner &VfoScanner::instance()
{
    static VfoScanner scanner;
    return scanner;
}

VfoScanner::VfoScanner(QObject *parent) : QObject(parent), m_busyDelayText(designBusyDelayText())
{
    m_options[SaveToQmb] = true;
    m_options[StopOnPtt] = true;
    m_rangeStarted.fill(true);
    m_activeText.fill(QStringLiteral("Text1"));
}

VfoScanner::~VfoScanner()
{
    for (const auto &c : m_connections)
        disconnect(c);
}

void VfoScanner::attach(Radio &radio, ScannedLists *vfo1)
{
    m_attached = &radio;
    m_lists = vfo1;
}

void VfoScanner::detach(const Radio *radio)
{
    if (m_attached == radio) {
        m_attached = nullptr;
        m_lists = nullptr;
    }
    if (m_radio == radio) {
        end();
        m_radio = nullptr;
    }
}

// ---- Options -------------------------------------------------------------------------------------------------

void VfoScanner::setOption(Option o, bool on)
{
    if (m_options[o] == on)
        return;
    m_options[o] = on;
    emit optionChanged();
}

void VfoScanner::setBusyDelayText(const QString &text)
{
    if (m_busyDelayText == text)
        return;
    m_busyDelayText = text;
    emit optionChanged();
}

void VfoScanner::setSlider(int position)
{
    if (position < 0 || position > 10)
        return;
    SettingsStore::save(kApp, QStringLiteral("Slider"), QStringLiteral("VFOscan"), QString::number(position));
    if (m_slider == position)
        return;
    m_slider = position;
    emit optionChanged();
}

std::optional<int> VfoScanner::qmbThreshold(int position)
{
    static const int bars[] = {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 38};
    if (position < 0 || position > 10)
        return std::nullopt;
    return bars[position];
}

const std::array<VfoScanner::StepRow, 13> &VfoScanner::steps()
{
    static const std::array<StepRow, 13> table{{
        {"Option38", "0.1", "100", "KHZ-STEP: 0.1 khz"},
        {"Option1", "0.25", "250", "KHZ-STEP:  0.25 khz"},
        {"Option34", "0.5", "500", "KHZ-STEP: 0.5 khz"},
        {"Option14", "1.0", "1000", "KHZ-STEP:  1.0 khz"},
        {"Option33", "5.0", "5000", "KHZ-STEP: 5.0 khz"},
        {"Option29", "6.25", "6250", "KHZ-STEP: 6.25 khz"},
        {"Option25", "10.0", "10000", "KHZ-STEP:  10.0 khz"},
        {"Option21", "12.5", "12500", "KHZ-STEP:  12.5 khz"},
        {"Option42", "15.0", "15000", "KHZ-STEP: 15.0 khz"},
        {"Option46", "20.0", "20000", "KHZ-STEP: 20.0 khz"},
        {"Option50", "25.0", "25000", "KHZ-STEP: 25.0 khz"},
        {"Option2", "50.0", "50000", "KHZ-STEP:  50.0 khz"},
        {"Option4", "100.0", "100000", "KHZ-STEP: 100.0 khz"},
    }};
    return table;
}

void VfoScanner::chooseStep(int row)
{
    if (row < 0 || row >= int(steps().size()))
        return;
    const bool changed = m_stepRow != row;
    m_stepRow = row;
    SettingsStore::save(kApp, QStringLiteral("KHZ"), QStringLiteral("Step"), QLatin1String(steps()[row].stored));
    emit stepCaptionChanged(QLatin1String(steps()[row].label));
    if (changed)
        emit optionChanged();
}

// ---- Quick memory bank ---------------------------------------------------------------------------------------

void VfoScanner::addToQmb(const QString &entry)
{
    m_qmb << entry;
    emit qmbChanged();
}

void VfoScanner::clearQmb()
{
    if (m_qmb.isEmpty())
        return;
    m_qmb.clear();
    emit qmbChanged();
}

bool VfoScanner::tuneToQmb(int row)
{
    Radio *radio = m_radio ? m_radio : m_attached;
    if (!radio || row < 0 || row >= m_qmb.size())
        return false;
    const auto frame = tuneFrameOf(m_qmb[row], cat::Vfo::Main);
    if (!frame || !radio->port()->portOpen())
        return false;
    // No frame retunes a radio that may transmit: the transmit status and the tune are one unit of
    // the link, as a scan step's.
    auto sent = std::make_shared<bool>(false);
    radio->guardedStep(this, std::vector<CatFrame>{*frame}, [sent](bool went) { *sent = went; });
    return *sent;
}

// ---- The window's life ---------------------------------------------------------------------------------------

void VfoScanner::setLamp(bool on)
{
    if (m_lamp == on)
        return;
    m_lamp = on;
    emit lampChanged(on);
}

void VfoScanner::load()
{
    // The view as the window is made.
    m_options = {};
    m_options[SaveToQmb] = true;
    m_options[StopOnPtt] = true;
    m_busyDelayText = designBusyDelayText();
    m_qmb.clear();
    m_labels = {};
    m_stepRow = kDesignStep;
    m_slider = 0;
    m_activeText.fill(QStringLiteral("Text1"));

    setLamp(true);
    m_rangeStarted.fill(true);

    bool ok = false;
    const int position =
        setting(QStringLiteral("Slider"), QStringLiteral("VFOscan"), QString::number(m_slider)).trimmed().toInt(&ok);
    if (ok && position >= 0 && position <= 10)
        m_slider = position;

    const QString step = setting(QStringLiteral("KHZ"), QStringLiteral("Step"), QString());
    for (int row = 0; row < int(steps().size()); ++row)
        if (step == QLatin1String(steps()[row].stored)) {
            if (row != m_stepRow)
                chooseStep(row);
            break;
        }

    readActiveFlags();
    for (int n = 1; n <= kRanges; ++n)
        if (m_activeText[n - 1] == QLatin1String("1")) {
            m_currentRange = n;
            m_rangeStarted[n - 1] = false;
            break;
        }
    emit optionChanged();
    emit qmbChanged();
    emit edgesChanged();
}

void VfoScanner::readActiveFlags()
{
    for (int n = 1; n <= kRanges; ++n)
        m_activeText[n - 1] = setting(kRangeSection, QStringLiteral("Active%1").arg(n), m_activeText[n - 1]);
}

void VfoScanner::close()
{
    end();
    setLamp(false);
}

// ---- The run ------------------------------------------------------------------------------------------------

void VfoScanner::after(int ms, void (VfoScanner::*step)())
{
    afterMs(ms, [this, step] { (this->*step)(); });
}

void VfoScanner::afterMs(int ms, std::function<void()> then)
{
    const quint64 generation = m_generation;
    runStep(
        this, ms, [this, generation] { return alive(generation); }, [this] { return m_radio; }, std::move(then));
}

std::optional<QString> VfoScanner::noRangeToScan() const
{
    if (!m_options[RangeOnly])
        return std::nullopt;
    // A range takes part when it is active and both its edges are frequencies the transceiver
    // tunes (the edges as a step reads them).
    QStringList unusable;
    for (int i = 1; i <= kRanges; ++i) {
        if (m_activeText[i - 1] != QLatin1String("1"))
            continue;
        const QString low = setting(kRangeSection, QStringLiteral("%1a").arg(i), m_labels[0]);
        const QString high = setting(kRangeSection, QStringLiteral("%1b").arg(i), m_labels[1]);
        if (tunableHz(low) && tunableHz(high))
            return std::nullopt;
        unusable << QStringLiteral("range %1 (%2 - %3)").arg(i).arg(low, high);
    }
    const QString advice = QStringLiteral("The scan does not start. Please correct the ranges in the range editor, "
                                          "or clear \"Scan predefined range only\".");
    if (unusable.isEmpty())
        return QStringLiteral("\"Scan predefined range only\" is ticked, but no scan range is active. ") + advice;
    return QStringLiteral("\"Scan predefined range only\" is ticked, but no active scan range can be scanned: %1 "
                          "%2 an edge the transceiver cannot tune. ")
               .arg(unusable.join(QStringLiteral(", ")),
                    unusable.size() == 1 ? QStringLiteral("has") : QStringLiteral("have")) +
           advice;
}

void VfoScanner::start(Direction direction)
{
    Radio *radio = m_running ? m_radio : m_attached;
    if (!radio)
        return;
    readActiveFlags();
    if (!m_running) {
        // A range scan without a range would step VFO1 freely: it is refused.
        if (const auto why = noRangeToScan()) {
            msgBox(*why, MsgIcon::Exclamation, QStringLiteral("FT847-Vantorel VFO scanner"));
            return;
        }
    }
    m_direction = direction;
    if (m_running)
        return;  // turned round: the run goes on the other way from its next step
    m_radio = radio;
    m_running = true;
    m_parked = false;
    ++m_generation;
    m_connections << connect(m_radio, &Radio::catOnChanged, this, [this](bool on) {
        if (!on)
            stop();
    });
    m_connections << connect(m_radio, &Radio::transmittingChanged, this, &VfoScanner::wake);
    m_connections << connect(m_radio, &Radio::pttKeyedByChanged, this, &VfoScanner::wake);
    m_connections << connect(m_radio, &Radio::txActiveChanged, this, &VfoScanner::wake);
    // A tick that read the transmit status: a read that went unanswered held the step.
    m_connections << connect(m_radio, &Radio::polled, this, &VfoScanner::wake);
    m_tickWatch = m_radio->watchEveryTick();
    holdThePoll();
    emit runningChanged(true);
    after(0, &VfoScanner::pass);
}

void VfoScanner::stop() { end(); }

void VfoScanner::end()
{
    if (!m_running)
        return;
    m_running = false;
    m_parked = false;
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

bool VfoScanner::pttHeld() const { return m_radio->mayTransmit(); }

cat::Vfo VfoScanner::vfo1() const { return cat::windowVfo(0, m_radio->satOn()); }

qint64 VfoScanner::stepHz() const
{
    // The main window's kHz step: a missing step is 1 kHz, and so is the time-based step.
    // A stored step the program cannot use has been told and replaced by 1 kHz here.
    const QString text = usableStoredStep();
    if (text.isEmpty() || text == QLatin1String("0"))
        return 1000;
    return text.toLongLong();
}

void VfoScanner::holdThePoll()
{
    if (!m_pollHold && m_radio)
        m_pollHold = m_radio->holdPoll();
}

void VfoScanner::pass()
{
    // The step's frames are worked out first; the transmit status is read right before them, in
    // one unit of the link with them: a radio keyed at its microphone since the step's squelch read
    // is not retuned, and nothing else lands between the read and the frames.
    const StepPlan plan = planStep();
    const quint64 generation = m_generation;
    m_radio->guardedStep(this, plan.frames, [this, generation, plan](bool sent) {
        // The read's signals may have ended the run.
        if (!alive(generation))
            return;
        if (!sent) {
            waitForPtt();
            return;
        }
        takeStep(plan);
        after(kShortWaitMs, &VfoScanner::afterStep);
    });
}

VfoScanner::StepPlan VfoScanner::planStep() const
{
    StepPlan plan;
    const Radio &radio = *m_radio;
    // The range's edges and, at a range's first step, the tune to its start edge.
    const int i = m_currentRange;
    if (m_options[RangeOnly] && i >= 1 && i <= kRanges && m_activeText[i - 1] == QLatin1String("1")) {
        // A range whose two edges are not both frequencies the transceiver tunes takes no part: no
        // edges, no start edge.
        const QString low = setting(kRangeSection, QStringLiteral("%1a").arg(i), m_labels[0]);
        const QString high = setting(kRangeSection, QStringLiteral("%1b").arg(i), m_labels[1]);
        const std::optional<qint64> lowHz = tunableHz(low);
        const std::optional<qint64> highHz = tunableHz(high);
        if (lowHz && highHz) {
            plan.range = RangeEdges{low, high, *lowHz, *highHz};
            if (!m_rangeStarted[i - 1]) {
                const qint64 startHz = m_direction == Direction::Down ? *highHz : *lowHz;
                if (const auto f = Radio::tuneFrame(vfo1(), startHz)) {
                    plan.frames.push_back(*f);
                    plan.rangeStartHz = startHz;
                }
            }
        }
    }
    // The step itself: the crossband repeater freezes the VFOs, and on a remote panel the step is
    // the remote station's (sent once the read is in).
    if (radio.crossOn())
        return plan;
    plan.stepped = true;
    if (remote::SendRemoteCommand())
        return plan;
    const qint64 step = stepHz();
    if (step <= 0)
        return plan;
    const qint64 d = m_direction == Direction::Down ? -step : step;
    const auto from = [&](cat::Vfo vfo) {
        return vfo == vfo1() && plan.rangeStartHz ? *plan.rangeStartHz : radio.frequency(vfo);
    };
    std::vector<std::pair<cat::Vfo, qint64>> moves{{vfo1(), from(vfo1()) + d}};  // in the order of their frames
    // In satellite mode with VFO tracking the transmit VFO follows, the same way or the other.
    if (radio.satOn() && m_lists) {
        const TransmitPart::Tracking tracking = m_lists->transmit().tracking();
        if (tracking != TransmitPart::Tracking::Off)
            moves.push_back(
                {cat::Vfo::SatTx, from(cat::Vfo::SatTx) + (tracking == TransmitPart::Tracking::Normal ? d : -d)});
    }
    // A move that would leave the transceiver's range, or has no frequency to start from, sends
    // nothing at all, so that tracked VFOs never part.
    std::vector<CatFrame> frames;
    for (const auto &[vfo, to] : moves) {
        const auto f = Radio::tuneFrame(vfo, to);
        if (from(vfo) <= 0 || !f)
            return plan;
        frames.push_back(*f);
    }
    plan.frames.insert(plan.frames.end(), frames.begin(), frames.end());
    plan.moved = true;
    return plan;
}

void VfoScanner::takeStep(const StepPlan &plan)
{
    // What the step's frames (out now) did to the run: the range's edges and start, the count.
    m_rangeTakesPart = plan.range.has_value();
    if (plan.range) {
        m_labels = {plan.range->low, plan.range->high};
        m_lowEdge = plan.range->low;
        m_highEdge = plan.range->high;
        m_lowHz = plan.range->lowHz;
        m_highHz = plan.range->highHz;
        emit edgesChanged();
        if (plan.rangeStartHz)
            m_rangeStarted[m_currentRange - 1] = true;
    }
    if (!plan.stepped)
        return;
    // A step by hand ends the Doppler retuning while the tracking window shows.
    if (doppler::windowShown())
        if (Station *s = station())
            doppler::stopRetuning(s->activity());
    // On a remote panel the step is the remote station's; a send that fails leaves it to the local
    // radio, as a connection that is down does.
    if (remote::SendRemoteCommand()) {
        const bool down = m_direction == Direction::Down;
        if (remote::clientSend(down ? QStringLiteral("KHZminus_1:\r\n") : QStringLiteral("KHZplus_1:\r\n"))) {
            ++m_steps;
            return;
        }
        if (stepLocal())
            ++m_steps;
        return;
    }
    if (plan.moved)
        ++m_steps;
}

bool VfoScanner::stepLocal()
{
    Radio &radio = *m_radio;
    const qint64 step = stepHz();
    if (step <= 0)
        return false;
    const qint64 d = m_direction == Direction::Down ? -step : step;
    struct Move {
        cat::Vfo vfo;
        qint64 from, to;
    };
    std::vector<Move> moves;  // in the order of their frames
    const auto move = [&radio](cat::Vfo vfo, qint64 delta) {
        const qint64 from = radio.frequency(vfo);
        return Move{vfo, from, from + delta};
    };
    moves.push_back(move(vfo1(), d));
    // In satellite mode with VFO tracking the transmit VFO follows, the same way or the other.
    if (radio.satOn() && m_lists) {
        const TransmitPart::Tracking tracking = m_lists->transmit().tracking();
        if (tracking != TransmitPart::Tracking::Off)
            moves.push_back(move(cat::Vfo::SatTx, tracking == TransmitPart::Tracking::Normal ? d : -d));
    }
    // A move that would leave the transceiver's range, or has no frequency to start from, sends
    // nothing at all, so that tracked VFOs never part.
    for (const Move &m : moves)
        if (m.from <= 0 || !Radio::tuneFrame(m.vfo, m.to))
            return false;
    bool moved = true;
    for (const Move &m : moves)
        moved = radio.tune(m.vfo, m.to) && moved;
    return moved;
}

void VfoScanner::afterStep()
{
    Radio &radio = *m_radio;
    // The poll is held: the step reads the squelch itself (while the radio is not known to
    // transmit); the transmit status is read right before the next tune.
    // The read is a unit of the link; the step goes on when it is in.
    if (radio.port()->portOpen() && radio.catOn() && !radio.remoteClientLink() && !radio.transmitting()) {
        const quint64 generation = m_generation;
        radio.readRxStatusThen(this, [this, generation](int) {
            if (alive(generation))
                stepRead();
        });
        return;
    }
    stepRead();
}

void VfoScanner::stepRead()
{
    const Radio &radio = *m_radio;
    // The edge test: at or past the far edge the next range number comes up. So it does at the
    // transceiver's own limit (the next step would leave its range), and in a range scan at once
    // when the range took no part in this step.
    const qint64 hz = radio.frequency(vfo1());
    if (m_currentRange >= 1 && m_currentRange <= kRanges) {
        const bool down = m_direction == Direction::Down;
        const qint64 next = down ? hz - stepHz() : hz + stepHz();
        const bool atLimit = hz > 0 && !Radio::tuneFrame(cat::Vfo::Main, next);
        const bool past = (m_options[RangeOnly] && !m_rangeTakesPart) || atLimit ||
                          (down ? hz <= m_lowHz.value_or(0) : hz >= m_highHz.value_or(0));
        if (past) {
            m_currentRange = m_direction == Direction::Down ? m_currentRange % kRanges + 1
                                                            : (m_currentRange + kRanges - 2) % kRanges + 1;
            m_rangeStarted.fill(true);
            m_rangeStarted[m_currentRange - 1] = false;
        }
    }
    const bool busy = radio.busy();
    if (m_options[SaveToQmb] && busy && !radio.transmitting()) {
        const int bar = radio.sReading() >= 0 ? int(meters::sBar(radio.sReading()).size()) : 0;
        const std::optional<int> threshold = qmbThreshold(m_slider);
        if (threshold && bar > *threshold) {
            addToQmb(cat::displayOfHz(hz));
        }
    }
    if (m_options[StopOnSignal] && busy) {
        end();
        return;
    }
    if (pttHeld()) {
        waitForPtt();
        return;
    }
    if (m_options[BusyDelay] && busy) {
        afterMs(ScanDelayTable::ticks(m_busyDelayText).value_or(0) * kTickMs, [this] { pass(); });
        return;
    }
    after(0, &VfoScanner::pass);
}

void VfoScanner::waitForPtt()
{
    // A read without an answer holds the scan whatever the option says: it is no transmission.
    if (m_options[StopOnPtt] && m_radio->txKnown() == Radio::TxKnown::Transmits) {
        end();
        return;
    }
    // The scan holds until the transmission ends (or a read is answered); the poll runs meanwhile
    // and tells when.
    m_parked = true;
    m_pollHold.release();
}

void VfoScanner::wake()
{
    if (!m_running || !m_parked || pttHeld())
        return;
    m_parked = false;
    holdThePoll();
    after(0, &VfoScanner::pass);
}

}  // namespace pelorin::scan
