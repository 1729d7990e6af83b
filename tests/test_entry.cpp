// Direct frequency entry (ENTER buttons, keypad, keyboard box), the band home buttons and the step
// and home channel dialogs, against the simulated FT-847.
#include "tests/Fixture.h"

#include "mainwindow/Restart.h"
#include "modes/ModePart.h"
#include "settings/HomeChannelDialog.h"
#include "settings/StepDialog.h"
#include "settings/UtcDialog.h"
#include "tones/DecoderDialog.h"
#include "tones/EncoderDialog.h"
#include "tones/TonePart.h"
#include "transmit/TransmitPart.h"
#include "tuning/EntryPart.h"
#include "tuning/TuningPart.h"
#include "windows/InputGate.h"
#include "windows/WindowOpeners.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>

#include <cstring>
#include <functional>
#include <set>

// Qt's own way in for a key from the window system, the one its test library takes: the key comes to
// a window, which gives it to its focus widget.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow *window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                                    const QString &text, bool autorep, ushort count);

namespace pelorin::test {
namespace {

// Compared as a whole text in the tests where the CAT lamp is off, so a changed word, blank or
// exclamation mark in the dialog's text fails them.
const QString kConnectFirst = QStringLiteral("Please connect to the FT847 by pushing the CAT ON button first !");
// The message a band button shows when its band has no stored home channel. It is compared
// character for character, including the carriage returns and the trailing blank.
const QString kNoHomeChannel = QStringLiteral(
    "Attention: \r\nPlease first save QRG and MODE to the homesettings, \r\nbefore you try to use an entry! ");
// The two blank patterns differ by one trailing blank. The press of an ENTER button writes the
// long one. A finished click leaves the short one on VFO1, while VFO2 keeps the long one, so a
// test can tell from the display how far a click got.
const QString kBlankShort = QStringLiteral(".      .      ");
const QString kBlankLong = QStringLiteral(".      .       ");
// The button face that marks an open entry. The keypad, OK and the ENTER button of the VFO being
// entered take it; the other ENTER button must not have it.
const QColor kLightGrey(0xE0, 0xE0, 0xE0);

// Builds a five-byte CAT frame. The first four bytes hold eight decimal digits, two per byte, from
// the 100 MHz digit down to the 10 Hz digit, and the fifth is the opcode. 145.5 MHz is 14 55 00 00
// with opcode 01; 7.05 MHz needs leading zeros and becomes 00 70 50 00.
QByteArray frame(std::initializer_list<int> values) { return bytes(values); }

// The five one-byte writes of a frame on the byte path.
QList<QByteArray> byteWrites(const QByteArray &f)
{
    // Expected writes are compared as lists, so the byte path has to appear as five entries of one
    // byte in frame order; a single five-byte entry would not match.
    QList<QByteArray> out;
    for (char c : f)
        out.push_back(QByteArray(1, c));
    return out;
}

// Reads the colour from the palette, not from drawn pixels, so the check works on a window that
// was never shown.
QColor face(QPushButton *b) { return b->palette().color(QPalette::Button); }

// Common base of the tests here. A test first makes a root, with catOn for an open link or
// makeRoot for a closed port, then works the entry through its buttons and handlers, and finally
// compares the recorded writes, the displays and the texts passed to the fake remote station.
class EntryFixture : public RootFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first. The fake remote is put in before a test makes its root, so
        // commands meant for a remote station end up in fakeRemote.sent, where the tests read
        // them.
        RootFixture::SetUp();
        installFakeRemote();
    }

    // Goes through root on each call, so it follows the root the fixture holds at that moment. It
    // dereferences root at once, so a test has to call catOn or makeRoot before it.
    EntryPart &entry() { return *root->entry; }

    // The CAT link on, optionally in satellite mode, with the records cleared.
    Root &catOn(bool sat = false)
    {
        // The order matters: satellite mode is switched on and the poll stopped before the records
        // are cleared. The frames that connecting and the mode change cause are thereby gone, and
        // writes() later holds what the test itself set off. Tests that look at the poll must
        // start its timer again.
        Root &r = rootWithCatOn();
        if (sat)
            r.satelliteButton_Click();
        // Where the radio is, as the poll would have read it.
        showFrequency(r, 0, QStringLiteral("145.500.000"));
        showFrequency(r, 1, QStringLiteral("433.500.000"));
        // The timer is stopped so that no tick can add frames or overwrite a display in the middle
        // of a test. An entry must stop the poll itself, which is why several tests start it again
        // before they open one.
        pollTimerOf(r).stop();
        link.sim().clearLog();
        link.clearRecords();
        return r;
    }

    // Keys of the keypad: digits, and "." for the point key.
    void keypad(const char *keys)
    {
        // The digit keys pass their own value, so '7' becomes 7, and the point key has index 10.
        // Other characters must not be given: '-' would come out as -3, which is no key.
        for (const char *k = keys; *k; ++k)
            entry().num_Click(*k == '.' ? 10 : *k - '0');
    }

    // Types into the entry box as the keyboard does: a press that edits the box and a release that
    // runs the key handler, for each character; then Enter when asked.
    void typeInBox(const QString &text, bool enter = true)
    {
        // The events go straight to the box and are handled before sendEvent returns, so neither
        // focus nor a shown window is needed. With enter set to false the text stays uncommitted,
        // which lets a test look at the open entry first.
        QLineEdit *box = entry().txtdisplay1;
        for (QChar c : text) {
            // The line edit inserts the text the event carries and needs no matching key code, so
            // one loop can type digits, points, signs, blanks and letters alike.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &release);
        }
        if (enter)
            key(Qt::Key_Return);
    }
    void key(int k)
    {
        // For keys without text, such as Return, Escape and the arrows. Both halves are sent
        // because the entry's handler runs on the release, and a lone press would leave the entry
        // as it was.
        QLineEdit *box = entry().txtdisplay1;
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
        QApplication::sendEvent(box, &release);
    }

    // ENTER VFO1 on a fresh entry: an entry still open from before is cancelled first (a click on
    // the button of an open entry takes it back).
    void freshEntry()
    {
        entry().cancelEntry();
        entry().entervfo1_Click();
    }

    // Checks the parts of the entry's state that have to change together: the armed flag, the
    // keypad, the box, the poll and the VFO marks. The poll is the inverse of the rest. With false
    // it therefore also demands a running poll, so it does not suit a test that stopped the timer
    // and then opened nothing.
    void expectEntryOpen(bool open)
    {
        EXPECT_EQ(entry().EntryArmed, open);
        EXPECT_EQ(entry().KeypadOn, open);
        // isHidden reports what was set on the box itself. isVisible would be false throughout
        // while the main window is not shown, and would tell an open entry from a closed one only
        // in a shown window.
        EXPECT_EQ(!entry().txtdisplay1->isHidden(), open);
        EXPECT_EQ(root->pollTimer->isActive(), !open);
        EXPECT_EQ(entry().Vfo1EntryActive || entry().Vfo2EntryActive, open);
    }

    // The key is a band name such as "40m", and the value is a frequency followed by a mode, such
    // as "7.050.000 LSB". The value goes into the settings exactly as given, so malformed ones can
    // be planted too.
    void storeHome(const QString &key, const QString &value) { store(QStringLiteral("HomeChannel1"), key, value); }
};

// ---- ENTER buttons ----------------------------------------------------------------------------------

using EntryStart = EntryFixture;

// Runs a full click in both modes, because ENTER VFO1 must work with and without satellite mode.
// Opening an entry changes displays, flags, colours and the spoken text but writes nothing to the
// radio.
TEST_F(EntryStart, EnterVfo1OpensTheEntryOnTheMainOrSatelliteReceiveVfo)
{
    for (const bool sat : {false, true}) {
        SCOPED_TRACE(sat ? "satellite mode" : "normal");
        Root &r = catOn(sat);
        r.activity->setOn(Activity::Voice, true);  // voice on
        spoken.clear();
        // catOn left the poll stopped and the picture may be hidden already. Both are switched to
        // the opposite of what is expected, so that the checks below prove the click changed them.
        pollTimerOf(r).start();
        r.MEMPIC1->show();

        entry().entervfo1->click();  // press, release, click

        EXPECT_EQ(r.DISPLAY1->text(), kBlankShort);
        // Position 1 means nothing is typed yet: the next key replaces the blank pattern and is
        // not appended to it.
        EXPECT_EQ(entry().KeypadPos, 1);
        EXPECT_EQ(entry().KeypadToVfo1, 1);
        EXPECT_EQ(entry().KeypadToVfo2, 0);
        EXPECT_TRUE(r.entry->Vfo1EntryActive);
        EXPECT_FALSE(r.entry->Vfo2EntryActive);
        expectEntryOpen(true);
        EXPECT_EQ(entry().txtdisplay1->property("Tag").toString(), "vfo1");
        EXPECT_EQ(face(entry().entervfo1), kLightGrey);
        EXPECT_NE(face(entry().entervfo2), kLightGrey);
        EXPECT_EQ(face(entry().numOK), kLightGrey);
        for (QPushButton *b : entry().num)
            EXPECT_EQ(face(b), kLightGrey);
        EXPECT_FALSE(r.VFOpic->isHidden());
        EXPECT_TRUE(r.MEMPIC1->isHidden());
        EXPECT_EQ(spoken,
                  QStringList{"Please Enter a frequency for V F O 1, using the mouse or the keyboard number pad"});
        EXPECT_TRUE(writes().isEmpty());
        EXPECT_TRUE(messages.empty());
    }
}

// VFO2 can be entered by hand in satellite mode alone. Outside it the click is ignored without a
// message, and the display keeps its frequency. In satellite mode the entry opens on the second
// display and leaves the first one untouched.
TEST_F(EntryStart, EnterVfo2OpensTheEntryOnlyInSatelliteMode)
{
    Root &r = catOn(false);
    entry().entervfo2->click();
    EXPECT_FALSE(entry().EntryArmed);
    EXPECT_FALSE(r.entry->Vfo2EntryActive);
    EXPECT_EQ(r.DISPLAY2->text(), "433.500.000");
    EXPECT_TRUE(messages.empty());

    r.satelliteButton_Click();  // SAT ON
    pollTimerOf(r).start();
    entry().entervfo2->click();
    EXPECT_EQ(r.DISPLAY2->text(), kBlankLong);
    EXPECT_EQ(r.DISPLAY1->text(), "145.500.000");
    EXPECT_EQ(entry().KeypadToVfo1, 0);
    EXPECT_EQ(entry().KeypadToVfo2, 1);
    EXPECT_TRUE(r.entry->Vfo2EntryActive);
    EXPECT_FALSE(r.entry->Vfo1EntryActive);
    expectEntryOpen(true);
    EXPECT_EQ(entry().txtdisplay1->property("Tag").toString(), "vfo2");
    EXPECT_EQ(face(entry().entervfo2), kLightGrey);
    EXPECT_NE(face(entry().entervfo1), kLightGrey);

    // A press alone stops the poll and blanks the display with the long pattern.
    entry().cancelEntry();
    // Cancelling must have restarted the poll. This is an assertion because the last check, that a
    // press alone stops the timer, would otherwise pass on a timer that was already stopped.
    ASSERT_TRUE(r.pollTimer->isActive());
    entry().entervfo1_MouseDown();
    EXPECT_EQ(r.DISPLAY1->text(), kBlankLong);
    EXPECT_FALSE(r.pollTimer->isActive());
}

