// The private sound server of a test run (scripts/sound-server.sh, started by scripts/test.sh) and a
// recording of its null sink's monitor, what a listener would have heard, with when it was heard.
// Shared by the integration tests and the sound bench.
#pragma once

#include "tests/EventWait.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <cerrno>
#include <csignal>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace pelorin::test {

// Microseconds of the steady clock (the keying clock's too).
inline qint64 steadyUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Whether the test run's sound server answers; else false with the reason. `required`: the run
// started one (PELORIN_SOUND_DIR set), so that it not answering is a failure, not a skip.
inline bool soundServerUp(QString *why, bool *required)
{
    *required = !qEnvironmentVariableIsEmpty("PELORIN_SOUND_DIR");
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        *why = QStringLiteral("no sound server for the tests (PULSE_SERVER unset; scripts/test.sh starts one)");
        return false;
    }
    QProcess info;
    info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    if (!info.waitForFinished(kEventWaitMs) || info.exitStatus() != QProcess::NormalExit || info.exitCode() != 0) {
        *why = QStringLiteral("the sound server %1 does not answer (pactl: %2)")
                   .arg(qEnvironmentVariable("PULSE_SERVER"), info.errorString());
        return false;
    }
    return true;
}

// parec of the default sink's monitor, mono 16-bit at `rate`, read on a thread of its own that
// notes when each piece arrived. It asks the server for pieces of `latencyMs`: a short one holds the
// sink to periods as short (when each sample was heard is then known to a few ms); a long one leaves
// the sink the periods its streams ask for, as on a machine where nobody records it.
class MonitorRecording {
public:
    explicit MonitorRecording(int rate = 44100, int latencyMs = 10) : m_rate(rate), m_latencyMs(latencyMs) { }
    ~MonitorRecording() { stop(); }

    int rate() const { return m_rate; }

    // Starts and waits until the monitor's stream runs.
    bool start(QString *why)
    {
        int fds[2];
        if (pipe(fds) != 0) {
            *why = QStringLiteral("no pipe");
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        const std::string rateArg = "--rate=" + std::to_string(m_rate);
        const std::string latencyArg = "--latency-msec=" + std::to_string(m_latencyMs);
        const char *argv[] = {"parec",        "--device=@DEFAULT_MONITOR@", "--format=s16le", rateArg.c_str(),
                              "--channels=1", latencyArg.c_str(),           "--raw",          nullptr};
        // The recording is the judge: where this user may, it runs in the real-time class, as the
        // server's threads do (scripts/sound-server.sh), so that a loaded machine does not delay
        // the pieces whose arrival times tell when a sample was heard. Elsewhere in the normal one.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_RR) + 4;
        posix_spawnattr_setschedpolicy(&attr, SCHED_RR);
        posix_spawnattr_setschedparam(&attr, &param);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSCHEDULER);
        int failed = posix_spawnp(&m_pid, "parec", &actions, &attr, const_cast<char **>(argv), environ);
        posix_spawnattr_destroy(&attr);
        if (failed == EPERM)
            failed = posix_spawnp(&m_pid, "parec", &actions, nullptr, const_cast<char **>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (failed != 0) {
            close(fds[0]);
            m_pid = 0;
            *why = QStringLiteral("parec cannot be started");
            return false;
        }
        m_fd = fds[0];
        m_reader = std::thread([this] { read(); });
        const qint64 until = steadyUs() + qint64(kEventWaitMs) * 1000;
        while (frames() < m_rate / 10 && steadyUs() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (frames() < m_rate / 10) {
            *why = QStringLiteral("the monitor gives no samples");
            stop();
            return false;
        }
        return true;
    }

    void stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = 0;
        }
        if (m_reader.joinable())
            m_reader.join();
        if (m_fd >= 0) {
            close(m_fd);
            m_fd = -1;
        }
    }

