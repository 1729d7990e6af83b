// The DDE server for logging programs on a private bus, reached with the program's own DdeClient:
// the send text from the ticked fields, the greeting, the item names, the execute commands, the poke
// and a second server refused.
#include "tests/Fixture.h"
#include "tests/test_dde_peer.h"

#include "cluster/DdeLink.h"
#include "cluster/DdeServerWindow.h"
#include "platform/DdeServer.h"
#include "settings/Transverter.h"
#include "windows/VfoDisplays.h"

#include <QCheckBox>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>

namespace pelorin::test {
namespace {

using cluster::DdeLink;

// Most of these tests run a DdeLink as server on a private bus and talk to it through a client in
// the same process, so each answer needs the event loop pumped. Field values come from a source or
// from a radio, the ticks choose which of them go into the send text, and a request returns that
// text. The DdeServerTest cases cover the bus side and the server window; the DdeValues cases need
// no bus and check how radio, display and transverter state become fields. Settings go to a
// temporary folder, which must be set before anything loads or stores a tick.
class DdeServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here returns from SetUp and keeps the test body from running, but TearDown still
        // runs, so TearDown may not rely on anything set up below.
        if (!bus.up)
            GTEST_SKIP() << "no dbus-daemon";
        ASSERT_TRUE(m_dir.isValid());
        SettingsStore::setFolder(m_dir.path() + QStringLiteral("/config"));
        // Message boxes are recorded and answered with Ok, so a refused start can't block the
        // test. The handler holds this fixture, which is why TearDown takes it away again.
        setMessageHandler([this](const MessageRecord &m) {
            messages.push_back(m);
            return QMessageBox::Ok;
        });
        // The source ignores the previous values and returns the fixture's member as it is at that
        // moment, so a test sets `values` before the step that builds the text.
        link.setSource([this](const DdeLink::Values &) { return values; });
        QObject::connect(&link, &DdeLink::windowStateWanted, [this](Qt::WindowState s) { states << s; });
        // The client opens before a server is registered; each test starts the link itself
        // afterwards.
        client.open(QStringLiteral("Vantorel"), QStringLiteral("VantorelDDE"));
    }
    void TearDown() override { setMessageHandler({}); }

    // A request's answer, or the failure.
    std::pair<std::optional<QString>, int> request(const QString &item)
    {
        // -1 means "not answered yet". The wait ends on any code of zero or above, so it relies on
        // the failure codes never being negative.
        std::pair<std::optional<QString>, int> got{std::nullopt, -1};
        client.request(item, [&](std::optional<QString> t, int f) { got = {t, f}; });
        EXPECT_TRUE(waitFor([&] { return got.second >= 0; }));
        return got;
    }
    // Sends a command and waits for its failure code, which is kOk when the server took it. It
    // uses the same -1 mark as `request`.
    int execute(const QString &command)
    {
        int failure = -1;
        client.execute(command, [&](int f) { failure = f; });
        EXPECT_TRUE(waitFor([&] { return failure >= 0; }));
        return failure;
    }

    // Declared first so that it is built first and destroyed last: the link and the client end
    // while the daemon still runs, and only then is the bus address reset.
    PrivateBus bus;
    QTemporaryDir m_dir;
    QList<MessageRecord> messages;
    DdeLink link;
    DdeLink::Values values;
    dde::DdeClient client;
    QList<Qt::WindowState> states;
};

