// The main window's local and UTC clock lines, ticked on the second. The UTC offset is a whole
// number of hours added to the local time; its text is read at every tick from where the main window
// keeps it, and a text that is no number counts as 0.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

namespace pelorin::accessories {

// The user's short date and long time formats, the time format without a time-zone token.
struct ClockFormats {
    QString date;
    QString time;
};
ClockFormats systemClockFormats();
// A time format with its time-zone tokens (t, tt, ...) and the blanks before them taken out; quoted
// text stays.
QString withoutTimeZone(const QString &timeFormat);

// The offset text as whole hours: a text that is no number, or a number outside -12..12, is 0.
int offsetHours(const QString &text);
// A stored offset text as the program takes it: a number outside -12..12 is refused as "0".
QString checkedOffset(const QString &text);
// "UTC +1" / "UTC -1": the offset text moved by `delta` hours and kept within -12..12.
QString steppedOffset(const QString &text, int delta);

struct ClockTexts {
    QString local;          // Uhr1: "LOCAL: <time>   DATE: <date>"
    QString utc;            // Uhr2: "UTC: <hh>:<mm>:<ss> <AM/PM> DATE: <date part of U>"
    QString localBox;       // the UTC dialog's local box: "<time>  <date>"
    QString utcBox;         // the UTC dialog's UTC box
    bool utcValid = false;  // false: the UTC texts could not be built (the shown ones stay)
};
ClockTexts clockTexts(const QDateTime &local, const QString &offsetText, const ClockFormats &formats);

// Ticks just after each change of the system's second and emits the texts. Lives for the run.
class Clocks : public QObject {
    Q_OBJECT
public:
    using Now = std::function<QDateTime()>;
    using OffsetText = std::function<QString()>;

    Clocks(OffsetText offsetText, QObject *parent = nullptr, Now now = {}, ClockFormats formats = systemClockFormats());

    // Starts ticking; the first tick comes at the next change of the second.
    void start();
    void stop();
    bool running() const { return m_running; }
    // One tick now (also what the timed tick runs).
    void tick();

    // What the last tick showed.
    const ClockTexts &shown() const { return m_shown; }

signals:
    void ticked(const pelorin::accessories::ClockTexts &texts);

private:
    void scheduleNext();

    OffsetText m_offsetText;
    Now m_now;
    ClockFormats m_formats;
    ClockTexts m_shown;
    bool m_running = false;
    quint64 m_generation = 0;
};

}  // namespace pelorin::accessories
