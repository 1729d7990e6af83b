// Satellite Doppler tracking: the link to a satellite-tracking program, the boxes its data arrives in,
// the Doppler shifts of both VFOs, SET, and the retuning of the transceiver. It lives for the run;
// the tracking window is a view of it, and the main window's handlers ask it, never the window.
//
// One tracking state: stopped, the main tick (after CONNECT or a SET without hand-over) or the tick
// after SET (a SET with hand-over). A tick runs every kTickMs on the clock in place; it never waits.
// A retune is Radio::tune per VFO (VFO1 the main VFO, VFO2 the satellite transmit VFO) through one
// pacer: a VFO's frame goes out when its 10 Hz target changes, else at most once a second, and at most
// one frame per VFO waits for the line (a newer target replaces it). While the correction retunes the
// transceiver the radio's mode echo is held, so that the poll does not undo the tracking.
//
// A feed that is gone is never worked on: when the tracking program ends its link (its bus name
// released or taken over) the tracking stops with one message; when it stays but sends nothing for
// kFeedMaxAgeMs while its range rate retunes the transceiver, the retuning stops with one message.
// A feed that comes but cannot be used (a field missing, an azimuth, elevation or range rate that is
// no number or outside what a satellite gives, a text too long to take, a corrected target the radio
// cannot tune) is treated as a silent one: the retuning stops with one message that names what was
// wrong. The rotors keep the last azimuth and elevation that could be taken; one that follows the
// tracker is told so once.
#pragma once

#include "core/Activity.h"
#include "core/ActivityStops.h"
#include "core/Radio.h"
#include "satellite/DopplerMath.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace pelorin {

namespace dde {
class DdeClient;
}

class DopplerTracker : public QObject {
    Q_OBJECT
public:
    static DopplerTracker &instance();
    explicit DopplerTracker(QObject *parent = nullptr);
    ~DopplerTracker() override;

    // What the tracker reads of the station: where each window VFO (1, 2) is, and the final frequency
    // of a shown transverter display (nothing when none is shown or it reads "NO DEVICE").
    struct Dials {
        std::function<std::optional<qint64>(int vfo)> dialHz;
        std::function<std::optional<qint64>(int vfo)> transverterHz;
    };
    void attach(Radio &radio, Activity &activity, Dials dials = {});
    void detach();
    bool attached() const { return m_radio != nullptr; }

    // ---- Settings ("DDE") ---------------------------------------------------------------------------
    enum class Program { WiSP, Station, Ars, WinOrbit, Satscape, Nova };
    enum class NumberFormat { Comma, Point };
    Program program() const { return m_program; }
    void setProgram(Program p);
    doppler::Sign sign() const { return m_sign; }
    void setSign(doppler::Sign s)
    {
        m_sign = s;
        m_inputsChanged = true;
    }
    doppler::Vfos vfos() const { return m_vfos; }
    void setVfos(doppler::Vfos v)
    {
        m_vfos = v;
        m_inputsChanged = true;
    }
    NumberFormat numberFormat() const { return m_format; }
    void setNumberFormat(NumberFormat f)
    {
        m_format = f;
        m_inputsChanged = true;
    }
    // Reads the seventeen keys; a missing key selects nothing, so the design choice stands.
    void loadSettings();
    // "save settings": writes all seventeen keys.
    void saveSettings();
    static QString programName(Program p);

    // The window caption ("FT847-Vantorel - DDE-interface v.1.80 - (NOVA)").
    QString caption() const { return m_caption; }

    // ---- Boxes and labels ---------------------------------------------------------------------------
    enum Box {
        Text1,
        SatName,
        Azimuth,
        Elevation,
        RangeRate,
        Uplink,     // txtUMhz
        Downlink,   // txtDMhz, "Start QRG VFO1" with Nova and Satscape
        Beacon,     // txtBMhz, "Start Dop. VFO1"
        Operating,  // txtOMhz, "Start Dop. VFO2"
        ModeInfo,   // txtMinf, "Start QRG VFO2"
        Doppler1,
        Doppler2,
        Inverting,  // txtTinv
        kBoxCount
    };
    enum Label {
        BaseVfo1,          // lblVFO1
        BaseVfo2,          // lblVFO2
        DopplerVfo1,       // lblDopplerHZ "VFO1-Doppler: ..."
        DopplerVfo2,       // lblDopplerHZ2
        TargetVfo1,        // lbldopplervfo1
        TargetVfo2,        // lbldopplervfo2
        CaptionDownlink,   // Label7
        CaptionBeacon,     // Label8
        CaptionOperating,  // Label9
        CaptionModeInfo,   // Label12
        kLabelCount
    };
    QString box(Box b) const { return m_boxes[b]; }
    // The user typed into a box.
    void setBox(Box b, const QString &text);
    QString label(Label l) const { return m_labels[l]; }

