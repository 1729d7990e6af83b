// The real program as a screen reader sees it: on an X server of its own, with a session bus and the
// desktop's accessibility bus (at-spi-bus-launcher, package at-spi2-core), this test is the screen
// reader. It finds a push button in the program's accessibility tree by its name and calls its
// "Press" over the bus. The answer comes at once even when the click opens a modal window (left open),
// and the window then opens. A box that the restart shows is answered by a press too, and the restart
// then goes on.
#include "tests/ProgramRun.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <functional>
#include <optional>

namespace pelorin::test {
namespace {

const QString kLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");

// A screen reader's end of the accessibility bus of one run.
class ScreenReader {
public:
    ~ScreenReader()
    {
        if (m_connected)
            QDBusConnection::disconnectFromBus(m_name);
        if (m_launcher.state() != QProcess::NotRunning) {
            // Ended gently: the launcher takes its own bus down with it.
            m_launcher.terminate();
            if (!m_launcher.waitForFinished(kBoundMs))
                m_launcher.kill();
        }
    }

    // Starts the accessibility bus for the session bus and display of `run`; empty when all is well.
    QString start(const RealProgram &run)
    {
        if (!QFileInfo(kLauncher).isExecutable())
            return kLauncher + QStringLiteral(" (package at-spi2-core) is needed");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), run.m_busAddress);
        env.insert(QStringLiteral("DISPLAY"), run.m_display);
        // The launcher names its bus's socket after the display, in the user's runtime folder: a
        // folder of the run's own, so that the bus of an earlier run on the same display number,
        // ending late, does not take the socket (its daemon unlinks the path as it ends) before the
        // program has connected.
        const QString runtime = run.m_dir.filePath(QStringLiteral("a11y-runtime"));
        if (!QDir().mkpath(runtime) ||
            !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return QStringLiteral("no runtime folder for the accessibility bus");
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_launcher.setProcessEnvironment(env);
        m_launcher.setStandardOutputFile(QProcess::nullDevice());
        m_launcher.setStandardErrorFile(QProcess::nullDevice());
        m_launcher.start(kLauncher, {QStringLiteral("--launch-immediately")});
        if (!m_launcher.waitForStarted(kBoundMs))
            return QStringLiteral("at-spi-bus-launcher did not start");
        const QString sessionName = QStringLiteral("session-") + m_name;
        QString address;
        {
            QDBusConnection session = QDBusConnection::connectToBus(run.m_busAddress, sessionName);
            // Asked without starting the service: until this launcher has taken its name, a call
            // that may start it has the session bus start a launcher of its own (the desktop's
            // service file), with no runtime folder, whose bus lives at a path that every run's such
            // launcher takes and unlinks; and one of the two launchers gives way. The program, asking
            // later, then finds another bus than this screen reader, or none.
            QDBusMessage ask =
                QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                               QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
            ask.setAutoStartService(false);
            waitUntil([&] {
                QDBusReply<QString> reply = session.call(ask);
                address = reply.isValid() ? reply.value() : QString();
                return !address.isEmpty() || m_launcher.state() == QProcess::NotRunning;
            });
        }
        QDBusConnection::disconnectFromBus(sessionName);
        if (address.isEmpty())
            return QStringLiteral("the accessibility bus named no address");
        // The launcher's own, in the run's folder: this screen reader and the program are on one bus.
        if (!address.startsWith(QStringLiteral("unix:path=") + runtime + QLatin1Char('/')))
            return QStringLiteral("the accessibility bus is not this run's own: ") + address;
        m_bus = QDBusConnection::connectToBus(address, m_name);
        m_connected = true;
        return m_bus.isConnected() ? QString() : QStringLiteral("the accessibility bus cannot be reached");
    }

