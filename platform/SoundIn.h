// Sound input: mono PCM, 8-bit unsigned or 16-bit signed, captured from one of the machine's inputs
// (the default one unless the capture chose another) through the sound server's simple client, read
// on a thread of its own (Qt Multimedia's input where the client is missing, see SoundSystem.h), or,
// in tests, from a source the test feeds.
//
// A SoundIn is one capture: open() starts the device, close() stops it, and the samples arrive on the
// window thread by the signal block(), in blocks of the size asked for. Nothing waits for them.
// Without a device (no sound card, an offscreen session) open() fails and says why.
//
// A device that fails once it runs (its sound server stopped or restarted) is opened anew at once,
// and again every kReopenMs while it cannot be; the capture stays open meanwhile, and its frames go
// on at the clock's pace (those missed count as passed). The user hears of it through the sound
// reporter (SoundOut's): once when the input is gone, once when it is back, however many captures
// it took with it, and of the sound that was not recorded meanwhile (how much, from when), also
// when the device was back at once. An input that stays silent is told once: its streams given up
// one after another lose more of the same silence, which is told again only after sound came.
//
// The sound server's device opens, reads and closes its stream on a thread of its own: nothing of
// it waits for the server on the thread that opened the capture, which hears that the stream opened
// (or could not be) by a queued call.
#pragma once

#include <algorithm>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace pelorin {

struct SoundInFormat {
    int sampleRate = 8000;
    int bits = 8;  // 8: unsigned bytes, silence 128; 16: signed little-endian
    int bytesPerSample() const { return bits / 8; }
};

// One sound input of the machine: `id` names it for opening, `description` is what the user sees.
struct SoundInDevice {
    QString id;
    QString description;
    bool operator==(const SoundInDevice &o) const { return id == o.id && description == o.description; }
};

// The inputs that can record a format (tests replace the machine's list); none when the sound server
// did not answer.
using SoundInDeviceLister = std::function<std::optional<QList<SoundInDevice>>(const SoundInFormat &)>;

// The device side of a capture: it hands what it captured to `deliver`, on the window thread.
class SoundSource {
public:
    virtual ~SoundSource() = default;
    // The input the next open() uses, by its id or its description; empty: the machine's default.
    void setDevice(const QString &device) { m_device = device; }
    const QString &device() const { return m_device; }
    // Starts the device: true when it runs, or when it is being opened (opening()) and tells later,
    // on the window thread, that it runs (the opened handler) or could not open (the lost handler);
    // false, saying why, when it cannot start at all.
    virtual bool open(const SoundInFormat &format, std::function<void(const QByteArray &)> deliver, QString *why) = 0;
    // Never waits for the device: what is still under way with it ends on its own.
    virtual void close() = 0;
    // Who hears that the open device stopped for good and delivers nothing more, or that a device
    // being opened could not be (set before open()).
    void setLostHandler(std::function<void(const QString &why)> lost) { m_lost = std::move(lost); }
    // Who hears that a device being opened now runs (set before open()).
    void setOpenedHandler(std::function<void()> opened) { m_opened = std::move(opened); }
    // True from an open() that returned before the device ran until it tells how that went.
    bool opening() const { return m_opening; }
    // During a delivery: how long ago (ms, real time) the device handed over the bytes delivered. A
    // source read by a thread of its own hands them to the window thread, where they may wait.
    qint64 deliveryAgeMs() const { return m_deliveryAgeMs; }

protected:
    void setDeliveryAgeMs(qint64 ms) { m_deliveryAgeMs = std::max<qint64>(0, ms); }

    // For the device, inside open(): it tells later whether it runs.
    void beginOpening() { m_opening = true; }
    // For the device, on the thread that opened it: it runs now.
    void opened()
    {
        m_opening = false;
        if (auto handler = m_opened)  // the handler may close this source
            handler();
    }
    // For the device, on the thread that opened it: it stopped for good (its server went away), or
    // it could not be opened.
    void lose(const QString &why)
    {
        if (auto lost = m_lost)  // the handler may close this source
            lost(why);
    }

private:
    QString m_device;
    std::function<void(const QString &)> m_lost;
    std::function<void()> m_opened;
    bool m_opening = false;
    qint64 m_deliveryAgeMs = 0;
};

using SoundSourceFactory = std::function<std::unique_ptr<SoundSource>()>;

namespace pulse {
struct Api;
}

