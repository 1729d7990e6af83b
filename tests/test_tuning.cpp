// Frequency display formatting, band detection, the band buttons and the transverter displays of the
// main window.
#include "tests/Fixture.h"

#include "settings/TransverterLink.h"
#include "tuning/EntryPart.h"

#include <QRegularExpression>

namespace pelorin::test {
namespace {

const QString kRing[] = {"160", "80", "40", "30", "20", "17", "15", "12", "10", "6", "2", "70"};

QString homeKey(const QString &band) { return band == QLatin1String("70") ? QStringLiteral("70cm") : band + "m"; }

// ---- Where a VFO is ----------------------------------------------------------------------------------

using TuningWhere = RootFixture;

TEST_F(TuningWhere, Vfo1IsTheRadiosAndVfo2OutsideSatelliteModeTheProgramsOwn)
{
    Root &r = rootWithCatOn();
    // Nothing is known of VFO1 before the radio said it; VFO2 starts on its own caption.
    EXPECT_EQ(vfoHz(*r.radio, *r.displays, 0), std::nullopt);
    EXPECT_EQ(vfoHz(*r.radio, *r.displays, 1), 433'500'000);

    RadioStateDoor(*r.radio).setFrequency(cat::Vfo::Main, 500'020);
    EXPECT_EQ(vfoHz(*r.radio, *r.displays, 0), 500'020);
    EXPECT_EQ(r.DISPLAY1->text(), "500.020");

    // VFO2's own frequency follows captions the display writes, not a half-typed text.
    for (const char *caption : {"14.200.000", "999.990"}) {
        r.displays->setText(VfoDisplays::Vfo2, QString::fromLatin1(caption));
        EXPECT_EQ(vfoHz(*r.radio, *r.displays, 1),
                  cat::packFrequency(QString::fromLatin1(caption), cat::Vfo::Main, cat::FreqTextKind::Display)->hz);
    }
    for (const char *typed : {"14.2_", "14.2", ".      .      ", ""})
        r.displays->setText(VfoDisplays::Vfo2, QString::fromLatin1(typed));
    EXPECT_EQ(vfoHz(*r.radio, *r.displays, 1), 999'990);

    // In satellite mode VFO1 is the receive VFO and VFO2 the transmit VFO.
    RadioStateDoor(*r.radio).setSatOn(true);
    RadioStateDoor(*r.radio).setFrequency(cat::Vfo::SatRx, 435'300'000);
    RadioStateDoor(*r.radio).setFrequency(cat::Vfo::SatTx, 145'900'000);
    EXPECT_EQ(vfoHz(*r.radio, *r.displays, 0), 435'300'000);
    EXPECT_EQ(vfoHz(*r.radio, *r.displays, 1), 145'900'000);
    EXPECT_EQ(vfoHz(*r.radio, *r.displays, 2), std::nullopt);
}

// ---- BandDetect ------------------------------------------------------------------------------------

using BandDetection = RootFixture;

TEST_F(BandDetection, NamesTheBandOfTheVfo1Display)
{
    struct Case {
        const char *display;
        const char *band;  // nullptr: the member keeps its value
    };
    const Case cases[] = {
        {"14.200.000", "20"},
        {"10.120.000", "30"},
        {"145.500.000", "2"},
        {"432.100.000", "70"},
        {"50.150.000", "6"},
        {"1.850.000", "160"},
        {"7.050.000", "40"},
        {"3.650.000", "80"},
        {"21.200.000", "15"},
        {"18.100.000", "17"},
        {"24.940.000", "12"},
        {"28.500.000", "10"},
        {"500.000", "160"},
        // Edges: both ends of a row belong to it.
        {"2.499.990", "160"},
        {"2.500.000", "80"},
        {"8.999.990", "40"},
        {"9.000.000", "30"},
        {"11.999.990", "30"},
        {"12.000.000", "20"},
        {"36.999.990", "10"},
        {"37.000.000", "6"},
        {"76.000.000", "6"},
        {"76.000.010", nullptr},
        {"107.999.990", nullptr},
        {"108.000.000", "2"},
        {"174.000.000", "2"},
        {"174.000.010", nullptr},
        {"409.999.990", nullptr},
        {"410.000.000", "70"},
        // Displays that hold no frequency.
        {"", nullptr},
        {".      .      ", nullptr},
        {".      .       ", nullptr},
        {"xxx.xxx.xxx", nullptr},
        {"XXX . XXX . XXX", nullptr},
        {"NO DEVICE  ", nullptr},
        {"145.5__", nullptr},
    };
    Root &r = makeRoot();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.display);
        r.Vfo1Band = QStringLiteral("before");
        r.Vfo2Band = QStringLiteral("before");
        // A text that is no frequency stands for a VFO the radio has not reported.
        if (cat::packFrequency(QString::fromLatin1(c.display), cat::Vfo::Main, cat::FreqTextKind::Display))
            showFrequency(r, 0, QString::fromLatin1(c.display));
        else
            RadioStateDoor(*r.radio).setFrequency(cat::Vfo::Main, -1);
        r.BandDetect();
        EXPECT_EQ(r.Vfo1Band, c.band ? QString::fromLatin1(c.band) : QStringLiteral("before"));
        EXPECT_EQ(r.Vfo2Band, "before");
    }
}

TEST_F(BandDetection, SatelliteModeAlsoNamesVfo2AndCrossbandBlocksBoth)
{
    struct Case {
        int satOn, crossOn;
        const char *band1, *band2;
    };
    const Case cases[] = {
        {0, 0, "70", "before"},
        {1, 0, "70", "2"},
        {1, 1, "before", "before"},
        {0, 1, "before", "before"},
    };
    Root &r = makeRoot();
    for (const cat::Vfo vfo : {cat::Vfo::Main, cat::Vfo::SatRx})
        RadioStateDoor(*r.radio).setFrequency(vfo, 435'000'000);
    RadioStateDoor(*r.radio).setFrequency(cat::Vfo::SatTx, 145'900'000);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "SatOn " << c.satOn << " CrossOn " << c.crossOn);
        r.SatOn = c.satOn;
        r.CrossOn = c.crossOn;
        r.Vfo1Band = QStringLiteral("before");
        r.Vfo2Band = QStringLiteral("before");
        r.BandDetect();
        EXPECT_EQ(r.Vfo1Band, c.band1);
        EXPECT_EQ(r.Vfo2Band, c.band2);
    }
}

// ---- Band buttons ------------------------------------------------------------------------------------

class BandButtons : public RootFixture {
protected:
    // A home channel on each band as the home channel dialog stores it: frequency, blank, mode.
    void storeAllHomeChannels()
    {
        const char *homes[] = {"1.840.000 LSB",  "3.650.000 LSB",  "7.050.000 LSB",  "10.120.000 CW ",
                               "14.200.000 USB", "18.100.000 USB", "21.200.000 USB", "24.940.000 USB",
                               "28.500.000 USB", "50.150.000 USB", "145.500.000 FM", "432.100.000 FM"};
        for (int i = 0; i < 12; ++i)
            store(QStringLiteral("HomeChannel1"), homeKey(kRing[i]), QString::fromLatin1(homes[i]));
    }
};

TEST_F(BandButtons, StepRoundTheRingOfBandsOnEitherVfo)
{
    struct Case {
        const char *band, *up, *down;
    };
    const Case cases[] = {
        {"160", "80", "70"}, {"80", "40", "160"}, {"40", "30", "80"}, {"30", "20", "40"},
        {"20", "17", "30"},  {"17", "15", "20"},  {"15", "12", "17"}, {"12", "10", "15"},
        {"10", "6", "12"},   {"6", "2", "10"},    {"2", "70", "6"},   {"70", "160", "2"},
    };
    Root &r = makeRoot();
    storeAllHomeChannels();
    using Press = void (Root::*)();
    struct Button {
        const char *name;
        int vfo;
        Press press;
        bool up;
    };
    const Button buttons[] = {
        {"VFO1 up", 1, &Root::BandVfo1Up_Click, true},
        {"VFO1 down", 1, &Root::BandVfo1Down_Click, false},
        {"VFO2 up", 2, &Root::BandVfo2Up_Click, true},
        {"VFO2 down", 2, &Root::BandVfo2down_Click, false},
    };
    for (const Case &c : cases) {
        for (const Button &b : buttons) {
            SCOPED_TRACE(testing::Message() << b.name << " from " << c.band);
            QString &band = b.vfo == 1 ? r.Vfo1Band : r.Vfo2Band;
            QString &other = b.vfo == 1 ? r.Vfo2Band : r.Vfo1Band;
            band = QString::fromLatin1(c.band);
            other = QStringLiteral("other");
            (r.*b.press)();
            const QString expected = QString::fromLatin1(b.up ? c.up : c.down);
            EXPECT_EQ(band, expected);
            EXPECT_EQ(other, "other");
            EXPECT_EQ(r.entry->LastBandKey, homeKey(expected));
        }
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(BandButtons, TwoPressesUpFromTwentyMetresReachSeventeenThenFifteen)
{
    Root &r = makeRoot();
    store(QStringLiteral("HomeChannel1"), QStringLiteral("17m"), QStringLiteral("18.100.000 USB"));
    store(QStringLiteral("HomeChannel1"), QStringLiteral("15m"), QStringLiteral("21.200.000 USB"));
    r.Vfo1Band = QStringLiteral("20");
    r.BandVfo1Up_Click();
    EXPECT_EQ(r.Vfo1Band, "17");
    r.BandVfo1Up_Click();
    EXPECT_EQ(r.Vfo1Band, "15");
    EXPECT_EQ(r.entry->LastBandKey, "15m");
    EXPECT_TRUE(messages.empty());
}

TEST_F(BandButtons, ABandWithoutHomeChannelOnlySaysSo)
{
    Root &r = rootWithCatOn();
    r.Vfo1Band = QStringLiteral("20");
    r.BandVfo1Up_Click();

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Attention: \r\nPlease first save QRG and MODE to the homesettings, \r\n"
                                "before you try to use an entry! ");
    EXPECT_EQ(messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(r.Vfo1Band, "20");
    EXPECT_EQ(r.entry->LastBandKey, "17m");  // noted before the home channel is read
    EXPECT_TRUE(writes().isEmpty());
}

TEST_F(BandButtons, DoNothingWithoutABandNameOrWhileCrossbandRuns)
{
    struct Case {
        const char *band;
        int crossOn;
    };
    const Case cases[] = {{"", 0}, {"145.500.000", 0}, {"2m", 0}, {"20", 1}, {"70", 1}};
    Root &r = makeRoot();
    storeAllHomeChannels();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.band << "\" CrossOn " << c.crossOn);
        r.CrossOn = c.crossOn;
        for (auto press :
             {&Root::BandVfo1Up_Click, &Root::BandVfo1Down_Click, &Root::BandVfo2Up_Click, &Root::BandVfo2down_Click}) {
            r.Vfo1Band = QString::fromLatin1(c.band);
            r.Vfo2Band = QString::fromLatin1(c.band);
            (r.*press)();
            EXPECT_EQ(r.Vfo1Band, QString::fromLatin1(c.band));
            EXPECT_EQ(r.Vfo2Band, QString::fromLatin1(c.band));
        }
    }
    EXPECT_EQ(r.entry->LastBandKey, "");
    EXPECT_TRUE(messages.empty());
}

// ---- Transverter displays ------------------------------------------------------------------------

class TransverterDisplay : public RootFixture {
protected:
    void SetUp() override
    {
        RootFixture::SetUp();
        transverter::jacks() = {};
    }
    void TearDown() override
    {
        transverter::jacks() = {};
        RootFixture::TearDown();
    }
    static void setJack(int jack, bool inUse, const char *sign, const char *offset)
    {
        transverter::JackState &j = transverter::jacks()[jack];
        j.inUse = inUse;
        j.sign = QString::fromLatin1(sign);
        j.offset = QString::fromLatin1(offset);
    }
    // The radio's frequency behind a caption in one of the display's layouts ("145.500.000",
    // "14.200.000", "7.050.000", "500.000"); unknown (-1) for any other text.
    static qint64 captionHz(const QString &caption)
    {
        static const QRegularExpression layout(QStringLiteral(R"(^(\d{1,3}\.)?\d{3}\.\d{3}$)"));
        return layout.match(caption).hasMatch() ? QString(caption).remove(QLatin1Char('.')).toLongLong() : -1;
    }
    // The update of VFO n as the poll runs it: the radio's frequency and the display caption set,
    // then the reply's digits.
    static QString update(Root &r, int n, const char *caption, const char *digits)
    {
        const QString text = QString::fromLatin1(caption);
        RadioStateDoor(*r.radio).setFrequency(cat::windowVfo(n, r.SatOn == 1), captionHz(text));
        r.displays->setText(n == 0 ? VfoDisplays::Vfo1 : VfoDisplays::Vfo2, text);
        r.TransverterUpdate(n, QString::fromLatin1(digits));
        return r.TDISPLAY[n]->text();
    }
};

constexpr const char *kPlus = "Plus offset";
constexpr const char *kMinus = "Minus offset";

TEST_F(TransverterDisplay, ShowsTheVfoMovedByTheOffsetOfItsJack)
{
    using namespace transverter;
    struct Case {
        int jack;
        bool inUse;
        const char *sign, *offset, *caption, *digits, *shown;
    };
    const Case cases[] = {
        {Jack144, true, kPlus, "288000000", "144.100.000", "14410000", "432.100.000"},
        {Jack144, true, kPlus, "10224000000", "144.100.000", "14410000", " 10.368.100.000"},
        {Jack144, true, kPlus, "1152000000", "144.000.000", "14400000", " 1.296.000.000"},
        {JackHF, true, kPlus, "116000000", "28.100.000", "2810000", "144.100.000"},
        {Jack430, true, kMinus, "404000000", "432.100.000", "43210000", " 28.100.000"},
        {JackHF, true, kPlus, "1000000", "500.000", "0050000", " 1.500.000"},
        {JackHF, true, kMinus, "27600000", "28.100.000", "2810000", " .500.000"},
        // A minus offset larger than the VFO frequency.
        {JackHF, true, kMinus, "116000000", "28.100.000", "2810000", "-87.900.000"},
        {Jack144, true, kMinus, "500000000", "144.100.000", "14410000", "-355.900.000"},
        // An offset that is not a number counts as 0.
        {JackHF, true, kPlus, "abc", "28.100.000", "2810000", " 28.100.000"},
        {JackHF, true, kPlus, " 116000000", "28.100.000", "2810000", "144.100.000"},
        {Jack50, false, kPlus, "", "50.100.000", "5010000", "NO DEVICE  "},
    };
    Root &r = makeRoot();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.caption << ' ' << c.sign << ' ' << c.offset);
        transverter::jacks() = {};
        r.Transv = {};
        setJack(c.jack, c.inUse, c.sign, c.offset);
        EXPECT_EQ(update(r, 0, c.caption, c.digits), QString::fromLatin1(c.shown));
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(TransverterDisplay, JackRangesTakeTheirEdgesAndLeaveTheGapsAlone)
{
    struct Case {
        const char *caption, *digits;
        const char *shown;  // nullptr: the display keeps its text
    };
    const Case cases[] = {
        {"36.999.990", "3699999", "136.999.990"},   {"37.000.000", "3700000", "237.000.000"},
        {"76.000.000", "7600000", "276.000.000"},   {"76.000.010", "7600001", nullptr},
        {"107.999.990", "10799999", nullptr},       {"108.000.000", "10800000", "408.000.000"},
        {"174.000.000", "17400000", "474.000.000"}, {"174.000.010", "17400001", nullptr},
        {"419.999.990", "41999999", nullptr},       {"420.000.000", "42000000", "820.000.000"},
        {"512.000.000", "51200000", "912.000.000"}, {"512.000.010", "51200001", nullptr},
    };
    setJack(transverter::JackHF, true, kPlus, "100000000");
    setJack(transverter::Jack50, true, kPlus, "200000000");
    setJack(transverter::Jack144, true, kPlus, "300000000");
    setJack(transverter::Jack430, true, kPlus, "400000000");
    Root &r = makeRoot();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        r.displays->setText(VfoDisplays::Transverter1, QStringLiteral("kept"));
        EXPECT_EQ(update(r, 0, c.caption, c.digits), c.shown ? QString::fromLatin1(c.shown) : QStringLiteral("kept"));
    }
}

