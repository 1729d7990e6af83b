// ft847sim: the simulated FT-847 on a pseudo-terminal, for running the program (or a test) against
// a serial device path. Prints "PTY <slave path>" once on stdout and then answers CAT frames on that
// device, paced at the line speed the client set. Control commands on stdin; see usage().
#include "tests/sim/Ft847Sim.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using ft847::Simulator;

// Printed to stdout for --help and to stderr after a bad option. The command list has to be kept
// in step with Program::command() by hand.
const char *const kUsage =
    "usage: ft847sim [options]\n"
    "  --link PATH        also make PATH a symlink to the pseudo-terminal (removed at exit)\n"
    "  --baud N           line speed when the client sets none (default 57600)\n"
    "  --freq HZ          main VFO frequency at start (default 145500000)\n"
    "  --mode NAME|HEX    main VFO mode at start: LSB USB CW CWR AM FM CWN CWRN AMN FMN or a byte\n"
    "  --rx-status N      receive status byte (decimal or 0x..; default 0x80)\n"
    "  --silent           never reply\n"
    "  --cat-on           start with CAT on (default: off until a CAT ON frame)\n"
    "  --ignore-cat       obey every frame whether CAT is on or off\n"
    "  --log FILE         append one line per received frame: time, hex bytes\n"
    "stdin commands, one per line (each answers one line, OK/ERR unless stated):\n"
    "  freq HZ | mode HEX | rx HEX | tx HEX (power row while keyed) | txidle HEX\n"
    "  silent 0|1 | short N (0 = off) | garbage 0|1 | late MS (0 = off)\n"
    "  cat 0|1 | ptt 0|1 | frames (-> FRAMES n) | last (-> LAST xx xx xx xx xx) | quit\n"
    "  mode (-> MODE xx, the main VFO's mode byte) | line (-> LINE n, the speed the client set)\n"
    "  clonesend (the memory image goes out at the line speed) | clonerecv (the next 2881 bytes\n"
    "  are an image) | clone (-> CLONE n OK|BAD|WAIT: bytes taken, whether the checksum held)\n";

// Read end, then write end. The handler writes a byte and the main loop polls the read end, which
// turns a signal into an ordinary wake-up.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, so it keeps to write(), which is async-signal-safe. The result can be
// ignored: if the pipe is full, there is already a byte in it to wake the loop.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

// Flushed after each line because stdout is block-buffered when it is a pipe, and a test waiting
// there for an answer would otherwise not see it.
void say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Gives 0 for B0 and for speeds outside the table, which lineOf() takes as no speed set. A new
// speed must be added here and in speedOf().
int baudOf(speed_t s)
{
    switch (s) {
    case B300:
        return 300;
    case B600:
        return 600;
    case B1200:
        return 1200;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    case B230400:
        return 230400;
    default:
        return 0;
    }
}

// The inverse of baudOf(), found by trying each constant. A rate with no constant, such as 12345,
// gives B0.
speed_t speedOf(int baud)
{
    for (speed_t s : {B300, B600, B1200, B2400, B4800, B9600, B19200, B38400, B57600, B115200, B230400})
        if (baudOf(s) == baud)
            return s;
    return B0;
}

// The settings the client gave the slave side (a pty master reads the slave's termios).
pelorin::LineSettings lineOf(int master, int fallbackBaud)
{
    pelorin::LineSettings s;
    // The fallback holds both when the terminal cannot be read and when its speed is not in the
    // table.
    s.baud = fallbackBaud;
    termios t{};
    if (::tcgetattr(master, &t) != 0)
        return s;
    if (const int b = baudOf(cfgetospeed(&t)))
        s.baud = b;
    switch (t.c_cflag & CSIZE) {
    case CS5:
        s.dataBits = 5;
        break;
    case CS6:
        s.dataBits = 6;
        break;
    case CS7:
        s.dataBits = 7;
        break;
    default:
        s.dataBits = 8;
        break;
    }
    // PARODD counts only while PARENB is set, so parity is tested in that order.
    s.parity = !(t.c_cflag & PARENB) ? 'n' : (t.c_cflag & PARODD) ? 'o' : 'e';
    s.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    return s;
}

