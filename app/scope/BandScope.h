// The band scope: the sweep of 300 channels around VFO1's frequency, the S-meter bar of every channel,
// the channel frequencies a click tunes back, the step shared with the main window's kHz buttons, the
// test levels. It lives for the whole program run and owns all of this; the scope window is a view of
// it (BandScopeWindow) and the bar widget paints its picture. The main window attaches its radio and its
// ScopeLink while it lives.
//
// A sweep is a sequence of steps on single-shot timers of the clock in place (tune, wait, status read,
// bar, next channel): between two steps control is back in the event loop; nothing pumps events or
// sleeps. While it runs the sweep holds the radio's poll, so the line is the sweep's, and reads the
// status itself: the transmit status right before each channel's frame, the receive status after it;
// it ends with the hold, leaving the poll as it found it. STOP (and stop(), which restart and exit
// call), a click on a bar, EXIT, the window's close box and CAT OFF end it at once: no step of it runs
// afterwards. While this program keys the transmitter or the radio says it transmits (keyed at its
// microphone, say) the sweep holds (and lets the poll run): no frame retunes a transmitting radio.
#pragma once

#include "core/ActivityStops.h"
#include "core/Radio.h"
#include "scope/ScopeLink.h"
#include "scope/ScopePicture.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>

namespace pelorin::scope {

class BandScope : public QObject {
    Q_OBJECT
public:
    // The program's band scope.
    static BandScope &instance();

    explicit BandScope(QObject *parent = nullptr);
    ~BandScope() override;

    // The station the scope works on: the radio and the main window's side (the last attached).
    void attach(Radio &radio, ScopeLink &link);
    // The main window goes: a sweep on it ends at once.
    void detach(ScopeLink &link);

    // ---- The window's load -------------------------------------------------------------------------
    // Takes the stored step (a step missing from the table selects 1 kHz for the scope and stores
    // nothing), the display colour as the bars' colour, and empties the picture and the text lines.
    void load();

    // ---- Step and options ---------------------------------------------------------------------------
    int stepOption() const { return m_stepOption; }
    qint64 stepHz() const;
    // A step option clicked: stores its step under "KHZ" "Step" and gives the main window its caption.
    void chooseStep(int option);
    bool stretched() const { return m_stretched; }  // Check1 "streched  roster"
    bool coloured() const { return m_coloured; }    // Check2 "colored s-meter"
    bool tuneMouse() const { return m_tuneMouse; }  // Check3 "tune mouse movements" (read by nothing)
    void setStretched(bool on);
    void setColoured(bool on);
    void setTuneMouse(bool on);

    // ---- Sweeps --------------------------------------------------------------------------------------
    enum class Sweep { None, CentreOut, Upward, Downward };
    bool running() const { return m_sweep != Sweep::None; }
    Sweep sweep() const { return m_sweep; }
    // A sweep that holds because the transmitter is keyed.
    bool holdingForTx() const { return m_parked; }
    // "<< >>", ">>" and "<<": start a sweep; nothing while one runs. Without CAT on the message to
    // connect first, and no sweep.
    void Command1_Click() { startSweep(Sweep::CentreOut); }
    void Command2_Click() { startSweep(Sweep::Upward); }
    void Command3_Click() { startSweep(Sweep::Downward); }
    // STOP: the sweep ends and the transceiver goes back to the base frequency.
    void Command4_Click();
    // Ends a running sweep as STOP does, for every way out of the program (restart, exit) before CAT
    // goes off: the transceiver goes back to the base frequency, unless it transmits (its transmit
    // status is asked first). Nothing while no sweep runs.
    void stop();
    // CLEAR: every bar gone, in the idle colour; the channel frequencies and marks stay.
    void Command6_Click();
    // The marks' borders back to the ordinary one.
    void Command5_Click();
    // One S-meter reading of the radio drawn as the bar of the current channel (curChannel()).
    void Command7_Click();

    // ---- Test panel ----------------------------------------------------------------------------------
    // A test button: every bar of CH (index 0) or CHB (index 1) at the level's height.
    void testLevel(int level, int index);

    // ---- Mouse ---------------------------------------------------------------------------------------
    // A click on a channel's column: a running sweep ends (the transceiver stays where the click
    // puts it), then the channel's frequency is tuned. Nothing for a channel without one.
    void click(int channel);
    // The pointer over a channel's column: it is highlighted and its frequency and level shown.
    void hover(int channel);

