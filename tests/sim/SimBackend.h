// The in-process serial line to a simulated FT-847. A test makes one `SimLink`, hands
// `link.factory()` to the serial control in place of the real device, and then looks at what went
// over the line (each write, each handshake change, opens and closes) and at the radio's state
// (`link.sim()`).
//
// Timing: by default a reply can be read right after the write that asked for it (Late mode holds
// it back that many milliseconds of wall time). With realTiming on, a reply arrives only when the
// request and the reply would have crossed the line at the open line settings.
//
// The link may be used from one thread other than the test's: backend calls and record reads take
// a lock. `sim()` itself is not locked; change the radio while no backend call is running.
#pragma once

#include "platform/CommBackend.h"
#include "tests/sim/Ft847Sim.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace ft847 {

namespace detail {
struct LinkState;
}

// One write call that reached an open line.
struct WriteRecord {
    QByteArray bytes;
    qint64 ns = 0;  // since the link was made
};

// One setRts/setDtr call on an open line.
struct LineChange {
    char line = 'R';  // 'R' (RTS) or 'D' (DTR)
    bool on = false;
    qint64 ns = 0;
};

struct PortEvent {
    enum Kind { Opened, OpenFailed, Closed, Failed, SettingsApplied };
    Kind kind = Opened;
    QString path;
    pelorin::LineSettings settings;  // the settings asked for (Opened, OpenFailed, SettingsApplied)
    QString error;                   // OpenFailed, Failed
    qint64 ns = 0;
};

class SimBackend;

class SimLink {
public:
    SimLink();
    ~SimLink();
    SimLink(const SimLink &) = delete;
    SimLink &operator=(const SimLink &) = delete;

    Simulator &sim();

    // Makes SimBackends on this link for any device path. Backends may outlive the link.
    pelorin::CommBackendFactory factory();

    // --- What went over the line.
    QList<WriteRecord> writes() const;
    QByteArray writtenBytes() const;  // every write, concatenated
    QList<LineChange> lineChanges() const;
    QList<PortEvent> events() const;
    QList<PortEvent> events(PortEvent::Kind kind) const;
    // Writes attempted while the backend was closed (they returned -1; not in writes()).
    int rejectedWrites() const;
    void clearRecords();
    // Nanoseconds since the link was made, on the clock of the records.
    qint64 nowNs() const;

    // --- Devices.
    // Opening `path` fails with "No such file or directory".
    void addMissingDevice(const QString &path);
    // Opening `path` fails with the given reason ("Permission denied", ...).
    void setOpenError(const QString &path, const QString &reason);
    // Undoes addMissingDevice/setOpenError/unplug for `path`.
    void restoreDevice(const QString &path);
    // DSR as the device reports it while open (default true). Closed backends report false.
    void setDsr(bool on);
    // RTS/DTR as last set (both come up on when a port opens).
    bool rts() const;
    bool dtr() const;
    // The radio's own line settings. When set, bytes written at any other settings never reach the
    // radio (recorded all the same, never answered). Default: none, every setting works.
    void setRadioLine(std::optional<pelorin::LineSettings> settings);

    // Virtual time (with a pelorin::VirtualClock in place when it is switched on): record times and
    // reply times (Late mode) are on that clock from now, and a wait for input sleeps on it.
    void setVirtualTime(bool on);
    void setRealTiming(bool on);
    bool realTiming() const;

    // --- Failures.
    // Every open backend fails now: it closes and emits failed(reason) before this returns.
    void failOpenDevices(const QString &reason = QStringLiteral("Input/output error"));
    // As failOpenDevices, and the devices' paths then stop existing (a pulled USB adapter) until
    // restoreDevice().
    void unplug(const QString &reason = QStringLiteral("Input/output error"));
    // While held, the line takes no byte: every write returns 0 at once, as one that waited out its
    // bound for room (a device or a bridge that holds its flow), and is not recorded. With
    // `writesWait`, a write waits instead, as within its bound, until the flow is let go (then it
    // goes) or the port asks it to give way (then it returns 0).
    void holdFlow(bool held, bool writesWait = false);
    // The line takes `bytes` more bytes (of the writes from now on, the last of them perhaps in
    // part) and then holds its flow as holdFlow(true, writesWait) does: a UART whose buffer fills
    // inside a write.
    void holdFlowAfter(int bytes, bool writesWait = false);
    // Writes refused since the flow was last held or let go.
    int heldTries() const;
    // The n-th write from now (1 = the next) fails: it returns -1, the backend closes, and
    // failed(reason) is emitted through the event loop. n <= 0 cancels.
    void failOnWrite(int n, const QString &reason = QStringLiteral("Input/output error"));

    int openBackends() const;

    // --- Bytes the radio sends of its own accord (clone mode).
    // Every open line receives `bytes` from now on, paced at its line settings behind whatever the
    // radio is sending already (on virtual time when that is on).
    void radioSends(const QByteArray &bytes);
    // The radio sends its memory image (sim().cloneImage()), as at its clone-send menu.
    void startCloneSend() { radioSends(sim().cloneImage()); }

private:
    std::shared_ptr<detail::LinkState> d;
};

class SimBackend : public pelorin::CommBackend {
    Q_OBJECT
public:
    SimBackend(std::shared_ptr<detail::LinkState> link, QString devicePath);
    ~SimBackend() override;

    bool open(const pelorin::LineSettings &settings, QString *error) override;
    void close() override;
    bool isOpen() const override;
    bool applySettings(const pelorin::LineSettings &settings) override;

    qint64 write(const QByteArray &bytes) override;
    qint64 bytesAvailable() override;
    QByteArray readAll() override;
    void clearInput() override;
    bool waitForInput(int ms) override;
    void setInputDiscarded(bool on) override;

    void setRts(bool on) override;
    void setDtr(bool on) override;
    bool dsr() override;

    QString devicePath() const { return m_path; }
    pelorin::LineSettings settings() const;
    // Reply bytes on their way but not yet due.
    qint64 bytesInFlight() const;

private:
    friend class SimLink;
    struct Chunk {
        QByteArray bytes;
        qint64 dueNs;
    };
    // All below are called with the link lock held.
    void collectDueLocked();
    void closeLocked(int kind, const QString &reason);

    std::shared_ptr<detail::LinkState> m_link;
    QString m_path;
    bool m_open = false;
    pelorin::LineSettings m_settings;
    QByteArray m_arrived;
    QList<Chunk> m_inFlight;
    qint64 m_hostLineFreeNs = 0;   // the program's side of the line is busy until then
    qint64 m_radioLineFreeNs = 0;  // the radio's side
};

}  // namespace ft847