    qint64 frames() const
    {
        std::lock_guard lock(m_mutex);
        return qint64(m_bytes.size() / 2);
    }
    QVector<qint16> samples() const
    {
        std::lock_guard lock(m_mutex);
        const auto *s = reinterpret_cast<const qint16 *>(m_bytes.constData());
        return QVector<qint16>(s, s + m_bytes.size() / 2);
    }
    QByteArray bytes() const
    {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }
    // Waits (real time) until the recording holds `more` frames beyond what it has now: as long as
    // they take to play, and as long as any event besides.
    void waitFrames(qint64 more)
    {
        const qint64 target = frames() + more;
        const qint64 until = steadyUs() + more * 1'000'000 / m_rate + qint64(kEventWaitMs) * 1000;
        while (frames() < target && steadyUs() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // The latest steady time (us) at which frame k can have reached the monitor: each piece that
    // arrived after it bounds it, since the monitor runs in real time; the least bound counts.
    qint64 heardByUs(qint64 k) const
    {
        std::lock_guard lock(m_mutex);
        qint64 best = std::numeric_limits<qint64>::max();
        for (const auto &[us, end] : m_arrivals)
            if (end > k)
                best = std::min(best, us - (end - 1 - k) * 1000000 / m_rate);
        return best;
    }

private:
    void read()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            const qint64 now = steadyUs();
            std::lock_guard lock(m_mutex);
            m_bytes.append(buffer, n);
            m_arrivals.emplace_back(now, qint64(m_bytes.size() / 2));
        }
    }

    int m_rate, m_latencyMs;
    pid_t m_pid = 0;
    int m_fd = -1;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    QByteArray m_bytes;
    std::vector<std::pair<qint64, qint64>> m_arrivals;  // steady us, frames received by then
};

// A stretch of sound: samples whose magnitude passes `threshold`, gaps shorter than `gapFrames`
// bridged.
struct Stretch {
    qint64 first = 0, last = 0;  // frame indexes, inclusive
    qint64 frames() const { return last - first + 1; }
};
inline std::vector<Stretch> stretchesOf(const QVector<qint16> &s, int threshold, qint64 gapFrames)
{
    std::vector<Stretch> out;
    for (qint64 i = 0; i < s.size(); ++i) {
        if (std::abs(int(s[i])) < threshold)
            continue;
        if (!out.empty() && i - out.back().last <= gapFrames)
            out.back().last = i;
        else
            out.push_back({i, i});
    }
    return out;
}

// The frequency of a tone between frames `from` and `to` by its rising zero crossings, each placed
// between its two samples.
inline double frequencyOf(const QVector<qint16> &s, qint64 from, qint64 to, int rate)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (qint64 i = std::max<qint64>(1, from); i <= to && i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double at = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * double(rate) / (last - first) : 0;
}

// What multimon-ng's demodulator `demod` prints for 22 050 Hz mono 16-bit samples (written to
// `rawPath`); a text in <> saying the failure when it does not run.
inline QString multimonOutput(const QByteArray &samples, const QString &rawPath, const QString &demod)
{
    QFile file(rawPath);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("<no file>");
    file.write(samples);
    file.close();
    QProcess decoder;
    decoder.start(QStringLiteral("multimon-ng"), {QStringLiteral("-q"), QStringLiteral("-a"), demod,
                                                  QStringLiteral("-t"), QStringLiteral("raw"), rawPath});
    if (!decoder.waitForFinished(30000))
        return QStringLiteral("<multimon-ng: %1>").arg(decoder.errorString());
    return QString::fromLatin1(decoder.readAllStandardOutput());
}

// The DTMF digits multimon-ng reads from 22 050 Hz mono 16-bit samples.
inline QString decodeDtmf(const QByteArray &samples, const QString &rawPath)
{
    QString decoded;
    for (const QString &line : multimonOutput(samples, rawPath, QStringLiteral("DTMF")).split('\n'))
        if (line.startsWith(QStringLiteral("DTMF: ")))
            decoded += line.mid(6).trimmed();
    return decoded;
}

// The Morse text multimon-ng reads from 22 050 Hz mono 16-bit samples (it prints the letters
// alone), blanks and line breaks dropped.
inline QString decodeMorse(const QByteArray &samples, const QString &rawPath)
{
    QString decoded = multimonOutput(samples, rawPath, QStringLiteral("MORSE_CW"));
    decoded.remove(QRegularExpression(QStringLiteral("\\s")));
    return decoded;
}