// Two reasons for not opening an entry, told apart by what the user hears. Without CAT both
// buttons explain themselves with a message; while crossband runs they stay silent. In both cases
// display, flags and colours remain as they were.
TEST_F(EntryStart, WithoutCatOrWhileCrossbandRunsNothingOpens)
{
    struct Case {
        const char *name;
        bool catLamp, crossOn;
        // True when the refusal comes with a message. Both ENTER buttons are clicked, so it stands
        // for two messages, one per button, and not for VFO1 alone.
        bool vfo1Message;
    };
    const Case cases[] = {{"CAT lamp off", false, false, true}, {"crossband", true, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Satellite mode is on in both cases, so that ENTER VFO2 cannot be turned down merely for
        // the missing satellite mode, which would hide the reason under test.
        Root &r = catOn(true);
        messages.clear();
        r.CatOn = c.catLamp ? 1 : 0;
        r.CrossOn = c.crossOn ? 1 : 0;
        pollTimerOf(r).start();
        for (QPushButton *b : {entry().entervfo1, entry().entervfo2})
            b->click();
        EXPECT_EQ(r.DISPLAY1->text(), "145.500.000");
        EXPECT_FALSE(entry().EntryArmed);
        EXPECT_FALSE(r.entry->Vfo1EntryActive || r.entry->Vfo2EntryActive);
        EXPECT_NE(face(entry().numOK), kLightGrey);
        EXPECT_TRUE(entry().txtdisplay1->isHidden());
        ASSERT_EQ(messages.size(), c.vfo1Message ? 2u : 0u);
        for (const MessageRecord &m : messages) {
            EXPECT_EQ(m.text, kConnectFirst);
            EXPECT_EQ(m.icon, MsgIcon::Information);
        }
        EXPECT_TRUE(writes().isEmpty());
    }
}

// With the CAT lamp on and no open port, ENTER VFO1 gets only half way: the mark, the button's
// colour and the stopped poll are there, but the keypad is not armed and the box stays hidden.
// These parts disagree on purpose, so they are checked one by one and expectEntryOpen is not used.
TEST_F(EntryStart, OnAClosedPortTheEntryIsMarkedButTakesNoKeys)
{
    Root &r = makeRoot();
    r.CatOn = 1;  // the CAT lamp of a remote-client link
    pollTimerOf(r).start();
    entry().entervfo1_Click();
    EXPECT_TRUE(r.entry->Vfo1EntryActive);
    EXPECT_EQ(face(entry().entervfo1), kLightGrey);
    EXPECT_FALSE(r.pollTimer->isActive());
    EXPECT_FALSE(entry().EntryArmed);
    EXPECT_TRUE(entry().txtdisplay1->isHidden());
    EXPECT_EQ(r.DISPLAY1->text(), "145.500.000");
    entry().num_Click(1);
    EXPECT_EQ(r.DISPLAY1->text(), "145.500.000");
}

// ---- Keypad --------------------------------------------------------------------------------------------

using Keypad = EntryFixture;

// Follows an entry from the keys to the radio. Nothing is written while the user types; OK sends
// one frame, the simulated radio decodes it to the expected frequency, and the entry closes. The
// frame and the decoded frequency are checked separately, so a wrong digit layout cannot pass by
// agreeing with itself.
TEST_F(Keypad, OkSendsTheTypedFrequencyAndEndsTheEntry)
{
    struct Case {
        const char *keys, *shown;
        QByteArray frame;
        qint64 hz;
    };
    // The underscore is the cursor mark behind the typed text. It is absent once the text has ten
    // characters, as in "145.500.00". "1455" has no point, so its first digit counts as hundreds
    // of MHz and it gives the same frame as "145.5".
    const Case cases[] = {
        {"145.5", "145.5_", frame({0x14, 0x55, 0x00, 0x00, 0x01}), 145'500'000},
        {"1455", "1455_", frame({0x14, 0x55, 0x00, 0x00, 0x01}), 145'500'000},
        {"7.05", "7.05_", frame({0x00, 0x70, 0x50, 0x00, 0x01}), 7'050'000},
        {"14.074", "14.074_", frame({0x01, 0x40, 0x74, 0x00, 0x01}), 14'074'000},
        {"145.500.00", "145.500.00", frame({0x14, 0x55, 0x00, 0x00, 0x01}), 145'500'000},
        {".5", ".5_", frame({0x00, 0x05, 0x00, 0x00, 0x01}), 500'000},
    };
    // BinaryCat selects how a frame leaves: as one write of five bytes, or as five writes of one
    // byte. The bytes and their order have to be the same both ways.
    for (const bool binary : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.keys << (binary ? " byte path" : ""));
            Root &r = catOn();
            ROOT().radio->BinaryCat = binary;
            entry().entervfo1_Click();
            keypad(c.keys);
            EXPECT_EQ(r.DISPLAY1->text(), QString::fromLatin1(c.shown));
            EXPECT_TRUE(writes().isEmpty());

            entry().numOK->click();

            EXPECT_EQ(writes(), binary ? byteWrites(c.frame) : QList<QByteArray>{c.frame});
            EXPECT_EQ(link.sim().frequency(), c.hz);
            expectEntryOpen(false);
            EXPECT_FALSE(r.DISPLAY1->text().contains('_'));
            for (QPushButton *b : {entry().entervfo1, entry().entervfo2, entry().numOK, entry().num[4]})
                EXPECT_NE(face(b), kLightGrey);
            EXPECT_TRUE(messages.empty());
        }
    }
}

// Pins down how a key changes text that is already there. The text holds at most ten characters,
// so a full one is edited at its last place and does not grow, and the cursor mark takes the place
// of a missing last character.
TEST_F(Keypad, KeysEditTheEndOfTheDisplayText)
{
    struct Case {
        const char *before, *key, *after;
    };
    const Case cases[] = {
        {"145.500.00", "7", "145.500.07"},  // a full text: a digit replaces the last character
        {"145.500.00", ".", "145.500.0_"},  // and the point removes it
        {"145.500.0", ".", "145.500.0_"},   // nine characters: the point changes nothing
        {"145", ".", "145._"},
        {"1", "4", "14_"},
        {"", ".", "._"},  // the point first: a point and the cursor mark
    };
    Root &r = catOn();
    r.activity->setOn(Activity::Voice, true);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " + " << c.key);
        // The round before leaves its entry open, and ENTER on an open entry would cancel it, so
        // the entry is cancelled first and then opened again.
        freshEntry();
        keypad(c.before);
        // The keys typed to reach the starting text were spoken too. Clearing here leaves just the
        // word for the key under test, which is "dot" for the point and the digit itself
        // otherwise.
        spoken.clear();
        keypad(c.key);
        EXPECT_EQ(r.DISPLAY1->text(), QString::fromLatin1(c.after));
        // The position is one behind the shown text, with the cursor mark counted: "14_" has three
        // characters and gives 4, and a full "145.500.07" gives 11.
        EXPECT_EQ(entry().KeypadPos, int(qstrlen(c.after)) + 1);
        EXPECT_EQ(spoken, QStringList{*c.key == '.' ? QStringLiteral("dot") : QString::fromLatin1(c.key)});
    }
}

// In satellite mode the opcode says which VFO a frame is for: 0x11 for VFO1 and 0x21 for VFO2,
// where normal mode uses 0x01. The typed text must show on the display of the VFO being entered
// and not on the other.
TEST_F(Keypad, InSatelliteModeTheKeysGoToTheEntryVfo)
{
    struct Case {
        bool vfo2;
        const char *keys;
        QByteArray frame;
    };
    const Case cases[] = {
        {true, "435.5", frame({0x43, 0x55, 0x00, 0x00, 0x21})},
        {false, "145.9", frame({0x14, 0x59, 0x00, 0x00, 0x11})},
    };
    for (const bool binary : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.keys << (binary ? " byte path" : ""));
            Root &r = catOn(true);
            ROOT().radio->BinaryCat = binary;
            c.vfo2 ? entry().entervfo2_Click() : entry().entervfo1_Click();
            keypad(c.keys);
            QLabel *target = c.vfo2 ? r.DISPLAY2 : r.DISPLAY1;
            QLabel *other = c.vfo2 ? r.DISPLAY1 : r.DISPLAY2;
            EXPECT_EQ(target->text(), QString::fromLatin1(c.keys) + '_');
            EXPECT_NE(other->text(), QString::fromLatin1(c.keys) + '_');

            entry().numOK_Click();
            EXPECT_EQ(writes(), binary ? byteWrites(c.frame) : QList<QByteArray>{c.frame});
            expectEntryOpen(false);
        }
    }
}

// OK is harmless in three states: no entry, an entry without keys, and an entry that holds just a
// point. The last two leave the entry open without a message, so the user can go on typing where
// he was.
TEST_F(Keypad, OkWithoutAnOpenEntryOrATypedDigitDoesNothing)
{
    Root &r = catOn();
    entry().numOK_Click();  // no entry
    EXPECT_TRUE(writes().isEmpty());

    entry().entervfo1_Click();
    entry().numOK_Click();  // nothing typed
    keypad(".");
    entry().numOK_Click();  // no digit
    EXPECT_TRUE(writes().isEmpty());
    expectEntryOpen(true);
    EXPECT_TRUE(messages.empty());

    // Keys while crossband runs, or after the commit, change nothing.
    r.CrossOn = 1;
    // The key pressed while crossband runs is dropped and not kept for later. The text is still
    // "._" afterwards, so the second 7 makes ".7" and not ".77".
    keypad("7");
    r.CrossOn = 0;
    EXPECT_EQ(r.DISPLAY1->text(), "._");
    keypad("7");
    entry().numOK_Click();
    EXPECT_EQ(writes(), QList<QByteArray>{frame({0x00, 0x07, 0x00, 0x00, 0x01})});  // 700 kHz
    link.clearRecords();
    // The commit disarmed the keypad, so these digits must neither reach the display nor give the
    // next OK something to send.
    keypad("12");
    entry().numOK_Click();
    EXPECT_EQ(r.DISPLAY1->text(), "700.000") << "the display shows the frequency sent, as a display writes it";
    EXPECT_TRUE(writes().isEmpty());
}

// A refused text does not end the entry. The display gets the radio's frequency back and the key
// position returns to 1, so the next key begins a new text. "1..5" and "..5" have an empty group,
// "1.2.3" has one kHz digit where three are needed, and "1455.5" has four digits before its point.
TEST_F(Keypad, AMalformedTextIsRefusedAndTheEntryStaysOpen)
{
    Root &r = catOn();
    for (const char *keys : {"1..5", "1.2.3", "1455.5", "..5"}) {
        SCOPED_TRACE(keys);
        freshEntry();
        keypad(keys);
        entry().numOK_Click();
        EXPECT_TRUE(writes().isEmpty());
        expectEntryOpen(true);
        EXPECT_EQ(r.DISPLAY1->text(), "145.500.000") << "the display keeps the radio's frequency, not the refused text";
        EXPECT_EQ(entry().KeypadPos, 1) << "the next key starts afresh";
    }
    // ENTER again takes the entry back, a third click starts afresh, and a good text then goes out.
    entry().entervfo1_Click();
    expectEntryOpen(false);
    entry().entervfo1_Click();
    EXPECT_EQ(entry().KeypadPos, 1);
    keypad("28.5");
    entry().numOK_Click();
    EXPECT_EQ(writes(), QList<QByteArray>{frame({0x02, 0x85, 0x00, 0x00, 0x01})});
    expectEntryOpen(false);
}

// The CAT state is looked at again when OK is pressed, not just when the entry opens. If the lamp
// went off in between, the message is shown, nothing is written, and the entry stays open.
TEST_F(Keypad, OkWithTheCatLampOffOnlySaysSo)
{
    Root &r = catOn();
    entry().entervfo1_Click();
    keypad("145");
    r.CatOn = 0;
    entry().numOK_Click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kConnectFirst);
    EXPECT_TRUE(writes().isEmpty());
    expectEntryOpen(true);
}

