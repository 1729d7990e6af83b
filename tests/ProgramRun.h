// The built program run as a process of its own, as a user runs it: its CAT port on the FT-847
// simulator program over a pseudo-terminal (the simulator logs every frame with its time), its
// settings and data in a folder of the run's own, optionally an X server, a session bus and a
// second pseudo-terminal for the CW keyer's port of its own. The program's diagnostic hooks
// (PELORIN_DIAG_STEPS, PELORIN_DIAG_TRACE, app/main.cpp) drive it and say where it stands.
//
// `RealProgram` holds one run and reports what went wrong as text, so that runs can go on threads of
// their own side by side; `ProgramRun` is the test fixture of a single run.
#pragma once

#include "tests/EventWait.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace pelorin::test {

// Generous: the machine may be busy. Every wait ends as soon as its condition holds.
constexpr int kBoundMs = 60000;
// Start-up and the steps before a way out: the sanitized build on a busy machine takes a minute and
// more to get there; the fault is a program that never does.
constexpr int kStartBoundMs = 120000;

// The sanitized build: its program runs several times slower, and checks for leaks at its end.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

inline const QString kCatOn = QStringLiteral("00 00 00 00 00");
inline const QString kPttOn = QStringLiteral("00 00 00 00 08");
inline const QString kPttOff = QStringLiteral("00 00 00 00 88");
inline const QString kCatOff = QStringLiteral("00 00 00 00 80");