    // The object path of the push button named `name` of the program with process id `pid`, once
    // its window is there and it takes a press (nothing after the bound of a start-up); only in a
    // window of the role `windowRole` ("alert message": a message box) when one is named. A button
    // that cannot act yet (the main window's while the start-up runs) offers no action: a screen
    // reader says it is dimmed, and a user waits for it as this does.
    std::optional<QString> findButton(qint64 pid, const QString &name, const QString &windowRole = QString())
    {
        std::optional<QString> found;
        const auto pressable = [&] { return found && actionsOf(*found).contains(QStringLiteral("Press")); };
        const bool ready = waitUntil(
            [&] {
                // The program's connection that answers for its tree: a process can have more than
                // one name on the bus.
                if (m_app.isEmpty()) {
                    m_lastLook.clear();
                    for (const QString &n : m_bus.interface()->registeredServiceNames().value()) {
                        if (!m_app.isEmpty() || !n.startsWith(QLatin1Char(':')))
                            continue;
                        const qint64 itsPid = qint64(m_bus.interface()->servicePid(n).value());
                        QString answer;
                        if (itsPid == pid) {
                            const QDBusMessage r = m_bus.call(
                                QDBusMessage::createMethodCall(n, QStringLiteral("/org/a11y/atspi/accessible/root"),
                                                               kAccessible, QStringLiteral("GetChildren")));
                            if (r.type() == QDBusMessage::ReplyMessage)
                                m_app = n;
                            else
                                answer = QLatin1Char(' ') + r.errorName();
                        }
                        m_lastLook += QStringLiteral(" %1 (pid %2%3)").arg(n).arg(itsPid).arg(answer);
                    }
                }
                if (m_app.isEmpty())
                    return false;
                // Found before: there still, and waiting to be able to act.
                if (found && !text(*found, QStringLiteral("GetRoleName")).isEmpty())
                    return pressable();
                found.reset();
                const QString root = QStringLiteral("/org/a11y/atspi/accessible/root");
                if (windowRole.isEmpty()) {
                    found = find(root, name);
                } else {
                    for (const QString &window : children(root))
                        if (!found && text(window, QStringLiteral("GetRoleName")) == windowRole)
                            found = find(window, name);
                }
                return pressable();
            },
            kStartBoundMs);
        if (!ready && found)
            m_lastWalk.firstError += QStringLiteral(" (found at %1, it never took a press)").arg(*found);
        return ready ? found : std::nullopt;
    }

