// The TX window against the simulated transceiver and the remote-client stand-in: TX ON/OFF by CAT,
// RTS and DTR with the lamps, the TX-off countdown as a safety timer (whoever keyed, window shown,
// hidden or gone), the stored options, the step options, the radio controls locally and on a remote
// panel, the rotor bars and hide-display mode.
#include "tests/Fixture.h"

#include "mainwindow/Menus.h"
#include "remote/ClientWindow.h"
#include "remote/RemoteClient.h"
#include "remote/RemotePanel.h"
#include "remote/StatusMirror.h"
#include "transmit/TransmitPart.h"
#include "transmit/TxOffTimer.h"
#include "transmit/TxWindow.h"
#include "transmit/TxWindowPeers.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace pelorin::test {
namespace {

using txwin::TxOffTimer;
using txwin::TxWindow;

// Both are five-byte CAT frames with the opcode in the last byte. The tests compare whole frames,
// so the four zero bytes in front count as well.
const QByteArray kPttOn = bytes({0, 0, 0, 0, 0x08});
const QByteArray kPttOff = bytes({0, 0, 0, 0, 0x88});
const QString kBase = QStringLiteral("FT847-Vantorel  TX on / TX off  magnify window");

// Asks for the widget's own hide flag. isVisible() would also need the window and its parents to
// be on screen, so a lamp could read as off because its window is hidden.
bool shown(const QWidget *w) { return !w->isHidden(); }

class TxWindowTest : public RootFixture {
protected:
    TxOffTimer &timer(Root &r) { return *r.transmit->txTimer; }
    // Brings the TX window up and hands it out. The reference must not be used once the window is
    // closed or unloaded, so a loop that unloads the windows calls this again in its next pass.
    TxWindow &window()
    {
        TxWindow &w = txwin::frmTXwin();
        w.show();
        return w;
    }
    // Empties the three records the tests read: the simulator's frame log, the link's writes and
    // line changes, and the commands recorded for the remote. Called after keying or loading, it
    // leaves the effect of the next action to be compared alone.
    void clearLine()
    {
        link.sim().clearLog();
        link.clearRecords();
        fakeRemote.sent.clear();
    }
    // Moves the clock on second by second, running what falls due.
    void seconds(int n)
    {
        // One advance per second and not a single jump: a jump would leave it to the clock how
        // work scheduled by one tick is ordered against the next tick.
        for (int i = 0; i < n; ++i)
            clock.advance(1000);
    }
};

// One pass per keying method. CAT has to show as a frame; RTS and DTR have to show as one line
// change and no frame at all. The lamps must end up the same in each pass, as they follow the
// radio's state and not the way it was keyed.
TEST_F(TxWindowTest, TxOnAndOffFromTheWindowKeyAndReleaseByThePttLineAndTheLampsFollow)
{
    struct Case {
        const char *ptt;
        QList<QByteArray> on, off;
        char line;  // 0: none
    };
    const Case cases[] = {
        {"CAT", {kPttOn}, {kPttOff}, 0},
        {"RTS", {}, {}, 'R'},
        {"DTR", {}, {}, 'D'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ptt);
        // The setting has to be in place before rootWithCatOn() brings the radio up. [=] copies
        // the case, so the lambda does not depend on the loop's reference when it runs.
        radioSettings = [=](Radio &radio) { radio.setPttLine(*Radio::pttLineOf(QLatin1String(c.ptt))); };
        Root &r = rootWithCatOn();
        TxWindow &w = window();
        ASSERT_TRUE(shown(w.Shape2));

        w.Command1->click();
        EXPECT_EQ(writes(), c.on);
        if (c.line) {
            ASSERT_EQ(link.lineChanges().size(), 1);
            EXPECT_EQ(link.lineChanges()[0].line, c.line);
            EXPECT_TRUE(link.lineChanges()[0].on);
        }
        EXPECT_TRUE(r.radio->txActive());
        EXPECT_TRUE(shown(w.Shape1));
        EXPECT_FALSE(shown(w.Shape2));

        link.clearRecords();
        // TX OFF has two meanings: during a transmission it releases the PTT and keeps the window,
        // and pressed again on receive it closes the window. Both presses are made below, in that
        // order.
        w.Command2->click();
        EXPECT_EQ(writes(), c.off);
        if (c.line) {
            ASSERT_EQ(link.lineChanges().size(), 1);
            EXPECT_FALSE(link.lineChanges()[0].on);
        }
        EXPECT_FALSE(r.radio->txActive());
        EXPECT_EQ(r.radio->pttKeyedBy(), Radio::PttKey::None);
        EXPECT_FALSE(shown(w.Shape1));
        EXPECT_TRUE(shown(w.Shape2));
        EXPECT_TRUE(txwin::txWindow()) << "TX OFF while transmitting leaves the window open";

        // TX OFF while it shows receive closes it.
        w.Command2->click();
        pumpEvents();
        EXPECT_FALSE(txwin::txWindow());
        root.reset();
        unloadAllWindows();
    }
}

// The stored value 1 is a limit of 60 seconds. The count reads 59 after the first second and 1
// after the 59th, still keyed; with the 60th it reaches 0 and one PTT-off frame goes out. The
// passes differ in who keyed and in what became of the window, as the release must not depend on
// either.
TEST_F(TxWindowTest, AOneMinuteLimitCountsDownInTheCaptionAndReleasesAtTheLimitWhoeverKeyed)
{
    store(QStringLiteral("TX"), QStringLiteral("TXoffTimer"), QStringLiteral("1"));
    // How the transmission was keyed, and what became of the window meanwhile.
    enum class Way { WindowTxOn, WindowHidden, MainTxOnWindowClosedFirst, VoiceKeyerNoWindow };
    for (Way way : {Way::WindowTxOn, Way::WindowHidden, Way::MainTxOnWindowClosedFirst, Way::VoiceKeyerNoWindow}) {
        SCOPED_TRACE(int(way));
        Root &r = rootWithCatOn();
        TxWindow *w = nullptr;
        if (way == Way::WindowTxOn || way == Way::WindowHidden) {
            w = &window();
            w->Command1_Click();
            if (way == Way::WindowHidden)
                w->hide();
        } else if (way == Way::MainTxOnWindowClosedFirst) {
            r.transmit->TXon_Click(0);
            ASSERT_TRUE(r.radio->pttKeyed());
            clearLine();
            // Closing the window mid-transmission ends it at once.
            txwin::unloadTxWindow();
            pumpEvents();
            EXPECT_EQ(writes(), QList<QByteArray>{kPttOff});
            EXPECT_FALSE(r.radio->pttKeyed());
            EXPECT_FALSE(r.radio->txActive());
            root.reset();
            unloadAllWindows();
            continue;
        } else {
            ASSERT_TRUE(r.radio->keyPtt());  // keys by itself, as the voice keyer does
        }
        ASSERT_TRUE(r.radio->pttKeyed());
        clearLine();

        seconds(1);
        if (w && way == Way::WindowTxOn) {
            EXPECT_EQ(w->windowTitle(), kBase + QStringLiteral(" /Timer: 59"));
        }
        EXPECT_EQ(timer(r).TxOffCountdown, 59);
        seconds(58);
        EXPECT_EQ(timer(r).TxOffCountdown, 1);
        EXPECT_TRUE(writes().isEmpty());
        EXPECT_TRUE(r.radio->pttKeyed());

        seconds(1);
        EXPECT_EQ(writes(), QList<QByteArray>{kPttOff});
        EXPECT_FALSE(r.radio->pttKeyed());
        EXPECT_FALSE(r.radio->txActive());
        // The simulator's own PTT state, so the frame was not merely written but also understood
        // by the radio.
        EXPECT_FALSE(link.sim().ptt());
        if (w && way == Way::WindowTxOn) {
            EXPECT_EQ(w->windowTitle(), kBase + QStringLiteral(" /Timer: 0"));
            EXPECT_TRUE(shown(w->Shape2));
        }
        seconds(5);
        EXPECT_EQ(writes(), QList<QByteArray>{kPttOff}) << "released once";
        root.reset();
        unloadAllWindows();
    }
}

// With the server timer switched off, TX ON forces option 1, whose limit of 0 means no countdown.
// The user's own choice, stored as 2, has to survive that: it stays in the store and is selected
// again when the transmission ends.
TEST_F(TxWindowTest, InactiveAndTheServerTimerSwitchRunNoCountdownAndTxOnAgainRestoresTheOption)
{
    store(QStringLiteral("TX"), QStringLiteral("TXoffTimer"), QStringLiteral("2"));
    Root &r = rootWithCatOn();
    TxWindow &w = window();
    w.mnuLocalOFF_Click();
    EXPECT_EQ(stored(QStringLiteral("TXWindow"), QStringLiteral("ServerTimer")), "off");

    w.Command1_Click();
    EXPECT_EQ(timer(r).option(), 1);
    EXPECT_TRUE(w.txOffOptions[0]->isChecked());
    EXPECT_EQ(timer(r).TxOffLimit, 0);
    // 200 seconds are longer than the 180 that apply when no limit is stored, so a countdown
    // started with that default would have released the PTT by now.
    seconds(200);
    EXPECT_TRUE(r.radio->pttKeyed()) << "no automatic TX OFF";
    EXPECT_EQ(w.windowTitle(), kBase + QStringLiteral(" /timer: OFF"));
    EXPECT_EQ(stored(QStringLiteral("TX"), QStringLiteral("TXoffTimer")), "2") << "the forced choice is not stored";

    w.Command1_Click();  // TX ON while transmitting ends it
    EXPECT_FALSE(r.radio->pttKeyed());
    EXPECT_EQ(timer(r).option(), 3);
    EXPECT_TRUE(w.txOffOptions[2]->isChecked());
}

TEST_F(TxWindowTest, TxOnBlinksOncePerSecondWhileTransmittingAndRestsAfterTxOff)
{
    rootWithCatOn();
    TxWindow &w = window();
    const auto lit = [&w] { return w.Command1->property("lit").toBool(); };
    ASSERT_TRUE(w.Check1->isChecked()) << "blinking is on by design";
    w.Command1_Click();
    QList<bool> seen;
    for (int i = 0; i < 4; ++i) {
        seconds(1);
        seen << lit();
    }
    EXPECT_EQ(seen, (QList<bool>{true, false, true, false}));
    // The fourth second left the button dark; a fifth lights it again, so the check after TX OFF
    // can tell a real reset from a dark phase of the blinking.
    seconds(1);
    ASSERT_TRUE(lit());
    w.Command2_Click();
    EXPECT_FALSE(lit());

    // setChecked() emits no clicked() and makes no mouse event, so the handler that stores the
    // choice is called by hand.
    w.Check1->setChecked(false);
    w.Check1_MouseUp();
    EXPECT_EQ(stored(QStringLiteral("TXButton"), QStringLiteral("flash")), "off");
    w.Command1_Click();
    // Three is an odd number of seconds: with blinking still on, the sequence lit, dark, lit would
    // end lit.
    seconds(3);
    EXPECT_FALSE(lit());
}

// An option is written under one root and read back under a new one, so the value must come from
// the settings store and not from memory. Options count from 1 and the table from 0, hence option
// - 1.
TEST_F(TxWindowTest, EachTimerOptionIsStoredAndRestoredAndEachKeyHasItsOwnDefault)
{
    for (int option = 1; option <= txwin::kTxOffOptions; ++option) {
        SCOPED_TRACE(option);
        makeRoot();
        window().txOffOption_MouseUp(option);
        EXPECT_EQ(stored(QStringLiteral("TX"), QStringLiteral("TXoffTimer")),
                  QLatin1String(txwin::txOffOptions()[size_t(option - 1)].setting));
        root.reset();
        unloadAllWindows();
        Root &r = makeRoot();
        TxWindow &w = window();
        EXPECT_EQ(timer(r).option(), option);
        EXPECT_TRUE(w.txOffOptions[size_t(option - 1)]->isChecked());
        EXPECT_EQ(timer(r).TxOffLimit, txwin::txOffOptions()[size_t(option - 1)].seconds);
        root.reset();
        unloadAllWindows();
    }

    // The server timer pair loads what it stores; a missing key is the design state (ON).
    struct Pair {
        const char *stored;  // nullptr: missing
        bool off;
    };
    // The missing case has to come first, because nothing takes the key away again once the later
    // passes have stored it.
    for (const Pair p : {Pair{nullptr, false}, Pair{"on", false}, Pair{"off", true}}) {
        SCOPED_TRACE(p.stored ? p.stored : "missing");
        if (p.stored)
            store(QStringLiteral("TXWindow"), QStringLiteral("ServerTimer"), QLatin1String(p.stored));
        makeRoot();
        TxWindow &w = window();
        EXPECT_EQ(w.mnuLocalOFF->isChecked(), p.off);
        EXPECT_EQ(w.mnuLocalON->isChecked(), !p.off);
        root.reset();
        unloadAllWindows();
    }

    // A missing TXoffTimer never takes ToneENC's "1": the design "3 minutes" stays.
    store(QStringLiteral("TX"), QStringLiteral("ToneENC"), QStringLiteral("1"));
    SettingsStore::remove(QStringLiteral("Vantorel"), QStringLiteral("TX"), QStringLiteral("TXoffTimer"));
    Root &r = makeRoot();
    TxWindow &w = window();
    EXPECT_EQ(timer(r).option(), 4);
    EXPECT_EQ(timer(r).TxOffLimit, 180);
    EXPECT_TRUE(w.Option13[1]->isChecked());
}

// A fresh install steps by 1 kHz, and the window ticks just that.
TEST_F(TxWindowTest, WithNoStepStoredTheWindowTicksTheStepTheButtonsTake)
{
    Root &r = makeRoot();
    TxWindow &w = window();
    // Row 3 is the 1.0 kHz step. Row 0 is checked as well, as a window that ticks its first entry
    // when nothing is stored would show 0.1 kHz.
    EXPECT_EQ(w.selectedStep(), 3);
    EXPECT_TRUE(w.stepMenu[3]->isChecked());
    EXPECT_FALSE(w.stepMenu[0]->isChecked());
    (void)r;
}

// The remote link counts as up here, so a step that is applied shows as a STEP command, and the
// number of commands tells how often that happened.
TEST_F(TxWindowTest, StepOptionsApplyTheStepAndMarkTheMenuAndTheMenuAppliesItTwiceWhenNew)
{
    Root &r = makeRoot();
    remote::setClientHooks(fakeRemote.hooks());
    fakeRemote.up = true;
    TxWindow &w = window();
    struct Row {
        int row;
        const char *stored, *token;
    };
    // Rows from both ends of the list, among them the special entry: row 13 is the time based
    // step, stored as 0. The store holds the step in Hz and the command in kHz, so 250 goes out as
    // 0.25.
    for (const Row c : {Row{0, "100", "STEP 0.1 khz:\r\n"}, Row{1, "250", "STEP 0.25 khz:\r\n"},
                        Row{11, "50000", "STEP 50.0 khz:\r\n"}, Row{13, "0", "STEP time based khz:\r\n"}}) {
        SCOPED_TRACE(c.row);
        fakeRemote.sent.clear();
        w.stepOptions[size_t(c.row)]->click();
        EXPECT_EQ(stored(QStringLiteral("KHZ"), QStringLiteral("Step")), QLatin1String(c.stored));
        EXPECT_EQ(fakeRemote.sent, QStringList{QLatin1String(c.token)});
        for (int k = 0; k < 14; ++k)
            EXPECT_EQ(w.stepMenu[size_t(k)]->isChecked(), k == c.row);
    }
    // The loop ended on row 13, so choosing it in the menu finds the option already set and one
    // command goes out. A row that is new goes out twice, from the menu entry and from the option
    // it selects.
    fakeRemote.sent.clear();
    w.stepMenu[13]->trigger();  // already selected: once
    EXPECT_EQ(fakeRemote.sent.size(), 1);
    fakeRemote.sent.clear();
    w.stepMenu[3]->trigger();  // new: the option applies it again
    EXPECT_EQ(fakeRemote.sent, (QStringList{"STEP 1.0 khz:\r\n", "STEP 1.0 khz:\r\n"}));
    EXPECT_EQ(w.selectedStep(), 3);

    // The window's load selects the stored step.
    store(QStringLiteral("KHZ"), QStringLiteral("Step"), QStringLiteral("100000"));
    w.Form_Load();
    EXPECT_EQ(w.selectedStep(), 12);
    EXPECT_TRUE(w.stepMenu[12]->isChecked());
    (void)r;
}

// Each control is pressed with the radio on CAT and again on a remote panel, and the two ways must
// not mix: locally no command may go to the remote, and on the panel no byte may go to the link.
TEST_F(TxWindowTest, EveryRadioControlSendsItsFrameLocallyAndItsCommandOnARemotePanel)
{
    struct Control {
        const char *name;
        std::function<void(TxWindow &)> press;
        int opcode;         // the frame it writes locally (-1 none)
        const char *token;  // what a remote panel sends
    };
    const Control controls[] = {
        {"LSB", [](TxWindow &w) { w.modeFrame[0]->click(); }, 0x07, "LSB_1:\r\n"},
        {"CWN panel", [](TxWindow &w) { w.modePanel[9]->click(); }, 0x07, "CWN_1:\r\n"},
        {"MHZ up", [](TxWindow &w) { w.tuneButtons[0][1]->click(); }, 0x01, "MHZplus_1:\r\n"},
        {"HZ down panel", [](TxWindow &w) { w.tuneButtons[1][4]->click(); }, 0x01, "HZminus_1:\r\n"},
        {"A>B", [](TxWindow &w) { w.Command21->click(); }, -1, "A>B:"},
        {"Home VFO", [](TxWindow &w) { w.Command14->click(); }, 0x01, "VFO1:145.500.000\r\n"},
        {"1750 server", [](TxWindow &w) { w.Command17->click(); }, -1, "TONE1750:\r\n"},
        {"dual server", [](TxWindow &w) { w.Command19->click(); }, -1, "TONEDUAL:\r\n"},
        {"azimuth 7", [](TxWindow &w) { w.HScroll1->setValue(7); }, -1, "AZROTOR:007"},
        {"elevation 45", [](TxWindow &w) { w.HScroll2->setValue(45); }, -1, "ELROTOR:045"},
    };
    for (bool remotePanel : {false, true}) {
        for (const Control &c : controls) {
            SCOPED_TRACE(std::string(c.name) + (remotePanel ? " remote" : " local"));
            Root &r = remotePanel ? makeRoot() : rootWithCatOn();
            installFakeRemote();
            fakeRemote.up = remotePanel;
            if (remotePanel) {
                r.radio->setRemoteClientLink(true);
                r.remoteLink.ClientMode = true;
            }
            // Home VFO needs a frequency to go back to: the 145.500.000 in its token is the one
            // shown here before the window loads.
            showFrequency(r, 0, QStringLiteral("145.500.000"));
            TxWindow &w = window();
            w.Form_Load();
            clearLine();
            c.press(w);
            if (remotePanel) {
                EXPECT_EQ(fakeRemote.sent.value(0), QLatin1String(c.token));
                EXPECT_TRUE(link.writes().isEmpty());
            } else {
                EXPECT_TRUE(fakeRemote.sent.isEmpty());
                const QList<QByteArray> f = link.sim().frames();
                if (c.opcode < 0) {
                    EXPECT_TRUE(f.isEmpty());
                } else {
                    // One matching opcode is enough, as a control may send further frames around
                    // it. The cast matters because a char can be signed, which would turn opcodes
                    // from 0x80 up into negative numbers.
                    EXPECT_TRUE(std::any_of(f.begin(), f.end(),
                                            [&](const QByteArray &b) { return std::uint8_t(b.at(4)) == c.opcode; }))
                        << "no frame with opcode " << c.opcode;
                }
            }
            root.reset();
            unloadAllWindows();
            remote::setClientHooks({});
        }
    }
}

// The saved display text becomes a tuning frame with eight BCD digits in units of 10 Hz:
// 145.500.000 is 14 55 00 00, and 500.000, which has no MHz group, is padded to 00 05 00 00.
TEST_F(TxWindowTest, HomeVfoGoesThroughThePackerAndHomeChannelAlternatesWithOneButton)
{
    Root &r = rootWithCatOn();
    TxWindow &w = window();
    for (const auto &[text, frame] : {std::pair{"500.000", bytes({0x00, 0x05, 0x00, 0x00, 0x01})},
                                      std::pair{"145.500.000", bytes({0x14, 0x55, 0x00, 0x00, 0x01})}}) {
        SCOPED_TRACE(text);
        timer(r).SavedDisplay1 = QLatin1String(text);
        clearLine();
        w.Command14_Click();
        EXPECT_EQ(writes(), QList<QByteArray>{frame});
    }
    timer(r).SavedDisplay1 = QStringLiteral("not a frequency");
    clearLine();
    w.Command14_Click();
    EXPECT_TRUE(writes().isEmpty());

    w.mnuOneButton_Click();
    EXPECT_EQ(stored(QStringLiteral("HomeButton"), QStringLiteral("one")), "on");
    EXPECT_TRUE(shown(w.Frame1));
    EXPECT_FALSE(shown(w.Frame8));
    w.Command20_Click();
    EXPECT_EQ(w.Frame1->title(), "Home VFO");
    w.Command20_Click();
    EXPECT_EQ(w.Frame1->title(), "Home CH");
}

TEST_F(TxWindowTest, RotorBarsFollowMirroredPositionsWithoutSendingUntilTheUserMovesOne)
{
    Root &r = makeRoot();
    installFakeRemote();
    fakeRemote.up = true;
    TxWindow &w = window();

    // A bar moved by the program has to be kept apart from one moved by the user: were it sent, a
    // report from the station would go back to it as a rotor command.
    timer(r).setRotor(123, 45);  // the status mirror's report
    EXPECT_EQ(w.HScroll1->value(), 123);
    EXPECT_EQ(w.HScroll2->value(), 45);
    EXPECT_EQ(w.Label3->text(), "AZIMUTH: 123");
    EXPECT_EQ(w.Label7->text(), "ELEVATION: 45");
    EXPECT_TRUE(fakeRemote.sent.isEmpty());
    EXPECT_FALSE(timer(r).RotorScrollLocal);

    w.HScroll1->setValue(450);  // the user's move
    EXPECT_EQ(fakeRemote.sent, QStringList{"AZROTOR:450"});
    EXPECT_TRUE(timer(r).RotorScrollLocal);
    // A report that comes in while the user holds the bar is kept but not shown. rotorLetGo() then
    // moves the bar to 10 without a further report, and without a command.
    timer(r).setRotor(10, 10);
    EXPECT_EQ(w.HScroll1->value(), 450) << "the user's bar is not moved meanwhile";
    w.rotorLetGo();
    EXPECT_EQ(w.HScroll1->value(), 10);
    EXPECT_EQ(fakeRemote.sent.size(), 1);
}

TEST_F(TxWindowTest, TheClientsStatusMirrorMovesTheBarsUnlessTheUserMovesOne)
{
    Root &r = makeRoot();
    r.show();
    menus::openWindow(r, QStringLiteral("frmTCPIPClient"));
    remote::ClientWindow *client = remote::clientWindowIfLoaded();
    ASSERT_TRUE(client);
    // The client's window stays, its connection counts as up, and what it sends is recorded.
    remote::setClientHooks({{},
                            [] { return true; },
                            {},
                            [this](const QString &t) {
                                fakeRemote.sent << t;
                                return true;
                            }});
    TxWindow &w = window();
    remote::StatusMirror &mirror = client->client().mirror();

    mirror.feed("AZ:123\r\nEL:045\r\n");
    EXPECT_EQ(w.HScroll1->value(), 123);
    EXPECT_EQ(w.HScroll2->value(), 45);
    EXPECT_TRUE(fakeRemote.sent.isEmpty()) << "a mirrored position is not sent back";
    EXPECT_FALSE(timer(r).RotorScrollLocal);

    w.HScroll1->setValue(200);
    EXPECT_EQ(fakeRemote.sent, QStringList{"AZROTOR:200"});
    mirror.feed("AZ:010\r\n");
    EXPECT_EQ(w.HScroll1->value(), 200);
    EXPECT_EQ(timer(r).azimuth(), 200);
    w.rotorLetGo();
    mirror.feed("AZ:010\r\n");
    EXPECT_EQ(w.HScroll1->value(), 10);
    EXPECT_EQ(fakeRemote.sent.size(), 1);
}

TEST_F(TxWindowTest, HideDisplayHidesTheMainWindowKeepsRemoteCommandsAndRestoresIt)
{
    Root &r = makeRoot();
    r.show();
    bool up = true;
    remote::setClientHooks({[] { return false; },
                            [&] { return up; },
                            {},
                            [this](const QString &t) {
                                fakeRemote.sent << t;
                                return true;
                            }});
    TxWindow &w = window();
    // The starting point: with the display shown, no command is to go to the remote although the
    // connection is up. The same call has to turn true once the display is hidden.
    ASSERT_FALSE(remote::SendRemoteCommand());

    w.Check2->setChecked(true);
    w.setHideDisplay(true);
    EXPECT_FALSE(r.isVisible());
    EXPECT_TRUE(shown(w.Frame14));
    EXPECT_FALSE(shown(w.Frame4));
    EXPECT_TRUE(shown(w.Frame12));
    EXPECT_TRUE(w.mnuHideDisplay->isChecked());
    EXPECT_TRUE(remote::txWindowHidesDisplay());
    EXPECT_TRUE(remote::SendRemoteCommand()) << "the hidden display keeps the remote rule open";
    EXPECT_EQ(w.windowTitle(), kBase + QStringLiteral(" /timer: SERVER"));

    // The menu entry toggles, so this use brings back the main window and the normal frames, and
    // it clears the check box, which has to agree with the menu.
    w.mnuHideDisplay_Click();
    EXPECT_TRUE(r.isVisible());
    EXPECT_FALSE(shown(w.Frame14));
    EXPECT_TRUE(shown(w.Frame4));
    EXPECT_FALSE(w.Check2->isChecked());
    EXPECT_FALSE(remote::txWindowHidesDisplay());

    // Closing in hide-display mode shows the main window again.
    w.mnuHideDisplay_Click();
    ASSERT_FALSE(r.isVisible());
    // With the main window still hidden, closing this one would leave the user without a window to
    // work with.
    w.close();
    EXPECT_TRUE(r.isVisible());
    EXPECT_FALSE(remote::txWindowHidesDisplay());
}

TEST_F(TxWindowTest, ModeButtonsFollowTheRadiosModeAndCwNarrowLightsCwAndCwn)
{
    Root &r = rootWithCatOn();
    TxWindow &w = window();
    const auto lit = [](QPushButton *b) { return b->property("lit").toBool(); };
    w.modePanel[9]->click();  // CWN
    EXPECT_TRUE(lit(w.modePanel[9]));
    EXPECT_TRUE(lit(w.modeFrame[2])) << "the frame's CW";
    // The two button groups order the modes differently: FM is index 6 in the frame and index 3 in
    // the panel, and both have to light.
    w.modeFrame[6]->click();  // FM
    EXPECT_TRUE(lit(w.modeFrame[6]));
    EXPECT_TRUE(lit(w.modePanel[3]));
    EXPECT_FALSE(lit(w.modePanel[9]));
    (void)r;
}

}  // namespace
}  // namespace pelorin::test
