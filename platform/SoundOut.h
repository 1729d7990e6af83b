// Sound output: 16-bit signed PCM at a sample rate of the caller's choosing, played through the
// machine's default output (Qt Multimedia) or, in tests, an in-memory sink that records what it was
// given and when.
//
// One SoundOut per format is shared by every user of that format, with a use count: the first
// open() opens the device, the last close() closes it. play() never blocks: it hands a copy of the
// samples to the device, which plays them on a thread of its own, and may be called from any thread.
// Without a device (no sound card, an offscreen session) open() fails and says why; nothing else
// fails harder than that.
#pragma once

#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <mutex>

namespace pelorin {

struct SoundFormat {
    int sampleRate = 44100;
    int channels = 1;  // samples interleaved by channel
    bool operator==(const SoundFormat &o) const { return sampleRate == o.sampleRate && channels == o.channels; }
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
};

using SoundSinkFactory = std::function<std::unique_ptr<SoundSink>()>;

class SoundOut {
public:
    // The shared output of a format (made on first use, lives for the run).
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
    // the output is not open or the device refused them.
    bool play(const QVector<qint16> &samples);
    bool play(const qint16 *samples, qsizetype count);
    // Drops what is queued and not played yet.
    void clear();

    explicit SoundOut(const SoundFormat &format);

private:
    SoundFormat m_format;
    mutable std::mutex m_mutex;
    std::unique_ptr<SoundSink> m_sink;
    int m_users = 0;
    QString m_error;
};

// A sink that plays nothing and records every write with the time it was made (tests, benchmarks).
class MemorySoundSink : public SoundSink {
public:
    struct Chunk {
        qint64 us = 0;  // the recorder's time of the write
        QVector<qint16> samples;
    };
    struct Record {
        std::mutex mutex;
        std::vector<Chunk> chunks;
        int opens = 0, closes = 0;
        int clears = 0;                   // clear() calls: what was queued was dropped
        bool failOpen = false;            // open() fails with "No sound output device (test)"
        int failAfterWrites = -1;         // the writes after this many are refused (-1: never)
        std::function<qint64()> clockUs;  // time of a write; 0 when unset
        std::vector<Chunk> take();
    };
    explicit MemorySoundSink(std::shared_ptr<Record> record) : m_record(std::move(record)) { }
    // A factory of sinks that all record into `record`.
    static SoundSinkFactory factory(std::shared_ptr<Record> record);

    bool open(const SoundFormat &format, QString *why) override;
    void close() override;
    bool write(const qint16 *samples, qsizetype count) override;
    void clear() override;

private:
    std::shared_ptr<Record> m_record;
    bool m_open = false;
    int m_writes = 0;
};

}  // namespace pelorin