TEST_F(Keypad, EveryEntryGivesItsButtonsTheSameTwoPalettes)
{
    // A palette made afresh at each open and close is a new one to the style, which keeps what it
    // drew with each: the heap grew with every entry. The buttons get one of two kept palettes.
    catOn();
    // One set of palette keys for each of three buttons: a digit key, OK and ENTER VFO1. Ten
    // rounds of opening and closing with freshly built palettes would collect far more than two
    // keys per set.
    std::set<qint64> seen[3];
    for (int i = 0; i < 10; ++i) {
        entry().entervfo1_Click();
        EXPECT_EQ(face(entry().num[5]), kLightGrey);
        entry().cancelEntry();
        EXPECT_NE(face(entry().num[5]), kLightGrey);
        entry().entervfo1_Click();
        keypad("7.05");
        entry().numOK_Click();
        // Sampled here after a commit, when the buttons have their normal face, and once more
        // below with the entry open. Together that covers the two palettes a button may have.
        for (size_t b = 0; b < 3; ++b)
            seen[b].insert((b == 0   ? entry().num[5]
                            : b == 1 ? entry().numOK
                                     : entry().entervfo1)
                               ->palette()
                               .cacheKey());
        entry().entervfo1_Click();
        for (size_t b = 0; b < 3; ++b)
            seen[b].insert((b == 0   ? entry().num[5]
                            : b == 1 ? entry().numOK
                                     : entry().entervfo1)
                               ->palette()
                               .cacheKey());
        entry().cancelEntry();
    }
    // The cache key identifies the palette data and not its colours: two palettes built separately
    // with equal colours have different keys. At most two keys after ten rounds therefore means
    // that the same two palettes were handed out again.
    for (size_t b = 0; b < 3; ++b)
        EXPECT_LE(seen[b].size(), 2u) << b << " " << testing::PrintToString(seen[b]);
}

// ---- Keyboard entry box -----------------------------------------------------------------------------

using KeyboardEntry = EntryFixture;

// The box takes the separators people type. Comma, dash, slash, plus and colon become points when
// Enter is pressed, so "14/074+500" is read as 14.074.500 and sent as 01 40 74 50.
TEST_F(KeyboardEntry, EnterCommitsTheTypedFrequency)
{
    struct Case {
        const char *typed, *cleaned;
        QByteArray frame;
        const char *shown;  // the display once committed: the frequency sent, as a display writes it
    };
    const Case cases[] = {
        {"145,5", "145.5", frame({0x14, 0x55, 0x00, 0x00, 0x01}), "145.500.000"},
        {"7,05", "7.05", frame({0x00, 0x70, 0x50, 0x00, 0x01}), "7.050.000"},
        {"145-500-000", "145.500.000", frame({0x14, 0x55, 0x00, 0x00, 0x01}), "145.500.000"},
        {"14/074+500", "14.074.500", frame({0x01, 0x40, 0x74, 0x50, 0x01}), "14.074.500"},
        {"50:1", "50.1", frame({0x05, 0x01, 0x00, 0x00, 0x01}), "50.100.000"},
        {"432.100.000", "432.100.000", frame({0x43, 0x21, 0x00, 0x00, 0x01}), "432.100.000"},
        {"144.300", "144.300", frame({0x14, 0x43, 0x00, 0x00, 0x01}), "144.300.000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        Root &r = catOn();
        fakeRemote.up = true;
        fakeRemote.sent.clear();
        entry().entervfo1->click();
        // Typed without Enter, so that the state before the commit can be checked: the display
        // shows the text as typed, separators included, and nothing has been sent. The cleaning is
        // part of the commit.
        typeInBox(QString::fromLatin1(c.typed), false);
        EXPECT_EQ(r.DISPLAY1->text(), QString::fromLatin1(c.typed));  // the display mirrors the box
        EXPECT_TRUE(writes().isEmpty());

        key(Qt::Key_Return);

        EXPECT_EQ(writes(), QList<QByteArray>{c.frame});
        // After a commit the box keeps the cleaned text although it is hidden; a cancelled entry
        // empties it instead.
        EXPECT_EQ(entry().txtdisplay1->text(), QString::fromLatin1(c.cleaned));
        EXPECT_EQ(r.DISPLAY1->text(), QString::fromLatin1(c.shown));
        // The station operated remotely gets the frequency in the protocol's dotted form.
        EXPECT_EQ(fakeRemote.sent, QStringList{"VFO1:" + QString::fromLatin1(c.shown) + "\r\n"});
        expectEntryOpen(false);
        EXPECT_NE(face(entry().numOK), kLightGrey);
    }
}

// All of these are typed into one and the same open entry, which proves that a refusal leaves it
// usable. Neither the radio nor the remote station gets a refused text. "0" and "000.000" are well
// formed, but they lie below the radio's range.
TEST_F(KeyboardEntry, TextsThatAreNoFrequencyAreRefused)
{
    Root &r = catOn();
    fakeRemote.up = true;
    entry().entervfo1_Click();
    for (const char *typed :
         {"", "145 500", "abc", "14a.5", "145..5", "1455.5", "1.2.3.4", "145.", "1234567890", "0", "000.000"}) {
        SCOPED_TRACE(typed);
        // A refusal keeps the text in the box, so the next one has to start from an emptied box or
        // it would be appended to the old text.
        entry().txtdisplay1->clear();
        typeInBox(QString::fromLatin1(typed));
        EXPECT_TRUE(writes().isEmpty());
        EXPECT_TRUE(fakeRemote.sent.isEmpty());
        expectEntryOpen(true);
        EXPECT_EQ(r.DISPLAY1->text(), "145.500.000") << "the display keeps the radio's frequency, not the refused text";
        EXPECT_EQ(entry().txtdisplay1->text(), QString::fromLatin1(typed)) << "the box keeps the text to mend";
    }
    // Other keys only mirror the box; a corrected text then commits.
    key(Qt::Key_Left);
    expectEntryOpen(true);
    entry().txtdisplay1->clear();
    typeInBox(QStringLiteral("3.7"));
    EXPECT_EQ(writes(), QList<QByteArray>{frame({0x00, 0x37, 0x00, 0x00, 0x01})});
    expectEntryOpen(false);
}

// The opcode is chosen at the commit, not when the entry opens. An entry begun in normal mode with
// satellite mode switched on while typing must go out with 0x11; 0x01 would be the choice of the
// mode at the start.
TEST_F(KeyboardEntry, TheOpcodeFollowsTheVfoAndTheSatelliteModeAtEnter)
{
    struct Case {
        const char *name;
        bool satAtEnter, satAtCommit, vfo2;
        int op;
    };
    const Case cases[] = {
        {"VFO1", false, false, false, 0x01},
        {"VFO1 in satellite mode", true, true, false, 0x11},
        {"satellite mode switched on while typing", false, true, false, 0x11},
        {"VFO2", true, true, true, 0x21},
    };
    for (const bool binary : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (binary ? " byte path" : ""));
            Root &r = catOn(c.satAtEnter);
            ROOT().radio->BinaryCat = binary;
            fakeRemote.up = true;
            fakeRemote.sent.clear();
            c.vfo2 ? entry().entervfo2_Click() : entry().entervfo1_Click();
            if (c.satAtCommit != c.satAtEnter)
                r.satelliteButton_Click();
            // The satellite button writes frames of its own, which are dropped here so that the
            // typed frequency's frame stands alone. The texts to the remote station are kept,
            // because the order of SATON before the frequency is checked below.
            link.clearRecords();
            typeInBox(QStringLiteral("145.95"));
            const QByteArray f = frame({0x14, 0x59, 0x50, 0x00, c.op});
            EXPECT_EQ(writes(), binary ? byteWrites(f) : QList<QByteArray>{f});
            // Satellite mode switched on at this panel is passed on to the remote station as well.
            QStringList toRemote;
            if (c.satAtCommit != c.satAtEnter)
                toRemote << QStringLiteral("SATON:\r\n");
            toRemote << (c.vfo2 ? "VFO2:" : "VFO1:") + QStringLiteral("145.950.000\r\n");
            EXPECT_EQ(fakeRemote.sent, toRemote);
            EXPECT_EQ((c.vfo2 ? r.DISPLAY2 : r.DISPLAY1)->text(), "145.950.000");
            expectEntryOpen(false);
        }
    }
}

// ---- What a typed frequency tunes --------------------------------------------------------------------

using TypedFrequency = EntryFixture;

// "144.300" could also be read as kHz and Hz, the way a display writes 144.3 kHz. A typed text
// with one point is MHz, by keypad and by keyboard alike. The display then shows the full form,
// 144.300.000, which has one reading only.
TEST_F(TypedFrequency, KkkHhhIsMegahertzFromTheKeypadAndTheKeyboard)
{
    struct Case {
        const char *typed;
        QByteArray frame;
        qint64 hz;
        const char *shown;
    };
    const Case cases[] = {
        {"144.300", frame({0x14, 0x43, 0x00, 0x00, 0x01}), 144'300'000, "144.300.000"},
        {"145.500", frame({0x14, 0x55, 0x00, 0x00, 0x01}), 145'500'000, "145.500.000"},
        {"433.500", frame({0x43, 0x35, 0x00, 0x00, 0x01}), 433'500'000, "433.500.000"},
        {"100.000", frame({0x10, 0x00, 0x00, 0x00, 0x01}), 100'000'000, "100.000.000"},
    };
    for (const bool keyboard : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.typed << (keyboard ? " keyboard" : " keypad"));
            Root &r = catOn();
            entry().entervfo1_Click();
            if (keyboard) {
                typeInBox(QString::fromLatin1(c.typed));
            } else {
                keypad(c.typed);
                entry().numOK_Click();
            }
            EXPECT_EQ(writes(), QList<QByteArray>{c.frame});
            EXPECT_EQ(link.sim().frequency(), c.hz);
            EXPECT_EQ(r.DISPLAY1->text(), QString::fromLatin1(c.shown));
            // The next poll reads the same back.
            pollTimerOf(r).stop();
            // Runs a single poll by hand with the timer stopped. The display must not change,
            // because what the commit wrote there and what the radio reports have to be the same
            // text.
            r.radio->poll();
            EXPECT_EQ(r.DISPLAY1->text(), QString::fromLatin1(c.shown));
        }
    }
}

TEST_F(TypedFrequency, AStepRightAfterTheCommitMovesTheFrequencySent)
{
    // Before the next poll a step reads the display: it must read the frequency the radio got.
    Root &r = catOn();
    entry().entervfo1_Click();
    typeInBox(QStringLiteral("144.300"));
    link.clearRecords();
    // The step adds 10 Hz, the smallest amount a frame can hold, so just the last digit changes:
    // 14 43 00 00 becomes 14 43 00 01. Had the display kept the typed "144.300", the step would
    // have started from an ambiguous text.
    r.tuning->HZVFO1up_Click(0);
    EXPECT_EQ(writes(), QList<QByteArray>{frame({0x14, 0x43, 0x00, 0x01, 0x01})});
    EXPECT_EQ(link.sim().frequency(), 144'300'010);
}

