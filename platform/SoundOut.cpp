#include "platform/SoundOut.h"

#include "platform/Pump.h"
#include "platform/RealTime.h"
#include "platform/SoundSystem.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <thread>
#include <tuple>

namespace pelorin {

namespace {

// What the device pulls: the samples handed over, then silence, so that the stream never runs dry
// and a tone starts as soon as the device takes its next block. It counts every byte pulled, so
// that a push knows where in the stream its samples end.
//
// It is opened unbuffered: QIODevice's own read-ahead would take 16 KiB at a time, and the device
// would then play what was pulled long before instead of the latest samples.
class RingDevice : public QIODevice {
public:
    // Returns the stream position in bytes just past the pushed samples.
    qint64 push(const char *data, qsizetype bytes)
    {
        std::lock_guard lock(m_mutex);
        return appendLocked(data, bytes);
    }
    // Pushes the samples to start at stream byte `at`, silence before them, when the stream written
    // so far ends before it; else right behind it. In one step with the padding, so that the device
    // cannot take the padding and then the place meanwhile. Returns the stream position just past
    // the samples; *late is how many bytes after `at` they start.
    qint64 pushAt(const char *data, qsizetype bytes, qint64 at, qint64 *late)
    {
        std::lock_guard lock(m_mutex);
        const qint64 end = m_pulled + (m_data.size() - m_read);
        *late = std::max<qint64>(0, end - at);
        if (at > end)
            appendLocked(QByteArray(qsizetype(at - end), '\0').constData(), qsizetype(at - end));
        return appendLocked(data, bytes);
    }
    qint64 pulled() const
    {
        std::lock_guard lock(m_mutex);
        return m_pulled;
    }
    void drop()
    {
        std::lock_guard lock(m_mutex);
        m_data.clear();
        m_read = 0;
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 1 << 20; }
    // What the device pulls, for a device that is fed rather than pulling.
    qint64 take(char *out, qint64 max) { return readData(out, max); }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        max &= ~qint64(1);
        std::lock_guard lock(m_mutex);
        const qint64 have = std::min<qint64>(max, m_data.size() - m_read);
        std::memcpy(out, m_data.constData() + m_read, size_t(have));
        m_read += have;
        std::memset(out + have, 0, size_t(max - have));
        m_pulled += max;
        return max;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // Appends behind what is still to be taken, the taken part dropped once all of it is; the
    // stream position just past it.
    qint64 appendLocked(const char *data, qsizetype bytes)
    {
        if (m_read > 0 && m_read == m_data.size()) {
            m_data.clear();
            m_read = 0;
        }
        m_data.append(data, bytes);
        return m_pulled + (m_data.size() - m_read);
    }

    mutable std::mutex m_mutex;
    QByteArray m_data;
    qsizetype m_read = 0;
    qint64 m_pulled = 0;
};

// Where a fed stream can be written, moving with the clock. A device takes the stream in bursts (a
// sound server asks for a whole period of its sink at once: 70 ms and more on a sink that no
// low-latency client holds short), so the position it has pulled leaps ahead and then waits. A sound
// placed a little past that position to keep a beat (the sidetone's marks) is overtaken by the next
// leap and has to move, and the beat breaks. The pulled position never runs further ahead of the
// heard one than the device's queue, and the heard one moves with the clock: the heard position now
// plus the queue (the one asked for, or the most seen lately) is a position that no leap passes.
//
// The most seen lately, not ever: a sink's periods change while a stream plays. One that no client
// holds short asks a stream opened on it for long bursts (a queue of 440 ms was seen with 300 asked);
// once a client with short periods comes (a recorder of its monitor), the queue stays below what was
// asked. A queue kept from before would place every later sound that much later than it need be.
class SteadyNext {
public:
    // How long a reading of the queue counts: between one and two spans. Many of the longest
    // bursts fall in a span.
    static constexpr qint64 kSpanUs = 1'000'000;

    void setQueue(qint64 queued)
    {
        std::lock_guard lock(m_mutex);
        m_asked = queued;
    }
    // A reading of the device at steady-clock `us`: `played` of the `pulled` frames heard. `cap`
    // bounds the queue taken from it (a reading in a hiccup of the server).
    void note(qint64 pulled, qint64 played, qint64 us, qint64 cap)
    {
        std::lock_guard lock(m_mutex);
        if (us - m_spanUs >= kSpanUs) {
            // A new span; the one before counts on only if it just ended.
            m_mostBefore = us - m_spanUs < 2 * kSpanUs ? m_most : 0;
            m_most = 0;
            m_spanUs = us;
        }
        m_most = std::max(m_most, std::min(pulled - played, cap));
        m_played = played;
        m_us = us;
        m_known = true;
    }
    // The position to write at from now on, `pulled` being what the device has pulled so far.
    qint64 next(qint64 pulled, int rate) const
    {
        std::lock_guard lock(m_mutex);
        if (!m_known)
            return pulled;
        // Never heard past what was pulled: a device that stopped taking does not run on.
        const qint64 heard = std::min(pulled, m_played + (steadyUs() - m_us) * rate / 1000000);
        return std::max(pulled, heard + std::max({m_asked, m_most, m_mostBefore}));
    }
    static qint64 steadyUs()
    {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }

private:
    mutable std::mutex m_mutex;
    bool m_known = false;
    qint64 m_asked = 0, m_played = 0, m_us = 0;
    // The largest queue read in the span begun at m_spanUs, and in the one before it.
    qint64 m_spanUs = std::numeric_limits<qint64>::min() / 2, m_most = 0, m_mostBefore = 0;
};

// Placed writes that started after their place, counted for SoundSink::latePlacements().
class LateCount {
public:
    void note(qint64 lateFrames)
    {
        if (lateFrames <= 0)
            return;
        std::lock_guard lock(m_mutex);
        ++m_late.count;
        m_late.mostFrames = std::max(m_late.mostFrames, lateFrames);
    }
    LatePlacements read() const
    {
        std::lock_guard lock(m_mutex);
        return m_late;
    }

private:
    mutable std::mutex m_mutex;
    LatePlacements m_late;
};

// Qt Multimedia's default output, pulled on a thread of its own so that a busy window thread never
// starves it and a write never waits for it.
//
// The device keeps the buffer size Qt chooses. Qt's PulseAudio output (PipeWire's too) writes in
// whole periods of 20 ms and only when a whole period is free in the server's buffer: a buffer asked
// for near that size (20 ms gave 15 ms) never has a period free, the stream is never fed and plays
// nothing, with no error; somewhat larger ones play a period and then stall. The default (about
// 145 ms on PulseAudio 16) always plays, and its latency is the tone's distance from its key line.
// The played position is the server's stream time, read on the device's thread.
class QtSoundSink : public SoundSink {
public:
    ~QtSoundSink() override { close(); }

