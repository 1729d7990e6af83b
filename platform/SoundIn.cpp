#include "platform/SoundIn.h"

#include "platform/Pump.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QVector>

#include <algorithm>
#include <mutex>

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

std::mutex g_factoryMutex;
SoundSourceFactory g_factory;
SoundInDeviceLister g_lister;

QList<SoundInDevice> qtDevices(const SoundInFormat &format)
{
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
    return lister ? lister(format) : qtDevices(format);
}

bool SoundIn::open(const SoundInFormat &format, int blockBytes)
{
    if (m_source) {
        if (format.sampleRate == m_format.sampleRate && format.bits == m_format.bits && blockBytes == m_blockBytes)
            return true;
        close();
    }
    if (format.sampleRate <= 0 || (format.bits != 8 && format.bits != 16) || blockBytes <= 0) {
        m_error =
            QStringLiteral("Sound format %1 Hz %2-bit cannot be recorded").arg(format.sampleRate).arg(format.bits);
        return false;
    }
    std::unique_ptr<SoundSource> source;
    {
        std::lock_guard lock(g_factoryMutex);
        source = g_factory ? g_factory() : std::make_unique<QtSoundSource>();
    }
    source->setDevice(m_device);
    QString why;
    // The source may outlive nothing of ours: it delivers through a pointer to this capture only while
    // it is this capture's source.
    if (!source->open(
            format, [this](const QByteArray &bytes) { take(bytes); }, &why)) {
        m_error = why.isEmpty() ? QStringLiteral("The sound input could not be opened") : why;
        return false;
    }
    m_source = std::move(source);
    m_format = format;
    m_blockBytes = blockBytes;
    m_pending.clear();
    m_delivered = m_emitted = m_blockFrame = 0;
    m_deliveredAtMs = -1;
    m_error.clear();
    return true;
}

void SoundIn::close()
{
    if (!m_source)
        return;
    auto source = std::move(m_source);
    source->close();
    m_pending.clear();
}

void SoundIn::take(const QByteArray &bytes)
{
    if (!m_source)
        return;
    m_pending.append(bytes);
    m_delivered += bytes.size() / m_format.bytesPerSample();
    m_deliveredAtMs = monotonicMs();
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
    if (m_record->failOpen) {
        *why = QStringLiteral("No sound input device (test)");
        return false;
    }
    ++m_record->opens;
    m_record->openedAtMs = monotonicMs();
    m_record->format = format;
    m_record->deliver = std::move(deliver);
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
