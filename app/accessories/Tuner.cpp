#include "accessories/Tuner.h"

#include "core/Radio.h"
#include "platform/CommPort.h"
#include "platform/Pump.h"

namespace pelorin::accessories {

namespace {

const QString kTitle = QStringLiteral("FT847-Vantorel - LDG-Tuner ...");

// Milliseconds a frame of `bytes` takes on the wire at the port's settings, rounded up.
int wireMs(const CommPort &port, int bytes)
{
    const LineSettings s = port.lineSettings();
    const int baud = s.baud > 0 ? s.baud : 1;
    return (bytes * s.bitsPerChar() * 1000 + baud - 1) / baud;
}

}  // namespace

Tuner::Tuner(Radio &radio, TunerHost &host, QObject *parent)
    : QObject(parent), m_radio(radio), m_radioAlive(&radio), m_host(host)
{ }

Tuner::~Tuner()
{
    // No line stays raised behind the program's back; a radio that went first took its lines along.
    if (m_state != State::Idle && !m_remote && m_radioAlive) {
        m_radio.setTunerDtr(false);
        m_radio.setTunerRts(true);
    }
    delete m_hold;
}

void Tuner::stop()
{
    if (m_state == State::Idle)
        return;
    ++m_step;
    if (!m_remote && m_radioAlive) {
        if (m_toneEveryPass)
            m_host.stopPassTone();
        if (m_state == State::Running && m_radio.catOn())
            m_host.restoreMode(m_vfo, m_savedMode);
        m_radio.setTunerDtr(false);
        m_radio.setTunerRts(true);
    }
    // What the watch had left for after the cycle is dropped with it.
    m_renewReferences = false;
    m_watchAfterCycle = false;
    setState(State::Idle);
}

void Tuner::setPacingMs(int ms) { m_pacingMs = qMax(ms, kMinimumPacingMs); }

QString Tuner::caption() const
{
    switch (m_state) {
    case State::Running:
        return QStringLiteral("TUNER OFF");
    case State::Interrupting:
        return QStringLiteral("TUNER INT");
    default:
        return QStringLiteral("TUNER ON");
    }
}

void Tuner::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    if (s == State::Idle) {
        delete m_hold;
        m_hold = nullptr;
        m_remote = false;
    }
    emit stateChanged(s);
}

void Tuner::after(int ms, void (Tuner::*step)())
{
    const quint64 id = ++m_step;
    runAfter(this, ms, [this, id, step] {
        if (id == m_step)
            (this->*step)();
    });
}

void Tuner::press()
{
    switch (m_state) {
    case State::Running:
        interrupt();
        return;
    case State::Interrupting:
        return;
    case State::Idle:
        break;
    }
    // On a remote station's panel the press goes to that station; nothing here is tuned.
    if (m_host.remoteClient()) {
        m_remote = true;
        m_host.sendRemote(QStringLiteral("TUNERON:\r\n"));
        setState(State::Running);
        after(kRemoteWaitMs, &Tuner::finish);
        return;
    }
    if (!m_radio.catOn()) {
        if (!m_silent)
            m_host.message(QStringLiteral("Please connect to the FT847 by pushing the CAT ON button first !"),
                           QString());
        return;
    }
    if (m_radio.pttLine() != Radio::PttLine::Cat) {
        if (!m_silent)
            m_host.message(QStringLiteral("The tuner control interface needs PTT by CAT: with PTT on the RTS or DTR "
                                          "line its start pulse and reset would key the transmitter."),
                           kTitle);
        return;
    }
    start();
}

bool Tuner::remoteOn()
{
    if (m_state != State::Idle)
        return false;
    // A remote request never leaves a message box open on this station.
    m_silent = true;
    press();
    m_silent = false;
    return m_state == State::Running;
}

bool Tuner::remoteOff()
{
    if (m_state != State::Running)
        return false;
    interrupt();
    return true;
}

void Tuner::start()
{
    const int vfo = m_host.tunesVfo2() ? 1 : 0;
    const std::optional<qint64> hz = m_host.vfoHz(vfo);
    if (hz && *hz > kHighestHz) {
        if (!m_silent && !m_host.serverWindowShown())
            m_host.message(QStringLiteral(" Attention: Tuning is possible from 160m band to 6m band only! "), kTitle);
        return;
    }
    m_vfo = vfo;
    m_passes = 0;
    m_toneEveryPass = m_host.toneEveryPass();
    m_savedMode = m_host.modeText(vfo);
    m_hold = new PollHold(m_radio.holdPoll());
    setState(State::Running);
    m_host.selectFm(vfo);
    // DTR rises only once the FM frame is out on the wire.
    after(qMax(kSettleMs, wireMs(*m_radio.port(), 5) + 1), &Tuner::raiseDtr);
}

