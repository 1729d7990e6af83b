// The DDE client on a private bus against scripted servers: the name mapping, the calls, CONNECT of the
// tracking window for each program and its failure, and the tracker text arriving by hot link.
#include "tests/Fixture.h"
#include "tests/test_dde_peer.h"

#include "core/Activity.h"
#include "satellite/ArsRotor.h"
#include "satellite/DopplerTracker.h"
#include "satellite/EasyCommRotor.h"

namespace pelorin::test {
namespace {

TEST(DdeNames, ServiceAndTopicMapToBusNameAndPath)
{
    const struct {
        const char *service, *topic, *busName, *path;
    } cases[] = {
        {"NFW32", "NFW_DATA", "org.pelorin.dde.nfw32", "/nfw_data"},
        {"ARSWIN", "RCI", "org.pelorin.dde.arswin", "/rci"},
        {"WinOrbit", "TrackingInfo", "org.pelorin.dde.winorbit", "/trackinginfo"},
        {"My Prog-1", "Top.ic", "org.pelorin.dde.my_prog_1", "/top_ic"},
        {"3D", "2x", "org.pelorin.dde._3d", "/2x"},
    };
    for (const auto &c : cases) {
        const dde::Address a = dde::ddeAddress(QLatin1String(c.service), QLatin1String(c.topic));
        EXPECT_EQ(a.busName, QLatin1String(c.busName));
        EXPECT_EQ(a.path, QLatin1String(c.path));
    }
}

class Dde : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.up)
            GTEST_SKIP() << "no dbus-daemon";
        ASSERT_TRUE(m_dir.isValid());
        SettingsStore::setFolder(m_dir.path() + QStringLiteral("/config"));
        setMessageHandler([this](const MessageRecord &m) {
            messages.push_back(m);
            return QMessageBox::Ok;
        });
    }
    void TearDown() override { setMessageHandler({}); }

    PrivateBus bus;
    QTemporaryDir m_dir;
    QList<MessageRecord> messages;
};

TEST_F(Dde, ClientCallsReachTheServerAndItsAdvisesComeBack)
{
    ScriptedPeer peer(bus.address, QStringLiteral("Svc"), QStringLiteral("Topic"));
    ASSERT_TRUE(peer.registered);
    peer.items[QStringLiteral("freq")] = QStringLiteral("145.500.000");
    dde::DdeClient client;
    client.open(QStringLiteral("Svc"), QStringLiteral("Topic"));
    EXPECT_EQ(client.topic(), QStringLiteral("Svc|Topic"));

    std::optional<QString> got;
    int requestFailure = -1, missingFailure = -1, pokeFailure = -1, adviseFailure = -1;
    client.request(QStringLiteral("FREQ"), [&](std::optional<QString> t, int f) {
        got = t;
        requestFailure = f;
    });
    client.request(QStringLiteral("none"), [&](std::optional<QString>, int f) { missingFailure = f; });
    client.startAdvise(QStringLiteral("Freq"), [&](int f) { adviseFailure = f; });
    client.poke(QStringLiteral("Freq"), QStringLiteral("7.050.000"), [&](int f) { pokeFailure = f; });
    ASSERT_TRUE(waitFor([&] { return pokeFailure >= 0 && missingFailure >= 0; }));
    EXPECT_EQ(got, QStringLiteral("145.500.000"));
    EXPECT_EQ(requestFailure, dde::kOk);
    EXPECT_NE(missingFailure, dde::kOk) << "no data is an error";
    EXPECT_EQ(adviseFailure, dde::kOk);
    EXPECT_EQ(pokeFailure, dde::kOk);
    EXPECT_EQ(peer.advised, QStringList{QStringLiteral("Freq")});

    QStringList advised;
    QObject::connect(&client, &dde::DdeClient::advised,
                     [&](const QString &item, const QString &text) { advised << item + u'=' + text; });
    peer.advise(QStringLiteral("Freq"), QStringLiteral("7.050.000"));
    ASSERT_TRUE(waitFor([&] { return !advised.isEmpty(); }));
    EXPECT_EQ(advised, QStringList{QStringLiteral("Freq=7.050.000")});

    peer.refusePokes = true;
    pokeFailure = -1;
    client.poke(QStringLiteral("Freq"), QStringLiteral("x"), [&](int f) { pokeFailure = f; });
    ASSERT_TRUE(waitFor([&] { return pokeFailure >= 0; }));
    EXPECT_EQ(pokeFailure, dde::kRefused);
}

