// The priority channel watch: eight stored channels (frequency, mode, repeater offset, description,
// active and unlocked), the two stop rules and the dwell, kept in the settings section "prioch"; and
// the run that takes VFO1 as the home channel, visits every active channel with its mode and shift,
// tests it for a signal or a transmission, returns home, dwells and starts again. It lives for the
// whole program run; the priority channel editor is a view of it.
//
// The run is a sequence of steps on single-shot timers of the clock in place. It holds the radio's
// poll while it visits channels and reads the status itself (the transmit status, then the squelch
// while it receives), so that a transmitter keyed at the radio is seen on the channel's test, and it
// asks the transmit status again in the same unit of the link as each group of frames (a visit's
// mode, its frequency, its shift, and the home channel's; the frames the mode and shift handlers
// write are collected for it), so that a radio keyed at its microphone is never retuned;
// during the dwell at home the poll runs. A busy hold re-reads the status every short wait. Switching the watch off
// (PRIO OFF, exit, the editor's close box) ends the run at once, with the home channel restored once; no frame goes out
// while the transmitter is keyed.
#pragma once

#include "core/ActivityStops.h"
#include "core/Radio.h"
#include "scan/ScanFrames.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace pelorin {
class ModePart;
class TransmitPart;
}  // namespace pelorin

namespace pelorin::scan {

class ScannedLists;

struct PriorityChannel {
    QString qrg = QStringLiteral("XXX . XXX . XXX");
    QString mode, desc, offset;
    bool active = false;    // the activate box
    bool unlocked = false;  // the edit box: the row's fields take typing
};

class PriorityWatch : public QObject {
    Q_OBJECT
public:
    static PriorityWatch &instance();

    explicit PriorityWatch(QObject *parent = nullptr);
    ~PriorityWatch() override;

    // The station the next run works on: the radio and VFO1's mode buttons and shift.
    void attach(Radio &radio, ScannedLists &vfo1);
    void detach(ScannedLists &vfo1);

    static constexpr int kChannels = 8;

    // ---- Channels and options -------------------------------------------------------------------------
    const PriorityChannel &channel(int i) const { return m_channels[size_t(i)]; }
    enum class Field { Qrg, Mode, Desc, Offset };
    // Typing into a row: only the view changes; "save" stores it.
    void setText(int i, Field field, const QString &text);
    // The activate box: stores "scanN" at once.
    void setActive(int i, bool on);
    // The edit box: stores "prioN" at once.
    void setUnlocked(int i, bool on);
    bool stopOnPtt() const { return m_stopOnPtt; }
    bool stopOnSignal() const { return m_stopOnSignal; }
    void setStopOnPtt(bool on);
    void setStopOnSignal(bool on);
    QString timeText() const { return m_time; }
    void setTimeText(const QString &text);

    // The editor as it is made: placeholders, nothing active, every row locked, "1 sec", stop on PTT.
    void resetView();
    // Reads the channels, the activate boxes, the dwell and the offsets from "prioch" ("refresh" too);
    // a missing key leaves its field.
    void load();
    // "save": every row's frequency, mode and description, the dwell and the offsets, as shown.
    void save();

    // The dwell's last pass number for a dwell text (the dwell makes one pass more).
    static int dwellPasses(const QString &text);
    // The VFO1 mode a channel's mode text names, compared exactly; "amt"/"pac" by VFO1's frequency.
    static ScanMode modeOf(const QString &text, std::optional<qint64> vfo1Hz);
    // An offset choice ("+0.6mhz") as a memory offset code ("+0.6"); empty for any other text.
    static QString offsetCode(const QString &choice);

    // ---- The watch ----------------------------------------------------------------------------------------
    // The run flag: "start" (PRIO ON), "run" (a scan runs), "ende" (switched off, or stopped on a
    // channel).
    QString runFlag() const { return m_runFlag; }
    // PRIO ON sets "start"; PRIO OFF sets "ende", which ends a run at once.
    void setRunFlag(const QString &flag);
    // "exit" (or the editor's close box): a run ends at once and the watch is switched off.
    void exit();

