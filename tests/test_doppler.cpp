// Satellite Doppler tracking without a window: the sign conventions, the texts, the tracker texts, the
// tracking tick's frames and their pacing, SET, and the faults it mends. The radio is on the simulator
// double, the ticks on the virtual clock.
#include "tests/Fixture.h"

#include "core/Activity.h"
#include "satellite/ArsRotor.h"
#include "satellite/ArsRotorWindow.h"
#include "satellite/DopplerLink.h"
#include "satellite/DopplerMath.h"
#include "satellite/DopplerTracker.h"
#include "satellite/DopplerWindow.h"
#include "satellite/EasyCommRotor.h"

#include <cmath>

namespace pelorin::test {
namespace {

using doppler::Sign;

// One row of the sign table. The shift is added or subtracted according to the sign convention and
// the VFO, and corrected is the result cut off to whole hertz, not rounded.
struct SignCase {
    Sign sign;
    int vfo;
    double base, shift;
    qint64 corrected;  // whole hertz
};

TEST(DopplerSigns, EveryConventionMovesEachVfoItsWay)
{
    // In the two-letter conventions the first letter rules VFO1 and the second VFO2: R subtracts
    // the shift, L adds it. Auto gives the same results as LR, and Rev the same as RL. With VFO1
    // and a shift of -3406.61, Auto lands at 145896593.39 and Rev at 145903406.61. The last two
    // rows have no shift: the base comes back, and 145903406.99 is cut to 145903406.
    const SignCase cases[] = {
        {Sign::Auto, 1, 145900000, -3406.61234567891, 145896593},
        {Sign::Rev, 1, 145900000, -3406.61234567891, 145903406},
        {Sign::RR, 1, 145900000, -3406.61234567891, 145903406},
        {Sign::RL, 1, 145900000, -3406.61234567891, 145903406},
        {Sign::LL, 1, 145900000, -3406.61234567891, 145896593},
        {Sign::LR, 1, 145900000, -3406.61234567891, 145896593},
        {Sign::Auto, 2, 435800000, -10123.5, 435810123},
        {Sign::Rev, 2, 435800000, -10123.5, 435789876},
        {Sign::RR, 2, 435800000, -10123.5, 435810123},
        {Sign::RL, 2, 435800000, -10123.5, 435789876},
        {Sign::LL, 2, 435800000, -10123.5, 435789876},
        {Sign::LR, 2, 435800000, -10123.5, 435810123},
        {Sign::Auto, 1, 145900000, 0.0, 145900000},
        {Sign::RR, 1, 145903406.99, 0.0, 145903406},
    };
    for (const SignCase &c : cases) {
        EXPECT_EQ(qint64(std::trunc(doppler::corrected(c.sign, c.vfo, c.base, c.shift))), c.corrected)
            << int(c.sign) << " vfo " << c.vfo;
        // SET's start frequency is the dial less the same correction: corrected again, it is the dial.
        const double start = doppler::startFrequency(c.sign, c.vfo, c.base, c.shift);
        // The round trip is compared before any truncation. Doubles near 435.8 MHz are about 6e-8
        // apart, so the tolerance leaves room for rounding error but not for a wrong sign.
        EXPECT_NEAR(doppler::corrected(c.sign, c.vfo, start, c.shift), c.base, 1e-6);
    }
}

TEST(DopplerTexts, ShiftsAndCaptionsAreWrittenAsTheWindowShowsThem)
{
    // A negative range rate, a satellite coming closer, gives a positive shift: 145900000 * 1.234
    // / 299792.458 is about 600.55 Hz. The text has 15 significant digits, and a blank stands
    // where a minus sign would be.
    EXPECT_EQ(doppler::pointText(doppler::shiftHz(145900000, -1.234)), QStringLiteral(" 600.550798379324"));
    EXPECT_EQ(doppler::pointText(doppler::shiftHz(145900000, 2.5)), QStringLiteral("-1216.67503723526"));
    // Captions group with points and use a decimal comma. The comma stays even when no decimals
    // follow it, as the whole-number case below shows.
    EXPECT_EQ(doppler::groupedCaption(145896593.387654), QStringLiteral("145.896.593,387654"));
    EXPECT_EQ(doppler::groupedCaption(1296001234.5), QStringLiteral("1.296.001.234,5"));
    EXPECT_EQ(doppler::groupedCaption(145900000), QStringLiteral("145.900.000,"));
    EXPECT_EQ(doppler::groupedHz(500000), QStringLiteral("500.000"));
    // Blanks are skipped even between digits, so "12 3.5" reads as 123.5, and the comma ends the
    // number.
    EXPECT_DOUBLE_EQ(doppler::leadingValue(QStringLiteral(" 12 3.5,7x")), 123.5);
    // D is taken as an exponent letter like E: 1.5 times ten squared.
    EXPECT_DOUBLE_EQ(doppler::leadingValue(QStringLiteral("1.5D2")), 150);
    EXPECT_DOUBLE_EQ(doppler::leadingValue(QStringLiteral("abc")), 0);
}

TEST(DopplerTexts, NovaAndSatscapeTextsAreTakenApart)
{
    // Each field runs up to the next tag and keeps its trailing blank, so the expected texts end
    // in one wherever the input has it. The range rate is the last field and has none here.
    const auto nova = doppler::parseNova(QStringLiteral("AO-40 AZ:123.4 EL:45.6 RR:-1.234"));
    ASSERT_TRUE(nova);
    EXPECT_EQ(nova->name, QStringLiteral("AO-40 "));
    EXPECT_EQ(nova->azimuth, QStringLiteral("123.4 "));
    EXPECT_EQ(nova->elevation, QStringLiteral("45.6 "));
    EXPECT_EQ(nova->rangeRate, QStringLiteral("-1.234"));

    // These tags carry no colon, and the two leading characters are dropped before the name
    // begins.
    const auto sat = doppler::parseSatscape(QStringLiteral("SNAO-40 AZ123.4 EL45.6 UP435.800 DN145.900 DO0 RR-1.234"));
    ASSERT_TRUE(sat);
    EXPECT_EQ(sat->name, QStringLiteral("AO-40 ")) << "the name ends before AZ";
    EXPECT_EQ(sat->azimuth, QStringLiteral("123.4 "));
    EXPECT_EQ(sat->elevation, QStringLiteral("45.6 "));
    EXPECT_EQ(sat->uplink, QStringLiteral("435.800 "));
    EXPECT_EQ(sat->downlink, QStringLiteral("145.900 "));
    EXPECT_EQ(sat->rangeRate, QStringLiteral("-1.234"));

    // Names that hold the letters of a field stay names.
    for (const char *name : {"TEVEL-1", "CORRAL-1", "ELSAT", "RAZEL"}) {
        // The name stands directly against its tag, as in "RAZELAZ:120.0". Only a tag with its
        // colon may end the name, or the AZ and EL inside RAZEL would cut it short.
        const auto f = doppler::parseNova(QLatin1String(name) + QStringLiteral("AZ:120.0 EL:30.0 RR:-3.0"));
        ASSERT_TRUE(f) << name;
        EXPECT_EQ(f->name, QLatin1String(name));
        EXPECT_EQ(f->azimuth, QStringLiteral("120.0 "));
        EXPECT_EQ(f->elevation, QStringLiteral("30.0 "));
        EXPECT_EQ(f->rangeRate, QStringLiteral("-3.0"));
    }
    // Without colons, the EL inside TEVEL can only be told from the real tag by its place: the
    // elevation must come from the EL after the azimuth.
    const auto tevel = doppler::parseSatscape(QStringLiteral("SNTEVEL-1 AZ10 EL5 UP1 DN2 DO0 RR-1.0"));
    ASSERT_TRUE(tevel);
    EXPECT_EQ(tevel->name, QStringLiteral("TEVEL-1 "));
    EXPECT_EQ(tevel->elevation, QStringLiteral("5 "));
    // A text with none of the tags gives an empty result, not a set of empty fields.
    EXPECT_FALSE(doppler::parseNova(QStringLiteral("TUNE ON")));

    // Satscape's range rate anywhere after the two leading characters: each field ends at the tag
    // that follows it, the range rate after at most 13 characters, or with its number before a name.
    struct Placement {
        const char *text;
        // The rows are filled by position, and the range rate comes before the uplink and downlink
        // here, whatever the order in the text.
        const char *name, *azimuth, *elevation, *rangeRate, *uplink, *downlink;
    };
    // Wherever the range rate stands, the other fields must come out the same. In the row with the
    // long number, "-3.00001234567890" is cut after 13 characters to "-3.0000123456". In the
    // CORRAL rows the first RR belongs to the name, since no number follows it.
    const Placement placements[] = {
        {"xxAO-91AZ123.0EL30.0UP145.9DN435.1DO0RR-3.0000", "AO-91", "123.0", "30.0", "-3.0000", "145.9", "435.1"},
        {"xxAO-91AZ123.0EL30.0RR-3.0000UP145.9DN435.1DO0", "AO-91", "123.0", "30.0", "-3.0000", "145.9", "435.1"},
        {"xxAO-91AZ123.0RR-3.0000EL30.0UP145.9DN435.1DO0", "AO-91", "123.0", "30.0", "-3.0000", "145.9", "435.1"},
        {"xxAO-91AZ123.0EL30.0UP145.9RR-3.0000DN435.1DO0", "AO-91", "123.0", "30.0", "-3.0000", "145.9", "435.1"},
        {"xxAO-91AZ123.0EL30.0UP145.9DN435.1RR-3.0000DO0", "AO-91", "123.0", "30.0", "-3.0000", "145.9", "435.1"},
        {"xxAO-91RR-3.0000AZ123.0EL30.0UP145.9DN435.1DO0", "AO-91", "123.0", "30.0", "-3.0000", "145.9", "435.1"},
        {"xxRR-3.0000AO-91AZ123.0EL30.0UP145.9DN435.1DO0", "AO-91", "123.0", "30.0", "-3.0000", "145.9", "435.1"},
        {"xxAO-91AZ123.0EL30.0UP145.9DN435.1DO0RR-3.00001234567890", "AO-91", "123.0", "30.0", "-3.0000123456",
         "145.9", "435.1"},
        {"SNCORRAL-1 RR 2.5 AZ10 EL5 UP1 DN2 DO0", "CORRAL-1 ", "10 ", "5 ", " 2.5 ", "1 ", "2 "},
        {"SNCORRAL-1 AZ10 EL5 UP1 DN2 DO0 RR2.5", "CORRAL-1 ", "10 ", "5 ", "2.5", "1 ", "2 "},
    };
    for (const Placement &p : placements) {
        SCOPED_TRACE(p.text);
        const auto f = doppler::parseSatscape(QLatin1String(p.text));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->name, QLatin1String(p.name));
        EXPECT_EQ(f->azimuth, QLatin1String(p.azimuth));
        EXPECT_EQ(f->elevation, QLatin1String(p.elevation));
        EXPECT_EQ(f->rangeRate, QLatin1String(p.rangeRate));
        EXPECT_EQ(f->uplink, QLatin1String(p.uplink));
        EXPECT_EQ(f->downlink, QLatin1String(p.downlink));
    }
    // Neither text has a range rate field. The RR inside CORRAL must not pass for one, so both are
    // refused for the same reason.
    for (const char *text : {"xxAO-91AZ123.0EL30.0UP145.9DN435.1DO0", "SNCORRAL-1 AZ10 EL5 UP1 DN2 DO0"}) {
        QString problem;
        EXPECT_FALSE(doppler::parseSatscape(QLatin1String(text), &problem)) << text;
        EXPECT_EQ(problem, QStringLiteral("no RR field")) << text;
    }