// The sound server's capture through the client calls of `api` (the loaded library's, or a test's
// stand-in): a thread of its own opens the stream, reads it in blocks of kServerBlockMs and frees it.
// A stream that brings nothing while the program runs is given up as lost: after kStallMs once it
// has delivered, after kFirstSoundMs before its first block (a server may be slow to begin a
// stream, or may leave one it took while starting up unfed). The watch counts only the time it saw
// pass: a tick of its own that comes far late says that the program did not run (stopped, or not
// scheduled), and the stream then has kFirstSoundMs of the time it sees pass to deliver what the
// server kept for it meanwhile, until it has brought as much sound as the program did not run (all
// that the server kept, which comes first); a loss then says both, the program's stop and the
// server's silence.
// A stream given up is closed: its thread's read ends (where the client can end it) and the thread
// frees it.
std::unique_ptr<SoundSource> serverSoundSource(const pulse::Api *api);
constexpr int kServerBlockMs = 20;
// A running server on a busy machine leaves its capture without a block for up to 1.3 s (bench/
// sound_in_gaps beside 32 spinning processes, load 40; 0.4 s beside 16): the bound sits well above
// that and well below the seconds a hung server keeps silent.
constexpr int kStallMs = 3000;
constexpr int kFirstSoundMs = 5000;
// The watch's tick, and the most of one tick's time it counts.
constexpr int kStallTickMs = 100;
constexpr int kStallTickCountedMs = 2 * kStallTickMs;

class SoundIn : public QObject {
    Q_OBJECT
public:
    explicit SoundIn(QObject *parent = nullptr);
    ~SoundIn() override;

    // Replaces the device for every capture opened from now on (tests); empty brings back Qt's.
    static void setSourceFactory(SoundSourceFactory factory);
    // Replaces the list of the machine's inputs (tests); empty brings back the machine's.
    static void setDeviceLister(SoundInDeviceLister lister);
    // The machine's inputs that can record `format`, the default one first. It may wait for the
    // sound server (2 s at most): never on the window thread, where listDevices() asks.
    static QList<SoundInDevice> devices(const SoundInFormat &format);
    // Lists the inputs as devices() does, on a thread of its own, and hands them to `then` on the
    // window thread while `context` lives; `answered` is false when the sound server did not answer
    // (a server that hangs), and the list then empty.
    using DevicesListed = std::function<void(const QList<SoundInDevice> &devices, bool answered)>;
    static void listDevices(const SoundInFormat &format, QObject *context, DevicesListed then);

    // The input the next open() uses, by its id or its description; empty (the start): the default.
    // A capture already running keeps its device.
    void setDevice(const QString &device) { m_device = device; }
    QString device() const { return m_device; }

    // Starts capturing in `format`, in blocks of `blockBytes`. True when it runs (also when it was
    // running already in that format: one capture is never opened twice); false with lastError().
    bool open(const SoundInFormat &format, int blockBytes);
    // Stops the capture and drops a part-filled block; nothing when not open.
    void close();
    // Open from open() to close(), also while a failed device is being opened anew.
    bool isOpen() const { return m_open; }
    // How often a failed device is tried again.
    static constexpr int kReopenMs = 500;
    // How long a prompt delivery keeps telling where the capture stands (see frameAtMs): longer
    // than the stalls of a loaded machine, short against the drift of a sound card's clock.
    static constexpr int kPlaceWindowMs = 3000;
    // Deliveries this close to the promptest count as prompt: the latest of them tells.
    static constexpr int kPlaceJitterMs = 5;
    // True while the device has failed and is not open again yet (also while the first is being
    // opened).
    bool lost() const { return m_open && (!m_source || m_source->opening()); }
    // Devices opened anew after a failure since open().
    int reopens() const { return m_reopens; }
    const SoundInFormat &format() const { return m_format; }
    QString lastError() const { return m_error; }

    // Where the capture stands, in frames counted from its first (each open starts again at 0). A
    // device opened anew after a failure goes on at the clock's pace: the frames it missed count as
    // delivered and signalled, with nothing in them, and a part-filled block from before is dropped.
    // Frames the device has delivered so far, a part-filled block's too.
    qint64 deliveredFrames() const { return m_delivered; }
    // The first frame of the block being signalled (inside block()).
    qint64 blockFrame() const { return m_blockFrame; }
    // When the last delivery came, on the clock in place; -1 before the first (a device still being
    // opened: when its frames began to count, see frameAtMs).
    qint64 deliveredAtMs() const { return m_deliveredAtMs; }
    // Frames signalled in blocks so far.
    qint64 emittedFrames() const { return m_emitted; }
    // The frame captured at `ms` on the clock in place, as the deliveries tell: the last frame of a
    // delivery was captured no later than the device handed it over, the ones before it one sample
    // period each earlier. A delivery that came late (the capture's thread or the server was short
    // of the CPU, and what it hands over then is older than the handing) would place a moment early
    // in the sound: the promptest of the deliveries of the last kPlaceWindowMs tells (the latest of
    // those within kPlaceJitterMs of it). -1 before anything came, unless the device was still
    // being opened when open() returned: the frames then count from that moment at the clock's
    // pace, and those before the device ran pass uncaptured.
    qint64 frameAtMs(qint64 ms) const;

