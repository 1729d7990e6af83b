// Sound output: 16-bit signed PCM at a sample rate of the caller's choosing, played through the
// machine's default output (Qt Multimedia) or, in tests, an in-memory sink that records what it was
// given and when.
//
// One SoundOut per format is shared by every user of that format, with a use count: the first
// open() opens the device, the last close() closes it. play() never blocks: it hands a copy of the
// samples to the device, which plays them on a thread of its own, and may be called from any thread.
// Without a device (no sound card, an offscreen session) open() fails and says why; nothing else
// fails harder than that.
//
// What is handed over is heard later, by the device's output latency. The stream has a position in
// frames from open(): play() tells where its samples end (`endMark`), playedFrames() how far the
// device has played, and whenHeard() runs a step once a mark has been heard, which is when a
// transmitter keyed around the sound may be released. A device that takes no samples for
// kSilenceMs after a play (it accepted the stream and never drains it, or its server went away) is
// reported once through the silence reporter; play() goes on accepting samples meanwhile, so that
// whoever keys around the sound goes on without it.
//
// A device that failed (its sound server stopped or restarted) is opened anew by the next play, and
// again at most every kReopenMs while it cannot be; the users keep their output meanwhile and hear
// of it through the same reporter: once when sound is gone, once when it is back.
#pragma once

#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;

namespace pelorin {

struct SoundFormat {
    int sampleRate = 44100;
    int channels = 1;  // samples interleaved by channel
    // How much of the stream the sound server is to hold ahead of what it plays, where the device
    // keeps such a queue; 0: the device's own (300 ms on a sound server). A deeper queue rides out a
    // longer late turn of the program (a busy machine) and is heard that much later.
    int queueMs = 0;
    // A sound that belongs to its moment (the sidetone of a key): where the program fed the stream
    // late (a busy machine did not give it a CPU), what was late is dropped and what follows plays
    // at its own time. Otherwise the device plays all of it, and everything after that much later.
    bool keepTime = false;
    bool operator==(const SoundFormat &o) const
    {
        return sampleRate == o.sampleRate && channels == o.channels && queueMs == o.queueMs && keepTime == o.keepTime;
    }
};

// Placed writes (SoundSink::writeAt) that started later than their place: the device had taken
// the stream past it, or what was written before ran on past it.
struct LatePlacements {
    int count = 0;
    qint64 mostFrames = 0;  // the latest of them, in frames after its place
};

// The device side: one open output.
class SoundSink {
public:
    virtual ~SoundSink() = default;
    // False with the reason in *why when the format cannot be played.
    virtual bool open(const SoundFormat &format, QString *why) = 0;
    virtual void close() = 0;
    // Queues the samples behind those still to play and returns at once; false when the device
    // refused them (it failed, or was closed).
    virtual bool write(const qint16 *samples, qsizetype count) = 0;
    // Drops what is queued and not played yet.
    virtual void clear() = 0;
    // The stream's position just past the last sample written, and how much of it the device has
    // played (heard), in frames from open().
    virtual qint64 writtenEnd() const = 0;
    virtual qint64 playedFrames() const = 0;
    // Queues the samples to start at stream position `frame`, silence before them, when that lies
    // beyond what was written; else as write(). A device that cannot place them writes them.
    virtual bool writeAt(const qint16 *samples, qsizetype count, qint64 frame)
    {
        (void)frame;
        return write(samples, count);
    }
    virtual LatePlacements latePlacements() const { return {}; }
    // The stream position the device takes next: what is written from here on is heard no earlier
    // than the device's latency from now.
    virtual qint64 nextFrame() const { return writtenEnd(); }
    // A position at or past nextFrame() that moves with the clock. A device that takes the stream
    // in bursts moves nextFrame() in leaps; a sound placed past this one is not overtaken by them.
    virtual qint64 steadyFrame() const { return nextFrame(); }
    // True once the device has stopped for good (its server went away): it plays nothing more,
    // and a new one must be opened.
    virtual bool failed() const { return false; }
    // True while the device has not yet begun to take the stream (a server that has not asked a
    // new stream for its first data): what is written waits, and nothing is played yet.
    virtual bool starting() const { return false; }
    // A count that moves each time the device takes more of the stream (a block the server took, a
    // pull of the device); it stands still while the device takes nothing (a server that hangs).
    // -1: the device does not tell, and counts as taking.
    virtual qint64 takes() const { return -1; }
    // When the device's server last answered, in microseconds of the system clock, by its own
    // word (the time it made its last report that has come in); asking looks for a fresher one.
    // -1: no answer yet; -2: the device does not tell. A count of takes can move after the server
    // hung (blocks it granted before, written late by a thread that was short of the CPU); an
    // answer made after a moment cannot.
    virtual qint64 answeredUs() const { return -2; }
};

using SoundSinkFactory = std::function<std::unique_ptr<SoundSink>()>;

class SoundOut {
public:
    // The shared output of a format (made on first use, lives for the run); each queue depth has
    // an output of its own.
    static SoundOut &shared(const SoundFormat &format = {});
    // Replaces the device for every output opened from now on (tests); empty brings back Qt's.
    static void setSinkFactory(SoundSinkFactory factory);

