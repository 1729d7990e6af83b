// Pelorin: station control for the FT-847.
#include "core/CatLink.h"
#include "core/Radio.h"
#include "mainwindow/Diagnostics.h"
#include "mainwindow/Root.h"
#include "platform/CommPort.h"
#include "platform/Desktop.h"
#include "platform/DisplayLoss.h"
#include "platform/EndWatch.h"
#include "scope/BandScope.h"

#include <QApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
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
// Every signal whose default action ends the process is a way out. SIGTERM, SIGINT and SIGHUP release
// the transmitter at once from the handler (the PTT OFF frame in step with the link's bytes, the PTT
// lines dropped, nothing keyed from then on) and ask the event loop to close the program the normal
// way: PTT released, CAT OFF sent, the port closed, status 0. A window thread that does not come to
// it (its display does not answer) is not waited for: the end watch then ends the program with CAT
// OFF the last frame (EndWatch). Every other one is fatal: the handler releases the transmitter (the
// PTT OFF frame, the PTT lines dropped) with async-signal-safe calls only, and the process then ends
// by that same signal, as its default would have ended it (a core-dumping signal still dumps core,
// the exit status names the signal). A second terminating signal while the normal way out runs (an
// operator's second Ctrl+C at a program whose display hangs) ends the program at once as the end
// watch would: the release and CAT OFF last, the process ended by the signal. SIGKILL cannot be
// caught: then the kernel drops RTS and DTR as it closes the line (HUPCL, SerialBackend), and no
// frame goes out.

int g_signalFds[2] = {-1, -1};
// The display watch tries the release this many times more while the line holds it (each try waits
// out a write's bound for room) before it says what the line left.
constexpr int kLostDisplayReleaseTries = 2;
std::atomic<bool> g_closeAsked{false};
// The display watch saw the X server go.
std::atomic<bool> g_displayLost{false};
bool sayWhatTheLineLeft(const char *why);
void sayReleaseHeld();
static_assert(std::atomic<bool>::is_always_lock_free);

// Signals of a fault in the program itself: caught whatever their disposition was at start (the
// kernel delivers a fault's signal even where it is ignored, and abort() unignores SIGABRT).
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// The other fatal ones: the core-dumping SIGQUIT (Ctrl+\), SIGXCPU and SIGXFSZ, and those that end
// the process without a core (the real-time signals besides). SIGPIPE is among them: a write to a
// connection that has gone (the X server's) ends the program by it.
constexpr int kEndingSignals[] = {SIGQUIT, SIGXCPU,   SIGXFSZ, SIGPIPE, SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr int kClosingSignals[] = {SIGTERM, SIGINT, SIGHUP};

[[noreturn]] void dieBy(int sig)
{
    const bool whole = pelorin::CommPort::releaseOnFatalExit();
    // Ended by a signal on the way out of a lost display (a write to its connection): the words
    // the display watch may not have come to.
    if (g_displayLost.load() || pelorin::DisplayLossWatch::connectionLost())
        sayWhatTheLineLeft("pelorin: the display was lost");
    else if (!whole)
        sayReleaseHeld();
    pelorin::endProcessBy(sig);
}

void onTerminatingSignal(int sig)
{
    if (g_signalFds[0] < 0)
        dieBy(sig);
    if (g_closeAsked.exchange(true))
        pelorin::EndWatch::endWithoutWayOut(sig, "pelorin: a second signal while the way out waited");
    const int saved = errno;
    // Released now: the window's thread may be held by its display for as long as that lasts.
    pelorin::CommPort::releaseForEnd();
    pelorin::EndWatch::requested(sig);
    const char c = char(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_signalFds[0], &c, 1);
    errno = saved;
}

void onFatalSignal(int sig) { dieBy(sig); }

// A signal that the program was started with ignored (nohup's SIGHUP, the SIGINT and SIGQUIT of a
// job started in the background) stays ignored: it would not have ended the process.
bool ignoredAtStart(int sig)
{
    struct sigaction old { };
    return ::sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN;
}

void installSignalHandlers()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) == 0)
        ::fcntl(g_signalFds[0], F_SETFL, ::fcntl(g_signalFds[0], F_GETFL) | O_NONBLOCK);
    else
        g_signalFds[0] = g_signalFds[1] = -1;
    struct sigaction sa { };
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = onTerminatingSignal;
    for (int sig : kClosingSignals)
        if (!ignoredAtStart(sig))
            ::sigaction(sig, &sa, nullptr);
    sa.sa_handler = onFatalSignal;
    for (int sig : kFaultSignals)
        ::sigaction(sig, &sa, nullptr);
    for (int sig : kEndingSignals)
        if (!ignoredAtStart(sig))
            ::sigaction(sig, &sa, nullptr);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        if (!ignoredAtStart(sig))
            ::sigaction(sig, &sa, nullptr);

    // exit() from inside a library (the X connection lost) and quick_exit() skip the program's own
    // way out: release the transmitter on the way.
    std::atexit([] {
        pelorin::CommPort::releaseOnFatalExit();
        // exit() called for a lost display, while the display watch may not have come to its words.
        if (g_displayLost.load() || pelorin::DisplayLossWatch::connectionLost())
            sayWhatTheLineLeft("pelorin: the display was lost");
    });
    std::at_quick_exit([] { pelorin::CommPort::releaseOnFatalExit(); });
    std::set_terminate([] {
        pelorin::CommPort::releaseOnFatalExit();
        std::abort();
    });
}