    // Azimuths and elevations: one number as a whole, within the sky, or what is wrong with them.
    struct AngleCase {
        doppler::Angle angle;
        const char *text;
        std::optional<double> value;
        // Empty when the angle is accepted. A row holds either a value or a problem, never both.
        const char *problem;
    };
    using doppler::Angle;
    // The limits themselves are accepted: 450, -90 and 180 pass, while 451 and -95 do not. A blank
    // inside a number makes it no number here, unlike in leadingValue, and "inf" counts as no
    // number rather than as one out of range.
    const AngleCase angles[] = {
        {Angle::Azimuth, "123.4 ", 123.4, ""},
        {Angle::Azimuth, " 3e2", 300, ""},
        {Angle::Azimuth, "450", 450, ""},
        {Angle::Elevation, "-90", -90, ""},
        {Angle::Elevation, "180.0", 180, ""},
        {Angle::Azimuth, "123abc456", {}, "the azimuth \"123abc456\" is no number"},
        {Angle::Azimuth, "12 3", {}, "the azimuth \"12 3\" is no number"},
        {Angle::Azimuth, "-10", {}, "the azimuth -10 is outside 0 .. 450 degrees"},
        {Angle::Azimuth, "451", {}, "the azimuth 451 is outside 0 .. 450 degrees"},
        {Angle::Elevation, "-95", {}, "the elevation -95 is outside -90 .. 180 degrees"},
        {Angle::Elevation, "inf", {}, "the elevation \"inf\" is no number"},
        {Angle::Elevation, "  ", {}, "no elevation"},
    };
    for (const AngleCase &c : angles) {
        SCOPED_TRACE(c.text);
        // Made anew for each row, so a message from an earlier row cannot show up where an empty
        // one is expected.
        QString problem;
        EXPECT_EQ(doppler::angleOf(c.angle, QLatin1String(c.text), false, &problem), c.value);
        EXPECT_EQ(problem, QLatin1String(c.problem));
    }
    EXPECT_FALSE(doppler::parseNova(QStringLiteral("AO-40 AZ:1 nothing more")));
    // A range rate that is no number, or none a satellite has, is no data.
    EXPECT_FALSE(doppler::rangeRateOf(QStringLiteral("n/a"), false));
    // This one is a readable number, refused for its size alone.
    EXPECT_FALSE(doppler::rangeRateOf(QStringLiteral("13.0"), false));
    // Text after the number, such as a unit, is allowed here, whereas an angle must be a number as
    // a whole.
    EXPECT_EQ(doppler::rangeRateOf(QStringLiteral("-1.234 km/s"), false), -1.234);
}

// A tracker on the fixture's radio, its dials at 145.900.000 and 435.800.000, Nova with the point format.
class Doppler : public RadioFixture {
protected:
    // The base fixture goes first because the tracker is attached to the radio it provides. The
    // records are cleared last, so a test sees only the frames sent after the setup.
    void SetUp() override
    {
        RadioFixture::SetUp();
        dials = {145'900'000, 435'800'000};
        DopplerTracker::Dials d;
        // The tracker numbers the VFOs from 1 and the arrays count from 0. The arrays are read at
        // each call, so a test can change a dial while the tracking runs. A dial of 0 stands for
        // no reading.
        d.dialHz = [this](int vfo) { return std::optional<qint64>(dials[size_t(vfo - 1)]); };
        // An empty value means that no transverter frequency is shown for that VFO.
        d.transverterHz = [this](int vfo) { return transverters[size_t(vfo - 1)]; };
        tracker.attach(*radio, activity, d);
        tracker.setNumberFormat(DopplerTracker::NumberFormat::Point);
        link.clearRecords();
        // Messages are collected and answered with Ok, so that tests can count them.
        setMessageHandler([this](const MessageRecord &m) {
            messages.push_back(m);
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        // The tracker lets go of the radio before the base fixture tears it down, and the handler,
        // which captures this fixture, is removed as well.
        tracker.detach();
        setMessageHandler({});
        RadioFixture::TearDown();
    }

    // The main tick running, correcting and retuning.
    void track(const QString &text)
    {
        // This must come before the two switches below: without hand-over, set() leaves the
        // retuning off and would undo a switch made earlier.
        tracker.set();  // without hand-over: the main tick
        tracker.setBox(DopplerTracker::Text1, text);
        tracker.setCorrection(true);
        tracker.setRetuning(true);
    }
    // The optional from tuneFrame is dereferenced unchecked, so pass only frequencies that the
    // radio can be tuned to.
    static QByteArray frame(cat::Vfo vfo, qint64 hz) { return cat::toBytes(*Radio::tuneFrame(vfo, hz)); }
    // Picks the tuning frames out of everything written to the link. A frame has five bytes with
    // the command in the last one: 0x01 tunes the main VFO and 0x21 the satellite transmit VFO.
    QList<QByteArray> tunes() const
    {
        QList<QByteArray> out;
        for (const QByteArray &w : writes())
            if (w.size() == 5 && (quint8(w[4]) == 0x01 || quint8(w[4]) == 0x21))
                out << w;
        return out;
    }

    std::array<qint64, 2> dials{};
    std::array<std::optional<qint64>, 2> transverters{};
    Activity activity;
    // Declared after the activity it is attached to, so it is destroyed before it.
    DopplerTracker tracker;
    QList<MessageRecord> messages;
};

TEST_F(Doppler, TheTickRetunesVfo1ByTheRangeRate)
{
    track(QStringLiteral("AO-40 AZ:123.4 EL:45.6 RR:-1.234"));
    clock.advance(DopplerTracker::kQuietTickMs);

    EXPECT_EQ(tracker.label(DopplerTracker::BaseVfo1), QStringLiteral("145.900.000"));
    EXPECT_EQ(tracker.box(DopplerTracker::Doppler1), QStringLiteral(" 600.550798379324"));
    EXPECT_EQ(tracker.label(DopplerTracker::DopplerVfo1), QStringLiteral("VFO1-Doppler:  600.550798379324"));
    EXPECT_EQ(tracker.box(DopplerTracker::Azimuth), QStringLiteral("123.4 "));
    // The frame carries the frequency as packed decimal digits in steps of ten hertz. 145900000
    // plus 600.55 is 145900600, which gives 14 59 00 60, followed by the command 01.
    EXPECT_EQ(tunes(), QList<QByteArray>{QByteArray::fromHex("1459006001")}) << "satellite mode off: VFO1 only";
    EXPECT_TRUE(activity.isOn(Activity::Doppler));
    EXPECT_TRUE(radio->modeEchoHeld()) << "the poll takes no mode while the tracking retunes";
}

TEST_F(Doppler, InSatelliteModeBothVfosFollowAndTheLineNeverBacksUp)
{
    // The line speed sets the pacing: at 4800 baud a frame occupies the line for over 10 ms, so
    // targets that come faster have to wait.
    radio->port()->setSettings(QStringLiteral("4800,n,8,1"));
    RadioStateDoor(*radio).setSatOn(true);
    track(QStringLiteral("AO-40 AZ:123.4 EL:45.6 RR:-1.234"));
    clock.advance(DopplerTracker::kQuietTickMs);

    const QList<QByteArray> t = tunes();
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(t[0], QByteArray::fromHex("1459006001"));
    // The shift at 435.8 MHz is about 1793.84 Hz, and 435800000 less that is cut to 435798206.
    EXPECT_EQ(t[1], frame(cat::Vfo::SatTx, 435'798'206));  // AUTO: the uplink less its shift
    EXPECT_TRUE(activity.isOn(Activity::DopplerTx));

    // A new range rate every 10 ms for a second: each VFO has at most one frame waiting, the newest.
    for (int i = 0; i < 100; ++i) {
        tracker.setBox(DopplerTracker::Text1, QStringLiteral("AO-40 AZ:123.4 EL:45.6 RR:-%1").arg(1.0 + i * 0.01));
        // The tick is called by hand, so that targets arrive faster than the tracker's own timer
        // would bring them.
        tracker.tick();
        clock.advance(10);
    }
    // Two is one waiting frame for each VFO. A newer target replaces the waiting one instead of
    // queueing behind it.
    EXPECT_LE(tracker.largestBacklog(), 2);
    // 5 bytes at 4800 baud take 10.4 ms: never more frames than the line carries.
    EXPECT_LE(tunes().size(), 2 + 1000 / 10 + 1);
    // The lower bound shows that replacing frames does not starve the line. It could carry about
    // 96 frames in the second, so 50 leaves ample room.
    EXPECT_GE(tunes().size(), 50);
    // Gives the waiting frames time to go out: two of them take about 21 ms. The last range rate
    // set in the loop is -1.99, and VFO2 is sent after VFO1, so its frame ends the list.
    clock.advance(100);
    EXPECT_EQ(tunes().last(), frame(cat::Vfo::SatTx, qint64(435'800'000 - doppler::shiftHz(435'800'000, -1.99))))
        << "the last target wins";
}

TEST_F(Doppler, AnUnchangedTargetGoesAgainOnlyOnceASecond)
{
    track(QStringLiteral("AO-40 AZ:123.4 EL:45.6 RR:-1.234"));
    clock.advance(DopplerTracker::kQuietTickMs);
    ASSERT_EQ(tunes().size(), 1);
    // Stops two ticks short of the refresh time counted from the first frame, so a repeat here
    // would be too early.
    clock.advance(DopplerTracker::kRefreshMs - 2 * DopplerTracker::kQuietTickMs);
    EXPECT_EQ(tunes().size(), 1);
    // Now one tick past the refresh time, and well before a second repeat could be due.
    clock.advance(3 * DopplerTracker::kQuietTickMs);
    EXPECT_EQ(tunes().size(), 2);
    // A new range rate reaches the radio at the next tick.
    tracker.setBox(DopplerTracker::Text1, QStringLiteral("AO-40 AZ:123.4 EL:45.6 RR:-2.000"));
    clock.advance(DopplerTracker::kQuietTickMs);
    ASSERT_EQ(tunes().size(), 3);
    // 145900000 * 2 / 299792.458 is about 973.34 Hz, added under AUTO for VFO1.
    EXPECT_EQ(tunes().last(), frame(cat::Vfo::Main, 145'900'973));
}

TEST_F(Doppler, AnUnusableFeedStopsTheRetuningWithOneMessageAndKeepsTheLastRangeRate)
{
    track(QStringLiteral("AO-40 AZ:123.4 EL:45.6 RR:-1.234"));
    clock.advance(DopplerTracker::kQuietTickMs);
    link.clearRecords();
    // The first text holds no number at all, the second a number too large for a satellite. Both
    // must end the same way.
    for (const char *text : {"AO-40 AZ:123.4 EL:45.6 RR:garbage", "AO-40 AZ:123.4 EL:45.6 RR:99.0"}) {
        messages.clear();
        // The previous text switched the retuning off, so it is switched on again for each one.
        tracker.setRetuning(true);
        tracker.setBox(DopplerTracker::Text1, QLatin1String(text));
        // Longer than the refresh time, so a repeat of the old target or a second message would
        // show up here.
        clock.advance(2 * DopplerTracker::kRefreshMs);
        EXPECT_TRUE(tunes().isEmpty()) << text;
        // The last good range rate stays, although nothing is sent with it any more.
        EXPECT_DOUBLE_EQ(tracker.rangeRate(), -1.234) << text;
        EXPECT_FALSE(tracker.retuning()) << text;
        EXPECT_EQ(messages.size(), 1) << text;
    }
    // Ticked again while the feed is still unusable: one message again, no frame.
    messages.clear();
    tracker.setRetuning(true);
    clock.advance(2 * DopplerTracker::kRefreshMs);
    EXPECT_TRUE(tunes().isEmpty());
    EXPECT_FALSE(tracker.retuning());
    EXPECT_EQ(messages.size(), 1);
    // An azimuth or elevation outside the sky is no data: the boxes keep the last good ones.
    tracker.setBox(DopplerTracker::Text1, QStringLiteral("AO-40 AZ:999 EL:-95 RR:-1.234"));
    clock.advance(DopplerTracker::kQuietTickMs);
    EXPECT_EQ(tracker.box(DopplerTracker::Azimuth), QStringLiteral("123.4 "));
    EXPECT_EQ(tracker.box(DopplerTracker::Elevation), QStringLiteral("45.6 "));
}

TEST_F(Doppler, NoFrameForATargetThatIsNoFrequency)
{
    // The two cases differ: a missing reading on VFO1 is passed over silently, while the VFO2
    // frequency stops the retuning and raises the message.
    dials = {0, 600'000'000};  // no dial reading, and one above the radio's range
    RadioStateDoor(*radio).setSatOn(true);
    track(QStringLiteral("AO-40 AZ:123.4 EL:45.6 RR:-1.234"));
    // Ten ticks, so that a message repeated at every tick would be noticed.
    clock.advance(10 * DopplerTracker::kQuietTickMs);
    EXPECT_TRUE(tunes().isEmpty()) << "never 00 00 00 00";
    // The target beyond the radio's range stops the retuning and says so, once.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.contains(QLatin1String("VFO2"))) << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].text.contains(QLatin1String("beyond the transceiver's range")));
    EXPECT_FALSE(tracker.retuning());
}

TEST_F(Doppler, UntickingTheRetuneDropsTheFrameStillWaiting)
{
    radio->port()->setSettings(QStringLiteral("4800,n,8,1"));
    RadioStateDoor(*radio).setSatOn(true);
    track(QStringLiteral("AO-40 AZ:123.4 EL:45.6 RR:-1.234"));
    clock.advance(DopplerTracker::kQuietTickMs);
    // Frames count as written once they are handed to the link, even while their bytes are still
    // going out.
    ASSERT_EQ(tunes().size(), 2);
    // A new range rate while both frames are still on the line: the new ones wait.
    tracker.setBox(DopplerTracker::Text1, QStringLiteral("AO-40 AZ:123.4 EL:45.6 RR:-2.0"));
    // The clock has not moved since the first two frames, so the line is still busy and both new
    // frames must wait.
    tracker.tick();
    ASSERT_EQ(tunes().size(), 2);
    ASSERT_EQ(tracker.backlog(), 2);
    tracker.stopRetuning();  // a manual tuning while the view is hidden: nothing
    EXPECT_TRUE(tracker.retuning());
    tracker.setViewShown(true);
    // With the view shown the same call takes effect: it drops both waiting frames and puts the
    // lamps out.
    tracker.stopRetuning();
    // Far longer than two frames need at this speed, so frames left waiting would have been sent
    // by now.
    clock.advance(100);
    EXPECT_EQ(tunes().size(), 2);
    EXPECT_FALSE(tracker.retuning());
    EXPECT_FALSE(activity.isOn(Activity::Doppler));
    EXPECT_FALSE(activity.isOn(Activity::DopplerTx));
    EXPECT_FALSE(radio->modeEchoHeld());
}

TEST_F(Doppler, SetHandsOverToStartFrequenciesThatLandOnTheDial)
{
    dials = {145'500'000, 435'800'000};
    RadioStateDoor(*radio).setSatOn(true);
    track(QStringLiteral("AO-40 AZ:123.4 EL:45.6 RR:2.5"));
    // The tick below should only take in the range rate that set() needs, without sending a frame.
    tracker.setRetuning(false);
    clock.advance(DopplerTracker::kQuietTickMs);
    tracker.setSign(Sign::RR);
    tracker.setHandOver(true);
    link.clearRecords();

    // With hand-over, each start frequency is the dial less its correction. RR subtracts the
    // shift, here -1213.34 Hz for VFO1, so the start is 145500000 - 1213.34 = 145498786.66. The
    // call also switches correction and retuning on.
    tracker.set();
    EXPECT_EQ(tracker.tracking(), DopplerTracker::Tracking::AfterSet);
    EXPECT_EQ(tracker.box(DopplerTracker::Doppler1), QStringLiteral("-1213.33939628328"));
    EXPECT_EQ(tracker.label(DopplerTracker::BaseVfo1), QStringLiteral("145.498.786,660604"));
    EXPECT_EQ(tracker.label(DopplerTracker::BaseVfo2), QStringLiteral("435.796.365,819183"));
    EXPECT_EQ(tracker.box(DopplerTracker::Downlink), QStringLiteral("145.498.786,660604"));
    // After the hand-over the beacon box holds the VFO1 shift and the downlink box its start
    // frequency.
    EXPECT_EQ(tracker.box(DopplerTracker::Beacon), QStringLiteral("-1213.33939628328"));
    EXPECT_TRUE(tracker.correctionOn());
    EXPECT_TRUE(tracker.retuning());

    // The tick works from starts cut to whole hertz, which is why it ends just below the dials:
    // 145498786 + 1213.33 is cut to 145499999, and 435796365 + 3634.15 to 435799999.
    clock.advance(DopplerTracker::kQuietTickMs);
    const QList<QByteArray> t = tunes();
    ASSERT_EQ(t.size(), 2);
    // From the whole-hertz start frequencies: within a few hertz of the dials.
    EXPECT_EQ(t[0], frame(cat::Vfo::Main, 145'499'999));
    EXPECT_EQ(t[1], frame(cat::Vfo::SatTx, 435'799'999));

    // SET without hand-over goes back to the main tick with correction and retuning off.
    tracker.setHandOver(false);
    tracker.set();
    EXPECT_EQ(tracker.tracking(), DopplerTracker::Tracking::Main);
    EXPECT_FALSE(tracker.retuning());
    // The downlink box is back to the plain dial frequency, without the decimals of a start
    // frequency.
    EXPECT_EQ(tracker.box(DopplerTracker::Downlink), QStringLiteral("145.500.000"));
}

TEST_F(Doppler, TheMainTickTunesAVfoBehindATransverterByTheTransvertersOffset)
{
    dials = {144'100'000, 435'800'000};
    // VFO1 reads 144.1 MHz while 1296.1 MHz is on the air, an offset of 1152 MHz. VFO2 has no
    // transverter.
    transverters = {1'296'100'000, std::nullopt};
    track(QStringLiteral("AO-40 AZ:123.4 EL:45.6 RR:-1.234"));
    clock.advance(DopplerTracker::kQuietTickMs);
    EXPECT_EQ(tracker.label(DopplerTracker::BaseVfo1), QStringLiteral("1.296.100.000"));
    // The shift is about 5334.98 Hz at 1296.1 MHz, but only about 593 Hz at the dial's 144.1 MHz.
    // The target on the air, 1296105334, less the offset gives 144105334 for the radio.
    const double onAir =
        std::trunc(doppler::corrected(Sign::Auto, 1, 1'296'100'000, doppler::shiftHz(1'296'100'000, -1.234)));
    EXPECT_EQ(tunes(), QList<QByteArray>{frame(cat::Vfo::Main, qint64(onAir) - 1'152'000'000)})
        << "the shift of the frequency on the air, the dial's frequency on the radio";

    // The transverter display gone: no dial frequency to go to, nothing is sent.
    transverters = {std::nullopt, std::nullopt};
    link.clearRecords();
    // The changed range rate would normally send a frame at the next tick, so the silence is not
    // just an unchanged target waiting for its refresh.
    tracker.setBox(DopplerTracker::Text1, QStringLiteral("AO-40 AZ:123.4 EL:45.6 RR:-2.000"));
    clock.advance(2 * DopplerTracker::kRefreshMs);
    EXPECT_TRUE(tunes().isEmpty());
}

TEST_F(Doppler, AfterSetAVfoBehindATransverterIsTunedBackByItsOffset)
{
    dials = {144'100'000, 435'800'000};
    transverters = {1'296'100'000, std::nullopt};
    tracker.setVfos(doppler::Vfos::RxOnly);
    tracker.setHandOver(true);
    // With no shift the start is 1296100000, and taking off the 1152 MHz offset must bring the
    // radio back to exactly 144100000.
    tracker.set();  // range rate 0: the start frequency is the transverter's
    clock.advance(DopplerTracker::kQuietTickMs);
    EXPECT_EQ(tunes(), QList<QByteArray>{frame(cat::Vfo::Main, 144'100'000)});
}

TEST_F(Doppler, ExitStopsBothTicksAndPutsTheLampsOut)
{
    track(QStringLiteral("AO-40 AZ:123.4 EL:45.6 RR:-1.234"));
    clock.advance(DopplerTracker::kQuietTickMs);
    ASSERT_TRUE(activity.isOn(Activity::Doppler));
    tracker.exit();
    link.clearRecords();
    // Long enough for both a tick and a refresh, had either timer been left running.
    clock.advance(2 * DopplerTracker::kRefreshMs);
    EXPECT_EQ(tracker.tracking(), DopplerTracker::Tracking::Stopped);
    EXPECT_TRUE(tunes().isEmpty());
    EXPECT_FALSE(activity.isOn(Activity::Doppler));
    EXPECT_FALSE(radio->modeEchoHeld());
}

TEST_F(Doppler, SettingsKeepTheirOwnDesignDefaults)
{
    // Only "way1" stored: RL; the other groups keep their design choices (NOVA, both, comma).
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("DDE"), QStringLiteral("way1"), QStringLiteral("1"));
    // Settings load without the tracker being attached to a radio.
    DopplerTracker fresh;
    fresh.loadSettings();
    EXPECT_EQ(fresh.sign(), Sign::RL);
    EXPECT_EQ(fresh.program(), DopplerTracker::Program::Nova);
    EXPECT_EQ(fresh.vfos(), doppler::Vfos::Both);
    EXPECT_EQ(fresh.numberFormat(), DopplerTracker::NumberFormat::Comma);

    fresh.setProgram(DopplerTracker::Program::WinOrbit);
    // Choosing this program makes the correction unavailable.
    EXPECT_FALSE(fresh.correctionEnabled());
    EXPECT_EQ(fresh.caption(), QStringLiteral("FT847-Vantorel - DDE-interface v.1.80 - (WinOrbit)"));
    fresh.saveSettings();
    // A second object has no state of its own yet, so what it reports after loading comes from the
    // stored settings.
    DopplerTracker again;
    again.loadSettings();
    EXPECT_EQ(again.program(), DopplerTracker::Program::WinOrbit);
    EXPECT_EQ(again.sign(), Sign::RL);
}

TEST(DopplerObjects, LiveWithoutTheirWindows)
{
    DopplerTracker &t = DopplerTracker::instance();
    ArsRotor &r = ArsRotor::instance();
    EXPECT_EQ(&t, &DopplerTracker::instance());
    EXPECT_EQ(&r, &ArsRotor::instance());
    // Holds as long as nothing earlier in the process has opened these windows.
    EXPECT_EQ(dopplerWindow(), nullptr) << "asking makes no window";
    EXPECT_EQ(arsRotorWindow(), nullptr);
    EXPECT_FALSE(doppler::windowShown());
    EXPECT_FALSE(r.takesSpecialMemories());
}

}  // namespace
}  // namespace pelorin::test

namespace pelorin::test {
namespace {

// The tracker on the main window: the launcher shows its view, a manual band step ends the retuning,
// the title bar's close ends the tracking, and the tick turns the EasyComm rotor on the rotor port.
class DopplerOnRoot : public RootFixture { };

TEST_F(DopplerOnRoot, TheMainWindowsTuningAndTheWindowsCloseStopTheTracking)
{
    Root &r = rootWithCatOn();
    // The shared instance outlives the test, so the tracking and the rotor are both stopped by its
    // end.
    DopplerTracker &tracker = DopplerTracker::instance();
    showDopplerWindow();
    ASSERT_NE(dopplerWindow(), nullptr);
    EXPECT_TRUE(doppler::windowShown());
    EXPECT_EQ(r.rotorPort, &EasyCommRotor::instance().port()) << "the rotor port is the EasyComm rotor's";

    QList<QByteArray> rotorLine;
    r.rotorPort->setCommPort(2);
    ASSERT_TRUE(r.rotorPort->setPortOpen(true));
    // The tap reports both directions, and only outgoing bytes are kept.
    r.rotorPort->setTap([&rotorLine](bool out, const QByteArray &b) {
        if (out)
            rotorLine << b;
    });
    tracker.setRotorFollowing(true);
    tracker.setNumberFormat(DopplerTracker::NumberFormat::Point);
    tracker.setBox(DopplerTracker::Text1, QStringLiteral("AO-40 AZ:123.4 EL:45.6 RR:-1.234"));
    tracker.set();
    tracker.setCorrection(true);
    tracker.setRetuning(true);
    clock.advance(2 * DopplerTracker::kTickMs);
    EXPECT_TRUE(r.activity->isOn(Activity::Doppler));
    EXPECT_TRUE(r.radio->modeEchoHeld());
    EXPECT_TRUE(rotorLine.isEmpty()) << "the first tick's boxes hold no angle yet: the rotor is not sent a bare AZ EL";
    // The rotor is commanded once every kTicksPerCommand ticks, so this much time brings the first
    // command after the angles have reached the boxes.
    clock.advance(EasyCommRotor::kTicksPerCommand * DopplerTracker::kTickMs);
    // The commands reuse the box texts, trailing blank included. Only the first pair is compared,
    // as more may follow.
    EXPECT_EQ(rotorLine.mid(0, 2), (QList<QByteArray>{"AZ123.4 ", "EL45.6 "}));

    // A band step by hand ends the retuning because the tracker's view is shown. The tracking
    // itself goes on, which is why the retuning can be switched on again below without another
    // set().
    r.BandVfo1Up_Click();
    EXPECT_FALSE(tracker.retuning());
    EXPECT_FALSE(r.activity->isOn(Activity::Doppler));
    EXPECT_FALSE(r.radio->modeEchoHeld());

    // Switched on again so that closing the window has a lit lamp to put out.
    tracker.setRetuning(true);
    ASSERT_TRUE(r.activity->isOn(Activity::Doppler));
    dopplerWindow()->close();
    EXPECT_EQ(tracker.tracking(), DopplerTracker::Tracking::Stopped);
    EXPECT_FALSE(r.activity->isOn(Activity::Doppler));
    EXPECT_FALSE(doppler::windowShown());
    // The rotor is a shared instance too, and is stopped here so that it does not run on into
    // later tests.
    EasyCommRotor::instance().stop();
}

}  // namespace
}  // namespace pelorin::test
