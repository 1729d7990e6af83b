// What a window other than the main window may use of the station: the radio, the state the main
// window keeps beside it (what the program is busy with, the tone lamps), and the few services of
// the main window itself. The main window is the station while it lives; a window gets it when it is
// made (its constructor takes a Station&) and never reaches the main window's controls.
//
// A window that needs more of the main window than this says so with a signal that the main window
// connects, or with a narrow interface of its own folder that the main window implements.
#pragma once

#include <QString>

class QWidget;

namespace pelorin {

class Activity;
class CommPort;
class Radio;
namespace tones {
class ToneLamps;
}

class Station {
public:
    virtual ~Station() = default;

    virtual Radio &radio() = 0;
    // What the program is busy with (the activity lamps), the VOICE switch among it.
    virtual Activity &activity() = 0;
    // The tone row's lamps, tones and codes of both VFOs.
    virtual tones::ToneLamps &toneLamps() = 0;
    // The EasyComm rotor port.
    virtual CommPort &rotorPort() = 0;
    // Speaks a hint while VOICE is on.
    virtual void speakHint(const QString &text) = 0;
    // The main window: windows are placed beside it, and messages take it as their parent.
    virtual QWidget *mainWidget() = 0;

protected:
    Station() = default;
};

// The station of the running program: the main window while one is made (nullptr before and after).
Station *station();
void setStation(Station *station);
// The station; only while one is there.
Station &theStation();

}  // namespace pelorin
