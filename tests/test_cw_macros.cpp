// The CW keyer's macros: expansion of the QSO variables, sending through the keyer's queue with the
// markers in the transcript, edit mode and the editor, the variables as one value with two views,
// and "> write logbook" through the main window's write arm.
#include "tests/CwFixture.h"
#include "tests/Fixture.h"

#include "cw/CwKeyerWindow.h"
#include "cw/CwMacros.h"
#include "memory/LogDialog.h"
#include "memory/StorePart.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

namespace pelorin::test {
namespace {

using cw::expandVariables;

// Settings written under this pair of names are the ones the keyer window reads back, so both
// strings must match what it uses, or the stored macros never reach it.
const QString kApp = QStringLiteral("Vantorel");
const QString kSection = QStringLiteral("CW-Keyer");

// Writes past the window, straight into the store. A button keeps its old label until
// captionMacros() or the closing of the editor reads the store again.
void storeKey(const QString &key, const QString &value) { SettingsStore::save(kApp, kSection, key, value); }

// The button text of a macro saved without one: never longer than the 40 characters of the box.
TEST(CwMacroButtonText, IsTheMacrosStartOnOneLineWithinTheBoxLimit)
{
    // Exactly at the limit: 40 characters stay whole, while 41 are cut to 37 plus three dots,
    // which makes 40 again.
    const QString forty = QStringLiteral("0123456789").repeated(4);
    // The limit counts after the line breaks are folded. "A\r\n" twenty times is 60 characters but
    // folds to 40 and fits; twenty-one times folds to 42 and is cut. A CR LF pair gives one space,
    // and so does a lone CR or LF.
    const struct {
        QString text, buttonText;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("CQ"), QStringLiteral("CQ")},
        {forty, forty},
        {forty + QStringLiteral("X"), forty.left(37) + QStringLiteral("...")},
        {QStringLiteral("CQ\r\nDE\rX\nK"), QStringLiteral("CQ DE X K")},
        {QStringLiteral("A\r\n").repeated(20), QStringLiteral("A ").repeated(20)},
        {QStringLiteral("A\r\n").repeated(21), QStringLiteral("A ").repeated(21).left(37) + QStringLiteral("...")},
        {QStringLiteral("CQ TEST ").repeated(5000), QStringLiteral("CQ TEST ").repeated(5).left(37) + QStringLiteral("...")},
    };
    for (const auto &c : cases) {
        // The label is cut to 50 characters so that a failure in the 40,000 character case does
        // not print the whole macro as its trace.
        SCOPED_TRACE(c.text.left(50).toStdString());
        const QString b = cw::buttonTextOf(c.text);
        EXPECT_EQ(b, c.buttonText);
        // Ties the literal 40 of the table to the constant: a smaller kDescriptionMax fails here
        // even if the strings above still match.
        EXPECT_LE(b.size(), cw::kDescriptionMax);
    }
}

TEST(CwMacroExpansion, ReplacesEachMarkOnceAndLeavesEverythingElseAsTyped)
{
    const QString value20 = QStringLiteral("ABCDEFGHIJKLMNOPQRST");
    // The values are listed from ^1 upwards; those left out at the end stay empty.
    struct Case {
        const char *text;
        QStringList values;
        QString expanded;
    };
    // Only ^1 to ^8 are marks, so "^9", "^0" and a caret at the end stay as typed. In "^^1" the
    // second caret does not start a mark either, although variable 1 holds X. In "x^8y" the value
    // goes in without added spaces: x + sunny + y.
    const Case cases[] = {
        {"CQ DE ^3 ^3 K", {{}, {}, QStringLiteral("MYCALL")}, QStringLiteral("CQ DE MYCALL MYCALL K")},
        {"^1^2^3^4^5", {}, QString()},
        // A value is inserted as typed: its caret is not expanded again, and nothing loops.
        {"^1", {QStringLiteral("^2"), QStringLiteral("B")}, QStringLiteral("^2")},
        {"^1", {QStringLiteral("^1")}, QStringLiteral("^1")},
        {"^^1", {QStringLiteral("X")}, QStringLiteral("^^1")},
        {"A^9B^0C^", {QStringLiteral("X")}, QStringLiteral("A^9B^0C^")},
        {"^1^1^1^1^1^1^1^1^1^1", {value20}, value20.repeated(10)},
        {"x^8y ^5",
         {{}, {}, {}, {}, QStringLiteral("599"), {}, {}, QStringLiteral("sunny")},
         QStringLiteral("xsunnyy 599")},
    };
    for (const Case &c : cases) {
        // A fresh array for each case, so no value is carried over. Index k holds variable k + 1,
        // and a case may list at most eight values because the copy below does not check the
        // bound.
        std::array<QString, 8> values;
        for (int k = 0; k < c.values.size(); ++k)
            values[k] = c.values[k];
        EXPECT_EQ(expandVariables(QLatin1String(c.text), values), c.expanded) << c.text;
    }
    // A macro of any length is expanded whole.
    const QString longText = QStringLiteral("^1 ").repeated(20000);
    // Each "^1 " becomes "AB ", also three characters, so 20,000 repeats must give 60,000; a limit
    // on the length would show as a smaller size.
    EXPECT_EQ(expandVariables(longText, {QStringLiteral("AB")}).size(), 20000 * 3);
}

// Adds a visible keyer window to the keyer of CwFixture. The window is built on a reference to
// that keyer, so wherever both are replaced or torn down the window has to go first.
class CwMacros : public CwFixture {
protected:
    void SetUp() override
    {
        CwFixture::SetUp();
        makeWindow();
    }
    void TearDown() override
    {
        window.reset();
        CwFixture::TearDown();
    }
    // Also used within a test to stand for a program restart. The window has to be shown because
    // isVisible() is false for each child of a hidden window, which would defeat the checks on the
    // editor frame.
    void makeWindow()
    {
        // Without this the assignment below would build the new window while the old one still
        // existed, and two windows would share the keyer for a moment.
        window.reset();
        window = std::make_unique<cw::CwKeyerWindow>(*keyer);
        window->captionMacros();
        window->resize(900, 700);
        window->show();
    }
    // A mouse button released over "edit macros".
    void editMacrosUp(Qt::MouseButton button = Qt::LeftButton)
    {
        const QPointF at(5, 5);
        QMouseEvent up(QEvent::MouseButtonRelease, at, window->Command21->mapToGlobal(at), button, Qt::NoButton,
                       Qt::NoModifier);
        // Only the release is sent, without a press before it, since the release alone switches
        // edit mode. sendEvent() returns after the handler has run, so callers can check the
        // result on the next line.
        QCoreApplication::sendEvent(window->Command21, &up);
    }
    QString transcript() const { return window->Text1->toPlainText(); }
    std::unique_ptr<cw::CwKeyerWindow> window;
};

TEST_F(CwMacros, AMacroWithAllEightMarksIsKeyedWithTheVariablesFramedByItsMarkers)
{
    lineOn();
    at20Wpm();
    storeKey(QStringLiteral("Macro-3"), QStringLiteral("^1^2^3^4^5^6^7^8"));
    const char *values[] = {"E", "T", "E", "T", "E", "E", "T", "T"};
    // Variables count from 1 and the array from 0. Each value is a letter of a single element, E a
    // dot and T a dash, so the keyed code shows which variable went into which place.
    for (int k = 1; k <= 8; ++k)
        keyer->macros().setVariable(k, QLatin1String(values[k - 1]));
    // The buttons count from 0 and the stored keys and markers from 1: index 2 is Macro-3 and
    // writes "M#3".
    window->macroButtons[2]->click();
    drain();
    // At 20 words a minute a dot lasts 1200 / 20 = 60 ms. E T E T E E T T then reads as .-.-..--
    // with one element for each variable.
    EXPECT_EQ(keyedCode(60), QStringLiteral(".-.-..--"));
    EXPECT_EQ(transcript(), QStringLiteral("M#3:ETETEETT M#3 end\n"));
    // A widget can only have the focus while its window is active. Where the platform activates no
    // window, the second half lets the check pass.
    EXPECT_TRUE(window->Text1->hasFocus() || !QApplication::focusWindow());
    EXPECT_EQ(window->Text1->textCursor().position(), transcript().size());

    // An empty macro writes only its two markers.
    window->macroButtons[13]->click();
    drain();
    EXPECT_TRUE(transcript().endsWith(QStringLiteral("M#14: M#14 end\n")));
}

TEST_F(CwMacros, AMacroPressedDuringAnotherIsKeyedAfterItWithTheTextOfItsPress)
{
    lineOn();
    at20Wpm();
    storeKey(QStringLiteral("Macro-1"), QStringLiteral("EE"));
    storeKey(QStringLiteral("Macro-2"), QStringLiteral("^1"));
    keyer->macros().setVariable(1, QStringLiteral("T"));
    window->macroButtons[0]->click();
    // Without this the second press might find an idle keyer, and the test would prove nothing
    // about queueing.
    ASSERT_TRUE(keyer->keying());
    window->macroButtons[1]->click();
    keyer->macros().setVariable(1, QStringLiteral("E"));  // after the press: not in its text
    drain();
    // Two dots for EE, then the dash of the T that variable 1 held at the press. Expansion at the
    // time of keying would give three dots.
    EXPECT_EQ(keyedCode(60), QStringLiteral("..-"));
    EXPECT_EQ(transcript(), QStringLiteral("M#1:EE M#1 end\nM#2:T M#2 end\n"));
}

TEST_F(CwMacros, StopEndsTheMacroWithItsEndMarkerAndDropsTheMacrosQueuedBehindIt)
{
    lineOn();
    at20Wpm();
    storeKey(QStringLiteral("Macro-1"), QStringLiteral("TTTTTT"));
    storeKey(QStringLiteral("Macro-2"), QStringLiteral("EEE"));
    int waits = 0;
    // The hook runs inside the keyer's own wait, so the stop arrives in the middle of keying. The
    // counter limits it to the first wait; later waits pass without another stop.
    keyingClock.onWait = [&] {
        if (++waits == 1)
            window->Command7_Click();  // as the first T's mark ends
    };
    window->macroButtons[0]->click();
    window->macroButtons[1]->click();
    drain();
    // The hook refers to the local counter, so it is removed before the counter goes out of scope.
    keyingClock.onWait = {};
    // Of six Ts only the one already keyed is shown. The end marker still follows it, while macro
    // 2 leaves neither marker nor text.
    EXPECT_EQ(transcript(), QStringLiteral("M#1:T M#1 end\n"));
    EXPECT_TRUE(transcript().startsWith(QStringLiteral("M#1:")));
    EXPECT_TRUE(transcript().endsWith(QStringLiteral(" M#1 end\n")));
    EXPECT_EQ(transcript().count(QStringLiteral("M#1 end")), 1);
    EXPECT_FALSE(transcript().contains(QStringLiteral("M#2")));
    EXPECT_FALSE(link.lineChanges().isEmpty());
    EXPECT_FALSE(link.lineChanges().back().on);  // the key line is up
}

TEST_F(CwMacros, EditModeOpensTheMacroInsteadOfKeyingIt)
{
    storeKey(QStringLiteral("Macro-11"), QStringLiteral("CQ\r\nDE ^3"));
    storeKey(QStringLiteral("Mdesc-11"), QStringLiteral("call"));
    storeKey(QStringLiteral("Macro-12"), QStringLiteral("TU"));
    editMacrosUp(Qt::RightButton);  // any mouse button
    EXPECT_TRUE(keyer->macros().editMode());
    EXPECT_TRUE(window->Timer10->isActive());
    // Edit mode alone only blinks; the editor frame waits until a macro button says which macro to
    // open.
    EXPECT_FALSE(window->Frame15->isVisible());

    window->macroButtons[10]->click();
    // In edit mode the click goes to the editor and puts nothing in the keyer's queue.
    EXPECT_FALSE(keyer->busy());
    EXPECT_TRUE(transcript().isEmpty());
    EXPECT_TRUE(window->Frame15->isVisible());
    EXPECT_EQ(window->Frame15->title(), QStringLiteral("Multiline macro editor (Macro #11)"));
    // The tag records which macro the editor is on; it follows each change of macro and survives
    // hiding the window.
    EXPECT_EQ(window->Frame15->property("tag").toString(), QStringLiteral("macro11"));
    EXPECT_EQ(window->Label18->text(), QStringLiteral("MACRO #11"));
    // The store holds CR LF, the text box a single line feed. Saving turns it back into CR LF.
    EXPECT_EQ(window->Text16->toPlainText(), QStringLiteral("CQ\nDE ^3"));
    EXPECT_EQ(window->Text25->text(), QStringLiteral("call"));
    EXPECT_FALSE(window->Timer10->isActive());

    window->Text16->setPlainText(QStringLiteral("unsaved"));
    // Opening another macro replaces the unsaved text without asking.
    window->macroButtons[11]->click();
    EXPECT_EQ(window->Frame15->property("tag").toString(), QStringLiteral("macro12"));
    EXPECT_EQ(window->Text16->toPlainText(), QStringLiteral("TU"));
    // Macro 12 has no stored button text, so the box must be emptied; otherwise "call" from macro
    // 11 would stay and could be saved with the wrong macro.
    EXPECT_TRUE(window->Text25->text().isEmpty());

    editMacrosUp();
    EXPECT_FALSE(keyer->macros().editMode());
    EXPECT_FALSE(window->Frame15->isVisible());
    window->macroButtons[11]->click();
    // Nothing drains the queue here, so the macro may still be waiting or may already have written
    // its marker; either shows that the click keys again.
    EXPECT_TRUE(keyer->busy() || transcript().startsWith(QStringLiteral("M#12:")));
}

TEST_F(CwMacros, TheBlinkGreysTheButtonsForAMomentAndAlwaysEndsInTheButtonFace)
{
    // Taken before edit mode starts, as the colour that every button must return to.
    const QColor face = window->macroButtons[0]->palette().color(QPalette::Button);
    editMacrosUp();
    EXPECT_EQ(window->Command21->palette().color(QPalette::Button), QColor::fromRgb(0xFF8080));
    // The tick is called directly, so the test does not depend on when the real timer fires.
    window->Timer10_Timer();
    EXPECT_EQ(window->macroButtons[14]->palette().color(QPalette::Button), QColor::fromRgb(0xE0E0E0));
    window->Command7_Click();  // stop keying ends the blink; the tick under way still finishes
    EXPECT_FALSE(window->Timer10->isActive());
    EXPECT_TRUE(keyer->macros().editMode());
    // The return from grey runs on the virtual clock and not on Timer10, so it still comes after
    // the timer was stopped. Otherwise a stop during the grey phase would leave the buttons grey.
    clock.advance(cw::CwKeyerWindow::kBlinkGreyMs);
    for (QPushButton *b : window->macroButtons)
        EXPECT_EQ(b->palette().color(QPalette::Button), face);
}

TEST_F(CwMacros, SaveReloadClearAndCloseLabelTheButtons)
{
    const QString text45 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHI");
    struct Case {
        const char *name;
        QString text, description;  // stored keys; a null description is a missing key
        QString caption, toolTip;   // a null tooltip: left as it was
    };
    // Without a button text the caption comes from the macro: line breaks dropped, at most 30
    // characters, and "..." added even to a short text. A stored button text has its breaks turned
    // into spaces and gets "..." only after 40 characters. An empty macro shows "(empty)" whatever
    // its button text.
    const Case cases[] = {
        {"ten characters", QStringLiteral("ABCDEFGHIJ"), QString(), QStringLiteral("ABCDEFGHIJ..."),
         QStringLiteral("ABCDEFGHIJ")},
        {"empty description", QStringLiteral("ABCDEFGHIJ"), QStringLiteral(""), QStringLiteral("ABCDEFGHIJ..."),
         QStringLiteral("ABCDEFGHIJ")},
        {"blank line", QStringLiteral("CQ\r\n\r\nK"), QString(), QStringLiteral("CQK..."), QStringLiteral("CQK")},
        {"45 characters", text45, QString(), text45.left(30) + QStringLiteral("..."), text45},
        {"empty text", QString(), QStringLiteral("desc"), QStringLiteral("Macro #5 (empty)"), QString()},
        {"description", QStringLiteral("CQ K"), QStringLiteral("CQ K"), QStringLiteral("CQ K"), QString()},
        // A button text is one line, cut to the button's limit; the whole text is the tooltip.
        {"broken description", QStringLiteral("CQ\r\nK"), QStringLiteral("CQ\r\nK"), QStringLiteral("CQ K"),
         QStringLiteral("CQ\nK")},
        {"long description", text45, text45, text45.left(40) + QStringLiteral("..."), text45},
    };
    for (const Case &c : cases) {
        // Removes what the previous case stored, since a null description in the table stands for
        // a missing key and not for an empty one.
        SettingsStore::remove(kApp, kSection, QStringLiteral("Mdesc-5"));
        storeKey(QStringLiteral("Macro-5"), c.text);
        if (!c.description.isNull())
            storeKey(QStringLiteral("Mdesc-5"), c.description);
        // A known tooltip, so that a close which leaves the tooltip alone can be told from one
        // which clears it.
        window->macroButtons[4]->setToolTip(QStringLiteral("before"));
        // Closing the editor also ends edit mode, so each case has to switch it on again before
        // its click opens the editor.
        editMacrosUp();
        window->macroButtons[4]->click();
        window->Command25_Click();  // close
        EXPECT_EQ(window->macroButtons[4]->text(), c.caption) << c.name;
        EXPECT_EQ(window->macroButtons[4]->toolTip(), c.toolTip.isNull() ? QStringLiteral("before") : c.toolTip)
            << c.name;
        EXPECT_FALSE(window->Frame15->isVisible());
        EXPECT_FALSE(keyer->macros().editMode());
    }
}

// A macro saved without a button text stores no more than a button text holds (not the 80 KB of the
// whole text): its first characters, "..." where cut. A long button text stored before is cut to the
// button's limit with its whole text as the tooltip, and no control leaves the window in any panel.
TEST_F(CwMacros, AFortyThousandCharacterMacroLeavesEveryControlInsideTheWindow)
{
    const QString text = QStringLiteral("CQ TEST ").repeated(5000);
    ASSERT_EQ(text.size(), 40000);
    editMacrosUp();
    window->macroButtons[3]->click();
    window->Text16->setPlainText(text);
    window->Command24_Click();
    window->Command25_Click();
    EXPECT_EQ(stored(QStringLiteral("Macro-4")), text);
    EXPECT_EQ(stored(QStringLiteral("Mdesc-4")), text.left(cw::kDescriptionMax - 3) + QStringLiteral("..."));
    EXPECT_EQ(window->macroButtons[3]->text(), text.left(cw::kDescriptionMax - 3) + QStringLiteral("..."));
    EXPECT_TRUE(window->macroButtons[3]->toolTip().isEmpty());
    storeKey(QStringLiteral("Mdesc-4"), text);  // as an earlier version stored it
    window->captionMacros();
    // A text cut on saving has 37 characters and the dots, 40 in all. One cut only for display
    // keeps 40 and adds the dots, 43 in all, so the two expected captions differ.
    EXPECT_EQ(window->macroButtons[3]->text(), text.left(cw::kDescriptionMax) + QStringLiteral("..."));
    EXPECT_EQ(window->macroButtons[3]->toolTip(), text);
    storeKey(QStringLiteral("Mdesc-5"), QStringLiteral("CQ\r\nK"));  // a broken button text: one line
    storeKey(QStringLiteral("Macro-5"), QStringLiteral("CQ K"));
    window->captionMacros();
    EXPECT_EQ(window->macroButtons[4]->text(), QStringLiteral("CQ K"));
    EXPECT_EQ(window->macroButtons[4]->toolTip(), QStringLiteral("CQ\nK"));
    // A shorter button text later takes its own tooltip away.
    storeKey(QStringLiteral("Mdesc-4"), QStringLiteral("CQ"));
    window->captionMacros();
    EXPECT_EQ(window->macroButtons[3]->text(), QStringLiteral("CQ"));
    EXPECT_TRUE(window->macroButtons[3]->toolTip().isEmpty());
    // Puts the long button text back so that the layout checks below run with the widest caption.
    storeKey(QStringLiteral("Mdesc-4"), text);
    window->captionMacros();

    const auto everyControlInside = [this](const char *state) {
        // Qt does not shrink a window below its minimum size. If a long text widened the layout,
        // the window stays larger than asked and the size checks below fail.
        window->resize(1024, 768);
        // Lets the pending layout and resize events run before any position is read.
        pumpEvents();
        EXPECT_LE(window->width(), 1024) << state;
        EXPECT_LE(window->height(), 768) << state;
        for (QWidget *w : window->findChildren<QWidget *>()) {
            // Controls of the panels not on view are skipped; each call covers the panel now
            // showing, hence one call per panel.
            if (!w->isVisible())
                continue;
            // A control may sit several frames deep, so its corner is converted to window
            // coordinates before the comparison.
            const QRect at(w->mapTo(window.get(), QPoint(0, 0)), w->size());
            EXPECT_TRUE(window->rect().contains(at)) << state << " " << qPrintable(w->objectName()) << " "
                                                     << w->metaObject()->className();
        }
    };
    everyControlInside("keyer panel");
    EXPECT_TRUE(window->Command7->isVisible());
    editMacrosUp();
    window->macroButtons[3]->click();  // the editor with the whole text
    everyControlInside("editor");
    window->Command25_Click();
    window->Command2_Click();
    everyControlInside("settings");
}

// A macro's line break is one line break in the transcript.
TEST_F(CwMacros, AMacrosLineBreakShowsAsOneInTheTranscript)
{
    lineOn();
    at20Wpm();
    storeKey(QStringLiteral("Macro-6"), QStringLiteral("E\r\nT"));
    window->macroButtons[5]->click();
    drain();
    EXPECT_EQ(transcript(), QStringLiteral("M#6:E\nT M#6 end\n"));
}

TEST_F(CwMacros, TheEditorStoresOnlyOnSaveAndKeepsItsLimits)
{
    const QString text45 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHI");
    editMacrosUp();
    window->macroButtons[1]->click();
    window->insertMark(1);
    window->insertMark(2);
    // Each mark goes in with a space on both sides, four characters in all. Two marks give 8
    // characters with two spaces between them, and the cursor ends behind the second.
    EXPECT_EQ(window->Text16->toPlainText(), QStringLiteral(" ^1  ^2 "));
    EXPECT_EQ(window->Text16->textCursor().position(), 8);

    // Saved with an empty button text: the text's start, one line within the box's 40 characters, is
    // the button text; the caption waits for close.
    window->Text16->setPlainText(QStringLiteral("CQ\n") + text45);
    window->Command24_Click();
    EXPECT_EQ(stored(QStringLiteral("Macro-2")), QStringLiteral("CQ\r\n") + text45);
    // The line break counts as one space: 3 + 45 = 48 characters, over the limit, so 37 and the
    // dots remain.
    const QString buttonText = (QStringLiteral("CQ ") + text45).left(37) + QStringLiteral("...");
    EXPECT_EQ(stored(QStringLiteral("Mdesc-2")), buttonText);
    EXPECT_EQ(window->macroButtons[1]->text(), QStringLiteral("Macro #2 (empty)"));
    window->Command25_Click();
    EXPECT_EQ(window->macroButtons[1]->text(), buttonText);

    // Opened again the button text box shows it; typing, then close: nothing stored.
    editMacrosUp();
    window->macroButtons[1]->click();
    EXPECT_EQ(window->Text25->text(), buttonText);
    window->Text16->setPlainText(QStringLiteral("typed"));
    // Empties the button text box, so at the close both boxes differ from the store and neither
    // change may be written.
    window->Command37_Click();
    window->Command25_Click();
    EXPECT_EQ(stored(QStringLiteral("Macro-2")), QStringLiteral("CQ\r\n") + text45);
    editMacrosUp();
    window->macroButtons[1]->click();
    EXPECT_EQ(window->Text16->toPlainText(), QStringLiteral("CQ\n") + text45);

    // Reload reads the text again and leaves the button text; a missing key leaves the typed text.
    window->Text16->setPlainText(QStringLiteral("typed"));
    window->Command37_Click();
    window->Command35_Click();
    EXPECT_EQ(window->Text16->toPlainText(), QStringLiteral("CQ\n") + text45);
    // Still empty from the clearing above: reload fetches the macro text only.
    EXPECT_TRUE(window->Text25->text().isEmpty());
    window->macroButtons[6]->click();
    window->Text16->setPlainText(QStringLiteral("typed"));
    window->Command35_Click();
    EXPECT_EQ(window->Text16->toPlainText(), QStringLiteral("typed"));
    window->Command34_Click();
    EXPECT_TRUE(window->Text16->toPlainText().isEmpty());
    EXPECT_EQ(stored(QStringLiteral("Macro-7")), QStringLiteral("<none>"));

    // Hidden and shown again, the editor is where it was, without blink.
    window->close();
    window->show();
    EXPECT_TRUE(window->Frame15->isVisible());
    EXPECT_EQ(window->Frame15->property("tag").toString(), QStringLiteral("macro7"));
    EXPECT_FALSE(window->Timer10->isActive());
}

TEST_F(CwMacros, EachVariableHasOneValueStoredOnLeavingEitherBoxAndLoadedAtStart)
{
    QLineEdit *panel = window->variables[2];
    QLineEdit *editor = window->editorVariables[2];
    panel->setText(QStringLiteral("DL1ABC"));
    // setText() does not emit editingFinished, so the test emits it as leaving the box would. Only
    // then is the value stored and passed to the other box.
    emit panel->editingFinished();
    EXPECT_EQ(stored(QStringLiteral("Var-3")), QStringLiteral("DL1ABC"));
    EXPECT_EQ(keyer->macros().variable(3), QStringLiteral("DL1ABC"));
    EXPECT_EQ(editor->text(), QStringLiteral("DL1ABC"));

    // Edit mode on, then the panel changed: leaving the editor box keeps the newer value.
    editMacrosUp();
    panel->setText(QStringLiteral("DL2XYZ"));
    emit panel->editingFinished();
    // The editor box is left without any typing in it. It must already show DL2XYZ, or leaving it
    // would write the older DL1ABC over the newer value.
    emit editor->editingFinished();
    EXPECT_EQ(panel->text(), QStringLiteral("DL2XYZ"));
    EXPECT_EQ(stored(QStringLiteral("Var-3")), QStringLiteral("DL2XYZ"));

    editor->setText(QStringLiteral(""));
    emit editor->editingFinished();
    EXPECT_TRUE(panel->text().isEmpty());
    EXPECT_EQ(stored(QStringLiteral("Var-3")), QString());

    // A restart loads the stored values; a missing key gives an empty box.
    storeKey(QStringLiteral("Var-1"), QStringLiteral("OK1AA"));
    SettingsStore::remove(kApp, kSection, QStringLiteral("Var-8"));
    // The window refers to the keyer that makeKeyer() replaces, so it has to go first.
    window.reset();
    makeKeyer();
    makeWindow();
    EXPECT_EQ(window->variables[0]->text(), QStringLiteral("OK1AA"));
    EXPECT_EQ(window->editorVariables[0]->text(), QStringLiteral("OK1AA"));
    EXPECT_TRUE(window->variables[7]->text().isEmpty());
}

// Builds the program's root instead of a lone keyer, because writing to the logbook needs the
// store part with its arm and the log dialog. The keyer and its window are built here on the
// root's radio.
class CwMacroLogbook : public RootFixture {
protected:
    void SetUp() override
    {
        RootFixture::SetUp();
        Root &r = makeRoot();
        EXPECT_TRUE(seedProgramFolder().isEmpty());
        part = StorePart::of(r);
        keyer = std::make_unique<cw::CwKeyer>(r.radio, cw::CwKeyer::Options{false, &keyingClock, nullptr});
        window = std::make_unique<cw::CwKeyerWindow>(*keyer);
        cw::CwMacros &m = keyer->macros();
        m.setVariable(1, QStringLiteral("dl1abc"));
        m.setVariable(2, QStringLiteral("Hans"));
        m.setVariable(5, QStringLiteral("579"));
    }
    void TearDown() override
    {
        // Reverse of the order of building: the window uses the keyer, and the keyer uses the
        // root's radio.
        window.reset();
        keyer.reset();
        RootFixture::TearDown();
    }
    void finishStore()
    {
        // Moves the virtual clock in steps of 1 ms until the store is done, with 10,000 steps as
        // the limit so that a store which never ends cannot hang the test.
        for (int ms = 0; ms < 10'000 && part->storeRunning(); ++ms)
            clock.advance(1);
    }
    void expectFilled(memory::LogDialog &d)
    {
        // Variables 1, 2 and 5 fill callsign, name and sent report. SetUp sets no variable for the
        // received report, so the 59 in txtRX does not come from those three.
        EXPECT_EQ(d.txtCallsign->text(), QStringLiteral("dl1abc"));
        EXPECT_EQ(d.txtName->text(), QStringLiteral("Hans"));
        EXPECT_EQ(d.txtTX->text(), QStringLiteral("579"));
        EXPECT_EQ(d.txtRX->text(), QStringLiteral("59"));
    }
    // Declared before the keyer, which keeps a pointer to it: members are destroyed in reverse
    // order, so the clock outlives the keyer.
    VirtualKeyingClock keyingClock{clock};
    StorePart *part = nullptr;
    std::unique_ptr<cw::CwKeyer> keyer;
    std::unique_ptr<cw::CwKeyerWindow> window;
};

TEST_F(CwMacroLogbook, TheFirstPressArmsAndFillsTheHiddenDialogTheSecondOpensIt)
{
    window->Command41->click();
    EXPECT_TRUE(part->armed());
    memory::LogDialog *d = memory::currentLogDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->isVisible());
    expectFilled(*d);

