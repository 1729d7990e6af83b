#include "platform/SoundSystem.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <utility>

#include <dlfcn.h>

namespace pelorin {

namespace pulse {

const Api *api()
{
    static const Api loaded = [] {
        Api a;
        if (qEnvironmentVariableIsSet("PELORIN_SOUND_QT"))
            return a;  // Qt's devices asked for
        void *simple = dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!simple)
            return a;
        a.newStream = reinterpret_cast<decltype(a.newStream)>(dlsym(simple, "pa_simple_new"));
        a.write = reinterpret_cast<decltype(a.write)>(dlsym(simple, "pa_simple_write"));
        a.read = reinterpret_cast<decltype(a.read)>(dlsym(simple, "pa_simple_read"));
        a.latency = reinterpret_cast<decltype(a.latency)>(dlsym(simple, "pa_simple_get_latency"));
        a.free = reinterpret_cast<decltype(a.free)>(dlsym(simple, "pa_simple_free"));
        if (void *core = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL))
            a.strerror = reinterpret_cast<decltype(a.strerror)>(dlsym(core, "pa_strerror"));
        return a;
    }();
    return loaded.ok() ? &loaded : nullptr;
}

QString errorText(int error)
{
    const Api *a = api();
    const char *text = a && a->strerror ? a->strerror(error) : nullptr;
    return text ? QString::fromUtf8(text) : QStringLiteral("error %1").arg(error);
}

QByteArray clientName()
{
    const QByteArray name = QCoreApplication::applicationName().toUtf8();
    return name.isEmpty() ? QByteArrayLiteral("Pelorin") : name;
}

}  // namespace pulse

namespace sound {

namespace {
std::mutex g_reporterMutex;
Reporter g_reporter;

// Built before main and so torn down after every static built later (the outputs shared by the
// program among them, whose closing ends threads) and before the libraries' own teardown.
struct Threads {
    std::mutex mutex;
    std::condition_variable changed;
    int live = 0;
    ~Threads() { waitForThreads(kEndWait); }
} g_threads;
}  // namespace

ThreadMark::ThreadMark()
{
    std::lock_guard lock(g_threads.mutex);
    ++g_threads.live;
}

ThreadMark::ThreadMark(ThreadMark &&other) noexcept
{
    other.m_counted = false;
}

ThreadMark::~ThreadMark()
{
    if (!m_counted)
        return;
    std::lock_guard lock(g_threads.mutex);
    --g_threads.live;
    g_threads.changed.notify_all();
}

bool waitForThreads(std::chrono::milliseconds bound)
{
    std::unique_lock lock(g_threads.mutex);
    return g_threads.changed.wait_for(lock, bound, [] { return g_threads.live == 0; });
}

int liveThreads()
{
    std::lock_guard lock(g_threads.mutex);
    return g_threads.live;
}

Reporter setReporter(Reporter reporter)
{
    std::lock_guard lock(g_reporterMutex);
    return std::exchange(g_reporter, std::move(reporter));
}

void report(const QString &text)
{
    auto tell = [text] {
        Reporter reporter;
        {
            std::lock_guard lock(g_reporterMutex);
            reporter = g_reporter;
        }
        if (reporter)
            reporter(text);
        else
            qWarning("%s", qPrintable(text));
    };
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        tell();
    else
        QMetaObject::invokeMethod(app, tell, Qt::QueuedConnection);
}

}  // namespace sound

}  // namespace pelorin
