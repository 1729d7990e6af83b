#include "platform/SoundSystem.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <utility>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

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

namespace {

// The parts of the library's introspection records read here, laid out as the library's own.
struct ChannelMap {
    quint8 channels;
    int map[32];
};
struct CVolume {
    quint8 channels;
    quint32 values[32];
};
struct ServerInfo {
    const char *userName, *hostName, *serverVersion, *serverName;
    SampleSpec sampleSpec;
    const char *defaultSinkName, *defaultSourceName;
};
struct SourceInfo {
    const char *name;
    quint32 index;
    const char *description;
    SampleSpec sampleSpec;
    ChannelMap channelMap;
    quint32 ownerModule;
    CVolume volume;
    int mute;
    quint32 monitorOfSink;
    const char *monitorOfSinkName;
};
constexpr quint32 kInvalidIndex = quint32(-1);

struct Mainloop;
struct MainloopApi;
struct Context;
struct Operation;
using ServerInfoCb = void (*)(Context *, const ServerInfo *, void *);
using SourceInfoCb = void (*)(Context *, const SourceInfo *, int, void *);

// The library's asynchronous client, for what the simple one cannot ask.
struct Introspection {
    Mainloop *(*mainloopNew)() = nullptr;
    MainloopApi *(*mainloopApi)(Mainloop *) = nullptr;
    int (*prepare)(Mainloop *, int) = nullptr;
    int (*poll)(Mainloop *) = nullptr;
    int (*dispatch)(Mainloop *) = nullptr;
    void (*mainloopFree)(Mainloop *) = nullptr;
    Context *(*contextNew)(MainloopApi *, const char *) = nullptr;
    int (*connect)(Context *, const char *, int, const void *) = nullptr;
    int (*state)(const Context *) = nullptr;
    int (*contextErrno)(const Context *) = nullptr;
    void (*disconnect)(Context *) = nullptr;
    void (*contextUnref)(Context *) = nullptr;
    Operation *(*serverInfo)(Context *, ServerInfoCb, void *) = nullptr;
    Operation *(*sourceList)(Context *, SourceInfoCb, void *) = nullptr;
    int (*operationState)(Operation *) = nullptr;
    void (*operationUnref)(Operation *) = nullptr;
    bool ok() const
    {
        return mainloopNew && mainloopApi && prepare && poll && dispatch && mainloopFree && contextNew && connect &&
               state && contextErrno && disconnect && contextUnref && serverInfo && sourceList && operationState &&
               operationUnref;
    }
};

const Introspection *introspection()
{
    static const Introspection loaded = [] {
        Introspection a;
        if (!api())
            return a;
        void *core = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!core)
            return a;
        const auto load = [core](auto &slot, const char *name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(core, name));
        };
        load(a.mainloopNew, "pa_mainloop_new");
        load(a.mainloopApi, "pa_mainloop_get_api");
        load(a.prepare, "pa_mainloop_prepare");
        load(a.poll, "pa_mainloop_poll");
        load(a.dispatch, "pa_mainloop_dispatch");
        load(a.mainloopFree, "pa_mainloop_free");
        load(a.contextNew, "pa_context_new");
        load(a.connect, "pa_context_connect");
        load(a.state, "pa_context_get_state");
        load(a.contextErrno, "pa_context_errno");
        load(a.disconnect, "pa_context_disconnect");
        load(a.contextUnref, "pa_context_unref");
        load(a.serverInfo, "pa_context_get_server_info");
        load(a.sourceList, "pa_context_get_source_info_list");
        load(a.operationState, "pa_operation_get_state");
        load(a.operationUnref, "pa_operation_unref");
        return a;
    }();
    return loaded.ok() ? &loaded : nullptr;
}

constexpr int kContextReady = 4, kContextFailed = 5, kContextTerminated = 6;
constexpr int kOperationRunning = 0;
constexpr int kNoAutospawn = 1;
constexpr int kErrConnectionRefused = 6;

