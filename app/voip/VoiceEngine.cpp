#include "voip/VoiceEngine.h"

#include "platform/Pump.h"
#include "platform/SoundOut.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pelorin::voip {

namespace {

SoundOut &output() { return SoundOut::shared(clVoice::outputFormat()); }

int roundHalfEven(double v) { return int(std::nearbyint(v)); }

// Scales 16-bit samples by a percentage.
void applyGain(QByteArray &pcm, int percent)
{
    if (percent >= 100)
        return;
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2) {
        const int s = qFromLittleEndian<qint16>(pcm.constData() + i);
        qToLittleEndian<qint16>(qint16(s * percent / 100), pcm.data() + i);
    }
}

}  // namespace

clVoice::clVoice(QObject *parent) : QObject(parent) { connect(&m_in, &SoundIn::block, this, &clVoice::captured); }

clVoice::~clVoice()
{
    const QSignalBlocker quiet(this);
    RecordStop();
    PlayStop();
}

int clVoice::levelOf(const QByteArray &pcm)
{
    int peak = 0;
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2)
        peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(pcm.constData() + i))));
    return std::min(100, roundHalfEven(peak * 100.0 / 32768.0));
}

void clVoice::RecordStart()
{
    m_encoder.reset();
    if (!m_encoder.isValid() || !m_in.open(SoundInFormat{kSampleRate, 16}, CaptureBytes)) {
        const QString why = m_encoder.isValid() ? m_in.lastError() : QStringLiteral("The GSM coder could not be made");
        RecordStop();
        emit RecError(why);
        return;
    }
    RecordVolume(0, 0);
}

void clVoice::RecordStop()
{
    m_in.close();
    emit Volume(1, -1);
    emit SoundLevel(1, 0);
}

void clVoice::PlayStart()
{
    if (!m_playOpen) {
        m_decoder.reset();
        if (!m_decoder.isValid() || !output().open()) {
            const QString why =
                m_decoder.isValid() ? output().lastError() : QStringLiteral("The GSM decoder could not be made");
            PlayStop();
            emit PlayError(why);
            return;
        }
        m_playOpen = true;
        m_bufferFreeAt.fill(0);
        m_playedUntil = 0;
    }
    m_playQueue.clear();
    PlayVolume(0, 0);
}

void clVoice::PlayStop()
{
    if (m_playOpen) {
        m_playOpen = false;
        output().close();
    }
    m_playQueue.clear();
    emit Volume(0, -1);
    emit SoundLevel(0, 0);
}

void clVoice::PlayVolume(int mOP, int VolPercent) { MixerVolume(mOP, 0, VolPercent); }

void clVoice::RecordVolume(int mOP, int VolPercent) { MixerVolume(mOP, 1, VolPercent); }

void clVoice::MixerVolume(int mOP, int mState, int VolPercent)
{
    const bool open = mState == 0 ? m_playOpen : m_in.isOpen();
    int &volume = mState == 0 ? m_playVolume : m_recVolume;
    if (mOP != 0) {
        if (open)
            volume = std::clamp(VolPercent, 0, 100);
        MixerVolume(0, mState, 0);
        return;
    }
    // A closed side reports what it was given, as a device without a mixer would.
    emit Volume(mState == 0 ? 0 : 1, open ? volume : VolPercent);
}

void clVoice::captured(const QByteArray &block)
{
    QByteArray pcm = block;
    applyGain(pcm, m_recVolume);
    const QByteArray chunk = m_encoder.encode(pcm);
    if (chunk.size() != ChunkBytes)
        return;
    // The level comes first, so that the owner's gate decides on the chunk by its own level.
    emit SoundLevel(1, levelOf(pcm));
    emit CompressedDataReady(chunk);
}

