/*
 * Translates between the texts for repeater offsets and frequencies and their values in hertz. Two
 * constant tables hold the offsets, the signed one pointing into the other, so returned pointers
 * stay valid for the whole run. Text that does not fit yields nullptr or nullopt instead of a
 * default.
 */
#include "transmit/ShiftVocabulary.h"

#include <QRegularExpression>

namespace pelorin::rpt {

namespace {

const std::array<OffsetStep, 6> kSteps = {{
    {"0.1mhz", 100'000},
    {"0.6mhz", 600'000},
    {"1.0mhz", 1'000'000},
    {"1.6mhz", 1'600'000},
    {"5.0mhz", 5'000'000},
    {"7.6mhz", 7'600'000},
}};

// The position is twice the step index, plus one for minus: "-1.6mhz" is 2 * 3 + 1 = 7. ARSCheck()
// uses it as its flag index, so the order matters.
const std::array<SignedOffset, 12> kSigned = {{
    {"+0.1mhz", true, &kSteps[0]},
    {"-0.1mhz", false, &kSteps[0]},
    {"+0.6mhz", true, &kSteps[1]},
    {"-0.6mhz", false, &kSteps[1]},
    {"+1.0mhz", true, &kSteps[2]},
    {"-1.0mhz", false, &kSteps[2]},
    {"+1.6mhz", true, &kSteps[3]},
    {"-1.6mhz", false, &kSteps[3]},
    {"+5.0mhz", true, &kSteps[4]},
    {"-5.0mhz", false, &kSteps[4]},
    {"+7.6mhz", true, &kSteps[5]},
    {"-7.6mhz", false, &kSteps[5]},
}};

int stepIndex(const QString &caption)
{
    for (int i = 0; i < int(kSteps.size()); ++i)
        if (caption == QLatin1String(kSteps[i].caption))
            return i;
    return -1;
}

}  // namespace

const std::array<OffsetStep, 6> &offsetSteps() { return kSteps; }

const OffsetStep *stepOf(const QString &caption)
{
    const int i = stepIndex(caption);
    return i < 0 ? nullptr : &kSteps[i];
}

const OffsetStep *stepDown(const QString &caption)
{
    const int i = stepIndex(caption);
    // Adding 5 modulo 6 steps back without going negative: from 0.1mhz, (0 + 5) % 6 gives 7.6mhz.
    return i < 0 ? nullptr : &kSteps[(i + 5) % 6];
}

const OffsetStep *stepUp(const QString &caption)
{
    const int i = stepIndex(caption);
    return i < 0 ? nullptr : &kSteps[(i + 1) % 6];
}

const std::array<SignedOffset, 12> &signedOffsets() { return kSigned; }

std::optional<int> signedOffsetIndex(const QString &text)
{
    for (int i = 0; i < int(kSigned.size()); ++i)
        if (text == QLatin1String(kSigned[i].text))
            return i;
    return std::nullopt;
}

std::optional<qint64> textHz(const QString &text)
{
    static const QRegularExpression grouped(QStringLiteral(R"(^(\d{1,3})?(\.\d{3})+$|^\d{1,10}$)"));
    const QString t = text.trimmed();
    if (!grouped.match(t).hasMatch())
        return std::nullopt;
    // Points only group digits, so "145.600" means 145600 Hz, not 145.6 MHz. Ten digits at most
    // always fit a qint64.
    QString digits = t;
    digits.remove(QLatin1Char('.'));
    if (digits.isEmpty() || digits.size() > 10)
        return std::nullopt;
    return digits.toLongLong();
}

QString hzText(qint64 hz)
{
    if (hz < 0 || hz >= 1'000'000'000)
        return {};
    // Zero padding keeps the groups three digits wide: 10050000 splits into 10, 050 and 000. Below
    // 1 MHz, 5000 becomes "005.000", which textHz() reads back as 5000.
    const QString hzPart = QStringLiteral("%1").arg(hz % 1000, 3, 10, QLatin1Char('0'));
    const QString khzPart = QStringLiteral("%1").arg((hz / 1000) % 1000, 3, 10, QLatin1Char('0'));
    if (hz < 1'000'000)
        return khzPart + QLatin1Char('.') + hzPart;
    return QString::number(hz / 1'000'000) + QLatin1Char('.') + khzPart + QLatin1Char('.') + hzPart;
}

}  // namespace pelorin::rpt