// The server's socket, where the library would find it without a configuration file: the first
// local server named in PULSE_SERVER, else "native" in the runtime folder. Empty when the server is
// named otherwise (a remote one).
QByteArray serverSocketPath()
{
    const QByteArray named = qgetenv("PULSE_SERVER");
    if (!named.isEmpty()) {
        for (QByteArray server : named.split(' ')) {
            if (server.startsWith('{'))
                server = server.mid(server.indexOf('}') + 1);
            if (server.startsWith("unix:"))
                return server.mid(5);
            if (server.startsWith('/'))
                return server;
        }
        return {};
    }
    const QByteArray runtime = qgetenv("PULSE_RUNTIME_PATH");
    if (!runtime.isEmpty())
        return runtime + "/native";
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    return xdg.isEmpty() ? QByteArray() : xdg + "/pulse/native";
}

// True when the server's socket is listening: it takes a connection, or its queue of connections
// waiting to be taken is full. The library says "Connection refused" alike for a server that is
// not there and for one too busy to take the connection now.
bool serverListening()
{
    const QByteArray path = serverSocketPath();
    sockaddr_un address{};
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool listening = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0 ||
                           errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return listening;
}

std::atomic<int> g_triedAgain{0};  // connections tried again, for connectionsTriedAgain()

// One try at a connection.
struct Tried {
    bool connected;
    int error;  // the library's, when not connected
};

// A busy server refuses new connections while its short queue of connections waiting to be taken
// is full: a burst of them (several windows opening their sound at once, other programs beside)
// meets that on a loaded machine, and the queue empties a moment later. `connectOnce` is tried again
// while the library says the connection was refused and the server's socket is listening, a little
// longer each time, until `until`; a server that is not there is told at once, as ever.
template <typename Try> Tried tryWhileBusy(std::chrono::steady_clock::time_point until, Try connectOnce)
{
    for (int waitMs = 10;; waitMs = std::min(waitMs * 2, 100)) {
        const Tried result = connectOnce();
        if (result.connected || result.error != kErrConnectionRefused)
            return result;
        if (std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs) >= until || !serverListening())
            return result;
        g_triedAgain.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    }
}

// --- Playback and record streams on the asynchronous client, each driven by a threaded loop of its
// own, as the simple client's streams are.

struct ThreadedLoop;
struct Stream;
// The library's timing report of a stream, laid out as its own.
struct TimingInfo {
    qint64 timestampSec, timestampUsec;
    int synchronizedClocks;
    quint64 sinkUsec, sourceUsec, transportUsec;
    int playing;
    int writeIndexCorrupt;
    qint64 writeIndex;
    int readIndexCorrupt;
    qint64 readIndex;
    quint64 configuredSinkUsec, configuredSourceUsec;
    qint64 sinceUnderrun;
};
using NotifyCb = void (*)(void *, void *);  // (context or stream, user)
using RequestCb = void (*)(Stream *, size_t, void *);

