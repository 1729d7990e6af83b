// The program's serial control: one COM port number, its line settings, open/close, the RTS and DTR
// lines, output of bytes and input of what has arrived. Port number N ("COMN") is a device path kept in
// the settings store (section "Devices", key "COMN"; default /dev/ttyUSB{N-1}).
#pragma once

#include "platform/CommBackend.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <sys/types.h>

class QThread;

namespace pelorin {

// What releases a keyed transmitter on a port when the program dies without its normal way out (a
// fatal signal, exit() called inside a library): a frame to write and the handshake lines to drop.
struct FatalRelease {
    QByteArray frame;  // at most 8 bytes; empty: no frame
    bool rts = false;
    bool dtr = false;
    // The last frame of a program that ends without its window thread's way out (CAT OFF): at
    // most 8 bytes; empty: none.
    QByteArray farewell{};
    // The frame that keys the transmitter: never written once the program's end has begun.
    QByteArray key{};
};

class CommPort : public QObject {
    Q_OBJECT
public:
    explicit CommPort(QObject *parent = nullptr);
    ~CommPort() override;

    // Replaces the device layer for every port opened from now on (tests); an empty factory brings
    // back the real serial ports.
    static void setBackendFactory(CommBackendFactory factory);
    // A factory other than the real serial layer is in place.
    static bool hasBackendFactory();
    static QString devicePathFor(int portNumber);
    static QString defaultDevicePathFor(int portNumber);
    static void setDevicePathFor(int portNumber, const QString &path);

    int commPort() const { return m_portNumber; }
    // Refused (false) while the port is open or for a number outside 1..99.
    bool setCommPort(int portNumber);
    QString devicePath() const;

    QString settings() const { return m_settings.toString(); }
    LineSettings lineSettings() const { return m_settings; }
    // A text that is not valid line settings, or that the open device refuses, changes nothing.
    bool setSettings(const QString &text);

    bool portOpen() const;
    // Opens or closes the port. Opening applies the RTS and DTR states set beforehand at once.
    // Returns false when the port cannot be opened; lastError() then tells why.
    bool setPortOpen(bool open);
    QString lastError() const { return m_lastError; }

    bool rtsEnable() const { return m_rts.load(); }
    void setRTSEnable(bool on);
    bool dtrEnable() const { return m_dtr.load(); }
    void setDTREnable(bool on);
    bool dsrHolding();

    // One write of the bytes; false while closed or when the write fails.
    bool output(const QByteArray &bytes);
    // Writes a frame of at most 8 bytes one byte a write (a line that takes its frames so). A release
    // from a signal handler or another thread goes out in step with it: the bytes of the frame
    // already on the wire are followed by its rest before the release, and none of its bytes comes
    // after the release. False while closed, when a write fails, or when the port went silent
    // before the frame was whole.
    bool outputBytewise(const QByteArray &frame);
    // A release that the port owes until the line has taken it whole (the PTT OFF frame): one try
    // at it. The bytes an earlier try wrote are not written again, and from its first try on it is
    // the frame in flight, which a release from a handler or another thread completes before its
    // own. Paid: the whole frame is on the wire (by this try, an earlier one or a release from
    // elsewhere). Owed: the line has not taken all of it yet (its flow held beyond a write's wait
    // for room): the caller tries again and writes nothing else before it; no bound drops it.
    // Void: the port is closed, or a release from elsewhere silenced it without the frame whole.
    enum class Debt { Paid, Owed, Void };
    Debt payRelease(const QByteArray &frame, bool bytewise);
    // A release is asked (any thread, before its payRelease() is queued); the ask's number. Until
    // a payRelease() answers it, an ordinary write that the line holds gives way to it at once
    // instead of waiting out its room bound (the farewell, CAT OFF, never gives way); what the
    // line took of that frame stays the frame in flight, which the release completes before its
    // own. A payRelease() that ends paid (or void) answers every ask made before it ended: the
    // link wrote nothing else meanwhile, so the frame it put on the wire is the one each asked.
    int askRelease() { return ++m_releaseAsks; }
    // I/O thread: the ask has been answered (nothing more to write for it).
    bool releaseAnswered(int ask) const { return ask <= m_releasesAnswered; }
    // I/O thread: every ask made so far is answered without a frame (nothing can reach the radio).
    void answerReleases() { m_releasesAnswered = m_releaseAsks.load(); }
    // The last write (output(), outputBytewise()) gave way to a release asked with none of its
    // bytes on the wire: the caller pays the release and writes the frame again behind it.
    bool gaveWay() const { return m_gaveWay; }
    // Runs on the I/O thread when a payRelease() try finds the line holding its flow (the release
    // waits on the line from then on).
    void setReleaseWaitNotice(std::function<void()> notice) { m_releaseWaitNotice = std::move(notice); }
    // Drops the given handshake lines at once, from any thread, whatever a write waits for (a line
    // change needs no room in the output); a raise asked before it does not follow it.
    void dropLinesNow(bool rts, bool dtr);
    int inBufferCount();
    // Empties the receive buffer (the control's InBufferCount = 0).
    void clearInBuffer();
    // A write-only line: while set (before or after opening), every byte that arrives is thrown away
    // as it comes and nothing is kept to be read. Off by default.
    void setInputDiscarded(bool on);
    bool inputDiscarded() const { return m_inputDiscarded; }
    // Takes every byte received.
    QByteArray input();
    // Blocks for at most ms milliseconds until input has arrived; true when input is waiting.
    bool waitForInput(int ms);
    // Blocks for at most ms milliseconds until `count` bytes are waiting; true when they are. Once
    // the first bytes are in, it sleeps the wire time of the rest at the line settings instead of
    // waking for each byte. A readable `wakeFd` (when given) ends the wait early.
    bool waitForBytes(int count, int ms, int wakeFd = -1);