    bool open(const SoundFormat &format, QString *why) override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            *why = QStringLiteral("No sound output device");
            return false;
        }
        QAudioFormat f;
        f.setSampleRate(format.sampleRate);
        f.setChannelCount(format.channels);
        f.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(f)) {
            *why = QStringLiteral("The sound device %1 cannot play %2 Hz 16-bit")
                       .arg(device.description())
                       .arg(format.sampleRate);
            return false;
        }
        m_frameBytes = 2 * format.channels;
        m_rate = format.sampleRate;
        m_thread.setObjectName(QStringLiteral("SoundOut"));
        m_thread.start(QThread::TimeCriticalPriority);
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        m_ring.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QString error;
        QMetaObject::invokeMethod(
            m_context,
            [&] {
                m_sink = new QAudioSink(device, f);
                // The played position, read where the device lives.
                auto *timer = new QTimer(m_context);
                timer->setTimerType(Qt::PreciseTimer);
                QObject::connect(timer, &QTimer::timeout, m_context, [this] {
                    if (!m_sink)
                        return;
                    m_playedUs.store(std::max<qint64>(m_playedUs.load(), m_sink->processedUSecs()));
                    m_steady.note(m_ring.pulled() / m_frameBytes, playedFrames(), SteadyNext::steadyUs(),
                                  2 * std::max<qint64>(m_rate, m_sink->bufferSize() / m_frameBytes));
                });
                timer->start(kPositionMs);
                // A device that stops with an error (unplugged, the sound server gone) plays
                // nothing from then on: the writes are dropped, and the silence is reported by
                // SoundOut's watch, while whoever keys around the sound goes on without it.
                QObject::connect(m_sink, &QAudioSink::stateChanged, m_context, [this](QAudio::State state) {
                    const QAudio::Error e = m_sink->error();
                    if (state == QAudio::StoppedState && e != QAudio::NoError && e != QAudio::UnderrunError)
                        m_failed.store(true);
                });
                m_sink->start(&m_ring);
                m_steady.setQueue(m_sink->bufferSize() / m_frameBytes);
                if (m_sink->error() != QAudio::NoError)
                    error = QStringLiteral("The sound device %1 could not be started").arg(device.description());
            },
            Qt::BlockingQueuedConnection);
        if (!error.isEmpty()) {
            *why = error;
            close();
            return false;
        }
        return true;
    }

    void close() override
    {
        if (!m_context)
            return;
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                if (m_sink) {
                    m_sink->stop();
                    delete m_sink;
                    m_sink = nullptr;
                }
                delete m_context;
            },
            Qt::BlockingQueuedConnection);
        m_context = nullptr;
        m_thread.quit();
        m_thread.wait();
        m_ring.close();
        m_ring.drop();
    }

    bool write(const qint16 *samples, qsizetype count) override
    {
        if (!m_context)
            return false;
        if (m_failed.load())
            return true;
        const qint64 end = m_ring.push(reinterpret_cast<const char *>(samples), count * qsizetype(sizeof(qint16)));
        m_writtenEnd.store(end / m_frameBytes);
        return true;
    }

    void clear() override { m_ring.drop(); }

    qint64 writtenEnd() const override { return m_writtenEnd.load(); }
    bool failed() const override { return m_failed.load(); }
    bool writeAt(const qint16 *samples, qsizetype count, qint64 frame) override
    {
        if (!m_context)
            return false;
        if (m_failed.load())
            return true;
        qint64 late = 0;
        const qint64 end = m_ring.pushAt(reinterpret_cast<const char *>(samples), count * qsizetype(sizeof(qint16)),
                                         frame * m_frameBytes, &late);
        m_writtenEnd.store(end / m_frameBytes);
        m_late.note(late / m_frameBytes);
        return true;
    }
    LatePlacements latePlacements() const override { return m_late.read(); }
    qint64 nextFrame() const override { return m_ring.pulled() / std::max(1, m_frameBytes); }
    qint64 steadyFrame() const override { return m_steady.next(nextFrame(), m_rate); }
    qint64 takes() const override { return m_ring.pulled(); }
    qint64 playedFrames() const override
    {
        // Never past what was pulled (the stream time may run on through an underrun).
        return std::min(m_playedUs.load() * m_rate / 1000000, m_ring.pulled() / std::max(1, m_frameBytes));
    }

