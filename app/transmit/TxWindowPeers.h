// What the TX window hands to parts of the program that are built elsewhere: the local rotor (its
// azimuth and elevation bars while no remote station is worked) and this station's tone encoder
// (its "1750Hz TONE" and "DUAL TONE" buttons with "client" chosen). Until a part installs itself
// the defaults do nothing. A remote panel needs none of them: its bars and buttons send the remote
// commands.
#pragma once

namespace pelorin::txwin {

// The rotor the TX window's bars turn on this station.
class LocalRotor {
public:
    virtual ~LocalRotor() = default;
    // The user moved a bar (the end of a drag, a click, a key): degrees 0..450 and 0..180.
    virtual void turnAzimuth(int degrees) { (void)degrees; }
    virtual void turnElevation(int degrees) { (void)degrees; }
};

// This station's tone encoder.
class LocalTones {
public:
    virtual ~LocalTones() = default;
    // The 1750 Hz burst, or the dual tone, keying PTT around it as the encoder is set to.
    virtual void play1750() { }
    virtual void playDualTone() { }
};

// The ones in use: the installed one, or a default that does nothing. Installing nullptr brings the
// default back; the installer keeps ownership and removes itself before it goes.
LocalRotor &localRotor();
void setLocalRotor(LocalRotor *rotor);
LocalTones &localTones();
void setLocalTones(LocalTones *tones);

}  // namespace pelorin::txwin
