#include "platform/SoundOut.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>

namespace pelorin {

namespace {

// What the device pulls: the samples handed over, then silence, so that the stream never runs dry
// and a tone starts as soon as the device takes its next block.
class RingDevice : public QIODevice {
public:
    void push(const char *data, qsizetype bytes)
    {
        std::lock_guard lock(m_mutex);
        if (m_read > 0 && m_read == m_data.size()) {
            m_data.clear();
            m_read = 0;
        }
        m_data.append(data, bytes);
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
        return max;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::mutex m_mutex;
    QByteArray m_data;
    qsizetype m_read = 0;
};

// Qt Multimedia's default output, pulled on a thread of its own so that a busy window thread never
// starves it and a write never waits for it.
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
        m_thread.setObjectName(QStringLiteral("SoundOut"));
        m_thread.start(QThread::TimeCriticalPriority);
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        m_ring.open(QIODevice::ReadOnly);
        QString error;
        QMetaObject::invokeMethod(
            m_context,
            [&] {
                m_sink = new QAudioSink(device, f);
                // About 20 ms ahead: short enough for a tone to follow its key line closely.
                m_sink->setBufferSize(qsizetype(f.bytesForDuration(20000)));
                // A device that stops with an error (unplugged, the sound server gone) refuses
                // the writes from then on.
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
        if (!m_context || m_failed.load())
            return false;
        m_ring.push(reinterpret_cast<const char *>(samples), count * qsizetype(sizeof(qint16)));
        return true;
    }

    void clear() override { m_ring.drop(); }

private:
    QThread m_thread;
    QObject *m_context = nullptr;
    QAudioSink *m_sink = nullptr;  // lives on m_thread
    RingDevice m_ring;
    std::atomic<bool> m_failed{false};
};

std::mutex g_factoryMutex;
SoundSinkFactory g_factory;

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

SoundOut::SoundOut(const SoundFormat &format) : m_format(format) { }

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

bool SoundOut::play(const QVector<qint16> &samples) { return play(samples.constData(), samples.size()); }

bool SoundOut::play(const qint16 *samples, qsizetype count)
{
    std::lock_guard lock(m_mutex);
    if (!m_sink)
        return false;
    if (count <= 0)
        return true;
    if (!m_sink->write(samples, count)) {
        m_error = QStringLiteral("The sound device refused the samples");
        return false;
    }
    return true;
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

bool MemorySoundSink::open(const SoundFormat &, QString *why)
{
    std::lock_guard lock(m_record->mutex);
    if (m_record->failOpen) {
        *why = QStringLiteral("No sound output device (test)");
        return false;
    }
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

void MemorySoundSink::clear()
{
    std::lock_guard lock(m_record->mutex);
    ++m_record->clears;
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
    m_record->chunks.push_back(std::move(chunk));
    return true;
}

}  // namespace pelorin