TEST_F(DdeServerTest, TickedFieldsMakeTheSendText)
{
    // The values are in place before the start, yet the first answer is the greeting: with no
    // field ticked, the values don't show.
    values[DdeLink::Vfo1] = QStringLiteral("145.500.000");
    values[DdeLink::Mode1] = QStringLiteral("FM");
    ASSERT_TRUE(link.start());
    EXPECT_EQ(request(QStringLiteral("VantorelRequest")).first,
              QStringLiteral("Successfully connected to Vantorel DDE-Server..."));
    // The third argument has the tick stored as well, which the settings check on MODE1 below
    // relies on; other tests pass false to leave the settings alone.
    link.setTick(DdeLink::Vfo1, true, true);
    link.setTick(DdeLink::Mode1, true, true);
    EXPECT_EQ(request(QStringLiteral("VantorelRequest")).first, QStringLiteral("#VFO1:145.500.000#MODE1:FM"));
    EXPECT_EQ(SettingsStore::get(QStringLiteral("Vantorel"), QStringLiteral("DDE"), QStringLiteral("MODE1"), {}),
              QStringLiteral("1"));

    // Any topic of the service is served.
    dde::DdeClient other;
    // The service name is in capitals here, so the match may not depend on its case either.
    other.open(QStringLiteral("VANTOREL"), QStringLiteral("anything"));
    std::optional<QString> got;
    // The failure code is dropped: if the request fails, `got` stays empty, the wait runs out and
    // the ASSERT ends the test.
    other.request(QStringLiteral("VantorelRequest"), [&](std::optional<QString> t, int) { got = t; });
    ASSERT_TRUE(waitFor([&] { return got.has_value(); }));
    EXPECT_EQ(got, QStringLiteral("#VFO1:145.500.000#MODE1:FM"));
}

// Item names are matched exactly, unlike the execute commands. VantorelPoke takes pokes but can't
// be requested, so it fails like an unknown item.
TEST_F(DdeServerTest, OtherItemsHaveNoData)
{
    ASSERT_TRUE(link.start());
    for (const char *item : {"vantorelrequest", "VANTORELREQUEST", "VantorelPoke", "x"}) {
        const auto [text, failure] = request(QLatin1String(item));
        EXPECT_FALSE(text.has_value()) << item;
        EXPECT_NE(failure, dde::kOk) << item;
    }
}

TEST_F(DdeServerTest, ExecuteCommandsChangeTheWindowStateInAnyCase)
{
    // Each known command asks for one window state: vantorelmode for minimized, VantorelQRG for
    // maximized, VANTORELCALL for the normal state.
    ASSERT_TRUE(link.start());
    EXPECT_EQ(execute(QStringLiteral("vantorelmode")), dde::kOk);
    EXPECT_EQ(execute(QStringLiteral("VantorelQRG")), dde::kOk);
    EXPECT_EQ(execute(QStringLiteral("VANTORELCALL")), dde::kOk);
    // A trailing space makes it another command: only case is ignored, nothing is trimmed.
    EXPECT_EQ(execute(QStringLiteral("VantorelQRG ")), dde::kRefused);
    // Four commands but three states, in the order sent: the refused one must not emit a state.
    EXPECT_EQ(states, (QList<Qt::WindowState>{Qt::WindowMinimized, Qt::WindowMaximized, Qt::WindowNoState}));
}

TEST_F(DdeServerTest, PokeReplacesTheSendTextUntilTheNextRebuild)
{
    ASSERT_TRUE(link.start());
    // Both pokes are under way together, so each has its own mark and the wait needs both answers.
    int ok = -1, refused = -1;
    client.poke(QStringLiteral("VantorelPoke"), QStringLiteral("hello"), [&](int f) { ok = f; });
    // Only the case of the item name differs from the poke above, and that is enough for a
    // refusal.
    client.poke(QStringLiteral("vantorelpoke"), QStringLiteral("nope"), [&](int f) { refused = f; });
    ASSERT_TRUE(waitFor([&] { return ok >= 0 && refused >= 0; }));
    EXPECT_EQ(ok, dde::kOk);
    EXPECT_EQ(refused, dde::kRefused);
    // An accepted poke also asks for the normal window state. A single entry shows that the
    // refused one didn't.
    EXPECT_EQ(states, QList<Qt::WindowState>{Qt::WindowNoState});
    EXPECT_EQ(request(QStringLiteral("VantorelRequest")).first, QStringLiteral("hello"));
    // A rebuild makes the text from the ticks again and drops the poked one. No field is ticked,
    // so the greeting returns.
    link.rebuild();
    EXPECT_EQ(request(QStringLiteral("VantorelRequest")).first,
              QStringLiteral("Successfully connected to Vantorel DDE-Server..."));
}

