// The DTMF decoder: it captures the sound input at 11 025 samples per second, 16-bit mono, in blocks
// of 512 samples (about 46 ms), transforms each block padded to 1024 points, and appends every DTMF
// digit it hears to its digit text, once per tone. A code timer looks at the text once a second and
// logs the command codes ("#", two digits, "#") it finds there; nothing it hears acts on the station.
//
// It lives for the run; its window is a view. The blocks come by signal, nothing waits for them, and a
// capture that sends no block for kSilentMs ends with a message. The code timer and the silence watch
// are single-shot steps on the clock in place.
#pragma once

#include "platform/SoundIn.h"
#include "voice/AudioFft.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace pelorin::voice {

// A digit as the decoder looks for it: its character and the bins of its row and column tones.
struct DtmfDigitBins {
    char digit;
    int rowBin;
    int columnBin;
};
// The sixteen digits in the order they are tested and appended.
const std::array<DtmfDigitBins, 16> &dtmfDigitBins();

// A command code the code timer knows, with the text its log line gives it.
struct DtmfCommandCode {
    const char *code;
    const char *logText;
};
const std::array<DtmfCommandCode, 22> &dtmfCommandCodes();

class DtmfDecoder : public QObject {
    Q_OBJECT
public:
    static constexpr int kSampleRate = 11025;
    static constexpr int kBlockSamples = 512;  // captured; the transform pads them to 1024 with zeros
    static constexpr int kTickMs = 1000;
    static constexpr int kSilentMs = 2000;
    // A tone counts when its bin's power is at least this share of the block's whole power (the sum
    // of |X(k)|² over all bins, 1024 · Σx²); row and column may differ by kMaxTwistDb at most.
    static constexpr double kMinShare = 0.04;
    static constexpr double kMaxTwistDb = 8.0;

    // The program's decoder.
    static DtmfDecoder &instance();
    explicit DtmfDecoder(QObject *parent = nullptr);
    ~DtmfDecoder() override;

    // The window loads: the code ticks from 0, the digit text one blank, the latches clear, the code
    // timer running.
    void open();
    // "exit" or the window closing: the code timer stops and the capture ends, its device released.
    void close();
    bool isOpen() const { return m_open; }

    // "start": captures from the sound input. False, after a message, when the input does not open;
    // true (and nothing more) while a capture runs.
    bool start();
    // Ends the capture and releases the device.
    void stop();
    bool capturing() const { return m_in.isOpen(); }
    // The inputs that can record the decoder's format (11025 Hz mono 16-bit), the default first.
    static QList<SoundInDevice> devices();
    // The input the next start() captures from, by id or description; empty: the default input.
    void setDevice(const QString &device) { m_in.setDevice(device); }
    QString device() const { return m_in.device(); }

    // The received digits; the user may type into them too.
    QString text() const { return m_text; }
    void setText(const QString &text);
    // "clear": empties the digits (the code ticks go on).
    void clearText() { setText(QString()); }

    // "detect / recognize DTMF commands": while off the code timer does nothing.
    bool detectCommands() const { return m_detect; }
    void setDetectCommands(bool on) { m_detect = on; }
    int codeTicks() const { return m_codeTicks; }

    // The code log, oldest first.
    const QStringList &log() const { return m_log; }

    // The real parts of the last block's transform (bin k is k · 11025 / 1024 Hz).
    const std::array<float, AudioFft::kSize> &spectrum() const { return m_re; }
    // The bar height of spectrum column 0..255 (two bins each) for bars divided by `divisor`.
    int barHeight(int column, int divisor = 40) const;

    // Analyses one block of captured samples (at most kBlockSamples are used, the rest of the
    // transform is zeros): the index in dtmfDigitBins() of the digit heard, or -1. Sets spectrum().
    int analyse(const qint16 *samples, int count);
    // One captured block: analysed, its digit appended unless it was heard in the block before.
    void takeSamples(const qint16 *samples, int count);

    // The time a log line carries (tests replace it).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

signals:
    void textChanged(const QString &text);
    void logAppended(const QString &line);
    void spectrumChanged();
    void capturingChanged(bool on);

private:
    void takeBlock(const QByteArray &bytes);
    void tick();
    void scheduleTick();
    void watchSilence();

    SoundIn m_in;
    AudioFft m_fft;
    std::array<qint16, AudioFft::kSize> m_samples{};
    std::array<float, AudioFft::kSize> m_re{};
    std::array<bool, 16> m_latch{};
    QString m_text;
    QStringList m_log;
    bool m_open = false;
    bool m_detect = true;
    int m_codeTicks = 0;
    quint64 m_tickGeneration = 0;
    qint64 m_lastBlockMs = 0;  // when the last block (or the start) came: the silence watch's mark
    quint64 m_captureGeneration = 0;
};

}  // namespace pelorin::voice