#ifdef SOUND_SERVER_SCRIPT
// A sound server of a test's own (scripts/sound-server.sh), never the test run's: it can be stopped
// and started again on the same socket while the program runs. While it lives, this process's
// clients (and the parec it starts) use it; the test run's server comes back when it goes.
class OwnSoundServer {
public:
    OwnSoundServer() : m_previous(qgetenv("PULSE_SERVER"))
    {
        QProcess script;
        script.start(QStringLiteral(SOUND_SERVER_SCRIPT), {QStringLiteral("start")});
        script.waitForFinished(2 * kEventWaitMs);  // the script waits for the server up to 30 s itself
        // export PULSE_SERVER='unix:DIR/native' PELORIN_SOUND_DIR='DIR'
        const QStringList quoted = QString::fromUtf8(script.readAllStandardOutput()).split(QLatin1Char('\''));
        if (quoted.size() >= 4) {
            m_address = quoted[1];
            m_dir = quoted[3];
            qputenv("PULSE_SERVER", m_address.toUtf8());
        }
    }
    ~OwnSoundServer()
    {
        if (m_dir.isEmpty())
            return;
        QProcess::execute(QStringLiteral(SOUND_SERVER_SCRIPT), {QStringLiteral("stop"), m_dir});
        qputenv("PULSE_SERVER", m_previous);
    }
    bool up() const { return !m_dir.isEmpty(); }

    // The server hangs (stopped, its socket still there and silent), or runs again.
    bool hang(bool on)
    {
        const pid_t pid = this->pid();
        return pid > 0 && ::kill(pid, on ? SIGSTOP : SIGCONT) == 0;
    }
    // Puts all the server's threads in the normal scheduling class, as a desktop's server may run
    // (the script gives it the real-time class where this user may).
    bool normalClass()
    {
        const pid_t pid = this->pid();
        if (pid <= 0)
            return false;
        QProcess chrt;
        chrt.start(QStringLiteral("chrt"), {QStringLiteral("-a"), QStringLiteral("-o"), QStringLiteral("-p"),
                                            QStringLiteral("0"), QString::number(pid)});
        return chrt.waitForFinished(kEventWaitMs) && chrt.exitCode() == 0;
    }
    // Stops the server as a crash would leave it: gone, its socket dead.
    bool stop()
    {
        const pid_t pid = this->pid();
        if (pid <= 0 || ::kill(pid, SIGTERM) != 0)
            return false;
        const qint64 until = steadyUs() + qint64(kEventWaitMs) * 1000;
        while (::kill(pid, 0) == 0 && steadyUs() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return ::kill(pid, 0) != 0;
    }
    // Starts it again on the same socket, with the same null sink as the default output and its
    // monitor's plain source as the default input.
    bool start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("PULSE_SERVER"));
        env.insert(QStringLiteral("HOME"), m_dir + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir + QStringLiteral("/home"));
        QProcess server;
        server.setProcessEnvironment(env);
        server.start(QStringLiteral("pulseaudio"),
                     {QStringLiteral("--system=no"), QStringLiteral("--daemonize=yes"), QStringLiteral("-n"),
                      QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=yes"),
                      QStringLiteral("--disallow-module-loading=no"),
                      QStringLiteral("--log-target=file:%1/server-again.log").arg(m_dir),
                      QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=%1/native").arg(m_dir),
                      QStringLiteral("--load=module-null-sink sink_name=pelorin_null rate=44100 channels=1 "
                                     "sink_properties=device.description=PelorinNull"),
                      // The monitor's plain source, there before any client comes: the default input.
                      QStringLiteral("--load=module-remap-source master=pelorin_null.monitor source_name=pelorin_in "
                                     "channels=1 source_properties=device.description=PelorinIn")});
        if (!server.waitForFinished(kEventWaitMs) || server.exitCode() != 0)
            return false;
        // The real-time class where this user may, as the script gives it.
        QFile pidFile(m_dir + QStringLiteral("/runtime/pid"));
        if (pidFile.open(QIODevice::ReadOnly)) {
            QProcess chrt;
            chrt.start(QStringLiteral("chrt"), {QStringLiteral("-a"), QStringLiteral("-r"), QStringLiteral("-p"),
                                                QStringLiteral("5"), QString::fromLatin1(pidFile.readAll().trimmed())});
            chrt.waitForFinished(kEventWaitMs);
        }
        const qint64 until = steadyUs() + qint64(kEventWaitMs) * 1000;
        while (steadyUs() < until) {
            QProcess info;
            info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
            if (info.waitForFinished(kEventWaitMs) && info.exitCode() == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    pid_t pid() const
    {
        QFile pidFile(m_dir + QStringLiteral("/runtime/pid"));
        return pidFile.open(QIODevice::ReadOnly) ? pid_t(pidFile.readAll().trimmed().toLong()) : 0;
    }

    QByteArray m_previous;
    QString m_address, m_dir;
};
#endif

}  // namespace pelorin::test
