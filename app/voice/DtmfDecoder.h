// The DTMF decoder: it captures the sound input at 11 025 samples per second, 16-bit mono, in blocks
// of 512 samples (about 46 ms), transforms each block padded to 1024 points for the spectrum, and
// appends every DTMF digit it hears to its digit text, once per tone. A code timer looks at the text
// once a second and logs the command codes ("#", two digits, "#") it finds there; nothing it hears
// acts on the station.
//
// Digits are found in windows of about 20 ms, one every 10 ms, whatever the blocks: each of the eight
// tones is measured at its frequency and across ±1.5 % of it, the strongest row and column must lead
// their groups and hold a good part of the window's power, within a limit of twist. A digit counts
// once two windows in a row hold it (a 40 ms tone fills two or three), and it ends after two in a row
// without it, so a pause of 40 ms parts two equal digits while a dropout of 10 ms inside one does not.
//
// It lives for the run; its window is a view. The blocks come by signal, nothing waits for them, and a
// capture that sends no block for kSilentMs ends with a message (before its first block, or the first
// after the input was opened anew, kFirstBlockMs: the input's own watch judges a stream the sound
// server never began, and opens it anew). The watch counts silence as the input's own does: only the
// time its ticks saw pass (at most kStallTickCountedMs a tick), so that a program that did not run
// finds the blocks the input kept meanwhile before it judges; the time an input waits for the server
// to give it a device is not counted, and an input opened anew that never brought a block goes on
// with the silence counted before. The code timer and the silence watch are single-shot steps on the
// clock in place.
#pragma once

#include "platform/SoundIn.h"
#include "voice/AudioFft.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <functional>

namespace pelorin::voice {

// A digit as the decoder looks for it: its character and its row and column tones (0..3 each).
struct DtmfDigit {
    char digit;
    int row;
    int column;
};
// The sixteen digits.
const std::array<DtmfDigit, 16> &dtmfDigits();
// The row and column tones in Hz.
inline constexpr double kDtmfRowTonesHz[4] = {697, 770, 852, 941};
inline constexpr double kDtmfColumnTonesHz[4] = {1209, 1336, 1477, 1633};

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
    // Past the input's own bound on a silent stream, which judges (and opens it anew) first.
    static constexpr int kSilentMs = kStallMs + 1000;
    static constexpr int kFirstBlockMs = kFirstSoundMs + kSilentMs;
    // The detection windows: kWindowSamples (about 20 ms) every kHopSamples (about 10 ms).
    static constexpr int kWindowSamples = 220;
    static constexpr int kHopSamples = 110;
    // A tone is taken up to this share off its frequency.
    static constexpr double kTolerance = 0.015;
    // The row and column tones together hold at least this share of a window's power; each leads
    // the other tones of its group by kGroupLead in power; they differ by kMaxTwistDb at most.
    static constexpr double kMinPairShare = 0.3;
    static constexpr double kGroupLead = 2.5;
    static constexpr double kMaxTwistDb = 8.0;
    // Windows in a row that make a digit heard, and that end it.
    static constexpr int kWindowsToHear = 2;
    static constexpr int kWindowsToEnd = 2;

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
    // A block came since the input was last (re)opened.
    bool hearing() const { return m_in.isOpen() && m_delivered; }
    // The inputs that can record the decoder's format (11025 Hz mono 16-bit), the default first,
    // listed on a thread of their own and handed to `then` on the window thread while `context`
    // lives (see SoundIn::listDevices).
    static void listDevices(QObject *context, SoundIn::DevicesListed then);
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

    // The digit that `count` samples hold as one window (the index in dtmfDigits()), or -1.
    static int detect(const qint16 *samples, int count);
    // Analyses one block of captured samples: its spectrum (at most kBlockSamples are used, the rest
    // of the transform is zeros) and the digit the whole block holds as one window, or -1.
    int analyse(const qint16 *samples, int count);
    // Captured samples, in pieces of any size: the spectrum of each and the digits their windows
    // hold, each appended once as it begins.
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
    void checkSilence();
    // How long the watch waits for a block: longer for the first since the input was (re)opened.
    int silentBoundMs() const;

    SoundIn m_in;
    AudioFft m_fft;
    std::array<qint16, AudioFft::kSize> m_samples{};
    std::array<float, AudioFft::kSize> m_re{};
    void resetDetection();
    void takeWindowVerdict(int digit);

    QVector<qint16> m_pending;  // samples not yet at the start of a window
    int m_heard = -1;           // the digit being heard (appended), or -1
    int m_misses = 0;           // windows in a row without it
    int m_candidate = -1;       // a digit not appended yet, and the windows in a row that held it
    int m_candidateWindows = 0;
    QString m_text;
    QStringList m_log;
    bool m_open = false;
    bool m_detect = true;
    int m_codeTicks = 0;
    quint64 m_tickGeneration = 0;
    qint64 m_silentMs = 0;     // the silence the watch counted since the last block (or the start)
    qint64 m_watchedAtMs = 0;  // when the watch last counted (a block, the start, a tick)
    bool m_delivered = false;  // a block came since the input was (re)opened
    quint64 m_captureGeneration = 0;
};

}  // namespace pelorin::voice
