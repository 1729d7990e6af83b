/*
 * Converts between PCM wave files and 16-bit samples. wave::read() loads a whole file and walks
 * its chunks, wave::write() puts a fixed 44-byte header before the samples, and WaveWriter adds
 * samples to a file that stays open. The writer uses read() and write() to decide how an existing
 * file can be continued. Its header lags behind the samples until flush() rewrites it from the
 * running byte count.
 */
#include "platform/WaveFile.h"

#include <QtEndian>

namespace pelorin {

namespace {

void fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
}

quint32 u32(const char *p) { return qFromLittleEndian<quint32>(p); }
quint16 u16(const char *p) { return qFromLittleEndian<quint16>(p); }

}  // namespace

namespace wave {

// For 1000 data bytes of mono at 22050 Hz the RIFF size is 1036, the byte rate 44100 and the frame
// size 2.
QByteArray header(int sampleRate, int channels, quint32 dataBytes)
{
    QByteArray h(44, '\0');
    char *p = h.data();
    auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, p + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, p + at); };
    memcpy(p, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
    put32(4, 36 + dataBytes);
    memcpy(p + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, quint16(channels));
    put32(24, quint32(sampleRate));
    put32(28, quint32(sampleRate * channels * 2));
    put16(32, quint16(channels * 2));
    put16(34, 16);
    memcpy(p + 36, "data", 4);
    put32(40, dataBytes);
    return h;
}

// The format fields of *data are filled as soon as the format chunk is met, so they may have
// changed even when a later step returns false.
bool read(const QString &path, WaveData *data, QString *why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        fail(why, QStringLiteral("%1 cannot be opened").arg(path));
        return false;
    }
    const QByteArray all = f.readAll();
    if (all.size() < 12 || !all.startsWith("RIFF") || all.mid(8, 4) != "WAVE") {
        fail(why, QStringLiteral("%1 is not a wave file").arg(path));
        return false;
    }
    bool haveFormat = false;
    int format = 0;
    qsizetype at = 12;
    // A chunk needs 8 bytes for its id and size; a shorter remainder ends the walk.
    while (at + 8 <= all.size()) {
        const QByteArray id = all.mid(at, 4);
        const quint32 size = u32(all.constData() + at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt ") {
            if (size < 16 || body + qsizetype(size) > all.size()) {
                // "Too short" is kept for a chunk that declares under 16 bytes although 16 are
                // there, such as a size of 14 in the middle of a file; otherwise the file itself
                // ends early.
                fail(why, body + 16 > all.size() || size >= 16
                              ? QStringLiteral("%1 is cut short in its format").arg(path)
                              : QStringLiteral("%1 has a format of %2 bytes, too short").arg(path).arg(size));
                return false;
            }
            format = u16(all.constData() + body);
            data->channels = u16(all.constData() + body + 2);
            data->sampleRate = int(u32(all.constData() + body + 4));
            data->bits = u16(all.constData() + body + 14);
            haveFormat = true;
        } else if (id == "data") {
            // The format chunk has to come before the samples, because their width is taken from
            // it.
            if (!haveFormat || format != 1 || (data->bits != 8 && data->bits != 16) || data->channels < 1 ||
                data->sampleRate <= 0) {
                fail(why, QStringLiteral("%1 is not 8- or 16-bit PCM").arg(path));
                return false;
            }
            // A header that claims more than the file holds (a recording cut off) gives what is there.
            const qsizetype bytes = std::min<qsizetype>(size, all.size() - body);
            const char *s = all.constData() + body;
            data->samples.clear();
            if (data->bits == 16) {
                // An odd last byte is dropped: 5 bytes give 2 samples.
                data->samples.resize(bytes / 2);
                for (qsizetype i = 0; i < data->samples.size(); ++i)
                    data->samples[i] = qint16(u16(s + 2 * i));
            } else {
                data->samples.resize(bytes);
                // 8-bit samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0
                // and 255 becomes 32512.
                for (qsizetype i = 0; i < bytes; ++i)
                    data->samples[i] = qint16((int(quint8(s[i])) - 128) * 256);
            }
            return true;
        }
        // Chunks are padded to an even length, so a 5-byte chunk is passed by moving on 6 bytes.
        at = body + size + (size & 1);
    }
    fail(why, QStringLiteral("%1 holds no samples").arg(path));
    return false;
}

