#include "platform/SoundIn.h"

#include "platform/Pump.h"
#include "platform/SoundSystem.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QCoreApplication>
#include <QDateTime>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>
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

// A record stream of the sound server's simple client, opened, read in blocks of kServerBlockMs and
// freed by a thread of its own; the stream's news (opened, a block, lost) are handed to the window
// thread (the thread that opened the source) as they come. A stream the server cannot give, or a
// read it refuses (it went away), ends the thread and tells the capture that the device is lost;
// SoundIn then opens a new one. So does a stream that brings nothing while the program runs (see
// serverSoundSource in SoundIn.h).
class PulseSoundSource : public SoundSource {
public:
    explicit PulseSoundSource(const pulse::Api *api) : m_api(api) { }
    ~PulseSoundSource() override { close(); }

    bool open(const SoundInFormat &format, std::function<void(const QByteArray &)> deliver, QString *) override
    {
        auto state = std::make_shared<State>();
        state->api = m_api;
        state->blockBytes = quint32(std::max(1, format.sampleRate * kServerBlockMs / 1000) * format.bytesPerSample());
        state->spec = {format.bits == 8 ? pulse::kU8 : pulse::kS16le, quint32(format.sampleRate), 1};
        state->device = device();
        state->clientName = pulse::clientName();
        // The frames of a block are as old as its read, not its turn on this thread.
        state->deliver = [this, deliver = std::move(deliver)](const QByteArray &block, qint64 readAtMs) {
            setDeliveryAgeMs(steadyMs() - readAtMs);
            deliver(block);  // may close this source: nothing of it after
        };
        state->opened = [this] {
            m_watch.sinceMs = 0;
            m_watch.reads = 0;
            opened();  // may close this source
        };
        state->lost = [this](const QString &text) { lose(text); };
        m_context = new QObject;  // on this thread: what the thread hands over runs here
        state->context = m_context;
        m_state = state;
        beginOpening();
        m_watch = {};
        m_watch.tickMs = monotonicMs();
        scheduleWatch();
        // The thread owns the stream; it holds the state, so a thread stuck in a server that hangs
        // is left behind on close without harm (the process waits for it before it ends, a while
        // at most: sound::ThreadMark).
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
        {
            // A read that waits on a stream that brings nothing ends now, and the thread frees the
            // stream: one given up is closed on the server, not left open in its read for good.
            std::lock_guard lock(m_state->streamMutex);
            if (m_state->stream && m_state->api->interrupt)
                m_state->api->interrupt(m_state->stream);
        }
        // What was handed over and not taken yet goes with the context, and so does the watch. The
        // thread ends on its own once the server lets go of it (a read ends within a block, or at
        // the interrupt).
        delete m_context;
        m_context = nullptr;
        m_state.reset();
    }

private:
    struct State {
        const pulse::Api *api = nullptr;
        quint32 blockBytes = 0;
        pulse::SampleSpec spec{};
        QString device;
        QByteArray clientName;
        std::atomic<bool> stop{false};
        std::atomic<quint64> reads{0};  // reads that came back
        // The thread's stream while it reads it, for an interrupt from close(), under streamMutex.
        std::mutex streamMutex;
        pulse::Simple *stream = nullptr;
        // Where the thread hands over (null once closed), under postMutex.
        std::mutex postMutex;
        QObject *context = nullptr;
        // Run on the context's thread only, while not stopped.
        std::function<void(const QByteArray &, qint64 readAtMs)> deliver;
        std::function<void()> opened;
        std::function<void(const QString &)> lost;
    };

    // What the watch saw, on the window thread: the time it counted since the stream last brought
    // something (or opened), the reads it had seen then, and when it last ticked.
    struct Watch {
        qint64 sinceMs = 0;
        quint64 reads = 0;
        qint64 tickMs = 0;
        // The time the program did not run since the stream last brought something: the stream
        // then has as long as a new one to bring what the server kept for it.
        qint64 stoppedMs = 0;
        // The sound of that time the stream has not brought yet (its reads of kServerBlockMs each).
        qint64 backlogMs = 0;
    };

    void scheduleWatch()
    {
        runAfter(m_context, kStallTickMs, [this] { watchTick(); });
    }

