#include "platform/Pump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

#include <memory>

namespace pelorin {

namespace {
std::atomic<VirtualClock *> g_virtual{nullptr};
// Open NoEventsScopes of this thread.
thread_local int t_noEvents = 0;
}  // namespace

NoEventsScope::NoEventsScope() { ++t_noEvents; }
NoEventsScope::~NoEventsScope() { --t_noEvents; }

void pumpEvents()
{
    if (t_noEvents > 0)
        return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

namespace {
// Wakes the event loop once when its time is up. Lighter than a QTimer.
class WakeAlarm : public QObject {
public:
    using QObject::QObject;
    void start(int ms) { m_id = startTimer(ms, Qt::PreciseTimer); }
    void stop()
    {
        if (m_id != 0)
            killTimer(m_id);
        m_id = 0;
    }
    bool rang() const { return m_id == 0; }

protected:
    void timerEvent(QTimerEvent *e) override
    {
        if (e->timerId() != m_id)
            return;
        killTimer(m_id);
        m_id = 0;
    }

private:
    int m_id = 0;
};

// The user-interface thread's alarm, made once and lent to one wait at a time: a wait costs a timer,
// not an object. It belongs to the application and goes with it.
QPointer<WakeAlarm> g_alarm;
bool g_alarmLent = false;

// The alarm of one wait: the shared one when it is free; a wait inside a wait (an event handler that
// waits) or a wait on another thread has one of its own.
class AlarmLease {
public:
    explicit AlarmLease(int ms)
    {
        QCoreApplication *app = QCoreApplication::instance();
        if (app && !g_alarmLent && app->thread() == QThread::currentThread()) {
            if (!g_alarm)
                g_alarm = new WakeAlarm(app);
            m_alarm = g_alarm;
            g_alarmLent = true;
        } else {
            m_own = std::make_unique<WakeAlarm>();
            m_alarm = m_own.get();
        }
        m_alarm->start(ms);
    }
    ~AlarmLease()
    {
        m_alarm->stop();
        if (!m_own)
            g_alarmLent = false;
    }
    AlarmLease(const AlarmLease &) = delete;
    AlarmLease &operator=(const AlarmLease &) = delete;
    bool rang() const { return m_alarm->rang(); }

private:
    WakeAlarm *m_alarm = nullptr;
    std::unique_ptr<WakeAlarm> m_own;
};
}  // namespace

bool pumpEventsUntil(const std::function<bool()> &done, int ms)
{
    if (done())
        return true;
    if (ms <= 0 || t_noEvents > 0)
        return false;
    // The alarm, not a clock, ends the wait, so that a timer firing a little early cannot leave
    // the loop asleep with nothing else to come. done() was just asked: the first pass sleeps.
    AlarmLease alarm(ms);
    do {
        if (alarm.rang())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    } while (!done());
    return true;
}

void sleepMs(int ms)
{
    if (VirtualClock *clock = g_virtual.load()) {
        const qint64 step = ms > 0 ? ms : 1;
        clock->m_slept += step;
        ++clock->m_sleeps;
        clock->advance(step);
        return;
    }
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
    else
        QThread::yieldCurrentThread();
}

qint64 monotonicMs()
{
    if (VirtualClock *clock = g_virtual.load())
        return clock->now();
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

VirtualClock::VirtualClock()
{
    Q_ASSERT(!g_virtual.load());
    g_virtual.store(this);
}

VirtualClock *VirtualClock::current() { return g_virtual; }

VirtualClock::~VirtualClock()
{
    VirtualClock *self = this;
    g_virtual.compare_exchange_strong(self, nullptr);
}

void VirtualClock::advance(qint64 ms)
{
    const qint64 end = m_now + (ms > 0 ? ms : 0);
    if (t_noEvents > 0) {
        // The thread runs no handler now: what falls due runs at the next move outside.
        if (end > m_now)
            m_now = end;
        return;
    }
    // A callback may schedule others or advance the clock itself: take one at a time.
    while (!m_due.empty() && m_due.begin()->first <= end) {
        auto first = m_due.begin();
        if (first->first > m_now)
            m_now = first->first;
        std::function<void()> action = std::move(first->second);
        m_due.erase(first);
        action();
    }
    if (end > m_now)
        m_now = end;
}

void VirtualClock::after(qint64 ms, std::function<void()> action)
{
    m_due.emplace(m_now + (ms > 0 ? ms : 0), std::move(action));
}

void runAfter(QObject *context, int ms, std::function<void()> action)
{
    if (VirtualClock *clock = VirtualClock::current()) {
        clock->after(ms, [guard = QPointer<QObject>(context), action = std::move(action)] {
            if (guard)
                action();
        });
        return;
    }
    // Precise at every length: Qt makes a wait of 2 s or more coarse, up to 5 % off, and a tuner
    // pulse or a keyed ID is timed by it.
    QTimer::singleShot(ms < 0 ? 0 : ms, Qt::PreciseTimer, context, std::move(action));
}

}  // namespace pelorin
