/*
 * Applies a stored repeater offset code to VFO1's lamps and, over CAT, to the transceiver.
 * isOffsetCode and repSW use the same table lookup, so they accept the same offset codes.
 */
#include "memory/RepeaterCodes.h"

#include "core/Radio.h"
#include "platform/CommPort.h"
#include "transmit/ShiftVocabulary.h"
#include "transmit/TransmitPart.h"

namespace pelorin::memory {

namespace {

// The offset step of an offset code ("+1.6" the step "1.6mhz"); nullptr for any other text.
const rpt::OffsetStep *stepOfCode(const QString &code)
{
    // The length is tested first, so an empty text is never indexed.
    if (code.size() != 4 || (code[0] != QLatin1Char('+') && code[0] != QLatin1Char('-')))
        return nullptr;
    return rpt::stepOf(code.mid(1) + QStringLiteral("mhz"));
}

}  // namespace

bool isOffsetCode(const QString &code) { return stepOfCode(code) != nullptr; }

bool isSimplexCode(const QString &code) { return code == QStringLiteral("-0.0") || code == QStringLiteral("+0.0"); }

void repSW(Radio &radio, TransmitPart &transmit, const QString &code)
{
    // Simplex codes leave here through the OFF button, so a zero offset never reaches the lamp and
    // frame writes below.
    if (isSimplexCode(code)) {
        transmit.RPToff1_Click(0);
        return;
    }
    const rpt::OffsetStep *step = stepOfCode(code);
    if (!step)
        return;
    const bool plus = code[0] == QLatin1Char('+');
    transmit.setVfo1Offset(QLatin1String(step->caption));
    transmit.setVfo1Plus(plus);
    transmit.setVfo1Minus(!plus);
    // With the port closed, the caption and lamps above have still changed.
    if (!radio.port()->portOpen())
        return;
    radio.setRepeaterShift(plus ? cat::Shift::Plus : cat::Shift::Minus, Radio::WritePath::Whole);
    radio.setRepeaterOffset(step->hz, Radio::WritePath::Whole);
}

}  // namespace pelorin::memory
