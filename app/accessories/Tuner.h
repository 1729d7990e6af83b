// The antenna tuner: the One Touch Tune cycle of the TUNER button and the No Touch Tune watch. The
// tuner's control interface hangs on the CAT port's handshake lines (the Radio's tuner lines): the
// cycle sets the tuned VFO to FM, gives a DTR start pulse of the pacing time, waits while DSR is high
// and puts the VFO's mode back. A press while it runs interrupts it: RTS low for a second resets the
// interface. Every step is a single-shot timer; the poll is held while a cycle or its interrupt runs.
// Lives for the run; every way out of the program ends a cycle through stop() (ActivityStops.h).
#pragma once

#include "core/ActivityStops.h"
#include "core/RadioHandle.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace pelorin {
class Radio;
}  // namespace pelorin

namespace pelorin::accessories {

// What the cycle needs of the main window.
class TunerHost {
public:
    virtual ~TunerHost() = default;
    // The main window works as a remote station's panel: the press goes there as a token.
    virtual bool remoteClient() = 0;
    virtual void sendRemote(const QString &text) = 0;
    // The cycle works on VFO2 (satellite mode or the crossband repeater on), else on VFO1.
    virtual bool tunesVfo2() = 0;
    // Where window VFO `vfo` (0, 1) is, in Hz; nothing while it is not known.
    virtual std::optional<qint64> vfoHz(int vfo) = 0;
    // The mode text the VFO's mode buttons stored ("USB", "CW-", ...).
    virtual QString modeText(int vfo) = 0;
    // The VFO's FM button (sends its FM frame).
    virtual void selectFm(int vfo) = 0;
    // Presses the VFO's mode button a stored mode text names.
    virtual void restoreMode(int vfo, const QString &modeText) = 0;
    // The remote-control server window is shown: a refusal is not shown in a box there.
    virtual bool serverWindowShown() = 0;
    virtual void message(const QString &text, const QString &title) = 0;
    // The tune carrier is "SCW": every wait pass ends with the 1750 Hz tone.
    virtual bool toneEveryPass() { return false; }
    // Plays the five-second 1750 Hz tone (keyed by the tone sender's own rule) and runs `done` when it
    // has ended, unless `context` is gone. False, without `done`, when no tone can be played.
    virtual bool playPassTone(QObject *context, std::function<void()> done)
    {
        (void)context;
        (void)done;
        return false;
    }
    // Ends a pass tone that plays, releasing what it keyed.
    virtual void stopPassTone() { }
};

class Tuner : public QObject {
    Q_OBJECT
public:
    enum class State {
        Idle,          // "TUNER ON"
        Running,       // "TUNER OFF": a cycle, or its token sent to the remote station
        Interrupting,  // "TUNER INT"
    };

    // Timing of the cycle (ms).
    static constexpr int kSettleMs = 46;              // after the FM frame, before DTR rises
    static constexpr int kPassMs = 91;                // one wait pass between DSR tests
    static constexpr int kVfo2Passes = 26;            // VFO2: the interface is reset after these
    static constexpr int kVfo1Passes = 330;           // VFO1: about 30 s
    static constexpr int kResetMs = 1000;             // RTS low for the reset
    static constexpr int kRemoteWaitMs = 3000;        // the caption after a token sent to the remote station
    static constexpr qint64 kHighestHz = 60'000'000;  // 160 m to 6 m
    static constexpr int kMinimumPacingMs = 600;

    Tuner(Radio &radio, TunerHost &host, QObject *parent = nullptr);
    ~Tuner() override;

    // The length of the DTR start pulse (values of 600 or less are 600).
    void setPacingMs(int ms);
    int pacingMs() const { return m_pacingMs; }

    // A press of the TUNER button: starts a cycle when idle, interrupts one when it runs.
    void press();
    // "TUNERON:" from a remote station: starts a cycle only when idle. "TUNEROFF:": interrupts only a
    // running cycle. True when it did so.
    bool remoteOn();
    bool remoteOff();
    // Ends a cycle or its interrupt at once (every way out of the program): the pass tone stopped,
    // the VFO's mode put back while CAT is on, DTR low and RTS back up without the reset's second;
    // no step of it runs afterwards. Nothing while idle.
    void stop();

    // ---- The No Touch Tune watch (a tick twice a second while it is switched on) --------------------
    // The tune window of the step chosen in the tuner settings (0 10 kHz .. 3 100 kHz): 1 kHz short
    // of the step. Nothing for any other index.
    static std::optional<int> watchWindowHz(int stepIndex);
    // One tick: while no cycle runs and CAT is on, tunes when the tuner asks (DSR high), and when the
    // watched VFO (VFO2 in the two-VFO modes) has left the window around its reference frequency
    // (up to 60 MHz). A tune for a frequency change renews both references once it has ended. A VFO
    // whose frequency is not known neither tunes nor renews; an unset reference takes the first
    // known frequency, above 60 MHz too. `windowHz` nothing: frequency changes are not watched.
    void watchTick(std::optional<int> windowHz);
    void setReferences(std::optional<qint64> vfo1Hz, std::optional<qint64> vfo2Hz);
    std::optional<qint64> reference(int vfo) const { return m_ref[vfo == 1 ? 1 : 0]; }

    State state() const { return m_state; }
    // A cycle may start (TunerReady): nothing runs and no interrupt is under way.
    bool ready() const { return m_state == State::Idle; }
    bool running() const { return m_state == State::Running; }
    QString caption() const;
    // The VFO the running cycle tunes (0, 1).
    int tunedVfo() const { return m_vfo; }
    // Wait passes of the running cycle so far.
    int passes() const { return m_passes; }

signals:
    void stateChanged(pelorin::accessories::Tuner::State state);
    // A cycle tuned (or was reset) at the VFO frequency given: the watch takes its references.
    void cycleEnded();

private:
    void start();
    void interrupt();
    void raiseDtr();
    void dropDtr();
    void pass();
    void passTone();
    void finish();
    void reset(bool restore);
    void setState(State s);
    // After a cycle has ended (or was refused): what the watch left to do.
    void afterCycle();
    void watchFrequency(std::optional<int> windowHz);
    // Runs `step` after `ms` unless the cycle moved on meanwhile.
    void after(int ms, void (Tuner::*step)());

    Radio &m_radio;
    QPointer<Radio> m_radioAlive;  // the radio may go first (the main window's children go in order)
    TunerHost &m_host;
    State m_state = State::Idle;
    int m_pacingMs = kMinimumPacingMs;
    int m_vfo = 0;
    int m_passes = 0;
    bool m_toneEveryPass = false;
    bool m_remote = false;
    bool m_silent = false;
    QString m_savedMode;
    quint64 m_step = 0;
    std::optional<qint64> m_ref[2];
    bool m_renewReferences = false;
    bool m_watchAfterCycle = false;
    std::optional<int> m_pendingWindowHz;
    PollHold *m_hold = nullptr;
    ActivityStop m_activityStop{ActivityStop::Stage::TunerCycle, [this] { stop(); }};
};

}  // namespace pelorin::accessories
