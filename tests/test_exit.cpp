// Every way out of the program, run from outside: the built program in a child process with its CAT
// port on the FT-847 simulator program over a pseudo-terminal, the transmitter keyed by the program
// itself (its diagnostic step "tx-on"), then a signal, a close, a lost X display. The simulator's
// frame log shows what reached the radio.
#include "platform/CommPort.h"
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>

#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

namespace pelorin::test {
namespace {

// Generous: the machine may be busy. Every wait ends as soon as its condition holds.
constexpr int kBoundMs = 60000;

const QString kPttOn = QStringLiteral("00 00 00 00 08");
const QString kPttOff = QStringLiteral("00 00 00 00 88");
const QString kCatOff = QStringLiteral("00 00 00 00 80");

bool waitUntil(const std::function<bool()> &done, int boundMs = kBoundMs)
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

QStringList fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The frames after `from` in order: is there `first`, and after it each of `then`?
bool inOrder(const QStringList &frames, qsizetype from, const QStringList &sequence)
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
bool sendCloseBox(const QString &display, unsigned long window)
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

enum class Way {
    Signal,    // a signal sent to the keyed program
    FileExit,  // File > Exit chosen in the keyed program
    CloseBox,  // the close box of the keyed program's main window (X display)
    LostX,     // the X server of the keyed program goes away
    CatOff,    // CAT OFF pressed in the keyed program, then a signal
};

struct ExitCase {
    const char *name;
    Way way;
    int signal = 0;
    bool crashes = false;  // the program ends by the signal itself
};

void PrintTo(const ExitCase &c, std::ostream *os) { *os << c.name; }

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_frameLog = m_dir.filePath(QStringLiteral("frames.log"));
        m_trace = m_dir.filePath(QStringLiteral("trace.log"));
        m_sim.start(QStringLiteral(FT847SIM_PATH), {QStringLiteral("--log"), m_frameLog});
        ASSERT_TRUE(m_sim.waitForReadyRead(kBoundMs));
        const QString line = QString::fromLatin1(m_sim.readLine()).trimmed();
        ASSERT_TRUE(line.startsWith(QStringLiteral("PTY "))) << line.toStdString();
        m_pty = line.mid(4);

        // The program connects at start and shows no about box, its PTT by CAT on COM1.
        SettingsStore::setFolder(m_dir.filePath(QStringLiteral("config")));
        setting(QStringLiteral("Serial"), QStringLiteral("VantorelStart"), QStringLiteral("autoconnect"));
        setting(QStringLiteral("Serial"), QStringLiteral("Port"), QStringLiteral("COM1"));
        setting(QStringLiteral("Serial"), QStringLiteral("ptt"), QStringLiteral("CAT"));
        setting(QStringLiteral("try"), QStringLiteral("about"), QStringLiteral("off"));
    }

