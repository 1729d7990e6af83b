#include "settings/TransverterDisplay.h"

#include "core/CatFrame.h"
#include "settings/TransverterLink.h"

namespace pelorin::transverter {

namespace {

// The jack whose range holds f, or -1.
int jackFor(double f)
{
    if (f > 0 && f < 37000000)
        return JackHF;
    if (f > 36999999 && f <= 76000000)
        return Jack50;
    if (f >= 108000000 && f <= 174000000)
        return Jack144;
    if (f >= 420000000 && f <= 512000000)
        return Jack430;
    return -1;
}

// Groups a whole number's digits by threes with dots ("432.100.000", " 10.368.100.000").
QString grouped(double value)
{
    const QString t = (value < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + QString::number(qAbs(value), 'f', 0);
    const int digits = int(t.size()) - 1;
    if (digits < 6 || digits > 11)
        return {};
    QString body = t.mid(1);
    QString out;
    const int head = digits % 3 == 0 ? 3 : digits % 3;
    out = body.left(head);
    for (int i = head; i < digits; i += 3)
        out += QLatin1Char('.') + body.mid(i, 3);
    if (digits == 6)
        out.prepend(QLatin1Char('.'));
    // A nine-digit result fills the display without its leading blank.
    return digits == 9 && value >= 0 ? out : t.left(1) + out;
}

const QString kNoDevice = QStringLiteral("NO DEVICE  ");

}  // namespace

void DisplayState::update(qint64 hz, const QString &pollDigits, const std::function<void(const QString &)> &show)
{
    if (hz >= 0)
        qrg = QString::number(hz);
    const int jack = jackFor(qrg.toDouble());
    if (jack < 0)
        return;  // no jack for this frequency: the display keeps what it shows
    const JackState &j = jacks()[jack];
    if (!j.inUse) {
        show(kNoDevice);
        testOffset(true);
        return;
    }
    const double base = 10.0 * pollDigits.toDouble();
    const double offset = cat::leadingNumber(j.offset.trimmed());
    if (j.sign == QLatin1String("Plus offset"))
        result = base + offset;
    else if (j.sign == QLatin1String("Minus offset"))
        result = base - offset;
    const QString shown = grouped(result);
    if (!shown.isEmpty())
        text = shown;
    show(text);
}

}  // namespace pelorin::transverter
