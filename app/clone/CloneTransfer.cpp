#include "clone/CloneTransfer.h"

#include "core/Radio.h"
#include "platform/CommPort.h"
#include "platform/PortReader.h"
#include "platform/Pump.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin::clone {

namespace {

const QString kLineSettings = QStringLiteral("57600,n,8,1");
const QString kNotCloneFile = QStringLiteral(" This file is not a FT847-Vantorel clone-file !!! Aborting... ");
// No clone file is anywhere near this long: a larger one is not read into memory at all.
constexpr qint64 kLongestFile = 1 << 20;

// The whole file, read only; nothing when it cannot be read. Only a regular file is opened: a FIFO, a
// device or a socket would hold the window thread in open() or read() until its other end moves. The
// open itself never waits (O_NONBLOCK), and what it opened is tested before a byte is read.
std::optional<QByteArray> readWhole(const QString &path, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("it is no regular file");
        return std::nullopt;
    }
    if (st.st_size > kLongestFile) {
        ::close(fd);
        *error = QStringLiteral("it has %1 bytes, far more than a clone file's %2").arg(st.st_size).arg(kImageSize + 2);
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return std::nullopt;
    }
    return bytes;
}

// Writes `bytes` as the whole of `path` through a temporary file that replaces it only when every
// byte is on disk.
bool writeWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

}  // namespace

CloneTransfer &CloneTransfer::instance()
{
    static CloneTransfer transfer;
    return transfer;
}

CloneTransfer::CloneTransfer(QObject *parent) : QObject(parent), m_port(std::make_unique<CommPort>())
{
    m_port->setObjectName(QStringLiteral("cat"));
    m_port->setSettings(kLineSettings);
    connect(m_port.get(), &CommPort::portFailed, this, [this](const QString &reason) {
        if (m_state != State::Idle)
            end(false, QStringLiteral("The clone transfer port failed: %1").arg(reason), true);
    });
}

CloneTransfer::~CloneTransfer()
{
    ++m_generation;
    m_port->setPortOpen(false);
    m_reader.reset();
}

// ---- The current clone file ------------------------------------------------------------------------------

QString CloneTransfer::imageProblem(const QByteArray &bytes)
{
    if (bytes.size() < kImageSize)
        return QStringLiteral("%1 of %2 bytes").arg(bytes.size()).arg(kImageSize);
    // A download stores the image and a line end; anything else after the image is no clone file's.
    if (bytes.size() > kImageSize + 2)
        return QStringLiteral("%1 bytes, more than the %2 of an image and its line end")
            .arg(bytes.size())
            .arg(kImageSize + 2);
    if (bytes.size() > kImageSize && bytes.mid(kImageSize) != QByteArrayLiteral("\r\n"))
        return QStringLiteral("%1 bytes: the %2 of an image and %3 no line end")
            .arg(bytes.size())
            .arg(kImageSize)
            .arg(bytes.size() == kImageSize + 1 ? QStringLiteral("a byte that is") : QStringLiteral("two bytes that are"));
    if (!isConsistent(bytes))
        return QStringLiteral("checksum does not match");
    return {};
}

bool CloneTransfer::openFile(const QString &path, QString *message)
{
    if (!isCloneFileName(path)) {
        *message = kNotCloneFile;
        return false;
    }
    QString error;
    const std::optional<QByteArray> bytes = readWhole(path, &error);
    if (!bytes) {
        *message = QStringLiteral("Cannot read the clone file %1: %2").arg(path, error);
        return false;
    }
    m_currentFile = path;
    m_fileBytes = *bytes;
    return true;
}

void CloneTransfer::closeFile()
{
    m_currentFile.clear();
    m_fileBytes.clear();
}

bool CloneTransfer::rereadCurrentFile(QString *message)
{
    if (m_currentFile.isEmpty()) {
        *message = QStringLiteral("Needed file is not open (please open a clonefile first !)");
        return false;
    }
    QString error;
    const std::optional<QByteArray> bytes = readWhole(m_currentFile, &error);
    if (!bytes) {
        m_fileBytes.clear();
        *message = QStringLiteral("Cannot read the clone file %1: %2").arg(m_currentFile, error);
        return false;
    }
    m_fileBytes = *bytes;
    return true;
}

