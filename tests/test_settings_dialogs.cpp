// The serial-port dialog, the interval window, the tuner dialog's load step and the colour swatches,
// driven on a fresh main window whose ports run on the in-process FT-847 line.
#include "tests/Fixture.h"

#include "settings/ColorSwatches.h"
#include "settings/SettingsLink.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

#include <vector>

using namespace pelorin;

namespace {

// Application name for tests that call SettingsStore directly instead of going through the
// fixture's stored() and store().
const QString kApp = QStringLiteral("Vantorel");

// Delivers one mouse event with sendEvent, which is synchronous: the widget's handlers have run by
// the time this returns, so a test can check their effects on its next line.
void sendMouse(QWidget *w, QEvent::Type type, Qt::MouseButton button, QPoint at = QPoint(5, 5))
{
    // Qt reports the buttons still held after the event: a press includes its own button, a
    // release no longer does. A left press therefore carries LeftButton here and the left release
    // carries NoButton.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A press and a release at one point. The point matters for sliders, where it decides the value,
// and for options, which take the click only inside their own area.
void mouseClick(QWidget *w, QPoint at = QPoint(5, 5))
{
    sendMouse(w, QEvent::MouseButtonPress, Qt::LeftButton, at);
    sendMouse(w, QEvent::MouseButtonRelease, Qt::LeftButton, at);
}

// Gives each test a main window of its own and short access to the "Serial" section. A key that
// was never written reads back as "<missing>", which is how tests show that a handler stored
// nothing.
class SettingsDialogs : public test::RootFixture {
protected:
    // The base set-up comes first and the main window after it, so root is ready when a test body
    // starts.
    void SetUp() override
    {
        RootFixture::SetUp();
        makeRoot();
    }

    QString serial(const QString &key) { return stored(QStringLiteral("Serial"), key); }
    void storeSerial(const QString &key, const QString &value) { store(QStringLiteral("Serial"), key, value); }

    // The CAT port open on COM1, as after an earlier start.
    void openCatOnCom1()
    {
        root->catPort->setCommPort(1);
        root->catPort->setSettings(QStringLiteral("57600,n,8,1"));
        // ASSERT_TRUE can stand here because the helper returns void. On failure it leaves only
        // this helper: the failure is recorded and the calling test runs on.
        ASSERT_TRUE(root->openCatPort());
    }
};

// ---- Serial-port dialog: CAT port ------------------------------------------------------------------

TEST_F(SettingsDialogs, CatPortOptionReopensPortOnItsNumberWithoutKeyingRts)
{
    // A PTT line and the RTS level expected once the port is open. RTS goes up for CAT and DTR
    // keying but must stay low when RTS itself is the PTT line, since raising it would key the
    // transmitter.
    struct Case {
        const char *ptt;
        bool rts;
    };
    for (const Case c : {Case{"CAT", true}, Case{"DTR", true}, Case{"RTS", false}}) {
        SCOPED_TRACE(c.ptt);
        // Must happen before the dialog loads. Loading runs the handlers of stored choices, so the
        // "Port" value COM3 left by the previous pass would reopen the port before the click under
        // test.
        SettingsStore::remove(kApp, QStringLiteral("Serial"));
        ROOT().radio->setPttLine(*Radio::pttLineOf(QString::fromLatin1(c.ptt)));
        // Differs on purpose from the 57600,n,8,1 that openCatOnCom1() puts on the port, so the
        // checks below show that reopening takes the stored speed and does not keep the old one.
        storeSerial(QStringLiteral("speed1"), QStringLiteral("9600,n,8,2"));
        openCatOnCom1();
        SerialPortDialog &dlg = SerialPort();
        // Puts the rotor on the port that CAT takes next. The CAT option then clears the rotor
        // option on screen but leaves the stored "Port2" at 3.
        dlg.Option14->click();  // rotor COM3
        ASSERT_EQ(serial(QStringLiteral("Port2")), QStringLiteral("3"));

        dlg.Option3->click();

        CommPort *port = root->catPort;
        EXPECT_TRUE(port->portOpen());
        EXPECT_EQ(port->commPort(), 3);
        EXPECT_EQ(port->settings(), QStringLiteral("9600,n,8,2"));
        // By default COM n stands for /dev/ttyUSB(n-1), so COM3 opens /dev/ttyUSB2.
        EXPECT_EQ(link.events(ft847::PortEvent::Opened).last().path, QStringLiteral("/dev/ttyUSB2"));
        EXPECT_EQ(link.rts(), c.rts);
        // DTR stays low in all three cases, also when it is not the PTT line.
        EXPECT_FALSE(link.dtr());
        EXPECT_EQ(root->com1pic->text(), QStringLiteral("COM3"));
        EXPECT_EQ(serial(QStringLiteral("Port")), QStringLiteral("COM3"));
        EXPECT_EQ(ROOT().radio->CatPortName, QStringLiteral("3"));
        EXPECT_EQ(ROOT().radio->CatSettings, QStringLiteral("9600,n,8,2"));
        EXPECT_FALSE(dlg.Option14->isChecked());
        EXPECT_EQ(serial(QStringLiteral("Port2")), QStringLiteral("3"));
        EXPECT_TRUE(messages.empty());

        // Unloading makes the next SerialPort() build and load a new dialog. Together with closing
        // the port it gives the next pass the same starting point.
        unloadSerialPort();
        root->catPort->setPortOpen(false);
    }
}

// With CAT off, a port that cannot open is no reason for a message: the choice is still stored and
// shown, and the port that was open is closed. The next test covers the same choice with CAT on,
// where a message does appear.
TEST_F(SettingsDialogs, CatPortOptionOnMissingDeviceStoresNameSilentlyAndLeavesPortClosed)
{
    openCatOnCom1();
    // The default device of COM5, marked missing before the click so that the open attempt fails.
    link.addMissingDevice(QStringLiteral("/dev/ttyUSB4"));

    SerialPort().Option5->click();

    EXPECT_FALSE(root->catPort->portOpen());
    EXPECT_EQ(root->com1pic->text(), QStringLiteral("COM5"));
    EXPECT_EQ(serial(QStringLiteral("Port")), QStringLiteral("COM5"));
    EXPECT_EQ(ROOT().radio->CatPortName, QStringLiteral("5"));
    EXPECT_TRUE(messages.empty());
}

// Runs in two halves on one window: first a change to a port that cannot open, then a speed change
// on that port once its device is back. The message count carries over from the first half to the
// second.
TEST_F(SettingsDialogs, CatPortOptionWhileCatIsOnReleasesPttAndReportsAPortThatCannotOpen)
{
    Root &r = *root;
    r.catPort->setCommPort(1);
    ASSERT_TRUE(r.openCatPort());
    r.OpenSer_Click();
    ASSERT_TRUE(r.CatLinkUp);
    // Stops polling so that the line records only the commands the dialog causes. A poll in
    // between would upset the exact count and order checked below.
    test::pollTimerOf(r).stop();
    // The transmitter has to be keyed, otherwise a release would show no change in the simulated
    // radio.
    r.TXon->click();  // keyed by CAT on COM1
    link.addMissingDevice(QStringLiteral("/dev/ttyUSB4"));
    // Drops the writes made by CAT ON and by keying, so that w[0] is the first command sent after
    // the option is clicked.
    link.clearRecords();

    SerialPort().Option5->click();

    // CAT goes down on the old port as every CAT OFF takes it down: the transmitter released and
    // CAT OFF before that port closes.
    const auto w = link.writes();
    ASSERT_EQ(w.size(), 2);
    // Commands are five bytes with the operation in the last one: 0x88 releases PTT and 0x80 turns
    // CAT off.
    EXPECT_EQ(w[0].bytes, test::bytes({0, 0, 0, 0, 0x88}));
    EXPECT_EQ(w[1].bytes, test::bytes({0, 0, 0, 0, 0x80}));
    const auto closed = link.events(ft847::PortEvent::Closed);
    ASSERT_EQ(closed.size(), 1);
    // Compares the nanosecond stamps of the write and the close event, because a release sent
    // after the close could not reach the radio and would leave it transmitting.
    EXPECT_LT(w[0].ns, closed[0].ns);
    EXPECT_FALSE(link.sim().ptt());
    EXPECT_FALSE(root->radio->txActive());

    // One message with the reason; the link shown down.
    ASSERT_EQ(messages.size(), 1u);
    // The text must carry both the system's reason and the port name, so the user can tell which
    // choice failed and why.
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("No such file or directory")));
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("COM5")));
    EXPECT_FALSE(r.catPort->portOpen());
    EXPECT_EQ(r.OpenSer->text(), QStringLiteral("CAT ON"));
    EXPECT_TRUE(r.catpic1->isHidden());
    // CatOn, CatLinkUp, the button caption, the picture and the poll timer all show the same link
    // state and must go down together.
    EXPECT_EQ(r.CatOn, 0);
    EXPECT_FALSE(r.CatLinkUp);
    EXPECT_FALSE(r.pollTimer->isActive());
    EXPECT_TRUE(r.TXPIC1->isHidden());
    // The failed choice stays stored, so the second half of the test works on COM5 without
    // selecting it again.
    EXPECT_EQ(serial(QStringLiteral("Port")), QStringLiteral("COM5"));

    // The CAT speed option takes CAT down as every CAT OFF does (the release first, then CAT OFF)
    // and brings it up again at the new speed, as the button says.
    link.restoreDevice(QStringLiteral("/dev/ttyUSB4"));
    r.OpenSer_Click();
    test::pollTimerOf(r).stop();
    r.TXon->click();
    link.clearRecords();
    // Guards the later check: if the port already stood at 9600, finding 9600 after the click
    // would prove nothing.
    ASSERT_FALSE(r.catPort->settings().startsWith(QStringLiteral("9600,")));
    SerialPort().speed4[1]->click();
    const auto speed = link.writes();
    // At least three, not exactly three: release, CAT OFF and CAT ON (0x00) are fixed in this
    // order, while what CAT sends once it is up again is left open.
    ASSERT_GE(speed.size(), 3);
    EXPECT_EQ(speed[0].bytes, test::bytes({0, 0, 0, 0, 0x88}));
    EXPECT_EQ(speed[1].bytes, test::bytes({0, 0, 0, 0, 0x80}));
    EXPECT_EQ(speed[2].bytes, test::bytes({0, 0, 0, 0, 0x00}));
    EXPECT_FALSE(link.sim().ptt());
    EXPECT_TRUE(r.catPort->portOpen());
    EXPECT_TRUE(r.catPort->settings().startsWith(QStringLiteral("9600,")));
    EXPECT_EQ(r.OpenSer->text(), QStringLiteral("CAT OFF"));
    EXPECT_EQ(r.CatOn, 1);
    // Still the one message from the failed COM5 attempt: the speed change adds none.
    EXPECT_EQ(messages.size(), 1u);
}

