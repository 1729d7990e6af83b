// The memory scanner: the scan options, and the run that steps through every row of every ticked
// memory list of the main window, tunes it, holds on busy and transmitting channels and repeats its
// pass until it ends. It lives for the whole program run; the scanner window is a view of it. The
// main window attaches its radio, its state and its memory lists (ScannedLists) while it lives.
//
// The run is a sequence of steps on single-shot timers of the clock in place (row, skip test, tune,
// mode, shift and tones, dwell, busy or transmit hold, next row): between two steps control is back in
// the event loop, nothing pumps events or sleeps, and a hold waits for the radio's busy and transmit
// signals instead of looking. Every end of a run (STOP, close, CAT OFF, the main window going, a stop
// condition) takes effect at once, also inside a delay or a hold: no step runs after it.
//
// While it steps through rows the run holds the radio's poll, so that the line is the scan's, and each
// row reads the status itself; in a hold the poll runs again. Right before each group of frames (the
// recall's and the row's tuning, its mode, a special row's shift and tones, a list's shift reset) the
// run asks the transmit status in the same unit of the link as the frames (the frames a window handler
// writes, the recall's among them, are collected for it): a radio keyed at its microphone holds the
// run (or ends it, "stop when PTT") before anything retunes it, and the held step goes out when the
// transmission ends. A recall that waits between its steps has all of its frames collected until
// it ends (what else is written meanwhile goes with them; a key, a release, CAT ON and CAT OFF go out
// as ever). A row without a frequency the transceiver tunes is passed over without a frame. A radio
// that stops answering holds the run until it answers again: nothing goes out blind.
#pragma once

#include "core/ActivityStops.h"
#include "core/Radio.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <optional>

class QWidget;

namespace pelorin {

class CommPort;
class MemoryPart;
class ModePart;
class Radio;
class TransmitPart;
class VfoDisplays;
namespace tones {
class ToneLamps;
}

namespace scan {

// The scanner's check boxes: the 25 lists in pass order, then the options.
enum Box {
    Check160m,
    Check80m,
    Check40m,
    Check30m,
    Check20m,
    Check17m,
    Check15m,
    Check12m,
    Check10m,
    Check6m,
    Check2m,
    Check070m,
    CheckBroadcast,
    Checkpriv,
    CheckPriv2,
    CheckSAT,
    CheckCROSS,
    CheckBeacon,
    CheckHFrep,
    CheckUHFrep,
    CheckVHFrep,
    CheckSpec,
    CheckSpec2,
    CheckSpec3,
    CheckSpec4,
    CheckSkip,
    CheckPTT,
    CheckBusy,
    CheckResumeDelay,
    CheckBusyDelay,
    CheckNormDelay,
    Check1,
    CheckVisual,
};
inline constexpr int kListCount = 25;
inline constexpr int kBoxCount = 33;

// The three delay boxes: Combo1 the normal delay, Combo2 the busy delay, Combo3 the auto resume.
enum Delay { Combo1, Combo2, Combo3 };

struct BoxInfo {
    const char *name;     // the control's name
    const char *caption;  // what the box shows
    const char *key;      // its key in "Scansettings"
};
const std::array<BoxInfo, kBoxCount> &boxInfo();

// What a memory scan steps through on the main window: the memory lists with their recall and their
// frames, the VFO1 mode and shift buttons it presses, and the lamps it shows.
class ScannedLists {
public:
    virtual ~ScannedLists() = default;

    // The frames of the lists a scan shows in turn and the log and sked frames beside them; null
    // where there is none.
    struct Frames {
        QWidget *mem, *specialMem, *rep, *bc, *log, *sked, *specialBank;
    };
    virtual Frames frames() = 0;
    // The memory lists with their recall, the channel lines and the special bank view.
    virtual MemoryPart &memory() = 0;
    // A special memory recall waits between its steps.
    virtual bool specialRecallRunning() = 0;
    // VFO1's mode buttons.
    virtual ModePart &modes() = 0;
    // VFO1's repeater shift and reverse, with their buttons and lamps.
    virtual TransmitPart &transmit() = 0;
    // The VFO lamp off and the memory lamp on.
    virtual void showMemoryMode() = 0;
    // The discriminator meter emptied and hidden.
    virtual void hideDiscMeter() = 0;

protected:
    ScannedLists() = default;
};

class MemoryScanner : public QObject {
    Q_OBJECT
public:
    // The program's scanner.
    static MemoryScanner &instance();

