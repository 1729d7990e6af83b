// The local and UTC clock lines: their exact texts, the offset's handling, the tick on the second
// and the main window's captions.
#include "accessories/Clocks.h"
#include "mainwindow/Root.h"
#include "platform/Pump.h"
#include "settings/UtcDialog.h"
#include "tests/Fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace pelorin::test {
namespace {

using accessories::ClockFormats;
using accessories::clockTexts;

// Fixed formats keep the expected texts independent of the machine's locale.
const ClockFormats kGerman{QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss")};

QDateTime at(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

TEST(ClockTexts, LinesAsTheOtherWindowsReadThem)
{
    // The offset is the number of hours added to local time to get UTC: with 1, 23:00:00 on the
    // 10th becomes 00:00:00 on the 11th, and with -1, 00:30:15 on the 11th becomes 23:30:15 on the
    // 10th.
    struct Case {
        QDateTime local;
        const char *offset;
        const char *uhr1, *uhr2, *box1, *box2;
    };
    // The blanks count: the local line has three before DATE, the UTC line two and one more at its
    // end, and the comparison is exact.
    const Case cases[] = {
        // The date goes back with the hour.
        {at(2026, 12, 11, 0, 30, 15), "-1", "LOCAL: 00:30:15   DATE: 11.12.2026", "UTC: 23:30:15  DATE: 10.12.2026 ",
         "00:30:15  11.12.2026", "23:30:15  10.12.2026 "},
        // Midnight UTC: hour 00 and the new date.
        {at(2026, 12, 10, 23, 0, 0), "1", "LOCAL: 23:00:00   DATE: 10.12.2026", "UTC: 00:00:00  DATE: 11.12.2026 ",
         "23:00:00  10.12.2026", "00:00:00  11.12.2026 "},
        // An offset text that is no number counts as 0; blanks around a number are read.
        {at(2026, 6, 1, 7, 12, 0), "abc", "LOCAL: 07:12:00   DATE: 01.06.2026", "UTC: 07:12:00  DATE: 01.06.2026 ",
         "07:12:00  01.06.2026", "07:12:00  01.06.2026 "},
        {at(2026, 6, 1, 7, 12, 0), " 5 ", "LOCAL: 07:12:00   DATE: 01.06.2026", "UTC: 12:12:00  DATE: 01.06.2026 ",
         "07:12:00  01.06.2026", "12:12:00  01.06.2026 "},
    };
    for (const Case &c : cases) {
        const auto t = clockTexts(c.local, QLatin1String(c.offset), kGerman);
        SCOPED_TRACE(c.uhr2);
        // Stays true for abc as well, since text that is no number still gives a UTC time, equal
        // to local time.
        EXPECT_TRUE(t.utcValid);
        EXPECT_EQ(t.local, QLatin1String(c.uhr1));
        EXPECT_EQ(t.utc, QLatin1String(c.uhr2));
        EXPECT_EQ(t.localBox, QLatin1String(c.box1));
        EXPECT_EQ(t.utcBox, QLatin1String(c.box2));
    }
}

TEST(ClockTexts, TwelveHourFormatPutsTheDesignatorAfterTheSeconds)
{
    const ClockFormats us{QStringLiteral("M/d/yyyy"), QStringLiteral("h:mm:ss AP")};
    const auto t = clockTexts(at(2026, 12, 10, 5, 12, 9), QStringLiteral("1"), us);
    // 05:12:09 plus one hour. The one-digit hour is filled with a blank to two places, and unlike
    // the 24-hour lines this one has no blank at its end.
    EXPECT_EQ(t.utc, QStringLiteral("UTC:  6:12:09 AM DATE: 12/10/2026"));
    EXPECT_EQ(t.utcBox, QStringLiteral(" 6:12:09 AM 12/10/2026"));
}

TEST(ClockTexts, FormatsCarryNoTimeZone)
{
    // The t and tttt go together with the blank before them, while quoted text such as 'Uhr' stays
    // as it is.
    EXPECT_EQ(accessories::withoutTimeZone(QStringLiteral("HH:mm:ss t")), QStringLiteral("HH:mm:ss"));
    EXPECT_EQ(accessories::withoutTimeZone(QStringLiteral("h:mm:ss AP tttt")), QStringLiteral("h:mm:ss AP"));
    EXPECT_EQ(accessories::withoutTimeZone(QStringLiteral("HH 'Uhr' mm")), QStringLiteral("HH 'Uhr' mm"));
    EXPECT_FALSE(accessories::systemClockFormats().time.contains(QLatin1Char('t')));
}

TEST(ClockOffset, ButtonsStepWithinTwelveHours)
{
    struct Case {
        const char *text;
        int delta;
        const char *result;
    };
    // At 12 and -12 a further step leaves the text alone; abc and the empty text count as 0, so
    // they step to 1 and -1.
    const Case cases[] = {{"0", 1, "1"},   {"12", 1, "12"}, {"-12", -1, "-12"}, {"-3", -1, "-4"},
                          {"abc", 1, "1"}, {"", -1, "-1"},  {"11", 1, "12"},    {"-11", -1, "-12"}};
    for (const Case &c : cases)
        EXPECT_EQ(accessories::steppedOffset(QLatin1String(c.text), c.delta), QLatin1String(c.result)) << c.text;
}

// A stored offset outside -12..12 hours is no offset: the clock never runs days ahead.
TEST(ClockOffset, OutsideTwelveHoursIsRefused)
{
    struct Case {
        const char *text;
        int hours;
        const char *checked;
    };
    // Two rules meet here. A number out of range is replaced by 0, while text that is no number is
    // kept and only its hours count as 0. 99999999999 does not fit an int and so falls under the
    // second rule, not the first.
    const Case cases[] = {{"99", 0, "0"},    {"13", 0, "0"},   {"-13", 0, "0"},     {"12", 12, "12"},
                          {"-12", -12, "-12"}, {"abc", 0, "abc"}, {" 3", 3, " 3"}, {"99999999999", 0, "99999999999"}};
    for (const Case &c : cases) {
        EXPECT_EQ(accessories::offsetHours(QLatin1String(c.text)), c.hours) << c.text;
        EXPECT_EQ(accessories::checkedOffset(QLatin1String(c.text)), QLatin1String(c.checked)) << c.text;
    }
    // The same refusal through clockTexts(): with 99 the UTC line shows the local 05:12:09.
    const auto t = clockTexts(at(2026, 12, 10, 5, 12, 9), QStringLiteral("99"),
                              ClockFormats{kGerman.date, QStringLiteral("HH:mm:ss")});
    EXPECT_EQ(t.utc, QStringLiteral("UTC: 05:12:09  DATE: 10.12.2026 "));
}

TEST(Clocks, TicksJustAfterEachChangeOfTheSecond)
{
    VirtualClock clock;
    const qint64 start = clock.now();
    // The start lies 300 ms before the next second, so nothing may come in the first 299 ms.
    const QDateTime base = at(2026, 12, 10, 10, 0, 0, 700);
    // Wall time is derived from the virtual clock, so that the timer and the time shown advance
    // together.
    auto now = [&] { return base.addMSecs(clock.now() - start); };
    QObject owner;
    accessories::Clocks clocks([] { return QStringLiteral("0"); }, &owner, now, kGerman);
    QStringList shown;
    QObject::connect(&clocks, &accessories::Clocks::ticked, &owner,
                     [&](const accessories::ClockTexts &t) { shown << t.local; });
    clocks.start();
    clock.advance(299);
    EXPECT_TRUE(shown.isEmpty());
    clock.advance(50);  // the second changed 50 ms ago
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.back(), QStringLiteral("LOCAL: 10:00:01   DATE: 10.12.2026"));
    // Ten more seconds give exactly ten more ticks, from 10:00:01 to 10:00:11: no second is
    // skipped or shown twice.
    clock.advance(10000);
    EXPECT_EQ(shown.size(), 11);
    EXPECT_EQ(shown.back(), QStringLiteral("LOCAL: 10:00:11   DATE: 10.12.2026"));
    clocks.stop();
    clock.advance(5000);
    EXPECT_EQ(shown.size(), 11);
}

TEST(Clocks, UtcLineKeepsItsLastTextWhenItCannotBeBuilt)
{
    QObject owner;
    QDateTime t = at(2026, 12, 10, 10, 0, 0);
    accessories::Clocks clocks([] { return QStringLiteral("2"); }, &owner, [&] { return t; },
                               ClockFormats{kGerman.date, QStringLiteral("HH:mm:ss")});
    clocks.tick();
    EXPECT_EQ(clocks.shown().utc, QStringLiteral("UTC: 12:00:00  DATE: 10.12.2026 "));
    // With dots as separators the UTC text is not built, so that line keeps its starting text,
    // while the local line is formatted as usual.
    accessories::Clocks noColon([] { return QStringLiteral("0"); }, &owner, [&] { return t; },
                                ClockFormats{kGerman.date, QStringLiteral("HH.mm.ss")});
    noColon.tick();
    EXPECT_EQ(noColon.shown().utc, QStringLiteral("UTC: 00.00.00     DATE: 00:00:00"));
    EXPECT_EQ(noColon.shown().local, QStringLiteral("LOCAL: 10.00.00   DATE: 10.12.2026"));
}

// Gives these tests a suite name of their own; the set-up and the helpers are those of
// RootFixture.
class ClockWindowTest : public RootFixture { };

TEST_F(ClockWindowTest, MainWindowShowsTheClocksAndFillsTheUtcDialog)
{
    Root &r = makeRoot();
    EXPECT_EQ(r.localClock->text(), QStringLiteral("LOCAL: 00.00.00     DATE: 00:00:00"));
    r.setStatus2Text(QStringLiteral("0"));
    // More than a whole second, so a tick falls within it wherever in the second the clock
    // started.
    clock.advance(1100);
    EXPECT_TRUE(r.localClock->text().startsWith(QStringLiteral("LOCAL: ")));
    EXPECT_TRUE(r.utcClock->text().startsWith(QStringLiteral("UTC: ")));
    EXPECT_TRUE(r.utcClock->text().contains(QStringLiteral(" DATE: ")));
    // The dialog is loaded and filled by the running clock, but stays hidden.
    ASSERT_TRUE(frmUTCLoaded());
    EXPECT_FALSE(frmUTC().isVisible());
    EXPECT_FALSE(frmUTC().Text1->text().isEmpty());
}

TEST_F(ClockWindowTest, AStoredOffsetOutsideTwelveHoursIsLoadedAsNone)
{
    store(QStringLiteral("UTC"), QStringLiteral("Offset"), QStringLiteral("99"));
    Root &r = makeRoot();
    r.ProgramSettings();
    // A stored 99 is replaced by 0 at loading; the second load shows that a valid -5 passes
    // unchanged.
    EXPECT_EQ(r.status2Text(), QStringLiteral("0"));
    store(QStringLiteral("UTC"), QStringLiteral("Offset"), QStringLiteral("-5"));
    r.ProgramSettings();
    EXPECT_EQ(r.status2Text(), QStringLiteral("-5"));
}

TEST_F(ClockWindowTest, UtcButtonsStepTheOffsetStoreItAndSpeak)
{
    Root &r = makeRoot();
    r.voice[0]->click();  // VOICE on
    ASSERT_NE(r.Command1, nullptr);
    EXPECT_EQ(r.Command1->text(), QStringLiteral("UTC +1"));
    EXPECT_EQ(r.Command2->text(), QStringLiteral("UTC -1"));
    struct Case {
        const char *before;
        QPushButton *button;
        const char *after;
        const char *hint;
    };
    // At the limits 12 and -12 the text stays, yet it is stored and the hint is spoken all the
    // same.
    for (const Case &c : {Case{"0", r.Command1, "1", "UTC time offset plus one hour"},
                          Case{"12", r.Command1, "12", "UTC time offset plus one hour"},
                          Case{"-3", r.Command2, "-4", "UTC time offset minus 1 hour"},
                          Case{"-12", r.Command2, "-12", "UTC time offset minus 1 hour"},
                          Case{"abc", r.Command1, "1", "UTC time offset plus one hour"}}) {
        r.setStatus2Text(QLatin1String(c.before));
        // Cleared on each pass, since the check wants exactly one hint for a click.
        spoken.clear();
        c.button->click();
        EXPECT_EQ(r.status2Text(), QLatin1String(c.after)) << c.before;
        EXPECT_EQ(stored(QStringLiteral("UTC"), QStringLiteral("Offset")), QLatin1String(c.after)) << c.before;
        EXPECT_EQ(spoken, QStringList{QLatin1String(c.hint)}) << c.before;
    }
}

}  // namespace
}  // namespace pelorin::test