private:
    static constexpr int kPositionMs = 5;
    int m_frameBytes = 2, m_rate = 44100;
    std::atomic<qint64> m_playedUs{0}, m_writtenEnd{0};
    QThread m_thread;
    QObject *m_context = nullptr;
    QAudioSink *m_sink = nullptr;  // lives on m_thread
    RingDevice m_ring;
    SteadyNext m_steady;
    std::atomic<bool> m_failed{false};
    LateCount m_late;
};

// The sound server's own simple client (see SoundSystem.h) is the output of choice: a stream of it
// has a connection of its own, so that an output that failed is simply opened again.

// A stream on the sound server fed by a thread of its own: every kBlockMs it writes the samples
// handed over or, between them, silence, so that the server always holds kQueueMs of the stream.
// Whatever is handed over is therefore heard one steady latency later (the queue and the sink's
// own), the first sound after opening as much as any later one, and a late turn of the thread is
// ridden out by what is queued. A write the server refuses (it went away) marks the stream failed;
// SoundOut then opens a new one.
//
// The server keeps about half the queue in its sink and asks for a sink's period at a time, so that
// what it asks for must arrive within about half the queue. On a busy machine the round of its
// request and the answer was seen to take 110 ms (the sink's period, 70 ms at a queue of 150, then
// ran dry and the sound had holes of 20-40 ms): the queue is 300 ms, a period of about 145.
class PulseSoundSink : public SoundSink {
public:
    static constexpr int kQueueMs = 300, kBlockMs = 5;
    static constexpr int kLatencyEveryBlocks = 4;
    // How long open() waits for the server to give the stream before it returns with it starting.
    static constexpr int kOpenWaitMs = 100;

    ~PulseSoundSink() override { close(); }

    bool open(const SoundFormat &format, QString *why) override
    {
        // The played position must be the server's: a transmitter keyed around the sound is
        // released by it.
        const pulse::Api *a = pulse::playbackApi();
        m_frameBytes = 2 * format.channels;
        m_rate = format.sampleRate;
        const quint32 blockBytes = quint32(std::max(1, format.sampleRate * kBlockMs / 1000) * m_frameBytes);
        const int queueMs = format.queueMs > 0 ? format.queueMs : kQueueMs;
        const quint32 queueBytes = quint32(std::max(1, format.sampleRate * queueMs / 1000) * m_frameBytes);
        const pulse::SampleSpec spec{pulse::kS16le, quint32(format.sampleRate), quint8(format.channels)};
        // Playing starts, and after a late turn of the thread starts again, with the first block:
        // the sound is all heard, after a late turn that much later from then on. A stream that
        // keeps time never waits for its data: the server plays on through a late turn (silence)
        // and drops what comes after its time, so that every later sample plays at its place.
        const quint32 prebuf = format.keepTime ? 0 : blockBytes;
        const pulse::BufferAttr attr{quint32(-1), queueBytes, prebuf, blockBytes, quint32(-1)};
        auto state = std::make_shared<State>();
        state->api = a;
        state->blockBytes = blockBytes;
        state->frameBytes = m_frameBytes;
        state->bytesPerSecond = qint64(format.sampleRate) * m_frameBytes;
        // The queue is filled with silence first, so that the first sound waits behind as much as
        // any later one. The feed thread writes it: a server may take a second or two to ask a new
        // stream for its first data (an idle sink wakes at the end of its long sleep), and the
        // caller, the window thread, must not wait for that. What is handed over meanwhile waits
        // in the ring behind it.
        state->primed = queueBytes;
        state->steady.setQueue(queueBytes / m_frameBytes);
        state->ring.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // The thread opens the stream, so that the client library's own thread, started with it,
        // shares the thread's scheduling class. The caller (the window thread, for a press) waits
        // for it kOpenWaitMs at most: a server that answers at once says there whether a stream can
        // be had; one that hangs is not waited for. The stream then counts as starting, what is
        // handed over waits in the ring, and it plays once the server answers, or the stream fails
        // then (and SoundOut tells). The thread owns the stream; it holds the state, so a thread
        // stuck in a server that hangs may be left behind on close without harm (the process waits
        // for it before it ends, a while at most: sound::ThreadMark).
        const QByteArray name = pulse::clientName();
        auto opened = std::make_shared<Opened>();
        std::thread([mark = sound::ThreadMark(), shared = state, opened, spec, attr, name]() mutable {
            // Let go of in the body, before the mark goes with the closure.
            const std::shared_ptr<State> state = std::move(shared);
            preferRealTimeClass(kSoundFeedRank);
            int error = 0;
            pulse::Simple *stream = state->api->newStream(nullptr, name.constData(), pulse::kPlayback, nullptr,
                                                          "Pelorin sound", &spec, nullptr, &attr, &error);
            {
                std::lock_guard lock(state->streamMutex);
                state->stream = stream;
            }
            if (!stream)
                state->failed.store(true);
            {
                std::lock_guard lock(opened->mutex);
                opened->done = true;
                opened->ok = stream != nullptr;
                opened->error = error;
            }
            opened->changed.notify_all();
            if (!stream)
                return;
            // A stream closed before the server gave it is let go of at once.
            if (!state->stop.load())
                feed(*state);
            {
                std::lock_guard lock(state->streamMutex);
                state->stream = nullptr;
            }
            state->api->free(stream);
        }).detach();
        std::unique_lock lock(opened->mutex);
        opened->changed.wait_for(lock, std::chrono::milliseconds(kOpenWaitMs), [&] { return opened->done; });
        if (opened->done && !opened->ok) {
            *why = QStringLiteral("No sound output: the sound server cannot be reached (%1)")
                       .arg(pulse::errorText(opened->error));
            return false;
        }
        m_writtenEnd.store(state->primed / m_frameBytes);
        m_state = state;
        return true;
    }