    window->Command41->click();
    EXPECT_FALSE(part->armed());
    // The second press shows the dialog that the first one filled and creates no new one, so the
    // pointer stays good for the rest of the test.
    ASSERT_EQ(memory::currentLogDialog(), d);
    EXPECT_TRUE(d->isVisible());
    expectFilled(*d);
    finishStore();

    // With the dialog open every press fills it again; the other fields keep what they hold.
    d->txtQTH->setText(QStringLiteral("JO62"));
    keyer->macros().setVariable(1, QStringLiteral("OK1AA"));
    window->Command41->click();
    EXPECT_EQ(d->txtCallsign->text(), QStringLiteral("OK1AA"));
    EXPECT_EQ(d->txtQTH->text(), QStringLiteral("JO62"));
    // A press with the dialog open also starts a new arm, in addition to filling the fields.
    EXPECT_TRUE(part->armed());
}

TEST_F(CwMacroLogbook, ItCompletesAWriteArmedByAnotherWriteButtonAndTheArmLapses)
{
    // The arm belongs to the store part and not to a button, so one write button can arm it and
    // another complete the write.
    part->EnterSKED_Click();
    ASSERT_TRUE(part->armed());
    finishStore();
    window->Command41->click();
    EXPECT_FALSE(part->armed());
    memory::LogDialog *d = memory::currentLogDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    expectFilled(*d);
    finishStore();

    // Removes the open dialog, so that the next press is again a first press that arms.
    d->unload();
    window->Command41->click();
    ASSERT_TRUE(part->armed());
    // Ticks are called directly, without moving the clock. After kArmTicks of them with no second
    // press the arm is gone, and a later press would have to arm again.
    for (int tick = 0; tick < StorePart::kArmTicks; ++tick)
        part->clockTick();
    EXPECT_FALSE(part->armed());
}

}  // namespace
}  // namespace pelorin::test
