// The CAT link's executor: where the CAT port's I/O runs, one job at a time, in order.
//
// Threaded, the port and its exchanges live on a link thread of their own. The window thread posts
// jobs (a frame to write, a whole poll tick, a guarded step) and goes on; each job runs there whole,
// after every job posted before it. A job hands what it found back with deliver(): the pieces run on
// the window thread, in the order delivered, from its event loop (or at once when the window thread
// waits for a job with call() or drain()). An urgent job (a PTT release) goes ahead of every job
// queued, and a job in a reply wait runs it at once (the wait sleeps on the link's own wake beside the
// port); a drain (CAT OFF, the end) cuts a
// reply wait short and asks the running job to send nothing more.
//
// Inline, every job runs at once on the calling thread and every piece is delivered at once: the
// in-process tests with the simulator double and the virtual clock run this way and see the state
// right after a call returns.
#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QSocketNotifier;
class QThread;

namespace pelorin {

class CatLink : public QObject {
    Q_OBJECT
public:
    enum class Mode { Inline, Threaded };
    using Job = std::function<void()>;
    // What a queued job does, for dropping it before it runs (a key behind its own release).
    enum class Tag { None, Key };

    explicit CatLink(Mode mode, QObject *parent = nullptr);
    // Ends the link thread: what is queued runs first (waits cut short), within kStopBoundMs; a
    // thread that is not over by then goes to the stuck end (setStuckEnd).
    ~CatLink() override;

    Mode mode() const { return m_mode; }
    bool threaded() const { return m_mode == Mode::Threaded; }
    // The link thread (null inline).
    QThread *linkThread() const { return m_thread; }

    // ---- The window thread's side --------------------------------------------------------------
    // Queues a job behind every job queued (inline: runs it now).
    void post(Job job, Tag tag = Tag::None);
    // The same for a job whose pieces may wait for the window thread's next wake of its own (a
    // poll tick's, taken in when the next tick is due) instead of waking it: while lazy results
    // are allowed (setLazyResults), such a job's end does not wake the window thread. Inline: runs
    // it now.
    void postLazy(Job job);
    // Allows or ends lazy results; ending them wakes the window thread for pieces still waiting.
    void setLazyResults(bool allowed);
    // Queues a job ahead of every job queued (behind earlier urgent ones); a job in a reply wait
    // is woken and runs it at once. Inline: runs it now.
    void postUrgent(Job job);
    // Drops the jobs of a tag still queued; how many.
    int dropQueued(Tag tag);
    // Queues a job and waits for its end, at most boundMs, then applies every piece delivered so
    // far. False when the bound passed first: the job still runs, and its pieces come as any
    // other's. Inline: runs it now.
    bool call(Job job, int boundMs);
    // Waits until every job queued has run, at most boundMs, cutting reply waits short meanwhile,
    // then applies the pieces delivered. True when the link came to rest within the bound.
    bool drain(int boundMs);
    // Waits until every job queued has run, at most boundMs, cutting nothing short and applying
    // nothing: what the jobs deliver waits for the next apply. True when the link came to rest
    // within the bound. (CAT OFF lets the last steps of the activities it ended run whole first.)
    bool settle(int boundMs);
    // A job is queued or running.
    bool busy() const { return m_busy.load() > 0; }

    // ---- A job the link runs on its own (the poll) ------------------------------------------------
    // Threaded only. Runs `job` every intervalMs on the link thread (a run that overran skips the
    // times it missed, as a repeating timer does), whenever nothing is queued: never ahead of a queued job, never while a
    // drain waits, so the window thread is not woken to start it. The job says whether the pieces
    // it delivered go to the window thread (which is then woken for them); a run that says no has
    // its pieces dropped. A new call replaces the job and its interval (the first run is one
    // interval on).
    using PeriodicJob = std::function<bool()>;
    void startPeriodic(PeriodicJob job, int intervalMs);
    // No further run starts; one under way ends as it would.
    void stopPeriodic();
    // A run is under way.
    bool periodicRunning() const { return m_periodicRunning.load(); }
    // Jobs posted so far from outside the link thread (any kind) other than by a piece being
    // applied: a periodic run tells by it that something was asked since the last (not a piece's
    // answer to what a run delivered, such as the poll's mode echo).
    quint64 postedCount() const { return m_posted.load(); }
    // Runs on the posting thread before each job posted from outside the link thread is queued
    // (what a periodic job reads of the window thread's state is handed over there).
    void setBeforePost(std::function<void()> hook) { m_beforePost = std::move(hook); }
    // Runs the pieces delivered so far, in order (the window thread's event loop does it too).
    void applyResults();
    // From now on no piece reaches the window thread: those waiting and those delivered later are
    // dropped (the link's owner is being destroyed, and the windows it reports to with it).
    void dropResults();

