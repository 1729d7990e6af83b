#include "cw/KeyingWorker.h"

#include "platform/SoundOut.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace pelorin::cw {

namespace {

class SteadyClock : public KeyingClock {
public:
    qint64 nowUs() override
    {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }
    bool waitUntilUs(qint64 us, const std::function<bool()> &stopped) override
    {
        using namespace std::chrono;
        // Asleep to the margin before the edge, cut short by wake(); a thread woken from sleep can
        // wait a millisecond or more for the processor, so the rest is spent awake, reading the
        // clock to the edge itself. Nothing in that rest gives the processor away (a yield, a lock
        // another thread may hold): on a busy machine it may not come back for a time slice.
        {
            std::unique_lock lock(m_mutex);
            for (;;) {
                // The count is read before stopped(): a stop set after this reading also counts up.
                const quint64 seen = m_wakes;
                if (stopped())
                    return false;
                if (us - nowUs() <= m_margin.us())
                    break;
                const qint64 wakeUs = us - m_margin.us();
                if (!m_woken.wait_until(lock, steady_clock::time_point(microseconds(wakeUs)),
                                        [&] { return m_wakes != seen; }))
                    m_margin.woke(wakeUs, nowUs());
            }
        }
        for (;;) {
            if (stopped())
                return false;
            if (nowUs() >= us)
                return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
    }
    void wake() override
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_wakes;
        }
        m_woken.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_woken;
    quint64 m_wakes = 0;
    SpinMargin m_margin;
};

// A mark's tone as long as the mark keyed: a mark keyed shorter than its tone would have the tone run
// on into the space after it. Cut, it ends faded as a tone ends. Within a millisecond it stays whole.
QVector<qint16> toneOfMark(const QVector<qint16> &tone, qint64 keyedUs, int rate)
{
    const qsizetype frames = qsizetype(std::max<qint64>(1, keyedUs * rate / 1000000));
    if (tone.size() <= frames + rate / 1000)
        return tone;
    QVector<qint16> cut = tone.first(frames);
    constexpr int kFade = 40;  // as makeTone fades
    float fade = 1.0f;
    for (qsizetype i = std::max<qsizetype>(0, frames - kFade); i < frames; ++i) {
        cut[i] = qint16(std::nearbyint(double(cut[i]) * double(fade)));
        fade = float(double(fade) - 1.0 / kFade);
    }
    return cut;
}

}  // namespace

KeyingClock &systemKeyingClock()
{
    static SteadyClock clock;
    return clock;
}

qint64 KeyingWorker::toneFrame(SoundOut &sound, qint64 edgeUs)
{
    // The sidetone is one stream: each mark starts at its key edge's distance from the run's first
    // edge, silence between, so that what is heard keeps the keyed rhythm to the sample, one
    // constant latency behind the line. The run's first mark goes a little past the device's steady
    // position, which its bursts of taking never pass. A run starts afresh after a pause, on a new
    // device (the one before failed: where the run stood in its stream says nothing of the new
    // one), or when the device has gone past where a mark belongs (it was stalled) or fell far
    // behind it.
    const qint64 rate = sound.format().sampleRate;
    qint64 frame = m_toneAnchorFrame + (edgeUs - m_toneAnchorUs) * rate / 1000000;
    const bool pause = edgeUs - m_toneLastUs > kTonePauseUs;
    m_toneLastUs = edgeUs;
    const qint64 next = sound.nextFrame();
    const int device = sound.reopens();
    const bool sameDevice = &sound == m_toneSound && device == m_toneDevice;
    if (!sameDevice || m_toneAnchorUs < 0 || pause || frame < next || frame > next + kToneBehindUs * rate / 1000000) {
        qint64 start = sound.steadyFrame() + kToneLeadUs * rate / 1000000;
        // Only while the last tone is still queued: once the device has taken it (or the device
        // was replaced, and the stream goes on past all it was given), the device's own position
        // places the mark, however long the pause was.
        if (sameDevice && m_toneEndUs >= 0 && m_toneEndFrame > next)
            start = std::max(start, m_toneEndFrame + std::min(edgeUs - m_toneEndUs, kTonePauseUs) * rate / 1000000);
        m_toneSound = &sound;
        m_toneDevice = device;
        m_toneAnchorUs = edgeUs;
        m_toneAnchorFrame = start;
        frame = start;
    }
    return frame;
}

