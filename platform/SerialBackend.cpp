#include "platform/SerialBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace pelorin {

namespace {

QSerialPort::Parity toParity(char p)
{
    switch (p) {
    case 'e':
        return QSerialPort::EvenParity;
    case 'o':
        return QSerialPort::OddParity;
    case 'm':
        return QSerialPort::MarkParity;
    case 's':
        return QSerialPort::SpaceParity;
    default:
        return QSerialPort::NoParity;
    }
}

// What a refused open means when another program holds the device: its lock file (as the serial
// layer names it, "LCK..pts_5" for /dev/pts/5) carries that program's process id on its first line.
QString inUseText(const QString &devicePath)
{
    QString name = devicePath;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char *dir : {"/var/lock", "/run/lock"}) {
        QFile lock(QStringLiteral("%1/LCK..%2").arg(QLatin1String(dir), name));
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        const qint64 pid = lock.readLine().trimmed().toLongLong(&ok);
        if (ok && pid > 0 && ::kill(pid_t(pid), 0) == 0) {
            return pid == QCoreApplication::applicationPid()
                       ? QStringLiteral("the port is already in use by this program")
                       : QStringLiteral("the port is in use by another program (process %1)").arg(pid);
        }
    }
    return {};
}

}  // namespace

// A refusal that says "not now" of a line that is still there: the call's errno says so, and the
// line has not hung up or failed.
bool SerialBackend::refusedForNow(int err) const
{
    if (err != EAGAIN && err != EWOULDBLOCK && err != EINTR)
        return false;
    pollfd p{int(m_port->handle()), 0, 0};
    return ::poll(&p, 1, 0) >= 0 && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
}

SerialBackend::SerialBackend(const QString &devicePath) : m_port(new QSerialPort(this)), m_path(devicePath)
{
    m_port->setPortName(devicePath);
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        // The serial layer reports its call's error at once: errno is still that call's.
        const int err = errno;
        // A pseudo-terminal has no handshake lines; that is not a failure of the link. Neither is
        // a call refused for now (EAGAIN, EINTR), which the serial layer counts as a resource
        // error: only a line that is gone fails.
        if (e == QSerialPort::ResourceError || e == QSerialPort::PermissionError)
            if (m_port->isOpen() && !(e == QSerialPort::ResourceError && refusedForNow(err)))
                fail(m_port->errorString());
    });
    // The port takes arriving bytes into its own buffer, without bound, whether anyone reads them or
    // not; on a line whose input is discarded they go as they come.
    connect(m_port, &QSerialPort::readyRead, this, [this] {
        if (inputDiscarded())
            clearInput();
    });
}

void SerialBackend::setInputDiscarded(bool on)
{
    CommBackend::setInputDiscarded(on);
    if (on)
        clearInput();
}

SerialBackend::~SerialBackend() { close(); }

bool SerialBackend::open(const LineSettings &settings, QString *error)
{
    if (m_port->isOpen())
        return true;
    if (!m_port->open(QIODevice::ReadWrite)) {
        if (error) {
            // A lock held by a live program is not a matter of permissions.
            const QString inUse = m_port->error() == QSerialPort::PermissionError ? inUseText(m_path) : QString();
            *error = inUse.isEmpty() ? m_port->errorString() : inUse;
        }
        return false;
    }
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    // applySettings() sets the hang-up on close, after the last change of the settings.
    if (!applySettings(settings)) {
        if (error)
            *error = QStringLiteral("the device does not accept the line settings %1").arg(settings.toString());
        m_port->close();
        return false;
    }
    return true;
}

void SerialBackend::close()
{
    if (m_port->isOpen())
        m_port->close();
}

bool SerialBackend::isOpen() const { return m_port->isOpen(); }

bool SerialBackend::applySettings(const LineSettings &s)
{
    if (!m_port->isOpen())
        return false;
    bool ok = m_port->setBaudRate(s.baud);
    ok = m_port->setParity(toParity(s.parity)) && ok;
    ok = m_port->setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits)) && ok;
    ok = m_port->setStopBits(s.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) && ok;
    keepHangUpOnClose();
    return ok;
}

void SerialBackend::keepHangUpOnClose()
{
    // The serial layer writes its own copy of the line's settings, without HUPCL, at each change.
    // With HUPCL the kernel drops RTS and DTR when the last descriptor of the line closes: a
    // program killed while its RTS or DTR keys a transmitter (kill -9, the OOM killer) leaves it
    // released, not transmitting until the program comes back.
    const int fd = int(m_port->handle());
    termios t{};
    if (fd < 0 || ::tcgetattr(fd, &t) != 0 || (t.c_cflag & HUPCL))
        return;
    t.c_cflag |= HUPCL;
    ::tcsetattr(fd, TCSANOW, &t);
}