    explicit MemoryScanner(QObject *parent = nullptr);
    ~MemoryScanner() override;

    // The station the next run works on: the radio with the displays, tone lamps and rotor port
    // beside it, and the memory lists (the last attached; a run keeps the one it started on).
    void attach(Radio &radio, VfoDisplays &displays, tones::ToneLamps &toneLamps, CommPort &rotorPort,
                ScannedLists &lists);
    // The lists go: a run on them ends at once, and no run starts on them again.
    void detach(ScannedLists &lists);

    // ---- Options -------------------------------------------------------------------------------------
    bool box(Box b) const { return m_boxes[b]; }
    // Sets a box; `store` writes "on" or "off" under its key.
    void setBox(Box b, bool on, bool store = true);
    QString delayText(Delay d) const { return m_delays[d]; }
    void setDelayText(Delay d, const QString &text, bool store = true);
    // Reads every option from "Scansettings"; a missing key gives the box's design state (clear) or
    // the delay box's design text. Nothing is written.
    void loadOptions();
    // The design text of a delay box ("Normal delay", "Busy delay", "Auto resume").
    static QString designText(Delay d);
    // The group buttons: "uncheck" clears 22 list boxes, "check HF", "check VHF" and "check UHF"
    // tick their bands; each stores what it changed.
    void uncheck();
    void checkHf();
    void checkVhf();
    void checkUhf();

    // ---- The run ---------------------------------------------------------------------------------------
    bool running() const { return m_running; }
    // "ON" while a run goes, "OFF" after it.
    QString statusText() const { return m_running ? QStringLiteral("ON") : QStringLiteral("OFF"); }
    // The main window's "SCANNER" lamp.
    bool lampOn() const { return m_lamp; }
    // True while the run holds on a busy or transmitting channel.
    bool holding() const { return m_hold != Hold::None; }
    // True while the run holds because the radio does not answer: after the poll's "no answer",
    // kSilentRows rows in a row whose receive status got no answer, or a transmit status read
    // before a row's frames that got none. It goes on with the row it was on at the radio's next
    // answer.
    static constexpr int kSilentRows = Radio::kUnansweredTicksForSilent;
    bool noAnswerHold() const { return m_noAnswer; }
    // What the scanner window's status line says: empty, why the run holds, or the last row of the run
    // passed over for a frequency it cannot tune.
    QString notice() const;
    // "scan": starts a run on the attached station; nothing while one runs or with none attached.
    void start();
    // "stop": ends a run at once.
    void stop();
    // "resume": ends a busy hold (kept until the next hold when none is in progress).
    void resume();
    bool resumeRequested() const { return m_resume; }
    // Rows tuned since the program started (benchmarks).
    quint64 rowsTuned() const { return m_rowsTuned; }

    // The ARS rotor program as the scan of the first special bank reaches it; an empty member stands
    // for the program's own (rotorprogram::takesSpecialMemories, rotorprogram::turnTo).
    struct RotorProgram {
        std::function<bool()> takesSpecialMemories;
        std::function<void(std::optional<int> azimuth, std::optional<int> elevation)> turnTo;
    };
    void setRotorProgram(RotorProgram program) { m_rotorProgram = std::move(program); }

signals:
    void runningChanged(bool on);
    void lampChanged(bool on);
    void optionChanged();
    void noticeChanged(const QString &text);

private:
    enum class Hold { None, Busy, Transmit };
    struct Block;
    static const std::array<Block, kListCount> &blocks();

    void after(int ms, void (MemoryScanner::*step)());
    void afterMs(int ms, std::function<void()> then);
    // WaitTicks for the run: ticks of kTickMs.
    void afterTicks(int ticks, std::function<void()> then);
    bool alive(quint64 generation) const { return m_running && generation == m_generation; }
    void setLamp(bool on);
    void end();
    void resetEnd();

