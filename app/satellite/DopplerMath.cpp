#include "satellite/DopplerMath.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <vector>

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

std::optional<double> wholeNumber(const QString &text, bool comma)
{
    const QString word = text.trimmed();
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([EeDd][+-]?\\d+)?$"));
    if (number.match(word).hasMatch()) {
        QString w = word;
        w.replace(u'D', u'e').replace(u'd', u'e');
        bool ok = false;
        const double x = w.toDouble(&ok);
        if (ok && std::isfinite(x))
            return x;
        return std::nullopt;
    }
    return comma ? localeValue(word) : std::nullopt;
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

namespace {

// The characters a number takes at the start of `text`: blanks, a sign, digits with a "." and a
// fraction, an exponent, and the blanks after it; 0 when it begins with no number.
qsizetype numberLength(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([EeDd][+-]?\\d+)?\\s*"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.capturedLength(0) : 0;
}

}  // namespace

std::optional<TrackerFields> parseSatscape(const QString &text, QString *problem)
{
    if (text.size() <= 10)
        return std::nullopt;
    const qsizetype o = tagBefore(text, "DO", -1);
    const qsizetype d = o < 0 ? -1 : tagBefore(text, "DN", o);
    const qsizetype u = d < 0 ? -1 : tagBefore(text, "UP", d);
    const qsizetype e = u < 0 ? -1 : tagBefore(text, "EL", u);
    const qsizetype a = e < 0 ? -1 : tagBefore(text, "AZ", e);
    const char *missing = o < 0 ? "DO" : d < 0 ? "DN" : u < 0 ? "UP" : e < 0 ? "EL" : a < 2 ? "AZ" : nullptr;
    if (missing) {
        say(problem, QStringLiteral("no %1 field").arg(QLatin1String(missing)));
        return std::nullopt;
    }
    // The name lies between the two leading characters and "AZ".
    QString name = text.mid(2, a - 2);
    // The range rate stands anywhere: among the values, where nothing but numbers and the tags are,
    // its first "RR" after "AZ"; else in the name, the last "RR" there that a number follows.
    qsizetype r = text.indexOf(QStringLiteral("RR"), a + 2);
    QString rangeRate;
    std::vector<qsizetype> tags{a, e, u, d, o};
    if (r >= 0) {
        tags.push_back(r);
    } else {
        for (qsizetype at = a - 2; at >= 2; --at) {
            at = text.lastIndexOf(QStringLiteral("RR"), at);
            if (at < 2)
                break;
            const QString after = text.mid(at + 2, std::min<qsizetype>(13, a - at - 2));
            const qsizetype length = numberLength(after);
            if (length == 0)
                continue;  // "CORRAL-1": letters of the name
            r = at;
            // A name may follow it with nothing between: the range rate ends with its number.
            rangeRate = after.left(length);
            name = text.mid(2, at - 2) + text.mid(at + 2 + length, a - at - 2 - length);
            break;
        }
        if (r < 0) {
            say(problem, QStringLiteral("no RR field"));
            return std::nullopt;
        }
    }
    // A value runs up to the next tag, or to the end of the text.
    const auto value = [&text, &tags](qsizetype tag) {
        qsizetype next = text.size();
        for (const qsizetype t : tags)
            if (t > tag)
                next = std::min(next, t);
        return text.mid(tag + 2, next - tag - 2);
    };
    TrackerFields f;
    f.name = name;
    f.azimuth = value(a);
    f.elevation = value(e);
    if (r > a)
        rangeRate = value(r).left(13);
    f.rangeRate = rangeRate;
    f.uplink = value(u);
    f.downlink = value(d);
    f.hasUplink = true;
    return f;
}

std::optional<double> rangeRateOf(const QString &text, bool comma, QString *problem)
{
    // The range rate is the first word of its field, and the whole word must be the number: "-3,5"
    // under the point format is no -3, "1e308" and "nan" are no range rates.
    const QString word = text.trimmed().section(QRegularExpression(QStringLiteral("\\s+")), 0, 0);
    // Under the comma format the user's locale reads it.
    const std::optional<double> v = comma ? localeValue(word) : wholeNumber(word);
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

std::optional<double> angleOf(Angle which, const QString &text, bool comma, QString *problem)
{
    const bool azimuth = which == Angle::Azimuth;
    const QString name = azimuth ? QStringLiteral("azimuth") : QStringLiteral("elevation");
    const QString word = text.trimmed();
    if (word.isEmpty()) {
        say(problem, QStringLiteral("no %1").arg(name));
        return std::nullopt;
    }
    const std::optional<double> v = wholeNumber(word, comma);
    if (!v) {
        say(problem, QStringLiteral("the %1 \"%2\" is no number").arg(name, word.left(20)));
        return std::nullopt;
    }
    const double lowest = azimuth ? kAzimuthLowest : kElevationLowest;
    const double highest = azimuth ? kAzimuthHighest : kElevationHighest;
    if (*v < lowest || *v > highest) {
        say(problem, QStringLiteral("the %1 %2 is outside %3 .. %4 degrees")
                         .arg(name, word.left(20))
                         .arg(lowest)
                         .arg(highest));
        return std::nullopt;
    }
    return v;
}

}  // namespace pelorin::doppler
