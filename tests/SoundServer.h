// The private sound server of a test run (scripts/sound-server.sh, started by scripts/test.sh) and a
// recording of its null sink's monitor, what a listener would have heard, with when it was heard.
// Shared by the integration tests and the sound bench.
#pragma once

#include <QByteArray>
#include <QProcess>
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

#include <csignal>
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
    if (!info.waitForFinished(5000) || info.exitStatus() != QProcess::NormalExit || info.exitCode() != 0) {
        *why = QStringLiteral("the sound server %1 does not answer (pactl: %2)")
                   .arg(qEnvironmentVariable("PULSE_SERVER"), info.errorString());
        return false;
    }
    return true;
}

// parec of the default sink's monitor, mono 16-bit at `rate`, read on a thread of its own that
// notes when each piece arrived.
class MonitorRecording {
public:
    explicit MonitorRecording(int rate = 44100) : m_rate(rate) { }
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
        const char *argv[] = {"parec",         "--device=@DEFAULT_MONITOR@", "--format=s16le", rateArg.c_str(),
                              "--channels=1",  "--latency-msec=10",          "--raw",          nullptr};
        const int failed = posix_spawnp(&m_pid, "parec", &actions, nullptr, const_cast<char **>(argv), environ);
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
        for (int i = 0; i < 500 && frames() < m_rate / 10; ++i)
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
    // Waits (real time) until the recording holds `more` frames beyond what it has now.
    void waitFrames(qint64 more)
    {
        const qint64 until = frames() + more;
        for (int i = 0; i < 2000 && frames() < until; ++i)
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

    int m_rate;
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

}  // namespace pelorin::test