    void close() override
    {
        if (!m_state)
            return;
        m_state->stop.store(true);
        // Never waited for: the caller may be the window thread, and a server that hangs would hold
        // it. A write or latency asking that waits on the server ends at the interrupt, and the
        // thread, which holds the state, frees the stream (so closes it on the server) on its own;
        // one still waiting for the server to give the stream ends once it does.
        {
            std::lock_guard lock(m_state->streamMutex);
            if (m_state->stream && m_state->api->interrupt)
                m_state->api->interrupt(m_state->stream);
        }
        m_state.reset();
    }

    bool write(const qint16 *samples, qsizetype count) override
    {
        if (!m_state)
            return false;
        if (m_state->failed.load())
            return true;  // dropped: the silence watch tells, SoundOut opens anew
        const qint64 end =
            m_state->ring.push(reinterpret_cast<const char *>(samples), count * qsizetype(sizeof(qint16)));
        // The ring's position counts from the thread's first pull, behind the silence queued at open.
        m_writtenEnd.store((end + m_state->primed) / m_frameBytes);
        return true;
    }

    void clear() override
    {
        if (m_state)
            m_state->ring.drop();
    }

    bool writeAt(const qint16 *samples, qsizetype count, qint64 frame) override
    {
        if (!m_state)
            return false;
        if (m_state->failed.load())
            return true;  // dropped, as write()
        qint64 late = 0;
        // The ring's position counts from the thread's first pull, behind the silence queued at open.
        const qint64 end =
            m_state->ring.pushAt(reinterpret_cast<const char *>(samples), count * qsizetype(sizeof(qint16)),
                                 frame * m_frameBytes - m_state->primed, &late);
        m_writtenEnd.store((end + m_state->primed) / m_frameBytes);
        m_late.note(late / m_frameBytes);
        return true;
    }
    LatePlacements latePlacements() const override { return m_late.read(); }
    qint64 nextFrame() const override
    {
        return m_state ? (m_state->primed + m_state->ring.pulled()) / m_frameBytes : 0;
    }
    qint64 steadyFrame() const override { return m_state ? m_state->steady.next(nextFrame(), m_rate) : 0; }

    bool failed() const override { return m_state && m_state->failed.load(); }
    bool starting() const override { return m_state && !m_state->started.load(); }
    // What the server took: a write that waits on a server that hangs does not count.
    qint64 takes() const override { return m_state ? m_state->written.load() : 0; }
    qint64 answeredUs() const override
    {
        if (!m_state || !m_state->api->reportMade)
            return -2;
        std::lock_guard lock(m_state->streamMutex);
        return m_state->stream ? m_state->api->reportMade(m_state->stream) : -1;
    }
    qint64 writtenEnd() const override { return m_writtenEnd.load(); }
    qint64 playedFrames() const override { return m_state ? m_state->playedBytes.load() / m_frameBytes : 0; }

private:
    // The feed thread's word on its stream: open or not, and why.
    struct Opened {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        bool ok = false;
        int error = 0;
    };
    struct State {
        const pulse::Api *api = nullptr;
        // The feed thread's stream, which it alone uses and frees; set and cleared under
        // streamMutex, for an interrupt from close().
        std::mutex streamMutex;
        pulse::Simple *stream = nullptr;
        RingDevice ring;
        quint32 blockBytes = 0;
        int frameBytes = 2;
        qint64 bytesPerSecond = 88200;
        qint64 primed = 0;  // the silence written at open: the queue asked for
        SteadyNext steady;
        int blocksSinceLatency = 0;
        std::atomic<qint64> written{0}, playedBytes{0};
        std::atomic<bool> stop{false}, failed{false};
        std::atomic<bool> started{false};  // the server took the silence queued first
    };

    // The played position of the stream, `written` bytes long: what the server reports played
    // where it tells, else what its latency leaves of what was written.
    static void readPosition(State &s, qint64 written)
    {
        int error = 0;
        qint64 heard = 0;
        if (s.api->played) {
            heard = s.api->played(s.stream, &error);
            if (heard < 0)
                return;
            // Never past what was written: a stream that keeps time runs on through a late turn.
            heard = std::min(written, heard / s.frameBytes * s.frameBytes);
        } else {
            const quint64 latencyUs = s.api->latency(s.stream, &error);
            if (latencyUs == quint64(-1))
                return;
            heard = written - qint64(latencyUs) * s.bytesPerSecond / 1000000 / s.frameBytes * s.frameBytes;
        }
        const qint64 played = std::max(s.playedBytes.load(), std::max<qint64>(0, heard));
        s.playedBytes.store(played);
        s.steady.note(written / s.frameBytes, played / s.frameBytes, SteadyNext::steadyUs(),
                      2 * s.primed / s.frameBytes);
    }

    static void feed(State &s)
    {
        QByteArray block(qsizetype(s.blockBytes), '\0');
        int error = 0;
        const QByteArray silence(qsizetype(s.primed), '\0');
        if (s.api->write(s.stream, silence.constData(), size_t(silence.size()), &error) < 0)
            s.failed.store(true);
        else
            s.written.store(silence.size());
        // The server plays the stream now: where it is, before it counts as started.
        if (!s.failed.load())
            readPosition(s, s.written.load());
        s.started.store(true);
        while (!s.stop.load() && !s.failed.load()) {
            s.ring.take(block.data(), block.size());
            // Blocks while the server's queue is full: the thread runs at the stream's pace.
            if (s.api->write(s.stream, block.constData(), size_t(block.size()), &error) < 0) {
                s.failed.store(true);
                break;
            }
            const qint64 written = s.written.fetch_add(block.size()) + block.size();
            // The played position, asked of the server every few blocks: each asking is a round trip
            // to it, and a thread waiting for that is not feeding the stream.
            if (++s.blocksSinceLatency < kLatencyEveryBlocks)
                continue;
            s.blocksSinceLatency = 0;
            readPosition(s, written);
        }
    }