// A peer's answer or hot-link text longer than any of ours is dropped before it reaches the program.
TEST_F(Dde, TextsLongerThanTheBoundFromAPeerAreDropped)
{
    ScriptedPeer peer(bus.address, QStringLiteral("Svc"), QStringLiteral("Topic"));
    ASSERT_TRUE(peer.registered);
    // Sixteen times what a text may hold: far past the bound, and carried across the bus well within
    // the client's call timeout (DdeClient::kCallTimeoutMs) on a loaded machine, which a megabyte was not.
    const QString huge(16 * dde::kMaxTextChars, u'x');
    peer.items[QStringLiteral("freq")] = huge;
    peer.items[QStringLiteral("name")] = QString(dde::kMaxTextChars, u'n');
    dde::DdeClient client;
    client.open(QStringLiteral("Svc"), QStringLiteral("Topic"));
    int hugeFailure = -1, longestFailure = -1;
    std::optional<QString> longest;
    client.request(QStringLiteral("freq"), [&](std::optional<QString>, int f) { hugeFailure = f; });
    client.request(QStringLiteral("name"), [&](std::optional<QString> t, int f) {
        longest = t;
        longestFailure = f;
    });
    ASSERT_TRUE(waitFor([&] { return hugeFailure >= 0 && longestFailure >= 0; }));
    EXPECT_EQ(hugeFailure, dde::kTooLong);
    EXPECT_EQ(longestFailure, dde::kOk);
    EXPECT_EQ(longest, QString(dde::kMaxTextChars, u'n'));

    QStringList advised;
    QObject::connect(&client, &dde::DdeClient::advised,
                     [&](const QString &item, const QString &text) { advised << item + u'=' + text.left(5); });
    peer.advise(QStringLiteral("Freq"), huge);
    peer.advise(QStringLiteral("Freq"), QStringLiteral("7.050.000"));
    ASSERT_TRUE(waitFor([&] { return !advised.isEmpty(); }));
    EXPECT_EQ(advised, QStringList{QStringLiteral("Freq=7.050")});
}

// CONNECT of the tracking window, per program.
struct ConnectCase {
    DopplerTracker::Program program;
    const char *service, *topic;
    QStringList items;  // advised, in order
    const char *poke;   // poked to NFW_SERVER, or null
    bool startLabels;   // "Start Dop. VFO1" ...
};

TEST_F(Dde, ConnectLinksEachProgramByItsItems)
{
    using P = DopplerTracker::Program;
    const ConnectCase cases[] = {
        {P::Nova, "NFW32", "NFW_DATA", {QStringLiteral("NFW_SERVER")}, "TUNE ON", true},
        {P::Satscape, "Satscape", "Tracking", {QStringLiteral("Tracking")}, nullptr, true},
        {P::WiSP, "GSC", "Tracking", {QStringLiteral("Tracking")}, nullptr, false},
        {P::Station, "Station", "Tracking", {QStringLiteral("General")}, nullptr, false},
        {P::Ars, "ARS", "Tracking", {QStringLiteral("Tracking")}, nullptr, false},
        {P::WinOrbit, "WinOrbit", "TrackingInfo",
         QStringLiteral("ModeInfo SatelliteName AzimuthDegrees ElevationDegrees UplinkMHz FreqMHz DownlinkMHz "
                        "BeaconMHz DopplerHertz TransponderInverting ModeInfo")
             .split(u' '),
         nullptr, false},
    };
    for (const ConnectCase &c : cases) {
        SCOPED_TRACE(DopplerTracker::programName(c.program).toStdString());
        ScriptedPeer peer(bus.address, QLatin1String(c.service), QLatin1String(c.topic));
        ASSERT_TRUE(peer.registered);
        DopplerTracker tracker;
        tracker.setProgram(c.program);
        tracker.setBox(DopplerTracker::Azimuth, QStringLiteral("old"));
        messages.clear();
        tracker.connectTracker();
        EXPECT_EQ(tracker.box(DopplerTracker::Azimuth), QString()) << "the boxes are emptied first";
        ASSERT_TRUE(waitFor([&] { return tracker.connected(); }));
        EXPECT_EQ(peer.advised, c.items);
        if (c.poke)
            EXPECT_EQ(peer.pokes,
                      (QList<std::pair<QString, QString>>{{QStringLiteral("NFW_SERVER"), QLatin1String(c.poke)}}));
        else
            EXPECT_TRUE(peer.pokes.isEmpty());
        EXPECT_EQ(tracker.label(DopplerTracker::CaptionBeacon),
                  c.startLabels ? QStringLiteral("Start Dop. VFO1") : QStringLiteral("Beacon Mhz"));
        EXPECT_EQ(tracker.tracking(), DopplerTracker::Tracking::Main);
        // Satellite mode is off (no radio): the reminder comes first, and the link is made all the same.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].text, QStringLiteral("Accidently forgot to turn on satellite mode ???"));
        tracker.exit();
    }
}

