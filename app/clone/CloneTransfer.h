// The clone subsystem's object, for the whole run: the current clone file and its image as last read,
// the channel writes into it, and the transfers of an image between the transceiver and a file. The
// editor and the two transfer windows are views of it.
//
// A transfer uses the transceiver's CAT line while CAT is off: it opens a port of its own on the CAT
// port's number (57600 8N1, no handshake), with the PTT line of the radio's setting released, and
// holds it until the transfer ends or is cancelled; CAT ON is refused meanwhile (holdsPort()).
//
// A transfer is a state machine on single-shot timers of the clock in place. A download's port is read
// on a thread of its own (PortReader) as the bytes arrive, each chunk stamped with its arrival time;
// the window thread takes the chunks in its steps (sleeping the wire time of what is still missing, in
// short steps, for the progress) and cuts them into streams by those stamps: a stream ends where the
// line has been quiet for longer than any gap between the packets of a serial adapter (kQuietMs).
// Whatever holds the window thread up meanwhile (a message box, a busy machine) neither splits a
// stream nor joins two. Exactly an image is tested and saved, more is refused whole ("please resend"),
// less is reported with its count once the line stays quiet (kPartialMs) or the next stream begins.
// Each stream is judged on its own, so one bad send never spoils the next; an upload hands the port
// the bytes the line can carry by now (a little ahead) and reports the end once the last byte's wire
// time has passed. Nothing pumps events or sleeps, and the messages go out once a step has settled
// its state: a listener that runs an event loop of its own sees a transfer in one piece.
//
// Files are written whole through a temporary file that replaces the target only once every byte is
// on disk: a clone file is never half written, and a download whose checksum does not hold leaves
// the target as it was.
#pragma once

#include "clone/CloneImage.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace pelorin {

class CommPort;
class PortReader;
class Radio;

namespace clone {

class CloneTransfer : public QObject {
    Q_OBJECT
public:
    static CloneTransfer &instance();
    explicit CloneTransfer(QObject *parent = nullptr);
    ~CloneTransfer() override;

    // ---- The current clone file --------------------------------------------------------------------
    // The file the editor lists and the channel writer writes into: set only by a name that passed the
    // name test and a file that could be read. Empty while there is none.
    QString currentFile() const { return m_currentFile; }
    // Its bytes as last read (the whole file, with anything after the image).
    QByteArray fileBytes() const { return m_fileBytes; }

    // Reads `path` (read only; a missing file is never made) and, when it can be read, makes it the
    // current file. False with the message to show when the name test fails or the file cannot be
    // read; the current file then stays as it was.
    bool openFile(const QString &path, QString *message);
    // Lets the current file go (a file refused at open leaves none): nothing is listed or written.
    void closeFile();
    // What is wrong with the bytes of a clone file ("2000 of 2881 bytes", "checksum does not match"),
    // or nothing when they are a whole image (with or without the line end a download stores).
    static QString imageProblem(const QByteArray &bytes);
    // Reads the current file again. False with the message when there is none or it cannot be read.
    bool rereadCurrentFile(QString *message);

    // Writes `record` at `position` (of its first byte, counted from 1) of the current file and
    // renews the checksum. The current file must be a clone file of at least 2881 bytes; its other
    // bytes, also those after the image, stay as they are. On success the file is read again and
    // *checksum holds the new checksum byte; otherwise *message says why nothing was written.
    bool writeRecord(int position, const QByteArray &record, quint8 *checksum, QString *message);

    // ---- Transfers ---------------------------------------------------------------------------------------
    enum class State {
        Idle,
        Receiving,    // listening for an image from the transceiver
        UploadReady,  // port open, the image checked, waiting for the go
        Uploading,    // handing the bytes to the port
        Unsaved,      // a received image that could not be saved waits for another file name
    };
    State state() const { return m_state; }
    // True from a transfer's port opening until it closes.
    bool holdsPort() const;
    // The transfer's own port (for tests: its lines and its trace).
    CommPort &port() const { return *m_port; }
    // The file of the running transfer.
    QString transferFile() const { return m_transferFile; }

    // Starts listening for an image to save to `target`. Refused (false, with the message) while
    // CAT is on or the CAT port is open, when a transfer runs, for a name that fails the name test,
    // or when the port cannot be opened.
    bool beginDownload(Radio &radio, const QString &target, QString *message);
    // Opens the port for sending `source`: a clone file of at least 2881 bytes whose checksum holds.
    // Refused as beginDownload, and for a short or inconsistent file.
    bool beginUpload(Radio &radio, const QString &source, QString *message);
    // Sends the checked image (positions 1 to 2881, unchanged). Only in UploadReady.
    void sendUpload();
    // Saves the image held in Unsaved to `path` (a name that passes the name test); the download
    // then ends as a saved one. False with the message when it cannot be saved either.
    bool saveReceivedAs(const QString &path, QString *message);
    // Ends the transfer at once: the port closes, what came in is dropped, nothing is saved.
    void cancel();

    // Bytes in and on the line that the progress bars show (0 .. 2881).
    int progress() const { return m_progress; }
    // Bytes the download's reader has taken off the line so far (tests: a packet has arrived).
    qint64 bytesArrived() const;

    static constexpr int kIdleMs = 100;     // a download waiting for its first byte looks this often
    static constexpr int kStepMs = 40;      // the longest step while bytes come or go (the progress)
    // The line is still this long before a stream is judged: longer than any gap between the packets
    // a serial adapter delivers (a USB adapter's come every 1 to 16 ms, its latency at most 255 ms).
    static constexpr int kQuietMs = 300;
    // A stream shorter than an image that stays quiet this long is reported and let go.
    static constexpr int kPartialMs = 1000;
    static constexpr int kLeadBytes = 128;  // an upload is this far ahead of the line

signals:
    void stateChanged(State state);
    void progressChanged(int bytes);
    // A message for the user: the text and whether it reports a fault.
    void notice(const QString &text, bool fault);
    // A transfer ended: `done` when the image was saved or sent.
    void finished(bool done);

private:
    bool openPort(Radio &radio, QString *message);
    void closePort();
    void setState(State state);
    void setProgress(int bytes);
    void end(bool done, const QString &text, bool fault);
    void schedule(int ms);
    void step();
    struct Notice {
        QString text;
        bool fault;
    };
    void receiveStep();
    // Judges a whole stream; true when the transfer is done with it (saved, or kept unsaved).
    bool judgeStream(const QByteArray &stream, std::vector<Notice> *notices);
    void uploadStep();
    qint64 wireMs(qint64 bytes) const;

    std::unique_ptr<CommPort> m_port;
    std::unique_ptr<PortReader> m_reader;  // a download's
    QString m_currentFile;
    QByteArray m_fileBytes;

    State m_state = State::Idle;
    QString m_transferFile;
    QByteArray m_buffer;  // download: what has come in; upload: the image to send
    int m_progress = 0;
    int m_sent = 0;
    qint64 m_startMs = 0;
    qint64 m_lastInMs = 0;    // download: when the stream's last bytes came in
    qint64 m_lineFreeUs = 0;  // the port's side of the line is busy until then
    int m_generation = 0;     // a step scheduled before the last change of state does nothing
};

}  // namespace clone
}  // namespace pelorin