// The accepted range is 0.1 to 512 MHz with both ends included. "0.099.99" and "512.000.01" lie 10
// Hz outside the ends, which is the nearest a frame can express, so a limit that is off by one
// step is noticed.
TEST_F(TypedFrequency, OutsideTheRadiosRangeIsRefusedLikeAMalformedText)
{
    // Digits alone have refusals of their own (below); these have a point.
    const char *const typed[] = {"0.05", ".05", "0.099.99", "512.000.01", "600.5"};
    for (const bool keyboard : {false, true}) {
        Root &r = catOn();
        fakeRemote.up = true;
        fakeRemote.sent.clear();
        for (const char *t : typed) {
            SCOPED_TRACE(testing::Message() << t << (keyboard ? " keyboard" : " keypad"));
            entry().cancelEntry();
            entry().entervfo1_Click();
            if (keyboard) {
                typeInBox(QString::fromLatin1(t));
            } else {
                keypad(t);
                entry().numOK_Click();
            }
            EXPECT_TRUE(writes().isEmpty());
            EXPECT_TRUE(fakeRemote.sent.isEmpty());
            expectEntryOpen(true);
            EXPECT_FALSE(entry().txtdisplay1->styleSheet().isEmpty()) << "the box is marked";
            EXPECT_EQ(r.statusBar()->currentMessage(), "Typed frequency outside 0.1 to 512 MHz");
            // Removed so that the next round has to set the message itself; a text left over from
            // this round would satisfy the check.
            r.statusBar()->clearMessage();
        }
        // The edges themselves are in range.
        for (const char *t : {".1", "512"}) {
            SCOPED_TRACE(t);
            entry().cancelEntry();
            entry().entervfo1_Click();
            keypad(t);
            entry().numOK_Click();
            expectEntryOpen(false);
        }
        // The refused texts wrote nothing, so the list holds exactly the two edges in the order
        // typed: ".1" as 00 01 00 00 and "512" as 51 20 00 00.
        EXPECT_EQ(writes(),
                  (QList<QByteArray>{frame({0x00, 0x01, 0x00, 0x00, 0x01}), frame({0x51, 0x20, 0x00, 0x00, 0x01})}));
        EXPECT_EQ(r.DISPLAY1->text(), "512.000.000");
    }
}

// The full table of readings. With one point, up to six digits behind it are taken as the rest of
// the frequency; with two points, the middle group must have three digits. A refused text has to
// name its own fault, so the user knows what to change.
TEST_F(TypedFrequency, EachTextIsTunedAsItReadsOrRefusedForItsTrueReason)
{
    const QString form = QStringLiteral(": type it as 145.500.000, 145.2875 or 7.05");
    struct Case {
        const char *typed;
        QByteArray frame;  // empty: refused
        const char *why;   // the refusal: "Typed frequency <why>: type it as ...", or the range's own text
    };
    // Accepted rows have no reason and refused rows have no frame. An empty reason stands for the
    // range message, which is worded differently. Leading zeros do not count as MHz digits:
    // "0145.5" is accepted, and "0000.000" is refused for its range and not for its four digits.
    // In "145.123456" the last digit is 1 Hz, which the frame cannot hold, so it ends in 45.
    const Case cases[] = {
        // One point: the MHz before it, the rest of the frequency behind it (12.5 kHz channels).
        {"145.2875", frame({0x14, 0x52, 0x87, 0x50, 0x01}), nullptr},
        {"438.6125", frame({0x43, 0x86, 0x12, 0x50, 0x01}), nullptr},
        {"145.2870", frame({0x14, 0x52, 0x87, 0x00, 0x01}), nullptr},
        {"145.5000", frame({0x14, 0x55, 0x00, 0x00, 0x01}), nullptr},
        {"145.123456", frame({0x14, 0x51, 0x23, 0x45, 0x01}), nullptr},
        {"0145.5", frame({0x14, 0x55, 0x00, 0x00, 0x01}), nullptr},
        {"00007.05", frame({0x00, 0x70, 0x50, 0x00, 0x01}), nullptr},
        {"7.05", frame({0x00, 0x70, 0x50, 0x00, 0x01}), nullptr},
        {".5", frame({0x00, 0x05, 0x00, 0x00, 0x01}), nullptr},
        // Two points: a kHz group of three between them.
        {"145.287.500", frame({0x14, 0x52, 0x87, 0x50, 0x01}), nullptr},
        {"145.287.5", frame({0x14, 0x52, 0x87, 0x50, 0x01}), nullptr},
        {"1455", frame({0x14, 0x55, 0x00, 0x00, 0x01}), nullptr},
        // Refused, each for what is wrong with it.
        {"-145", {}, "has a sign"},
        {"-7.05", {}, "has a sign"},
        {"+145.5", {}, "has a sign"},
        {"145 500", {}, "holds more than digits and points"},
        {"14a.5", {}, "holds more than digits and points"},
        {"", {}, "has no digits"},
        {"..", {}, "has no digits"},
        {"1.2.3.4", {}, "has more than two points"},
        {"145.", {}, "has a point with no digit behind it"},
        {"1..5", {}, "has a point with no digit behind it"},
        {"1455.5", {}, "has more than 3 MHz digits before the point"},
        {"145.2.5", {}, "needs 3 kHz digits between its two points"},
        {"14.287.5000", {}, "has more than 3 Hz digits behind the second point"},
        {"145.2875001", {}, "has more than 6 digits behind the point"},
        {"600.5", {}, ""},
        {"0.05", {}, ""},
        {"0000.000", {}, ""},
    };
    for (const bool keyboard : {true, false}) {
        for (const Case &c : cases) {
            const QString typed = QString::fromLatin1(c.typed);
            static const QRegularExpression keys(QStringLiteral("^[0-9.]*[0-9][0-9.]*$"));
            if (!keyboard && (!keys.match(typed).hasMatch() || typed.size() > 10))
                continue;  // the keypad types only digits and points, ten at most, and OK wants a digit
            SCOPED_TRACE(testing::Message() << "\"" << c.typed << "\"" << (keyboard ? " keyboard" : " keypad"));
            Root &r = catOn();
            fakeRemote.up = true;
            fakeRemote.sent.clear();
            // Gives the status bar its ordinary message. A refusal covers it, and its return after
            // the commit shows that the refusal's text was taken away with the entry.
            r.setStatus2Text(QStringLiteral("2"));
            entry().entervfo1_Click();
            if (keyboard) {
                typeInBox(typed);
            } else {
                keypad(c.typed);
                entry().numOK_Click();
            }
            if (!c.frame.isEmpty()) {
                EXPECT_EQ(writes(), QList<QByteArray>{c.frame});
                // The expected text is worked out from the frame and not from the typed text, so
                // both stations end up on the same frequency even where the frame drops a digit:
                // "145.123456" has to be passed on without its last 6.
                EXPECT_EQ(
                    fakeRemote.sent,
                    QStringList{"VFO1:" + cat::displayFromDigits(cat::decodeFreqModeReply(c.frame)->digits) + "\r\n"});
                expectEntryOpen(false);
                EXPECT_EQ(r.statusBar()->currentMessage(), "UTC offset: 2 h");
                continue;
            }
            // The range message stands alone, while the other reasons are followed by the examples
            // of accepted forms. why is a null pointer in accepted rows, but those have left the
            // round through the continue above.
            const QString reason = *c.why ? QStringLiteral("Typed frequency ") + c.why + form
                                          : QStringLiteral("Typed frequency outside 0.1 to 512 MHz");
            EXPECT_TRUE(writes().isEmpty());
            EXPECT_TRUE(fakeRemote.sent.isEmpty()) << "the remote station gets no refused text either";
            expectEntryOpen(true);
            EXPECT_EQ(r.statusBar()->currentMessage(), reason);
            EXPECT_EQ(r.DISPLAY1->text(), "145.500.000");
            EXPECT_FALSE(entry().txtdisplay1->styleSheet().isEmpty()) << "the box is marked";
            // A good text then goes out, and the refusal's word goes with the entry.
            if (keyboard) {
                // The two ways in differ after a refusal. The box still holds the refused text and
                // must be cleared first, while the keypad starts a new text with its next key.
                entry().txtdisplay1->clear();
                typeInBox(QStringLiteral("145.2875"));
            } else {
                keypad("145.2875");
                entry().numOK_Click();
            }
            EXPECT_EQ(writes(), QList<QByteArray>{frame({0x14, 0x52, 0x87, 0x50, 0x01})});
            expectEntryOpen(false);
            EXPECT_EQ(r.statusBar()->currentMessage(), "UTC offset: 2 h");
            EXPECT_TRUE(entry().txtdisplay1->styleSheet().isEmpty());
        }
    }
}

// Shows why the reading has to be explained to the user: "7" means 700 MHz and is refused, "14" is
// 140 MHz, and "1296" is 129.6 MHz. "0000999" is 99.9 kHz, just below the lower limit. More than
// nine digits are refused for their number, since nine already reach down to 1 Hz.
TEST_F(TypedFrequency, DigitsAloneStartAtTheHundredsOfMhzAndEveryWordSaysSo)
{
    // Digits without a point read as the frame lays them out: the first is the 100 MHz digit.
    struct Case {
        const char *typed;
        QByteArray frame;    // empty: refused
        const char *reason;  // the refusal before the reading's words
    };
    const Case cases[] = {
        {"1455", frame({0x14, 0x55, 0x00, 0x00, 0x01}), nullptr},
        {"1296", frame({0x12, 0x96, 0x00, 0x00, 0x01}), nullptr},
        {"14", frame({0x14, 0x00, 0x00, 0x00, 0x01}), nullptr},
        {"50", frame({0x50, 0x00, 0x00, 0x00, 0x01}), nullptr},
        {"070", frame({0x07, 0x00, 0x00, 0x00, 0x01}), nullptr},
        {"512", frame({0x51, 0x20, 0x00, 0x00, 0x01}), nullptr},
        {"7", {}, "Typed 7 is above 512 MHz: "},
        {"999", {}, "Typed 999 is above 512 MHz: "},
        {"5121", {}, "Typed 5121 is above 512 MHz: "},
        {"0", {}, "Typed 0 is below 0.1 MHz: "},
        {"0000999", {}, "Typed 0000999 is below 0.1 MHz: "},
        {"000000001", {}, "Typed 000000001 is below 0.1 MHz: "},
        {"1234567890", {}, "Typed frequency has over 9 digits: "},
    };
    for (const bool keyboard : {true, false}) {
        for (const Case &c : cases) {
            if (!keyboard && strlen(c.typed) > 10)
                continue;
            SCOPED_TRACE(testing::Message() << c.typed << (keyboard ? " keyboard" : " keypad"));
            Root &r = catOn();
            fakeRemote.up = true;
            fakeRemote.sent.clear();
            entry().entervfo1_Click();
            // Checked at each opening, because a refusal replaces the tooltip with its reason. The
            // new entry must show the general text again.
            EXPECT_EQ(entry().txtdisplay1->toolTip(), kEntryTip);
            if (keyboard) {
                typeInBox(QString::fromLatin1(c.typed));
            } else {
                keypad(c.typed);
                entry().numOK_Click();
            }
            if (!c.frame.isEmpty()) {
                EXPECT_EQ(writes(), QList<QByteArray>{c.frame});
                // The remote station is told the same frequency the radio got.
                EXPECT_EQ(
                    fakeRemote.sent,
                    QStringList{"VFO1:" + cat::displayFromDigits(cat::decodeFreqModeReply(c.frame)->digits) + "\r\n"});
                // The function for the remote client is asked directly as well. It must give the
                // frequency the local entry sent, and below it must give an empty text where the
                // local entry refused.
                EXPECT_EQ(EntryPart::remoteFrequencyText(QString::fromLatin1(c.typed)),
                          cat::displayFromDigits(cat::decodeFreqModeReply(c.frame)->digits));
                continue;
            }
            const QString reason = QLatin1String(c.reason) + kDigitsAloneReading;
            EXPECT_TRUE(writes().isEmpty());
            EXPECT_TRUE(fakeRemote.sent.isEmpty());
            EXPECT_TRUE(EntryPart::remoteFrequencyText(QString::fromLatin1(c.typed)).isEmpty());
            EXPECT_EQ(r.statusBar()->currentMessage(), reason);
            EXPECT_EQ(entry().txtdisplay1->toolTip(), reason + "; Esc cancels");
            entry().cancelEntry();
        }
    }
    // The tooltip and the help page say it in the same words.
    EXPECT_TRUE(kEntryTip.contains(
        "digits without a point start at the hundreds of MHz: 1455 is 145.5 MHz; type 7.0 for 7 MHz"));
    QFile page(restart::helpPagePath());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    // simplified turns line breaks and runs of blanks into single blanks, so the wording is found
    // however the page wraps its lines. Case is ignored because a sentence on the page may begin
    // with the phrase.
    EXPECT_TRUE(QString::fromUtf8(page.readAll()).simplified().contains(kDigitsAloneReading, Qt::CaseInsensitive));
}

