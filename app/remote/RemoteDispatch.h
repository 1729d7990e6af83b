// Carries out the commands of remote stations on this station: the frequency, transmit and satellite
// commands through the radio, the main window's commands (modes, tuning, panel lamps, VFO copies,
// repeater shift) through a hook that the server window registers, and the accessories' commands
// (keyer, tones, tuner, transverter, rotor) through the accessory table (Accessories.h). Nothing
// here opens a message box; a command the station cannot carry out now is dropped.
#pragma once

#include "remote/RemoteProtocol.h"

#include <QString>

#include <functional>
#include <map>
#include <string>

namespace pelorin {
class Radio;
}

namespace pelorin::remote {

class RemoteDispatch {
public:
    explicit RemoteDispatch(Radio *radio);

    // What running one command did.
    struct Outcome {
        bool ran = false;       // the command acted
        bool keyed = false;     // it keyed the transmitter
        bool released = false;  // it released the transmitter
        QString event;          // the event text of the log line (begins with a blank), or empty
        QString head;           // what comes between the event text and the time (a command's value)
        QString tail;           // what follows the date in the log line
        bool stamped = true;    // the line carries the time and the date
    };

    // A command carried out by the window (modes, tuning, keypad, panel lamps, ...), with the value
    // that came with its token. Replaces the radio's own handling for the frequency, transmit and
    // satellite tokens too.
    using Hook = std::function<void(const QByteArray &value)>;
    void setHook(std::string_view token, Hook hook);

    // A state for a pair of on/off tokens ("SATON:"/"SATOFF:", "TRANSON:"/"TRANSOFF:",
    // "TUNERON:"/"TUNEROFF:"): a token of the pair acts only when the state differs from it. By default
    // the radio's satellite mode and the state the accessories report; a later call for the same pair
    // replaces the earlier one.
    void setState(std::string_view onToken, std::string_view offToken, std::function<bool()> isOn);

    // The displays of the event lines ("VFO1: " + the display); by default from the radio.
    std::function<QString(int vfo)> displayText;

    Outcome run(const Command &command);

    // The frequency a "VFO1:"/"VFO2:" value names, as display text with dots ("145.500.000"), or
    // empty when it is no frequency or lies outside 100 kHz .. 512 MHz.
    static QString frequencyText(const QByteArray &value);

private:
    Outcome runPanel(const Command &command, bool hooked);
    Outcome runFrequency(int vfo, const QByteArray &value);
    // The line of a key field that keyed nothing: not a key of its table, or the keyer refused it.
    Outcome cwRefused(const Command &command);
    Outcome keyTransmitter();
    Outcome releaseTransmitter();
    Outcome satellite(bool on);
    QString display(int vfo) const;

    Radio *m_radio;
    std::map<std::string, Hook, std::less<>> m_hooks;
    struct Pair {
        std::string on, off;
        std::function<bool()> isOn;
    };
    std::vector<Pair> m_states;
};

}  // namespace pelorin::remote