    // Sees every byte written to the open device ("out") and every byte taken off it (a trace).
    using Tap = std::function<void(bool out, const QByteArray &bytes)>;
    void setTap(Tap tap) { m_tap = std::move(tap); }

    // Gives this port the duty of releasing the transmitter it keys when the program dies (the CAT
    // port, a keyer's port: each port that is given one). From opening to closing, the device's
    // descriptor and the release sit in plain globals that releaseOnFatalExit() reads; a change
    // applies at once.
    void setFatalRelease(const FatalRelease &release);
    // Async-signal-safe (write(2) and ioctl(2) only): writes the frame and drops the lines on every
    // open port that has the duty. From then on such a port writes nothing and raises no line until
    // it is opened anew: the program is on its way out, and nothing it still runs keys the
    // transmitter again. A call that comes while another release is under way returns only once
    // that release is on the wire (it waits for it within the wire's bound, else writes it itself);
    // a release already written is not written again. The frames a release writes (the release,
    // the farewell) are the frame in flight from their first byte, as every writer's are: a part
    // that the line took and a rest it held leave that rest owed, completed first by whoever
    // writes next, never written again from its first byte. False when a port did not take its
    // release whole (its flow held beyond the bound of a write, its device gone).
    static bool releaseOnFatalExit() noexcept;
    // The program is to end (a terminating signal): async-signal-safe. Releases as
    // releaseOnFatalExit() does, and from then on no port opens, raises a line or writes its key
    // frame; every other frame still goes (the way out's own release and CAT OFF).
    static void releaseForEnd() noexcept;
    // The program ends without its way out (its window thread did not come to it): the release,
    // then the farewell frame, on every open port that has the duty; the ports are silent from then
    // on. Async-signal-safe. Like releaseOnFatalExit() it returns once both are on the wire, and
    // writes neither twice. False when a port did not take them (its device gone, its flow held
    // beyond the bound of a write).
    static bool signOff() noexcept;
    // releaseForEnd() has run.
    static bool endBegun() noexcept;
    // Async-signal-safe. A port with the duty has a frame on the wire in part (the line took some
    // of its bytes and not the rest): the radio may have read a broken frame.
    static bool frameLeftUnfinished() noexcept;
    // Async-signal-safe. A port with the duty wrote its key frame (in part or whole) and no
    // release frame whole since: its transmitter may still be keyed.
    static bool keyLeftUnreleased() noexcept;
    // Async-signal-safe. A port with the duty, silenced by a release, has not had its release frame
    // on the wire whole since (a port keyed by a line only has none: its release needs no room),
    // or has a release owed in flight, or a key of the CAT frames went out with no whole release
    // behind it (also on a port whose close withdrew its descriptor meanwhile).
    static bool releaseLeftUnwritten() noexcept;
    // Some open port has a transmitter to release (async-signal-safe).
    static bool releaseDutyOpen() noexcept;
    // Forgets that the end began (tests that take it in-process).
    static void clearEndForTests();
    // What the releases from a handler or another thread write with (write(2) by default; null
    // brings it back): a test's line that takes part of a frame and then holds its flow.
    using LineWrite = ssize_t (*)(int fd, const void *bytes, size_t count);
    static void setReleaseWriteForTests(LineWrite write);
    // A thread that writes a port with a release duty takes no asynchronous signal: a release from a
    // handler then never interrupts the write it must wait for. Call it on that thread.
    static void keepAsyncSignalsAway();