// ---- The last words ------------------------------------------------------------------------------------
// A way out says what the line did not take of its last words to the radio (nothing when it took
// them): a release owed that never went, a CAT OFF that never went. True when it said something.

// Appends `text` to the buffer `to` of `size` bytes (always ended by a zero). Async-signal-safe.
void append(char *to, size_t size, const char *text)
{
    size_t at = 0;
    while (at + 1 < size && to[at])
        ++at;
    while (at + 1 < size && *text)
        to[at++] = *text++;
    to[at] = '\0';
}

// Async-signal-safe (write(2) and atomics only): a fatal signal on the way out of a lost display
// says them too. One write, said once: the display watch, the exit that Qt calls for the same loss
// and a fatal signal on its way may all come here at once.
bool sayWhatTheLineLeft(const char *why)
{
    static std::atomic<bool> said{false};
    const bool unpaid = pelorin::Radio::releaseLeftUnpaid() || pelorin::CommPort::keyLeftUnreleased();
    const bool catOn = pelorin::Radio::catLeftOn();
    const bool broken = pelorin::CommPort::frameLeftUnfinished();
    if (!unpaid && !catOn && !broken)
        return false;
    if (said.exchange(true))
        return true;
    char words[1024] = "";
    if (unpaid || catOn) {
        append(words, sizeof words, why);
        append(words, sizeof words, "; ended, but ");
        append(words, sizeof words,
               unpaid && catOn ? "the PTT release and CAT OFF"
               : unpaid        ? "the PTT release"
                               : "CAT OFF");
        append(words, sizeof words, " did not reach the line: the transceiver may still be ");
        append(words, sizeof words, unpaid ? "transmitting\n" : "under CAT control\n");
    }
    if (broken) {
        append(words, sizeof words, why);
        append(words, sizeof words,
               "; ended with a frame cut short on the line: the transceiver may have read a broken frame and may "
               "still be transmitting\n");
    }
    size_t length = 0;
    while (words[length])
        ++length;
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, words, length);
    return true;
}

// Async-signal-safe. A fatal signal's release that the line held beyond its bound: one line, where
// the transmitter may still be keyed by this program (nothing where nothing keyed it).
void sayReleaseHeld()
{
    const bool unpaid = pelorin::Radio::releaseLeftUnpaid() || pelorin::CommPort::keyLeftUnreleased();
    const bool broken = pelorin::CommPort::frameLeftUnfinished();
    if (!unpaid && !broken)
        return;
    const char *words =
        broken ? "pelorin: ended by a fatal signal with a frame cut short on the line: the transceiver may have read "
                 "a broken frame and may still be transmitting\n"
               : "pelorin: ended by a fatal signal, but the PTT release did not reach the line: the transceiver may "
                 "still be transmitting\n";
    size_t length = 0;
    while (words[length])
        ++length;
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, words, length);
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