struct Async {
    ThreadedLoop *(*loopNew)() = nullptr;
    int (*loopStart)(ThreadedLoop *) = nullptr;
    void (*loopStop)(ThreadedLoop *) = nullptr;
    void (*loopFree)(ThreadedLoop *) = nullptr;
    void (*lock)(ThreadedLoop *) = nullptr;
    void (*unlock)(ThreadedLoop *) = nullptr;
    void (*wait)(ThreadedLoop *) = nullptr;
    void (*signal)(ThreadedLoop *, int) = nullptr;
    MainloopApi *(*loopApi)(ThreadedLoop *) = nullptr;
    Context *(*contextNew)(MainloopApi *, const char *) = nullptr;
    void (*contextOnState)(Context *, NotifyCb, void *) = nullptr;
    int (*connect)(Context *, const char *, int, const void *) = nullptr;
    int (*contextState)(const Context *) = nullptr;
    int (*contextErrno)(const Context *) = nullptr;
    void (*disconnect)(Context *) = nullptr;
    void (*contextUnref)(Context *) = nullptr;
    Stream *(*streamNew)(Context *, const char *, const SampleSpec *, const void *) = nullptr;
    void (*streamOnState)(Stream *, NotifyCb, void *) = nullptr;
    void (*streamOnWrite)(Stream *, RequestCb, void *) = nullptr;
    void (*streamOnLatency)(Stream *, NotifyCb, void *) = nullptr;
    int (*connectPlayback)(Stream *, const char *, const BufferAttr *, int, const void *, Stream *) = nullptr;
    int (*connectRecord)(Stream *, const char *, const BufferAttr *, int) = nullptr;
    void (*streamOnRead)(Stream *, RequestCb, void *) = nullptr;
    int (*peek)(Stream *, const void **, size_t *) = nullptr;
    int (*drop)(Stream *) = nullptr;
    int (*streamState)(const Stream *) = nullptr;
    size_t (*writable)(const Stream *) = nullptr;
    int (*streamWrite)(Stream *, const void *, size_t, void (*)(void *), qint64, int) = nullptr;
    int (*latency)(Stream *, quint64 *, int *) = nullptr;
    const TimingInfo *(*timingInfo)(Stream *) = nullptr;
    Operation *(*updateTiming)(Stream *, void (*)(Stream *, int, void *), void *) = nullptr;
    int (*streamDisconnect)(Stream *) = nullptr;
    void (*streamUnref)(Stream *) = nullptr;
    void (*operationUnref)(Operation *) = nullptr;
    bool ok() const
    {
        return loopNew && loopStart && loopStop && loopFree && lock && unlock && wait && signal && loopApi &&
               contextNew && contextOnState && connect && contextState && contextErrno && disconnect && contextUnref &&
               streamNew && streamOnState && streamOnWrite && streamOnLatency && connectPlayback && streamState &&
               writable && streamWrite && latency && timingInfo && updateTiming && streamDisconnect && streamUnref &&
               operationUnref && connectRecord && streamOnRead && peek && drop;
    }
};

const Async *async()
{
    static const Async loaded = [] {
        Async a;
        if (!api())
            return a;
        void *core = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!core)
            return a;
        const auto load = [core](auto &slot, const char *name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(core, name));
        };
        load(a.loopNew, "pa_threaded_mainloop_new");
        load(a.loopStart, "pa_threaded_mainloop_start");
        load(a.loopStop, "pa_threaded_mainloop_stop");
        load(a.loopFree, "pa_threaded_mainloop_free");
        load(a.lock, "pa_threaded_mainloop_lock");
        load(a.unlock, "pa_threaded_mainloop_unlock");
        load(a.wait, "pa_threaded_mainloop_wait");
        load(a.signal, "pa_threaded_mainloop_signal");
        load(a.loopApi, "pa_threaded_mainloop_get_api");
        load(a.contextNew, "pa_context_new");
        load(a.contextOnState, "pa_context_set_state_callback");
        load(a.connect, "pa_context_connect");
        load(a.contextState, "pa_context_get_state");
        load(a.contextErrno, "pa_context_errno");
        load(a.disconnect, "pa_context_disconnect");
        load(a.contextUnref, "pa_context_unref");
        load(a.streamNew, "pa_stream_new");
        load(a.streamOnState, "pa_stream_set_state_callback");
        load(a.streamOnWrite, "pa_stream_set_write_callback");
        load(a.streamOnLatency, "pa_stream_set_latency_update_callback");
        load(a.connectPlayback, "pa_stream_connect_playback");
        load(a.connectRecord, "pa_stream_connect_record");
        load(a.streamOnRead, "pa_stream_set_read_callback");
        load(a.peek, "pa_stream_peek");
        load(a.drop, "pa_stream_drop");
        load(a.streamState, "pa_stream_get_state");
        load(a.writable, "pa_stream_writable_size");
        load(a.streamWrite, "pa_stream_write");
        load(a.latency, "pa_stream_get_latency");
        load(a.timingInfo, "pa_stream_get_timing_info");
        load(a.updateTiming, "pa_stream_update_timing_info");
        load(a.streamDisconnect, "pa_stream_disconnect");
        load(a.streamUnref, "pa_stream_unref");
        load(a.operationUnref, "pa_operation_unref");
        return a;
    }();
    return loaded.ok() ? &loaded : nullptr;
}