// A peer's long text is refused before it reaches the link or the window: the window thread stays
// free, and a transmitter's release due meanwhile comes when it is due.
TEST_F(DdeServerTest, TextsLongerThanTheBoundAreRefusedWholeAndAtOnce)
{
    // The clock has to stand before the release is scheduled, so that the 1000 ms count in virtual
    // time and the real time spent on the bus calls doesn't use them up.
    VirtualClock clock;
    cluster::DdeServerWindow window(link);
    window.load();
    ASSERT_TRUE(link.start());
    bool keyed = true;
    QObject tone;
    runAfter(&tone, 1000, [&] { keyed = false; });  // a 1 s tone's release, started just before

    // Exactly the bound. Together with "one too many", which adds a single character, it pins the
    // limit from both sides.
    const QString longest(dde::kMaxTextChars, u'x');
    const QString tooLong(1'000'000, u'y');
    // The accepted case comes last: until then neither the link nor the window may hold more than
    // the bound, and afterwards its text is still there to compare.
    const struct {
        const char *what;
        std::function<void(dde::DdeClient::Done)> call;
        int failure;
    } cases[] = {
        {"1 MB poke", [&](auto done) { client.poke(QStringLiteral("VantorelPoke"), tooLong, done); }, dde::kTooLong},
        {"1 MB item", [&](auto done) { client.poke(tooLong, QStringLiteral("x"), done); }, dde::kTooLong},
        {"one too many", [&](auto done) { client.poke(QStringLiteral("VantorelPoke"), longest + u'z', done); },
         dde::kTooLong},
        {"1 MB command", [&](auto done) { client.execute(tooLong, done); }, dde::kTooLong},
        {"1 MB request",
         [&](auto done) { client.request(tooLong, [done](std::optional<QString>, int f) { done(f); }); },
         dde::kTooLong},
        {"the longest", [&](auto done) { client.poke(QStringLiteral("VantorelPoke"), longest, done); }, dde::kOk},
    };
    for (const auto &c : cases) {
        int failure = -1;
        c.call([&](int f) { failure = f; });
        ASSERT_TRUE(waitFor([&] { return failure >= 0; })) << c.what;
        EXPECT_EQ(failure, c.failure) << c.what;
        // The refusal alone is not enough: a server that stored the text first and then answered
        // kTooLong would fail here.
        if (c.failure != dde::kOk) {
            EXPECT_LE(link.text().size(), dde::kMaxTextChars) << c.what;
            EXPECT_LE(window.txtData->toPlainText().size(), dde::kMaxTextChars) << c.what;
        }
    }
    // A text of exactly the bound arrives uncut, in the window as well as in a later request.
    EXPECT_EQ(window.txtData->toPlainText(), longest);
    EXPECT_EQ(request(QStringLiteral("VantorelRequest")).first, longest);
    // The release is still pending after all the calls, and the full second then brings it: it
    // came neither early nor not at all.
    EXPECT_TRUE(keyed);
    clock.advance(1000);
    EXPECT_FALSE(keyed);
}

