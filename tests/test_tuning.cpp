// Frequency display formatting, band detection and the band buttons of the main window (the
// transverter displays are tested in test_transverter.cpp).
#include "tests/Fixture.h"

#include "tuning/EntryPart.h"

namespace pelorin::test {
namespace {

// The bands in the order of the up buttons, with 70 followed by 160 again. storeAllHomeChannels()
// pairs this list with its channels by index, so both must keep the same order.
const QString kRing[] = {"160", "80", "40", "30", "20", "17", "15", "12", "10", "6", "2", "70"};

// Settings key of a band's home channel: "20" gives "20m", while "70" is the one band in
// centimetres and gives "70cm".
QString homeKey(const QString &band) { return band == QLatin1String("70") ? QStringLiteral("70cm") : band + "m"; }

// ---- Where a VFO is ----------------------------------------------------------------------------------

using TuningWhere = RootFixture;

// Follows vfoHz() through its sources: the radio's report for VFO1, the program's own value for
// VFO2 outside satellite mode, and the radio's receive and transmit VFOs inside it. An index other
// than 0 and 1 has no frequency.
TEST_F(TuningWhere, Vfo1IsTheRadiosAndVfo2OutsideSatelliteModeTheProgramsOwn)
{
    Root &r = rootWithCatOn();
    // Nothing is known of VFO1 before the radio said it; VFO2 starts on its own caption.
    EXPECT_EQ(vfoHz(*r.radio, *r.displays, 0), std::nullopt);
    // This value comes from the caption VFO2 starts with; the radio has reported nothing for it.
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
    // The four incomplete texts have changed nothing, so the last complete caption, 999.990, still
    // counts.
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
        // A marker no band is called by, so that a name left alone can be told from one set again
        // to the same value.
        r.Vfo1Band = QStringLiteral("before");
        r.Vfo2Band = QStringLiteral("before");
        // A text that is no frequency stands for a VFO the radio has not reported.
        if (cat::packFrequency(QString::fromLatin1(c.display), cat::Vfo::Main, cat::FreqTextKind::Display))
            showFrequency(r, 0, QString::fromLatin1(c.display));
        else
            RadioStateDoor(*r.radio).setFrequency(cat::Vfo::Main, -1);
        r.BandDetect();
        EXPECT_EQ(r.Vfo1Band, c.band ? QString::fromLatin1(c.band) : QStringLiteral("before"));
        // Satellite mode is off here, so VFO2's name must stay untouched in each case.
        EXPECT_EQ(r.Vfo2Band, "before");
    }
}

// At 435 MHz and 145.9 MHz the two VFOs give 70 and 2. VFO2 is named in satellite mode alone, and
// with CrossOn set neither name changes, whatever SatOn says.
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
    // The main and the satellite receive VFO get the same frequency, so VFO1 is on 70 in both
    // modes and the cases differ in the flags alone.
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
        // One channel per band in the order of kRing, as the loop below stores them by index.
        const char *homes[] = {"1.840.000 LSB",  "3.650.000 LSB",  "7.050.000 LSB",  "10.120.000 CW ",
                               "14.200.000 USB", "18.100.000 USB", "21.200.000 USB", "24.940.000 USB",
                               "28.500.000 USB", "50.150.000 USB", "145.500.000 FM", "432.100.000 FM"};
        for (int i = 0; i < 12; ++i)
            store(QStringLiteral("HomeChannel1"), homeKey(kRing[i]), QString::fromLatin1(homes[i]));
    }
};

// Presses each of the four buttons from each of the twelve bands. A press changes the band of its
// own VFO, leaves the other VFO's alone and notes the home channel key, for example "70cm" for
// VFO1 down from 160.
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
            // References into the window, so the press below changes what the checks read.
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

// The second press starts from the band that the first one set: 20 goes to 17 and 17 to 15. Had
// the first press not updated Vfo1Band, the second would land on 17 again.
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

// CAT is on, so the empty write list shows that the press stopped at the missing channel and not
// at a closed port. The band stays at 20, and a later press starts from there again.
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

// The band has to match a name of the ring exactly: "2m" and a frequency are no band names. With
// CrossOn set even valid names do nothing.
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
            // Set again before each press, so that one button cannot hide what another did.
            r.Vfo1Band = QString::fromLatin1(c.band);
            r.Vfo2Band = QString::fromLatin1(c.band);
            (r.*press)();
            EXPECT_EQ(r.Vfo1Band, QString::fromLatin1(c.band));
            EXPECT_EQ(r.Vfo2Band, QString::fromLatin1(c.band));
        }
    }
    // The key is still empty after all the presses, which shows that they stopped before looking
    // for a home channel.
    EXPECT_EQ(r.entry->LastBandKey, "");
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace pelorin::test