// The program's run, from the application object to its end; the application object is gone when
// this returns.
int run(int argc, char **argv)
{
    g_previousHandler = qInstallMessageHandler(onStartMessage);
    g_startingGui = true;
    QApplication app(argc, argv);
    g_startingGui = false;
    QApplication::setApplicationName(QStringLiteral("Pelorin"));
    QApplication::setQuitOnLastWindowClosed(false);
    pelorin::setUpDesktop(app);  // the icon on every window, every window inside its screen
    // The X server gone: the transmitter is released at once, before Qt's exit() and the teardown
    // on its way, which can wait or crash.
    const pelorin::DisplayLossWatch displayLoss([] {
        g_displayLost.store(true);
        // The words wait for what the line does with the release: a line that holds its flow past
        // a write's bound and then takes bytes again takes the release late, and that is no loss.
        // The exit that Qt calls meanwhile says them once it has tried the release itself.
        for (int tries = 0; !pelorin::CommPort::releaseOnFatalExit() && tries < kLostDisplayReleaseTries; ++tries) { }
        sayWhatTheLineLeft("pelorin: the display was lost");
    });

    std::unique_ptr<pelorin::diag::Trace> trace;
    if (const QString path = qEnvironmentVariable("PELORIN_DIAG_TRACE"); !path.isEmpty()) {
        trace = std::make_unique<pelorin::diag::Trace>(path);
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
                pelorin::EndWatch::taken();
                root.requestClose();
            });
        }

        // Steps that begin with "early" run from the start-up's own waits on.
        const bool early = steps.value(0) == QLatin1String("early");
        if (early)
            QTimer::singleShot(0, &root, [&root, &steps, &trace] { pelorin::diag::runSteps(root, steps, trace.get()); });
        root.Form_Load();
        if (trace)
            trace->line(QStringLiteral("started"));
        if (!root.EndRequested) {
            if (!steps.isEmpty() && !early)
                QTimer::singleShot(0, &root,
                                   [&root, &steps, &trace] { pelorin::diag::runSteps(root, steps, trace.get()); });
            rc = app.exec();
        }
        // However the program ends: activities stopped, PTT released, CAT OFF sent, the ports
        // closed, the windows gone before what they use.
        root.finish();
    }
    // A sweep's way home that the radio did not take leaves it off its frequency: said, no fault of
    // the way out.
    if (const QString words = pelorin::scope::BandScope::instance().leftOffBaseWords(); !words.isEmpty())
        std::fprintf(stderr, "pelorin: %s\n", qPrintable(words));
    // The way out did not do its job where the line left its last words untaken: said, status 1.
    if (sayWhatTheLineLeft("pelorin: the way out is over") && rc == 0)
        rc = 1;
    // Only the application object is left, whose teardown can wait on the display.
    pelorin::EndWatch::ownEndOver(rc);
    if (trace) {
        trace->line(QStringLiteral("end"));
        app.removeEventFilter(trace.get());
    }
    return rc;
}

}  // namespace

// A leak check of the sanitized build, where there is one.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

int main(int argc, char **argv)
{
    installSignalHandlers();
    // A CAT link whose thread outlives its bounds at the end still reads the radio: the process
    // ends there, with the release and CAT OFF in step with the line.
    pelorin::CatLink::setStuckEnd([] { pelorin::EndWatch::endWithLinkStuck(); });
    int rc = 0;
    {
        const pelorin::EndWatch endWatch;
        rc = run(argc, argv);
    }
    // The program's own end is over: the link down, the ports closed, every window and the
    // application object gone. The process ends here, without the libraries' teardown at exit: the
    // sound library's, for one, frees its server connection while its own thread may still be
    // dispatching on it, and a program that has ended cleanly would die by an assertion there.
    if (__lsan_do_recoverable_leak_check && __lsan_do_recoverable_leak_check() != 0)
        rc = 23;  // the sanitizer's own exit status for leaks
    std::fflush(nullptr);
    std::quick_exit(rc);
}
