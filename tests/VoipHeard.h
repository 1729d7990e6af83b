// A voice call in real time on a sound server, heard as a listener would: a steady tone goes into
// station A's input (played into the server's "pelorin_null" sink, whose monitor is the default
// input), A's engine codes it and sends it over TCP on 127.0.0.1 to station B's engine, which plays it
// on the default output, moved to a null sink of its own ("pelorin_voip_b") and recorded from its
// monitor. Optionally beside processes of its own that spin, as on a busy machine. Shared by the
// VoIP sound-server test and voip_bench --heard.
//
// The server must be one of the run's own (scripts/sound-server.sh): its default output is changed
// while the call runs.
#pragma once

#include "platform/GsmCodec.h"
#include "platform/Pump.h"
#include "platform/SoundOut.h"
#include "platform/SoundSystem.h"
#include "tests/SoundServer.h"
#include "tests/Spinners.h"
#include "voip/VoiceEngine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <csignal>
#include <unistd.h>

namespace pelorin::test {

// A quiet run inside a heard tone, in ms, and where it starts: the tone (from 0) and ms into it.
struct Hole {
    int tone = 0;
    double atMs = 0;
    double ms = 0;
};

// The runs of `minFrames` or more below `threshold` between the first and the last loud sample of
// each stretch of sound of `s` (stretches apart by more than `pauseFrames` are separate tones).
inline std::vector<Hole> holesIn(const QVector<qint16> &s, int rate, qint64 minFrames, qint64 pauseFrames,
                                 int threshold = 400)
{
    std::vector<Hole> holes;
    int index = 0;
    for (const Stretch &tone : stretchesOf(s, threshold, pauseFrames)) {
        qint64 quiet = 0;
        for (qint64 i = tone.first; i <= tone.last; ++i) {
            if (std::abs(int(s[i])) < threshold) {
                ++quiet;
                continue;
            }
            if (quiet >= minFrames)
                holes.push_back({index, (i - quiet - tone.first) * 1000.0 / rate, quiet * 1000.0 / rate});
            quiet = 0;
        }
        ++index;
    }
    return holes;
}

inline double longestMs(const std::vector<Hole> &holes)
{
    double most = 0;
    for (const Hole &h : holes)
        most = std::max(most, h.ms);
    return most;
}

inline QString holesText(const std::vector<Hole> &holes)
{
    QStringList parts;
    for (const Hole &h : holes)
        parts << QStringLiteral("%1 ms (tone %2 at %3 ms)").arg(h.ms, 0, 'f', 0).arg(h.tone + 1).arg(h.atMs, 0, 'f', 0);
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
}

struct HeardCall {
    QString failure;  // why the call could not be run; empty when it ran
    QVector<qint16> heardB;  // B's output, recorded from its sink's monitor (8000 Hz)
    QByteArray sentPcm;      // what A sent, decoded (8000 Hz 16-bit): A's input as the wire has it
    // The holes of B's output that what A sent does not have (the coder leaves a short one where a
    // tone ends), and those of what A sent.
    std::vector<Hole> holesB, holesA;
    int tonesB = 0, tonesA = 0;  // the stretches of tone heard on either side
    int units = 0, dryUnits = 0;  // units B played, and those that came to a dry output
    quint64 droppedUnits = 0;
    double lateMostMs = 0;  // the latest unit behind the first one's pace at B
    double sentLateMostMs = 0;  // the latest chunk behind the first one's pace as A sent it
    Load loadBefore, loadAfter;
    int runnableMost = 0;
};

// The tone: `tones` of `toneMs` at `hz`, `pauseMs` apart, played into the sink `sink`.
class ToneIntoSink {
public:
    ToneIntoSink(QByteArray sink, int tones, int toneMs, int pauseMs, double hz)
        : m_sink(std::move(sink)), m_tones(tones), m_toneMs(toneMs), m_pauseMs(pauseMs), m_hz(hz)
    { }
    ~ToneIntoSink() { join(); }
    bool start(QString *why)
    {
        const pulse::Api *a = pulse::api();
        if (!a) {
            *why = QStringLiteral("no sound client library");
            return false;
        }
        const pulse::SampleSpec spec{pulse::kS16le, quint32(kRate), 1};
        // A second of the tone queued on the server: a late turn of this thread costs nothing.
        const pulse::BufferAttr attr{quint32(-1), quint32(kRate * 2), quint32(-1), quint32(-1), quint32(-1)};
        int error = 0;
        m_stream = a->newStream(nullptr, "pelorin tests", pulse::kPlayback, m_sink.constData(), "tone into A", &spec,
                                nullptr, &attr, &error);
        if (!m_stream) {
            *why = QStringLiteral("the tone's stream cannot be opened (%1)").arg(pulse::errorText(error));
            return false;
        }
        m_thread = std::thread([this, a] {
            QVector<qint16> piece(kRate / 10);
            qint64 n = 0;
            int error = 0;
            const qint64 toneFrames = qint64(m_toneMs) * kRate / 1000, pauseFrames = qint64(m_pauseMs) * kRate / 1000;
            const qint64 total = pauseFrames + m_tones * (toneFrames + pauseFrames) + kRate;
            for (qint64 at = 0; at < total && !m_stop.load(); at += piece.size()) {
                for (qsizetype i = 0; i < piece.size(); ++i, ++n) {
                    const qint64 inCycle = n - pauseFrames;
                    const bool on = inCycle >= 0 && inCycle / (toneFrames + pauseFrames) < m_tones &&
                                    inCycle % (toneFrames + pauseFrames) < toneFrames;
                    piece[i] = on ? qint16(std::lround(12000 * std::sin(2 * M_PI * m_hz * double(n) / kRate))) : 0;
                }
                if (a->write(m_stream, piece.constData(), size_t(piece.size()) * 2, &error) < 0)
                    break;
            }
            m_done.store(true);
        });
        return true;
    }
    bool done() const { return m_done.load(); }
    void join()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
        if (m_stream)
            pulse::api()->free(m_stream);
        m_stream = nullptr;
    }
    static constexpr int kRate = 8000;

private:
    QByteArray m_sink;
    int m_tones, m_toneMs, m_pauseMs;
    double m_hz;
    pulse::Simple *m_stream = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false}, m_done{false};
};