    void passStart();
    void nextList();
    void enterList();
    void rowStep();
    // Reads the row the run is on into m_frequency and m_modeText (a list row's, not a special
    // bank's); true when its frequency is one the transceiver tunes.
    bool readListRow();
    // Says in the window's notice that the row at m_row of `list` was passed over for its frequency
    // text `frequency`; once a run for each row.
    void notePassedOver(const QString &list, const QString &frequency);
    // A recall of the main window's lists waits between its steps.
    bool recallRunning() const;
    void enterRows();
    // The recall has ended: its frames go out as one guarded step, then the row goes on.
    void listRowRecalled();
    void listRowChosen();
    void listRowTune();
    void listRowMode();
    void specialRow();
    void specialMode();
    void specialOffset();
    void specialSimplexDone();
    void specialTone();
    void specialToneDone();
    void specialRotor();
    void signalTest();
    // The row's hold or end, from what the signal test read.
    void signalTested();
    void busyHold();
    void busyDelayThenHold();
    void transmitHold();
    // The radio may transmit, as known now (Radio::mayTransmit).
    bool txHeld() const;
    // A group of frames written by window handlers (`send`: a mode button, the shift, the tones)
    // goes out as one guarded step: the radio collects what they write, and the transmit status and
    // those frames are one unit of the link. `then` once they went out (at once when the handlers
    // wrote nothing); when the read stops them the run holds (and runs `step` again when the
    // transmission ends) or ends as on a transmitting channel, or it holds as for a radio that does
    // not answer (the read got no answer). Nothing goes on when the run ended meanwhile.
    void guardedHandlers(void (MemoryScanner::*step)(), const std::function<void()> &send, std::function<void()> then);
    // The hold of a step the transmit status read stopped.
    void holdForTx(void (MemoryScanner::*step)());
    // A step's tune as a guarded unit of the link; `then` once it went out, or the step held.
    void guardedTune(std::optional<CatFrame> frame, void (MemoryScanner::*step)(), std::function<void()> then);
    // Frames as one guarded step of the link: `then` once they went out, holdForTx(step) when the
    // read stopped them; nothing when the run ended meanwhile.
    void guardedFrames(FrameCollection::Frames frames, void (MemoryScanner::*step)(), std::function<void()> then);
    void park(Hold hold);
    // The radio's answers: while rows are stepped the poll is held and each row reads the receive
    // status itself; in a hold the poll runs, and its answers (or their absence) decide.
    void holdThePoll();
    void releaseThePoll();
    void noteRowAnswered(bool answered);
    void holdOnNoAnswer();
    void answered();
    void wake();
    void rowEnd();
    void nextRow();
    bool skipped(const QString &listKey, const QString &frequency) const;
    void delay(Delay combo, std::function<void()> then);

    std::array<bool, kBoxCount> m_boxes{};
    std::array<QString, 3> m_delays;

    struct Target {
        Radio *radio = nullptr;
        VfoDisplays *displays = nullptr;
        tones::ToneLamps *toneLamps = nullptr;
        CommPort *rotorPort = nullptr;
        ScannedLists *lists = nullptr;
    };
    Target m_attached;  // what the next run works on
    // What the run works on.
    Radio *m_radio = nullptr;
    VfoDisplays *m_displays = nullptr;
    tones::ToneLamps *m_toneLamps = nullptr;
    CommPort *m_rotorPort = nullptr;
    ScannedLists *m_lists = nullptr;
    bool m_running = false;
    bool m_lamp = false;
    bool m_resume = false;
    quint64 m_generation = 0;
    Hold m_hold = Hold::None;
    bool m_parked = false;                              // a hold waits for the radio or "resume"
    bool m_noAnswer = false;                            // the run holds until the radio answers
    QSet<QString> m_passedOver;                         // rows of this run passed over for their frequency
    QString m_passedOverNotice;                         // what the window says of the last of them
    int m_silentRows = 0;                               // rows in a row whose receive status got no answer
    void (MemoryScanner::*m_answeredStep)() = nullptr;  // where the run goes on when the radio answers
    void (MemoryScanner::*m_txStep)() = nullptr;        // the step a transmit hold sends again afterwards
    PollHold m_pollHold;
    FrameCollection m_recallFrames;  // what the row's recall writes, until it has ended
    int m_list = 0;
    int m_row = 0;
    int m_lastRow = -1;
    quint64 m_rowsTuned = 0;
    // The row being tuned.
    QString m_frequency, m_modeText;
    QStringList m_fields;  // a special row's fields
    int m_toneStep = 0;
    bool m_toneFrameSent = false;
    bool m_simplexSent = false;
    bool m_modeFirst = false;  // the row's mode goes out before its tuning frame
    QList<QMetaObject::Connection> m_connections;
    TickWatch m_tickWatch;  // every poll tick comes while it runs
    RotorProgram m_rotorProgram;
    ActivityStop m_activityStop{ActivityStop::Stage::MemoryScan, [this] { stop(); }};
};

}  // namespace scan
}  // namespace pelorin
