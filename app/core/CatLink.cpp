#include "core/CatLink.h"

#include "platform/CommPort.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace pelorin {

namespace {
std::function<void()> &stuckEnd()
{
    static std::function<void()> handler;
    return handler;
}
}  // namespace

class CatLink::LinkThread final : public QThread {
public:
    explicit LinkThread(CatLink *link) : m_link(link) { setObjectName(QStringLiteral("CatLink")); }

protected:
    void run() override
    {
        // The port's writes run here: a release from a signal handler must never wait for one of
        // this thread's own.
        CommPort::keepAsyncSignalsAway();
        m_link->runLoop();
    }

private:
    CatLink *m_link;
};

CatLink::CatLink(Mode mode, QObject *parent) : QObject(parent), m_mode(mode)
{
    setObjectName(QStringLiteral("CatLink"));
    if (!threaded())
        return;
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_linkWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd >= 0) {
        m_wakeNotifier = new QSocketNotifier(m_wakeFd, QSocketNotifier::Read, this);
        connect(m_wakeNotifier, &QSocketNotifier::activated, this, [this] {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
            applyResults();
        });
    }
    m_thread = new LinkThread(this);
    m_thread->start();
}

CatLink::~CatLink()
{
    if (!threaded())
        return;
    {
        // What is queued still runs, its waits cut short; its pieces go nowhere.
        std::unique_lock lock(m_mutex);
        ++m_cut;
        wakeLink();
        m_idle.wait_for(lock, std::chrono::milliseconds(kStopBoundMs), [this] { return m_busy.load() == 0; });
        m_stop = true;
    }
    m_work.notify_all();
    if (!m_thread->wait(kStopBoundMs)) {
        // A device that does not take the last frames in time (a line that holds its flow, writes
        // slowed to a crawl), or a call that never returns. The thread still runs a job that reads
        // this link, the radio and its port: nothing of that may be freed under it. The program's
        // end takes over (the release and CAT OFF in step with the line, and the process ends);
        // without that, the end waits for the thread.
        qWarning("pelorin: the CAT link did not end in time");
        if (const auto &stuck = stuckEnd())
            stuck();
        m_thread->wait();
    }
    {
        std::lock_guard lock(m_mutex);
        Q_ASSERT(m_ended);
    }
    delete m_thread;
    delete m_wakeNotifier;
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    if (m_linkWakeFd >= 0)
        ::close(m_linkWakeFd);
}

void CatLink::post(Job job, Tag tag) { enqueue({std::move(job), tag, false, false, {}}); }

void CatLink::postLazy(Job job) { enqueue({std::move(job), Tag::None, false, true, {}}); }

void CatLink::notePost()
{
    if (QThread::currentThread() == m_thread)
        return;
    if (m_beforePost && QThread::currentThread() == thread())
        m_beforePost();
    if (m_applying == 0)
        ++m_posted;
}

void CatLink::enqueue(Entry e)
{
    if (!threaded()) {
        e.job();
        return;
    }
    notePost();
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(e));
        ++m_busy;
    }
    m_work.notify_one();
}

void CatLink::setLazyResults(bool allowed)
{
    if (!threaded())
        return;
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_lazyAllowed = allowed;
        // Pieces left for a wake that will not come now.
        if (!allowed && !m_results.empty())
            wake = !std::exchange(m_applyScheduled, true);
    }
    if (wake)
        wakeWindow();
}

void CatLink::postUrgent(Job job)
{
    if (!threaded()) {
        job();
        return;
    }
    notePost();
    {
        std::lock_guard lock(m_mutex);
        // Behind the urgent jobs already waiting, ahead of everything else.
        auto at = m_queue.begin();
        while (at != m_queue.end() && at->urgent)
            ++at;
        m_queue.insert(at, {std::move(job), Tag::None, true, false, {}});
        ++m_busy;
        ++m_urgentQueued;
    }
    m_work.notify_one();
    wakeLink();
}

int CatLink::dropQueued(Tag tag)
{
    if (!threaded() || tag == Tag::None)
        return 0;
    int dropped = 0;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_queue.begin(); it != m_queue.end();) {
            if (it->tag == tag) {
                it = m_queue.erase(it);
                --m_busy;
                ++dropped;
            } else {
                ++it;
            }
        }
    }
    m_idle.notify_all();
    return dropped;
}

bool CatLink::call(Job job, int boundMs)
{
    if (!threaded()) {
        job();
        return true;
    }
    auto done = std::make_shared<bool>(false);
    notePost();
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back({std::move(job), Tag::None, false, false, done});
        ++m_busy;
    }
    m_work.notify_one();
    bool finished = false;
    {
        std::unique_lock lock(m_mutex);
        finished = m_idle.wait_for(lock, std::chrono::milliseconds(std::max(boundMs, 0)), [&done] { return *done; });
    }
    applyResults();
    return finished;
}

bool CatLink::drain(int boundMs)
{
    if (!threaded())
        return true;
    bool rested = false;
    {
        std::unique_lock lock(m_mutex);
        ++m_cut;
        wakeLink();
        rested = m_idle.wait_for(lock, std::chrono::milliseconds(std::max(boundMs, 0)),
                                 [this] { return m_busy.load() == 0; });
        --m_cut;
    }
    m_work.notify_one();  // the periodic job may run again
    applyResults();
    return rested;
}

