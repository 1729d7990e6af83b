// The DTMF and tone encoder: the sixteen keypad digits, the 1750 Hz burst and the dual tone, made at
// 44 100 samples per second, played on the shared sound output, with the transmitter keyed around
// them when "PTT on" is set. It lives for the run and stands in the TX window as its local tones.
//
// A tone is a state machine on single-shot timers: key once the output is seen to take the stream,
// play once the key has gone out, and release once the device has played the tone's last sample (its
// position, not the samples handed over). An output that takes nothing (a sound server that hangs)
// gets no key, and one that stops taking while the tone plays ends it: released, what it did not
// play dropped, and the user told that the tone was not sent. A number's tones are placed in the
// stream with their pauses, so that a late output plays them as they were meant or not at all.
// One tone at a time; PTT is keyed only when the radio shows none held, and released only when this
// tone keyed it. Without a sound output every tone returns at once, after one message; each tone
// tries the output again, and once it has opened a later failure is told again.
#pragma once

#include "core/ActivityStops.h"
#include "core/Radio.h"
#include "transmit/TxWindowPeers.h"

#include <QObject>
#include <QPointer>
#include <QVector>

#include <deque>

namespace pelorin {

class SoundOut;

namespace voice {

inline constexpr int kToneRate = 44100;
inline constexpr int kDtmfRowHz[4] = {697, 770, 852, 941};
inline constexpr int kDtmfColHz[4] = {1209, 1336, 1477, 1633};
inline constexpr char kDtmfKeys[] = "123A456B789C*0#D";

// One sine tone at 70 % of full scale, the first sample at one step past zero, its last 40 samples
// faded out. Empty for a frequency outside 1..20 000 Hz or a length outside 0 < s <= 60.
QVector<qint16> makeDtmfTone(float freq, float seconds, int rate = kToneRate);
// Two tones of one length mixed: (a + b) / 2, truncated toward zero.
QVector<qint16> mixTones(const QVector<qint16> &a, const QVector<qint16> &b);
// The row and column (0..3) of a keypad key, or false for another character.
bool dtmfKey(QChar key, int *row, int *column);
// The dual tone: as long as `a`; where `b` has a sample too the two are mixed as mixTones() does, the
// rest is `a` alone.
QVector<qint16> dualTone(const QVector<qint16> &a, const QVector<qint16> &b);

class DtmfSender : public QObject, public txwin::LocalTones {
    Q_OBJECT
public:
    // `sound` null: the shared 44.1 kHz output.
    explicit DtmfSender(Radio &radio, SoundOut *sound = nullptr, QObject *parent = nullptr);
    ~DtmfSender() override;

    // The window's settings: "PTT on", the keypad tone length in ms (1..2000), the dual tone.
    bool pttOn = false;
    int lengthMs = 100;
    float dualHzA = 1450, dualHzB = 1750;
    float dualSecondsA = 1, dualSecondsB = 1;

    // Sends one keypad digit; false (nothing keyed, nothing played) for another key or without
    // sound. A key pressed while a tone plays waits for it and is sent after it (and after the keys
    // that waited before it), however late the output is: every key pressed is played, in order,
    // each keyed and released as if pressed alone. stop() drops the keys still waiting.
    bool sendKey(QChar key);
    // Keys pressed and not yet begun.
    int keysWaiting() const { return int(m_keys.size()); }
    // Sends a stored number: PTT once around it, each digit for its length, the gap between digits.
    // Characters that are not keypad keys are skipped.
    bool sendNumber(const QString &number, int gapMs);
    // The encoder window's stored number: PTT once around it; for each character kNumberLeadMs, then
    // its tone when it is a keypad key exactly as written ("a" is no key), then numberDelayMs as it is
    // at that moment. The release follows the last delay; an empty number keys and releases at once.
    static constexpr int kNumberLeadMs = 75;
    int numberDelayMs = 100;
    bool playStoredNumber(const QString &number);
    // The 1750 Hz burst: 1 s keyed, or 2 s without touching PTT while the transmitter is held.
    void play1750() override;
    void playDualTone() override;
    // A single tone of `hz` for `seconds`, keyed like the burst; refused outside 1..20 000 Hz or 0 < s <= 60.
    bool playTone(float hz, float seconds);

    bool playing() const { return m_playing; }
    // Ends what plays at once and releases what it keyed.
    void stop();
    // Opens the sound output when it is not open yet; false when it cannot be (said once until it
    // opens), and every tone then returns at once.
    bool soundReady();
    // A remote station's "TONE1750:" or "TONEDUAL:": the burst or the dual tone as the buttons play
    // it, but a sound output that cannot open refuses it without a message box on this station.
    // False when nothing was started.
    bool playForRemote(bool dual);
    // Why the last tone that was not sent was not, for the window and the tests; empty before one.
    QString lastFailure() const { return m_lastFailure; }

signals:
    void playingChanged(bool playing);

private:
    bool begin();
    void keyIfAllowed();
    void afterKeyOut(std::function<void()> then);
    // `placed`: a tone of a number, placed in the stream after the pauses since the one before
    // (pause()), `startMs` among them.
    void playAfter(const QVector<qint16> &samples, int startMs, std::function<void()> then, bool placed = false);
    // Keys (as "PTT on" says) and runs `then` once the output is seen to take the stream; a tone
    // whose output takes nothing is not sent (notSent), nothing keyed.
    void keyWhenTaking(std::function<void()> then);
    // Ends the tone once the output stops taking the stream while it plays.
    void watchStall();
    // Ends the tone unsent: what was handed over and not heard dropped (`handedOver`), released,
    // the keys waiting dropped, and the user told why (once until a tone is heard again; never for
    // a remote station's tone).
    void notSent(const QString &why, bool handedOver);
    // The stream position for the next tone of a number: the end of the one before and the pauses
    // since; -1 for the first (played behind what is queued).
    qint64 placeNext();
    void pause(int ms);
    void afterHeard(std::function<void()> then);
    void finish();
    // The key-play-release sequence of one keypad digit, the sender begun.
    void keyTone(QChar key, int lengthMs);

    Radio &m_radio;
    QPointer<Radio> m_radioAlive;  // the window may take the radio down first
    SoundOut *m_sound = nullptr;
    bool m_soundOpen = false;
    bool m_soundFailed = false;  // the output did not open and the user was told
    bool m_playing = false;
    bool m_keyed = false;
    quint64 m_generation = 0;
    qint64 m_lastMark = 0;  // the stream position just past the last tone handed over
    bool m_placing = false;    // a tone of this run was handed over: the next is placed after it
    qint64 m_pauseFrames = 0;  // the pauses since it, in frames
    bool m_remote = false;     // the run plays a remote station's tone
    bool m_toldNotSent = false;
    QString m_lastFailure;
    struct WaitingKey {
        QChar key;
        int lengthMs;
    };
    std::deque<WaitingKey> m_keys;  // pressed while a tone played, in order
    ActivityStop m_activityStop{ActivityStop::Stage::ToneSender, [this] { stop(); }};
};

}  // namespace voice
}  // namespace pelorin
