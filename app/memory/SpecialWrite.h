// The special memory write buttons ("S1-write" .. "S4-write"): the radio's current VFO1 state stored as
// a new row of special memory bank 1 to 4.
//
// Every press shows the bank's view; the row is written by the second press of the write arm that
// all write buttons share (the main window's write arm). The row holds VFO1's state:
// the radio's frequency, the transverter frequency, the mode, the repeater offset, the DCS code and the CTCSS
// tones, and the rotor's position when the rotor program has just reported it. Nothing goes to the
// transceiver; CAT may be on or off. The bank's list shows the row after a wait of 63 short waits.
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QPushButton;

namespace pelorin {
class StorePart;
namespace memory {

// Stores the current state into special memory bank `bank` (1 to 4) through the two-press write arm
// of `store`, the main window's write buttons.
// Does nothing while the crossband repeater runs; while the radio's VFO1 frequency is not known it
// stores nothing and says so. The arming press shows `button` (the bank's write button) pressed.
void WriteSpecialBank(StorePart &store, int bank, QPushButton *button = nullptr);

// A write waits to show its bank's list again; presses of the S-write buttons are ignored meanwhile.
bool specialWriteRunning(const StorePart &store);

// The rotor's position as the rotor program reports it when asked at the moment of the write: the
// texts stored as az and el. Nothing when the rotor window is not connected and shown, or when the
// program gave no answer to this request (an older reading is never stored).
struct RotorReading {
    QString azimuth;
    QString elevation;
};
// The rotor is asked and answers later: `answer` gets the reading, or nothing, once.
using RotorAnswer = std::function<void(std::optional<RotorReading>)>;
using RotorAsker = std::function<void(RotorAnswer answer)>;
// Replaces the asker (by default the ARS rotor); an empty one reports nothing.
void setRotorAsker(RotorAsker asker);
// A reader that answers at once (tests).
using RotorReader = std::function<std::optional<RotorReading>()>;
void setRotorReader(RotorReader reader);

// The special memory view of bank `bank`, as its view button shows it; stores "memS<n>" under
// "operation"/"start".
void showSpecialBankWriteView(StorePart &store, int bank);

}  // namespace memory
}  // namespace pelorin