bool KeyingWorker::playTone(SoundOut &sound, const QVector<qint16> &tone, qint64 lineUs, qint64 upUs)
{
    // A failed device is replaced first, so that the mark is placed in the new one's stream.
    sound.ready();
    const int device = sound.reopens();
    if (sound.starting()) {
        // The device has not begun to take its stream (a new one whose server has not taken its
        // queue of silence yet: a second or two on a server just started). What is written to it
        // plays once it begins, all of it that late, and the run goes on behind it. A server that
        // is up begins within kToneStartGraceUs of the first mark written, and the silence queued
        // first covers the wait; one that has not by then gets no more: what it holds is dropped,
        // and the marks go unheard until it begins.
        if (m_toneStarting.sound != &sound || m_toneStarting.device != device)
            m_toneStarting = {&sound, device, lineUs, false};
        if (m_toneStarting.givenUp)
            return true;
        if (lineUs - m_toneStarting.sinceUs > kToneStartGraceUs) {
            sound.clear();
            m_toneStarting.givenUp = true;
            m_toneAnchorUs = -1;  // the first mark once it begins starts a run of its own
            m_toneEndUs = -1;
            return true;
        }
    } else {
        m_toneStarting = {};
    }
    const qint64 frame = toneFrame(sound, lineUs);
    m_toneEndFrame = frame + tone.size() / std::max(1, sound.format().channels);
    m_toneEndUs = upUs;
    // Where it ended in the stream: later than placed when what was written before ran past.
    if (!sound.playAt(tone, frame, &m_toneEndFrame))
        return false;
    if (sound.reopens() != device) {
        // A new device came meanwhile (the one placed on failed as the mark was written): the mark
        // was placed by the stream before, somewhere in the new one, and would be heard that late.
        // It goes; the next mark starts a run of the new device.
        sound.clear();
        m_toneEndUs = -1;
    }
    return true;
}

KeyingWorker::KeyingWorker(KeyingClock &clock, std::function<bool(bool)> keyLine, SoundOut *sound)
    : m_clock(clock), m_keyLine(std::move(keyLine)), m_sound(sound)
{
    qRegisterMetaType<KeyPlan>();
    qRegisterMetaType<KeyingWorker::Outcome>();
}

void KeyingWorker::enqueue(KeyPlan plan)
{
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(std::move(plan));
        ++m_queued;
    }
    // A closing space being waited for gives way to it.
    m_clock.wake();
}

std::optional<KeyPlan> KeyingWorker::take()
{
    std::lock_guard lock(m_queueMutex);
    if (m_queue.empty())
        return std::nullopt;
    KeyPlan plan = std::move(m_queue.front());
    m_queue.pop_front();
    --m_queued;
    return plan;
}

void KeyingWorker::run()
{
    for (;;) {
        if (std::optional<KeyPlan> plan = take()) {
            keyPlan(*plan);
            continue;
        }
        if (!m_pending)
            return;
        // The last plan's closing space, unless a plan is handed over meanwhile.
        const quint64 id = m_pending->id;
        if (m_pending->endUs <= m_clock.nowUs() ||
            m_clock.waitUntilUs(m_pending->endUs, [this, id] { return isStopped(id) || m_queued.load() > 0; }))
            endPending(Done);
        else if (isStopped(id))
            endPending(Stopped);
    }
}

void KeyingWorker::endPending(Outcome outcome)
{
    const Pending ended = *m_pending;
    m_pending.reset();
    if (outcome != Done)
        if (SoundOut *sound = m_sound.load())
            sound->clear();
    m_lastEndUs = outcome == Done ? ended.endUs : m_clock.nowUs();
    emit planDone(ended.id, outcome);
}