// Needs a shown window of fixed size, because visibility and widths are real only after layout.
// The header box has to give way to a long refusal and return once a good text is committed.
TEST_F(TypedFrequency, TheRefusalIsShownWholeAndTheHeaderBoxComesBackAfter)
{
    // The window at the size it opens with on a 1024x768 screen: the status bar's message has the
    // room left of the header box, which makes way while a refusal needs more.
    Root &r = catOn();
    r.show();
    r.resize(783, 720);
    QApplication::processEvents();
    r.setStatus2Text(QStringLiteral("2"));
    EXPECT_TRUE(r.Text1->isVisible()) << "a short message leaves the box where it is";
    // The longest refusals: one of a text with a point, and those of digits alone.
    for (const char *typed : {"145.2875001", "000000001", "999999999", "1234567890"}) {
        SCOPED_TRACE(typed);
        entry().cancelEntry();
        entry().entervfo1_Click();
        typeInBox(QString::fromLatin1(typed));
        const QString message = r.statusBar()->currentMessage();
        // Makes sure the long form with its closing advice is being measured. A short message
        // would fit anyway, and the width check would prove nothing.
        ASSERT_TRUE(message.endsWith(QStringLiteral("type it as 145.500.000, 145.2875 or 7.05")) ||
                    message.endsWith(kDigitsAloneReading));
        EXPECT_FALSE(r.Text1->isVisible());
        // The room for the message is the width of the bar less that of its visible direct
        // children. Hidden children are skipped, since they take no room; the header box is one of
        // them at this point.
        int room = r.statusBar()->width();
        for (QWidget *w : r.statusBar()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->isVisible())
                room -= w->width();
        EXPECT_GE(room, r.statusBar()->fontMetrics().horizontalAdvance(message)) << "the message is cut";
    }
    entry().txtdisplay1->clear();
    typeInBox(QStringLiteral("145.2875"));
    EXPECT_EQ(r.statusBar()->currentMessage(), "UTC offset: 2 h");
    EXPECT_TRUE(r.Text1->isVisible());
}

// Tests the two text functions without a window or link. remoteFrequencyText returns the full
// dotted form, or an empty text for anything the entry would refuse, so a remote client has
// nothing to send in that case.
TEST_F(TypedFrequency, TheRemoteStationGetsOnlyWhatTheEntryTakes)
{
    // What the remote-control client sends for a typed text: the same reading as the local entry.
    const std::pair<const char *, const char *> cases[] = {
        {"145.2875", "145.287.500"},
        {"0145.5", "145.500.000"},
        {"7.05", "7.050.000"},
        {".5", "500.000"},
        {"-145", ""},
        {"+145", ""},
        {".145.", ""},
        {"1455.5", ""},
    };
    for (const auto &[typed, sent] : cases) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(EntryPart::remoteFrequencyText(QString::fromLatin1(typed)), QString::fromLatin1(sent));
    }
    // Typed at the remote panel: "-145" is no separator in front of 145 but a sign.
    EXPECT_EQ(EntryPart::withSeparatorsAsPoints(QStringLiteral("-145")), "-145");
    EXPECT_EQ(EntryPart::withSeparatorsAsPoints(QStringLiteral("145-500-000")), "145.500.000");
    EXPECT_EQ(EntryPart::withSeparatorsAsPoints(QStringLiteral("+145+5")), "+145.5");
}

// Keypad and keyboard work on one text. The box follows the keypad without the display's cursor
// mark, so Enter can commit what the keypad typed. Both the Return key and the Enter key of the
// number pad are tried.
TEST_F(TypedFrequency, KeypadDigitsThenTheKeyboardsEnterCommitTogether)
{
    for (const int enter : {int(Qt::Key_Enter), int(Qt::Key_Return)}) {
        SCOPED_TRACE(enter);
        Root &r = catOn();
        fakeRemote.up = true;
        fakeRemote.sent.clear();
        entry().entervfo1_Click();
        keypad("145.2875");
        EXPECT_EQ(entry().txtdisplay1->text(), "145.2875") << "the box shows what the keypad typed";
        key(enter);
        EXPECT_EQ(writes(), QList<QByteArray>{frame({0x14, 0x52, 0x87, 0x50, 0x01})});
        EXPECT_EQ(fakeRemote.sent, QStringList{"VFO1:145.287.500\r\n"});
        expectEntryOpen(false);
        EXPECT_EQ(r.DISPLAY1->text(), "145.287.500");
    }
}

// ---- Cancelling an entry ------------------------------------------------------------------------------

using EntryCancel = EntryFixture;

// Two ways to cancel, each from a half-typed and from a refused text. Cancelling restores the
// display, empties and unmarks the box, returns the button colours, restarts the poll and sends
// nothing.
TEST_F(EntryCancel, EscOrTheSameEnterButtonTakesTheEntryBackAndThePollRunsAgain)
{
    enum How { Esc, SameButton };
    for (const How how : {Esc, SameButton}) {
        for (const bool refusedFirst : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << (how == Esc ? "Esc" : "ENTER again") << (refusedFirst ? ", after a refused text" : ""));
            Root &r = catOn();
            ASSERT_EQ(r.DISPLAY1->text(), "145.500.000");
            entry().entervfo1->click();
            // "7" with Enter reads as 700 MHz and is refused, which leaves the entry open with a
            // marked box. "14.2" without Enter is simply unfinished.
            typeInBox(refusedFirst ? QStringLiteral("7") : QStringLiteral("14.2"), refusedFirst);
            expectEntryOpen(true);

            if (how == Esc)
                key(Qt::Key_Escape);
            else
                entry().entervfo1->click();  // press (which blanks), release, click

            expectEntryOpen(false);
            EXPECT_EQ(r.DISPLAY1->text(), "145.500.000");
            EXPECT_TRUE(entry().txtdisplay1->text().isEmpty());
            EXPECT_TRUE(entry().txtdisplay1->styleSheet().isEmpty());
            EXPECT_NE(face(entry().numOK), kLightGrey);
            EXPECT_TRUE(writes().isEmpty());
            // The poll follows the radio again.
            link.sim().setFrequency(7'050'000);
            pollTimerOf(r).stop();  // the test runs the tick
            r.radio->poll();
            EXPECT_EQ(r.DISPLAY1->text(), "7.050.000");
        }
    }
}

// Cancelling has to restore the display of the VFO that was being entered. When ENTER of the other
// VFO is clicked during an entry, the first entry is taken back, its digits are dropped, and the
// keypad serves the second VFO from then on.
TEST_F(EntryCancel, TheKeypadEntryAndTheSatelliteVfo2EntryCancelToo)
{
    Root &r = catOn(true);
    r.displays->setText(VfoDisplays::Vfo2, QStringLiteral("435.000.000"));
    entry().entervfo2->click();
    keypad("43");
    EXPECT_EQ(r.DISPLAY2->text(), "43_");
    entry().entervfo2->click();
    expectEntryOpen(false);
    EXPECT_EQ(r.DISPLAY2->text(), "435.000.000");

    // An entry that moves from VFO1 to VFO2 gives VFO1 its text back; OK then goes to VFO2.
    entry().entervfo1->click();
    keypad("14");
    entry().entervfo2->click();
    EXPECT_EQ(r.DISPLAY1->text(), "145.500.000");
    keypad("435.1");
    entry().numOK_Click();
    EXPECT_EQ(writes(), QList<QByteArray>{frame({0x43, 0x51, 0x00, 0x00, 0x21})});
    EXPECT_EQ(r.DISPLAY2->text(), "435.100.000");
    expectEntryOpen(false);

    // Without an open entry Esc changes nothing.
    link.clearRecords();
    key(Qt::Key_Escape);
    EXPECT_EQ(r.DISPLAY2->text(), "435.100.000");
    EXPECT_TRUE(writes().isEmpty());
}

// A key as the X server gives it: to the window that has the keyboard's focus at that moment.
void keyTo(QWidget *window, QEvent::Type type, int key)
{
    // There is a window handle only after the window was shown, so callers show it first. Unlike
    // sendEvent on a widget, this way in respects focus and modal blocking, which the dialog test
    // depends on.
    ASSERT_NE(window->windowHandle(), nullptr);
    qt_handleKeyEvent(window->windowHandle(), type, key, Qt::NoModifier, QString(), false, 1);
}

