// Wave files: RIFF, PCM. Recordings are written 16-bit mono at 22 050 Hz; reading takes 8- or
// 16-bit PCM of any rate and channel count and gives 16-bit samples (channels interleaved).
#pragma once

#include <QFile>
#include <QString>
#include <QVector>

namespace pelorin {

inline constexpr int kWaveRate = 22050;

struct WaveData {
    int sampleRate = kWaveRate;
    int channels = 1;
    int bits = 16;
    QVector<qint16> samples;  // 8-bit files are widened: (byte - 128) << 8
    qint64 lengthMs() const
    {
        return sampleRate > 0 && channels > 0 ? samples.size() * 1000 / channels / sampleRate : 0;
    }
};

namespace wave {

// Reads a PCM wave file; false with the reason in *why (missing, not RIFF/WAVE, not PCM, cut short).
bool read(const QString &path, WaveData *data, QString *why = nullptr);
// Writes 16-bit PCM; false with the reason when the file cannot be written whole.
bool write(const QString &path, const QVector<qint16> &samples, int sampleRate = kWaveRate, int channels = 1,
           QString *why = nullptr);
// The 44-byte header of a 16-bit PCM file with `dataBytes` of samples.
QByteArray header(int sampleRate, int channels, quint32 dataBytes);

}  // namespace wave

// A 16-bit mono file written as samples come. open() with `append` continues an existing file of
// the same format (a new or unreadable one is started afresh); the header is brought up to date on
// every flush and on close, so a file cut off by a crash still holds what was flushed.
class WaveWriter {
public:
    ~WaveWriter() { close(); }
    bool open(const QString &path, bool append, int sampleRate = kWaveRate, QString *why = nullptr);
    bool isOpen() const { return m_file.isOpen(); }
    bool write(const qint16 *samples, qsizetype count);
    bool write(const QVector<qint16> &samples) { return write(samples.constData(), samples.size()); }
    bool flush();
    void close();
    qint64 samplesWritten() const { return m_dataBytes / 2; }
    int sampleRate() const { return m_rate; }
    QString path() const { return m_file.fileName(); }

private:
    QFile m_file;
    int m_rate = kWaveRate;
    quint32 m_dataBytes = 0;
};

}  // namespace pelorin
