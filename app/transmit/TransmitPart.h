// The main window's transmit controls: PTT, the repeater shift and offset of both VFOs, reverse and
// back to normal, tone off, the satellite tracking buttons and the crossband repeater's cycle.
//
// The handlers of the switches that the core presses itself (TX OFF, SAT ON/OFF, CROSS ON/OFF, ARS
// and the ARS check) are the main window's; they keep their state here.
//
// The repeater shift of VFO1 is the state vfo1ShiftOn with its offset vfo1Offset (drawn by RPTpic1
// and its caption) with its direction vfo1Plus/vfo1Minus (Plus1, Minus1); VFO2's virtual offset
// (satellite mode only, read by the crossband repeater) is vfo2OffsetOn with vfo2Offset (RptPic2)
// and vfo2Plus/vfo2Minus (Plus2, Minus2). Nothing of it is read
// back from the transceiver: the shift the program shows is not always the one the radio has (a
// closed port, satellite mode), which Radio::repeaterShift keeps from the frames written.
#pragma once

#include "core/CatCommands.h"
#include "core/Radio.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>

class QEvent;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class QWidget;

namespace pelorin {

namespace txwin {
class TxOffTimer;
}

class Station;
class VfoDisplays;

// What the transmit part needs of the main window beyond the station: its status reads (the
// crossband repeater listens by them), the values it keeps (the modes the mode buttons chose, a
// guest's remote panel) and whether its TUNER ON button shows.
class TransmitSupport {
public:
    virtual ~TransmitSupport() = default;

    // Reads the transmit and receive status as a unit of the link and shows them in the meters;
    // `then` runs once they are shown, not once `context` is gone.
    virtual void readStatus(QObject *context, std::function<void()> then) = 0;
    // The transmit status of the last read; empty when the transceiver did not answer.
    virtual QString txStatusText() const = 0;
    // Status reads for `seconds`, one after the other, then `then` (not once `context` is gone).
    virtual void waitReading(double seconds, QObject *context, std::function<void()> then) = 0;
    // The CAT mode byte of VFO1 (vfo 0) or VFO2 (vfo 1) as a mode button last set it; -1 while
    // unknown.
    virtual int modeByte(int vfo) const = 0;
    // The remote panel is a guest's: no PTT from it.
    virtual bool guestAccess() const = 0;
    // The TUNER ON button is shown: the crossband speed slider stands only while the repeater runs.
    virtual bool tunerButtonShown() const = 0;

protected:
    TransmitSupport() = default;
};

// The main window's own controls that the transmit part draws or listens to.
struct TransmitControls {
    QPushButton *TXon = nullptr, *TXoff = nullptr;
    QPushButton *satelliteButton = nullptr, *crossbandButton = nullptr, *ARS = nullptr;
    QLabel *RPTpic1 = nullptr, *REVersepic = nullptr, *ARSpic = nullptr, *Plus1 = nullptr, *Minus1 = nullptr;
    QLabel *TCKnorPIC = nullptr, *TCKrevPIC = nullptr;
    QSlider *crossbandSpeedSlider = nullptr;
    QTimer *crossbandTimer = nullptr;
};

class TransmitPart : public QObject {
    Q_OBJECT
public:
    // Builds the part's controls in `area`; `parent` owns the part.
    TransmitPart(Station &station, VfoDisplays &displays, const TransmitControls &controls, TransmitSupport &support,
                 QWidget *area, QObject *parent);

    // ---- PTT (TXoff_Click is the main window's) ----------------------------------------------------
    // Keys the transmitter by PttLine: the CAT frame 00 00 00 00 08, or RTS or DTR raised. Refused
    // with a message while CAT is off or a guest is logged in on a remote panel; does nothing to the
    // transceiver while the crossband repeater runs. A connected remote panel sends "TXON:" to the
    // station it operates instead and keys nothing of its own.
    void TXon_Click(int index = 0);
    void TXon_MouseUp(int index = 0);
    void TXoff_MouseUp(int index = 0);

    // ---- Repeater shift and offset (index 0 VFO1, 1 VFO2 in satellite mode) -------------------------
    void RPT1_Click(int index);          // minus shift on (nothing while a shift is on)
    void RPTMinusbut1_Click(int index);  // minus shift, next smaller offset
    void RPTPlusbut1_Click(int index);   // plus shift, next larger offset
    void RPToff1_Click(int index);       // simplex
    void Rptoff1_MouseUp(int index);     // simplex once more, and the spoken hint