    void watchTick()
    {
        // The time since the last tick counts only as far as a tick can come late on a busy
        // machine: past that, the program did not run, and the stream has not had its turn to
        // bring what the server kept for it meanwhile.
        const qint64 now = monotonicMs();
        const qint64 gap = now - m_watch.tickMs;
        const qint64 counted = std::clamp<qint64>(gap, 0, kStallTickCountedMs);
        m_watch.tickMs = now;
        if (opening())
            return scheduleWatch();  // the server has not given the stream yet: nothing to judge
        // A tick this late says the program did not run: noted first, whatever came meanwhile.
        if (gap > kStallTickCountedMs) {
            m_watch.stoppedMs += gap - kStallTickMs;
            m_watch.backlogMs += gap - kStallTickMs;
        }
        const quint64 reads = m_state->reads.load();
        if (reads != m_watch.reads) {
            // The stop is forgotten only once the stream has brought as much sound as the program
            // did not run: the server hands over what it kept first, so that all of it has been
            // read by then. A read or two of it says nothing of the rest.
            m_watch.backlogMs -= qint64(reads - m_watch.reads) * kServerBlockMs;
            m_watch.reads = reads;
            m_watch.sinceMs = 0;
            if (m_watch.backlogMs <= 0) {
                m_watch.backlogMs = 0;
                m_watch.stoppedMs = 0;
            }
            return scheduleWatch();
        }
        m_watch.sinceMs += counted;
        // A stream that has not delivered yet, or has not since the program ran again, may take
        // longer than a stall: the server may be slow to begin one, and one that held what came while
        // the program did not run hands it over once the stream's thread has its turn, which on a
        // busy machine may be a while after the window thread's.
        const bool slow = reads == 0 || m_watch.stoppedMs > 0;
        const int boundMs = slow ? kFirstSoundMs : kStallMs;
        if (m_watch.sinceMs < boundMs)
            return scheduleWatch();
        const QString sent = QStringLiteral("the sound server sent nothing for %1 s").arg(boundMs / 1000.0);
        if (reads == 0)
            lose(QStringLiteral("the sound server began no sound for %1 s").arg(boundMs / 1000.0));
        else if (m_watch.stoppedMs > 0)
            lose(QStringLiteral("this program did not run for %1 s; after it ran again, %2")
                     .arg(m_watch.stoppedMs / 1000.0, 0, 'f', 1)
                     .arg(sent));
        else
            lose(sent);
    }

    static void post(State &s, std::function<void()> step)
    {
        std::lock_guard lock(s.postMutex);
        if (s.context)
            QMetaObject::invokeMethod(s.context, std::move(step), Qt::QueuedConnection);
    }

    static void capture(const std::shared_ptr<State> &s)
    {
        // The server hands over what it captured in pieces of one block.
        const pulse::BufferAttr attr{quint32(-1), quint32(-1), quint32(-1), quint32(-1), s->blockBytes};
        const QByteArray source = serverSourceName(s->device);
        int error = 0;
        pulse::Simple *stream = s->api->newStream(nullptr, s->clientName.constData(), pulse::kRecord,
                                                  source.isEmpty() ? nullptr : source.constData(), "Pelorin capture",
                                                  &s->spec, nullptr, &attr, &error);
        if (!stream) {
            const QString why =
                s->device.isEmpty()
                    ? QStringLiteral("No sound input: the sound server cannot be reached (%1)")
                          .arg(pulse::errorText(error))
                    : QStringLiteral("The sound device %1 cannot record (%2)").arg(s->device, pulse::errorText(error));
            post(*s, [s, why] {
                if (!s->stop.load())
                    s->lost(why);
            });
            return;
        }
        {
            std::lock_guard lock(s->streamMutex);
            s->stream = stream;
        }
        post(*s, [s] {
            if (!s->stop.load())
                s->opened();
        });
        while (!s->stop.load()) {
            QByteArray block(qsizetype(s->blockBytes), Qt::Uninitialized);
            // Blocks until the server has captured a whole block.
            if (s->api->read(stream, block.data(), size_t(block.size()), &error) < 0) {
                const QString why =
                    QStringLiteral("the sound server stopped the capture (%1)").arg(pulse::errorText(error));
                post(*s, [s, why] {
                    if (!s->stop.load())
                        s->lost(why);
                });
                break;
            }
            const qint64 readAtMs = steadyMs();
            s->reads.fetch_add(1);
            post(*s, [s, block, readAtMs] {
                if (!s->stop.load())
                    s->deliver(block, readAtMs);
            });
        }
        {
            std::lock_guard lock(s->streamMutex);
            s->stream = nullptr;
        }
        s->api->free(stream);
    }

    const pulse::Api *m_api;
    std::shared_ptr<State> m_state;
    QObject *m_context = nullptr;  // ours, on the opening thread
    Watch m_watch;
};

std::mutex g_factoryMutex;
SoundSourceFactory g_factory;
SoundInDeviceLister g_lister;

// The captures whose device is gone, for the reports: the user hears once when the first goes and
// once when the last is back.
std::mutex g_goneMutex;
int g_gone = 0;
bool g_goneTold = false;
SoundIn::Loss g_goneLoss;  // the longest loss of the captures back while others are still gone