bool CloneTransfer::writeRecord(int position, const QByteArray &record, quint8 *checksum, QString *message)
{
    if (m_currentFile.isEmpty()) {
        *message = QStringLiteral("Needed file is not open (please open a clonefile first !)");
        return false;
    }
    QString error;
    std::optional<QByteArray> bytes = readWhole(m_currentFile, &error);
    if (!bytes) {
        *message = QStringLiteral("Cannot read the clone file %1: %2").arg(m_currentFile, error);
        return false;
    }
    if (bytes->size() < kImageSize || position < 1 || position - 1 + record.size() > kImageSize - 1) {
        *message =
            QStringLiteral("%1 is not a clone file of %2 bytes ! Cannot save !").arg(m_currentFile).arg(kImageSize);
        return false;
    }
    bytes->replace(position - 1, record.size(), record);
    renewChecksum(*bytes);
    if (!writeWhole(m_currentFile, *bytes, &error)) {
        *message = QStringLiteral("Cannot write the clone file %1: %2").arg(m_currentFile, error);
        return false;
    }
    m_fileBytes = *bytes;
    *checksum = quint8(bytes->at(kImageSize - 1));
    return true;
}

// ---- Transfers --------------------------------------------------------------------------------------------

bool CloneTransfer::holdsPort() const { return m_port->portOpen(); }

qint64 CloneTransfer::bytesArrived() const { return m_reader ? m_reader->bytesTaken() : 0; }

bool CloneTransfer::openPort(Radio &radio, QString *message)
{
    if (m_state != State::Idle) {
        *message = QStringLiteral("A clone transfer is running already.");
        return false;
    }
    if (radio.catOn() || radio.port()->portOpen()) {
        *message = QStringLiteral("The CAT port is in use. Please switch CAT off first !");
        return false;
    }
    m_port->setCommPort(radio.port()->commPort());
    m_port->setSettings(kLineSettings);
    // The line that keys the transmitter by the PTT setting comes up released (opening applies the
    // lines set beforehand at once).
    m_port->setRTSEnable(radio.pttLine() != Radio::PttLine::Rts);
    m_port->setDTREnable(false);
    if (!m_port->setPortOpen(true)) {
        *message = QStringLiteral("The clone port COM%1 (%2) cannot be opened:\r\n%3")
                       .arg(m_port->commPort())
                       .arg(m_port->devicePath(), m_port->lastError());
        return false;
    }
    m_port->clearInBuffer();
    return true;
}

void CloneTransfer::closePort()
{
    if (m_port->portOpen())
        m_port->setPortOpen(false);
    // The reader closes the port on its own thread and gives it back.
    m_reader.reset();
}