    // ---- Switches -----------------------------------------------------------------------------------
    // "doppler corr" and "affect trcvr "; the program decides whether they can be changed.
    bool correctionOn() const { return m_correction; }
    bool correctionEnabled() const { return m_correctionEnabled; }
    // The user ticked or unticked "doppler corr": ticking fills the four start boxes, unticking stops
    // the retuning.
    void setCorrection(bool on);
    bool retuning() const { return m_retune; }
    bool retuneEnabled() const { return m_retuneEnabled; }
    // "affect trcvr ": switches the retuning and the DOPPLER lamps.
    void setRetuning(bool on);
    // The correction retunes the transceiver ("doppler corr" and "affect trcvr " both ticked).
    bool retunesTransceiver() const { return m_correction && m_retune; }
    // The small hand-over box beside SET.
    bool handOver() const { return m_handOver; }
    void setHandOver(bool on) { m_handOver = on; }
    // "alter speed: " -9 .. 9: hundredths of a km/s added to the range rate.
    int speedTrim() const { return m_trim; }
    void setSpeedTrim(int position);
    // "rotor az/el": the EasyComm rotor follows; refused with a message while no rotor port is on.
    void setRotorFollowing(bool on);

    // ---- Actions ------------------------------------------------------------------------------------
    enum class Tracking { Stopped, Main, AfterSet };
    Tracking tracking() const { return m_tracking; }
    // CONNECT: closes every link held, links to the chosen program and starts the main tick. The
    // outcome comes later: connected() or the error message.
    void connectTracker();
    bool connected() const { return m_linked; }
    // SET: start frequencies and start Doppler from the dials; hands over to the tick after SET or
    // resets to the main tick.
    void set();
    // EXIT or the window's close: tracking stops, the links close, the DOPPLER lamps go out.
    void exit();
    // A manual change of frequency: the retuning stops and the lamps go out (while the view shows).
    void stopRetuning();
    // The view is shown (the main window's handlers act only then).
    bool viewShown() const { return m_viewShown; }
    void setViewShown(bool on) { m_viewShown = on; }

    // One tracking tick (the timer runs it; tests may too). The ticks come every kTickMs while the
    // EasyComm rotor follows (its command cadence is counted in ticks), else every kQuietTickMs; a
    // tracker text arriving is worked out at once, so a new range rate does not wait for a tick.
    void tick();
    static constexpr int kTickMs = 10;
    static constexpr int kQuietTickMs = 250;
    // A VFO whose target does not change is sent again this often.
    static constexpr int kRefreshMs = 1000;
    // The oldest a linked tracker's data may be while it retunes the transceiver. The trackers send
    // every second; five missed updates near a pass's closest approach put a 70 cm correction off
    // by more than an SSB signal's width, so the feed then counts as gone.
    static constexpr int kFeedMaxAgeMs = 5000;