// The modal dialog that opens next, once it is shown: `answer` gets it from the event loop (inside its
// own loop for a dialog run by exec).
class NextModal : public QObject {
public:
    explicit NextModal(std::function<void(QDialog &)> answer) : m_answer(std::move(answer))
    {
        // A filter on the application sees the events of its objects, so the dialog need not exist
        // yet and the test needs no pointer to it. The filter must be removed again when this
        // object goes.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~NextModal() override { QCoreApplication::instance()->removeEventFilter(this); }
    NextModal(const NextModal &) = delete;
    NextModal &operator=(const NextModal &) = delete;

    // Becomes null by itself when the dialog is deleted, so a test can ask afterwards whether it
    // is gone or hidden. While it is set, further dialogs are ignored.
    QPointer<QDialog> dialog;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *d = qobject_cast<QDialog *>(watched);
        // Takes the first modal dialog that gets a show event. The event is passed on unchanged,
        // so the dialog opens as usual.
        if (event->type() != QEvent::Show || !d || !d->isModal() || dialog)
            return false;
        dialog = d;
        // The answer is queued and not called here, because the dialog is still in the middle of
        // being shown. For a dialog run by exec, its own event loop then delivers the call; for
        // the other kind, the test has to pump events. The call belongs to this object and is
        // dropped if the object is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Looked at again because the dialog may have been closed or deleted between its
                // show event and this call.
                if (dialog && dialog->isVisible())
                    m_answer(*dialog);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    std::function<void(QDialog &)> m_answer;
};

// A frequency typed into the entry box and not committed; a dialog opens and takes the focus (ENC and
// DEC run theirs modally, the UTC offset dialog is modal beside the window). Return or Escape closes
// the dialog on its press, and the X server gives the key's release to the main window, which has
// the focus again: the release is the dialog's key, and does nothing behind it. No frame, the entry as
// it was. Control: the same key pressed and released in the main window commits or cancels it.
TEST_F(EntryCancel, TheReleaseOfAKeyThatClosedADialogLeavesTheEntryBehindIt)
{
    struct Case {
        const char *what;
        // Opens the dialog. The two tone handlers return after their dialog has closed, while the
        // UTC opener returns with its dialog still open.
        std::function<void(Root &)> open;
    };
    const Case dialogs[] = {
        {"CTCSS encode entry", [](Root &r) { r.tones->ENC1_Click(0); }},
        {"CTCSS decode entry", [](Root &r) { r.tones->DEC1_Click(0); }},
        {"UTC offset selection", [](Root &) { menus::opener(QStringLiteral("UTC"))(); }},
    };
    for (const Case &c : dialogs) {
        for (const int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
            SCOPED_TRACE(testing::Message() << c.what << (key == Qt::Key_Return ? ", Return" : ", Escape"));
            Root &r = catOn();
            r.show();
            freshEntry();
            typeInBox(QStringLiteral("14.222.000"), false);
            // The release further down goes to the window, which passes it to its focus widget.
            // Without the focus on the box it would miss the entry's handler, and the test would
            // pass for the wrong reason.
            entry().txtdisplay1->setFocus();
            ASSERT_EQ(r.focusWidget(), entry().txtdisplay1);
            expectEntryOpen(true);

            // The dialog's OK holds its focus: Return is OK, Escape its Cancel.
            bool closedByKey = false;
            NextModal modal([&](QDialog &d) {
                if (auto *ok = d.findChild<QPushButton *>(QStringLiteral("OKButton")))
                    ok->setFocus();
                // A guarded pointer, since the press may close and delete the dialog. Both a
                // deleted and a hidden dialog count as closed by the key.
                const QPointer<QDialog> open(&d);
                keyTo(&d, QEvent::KeyPress, key);
                closedByKey = !open || !open->isVisible();
            });
            // For the tone dialogs the answer has already run when this returns, inside the
            // dialog's own loop. For the UTC dialog it runs in the pumpEvents that follows.
            c.open(r);
            pumpEvents();
            ASSERT_TRUE(modal.dialog.isNull() || !modal.dialog->isVisible());
            ASSERT_TRUE(closedByKey) << "the key's press closed no dialog";
            // The main window takes keys again (else the window system would drop the release, and
            // the check below would prove nothing).
            ASSERT_FALSE(blockedByModal(r));
            // Cleared just before the release, so that a frame found afterwards can come from that
            // release alone and not from opening or closing the dialog.
            link.sim().clearLog();
            link.clearRecords();

            keyTo(&r, QEvent::KeyRelease, key);
            pumpEvents();
            EXPECT_TRUE(writes().isEmpty());
            EXPECT_TRUE(link.sim().frames().isEmpty());
            expectEntryOpen(true);
            EXPECT_EQ(entry().txtdisplay1->text(), QStringLiteral("14.222.000"));
            EXPECT_EQ(r.DISPLAY1->text(), QStringLiteral("14.222.000"));

            // The same key, pressed in the main window, acts there. A key pressed anew comes at a later
            // moment (in ms) than the release before it: one at the same moment is the window system's
            // repeat of a held key.
            QElapsedTimer apart;
            apart.start();
            while (apart.elapsed() < 2) { }
            // The control half. It shows that the entry does act on a press and release of its
            // own: Return sends 14.222 MHz as 01 42 22 00, and Escape brings back 145.500.000
            // without a write.
            keyTo(&r, QEvent::KeyPress, key);
            keyTo(&r, QEvent::KeyRelease, key);
            pumpEvents();
            if (key == Qt::Key_Return) {
                EXPECT_EQ(writes(), QList<QByteArray>{frame({0x01, 0x42, 0x22, 0x00, 0x01})});
                EXPECT_EQ(r.DISPLAY1->text(), QStringLiteral("14.222.000"));
            } else {
                EXPECT_TRUE(writes().isEmpty());
                EXPECT_EQ(r.DISPLAY1->text(), QStringLiteral("145.500.000"));
            }
            expectEntryOpen(false);
            pollTimerOf(r).stop();
        }
    }
}

// Steps on VFO1 while VFO2 is being typed. A step normally starts the poll, but during an entry it
// must leave it stopped, because a tick would write over the half-typed text. The commit then
// starts it.
TEST_F(EntryCancel, AStepFromElsewhereLeavesTheEntryAndThePollStopped)
{
    // A step from the TX window or a remote station while the user types: the step goes out, the
    // poll stays stopped so that its tick cannot overwrite the entry.
    using Step = void (TuningPart::*)(int);
    for (const Step step :
         {&TuningPart::KHZvfo1up_Click, &TuningPart::HZVFO1down_Click, &TuningPart::MHZvfo1up_Click}) {
        Root &r = catOn(true);
        entry().entervfo2->click();
        keypad("435.2");
        r.tuning->KHZvfo1up_Click(0);
        (r.tuning->*step)(0);
        EXPECT_FALSE(r.pollTimer->isActive());
        EXPECT_EQ(r.DISPLAY2->text(), "435.2_");
        // Two steps were made, the fixed kHz one and the one of this round, and each gives one
        // frame. The typed text must not hold them back.
        EXPECT_EQ(writes().size(), 2) << "the steps went out";
        entry().numOK_Click();
        EXPECT_EQ(writes().last(), frame({0x43, 0x52, 0x00, 0x00, 0x21}));
        EXPECT_TRUE(r.pollTimer->isActive()) << "the commit starts the poll";
        pollTimerOf(r).stop();
    }
    // A copy reads the displays: the entry is taken back first, and the display's own frequency goes.
    {
        Root &r = catOn(true);
        entry().entervfo1->click();
        typeInBox(QStringLiteral("144.300"), false);
        EXPECT_EQ(r.DISPLAY1->text(), "144.300");
        // The typed 144.300 was not committed, so it must not be copied. The entry is cancelled
        // first, and the restored 145.500.000 goes to VFO2 with opcode 0x21.
        r.tuning->AB_Click();
        pollTimerOf(r).stop();
        EXPECT_FALSE(entry().EntryArmed);
        EXPECT_EQ(writes().value(0), frame({0x14, 0x55, 0x00, 0x00, 0x21}));
        EXPECT_EQ(r.DISPLAY2->text(), "145.500.000");
    }
    // Without an entry a step starts the poll as before.
    Root &r = catOn();
    r.tuning->KHZvfo1up_Click(0);
    EXPECT_TRUE(r.pollTimer->isActive());
}

// ---- Band home buttons ---------------------------------------------------------------------------------

using BandHome = EntryFixture;

// A band button sends the stored mode first and the frequency second. The button name ends in the
// VFO index, 0 or 1. In satellite mode the mode opcodes are 0x17 and 0x27 and the frequency
// opcodes 0x11 and 0x21. The mode is found even without a blank before it, as in "14.000.000USB".
TEST_F(BandHome, RecallTheStoredFrequencyAndModeIntoEitherVfo)
{
    struct Case {
        const char *button, *key, *home;
        bool sat;
        QList<QByteArray> frames;
        const char *band, *remote;
        int vfo;
        // What the VFO2 mode buttons pass on to the remote station before the frequency (the VFO1
        // ones stay silent while the link lamp reads "CAT").
        const char *modeRemote = nullptr;
    };
    const Case cases[] = {
        {"qrg2_0",
         "2m",
         "145.500.000 FM",
         false,
         {frame({0x08, 0, 0, 0, 0x07}), frame({0x14, 0x55, 0x00, 0x00, 0x01})},
         "2",
         "VFO1:145.500.000\r\n",
         0},
        {"qrg40_0",
         "40m",
         "7.050.000 LSB",
         false,
         {frame({0x00, 0, 0, 0, 0x07}), frame({0x00, 0x70, 0x50, 0x00, 0x01})},
         "40",
         "VFO1:7.050.000\r\n",
         0},
        {"qrg20_0",
         "20m",
         "14.000.000USB",
         false,
         {frame({0x01, 0, 0, 0, 0x07}), frame({0x01, 0x40, 0x00, 0x00, 0x01})},
         "20",
         "VFO1:14.000.000\r\n",
         0},
        {"qrg160_0",
         "160m",
         "1.850.000 LSB",
         false,
         {frame({0x00, 0, 0, 0, 0x07}), frame({0x00, 0x18, 0x50, 0x00, 0x01})},
         "160",
         "VFO1:1.850.000\r\n",
         0},
        {"qrg70_0",
         "70cm",
         "432.100.000 USB",
         true,
         {frame({0x01, 0, 0, 0, 0x17}), frame({0x43, 0x21, 0x00, 0x00, 0x11})},
         "70",
         "VFO1:432.100.000\r\n",
         0},
        {"qrg2_1",
         "2m",
         "145.900.000 FM",
         true,
         {frame({0x08, 0, 0, 0, 0x27}), frame({0x14, 0x59, 0x00, 0x00, 0x21})},
         "2",
         "VFO2:145.900.000\r\n",
         1,
         "FM_2:\r\n"},
        // Outside satellite mode the VFO2 mode buttons change nothing locally; the frequency goes out.
        {"qrg6_1",
         "6m",
         "50.150.000 USB",
         false,
         {frame({0x05, 0x01, 0x50, 0x00, 0x21})},
         "6",
         "VFO2:50.150.000\r\n",
         1,
         "USB_2:\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        Root &r = catOn(c.sat);
        fakeRemote.up = true;
        fakeRemote.sent.clear();
        storeHome(QString::fromLatin1(c.key), QString::fromLatin1(c.home));
        // A marker that is no band. It shows below that the click changed the band of its own VFO
        // and left the other one's alone.
        r.Vfo1Band = r.Vfo2Band = QStringLiteral("before");
        auto *b = r.findChild<QPushButton *>(QString::fromLatin1(c.button));
        ASSERT_NE(b, nullptr);

        b->click();

        EXPECT_EQ(writes(), c.frames);
        EXPECT_EQ(c.vfo == 0 ? r.Vfo1Band : r.Vfo2Band, QString::fromLatin1(c.band));
        EXPECT_EQ(c.vfo == 0 ? r.Vfo2Band : r.Vfo1Band, "before");
        EXPECT_EQ(r.entry->LastBandKey, QString::fromLatin1(c.key));
        QStringList toRemote;
        if (c.modeRemote)
            toRemote << QString::fromLatin1(c.modeRemote);
        toRemote << QString::fromLatin1(c.remote);
        EXPECT_EQ(fakeRemote.sent, toRemote);
        EXPECT_TRUE(messages.empty());
    }
}

// Calls the handlers through member pointers, one per band. All home channels are stored before
// the first call and all differ, so a button that read another band's key would tune a frequency
// that does not match.
TEST_F(BandHome, EachButtonReadsItsOwnBandAndSpeaksItsName)
{
    struct Band {
        void (EntryPart::*click)(int);
        const char *key, *band, *home, *spoken;
    };
    const Band bands[] = {
        {&EntryPart::qrg160_Click, "160m", "160", "1.840.000 LSB", "160 meter band"},
        {&EntryPart::qrg80_Click, "80m", "80", "3.650.000 LSB", "80 meter band"},
        {&EntryPart::qrg40_Click, "40m", "40", "7.100.000 LSB", "40 meter band"},
        {&EntryPart::qrg30_Click, "30m", "30", "10.120.000 CW ", "30 meter band"},
        {&EntryPart::qrg20_Click, "20m", "20", "14.200.000 USB", "20 meter band"},
        {&EntryPart::qrg17_Click, "17m", "17", "18.100.000 USB", "17 meter band"},
        {&EntryPart::qrg15_Click, "15m", "15", "21.200.000 USB", "15 meter band"},
        {&EntryPart::qrg12_Click, "12m", "12", "24.940.000 USB", "12 meter band"},
        {&EntryPart::qrg10_Click, "10m", "10", "28.500.000 FM", "10 meter band"},
        {&EntryPart::qrg6_Click, "6m", "6", "50.150.000 USB", "6 meter band"},
        {&EntryPart::qrg2_Click, "2m", "2", "145.500.000 FM", "2 meter band"},
        {&EntryPart::qrg70_Click, "70cm", "70", "432.100.000 USB", "70 centimeter band"},
    };
    Root &r = catOn();
    r.activity->setOn(Activity::Voice, true);
    for (const Band &b : bands)
        storeHome(QString::fromLatin1(b.key), QString::fromLatin1(b.home));
    for (const Band &b : bands) {
        SCOPED_TRACE(b.key);
        spoken.clear();
        link.sim().clearLog();
        (entry().*b.click)(0);
        const QString home = QString::fromLatin1(b.home);
        // Takes the text before the first blank and removes its points: "1.840.000 LSB" gives
        // 1840000 Hz. This works because the values in this table are written out to the last Hz
        // digit.
        const qint64 hz = home.left(home.indexOf(' ')).remove('.').toLongLong();
        EXPECT_EQ(link.sim().frequency(), hz);
        EXPECT_EQ(link.sim().framesWithOpcode(0x07).size(), 1);
        EXPECT_EQ(r.Vfo1Band, QString::fromLatin1(b.band));
        EXPECT_EQ(r.entry->LastBandKey, QString::fromLatin1(b.key));
        EXPECT_EQ(spoken, QStringList{QString::fromLatin1(b.spoken)});
    }
}

// A missing home channel must stop the recall before it touches anything. The shift and its plus
// sign are switched on beforehand, because a recall normally ends them; they have to be still on
// after the message.
TEST_F(BandHome, WithoutAStoredHomeChannelOnlyTheMessageShows)
{
    for (const bool is160 : {false, true}) {
        SCOPED_TRACE(is160 ? "160m" : "17m");
        Root &r = catOn();
        messages.clear();
        fakeRemote.up = true;
        fakeRemote.sent.clear();
        r.entry->LastBandKey = QStringLiteral("2m");
        r.transmit->setVfo1ShiftOn(true);
        r.transmit->setVfo1Plus(true);
        r.Vfo1Band = QStringLiteral("20");
        is160 ? entry().qrg160_Click(0) : entry().qrg17_Click(0);

        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, kNoHomeChannel);
        EXPECT_EQ(messages[0].icon, MsgIcon::Information);
        EXPECT_TRUE(writes().isEmpty());  // no 0 Hz frame, no shift frame
        EXPECT_TRUE(fakeRemote.sent.isEmpty());
        EXPECT_FALSE(r.RPTpic1->isHidden());
        EXPECT_FALSE(r.Plus1->isHidden());
        EXPECT_EQ(r.Vfo1Band, "20");
        // The band key is noted before anything else, except by the 160 m button.
        EXPECT_EQ(r.entry->LastBandKey, is160 ? "2m" : "17m");
    }
}

// The frequency is the text before the first blank, and here it must be digits and points. A
// letter O among the zeros, a leading blank, which leaves nothing before it, or commas are refused
// with the message. Commas are accepted in the entry box but not here.
TEST_F(BandHome, AHomeChannelThatHoldsNoFrequencyIsRefused)
{
    Root &r = catOn();
    fakeRemote.up = true;
    for (const char *home : {"7.05O.000 LSB", "LSB", "FM", " 7.050.000 LSB", "7,050,000 LSB"}) {
        SCOPED_TRACE(home);
        messages.clear();
        storeHome(QStringLiteral("40m"), QString::fromLatin1(home));
        entry().qrg40_Click(0);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].text.startsWith("Attention: "));
        EXPECT_TRUE(writes().isEmpty());
        EXPECT_TRUE(fakeRemote.sent.isEmpty());
    }
    // A short frequency before the blank still counts.
    messages.clear();
    storeHome(QStringLiteral("2m"), QStringLiteral("145.5 FM"));
    entry().qrg2_Click(0);
    EXPECT_TRUE(messages.empty());
    // The mode frame comes first, so the frequency is the second write. value gives an empty array
    // when there is no second write, and the check then fails without a crash.
    EXPECT_EQ(writes().value(1), frame({0x14, 0x55, 0x00, 0x00, 0x01}));
    EXPECT_EQ(r.Vfo1Band, "2");
}