// While CrossOn is set the CAT option changes its own tick and nothing else: no port is opened, no
// name is stored or shown, and the rotor option on the same COM number is not cleared.
TEST_F(SettingsDialogs, CatPortOptionOnlySelectsWhileCrossbandRepeaterRuns)
{
    SerialPortDialog &dlg = SerialPort();
    // Chosen before CrossOn is set, so the check at the end can show that the tick survives the
    // CAT choice.
    dlg.Option14->click();  // rotor COM3
    root->CrossOn = 1;
    // Kept for comparison, so the test does not depend on what the caption says at the start.
    const QString caption = root->com1pic->text();

    dlg.Option3->click();

    EXPECT_TRUE(dlg.Option3->isChecked());
    EXPECT_FALSE(root->catPort->portOpen());
    EXPECT_TRUE(link.events(ft847::PortEvent::Opened).isEmpty());
    EXPECT_EQ(root->com1pic->text(), caption);
    EXPECT_EQ(serial(QStringLiteral("Port")), QStringLiteral("<missing>"));
    EXPECT_TRUE(ROOT().radio->CatPortName.isEmpty());
    EXPECT_TRUE(dlg.Option14->isChecked());
}

// With CAT off, a speed option closes the port and does not reopen it. The port holds one stop
// bit, the store holds two, and the radio's CatSettings stays as it was. The next port choice
// reads the store and opens with two.
TEST_F(SettingsDialogs, CatSpeedClosesPortAndStoresTwoStopBitsForTheNextOpening)
{
    // Set before the dialog loads: with no stored speed, loading keeps this value, so the check
    // after the click can show that the speed option leaves it alone.
    ROOT().radio->CatSettings = QStringLiteral("57600,n,8,1");
    openCatOnCom1();
    SerialPortDialog &dlg = SerialPort();

    dlg.speed4[1]->click();

    EXPECT_FALSE(root->catPort->portOpen());
    EXPECT_EQ(root->catPort->settings(), QStringLiteral("9600,n,8,1"));
    EXPECT_EQ(serial(QStringLiteral("speed1")), QStringLiteral("9600,n,8,2"));
    EXPECT_EQ(ROOT().radio->CatSettings, QStringLiteral("57600,n,8,1"));

    // Choosing a port is what brings the stored text into use: the line is opened as 9600,n,8,2
    // although the port object said 9600,n,8,1 a moment ago.
    dlg.Option2->click();
    ASSERT_TRUE(root->catPort->portOpen());
    EXPECT_EQ(link.events(ft847::PortEvent::Opened).last().settings.toString(), QStringLiteral("9600,n,8,2"));
}