constexpr int kStreamReady = 2, kStreamFailed = 3, kStreamTerminated = 4;
constexpr int kErrBadState = 15, kErrNoData = 16;
// The stream's flags: the buffer asked for is the latency; the server reports the stream's timing
// by itself too. No interpolation of it by the clock.
constexpr int kAdjustLatency = 0x2000, kAutoTimingUpdate = 0x0008;

struct AsyncStream {
    const Async *a = nullptr;
    ThreadedLoop *loop = nullptr;
    Context *context = nullptr;
    Stream *stream = nullptr;
    // A record stream's: the fragment peeked and how much of it was read.
    const char *peeked = nullptr;
    size_t peekedLength = 0, peekedRead = 0;
    // An interrupt asked: every wait on the stream ends, and every call after it fails.
    bool interrupted = false;
    qint64 bytesPerSecond = 0;
    // A playback stream's: when the server made the last report in (system clock, us), and whether
    // one asked for by reportMade is still on its way.
    qint64 reportMadeUs = -1;
    bool reportAsked = false;
};

void wake(void *, void *user)
{
    auto *p = static_cast<AsyncStream *>(user);
    p->a->signal(p->loop, 0);
}

// With the loop locked (the loop's own thread, in a callback): the time the server made the stream's
// timing report now in, kept.
void noteReport(AsyncStream &p)
{
    if (!p.stream)
        return;
    if (const TimingInfo *t = p.a->timingInfo(p.stream))
        p.reportMadeUs = std::max(p.reportMadeUs, t->timestampSec * 1000000 + t->timestampUsec);
}

void reportIn(void *, void *user)
{
    auto *p = static_cast<AsyncStream *>(user);
    noteReport(*p);
    p->a->signal(p->loop, 0);
}

// With the loop locked: the connection and the stream still stand; else false and the reason.
bool standing(const AsyncStream &p, int *error)
{
    const int c = p.a->contextState(p.context);
    const bool ok = c == kContextReady && (!p.stream || p.a->streamState(p.stream) == kStreamReady);
    if (!ok && error)
        *error = c == kContextReady ? kErrBadState : p.a->contextErrno(p.context);
    return ok;
}

// Standing, and not interrupted: a wait on the stream may go on.
bool usable(const AsyncStream &p, int *error)
{
    if (p.interrupted) {
        *error = kErrBadState;
        return false;
    }
    return standing(p, error);
}

void freeAsyncStream(Simple *handle)
{
    auto *p = reinterpret_cast<AsyncStream *>(handle);
    if (!p)
        return;
    // The loop's thread ends first: what follows runs on this thread alone.
    if (p->loop)
        p->a->loopStop(p->loop);
    if (p->stream) {
        p->a->streamDisconnect(p->stream);
        p->a->streamUnref(p->stream);
    }
    if (p->context) {
        p->a->disconnect(p->context);
        p->a->contextUnref(p->context);
    }
    if (p->loop)
        p->a->loopFree(p->loop);
    delete p;
}

