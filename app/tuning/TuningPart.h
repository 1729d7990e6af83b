// The main window's step buttons: MHz, kHz and Hz down and up for both VFOs with auto-repeat, the
// VFO copy and exchange buttons, and the spoken read-out of the frequency displays.
//
// A step reads where both VFOs are (vfoHz: the radio's VFOs, VFO2 outside satellite mode the
// program's own), moves the VFO (and, in satellite mode with tracking, the other one) in Hz and
// tunes the radio; the displays follow the radio's frequency. While
// fast tune is on (the FAST TUNE lamp), holding a step button repeats the step until it is
// released. While this copy is the connected remote panel of another station a click only sends
// its command there.
#pragma once

#include "core/CatCommands.h"
#include "core/Radio.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QEvent;
class QLabel;
class QPushButton;
class QWidget;

namespace pelorin {

class Station;
class TuningLink;
class VfoDisplays;

class TuningPart : public QObject {
    Q_OBJECT
public:
    // The main window's controls the part uses beside its own.
    struct WindowControls {
        QLabel *display1 = nullptr, *display2 = nullptr;   // the frequency displays, read aloud on a click
        QLabel *fastTuneLamp = nullptr;                    // FAST TUNE
        QLabel *stepLamp = nullptr;                        // the kHz step label, shown by a kHz step
        QLabel *vfoLamp = nullptr, *memoryLamp = nullptr;  // VFO and MEM: which view the displays show
    };

    // Builds the step and copy buttons in `area`, a child of the station's main window.
    TuningPart(Station &station, VfoDisplays &displays, TuningLink &link, const WindowControls &controls,
               QWidget *area);

    // ---- Hz and kHz steps (index 0 VFO1, 1 VFO2) -----------------------------------------------------
    void HZVFO1down_Click(int index);
    void HZVFO1up_Click(int index);
    void KHZvfo1down_Click(int index);
    void KHZvfo1up_Click(int index);
    // Press: with the CAT port open, no crossband repeater and fast tune on, repeats the button's
    // click until a release; returns when the repetition has ended.
    void HZVFO1down_MouseDown(int index);
    void HZVFO1up_MouseDown(int index);
    void KHZvfo1down_MouseDown(int index);
    void KHZvfo1up_MouseDown(int index);
    // Release: ends a repetition and runs the repeater shift check.
    void HZVFO1down_MouseUp(int index);
    void HZVFO1up_MouseUp(int index);
    void KHZvfo1down_MouseUp(int index);
    void KHZvfo1up_MouseUp(int index);

    // ---- MHz steps (index 0 VFO1, 1 VFO2) ----------------------------------------------------------
    void MHZvfo1down_Click(int index);
    void MHZvfo1up_Click(int index);
    void MHZvfo1down_MouseDown(int index);
    void MHZvfo1up_MouseDown(int index);
    void MHZvfo1down_MouseUp(int index);
    void MHZvfo1up_MouseUp(int index);

    // ---- VFO copy and exchange (the index is not used) --------------------------------------------
    void AB_Click(int index = 0);   // A > B: VFO1 to VFO2
    void BA_Click(int index = 0);   // A < B: VFO2 to VFO1
    void AoB_Click(int index = 0);  // A <> B: exchange
    void AB_MouseUp(int index = 0);
    void BA_MouseUp(int index = 0);
    void AoB_MouseUp(int index = 0);

    // ---- Spoken display: a click on a frequency display reads it aloud while VOICE is on ----------
    void DISPLAY1_Click();
    void DISPLAY2_Click();

    // ---- State -----------------------------------------------------------------------------------------
    // True while a held step button repeats; a release clears it and so ends the repetition.
    bool RepeatHeld = false;
    // The repetitions of the current (or last) Hz/kHz auto-repeat; above 50 the Hz step and the
    // time-based kHz step grow tenfold. Only a press that starts an auto-repeat sets it back to 0.
    std::int32_t RepeatCount = 0;
    // The digit groups of the frequency each VFO was at when the last step read it (MHz "0" below
    // 1 MHz); the MHz step leaves its new MHz value in its group. Empty until a step read the VFO.
    QString Vfo1MhzGroup, Vfo1KhzGroup, Vfo1HzGroup;
    QString Vfo2MhzGroup, Vfo2KhzGroup, Vfo2HzGroup;

    // ---- Controls (element 0 VFO1, element 1 VFO2) ----------------------------------------------
    std::array<QPushButton *, 2> MHZvfo1down{}, MHZvfo1up{}, KHZvfo1down{}, KHZvfo1up{}, HZVFO1down{}, HZVFO1up{};
    QPushButton *AB = nullptr, *BA = nullptr, *AoB = nullptr;

    // Sends a command to the remote station through the remote-control client while the
    // SendRemoteCommand rule holds. True when it went out; a failed send leaves the caller to act
    // locally.
    bool sendRemote(const QString &command);

    // Fast tune is on (the FAST TUNE lamp FASTTUNE1): held step buttons repeat.
    bool fastTune() const { return m_fastTune; }
    void setFastTune(bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Step { Hz, Khz, Mhz };
    // One click of a step button: sign -1 down, +1 up.
    void stepClick(Step step, int sign, int index);
    // The local part of a step, after the remote test.
    void stepLocal(Step step, int sign, int index);
    // The press of a step button; `repeat` runs one repetition of the button.
    void stepPress(Step step, const std::function<void()> &repeat);
    void stepRelease();

    void HZVFO1downRepeat(int index);
    void HZVFO1upRepeat(int index);
    void KHZvfo1downRepeat(int index);
    void KHZvfo1upRepeat(int index);
    void MHZvfo1downRepeat(int index);
    void MHZvfo1upRepeat(int index);
    // Repeats `click` until the release: events pumped first, `waits` short waits after each click.
    void repeatLoop(bool countRepetitions, int waits, const std::function<void()> &click);

    // Where window VFO 0 or 1 is, in Hz, with its digit groups set from it; nothing while unknown.
    std::optional<qint64> readVfo(int vfo);
    qint64 khzStep();
    // A set-mode frame of a known mode byte for the radio VFO; an unknown byte (-1) sends nothing.
    void sendModeFrame(int modeByte, cat::Vfo target);

    // Shared by the copy and exchange handlers.
    bool copyOpening(const QString &token, const QString &hint);
    void copyClosing();
    void waits(int n);
    // The label rule: the mode byte a VFO's mode labels show, or `previous` when none shows.
    int labelMode(int vfo, int previous) const;

    void showVfoView();
    void restartPoll();
    void speakDisplay(int display, const QString &prefix);

    Station &m_station;
    Radio &m_radio;
    VfoDisplays &m_displays;
    TuningLink &m_link;
    const WindowControls m_controls;
    // The poll's hold during a step or a copy.
    PollHold m_actionHold;
    // The button whose press started the running repetition; a repetition it started ends as
    // soon as it is no longer down.
    QPointer<QPushButton> m_heldButton;
    // Presses of the step buttons so far; a deferred start belongs to the latest one only.
    quint64 m_pressCount = 0;
    bool m_fastTune = false;
};

}  // namespace pelorin