// ---- Serial-port dialog: rotor port ----------------------------------------------------------------

TEST_F(SettingsDialogs, RotorPortOfTheCatPortShowsConflictAndStoresNothing)
{
    SerialPortDialog &dlg = SerialPort();
    // CAT takes COM7 first, since the conflict is judged against the current CAT port.
    dlg.Option7->click();
    // A marker value different from 7, so an unwanted change of the rotor port name would show.
    root->EasyCommPortName = QStringLiteral("2");

    dlg.Option10->click();  // rotor COM7

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              QStringLiteral("Attention: \r\n"
                             "There is a conflict between the rotor serial-port and the communication serial-port. \r\n"
                             "Serial port 7 is already occupied by the standard communication. \r\n"
                             "Please select another rotor serial port ! "));
    EXPECT_EQ(messages[0].icon, MsgIcon::Critical);
    EXPECT_EQ(messages[0].title, QStringLiteral("FT847-Vantorel"));
    EXPECT_FALSE(dlg.Option10->isChecked());
    // The conflict is found before anything is written: the key is still absent, the option is
    // cleared again and the name keeps its marker.
    EXPECT_EQ(serial(QStringLiteral("Port2")), QStringLiteral("<missing>"));
    EXPECT_EQ(root->EasyCommPortName, QStringLiteral("2"));
}

// COM8 is a special case: it always reaches the store and the rotor port object, but it becomes
// the EasyCommPortName only while Check1 is ticked. COM7 sets the name with the box unticked.
TEST_F(SettingsDialogs, RotorPortSetsNumberAndNameComEightOnlyWithInterfaceOn)
{
    SerialPortDialog &dlg = SerialPort();
    ASSERT_FALSE(dlg.Check1->isChecked());
    root->EasyCommPortName = QStringLiteral("1");

    // Rotor option numbers run against the port numbers: Option9 is COM8, Option10 is COM7,
    // Option13 is COM4, Option14 is COM3 and Option15 is COM2.
    dlg.Option9->click();  // COM8, box unticked
    EXPECT_EQ(serial(QStringLiteral("Port2")), QStringLiteral("8"));
    EXPECT_EQ(root->rotorPort->commPort(), 8);
    EXPECT_EQ(root->EasyCommPortName, QStringLiteral("1"));

    dlg.Option10->click();  // COM7
    EXPECT_EQ(root->EasyCommPortName, QStringLiteral("7"));

    dlg.Check1->click();
    EXPECT_EQ(serial(QStringLiteral("easycomm")), QStringLiteral("1"));
    // The same option as at the start, now with the box ticked: this time the name moves from 7 to
    // 8.
    dlg.Option9->click();
    EXPECT_EQ(root->EasyCommPortName, QStringLiteral("8"));
}

// Like the CAT speed option, this one closes an open port, but here the port and the store receive
// the same text with one stop bit.
TEST_F(SettingsDialogs, RotorSpeedClosesRotorPortAndStoresSettings)
{
    root->rotorPort->setCommPort(2);
    ASSERT_TRUE(root->rotorPort->setPortOpen(true));
    SerialPort().speed9600->click();
    EXPECT_FALSE(root->rotorPort->portOpen());
    EXPECT_EQ(root->rotorPort->settings(), QStringLiteral("9600,n,8,1"));
    EXPECT_EQ(serial(QStringLiteral("settings2")), QStringLiteral("9600,n,8,1"));
}

// ---- Serial-port dialog: country, start behaviour, PTT ---------------------------------------------