    // Calls the action named `action` of the object at `path`, without waiting for its answer.
    QDBusPendingCall doAction(const QString &path, const QString &action)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(m_app, path, QStringLiteral("org.a11y.atspi.Action"),
                                                           QStringLiteral("DoAction"));
        call << int(actionsOf(path).indexOf(action));
        return m_bus.asyncCall(call, kBoundMs);
    }

private:
    QString text(const QString &path, const QString &method)
    {
        QDBusReply<QString> r = m_bus.call(QDBusMessage::createMethodCall(m_app, path, kAccessible, method));
        return r.isValid() ? r.value() : QString();
    }
    static QStringList childrenIn(const QDBusMessage &reply)
    {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        QStringList children;
        const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString service;
            QDBusObjectPath child;
            list.beginStructure();
            list >> service >> child;
            list.endStructure();
            children << child.path();
        }
        list.endArray();
        return children;
    }
    QStringList children(const QString &path)
    {
        return childrenIn(
            m_bus.call(QDBusMessage::createMethodCall(m_app, path, kAccessible, QStringLiteral("GetChildren"))));
    }
    // The names of the actions of the object at `path`, as the screen reader offers them.
    QStringList actionsOf(const QString &path)
    {
        QDBusMessage names = m_bus.call(QDBusMessage::createMethodCall(
            m_app, path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions")));
        QStringList out;
        if (names.type() != QDBusMessage::ReplyMessage || names.arguments().isEmpty())
            return out;
        const QDBusArgument list = names.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString n, description, key;
            list.beginStructure();
            list >> n >> description >> key;
            list.endStructure();
            out << n;
        }
        list.endArray();
        return out;
    }
    // The same call on each of `paths`, all sent before any answer is awaited: the program answers
    // them in one turn of its thread, so that a loaded machine costs a walk a wake-up per level of
    // the tree, not one per object.
    QList<QDBusMessage> askAll(const QStringList &paths, const std::function<QDBusMessage(const QString &)> &make)
    {
        QList<QDBusPendingCall> calls;
        for (const QString &path : paths)
            calls << m_bus.asyncCall(make(path), kBoundMs);
        QList<QDBusMessage> replies;
        for (QDBusPendingCall &call : calls) {
            call.waitForFinished();
            replies << call.reply();
        }
        return replies;
    }
    // The push button named `name` under `path`, the nearest to it first.
    std::optional<QString> find(const QString &path, const QString &name)
    {
        m_lastWalk = {};
        const auto failed = [this](const QDBusMessage &reply) {
            if (reply.type() == QDBusMessage::ReplyMessage)
                return false;
            if (m_lastWalk.failed++ == 0)
                m_lastWalk.firstError = reply.errorName() + QLatin1Char(' ') + reply.errorMessage();
            return true;
        };
        QStringList level{path};
        while (!level.isEmpty()) {
            QStringList next;
            for (const QDBusMessage &reply : askAll(level, [&](const QString &p) {
                     return QDBusMessage::createMethodCall(m_app, p, kAccessible, QStringLiteral("GetChildren"));
                 }))
                if (!failed(reply))
                    next << childrenIn(reply);
            const QList<QDBusMessage> names = askAll(next, [&](const QString &p) {
                QDBusMessage get = QDBusMessage::createMethodCall(
                    m_app, p, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
                get << kAccessible << QStringLiteral("Name");
                return get;
            });
            m_lastWalk.objects += next.size();
            ++m_lastWalk.levels;
            for (qsizetype i = 0; i < next.size(); ++i) {
                const QDBusMessage &n = names[i];
                if (!failed(n) && !n.arguments().isEmpty() &&
                    n.arguments().first().value<QDBusVariant>().variant().toString() == name &&
                    text(next[i], QStringLiteral("GetRoleName")) == QLatin1String("push button"))
                    return next[i];
            }
            level = next;
        }
        return std::nullopt;
    }

public:
    // What the last walk of the tree met, for a failure to tell.
    QString lastWalk() const
    {
        return QStringLiteral("the program's service %1; the last walk met %2 objects in %3 levels, %4 calls "
                              "failed%5")
            .arg(m_app.isEmpty()
                     ? QStringLiteral("not found among") + (m_lastLook.isEmpty() ? QStringLiteral(" none") : m_lastLook)
                     : m_app)
            .arg(m_lastWalk.objects)
            .arg(m_lastWalk.levels)
            .arg(m_lastWalk.failed)
            .arg(m_lastWalk.firstError.isEmpty() ? QString() : QStringLiteral(", the first: ") + m_lastWalk.firstError);
    }

private:
    struct Walk {
        qsizetype objects = 0;
        int levels = 0, failed = 0;
        QString firstError;
    } m_lastWalk;

    QProcess m_launcher;
    QString m_name = QStringLiteral("screen-reader-%1").arg(QCoreApplication::applicationPid());
    QDBusConnection m_bus{QString()};
    bool m_connected = false;
    QString m_app;
    QString m_lastLook;  // the names on the bus when the program's was last looked for
};

struct ModalPress {
    const char *what;
    const char *steps;   // the program's steps before the press
    bool missingPort;    // the CAT port's device is missing (no start with CAT)
    const char *button;  // the button's accessible name
    const char *window;  // the trace line of the modal window the click opens
};

void PrintTo(const ModalPress &c, std::ostream *os) { *os << c.what; }

class ScreenReaderPress : public ProgramRun, public ::testing::WithParamInterface<ModalPress> { };

TEST_P(ScreenReaderPress, IsAnsweredAtOnceAndTheModalWindowOpens)
{
    const ModalPress &c = GetParam();
    m_stderrToFile = true;
    for (const QString &error : {startXvfb(), startSessionBus()})
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ScreenReader reader;
    const QString error = reader.start(*this);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    if (c.missingPort)
        setting(QStringLiteral("Serial"), QStringLiteral("VantorelStart"), QStringLiteral("none"));
    startProgram(QLatin1String(c.steps), c.missingPort ? m_dir.filePath(QStringLiteral("no-such-port")) : QString(),
                 {{QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")},
                  {QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.accessibility.atspi*=true")}});
    const std::optional<QString> button = reader.findButton(m_app.processId(), QLatin1String(c.button));
    ASSERT_TRUE(button.has_value()) << "no push button \"" << c.button
                                    << "\" that takes a press on the accessibility bus: "
                                    << reader.lastWalk().toStdString();

    QElapsedTimer took;
    took.start();
    // Nobody closes the window the click opens: the answer must not wait for it.
    QDBusPendingCall press = reader.doAction(*button, QStringLiteral("Press"));
    press.waitForFinished();
    const qint64 answeredMs = took.elapsed();
    ASSERT_FALSE(press.isError()) << "no answer to the Press after " << answeredMs
                                  << " ms: " << press.error().message().toStdString();
    const QString shown = waitForTrace(QLatin1String(c.window));
    std::printf("\n%s: Press answered in %lld ms; %s\n", c.what, answeredMs, qPrintable(shown));
    EXPECT_FALSE(shown.isEmpty()) << "the click opened no " << c.window;
    EXPECT_EQ(m_app.state(), QProcess::Running) << stderrTail().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modal, ScreenReaderPress,
                         ::testing::Values(ModalPress{"the clone editor's file dialog", "clone", false,
                                                      "Receive clone data from trcvr", "shown QFileDialog cd "},
                                           ModalPress{"CAT ON's error box (the port's device missing)", "early", true,
                                                      "CAT ON", "shown QMessageBox "}),
                         [](const ::testing::TestParamInfo<ModalPress> &info) {
                             return info.param.missingPort ? std::string("MessageBox") : std::string("FileDialog");
                         });

// The restart with its CAT port gone: the port's device goes away while the port is open (as a USB
// adapter pulled), so the restart's CAT OFF still goes out and its CAT ON finds no device. Its one box
// saying why is answered by a press over the bus, at once; the restart then comes to its end, and the
// next press (MEMscan, which with CAT off says so) acts.
class ScreenReaderRestart : public ProgramRun { };

TEST_F(ScreenReaderRestart, ItsBoxIsAnsweredByAPressAndTheNextPressActs)
{
    m_stderrToFile = true;
    for (const QString &error : {startXvfb(), startSessionBus()})
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ScreenReader reader;
    const QString error = reader.start(*this);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The CAT port by a name of its own for the simulator's pseudo-terminal, a name that can go.
    const QString device = m_dir.filePath(QStringLiteral("ttyCAT"));
    ASSERT_TRUE(QFile::link(m_pty, device));
    // Settled with CAT on; then, once a press has opened the restart's box, settled again inside it.
    startProgram(QStringLiteral("until:settled,until:modal,until:settled"), device,
                 {{QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")}});
    const auto traced = [this](const QString &prefix) {
        qsizetype n = 0;
        for (const QString &l : fileLines(m_trace))
            n += l.startsWith(prefix) ? 1 : 0;
        return n;
    };
    const QString settled = QStringLiteral("step until:settled done");
    ASSERT_TRUE(waitUntil([&] { return traced(settled) == 1; }, kStartBoundMs)) << stderrTail().toStdString();
    const std::optional<QString> reset = reader.findButton(m_app.processId(), QStringLiteral("reset program"));
    ASSERT_TRUE(reset.has_value()) << "no \"reset program\" on the accessibility bus: "
                                   << reader.lastWalk().toStdString();

    ASSERT_TRUE(QFile::remove(device));
    const qsizetype before = frames().size();
    QDBusPendingCall press = reader.doAction(*reset, QStringLiteral("Press"));
    press.waitForFinished();
    ASSERT_FALSE(press.isError()) << press.error().message().toStdString();
    const QString box = waitForTrace(QStringLiteral("box The CAT port COM1"), kStartBoundMs);
    ASSERT_FALSE(box.isEmpty()) << stderrTail().toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("No such file or directory"))) << box.toStdString();
    EXPECT_TRUE(framesFollow(before, {kCatOff}));

    const std::optional<QString> ok =
        reader.findButton(m_app.processId(), QStringLiteral("OK"), QStringLiteral("alert message"));
    ASSERT_TRUE(ok.has_value()) << "no OK of the box on the accessibility bus: " << reader.lastWalk().toStdString();
    QElapsedTimer took;
    took.start();
    QDBusPendingCall answer = reader.doAction(*ok, QStringLiteral("Press"));
    answer.waitForFinished();
    const qint64 answeredMs = took.elapsed();
    ASSERT_FALSE(answer.isError()) << answer.error().message().toStdString();
    // The restart comes to its end with CAT off, and said why once.
    ASSERT_TRUE(waitUntil([&] { return traced(settled) == 2; }, kStartBoundMs))
        << "the restart did not go on once its box was answered\n"
        << fileLines(m_trace).join(QLatin1Char('\n')).toStdString();
    const qint64 restartedMs = took.elapsed();
    EXPECT_EQ(traced(QStringLiteral("box ")), 1) << fileLines(m_trace).join(QLatin1Char('\n')).toStdString();

    const std::optional<QString> memScan = reader.findButton(m_app.processId(), QStringLiteral("MEMscan"));
    ASSERT_TRUE(memScan.has_value()) << reader.lastWalk().toStdString();
    QDBusPendingCall scan = reader.doAction(*memScan, QStringLiteral("Press"));
    scan.waitForFinished();
    ASSERT_FALSE(scan.isError()) << scan.error().message().toStdString();
    // With CAT off, MEMscan says so.
    const QString said = waitForTrace(QStringLiteral("box Please connect to the FT847 first"));
    std::printf("\nthe restart's box answered by a press in %lld ms, the restart over %lld ms after the press; "
                "then MEMscan: %s\n",
                static_cast<long long>(answeredMs), static_cast<long long>(restartedMs), qPrintable(said));
    EXPECT_FALSE(said.isEmpty()) << "MEMscan did not act after the restart\n"
                                 << fileLines(m_trace).join(QLatin1Char('\n')).toStdString();

    ::kill(pid_t(m_app.processId()), SIGTERM);
    ASSERT_TRUE(finished(kStartBoundMs));
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit) << stderrTail().toStdString();
    EXPECT_EQ(m_app.exitCode(), 0) << stderrTail().toStdString();
}

}  // namespace
}  // namespace pelorin::test