    const SoundFormat &format() const { return m_format; }
    // Counts one more user; the first opens the device. False (and no user counted) when the device
    // cannot be opened; lastError() says why.
    bool open();
    // Counts one user less; the last closes the device. Nothing when there is no user.
    void close();
    bool isOpen() const;
    int users() const;
    QString lastError() const;

    // Hands the samples to the device to be played after those queued; returns at once. False when
    // the output is not open or the device refused them. `endMark`: the stream position just past
    // these samples, for msUntilHeard() and whenHeard().
    bool play(const QVector<qint16> &samples, qint64 *endMark = nullptr);
    bool play(const qint16 *samples, qsizetype count, qint64 *endMark = nullptr);
    // As play(), the samples starting at stream position `frame` (silence before them) when that
    // lies beyond what was handed over: a sound kept on a beat of its own, one constant latency
    // behind it. nextFrame(): the position the device takes next; steadyFrame(): one that moves with
    // the clock, at or past it, where a sound kept on a beat is placed (see SoundSink).
    bool playAt(const QVector<qint16> &samples, qint64 frame, qint64 *endMark = nullptr);
    qint64 nextFrame() const;
    qint64 steadyFrame() const;
    // Opens a new device in place of a failed one when it is time to try again, as the next play
    // would; true while a device plays. A sound placed by the positions above after this goes to
    // the device they were read of.
    bool ready();
    // The placed writes of the device open now that started later than their place.
    LatePlacements latePlacements() const;
    // Drops what is queued and not played yet.
    void clear();

    // Frames of the stream played so far; 0 while closed.
    qint64 playedFrames() const;
    // Milliseconds until the stream position `mark` has been heard (rounded up), 0 once it has or
    // while closed.
    qint64 msUntilHeard(qint64 mark) const;
    // Runs `then(true)` on `context`'s clock once `mark` has been heard: no earlier than `lengthMs`
    // (the samples' own length) from now. `then(false)` when it was not: the device stalled (took
    // nothing for kStallMs) or closed, or the mark is still not heard kHeardWaitCapMs after
    // `lengthMs`; what was not heard is then dropped first, the device let go of with what its
    // server holds (drop(true)), so that none of it plays after a release that follows. Nothing
    // runs once `context` is gone.
    //
    // The bounds on the server's time here and below sit well above what a healthy server keeps a
    // keyed sound waiting on a loaded machine (bench/sound_bounds, 30-40 tones each, the server in
    // the real-time class beside 16 and 32 spinning processes at load 30-37, and in the normal class
    // on one CPU with the program beside busy loops): the heard wait past the length 520-640 ms (the
    // output's queue and the sink's), the take wait up to 1.2 s, the take count still for up to
    // 0.23 s while keyed; and well below the seconds of a server that hangs.
    static constexpr int kHeardWaitCapMs = 3000;
    // `serverAnswers` with `heard` false: the device's server still answered while the sound did not
    // play (see ServerAnswers), so it does not hang (its output suspended, or the machine too busy).
    void whenHeard(QObject *context, qint64 mark, qint64 lengthMs,
                   std::function<void(bool heard, bool serverAnswers)> then);