TEST_F(SettingsDialogs, CountryAndStartBehaviourStoreTheirKeys)
{
    SerialPortDialog &dlg = SerialPort();
    struct Country {
        int index;
        const char *language;
        bool binary;
    };
    // Begins with the one country that turns BinaryCat on, so the next pass proves that it is
    // turned off again. Index 0 comes last because it is already selected when the dialog is
    // created.
    for (const Country c : {Country{3, "japanese", true}, Country{2, "european", false}, Country{1, "english", false},
                            Country{0, "international", false}}) {
        dlg.Option17[c.index]->click();
        EXPECT_EQ(serial(QStringLiteral("language")), QLatin1String(c.language));
        EXPECT_EQ(ROOT().radio->BinaryCat, c.binary) << c.language;
    }

    struct Start {
        int index;
        const char *start, *autoaccept, *autoconnect;
    };
    // The order makes both flags fall after being set: "server" sets autoaccept to 1 and the next
    // choice must clear it, then "client" sets autoconnect to 1 and "normal" must clear that. The
    // "autoconnect" start leaves both flags at 0.
    for (const Start s : {Start{1, "server", "1", "0"}, Start{3, "autoconnect", "0", "0"}, Start{2, "client", "0", "1"},
                          Start{0, "normal", "0", "0"}}) {
        dlg.Option18[s.index]->click();
        EXPECT_EQ(serial(QStringLiteral("VantorelStart")), QLatin1String(s.start));
        EXPECT_EQ(stored(QStringLiteral("VoIP"), QStringLiteral("autoaccept")), QLatin1String(s.autoaccept)) << s.start;
        EXPECT_EQ(stored(QStringLiteral("VoIP"), QStringLiteral("autoconnect")), QLatin1String(s.autoconnect))
            << s.start;
    }
}

// The PTT line is tied to the mouse release on an option and not to its selection, so the ticked
// option and the line in use can differ, as the first two steps show.
TEST_F(SettingsDialogs, PttLineChangesOnMouseReleaseOnly)
{
    SerialPortDialog &dlg = SerialPort();

    // click() toggles the button and emits its signals without any mouse event, so the tick moves
    // while the radio stays on CAT.
    dlg.Option19[1]->click();  // as by the keyboard: no mouse
    EXPECT_TRUE(dlg.Option19[1]->isChecked());
    EXPECT_EQ(Radio::pttLineText(ROOT().radio->pttLine()), QStringLiteral("CAT"));
    EXPECT_EQ(serial(QStringLiteral("ptt")), QStringLiteral("<missing>"));

    // A right-button release sets the line without selecting the option.
    sendMouse(dlg.Option19[2], QEvent::MouseButtonPress, Qt::RightButton);
    // Qt buttons react to the left button only, so the tick stays on index 1, while the release
    // handler takes any button and sets DTR.
    sendMouse(dlg.Option19[2], QEvent::MouseButtonRelease, Qt::RightButton);
    EXPECT_EQ(Radio::pttLineText(ROOT().radio->pttLine()), QStringLiteral("DTR"));
    EXPECT_EQ(serial(QStringLiteral("ptt")), QStringLiteral("DTR"));
    EXPECT_TRUE(dlg.Option19[1]->isChecked());

    // The dialog is not on screen, so its layout has to be activated by hand. Without that, the
    // option might not have its real size yet and the centre of its rectangle could lie outside
    // the clickable area.
    dlg.layout()->activate();
    mouseClick(dlg.Option19[0], dlg.Option19[0]->rect().center());
    EXPECT_EQ(Radio::pttLineText(ROOT().radio->pttLine()), QStringLiteral("CAT"));
    EXPECT_EQ(serial(QStringLiteral("ptt")), QStringLiteral("CAT"));
    EXPECT_TRUE(dlg.Option19[0]->isChecked());
}

// ---- Serial-port dialog: load, OK, Cancel, devices -------------------------------------------------

TEST_F(SettingsDialogs, LoadOnEmptyStoreKeepsCreationSelectionsAndStoresNormalStart)
{
    // These three values differ from what a new dialog shows, which makes visible what loading
    // touches: CatSettings is kept and copied to the port, the PTT line stays RTS although the CAT
    // option is ticked, and BinaryCat is reset to false.
    ROOT().radio->CatSettings = QStringLiteral("57600,n,8,1");
    ROOT().radio->setPttLine(*Radio::pttLineOf(QStringLiteral("RTS")));
    ROOT().radio->BinaryCat = true;

    SerialPortDialog &dlg = SerialPort();

    EXPECT_TRUE(serialPortLoaded());
    EXPECT_EQ(ROOT().radio->CatSettings, QStringLiteral("57600,n,8,1"));
    EXPECT_EQ(root->catPort->settings(), QStringLiteral("57600,n,8,1"));
    EXPECT_FALSE(root->catPort->portOpen());
    EXPECT_TRUE(dlg.Option18[0]->isChecked());
    // The start behaviour and its two VoIP flags are written even when nothing was stored. The
    // port and CAT speed keys stay absent.
    EXPECT_EQ(serial(QStringLiteral("VantorelStart")), QStringLiteral("normal"));
    EXPECT_EQ(stored(QStringLiteral("VoIP"), QStringLiteral("autoaccept")), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("VoIP"), QStringLiteral("autoconnect")), QStringLiteral("0"));
    EXPECT_FALSE(dlg.Check1->isChecked());
    for (int n = 1; n <= 8; ++n) {
        EXPECT_FALSE(dlg.catOption(n)->isChecked()) << n;
        EXPECT_FALSE(dlg.rotorOption(n)->isChecked()) << n;
    }
    // The selections a new dialog has before any stored value is applied; an empty store leaves
    // them in place.
    EXPECT_TRUE(dlg.speed4[2]->isChecked());
    EXPECT_TRUE(dlg.speed57600->isChecked());
    EXPECT_TRUE(dlg.Option19[0]->isChecked());
    EXPECT_TRUE(dlg.Option17[0]->isChecked());
    EXPECT_EQ(Radio::pttLineText(ROOT().radio->pttLine()), QStringLiteral("RTS"));
    EXPECT_FALSE(ROOT().radio->BinaryCat);
    EXPECT_EQ(serial(QStringLiteral("Port")), QStringLiteral("<missing>"));
    EXPECT_EQ(serial(QStringLiteral("speed1")), QStringLiteral("<missing>"));
}