    // The thread that does this port's I/O when it is not the thread the port was made on (a CAT
    // link thread), how to run a call there and wait for it (false: it did not end in time), and how
    // to hand a signal back to the port's own thread. From then on the device is opened, used and
    // closed on that thread only: a call from any other thread runs there through `run` (a call that
    // does not end in time answers as a closed port would), except portOpen(), rtsEnable() and
    // dtrEnable(), which answer from what that thread last saw; portFailed is emitted on the port's
    // own thread through `toOwner`. Set while the port is closed; a null thread ends it.
    using IoRunner = std::function<bool(std::function<void()>)>;
    using OwnerDelivery = std::function<void(std::function<void()>)>;
    void setIoThread(QThread *thread, IoRunner run, OwnerDelivery toOwner);

signals:
    // The open device failed (unplugged, I/O error); the port is closed when this is emitted.
    void portFailed(const QString &reason);

private:
    // The device is failing: its release is tried on it before it closes.
    void releaseBeforeLoss();
    void onBackendFailed(const QString &reason);
    void publishFatalRelease();
    void withdrawFatalRelease();
    // A release has made this port silent (releaseOnFatalExit(), signOff()).
    bool silenced() const;
    // A frame written whole under the wire's turn that is the farewell (CAT OFF): a release from
    // then on writes no frame after it. `slot` is the port's release slot (null: none).
    void noteFarewell(void *slot, const QByteArray &frame, bool written);
    // Sets or clears a handshake line through the wire's turn (see the release).
    void setLine(bool rts, bool on);
    // A call from a thread other than the I/O thread: run there, `fallback` when it did not end.
    bool elsewhere() const;
    template <typename R, typename F> R onIoThread(R fallback, F call);
    void noteOpen() { m_open.store(m_backend && m_backend->isOpen()); }

    int m_portNumber = 1;
    LineSettings m_settings;
    std::atomic<bool> m_rts{false};
    std::atomic<bool> m_dtr{false};
    std::atomic<bool> m_open{false};  // as the I/O thread last saw it
    std::atomic<QThread *> m_ioThread{nullptr};
    IoRunner m_ioRun;
    OwnerDelivery m_toOwner;
    bool m_inputDiscarded = false;
    QString m_lastError;
    std::unique_ptr<CommBackend> m_backend;
    FatalRelease m_fatalRelease;
    Tap m_tap;
    std::function<void()> m_releaseWaitNotice;
    bool m_releaseOwed = false;  // the I/O thread's: the last payRelease() left the release owed
    std::atomic<int> m_releaseAsks{0};
    int m_releasesAnswered = 0;    // the I/O thread's
    bool m_writeGivesWay = false;  // the I/O thread's: the write under way gives way to a release
    bool m_gaveWay = false;        // the I/O thread's: see gaveWay()
    Debt tryRelease(const QByteArray &frame, bool bytewise);
    bool releaseAsked() const { return m_releaseAsks.load() > m_releasesAnswered; }
    // The write under way gives way: it is an ordinary one and a release is asked (here, or from
    // a handler or another thread, which waits for the wire).
    bool givingWay() const;
    // Under the wire's turn: writes the rest of the frame in flight (a frame the line took part
    // of, or the release owed) before anything else; false while the line holds it (it stays
    // owed) or the device failed.
    bool completeRest(void *slot, bool bytewise, bool mayGiveWay);
    // A write that could not complete the rest gave way to a release from elsewhere: try again.
    bool restWaitsElsewhere(void *slot, bool mayGiveWay);
    // Marks the port keyed by its key frame (a byte of it on the wire), or released by its release
    // frame written whole as an ordinary one.
    void noteKey(void *slot, const QByteArray &frame, qint64 took);
};

}  // namespace pelorin