TEST_F(BandHome, AHomeChannelIsReadAsTypedAndOutOfRangeOnesAreRefused)
{
    // The user typed the home channel: "144.300" is 144.3 MHz, never 144.3 kHz.
    Root &r = catOn();
    storeHome(QStringLiteral("2m"), QStringLiteral("144.300 FM"));
    entry().qrg2_Click(0);
    EXPECT_EQ(writes(), (QList<QByteArray>{frame({0x08, 0, 0, 0, 0x07}), frame({0x14, 0x43, 0x00, 0x00, 0x01})}));
    EXPECT_EQ(link.sim().frequency(), 144'300'000);
    EXPECT_TRUE(messages.empty());

    // Stored texts follow the same reading and range as typed ones: "7" without a point is 700
    // MHz, "0.05" lies below 0.1 MHz, and twenty digits are too many to be a frequency at all.
    for (const char *home : {"7 LSB", "0.05 LSB", "99999999999999999999 LSB"}) {
        SCOPED_TRACE(home);
        link.clearRecords();
        messages.clear();
        storeHome(QStringLiteral("40m"), QString::fromLatin1(home));
        entry().qrg40_Click(0);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].text.startsWith("Attention: "));
        EXPECT_TRUE(writes().isEmpty());
    }
    // Still the band of the first recall: the refused 40 m channels have not changed it.
    EXPECT_EQ(r.Vfo1Band, "2");
}

// A recall into either VFO first ends the shift and the reverse function of VFO1. The radio gets
// the simplex frame, then the mode, then the frequency; the lamps go out and the remote station is
// told OFFOFF before the new frequency.
TEST_F(BandHome, TheVfo1ShiftAndReverseEndBeforeTheRecall)
{
    for (const int index : {0, 1}) {
        SCOPED_TRACE(index);
        Root &r = catOn(true);
        fakeRemote.up = true;
        fakeRemote.sent.clear();
        storeHome(QStringLiteral("2m"), QStringLiteral("145.500.000 FM"));
        r.transmit->setVfo1ShiftOn(true);
        r.transmit->setVfo1Minus(true);
        r.transmit->setReverseOn(true);
        // Reverse ends in its own step between two short waits, after the simplex frame and before
        // the recall's frames: what comes in meanwhile runs then.
        qsizetype writesDuringReverseOff = -1;
        // The starting values are the failing ones. If the timer did not fire during the recall,
        // the count would stay -1 and the lamp true, and the checks below would report it.
        bool revLampDuringWait = true;
        QTimer::singleShot(0, &r, [&] {
            writesDuringReverseOff = writes().size();
            revLampDuringWait = !r.REVersepic->isHidden();
        });
        entry().qrg2_Click(index);
        EXPECT_EQ(writesDuringReverseOff, 1) << "the simplex frame only";
        EXPECT_FALSE(revLampDuringWait);
        const QByteArray simplex = frame({0x89, 0, 0, 0, 0x09});
        EXPECT_EQ(writes(), (QList<QByteArray>{simplex, frame({0x08, 0, 0, 0, index == 0 ? 0x17 : 0x27}),
                                               frame({0x14, 0x55, 0x00, 0x00, index == 0 ? 0x11 : 0x21})}));
        EXPECT_EQ(link.sim().repeaterShift(), ft847::shift::Simplex);
        EXPECT_TRUE(r.RPTpic1->isHidden());
        EXPECT_TRUE(r.Minus1->isHidden());
        EXPECT_TRUE(r.REVersepic->isHidden());
        // The VFO2 mode button passes the mode on between the two (VFO1's stays silent under "CAT").
        QStringList toRemote{QStringLiteral("OFFOFF:\r\n")};
        if (index == 1)
            toRemote << QStringLiteral("FM_2:\r\n");
        toRemote << (index == 0 ? "VFO1:" : "VFO2:") + QStringLiteral("145.500.000\r\n");
        EXPECT_EQ(fakeRemote.sent, toRemote);
    }
}

// The band key is noted before the crossband check, except by the 160 m button, which looks at
// crossband first. So that button leaves "2m" standing, while the 20 m button replaces it. Both
// end without a frame or a message.
TEST_F(BandHome, WhileCrossbandRunsOnlyTheBandKeyIsNoted)
{
    Root &r = catOn();
    storeHome(QStringLiteral("20m"), QStringLiteral("14.200.000 USB"));
    storeHome(QStringLiteral("160m"), QStringLiteral("1.840.000 LSB"));
    r.CrossOn = 1;
    r.entry->LastBandKey = QStringLiteral("2m");
    entry().qrg160_Click(0);
    EXPECT_EQ(r.entry->LastBandKey, "2m");
    entry().qrg20_Click(1);
    EXPECT_EQ(r.entry->LastBandKey, "20m");
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_TRUE(messages.empty());
}

// No port is open and CAT was not switched on, yet the recall goes through for everything but the
// radio: the band and its key are noted and the remote station still gets the frequency.
TEST_F(BandHome, OnAClosedPortTheBandIsNotedAndNothingIsWritten)
{
    Root &r = makeRoot();
    fakeRemote.up = true;
    storeHome(QStringLiteral("15m"), QStringLiteral("21.200.000 USB"));
    entry().qrg15_Click(0);
    EXPECT_EQ(r.Vfo1Band, "15");
    EXPECT_EQ(r.entry->LastBandKey, "15m");
    EXPECT_EQ(link.writes().size(), 0);
    EXPECT_EQ(fakeRemote.sent, QStringList{"VFO1:21.200.000\r\n"});
}

// ---- Failures that never stop the local action ----------------------------------------------------------

using EntryFailures = EntryFixture;

// Keypad commit, keyboard commit and band recall each tell the remote station something, and each
// time that fails. The radio must be tuned and the entry closed regardless; the three recorded
// texts show that the sends were tried.
TEST_F(EntryFailures, AFailedRemoteSendLeavesTheLocalActionDone)
{
    Root &r = catOn();
    fakeRemote.up = true;
    fakeRemote.fails = true;
    storeHome(QStringLiteral("2m"), QStringLiteral("145.500.000 FM"));

    entry().entervfo1_Click();
    keypad("144.3");
    entry().numOK_Click();
    EXPECT_EQ(link.sim().frequency(), 144'300'000);
    expectEntryOpen(false);

    entry().entervfo1_Click();
    typeInBox(QStringLiteral("28.5"));
    EXPECT_EQ(link.sim().frequency(), 28'500'000);
    expectEntryOpen(false);

    entry().qrg2_Click(0);
    EXPECT_EQ(link.sim().frequency(), 145'500'000);
    EXPECT_EQ(fakeRemote.sent.size(), 3);
    EXPECT_EQ(r.Vfo1Band, "2");
}

// The write of the commit fails, so the simulated radio stays on 145.5 MHz. The entry must close
// all the same, or the user would be left with an armed keypad and a stopped poll.
TEST_F(EntryFailures, AFailedWriteIsSkippedAndTheEntryStillEnds)
{
    Root &r = catOn();
    entry().entervfo1_Click();
    keypad("28.5");
    link.failOnWrite(1);
    entry().numOK_Click();
    expectEntryOpen(false);
    EXPECT_EQ(link.sim().frequency(), 145'500'000);
    // The port's own failure handling then switches CAT off and says so once.
    settle(50);
    EXPECT_EQ(r.CatOn, 0);
    EXPECT_EQ(messages.size(), 1u);
}

// ---- Step dialog -----------------------------------------------------------------------------------------

class StepDialogTest : public EntryFixture {
protected:
    // The step dialog lives outside the fixture's root and stays loaded until it is unloaded. It
    // goes first, while the main window it writes its label to still exists, and the next test
    // then loads a new one from the settings.
    void TearDown() override
    {
        unloadFrmStep();
        EntryFixture::TearDown();
    }
};