TEST_F(Dde, ConnectWithoutTheProgramShowsTheErrorAndStartsNothing)
{
    DopplerTracker tracker;
    tracker.connectTracker();
    ASSERT_TRUE(waitFor([&] { return messages.size() == 2; }));
    EXPECT_EQ(messages[1].title, QStringLiteral("FT847-Vantorel - DDE Error..."));
    EXPECT_EQ(messages[1].icon, MsgIcon::Critical);
    EXPECT_TRUE(messages[1].text.startsWith(QStringLiteral("Error '")));
    EXPECT_TRUE(messages[1].text.contains(QStringLiteral("': Could not find satellite tracking program ! \r\n"
                                                         "Please make sure, your selected satellite-tracking "
                                                         "program is configured correctly  \r\nand is running !")));
    EXPECT_FALSE(tracker.connected());
    EXPECT_EQ(tracker.tracking(), DopplerTracker::Tracking::Stopped);
}

TEST_F(Dde, ASecondConnectClosesTheFirstLink)
{
    ScriptedPeer nova(bus.address, QStringLiteral("NFW32"), QStringLiteral("NFW_DATA"));
    ScriptedPeer satscape(bus.address, QStringLiteral("Satscape"), QStringLiteral("Tracking"));
    DopplerTracker tracker;
    tracker.connectTracker();
    ASSERT_TRUE(waitFor([&] { return tracker.connected(); }));
    tracker.setProgram(DopplerTracker::Program::Satscape);
    tracker.connectTracker();
    ASSERT_TRUE(waitFor([&] { return tracker.connected(); }));

    nova.advise(QStringLiteral("NFW_SERVER"), QStringLiteral("AO-40 AZ:123.4 EL:45.6 RR:-1.234"));
    satscape.advise(QStringLiteral("tracking"), QStringLiteral("SNAO-40 AZ10 EL5 UP1 DN2 DO0 RR-1.0"));
    ASSERT_TRUE(waitFor([&] { return !tracker.box(DopplerTracker::Text1).isEmpty(); }));
    pumpEventsUntil([] { return false; }, 50);
    EXPECT_EQ(tracker.box(DopplerTracker::Text1), QStringLiteral("SNAO-40 AZ10 EL5 UP1 DN2 DO0 RR-1.0"))
        << "the old link's changes no longer arrive; items match in any case";
}