bool CatLink::settle(int boundMs)
{
    if (!threaded())
        return true;
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, std::chrono::milliseconds(std::max(boundMs, 0)), [this] { return m_busy.load() == 0; });
}

void CatLink::startPeriodic(PeriodicJob job, int intervalMs)
{
    if (!threaded())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_periodic = std::move(job);
        m_periodicInterval = std::chrono::milliseconds(std::max(intervalMs, 1));
        m_periodicDue = std::chrono::steady_clock::now() + m_periodicInterval;
    }
    m_work.notify_one();
}

void CatLink::stopPeriodic()
{
    if (!threaded())
        return;
    std::lock_guard lock(m_mutex);
    m_periodic = nullptr;
}

void CatLink::runPeriodic(const PeriodicJob &job)
{
    const bool keep = job();
    // A device's queued signal (a failure) delivers pieces of its own, which are always kept.
    std::vector<Job> dropped;
    if (!keep)
        dropped.swap(m_batch);
    QCoreApplication::sendPostedEvents();
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        wake = takeBatchLocked();
        --m_busy;
        m_periodicRunning = false;
        // The next run at the first due time after this one ended, as a repeating timer whose
        // handler overran skips the times it missed.
        const auto now = std::chrono::steady_clock::now();
        while (m_periodicDue <= now)
            m_periodicDue += m_periodicInterval;
    }
    m_idle.notify_all();
    if (wake)
        wakeWindow();
}

void CatLink::runLoop()
{
    for (;;) {
        Entry e;
        PeriodicJob periodic;
        {
            std::unique_lock lock(m_mutex);
            for (;;) {
                if (m_stop || !m_queue.empty())
                    break;
                // The periodic job runs when it is due, the queue is empty and no drain waits.
                if (m_periodic && m_cut.load() == 0) {
                    const auto now = std::chrono::steady_clock::now();
                    if (now >= m_periodicDue) {
                        periodic = m_periodic;
                        ++m_busy;
                        m_periodicRunning = true;
                        break;
                    }
                    m_work.wait_until(lock, m_periodicDue);
                } else {
                    m_work.wait(lock);
                }
            }
            if (!periodic) {
                if (m_queue.empty())
                    break;  // stopped, and nothing left
                e = std::move(m_queue.front());
                m_queue.pop_front();
                if (e.urgent)
                    --m_urgentQueued;
            }
        }
        if (periodic) {
            runPeriodic(periodic);
            continue;
        }
        e.job();
        finishJob(e);
        // A device's queued signal (a failure) delivers pieces of its own.
        QCoreApplication::sendPostedEvents();
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            wake = takeBatchLocked();
        }
        if (wake)
            wakeWindow();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The last thing the thread does, under the lock the destructor takes after wait(): what the
    // thread did is ordered before what the destructor does next.
    std::lock_guard lock(m_mutex);
    m_ended = true;
}

void CatLink::finishJob(const Entry &e)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        wake = takeBatchLocked(e.lazy);
        if (e.done)
            *e.done = true;
        --m_busy;
    }
    m_idle.notify_all();
    if (wake)
        wakeWindow();
}

bool CatLink::takeBatchLocked(bool lazy)
{
    if (m_batch.empty())
        return false;
    for (Job &piece : m_batch)
        m_results.push_back(std::move(piece));
    m_batch.clear();
    if (lazy && m_lazyAllowed)
        return false;
    return !std::exchange(m_applyScheduled, true);
}

void CatLink::runUrgent()
{
    // Looked at every slice of a reply wait: no lock while none waits.
    if (!threaded() || m_urgentQueued.load() == 0)
        return;
    for (;;) {
        Entry e;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty() || !m_queue.front().urgent)
                return;
            e = std::move(m_queue.front());
            m_queue.pop_front();
            --m_urgentQueued;
        }
        e.job();
        finishJob(e);
    }
}

void CatLink::deliver(Job piece)
{
    if (!threaded()) {
        piece();
        return;
    }
    m_batch.push_back(std::move(piece));
}

void CatLink::deliverNow(Job piece)
{
    if (!threaded()) {
        piece();
        return;
    }
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_results.push_back(std::move(piece));
        wake = !std::exchange(m_applyScheduled, true);
    }
    if (wake)
        wakeWindow();
}

void CatLink::wakeWindow()
{
    const std::uint64_t one = 1;
    while (m_wakeFd >= 0 && ::write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) { }
}

void CatLink::wakeLink()
{
    const std::uint64_t one = 1;
    while (m_linkWakeFd >= 0 && ::write(m_linkWakeFd, &one, sizeof one) < 0 && errno == EINTR) { }
}

void CatLink::dropResults()
{
    std::lock_guard lock(m_mutex);
    m_resultsDropped = true;
    m_results.clear();
}

void CatLink::setStuckEnd(std::function<void()> handler) { stuckEnd() = std::move(handler); }

void CatLink::applyResults()
{
    // One piece at a time: a piece whose signal makes a handler wait for the link (call()) has
    // the pieces after it applied there, still in order.
    for (;;) {
        Job piece;
        {
            std::lock_guard lock(m_mutex);
            if (m_resultsDropped)
                m_results.clear();
            if (m_results.empty()) {
                m_applyScheduled = false;
                return;
            }
            piece = std::move(m_results.front());
            m_results.pop_front();
        }
        ++m_applying;
        piece();
        --m_applying;
    }
}

}  // namespace pelorin