// One try at a stream; null, with the library's error, when there is none.
Simple *openAsyncStream(const char *server, const char *name, int direction, const char *device, const char *streamName,
                        const SampleSpec *spec, const BufferAttr *attr, int *error)
{
    const Async *a = async();
    auto *p = new AsyncStream;
    p->a = a;
    p->bytesPerSecond = qint64(spec->rate) * spec->channels * (spec->format == kU8 ? 1 : 2);
    p->loop = a->loopNew();
    p->context = p->loop ? a->contextNew(a->loopApi(p->loop), name) : nullptr;
    if (!p->context) {
        *error = 10;  // internal
        freeAsyncStream(reinterpret_cast<Simple *>(p));
        return nullptr;
    }
    a->contextOnState(p->context, wake, p);
    if (a->connect(p->context, server, kNoAutospawn, nullptr) < 0) {
        *error = a->contextErrno(p->context);
        freeAsyncStream(reinterpret_cast<Simple *>(p));
        return nullptr;
    }
    a->lock(p->loop);
    bool ok = a->loopStart(p->loop) >= 0;
    for (int c = a->contextState(p->context); ok && c != kContextReady; c = a->contextState(p->context)) {
        if (c == kContextFailed || c == kContextTerminated) {
            ok = false;
            break;
        }
        a->wait(p->loop);
    }
    if (ok) {
        p->stream = a->streamNew(p->context, streamName, spec, nullptr);
        ok = p->stream != nullptr;
    }
    if (ok) {
        a->streamOnState(p->stream, wake, p);
        a->streamOnWrite(
            p->stream, [](Stream *, size_t, void *user) { wake(nullptr, user); }, p);
        a->streamOnLatency(p->stream, reportIn, p);
        if (direction == kRecord) {
            a->streamOnRead(
                p->stream, [](Stream *, size_t, void *user) { wake(nullptr, user); }, p);
            ok = a->connectRecord(p->stream, device, attr, kAdjustLatency | kAutoTimingUpdate) >= 0;
        } else {
            ok = a->connectPlayback(p->stream, device, attr, kAdjustLatency | kAutoTimingUpdate, nullptr, nullptr) >= 0;
        }
    }
    for (int s = ok ? a->streamState(p->stream) : kStreamFailed; ok && s != kStreamReady;
         s = a->streamState(p->stream)) {
        if (s == kStreamFailed || s == kStreamTerminated) {
            ok = false;
            break;
        }
        a->wait(p->loop);
    }
    if (!ok)
        *error = a->contextErrno(p->context);
    a->unlock(p->loop);
    if (!ok) {
        freeAsyncStream(reinterpret_cast<Simple *>(p));
        return nullptr;
    }
    return reinterpret_cast<Simple *>(p);
}

// How long a refused connection of a stream is tried again while the server's socket listens.
constexpr int kBusyRetryMs = 1500;

Simple *newAsyncStream(const char *server, const char *name, int direction, const char *device, const char *streamName,
                       const SampleSpec *spec, const void *, const BufferAttr *attr, int *error)
{
    Simple *stream = nullptr;
    *error = tryWhileBusy(std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyRetryMs), [&] {
                 stream = openAsyncStream(server, name, direction, device, streamName, spec, attr, error);
                 return Tried{stream != nullptr, stream ? 0 : *error};
             }).error;
    return stream;
}

int writePlayback(Simple *handle, const void *data, size_t bytes, int *error)
{
    auto *p = reinterpret_cast<AsyncStream *>(handle);
    const char *at = static_cast<const char *>(data);
    p->a->lock(p->loop);
    int result = 0;
    while (bytes > 0) {
        if (!usable(*p, error)) {
            result = -1;
            break;
        }
        // As the simple client's: waits while the server's buffer is full.
        size_t room = p->a->writable(p->stream);
        if (room == size_t(-1)) {
            standing(*p, error);
            result = -1;
            break;
        }
        if (room == 0) {
            p->a->wait(p->loop);
            continue;
        }
        room = std::min(room, bytes);
        if (p->a->streamWrite(p->stream, at, room, nullptr, 0, 0) < 0) {
            *error = p->a->contextErrno(p->context);
            result = -1;
            break;
        }
        at += room;
        bytes -= room;
    }
    p->a->unlock(p->loop);
    return result;
}

// As the simple client's read: waits until `bytes` have come, or the stream failed, or an interrupt.
int readRecord(Simple *handle, void *data, size_t bytes, int *error)
{
    auto *p = reinterpret_cast<AsyncStream *>(handle);
    char *at = static_cast<char *>(data);
    p->a->lock(p->loop);
    int result = 0;
    while (bytes > 0) {
        if (!usable(*p, error)) {
            result = -1;
            break;
        }
        if (p->peekedLength == 0) {
            const void *fragment = nullptr;
            size_t length = 0;
            if (p->a->peek(p->stream, &fragment, &length) < 0) {
                *error = p->a->contextErrno(p->context);
                result = -1;
                break;
            }
            if (length == 0) {
                p->a->wait(p->loop);
                continue;
            }
            if (!fragment) {
                p->a->drop(p->stream);  // a hole in the stream: skipped, as the simple client does
                continue;
            }
            p->peeked = static_cast<const char *>(fragment);
            p->peekedLength = length;
            p->peekedRead = 0;
        }
        const size_t n = std::min(bytes, p->peekedLength - p->peekedRead);
        memcpy(at, p->peeked + p->peekedRead, n);
        at += n;
        bytes -= n;
        p->peekedRead += n;
        if (p->peekedRead == p->peekedLength) {
            p->a->drop(p->stream);
            p->peeked = nullptr;
            p->peekedLength = p->peekedRead = 0;
        }
    }
    p->a->unlock(p->loop);
    return result;
}