std::optional<QList<SoundInDevice>> machineDevices(const SoundInFormat &format)
{
    // The server's own list where its client is used: Qt's would keep a connection of its own for
    // the rest of the run (see SoundSystem.h). The server records any format from any input.
    if (pulse::api()) {
        QList<pulse::Source> sources;
        if (!pulse::listSources(&sources))
            return std::nullopt;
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

std::unique_ptr<SoundSource> serverSoundSource(const pulse::Api *api)
{
    return std::make_unique<PulseSoundSource>(api);
}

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

namespace {

std::optional<QList<SoundInDevice>> listed(const SoundInFormat &format)
{
    SoundInDeviceLister lister;
    {
        std::lock_guard lock(g_factoryMutex);
        lister = g_lister;
    }
    return lister ? lister(format) : machineDevices(format);
}

}  // namespace

QList<SoundInDevice> SoundIn::devices(const SoundInFormat &format)
{
    return listed(format).value_or(QList<SoundInDevice>());
}

void SoundIn::listDevices(const SoundInFormat &format, QObject *context, DevicesListed then)
{
    // The answer goes by the application object, which outlives any window; the context is asked
    // for there, on the window thread, where it is deleted.
    QPointer<QObject> guard(context);
    std::thread([mark = sound::ThreadMark(), format, guard, then = std::move(then)]() mutable {
        const std::optional<QList<SoundInDevice>> found = listed(format);
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [guard, then = std::move(then), found] {
                    if (guard)
                        then(found.value_or(QList<SoundInDevice>()), found.has_value());
                },
                Qt::QueuedConnection);
    }).detach();
}

std::unique_ptr<SoundSource> SoundIn::makeSource()
{
    std::lock_guard lock(g_factoryMutex);
    if (g_factory)
        return g_factory();
    if (const pulse::Api *api = pulse::recordApi())
        return serverSoundSource(api);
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
    source->setOpenedHandler([this, mine] {
        if (m_source.get() == mine)
            sourceOpened();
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
    m_reopening = false;
    m_silenceTold = false;
    m_triedAtMs = monotonicMs() - kReopenMs;
    m_pending.clear();
    m_delivered = m_emitted = m_blockFrame = 0;
    // A device that is still being opened has captured nothing yet: the capture's frames count from
    // now at the clock's pace, and those that pass before it runs count as passed (see sourceOpened).
    m_deliveredAtMs = m_source->opening() ? monotonicMs() : -1;
    place(true);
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
        if (--g_gone == 0) {
            g_goneTold = false;
            g_goneLoss = {};
        }
    }
}

void SoundIn::sourceLost(const QString &why)
{
    // Inside the source's own call: it is closed by the reopen, which runs from the event loop.
    const bool opening = m_source->opening();
    m_failed = std::move(m_source);
    m_error = why;
    const quint64 generation = m_generation;
    if (opening) {
        // It could not be opened: as a device that fails to open anew, it is tried every kReopenMs.
        m_error = why.isEmpty() ? QStringLiteral("The sound input could not be opened") : why;
        setGone(true);
        runAfter(this, kReopenMs, [this, generation] { reopen(generation); });
        return;
    }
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
        m_reopening = true;
        if (!m_source->opening())
            sourceOpened();
        return;
    }
    m_error = why.isEmpty() ? QStringLiteral("The sound input could not be opened") : why;
    setGone(true);
    runAfter(this, kReopenMs, [this, generation] { reopen(generation); });
}

void SoundIn::sourceOpened()
{
    if (!std::exchange(m_reopening, false)) {
        // The capture's first device, opened after open() returned: its first frame is this
        // moment's, those before it passed uncaptured.
        if (m_deliveredAtMs >= 0 && m_delivered == 0) {
            const qint64 now = monotonicMs();
            m_delivered = m_emitted = std::max<qint64>(0, frameAtMs(now));
            m_deliveredAtMs = now;
            place(true);
        }
        if (m_gone)
            setGone(false);  // it had failed to open at first
        return;
    }
    ++m_reopens;
    const QString why = m_error;
    m_error.clear();
    Loss loss;
    if (m_deliveredAtMs >= 0) {
        // The frames go on at the clock's pace: those missed while the device was gone count
        // as passed (none delivered), and a part-filled block from before it went is dropped,
        // so that the frame of a moment stays the one captured then. The user hears what was
        // not recorded, from when.
        const qint64 now = monotonicMs();
        const qint64 from = m_emitted;
        m_delivered = m_emitted = std::max(m_emitted, frameAtMs(now));
        loss.ms = (m_emitted - from) * 1000 / m_format.sampleRate;
        if (loss.ms > 0) {
            const QDateTime since = QDateTime::currentDateTime().addMSecs(m_deliveredAtMs - now);
            loss.text = QStringLiteral("%1 s of sound from %2 were not recorded")
                            .arg(loss.ms / 1000.0, 0, 'f', 1)
                            .arg(since.toString(QStringLiteral("HH:mm:ss")));
            loss.why = why;
        }
        m_deliveredAtMs = now;
        place(true);
    }
    m_pending.clear();
    setGone(false, loss);
    emit reopened();
}

void SoundIn::setGone(bool gone) { setGone(gone, Loss()); }

void SoundIn::setGone(bool gone, const Loss &loss)
{
    QString text;
    {
        std::lock_guard lock(g_goneMutex);
        if (gone != m_gone) {
            m_gone = gone;
            if (gone) {
                ++g_gone;
                m_silenceTold = false;  // what is lost from now on is told with the input's return
                if (!std::exchange(g_goneTold, true))
                    text = QStringLiteral("No sound input: the sound input failed and cannot be opened again (%1); "
                                          "it is tried again")
                               .arg(m_error);
            } else {
                --g_gone;
            }
        }
        if (!gone && loss.ms > 0 && g_goneTold) {
            // Told with the return of the last capture that went, the longest loss of them.
            if (loss.ms > g_goneLoss.ms)
                g_goneLoss = loss;
        } else if (!gone && loss.ms > 0 && !std::exchange(m_silenceTold, true)) {
            text = QStringLiteral("Sound input: %1 (%2)").arg(loss.text, loss.why);
        }
        if (!gone && g_gone == 0 && std::exchange(g_goneTold, false)) {
            text = QStringLiteral("Sound is back: the sound input records again");
            if (g_goneLoss.ms > 0)
                text += QStringLiteral("; %1").arg(g_goneLoss.text);
            g_goneLoss = {};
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
    if (!bytes.isEmpty())
        m_silenceTold = false;  // sound came: a silence from now on is a new one
    // The last frame delivered was captured when the device handed it over, which is earlier than
    // now when the bytes waited for this thread (a loaded machine): a moment's frame is counted
    // from there, or a press would be placed that much early in the sound.
    m_deliveredAtMs = monotonicMs() - m_source->deliveryAgeMs();
    place(false);
    while (m_source && m_pending.size() >= m_blockBytes) {
        const QByteArray one = m_pending.left(m_blockBytes);
        m_pending.remove(0, m_blockBytes);
        m_blockFrame = m_emitted;
        m_emitted += one.size() / m_format.bytesPerSample();
        emit block(one);
    }
}

void SoundIn::place(bool fresh)
{
    if (fresh)
        m_placings.clear();
    if (m_deliveredAtMs < 0)
        return;
    const Placing now{m_delivered, m_deliveredAtMs, m_delivered * 1000 - m_deliveredAtMs * m_format.sampleRate};
    while (!m_placings.empty() && m_placings.back().lead <= now.lead)
        m_placings.pop_back();
    m_placings.push_back(now);
    while (m_placings.front().atMs < now.atMs - kPlaceWindowMs)
        m_placings.pop_front();
    // The latest of those about as prompt as the promptest: a sound card's clock drifts from the
    // system's, and the deliveries of a healthy capture come a few ms apart from the ideal.
    const qint64 within = m_placings.front().lead - qint64(kPlaceJitterMs) * m_format.sampleRate;
    m_placed =
        *std::find_if(m_placings.rbegin(), m_placings.rend(), [within](const Placing &p) { return p.lead >= within; });
}

qint64 SoundIn::frameAtMs(qint64 ms) const
{
    if (m_deliveredAtMs < 0 || m_placings.empty())
        return -1;
    return std::max<qint64>(0, m_placed.frames + (ms - m_placed.atMs) * m_format.sampleRate / 1000);
}

SoundSourceFactory FedSoundSource::factory(std::shared_ptr<Record> record)
{
    return [record] { return std::make_unique<FedSoundSource>(record); };
}

SoundInDeviceLister FedSoundSource::lister(std::shared_ptr<Record> record)
{
    return [record](const SoundInFormat &format) -> std::optional<QList<SoundInDevice>> {
        record->listedFor.append(format);
        if (record->unanswered)
            return std::nullopt;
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
    if (m_record->holdOpen) {
        beginOpening();
        m_record->finish = [this] {
            m_record->finish = nullptr;
            opened();  // may close this source
        };
    }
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
    m_record->finish = nullptr;
}

bool FedSoundSource::Record::finishOpen()
{
    if (!finish)
        return false;
    auto f = finish;  // the opening may close the source
    f();
    return true;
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
