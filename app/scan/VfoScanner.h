// The VFO range scanner: steps VFO1 up or down by the kHz step, freely or through the twelve ranges
// of "VFOScanRange", notes busy frequencies in the quick memory bank, and stops on a signal or on PTT
// when asked. It lives for the whole program run and owns the scan state that outlives its window
// (the current range, which start edges are due, the edges last loaded) as well as what the window
// shows (options, slider, step, quick memory bank); the VFO scanner window is a view of it.
//
// A run is a sequence of steps on single-shot timers of the clock in place: the transmit status,
// range start, step, a short wait, the squelch, the edge test, the quick memory bank, the stop rules
// and the busy delay. It holds the radio's poll while it steps and reads the squelch and the transmit
// status itself, the transmit status last, right before each tune, so that a transmitter keyed at
// the radio is seen before the next frame;
// every end (STOP, CLOSE, CAT OFF, the main window going) takes effect at once, also inside a busy
// delay. While the transmitter is keyed no frame goes out: the run ends (stop on PTT) or waits for
// the end of the transmission.
//
// A step moves VFO1 as the main window's kHz buttons do: not while the crossband repeater runs; it
// ends the Doppler retuning while the tracking window shows; in satellite mode with VFO tracking the
// other VFO moves with it; and on a remote panel the step is the remote station's ("KHZminus_1:",
// "KHZplus_1:").
#pragma once

#include "core/ActivityStops.h"
#include "core/Radio.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace pelorin::scan {

class ScannedLists;

class VfoScanner : public QObject {
    Q_OBJECT
public:
    static VfoScanner &instance();

    explicit VfoScanner(QObject *parent = nullptr);
    ~VfoScanner() override;

    // The radio the next run works on; a run on it ends when it is detached. `vfo1` (the main
    // window's, optional) tells the satellite VFO tracking that a step follows.
    void attach(Radio &radio, ScannedLists *vfo1 = nullptr);
    // `radio` is only compared: it may be gone already (the main window's children go first). The
    // main window's parts are not asked again.
    void detach(const Radio *radio);

    static constexpr int kRanges = 12;

    // ---- Options (the window's check boxes) ----------------------------------------------------------
    enum Option {
        BusyDelay,     // Check1 "busy delay :"
        SaveToQmb,     // Check2 "Save frequency to the quick memory bank"
        StopOnSignal,  // Check3 "Stop scanning when signal found"
        StopOnPtt,     // Check4 "Stop scanning when ptt pushed"
        RangeOnly,     // Check5 "Scan predefined range only"
    };
    static constexpr int kOptions = 5;
    bool option(Option o) const { return m_options[o]; }
    void setOption(Option o, bool on);
    // The busy delay box (Combo2): one of the delay texts, or anything typed.
    QString busyDelayText() const { return m_busyDelayText; }
    void setBusyDelayText(const QString &text);
    static QString designBusyDelayText() { return QStringLiteral("Busy Delay"); }

    // The S-meter level for the quick memory bank (0 .. 10), stored under "Slider"\"VFOscan".
    int slider() const { return m_slider; }
    void setSlider(int position);
    // The bar the S-meter must be longer than ("I" marks) at a slider position; nothing outside
    // 0 .. 10.
    static std::optional<int> qmbThreshold(int position);

    // ---- Steps ----------------------------------------------------------------------------------------
    struct StepRow {
        const char *option;   // the option's name
        const char *caption;  // what it shows
        const char *stored;   // "KHZ"\"Step"
        const char *label;    // the main window's step label
    };
    static const std::array<StepRow, 13> &steps();
    static constexpr int kDesignStep = 3;  // "1.0"
    int stepRow() const { return m_stepRow; }
    // Marks a step: stores it under "KHZ"\"Step" and shows its text on the main window's step label.
    void chooseStep(int row);

    // ---- Quick memory bank ---------------------------------------------------------------------------
    const QStringList &qmb() const { return m_qmb; }
    // Adds an entry at the end, as a step on a busy channel does.
    void addToQmb(const QString &entry);
    void clearQmb();
    // An entry chosen: VFO1 is tuned there by a guarded step (nothing while the radio may transmit
    // or for a text that is no frequency). True when the frame went out before this returns (the
    // inline link); with the link on its own thread the step runs later and the answer is false.
    bool tuneToQmb(int row);