// What a script sends with dbus-send or its own bindings need not be a string: a byte array, a list,
// a variant, an array of numbers. Every argument counts by its length whatever its type, and what is
// no text is refused as well; the window never gets more than a DDE text may hold, a paste included.
TEST_F(DdeServerTest, ArgumentsOfEveryTypeAreBoundedAndTheWindowLaysOutNoMore)
{
    cluster::DdeServerWindow window(link);
    window.load();
    ASSERT_TRUE(link.start());
    // DdeClient sends strings only, so the call is put together by hand, at the address the client
    // would use.
    const dde::Address a = dde::ddeAddress(QStringLiteral("Vantorel"), QStringLiteral("VantorelDDE"));
    // A connection of its own, so the calls arrive as those of another program on the bus.
    QDBusConnection script = QDBusConnection::connectToBus(bus.address, QStringLiteral("dde-script"));
    ASSERT_TRUE(script.isConnected());
    const auto poke = [&](const QVariant &text) {
        // The type on the bus follows the QVariant: QByteArray goes out as an array of bytes,
        // QStringList as an array of strings, QDBusVariant as a variant, QList<int> as an array of
        // integers.
        QDBusMessage call =
            QDBusMessage::createMethodCall(a.busName, a.path, QLatin1String(dde::kInterface), QStringLiteral("Poke"));
        call << QStringLiteral("VantorelPoke") << text;
        // The call is asynchronous and the wait pumps events, because the server answers from this
        // same process; a blocking call would hold up the loop that the answer needs.
        QDBusPendingCallWatcher pending(script.asyncCall(call, 20000));
        bool finished = false;
        QObject::connect(&pending, &QDBusPendingCallWatcher::finished, [&finished] { finished = true; });
        EXPECT_TRUE(waitFor([&] { return finished; }));
        // An error reply comes back as a message too, so the caller can look at both its type and
        // its error name.
        return pending.reply();
    };
    const QByteArray bytes(dde::kMaxTextChars, 'b');
    // The list counts by its sum, 3 x 2000 = 6000 characters, though no single string is that
    // long. The ten numbers are short but no text, and get the same error as the long arguments.
    const struct {
        const char *what;
        QVariant text;
        bool refused;
    } cases[] = {
        {"5000 bytes", QByteArray(5000, 'x'), true},
        {"1 MiB of bytes", QByteArray(1 << 20, 'y'), true},
        {"a list of strings", QStringList(3, QString(2000, u'z')), true},
        {"a long string in a variant", QVariant::fromValue(QDBusVariant(QString(5000, u'v'))), true},
        {"an array of numbers", QVariant::fromValue(QList<int>(10, 7)), true},
        {"the longest byte array", bytes, false},
    };
    for (const auto &c : cases) {
        const QDBusMessage reply = poke(c.text);
        if (c.refused) {
            EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.what;
            EXPECT_EQ(reply.errorName(), QLatin1String(dde::kTooLongError)) << c.what;
        } else {
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << c.what;
        }
        // Checked after every case, the refused ones included, so a text that slipped through is
        // reported under the case that sent it.
        EXPECT_LE(link.text().size(), dde::kMaxTextChars) << c.what;
        EXPECT_LE(window.txtData->toPlainText().size(), dde::kMaxTextChars) << c.what;
    }
    // The byte array was accepted as text, one character for each byte, and went on to the window.
    EXPECT_EQ(window.txtData->toPlainText(), QString::fromLatin1(bytes));

    // A long text pasted into the send box: the box and the text keep what a DDE text may hold.
    window.txtData->setPlainText(QString(100'000, u'p'));
    // Setting the box by program takes the same path as typing: the text is cut to the bound,
    // stored in the link, and the box is cut to match.
    EXPECT_EQ(link.text(), QString(dde::kMaxTextChars, u'p'));
    EXPECT_EQ(window.txtData->toPlainText(), link.text());
    // Qt keeps a named connection open until it is disconnected by name; the end of `script` alone
    // would not close it.
    QDBusConnection::disconnectFromBus(QStringLiteral("dde-script"));
}

TEST_F(DdeServerTest, ASecondServerIsRefusedAndStopFreesTheName)
{
    ASSERT_TRUE(link.start());
    // The second link uses the same service name on the same bus, so the name is already taken
    // when it starts.
    DdeLink second;
    EXPECT_FALSE(second.start());
    // A failed start reports through one message box, which the fixture's handler records. The
    // ASSERT guards the index below.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text,
              QStringLiteral("There is already a DDE-Server running: \"VANTOREL\" with topic \"VantorelDDE\"."));
    EXPECT_FALSE(second.running());

    // The stop must give up the bus name, or the second link's start below would fail again.
    link.stop();
    EXPECT_FALSE(request(QStringLiteral("VantorelRequest")).first.has_value()) << "no server after Stop";
    ASSERT_TRUE(second.start()) << "Start after Stop registers again";
    // The client was opened before either server started and is not opened again: it reaches
    // whichever server holds the name at the time of the call.
    EXPECT_TRUE(request(QStringLiteral("VantorelRequest")).first.has_value());
}

TEST_F(DdeServerTest, WindowReadsTheTicksStoresClicksAndFollowsTheCommands)
{
    // Both values are stored before the window loads: "1" is a tick, while "x" is neither state
    // and must leave the box unticked and the setting as it was.
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("DDE"), QStringLiteral("CLARF"),
                        QStringLiteral("1"));
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("DDE"), QStringLiteral("VFO1"), QStringLiteral("x"));
    cluster::DdeServerWindow window(link);
    window.load();
    EXPECT_TRUE(window.ticks[DdeLink::ClarF]->isChecked());
    // This box shows its stored tick but can't be clicked; its field still goes into the send text
    // below.
    EXPECT_FALSE(window.ticks[DdeLink::ClarF]->isEnabled());
    EXPECT_FALSE(window.ticks[DdeLink::Vfo1]->isChecked()) << "a value that is no state leaves the box";

    window.ticks[DdeLink::Cs]->click();
    EXPECT_EQ(SettingsStore::get(QStringLiteral("Vantorel"), QStringLiteral("DDE"), QStringLiteral("CS"), {}),
              QStringLiteral("1"));
    // QCheckBox::toggle() emits toggled but not clicked, so storing on clicked alone would miss
    // it.
    window.ticks[DdeLink::Op]->toggle();  // what an accessibility Toggle does
    EXPECT_EQ(SettingsStore::get(QStringLiteral("Vantorel"), QStringLiteral("DDE"), QStringLiteral("OP"), {}),
              QStringLiteral("1"))
        << "a toggle stores as a click does; the load's drawing stores nothing";
    EXPECT_EQ(SettingsStore::get(QStringLiteral("Vantorel"), QStringLiteral("DDE"), QStringLiteral("VFO1"), {}),
              QStringLiteral("x"));

    window.startServer();
    EXPECT_FALSE(window.Command1->isEnabled());
    // Ticked fields without a value still send their name and colon. They stand in field order,
    // not click order: CS was clicked before OP but comes after it.
    EXPECT_EQ(window.txtData->toPlainText(), QStringLiteral("#CLARF:#OP:#CS:"));
    EXPECT_EQ(execute(QStringLiteral("vantorelmode")), dde::kOk);
    EXPECT_TRUE(window.windowState() & Qt::WindowMinimized);
    EXPECT_EQ(execute(QStringLiteral("VantorelCALL")), dde::kOk);
    // The normal state has to clear both bits, since the command before it minimized the window.
    EXPECT_FALSE(window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized));

    window.cmdClear->click();
    // After Clear a request gets the greeting again, as it does when no field is ticked.
    EXPECT_EQ(request(QStringLiteral("VantorelRequest")).first,
              QStringLiteral("Successfully connected to Vantorel DDE-Server..."));
    window.stopServer();
    EXPECT_TRUE(window.Command1->isEnabled());
    EXPECT_FALSE(link.running());

    // Another link takes the name the window has just freed, so the window's next start must fail.
    // It brings the only message of this test; the first start gave none.
    DdeLink other;
    ASSERT_TRUE(other.start());
    window.startServer();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(window.Command1->isEnabled()) << "a failed start gives Start back";
}