// Loading does more than tick options: it runs the handlers of the stored choices, so the CAT port
// really opens, the radio is set and the rotor conflict check can raise its message.
TEST_F(SettingsDialogs, LoadSelectsStoredChoicesAndRunsTheirHandlers)
{
    storeSerial(QStringLiteral("speed1"), QStringLiteral("9600,n,8,2"));
    storeSerial(QStringLiteral("VantorelStart"), QStringLiteral("client"));
    storeSerial(QStringLiteral("easycomm"), QStringLiteral("1"));
    storeSerial(QStringLiteral("Port"), QStringLiteral("COM2"));
    storeSerial(QStringLiteral("port2"), QStringLiteral("2"));  // keys match without regard to case
    storeSerial(QStringLiteral("settings2"), QStringLiteral("4800,n,8,1"));
    storeSerial(QStringLiteral("ptt"), QStringLiteral("DTR"));
    storeSerial(QStringLiteral("language"), QStringLiteral("japanese"));

    // The first use creates and loads the dialog, so everything to be loaded has to be in the
    // store before this line.
    SerialPortDialog &dlg = SerialPort();

    EXPECT_TRUE(dlg.speed4[1]->isChecked());
    EXPECT_EQ(ROOT().radio->CatSettings, QStringLiteral("9600,n,8,2"));
    EXPECT_TRUE(dlg.Option18[2]->isChecked());
    EXPECT_EQ(stored(QStringLiteral("VoIP"), QStringLiteral("autoconnect")), QStringLiteral("1"));
    EXPECT_TRUE(dlg.Check1->isChecked());
    EXPECT_TRUE(dlg.Option2->isChecked());
    ASSERT_TRUE(root->catPort->portOpen());
    EXPECT_EQ(root->catPort->commPort(), 2);
    // The port is opened with the stored speed, including its two stop bits.
    EXPECT_EQ(root->catPort->settings(), QStringLiteral("9600,n,8,2"));
    EXPECT_EQ(root->com1pic->text(), QStringLiteral("COM2"));
    // The rotor port equals the CAT port: the conflict message, and the rotor option stays clear.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("Serial port 2 is already occupied")));
    EXPECT_FALSE(dlg.Option15->isChecked());
    EXPECT_TRUE(dlg.speed4800->isChecked());
    EXPECT_EQ(root->rotorPort->settings(), QStringLiteral("4800,n,8,1"));
    EXPECT_TRUE(dlg.Option19[2]->isChecked());
    EXPECT_EQ(Radio::pttLineText(ROOT().radio->pttLine()), QStringLiteral("DTR"));
    EXPECT_TRUE(dlg.Option17[3]->isChecked());
    EXPECT_TRUE(ROOT().radio->BinaryCat);
}

// A stored speed without an option of its own, here 19200, still counts: it reaches the radio and
// the port and stays in the store. Only the speed options do not show it.
TEST_F(SettingsDialogs, LoadKeepsUnknownCatSpeedAndAppliesItToThePort)
{
    storeSerial(QStringLiteral("speed1"), QStringLiteral("19200,n,8,1"));
    storeSerial(QStringLiteral("Port"), QStringLiteral("COM4"));

    SerialPortDialog &dlg = SerialPort();

    EXPECT_EQ(ROOT().radio->CatSettings, QStringLiteral("19200,n,8,1"));
    EXPECT_TRUE(dlg.speed4[2]->isChecked());  // as at creation
    ASSERT_TRUE(root->catPort->portOpen());
    EXPECT_EQ(root->catPort->settings(), QStringLiteral("19200,n,8,1"));
    EXPECT_EQ(serial(QStringLiteral("speed1")), QStringLiteral("19200,n,8,1"));
}