TEST_F(TransverterDisplay, EachVfoKeepsItsOwnFrequencyBetweenUpdates)
{
    setJack(transverter::Jack144, true, kPlus, "288000000");
    Root &r = makeRoot();
    const QString vfo2Before = r.TDISPLAY[1]->text();
    EXPECT_EQ(update(r, 0, "144.100.000", "14410000"), "432.100.000");
    // VFO2 has read no frequency yet: VFO1's does not carry over.
    EXPECT_EQ(update(r, 1, ".500.000", "14420000"), vfo2Before);
    // A caption of no display length keeps the last frequency of that VFO and its jack.
    EXPECT_EQ(update(r, 0, ".500.000", "14420000"), "432.200.000");
    // Between the jacks: the last result stays.
    EXPECT_EQ(update(r, 0, "90.000.000", "9000000"), "432.200.000");
    EXPECT_EQ(update(r, 1, "145.900.000", "14590000"), "433.900.000");
    EXPECT_EQ(r.TDISPLAY[0]->text(), "432.200.000");
}

TEST_F(TransverterDisplay, FollowsTheRadiosFrequencyNotTheDisplaysText)
{
    setJack(transverter::Jack144, true, kPlus, "288000000");
    Root &r = makeRoot();
    r.SatOn = 1;
    for (int n : {0, 1}) {
        SCOPED_TRACE(n);
        const int display = n == 0 ? VfoDisplays::Vfo1 : VfoDisplays::Vfo2;
        // In satellite mode the window's VFOs are the satellite receive and transmit VFOs.
        RadioStateDoor(*r.radio).setFrequency(cat::windowVfo(n, true), 145'900'000);
        RadioStateDoor(*r.radio).setFrequency(cat::Vfo::Main, 144'100'000);
        r.displays->setText(display, QStringLiteral("XXX . XXX . XXX"));
        r.TransverterUpdate(n, QStringLiteral("14590000"));
        EXPECT_EQ(r.TDISPLAY[n]->text(), "433.900.000");
    }
}

