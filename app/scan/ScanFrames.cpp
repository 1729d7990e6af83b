/*
 * Supplies the building blocks of a scan run: delay texts turned into ticks, timed steps that wait
 * for the radio, frames sent under a guard, and mode, frequency and offset texts turned into
 * button presses or frames. A run passes in its callbacks: due says whether the step still belongs
 * to it, then carries on, and held takes over when the guard did not let the frames out. Nothing
 * about a run is stored here, so due is asked again after each wait or call that could have ended
 * it.
 */
#include "scan/ScanFrames.h"

#include "core/Radio.h"
#include "memory/RepeaterCodes.h"
#include "memory/RowParse.h"
#include "modes/ModePart.h"
#include "platform/Pump.h"
#include "transmit/ShiftVocabulary.h"
#include "transmit/TransmitPart.h"
#include "windows/VfoDisplays.h"

namespace pelorin::scan {

const std::array<ScanDelay, 16> &ScanDelayTable::rows()
{
    // Five ticks make a second, so "1 minute" is 60 x 5 = 300 and "5 minutes" is 1500. A new row
    // has to keep this ratio.
    static const std::array<ScanDelay, 16> table{{
        {"1 second", 5},
        {"2 seconds", 10},
        {"3 seconds", 15},
        {"4 seconds", 20},
        {"5 seconds", 25},
        {"6 seconds", 30},
        {"7 seconds", 35},
        {"8 seconds", 40},
        {"9 seconds", 45},
        {"10 seconds", 50},
        {"20 seconds", 100},
        {"1 minute", 300},
        {"2 minutes", 600},
        {"3 minutes", 900},
        {"4 minutes", 1200},
        {"5 minutes", 1500},
    }};
    return table;
}

// The text must match a row exactly; anything else, such as "1 sec", gives no value, and the
// caller has to choose what to do then.
std::optional<int> ScanDelayTable::ticks(const QString &text)
{
    for (const ScanDelay &d : rows())
        if (text == QLatin1String(d.text))
            return d.ticks;
    return std::nullopt;
}

QStringList ScanDelayTable::texts()
{
    QStringList out;
    for (const ScanDelay &d : rows())
        out << QLatin1String(d.text);
    return out;
}

// When the time is up, a step that is no longer due is dropped silently. While the radio is in an
// exchange the whole step is queued again with the retry interval, so due is checked anew each
// time. The radio is asked for at that moment, not kept from the start; if there is none, the step
// runs without waiting.
void runStep(QObject *context, int ms, std::function<bool()> due, std::function<const Radio *()> radio,
             std::function<void()> then)
{
    runAfter(context, ms, [context, due = std::move(due), radio = std::move(radio), then = std::move(then)]() mutable {
        if (!due())
            return;
        if (const Radio *r = radio(); r && r->exchangeActive()) {
            runStep(context, kExchangeRetryMs, std::move(due), std::move(radio), std::move(then));
            return;
        }
        then();
    });
}

void sendGuarded(Radio &radio, QObject *context, FrameCollection::Frames frames, std::function<bool()> due,
                 std::function<void()> held, std::function<void()> then)
{
    radio.guardedStep(context, std::move(frames),
                      [due = std::move(due), held = std::move(held), then = std::move(then)](bool sent) {
                          // The read's signals may have ended the run or started it afresh.
                          if (!due())
                              return;
                          sent ? then() : held();
                      });
}

void sendHandlersGuarded(Radio &radio, QObject *context, const std::function<void()> &send, std::function<bool()> due,
                         std::function<void()> held, std::function<void()> then)
{
    // The collection must exist before the handlers run, so that their writes are gathered and can
    // go out behind the guard as one group.
    FrameCollection collection = radio.collectFrames();
    send();
    FrameCollection::Frames frames = collection.take();
    // A handler may have ended the run or started it afresh: nothing of it goes out then.
    if (!due())
        return;
    // Handlers that wrote nothing leave nothing to guard, so the run goes on at once, within this
    // call.
    if (frames.empty()) {
        then();
        return;
    }
    sendGuarded(radio, context, std::move(frames), std::move(due), std::move(held), std::move(then));
}

void WaitTicks(QObject *context, int ticks, std::function<void()> then)
{
    // Zero or negative ticks become a wait of 0 ms, still by way of runAfter.
    runAfter(context, ticks > 0 ? ticks * kTickMs : 0, std::move(then));
}

// Codes are three characters long and compared exactly, with the trailing space: "am " and "AM "
// match, "am" and "Am " do not.
ScanMode modeOfText(const QString &modeText, std::optional<qint64> vfo1Hz)
{
    struct Row {
        const char *lower, *upper;
        ScanMode mode;
    };
    static const Row rows[] = {
        {"am ", "AM ", ScanMode::Am},
        {"amn", "AMN", ScanMode::AmNarrow},
        {"fm ", "FM ", ScanMode::Fm},
        {"fmn", "FMN", ScanMode::FmNarrow},
        {"cw ", "CW ", ScanMode::Cw},
        {"cwr", "CWR", ScanMode::CwReverse},
        {"cw-", "CW-", ScanMode::CwReverseNarrow},
        {"cwn", "CWN", ScanMode::CwNarrow},
        {"pr ", "PR ", ScanMode::Fm},
        {"lsb", "LSB", ScanMode::Lsb},
        {"usb", "USB", ScanMode::Usb},
        {"rtt", "RTT", ScanMode::Usb},
    };
    for (const Row &r : rows)
        if (modeText == QLatin1String(r.lower) || modeText == QLatin1String(r.upper))
            return r.mode;
    for (const char *byFrequency : {"amt", "AMT", "pac", "PAC"})
        if (modeText == QLatin1String(byFrequency))
            return vfo1Hz && *vfo1Hz >= 10'000'000 ? ScanMode::Usb : ScanMode::Lsb;
    return ScanMode::None;
}

bool modeswitch(ModePart &m, const Radio &radio, const VfoDisplays &displays, const QString &modeText)
{
    return pressMode(m, modeOfText(modeText, vfoHz(radio, displays, 0)));
}

// Presses the mode button's own handler, so the frames it writes can be gathered by
// sendHandlersGuarded. True means that a handler was called, not that the radio took the mode.
bool pressMode(ModePart &m, ScanMode mode)
{
    switch (mode) {
    case ScanMode::None:
        return false;
    case ScanMode::Lsb:
        m.LSB1_Click(0);
        break;
    case ScanMode::Usb:
        m.USB1_Click(0);
        break;
    case ScanMode::Cw:
        m.cw1_Click(0);
        break;
    case ScanMode::CwReverse:
        m.CWr1_Click(0);
        break;
    case ScanMode::CwNarrow:
        m.cwn1_Click(0);
        break;
    case ScanMode::CwReverseNarrow:
        m.cwnr1_Click(0);
        break;
    case ScanMode::Am:
        m.AM1_Click(0);
        break;
    case ScanMode::AmNarrow:
        m.amnar1_Click(0);
        break;
    case ScanMode::Fm:
        m.FM1_Click(0);
        break;
    case ScanMode::FmNarrow:
        m.fmnar1_Click(0);
        break;
    }
    return true;
}

// The frame is built only to learn whether the frequency can be tuned, and then dropped. The test
// uses the main VFO even when the caller tunes another one.
std::optional<qint64> tunableHz(const QString &frequency)
{
    const std::optional<qint64> hz = memory::rowFrequencyHz(frequency);
    if (!hz || !Radio::tuneFrame(cat::Vfo::Main, *hz))
        return std::nullopt;
    return hz;
}

bool tune(Radio &radio, const QString &frequency, cat::Vfo vfo)
{
    if (!tunableHz(frequency))
        return false;
    return radio.writeFrequency(frequency, vfo, cat::FreqTextKind::Display);
}

// Makes the same check as tune but hands the frame back unsent, so that the caller can put it into
// a guarded group.
std::optional<CatFrame> tuneFrameOf(const QString &frequency, cat::Vfo vfo)
{
    if (!tunableHz(frequency))
        return std::nullopt;
    const auto packed = cat::packFrequency(frequency, vfo, cat::FreqTextKind::Display);
    return packed ? Radio::tuneFrame(vfo, packed->hz) : std::nullopt;
}

bool sendOffsetCode(Radio &radio, TransmitPart &transmit, const QString &code)
{
    if (!memory::isOffsetCode(code) || !radio.port()->portOpen())
        return false;
    // The sign is cut off for the lookup: "+0.6" gives "0.6mhz" for the step and plus for the
    // direction.
    const rpt::OffsetStep *step = rpt::stepOf(code.mid(1) + QStringLiteral("mhz"));
    const bool plus = code[0] == QLatin1Char('+');
    // The shift goes first, and if it fails the offset is not sent. The displays below change only
    // after both writes succeeded, so they do not show a shift that was refused.
    if (!radio.setRepeaterShift(plus ? cat::Shift::Plus : cat::Shift::Minus, Radio::WritePath::Whole) ||
        !radio.setRepeaterOffset(step->hz, Radio::WritePath::Whole))
        return false;
    transmit.setVfo1Offset(QLatin1String(step->caption));
    transmit.setVfo1Plus(plus);
    transmit.setVfo1Minus(!plus);
    return true;
}

QString toneField(const QString &field) { return field.isEmpty() ? QStringLiteral("0") : field; }

}  // namespace pelorin::scan