    void TearDown() override
    {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.kill();
            m_app.waitForFinished(kBoundMs);
        }
        m_sim.write("quit\n");
        if (!m_sim.waitForFinished(kBoundMs))
            m_sim.kill();
        if (m_xvfb.state() != QProcess::NotRunning) {
            m_xvfb.kill();
            m_xvfb.waitForFinished(kBoundMs);
        }
        SettingsStore::setFolder(QString());
    }

    void setting(const QString &section, const QString &key, const QString &value)
    {
        SettingsStore::save(QStringLiteral("Vantorel"), section, key, value);
    }

    // Starts an X server of its own for this test; the program then runs on it.
    void startXvfb()
    {
        m_xvfb.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                      QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("1024x768x24")});
        ASSERT_TRUE(m_xvfb.waitForStarted(kBoundMs)) << "Xvfb (package xvfb) is needed";
        ASSERT_TRUE(waitUntil([&] {
            m_xvfb.waitForReadyRead(100);
            return m_xvfb.canReadLine() || m_xvfb.state() == QProcess::NotRunning;
        }));
        bool ok = false;
        const int number = QString::fromLatin1(m_xvfb.readLine()).trimmed().toInt(&ok);
        ASSERT_TRUE(ok) << "Xvfb named no display";
        m_display = QStringLiteral(":%1").arg(number);
    }

    // Starts the program with the diagnostic steps; on the X server when one was started.
    void startProgram(const QString &steps, const QString &device = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PELORIN_CONFIG_DIR"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("PELORIN_DATA_DIR"), m_dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("PELORIN_DEVICE_COM1"), device.isEmpty() ? m_pty : device);
        env.insert(QStringLiteral("PELORIN_DIAG_TRACE"), m_trace);
        env.insert(QStringLiteral("PELORIN_DIAG_STEPS"), steps);
        if (m_display.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), m_display);
            env.remove(QStringLiteral("XAUTHORITY"));
        }
        m_app.setProcessEnvironment(env);
        m_app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_app.setStandardOutputFile(QProcess::nullDevice());
        m_app.setChildProcessModifier([] {
            // A crash on purpose leaves no core file behind.
            rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
        });
        m_app.start(QStringLiteral(PELORIN_PATH), {});
        ASSERT_TRUE(m_app.waitForStarted(kBoundMs));
    }

    // The first trace line that starts with `prefix`, once it is there (empty after the bound).
    QString waitForTrace(const QString &prefix)
    {
        QString found;
        waitUntil([&] {
            for (const QString &l : fileLines(m_trace))
                if (l.startsWith(prefix)) {
                    found = l;
                    return true;
                }
            return m_app.state() == QProcess::NotRunning;
        });
        return found;
    }

    // The frames the simulator received, as hex, in order.
    QStringList frames() const
    {
        QStringList out;
        for (QString l : fileLines(m_frameLog)) {
            l.remove(QStringLiteral(" ignored"));
            out << l.section(QLatin1Char(' '), 1);
        }
        return out;
    }

    // Starts the program, waits until it has keyed the transmitter (the PTT ON frame reached the
    // radio), and returns where in the frame log that happened.
    qsizetype startKeyed(const QString &moreSteps = QString())
    {
        startProgram(QStringLiteral("tx-on") + moreSteps);
        if (waitForTrace(QStringLiteral("step tx-on done")).isEmpty())
            return -1;
        qsizetype at = -1;
        waitUntil([&] {
            at = frames().lastIndexOf(kPttOn);
            return at >= 0;
        });
        return at;
    }

    bool finished() { return m_app.waitForFinished(kBoundMs) || m_app.state() == QProcess::NotRunning; }

    // Waits until the frames after `from` hold the sequence (the simulator reads on after the
    // program has gone).
    ::testing::AssertionResult framesFollow(qsizetype from, const QStringList &sequence)
    {
        if (waitUntil([&] { return inOrder(frames(), from, sequence); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "frames: " << frames().join(QStringLiteral(" | ")).toStdString();
    }

    QTemporaryDir m_dir;
    QString m_frameLog, m_trace, m_pty, m_display;
    QProcess m_sim, m_xvfb, m_app;
};

class ProgramExit : public ProgramRun, public ::testing::WithParamInterface<ExitCase> { };

// The transmitter keyed, then the way out: PTT released (after the key), and on an orderly way
// CAT OFF after that and a normal end.
TEST_P(ProgramExit, ReleasesTheTransmitter)
{
    const ExitCase &c = GetParam();
    if (c.way == Way::CloseBox || c.way == Way::LostX) {
        ASSERT_NO_FATAL_FAILURE(startXvfb());
    }

    const qsizetype keyedAt = startKeyed(c.way == Way::FileExit ? QStringLiteral(",file-exit")
                                         : c.way == Way::CatOff ? QStringLiteral(",cat-off")
                                                                : QString());
    if (c.way != Way::FileExit) {
        ASSERT_GE(keyedAt, 0) << "the program never keyed the transmitter";
    }

    switch (c.way) {
    case Way::Signal:
        ::kill(pid_t(m_app.processId()), c.signal);
        break;
    case Way::FileExit:
        break;
    case Way::CloseBox: {
        const QString shown = waitForTrace(QStringLiteral("shown pelorin::Root ROOT "));
        ASSERT_FALSE(shown.isEmpty());
        bool ok = false;
        const unsigned long window = shown.section(QLatin1Char(' '), -1).toULong(&ok, 16);
        ASSERT_TRUE(ok) << shown.toStdString();
        ASSERT_TRUE(sendCloseBox(m_display, window));
        break;
    }
    case Way::LostX:
        m_xvfb.kill();
        break;
    case Way::CatOff:
        // CAT OFF itself releases the transmitter before its own frame, long before the signal.
        ASSERT_FALSE(waitForTrace(QStringLiteral("step cat-off done")).isEmpty());
        ASSERT_TRUE(framesFollow(keyedAt, {kPttOff, kCatOff}));
        ::kill(pid_t(m_app.processId()), c.signal);
        break;
    }

    ASSERT_TRUE(finished()) << "the program did not end";
    const qsizetype from = c.way == Way::FileExit ? frames().lastIndexOf(kPttOn) : keyedAt;
    ASSERT_GE(from, 0) << "the program never keyed the transmitter";
    if (c.crashes) {
        EXPECT_EQ(m_app.exitStatus(), QProcess::CrashExit);
        EXPECT_TRUE(framesFollow(from, {kPttOff}));
    } else if (c.way == Way::LostX) {
        // The X layer ends the program by exit(): released on the way, and no window is left to
        // crash in its destructor after the application object.
        EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
        EXPECT_TRUE(framesFollow(from, {kPttOff}));
    } else {
        EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_app.exitCode(), 0);
        EXPECT_TRUE(framesFollow(from, {kPttOff, kCatOff}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ProgramExit,
    ::testing::Values(ExitCase{"SIGTERM", Way::Signal, SIGTERM}, ExitCase{"SIGINT", Way::Signal, SIGINT},
                      ExitCase{"SIGHUP", Way::Signal, SIGHUP}, ExitCase{"SIGSEGV", Way::Signal, SIGSEGV, true},
                      ExitCase{"SIGABRT", Way::Signal, SIGABRT, true}, ExitCase{"FileExit", Way::FileExit},
                      ExitCase{"CloseBox", Way::CloseBox}, ExitCase{"LostX", Way::LostX},
                      ExitCase{"CatOffThenSIGTERM", Way::CatOff, SIGTERM}),
    [](const ::testing::TestParamInfo<ExitCase> &info) { return std::string(info.param.name); });

struct StartupCase {
    const char *name;
    const char *waitFor;  // the trace line that shows where start-up stands
    int signal;
    bool aboutBox;
    bool missingDevice;
};

void PrintTo(const StartupCase &c, std::ostream *os) { *os << c.name; }

class ProgramExitAtStartup : public ProgramRun, public ::testing::WithParamInterface<StartupCase> { };

// A terminating signal while start-up runs (its waits, the about box, the box of a port that
// cannot be opened) ends the program: it never goes on into its event loop.
TEST_P(ProgramExitAtStartup, EndsTheProgram)
{
    const StartupCase &c = GetParam();
    if (c.aboutBox)
        setting(QStringLiteral("try"), QStringLiteral("about"), QStringLiteral("on"));
    startProgram(QString(), c.missingDevice ? m_dir.filePath(QStringLiteral("no-such-device")) : QString());
    ASSERT_FALSE(waitForTrace(QLatin1String(c.waitFor)).isEmpty()) << "start-up never got there";

    ::kill(pid_t(m_app.processId()), c.signal);

    ASSERT_TRUE(finished()) << "the program did not end";
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_app.exitCode(), 0);
    EXPECT_FALSE(frames().contains(kPttOn));
    if (!c.missingDevice && !c.aboutBox) {
        EXPECT_TRUE(framesFollow(0, {kCatOff}));
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, ProgramExitAtStartup,
                         ::testing::Values(StartupCase{"AboutBox", "shown pelorin::AboutBox ", SIGTERM, true, false},
                                           StartupCase{"PortCannotOpen", "shown QMessageBox ", SIGINT, false, true},
                                           StartupCase{"StartUpWaits", "shown pelorin::Root ", SIGHUP, false, false}),
                         [](const ::testing::TestParamInfo<StartupCase> &info) {
                             return std::string(info.param.name);
                         });

// The release of a fatal exit: the frame and the lines go to the descriptor of the open port that
// has the duty, once, and never to a port that was closed since.
TEST(FatalRelease, WritesToTheOpenPortOnceAndNeverAfterItClosed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SettingsStore::setFolder(dir.path());
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    const QByteArray slave = ::ptsname(master);
    CommPort::setDevicePathFor(1, QString::fromLocal8Bit(slave));
    auto readMaster = [master] {
        QByteArray got;
        char buf[64];
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
            got.append(buf, n);
        return got;
    };
    const QByteArray frame("\x00\x00\x00\x00\x88", 5);

    {
        CommPort port;
        port.setFatalRelease({frame, true, false});
        CommPort::releaseOnFatalExit();  // closed: nothing to write to
        ASSERT_TRUE(port.setPortOpen(true));
        CommPort::releaseOnFatalExit();
        QByteArray got;
        ASSERT_TRUE(waitUntil([&] {
            got += readMaster();
            return got.size() >= 5;
        }));
        EXPECT_EQ(got, frame);

        CommPort::releaseOnFatalExit();  // once only
        QThread::msleep(50);
        EXPECT_TRUE(readMaster().isEmpty());

        // Reopened, the duty holds again; closed, the descriptor is forgotten.
        port.setPortOpen(false);
        ASSERT_TRUE(port.setPortOpen(true));
        port.setPortOpen(false);
        // The descriptor number comes back for another opening of the same line.
        const int reused = ::open(slave.constData(), O_RDWR | O_NOCTTY);
        CommPort::releaseOnFatalExit();
        ::close(reused);
    }
    QThread::msleep(50);
    EXPECT_TRUE(readMaster().isEmpty());

    {
        // Two ports that key a transmitter each (the CAT port and a keyer's): both are released.
        const int master2 = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master2, 0);
        ASSERT_EQ(::grantpt(master2), 0);
        ASSERT_EQ(::unlockpt(master2), 0);
        ::fcntl(master2, F_SETFL, ::fcntl(master2, F_GETFL) | O_NONBLOCK);
        CommPort::setDevicePathFor(2, QString::fromLocal8Bit(::ptsname(master2)));
        const QByteArray second("\x00\x00\x00\x00\x80", 5);
        CommPort cat, keyer;
        cat.setFatalRelease({frame, false, false});
        ASSERT_TRUE(keyer.setCommPort(2));
        keyer.setFatalRelease({second, true, false});
        ASSERT_TRUE(cat.setPortOpen(true));
        ASSERT_TRUE(keyer.setPortOpen(true));
        CommPort::releaseOnFatalExit();
        QByteArray got, got2;
        char buf[64];
        ASSERT_TRUE(waitUntil([&] {
            got += readMaster();
            for (ssize_t n; (n = ::read(master2, buf, sizeof buf)) > 0;)
                got2.append(buf, n);
            return got.size() >= 5 && got2.size() >= 5;
        }));
        EXPECT_EQ(got, frame);
        EXPECT_EQ(got2, second);
        cat.setPortOpen(false);
        keyer.setPortOpen(false);
        ::close(master2);
    }
    ::close(master);
    SettingsStore::setFolder(QString());
}

}  // namespace
}  // namespace pelorin::test
