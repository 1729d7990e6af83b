// The audio level capture behind the main window's level bar: 8-bit mono at 8000 samples per second
// from the sound input, in blocks of the capture size. It lives for the run; the level display asks
// it for the peak of the newest block.
#pragma once

#include "platform/SoundIn.h"

#include <QByteArray>
#include <QObject>

#include <optional>

namespace pelorin::voice {

class LevelCapture : public QObject {
    Q_OBJECT
public:
    static constexpr int kSampleRate = 8000;
    static constexpr int kMaxCaptureSamples = 5001;
    static constexpr int kPeakStride = 10;  // every tenth sample is looked at

    // The program's one capture.
    static LevelCapture &instance();
    explicit LevelCapture(QObject *parent = nullptr);

    // Starts capturing blocks of `captureSamples` bytes (1 .. 5001). A capture already running is
    // kept, never opened twice. False, after one message with the device's reason, when the
    // input cannot be opened.
    bool start(int captureSamples);
    // Stops the capture (the program's end; tests).
    void stop();
    bool isCapturing() const { return m_in.isOpen(); }

    // The peak deviation from 128 (0..128) of the newest block not read yet, and the block itself in
    // *block. Returns at once: nothing when no capture runs or no fresh block has come.
    std::optional<int> readLevelPeak(QByteArray *block = nullptr);

    // The peak deviation from 128 over samples 0, 10, 20, ... of an 8-bit block.
    static int peakOf(const QByteArray &block);

    SoundIn &input() { return m_in; }

signals:
    // A fresh block came (the display may read it now).
    void blockCaptured();

private:
    SoundIn m_in;
    QByteArray m_block;
    bool m_fresh = false;
};

}  // namespace pelorin::voice
