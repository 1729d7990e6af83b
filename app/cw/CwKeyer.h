// The CW keyer: one object for the run that owns the keying queue, the key line (its own serial
// port, whose RTS keys the transmitter), the timing with its presets, the switches, forwarding of the
// keyed names to a remote station and stop. Its window (CwKeyerWindow) is a view of it.
//
// Every send goes into one queue: type-ahead texts (the macro and test buttons), live keys from the
// keyboard and key names from a remote station are keyed one after the other, never inside each
// other. Characters are planned here, on the window thread, and keyed by a KeyingWorker on a thread
// of its own, which raises and drops RTS and starts each element's sidetone against a monotonic
// clock. Stop ends keying after the mark being keyed and drops the queue; every way out drops RTS.
#pragma once

#include "core/ActivityStops.h"
#include "cw/KeyingWorker.h"
#include "cw/MorseCode.h"
#include "cw/Romaji.h"

#include <QObject>
#include <QString>

#include <array>
#include <deque>
#include <memory>
#include <mutex>

class QThread;

namespace pelorin {
class CommPort;
class Radio;
class SoundOut;
}  // namespace pelorin

namespace pelorin::cw {

// The timing values, in the order of the window's sliders 1 to 6.
enum class Timing { Tone, ElementGap, Dot, CharGap, Dash, Wpm };
constexpr int kTimingCount = 6;

struct TimingRange {
    int min, max, step, page;
};
TimingRange timingRange(Timing t);
// The words-per-minute table: element gap, dot, dash, character gap for a speed; false for a speed
// that is not a row.
struct WpmRow {
    int wpm, elementGap, dot, dash, charGap;
};
std::span<const WpmRow> wpmTable();
// A fresh install keys at this speed (its row of the table) and tone; stored dot or dash lengths
// of 0, which could key nothing, are replaced by it too.
constexpr int kDefaultWpm = 20;
constexpr int kDefaultToneHz = 700;

// Live keys: the key code of a released key and its modifiers (1 Shift, 2 Ctrl, 4 Alt).
constexpr int kShift = 1, kCtrl = 2, kAlt = 4;

class CwMacros;

class CwKeyer : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool workerThread = true;      // false: the worker runs on this thread (tests)
        KeyingClock *clock = nullptr;  // null: the system's monotonic clock
        SoundOut *sound = nullptr;     // null: the shared 44.1 kHz output
    };
    // `radio`: the radio whose CAT port the keypad emulator and the port conflicts ask about; null
    // for the running station's, whichever main window it has at the time.
    CwKeyer(Radio *radio, Options options);
    ~CwKeyer() override;

    // The keyer of the running station, made on first use.
    static CwKeyer &instance();
    static CwKeyer *existing();
    // Puts `keyer` in the place of the running station's keyer (tests); it is not owned. Null goes
    // back to making one on first use.
    static void setInstance(CwKeyer *keyer);
    // Ends the running station's keyer (the program's end, after its window has gone): stops
    // keying, drops RTS, closes port and sound. One set with setInstance() is only forgotten.
    static void shutDown();

    // Opens the sound output and restores the stored settings, once; later calls do nothing. A
    // sound output that cannot be opened is said in a message box (unless `tellUser` is false: a
    // remote station's command); the keyer then keys without a tone.
    void load(bool tellUser = true);
    bool loaded() const { return m_loaded; }
    bool soundOpen() const { return m_soundOpen; }

    // The macros and QSO variables, made (and the variables loaded) on first use.
    CwMacros &macros();

    // --- Timing.
    int value(Timing t) const { return m_values[int(t)]; }
    // Sets a value within its range (false outside it, nothing changed); a change is stored and
    // signalled, and a words-per-minute row sets the four timing values.
    bool setValue(Timing t, int v);
    void loadPreset(int n);  // 1..5
    void savePreset(int n);
    void saveSettings();
    QString presetCaption() const { return m_presetCaption; }

    // --- Switches.
    bool japanese() const { return m_japanese; }
    void setJapanese(bool on);
    bool toneOn() const { return m_toneOn; }
    void setToneOn(bool on) { m_toneOn = on; }
    bool forwarding() const { return m_forwarding; }
    // "send TCP/IP": tells a connected remote station to open or close its keyer.
    void setForwarding(bool on);
    QString keyerPort() const { return m_keyerPort; }
    void choosePort(int number);  // 1..8, stored
    QString storedPort() const;
    bool serialOn() const { return m_serialOn; }
    // "serial on/off": opens the chosen port with RTS and DTR off, or closes it. Refused with a
    // message (and off) without a chosen port, on a conflict with the CAT or rotor port, or when the
    // port does not open.
    bool setSerialOn(bool on);
    CommPort &port() { return *m_port; }

    // --- Sending.
    // Queues a text for the type-ahead sender (macros, test sends); `lineAfter` echoes CR LF after
    // it, even when it was stopped once begun. Keyed after whatever is queued before it. Each
    // character is echoed as its keying begins (a CR LF as one line break), so a stopped send shows
    // what went out.
    void queueText(const QString &text, bool lineAfter = false);
    // Queues a text framed in the transcript: `head` is echoed when its turn comes, before its first
    // character, and `tail` after its last one, or when stop ends it once it has begun. A send stopped
    // before its turn echoes neither.
    void queueFramed(const QString &text, const QString &head, const QString &tail);
    // A key released in the live box.
    void liveKeyUp(int keyCode, int modifiers);
    // A key name from a remote station ("RCW_C:"/"RCW_JC:"): keyed without forwarding; false
    // (nothing queued, no message) while a length is 0.
    bool keyRemote(const QString &name, bool japanese);
    // Ends keying after the mark being keyed and drops every queued send; RTS goes up.
    void stop();
    // Ends keying at once, the mark being keyed too, and drops every queued send (every way out of
    // the program, ActivityStops.h): when it returns RTS is up, the sidetone is cut off and no
    // element of what was queued is keyed any more.
    void halt();
    bool busy() const { return !m_queue.empty() || m_inFlight > 0; }
    bool keying() const { return m_keying; }

    // The keypad emulator: one five-byte keypad frame of button `index` (0..9) on the keyer port
    // while the CAT port and the keyer port are open.
    static QByteArray keypadFrame(int index);
    bool keypad(int index);

    // The shared romaji parser and prosign state.
    RomajiParser &romaji() { return m_romaji; }
    QString prosignLead() const { return m_prosignLead; }
    bool prosignPending() const { return m_prosignPending; }

