// The repeater vocabulary shared by every part that sets a repeater shift: the six standard offsets
// and their step order, the twelve signed offset texts of the
// automatic repeater shift, and the frequency texts of the displays read as whole hertz.
#pragma once

#include "core/CatFrame.h"

#include <QString>

#include <array>
#include <optional>

namespace pelorin::rpt {

// One of the six standard offsets: the caption of the offset label ("0.6mhz") and its size in hertz
// (Radio::setRepeaterOffset sends it).
struct OffsetStep {
    const char *caption;
    qint64 hz;
};

// In ascending order: 0.1, 0.6, 1.0, 1.6, 5.0, 7.6 MHz.
const std::array<OffsetStep, 6> &offsetSteps();
// The step of an offset caption, compared exactly; nullptr for any other text.
const OffsetStep *stepOf(const QString &caption);
// The neighbours that the "-" and "+" buttons step to (both wrap); nullptr without a neighbour.
const OffsetStep *stepDown(const QString &caption);
const OffsetStep *stepUp(const QString &caption);

// The twelve signed offset texts of the automatic repeater shift, in the order of the applied
// flags: +0.1, -0.1, +0.6, -0.6, +1.0, -1.0, +1.6, -1.6, +5.0, -5.0, +7.6, -7.6 MHz.
struct SignedOffset {
    const char *text;  // "+0.6mhz"
    bool plus;
    const OffsetStep *step;
};
const std::array<SignedOffset, 12> &signedOffsets();
// The flag index of an offset text, compared exactly (case and blanks count); nullopt otherwise.
std::optional<int> signedOffsetIndex(const QString &text);

// A frequency text as whole hertz: "145.600.000", "29.600.000", "1.800.000", the display's "500.000"
// below 1 MHz, ".500.010", or plain digits. Groups after the first have three digits; blanks
// around the text are ignored. nullopt for anything else ("XXX . XXX . XXX", "", "145.6").
std::optional<qint64> textHz(const QString &text);
// Whole hertz as the displays write them: "145.600.000", "10.050.000", "1.600.000", "500.000"
// (three digits, a point and three digits below 1 MHz). Empty for a negative value or one of
// 1 GHz and more.
QString hzText(qint64 hz);

}  // namespace pelorin::rpt