    // Sound a device opened anew did not capture: how long, from when (the text), and why.
    struct Loss {
        qint64 ms = 0;
        QString text, why;
    };

signals:
    // One full block of captured bytes.
    void block(const QByteArray &bytes);
    // A device that failed has been opened anew: its blocks come from now on.
    void reopened();

private:
    void take(const QByteArray &bytes);
    std::unique_ptr<SoundSource> makeSource();
    bool openSource(QString *why);
    void sourceOpened();
    void sourceLost(const QString &why);
    void reopen(quint64 generation);
    void setGone(bool gone);
    void setGone(bool gone, const Loss &loss);
    // Notes the delivery that stands now (m_delivered at m_deliveredAtMs) for frameAtMs; `fresh`
    // forgets the earlier ones (the frames went on at the clock's pace from here).
    void place(bool fresh);

    std::unique_ptr<SoundSource> m_source;
    std::unique_ptr<SoundSource> m_failed;  // the source that failed, closed once its call is over
    bool m_open = false;
    QString m_openDevice;      // the device of the running capture: a reopen asks for it again
    qint64 m_triedAtMs = 0;    // when a device was last opened anew
    quint64 m_generation = 0;  // each open() and close() starts a new one: a reopen of an older one does nothing
    int m_reopens = 0;
    bool m_reopening = false;  // the source is one opened anew after a failure
    bool m_gone = false;       // counted among the inputs that are gone
    // A loss of this capture was told and no sound has come since: the streams opened anew on an
    // input that stays silent lose more of the same silence, which is not told again.
    bool m_silenceTold = false;
    SoundInFormat m_format;
    int m_blockBytes = 0;
    QByteArray m_pending;
    qint64 m_delivered = 0, m_emitted = 0, m_blockFrame = 0;
    qint64 m_deliveredAtMs = -1;  // when the last delivery came; -1: none yet
    // The deliveries that may still be the promptest of the window, the promptest first.
    struct Placing {
        qint64 frames, atMs, lead;  // lead: how far ahead of the clock's pace (frames × 1000 − ms × rate)
    };
    std::deque<Placing> m_placings;
    Placing m_placed{0, 0, 0};  // the one that tells
    QString m_error;
    QString m_device;
};

// A source that captures nothing by itself: the test hands it bytes (or a wave file's samples) and
// they are delivered at once. Every source of one factory shares the record.
class FedSoundSource : public SoundSource {
public:
    struct Record {
        int opens = 0, closes = 0;
        bool failOpen = false;  // open() fails with "No sound input device (test)"
        int tries = 0;          // open() calls, those that failed too
        // open() returns with the device still being opened (a server that has not given the stream
        // yet): it runs once finishOpen() is called.
        bool holdOpen = false;
        // A capture's first samples come this long after its open, on the clock in place: what is
        // fed before is lost, as with the machine's inputs (about a second).
        int lateStartMs = 0;
        // What is fed was handed over by the device this long before it is delivered (the window
        // thread was late to take it).
        qint64 ageMs = 0;
        qint64 openedAtMs = 0;
        SoundInFormat format;
        QString device;                                   // the device asked for by the last open; empty: the default
        QList<SoundInDevice> devices;                     // what lister() lists
        bool unanswered = false;                          // lister() lists nothing: the server did not answer
        QList<SoundInFormat> listedFor;                   // the formats lister() was asked for
        std::function<void(const QByteArray &)> deliver;  // of the open source; empty when closed
        std::function<void(const QString &)> lost;        // of the open source; empty when closed
        std::function<void()> finish;                     // of a source held opening; empty otherwise
        // The device held opening runs now; false when none is held.
        bool finishOpen();
        // The open device stops for good, saying `why` (its server went away); false when none is open.
        bool lose(const QString &why);
        // Delivers bytes as the device would (nothing while it has not started yet); false when no
        // source is open.
        bool feed(const QByteArray &bytes);
        // Delivers 16-bit samples, converted to the open format (8-bit: high byte + 128).
        bool feedSamples(const QVector<qint16> &samples);
    };
    explicit FedSoundSource(std::shared_ptr<Record> record) : m_record(std::move(record)) { }
    ~FedSoundSource() override { close(); }
    static SoundSourceFactory factory(std::shared_ptr<Record> record);
    // Lists the record's devices, whatever the format.
    static SoundInDeviceLister lister(std::shared_ptr<Record> record);

    bool open(const SoundInFormat &format, std::function<void(const QByteArray &)> deliver, QString *why) override;
    void close() override;

private:
    std::shared_ptr<Record> m_record;
    bool m_open = false;
};

}  // namespace pelorin
