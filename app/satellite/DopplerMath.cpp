#include "satellite/DopplerMath.h"

#include <QLocale>
#include <QRegularExpression>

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

namespace {

// The last `tag` that starts before `before` (or anywhere, for -1): the fields are found from the end
// of the text, so a satellite name that holds the letters of a tag ("TEVEL-1", "CORRAL-1", "ELSAT")
// is never taken for one.
qsizetype tagBefore(const QString &text, const char *tag, qsizetype before)
{
    const QString t = QLatin1String(tag);
    if (before < 0)
        return text.lastIndexOf(t);
    if (before < t.size())
        return -1;
    return text.lastIndexOf(t, before - t.size());
}

void say(QString *problem, const QString &text)
{
    if (problem)
        *problem = text;
}

}  // namespace

std::optional<TrackerFields> parseNova(const QString &text, QString *problem)
{
    if (text.size() <= 10)
        return std::nullopt;
    const qsizetype r = tagBefore(text, "RR", -1);
    const qsizetype e = r < 0 ? -1 : tagBefore(text, "EL", r);
    const qsizetype a = e < 0 ? -1 : tagBefore(text, "AZ", e);
    if (r < 0 || e < 0 || a < 0) {
        // An "EL" found with no "AZ" before it but one after it was part of the name.
        const bool elInName = e >= 0 && a < 0 && text.indexOf(QStringLiteral("AZ"), e + 2) >= 0;
        say(problem, QStringLiteral("no %1 field").arg(r < 0 ? u"RR" : (e < 0 || elInName) ? u"EL" : u"AZ"));
        return std::nullopt;
    }
    const auto az = piece(text, a + 3, e - a - 3);
    const auto el = piece(text, e + 3, r - e - 3);
    if (!az || !el) {
        say(problem, QStringLiteral("no %1 field").arg(!az ? u"AZ" : u"EL"));
        return std::nullopt;
    }
    TrackerFields f;
    f.name = text.left(a);
    f.azimuth = *az;
    f.elevation = *el;
    f.rangeRate = text.mid(r + 3, 13);
    return f;
}

std::optional<TrackerFields> parseSatscape(const QString &text, QString *problem)
{
    if (text.size() <= 10)
        return std::nullopt;
    const qsizetype o = tagBefore(text, "DO", -1);
    const qsizetype d = o < 0 ? -1 : tagBefore(text, "DN", o);
    const qsizetype u = d < 0 ? -1 : tagBefore(text, "UP", d);
    const qsizetype e = u < 0 ? -1 : tagBefore(text, "EL", u);
    const qsizetype a = e < 0 ? -1 : tagBefore(text, "AZ", e);
    // The range rate stands after the other fields.
    const qsizetype r = o < 0 ? -1 : text.indexOf(QStringLiteral("RR"), o + 2);
    const char *missing = o < 0 ? "DO" : d < 0 ? "DN" : u < 0 ? "UP" : e < 0 ? "EL" : a < 2 ? "AZ" : r < 0 ? "RR" : nullptr;
    if (missing) {
        say(problem, QStringLiteral("no %1 field").arg(QLatin1String(missing)));
        return std::nullopt;
    }
    const auto az = piece(text, a + 2, e - a - 2);
    const auto el = piece(text, e + 2, u - e - 2);
    const auto up = piece(text, u + 2, d - u - 2);
    const auto dn = piece(text, d + 2, o - d - 2);
    if (!az || !el || !up || !dn) {
        say(problem, QStringLiteral("its fields out of order"));
        return std::nullopt;
    }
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

std::optional<double> rangeRateOf(const QString &text, bool comma, QString *problem)
{
    // The range rate is the first word of its field, and the whole word must be the number: "-3,5"
    // under the point format is no -3, "1e308" and "nan" are no range rates.
    const QString word = text.trimmed().section(QRegularExpression(QStringLiteral("\\s+")), 0, 0);
    std::optional<double> v;
    if (comma) {
        v = localeValue(word);
    } else {
        static const QRegularExpression number(
            QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([EeDd][+-]?\\d+)?$"));
        if (number.match(word).hasMatch()) {
            QString w = word;
            w.replace(u'D', u'e').replace(u'd', u'e');
            bool ok = false;
            const double x = w.toDouble(&ok);
            if (ok && std::isfinite(x))
                v = x;
        }
    }
    if (!v) {
        say(problem, word.isEmpty() ? QStringLiteral("no range rate")
                                    : QStringLiteral("the range rate \"%1\" is no number").arg(word.left(20)));
        return std::nullopt;
    }
    if (std::fabs(*v) > kMaxRangeRateKmS) {
        say(problem, QStringLiteral("the range rate %1 km/s is beyond any satellite's").arg(word.left(20)));
        return std::nullopt;
    }
    return v;
}

}  // namespace pelorin::doppler