    // ---- The window's life ---------------------------------------------------------------------------
    // What opening the window does: the view in its design state, then the slider, the step and the
    // active flags from the settings; the SCANNER lamp on; the first active range becomes current.
    void load();
    // "CLOSE" (or the title bar): the run ends, the lamp goes dark.
    void close();
    bool lampOn() const { return m_lamp; }

    // ---- The run --------------------------------------------------------------------------------------
    enum class Direction { Down, Up };
    // "DOWN" / "UP": starts a run, or turns a running one round; never a second run.
    void startDown() { start(Direction::Down); }
    void startUp() { start(Direction::Up); }
    void start(Direction direction);
    // Why a run may not start, or nothing: "Scan predefined range only" ticked while no active range
    // has two edges the transceiver tunes. The text names the ranges that cannot be scanned.
    std::optional<QString> noRangeToScan() const;
    // "STOP": the run ends at once.
    void stop();
    bool running() const { return m_running; }
    Direction direction() const { return m_direction; }
    // True while the run waits for a transmission to end.
    bool waitingForPtt() const { return m_parked; }

    int currentRange() const { return m_currentRange; }
    bool rangeStarted(int range) const { return range >= 1 && range <= kRanges && m_rangeStarted[range - 1]; }
    // The active flags as read at the last load or scan start ("1" active).
    QString activeText(int range) const { return m_activeText[range - 1]; }
    // The edges of the range last loaded, as stored ("3.500.000"), empty before any.
    QString lowEdge() const { return m_lowEdge; }
    QString highEdge() const { return m_highEdge; }
    // The window's two edge labels: empty at load, the edges while a range scan loads them.
    QString edgeLabel(int i) const { return m_labels[i == 0 ? 0 : 1]; }

    // Steps made since the program started (benchmarks).
    quint64 stepsMade() const { return m_steps; }

signals:
    void runningChanged(bool on);
    void lampChanged(bool on);
    void optionChanged();
    void qmbChanged();
    void edgesChanged();
    void stepCaptionChanged(const QString &caption);

private:
    void after(int ms, void (VfoScanner::*step)());
    void afterMs(int ms, std::function<void()> then);
    bool alive(quint64 generation) const { return m_running && generation == m_generation; }
    void setLamp(bool on);
    void readActiveFlags();
    void end();
    bool pttHeld() const;
    cat::Vfo vfo1() const;
    qint64 stepHz() const;
    void holdThePoll();

    void pass();
    // A step worked out before its frames go: the range's edges (a range that takes part), the
    // tune to its start edge at its first step, and the step's own tunes.
    struct RangeEdges {
        QString low, high;
        qint64 lowHz = 0, highHz = 0;
    };
    struct StepPlan {
        std::optional<RangeEdges> range;  // a range scan, the range active, both edges tunable
        std::optional<qint64> rangeStartHz;
        bool stepped = false;  // a step at all (the crossband repeater freezes the VFOs)
        bool moved = false;    // ... with tunes of its own among the frames
        std::vector<CatFrame> frames;
    };
    StepPlan planStep() const;
    // What a step whose frames went out does to the run.
    void takeStep(const StepPlan &plan);
    // The step's tunes written at once (a remote panel whose send failed).
    bool stepLocal();
    void afterStep();
    // The rest of a step, once its squelch reading is in.
    void stepRead();
    void waitForPtt();
    void wake();

    std::array<bool, kOptions> m_options{};
    QString m_busyDelayText;
    int m_slider = 0;
    int m_stepRow = kDesignStep;
    QStringList m_qmb;
    std::array<QString, kRanges> m_activeText;
    std::array<QString, 2> m_labels;

    Radio *m_attached = nullptr;
    ScannedLists *m_lists = nullptr;
    Radio *m_radio = nullptr;
    bool m_lamp = false;
    bool m_running = false;
    bool m_parked = false;
    quint64 m_generation = 0;
    Direction m_direction = Direction::Down;
    PollHold m_pollHold;
    QList<QMetaObject::Connection> m_connections;
    TickWatch m_tickWatch;  // every poll tick comes while it runs

    // The scan state that outlives a run and the window.
    int m_currentRange = 0;
    std::array<bool, kRanges> m_rangeStarted{};
    QString m_lowEdge, m_highEdge;
    std::optional<qint64> m_lowHz, m_highHz;
    bool m_rangeTakesPart = false;  // the current range took part in the last step
    quint64 m_steps = 0;
    ActivityStop m_activityStop{ActivityStop::Stage::VfoScan, [this] { stop(); }};
};

}  // namespace pelorin::scan