    double rangeRate() const { return m_rangeRate; }
    // Frames sent and the most that ever waited for the line at once (benchmarks).
    quint64 framesSent() const { return m_framesSent; }
    int largestBacklog() const { return m_largestBacklog; }
    int backlog() const;

signals:
    // Something the view shows has changed.
    void changed();
    void trackingChanged(pelorin::DopplerTracker::Tracking t);

private:
    void setLabel(Label l, const QString &text);
    void writeBox(Box b, const QString &text);
    void setTracking(Tracking t);
    void scheduleTick();
    void setLamp(int vfo, bool on);
    void applyProgramSwitches();
    void holdModeEcho();
    void onAdvised(const QString &item, const QString &text);
    void onAdviseTooLong(const QString &item, qsizetype size);
    // The feed comes but cannot be used (`problem` says why): the retuning stops with one message,
    // which says too that the rotor stays where it is when `rotorToo`.
    void feedUnusable(const QString &problem, bool rotorToo = false);
    // A rotor takes the tracker's azimuth and elevation (the EasyComm rotor or the ARS rotor's feed).
    bool rotorFollows() const;
    // The last azimuth and elevation that came could (not) be taken: a rotor that follows, and stays
    // on its last bearing, is told once while they cannot.
    void noteAngles(bool usable, const QString &problem);
    void linkNext(int index, quint64 attempt);
    void connectFailed(int failure, quint64 attempt);
    void connectDone(quint64 attempt);
    // The tracking program has ended its link / has sent nothing for too long.
    void trackerGone();
    void feedStale();
    std::optional<qint64> dial(int vfo) const;
    std::optional<qint64> transverter(int vfo) const;
    bool satOn() const;
    // The tick's parse of the tracker text; false when a field it uses (the azimuth, the elevation,
    // the range rate) is no data, and `anglesTaken` false when the angles could not be taken.
    bool parseTracker(QString *problem, bool *anglesTaken);
    void showDoppler();
    // The tick's work after the rotor step and the base capture: parse, Doppler, retune.
    void compute(bool afterSet);
    // Queues VFO `vfo`'s frame; the text of what is wrong with the target when it cannot go out.
    QString queueRetune(int vfo, double target, double base);
    void pump();
    qint64 frameMs() const;

    QPointer<Radio> m_radio;  // both go with the main window, maybe before detach()
    QPointer<Activity> m_activity;
    Dials m_dials;

    Program m_program = Program::Nova;
    doppler::Sign m_sign = doppler::Sign::Auto;
    doppler::Vfos m_vfos = doppler::Vfos::Both;
    NumberFormat m_format = NumberFormat::Comma;
    QString m_caption = QStringLiteral("FT847-Vantorel - DDE-interface v.1.80 ");

    std::array<QString, kBoxCount> m_boxes;
    std::array<QString, kLabelCount> m_labels;

    bool m_correction = false, m_correctionEnabled = true;
    bool m_retune = false, m_retuneEnabled = false;
    bool m_handOver = false;
    int m_trim = 0;
    bool m_viewShown = false;

    Tracking m_tracking = Tracking::Stopped;
    quint64 m_tickGeneration = 0;
    int m_firstTick = 0;
    std::array<double, 2> m_base{};                 // TickBase1, TickBase2 (Hz)
    std::array<bool, 2> m_baseBehindTransverter{};  // the base is a transverter's final frequency
    std::array<double, 2> m_shift{};                // the Doppler shifts (Hz)
    std::array<double, 2> m_corrShown{};            // RxCorrShown, TxCorrShown
    double m_rangeRate = 0;

    // The link.
    std::unique_ptr<dde::DdeClient> m_link;
    bool m_linked = false;
    quint64 m_connectAttempt = 0;
    qint64 m_feedAtMs = 0;  // when the link last brought data (or was made)

    // The pacer.
    struct Sent {
        std::optional<qint64> hz;
        qint64 atMs = 0;
    };
    std::array<Sent, 2> m_sent;
    std::array<std::optional<qint64>, 2> m_pending;
    qint64 m_lineFreeAt = 0;
    bool m_pumpScheduled = false;
    int m_nextVfo = 0;
    quint64 m_framesSent = 0;
    int m_largestBacklog = 0;
    bool m_dirty = false;
    // The tick's inputs changed since it last computed (the tracker text, the options, the bases).
    bool m_inputsChanged = true;
    bool m_lastData = true;
    QString m_feedProblem;  // what is wrong with the tracker text as last parsed
    bool m_anglesUnusable = false;              // the last angles that came were no data
    std::array<QString, 2> m_itemAngleProblem;  // what is wrong with the azimuth and elevation items
    bool m_rotorToldUnusable = false;           // and a rotor that follows was told so
    void flush();
    // Every way out of the program ends the tracking as EXIT does.
    ActivityStop m_activityStop{ActivityStop::Stage::Doppler, [this] { exit(); }};
};

}  // namespace pelorin