    // ---- Base frequency and memory views -------------------------------------------------------------
    // A base-frequency button clicked: the main window's VFO1 button of the same name.
    void baseStep(ScopeLink::Vfo1Step step);
    // A mouse button let go over a base-frequency button: the base line follows VFO1 after three waits.
    void baseButtonReleased();
    // A memory-view button: the main window shows the view (0 .. 7, see ScopeLink) at its full height.
    void memoryView(int view);

    // ---- What the window shows -----------------------------------------------------------------------
    const ScopePicture &picture() const { return m_picture; }
    // The frequency a channel was last read at, 0 for none.
    qint64 channelHz(int channel) const { return ScopePicture::isChannel(channel) ? m_channelHz[size_t(channel)] : 0; }
    QString channelText(int channel) const { return dottedText(channelHz(channel)); }
    int curChannel() const { return m_curChannel; }
    int hoverChannel() const { return m_hoverChannel; }
    QString passText() const { return m_passText; }          // Label3
    QString baseLine() const { return m_baseLine; }          // Label7
    QString selectedLine() const { return m_selectedLine; }  // Label6
    Colour barColour() const { return m_barColour; }

    // Channels whose reading came since the program started (benchmarks).
    quint64 readings() const { return m_readings; }
    // What the last way home to the base said when it did not tune the base again (the radio
    // transmitted, or its transmit status could not be read or asked): the transceiver was left off
    // its frequency. Empty when it went, or when no sweep ended so. The way out says it last.
    QString leftOffBaseWords() const { return m_leftOffBase; }

signals:
    void pictureChanged();
    void textsChanged();
    void optionsChanged();
    void runningChanged(bool on);

private:
    void startSweep(Sweep kind);
    // Ends a sweep; `toBase` tunes the base frequency again.
    void endSweep(bool toBase);
    bool alive(quint64 generation) const { return running() && generation == m_generation; }
    void after(int ms, std::function<void()> then);
    // The radio may transmit, as known now (Radio::mayTransmit).
    bool txHeld() const;
    // Tunes `hz` and runs `then(true)` after `waits` waits; a frequency the transceiver cannot tune is
    // not tuned and `then(false)` runs at once. While the transmitter is keyed it waits first.
    void tuneThen(qint64 hz, int waits, std::function<void(bool)> then);
    // The S-meter bar's reading of a channel (Command7_Click) as a unit, then `next`.
    void readBarThen(std::function<void()> next);
    void wake();
    // The way home to the base went (or not: said).
    void noteWayHome(bool sent, qint64 baseHz);
    void moveMarker(int channel, int direction, int stepOfPass);
    void setChannelHz(int channel, qint64 hz);
    void countPass();
    void drawReading(int row);

    void centrePass();
    void centreUp();
    void centreDown();
    void oneWayPass();
    void oneWayStep();

    Radio *m_radio = nullptr;
    ScopeLink *m_link = nullptr;
    QString m_leftOffBase;
    QList<QMetaObject::Connection> m_connections;
    TickWatch m_tickWatch;  // every poll tick comes while it runs

    int m_stepOption = kFallbackStep;
    bool m_stretched = false, m_coloured = false, m_tuneMouse = false;
    Colour m_barColour = 0x00FF8080;

    ScopePicture m_picture;
    std::array<qint64, kChannels + 1> m_channelHz{};
    int m_curChannel = 0;
    int m_hoverChannel = 0;
    QString m_passText, m_baseLine, m_selectedLine;

    Sweep m_sweep = Sweep::None;
    quint64 m_generation = 0;
    PollHold m_pollHold;
    bool m_parked = false;
    std::function<void()> m_parkedStep;
    qint64 m_baseHz = 0;
    int m_pass = 0;
    int m_step = 0;                   // centre-out: the step 1 .. 150; one-way: the position 1 .. 300
    qint64 m_upHz = 0, m_downHz = 0;  // centre-out: the running frequencies of both halves
    qint64 m_oneWayHz = 0;            // one-way: the frequency the next step starts from
    int m_upChannel = 0, m_downChannel = 0;
    quint64 m_readings = 0;
    // Every way out of the program ends a sweep as STOP does, back at the base frequency.
    ActivityStop m_activityStop{ActivityStop::Stage::ScopeSweep, [this] { stop(); }};
};

}  // namespace pelorin::scope