    // A sound keyed around (a tone, an announcement with PTT) goes out only while the device takes
    // the stream: whoever keys asks whenTaking() first, and keys on `then(true)`, which runs once the
    // device is seen to take more of the stream after the call, its server having answered after
    // the call where it tells (at once for a device that does not tell). `then(false)` runs when it
    // took nothing for kTakeWaitMs (counted from when a starting device began; from the call for one
    // whose start ran out), nothing keyed meanwhile; `serverAnswers` says whether its server still
    // answered in the second half of the wait. On `context`'s clock; nothing runs once it is gone.
    static constexpr int kTakeWaitMs = 3000;
    void whenTaking(QObject *context, std::function<void(bool taking, bool serverAnswers)> then);
    // Why a keyed sound was not sent, in words for the user, by whether the server still answered.
    static QString serverWords(bool serverAnswers);
    // What may still be heard of a keyed sound given up (its server held it and may play it when it
    // answers), as words to follow a box's text: none where the server answered (the stream was let
    // go of, and with it what it held).
    static QString heldWords(bool serverAnswers);
    // Microseconds of the system clock: the clock the server's answers are timed on (answeredUs).
    static qint64 wallClockUs();
    // While a keyed sound plays, a device that takes nothing for this long counts as stalled: the
    // sound is given up, what was not heard dropped (drop()), and the transmitter let go.
    static constexpr int kStallMs = 1500;
    // The device's take count (see SoundSink::takes); -1 for a device that does not tell, -2 while
    // none plays. `device`: which device it is of (each one opened has a number of its own).
    qint64 takes(quint64 *device = nullptr) const;
    // The device's answer time (see SoundSink::answeredUs); -2 also while none plays.
    qint64 answeredUs() const;
    // Drops what was handed over and not heard yet, so that none of it plays later: what is queued
    // is cleared, and with `letGo` (the device stalled) the device is let go of with what its
    // server still holds (the next play opens a new one). For the release of a sound not heard.
    void drop(bool letGo = false);

    // How long the device may take no samples after a play before it counts as silent.
    static constexpr int kSilenceMs = 1000;
    // True while the device counts as silent (reported); false again once it plays.
    bool silent() const;
    // Who hears of a silent device: once per silence, on the window thread. Empty: a warning in the
    // log. Returns the reporter that was in place.
    using SilenceReporter = std::function<void(const QString &)>;
    static SilenceReporter setSilenceReporter(SilenceReporter reporter);
    // A new device may take this long to begin taking the stream (a sound server asks a new
    // stream for its first data when its sink next wakes); meanwhile it is not silent, and
    // whenHeard()'s cap counts from when it began. starting(): such a device, within that time.
    static constexpr int kStartCapMs = 3000;
    bool starting() const;
    // A device plays that has begun to take its stream (not one whose start ran out).
    bool begun() const;
    // How often a failed device is tried again while plays come.
    static constexpr int kReopenMs = 500;
    // Devices opened since the first: each one after a failure.
    int reopens() const;

    explicit SoundOut(const SoundFormat &format);
    ~SoundOut();

private:
    void watchSilence();
    void checkSilence(quint64 watch);
    bool startingLocked() const;
    // With m_mutex held: where the stream of a failed device (or none) ends.
    qint64 failedEndLocked() const;
    // With m_mutex held: a failed device is replaced when it is time to try; false while none plays.
    bool deviceReady(QString *lost);
    bool write(const qint16 *samples, qsizetype count, qint64 frame, qint64 *endMark);
    void report(const QString &text);