qint64 SerialBackend::write(const QByteArray &bytes)
{
    if (!m_port->isOpen())
        return -1;
    // Straight to the device, never through the port's own write buffer: a write through the port
    // leaves its write notifier armed (the event loop then wakes once for nothing after every
    // frame), and the port takes a refusal for now (EAGAIN) for a lost device and closes it. A line
    // that holds its flow (a device or a network bridge that is not ready) refuses every write
    // for a while: its room is waited for, within kRoomBoundMs; only a real loss fails the port.
    const int fd = int(m_port->handle());
    QElapsedTimer clock;
    clock.start();
    qint64 done = 0;
    bool waited = false;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        const int err = n < 0 ? errno : EAGAIN;
        if (err == EINTR)
            continue;
        if (err != EAGAIN && err != EWOULDBLOCK) {
            fail(QString::fromLocal8Bit(::strerror(err)));
            return -1;
        }
        const int left = kRoomBoundMs - int(clock.elapsed());
        if (left <= 0 || giveWayWanted())
            break;  // still held (or a release goes first): not written now, the port stays open
        if (!waited) {
            waited = true;
            noteRoomWait();
        }
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, std::min(left, int(kGiveWaySliceMs)));
        if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            fail(QStringLiteral("the device hung up"));
            return -1;
        }
    }
    return done;
}

qint64 SerialBackend::bytesAvailable()
{
    if (!m_port->isOpen())
        return 0;
    if (m_port->bytesAvailable() == 0)
        takeWaiting();
    return m_port->bytesAvailable();
}

bool SerialBackend::takeWaiting()
{
    // Only bytes the kernel holds are taken: a read attempt on an empty line would count as a
    // timed-out wait, with its error text and signal, several times in every reply wait.
    int waiting = 0;
    if (::ioctl(int(m_port->handle()), FIONREAD, &waiting) == 0 && waiting <= 0)
        return false;
    m_port->waitForReadyRead(0);
    return m_port->isOpen() && m_port->bytesAvailable() > 0;
}

QByteArray SerialBackend::readAll()
{
    if (!m_port->isOpen())
        return {};
    // Copied out at their own size: the port's buffer block (tens of kilobytes) stays with the port
    // for the next reply instead of leaving with a few bytes in it and being made again.
    const qint64 n = bytesAvailable();
    if (n <= 0)
        return {};
    QByteArray bytes(n, Qt::Uninitialized);
    const qint64 got = m_port->read(bytes.data(), n);
    bytes.resize(got < 0 ? 0 : got);
    return bytes;
}

void SerialBackend::clearInput()
{
    if (!m_port->isOpen())
        return;
    m_port->clear(QSerialPort::Input);  // the kernel's queue and the port's buffer
}

bool SerialBackend::waitForInput(int ms) { return waitForInputOrWake(ms, -1); }

bool SerialBackend::waitForInputOrWake(int ms, int wakeFd)
{
    if (!m_port->isOpen())
        return false;
    if (m_port->bytesAvailable() > 0)
        return true;
    // Sleeps on the descriptor itself (and on the caller's wake); bytes already in the kernel end
    // the sleep at once. They are taken once it says they are there (or that the line failed,
    // which the take then reports).
    QElapsedTimer clock;
    clock.start();
    pollfd fds[2] = {{int(m_port->handle()), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const nfds_t count = wakeFd >= 0 ? 2 : 1;
    int left = ms < 0 ? -1 : ms;  // below 0: no limit
    for (;;) {
        const int n = ::poll(fds, count, left);
        if (n > 0)
            break;
        if (n == 0 || errno != EINTR)
            return false;
        if (ms >= 0 && (left = ms - int(clock.elapsed())) <= 0)
            return false;
    }
    if (count > 1 && fds[1].revents)
        takeWake(wakeFd);
    if (!(fds[0].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)))
        return false;  // woken, nothing on the line
    m_port->waitForReadyRead(0);
    return m_port->isOpen() && m_port->bytesAvailable() > 0;
}

bool SerialBackend::setModemLine(int line, bool on)
{
    // One call that changes the line and nothing before it: the serial layer's own first reads
    // the lines (a round trip to a USB adapter) and reports on the way, which is time taken off a
    // keyed edge. A pseudo-terminal has no handshake lines, which is no failure of the link; any
    // other failure goes the serial layer's way, which reports it.
    int bits = line;
    if (::ioctl(int(m_port->handle()), on ? TIOCMBIS : TIOCMBIC, &bits) == 0)
        return true;
    return errno == ENOTTY || errno == EINVAL;
}

void SerialBackend::setRts(bool on)
{
    if (m_port->isOpen() && !setModemLine(TIOCM_RTS, on))
        m_port->setRequestToSend(on);
}

void SerialBackend::setDtr(bool on)
{
    if (m_port->isOpen() && !setModemLine(TIOCM_DTR, on))
        m_port->setDataTerminalReady(on);
}

bool SerialBackend::dsr() { return m_port->isOpen() && (m_port->pinoutSignals() & QSerialPort::DataSetReadySignal); }

int SerialBackend::nativeHandle() const { return m_port->isOpen() ? int(m_port->handle()) : -1; }

void SerialBackend::fail(const QString &reason)
{
    if (!m_port->isOpen())
        return;
    emit aboutToFail();
    m_port->close();
    emit failed(reason);
}

}  // namespace pelorin