    std::shared_ptr<State> m_state;
    int m_frameBytes = 2, m_rate = 44100;
    std::atomic<qint64> m_writtenEnd{0};
    LateCount m_late;
};

std::mutex g_factoryMutex;
SoundSinkFactory g_factory;

std::unique_ptr<SoundSink> makeSink()
{
    std::lock_guard lock(g_factoryMutex);
    if (g_factory)
        return g_factory();
    if (pulse::api())
        return std::make_unique<PulseSoundSink>();
    return std::make_unique<QtSoundSink>();
}

}  // namespace

SoundOut &SoundOut::shared(const SoundFormat &format)
{
    static std::mutex mutex;
    static std::map<std::tuple<int, int, int, bool>, std::unique_ptr<SoundOut>> outputs;
    std::lock_guard lock(mutex);
    auto &slot = outputs[{format.sampleRate, format.channels, format.queueMs, format.keepTime}];
    if (!slot)
        slot = std::make_unique<SoundOut>(format);
    return *slot;
}

void SoundOut::setSinkFactory(SoundSinkFactory factory)
{
    std::lock_guard lock(g_factoryMutex);
    g_factory = std::move(factory);
}

SoundOut::SoundOut(const SoundFormat &format) : m_format(format), m_watchContext(std::make_unique<QObject>())
{
    // The watch's steps run on the window thread, whoever plays.
    if (QCoreApplication *app = QCoreApplication::instance())
        if (m_watchContext->thread() != app->thread())
            m_watchContext->moveToThread(app->thread());
}

SoundOut::~SoundOut() = default;

SoundOut::SilenceReporter SoundOut::setSilenceReporter(SilenceReporter reporter)
{
    return sound::setReporter(std::move(reporter));
}

bool SoundOut::open()
{
    std::lock_guard lock(m_mutex);
    if (m_users > 0) {
        ++m_users;
        return true;
    }
    auto sink = makeSink();
    QString why;
    if (m_format.sampleRate <= 0 || m_format.channels <= 0) {
        m_error = QStringLiteral("Sound format %1 Hz, %2 channels cannot be played")
                      .arg(m_format.sampleRate)
                      .arg(m_format.channels);
        return false;
    }
    if (!sink->open(m_format, &why)) {
        m_error = why.isEmpty() ? QStringLiteral("The sound device could not be opened") : why;
        return false;
    }
    m_sink = std::move(sink);
    ++m_sinkSerial;
    m_sinkOpenedMs = monotonicMs();
    m_error.clear();
    m_users = 1;
    return true;
}

void SoundOut::close()
{
    std::unique_ptr<SoundSink> closing;
    {
        std::lock_guard lock(m_mutex);
        if (m_users == 0 || --m_users > 0)
            return;
        closing = std::move(m_sink);
        m_watchArmed = false;
        m_silent = false;
        m_lost = false;
        m_base = 0;
        m_reopenTried = false;
        ++m_watchGeneration;
    }
    if (closing)
        closing->close();
}

bool SoundOut::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_users > 0;
}

int SoundOut::users() const
{
    std::lock_guard lock(m_mutex);
    return m_users;
}

QString SoundOut::lastError() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

bool SoundOut::play(const QVector<qint16> &samples, qint64 *endMark)
{
    return play(samples.constData(), samples.size(), endMark);
}

bool SoundOut::deviceReady(QString *lost)
{
    if (m_sink && !m_sink->failed())
        return true;
    if (m_users == 0)
        return false;
    const qint64 now = monotonicMs();
    if (m_reopenTried && now - m_lastReopenMs < kReopenMs)
        return false;
    m_reopenTried = true;
    m_lastReopenMs = now;
    // A new device has a watch of its own.
    m_watchArmed = false;
    ++m_watchGeneration;
    // What the failed device was given counts as played: the stream goes on from its end.
    const qint64 end = m_sink ? m_base + m_sink->writtenEnd() : m_base;
    if (m_sink) {
        m_sink->close();
        m_sink.reset();
    }
    m_base = end;
    auto sink = makeSink();
    QString why;
    if (!sink->open(m_format, &why)) {
        m_error = why.isEmpty() ? QStringLiteral("The sound device could not be opened") : why;
        if (!m_lost) {
            m_lost = true;
            if (!std::exchange(m_silent, true))  // else told already by the silence watch
                *lost = QStringLiteral("No sound: the sound output failed and cannot be opened again (%1); keying goes "
                                       "on without sound, and it is tried again")
                            .arg(m_error);
        }
        return false;
    }
    m_base = end - sink->writtenEnd();
    m_sink = std::move(sink);
    ++m_sinkSerial;
    m_sinkOpenedMs = now;
    m_reopenTried = false;
    ++m_reopens;
    m_error.clear();
    return true;
}

bool SoundOut::ready()
{
    QString lost;
    bool ready = false;
    {
        std::lock_guard lock(m_mutex);
        ready = m_users > 0 && deviceReady(&lost);
    }
    if (!lost.isEmpty())
        report(lost);
    return ready;
}

bool SoundOut::play(const qint16 *samples, qsizetype count, qint64 *endMark)
{
    return write(samples, count, -1, endMark);
}

bool SoundOut::playAt(const QVector<qint16> &samples, qint64 frame, qint64 *endMark)
{
    return write(samples.constData(), samples.size(), frame, endMark);
}