void CloneTransfer::setState(State state)
{
    ++m_generation;
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void CloneTransfer::setProgress(int bytes)
{
    bytes = std::clamp(bytes, 0, kImageSize);
    if (bytes == m_progress)
        return;
    m_progress = bytes;
    emit progressChanged(bytes);
}

void CloneTransfer::end(bool done, const QString &text, bool fault)
{
    closePort();
    m_buffer.clear();
    setState(State::Idle);
    if (!text.isEmpty())
        emit notice(text, fault);
    emit finished(done);
}

bool CloneTransfer::beginDownload(Radio &radio, const QString &target, QString *message)
{
    if (!isCloneFileName(target)) {
        *message = kNotCloneFile;
        return false;
    }
    if (m_state != State::Idle) {
        *message = QStringLiteral("A clone transfer is running already.");
        return false;
    }
    // The port is read where its bytes arrive, on a thread of its own.
    m_reader = std::make_unique<PortReader>(*m_port);
    if (!openPort(radio, message)) {
        m_reader.reset();
        return false;
    }
    m_reader->take();  // what came before the listening began is no part of it
    m_transferFile = target;
    m_buffer.clear();
    setProgress(0);
    setState(State::Receiving);
    schedule(kIdleMs);
    return true;
}

bool CloneTransfer::beginUpload(Radio &radio, const QString &source, QString *message)
{
    if (!isCloneFileName(source)) {
        *message = kNotCloneFile;
        return false;
    }
    QString error;
    const std::optional<QByteArray> bytes = readWhole(source, &error);
    if (!bytes) {
        *message = QStringLiteral("Cannot read the clone file %1: %2").arg(source, error);
        return false;
    }
    if (bytes->size() < kImageSize) {
        *message = QStringLiteral("%1 is too short for a clone image (%2 of %3 bytes). Nothing is sent !")
                       .arg(source)
                       .arg(bytes->size())
                       .arg(kImageSize);
        return false;
    }
    if (!isConsistent(*bytes)) {
        *message = QStringLiteral("Checksum incorrect in %1 ! Nothing is sent !").arg(source);
        return false;
    }
    if (!openPort(radio, message))
        return false;
    m_transferFile = source;
    m_buffer = bytes->left(kImageSize);
    setProgress(0);
    setState(State::UploadReady);
    return true;
}

void CloneTransfer::sendUpload()
{
    if (m_state != State::UploadReady)
        return;
    m_sent = 0;
    m_startMs = monotonicMs();
    m_lineFreeUs = m_startMs * 1000;
    setState(State::Uploading);
    uploadStep();
}

bool CloneTransfer::saveReceivedAs(const QString &path, QString *message)
{
    if (m_state != State::Unsaved) {
        *message = QStringLiteral("There is no received clone data to save.");
        return false;
    }
    if (!isCloneFileName(path)) {
        *message = kNotCloneFile;
        return false;
    }
    QString error;
    if (!writeWhole(path, m_buffer + "\r\n", &error)) {
        *message = QStringLiteral("Cannot save the clone data to %1: %2").arg(path, error);
        return false;
    }
    m_transferFile = path;
    end(true, QStringLiteral("Checksum correct ! Data saved to : ") + path, false);
    return true;
}

void CloneTransfer::cancel()
{
    if (m_state == State::Idle && !holdsPort())
        return;
    end(false, {}, false);
}

void CloneTransfer::schedule(int ms)
{
    const int generation = m_generation;
    runAfter(this, std::max(ms, 1), [this, generation] {
        if (generation == m_generation)
            step();
    });
}

void CloneTransfer::step()
{
    ++m_generation;  // this step's own schedule is spent
    if (m_state == State::Receiving)
        receiveStep();
    else if (m_state == State::Uploading)
        uploadStep();
}

qint64 CloneTransfer::wireMs(qint64 bytes) const
{
    const LineSettings line = m_port->lineSettings();
    return (bytes * line.bitsPerChar() * 1000 + line.baud - 1) / std::max(1, line.baud);
}

void CloneTransfer::receiveStep()
{
    qint64 seenMs = 0;
    const std::vector<Arrival> arrivals = m_reader ? m_reader->take(&seenMs) : std::vector<Arrival>();
    // The messages go out once this step has settled the transfer's state.
    std::vector<Notice> notices;
    bool ended = false;
    for (const Arrival &a : arrivals) {
        // Bytes after a gap no packet interval makes start a new stream: the one before them is whole
        // and is judged on its own (the radio was stopped and is sending again).
        if (!m_buffer.isEmpty() && a.firstMs - m_lastInMs >= kQuietMs) {
            const QByteArray stream = std::exchange(m_buffer, {});
            if ((ended = judgeStream(stream, &notices)))
                break;  // what comes after a saved image is no part of this download
        }
        m_buffer += a.bytes;
        m_lastInMs = a.lastMs;
    }
    if (!ended && !m_buffer.isEmpty()) {
        // A stream is judged only once the line has been quiet longer than any gap between the packets
        // of a serial adapter (they come every few milliseconds, at most some tens of them): judged
        // earlier, the rest of a stream would become the head of the next attempt. A part of an image
        // is let go once the line has been quiet for kPartialMs.
        const qint64 quiet = seenMs - m_lastInMs;
        const qint64 wait = m_buffer.size() >= kImageSize ? kQuietMs : kPartialMs;
        if (quiet >= wait) {
            const QByteArray stream = std::exchange(m_buffer, {});
            ended = judgeStream(stream, &notices);
        } else if (m_buffer.size() < kImageSize && quiet < kQuietMs) {
            // Sleep until the rest could be in, or until the stream could have ended.
            schedule(int(std::clamp<qint64>(wireMs(kImageSize - m_buffer.size()), 1, kStepMs)));
        } else {
            schedule(int(std::clamp<qint64>(wait - quiet, 1, kStepMs)));
        }
    }
    if (!ended && m_buffer.isEmpty())
        schedule(kIdleMs);
    if (m_state == State::Receiving)
        setProgress(int(m_buffer.size()));
    const bool saved = ended && m_state == State::Receiving;
    if (saved) {
        closePort();
        setState(State::Idle);
    }
    for (const Notice &n : notices)
        emit notice(n.text, n.fault);
    if (saved)
        emit finished(true);
}

bool CloneTransfer::judgeStream(const QByteArray &stream, std::vector<Notice> *notices)
{
    if (stream.size() < kImageSize) {
        notices->push_back({QStringLiteral("%1 of %2 bytes, please resend").arg(stream.size()).arg(kImageSize), true});
        return false;
    }
    if (stream.size() > kImageSize) {
        notices->push_back({QStringLiteral("unexpected data, please resend"), true});
        return false;
    }
    if (!isConsistent(stream)) {
        notices->push_back({QStringLiteral("Checksum incorrect !"), true});
        return false;
    }
    QString error;
    if (!writeWhole(m_transferFile, stream + "\r\n", &error)) {
        // The image is kept until it is saved elsewhere or the user lets it go; the line is done.
        closePort();
        m_buffer = stream;
        setProgress(kImageSize);
        setState(State::Unsaved);
        notices->push_back(
            {QStringLiteral("Cannot save the clone data to %1: %2\r\nPlease choose another file with \"Save as...\" !")
                 .arg(m_transferFile, error),
             true});
        return true;
    }
    setProgress(kImageSize);
    notices->push_back({QStringLiteral("Checksum correct ! Data saved to : ") + m_transferFile, false});
    return true;
}

void CloneTransfer::uploadStep()
{
    const qint64 nowUs = monotonicMs() * 1000;
    // Bytes the line has carried since the start, at its speed.
    const LineSettings line = m_port->lineSettings();
    const qint64 usPerByte = std::max<qint64>(1, qint64(line.bitsPerChar()) * 1'000'000 / std::max(1, line.baud));
    const qint64 carried = (nowUs - m_startMs * 1000) / usPerByte;
    if (m_sent < kImageSize) {
        // What the line can have carried by now, and a little more so that it never idles.
        const int upTo = int(std::min<qint64>(kImageSize, carried + kLeadBytes));
        if (upTo > m_sent) {
            const QByteArray piece = m_buffer.mid(m_sent, upTo - m_sent);
            if (!m_port->output(piece)) {
                end(false, QStringLiteral("Uploading failed: %1").arg(m_port->lastError()), true);
                return;
            }
            m_sent = upTo;
            m_lineFreeUs = std::max(m_lineFreeUs, nowUs) + piece.size() * usPerByte;
        }
    }
    setProgress(int(std::min<qint64>(m_sent, carried)));
    if (m_sent < kImageSize || nowUs < m_lineFreeUs) {
        const qint64 leftMs = m_sent < kImageSize ? kStepMs / 2 : (m_lineFreeUs - nowUs + 999) / 1000;
        schedule(int(std::clamp<qint64>(leftMs, 1, kStepMs)));
        return;
    }
    // Every byte has had its time on the wire.
    setProgress(kImageSize);
    end(true, QStringLiteral("Finished Uploading, please verify with your FT-847"), false);
}

}  // namespace pelorin::clone
