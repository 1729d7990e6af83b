// What the settings dialogs need of the main window beyond the station: the controls of its own that
// they set (the display colour, the kHz step label, the CAT port's name), the values it keeps for
// them (the tune cycle's carrier mode and pacing, the rotor port's name) and the few main-window
// handlers that the CAT port choice runs (CAT off, the end of a transmission, the PTT line).
//
// The main window implements it and installs it when it is made; a dialog reaches it through
// theSettingsLink().
#pragma once

#include <QString>

namespace pelorin {

class SettingsLink {
public:
    virtual ~SettingsLink() = default;

    // ---- Controls of the main window ---------------------------------------------------------------
    // Paints the display controls with a colour text such as "&HFFC0C0" (see ColorSwatches.h).
    virtual void setDisplayColour(const QString &hexColour) = 0;
    // The kHz step label: its caption, and showing it.
    virtual void setStepCaption(const QString &caption) = 0;
    virtual void showStepCaption() = 0;
    // The name of the CAT port ("COM3") where the main window shows it.
    virtual void showCatPortName(const QString &name) = 0;
    // The UTC offset in force, whole hours as text ("-9", "0", "12"), where the clock reads it.
    virtual void setUtcOffset(const QString &hours) = 0;
    // The tooltip language was chosen (and stored): tooltips shown now change to it.
    virtual void tooltipLanguageChosen() = 0;

    // ---- Values the main window keeps --------------------------------------------------------------
    // The tune cycle's carrier mode ("FM", "AM", "SCW"; empty while none is stored) and its pacing.
    virtual QString tuneCarrierMode() const = 0;
    virtual void setTuneCarrierMode(const QString &mode) = 0;
    virtual void setTunePacingMs(int ms) = 0;
    // The rotor port last chosen, "1".."8".
    virtual void setRotorPortName(const QString &digit) = 0;
    // One Touch Tune: the "TUNER ON" button shown in the place of the crossband speed slider.
    virtual void setOneTouchTune(bool on) = 0;
    // No Touch Tune: the tuner watch (Timer6) running.
    virtual void setTunerWatch(bool on) = 0;
    // The transmitter is keyed by a handshake line of the CAT port (PTT line "RTS" or "DTR"), the
    // lines the tuner interface drives.
    virtual bool pttOnHandshakeLine() const = 0;

    // ---- The CAT link --------------------------------------------------------------------------------
    // CAT ON was pressed and the link is up.
    virtual bool catLinkUp() const = 0;
    // Releases a transmitter this program keyed and clears the transmit state.
    virtual void endTransmission() = 0;
    // CAT OFF with the port closed: the satellite and crossband switches off, the link shown down.
    virtual void closeCat() = 0;
    // CAT ON as the main window's button does it (the port opened at its settings, the button shown
    // on, or a message why not).
    virtual void openCat() = 0;
    // Sets the PTT line ("CAT", "RTS", "DTR"); a transmitter keyed the old way is switched off first.
    virtual void setPttLine(const QString &line) = 0;
    // The program's orderly exit: PTT released, CAT OFF, the ports closed, the program ended.
    virtual void exitProgram() = 0;

protected:
    SettingsLink() = default;
};

// The installed link: the main window's, once one has been made (nullptr before).
SettingsLink *settingsLink();
void setSettingsLink(SettingsLink *link);
// The link; only once one is installed.
SettingsLink &theSettingsLink();

}  // namespace pelorin