qint64 SoundOut::nextFrame() const
{
    std::lock_guard lock(m_mutex);
    return m_sink && !m_sink->failed() ? m_base + m_sink->nextFrame() : failedEndLocked();
}

qint64 SoundOut::failedEndLocked() const
{
    // What a failed device was given counts as played: the next device goes on from its end.
    return m_sink ? m_base + m_sink->writtenEnd() : m_base;
}

LatePlacements SoundOut::latePlacements() const
{
    std::lock_guard lock(m_mutex);
    return m_sink ? m_sink->latePlacements() : LatePlacements{};
}

qint64 SoundOut::steadyFrame() const
{
    std::lock_guard lock(m_mutex);
    return m_sink && !m_sink->failed() ? m_base + m_sink->steadyFrame() : failedEndLocked();
}

bool SoundOut::write(const qint16 *samples, qsizetype count, qint64 frame, qint64 *endMark)
{
    QString lost;
    bool ready = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_users == 0)
            return false;
        ready = deviceReady(&lost);
        if (ready) {
            const bool taken = count <= 0 || (frame >= 0 ? m_sink->writeAt(samples, count, frame - m_base)
                                                         : m_sink->write(samples, count));
            if (!taken) {
                m_error = QStringLiteral("The sound device refused the samples");
                return false;
            }
            if (endMark)
                *endMark = m_base + m_sink->writtenEnd();
        } else if (endMark) {
            *endMark = m_base;  // dropped: heard at once, the keying goes on without it
        }
    }
    if (!lost.isEmpty())
        report(lost);
    if (!ready)
        return true;
    {
        std::lock_guard lock(m_mutex);
        if (count <= 0 || m_watchArmed || !m_sink)
            return true;
        m_watchArmed = true;
        m_watchPlayed = m_base + m_sink->playedFrames();
    }
    watchSilence();
    return true;
}

int SoundOut::reopens() const
{
    std::lock_guard lock(m_mutex);
    return m_reopens;
}

void SoundOut::report(const QString &text) { sound::report(text); }

void SoundOut::watchSilence()
{
    quint64 watch = 0;
    {
        std::lock_guard lock(m_mutex);
        watch = m_watchGeneration;
    }
    QObject *context = m_watchContext.get();
    auto arm = [this, context, watch] { runAfter(context, kSilenceMs, [this, watch] { checkSilence(watch); }); };
    if (QThread::currentThread() == context->thread())
        arm();
    else
        QMetaObject::invokeMethod(context, arm, Qt::QueuedConnection);
}

bool SoundOut::startingLocked() const
{
    return m_sink && !m_sink->failed() && m_sink->starting() && monotonicMs() - m_sinkOpenedMs < kStartCapMs;
}

bool SoundOut::starting() const
{
    std::lock_guard lock(m_mutex);
    return startingLocked();
}

bool SoundOut::begun() const
{
    std::lock_guard lock(m_mutex);
    return m_sink && !m_sink->failed() && !m_sink->starting();
}

void SoundOut::checkSilence(quint64 watch)
{
    QString text;
    bool rearm = false;
    {
        std::lock_guard lock(m_mutex);
        if (watch != m_watchGeneration)
            return;
        m_watchArmed = false;
        if (!m_sink)
            return;
        const qint64 played = m_base + m_sink->playedFrames();
        if (startingLocked()) {
            // Not silent yet: the server has not begun to take the new stream.
            m_watchArmed = true;
            rearm = true;
        } else if (played > m_watchPlayed) {
            // It plays (again): a later silence is told again.
            if (m_silent)
                text = QStringLiteral("Sound is back: the sound output plays again");
            m_silent = false;
            m_lost = false;
        } else {
            if (m_silent)
                return;
            m_silent = true;
            text = QStringLiteral("No sound: the sound output took no samples for %1 s; keying goes on without sound")
                       .arg(kSilenceMs / 1000.0);
        }
    }
    if (rearm)
        watchSilence();
    if (!text.isEmpty())
        report(text);
}

bool SoundOut::silent() const
{
    std::lock_guard lock(m_mutex);
    return m_silent;
}

qint64 SoundOut::playedFrames() const
{
    std::lock_guard lock(m_mutex);
    if (m_users == 0)
        return 0;
    return m_sink && !m_sink->failed() ? m_base + m_sink->playedFrames() : m_base;
}

qint64 SoundOut::msUntilHeard(qint64 mark) const
{
    const qint64 left = mark - playedFrames();
    if (left <= 0 || m_format.sampleRate <= 0)
        return 0;
    return (left * 1000 + m_format.sampleRate - 1) / m_format.sampleRate;
}

qint64 SoundOut::wallClockUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

QString SoundOut::serverWords(bool serverAnswers)
{
    return serverAnswers ? QStringLiteral("the sound server answers, but the sound does not get through: its output "
                                          "may be suspended, or the machine too busy")
                         : QStringLiteral("the sound server does not answer");
}

QString SoundOut::heldWords(bool serverAnswers)
{
    return serverAnswers ? QString()
                         : QStringLiteral(" What the server already holds of it (a fraction of a second) may still "
                                          "play when it answers.");
}