// WinOrbit sends its azimuth and elevation as items of their own: one that cannot be used leaves its
// box as it was, and a rotor that follows is told once, until both are good again.
TEST_F(Dde, AWinOrbitAngleThatCannotBeUsedKeepsItsBoxAndIsSaidOnce)
{
    ScriptedPeer peer(bus.address, QStringLiteral("WinOrbit"), QStringLiteral("TrackingInfo"));
    ASSERT_TRUE(peer.registered);
    DopplerTracker tracker;
    tracker.setProgram(DopplerTracker::Program::WinOrbit);
    tracker.connectTracker();
    ASSERT_TRUE(waitFor([&] { return tracker.connected(); }));
    EasyCommRotor::instance().setFollowing(true);
    const auto send = [&](const char *item, const char *text) {
        peer.advise(QLatin1String(item), QLatin1String(text));
        pumpEventsUntil([] { return false; }, 50);
    };
    send("AzimuthDegrees", "200.5");
    send("ElevationDegrees", "20.0");
    ASSERT_TRUE(waitFor([&] { return tracker.box(DopplerTracker::Elevation) == QStringLiteral("20.0"); }));
    messages.clear();

    send("AzimuthDegrees", "12 3");
    send("AzimuthDegrees", "-10");
    send("ElevationDegrees", "-95");
    ASSERT_TRUE(waitFor([&] { return !messages.isEmpty(); }));
    pumpEventsUntil([] { return false; }, 100);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, QStringLiteral("The satellite-tracking program's data cannot be used: the azimuth "
                                               "\"12 3\" is no number. \r\nThe rotor stays on its last bearing until "
                                               "its data is right."));
    EXPECT_EQ(tracker.box(DopplerTracker::Azimuth), QStringLiteral("200.5"));
    EXPECT_EQ(tracker.box(DopplerTracker::Elevation), QStringLiteral("20.0"));

    // The azimuth good again while the elevation is not: still unusable, nothing more said; both
    // good, then bad again: said again.
    send("AzimuthDegrees", "210.0");
    ASSERT_TRUE(waitFor([&] { return tracker.box(DopplerTracker::Azimuth) == QStringLiteral("210.0"); }));
    EXPECT_EQ(messages.size(), 1);
    send("ElevationDegrees", "25.0");
    ASSERT_TRUE(waitFor([&] { return tracker.box(DopplerTracker::Elevation) == QStringLiteral("25.0"); }));
    send("ElevationDegrees", "high");
    ASSERT_TRUE(waitFor([&] { return messages.size() == 2; }));
    EXPECT_TRUE(messages[1].text.contains(QLatin1String("the elevation \"high\" is no number")));
    EXPECT_EQ(tracker.box(DopplerTracker::Elevation), QStringLiteral("25.0"));
    EasyCommRotor::instance().stop();
    tracker.exit();
}

// A Nova link retuning the fixture's radio (satellite mode off: VFO1 only) on a private bus.
class DdeFeed : public RadioFixture {
protected:
    void SetUp() override
    {
        if (!bus.up)
            GTEST_SKIP() << "no dbus-daemon";
        RadioFixture::SetUp();
        setMessageHandler([this](const MessageRecord &m) {
            messages.push_back(m);
            return QMessageBox::Ok;
        });
        peer = std::make_unique<ScriptedPeer>(bus.address, QStringLiteral("NFW32"), QStringLiteral("NFW_DATA"));
        ASSERT_TRUE(peer->registered);
        DopplerTracker::Dials d;
        d.dialHz = [this](int vfo) { return std::optional<qint64>(vfo == 1 ? vfo1Hz : 435'800'000); };
        tracker.attach(*radio, activity, d);
        tracker.setNumberFormat(DopplerTracker::NumberFormat::Point);
        tracker.connectTracker();
        ASSERT_TRUE(waitFor([&] { return tracker.connected(); }));
        feed(QStringLiteral("AO-40 AZ:123.4 EL:45.6 RR:-1.234"));
        tracker.setCorrection(true);
        tracker.setRetuning(true);
        clock.advance(DopplerTracker::kQuietTickMs);
        messages.clear();
    }
    void TearDown() override
    {
        if (!bus.up)
            return;
        tracker.exit();
        tracker.detach();
        peer.reset();
        setMessageHandler({});
        RadioFixture::TearDown();
    }
    // The tracker's next text, waited for on the bus.
    void feed(const QString &text)
    {
        peer->advise(QStringLiteral("NFW_SERVER"), text);
        ASSERT_TRUE(waitFor([&] { return tracker.box(DopplerTracker::Text1) == text; }));
    }
    int tunes() const
    {
        int n = 0;
        for (const QByteArray &w : writes())
            n += w.size() == 5 && quint8(w[4]) == 0x01;
        return n;
    }

    PrivateBus bus;
    std::unique_ptr<ScriptedPeer> peer;
    qint64 vfo1Hz = 145'900'000;
    Activity activity;
    DopplerTracker tracker;
    QList<MessageRecord> messages;
};

TEST_F(DdeFeed, ATrackerThatLeavesTheBusStopsTheTrackingWithOneMessage)
{
    ASSERT_GE(tunes(), 1);
    ASSERT_TRUE(peer->release());
    ASSERT_TRUE(waitFor([&] { return !messages.isEmpty(); }));
    const int before = tunes();
    clock.advance(12'000);
    pumpEventsUntil([] { return false; }, 50);
    EXPECT_EQ(tunes(), before) << "no frame after the tracker has gone";
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].title, QStringLiteral("FT847-Vantorel - DDE Error..."));
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("The satellite-tracking program has ended the link")));
    EXPECT_FALSE(tracker.connected());
    EXPECT_FALSE(tracker.retuning());
    EXPECT_EQ(tracker.tracking(), DopplerTracker::Tracking::Stopped);
    EXPECT_FALSE(activity.isOn(Activity::Doppler));
    EXPECT_FALSE(radio->modeEchoHeld());
}