// Bytes from the radio and the moment they may be written to the master. The queue is kept sorted
// by that moment, so flushDue() needs to look only at its front.
struct Pending {
    QByteArray bytes;
    Clock::time_point due;
};

// The radio together with its paced line. Client bytes enter through receive(), which queues the
// replies; the main loop calls flushDue() to send them and command() for each line from stdin.
struct Program {
    Simulator sim;
    int master = -1;
    int fallbackBaud = 57600;
    FILE *log = nullptr;
    qint64 frameCount = 0;
    QByteArray lastFrame;
    QList<Pending> pending;
    // When each direction of the line is next idle. They are separate, so a reply can go out while
    // the client is still sending.
    Clock::time_point hostLineFree{}, radioLineFree{};
    bool quit = false;

    // The line settings are read afresh for each batch, so a client's speed change takes effect at
    // its next bytes. Replies are queued here and not written, so this returns without waiting.
    void receive(const QByteArray &bytes)
    {
        const auto now = Clock::now();
        const pelorin::LineSettings line = lineOf(master, fallbackBaud);
        // Bytes that arrive while earlier ones would still be crossing start behind them, even
        // though the pseudo-terminal delivered them at once.
        const auto sendStart = std::max(now, hostLineFree);
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const QByteArray reply = sim.feed(bytes.mid(i, 1));
            // noteFrame() empties the simulator's log, so a non-empty list here means that this
            // very byte completed a frame.
            if (!sim.frames().isEmpty())
                noteFrame();
            if (reply.isEmpty())
                continue;
            // Suppose a byte takes 1 ms: a request ending with the fifth byte is in after 5 ms.
            // With a 20 ms reply delay and an idle radio side, a 5-byte reply is due at 30 ms.
            const auto requestIn = sendStart + ft847::wireTime(i + 1, line);
            const auto start = std::max(requestIn + std::chrono::milliseconds(sim.replyDelayMs()), radioLineFree);
            const auto due = start + ft847::wireTime(reply.size(), line);
            radioLineFree = due;
            // Not before the last queued entry, so the queue stays in order.
            pending.append(Pending{reply, std::max(due, pending.isEmpty() ? due : pending.last().due)});
        }
        hostLineFree = sendStart + ft847::wireTime(bytes.size(), line);
    }

    // Bytes the radio sends of its own accord, paced at the line speed behind what it sends already.
    void radioSends(const QByteArray &bytes)
    {
        // Small pieces let the client see a long image trickle in. 40 bytes become 16, 16 and 8,
        // where a single entry would arrive all at once at the end.
        constexpr qsizetype kPiece = 16;
        const pelorin::LineSettings line = lineOf(master, fallbackBaud);
        auto due = std::max(Clock::now(), radioLineFree);
        if (!pending.isEmpty())
            due = std::max(due, pending.last().due);
        for (qsizetype i = 0; i < bytes.size(); i += kPiece) {
            const QByteArray piece = bytes.mid(i, kPiece);
            due += ft847::wireTime(piece.size(), line);
            pending.append(Pending{piece, due});
        }
        radioLineFree = due;
    }

    // Copies the frame and its ignored mark before clearing the log that holds them. Ignored
    // frames count in frameCount and become lastFrame like the others; just the log line tells
    // them apart.
    void noteFrame()
    {
        const QByteArray f = sim.lastFrame();
        const bool ignored = !sim.ignoredFrames().isEmpty();
        sim.clearLog();
        ++frameCount;
        lastFrame = f;
        if (log) {
            const QString line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ') +
                                 ft847::toHex(f) + (ignored ? QStringLiteral(" ignored") : QString());
            std::fprintf(log, "%s\n", line.toUtf8().constData());
            // Flushed per frame, so the log can be followed while the program runs.
            std::fflush(log);
        }
    }

    // Writes the replies that are due; returns the time until the next one (negative: none). The
    // time is kept to the nanosecond: a reply rounded to whole milliseconds would come up to a
    // millisecond late on every exchange, which a real radio's does not.
    std::chrono::nanoseconds flushDue()
    {
        // Taken once for the whole pass; an entry that falls due during the writes goes out on the
        // next call.
        const auto now = Clock::now();
        while (!pending.isEmpty() && pending.first().due <= now) {
            const QByteArray b = pending.takeFirst().bytes;
            // A client that left meanwhile loses its reply.
            [[maybe_unused]] const ssize_t n = ::write(master, b.constData(), size_t(b.size()));
        }
        if (pending.isEmpty())
            return std::chrono::nanoseconds(-1);
        return std::max<std::chrono::nanoseconds>(pending.first().due - now, std::chrono::nanoseconds(0));
    }

    // The simulator holds one fault at a time. Switching one on replaces the current fault, while
    // switching one off acts only if it is the current one: "silent 0" during garbage leaves
    // garbage on.
    void setFaultFlag(Simulator::Fault f, bool on, int param = 0)
    {
        if (on)
            sim.setFault(f, param);
        else if (sim.fault() == f)
            sim.setFault(Simulator::Fault::Normal);
    }

    // Each non-blank line gets one answer. One-word queries are handled first and return early;
    // the setters below share the OK at the end, and whatever matches nothing is answered with ERR
    // and the text.
    void command(const QString &text)
    {
        const QStringList w = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (w.isEmpty())
            return;
        const QString cmd = w[0].toLower();
        const QString arg = w.size() > 1 ? w[1] : QString();
        bool ok = w.size() == 2;
        // Decimal, and valid only with exactly one argument: "freq" alone or with two values
        // fails.
        const qint64 num = arg.toLongLong(ok ? &ok : nullptr, 10);
        bool hexOk = w.size() == 2;
        // The prefix is optional: "0x1F" and "1F" both give 31. "100" is 256, above one byte, and
        // is refused.
        const uint hex = QString(arg).remove(QLatin1String("0x"), Qt::CaseInsensitive).toUInt(&hexOk, 16);
        hexOk = hexOk && hex <= 0xFF && w.size() == 2;

        if (cmd == QLatin1String("frames") && w.size() == 1)
            return say(QStringLiteral("FRAMES %1").arg(frameCount));
        if (cmd == QLatin1String("line") && w.size() == 1)
            return say(QStringLiteral("LINE %1").arg(lineOf(master, fallbackBaud).baud));
        if (cmd == QLatin1String("last") && w.size() == 1)
            return say(QStringLiteral("LAST ") + (lastFrame.isEmpty() ? QStringLiteral("-") : ft847::toHex(lastFrame)));
        // With no argument this is a query; with one, "mode" falls through to the setter further
        // down.
        if (cmd == QLatin1String("mode") && w.size() == 1)
            return say(QStringLiteral("MODE %1").arg(sim.mode(), 2, 16, QLatin1Char('0')).toUpper());
        if (cmd == QLatin1String("clone") && w.size() == 1) {
            // An empty optional means there is no verdict yet, which is answered as WAIT.
            const std::optional<bool> held = sim.cloneChecksumHeld();
            return say(QStringLiteral("CLONE %1 %2")
                           .arg(sim.cloneReceived().size())
                           .arg(!held   ? QStringLiteral("WAIT")
                                : *held ? QStringLiteral("OK")
                                        : QStringLiteral("BAD")));
        }
        if (cmd == QLatin1String("clonesend") && w.size() == 1) {
            // OK comes back as soon as the image is queued; the bytes themselves go out later from
            // the main loop.
            radioSends(sim.cloneImage());
            return say(QStringLiteral("OK"));
        }
        if (cmd == QLatin1String("clonerecv") && w.size() == 1) {
            sim.startCloneReceive();
            return say(QStringLiteral("OK"));
        }
        if (cmd == QLatin1String("quit") && w.size() == 1) {
            quit = true;
            return say(QStringLiteral("OK"));
        }
        // The value checks are part of the conditions, so a known command with a bad value also
        // ends in the ERR branch.
        if (cmd == QLatin1String("freq") && ok && num >= 0)
            sim.setFrequency(num);
        else if (cmd == QLatin1String("mode") && w.size() == 2 && ft847::parseMode(arg))
            sim.setMode(*ft847::parseMode(arg));
        else if (cmd == QLatin1String("rx") && hexOk)
            sim.setRxStatus(quint8(hex));
        else if (cmd == QLatin1String("tx") && hexOk)
            sim.setTxPowerRow(quint8(hex));
        else if (cmd == QLatin1String("txidle") && hexOk)
            sim.setTxIdleStatus(quint8(hex));
        else if (cmd == QLatin1String("silent") && ok)
            setFaultFlag(Simulator::Fault::Silent, num != 0);
        else if (cmd == QLatin1String("garbage") && ok)
            setFaultFlag(Simulator::Fault::Garbage, num != 0);
        else if (cmd == QLatin1String("short") && ok && num >= 0)
            setFaultFlag(Simulator::Fault::Short, num != 0, int(num));
        else if (cmd == QLatin1String("late") && ok && num >= 0)
            setFaultFlag(Simulator::Fault::Late, num != 0, int(num));
        else if (cmd == QLatin1String("cat") && ok)
            sim.setCatOn(num != 0);
        else if (cmd == QLatin1String("ptt") && ok)
            sim.setPtt(num != 0);
        else
            return say(QStringLiteral("ERR ") + text.trimmed());
        say(QStringLiteral("OK"));
    }
};

