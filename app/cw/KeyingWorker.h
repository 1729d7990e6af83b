// The keying of planned characters: marks (key line down, sidetone) and spaces, timed against a
// monotonic clock on a thread of its own, so that keying does not follow what the windows are
// doing. Results come back by queued signals.
#pragma once

#include "cw/MorseCode.h"
#include "platform/SoundOut.h"

#include <QObject>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace pelorin::cw {

// The sidetone's output: mono at the tones' rate, and in time, a mark late dropped rather than
// every mark after it heard late (the rhythm is what the operator listens to).
inline SoundFormat sidetoneFormat() { return SoundFormat{kSampleRate, 1, 0, true}; }

// One step of a plan: a mark of `us` microseconds with its tone (exactly its samples), or a space.
struct KeyStep {
    bool mark = false;
    qint64 us = 0;
    QVector<qint16> tone;  // a mark's sidetone; empty: a mark without a tone
};

struct KeyPlan {
    quint64 id = 0;
    std::vector<KeyStep> steps;
};

// The clock of the keying. The system's is steady_clock; tests put one in that moves on demand.
class KeyingClock {
public:
    virtual ~KeyingClock() = default;
    virtual qint64 nowUs() = 0;
    // Waits until `us`; returns false, early, once `stopped()` holds after a `wake()`.
    virtual bool waitUntilUs(qint64 us, const std::function<bool()> &stopped) = 0;
    // Any thread: a wait looks at its `stopped()` again now.
    virtual void wake() { }
};
KeyingClock &systemKeyingClock();

// How long before an edge the system's keying clock stops sleeping and reads the clock to the edge
// itself. A thread woken from sleep can wait for the processor; kSpinUs covers that where threads
// are woken in time. A wake-up more than half of that late (a busy host, a virtual machine whose
// processor was given to another) widens the margin to that lateness and kSpinUs more, at most
// kMaxSpinUs: such wake-ups come in spells of seconds, and the edges after the first of a spell
// are kept on time. kHoldUs after the last late one it narrows again, and the processor is spent
// only while the machine needs it.
class SpinMargin {
public:
    static constexpr qint64 kSpinUs = 1000, kMaxSpinUs = 4000, kHoldUs = 10'000'000;
    qint64 us() const { return m_us; }
    // A sleep meant to end at `plannedUs` ended at `wokeUs`.
    void woke(qint64 plannedUs, qint64 wokeUs)
    {
        const qint64 late = wokeUs - plannedUs;
        if (late > kSpinUs / 2) {
            m_us = std::min(kMaxSpinUs, std::max(m_us, late + kSpinUs));
            m_holdUntilUs = wokeUs + kHoldUs;
        } else if (wokeUs >= m_holdUntilUs) {
            m_us = kSpinUs;
        }
    }

private:
    qint64 m_us = kSpinUs;
    qint64 m_holdUntilUs = 0;
};

// How many plans the keyer hands over ahead of the one being keyed, at most.
constexpr int kPlansAhead = 2;

class KeyingWorker : public QObject {
    Q_OBJECT
public:
    enum Outcome { Done, Stopped, SoundFailed, LineFailed };
    Q_ENUM(Outcome)

    // `keyLine(down)` sets the key line and returns whether it took; `sound` may be null (no tone).
    KeyingWorker(KeyingClock &clock, std::function<bool(bool)> keyLine, SoundOut *sound);

    // Any thread: every plan up to `id` ends at its next step (the mark being keyed is finished).
    void stopThrough(quint64 id)
    {
        m_stopThrough.store(id);
        m_clock.wake();
    }
    // Any thread: ends every plan at once, the mark being keyed too (the keyer is going away).
    void abortAll()
    {
        m_abort.store(true);
        m_stopThrough.store(~quint64(0));
        m_clock.wake();
    }
    // Any thread: every plan up to `id` ends at once, the mark being keyed too (a way out of the
    // program); later plans key as usual.
    void abortThrough(quint64 id)
    {
        m_abortThrough.store(id);
        m_stopThrough.store(id);
        m_clock.wake();
    }
    void setSound(SoundOut *sound) { m_sound.store(sound); }