TEST_F(DdeFeed, AFeedOlderThanItsLimitStopsTheRetuningWithOneMessage)
{
    // A tracker that sends every second keeps the retuning going.
    for (int s = 0; s < 12; ++s) {
        feed(QStringLiteral("AO-40 AZ:123.4 EL:45.6 RR:-1.%1").arg(234 + s));
        clock.advance(1000);
    }
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(tracker.retuning());
    EXPECT_GE(tunes(), 12);

    // Then it stays on the bus and sends nothing.
    clock.advance(DopplerTracker::kFeedMaxAgeMs - 1000 + DopplerTracker::kQuietTickMs);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(
        messages[0].text.startsWith(QStringLiteral("The satellite-tracking program has sent no data for 5 seconds")));
    EXPECT_FALSE(tracker.retuning());
    const int before = tunes();
    clock.advance(12'000);
    EXPECT_EQ(tunes(), before);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(tracker.connected()) << "the link stays for data to come again";
}

// Tracking feeds as Nova and Satscape send them, each after a good one: what the radio and the
// EasyComm rotor get (the rotor at 360 and 90 degrees; each text ends in a blank, so that the two
// never run together), or, for a feed that cannot be used, no frame, the retuning off, the rotor on
// the last good feed's bearing and one message that names what was wrong.
TEST_F(DdeFeed, EachFeedGivesItsFramesAndRotorBytesOrOneMessageNamingWhatIsWrong)
{
    EasyCommRotor &rotor = EasyCommRotor::instance();
    rotor.port().setCommPort(2);
    rotor.port().setSettings(QStringLiteral("9600,n,8,1"));
    ASSERT_TRUE(rotor.port().setPortOpen(true));
    QList<QByteArray> line;
    rotor.port().setTap([&line](bool out, const QByteArray &bytes) {
        if (out)
            line << bytes;
    });
    ArsRotor::instance().setWideAzimuth(false);
    ArsRotor::instance().setWideElevation(false);
    rotor.setFollowing(true);

    using P = DopplerTracker::Program;
    ScriptedPeer satscape(bus.address, QStringLiteral("Satscape"), QStringLiteral("Tracking"));
    ASSERT_TRUE(satscape.registered);
    // The program the tracker is linked to, and its item.
    P program = P::Nova;
    const auto feedAs = [&](const QString &text) {
        (program == P::Nova ? *peer : satscape)
            .advise(program == P::Nova ? QStringLiteral("NFW_SERVER") : QStringLiteral("Tracking"), text);
        ASSERT_TRUE(waitFor([&] { return tracker.box(DopplerTracker::Text1) == text; }));
    };
    const auto linkTo = [&](P p) {
        program = p;
        tracker.setProgram(p);
        tracker.connectTracker();
        ASSERT_TRUE(waitFor([&] { return tracker.connected(); }));
        tracker.setCorrection(true);
    };

    const QByteArray retune = QByteArray::fromHex("1459006001");  // 145.900.000 at -1.234 km/s
    struct Case {
        P program;
        const char *text;
        QList<QByteArray> rotor;  // the last command on the rotor line
        const char *says;         // nothing: the feed is used
    };
    const QList<QByteArray> none{"AZ0.0 ", "EL0.0 "};  // what the good feed before each case left
    const Case cases[] = {
        {P::Nova, "AO-40 AZ:123.4 EL:45.6 RR:-1.234", {"AZ123.4 ", "EL45.6 "}, nullptr},
        {P::Nova, "AO-40 AZ:300.0 EL:45.0 RR:-1.234", {"AZ300.0 ", "EL45.0 "}, nullptr},
        // Names that hold the letters of a field.
        {P::Nova, "TEVEL-1AZ:120.0 EL:30.0 RR:-1.234", {"AZ120.0 ", "EL30.0 "}, nullptr},
        {P::Nova, "CORRAL-1 AZ:120.0 EL:30.0 RR:-1.234", {"AZ120.0 ", "EL30.0 "}, nullptr},
        {P::Nova, "ELSAT AZ:120.0 EL:30.0 RR:-1.234", {"AZ120.0 ", "EL30.0 "}, nullptr},
        // The rotor gets the value that was checked, written by the program.
        {P::Nova, "AO-40 AZ:3e2 EL:30 RR:-1.234", {"AZ300.0 ", "EL30.0 "}, nullptr},
        // Within the chosen range, never below the horizon.
        {P::Nova, "AO-40 AZ:400.0 EL:-10.0 RR:-1.234", {"AZ40.0 ", "EL0.0 "}, nullptr},
        {P::Nova, "AO-40 AZ:450 EL:150 RR:-1.234", {"AZ90.0 ", "EL90.0 "}, nullptr},
        // Azimuths and elevations that cannot be used: the rotor stays on its last bearing.
        {P::Nova, "AO-40 AZ:123abc456 EL:30.0 RR:-1.234", none, "the azimuth \"123abc456\" is no number"},
        {P::Nova, "AO-40 AZ:12 3 EL:30.0 RR:-1.234", none, "the azimuth \"12 3\" is no number"},
        {P::Nova, "AO-40 AZ:-10 EL:30.0 RR:-1.234", none, "the azimuth -10 is outside 0 .. 450 degrees"},
        {P::Nova, "AO-40 AZ:451 EL:30.0 RR:-1.234", none, "the azimuth 451 is outside 0 .. 450 degrees"},
        {P::Nova, "AO-40 AZ:120.0 EL:-95 RR:-1.234", none, "the elevation -95 is outside -90 .. 180 degrees"},
        {P::Nova, "AO-40 AZ:120.0 EL:181 RR:-1.234", none, "the elevation 181 is outside -90 .. 180 degrees"},
        {P::Nova, "AO-40 AZ:120.0 EL:high RR:-1.234", none, "the elevation \"high\" is no number"},
        {P::Nova, "AO-40 AZ:nan EL:30.0 RR:-1.234", none, "the azimuth \"nan\" is no number"},
        {P::Nova, "AO-40 AZ: EL:30.0 RR:-1.234", none, "no azimuth"},
        {P::Nova, "AO-40 AZ:north EL:-95 RR:-1.234", none,
         "the azimuth \"north\" is no number; the elevation -95 is outside -90 .. 180 degrees"},
        // Range rates that cannot be used: the rotor follows what could be taken.
        {P::Nova, "AO-40 AZ:120.0 EL:30.0 RR:nan", {"AZ120.0 ", "EL30.0 "}, "the range rate \"nan\" is no number"},
        {P::Nova, "AO-40 AZ:120.0 EL:30.0 RR:inf", {"AZ120.0 ", "EL30.0 "}, "the range rate \"inf\" is no number"},
        {P::Nova, "AO-40 AZ:120.0 EL:30.0 RR:1e308", {"AZ120.0 ", "EL30.0 "}, "the range rate 1e308 km/s is beyond"},
        {P::Nova, "AO-40 AZ:120.0 EL:30.0 RR:12.5", {"AZ120.0 ", "EL30.0 "}, "the range rate 12.5 km/s is beyond"},
        {P::Nova, "AO-40 AZ:120.0 EL:30.0 RR:fast", {"AZ120.0 ", "EL30.0 "}, "the range rate \"fast\" is no number"},
        {P::Nova, "AO-40 AZ:120.0 EL:30.0 RR:-3,5", {"AZ120.0 ", "EL30.0 "}, "the range rate \"-3,5\" is no number"},
        {P::Nova, "AO-40 AZ:120.0 EL:30.0 RR:", {"AZ120.0 ", "EL30.0 "}, "no range rate"},
        // Fields missing.
        {P::Nova, "AO-40 AZ:120.0 EL:30.0", none, "no RR field"},
        {P::Nova, "AO-40 AZ:120.0 RR:-1.234", none, "no EL field"},
        {P::Nova, "TEVEL-1AZ:120.0 RR:-1.234", none, "no EL field"},
        {P::Nova, "AO-40 EL:30.0 RR:-1.234", none, "no AZ field"},
        // Satscape: the range rate anywhere after the two leading characters.
        {P::Satscape, "xxAO-91AZ123.0EL30.0UP145.9DN435.1DO0RR-1.234", {"AZ123.0 ", "EL30.0 "}, nullptr},
        {P::Satscape, "xxAO-91AZ123.0EL30.0RR-1.2340UP145.9DN435.1DO0", {"AZ123.0 ", "EL30.0 "}, nullptr},
        {P::Satscape, "xxAO-91AZ123.0RR-1.234EL30.0UP145.9DN435.1DO0", {"AZ123.0 ", "EL30.0 "}, nullptr},
        {P::Satscape, "xxAO-91AZ123.0EL30.0UP145.9RR-1.234DN435.1DO0", {"AZ123.0 ", "EL30.0 "}, nullptr},
        {P::Satscape, "xxAO-91AZ123.0EL30.0UP145.9DN435.1RR-1.234DO0", {"AZ123.0 ", "EL30.0 "}, nullptr},
        {P::Satscape, "xxAO-91RR-1.234AZ123.0EL30.0UP145.9DN435.1DO0", {"AZ123.0 ", "EL30.0 "}, nullptr},
        {P::Satscape, "xxRR-1.234AO-91AZ123.0EL30.0UP145.9DN435.1DO0", {"AZ123.0 ", "EL30.0 "}, nullptr},
        {P::Satscape, "SNCORRAL-1 AZ123.0 EL30.0 RR-1.234 UP145.9 DN435.1 DO0", {"AZ123.0 ", "EL30.0 "}, nullptr},
        {P::Satscape, "SNAO-40 AZ123.4 EL45.6 UP435.800 DN145.900 DO0 RR-1.234", {"AZ123.4 ", "EL45.6 "}, nullptr},
        {P::Satscape, "xxAO-91AZ123.0EL30.0UP145.9DN435.1DO0", none, "no RR field"},
        {P::Satscape, "SNCORRAL-1 AZ123.0 EL30.0 UP145.9 DN435.1 DO0", none, "no RR field"},
        {P::Satscape, "xxAO-91AZ123.0EL30.0RRfastUP145.9DN435.1DO0", {"AZ123.0 ", "EL30.0 "},
         "the range rate \"fast\" is no number"},
        {P::Satscape, "xxAO-91AZ12 3EL30.0RR-1.234UP145.9DN435.1DO0", none, "the azimuth \"12 3\" is no number"},
        {P::Satscape, "xxAO-91AZ451EL30.0RR-1.234UP145.9DN435.1DO0", none,
         "the azimuth 451 is outside 0 .. 450 degrees"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        if (c.program != program)
            linkTo(c.program);
        feedAs(QLatin1String(program == P::Nova ? "BASE AZ:0 EL:0 RR:-1.234" : "xxBASEAZ0EL0UP1DN2DO0RR-1.234"));
        tracker.setRetuning(true);
        clock.advance(300);
        link.clearRecords();
        line.clear();
        messages.clear();

        feedAs(QLatin1String(c.text));
        clock.advance(2600);  // the rotor is sent every 2.5 s, an unchanged target once a second

        ASSERT_GE(line.size(), 2);
        EXPECT_EQ(line.mid(line.size() - 2), c.rotor);
        if (!c.says) {
            EXPECT_GE(tunes(), 2);
            for (const QByteArray &w : writes())
                if (w.size() == 5 && quint8(w[4]) == 0x01) {
                    EXPECT_EQ(w, retune);
                }
            EXPECT_DOUBLE_EQ(tracker.rangeRate(), -1.234);
            EXPECT_TRUE(messages.isEmpty());
            EXPECT_TRUE(tracker.retuning());
            continue;
        }
        EXPECT_EQ(tunes(), 0);
        EXPECT_FALSE(tracker.retuning());
        EXPECT_FALSE(activity.isOn(Activity::Doppler)) << "the lamps go out";
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].text.contains(QLatin1String(c.says))) << messages[0].text.toStdString();
        // The rotor that follows is told it stays where it was when the angles are what is wrong.
        EXPECT_EQ(messages[0].text.contains(QLatin1String("the rotor stays on its last bearing")), c.rotor == none)
            << messages[0].text.toStdString();
    }
    rotor.setFollowing(false);
    rotor.port().setTap({});
    rotor.port().setPortOpen(false);
}