void interruptStream(Simple *handle)
{
    auto *p = reinterpret_cast<AsyncStream *>(handle);
    p->a->lock(p->loop);
    p->interrupted = true;
    p->a->signal(p->loop, 0);
    p->a->unlock(p->loop);
}

quint64 playbackLatency(Simple *handle, int *error)
{
    auto *p = reinterpret_cast<AsyncStream *>(handle);
    p->a->lock(p->loop);
    quint64 usec = quint64(-1);
    if (standing(*p, error)) {
        // The server's next report is asked for now; this asking reads the last one in.
        if (Operation *o = p->a->updateTiming(p->stream, nullptr, nullptr))
            p->a->operationUnref(o);
        for (;;) {
            int negative = 0;
            quint64 t = 0;
            const int r = p->a->latency(p->stream, &t, &negative);
            if (r >= 0) {
                usec = negative ? 0 : t;
                break;
            }
            if (r != -kErrNoData || p->interrupted || !standing(*p, error)) {
                if (error && r != -kErrNoData)
                    *error = -r;
                break;
            }
            p->a->wait(p->loop);  // until the first report is in
        }
    }
    p->a->unlock(p->loop);
    return usec;
}

// The server's last report of what it played (Api::played); the next one is asked for.
qint64 playbackPlayed(Simple *handle, int *error)
{
    auto *p = reinterpret_cast<AsyncStream *>(handle);
    p->a->lock(p->loop);
    qint64 played = -1;
    if (standing(*p, error)) {
        for (;;) {
            const TimingInfo *t = p->a->timingInfo(p->stream);
            if (t) {
                // Where the sink had taken the stream to, less what it held unplayed then. The time the
                // asking took on its way is not counted on (the library's own reckoning does): a
                // server that answers late, short of the CPU, also plays late.
                if (!t->readIndexCorrupt && t->readIndex >= 0)
                    played = std::max<qint64>(0, t->readIndex - qint64(t->sinkUsec) * p->bytesPerSecond / 1000000);
                break;
            }
            if (p->interrupted || !standing(*p, error))
                break;
            // No report yet: the first is asked for and waited for.
            if (Operation *o = p->a->updateTiming(p->stream, nullptr, nullptr))
                p->a->operationUnref(o);
            p->a->wait(p->loop);
        }
        if (Operation *o = p->a->updateTiming(p->stream, nullptr, nullptr))
            p->a->operationUnref(o);
    }
    p->a->unlock(p->loop);
    return played;
}

qint64 playbackReportMade(Simple *handle)
{
    auto *p = reinterpret_cast<AsyncStream *>(handle);
    p->a->lock(p->loop);
    qint64 made = -1;
    if (standing(*p, nullptr)) {
        if (!p->reportAsked) {
            // Answered once the server turns to it: what it made then comes in with the answer.
            auto answered = [](Stream *, int, void *user) {
                auto *q = static_cast<AsyncStream *>(user);
                q->reportAsked = false;
                noteReport(*q);
            };
            if (Operation *o = p->a->updateTiming(p->stream, answered, p)) {
                p->reportAsked = true;
                p->a->operationUnref(o);
            }
        }
        made = p->reportMadeUs;
    }
    p->a->unlock(p->loop);
    return made;
}

}  // namespace

namespace {
// The simple client's calls with the asynchronous client's stream in place, where the library has it;
// `fit` sets the calls of the stream's direction.
Api asyncApi(void (*fit)(Api &))
{
    const Api *simple = api();
    if (!simple)
        return Api{};
    if (!async())
        return *simple;
    Api a = *simple;
    a.newStream = newAsyncStream;
    a.latency = playbackLatency;
    a.free = freeAsyncStream;
    fit(a);
    return a;
}
}  // namespace

