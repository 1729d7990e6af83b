#include "cw/KeyingWorker.h"

#include "platform/SoundOut.h"

#include <chrono>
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
        // One sleep to kSpinUs before the edge, cut short by wake(); a thread woken from sleep can
        // wait a millisecond or more for the processor, so the rest is spent awake, yielding, up
        // to the edge itself.
        for (;;) {
            std::unique_lock lock(m_mutex);
            // The count is read before stopped(): a stop set after this reading also counts up.
            const quint64 seen = m_wakes;
            if (stopped())
                return false;
            const qint64 left = us - nowUs();
            if (left <= 0)
                return true;
            if (left <= kSpinUs) {
                lock.unlock();
                std::this_thread::yield();
                continue;
            }
            m_woken.wait_until(lock, steady_clock::time_point(microseconds(us - kSpinUs)),
                               [&] { return m_wakes != seen; });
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
    static constexpr qint64 kSpinUs = 1000;
    std::mutex m_mutex;
    std::condition_variable m_woken;
    quint64 m_wakes = 0;
};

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
    // constant latency behind the line. A run starts afresh after a pause, or when the device has
    // gone past where a mark belongs (it was stalled) or drifted far from it.
    const qint64 rate = sound.format().sampleRate;
    const qint64 next = sound.nextFrame();
    qint64 frame = m_toneAnchorFrame + (edgeUs - m_toneAnchorUs) * rate / 1000000;
    const bool pause = edgeUs - m_toneLastUs > kTonePauseUs;
    m_toneLastUs = edgeUs;
    if (&sound != m_toneSound || m_toneAnchorUs < 0 || pause || frame < next ||
        frame > next + 4 * kToneLeadUs * rate / 1000000) {
        m_toneSound = &sound;
        m_toneAnchorUs = edgeUs;
        m_toneAnchorFrame = next + kToneLeadUs * rate / 1000000;
        frame = m_toneAnchorFrame;
    }
    return frame;
}

KeyingWorker::KeyingWorker(KeyingClock &clock, std::function<bool(bool)> keyLine, SoundOut *sound)
    : m_clock(clock), m_keyLine(std::move(keyLine)), m_sound(sound)
{
    qRegisterMetaType<KeyPlan>();
    qRegisterMetaType<KeyingWorker::Outcome>();
}

void KeyingWorker::key(const KeyPlan &plan)
{
    const auto stopped = [this, id = plan.id] { return id <= m_stopThrough.load(); };
    if (stopped()) {
        emit planDone(plan.id, Stopped);
        return;
    }
    // A plan that follows the last one closely goes on from its end, so that wake-up delays do not
    // add up from character to character.
    qint64 t = m_clock.nowUs();
    if (t - m_lastEndUs < 2000 && t >= m_lastEndUs)
        t = m_lastEndUs;
    Outcome outcome = Done;
    emit planStarted(plan.id);
    for (const KeyStep &step : plan.steps) {
        if (stopped()) {
            outcome = Stopped;
            break;
        }
        if (step.mark) {
            if (!m_keyLine(true)) {
                m_keyLine(false);
                outcome = LineFailed;
                break;
            }
            emit keyLine(true);
            SoundOut *sound = m_sound.load();
            // The tone keeps the line's own rhythm: placed by when the line went down, which may be
            // a little after the planned edge.
            if (sound && !step.tone.isEmpty() && !sound->playAt(step.tone, toneFrame(*sound, m_clock.nowUs()))) {
                m_keyLine(false);
                emit keyLine(false);
                outcome = SoundFailed;
                break;
            }
            t += step.us;
            // The mark begun is keyed to its end, unless the keyer goes away or the program ends it.
            if (!m_clock.waitUntilUs(t, [this, id = plan.id] { return m_abort.load() || id <= m_abortThrough.load(); }))
                outcome = Stopped;
            m_keyLine(false);
            emit keyLine(false);
            if (outcome == Stopped)
                break;
        } else {
            t += step.us;
            if (!m_clock.waitUntilUs(t, stopped)) {
                outcome = Stopped;
                break;
            }
        }
    }
    if (outcome == SoundFailed || outcome == LineFailed) {
        // The plans already handed over behind this one end too.
        quint64 through = m_stopThrough.load();
        while (through < plan.id + kPlansAhead &&
               !m_stopThrough.compare_exchange_weak(through, plan.id + kPlansAhead)) { }
    }
    if (outcome != Done)
        if (SoundOut *sound = m_sound.load())
            sound->clear();
    m_lastEndUs = outcome == Done ? t : m_clock.nowUs();
    emit planDone(plan.id, outcome);
}

}  // namespace pelorin::cw