void KeyingWorker::keyPlan(const KeyPlan &plan)
{
    const quint64 id = plan.id;
    const auto stopped = [this, id] { return isStopped(id); };
    qint64 t = 0;
    if (m_pending) {
        // Handed over before the plan keyed last ended: on from its end, its closing space running
        // to this plan's first edge.
        t = m_pending->endUs;
        const quint64 before = m_pending->id;
        if (t > m_clock.nowUs() && !m_clock.waitUntilUs(t, [this, before] { return isStopped(before); }))
            endPending(Stopped);
    }
    if (!m_pending) {
        // A plan that follows the last one closely goes on from its end, so that wake-up delays do
        // not add up from character to character.
        t = m_clock.nowUs();
        if (t - m_lastEndUs < 2000 && t >= m_lastEndUs)
            t = m_lastEndUs;
    }
    bool begun = false;
    // The plan before ends as this one begins: at its first edge, right after the line changed.
    const auto begin = [&] {
        if (m_pending)
            endPending(Done);
        emit planStarted(id);
        begun = true;
    };
    Outcome outcome = Done;
    for (const KeyStep &step : plan.steps) {
        if (!step.mark) {
            // A space runs to the next edge.
            t += step.us;
            continue;
        }
        if (t > m_clock.nowUs() && !m_clock.waitUntilUs(t, stopped)) {
            outcome = Stopped;
            break;
        }
        if (stopped()) {
            outcome = Stopped;
            break;
        }
        if (!m_keyLine(true)) {
            m_keyLine(false);
            if (!begun)
                begin();
            outcome = LineFailed;
            break;
        }
        // The line is down: the tone is placed by this moment and written before the reports of
        // it. A report posts to another thread's queue, whose lock that thread may hold while a busy
        // machine keeps it from running; a tone written that much later would start a run of its
        // own, and every mark after it would be heard that much later too.
        const qint64 lineUs = m_clock.nowUs();
        SoundOut *sound = m_sound.load();
        // The mark begun is keyed to its end, unless the keyer goes away or the program ends it.
        // Every mark is as long as keyed: one whose line went down late (the thread woke late, the
        // line's change took a while) is keyed its whole length from then, and the plan goes on
        // from its end, every space after it whole too.
        if (lineUs - t > kLateLineUs)
            t = lineUs;
        t += step.us;
        const qint64 upUs = t;
        // The tone keeps the line's own rhythm: placed by when the line went down, which may be
        // a little after the planned edge, and as long as the line stays down.
        bool toneTaken = true;
        if (sound && !step.tone.isEmpty()) {
            const int rate = sound->format().sampleRate;
            toneTaken = playTone(*sound, toneOfMark(step.tone, upUs - lineUs, rate), lineUs, upUs);
            if (!toneTaken)
                m_keyLine(false);
        }
        if (!begun)
            begin();
        emit keyLine(true);
        if (!toneTaken) {
            emit keyLine(false);
            outcome = SoundFailed;
            break;
        }
        if (!m_clock.waitUntilUs(upUs, [this, id] { return m_abort.load() || id <= m_abortThrough.load(); }))
            outcome = Stopped;
        m_keyLine(false);
        emit keyLine(false);
        if (outcome == Stopped)
            break;
    }
    if (outcome == Done && !begun && !stopped())
        begin();
    if (!begun) {
        // Stopped before its turn: it never began. The plan before ran its course.
        if (m_pending)
            endPending(Done);
        if (outcome == Done)
            outcome = Stopped;
    }
    if (outcome == Done) {
        m_pending = Pending{id, t};
        return;
    }
    if (outcome == SoundFailed || outcome == LineFailed) {
        // The plans already handed over behind this one end too.
        quint64 through = m_stopThrough.load();
        while (through < plan.id + kPlansAhead &&
               !m_stopThrough.compare_exchange_weak(through, plan.id + kPlansAhead)) { }
    }
    if (SoundOut *sound = m_sound.load()) {
        sound->clear();
        m_toneEndUs = -1;  // nothing of it is left to keep clear of
    }
    m_lastEndUs = m_clock.nowUs();
    emit planDone(plan.id, outcome);
}

}  // namespace pelorin::cw