TEST_F(TransverterDisplay, NoDeviceMarkGivesWayWhenTheJackComesIntoUse)
{
    Root &r = makeRoot();
    EXPECT_EQ(update(r, 0, "50.100.000", "5010000"), "NO DEVICE  ");
    EXPECT_EQ(update(r, 0, "50.100.000", "5010000"), "NO DEVICE  ");
    setJack(transverter::Jack50, true, kPlus, "94000000");
    EXPECT_EQ(update(r, 0, "50.100.000", "5010000"), "144.100.000");
    EXPECT_TRUE(messages.empty());
}

TEST_F(TransverterDisplay, PollUpdatesOnlyFromAValidReply)
{
    using Fault = ft847::Simulator::Fault;
    setJack(transverter::Jack144, true, kPlus, "288000000");
    Root &r = rootWithCatOn();
    ROOT().radio->PacingLimit = QStringLiteral("3");
    r.transverterDisplays->setShown(0, true);
    link.sim().setFrequency(144'100'000);
    r.radio->poll();
    ASSERT_EQ(r.TDISPLAY[0]->text(), "432.100.000");

    // A changed offset would show at once if a tick without a usable reply ran the update.
    setJack(transverter::Jack144, true, kPlus, "289000000");
    struct Case {
        const char *name;
        Fault fault;
        int param;
    };
    const Case cases[] = {{"silent", Fault::Silent, 0}, {"short", Fault::Short, 4}, {"garbage", Fault::Garbage, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        link.sim().setFault(c.fault, c.param);
        r.radio->poll();
        EXPECT_EQ(r.TDISPLAY[0]->text(), "432.100.000");
        EXPECT_EQ(r.DISPLAY1->text(), "144.100.000");
    }
    link.sim().setFault(Fault::Normal);
    clock.advance(Radio::kOwedQuietMs);  // the owed answer of the silent tick is given up
    r.radio->poll();
    EXPECT_EQ(r.TDISPLAY[0]->text(), "433.100.000");
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace pelorin::test