void SoundOut::whenHeard(QObject *context, qint64 mark, qint64 lengthMs,
                         std::function<void(bool heard, bool serverAnswers)> then)
{
    const qint64 earliest = monotonicMs() + std::max<qint64>(0, lengthMs);
    qint64 latest = earliest + kHeardWaitCapMs;
    auto watch = std::make_shared<TakeWatch>(*this);
    // Asked in the last part of the wait, for a sound not heard by its end.
    auto answers = std::make_shared<ServerAnswers>();
    // The pending step holds the chain.
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, context, mark, earliest, latest, watch, answers, then = std::move(then),
             weak = std::weak_ptr(step)]() mutable {
        const qint64 now = monotonicMs();
        // The cap counts from when the device began to take the stream.
        if (starting())
            latest = std::max(latest, now + kHeardWaitCapMs);
        const qint64 left = msUntilHeard(mark);
        if (left <= 0 && now >= earliest)
            return then(true, true);
        const bool stalled = left > 0 && watch->stalled();
        if (left > 0 && now >= latest - kStallMs / 2) {
            answers->begin();
            answers->look(*this);
        }
        if (left > 0 && (stalled || !isOpen() || now >= latest)) {
            // Not heard, and never to be after the release that follows: a device that stalled or
            // fell that far behind is let go of with what its server holds.
            drop(true);
            return then(false, stalled ? watch->serverAnswers() : answers->answered());
        }
        // Looked at often enough to see a stall on time.
        qint64 wait = now < earliest ? earliest - now : std::min(left, latest - now);
        wait = std::min<qint64>(wait, kStallMs / 6);
        runAfter(context, int(std::max<qint64>(1, wait)), [next = weak.lock()] { (*next)(); });
    };
    (*step)();
}

qint64 SoundOut::takes(quint64 *device) const
{
    std::lock_guard lock(m_mutex);
    if (device)
        *device = m_sinkSerial;
    if (!m_sink || m_sink->failed())
        return -2;
    return std::max<qint64>(-1, m_sink->takes());
}

qint64 SoundOut::answeredUs() const
{
    std::lock_guard lock(m_mutex);
    if (!m_sink || m_sink->failed())
        return -2;
    return m_sink->answeredUs();
}

void SoundOut::whenTaking(QObject *context, std::function<void(bool taking, bool serverAnswers)> then)
{
    qint64 deadline = monotonicMs() + kTakeWaitMs;
    // For a device that takes nothing by the deadline: whether its server answers, asked in the
    // second half of the wait.
    auto answers = std::make_shared<ServerAnswers>();
    // Where the device tells, its server must have answered after now: a thread short of the CPU
    // can write blocks the server granted before it hung, and so move the count after the hang.
    const qint64 asked = SoundOut::wallClockUs();
    // The count the device stood at when first read; a device opened meanwhile is read afresh
    // (its own count starts anew, which says nothing of its taking).
    quint64 device = 0;
    qint64 first = -2;
    bool wasStarting = false;
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, context, device, first, deadline, asked, answers, wasStarting, then = std::move(then),
             weak = std::weak_ptr(step)]() mutable {
        // A failed device is opened anew when it is time, as a play would.
        ready();
        const qint64 now = monotonicMs();
        const qint64 answered = answeredUs();
        const bool answeredSince = answered == -2 || answered >= asked;
        // A count just read afresh is read once more at once: a device that takes as it is asked
        // answers without a wait.
        for (int read = 0; read < 2; ++read) {
            quint64 nowDevice = 0;
            const qint64 t = takes(&nowDevice);
            if (t == -1)
                return then(true, true);
            if (t >= 0 && first >= 0 && nowDevice == device && t != first && answeredSince)
                return then(true, true);
            if (nowDevice == device && first >= 0)
                break;
            device = nowDevice;
            first = t;
        }
        // A device that is starting is waited for; the bound then counts from when it began to
        // take the stream. One that never began (its start ran out: a server that hangs) is given
        // up at the bound from the press, not that much later.
        const bool startingNow = starting();
        if (startingNow)
            wasStarting = true;
        else if (std::exchange(wasStarting, false) && begun())
            deadline = std::max(deadline, now + kTakeWaitMs);
        if (now >= deadline - kTakeWaitMs / 2) {
            answers->begin();
            answers->look(*this);
        }
        if (now >= deadline && !startingNow)
            return then(false, answers->answered());
        runAfter(context, int(std::clamp<qint64>(deadline > now ? deadline - now : 5, 1, 5)),
                 [next = weak.lock()] { (*next)(); });
    };
    (*step)();
}

void SoundOut::drop(bool letGo)
{
    std::unique_ptr<SoundSink> stuck;
    {
        std::lock_guard lock(m_mutex);
        if (!m_sink)
            return;
        m_sink->clear();
        if (m_sink->failed() || !letGo)
            return;
        // Its server holds what it took and would play it once it answers: the stream goes, and with
        // it what the server holds. The stream goes on from its end on the next device.
        m_base += m_sink->writtenEnd();
        stuck = std::move(m_sink);
        m_reopenTried = false;
        m_watchArmed = false;
        ++m_watchGeneration;
    }
    stuck->close();
}

TakeWatch::TakeWatch(const SoundOut &out) : m_out(out), m_takes(out.takes(&m_device)), m_movedMs(monotonicMs()) { }

bool TakeWatch::stalled()
{
    quint64 device = 0;
    const qint64 t = m_out.takes(&device);
    const qint64 now = monotonicMs();
    if (t != m_takes || device != m_device || t == -1 || m_out.starting()) {
        m_takes = t;
        m_device = device;
        m_movedMs = now;
        m_answers.end();
        return false;
    }
    if (now - m_movedMs >= SoundOut::kStallMs / 2) {
        m_answers.begin();
        m_answers.look(m_out);
    }
    return now - m_movedMs >= SoundOut::kStallMs;
}

void ServerAnswers::begin()
{
    if (m_sinceUs < 0)
        m_sinceUs = SoundOut::wallClockUs();
}

void ServerAnswers::end()
{
    m_sinceUs = -1;
    m_answered = false;
}

