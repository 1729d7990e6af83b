// The keyer's window as a view of its keyer, the live box's keys, and the keying on its own thread.
#include "tests/CwFixture.h"
#include "tests/Fixture.h"

#include "cw/CwKeyerWindow.h"
#include "memory/StorePart.h"
#include "remote/Accessories.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>

#include <atomic>
#include <thread>

namespace pelorin::test {
namespace {

using cw::Timing;

// Tests a CW keyer from three sides: through its window, through the remote accessory names, and
// with the keying on a worker thread. Actions go in as clicks, key events or queued text; results
// are read from label texts, the lines in `sent`, the RTS changes of the test link and the tone
// chunks of the memory sink. The window is built on a reference to the fixture's keyer, so it is
// made after the keyer and destroyed before it. Tests that build a keyer on a local clock must
// destroy that keyer before the clock leaves scope.
class CwWindow : public CwFixture {
protected:
    void SetUp() override
    {
        CwFixture::SetUp();
        window = std::make_unique<cw::CwKeyerWindow>(*keyer);
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        CwFixture::TearDown();
    }
    void release(int qtKey, Qt::KeyboardModifiers mods, const QString &text)
    {
        // Both halves of the keystroke go straight to the box, so it gets the release that the
        // live keys act on. `text` has to be given by hand because no keyboard layout is involved.
        QKeyEvent press(QEvent::KeyPress, qtKey, mods, text);
        QCoreApplication::sendEvent(window->Text1, &press);
        QKeyEvent up(QEvent::KeyRelease, qtKey, mods, text);
        QCoreApplication::sendEvent(window->Text1, &up);
    }
    std::unique_ptr<cw::CwKeyerWindow> window;
};

TEST_F(CwWindow, ShowsTheKeyersTimingAndChangesIt)
{
    EXPECT_EQ(window->Setting[int(Timing::Tone)]->text(), QStringLiteral("Setting: 700 Hz"));
    EXPECT_EQ(window->Setting[int(Timing::Wpm)]->text(), QStringLiteral("Setting: 20 Wpm"));
    // Moving the speed slider makes the keyer work out other timings too. The Dash slider and its
    // label have to follow although nobody touched them.
    window->sliders[int(Timing::Wpm)]->setValue(40);
    EXPECT_EQ(keyer->value(Timing::Dash), 9);
    EXPECT_EQ(window->sliders[int(Timing::Dash)]->value(), 9);
    EXPECT_EQ(window->Setting[int(Timing::Dash)]->text(), QStringLiteral("Setting: 9 ms"));
    EXPECT_EQ(window->Setting[int(Timing::Wpm)]->text(), QStringLiteral("Setting: 40 Wpm"));
    // The preset is loaded on the keyer, not in the window. The title is read without pumping
    // events, so the window must be told directly.
    keyer->loadPreset(3);
    EXPECT_EQ(window->Frame5->title(), QStringLiteral("CW settings #3"));
}

TEST_F(CwWindow, SettingsPanelTicksTheStoredPortAndAKeyboardToggleActsLikeAClick)
{
    // Ports count from 1 and the option buttons from 0: port 5 ticks `Option1[4]`, and clicking
    // `Option1[2]` below stores "3".
    keyer->choosePort(5);
    window->Command2_Click();
    EXPECT_FALSE(window->Frame1->isVisible());
    EXPECT_TRUE(window->Frame3->isVisible());
    EXPECT_TRUE(window->Option1[4]->isChecked());
    window->Option1[2]->click();
    EXPECT_EQ(keyer->keyerPort(), QStringLiteral("3"));
    window->Command3_Click();
    EXPECT_TRUE(window->Frame1->isVisible());

    // Qt toggles a check box when the space bar comes up again, so press and release are both
    // needed to get from the keyboard to the same path as a click.
    window->Check5->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(window->Check5, &press);
    QCoreApplication::sendEvent(window->Check5, &up);
    EXPECT_TRUE(keyer->serialOn());
    EXPECT_TRUE(keyer->port().portOpen());
    window->Check5->click();
    EXPECT_FALSE(keyer->port().portOpen());
    EXPECT_FALSE(window->Check5->isChecked());
}

TEST_F(CwWindow, LiveBoxKeysReleasedKeysAndTestSendsEchoOnALine)
{
    lineOn();
    at20Wpm();
    remoteUp = true;
    keyer->setForwarding(true);
    // Drops whatever the setup has sent, so the list compared below holds the keystrokes alone.
    sent.clear();
    release(Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
    release(Qt::Key_Slash, Qt::ShiftModifier, QStringLiteral("/"));
    release(Qt::Key_Plus, Qt::KeypadModifier, QStringLiteral("+"));
    // F1 carries no text. It must add neither a line nor an echo, which is why four keystrokes
    // give three entries.
    release(Qt::Key_F1, Qt::NoModifier, QString());
    drain();
    EXPECT_EQ(sent, (QStringList{"RCW_C:C  \r\n", "RCW_C:/  \r\n", "RCW_C:+  \r\n"}));
    // The box echoes the character as typed, "c", while the line to the remote side carries the
    // capital "C".
    EXPECT_EQ(window->Text1->toPlainText(), QStringLiteral("c/+"));

    window->Command8_Click();
    window->testSend(QStringLiteral("V V"));
    drain();
    // The earlier "c/+" is gone, and the test send stands on a line of its own with its newline at
    // the end.
    EXPECT_EQ(window->Text1->toPlainText(), QStringLiteral("V V\n"));
}

TEST_F(CwWindow, ClosingStopsTheSendAndOnlyHides)
{
    lineOn();
    at20Wpm();
    keyer->queueText(QStringLiteral("TEST TEST"));
    pumpEvents();
    window->close();
    EXPECT_FALSE(window->isVisible());
    // Runs on after the close, so that any text still waiting in the keyer would show up as
    // further edges.
    drain();
    EXPECT_FALSE(link.rts());
    // TEST has 1 + 1 + 3 + 1 = 6 marks, or 12 edges, and the full text has 24. Fewer than 12 means
    // that not even the first word was finished.
    EXPECT_LT(edges().size(), 12);
    EXPECT_TRUE(keyer->port().portOpen());  // the keyer and its line live on
}

TEST_F(CwWindow, TheCodeTablesOpenOnTheInternationalTable)
{
    window->Command22_Click();
    EXPECT_TRUE(window->Frame6->isVisible());
    EXPECT_FALSE(window->Frame20->isVisible());
}

// The code belongs to the key, not to the character. The keypad 5 gives 101 instead of the 53 of
// the digit row, and "=" typed with Shift gives 48, the key of the digit 0, as on a German
// keyboard. A question mark reports no modifiers even though Shift was down, and a key without an
// entry, such as Home, gives 0.
TEST(CwLiveKeys, QtKeysMapToTheKeyCodesOfTheTables)
{
    using cw::liveKeyOf;
    EXPECT_EQ(liveKeyOf(Qt::Key_A, Qt::NoModifier, QStringLiteral("a")).code, 65);
    EXPECT_EQ(liveKeyOf(Qt::Key_5, Qt::KeypadModifier, QStringLiteral("5")).code, 101);
    EXPECT_EQ(liveKeyOf(Qt::Key_Equal, Qt::ShiftModifier, QStringLiteral("=")).code, 48);
    EXPECT_EQ(liveKeyOf(Qt::Key_Question, Qt::ShiftModifier, QStringLiteral("?")).modifiers, 0);
    EXPECT_EQ(liveKeyOf(Qt::Key_Less, Qt::NoModifier, QStringLiteral("<")).code, 226);
    EXPECT_EQ(liveKeyOf(Qt::Key_Control, Qt::ControlModifier, QString()).code, 17);
    EXPECT_EQ(liveKeyOf(Qt::Key_Adiaeresis, Qt::NoModifier, QStringLiteral("ä")).code, 222);
    EXPECT_EQ(liveKeyOf(Qt::Key_Home, Qt::NoModifier, QString()).code, 0);
}

// Time that moves on as fast as the worker asks, from any thread.
class InstantClock : public cw::KeyingClock {
public:
    qint64 nowUs() override { return m_us.load(); }
    bool waitUntilUs(qint64 us, const std::function<bool()> &) override
    {
        // Raises the time to `us` but never lowers it. A failed exchange reloads `now`, so the
        // loop ends as well when another thread has already moved the time past `us`. Returning
        // true says that the moment was reached.
        qint64 now = m_us.load();
        while (now < us && !m_us.compare_exchange_weak(now, us)) { }
        return true;
    }

private:
    // Atomic because the worker advances it while the test thread reads it. The test takes the
    // starting value off again to get the time spent keying.
    std::atomic<qint64> m_us{1'000'000};
};

TEST_F(CwFixture, KeyingOnItsOwnThreadReportsBack)
{
    InstantClock instant;
    // The first option puts the keying on its own thread. This runs on CwFixture and not on
    // CwWindow, whose window would still refer to the keyer being replaced here.
    keyer = std::make_unique<cw::CwKeyer>(radio.get(), cw::CwKeyer::Options{true, &instant, &sound});
    keyer->load();
    lineOn();
    at20Wpm();
    keyer->queueText(QStringLiteral("PARIS"));
    // Waits for the worker thread, not for a timer.
    ASSERT_TRUE(pumpEventsUntil([this] { return !keyer->busy(); }, kEventWaitMs));
    EXPECT_EQ(edges().size(), 2 * 14);  // .--. .- .-. .. ...
    EXPECT_FALSE(link.rts());
    // The keying's own time: 10 dots, 4 dashes, 9 element gaps, 5 characters of two gaps each.
    EXPECT_EQ(instant.nowUs() - 1'000'000, 1000 * qint64(10 * 60 + 4 * 190 + 9 * 50 + 5 * 150));
    keyer.reset();  // before its clock goes
}

// Time that never comes: every wait lasts until it is given up.
class StandingClock : public cw::KeyingClock {
public:
    qint64 nowUs() override { return 0; }
    bool waitUntilUs(qint64, const std::function<bool()> &stopped) override
    {
        // The wait ends solely through the stop predicate, and false tells the keyer that the time
        // was not reached. A mark once begun therefore stays on until the keyer is halted or
        // destroyed.
        while (!stopped())
            std::this_thread::yield();
        return false;
    }
};

TEST_F(CwFixture, AKeyerGoingAwayInTheMiddleOfAMarkDropsTheLine)
{
    StandingClock standing;
    keyer = std::make_unique<cw::CwKeyer>(radio.get(), cw::CwKeyer::Options{true, &standing, &sound});
    keyer->load();
    lineOn();
    at20Wpm();
    keyer->queueText(QStringLiteral("T"));
    ASSERT_TRUE(pumpEventsUntil([this] { return link.rts(); }, kEventWaitMs));  // the worker thread, not a timer
    // T is a single dash that cannot end by itself on this clock. RTS is checked with no events
    // pumped in between, so the destructor itself has to stop the worker and drop the line.
    keyer.reset();
    EXPECT_FALSE(link.rts());
}

TEST_F(CwFixture, AHaltInTheMiddleOfAMarkReleasesTheLineBeforeItReturnsAndTheKeyerKeysAgainAfterwards)
{
    StandingClock standing;
    keyer = std::make_unique<cw::CwKeyer>(radio.get(), cw::CwKeyer::Options{true, &standing, &sound});
    // A failed ASSERT returns early from the test body. The guard is declared after `standing` and
    // so runs before it is destroyed, on that way out too.
    const auto keyerFirst = qScopeGuard([this] { keyer.reset(); });  // its worker waits on `standing`
    keyer->load();
    lineOn();
    at20Wpm();
    keyer->queueText(QStringLiteral("TEST TEST"));
    // The worker thread, not a timer: the first mark keyed, its tone handed to the output.
    ASSERT_TRUE(pumpEventsUntil(
        [this] {
            // The chunks are added from outside this thread, so they are read under the record's
            // mutex. Line and tone are both awaited, as one may come before the other.
            std::lock_guard lock(sinkRecord->mutex);
            return link.rts() && !sinkRecord->chunks.empty();
        },
        kEventWaitMs));

    // A way out of the program: the mark being keyed ends too, and when halt() returns the worker
    // has let go of the line.
    keyer->halt();
    EXPECT_FALSE(link.rts());
    EXPECT_FALSE(keyer->keying());
    const qsizetype changesAtHalt = link.lineChanges().size();
    // take() empties the record, so the second take further down holds just what was handed over
    // after the halt.
    const size_t chunksAtHalt = sinkRecord->take().size();
    ASSERT_TRUE(pumpEventsUntil([this] { return !keyer->busy(); }, kEventWaitMs));
    const auto changes = link.lineChanges();
    // Changes to off are allowed after the halt; a change to on would mean that the rest of the
    // text was still being keyed.
    for (qsizetype i = changesAtHalt; i < changes.size(); ++i)
        EXPECT_FALSE(changes[i].on) << "keyed after the halt";
    EXPECT_TRUE(sinkRecord->take().empty()) << "no tone after the halt";
    EXPECT_GE(chunksAtHalt, 1u);

    // The keyer itself goes on: the next send keys.
    keyer->queueText(QStringLiteral("E"));
    EXPECT_TRUE(pumpEventsUntil([this] { return link.rts(); }, kEventWaitMs));
    keyer.reset();
    EXPECT_FALSE(link.rts());
}

TEST_F(CwFixture, ARemoteStationsNamesAreKeyedHere)
{
    // The accessory commands find their keyer through this static instance, so the one set before
    // is kept and put back at the end.
    cw::CwKeyer *before = cw::CwKeyer::existing();
    cw::CwKeyer::setInstance(keyer.get());
    cw::registerCwKeyerWindow();
    lineOn();
    at20Wpm();
    EXPECT_TRUE(remote::runAccessory("RCW_C:", "A"));
    EXPECT_TRUE(remote::runAccessory("RCW_JC:", remote::cwKeyName("SHI", true)));
    drain();
    EXPECT_EQ(keyedCode(60), QStringLiteral(".---.-."));  // .- then --.-.
    EXPECT_TRUE(messages.isEmpty());
    cw::CwKeyer::setInstance(before);
}

TEST_F(RootFixture, AnArmedMemoryWriteHoldsWhileTheKeyerKeys)
{
    Root &r = makeRoot();
    VirtualKeyingClock keyingClock(*VirtualClock::current());
    cw::CwKeyer keyer(r.radio, cw::CwKeyer::Options{false, &keyingClock, nullptr});
    cw::CwKeyer::setInstance(&keyer);
    keyer.setValue(cw::Timing::Wpm, 20);
    r.WriteArmCount = StorePart::kArmed;
    r.WriteArmTicks = 0;
    keyer.queueText(QStringLiteral("E"));
    ASSERT_TRUE(keyer.keying());
    // The timeouts are fired by hand without pumping events, so the keyer stays within its mark.
    // Twice the arming time goes by and the write must still be armed.
    for (int tick = 0; tick < 2 * StorePart::kArmTicks; ++tick)
        QMetaObject::invokeMethod(r.clockTimer, "timeout");
    EXPECT_EQ(r.WriteArmCount, StorePart::kArmed);
    // The bound on the pumping turns a keyer that does not finish into a failed check instead of
    // an endless test.
    for (int i = 0; i < 1000 && keyer.busy(); ++i)
        pumpEvents();
    ASSERT_FALSE(keyer.keying());
    for (int tick = 0; tick < StorePart::kArmTicks; ++tick)
        QMetaObject::invokeMethod(r.clockTimer, "timeout");
    EXPECT_EQ(r.WriteArmCount, 0);
    cw::CwKeyer::setInstance(nullptr);
}

TEST_F(RootFixture, TheKeyerWindowsBoxesAndCodeTablesTakeTheDisplayColourWhenItLoads)
{
    Root &r = makeRoot();
    r.setDisplayColour(QStringLiteral("&H80FFFF"));  // light yellow
    const QColor colour = r.DISPLAY1->palette().color(r.DISPLAY1->backgroundRole());
    // The colour text has blue first: 80 blue, FF green, FF red, which QColor takes in the order
    // red, green, blue.
    ASSERT_EQ(colour, QColor(0xFF, 0xFF, 0x80));
    auto record = std::make_shared<MemorySoundSink::Record>();
    SoundOut::setSinkFactory(MemorySoundSink::factory(record));
    SoundOut sound(SoundFormat{44100, 1});
    VirtualKeyingClock keyingClock(*VirtualClock::current());
    cw::CwKeyer keyer(r.radio, cw::CwKeyer::Options{false, &keyingClock, &sound});
    cw::CwKeyer::setInstance(&keyer);

    cw::showCwKeyer();
    cw::CwKeyerWindow *w = cw::cwKeyerWindow();
    ASSERT_NE(w, nullptr);
    std::vector<QWidget *> boxes{w->Text1, w->Text16, w->Text25};
    boxes.insert(boxes.end(), w->variables.begin(), w->variables.end());
    boxes.insert(boxes.end(), w->editorVariables.begin(), w->editorVariables.end());
    for (QWidget *box : boxes)
        EXPECT_EQ(box->palette().color(QPalette::Base), colour) << qPrintable(box->objectName());
    for (QGroupBox *table : {w->Frame6, w->Frame20}) {
        EXPECT_EQ(table->palette().color(QPalette::Window), colour) << qPrintable(table->objectName());
        for (QLabel *label : table->findChildren<QLabel *>())
            EXPECT_EQ(label->palette().color(QPalette::Window), colour) << qPrintable(label->text());
    }
    EXPECT_NE(w->Command7->palette().color(QPalette::Button), colour) << "buttons keep their face";

    // The windows go first because they refer to the local keyer, then the instance pointer to it
    // is cleared before the keyer itself is destroyed.
    unloadAllWindows();
    cw::CwKeyer::setInstance(nullptr);
    SoundOut::setSinkFactory({});
}

}  // namespace
}  // namespace pelorin::test
