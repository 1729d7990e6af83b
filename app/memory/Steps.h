// A sequence of steps with waits between them, run one after another from the event loop: a wait is
// a single-shot step on the clock in place (runAfter), so nothing else runs inside a step and the
// window's events run between them, never inside the sequence.
//
// A step may add steps of its own (then, wait, shortWait): they run right after it, before the steps
// that were already queued, so a step that decides at its time whether to wait reads as the waits
// used to read. Steps added before the sequence starts go in order to its end.
#pragma once

#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace pelorin {

class Radio;

namespace memory {

// The length of one short wait between the steps of a recall or a store: 1/44 s rounded up to the
// passes of WaitMs the radio's short wait makes.
int shortWaitMs(const Radio &radio);

class Steps {
public:
    // A sequence that runs only while `context` lives; its short wait lasts `shortMs`.
    static std::shared_ptr<Steps> make(QObject *context, int shortMs);

    Steps(QObject *context, int shortMs) : m_context(context), m_shortMs(shortMs) { }
    Steps(const Steps &) = delete;
    Steps &operator=(const Steps &) = delete;

    void then(std::function<void()> action);
    void wait(int ms);
    void shortWait() { wait(m_shortMs); }
    // Asked after each wait: when it fails, the steps left are dropped and the sequence ends.
    void setGoOn(std::function<bool()> goOn) { m_goOn = std::move(goOn); }
    // Runs when the sequence ends: `completed` is false when the steps left were dropped. It does not
    // run when the context went.
    void setDone(std::function<void(bool completed)> done) { m_done = std::move(done); }

    // Runs the steps up to the first wait now, the rest after their waits.
    static void start(const std::shared_ptr<Steps> &steps);

private:
    struct Entry {
        std::function<void()> action;
        int waitMs = -1;  // a wait when 0 or more
    };
    void add(Entry e);
    static void runFrom(const std::shared_ptr<Steps> &self);
    void finish(bool completed);

    QPointer<QObject> m_context;
    int m_shortMs;
    std::deque<Entry> m_queue;
    std::vector<Entry> m_added;  // what the step running now adds
    bool m_inStep = false;
    std::function<bool()> m_goOn;
    std::function<void(bool)> m_done;
};

}  // namespace memory
}  // namespace pelorin
