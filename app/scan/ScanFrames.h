// What the memory scanner, the VFO scanner and the priority watch share: the delay texts of their
// delay boxes with their tick counts, the tick wait, the three-letter mode selection, and the frames
// a scanned memory sends (the tuning frame through the one frequency packer, the repeater shift and
// offset, the DCS code and the CTCSS tones).
#pragma once

#include "core/CatCommands.h"
#include "core/CatFrame.h"
#include "core/Radio.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class QObject;

namespace pelorin {

class ModePart;
class TransmitPart;
class VfoDisplays;

namespace scan {

// ---- Delays ------------------------------------------------------------------------------------------

struct ScanDelay {
    const char *text;  // what a delay box offers
    int ticks;         // five to the second of the text
};

struct ScanDelayTable {
    static const std::array<ScanDelay, 16> &rows();
    // The tick count of a delay text, compared exactly (case and blanks count); nothing for any
    // other text.
    static std::optional<int> ticks(const QString &text);
    // The 16 texts in table order, as the delay boxes list them.
    static QStringList texts();
};

// One tick of a delay: a fifth of a second.
inline constexpr int kTickMs = 200;
// The short pause between two frames of a sequence (about 1/44 s).
inline constexpr int kShortWaitMs = 23;

// A step that finds an exchange waiting for its reply (the reply wait runs no handlers, so this is a
// guard only) waits this long and looks again, so that no frame goes out in the middle of an exchange.
inline constexpr int kExchangeRetryMs = 2;

// The next step of a run: `then` runs after `ms` on a single-shot timer of the clock in place, if
// `due()` still holds by then (a run that ended or started afresh drops the steps of its old self);
// while the radio that `radio()` names waits in an exchange, it looks again every kExchangeRetryMs.
// Nothing runs once `context` is gone. The memory scanner, the VFO scanner and the priority watch
// schedule every step of their runs through it.
void runStep(QObject *context, int ms, std::function<bool()> due, std::function<const Radio *()> radio,
             std::function<void()> then);

// Frames as one guarded step of the radio's link (the transmit status is read first, the frames go
// out only when the radio is free): `then` once they went out, `held` when the read stopped them.
// Nothing runs once `due()` no longer holds (the run ended or started afresh) or `context` is gone.
void sendGuarded(Radio &radio, QObject *context, FrameCollection::Frames frames, std::function<bool()> due,
                 std::function<void()> held, std::function<void()> then);
// What window handlers write in `send` (a mode button, the shift, the tones), collected by the radio
// and sent as sendGuarded() sends; `then` at once when they wrote nothing, and nothing at all when a
// handler ended the run (`due()` no longer holds).
void sendHandlersGuarded(Radio &radio, QObject *context, const std::function<void()> &send, std::function<bool()> due,
                         std::function<void()> held, std::function<void()> then);

// Runs `then` once `ticks` ticks have passed, on a single-shot timer of the clock in place; nothing
// runs once `context` is gone. No events are pumped and nothing sleeps meanwhile.
void WaitTicks(QObject *context, int ticks, std::function<void()> then);

// ---- Mode selection ------------------------------------------------------------------------------------

enum class ScanMode { None, Lsb, Usb, Cw, CwReverse, CwNarrow, CwReverseNarrow, Am, AmNarrow, Fm, FmNarrow };

// The VFO1 mode a scanned memory's three mode columns name ("FM ", "LSB", "cw-"), in upper or lower
// case, exactly three characters. "PR " is FM, "RTT" USB; "AMT" and "PAC" are USB from 10 MHz up
// and LSB below, by the VFO1 frequency `vfo1Hz` (unknown counts as below). Anything else: None.
ScanMode modeOfText(const QString &modeText, std::optional<qint64> vfo1Hz);

// Presses the VFO1 mode button of `modes` for a mode; nothing for None (false).
bool pressMode(ModePart &modes, ScanMode mode);

// Presses the VFO1 mode button of `modes` for the three mode columns (modeOfText with where VFO1
// is). False when the text names no mode; the mode then stays as it is.
bool modeswitch(ModePart &modes, const Radio &radio, const VfoDisplays &displays, const QString &modeText);

// ---- Frames --------------------------------------------------------------------------------------------

// The frequency in Hz of a stored frequency text ("145.500.000", "7.050.000", "153.000" in kilohertz
// below 1 MHz) when the transceiver can be tuned there; nothing for a text that is no frequency (a
// placeholder, a malformed row) or lies outside Radio::kLowestHz .. Radio::kHighestHz. A row or a
// range edge without one is unusable: a run sends nothing for it.
std::optional<qint64> tunableHz(const QString &frequency);

// Tunes a VFO to a stored frequency text through the radio's frequency writer. A text without
// tunableHz sends nothing. True when the frame went out.
bool tune(Radio &radio, const QString &frequency, cat::Vfo vfo = cat::Vfo::Main);
// The frame tune() writes for a stored frequency text, for a guarded step; nothing for a text
// without tunableHz.
std::optional<CatFrame> tuneFrameOf(const QString &frequency, cat::Vfo vfo = cat::Vfo::Main);

// A memory's repeater offset code ("-0.6", "+7.6", one of twelve): with the CAT port open, the shift
// frame and then the offset frame, each as one five-byte write; VFO1's offset caption and direction
// lamps on `transmit` change only when both went out. Any other text sends nothing. True when sent.
bool sendOffsetCode(Radio &radio, TransmitPart &transmit, const QString &code);

// A memory's tone or code field: the empty text counts as none ("0").
QString toneField(const QString &field);

}  // namespace scan
}  // namespace pelorin