TEST(DdeValues, RadioStateGivesTheFields)
{
    QTemporaryDir dir;
    SettingsStore::setFolder(dir.path() + QStringLiteral("/config"));
    // The keyer texts feed two fields: Var-4 becomes OP and Var-3 becomes CS, whatever the radio's
    // state.
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("CW-Keyer"), QStringLiteral("Var-4"),
                        QStringLiteral("Hans"));
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("CW-Keyer"), QStringLiteral("Var-3"),
                        QStringLiteral("DL0XX"));
    Radio radio;
    RadioStateDoor door(radio);
    DdeLink::Values previous;
    // Only the mode is given as a previous value, to show that it is carried over while the fields
    // without a reading stay empty.
    previous[DdeLink::Mode1] = QStringLiteral("USB");
    DdeLink::Values v = DdeLink::valuesFromRadio(radio, previous);
    EXPECT_EQ(v[DdeLink::Mode1], QStringLiteral("USB")) << "no mode known: the last one stays";
    EXPECT_TRUE(v[DdeLink::SMeter1].isEmpty()) << "no reading, no value";
    EXPECT_TRUE(v[DdeLink::Enc].isEmpty());
    EXPECT_TRUE(v[DdeLink::Rpt].isEmpty());
    EXPECT_EQ(v[DdeLink::Op], QStringLiteral("Hans"));
    EXPECT_EQ(v[DdeLink::Cs], QStringLiteral("DL0XX"));

    door.setFrequency(cat::Vfo::Main, 145'500'000);
    door.setMode(cat::Vfo::Main, int(cat::Mode::Fm));
    door.setToneMode(cat::Vfo::Main, int(cat::ToneMode::Enc));
    // The radio state holds the tone as a code, and the field gives its frequency: 0x0E comes out
    // as 88.5.
    door.setCtcssTone(cat::Vfo::Main, 0x0E);
    door.setRepeaterShift(int(cat::Shift::Minus));
    v = DdeLink::valuesFromRadio(radio, v);
    // The frequency in Hz is split into groups of three by dots: 145500000 becomes 145.500.000.
    EXPECT_EQ(v[DdeLink::Vfo1], QStringLiteral("145.500.000"));
    EXPECT_EQ(v[DdeLink::Mode1], QStringLiteral("FM"));
    EXPECT_EQ(v[DdeLink::Enc], QStringLiteral("88.5"));
    EXPECT_EQ(v[DdeLink::Rpt], QStringLiteral("-RPT"));

    DdeLink::Ticks ticks{};
    ticks[DdeLink::Vfo1] = ticks[DdeLink::Mode1] = ticks[DdeLink::Trans1] = true;
    // TRANS1 is ticked but has no value, so it ends the text as a bare name and colon.
    EXPECT_EQ(DdeLink::dataString(ticks, v), QStringLiteral("#VFO1:145.500.000#MODE1:FM#TRANS1:"));
}