void clVoice::PlayData(const QByteArray &bytes)
{
    if (!m_playOpen)
        return;
    // The queue starts on a unit's first byte. Of the whole units that the queue and the new bytes
    // make, at most those that fit ahead are kept: the older ones go before anything is copied.
    const qsizetype total = m_playQueue.size() + bytes.size();
    const qsizetype kept = qsizetype(kPlayBuffers) * ChunkBytes + total % ChunkBytes;
    if (total > kept) {
        const qsizetype drop = total - kept;  // whole units
        m_droppedUnits += quint64(drop / ChunkBytes);
        if (drop >= m_playQueue.size()) {
            m_playQueue = bytes.mid(drop - m_playQueue.size());
        } else {
            m_playQueue.remove(0, drop);
            m_playQueue.append(bytes);
        }
    } else {
        m_playQueue.append(bytes);
    }
    convertPlayback();
}

void clVoice::convertPlayback()
{
    const qsizetype whole = m_playQueue.size() / ChunkBytes;
    if (whole == 0)
        return;
    // What still plays and what is written now stay within kMaxAheadMs behind the cushion: the newest
    // units are heard.
    const qint64 ahead = std::max<qint64>(0, m_playedUntil - monotonicMs());
    const qsizetype room = std::max<qsizetype>(0, (kMaxAheadMs + kCushionMs - ahead) / kUnitMs);
    if (room < whole) {
        const qsizetype older = (whole - std::max<qsizetype>(room, 1)) * ChunkBytes;
        m_droppedUnits += quint64(older / ChunkBytes);
        m_playQueue.remove(0, older);
    }
    const qsizetype n = m_playQueue.size() / ChunkBytes * ChunkBytes;
    const QByteArray pcm = m_decoder.decode(m_playQueue.left(n));
    m_playQueue.remove(0, n);
    if (pcm.isEmpty() || !WritePlayBuffer(pcm))
        return;
    emit SoundLevel(0, levelOf(pcm));
    emit PlayTime(roundHalfEven(pcm.size() * 1000.0 / kPcmBytesPerSecond));
}

bool clVoice::WritePlayBuffer(const QByteArray &pcm)
{
    const qint64 now = monotonicMs();
    auto free = std::find_if(m_bufferFreeAt.begin(), m_bufferFreeAt.end(), [now](qint64 t) { return t <= now; });
    if (free == m_bufferFreeAt.end())
        return false;
    QByteArray out = pcm;
    applyGain(out, m_playVolume);
    const auto *samples = reinterpret_cast<const qint16 *>(out.constData());
    const qint64 lengthMs = qint64(pcm.size()) * 1000 / kPcmBytesPerSecond;
    // Run dry: a talk starts (the first unit, or one after a pause) or a unit of a talk came late.
    const bool dry = m_playedUntil <= now;
    qint64 cushionMs = 0;
    if (dry)
        cushionMs = dryCushionMs(m_playedUntil == 0 ? -1 : now - m_playedUntil, lengthMs);
    const bool played = dry ? output().playAt(QVector<qint16>(samples, samples + out.size() / 2),
                                              output().nextFrame() + cushionMs * kSampleRate / 1000)
                            : output().play(samples, out.size() / 2);
    if (!played)
        return false;
    // Audio behind the cushion is heard the cushion later: the next unit is in time until then, and
    // queues straight behind this one instead of starting a hole of its own.
    const qint64 start = dry ? now + cushionMs : m_playedUntil;
    m_playedUntil = start + lengthMs;
    *free = m_playedUntil;
    return true;
}

qint64 clVoice::dryCushionMs(qint64 dryForMs, qint64 lengthMs)
{
    // A talk that starts gets the cushion, a unit of a talk that came late none: its hole is no
    // longer than it was late. Audio that came together beyond one unit (the backlog of a stall
    // upstream: the peer's capture, the network, this window thread) is a cushion of its own.
    const bool starts = dryForMs < 0 || dryForMs >= kLateInTalkMs;
    return std::max<qint64>(0, (starts ? kCushionMs : 0) - (lengthMs - kUnitMs));
}

}  // namespace pelorin::voip