    SoundFormat m_format;
    mutable std::mutex m_mutex;
    std::unique_ptr<SoundSink> m_sink;
    int m_users = 0;
    QString m_error;
    // The silence watch: armed by a play, checked on the window thread kSilenceMs later.
    std::unique_ptr<QObject> m_watchContext;
    bool m_watchArmed = false, m_silent = false;
    qint64 m_watchPlayed = 0;
    quint64 m_watchGeneration = 0;
    // The stream's position goes on across devices: a new device starts at m_base.
    qint64 m_base = 0;
    qint64 m_lastReopenMs = 0;
    qint64 m_sinkOpenedMs = 0;
    bool m_reopenTried = false;
    int m_reopens = 0;
    bool m_lost = false;       // a device failed and sound is gone (told)
    quint64 m_sinkSerial = 0;  // counts the devices opened
};

// Whether a device's server still answers while the device takes or plays nothing: a report it
// made after begin() came in (SoundOut::answeredUs). Begun only once the device has been still for a
// while, so that a report the server made just before it hung does not count; each look asks for a
// fresh one. A device that does not tell never counts as answering.
class ServerAnswers {
public:
    // From now on, once: a report made from here counts.
    void begin();
    // Forgets: the device moved again.
    void end();
    void look(const SoundOut &out);
    bool answered() const { return m_answered; }

private:
    qint64 m_sinceUs = -1;
    bool m_answered = false;
};

// Follows a device's take count on the window thread: stalled() once it has stood still for
// kStallMs of the caller's clock (a device that is starting is not stalled).
class TakeWatch {
public:
    explicit TakeWatch(const SoundOut &out);
    bool stalled();
    // Milliseconds since the count last moved.
    qint64 stillMs() const;
    // Whether the device's server answered while the count stood still (asked from half the stall
    // bound on): a stall then is not a hang of the server (its output suspended, the machine busy).
    bool serverAnswers() const { return m_answers.answered(); }

private:
    const SoundOut &m_out;
    quint64 m_device = 0;
    qint64 m_takes = -2;
    qint64 m_movedMs = 0;
    ServerAnswers m_answers;
};

// A sink that plays nothing and records every write with the time it was made (tests, benchmarks).
class MemorySoundSink : public SoundSink {
public:
    struct Chunk {
        qint64 us = 0;  // the recorder's time of the write
        QVector<qint16> samples;
        qint64 atFrame = -1;  // where a placed write asked its samples to start (-1: behind the rest)
    };
    struct Record {
        std::mutex mutex;
        std::vector<Chunk> chunks;
        int opens = 0, closes = 0;
        int clears = 0;                   // clear() calls: what was queued was dropped
        bool failOpen = false;            // open() fails with "No sound output device (test)"
        int failAfterWrites = -1;         // the writes after this many are refused (-1: never)
        std::function<qint64()> clockUs;  // time of a write; 0 when unset
        // The device's output latency: a write is heard this long after it was made, or after what
        // was queued before it, whichever is later. Played positions follow clockUs; without it
        // everything written counts as heard at once.
        qint64 latencyUs = 0;
        bool neverDrains = false;  // a device that takes the stream and plays nothing
        bool deviceFails = false;  // the open device stops for good (its server went away); open() fails while set
        // The server hangs: the device takes nothing and plays nothing while set; what is written
        // waits, and plays once it is cleared (unless dropped meanwhile).
        bool hangs = false;
        // Takes still counted once the server hangs: blocks its server granted before it hung, written
        // late by a thread short of the CPU.
        int grantedBeforeHang = 0;
        // The device tells when its server last answered (answeredUs): at each asking while it does
        // not hang; through a hang, the last asking before it.
        bool tellsAnswers = false;
        // With tellsAnswers: the server goes on answering while the device hangs (it is alive, and the
        // stream is still: a program or a sink short of the CPU).
        bool answersInHang = false;
        // The device takes its first data at this time (clockUs): before it, it counts as starting
        // and what is written waits (a server that asks a new stream for data when its sink wakes).
        qint64 startsAtUs = 0;
        std::vector<Chunk> take();
        // The frames written so far and those heard by clockUs's time (all sinks of the record).
        qint64 writtenFrames = 0;
        int channels = 1, sampleRate = 44100;
        qint64 playedFrames();

    private:
        friend class MemorySoundSink;
        struct Span {
            qint64 startUs, frames;
        };
        qint64 playedLocked();
        qint64 hungPlayed = -1;    // the played position where a hang began
        qint64 answeredUs = -1;    // the last answer of the server (system clock)
        std::vector<Span> spans;   // when each write starts to be heard
        qint64 clearedFrames = 0;  // heard whole, or before a clear()
    };
    explicit MemorySoundSink(std::shared_ptr<Record> record) : m_record(std::move(record)) { }
    // A factory of sinks that all record into `record`.
    static SoundSinkFactory factory(std::shared_ptr<Record> record);

    bool open(const SoundFormat &format, QString *why) override;
    void close() override;
    bool write(const qint16 *samples, qsizetype count) override;
    // Written as write(), noting where the samples were asked to start.
    bool writeAt(const qint16 *samples, qsizetype count, qint64 frame) override;
    void clear() override;
    qint64 writtenEnd() const override;
    qint64 playedFrames() const override;
    bool failed() const override;
    bool starting() const override;
    // Moves on every asking while the device takes (not starting, not hung, draining, not failed).
    qint64 takes() const override;
    qint64 answeredUs() const override;

private:
    std::shared_ptr<Record> m_record;
    mutable qint64 m_takes = 0;
    bool m_open = false;
    mutable bool m_dead = false;  // failed for good
    int m_writes = 0;
};

}  // namespace pelorin
