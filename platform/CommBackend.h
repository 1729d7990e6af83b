// The device side of a serial port: one open line to one device. `CommPort` (the program's serial
// control) owns one of these while its port is open. The real backend is QSerialPort; tests put an
// in-process double wired to the FT-847 simulator in its place through `CommPort::setBackendFactory`.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace pelorin {

// Line settings in the serial control's text form "57600,n,8,1": baud rate, parity letter, data
// bits and stop bits.
struct LineSettings {
    int baud = 9600;
    char parity = 'n';  // n, e, o, m, s
    int dataBits = 8;   // 5 to 8
    int stopBits = 1;   // 1 or 2

    // Parses the text form; nullopt for anything that is not four valid fields.
    static std::optional<LineSettings> parse(const QString &text);
    QString toString() const;
    // Bits on the wire per character: start bit, data, parity, stop bits.
    int bitsPerChar() const { return 1 + dataBits + (parity == 'n' ? 0 : 1) + stopBits; }
    bool operator==(const LineSettings &o) const
    {
        return baud == o.baud && parity == o.parity && dataBits == o.dataBits && stopBits == o.stopBits;
    }
};

class CommBackend : public QObject {
    Q_OBJECT
public:
    ~CommBackend() override = default;

    // Opens the device with the given settings. On failure returns false and puts the reason into
    // *error (when error is not null).
    virtual bool open(const LineSettings &settings, QString *error) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Applies new line settings to the open device; false when the device refuses them.
    virtual bool applySettings(const LineSettings &settings) = 0;

    // Writes the bytes. A device that refuses them for now (its flow held: EAGAIN) is waited for, at
    // most kRoomBoundMs. Returns the number of bytes accepted (fewer when the device took no more
    // within the bound: the port stays open), -1 when the device failed (failed() has come).
    virtual qint64 write(const QByteArray &bytes) = 0;
    // How long a write waits for a device that holds its flow: above the pauses of a device or a
    // network bridge that is not ready for a moment (up to two seconds), below the way out's
    // bounds.
    static constexpr int kRoomBoundMs = 3000;
    // A write that waits for room gives way at once, with the bytes the line took so far, while
    // the check set here says so (the port's: a PTT release was asked and goes first). The wait
    // looks at it every kGiveWaySliceMs.
    void setGiveWayCheck(std::function<bool()> check) { m_giveWay = std::move(check); }
    bool giveWayWanted() const { return m_giveWay && m_giveWay(); }
    static constexpr int kGiveWaySliceMs = 10;
    // Runs (on the writing thread) when a write finds the line holding its flow and begins to wait
    // for room; the port sets it around the writes that must say so at once (a release).
    void setRoomWaitNotice(std::function<void()> notice) { m_roomWait = std::move(notice); }
    void noteRoomWait()
    {
        if (m_roomWait)
            m_roomWait();
    }
    // Bytes received and not yet read.
    virtual qint64 bytesAvailable() = 0;
    // Takes every received byte.
    virtual QByteArray readAll() = 0;
    // Throws away every received byte.
    virtual void clearInput() = 0;
    // Blocks for at most `ms` milliseconds until new bytes have arrived (no window events are
    // processed meanwhile). Returns true when bytes are waiting.
    virtual bool waitForInput(int ms) = 0;
    // The same wait, also ended when the descriptor `wakeFd` becomes readable (the caller's wake:
    // something more urgent than the reply). True when bytes are waiting. A backend whose device
    // has a descriptor sleeps on both at once; this default looks at `wakeFd` between short waits.
    // A wait that ends because of the wake empties it (takeWake), so that the caller's next wait
    // sleeps again until the next wake.
    virtual bool waitForInputOrWake(int ms, int wakeFd);
    // Empties an event descriptor made readable to wake a wait.
    static void takeWake(int wakeFd);
    // How long the default waits at a time before it looks at the wake descriptor.
    static constexpr int kWakeSliceMs = 5;

    // Handshake lines. Setting a line that the device does not have (a pseudo-terminal) is ignored.
    virtual void setRts(bool on) = 0;
    virtual void setDtr(bool on) = 0;
    virtual bool dsr() = 0;

    // The operating system's descriptor of the open device, or -1 where there is none (a double).
    virtual int nativeHandle() const { return -1; }

    // A line nobody reads (a rotor controller that echoes, reports its position or talks at another
    // baud rate): from now on every byte that arrives is thrown away as it comes, and what was
    // waiting goes too, so that nothing piles up. A backend keeps the flag here and applies it.
    virtual void setInputDiscarded(bool on) { m_inputDiscarded = on; }
    bool inputDiscarded() const { return m_inputDiscarded; }

signals:
    // The open device is failing for good (unplugged, I/O error), still open: the last moment to
    // try a release on it.
    void aboutToFail();
    // The open device failed for good (unplugged, I/O error). The backend is closed when this fires.
    void failed(const QString &reason);

private:
    bool m_inputDiscarded = false;
    std::function<bool()> m_giveWay;
    std::function<void()> m_roomWait;
};

using CommBackendFactory = std::function<std::unique_ptr<CommBackend>(const QString &devicePath)>;

}  // namespace pelorin
