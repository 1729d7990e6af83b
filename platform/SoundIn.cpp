#include "platform/SoundIn.h"

#include "platform/Pump.h"
#include "platform/SoundSystem.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace pelorin {

namespace {

QAudioFormat qtFormat(const SoundInFormat &format)
{
    QAudioFormat f;
    f.setSampleRate(format.sampleRate);
    f.setChannelCount(1);
    f.setSampleFormat(format.bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    return f;
}

// The input named by id or description; the default input for an empty name; a null device when
// no input has that name.
QAudioDevice findInput(const QString &name)
{
    if (name.isEmpty())
        return QMediaDevices::defaultAudioInput();
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    for (const QAudioDevice &d : inputs)
        if (QString::fromUtf8(d.id()) == name)
            return d;
    for (const QAudioDevice &d : inputs)
        if (d.description() == name)
            return d;
    return {};
}

// A Qt Multimedia input in push mode: the device's readyRead comes on the window thread.
class QtSoundSource : public SoundSource {
public:
    ~QtSoundSource() override { close(); }

    bool open(const SoundInFormat &format, std::function<void(const QByteArray &)> deliver, QString *why) override
    {
        const QAudioDevice device = findInput(this->device());
        if (device.isNull()) {
            *why = this->device().isEmpty() ? QStringLiteral("No sound input device")
                                            : QStringLiteral("The sound device %1 is not there").arg(this->device());
            return false;
        }
        const QAudioFormat f = qtFormat(format);
        if (!device.isFormatSupported(f)) {
            *why = QStringLiteral("The sound device %1 cannot record %2 Hz %3-bit")
                       .arg(device.description())
                       .arg(format.sampleRate)
                       .arg(format.bits);
            return false;
        }
        m_audio = std::make_unique<QAudioSource>(device, f);
        m_io = m_audio->start();
        if (!m_io || m_audio->error() != QAudio::NoError) {
            *why = QStringLiteral("The sound device %1 could not be started").arg(device.description());
            close();
            return false;
        }
        QObject::connect(m_io, &QIODevice::readyRead, m_io, [this, deliver] {
            const QByteArray bytes = m_io->readAll();
            if (!bytes.isEmpty())
                deliver(bytes);
        });
        // A device that stops by itself with an error has failed (a stop asked for has none).
        QObject::connect(m_audio.get(), &QAudioSource::stateChanged, m_audio.get(), [this](QAudio::State state) {
            if (state == QAudio::StoppedState && m_audio && m_audio->error() != QAudio::NoError)
                lose(QStringLiteral("the sound device stopped with error %1").arg(int(m_audio->error())));
        });
        return true;
    }

    void close() override
    {
        if (m_audio)
            m_audio->stop();
        m_audio.reset();
        m_io = nullptr;
    }

private:
    std::unique_ptr<QAudioSource> m_audio;
    QIODevice *m_io = nullptr;  // the source's
};

qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The name the sound server knows an input by: the id of the input named by id or description in
// Qt's list, else the name as it stands (the server's own name of a source); empty for the default.
QByteArray serverSourceName(const QString &name)
{
    if (name.isEmpty())
        return {};
    QList<pulse::Source> inputs;
    pulse::listSources(&inputs);
    for (const pulse::Source &d : inputs)
        if (QString::fromUtf8(d.name) == name)
            return d.name;
    for (const pulse::Source &d : inputs)
        if (d.description == name)
            return d.name;
    return name.toUtf8();
}

// A record stream of the sound server's simple client, read by a thread of its own in blocks of
// kBlockMs; each block is handed to the window thread (the thread that opened the source) as it
// comes. A read the server refuses (it went away) ends the thread and tells the capture that the
// device is lost; SoundIn then opens a new one. So does a stream that brings nothing for kStallMs
// (a server that took it while it was starting up may leave it unfed).
class PulseSoundSource : public SoundSource {
public:
    static constexpr int kBlockMs = 20;
    static constexpr int kStallMs = 1000;
    // How long close() waits for the thread to leave the server (a read ends within a block).
    static constexpr int kCloseWaitMs = 500;

    ~PulseSoundSource() override { close(); }

    bool open(const SoundInFormat &format, std::function<void(const QByteArray &)> deliver, QString *why) override
    {
        const pulse::Api *a = pulse::api();
        const quint32 blockBytes = quint32(std::max(1, format.sampleRate * kBlockMs / 1000) * format.bytesPerSample());
        const pulse::SampleSpec spec{format.bits == 8 ? pulse::kU8 : pulse::kS16le, quint32(format.sampleRate), 1};
        // The server hands over what it captured in pieces of one block.
        const pulse::BufferAttr attr{quint32(-1), quint32(-1), quint32(-1), quint32(-1), blockBytes};
        const QByteArray source = serverSourceName(device());
        const QByteArray name = pulse::clientName();
        int error = 0;
        pulse::Simple *stream = a->newStream(nullptr, name.constData(), pulse::kRecord,
                                             source.isEmpty() ? nullptr : source.constData(), "Pelorin capture", &spec,
                                             nullptr, &attr, &error);
        if (!stream) {
            *why = device().isEmpty()
                       ? QStringLiteral("No sound input: the sound server cannot be reached (%1)").arg(pulse::errorText(error))
                       : QStringLiteral("The sound device %1 cannot record (%2)").arg(device(), pulse::errorText(error));
            return false;
        }
        auto state = std::make_shared<State>();
        state->api = a;
        state->stream = stream;
        state->blockBytes = blockBytes;
        // The frames of a block are as old as its read, not its turn on this thread.
        state->deliver = [this, deliver = std::move(deliver)](const QByteArray &block, qint64 readAtMs) {
            setDeliveryAgeMs(steadyMs() - readAtMs);
            deliver(block);  // may close this source: nothing of it after
        };
        state->lost = [this](const QString &text) { lose(text); };
        m_context = new QObject;  // on this thread: what the thread hands over runs here
        state->context = m_context;
        state->readAtMs.store(steadyMs());
        m_state = state;
        // The stall watch, in real time: the device runs in it whatever clock the program keeps.
        auto *watch = new QTimer(m_context);
        QObject::connect(watch, &QTimer::timeout, m_context, [this, watch, state] {
            if (state->stop.load() || steadyMs() - state->readAtMs.load() < kStallMs)
                return;
            watch->stop();
            m_stalled = true;
            lose(QStringLiteral("the sound server sent nothing for %1 s").arg(kStallMs / 1000.0));
        });
        watch->start(kStallMs / 10);
        // The thread owns the stream; it holds the state, so a thread stuck in a server that hangs
        // may be left behind on close without harm (the process waits for it before it ends, a
        // while at most: sound::ThreadMark).
        std::thread([mark = sound::ThreadMark(), shared = state]() mutable {
            // Let go of in the body, before the mark goes with the closure.
            const std::shared_ptr<State> state = std::move(shared);
            capture(state);
        }).detach();
        return true;
    }

    void close() override
    {
        if (!m_state)
            return;
        {
            std::lock_guard lock(m_state->postMutex);
            m_state->stop.store(true);
            m_state->context = nullptr;
        }
        // What was handed over and not taken yet goes with the context.
        delete m_context;
        m_context = nullptr;
        // A stalled thread is left to end on its own.
        std::unique_lock lock(m_state->doneMutex);
        m_state->doneChanged.wait_for(lock, std::chrono::milliseconds(m_stalled ? 0 : kCloseWaitMs),
                                      [this] { return m_state->done; });
        lock.unlock();
        m_state.reset();
        m_stalled = false;
    }

private:
    struct State {
        const pulse::Api *api = nullptr;
        pulse::Simple *stream = nullptr;  // the thread's
        quint32 blockBytes = 0;
        std::atomic<bool> stop{false};
        std::atomic<qint64> readAtMs{0};  // when the last read came back (steadyMs)
        // Where the thread hands over (null once closed), under postMutex.
        std::mutex postMutex;
        QObject *context = nullptr;
        // Run on the context's thread only, while not stopped.
        std::function<void(const QByteArray &, qint64 readAtMs)> deliver;
        std::function<void(const QString &)> lost;
        std::mutex doneMutex;
        std::condition_variable doneChanged;
        bool done = false;
    };

    static void post(State &s, std::function<void()> step)
    {
        std::lock_guard lock(s.postMutex);
        if (s.context)
            QMetaObject::invokeMethod(s.context, std::move(step), Qt::QueuedConnection);
    }

    static void capture(const std::shared_ptr<State> &s)
    {
        int error = 0;
        while (!s->stop.load()) {
            QByteArray block(qsizetype(s->blockBytes), Qt::Uninitialized);
            // Blocks until the server has captured a whole block.
            if (s->api->read(s->stream, block.data(), size_t(block.size()), &error) < 0) {
                const QString why = QStringLiteral("the sound server stopped the capture (%1)").arg(pulse::errorText(error));
                post(*s, [s, why] {
                    if (!s->stop.load())
                        s->lost(why);
                });
                break;
            }
            const qint64 readAtMs = steadyMs();
            s->readAtMs.store(readAtMs);
            post(*s, [s, block, readAtMs] {
                if (!s->stop.load())
                    s->deliver(block, readAtMs);
            });
        }
        s->api->free(s->stream);
        s->stream = nullptr;
        std::lock_guard lock(s->doneMutex);
        s->done = true;
        s->doneChanged.notify_all();
    }

    std::shared_ptr<State> m_state;
    QObject *m_context = nullptr;  // ours, on the opening thread
    bool m_stalled = false;
};

std::mutex g_factoryMutex;
SoundSourceFactory g_factory;
SoundInDeviceLister g_lister;

// The captures whose device is gone, for the reports: the user hears once when the first goes and
// once when the last is back.
std::mutex g_goneMutex;
int g_gone = 0;
bool g_goneTold = false;

QList<SoundInDevice> machineDevices(const SoundInFormat &format)
{
    // The server's own list where its client is used: Qt's would keep a connection of its own for
    // the rest of the run (see SoundSystem.h). The server records any format from any input.
    if (pulse::api()) {
        QList<pulse::Source> sources;
        pulse::listSources(&sources);
        QList<SoundInDevice> out;
        for (const pulse::Source &s : sources)
            out.append({QString::fromUtf8(s.name), s.description});
        return out;
    }
    const QAudioFormat f = qtFormat(format);
    const QAudioDevice preferred = QMediaDevices::defaultAudioInput();
    QList<SoundInDevice> out;
    for (const QAudioDevice &d : QMediaDevices::audioInputs()) {
        if (!d.isFormatSupported(f))
            continue;
        const SoundInDevice one{QString::fromUtf8(d.id()), d.description()};
        if (d == preferred)
            out.prepend(one);
        else
            out.append(one);
    }
    return out;
}

}  // namespace

SoundIn::SoundIn(QObject *parent) : QObject(parent) { }

SoundIn::~SoundIn() { close(); }

void SoundIn::setSourceFactory(SoundSourceFactory factory)
{
    std::lock_guard lock(g_factoryMutex);
    g_factory = std::move(factory);
}

void SoundIn::setDeviceLister(SoundInDeviceLister lister)
{
    std::lock_guard lock(g_factoryMutex);
    g_lister = std::move(lister);
}

QList<SoundInDevice> SoundIn::devices(const SoundInFormat &format)
{
    SoundInDeviceLister lister;
    {
        std::lock_guard lock(g_factoryMutex);
        lister = g_lister;
    }
    return lister ? lister(format) : machineDevices(format);
}

std::unique_ptr<SoundSource> SoundIn::makeSource()
{
    std::lock_guard lock(g_factoryMutex);
    if (g_factory)
        return g_factory();
    if (pulse::api())
        return std::make_unique<PulseSoundSource>();
    return std::make_unique<QtSoundSource>();
}

bool SoundIn::openSource(QString *why)
{
    auto source = makeSource();
    source->setDevice(m_openDevice);
    // The source may outlive nothing of ours: it delivers through a pointer to this capture only while
    // it is this capture's source.
    SoundSource *mine = source.get();
    source->setLostHandler([this, mine](const QString &text) {
        if (m_source.get() == mine)
            sourceLost(text);
    });
    if (!source->open(
            m_format, [this](const QByteArray &bytes) { take(bytes); }, why))
        return false;
    m_source = std::move(source);
    return true;
}

bool SoundIn::open(const SoundInFormat &format, int blockBytes)
{
    if (m_open) {
        if (format.sampleRate == m_format.sampleRate && format.bits == m_format.bits && blockBytes == m_blockBytes)
            return true;
        close();
    }
    if (format.sampleRate <= 0 || (format.bits != 8 && format.bits != 16) || blockBytes <= 0) {
        m_error =
            QStringLiteral("Sound format %1 Hz %2-bit cannot be recorded").arg(format.sampleRate).arg(format.bits);
        return false;
    }
    m_format = format;
    m_blockBytes = blockBytes;
    m_openDevice = m_device;
    QString why;
    if (!openSource(&why)) {
        m_error = why.isEmpty() ? QStringLiteral("The sound input could not be opened") : why;
        return false;
    }
    m_open = true;
    ++m_generation;
    m_reopens = 0;
    m_triedAtMs = monotonicMs() - kReopenMs;
    m_pending.clear();
    m_delivered = m_emitted = m_blockFrame = 0;
    m_deliveredAtMs = -1;
    m_error.clear();
    return true;
}

void SoundIn::close()
{
    if (!m_open)
        return;
    m_open = false;
    ++m_generation;  // no reopen after this
    auto source = std::move(m_source);
    auto failed = std::move(m_failed);
    if (source)
        source->close();
    if (failed)
        failed->close();
    m_pending.clear();
    if (m_gone) {
        // Closed while gone: nothing came back, and a later loss is told again once none is gone.
        m_gone = false;
        std::lock_guard lock(g_goneMutex);
        if (--g_gone == 0)
            g_goneTold = false;
    }
}

void SoundIn::sourceLost(const QString &why)
{
    // Inside the source's own call: it is closed by the reopen, which runs from the event loop.
    m_failed = std::move(m_source);
    m_error = why;
    const quint64 generation = m_generation;
    const qint64 wait = std::max<qint64>(0, m_triedAtMs + kReopenMs - monotonicMs());
    runAfter(this, int(wait), [this, generation] { reopen(generation); });
}

void SoundIn::reopen(quint64 generation)
{
    if (generation != m_generation || !m_open || m_source)
        return;
    if (auto failed = std::move(m_failed))
        failed->close();
    m_triedAtMs = monotonicMs();
    QString why;
    if (openSource(&why)) {
        ++m_reopens;
        m_error.clear();
        if (m_deliveredAtMs >= 0) {
            // The frames go on at the clock's pace: those missed while the device was gone count
            // as passed (none delivered), and a part-filled block from before it went is dropped,
            // so that the frame of a moment stays the one captured then.
            const qint64 now = monotonicMs();
            m_delivered = m_emitted = std::max(m_emitted, frameAtMs(now));
            m_deliveredAtMs = now;
        }
        m_pending.clear();
        setGone(false);
        emit reopened();
        return;
    }
    m_error = why.isEmpty() ? QStringLiteral("The sound input could not be opened") : why;
    setGone(true);
    runAfter(this, kReopenMs, [this, generation] { reopen(generation); });
}

void SoundIn::setGone(bool gone)
{
    if (gone == m_gone)
        return;
    m_gone = gone;
    QString text;
    {
        std::lock_guard lock(g_goneMutex);
        if (gone) {
            ++g_gone;
            if (!std::exchange(g_goneTold, true))
                text = QStringLiteral("No sound input: the sound input failed and cannot be opened again (%1); it is "
                                      "tried again")
                           .arg(m_error);
        } else if (--g_gone == 0 && std::exchange(g_goneTold, false)) {
            text = QStringLiteral("Sound is back: the sound input records again");
        }
    }
    if (!text.isEmpty())
        sound::report(text);
}

void SoundIn::take(const QByteArray &bytes)
{
    if (!m_source)
        return;
    m_pending.append(bytes);
    m_delivered += bytes.size() / m_format.bytesPerSample();
    // The last frame delivered was captured when the device handed it over, which is earlier than
    // now when the bytes waited for this thread (a loaded machine): a moment's frame is counted
    // from there, or a press would be placed that much early in the sound.
    m_deliveredAtMs = monotonicMs() - m_source->deliveryAgeMs();
    while (m_source && m_pending.size() >= m_blockBytes) {
        const QByteArray one = m_pending.left(m_blockBytes);
        m_pending.remove(0, m_blockBytes);
        m_blockFrame = m_emitted;
        m_emitted += one.size() / m_format.bytesPerSample();
        emit block(one);
    }
}

qint64 SoundIn::frameAtMs(qint64 ms) const
{
    if (m_deliveredAtMs < 0)
        return -1;
    const qint64 frames = (ms - m_deliveredAtMs) * m_format.sampleRate / 1000;
    return std::max<qint64>(0, m_delivered + frames);
}

SoundSourceFactory FedSoundSource::factory(std::shared_ptr<Record> record)
{
    return [record] { return std::make_unique<FedSoundSource>(record); };
}

SoundInDeviceLister FedSoundSource::lister(std::shared_ptr<Record> record)
{
    return [record](const SoundInFormat &format) {
        record->listedFor.append(format);
        return record->devices;
    };
}

bool FedSoundSource::open(const SoundInFormat &format, std::function<void(const QByteArray &)> deliver, QString *why)
{
    m_record->device = device();
    ++m_record->tries;
    if (m_record->failOpen) {
        *why = QStringLiteral("No sound input device (test)");
        return false;
    }
    ++m_record->opens;
    m_record->openedAtMs = monotonicMs();
    m_record->format = format;
    m_record->deliver = [this, deliver = std::move(deliver)](const QByteArray &bytes) {
        setDeliveryAgeMs(m_record->ageMs);
        deliver(bytes);  // may close this source: nothing of it after
    };
    m_record->lost = [this](const QString &why) { lose(why); };
    m_open = true;
    return true;
}

void FedSoundSource::close()
{
    if (!m_open)
        return;
    m_open = false;
    ++m_record->closes;
    m_record->deliver = nullptr;
    m_record->lost = nullptr;
}

bool FedSoundSource::Record::lose(const QString &why)
{
    if (!lost)
        return false;
    auto l = lost;  // the loss may close the source
    l(why);
    return true;
}

bool FedSoundSource::Record::feed(const QByteArray &bytes)
{
    if (!deliver)
        return false;
    if (monotonicMs() - openedAtMs < lateStartMs)
        return true;   // not started yet: lost
    auto d = deliver;  // the delivery may close the source
    d(bytes);
    return true;
}

bool FedSoundSource::Record::feedSamples(const QVector<qint16> &samples)
{
    QByteArray bytes;
    if (format.bits == 8) {
        bytes.resize(samples.size());
        for (qsizetype i = 0; i < samples.size(); ++i)
            bytes[i] = char(quint8((samples[i] >> 8) + 128));
    } else {
        bytes = QByteArray(reinterpret_cast<const char *>(samples.constData()), samples.size() * 2);
    }
    return feed(bytes);
}

}  // namespace pelorin