signals:
    void valueChanged(pelorin::cw::Timing t, int value);
    void presetCaptionChanged(const QString &caption);
    void japaneseChanged(bool on);
    void serialOnChanged(bool on);
    void forwardingChanged(bool on);
    void portChosen(const QString &port);
    // Text for the transcript (the live box).
    void echoed(const QString &text);
    // Keying began or ended (a queue of sends counts as one).
    void keyingChanged(bool on);
    // The key line went down (true) or up, as the worker reports it afterwards.
    void lineKeyed(bool down);
    // Why a send was refused or ended early.
    void problem(const QString &text);

private:
    // What a type-ahead send shows in the transcript around its characters: the head when its first
    // character begins, the closers (the line break after it, its tail) after its last one or when a
    // stop ends it once begun.
    struct Frame {
        QString head, closers;
        bool begun = false, closed = false;
    };
    struct Item {
        enum Kind { Text, Live, Remote } kind = Text;
        QString text;
        int pos = 0;
        std::shared_ptr<Frame> frame;  // Text only
        int keyCode = 0, modifiers = 0;
        bool japanese = false;
    };
    // A plan handed to the worker and what the transcript shows when it begins and ends.
    struct Echo {
        quint64 id;
        std::shared_ptr<Frame> frame;  // null: a live or remote key
        QString text;                  // the character, echoed as its keying begins
        bool last;                     // the last plan of its send
    };
    // What one character comes to, in order.
    struct Action {
        enum Kind { Echo, Forward, ForwardJ, Key, KeyJ, Pause } kind;
        QString text;
    };
    using Actions = std::vector<Action>;

    void pump();
    void charActions(Item &item, Actions &out);
    void textChar(Item &item, Actions &out);
    void kanaActions(const KanaStep &step, bool pauseAfterSpace, Actions &out);
    void liveActions(const Item &item, Actions &out);
    // A zero dot or dash length while a name of these actions would key it: the reason, else empty.
    QString zeroLength(const Actions &actions) const;
    void dispatch(const Actions &actions, const std::shared_ptr<Frame> &frame, bool last);
    void onPlanStarted(quint64 id);
    void onPlanDone(quint64 id, KeyingWorker::Outcome outcome);
    void closeFrame(Frame &frame);
    void forwardLater(quint64 id, bool send);
    void forward(bool japanese, const QString &name);
    void setKeying(bool on);
    bool setLine(bool down);
    void storeValue(Timing t);

    Radio *radio() const;
    Radio *m_radio = nullptr;
    std::unique_ptr<CommPort> m_port;
    std::mutex m_portMutex;
    SoundOut *m_sound = nullptr;
    bool m_soundOpen = false;
    QThread *m_thread = nullptr;
    KeyingWorker *m_worker = nullptr;

    bool m_loaded = false;
    // Tone, element gap, dot, character gap, dash, speed: the default speed's row.
    std::array<int, kTimingCount> m_values{kDefaultToneHz, 50, 18, 75, 19, kDefaultWpm};
    QString m_presetCaption = QStringLiteral("CW speed selection (fine tuning)");
    bool m_japanese = false, m_toneOn = true, m_forwarding = false, m_serialOn = false;
    QString m_keyerPort;

    std::deque<Item> m_queue;
    std::deque<Echo> m_echoes;  // one per plan handed over, in order
    quint64 m_nextId = 0;
    int m_inFlight = 0;
    struct Later {
        quint64 id;
        bool japanese;
        QString name;
    };
    std::vector<Later> m_forwardAfter;  // KN, forwarded once keyed
    bool m_keying = false;
    bool m_pumping = false;

    std::unique_ptr<CwMacros> m_macros;
    RomajiParser m_romaji;
    QString m_prosignLead;
    bool m_prosignPending = false;
    ActivityStop m_activityStop{ActivityStop::Stage::CwKeyer, [this] { halt(); }};
};

}  // namespace pelorin::cw