TEST_F(SettingsDialogs, OkSetsUpRotorPortAndUnloadsCancelOnlyUnloads)
{
    storeSerial(QStringLiteral("easycomm"), QStringLiteral("1"));
    storeSerial(QStringLiteral("Port2"), QStringLiteral("4"));
    storeSerial(QStringLiteral("settings2"), QStringLiteral("9600,n,8,1"));
    // Not used after the OK click, because that unloads the dialog. Later steps ask SerialPort()
    // again.
    SerialPortDialog *first = &SerialPort();
    ASSERT_TRUE(first->Check1->isChecked());
    ASSERT_TRUE(first->Option13->isChecked());  // COM4

    first->OKButton->click();

    // Loading set the rotor choices; OK is the step that opens the rotor port with them. COM4 is
    // /dev/ttyUSB3.
    ASSERT_TRUE(root->rotorPort->portOpen());
    EXPECT_EQ(root->rotorPort->commPort(), 4);
    EXPECT_EQ(link.events(ft847::PortEvent::Opened).last().path, QStringLiteral("/dev/ttyUSB3"));
    EXPECT_EQ(root->rotorPort->settings(), QStringLiteral("9600,n,8,1"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("You must restart the program to use these new settings !"));
    EXPECT_EQ(messages[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(messages[0].title, QStringLiteral("FT847-Vantorel:"));
    EXPECT_FALSE(serialPortLoaded());

    // The next use loads afresh; with the box unticked OK closes the rotor port.
    SerialPortDialog &second = SerialPort();
    EXPECT_TRUE(second.Option13->isChecked());
    // Brings the port into the open state, so that its closing by OK can be seen.
    ASSERT_TRUE(root->rotorPort->setPortOpen(true));
    second.Check1->click();
    second.OKButton->click();
    EXPECT_FALSE(root->rotorPort->portOpen());
    EXPECT_EQ(serial(QStringLiteral("easycomm")), QStringLiteral("0"));

    // The option's handler stores "server" at the click. Cancel then unloads the dialog without
    // taking the value back.
    SerialPort().Option18[1]->click();
    SerialPort().Command1->click();
    EXPECT_FALSE(serialPortLoaded());
    EXPECT_EQ(serial(QStringLiteral("VantorelStart")), QStringLiteral("server"));
}

TEST_F(SettingsDialogs, DevicePathBesideCatPortEditsTheComDevice)
{
    SerialPortDialog &dlg = SerialPort();
    // The boxes count from zero, so index 2 belongs to COM3.
    QLineEdit *com3 = dlg.DevicePath[2];
    EXPECT_EQ(com3->text(), QStringLiteral("/dev/ttyUSB2"));

    com3->setText(QStringLiteral("  /dev/ttyS0 "));
    // setText() does not emit editingFinished, the signal of Enter or of leaving the box, so the
    // test emits it. The handler trims the blanks, stores the path and writes the trimmed text
    // back into the box.
    emit com3->editingFinished();
    EXPECT_EQ(stored(QStringLiteral("Devices"), QStringLiteral("COM3")), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(com3->text(), QStringLiteral("/dev/ttyS0"));

    // A port opened after the edit uses the new path instead of the default device.
    dlg.Option3->click();
    ASSERT_TRUE(root->catPort->portOpen());
    EXPECT_EQ(link.events(ft847::PortEvent::Opened).last().path, QStringLiteral("/dev/ttyS0"));

    // An emptied box brings back the default device.
    com3->clear();
    emit com3->editingFinished();
    EXPECT_EQ(CommPort::devicePathFor(3), QStringLiteral("/dev/ttyUSB2"));
    EXPECT_EQ(com3->text(), QStringLiteral("/dev/ttyUSB2"));
}

TEST_F(SettingsDialogs, MenuShowsSerialPortDialogModalBelowAndRightOfMainWindow)
{
    root->move(40, 30);
    QPoint shownAt;
    bool modal = false;
    // Queued beforehand because the next call blocks until the modal dialog closes. The lambda
    // runs inside the dialog's own event loop, notes position and state while the dialog exists,
    // and ends the loop with Cancel; without that click the call would not return.
    QTimer::singleShot(0, root.get(), [&] {
        shownAt = SerialPort().pos();
        modal = SerialPort().isModal() && SerialPort().isVisible();
        SerialPort().Command1->click();
    });
    showSerialPortDialog(root.get());
    EXPECT_TRUE(modal);
    // Measured from the main window: at (40, 30) the dialog belongs at (190, 202).
    EXPECT_EQ(shownAt, root->pos() + QPoint(150, 172));
    EXPECT_FALSE(serialPortLoaded());
}

// ---- Interval window -------------------------------------------------------------------------------

class IntervalWindow : public SettingsDialogs {
protected:
    QString intervals(const QString &key) { return stored(QStringLiteral("Intervals"), key); }

    // A left click at the slider's horizontal position x (pixels), as the user makes it.
    static void clickAt(QSlider *s, int x)
    {
        // A fixed size gives the pixel positions a meaning: x runs from 0 at the left end to 299
        // at the right, and y 15 is half the height.
        s->resize(300, 30);
        mouseClick(s, QPoint(x, 15));
    }
};

// The window needs no main window: it sets the radio it is made with.
using IntervalWindowAlone = test::RadioFixture;

TEST_F(IntervalWindowAlone, SetsTheRadioItIsMadeWith)
{
    IntervalDialog w(*radio);
    // setValue() alone applies nothing. The handlers are called directly, and these copy the
    // slider's position to the radio and the store.
    w.Slider1->setValue(37);
    w.crossbandSpeedSlider_Click();
    w.Slider2->setValue(200);
    w.slider2_Click();
    w.Slider3->setValue(500);
    w.Slider3_MouseUp();

    EXPECT_EQ(radio->WaitMs, 37);
    EXPECT_EQ(radio->PollMs, 200);
    // The poll value goes to two places, the radio's PollMs and the interval of its timer, and
    // they must agree.
    EXPECT_EQ(radio->pollTimer()->interval(), 200);
    // Pacing is kept as text with a leading blank, so 500 becomes " 500".
    EXPECT_EQ(radio->PacingLimit, QStringLiteral(" 500"));
    EXPECT_EQ(SettingsStore::get(kApp, QStringLiteral("Intervals"), QStringLiteral("Poll"), QString()),
              QStringLiteral("200"));
}

TEST_F(IntervalWindow, EmptyStoreShowsDefaultsAndAppliesNothing)
{
    // Values that match none of the defaults shown, so the checks prove that opening the window
    // changes nothing in the radio.
    ROOT().radio->WaitMs = 3;
    ROOT().radio->PollMs = 4;
    ROOT().radio->PacingLimit = QStringLiteral("77");
    IntervalDialog &w = frmInterval();

    EXPECT_EQ(w.Slider1->value(), 10);
    EXPECT_EQ(w.Slider2->value(), 1);
    EXPECT_EQ(w.Slider3->value(), 250);
    EXPECT_EQ(w.Label2->text(), QStringLiteral("actual setting: 10"));
    EXPECT_EQ(w.Label6->text(), QStringLiteral("actual setting: 1"));
    EXPECT_EQ(w.Label8->text(), QStringLiteral("actual setting: 250"));
    EXPECT_EQ(ROOT().radio->WaitMs, 3);
    EXPECT_EQ(ROOT().radio->PollMs, 4);
    EXPECT_EQ(ROOT().radio->PacingLimit, QStringLiteral("77"));
    for (const char *key : {"Wait", "Poll", "Pacing"})
        EXPECT_EQ(intervals(QLatin1String(key)), QStringLiteral("<missing>")) << key;
}

TEST_F(IntervalWindow, LoadTakesStoredPositionsClampsHighOnesAndIgnoresUnusableOnes)
{
    // Three stored texts, then the slider positions expected from them.
    struct Case {
        const char *wait, *poll, *pacing;
        int slider1, slider2, slider3;
    };
    // Too large a number goes to the slider's maximum: 256 gives 255, 1001 gives 1000, and even
    // 99999999999, beyond 32 bits, gives 255. Empty text, letters, fractions and negative numbers
    // give the defaults 10, 1 and 250, and so does a stored wait of 0. " 500" shows that a leading
    // blank is accepted.
    for (const Case c : {Case{"37", "200", " 500", 37, 200, 500}, Case{"0", "abc", "1001", 10, 1, 1000},
                         Case{"256", "", "-1", 255, 1, 250}, Case{"32767", "99999999999", "32767", 255, 255, 1000},
                         Case{"-3", "1.5", "x", 10, 1, 250}}) {
        SCOPED_TRACE(c.wait);
        store(QStringLiteral("Intervals"), QStringLiteral("Wait"), QLatin1String(c.wait));
        store(QStringLiteral("Intervals"), QStringLiteral("Poll"), QLatin1String(c.poll));
        store(QStringLiteral("Intervals"), QStringLiteral("Pacing"), QLatin1String(c.pacing));
        IntervalDialog &w = frmInterval();
        EXPECT_EQ(w.Slider1->value(), c.slider1);
        EXPECT_EQ(w.Slider2->value(), c.slider2);
        EXPECT_EQ(w.Slider3->value(), c.slider3);
        EXPECT_EQ(w.Label8->text(), QStringLiteral("actual setting: %1").arg(c.slider3));
        // Exit unloads the window, so the next pass loads the newly stored texts instead of
        // finding the old window.
        w.Command1->click();
        EXPECT_FALSE(frmIntervalLoaded());
    }
}

TEST_F(IntervalWindow, MouseReleaseAppliesAndStoresEachValue)
{
    IntervalDialog &w = frmInterval();
    // Starts the timer with an interval different from the one set below, to show that the new
    // interval takes effect and the timer keeps running.
    test::pollTimerOf(*root).setInterval(1);
    test::pollTimerOf(*root).start();

    // Slider2: a click at the right end of the track jumps there.
    clickAt(w.Slider2, 299);
    EXPECT_EQ(w.Slider2->value(), 255);
    EXPECT_EQ(ROOT().radio->PollMs, 255);
    EXPECT_EQ(intervals(QStringLiteral("Poll")), QStringLiteral("255"));
    EXPECT_EQ(w.Label6->text(), QStringLiteral("actual setting: 255"));
    EXPECT_EQ(root->pollTimer->interval(), 255);
    EXPECT_TRUE(root->pollTimer->isActive());

    // Slider1 changes the delay timer only.
    w.Slider1->setValue(37);
    // A release without a press does not move the slider; it only makes the handler apply the
    // value already set.
    sendMouse(w.Slider1, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(ROOT().radio->WaitMs, 37);
    EXPECT_EQ(intervals(QStringLiteral("Wait")), QStringLiteral("37"));
    EXPECT_EQ(w.Label2->text(), QStringLiteral("actual setting: 37"));
    EXPECT_EQ(root->pollTimer->interval(), 255);

    // Slider3: a click at the left end gives 0, stored with a leading blank.
    clickAt(w.Slider3, 0);
    EXPECT_EQ(w.Slider3->value(), 0);
    EXPECT_EQ(ROOT().radio->PacingLimit, QStringLiteral(" 0"));
    EXPECT_EQ(intervals(QStringLiteral("Pacing")), QStringLiteral(" 0"));
    EXPECT_EQ(w.Label8->text(), QStringLiteral("actual setting: 0"));

    // Exit and reopen: the stored positions come back, the leading blank included.
    w.Command1->click();
    // Zero is a valid pacing: " 0" comes back as 0 and is not replaced by the default 250.
    EXPECT_EQ(frmInterval().Slider3->value(), 0);
    EXPECT_EQ(frmInterval().Slider2->value(), 255);
}

// A key moves the slider without applying anything: radio, store and label keep the old value
// until a mouse release on the slider takes the position over.
TEST_F(IntervalWindow, KeyboardMoveWaitsForTheNextMouseRelease)
{
    IntervalDialog &w = frmInterval();
    ROOT().radio->WaitMs = 10;
    // The right arrow moves the slider one step, from the default 10 to 11.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(w.Slider1, &right);
    ASSERT_EQ(w.Slider1->value(), 11);
    EXPECT_EQ(ROOT().radio->WaitMs, 10);
    EXPECT_EQ(intervals(QStringLiteral("Wait")), QStringLiteral("<missing>"));
    EXPECT_EQ(w.Label2->text(), QStringLiteral("actual setting: 10"));

    sendMouse(w.Slider1, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(ROOT().radio->WaitMs, 11);
    EXPECT_EQ(intervals(QStringLiteral("Wait")), QStringLiteral("11"));
}

TEST_F(IntervalWindow, MenuShowsWindowModelessBelowMainWindow)
{
    root->move(40, 30);
    // Returns at once because the window is modeless, so it can be checked directly, without the
    // queued call that the modal serial-port dialog needs.
    showIntervalDialog(root.get());
    IntervalDialog &w = frmInterval();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isModal());
    EXPECT_EQ(w.pos(), root->pos() + QPoint(0, 67));
}

// ---- Tuner dialog load -----------------------------------------------------------------------------

TEST_F(SettingsDialogs, TunerLoadRestoresControlsCarrierModeAndPacing)
{
    {
        // First load, on an empty store. Pacing 600 is applied to the main window, but the carrier
        // mode stays empty although TuneMode[0] is ticked: the default tick is not taken over as a
        // mode.
        TunerDialog &t = frmTUNER();
        EXPECT_FALSE(t.Check1->isChecked());
        EXPECT_FALSE(t.Check2->isChecked());
        EXPECT_TRUE(t.Option1[0]->isChecked());
        EXPECT_TRUE(t.TuneMode[0]->isChecked());
        EXPECT_EQ(t.Label7->text(), QStringLiteral("600ms"));
        EXPECT_EQ(root->TunePacingMs, 600);
        EXPECT_TRUE(root->TuneCarrierMode.isEmpty());
        // Unloads the dialog, so that the next frmTUNER() loads again and sees the values stored
        // below.
        t.Command1->click();
        EXPECT_FALSE(frmTUNERLoaded());
    }
    const QString tuner = QStringLiteral("Tuner");
    store(tuner, QStringLiteral("LDGTuneMode"), QStringLiteral("SCW"));
    store(tuner, QStringLiteral("OTT"), QStringLiteral("1"));
    store(tuner, QStringLiteral("ZTT"), QStringLiteral("1"));
    // The stored number is the index of the option: "3" selects Option1[3].
    store(tuner, QStringLiteral("ZTTTime"), QStringLiteral("3"));
    store(tuner, QStringLiteral("LDGTunePacing"), QStringLiteral("2000"));
    {
        TunerDialog &t = frmTUNER();
        EXPECT_TRUE(t.TuneMode[2]->isChecked());
        EXPECT_EQ(root->TuneCarrierMode, QStringLiteral("SCW"));
        EXPECT_TRUE(t.Check1->isChecked());
        EXPECT_TRUE(t.Check2->isChecked());
        EXPECT_TRUE(t.Option1[3]->isChecked());
        EXPECT_EQ(t.slider1->value(), 2000);
        EXPECT_EQ(t.Label7->text(), QStringLiteral("2000ms"));
        EXPECT_EQ(root->TunePacingMs, 2000);
        t.Command1->click();
    }
    // A pacing the slider does not take leaves it at 600.
    store(tuner, QStringLiteral("LDGTunePacing"), QStringLiteral("300"));
    // Called only for its loading. TunePacingMs stood at 2000 from the block before, so 600 shows
    // that it is set anew and not just left alone.
    frmTUNER();
    EXPECT_EQ(root->TunePacingMs, 600);
}

// ---- Colour swatches -------------------------------------------------------------------------------

TEST(ColorSwatches, StoredTextIsTheColourNumberOfEachSwatch)
{
    // 29 entries let the label numbers 1 to 28 serve directly as indexes; entry 0 stays unused.
    std::vector<bool> seen(29, false);
    for (const ColorSwatch &s : kColorSwatches) {
        const QString hex = QString::fromLatin1(s.colour);
        ASSERT_TRUE(hex.startsWith(QStringLiteral("&H")));
        bool ok = false;
        // Read as unsigned and then turned into a signed 32-bit number, because system colours
        // have the top bit set: &H8000000F is 2147483663 unsigned and becomes -2147483633, the
        // form in which it is stored.
        const qint32 value = qint32(hex.mid(2).toUInt(&ok, 16));
        ASSERT_TRUE(ok) << s.colour;
        EXPECT_EQ(QString::number(value), QLatin1String(s.stored)) << s.colour;
        // Has to stop the test on failure, since the number is used as an index into seen right
        // after.
        ASSERT_TRUE(s.labelNumber >= 1 && s.labelNumber <= 28);
        EXPECT_FALSE(seen[s.labelNumber]) << s.labelNumber;
        seen[s.labelNumber] = true;
    }
    EXPECT_EQ(kColorSwatches.front().labelNumber, 1);
    // The table is not in the order of the label numbers: its third entry carries label 14. A
    // label number therefore cannot be used as a position in the table.
    EXPECT_EQ(kColorSwatches[2].labelNumber, 14);
    EXPECT_EQ(kColorSwatches.back().labelNumber, 28);
}

TEST(ColorSwatches, LookupMatchesStoredTextExactly)
{
    struct Case {
        const char *stored;
        int label;
    };
    // The comparison is on text, not on value: " 65280" and "&HFF00" mean the same number as
    // "65280" but find nothing. A result of 0 means no swatch, which is free because labels start
    // at 1.
    for (const Case c : {Case{"16761024", 1}, Case{"65280", 8}, Case{"-2147483633", 27}, Case{"8421504", 28},
                         Case{"", 0}, Case{" 65280", 0}, Case{"0", 0}, Case{"&HFF00", 0}})
        EXPECT_EQ(swatchForStoredColor(QLatin1String(c.stored)), c.label) << c.stored;
}

TEST_F(SettingsDialogs, SwatchStoresDecimalColourAndPaintsTheDisplays)
{
    // Swatch 8 is 65280, or &H00FF00: only the middle byte is set, which is green in either byte
    // order.
    colorSwatch_Click(8, theSettingsLink());
    EXPECT_EQ(stored(QStringLiteral("Graphic"), QStringLiteral("Color")), QStringLiteral("65280"));
    EXPECT_EQ(root->DISPLAY1->palette().color(QPalette::Window), QColor(0, 0xFF, 0));

    // &HC0E0FF is 12640511 in decimal. Blue is C0, green E0 and red FF, so QColor takes the bytes
    // in reverse. Unlike the green above, this colour would show swapped red and blue.
    colorSwatch_Click(21, theSettingsLink());  // &HC0E0FF: red in the lowest byte
    EXPECT_EQ(stored(QStringLiteral("Graphic"), QStringLiteral("Color")), QStringLiteral("12640511"));
    EXPECT_EQ(root->DISPLAY1->palette().color(QPalette::Window), QColor(0xFF, 0xE0, 0xC0));

    // Labels end at 28, so 29 matches no swatch and the colour stored before stays.
    colorSwatch_Click(29, theSettingsLink());
    EXPECT_EQ(stored(QStringLiteral("Graphic"), QStringLiteral("Color")), QStringLiteral("12640511"));
}

}  // namespace