bool write(const QString &path, const QVector<qint16> &samples, int sampleRate, int channels, QString *why)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(why, QStringLiteral("%1 cannot be written").arg(path));
        return false;
    }
    QByteArray bytes = header(sampleRate, channels, quint32(samples.size() * 2));
    for (qint16 s : samples) {
        char b[2];
        qToLittleEndian<qint16>(s, b);
        bytes.append(b, 2);
    }
    // QFile buffers its writes, so a full disk may show only at the flush.
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        fail(why, QStringLiteral("%1 could not be written whole").arg(path));
        return false;
    }
    return true;
}

}  // namespace wave

bool WaveWriter::open(const QString &path, bool append, int sampleRate, QString *why)
{
    close();
    m_rate = sampleRate;
    m_dataBytes = 0;
    m_file.setFileName(path);
    if (append && m_file.exists()) {
        WaveData old;
        // Only a plain 44-byte-header file of our own format is continued in place.
        if (wave::read(path, &old) && old.bits == 16 && old.channels == 1 && old.sampleRate == sampleRate &&
            m_file.size() == 44 + old.samples.size() * 2 && m_file.open(QIODevice::ReadWrite)) {
            // The size test above rules out further chunks and samples the header does not count:
            // 1000 samples must make exactly 2044 bytes. New samples can then go straight to the
            // end.
            m_dataBytes = quint32(old.samples.size() * 2);
            m_file.seek(44 + m_dataBytes);
            return true;
        }
        if (wave::read(path, &old) && old.channels == 1 && old.sampleRate == sampleRate) {
            // Another layout of the same sound: rewrite it in ours, then continue.
            if (!wave::write(path, old.samples, sampleRate) || !m_file.open(QIODevice::ReadWrite)) {
                fail(why, QStringLiteral("%1 cannot be written").arg(path));
                return false;
            }
            // Only the samples that read() returned are in the rewritten file; anything past the
            // size its header gave is gone.
            m_dataBytes = quint32(old.samples.size() * 2);
            m_file.seek(44 + m_dataBytes);
            return true;
        }
    }
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        m_file.write(wave::header(sampleRate, 1, 0)) != 44) {
        m_file.close();
        fail(why, QStringLiteral("%1 cannot be written").arg(path));
        return false;
    }
    return true;
}

// Samples count towards the header only after they were written whole; the header on disk stays as
// it was until flush().
bool WaveWriter::write(const qint16 *samples, qsizetype count)
{
    if (!m_file.isOpen())
        return false;
    QByteArray bytes(count * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i)
        qToLittleEndian<qint16>(samples[i], bytes.data() + 2 * i);
    if (m_file.write(bytes) != bytes.size())
        return false;
    m_dataBytes += quint32(bytes.size());
    return true;
}

// The header lies at the start, so the write position is saved and restored; otherwise the next
// samples would land at byte 44, over the first ones.
bool WaveWriter::flush()
{
    if (!m_file.isOpen())
        return false;
    const qint64 end = m_file.pos();
    const bool ok = m_file.seek(0) && m_file.write(wave::header(m_rate, 1, m_dataBytes)) == 44 && m_file.seek(end) &&
                    m_file.flush();
    return ok;
}

// Does nothing on a closed file, so open() and the destructor can both call it freely.
void WaveWriter::close()
{
    if (!m_file.isOpen())
        return;
    flush();
    m_file.close();
}

}  // namespace pelorin