    // Any thread: hands a plan over, to be keyed by run() after those handed over before it.
    void enqueue(KeyPlan plan);

public slots:
    // Keys the plans handed over, one after the other, each on from the end of the one before, until
    // none is left and the closing space of the last one has passed (or a stop ended it). A plan
    // handed over while that space runs goes on from its end.
    void run();
    // Hands `plan` over and keys it (with any handed over before it) to its end, on this thread.
    void key(const pelorin::cw::KeyPlan &plan)
    {
        enqueue(plan);
        run();
    }

signals:
    // Plan `id` begins: its first step is keyed now (a plan stopped before its turn never begins).
    void planStarted(quint64 id);
    // The key line went down (true) or up (false): at the start and end of every mark.
    void keyLine(bool down);
    void planDone(quint64 id, pelorin::cw::KeyingWorker::Outcome outcome);

private:
    bool isStopped(quint64 id) const { return id <= m_stopThrough.load(); }
    std::optional<KeyPlan> take();
    void keyPlan(const KeyPlan &plan);
    // The plan whose closing space was running ends: reported, and the next one goes on from there.
    void endPending(Outcome outcome);
    // Where in the sound's stream the tone of a mark keyed at `edgeUs` starts.
    qint64 toneFrame(SoundOut &sound, qint64 edgeUs);
    // Plays the tone of a mark keyed from `lineUs` to `upUs` in its place; false when the device
    // refused it.
    bool playTone(SoundOut &sound, const QVector<qint16> &tone, qint64 lineUs, qint64 upUs);
    // A run's first mark goes kToneLeadUs past the device's steady position (what its reading of
    // the device may be off, added once to the lag); a mark that finds the device more than
    // kToneBehindUs short of it (stalled: more than any queue of a device) starts a new run, and
    // so does one after a pause. A new run never starts inside what was written before it and is
    // still queued: a stalled device still holds the marks written meanwhile, and this mark goes the
    // keyed space (a pause's length at most) after the last of them.
    static constexpr qint64 kToneLeadUs = 20'000, kToneBehindUs = 1'000'000, kTonePauseUs = 1'000'000;
    // How long a device that has not begun to take its stream is given from the first mark written
    // to it (see playTone()): a server that is up takes a new stream's queue of silence within some
    // 150-220 ms of its opening, one just started in 1.2-2 s.
    static constexpr qint64 kToneStartGraceUs = 500'000;
    // A line that went down later than this after its edge moves the plan on from when it did.
    static constexpr qint64 kLateLineUs = 500;

    KeyingClock &m_clock;
    std::function<bool(bool)> m_keyLine;
    std::atomic<SoundOut *> m_sound;
    std::atomic<quint64> m_stopThrough{0};
    std::atomic<bool> m_abort{false};
    std::atomic<quint64> m_abortThrough{0};
    std::mutex m_queueMutex;
    std::deque<KeyPlan> m_queue;
    std::atomic<int> m_queued{0};
    // The plan keyed last while its closing space runs: a space is waited for at the next edge, so
    // that the line changes right after the wait, with the reports and the next plan's hand-over
    // done meanwhile or after.
    struct Pending {
        quint64 id;
        qint64 endUs;
    };
    std::optional<Pending> m_pending;
    qint64 m_lastEndUs = 0;
    SoundOut *m_toneSound = nullptr;
    int m_toneDevice = 0;  // the sound's device of the run (SoundOut::reopens())
    qint64 m_toneAnchorUs = -1, m_toneAnchorFrame = 0, m_toneLastUs = 0;
    // Where the last tone written ends in the stream, and when its mark's line went up.
    qint64 m_toneEndFrame = 0, m_toneEndUs = -1;
    // The device that marks were last written to before it began to take its stream: since the
    // first of them, and whether it was given up on until it begins.
    struct Starting {
        const SoundOut *sound = nullptr;
        int device = -1;
        qint64 sinceUs = -1;
        bool givenUp = false;
    };
    Starting m_toneStarting;
};

}  // namespace pelorin::cw

Q_DECLARE_METATYPE(pelorin::cw::KeyPlan)
