// The accessories a remote station can work on this station: the CW keyer, the tone encoder, the
// tuner, the transverter dialog and the rotor. Each window registers what a remote command does to it
// under the command's token when the window exists; a command whose window is not there yet reaches
// the note below ("<token> not available yet") and does nothing else.
//
// A remote command never opens a modal box on the server: a registered action reports what it could
// not do through its result, never through a message box.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <string_view>

namespace pelorin::remote {

struct Accessory {
    // Carries out the command with the value that came with its token (the key name for "RCW_C:" and
    // "RCW_JC:", the whole number for the rotor tokens). False when it did nothing worth an event
    // line (the rotor window hidden, say).
    std::function<bool(const QByteArray &value)> run;
    // For a token of an on/off pair ("TUNERON:", "TRANSON:"): the accessory's state; empty means off.
    std::function<bool()> isOn;
};

void registerAccessory(std::string_view token, Accessory accessory);
void unregisterAccessory(std::string_view token);
bool hasAccessory(std::string_view token);

// Runs the accessory of a token; false when none is registered, with a note the first time. The
// voice link's box of the server window asks for "VOIP:".
bool runAccessory(std::string_view token, const QByteArray &value);
// The state an on/off pair's accessory reports; off when it reports none.
bool accessoryOn(std::string_view token);

// Where "<token> not available yet" goes (the debug log by default; the server window lists it).
// An empty function restores the debug log.
void setAccessoryNote(std::function<void(const QString &)> note);

// The key a "RCW_C:" / "RCW_JC:" field names: the field without its blanks, and in Japanese every
// sign but a digit, "<" and ">" prefixed with "JAP_". Empty for a word space ("SP") and for an empty
// field. Like every text of the protocol the field is Latin-1, one byte per character ("\xC4" is "Ä").
QByteArray cwKeyName(const QByteArray &field, bool japanese);

}  // namespace pelorin::remote