// While only the rotor follows the tracker (the transceiver not retuned), an azimuth or elevation it
// cannot use is said once, until good angles come again or the rotor is switched on again; a range
// rate that is no data is nobody's business then.
TEST_F(DdeFeed, WhileOnlyTheRotorFollowsAnAngleThatCannotBeUsedIsSaidOnce)
{
    EasyCommRotor &rotor = EasyCommRotor::instance();
    rotor.port().setCommPort(2);
    rotor.port().setSettings(QStringLiteral("9600,n,8,1"));
    ASSERT_TRUE(rotor.port().setPortOpen(true));
    QList<QByteArray> line;
    rotor.port().setTap([&line](bool out, const QByteArray &bytes) {
        if (out)
            line << bytes;
    });
    tracker.setRetuning(false);
    rotor.setFollowing(true);
    feed(QStringLiteral("AO-40 AZ:200.0 EL:20.0 RR:-1.234"));
    clock.advance(2600);
    messages.clear();
    line.clear();

    for (const char *text : {"AO-40 AZ:12 3 EL:20.0 RR:-1.234", "AO-40 AZ:-10 EL:20.0 RR:-1.234",
                             "AO-40 AZ:200.0 EL:-95 RR:-1.234"}) {
        feed(QLatin1String(text));
        clock.advance(2600);
    }
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, QStringLiteral("The satellite-tracking program's data cannot be used: the azimuth "
                                               "\"12 3\" is no number. \r\nThe rotor stays on its last bearing until "
                                               "its data is right."));
    ASSERT_GE(line.size(), 2);
    for (const QByteArray &bytes : line)
        EXPECT_TRUE(bytes == "AZ200.0 " || bytes == "EL20.0 ") << bytes.toStdString();

    // A range rate that is no data turns nothing and says nothing while nothing is retuned.
    feed(QStringLiteral("AO-40 AZ:210.0 EL:20.0 RR:fast"));
    clock.advance(2600);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(line.mid(line.size() - 2), (QList<QByteArray>{"AZ210.0 ", "EL20.0 "}));
    // Unusable again after good angles: said again; and again once the rotor is switched on anew.
    feed(QStringLiteral("AO-40 AZ:451 EL:20.0 RR:-1.234"));
    clock.advance(300);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].text.contains(QLatin1String("the azimuth 451 is outside 0 .. 450 degrees")));
    rotor.setFollowing(false);
    rotor.setFollowing(true);
    clock.advance(300);
    EXPECT_EQ(messages.size(), 2) << "said as the text came, not on every tick";
    feed(QStringLiteral("AO-40 AZ:452 EL:20.0 RR:-1.234"));
    clock.advance(300);
    EXPECT_EQ(messages.size(), 3);
    // Without a rotor that follows, nothing is said.
    rotor.setFollowing(false);
    feed(QStringLiteral("AO-40 AZ:200.0 EL:20.0 RR:-1.234"));
    feed(QStringLiteral("AO-40 AZ:north EL:20.0 RR:-1.234"));
    clock.advance(300);
    EXPECT_EQ(messages.size(), 3);
    EXPECT_EQ(tracker.box(DopplerTracker::Azimuth), QStringLiteral("200.0 "));
    rotor.port().setTap({});
    rotor.port().setPortOpen(false);
}