    // "prioCH scan": one run at a time.
    void startScan();
    bool running() const { return m_running; }
    // Every poll tick's results reach the window for the run's steps: while it visits channels and
    // holds, not while it dwells at home.
    bool watchesEveryTick() const { return bool(m_tickWatch); }
    // The home channel as last taken.
    QString homeQrg() const { return m_homeHz > 0 ? cat::displayOfHz(m_homeHz) : QString(); }
    QString homeMode() const { return m_homeMode; }
    // Channel visits since the program started (benchmarks).
    quint64 visits() const { return m_visits; }

signals:
    void changed();
    void runningChanged(bool on);
    // The editor is wanted again (no active row).
    void editorWanted();
    // The watch went off from its own window: the main window's button reads "PRIO ON" again.
    void switchedOff();

private:
    void after(int ms, void (PriorityWatch::*step)());
    void afterMs(int ms, std::function<void()> then);
    bool alive(quint64 generation) const { return m_running && generation == m_generation; }
    void end();
    // The run ends at once where it is and the watch is switched off ("exit" without the way home).
    void endForGood();
    bool pttHeld() const;
    // The transmitter is keyed at a step that would send: the run ends (stop on PTT, or while it
    // restores the home channel) or `step` runs again when the transmission ends.
    void holdForPtt(void (PriorityWatch::*step)());
    // A group of frames written by window handlers (`send`: the shift, a mode button, an offset)
    // goes out as one guarded step: the radio collects what they write, and the transmit status and
    // those frames are one unit of the link. `then` once they went out (at once when the handlers
    // wrote nothing); when the read stops them the run is held or ended as holdForPtt says. Nothing
    // goes on when the run ended or started afresh meanwhile.
    void guardedHandlers(void (PriorityWatch::*step)(), const std::function<void()> &send, std::function<void()> then);
    // The row is active and its frequency one the transceiver tunes.
    bool visited(int row) const;
    void wake();
    void holdThePoll();
    TransmitPart &transmit();
    ModePart &modes();
    // Clears VFO1's repeater shift when one is shown; true when it sent.
    bool clearShift();
    void sendOffset(const QString &choice);
    void pressModeText(const QString &text);
    void endOnChannel();
    void finishStop();
    void requestStop();

    void cycleStart();
    void nextRow();
    void visitTune();
    void visitOffset();
    void visitTest();
    void visitTested();
    // A step's tune as a guarded unit of the link; `then` once it went out, or the step held for
    // the transmission (`step` again at its end).
    void guardedTune(std::optional<CatFrame> frame, void (PriorityWatch::*step)(), std::function<void()> then);
    // Frames as one guarded step of the link: `then` once they went out, holdForPtt(step) when the
    // read stopped them; nothing when the run ended or started afresh meanwhile.
    void guardedFrames(FrameCollection::Frames frames, void (PriorityWatch::*step)(), std::function<void()> then);
    // Reads the status as one unit of the link, then `then`.
    void readStatus(void (PriorityWatch::*then)());
    void busyTest();
    void busyTested();
    void rowDone();
    void homeStart();
    void homeTune();
    void homeOffset();
    void dwell();
    void dwellEnd();

    std::array<PriorityChannel, kChannels> m_channels{};
    bool m_stopOnPtt = true;
    bool m_stopOnSignal = false;
    QString m_time = QStringLiteral("1 sec");
    QString m_runFlag;

    Radio *m_attachedRadio = nullptr;
    ScannedLists *m_attachedLists = nullptr;
    Radio *m_radio = nullptr;
    ScannedLists *m_lists = nullptr;
    bool m_running = false;
    bool m_stopping = false;        // the home channel is restored once, then the run ends
    bool m_startAfterStop = false;  // "prioCH scan" came while the home channel was being restored
    quint64 m_generation = 0;
    PollHold m_pollHold;
    QList<QMetaObject::Connection> m_connections;
    TickWatch m_tickWatch;  // every poll tick comes while it runs, but for the dwell at home
    void (PriorityWatch::*m_afterPtt)() = nullptr;
    int m_row = 0;
    void (PriorityWatch::*m_afterHome)() = nullptr;

    // The home channel (kept from cycle to cycle and from run to run).
    qint64 m_homeHz = -1;
    QString m_homeMode, m_homeOffset;
    bool m_homePlus = false, m_homeMinus = false;
    quint64 m_visits = 0;
    // Every way out of the program ends a run at once, where it is (as CAT OFF does), and switches
    // the watch off.
    ActivityStop m_activityStop{ActivityStop::Stage::PriorityWatch, [this] { endForGood(); }};
};

}  // namespace pelorin::scan