const Api *playbackApi()
{
    static const Api loaded = asyncApi([](Api &a) {
        a.write = writePlayback;
        a.played = playbackPlayed;
        a.reportMade = playbackReportMade;
        a.interrupt = interruptStream;
    });
    return loaded.ok() ? &loaded : nullptr;
}

const Api *recordApi()
{
    static const Api loaded = asyncApi([](Api &a) {
        a.read = readRecord;
        a.interrupt = interruptStream;
    });
    return loaded.ok() ? &loaded : nullptr;
}

int connectionsTriedAgain() { return g_triedAgain.load(); }

bool listSources(QList<Source> *out, int boundMs)
{
    const Introspection *p = introspection();
    if (!p)
        return false;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(boundMs);
    Mainloop *loop = p->mainloopNew();
    if (!loop)
        return false;
    Context *context = p->contextNew(p->mainloopApi(loop), clientName().constData());
    // One turn of the loop, at most until the bound; false once the bound has passed or the loop failed.
    const auto turn = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now()).count();
        if (left <= 0)
            return false;
        return p->prepare(loop, int(std::min<qint64>(left, 100'000))) >= 0 && p->poll(loop) >= 0 &&
               p->dispatch(loop) >= 0;
    };
    // Runs the loop until the operation is done; false when it was not within the bound.
    const auto finish = [&](Operation *operation) {
        if (!operation)
            return false;
        bool done = true;
        while (p->operationState(operation) == kOperationRunning)
            if (!turn()) {
                done = false;
                break;
            }
        p->operationUnref(operation);
        return done;
    };
    // Connects `context`, trying again while a busy server refuses; false when it never became ready.
    const auto connectContext = [&] {
        return tryWhileBusy(
                   until,
                   [&] {
                       if (context && p->state(context) != 0) {
                           p->contextUnref(context);
                           context = p->contextNew(p->mainloopApi(loop), clientName().constData());
                       }
                       if (!context)
                           return Tried{false, 0};
                       if (p->connect(context, nullptr, kNoAutospawn, nullptr) < 0)
                           return Tried{false, p->contextErrno(context)};
                       int state = p->state(context);
                       while (state != kContextReady && state != kContextFailed && state != kContextTerminated &&
                              turn())
                           state = p->state(context);
                       return Tried{state == kContextReady, state == kContextReady ? 0 : p->contextErrno(context)};
                   })
            .connected;
    };
    bool ok = false;
    if (connectContext()) {
        struct Found {
            QByteArray defaultName;
            QList<Source> sources;
        } found;
        if (finish(p->serverInfo(
                context,
                [](Context *, const ServerInfo *info, void *user) {
                    if (info && info->defaultSourceName)
                        static_cast<Found *>(user)->defaultName = info->defaultSourceName;
                },
                &found)) &&
            finish(p->sourceList(
                context,
                [](Context *, const SourceInfo *info, int last, void *user) {
                    if (last || !info || !info->name)
                        return;
                    // A monitor by its owner; by its name where the record does not read as one.
                    const bool laidOut = info->sampleSpec.channels >= 1 && info->sampleSpec.channels <= 32 &&
                                         info->channelMap.channels == info->sampleSpec.channels;
                    const QByteArray name(info->name);
                    const bool monitor = laidOut ? info->monitorOfSink != kInvalidIndex : name.endsWith(".monitor");
                    if (monitor)
                        return;
                    const Source one{name, QString::fromUtf8(info->description ? info->description : info->name)};
                    auto &found = *static_cast<Found *>(user);
                    if (name == found.defaultName)
                        found.sources.prepend(one);
                    else
                        found.sources.append(one);
                },
                &found))) {
            *out = found.sources;
            ok = true;
        }
    }
    if (context) {
        p->disconnect(context);
        p->contextUnref(context);
    }
    p->mainloopFree(loop);
    return ok;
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

ThreadMark::ThreadMark(ThreadMark &&other) noexcept { other.m_counted = false; }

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