void ServerAnswers::look(const SoundOut &out)
{
    if (m_sinceUs < 0 || m_answered)
        return;
    // Asks for a fresh report; a device that does not tell (-2) or has not answered yet (-1) is
    // never past the moment.
    if (out.answeredUs() >= m_sinceUs)
        m_answered = true;
}

qint64 TakeWatch::stillMs() const { return monotonicMs() - m_movedMs; }

void SoundOut::clear()
{
    std::lock_guard lock(m_mutex);
    if (m_sink)
        m_sink->clear();
}

// --- MemorySoundSink

std::vector<MemorySoundSink::Chunk> MemorySoundSink::Record::take()
{
    std::lock_guard lock(mutex);
    return std::exchange(chunks, {});
}

SoundSinkFactory MemorySoundSink::factory(std::shared_ptr<Record> record)
{
    return [record] { return std::make_unique<MemorySoundSink>(record); };
}

qint64 MemorySoundSink::Record::playedFrames()
{
    std::lock_guard lock(mutex);
    if (neverDrains)
        return 0;
    if (hangs) {
        // Stands where the hang began.
        if (hungPlayed < 0)
            hungPlayed = playedLocked();
        return hungPlayed;
    }
    hungPlayed = -1;
    return playedLocked();
}

qint64 MemorySoundSink::Record::playedLocked()
{
    if (!clockUs)
        return writtenFrames;
    const qint64 now = clockUs();
    // Writes heard whole count once and are dropped.
    std::size_t heard = 0;
    while (heard < spans.size() && (now - spans[heard].startUs) * sampleRate / 1000000 >= spans[heard].frames)
        clearedFrames += spans[heard++].frames;
    spans.erase(spans.begin(), spans.begin() + qsizetype(heard));
    qint64 played = clearedFrames;
    for (const Span &span : spans)
        played += std::clamp((now - span.startUs) * sampleRate / 1000000, qint64(0), span.frames);
    return played;
}

bool MemorySoundSink::open(const SoundFormat &format, QString *why)
{
    std::lock_guard lock(m_record->mutex);
    if (m_record->failOpen || m_record->deviceFails) {
        *why = QStringLiteral("No sound output device (test)");
        return false;
    }
    m_record->sampleRate = format.sampleRate;
    m_record->channels = format.channels;
    ++m_record->opens;
    m_open = true;
    return true;
}

void MemorySoundSink::close()
{
    std::lock_guard lock(m_record->mutex);
    if (m_open)
        ++m_record->closes;
    m_open = false;
}

bool MemorySoundSink::write(const qint16 *samples, qsizetype count)
{
    std::lock_guard lock(m_record->mutex);
    if (!m_open)
        return false;
    if (m_dead || m_record->deviceFails) {
        m_dead = true;
        return true;  // taken and never played, as a device whose server went away
    }
    if (m_record->failAfterWrites >= 0 && m_writes >= m_record->failAfterWrites)
        return false;
    ++m_writes;
    Chunk chunk;
    chunk.us = m_record->clockUs ? m_record->clockUs() : 0;
    chunk.samples = QVector<qint16>(samples, samples + count);
    // Heard after the latency, or after what is still queued before it.
    const qint64 frames = count / std::max(1, m_record->channels);
    qint64 start = std::max(chunk.us, m_record->startsAtUs) + m_record->latencyUs;
    if (!m_record->spans.empty()) {
        const auto &last = m_record->spans.back();
        start =
            std::max(start, last.startUs + (last.frames * 1000000 + m_record->sampleRate - 1) / m_record->sampleRate);
    }
    m_record->spans.push_back({start, frames});
    m_record->writtenFrames += frames;
    m_record->chunks.push_back(std::move(chunk));
    return true;
}

bool MemorySoundSink::writeAt(const qint16 *samples, qsizetype count, qint64 frame)
{
    if (!write(samples, count))
        return false;
    std::lock_guard lock(m_record->mutex);
    if (!m_record->chunks.empty() && !m_dead)
        m_record->chunks.back().atFrame = frame;
    return true;
}

void MemorySoundSink::clear()
{
    const qint64 played = m_record->playedFrames();
    std::lock_guard lock(m_record->mutex);
    ++m_record->clears;
    m_record->spans.clear();
    m_record->clearedFrames = played;
    m_record->writtenFrames = played;
}

qint64 MemorySoundSink::writtenEnd() const
{
    std::lock_guard lock(m_record->mutex);
    return m_record->writtenFrames;
}

qint64 MemorySoundSink::playedFrames() const { return m_record->playedFrames(); }

bool MemorySoundSink::starting() const
{
    std::lock_guard lock(m_record->mutex);
    return m_record->clockUs && m_record->clockUs() < m_record->startsAtUs;
}

qint64 MemorySoundSink::takes() const
{
    std::lock_guard lock(m_record->mutex);
    const bool starting = m_record->clockUs && m_record->clockUs() < m_record->startsAtUs;
    if (m_open && !m_dead && !m_record->deviceFails && !m_record->hangs && !m_record->neverDrains && !starting)
        ++m_takes;
    else if (m_open && m_record->hangs && m_record->grantedBeforeHang > 0) {
        --m_record->grantedBeforeHang;
        ++m_takes;
    }
    return m_takes;
}

qint64 MemorySoundSink::answeredUs() const
{
    std::lock_guard lock(m_record->mutex);
    if (!m_record->tellsAnswers)
        return -2;
    if (!m_record->hangs || m_record->answersInHang)
        m_record->answeredUs = SoundOut::wallClockUs();
    return m_record->answeredUs;
}

bool MemorySoundSink::failed() const
{
    std::lock_guard lock(m_record->mutex);
    if (m_record->deviceFails)
        m_dead = true;
    return m_dead;
}

}  // namespace pelorin