// Moves the index onto the value, so the option loop does not read it again as an option. With
// nothing left it returns false and leaves the output untouched.
bool takeValue(int &i, int argc, char **argv, QString *out)
{
    if (i + 1 >= argc)
        return false;
    *out = QString::fromLocal8Bit(argv[++i]);
    return true;
}

// Exits with 2 for a bad command line; failures while setting up return 1 from main().
[[noreturn]] void usageError(const char *what)
{
    std::fprintf(stderr, "ft847sim: %s\n%s", what, kUsage);
    std::exit(2);
}

}  // namespace

int main(int argc, char **argv)
{
    // Started with stdin (or stdout) closed, the pseudo-terminal would otherwise take its number.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    Program p;
    QString linkPath, logPath;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        QString v;
        bool ok = true;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == QLatin1String("--link")) {
            ok = takeValue(i, argc, argv, &linkPath);
        } else if (a == QLatin1String("--log")) {
            ok = takeValue(i, argc, argv, &logPath);
        } else if (a == QLatin1String("--baud")) {
            ok = takeValue(i, argc, argv, &v);
            // This overwrites the result of takeValue(), which does no harm: a missing value
            // leaves the string empty, and an empty string fails to parse.
            p.fallbackBaud = v.toInt(&ok);
            ok = ok && p.fallbackBaud > 0;
        } else if (a == QLatin1String("--freq")) {
            ok = takeValue(i, argc, argv, &v);
            const qint64 hz = v.toLongLong(&ok);
            ok = ok && hz >= 0;
            p.sim.setFrequency(hz);
        } else if (a == QLatin1String("--mode")) {
            ok = takeValue(i, argc, argv, &v) && ft847::parseMode(v);
            if (ok)
                p.sim.setMode(*ft847::parseMode(v));
        } else if (a == QLatin1String("--rx-status")) {
            ok = takeValue(i, argc, argv, &v);
            // Base 0 follows the C prefixes, so "0x80" and "128" give the same byte.
            const uint s = v.toUInt(&ok, 0);
            ok = ok && s <= 0xFF;
            p.sim.setRxStatus(quint8(s));
        } else if (a == QLatin1String("--silent")) {
            p.sim.setFault(Simulator::Fault::Silent);
        } else if (a == QLatin1String("--cat-on")) {
            p.sim.setCatOn(true);
        } else if (a == QLatin1String("--ignore-cat")) {
            p.sim.setObeysCatOnOff(false);
        } else {
            usageError(qPrintable(QStringLiteral("unknown option %1").arg(a)));
        }
        if (!ok)
            usageError(qPrintable(QStringLiteral("bad value for %1").arg(a)));
    }

    // Opened for appending, so earlier runs stay in the file.
    if (!logPath.isEmpty()) {
        p.log = std::fopen(logPath.toLocal8Bit().constData(), "a");
        if (!p.log) {
            std::fprintf(stderr, "ft847sim: %s: %s\n", qPrintable(logPath), std::strerror(errno));
            return 1;
        }
    }

    // O_NOCTTY keeps the new terminal from becoming this process's controlling terminal.
    p.master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (p.master < 0 || ::grantpt(p.master) != 0 || ::unlockpt(p.master) != 0) {
        std::fprintf(stderr, "ft847sim: cannot make a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    ::fcntl(p.master, F_SETFL, ::fcntl(p.master, F_GETFL) | O_NONBLOCK);
    ::fcntl(p.master, F_SETFD, FD_CLOEXEC);
    // ptsname() returns a static buffer, so the path is copied at once.
    const QByteArray slave = ::ptsname(p.master);
    termios t{};
    // Raw mode is set before the path is announced. In the default mode the terminal would echo
    // replies back and translate or swallow some byte values.
    if (::tcgetattr(p.master, &t) == 0) {
        ::cfmakeraw(&t);
        if (const speed_t s = speedOf(p.fallbackBaud); s != B0)
            ::cfsetspeed(&t, s);
        ::tcsetattr(p.master, TCSANOW, &t);
    }

    const QByteArray linkBytes = linkPath.toLocal8Bit();
    if (!linkPath.isEmpty()) {
        struct stat st { };
        // lstat() looks at the link itself, so a stale one whose target is gone is still found and
        // replaced. Other kinds of file are refused rather than deleted.
        if (::lstat(linkBytes.constData(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                std::fprintf(stderr, "ft847sim: %s exists and is not a symlink\n", linkBytes.constData());
                return 1;
            }
            ::unlink(linkBytes.constData());
        }
        if (::symlink(slave.constData(), linkBytes.constData()) != 0) {
            std::fprintf(stderr, "ft847sim: symlink %s: %s\n", linkBytes.constData(), std::strerror(errno));
            return 1;
        }
    }

    // Made before the handlers are installed, since they write to it. Being non-blocking, it
    // cannot stall the handler.
    if (::pipe2(g_signalPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return 1;
    struct sigaction sa { };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    // A write to a closed stdout pipe then returns an error instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);

    // Printed once the terminal, the symlink and the signal handlers are ready, so a reader may
    // open the path as soon as it sees this line.
    say(QStringLiteral("PTY ") + QString::fromLocal8Bit(slave));

    bool stdinOpen = true;
    QByteArray stdinBuffer;
    // While no client holds the slave the master reports a hangup at once; it is then left out
    // of the poll set and looked at again every kNoClientRecheck.
    constexpr auto kNoClientRecheck = std::chrono::milliseconds(50);
    bool clientGone = false;
    Clock::time_point recheckAt{};

    // Each round sends what is due, sleeps until the next due time or activity, then handles
    // signals, client bytes and commands in that order.
    while (!p.quit) {
        std::chrono::nanoseconds timeout = p.flushDue();
        const auto now = Clock::now();
        // With no client, the master would report its hangup on each poll and the loop would spin,
        // so it is watched again only once the recheck time has come.
        const bool watchMaster = !clientGone || now >= recheckAt;
        if (!watchMaster) {
            const std::chrono::nanoseconds left = recheckAt - now;
            // A negative timeout means no reply is queued. With the recheck 20 ms away the wait is
            // then 20 ms; with a reply due in 3 ms it is 3 ms.
            timeout = timeout.count() < 0 ? left : std::min(timeout, left);
        }
        timespec waitFor{};
        if (timeout.count() >= 0) {
            // 2'500'000'000 ns splits into 2 s and 500'000'000 ns.
            waitFor.tv_sec = time_t(timeout.count() / 1'000'000'000);
            waitFor.tv_nsec = long(timeout.count() % 1'000'000'000);
        }

        pollfd fds[3];
        nfds_t n = 0;
        fds[n++] = {g_signalPipe[0], POLLIN, 0};
        // The master and stdin are not in each poll set, so their slots vary. The value -1 marks
        // one that was left out and must not be used as an index.
        const nfds_t masterIdx = watchMaster ? n : nfds_t(-1);
        if (watchMaster)
            fds[n++] = {p.master, POLLIN, 0};
        const nfds_t stdinIdx = stdinOpen ? n : nfds_t(-1);
        if (stdinOpen)
            fds[n++] = {STDIN_FILENO, POLLIN, 0};

        if (::ppoll(fds, n, timeout.count() < 0 ? nullptr : &waitFor, nullptr) < 0) {
            // An interrupting SIGINT or SIGTERM has put its byte in the pipe, so the next round
            // sees it.
            if (errno == EINTR)
                continue;
            std::perror("ft847sim: poll");
            break;
        }
        // Leaves the loop rather than exiting, so that the clean-up below runs as it does after
        // "quit".
        if (fds[0].revents)
            break;

        if (masterIdx != nfds_t(-1) && fds[masterIdx].revents) {
            // The read tells whether a client holds the slave (none: end of file or EIO; one: the
            // bytes, then EAGAIN). The poll's hangup may be older than a client that opened the
            // slave and wrote since, and taken as the truth it would drop that client's reply.
            bool hangup = false;
            QByteArray in;
            char buf[512];
            // Drains the master until a read gives no more bytes; that last read decides whether a
            // client is there.
            for (;;) {
                const ssize_t r = ::read(p.master, buf, sizeof buf);
                if (r > 0) {
                    in.append(buf, r);
                    continue;
                }
                if (r < 0 && errno == EINTR)
                    continue;
                if (r == 0 || (r < 0 && errno != EAGAIN))
                    hangup = true;
                break;
            }
            if (clientGone && !in.isEmpty()) {
                // A new client: start it on a clean line.
                p.sim.resetFraming();
            }
            // Done before the hangup is handled, so commands from a client that wrote and left at
            // once still act on the radio, though their replies are then dropped.
            if (!in.isEmpty())
                p.receive(in);
            if (hangup) {
                // A half frame is dropped once, when the client leaves, and not again on each
                // recheck. The radio's other state carries over to the next client.
                if (!clientGone)
                    p.sim.resetFraming();
                clientGone = true;
                p.pending.clear();
                recheckAt = Clock::now() + kNoClientRecheck;
            } else {
                clientGone = false;
            }
        }

        if (stdinIdx != nfds_t(-1) && fds[stdinIdx].revents) {
            char buf[512];
            const ssize_t r = ::read(STDIN_FILENO, buf, sizeof buf);
            if (r > 0) {
                stdinBuffer.append(buf, r);
                qsizetype nl;
                // One read may hold several commands or part of one. Complete lines run in order
                // until "quit", and an unfinished line stays in the buffer for the next read.
                while (!p.quit && (nl = stdinBuffer.indexOf('\n')) >= 0) {
                    p.command(QString::fromUtf8(stdinBuffer.left(nl)));
                    stdinBuffer.remove(0, nl + 1);
                }
            } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
                stdinOpen = false;  // no more commands; the radio stays on the air
            }
            // An invalid descriptor would make each poll return at once, so it is taken out of the
            // set.
            if (fds[stdinIdx].revents & POLLNVAL)
                stdinOpen = false;
        }
    }

    if (!linkPath.isEmpty()) {
        char target[4096];
        // readlink() adds no terminator, so the length is passed on explicitly. The link is
        // removed only if it still points at this terminal, because another instance may have
        // replaced it meanwhile.
        const ssize_t len = ::readlink(linkBytes.constData(), target, sizeof target - 1);
        if (len >= 0 && QByteArray(target, len) == slave)
            ::unlink(linkBytes.constData());
    }
    if (p.log)
        std::fclose(p.log);
    ::close(p.master);
    return 0;
}