    // ---- Reverse and back to normal -----------------------------------------------------------------
    // The first REV moves VFO1 by the offset in the shift's direction, remembers the frequency it
    // left and turns the transceiver's shift round; while the reversal is in force (reverseOn)
    // REV only repeats the reversed shift frame. NOR sends the remembered frequency back and
    // the shift the labels show; it does nothing while no reversal is in force.
    void REV_Click(int index = 0);
    void REV_MouseUp(int index = 0);
    void NORpic_Click(int index = 0);
    void NORpic_MouseUp(int index = 0);

    // ---- Tone off ---------------------------------------------------------------------------------
    void TONEoff1_Click(int index);
    void Toneoff1_MouseUp(int index);

    // ---- Satellite tracking lamps (read by the kHz buttons) ----------------------------------------
    void TCKN_Click(int index = 0);
    void TCKR_Click(int index = 0);
    void TCKoff_Click(int index = 0);

    // ---- Crossband repeater (the main window's crossbandButton_Click starts and stops it) --------------
    void crossOn();
    void crossOff();
    void Option1_MouseUp();
    void crossbandSpeedSlider_Click();
    // One listening cycle: the exchanged position, a wait, the home position, a wait; a received
    // signal holds the position until it ends, and the timer starts the next cycle then. Each step
    // goes on when its status read is in or its wait is over; nothing waits in between.
    void crossbandTimer_Timer();
    // A cycle is under way: its reads and waits go on by themselves until it ends.
    bool crossCycleRunning() const { return !m_crossCycle.isNull(); }

    // ---- Remote panel -----------------------------------------------------------------------------
    // The SendRemoteCommand rule of the remote-control client: the panel is up (client window shown
    // or the TX window hides the display) and the connection is up.
    bool sendRemoteCommand() const;
    // Sends a token ("TXON:") followed by CR LF under the rule; true when it went out.
    bool sendToken(const QString &token);

    // Sends a frequency text to a radio VFO through the radio's writer while the port is open. A text that
    // is not a frequency sends nothing. True when the frame went out.
    bool sendFrequency(const QString &text, cat::Vfo target);

    // ---- State ------------------------------------------------------------------------------------
    // Each setter draws its lamp, so that the lamp always shows the state; handlers ask the state.
    // VFO1's repeater shift is shown on (RPTpic1), with its offset caption ("0.6mhz").
    bool vfo1ShiftOn() const { return m_vfo1ShiftOn; }
    void setVfo1ShiftOn(bool on);
    const QString &vfo1Offset() const { return m_vfo1Offset; }
    void setVfo1Offset(const QString &caption);
    // A reversal by REV is in force (REVersepic).
    bool reverseOn() const { return m_reverseOn; }
    void setReverseOn(bool on);
    // The automatic repeater shift is on (ARSpic shown, the switch captioned "ARS OFF").
    bool arsOn() const { return m_arsOn; }
    void setArsOn(bool on);
    // The direction lamps of VFO1's shift (Plus1, Minus1). Both can show at once: RPT on VFO1 in
    // satellite mode lights Minus1 and leaves Plus1 as it was.
    bool vfo1Plus() const { return m_vfo1Plus; }
    void setVfo1Plus(bool on);
    bool vfo1Minus() const { return m_vfo1Minus; }
    void setVfo1Minus(bool on);
    // VFO2's virtual offset is shown on (RptPic2), with its caption ("0.6mhz") and its direction
    // lamps (Plus2, Minus2).
    bool vfo2OffsetOn() const { return m_vfo2OffsetOn; }
    void setVfo2OffsetOn(bool on);
    const QString &vfo2Offset() const { return m_vfo2Offset; }
    void setVfo2Offset(const QString &caption);
    bool vfo2Plus() const { return m_vfo2Plus; }
    void setVfo2Plus(bool on);
    bool vfo2Minus() const { return m_vfo2Minus; }
    void setVfo2Minus(bool on);
    // Satellite tracking as switched by TCK-N, TCK-R and TCKoff (TCKnorPIC, TCKrevPIC).
    enum class Tracking { Off, Normal, Reverse };
    Tracking tracking() const { return m_tracking; }
    void setTracking(Tracking tracking);