TEST_F(DdeFeed, ACorrectedTargetBeyondTheRadiosRangeStopsTheRetuningWithOneMessage)
{
    vfo1Hz = 511'999'000;  // +2.1 kHz at -1.234 km/s: past 512 MHz
    tracker.set();
    tracker.setCorrection(true);
    tracker.setRetuning(true);
    link.clearRecords();
    clock.advance(3000);
    EXPECT_EQ(tunes(), 0);
    EXPECT_FALSE(tracker.retuning());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.contains(QLatin1String("512.001.107, is beyond the transceiver's range")))
        << messages[0].text.toStdString();
}

TEST_F(DdeFeed, AnAdviseTooLongIsSaidToBeTooLongNotMissing)
{
    peer->advise(QStringLiteral("NFW_SERVER"), QStringLiteral("AO-40 AZ:1 EL:2 RR:-1.0 ") + QString(5000, u'x'));
    ASSERT_TRUE(waitFor([&] { return !messages.isEmpty(); }));
    EXPECT_TRUE(messages[0].text.contains(QLatin1String("more than the 4096 taken"))) << messages[0].text.toStdString();
    EXPECT_FALSE(tracker.retuning());
    clock.advance(12'000);
    EXPECT_EQ(messages.size(), 1) << "never \"no data for 5 seconds\"";
}

}  // namespace
}  // namespace pelorin::test
