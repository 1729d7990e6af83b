#include "platform/SoundOut.h"

#include "platform/Pump.h"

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
#include <cstring>
#include <map>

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
        if (m_read > 0 && m_read == m_data.size()) {
            m_data.clear();
            m_read = 0;
        }
        m_data.append(data, bytes);
        return m_pulled + (m_data.size() - m_read);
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
    mutable std::mutex m_mutex;
    QByteArray m_data;
    qsizetype m_read = 0;
    qint64 m_pulled = 0;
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
                    if (m_sink)
                        m_playedUs.store(std::max<qint64>(m_playedUs.load(), m_sink->processedUSecs()));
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
    std::atomic<bool> m_failed{false};
};

std::mutex g_factoryMutex;
SoundSinkFactory g_factory;
std::mutex g_reporterMutex;
SoundOut::SilenceReporter g_reporter;

std::unique_ptr<SoundSink> makeSink()
{
    std::lock_guard lock(g_factoryMutex);
    if (g_factory)
        return g_factory();
    return std::make_unique<QtSoundSink>();
}

}  // namespace

SoundOut &SoundOut::shared(const SoundFormat &format)
{
    static std::mutex mutex;
    static std::map<std::pair<int, int>, std::unique_ptr<SoundOut>> outputs;
    std::lock_guard lock(mutex);
    auto &slot = outputs[{format.sampleRate, format.channels}];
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
    std::lock_guard lock(g_reporterMutex);
    return std::exchange(g_reporter, std::move(reporter));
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
        ++m_watchGeneration;
    }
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

bool SoundOut::play(const qint16 *samples, qsizetype count, qint64 *endMark)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_sink)
            return false;
        if (count > 0 && !m_sink->write(samples, count)) {
            m_error = QStringLiteral("The sound device refused the samples");
            return false;
        }
        if (endMark)
            *endMark = m_sink->writtenEnd();
        if (count <= 0 || m_watchArmed)
            return true;
        m_watchArmed = true;
        m_watchPlayed = m_sink->playedFrames();
    }
    watchSilence();
    return true;
}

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

void SoundOut::checkSilence(quint64 watch)
{
    QString report;
    {
        std::lock_guard lock(m_mutex);
        if (watch != m_watchGeneration || !m_sink)
            return;
        m_watchArmed = false;
        const qint64 played = m_sink->playedFrames();
        if (played > m_watchPlayed) {
            m_silent = false;  // it plays (again): a later silence is told again
            return;
        }
        if (m_silent)
            return;
        m_silent = true;
        report = QStringLiteral("No sound: the sound output took no samples for %1 s; keying goes on without sound")
                     .arg(kSilenceMs / 1000.0);
    }
    SilenceReporter reporter;
    {
        std::lock_guard lock(g_reporterMutex);
        reporter = g_reporter;
    }
    if (reporter)
        reporter(report);
    else
        qWarning("%s", qPrintable(report));
}

bool SoundOut::silent() const
{
    std::lock_guard lock(m_mutex);
    return m_silent;
}

qint64 SoundOut::playedFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_sink ? m_sink->playedFrames() : 0;
}

qint64 SoundOut::msUntilHeard(qint64 mark) const
{
    const qint64 left = mark - playedFrames();
    if (left <= 0 || m_format.sampleRate <= 0)
        return 0;
    return (left * 1000 + m_format.sampleRate - 1) / m_format.sampleRate;
}

void SoundOut::whenHeard(QObject *context, qint64 mark, qint64 lengthMs, std::function<void()> then)
{
    const qint64 earliest = monotonicMs() + std::max<qint64>(0, lengthMs);
    const qint64 latest = earliest + kHeardWaitCapMs;
    // The pending step holds the chain.
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, context, mark, earliest, latest, then = std::move(then), weak = std::weak_ptr(step)] {
        const qint64 now = monotonicMs();
        qint64 wait = earliest - now;
        if (wait <= 0) {
            if (now >= latest || silent() || !isOpen())
                return then();
            wait = msUntilHeard(mark);
            if (wait <= 0)
                return then();
            wait = std::min(wait, latest - now);
        }
        runAfter(context, int(std::max<qint64>(1, wait)), [next = weak.lock()] { (*next)(); });
    };
    (*step)();
}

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
    if (m_record->failOpen) {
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
    if (m_record->failAfterWrites >= 0 && m_writes >= m_record->failAfterWrites)
        return false;
    ++m_writes;
    Chunk chunk;
    chunk.us = m_record->clockUs ? m_record->clockUs() : 0;
    chunk.samples = QVector<qint16>(samples, samples + count);
    // Heard after the latency, or after what is still queued before it.
    const qint64 frames = count / std::max(1, m_record->channels);
    qint64 start = chunk.us + m_record->latencyUs;
    if (!m_record->spans.empty()) {
        const auto &last = m_record->spans.back();
        start = std::max(start, last.startUs + (last.frames * 1000000 + m_record->sampleRate - 1) / m_record->sampleRate);
    }
    m_record->spans.push_back({start, frames});
    m_record->writtenFrames += frames;
    m_record->chunks.push_back(std::move(chunk));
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

}  // namespace pelorin