    bool ShiftOn = false;       // VFO1's shift was switched on by the RPT buttons
    QString RevSavedFreq;       // the VFO1 caption that REV left
    bool ArsSuspended = false;  // ARS was switched off by the SAT switch, to come back with SAT OFF
    bool CrossStop = false;     // CROSS OFF was pressed: a crossband tick still on its way does nothing
    PollHold m_crossHold;       // the poll rests while the crossband repeater runs
    // The transmit state the TX window shows (TX-off options, countdown, rotor bars), for the run
    // of this main window; its countdown ends a transmission held too long.
    txwin::TxOffTimer *const txTimer;
    // The TX-off limit in seconds (0 none), from the TX window's TX-off option, and the seconds left
    // before the automatic TX OFF: TX ON loads the countdown from the limit. The timer's.
    int &TxOffLimit;
    int &TxOffCountdown;
    // The crossband repeater's frequencies and modes when it started, the virtual offsets in Hz as
    // decimal text, and each VFO's frequency moved by its virtual offset.
    QString Vfo1SavedText, Vfo2SavedText;
    int Vfo1SavedModeByte = -1, Vfo2SavedModeByte = -1;
    QString Vfo1OffsetHz, Vfo2OffsetHz;
    QString Vfo1ShiftedText, Vfo2ShiftedText;
    // Status reads in a row that the transceiver left unanswered while the crossband repeater ran;
    // at the limit the repeater stops.
    int UnansweredReads = 0;
    static constexpr int kUnansweredReadsLimit = 8;

    // ---- Controls (element 0 VFO1, element 1 VFO2) ----------------------------------------------
    std::array<QPushButton *, 2> RPT1{}, Rptoff1{}, RPTMinusbut1{}, RPTPlusbut1{}, Toneoff1{};
    QPushButton *REV = nullptr, *NORpic = nullptr;
    QPushButton *TCKN = nullptr, *TCKR = nullptr, *TCKoff = nullptr;
    QLabel *RptPic2 = nullptr, *Plus2 = nullptr, *Minus2 = nullptr;  // VFO2's virtual offset
    QLabel *sat_pic1 = nullptr, *rxtx = nullptr;                     // satellite and crossband pictures

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The minus (up false) or plus (up true) shift button of VFO1 (index 0) or VFO2 (index 1).
    void stepShift(int index, bool up);
    // Writes a set-mode frame of a known mode byte as one five-byte write while the port is open.
    void sendModeFrame(int modeByte, cat::Vfo target);
    // The crossband repeater's two listening positions (exchanged or home).
    void crossPosition(bool exchanged);
    // Holds the position while a signal is received: a status read, and while the radio is busy
    // one read after another, a short pause between them.
    void crossHold(QObject *cycle);
    void crossHoldPass(QObject *cycle);
    // A status read (crossRead) or the status reads of a wait (crossWait) of the cycle `cycle`;
    // `next` runs once it is in, while that cycle goes on and the transceiver answers.
    void crossRead(QObject *cycle, std::function<void()> next);
    void crossWait(QObject *cycle, double seconds, std::function<void()> next);
    // Ends the cycle under way: a read, wait or pause of it still on its way does nothing more, and
    // the TX lamp its hold lit goes out.
    void crossCycleEnd();
    // Notes whether the last status read was answered; stops the repeater (true) at the limit.
    bool crossReadUnanswered();
    bool crossLinkUp() const;

    Station &m_station;
    Radio &m_radio;
    VfoDisplays &m_displays;
    const TransmitControls m_controls;
    TransmitSupport &m_support;
    bool m_vfo1ShiftOn = false;
    QString m_vfo1Offset;
    bool m_reverseOn = false;
    bool m_arsOn = false;
    bool m_vfo1Plus = false, m_vfo1Minus = false;
    bool m_vfo2OffsetOn = false;
    QString m_vfo2Offset;
    bool m_vfo2Plus = false, m_vfo2Minus = false;
    Tracking m_tracking = Tracking::Off;
    // The crossband cycle under way, the context of its reads, waits and pauses: ending the cycle
    // deletes it, and nothing of the cycle goes on.
    QPointer<QObject> m_crossCycle;
    bool m_crossHoldLamp = false;  // the cycle's hold has the TX lamp on
};

}  // namespace pelorin