void Tuner::raiseDtr()
{
    if (!m_radio.setTunerDtr(true)) {
        finish();
        return;
    }
    after(m_pacingMs, &Tuner::dropDtr);
}

void Tuner::dropDtr()
{
    m_radio.setTunerDtr(false);
    pass();
}

void Tuner::pass()
{
    const std::optional<bool> dsr = m_radio.tunerDsr();
    // A line that cannot be read (the port gone) ends the cycle as a finished tune does.
    if (!dsr || !*dsr) {
        finish();
        return;
    }
    if (m_passes >= (m_vfo == 1 ? kVfo2Passes : kVfo1Passes)) {
        reset(true);
        return;
    }
    ++m_passes;
    after(kPassMs, m_toneEveryPass ? &Tuner::passTone : &Tuner::pass);
}

void Tuner::passTone()
{
    // The next DSR test comes when the tone has ended; a tone that cannot play is skipped.
    const quint64 id = m_step;
    if (!m_host.playPassTone(this, [this, id] {
            if (id == m_step)
                pass();
        }))
        pass();
}

void Tuner::finish()
{
    ++m_step;
    if (!m_remote) {
        m_radio.setTunerDtr(false);
        m_host.restoreMode(m_vfo, m_savedMode);
    }
    const bool tuned = !m_remote;
    setState(State::Idle);
    if (tuned)
        emit cycleEnded();
    afterCycle();
}

void Tuner::interrupt()
{
    if (m_remote) {
        m_host.sendRemote(QStringLiteral("TUNEROFF:\r\n"));
        setState(State::Interrupting);
        after(kRemoteWaitMs, &Tuner::finish);
        return;
    }
    reset(true);
}

void Tuner::reset(bool restore)
{
    ++m_step;
    if (m_toneEveryPass)
        m_host.stopPassTone();
    setState(State::Interrupting);
    if (restore)
        m_host.restoreMode(m_vfo, m_savedMode);
    m_radio.setTunerDtr(false);
    m_radio.setTunerRts(false);
    const quint64 id = ++m_step;
    runAfter(this, kResetMs, [this, id] {
        if (id != m_step)
            return;
        m_radio.setTunerRts(true);
        setState(State::Idle);
        emit cycleEnded();
        afterCycle();
    });
}

std::optional<int> Tuner::watchWindowHz(int stepIndex)
{
    static constexpr int kWindows[] = {9000, 24000, 49000, 99000};
    if (stepIndex < 0 || stepIndex > 3)
        return std::nullopt;
    return kWindows[stepIndex];
}

void Tuner::setReferences(std::optional<qint64> vfo1Hz, std::optional<qint64> vfo2Hz)
{
    m_ref[0] = vfo1Hz;
    m_ref[1] = vfo2Hz;
}

void Tuner::watchTick(std::optional<int> windowHz)
{
    // With CAT off, or PTT on a handshake line, the watch keeps still (no refusal every tick).
    if (m_state != State::Idle || !m_radio.catOn() || !m_radio.tunerLinesFree())
        return;
    const std::optional<bool> dsr = m_radio.tunerDsr();
    if (dsr && *dsr) {
        // The tuner asks: one cycle now, the frequency watch after it (cycles never nest).
        m_watchAfterCycle = true;
        m_pendingWindowHz = windowHz;
        press();
        if (m_state == State::Idle)
            afterCycle();
        return;
    }
    watchFrequency(windowHz);
}

void Tuner::watchFrequency(std::optional<int> windowHz)
{
    if (!windowHz)
        return;
    const int vfo = m_host.tunesVfo2() ? 1 : 0;
    const std::optional<qint64> hz = m_host.vfoHz(vfo);
    if (!hz || *hz <= 0)
        return;
    // An unset reference takes the first known frequency, also one above the tuner's range: a move
    // from there onto HF is a change to tune for.
    std::optional<qint64> &ref = m_ref[vfo];
    if (!ref) {
        ref = *hz;
        return;
    }
    if (*hz > kHighestHz)
        return;
    if (*ref <= *hz + *windowHz && *ref >= *hz - *windowHz)
        return;
    m_renewReferences = true;
    press();
    if (m_state == State::Idle)
        afterCycle();
}

void Tuner::afterCycle()
{
    if (m_renewReferences) {
        m_renewReferences = false;
        for (int vfo : {0, 1})
            if (const std::optional<qint64> hz = m_host.vfoHz(vfo); hz && *hz > 0)
                m_ref[vfo] = *hz;
    }
    if (m_watchAfterCycle) {
        m_watchAfterCycle = false;
        watchFrequency(m_pendingWindowHz);
    }
}

}  // namespace pelorin::accessories
