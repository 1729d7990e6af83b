// Hooks satellite tracking and the rotors to the main window: the EasyComm rotor's port becomes the
// main window's rotor port, and the Doppler tracker works on its radio, lamps and displays while the
// main window lives.
#pragma once

namespace pelorin {

class Root;

// Makes the main window's rotor port and attaches the tracker; both are let go with the main window.
void installSatelliteLink(Root &root);

}  // namespace pelorin
