// Pelorin: station control for the FT-847.
#include "mainwindow/Root.h"
#include "platform/CommPort.h"
#include "platform/Desktop.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// ---- Signals -----------------------------------------------------------------------------------------
// A terminating signal (SIGTERM, SIGINT, SIGHUP) asks the event loop to close the program the normal
// way: PTT released, CAT OFF sent, the port closed. A second one while that is under way, or a fatal
// signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE), releases the transmitter from the handler itself with
// async-signal-safe calls only and ends the process by the signal.

int g_signalFds[2] = {-1, -1};
volatile std::sig_atomic_t g_closeAsked = 0;

[[noreturn]] void dieBy(int sig)
{
    pelorin::CommPort::releaseOnFatalExit();
    struct sigaction sa { };
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, sig);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

void onTerminatingSignal(int sig)
{
    if (g_closeAsked || g_signalFds[0] < 0)
        dieBy(sig);
    g_closeAsked = 1;
    const int saved = errno;
    const char c = char(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_signalFds[0], &c, 1);
    errno = saved;
}

void onFatalSignal(int sig) { dieBy(sig); }

void installSignalHandlers()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) == 0)
        ::fcntl(g_signalFds[0], F_SETFL, ::fcntl(g_signalFds[0], F_GETFL) | O_NONBLOCK);
    else
        g_signalFds[0] = g_signalFds[1] = -1;
    struct sigaction sa { };
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = onTerminatingSignal;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    sa.sa_handler = onFatalSignal;
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE})
        ::sigaction(sig, &sa, nullptr);

    // exit() from inside a library (the X connection lost) and quick_exit() skip the program's own
    // way out: release the transmitter on the way.
    std::atexit([] { pelorin::CommPort::releaseOnFatalExit(); });
    std::at_quick_exit([] { pelorin::CommPort::releaseOnFatalExit(); });
    std::set_terminate([] {
        pelorin::CommPort::releaseOnFatalExit();
        std::abort();
    });
}

// ---- Diagnostic hooks --------------------------------------------------------------------------------
// For tests that run the program from outside, and for tracing a start-up by hand. Read only here.
//   PELORIN_DIAG_TRACE=FILE   appends a line for each window shown ("shown <class> <name> <window id>"),
//                             "started" when start-up has ended, "step <name> done" after each step
//                             below and "end" when the program ends.
//   PELORIN_DIAG_STEPS=LIST   comma-separated steps run once the event loop runs: "tx-on" presses
//                             TX ON, "cat-off" presses the CAT button (CAT OFF while the link is
//                             up), "file-exit" chooses Files > Exit program.

class DiagTrace : public QObject {
public:
    explicit DiagTrace(const QString &path) : m_file(path) { m_file.open(QIODevice::Append | QIODevice::Text); }
    void line(const QString &text)
    {
        if (!m_file.isOpen())
            return;
        m_file.write(text.toUtf8() + '\n');
        m_file.flush();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->isWindow())
                line(QStringLiteral("shown %1 %2 0x%3")
                         .arg(QLatin1String(w->metaObject()->className()),
                              w->objectName().isEmpty() ? QStringLiteral("-") : w->objectName())
                         .arg(quintptr(w->winId()), 0, 16));
        }
        return false;
    }

private:
    QFile m_file;
};

void runDiagSteps(pelorin::Root &root, const QStringList &steps, DiagTrace *trace)
{
    for (const QString &step : steps) {
        if (root.EndRequested)
            return;
        if (step == QLatin1String("tx-on")) {
            root.TXon->click();
            // Done once the key is on the line: the link writes it on its own thread.
            root.radio->link()->drain(2000);
        } else if (step == QLatin1String("cat-off")) {
            root.OpenSer->click();
        } else if (step == QLatin1String("file-exit")) {
            for (QAction *a : root.findChildren<QAction *>())
                if (a->text() == QLatin1String("&Exit program"))
                    a->trigger();
        } else {
            continue;
        }
        if (trace)
            trace->line(QStringLiteral("step %1 done").arg(step));
    }
}

// ---- No display ----------------------------------------------------------------------------------------
// Without a display the platform plugin cannot start and Qt ends the process with a fatal message (a
// core dump). While the application object is being made, that message ends the program with a plain
// explanation and status 1 instead; no port is open yet.

bool g_startingGui = false;
QtMessageHandler g_previousHandler = nullptr;

void onStartMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg || !g_startingGui) {
        g_previousHandler(type, context, message);
        return;
    }
    std::fputs("pelorin: no display could be opened.\n"
               "Run it in a desktop session, or without one under a virtual display: xvfb-run pelorin\n",
               stderr);
    std::fflush(stderr);
    ::_exit(1);
}

}  // namespace

int main(int argc, char **argv)
{
    installSignalHandlers();

    g_previousHandler = qInstallMessageHandler(onStartMessage);
    g_startingGui = true;
    QApplication app(argc, argv);
    g_startingGui = false;
    QApplication::setApplicationName(QStringLiteral("Pelorin"));
    QApplication::setQuitOnLastWindowClosed(false);
    pelorin::setUpDesktop(app);  // the icon on every window, every window inside its screen

    std::unique_ptr<DiagTrace> trace;
    if (const QString path = qEnvironmentVariable("PELORIN_DIAG_TRACE"); !path.isEmpty()) {
        trace = std::make_unique<DiagTrace>(path);
        app.installEventFilter(trace.get());
    }
    const QStringList steps = qEnvironmentVariable("PELORIN_DIAG_STEPS").split(QLatin1Char(','), Qt::SkipEmptyParts);

    int rc = 0;
    {
        // Every window goes before the application object.
        pelorin::Root root;
        pelorin::setRootInstance(&root);

        if (g_signalFds[1] >= 0) {
            auto *notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, &root);
            QObject::connect(notifier, &QSocketNotifier::activated, &root, [&root] {
                char c;
                [[maybe_unused]] const ssize_t n = ::read(g_signalFds[1], &c, 1);
                root.requestClose();
            });
        }

        root.Form_Load();
        if (trace)
            trace->line(QStringLiteral("started"));
        if (!root.EndRequested) {
            if (!steps.isEmpty())
                QTimer::singleShot(0, &root, [&root, &steps, &trace] { runDiagSteps(root, steps, trace.get()); });
            rc = app.exec();
        }
        // However the program ends: PTT released, CAT OFF sent, the port closed.
        root.CloseSer_Click();
    }
    if (trace) {
        trace->line(QStringLiteral("end"));
        app.removeEventFilter(trace.get());
    }
    return rc;
}
