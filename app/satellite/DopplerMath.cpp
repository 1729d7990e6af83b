#include "satellite/DopplerMath.h"

#include <QLocale>

#include <cmath>

namespace pelorin::doppler {

namespace {

bool ignored(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

}  // namespace

std::optional<double> leadingNumber(const QString &text)
{
    QString s;
    s.reserve(text.size());
    for (const QChar c : text)
        if (!ignored(c))
            s.append(c);
    int i = 0;
    const int n = int(s.size());
    QString num;
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        num.append(s[i++]);
    int digits = 0;
    while (i < n && s[i].isDigit()) {
        num.append(s[i++]);
        ++digits;
    }
    if (i < n && s[i] == u'.') {
        num.append(s[i++]);
        while (i < n && s[i].isDigit()) {
            num.append(s[i++]);
            ++digits;
        }
    }
    if (digits == 0)
        return std::nullopt;
    if (i < n && (s[i] == u'E' || s[i] == u'e' || s[i] == u'D' || s[i] == u'd')) {
        int j = i + 1;
        QString exp = QStringLiteral("e");
        if (j < n && (s[j] == u'+' || s[j] == u'-'))
            exp.append(s[j++]);
        int expDigits = 0;
        while (j < n && s[j].isDigit()) {
            exp.append(s[j++]);
            ++expDigits;
        }
        if (expDigits > 0)
            num.append(exp);
    }
    bool ok = false;
    const double v = num.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

double leadingValue(const QString &text) { return leadingNumber(text).value_or(0.0); }

std::optional<double> localeValue(const QString &text)
{
    bool ok = false;
    const double v = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

double shiftHz(double hz, double rangeRateKmS) { return (-hz * rangeRateKmS) * (1.0 / kSpeedOfLightKmS); }

QString pointText(double value)
{
    const QString t = QString::number(value, 'g', 15);
    return value < 0 ? t : QStringLiteral(" ") + t;
}

double corrected(Sign sign, int vfo, double baseHz, double shift)
{
    const double m = std::fabs(shift);
    const bool rx = vfo == 1;
    switch (sign) {
    case Sign::RR:
        return baseHz + m;
    case Sign::LL:
        return baseHz - m;
    case Sign::RL:
        return rx ? baseHz + m : baseHz - m;
    case Sign::LR:
        return rx ? baseHz - m : baseHz + m;
    case Sign::Auto:
        return rx ? baseHz + shift : baseHz - shift;
    case Sign::Rev:
        return rx ? baseHz - shift : baseHz + shift;
    }
    return baseHz;
}

double startFrequency(Sign sign, int vfo, double dialHz, double shift)
{
    return dialHz - corrected(sign, vfo, 0.0, shift);
}

QString groupedHz(qint64 hz)
{
    const QString digits = QString::number(hz);
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out.append(u'.');
        out.append(digits[i]);
    }
    return out;
}

QString groupedCaption(double hz)
{
    const QString t = QString::number(hz, 'f', 15);
    // The number text has at most 15 significant digits: keep the fraction digits within them.
    const QString shortest = QString::number(hz, 'g', 15);
    const qsizetype dot = shortest.indexOf(u'.');
    const bool exponent = shortest.contains(u'e');
    if (exponent || hz < 0)
        return t;
    const qint64 whole = qint64(std::trunc(hz));
    return groupedHz(whole) + u',' + (dot < 0 ? QString() : shortest.mid(dot + 1));
}

namespace {

// A piece of the text: `count` characters from `from` (0-based); nothing for a negative count.
std::optional<QString> piece(const QString &text, qsizetype from, qsizetype count)
{
    if (count < 0 || from < 0)
        return std::nullopt;
    return text.mid(from, count);
}

}  // namespace

std::optional<TrackerFields> parseNova(const QString &text)
{
    if (text.size() <= 10)
        return std::nullopt;
    const qsizetype a = text.indexOf(QStringLiteral("AZ"));
    const qsizetype e = text.indexOf(QStringLiteral("EL"));
    const qsizetype r = text.indexOf(QStringLiteral("RR"));
    if (a < 0 || e < 0 || r < 0)
        return std::nullopt;
    const auto az = piece(text, a + 3, e - a - 3);
    const auto el = piece(text, e + 3, r - e - 3);
    if (!az || !el)
        return std::nullopt;
    TrackerFields f;
    f.name = text.left(a);
    f.azimuth = *az;
    f.elevation = *el;
    f.rangeRate = text.mid(r + 3, 13);
    return f;
}

std::optional<TrackerFields> parseSatscape(const QString &text)
{
    if (text.size() <= 10)
        return std::nullopt;
    const qsizetype a = text.indexOf(QStringLiteral("AZ"));
    const qsizetype e = text.indexOf(QStringLiteral("EL"));
    const qsizetype r = text.indexOf(QStringLiteral("RR"));
    const qsizetype u = text.indexOf(QStringLiteral("UP"));
    const qsizetype d = text.indexOf(QStringLiteral("DN"));
    const qsizetype o = text.indexOf(QStringLiteral("DO"));
    if (a < 2 || e < 0 || r < 0 || u < 0 || d < 0 || o < 0)
        return std::nullopt;
    const auto az = piece(text, a + 2, e - a - 2);
    const auto el = piece(text, e + 2, u - e - 2);
    const auto up = piece(text, u + 2, d - u - 2);
    const auto dn = piece(text, d + 2, o - d - 2);
    if (!az || !el || !up || !dn)
        return std::nullopt;
    TrackerFields f;
    // The name lies between the two leading characters and "AZ".
    f.name = text.mid(2, a - 2);
    f.azimuth = *az;
    f.elevation = *el;
    f.rangeRate = text.mid(r + 2, 13);
    f.uplink = *up;
    f.downlink = *dn;
    f.hasUplink = true;
    return f;
}

std::optional<double> rangeRateOf(const QString &text, bool comma)
{
    const std::optional<double> v = comma ? localeValue(text) : leadingNumber(text);
    if (!v || std::fabs(*v) > kMaxRangeRateKmS)
        return std::nullopt;
    return v;
}

}  // namespace pelorin::doppler