inline bool waitUntil(const std::function<bool()> &done, int boundMs = kBoundMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > boundMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

inline QStringList fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The frames after `from` in order: is there `first`, and after it each of `then`?
inline bool inOrder(const QStringList &frames, qsizetype from, const QStringList &sequence)
{
    qsizetype at = from;
    for (const QString &f : sequence) {
        at = frames.indexOf(f, at);
        if (at < 0)
            return false;
        ++at;
    }
    return true;
}

// Sends the close box's message (WM_DELETE_WINDOW) to an X window, as a window manager does.
inline bool sendCloseBox(const QString &display, unsigned long window)
{
    void *x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11)
        return false;
    auto openDisplay = reinterpret_cast<Display *(*)(const char *)>(::dlsym(x11, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<Atom (*)(Display *, const char *, Bool)>(::dlsym(x11, "XInternAtom"));
    auto sendEvent = reinterpret_cast<Status (*)(Display *, Window, Bool, long, XEvent *)>(::dlsym(x11, "XSendEvent"));
    auto flush = reinterpret_cast<int (*)(Display *)>(::dlsym(x11, "XSync"));
    auto closeDisplay = reinterpret_cast<int (*)(Display *)>(::dlsym(x11, "XCloseDisplay"));
    bool sent = false;
    if (openDisplay && internAtom && sendEvent && flush && closeDisplay) {
        if (Display *d = openDisplay(display.toLocal8Bit().constData())) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = window;
            e.xclient.message_type = internAtom(d, "WM_PROTOCOLS", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = long(internAtom(d, "WM_DELETE_WINDOW", False));
            e.xclient.data.l[1] = CurrentTime;
            sent = sendEvent(d, window, False, NoEventMask, &e) != 0;
            flush(d);
            closeDisplay(d);
        }
    }
    ::dlclose(x11);
    return sent;
}

// Has the X server close the connection of the client that made `window` (XKillClient), as a
// dropped remote display or a window manager's "kill" does.
inline bool killClientOf(const QString &display, unsigned long window)
{
    void *x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11)
        return false;
    auto openDisplay = reinterpret_cast<Display *(*)(const char *)>(::dlsym(x11, "XOpenDisplay"));
    auto killClient = reinterpret_cast<int (*)(Display *, XID)>(::dlsym(x11, "XKillClient"));
    auto flush = reinterpret_cast<int (*)(Display *)>(::dlsym(x11, "XSync"));
    auto closeDisplay = reinterpret_cast<int (*)(Display *)>(::dlsym(x11, "XCloseDisplay"));
    bool sent = false;
    if (openDisplay && killClient && flush && closeDisplay) {
        if (Display *d = openDisplay(display.toLocal8Bit().constData())) {
            killClient(d, window);
            flush(d);
            closeDisplay(d);
            sent = true;
        }
    }
    ::dlclose(x11);
    return sent;
}

// A frame the simulator received: when (wall clock, ms since the epoch) and its bytes in hex.
struct TimedFrame {
    qint64 atMs;
    QString hex;
};

// One change of a modem line in the line log that tests/e2e/line_log.c, preloaded into the program,
// writes (pseudo-terminals carry no lines: the library keeps them and logs each change).
struct LineChange {
    qint64 atMs;  // wall clock, ms since the epoch
    QString request;
    int bits, after;
    QString path;
};

inline QList<LineChange> lineChanges(const QString &path)
{
    QList<LineChange> out;
    for (const QString &l : fileLines(path)) {
        const QStringList f = l.split(QLatin1Char(' '));
        if (f.size() >= 6)
            out.push_back({f[1].toLongLong(), f[2], f[3].toInt(nullptr, 16), f[4].toInt(nullptr, 16), f[5]});
    }
    return out;
}

#ifdef LINE_LOG_LIBRARY
// The program's environment for a line log written to `path`.
inline QMap<QString, QString> lineLogEnvironment(const QString &path)
{
    QMap<QString, QString> env{{QStringLiteral("LD_PRELOAD"), QStringLiteral(LINE_LOG_LIBRARY)},
                               {QStringLiteral("LINE_LOG"), path}};
#if defined(__SANITIZE_ADDRESS__)
    // The preloaded library comes before the sanitizer's runtime.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":verify_asan_link_order=0"));
#endif
    return env;
}
#endif

// One run of the program with everything it talks to. The processes end with the object.
class RealProgram {
public:
    RealProgram()
    {
        m_frameLog = m_dir.filePath(QStringLiteral("frames.log"));
        m_trace = m_dir.filePath(QStringLiteral("trace.log"));
        m_stderrFile = m_dir.filePath(QStringLiteral("stderr.log"));
        // The program connects at start and shows no about box, its PTT by CAT on COM1.
        setting(QStringLiteral("Serial"), QStringLiteral("VantorelStart"), QStringLiteral("autoconnect"));
        setting(QStringLiteral("Serial"), QStringLiteral("Port"), QStringLiteral("COM1"));
        setting(QStringLiteral("Serial"), QStringLiteral("ptt"), QStringLiteral("CAT"));
        setting(QStringLiteral("try"), QStringLiteral("about"), QStringLiteral("off"));
    }
    RealProgram(const RealProgram &) = delete;
    RealProgram &operator=(const RealProgram &) = delete;
    ~RealProgram() { stopAll(); }

    void stopAll()
    {
        for (QProcess *p : {&m_app, &m_bus, &m_xvfb}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(kBoundMs);
            }
        }
        if (m_sim.state() != QProcess::NotRunning) {
            m_sim.write("quit\n");
            if (!m_sim.waitForFinished(kBoundMs))
                m_sim.kill();
        }
        if (m_keyerMaster >= 0)
            ::close(m_keyerMaster);
        m_keyerMaster = -1;
    }

    // A setting of the program, written to its settings file as the program starts.
    void setting(const QString &section, const QString &key, const QString &value) { m_settings[section][key] = value; }

    // Each of these returns an empty text when all went well, else what went wrong.
    QString startSimulator()
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        m_sim.start(QStringLiteral(FT847SIM_PATH), {QStringLiteral("--log"), m_frameLog});
        if (!m_sim.waitForReadyRead(kBoundMs))
            return QStringLiteral("the simulator did not start");
        const QString line = QString::fromLatin1(m_sim.readLine()).trimmed();
        if (!line.startsWith(QStringLiteral("PTY ")))
            return QStringLiteral("the simulator said: ") + line;
        m_pty = line.mid(4);
        return {};
    }

    // An X server of this run's own; the program then runs on it.
    QString startXvfb()
    {
        m_xvfb.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                      QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("1024x768x24")});
        if (!m_xvfb.waitForStarted(kBoundMs))
            return QStringLiteral("Xvfb (package xvfb) is needed");
        const QString number = readLineOf(m_xvfb);
        bool ok = false;
        number.toInt(&ok);
        if (!ok)
            return QStringLiteral("Xvfb named no display");
        m_display = QLatin1Char(':') + number;
        return {};
    }

    // A session bus of this run's own (the DDE links run on it).
    QString startSessionBus()
    {
        // Its socket in the run's own folder: the daemon is killed at the end and would leave it behind.
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                     QStringLiteral("--address=unix:dir=") + m_dir.path()});
        if (!m_bus.waitForStarted(kBoundMs))
            return QStringLiteral("dbus-daemon (package dbus) is needed");
        m_busAddress = readLineOf(m_bus);
        return m_busAddress.isEmpty() ? QStringLiteral("dbus-daemon named no address") : QString();
    }

    // A pseudo-terminal for COM2, the CW keyer's own port: its lines are all that is used.
    QString openKeyerPort()
    {
        m_keyerMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_keyerMaster < 0 || ::grantpt(m_keyerMaster) != 0 || ::unlockpt(m_keyerMaster) != 0)
            return QStringLiteral("no pseudo-terminal for COM2");
        char name[128];
        if (::ptsname_r(m_keyerMaster, name, sizeof name) != 0)
            return QStringLiteral("no pseudo-terminal for COM2");
        m_keyerPty = QString::fromLocal8Bit(name);
        return {};
    }

    // Starts the program with the diagnostic steps; on the X server when one was started. `more`
    // goes into its environment besides.
    void startProgram(const QString &steps, const QString &device = QString(), const QMap<QString, QString> &more = {})
    {
        writeSettings();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PELORIN_CONFIG_DIR"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("PELORIN_DATA_DIR"), m_dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("PELORIN_DEVICE_COM1"), device.isEmpty() ? m_pty : device);
        if (!m_keyerPty.isEmpty())
            env.insert(QStringLiteral("PELORIN_DEVICE_COM2"), m_keyerPty);
        env.insert(QStringLiteral("PELORIN_DIAG_TRACE"), m_trace);
        env.insert(QStringLiteral("PELORIN_DIAG_STEPS"), steps);
        if (m_display.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), m_display);
            env.remove(QStringLiteral("XAUTHORITY"));
        }
        if (!m_busAddress.isEmpty())
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        for (auto i = more.begin(); i != more.end(); ++i)
            env.insert(i.key(), i.value());
        m_app.setProcessEnvironment(env);
        if (m_stderrToFile) {
            m_app.setStandardErrorFile(m_stderrFile);
        } else {
            m_app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        }
        m_app.setStandardOutputFile(QProcess::nullDevice());
        m_app.setChildProcessModifier([] {
            // A crash on purpose leaves no core file behind.
            rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
            // Every signal at its default, as a program started from a terminal has them (a test
            // run started in the background has SIGINT and SIGQUIT ignored, which the program keeps).
            for (int sig = 1; sig < NSIG; ++sig)
                if (sig != SIGKILL && sig != SIGSTOP)
                    ::signal(sig, SIG_DFL);
        });
        m_app.start(QStringLiteral(PELORIN_PATH), {});
        m_app.waitForStarted(kBoundMs);
    }

    // The first trace line that starts with `prefix`, once it is there (empty after the bound, when
    // the program has ended without it, or when its steps have given up on a step that got stuck).
    QString waitForTrace(const QString &prefix, int boundMs = kBoundMs)
    {
        QString found;
        waitUntil(
            [&] {
                bool stuck = false;
                for (const QString &l : fileLines(m_trace)) {
                    if (l.startsWith(prefix)) {
                        found = l;
                        return true;
                    }
                    stuck =
                        stuck || (l.startsWith(QLatin1String("step ")) && l.contains(QLatin1String(" stuck after ")));
                }
                return stuck || m_app.state() == QProcess::NotRunning || m_app.waitForFinished(1);
            },
            boundMs);
        return found;
    }

    // The trace's line of a step that gave up ("step <name> stuck after <ms> ms[: why]"), else empty.
    QString stuckStep() const
    {
        for (const QString &l : fileLines(m_trace))
            if (l.startsWith(QLatin1String("step ")) && l.contains(QLatin1String(" stuck after ")))
                return l;
        return {};
    }

    // The message boxes the program showed, in order: each one's X window and text (its trace's
    // "shown QMessageBox ..." line and the "box <text>" line after it).
    struct ShownBox {
        unsigned long window = 0;
        QString text;
    };
    QList<ShownBox> boxesShown() const
    {
        QList<ShownBox> out;
        unsigned long window = 0;
        for (const QString &l : fileLines(m_trace)) {
            if (l.startsWith(QLatin1String("shown QMessageBox ")))
                window = l.section(QLatin1Char(' '), -1).toULong(nullptr, 16);
            else if (l.startsWith(QLatin1String("box ")) && !l.startsWith(QLatin1String("box answered ")))
                out.push_back({std::exchange(window, 0), l.mid(4)});
        }
        return out;
    }
    // The boxes the program's own Ctrl+Q step answered as a user does ("box answered <text>").
    QStringList boxesAnswered() const
    {
        QStringList out;
        for (const QString &l : fileLines(m_trace))
            if (l.startsWith(QLatin1String("box answered ")))
                out << l.mid(13);
        return out;
    }
    // A box that a loaded machine may open while a way out is taken, no fault of the program: a
    // sound the output did not play in time (a slow sound server is taken for one that does not
    // answer). A user answers it and takes the way out again.
    static bool loadsBox(const QString &text) { return text.contains(QLatin1String("the sound output")); }

    // The frames the simulator received, as hex, in order; with their times.
    QList<TimedFrame> timedFrames() const
    {
        QList<TimedFrame> out;
        for (QString l : fileLines(m_frameLog)) {
            l.remove(QStringLiteral(" ignored"));
            const QDateTime at = QDateTime::fromString(l.section(QLatin1Char(' '), 0, 0), Qt::ISODateWithMs);
            out.push_back({at.toMSecsSinceEpoch(), l.section(QLatin1Char(' '), 1)});
        }
        return out;
    }
    QStringList frames() const
    {
        QStringList out;
        for (const TimedFrame &f : timedFrames())
            out << f.hex;
        return out;
    }

    bool finished(int boundMs = kBoundMs)
    {
        return m_app.waitForFinished(boundMs) || m_app.state() == QProcess::NotRunning;
    }

    // What the program wrote to its standard error (when it went to a file): a sanitizer's report
    // from its first line on, else the last lines.
    QString stderrTail(int lines = 30) const
    {
        const QStringList all = fileLines(m_stderrFile);
        for (qsizetype i = 0; i < all.size(); ++i)
            if (all[i].contains(QLatin1String("ERROR: AddressSanitizer")) ||
                all[i].contains(QLatin1String("ERROR: LeakSanitizer")) ||
                all[i].contains(QLatin1String("runtime error:")))
                return all.mid(i, lines).join(QLatin1Char('\n'));
        return all.mid(std::max<qsizetype>(0, all.size() - lines)).join(QLatin1Char('\n'));
    }

    // What a failure of a run prints: the frames the simulator received with their times, the
    // program's trace and the end of its standard error.
    QString report(int lines = 30) const
    {
        const QList<TimedFrame> timed = timedFrames();
        QString text = QStringLiteral("frames (%1 in all, the last %2):\n")
                           .arg(timed.size())
                           .arg(std::min<qsizetype>(timed.size(), lines));
        const qint64 first = timed.isEmpty() ? 0 : timed.front().atMs;
        for (qsizetype i = std::max<qsizetype>(0, timed.size() - lines); i < timed.size(); ++i)
            text += QStringLiteral("  %1 ms  %2\n").arg(timed[i].atMs - first, 6).arg(timed[i].hex);
        const QStringList trace = fileLines(m_trace);
        text += QStringLiteral("trace (%1 lines, the last %2):\n  ")
                    .arg(trace.size())
                    .arg(std::min<qsizetype>(trace.size(), lines));
        text += trace.mid(std::max<qsizetype>(0, trace.size() - lines)).join(QStringLiteral("\n  "));
        text += QStringLiteral("\nstandard error ends:\n") + stderrTail(lines);
        return text;
    }

    // Waits until the frames after `from` hold the sequence (the simulator reads on after the
    // program has gone).
    ::testing::AssertionResult framesFollow(qsizetype from, const QStringList &sequence)
    {
        if (waitUntil([&] { return inOrder(frames(), from, sequence); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the frames do not follow with " << sequence.join(QStringLiteral(", ")).toStdString() << "\n"
               << report().toStdString();
    }

    QTemporaryDir m_dir;
    QString m_frameLog, m_trace, m_stderrFile, m_pty, m_keyerPty, m_display, m_busAddress;
    // The program's standard error goes to a file of the run, whose end a failure prints; false
    // passes it through to the test's own.
    bool m_stderrToFile = true;
    int m_keyerMaster = -1;
    QProcess m_sim, m_xvfb, m_bus, m_app;

private:
    static QString readLineOf(QProcess &p)
    {
        waitUntil([&] {
            p.waitForReadyRead(100);
            return p.canReadLine() || p.state() == QProcess::NotRunning;
        });
        return QString::fromLatin1(p.readLine()).trimmed();
    }

    void writeSettings()
    {
        const QString folder = m_dir.filePath(QStringLiteral("config"));
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/Vantorel.ini"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
            return;
        for (auto s = m_settings.begin(); s != m_settings.end(); ++s) {
            file.write('[' + s.key().toUtf8() + "]\n");
            for (auto k = s->begin(); k != s->end(); ++k)
                file.write(k.key().toUtf8() + '=' + k.value().toUtf8() + '\n');
        }
    }

    QMap<QString, QMap<QString, QString>> m_settings;
};

// The fixture of one run: the simulator is up before the test begins.
class ProgramRun : public ::testing::Test, public RealProgram {
protected:
    void SetUp() override
    {
        const QString error = startSimulator();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    void TearDown() override
    {
        // The program is ended first: what it wrote on its way is then in its files.
        stopAll();
        if (HasFailure())
            std::printf("\n---- the program's run ----\n%s\n", report().toUtf8().constData());
    }
};

}  // namespace pelorin::test
