/*
 * Builds the local and UTC clock texts once a second. A timed callback runs tick(), which reads
 * the clock and the offset text, has clockTexts() build the strings from them and emits the merged
 * result. scheduleNext() then arms the next callback from the time read anew, so delays do not add
 * up. m_generation lets a single callback chain survive when stop() and start() follow each other
 * closely.
 */
#include "accessories/Clocks.h"

#include "platform/Pump.h"

#include <QLocale>

namespace pelorin::accessories {

namespace {

// A tick this long after the second changes shows the new second.
constexpr int kTickLagMs = 5;

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

}  // namespace

// A t outside quotes is dropped together with the blanks before it: "h:mm:ss AP t" becomes
// "h:mm:ss AP". The final trim covers a token that led the format.
QString withoutTimeZone(const QString &timeFormat)
{
    QString out;
    bool quoted = false;
    for (int i = 0; i < timeFormat.size(); ++i) {
        const QChar c = timeFormat.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
        } else if (!quoted && c == QLatin1Char('t')) {
            while (!out.isEmpty() && out.back().isSpace())
                out.chop(1);
        } else {
            out += c;
        }
    }
    return out.trimmed();
}

ClockFormats systemClockFormats()
{
    const QLocale loc = QLocale::system();
    return {loc.dateFormat(QLocale::ShortFormat), withoutTimeZone(loc.timeFormat(QLocale::LongFormat))};
}

int offsetHours(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n >= -12 && n <= 12 ? n : 0;
}

// Text that toInt cannot read passes unchanged, since offsetHours() counts it as 0 anyway; "13"
// becomes "0".
QString checkedOffset(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && (n < -12 || n > 12) ? QStringLiteral("0") : text;
}

QString steppedOffset(const QString &text, int delta)
{
    return QString::number(qBound(-12, offsetHours(text) + delta, 12));
}

ClockTexts clockTexts(const QDateTime &local, const QString &offsetText, const ClockFormats &formats)
{
    ClockTexts out;
    const QString t = local.time().toString(formats.time);
    const QString d = local.date().toString(formats.date);
    out.local = QStringLiteral("LOCAL: ") + t + QStringLiteral("  ") + QStringLiteral(" DATE: ") + d;
    out.localBox = t + QStringLiteral("  ") + d;

    // The wall clock moved by whole hours: no daylight-saving step of the local zone gets in.
    const QDateTime shifted =
        QDateTime(local.date(), local.time(), Qt::UTC).addSecs(qint64(offsetHours(offsetText)) * 3600);
    const QString u = shifted.date().toString(formats.date) + QLatin1Char(' ') + shifted.time().toString(formats.time);
    // The first colon locates the hour as the two characters before it. In "<date> 9:05:03 AM"
    // that is " 9", and what stands before it is the date part. A time format without colons gives
    // -1 and leaves utcValid false.
    const qsizetype p = u.indexOf(QLatin1Char(':'));  // from 0
    if (p < 2)
        return out;
    const QString h = u.mid(p - 2, 2);
    const QString x = u.left(p - 2);
    const QString tail = u.right(2);
    const QString a = (tail.compare(QLatin1String("AM"), Qt::CaseInsensitive) == 0 ||
                       tail.compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0)
                          ? tail
                          : QString();
    // A shift by whole hours leaves minutes and seconds alone, so the local ones serve here.
    const QString hms =
        h + QLatin1Char(':') + twoDigits(local.time().minute()) + QLatin1Char(':') + twoDigits(local.time().second());
    out.utc = QStringLiteral("UTC: ") + hms + QLatin1Char(' ') + a + QStringLiteral(" DATE: ") + x;
    out.utcBox = hms + QLatin1Char(' ') + a + QLatin1Char(' ') + x;
    out.utcValid = true;
    return out;
}

Clocks::Clocks(OffsetText offsetText, QObject *parent, Now now, ClockFormats formats)
    : QObject(parent),
      m_offsetText(std::move(offsetText)),
      m_now(now ? std::move(now) : Now([] { return QDateTime::currentDateTime(); })),
      m_formats(std::move(formats))
{
    m_shown.local = QStringLiteral("LOCAL: 00.00.00     DATE: 00:00:00");
    m_shown.utc = QStringLiteral("UTC: 00.00.00     DATE: 00:00:00");
}

void Clocks::start()
{
    if (m_running)
        return;
    m_running = true;
    scheduleNext();
}

void Clocks::stop()
{
    m_running = false;
    ++m_generation;
}

// At 250 ms into a second the wait is 755 ms; it ranges from 6 to 1005. Raising the generation
// turns a callback that is still pending into a no-op, so one chain goes on.
void Clocks::scheduleNext()
{
    const quint64 generation = ++m_generation;
    const int ms = 1000 - m_now().time().msec() + kTickLagMs;
    runAfter(this, ms, [this, generation] {
        if (!m_running || generation != m_generation)
            return;
        tick();
        scheduleNext();
    });
}

void Clocks::tick()
{
    const ClockTexts next = clockTexts(m_now(), m_offsetText ? m_offsetText() : QString(), m_formats);
    m_shown.local = next.local;
    m_shown.localBox = next.localBox;
    // Without new UTC texts the previous ones stay in m_shown, and utcValid stays true once set.
    if (next.utcValid) {
        m_shown.utc = next.utc;
        m_shown.utcBox = next.utcBox;
        m_shown.utcValid = true;
    }
    emit ticked(m_shown);
}

}  // namespace pelorin::accessories