// Choosing an option stores the step in Hz as text, writes the label in the main window and the
// text in the dialog, and tells the remote station when connected. Without a connection the rest
// has to happen just the same. "0" stands for the time based step.
TEST_F(StepDialogTest, EachOptionStoresShowsAndSendsItsStep)
{
    struct Row {
        const char *option, *stored, *text, *label, *command;
    };
    // The labels have one or two blanks after the colon, and the commands have their own spelling.
    // These are compared exactly, so a tidied label or command has to be changed here as well.
    const Row rows[] = {
        {"Option38", "100", "0.1 khz", "KHZ-STEP: 0.1 khz", "STEP 0.1 khz:\r\n"},
        {"Option1", "250", "0.25 khz", "KHZ-STEP:  0.25 khz", "STEP 0.25 khz:\r\n"},
        {"Option34", "500", "0.5 khz", "KHZ-STEP: 0.5 khz", "STEP 0.5 khz:\r\n"},
        {"Option33", "5000", "5.0 khz", "KHZ-STEP: 5.0 khz", "STEP 5.0 khz:\r\n"},
        {"Option29", "6250", "6.25 khz", "KHZ-STEP: 6.25 khz", "STEP 6.25 khz:\r\n"},
        {"Option25", "10000", "10.0 khz", "KHZ-STEP:  10.0 khz", "STEP 10.0 khz:\r\n"},
        {"Option21", "12500", "12.5 khz", "KHZ-STEP:  12.5 khz", "STEP 12.5 khz:\r\n"},
        {"Option42", "15000", "15.0 khz", "KHZ-STEP: 15.0 khz", "STEP 15.0 khz:\r\n"},
        {"Option46", "20000", "20.0 khz", "KHZ-STEP: 20.0 khz", "STEP 20.0 khz:\r\n"},
        {"Option50", "25000", "25.0 khz", "KHZ-STEP: 25.0 khz", "STEP 25.0 khz:\r\n"},
        {"Option2", "50000", "50.0 khz", "KHZ-STEP:  50.0 khz", "STEP 50.0 khz:\r\n"},
        {"Option4", "100000", "100.0 khz", "KHZ-STEP: 100.0 khz", "STEP 100.0 khz:\r\n"},
        {"Option3", "0", "time based khz", "KHZ-STEP: TIMED", "STEP time based khz:\r\n"},
        {"Option14", "1000", "1.0 khz", "KHZ-STEP:  1.0 khz", "STEP 1.0 khz:\r\n"},
    };
    Root &r = makeRoot();
    StepDialog &d = frmStep();
    EXPECT_TRUE(d.Option14->isChecked());
    for (const bool connected : {true, false}) {
        fakeRemote.up = connected;
        for (const Row &row : rows) {
            SCOPED_TRACE(testing::Message() << row.option << (connected ? " connected" : ""));
            fakeRemote.sent.clear();
            auto *option = d.findChild<QRadioButton *>(QString::fromLatin1(row.option));
            ASSERT_NE(option, nullptr);
            option->click();
            EXPECT_TRUE(option->isChecked());
            EXPECT_EQ(stored("KHZ", "Step"), QString::fromLatin1(row.stored));
            EXPECT_EQ(r.STEPpic->text(), QString::fromLatin1(row.label));
            EXPECT_EQ(d.Text1->text(), QString::fromLatin1(row.text));
            EXPECT_EQ(fakeRemote.sent, connected ? QStringList{QString::fromLatin1(row.command)} : QStringList{});
        }
    }
}

// Loading a known step other than 1000 applies it like a click, so it is shown and sent once. With
// 1000, no value or an unknown one, the 1.0 kHz option is marked and nothing else happens: label,
// box and remote station are left alone, and the stored text is not corrected.
TEST_F(StepDialogTest, LoadingMarksTheStoredStepAndAppliesItOnce)
{
    struct Case {
        const char *stored;  // nullptr: no key
        const char *marked, *text, *label, *command;
    };
    const Case cases[] = {
        {"250", "Option1", "0.25 khz", "KHZ-STEP:  0.25 khz", "STEP 0.25 khz:\r\n"},
        {"0", "Option3", "time based khz", "KHZ-STEP: TIMED", "STEP time based khz:\r\n"},
        {"1000", "Option14", "", "unchanged", nullptr},
        {nullptr, "Option14", "", "unchanged", nullptr},
        {"temp", "Option14", "", "unchanged", nullptr},
        {"750", "Option14", "", "unchanged", nullptr},
        {"1.0", "Option14", "", "unchanged", nullptr},
    };
    Root &r = makeRoot();
    fakeRemote.up = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "missing");
        // Unloading first makes the frmStep call below build the dialog anew and read the setting;
        // a dialog still loaded would show the case before.
        unloadFrmStep();
        SettingsStore::remove(QStringLiteral("Vantorel"), QStringLiteral("KHZ"), QStringLiteral("Step"));
        if (c.stored)
            store("KHZ", "Step", QString::fromLatin1(c.stored));
        r.STEPpic->setText(QStringLiteral("unchanged"));
        fakeRemote.sent.clear();

        StepDialog &d = frmStep();

        EXPECT_TRUE(d.findChild<QRadioButton *>(QString::fromLatin1(c.marked))->isChecked());
        EXPECT_EQ(d.Text1->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(r.STEPpic->text(), QString::fromLatin1(c.label));
        EXPECT_EQ(fakeRemote.sent, c.command ? QStringList{QString::fromLatin1(c.command)} : QStringList{});
        EXPECT_EQ(stored("KHZ", "Step"), c.stored ? QString::fromLatin1(c.stored) : QStringLiteral("<missing>"));
    }
}

// The first use of frmStep loads the dialog, and loading applies the stored 250 Hz step before the
// handler's own 5 kHz. The remote station therefore gets two commands, and the later one must win
// in the settings and on the label.
TEST_F(StepDialogTest, AHandlerCalledFirstLoadsTheDialogBeforeItsOwnStep)
{
    Root &r = makeRoot();
    fakeRemote.up = true;
    store("KHZ", "Step", "250");
    frmStep().Option33_Click();
    EXPECT_EQ(fakeRemote.sent, (QStringList{"STEP 0.25 khz:\r\n", "STEP 5.0 khz:\r\n"}));
    EXPECT_EQ(stored("KHZ", "Step"), "5000");
    EXPECT_EQ(r.STEPpic->text(), "KHZ-STEP: 5.0 khz");
    EXPECT_EQ(frmStep().Text1->text(), "5.0 khz");
    EXPECT_TRUE(frmStep().Option1->isChecked());  // a call leaves the marks alone
    EXPECT_TRUE(frmStep().isHidden());
}

// The button shows the step label and opens the dialog beside the main window without blocking it.
// OK unloads the dialog and does not just hide it, so the reference from frmStep must not be kept
// across that click.
TEST_F(StepDialogTest, TheStepButtonOpensItAndOkUnloadsIt)
{
    Root &r = makeRoot();
    pumpEvents();
    r.STEPpic->hide();
    auto *button = r.findChild<QAbstractButton *>(QStringLiteral("STEP"));
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_TRUE(frmStepLoaded());
    EXPECT_FALSE(frmStep().isHidden());
    EXPECT_FALSE(frmStep().isModal());
    EXPECT_FALSE(r.STEPpic->isHidden());
    frmStep().Command1->click();
    EXPECT_FALSE(frmStepLoaded());
    EXPECT_EQ(stored("KHZ", "Step"), "<missing>");  // closing writes nothing
}

// ---- Home channel dialog ------------------------------------------------------------------------------

class HomeChannels : public EntryFixture {
protected:
    // Unloads the home channel dialog before the fixture is taken down, so that no edited boxes
    // carry over into the next test.
    void TearDown() override
    {
        unloadHomeVFO1();
        EntryFixture::TearDown();
    }
};

// The boxes are counted from 0 in the order of bandKeys, but named from Text1: index 2 is 40m, 4
// is 20m, 10 is 2m and 11 is 70cm. Saving writes the filled boxes and skips empty ones, so a
// stored channel cannot be deleted by emptying its box.
TEST_F(HomeChannels, LoadShowsTheStoredChannelsAndSaveStoresTheFilledBoxes)
{
    makeRoot();
    storeHome(QStringLiteral("40m"), QStringLiteral("7.050.000 LSB"));
    storeHome(QStringLiteral("70cm"), QStringLiteral("432.100.000 USB"));
    HomeChannelDialog &d = HomeVFO1();
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.Text[size_t(i)]->objectName(), QStringLiteral("Text%1").arg(i + 1));
        EXPECT_EQ(d.Label[size_t(i)]->text(), HomeChannelDialog::bandKeys()[size_t(i)]);
        EXPECT_EQ(d.Text[size_t(i)]->text(), i == 2 ? "7.050.000 LSB" : (i == 11 ? "432.100.000 USB" : ""));
    }

    d.Text[2]->clear();  // an emptied box keeps its band's value
    d.Text[4]->setText(QStringLiteral("14.200.000 USB"));
    d.Text[10]->setText(QStringLiteral(" 145.5 fm "));  // stored exactly as typed
    // Saving also unloads the dialog, so d must not be used after this line. The last check calls
    // HomeVFO1 again, which loads a new dialog from the settings.
    d.Command1->click();

    EXPECT_FALSE(homeVFO1Loaded());
    EXPECT_EQ(stored("HomeChannel1", "40m"), "7.050.000 LSB");
    EXPECT_EQ(stored("HomeChannel1", "20m"), "14.200.000 USB");
    EXPECT_EQ(stored("HomeChannel1", "2m"), " 145.5 fm ");
    EXPECT_EQ(stored("HomeChannel1", "70cm"), "432.100.000 USB");
    EXPECT_EQ(stored("HomeChannel1", "160m"), "<missing>");
    EXPECT_EQ(HomeVFO1().Text[2]->text(), "7.050.000 LSB");
}

// Command2 reads the settings into the boxes again and so undoes an edit where a value is stored;
// a box without one keeps what was typed. Command3 and the close box unload the dialog and leave
// the settings alone.
TEST_F(HomeChannels, ReadRestoresStoredBandsAndExitStoresNothing)
{
    makeRoot();
    storeHome(QStringLiteral("20m"), QStringLiteral("14.200.000 USB"));
    HomeChannelDialog &d = HomeVFO1();
    d.Text[4]->setText(QStringLiteral("edited"));
    d.Text[5]->setText(QStringLiteral("18.100.000 USB"));
    d.Command2->click();
    EXPECT_EQ(d.Text[4]->text(), "14.200.000 USB");
    EXPECT_EQ(d.Text[5]->text(), "18.100.000 USB");  // no stored value: the box keeps its text
    d.Command3->click();
    EXPECT_FALSE(homeVFO1Loaded());
    EXPECT_EQ(stored("HomeChannel1", "17m"), "<missing>");
    HomeVFO1().reject();  // the close box
    EXPECT_FALSE(homeVFO1Loaded());
}

// The whole way in one test: the main window's button opens the dialog, a channel is saved there,
// and the band button tunes the radio to it. No reload is needed in between, so the band button
// has to read the settings at the click.
TEST_F(HomeChannels, ASavedChannelTunesItsBandButton)
{
    Root &r = catOn();
    pumpEvents();
    auto *button = r.findChild<QAbstractButton *>(QStringLiteral("Command9"));
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_TRUE(homeVFO1Loaded());
    EXPECT_FALSE(HomeVFO1().isHidden());
    HomeVFO1().Text[2]->setText(QStringLiteral("7.050.000 LSB"));
    HomeVFO1().Command1_Click();
    link.sim().clearLog();

    entry().qrg40[0]->click();

    EXPECT_EQ(link.sim().frequency(), 7'050'000);
    EXPECT_EQ(link.sim().mode(), ft847::mode::Lsb);
    EXPECT_FALSE(r.lsb1pic->isHidden());
}

}  // namespace
}  // namespace pelorin::test