    // What the end does when the link thread cannot be joined in time (a device that does not take
    // the last frames within the bounds): the thread still reads this link, its owner and what its
    // jobs reach, so none of that may go. The handler ends the process (the release and CAT OFF in
    // step with the line, then the exit); without one the destructor waits for the thread.
    static void setStuckEnd(std::function<void()> handler);

    // ---- The link's side (inside a job) --------------------------------------------------------
    // Hands a piece of a job's result to the window thread (inline: runs it now). The pieces of a
    // job go together when it ends: one wake of the window thread for each job.
    void deliver(Job piece);
    // Hands a piece to the window thread now, ahead of the end of the job (a job that may run long:
    // a release the line holds). Inline: runs it now.
    void deliverNow(Job piece);
    // A drain waits: a reply wait ends now, and a job sends no further request.
    bool cutShort() const { return m_cut.load() > 0; }
    // Runs the urgent jobs waiting now (from inside a reply wait).
    void runUrgent();
    // The link's own wake: readable once an urgent job or a drain came. A reply wait sleeps on it
    // beside the port (-1 inline); the wait it ends empties it before the waiter looks at what
    // came, so that what comes after that still wakes the next wait.
    int linkWakeFd() const { return m_linkWakeFd; }
    // The bound on ending the link thread.
    static constexpr int kStopBoundMs = 2000;

private:
    class LinkThread;
    struct Entry {
        Job job;
        Tag tag = Tag::None;
        bool urgent = false;
        bool lazy = false;
        std::shared_ptr<bool> done;  // a call() waits for it: set once the job's pieces are handed on
    };
    // Queues an entry behind every job queued (inline: runs its job now).
    void enqueue(Entry e);
    // The link thread's loop: the jobs in order, and between them the events Qt posted to the
    // devices there (a device's own queued signal, a deferred delete).
    void runLoop();
    // Hands the pieces of the job that ended to the window thread, then counts it done.
    void finishJob(const Entry &e);
    // The periodic job's run, and its end: its pieces handed on or dropped.
    void runPeriodic(const PeriodicJob &job);
    // Moves the pieces of the batch to the window thread's; true when it must be woken for them
    // (never for a lazy job's while lazy results are allowed).
    bool takeBatchLocked(bool lazy = false);
    // The window thread's wake-up: the link counts up an event descriptor, a notifier on the window
    // thread reads it and applies the pieces (nothing of Qt's is handed across the threads).
    void wakeWindow();
    // Makes the link's wake readable.
    void wakeLink();

    const Mode m_mode;
    QThread *m_thread = nullptr;
    int m_wakeFd = -1;
    int m_linkWakeFd = -1;
    QSocketNotifier *m_wakeNotifier = nullptr;

    mutable std::mutex m_mutex;
    std::condition_variable m_work;  // a job was queued, or the loop is to end
    std::condition_variable m_idle;  // a job ended
    std::deque<Entry> m_queue;
    bool m_stop = false;
    bool m_ended = false;           // the link thread's loop has ended
    std::vector<Job> m_batch;       // the link's: pieces of the running job
    std::deque<Job> m_results;      // pieces delivered, not yet applied
    bool m_applyScheduled = false;  // the window thread has been woken for them
    bool m_resultsDropped = false;  // dropResults(): nothing more is applied
    bool m_lazyAllowed = false;
    PeriodicJob m_periodic;                                // the link's own job, empty when none
    std::chrono::milliseconds m_periodicInterval{0};
    std::chrono::steady_clock::time_point m_periodicDue;   // its next run
    std::atomic<bool> m_periodicRunning{false};
    std::atomic<quint64> m_posted{0};
    int m_applying = 0;  // the window thread's: pieces being applied (nested)
    std::function<void()> m_beforePost;
    // Counts a job posted from outside the link thread and runs the hook for it.
    void notePost();
    std::atomic<int> m_busy{0};     // jobs queued or running
    std::atomic<int> m_cut{0};      // drains waiting
    std::atomic<int> m_urgentQueued{0};
};

}  // namespace pelorin