TEST(DdeValues, RadioChangesRebuildTheTextAtMostEvery100Ms)
{
    QTemporaryDir dir;
    SettingsStore::setFolder(dir.path() + QStringLiteral("/config"));
    // The clock is made before the link, so the rebuild delay runs on virtual time and can be
    // tested to the millisecond.
    VirtualClock clock;
    Radio radio;
    RadioStateDoor door(radio);
    DdeLink link;
    link.follow(radio);
    // The tick comes before the counter is connected, so a rebuild it causes is not counted.
    link.setTick(DdeLink::Vfo1, true, false);
    int rebuilt = 0;
    QObject::connect(&link, &DdeLink::textChanged, [&] { ++rebuilt; });

    // All three changes fall on the same virtual instant. The first starts the delay and the
    // others join it without starting it anew.
    door.setFrequency(cat::Vfo::Main, 145'500'000);
    door.setMode(cat::Vfo::Main, int(cat::Mode::Fm));
    door.setFrequency(cat::Vfo::Main, 145'525'000);
    clock.advance(DdeLink::kRebuildMs - 1);
    EXPECT_EQ(rebuilt, 0);
    clock.advance(1);
    EXPECT_EQ(rebuilt, 1) << "three changes, one rebuild";
    // The values are read when the rebuild runs, not when it is scheduled, so the last frequency
    // wins.
    EXPECT_EQ(link.text(), QStringLiteral("#VFO1:145.525.000"));
    clock.advance(1'000);
    EXPECT_EQ(rebuilt, 1) << "nothing changed, nothing rebuilt";
}

TEST(DdeValues, Vfo2AndTheTransverterFieldsInAndOutsideSatelliteMode)
{
    QTemporaryDir dir;
    SettingsStore::setFolder(dir.path() + QStringLiteral("/config"));
    // A transverter 116 MHz up on the HF jack.
    const QString app = QStringLiteral("VantorelFT857"), section = QStringLiteral("operation");
    // Stored before the transverter is attached. The offset is split over four keys by unit, here
    // 000 GHz, 116 MHz, 000 kHz and 000 Hz.
    for (const auto &[key, value] : {std::pair{"transverterHF", "1"},
                                     {"transoffset4", "Plus offset"},
                                     {"transvalueghz4", "000"},
                                     {"transvaluemhz4", "116"},
                                     {"transvaluekhz4", "000"},
                                     {"transvaluehz4", "000"}})
        SettingsStore::save(app, section, QLatin1String(key), QLatin1String(value));
    VirtualClock clock;
    Radio radio;
    RadioStateDoor door(radio);
    VfoDisplays displays;
    transverter::Displays shown;
    transverter::Transverter trans;
    trans.attach(radio, displays, shown);
    door.setFrequency(cat::Vfo::Main, 28'150'000);
    door.setMode(cat::Vfo::Main, int(cat::Mode::Usb));

    // Outside satellite mode VFO2 is the program's own: where it is, and the mode its side shows.
    displays.setVfo2Hz(7'050'000);
    radio.setModeMarks(1, 2 | 16);  // a copy put USB and FM together: USB is shown over FM
    DdeLink::Values v = DdeLink::valuesFromRadio(radio, {}, &displays, &trans);
    EXPECT_EQ(v[DdeLink::Vfo2], QStringLiteral("7.050.000"));
    EXPECT_EQ(v[DdeLink::Mode2], QStringLiteral("USB"));
    EXPECT_TRUE(v[DdeLink::Trans1].isEmpty()) << "no translation shown";
    radio.setModeMarks(1, 0);
    EXPECT_EQ(DdeLink::valuesFromRadio(radio, v, &displays, &trans)[DdeLink::Mode2], QStringLiteral("USB"))
        << "no mark: the last mode stays";

    // TRANS1 repeats what the transverter last showed, so it stays empty until a translation has
    // run. Then 28.150.000 plus 116 MHz gives 144.150.000.
    trans.translateNow();
    v = DdeLink::valuesFromRadio(radio, v, &displays, &trans);
    EXPECT_EQ(v[DdeLink::Trans1], QStringLiteral("144.150.000"));
    EXPECT_TRUE(v[DdeLink::Trans2].isEmpty()) << "VFO2's translation is shown only in satellite mode";

    // In satellite mode VFO1 and VFO2 are the radio's receive and transmit VFOs, both translated.
    door.setSatOn(true);
    door.setFrequency(cat::Vfo::SatRx, 29'400'000);
    door.setFrequency(cat::Vfo::SatTx, 145'900'000);
    door.setMode(cat::Vfo::SatTx, int(cat::Mode::Cw));
    // The frequencies are new, so the translation has to run again before the values are read:
    // 29.400.000 plus 116 MHz gives 145.400.000.
    trans.translateNow();
    v = DdeLink::valuesFromRadio(radio, v, &displays, &trans);
    EXPECT_EQ(v[DdeLink::Vfo1], QStringLiteral("29.400.000"));
    EXPECT_EQ(v[DdeLink::Vfo2], QStringLiteral("145.900.000"));
    EXPECT_EQ(v[DdeLink::Mode2], QStringLiteral("CW"));
    EXPECT_EQ(v[DdeLink::Trans1], QStringLiteral("145.400.000"));
    EXPECT_EQ(v[DdeLink::Trans2], QStringLiteral("NO DEVICE  ")) << "no transverter on that jack";
    DdeLink::Ticks ticks{};
    ticks[DdeLink::Trans1] = ticks[DdeLink::Trans2] = true;
    // The two spaces at the end of the text are part of the value and are sent untrimmed.
    EXPECT_EQ(DdeLink::dataString(ticks, v), QStringLiteral("#TRANS1:145.400.000#TRANS2:NO DEVICE  "));

    // Following them: the translation switched off and VFO2 moved outside satellite mode rebuild the text.
    DdeLink link;
    link.follow(radio, &displays, &trans);
    link.setTick(DdeLink::Trans1, true, false);
    link.setTick(DdeLink::Vfo2, true, false);
    // A tick rebuilds the text at once; the clock has not moved since the link began to follow.
    EXPECT_EQ(link.text(), QStringLiteral("#TRANS1:145.400.000#VFO2:145.900.000"));
    // Three sources change within one delay: transverter, radio and displays. Turning satellite
    // mode off makes VFO2 the display's own frequency again, so 433.500.000 replaces the transmit
    // VFO's.
    trans.setOn(false);
    door.setSatOn(false);
    displays.setVfo2Hz(433'500'000);
    clock.advance(DdeLink::kRebuildMs);
    EXPECT_EQ(link.text(), QStringLiteral("#TRANS1:#VFO2:433.500.000"));
}

}  // namespace
}  // namespace pelorin::test