inline bool pactl(const QStringList &args, QString *out = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    if (!p.waitForFinished(kEventWaitMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return true;
}

// B's output on a null sink of its own, the default output while this lives.
class SinkForB {
public:
    SinkForB()
    {
        pactl({QStringLiteral("get-default-sink")}, &m_previous);
        if (!pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                    QStringLiteral("sink_name=pelorin_voip_b"), QStringLiteral("rate=8000"), QStringLiteral("channels=1")},
                   &m_module))
            return;
        m_up = pactl({QStringLiteral("set-default-sink"), QStringLiteral("pelorin_voip_b")});
    }
    ~SinkForB()
    {
        if (!m_previous.isEmpty())
            pactl({QStringLiteral("set-default-sink"), m_previous});
        if (!m_module.isEmpty())
            pactl({QStringLiteral("unload-module"), m_module});
    }
    bool up() const { return m_up; }

private:
    QString m_previous, m_module;
    bool m_up = false;
};

// Runs the call: `tones` tones of `toneMs` into A, `spinners` spinning processes beside it.
inline HeardCall heardCall(int tones, int toneMs, int spinners, double hz = 800)
{
    using voip::clVoice;
    HeardCall r;
    constexpr int kRate = 8000;
    constexpr int kPauseMs = 1000;
    SinkForB sinkB;
    if (!sinkB.up()) {
        r.failure = QStringLiteral("no sink of B's own could be made on the sound server");
        return r;
    }
    MonitorRecording monitor(kRate);
    QString why;
    if (!monitor.start(&why)) {
        r.failure = QStringLiteral("B's output cannot be recorded: ") + why;
        return r;
    }
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        r.failure = QStringLiteral("no listening socket");
        return r;
    }
    QTcpSocket near;
    near.connectToHost(QHostAddress::LocalHost, server.serverPort());
    if (!pumpEventsUntil([&] { return server.hasPendingConnections(); }, kEventWaitMs)) {
        r.failure = QStringLiteral("no connection");
        return r;
    }
    QTcpSocket *far = server.nextPendingConnection();
    near.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    far->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    clVoice a, b;
    GsmCodec sentDecoder;
    // Each chunk's sending at A and each unit's arrival at B against the pace the first one set.
    QElapsedTimer clock;
    clock.start();
    qint64 firstSentMs = -1, chunksSent = 0;
    QObject::connect(&a, &clVoice::CompressedDataReady, [&](const QByteArray &chunk) {
        const qint64 now = clock.elapsed();
        if (firstSentMs < 0)
            firstSentMs = now;
        r.sentLateMostMs = std::max(r.sentLateMostMs, double(now - firstSentMs - chunksSent++ * clVoice::kUnitMs));
        r.sentPcm += sentDecoder.decode(chunk);
        near.write(chunk);
    });
    qint64 firstAtMs = -1, bytesIn = 0;
    QObject::connect(far, &QTcpSocket::readyRead, [&] {
        const QByteArray bytes = far->readAll();
        const qint64 now = clock.elapsed();
        const qint64 before = bytesIn / clVoice::ChunkBytes;
        bytesIn += bytes.size();
        const qint64 unitsIn = bytesIn / clVoice::ChunkBytes;
        if (firstAtMs < 0 && unitsIn > 0)
            firstAtMs = now;
        else if (unitsIn > before)
            r.lateMostMs = std::max(r.lateMostMs, double(now - firstAtMs - (unitsIn - 1) * clVoice::kUnitMs));
        b.PlayData(bytes);
    });
    qint64 until = 0;
    QObject::connect(&b, &clVoice::PlayTime, [&](int ms) {
        const qint64 now = clock.elapsed();
        if (r.units++ > 0 && until <= now)
            ++r.dryUnits;
        until = (until <= now ? now + clVoice::kCushionMs : until) + ms;
    });
    QString failed;
    QObject::connect(&a, &clVoice::RecError, [&](const QString &t) { failed = t; });
    QObject::connect(&b, &clVoice::PlayError, [&](const QString &t) { failed = t; });

    r.loadBefore = machineLoad();
    {
        Spinners spin(spinners);
        b.PlayStart();
        a.RecordStart();
        if (!failed.isEmpty() || !b.playing() || !a.recording()) {
            r.failure = QStringLiteral("the call's sound cannot be opened: ") + failed;
            return r;
        }
        ToneIntoSink tone("pelorin_null", tones, toneMs, kPauseMs, hz);
        if (!tone.start(&why)) {
            r.failure = why;
            return r;
        }
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout,
                         [&] { r.runnableMost = std::max(r.runnableMost, machineLoad().runnable); });
        sample.start(250);
        pumpEventsUntil([&] { return tone.done(); }, tones * (toneMs + kPauseMs) + 60000);
        // The tone's stream is written, not yet played: the server holds up to two seconds of it, and
        // A's capture and B's output can each be late on a loaded machine. The call ends once A has sent
        // every tone with a pause after the last, and B's output, as its monitor records it, has them
        // all with the same pause after: what the checks read is then whole. Looked at every 100 ms.
        const auto toneEnded = [&](const QVector<qint16> &s) {
            const std::vector<Stretch> heard = stretchesOf(s, 400, kRate * kPauseMs / 2000);
            return int(heard.size()) >= tones && heard.back().last + kRate * kPauseMs / 1000 <= s.size();
        };
        QElapsedTimer looked;
        looked.start();
        pumpEventsUntil(
            [&] {
                if (looked.elapsed() < 100)
                    return false;
                looked.restart();
                const auto *sent = reinterpret_cast<const qint16 *>(r.sentPcm.constData());
                return toneEnded(QVector<qint16>(sent, sent + r.sentPcm.size() / 2)) && toneEnded(monitor.samples());
            },
            kEventWaitMs);
        sample.stop();
        r.loadAfter = machineLoad();
        tone.join();
    }
    a.RecordStop();
    b.PlayStop();
    monitor.stop();
    r.droppedUnits = b.droppedUnits();

    r.heardB = monitor.samples();
    // A tone crosses zero every few samples: a quiet run of 10 ms or more is a hole. Tones are a
    // second apart.
    r.holesB = holesIn(r.heardB, kRate, kRate / 100, kRate * kPauseMs / 2000);
    r.tonesB = int(stretchesOf(r.heardB, 400, kRate * kPauseMs / 2000).size());
    const auto *s = reinterpret_cast<const qint16 *>(r.sentPcm.constData());
    const QVector<qint16> sent(s, s + r.sentPcm.size() / 2);
    r.holesA = holesIn(sent, kRate, kRate / 100, kRate * kPauseMs / 2000);
    r.tonesA = int(stretchesOf(sent, 400, kRate * kPauseMs / 2000).size());
    std::erase_if(r.holesB, [&](const Hole &b) {
        return std::any_of(r.holesA.begin(), r.holesA.end(), [&](const Hole &a) {
            return a.tone == b.tone && std::abs(a.atMs - b.atMs) <= 20 && std::abs(a.ms - b.ms) <= 10;
        });
    });
    return r;
}

inline QString summary(const HeardCall &r)
{
    return QStringLiteral("load %1 -> %2 (at most %3 runnable); B heard %4 tones, holes %5; A sent %6 tones, holes %7; "
                          "%8 units, %9 came to a dry output, %10 dropped; the latest unit %11 ms behind the first's pace "
                          "(sent by A %12 ms behind)")
        .arg(r.loadBefore.average)
        .arg(r.loadAfter.average)
        .arg(r.runnableMost)
        .arg(r.tonesB)
        .arg(holesText(r.holesB))
        .arg(r.tonesA)
        .arg(holesText(r.holesA))
        .arg(r.units)
        .arg(r.dryUnits)
        .arg(r.droppedUnits)
        .arg(r.lateMostMs, 0, 'f', 0)
        .arg(r.sentLateMostMs, 0, 'f', 0);
}

}  // namespace pelorin::test
