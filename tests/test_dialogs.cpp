// The display colour dialog and its colour handler, the UTC offset dialog, the tuner settings dialog,
// the tooltip language dialog and the about box, on a fresh main window.
#include "tests/Fixture.h"

#include "settings/AboutBox.h"
#include "settings/ColorDialog.h"
#include "settings/ColorSwatches.h"
#include "settings/TipsDialog.h"
#include "settings/UtcDialog.h"
#include "windows/WindowOpeners.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>

namespace pelorin::test {
namespace {

// Drives the program's small dialogs with real mouse and key events and checks both effects of
// each choice: what is stored in the settings and what changes on the main window. A fresh main
// window is built for each test, and the dialogs are fetched through accessors such as frmTUNER(),
// so fetching one again after closing it shows what it reads back from the settings. Tests that
// need stored values write them before they open the dialog or load the main window.
void release(QWidget *w)
{
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

// A check box toggles on the release of Space, so both halves are sent. They go straight to the
// widget, which therefore needs no keyboard focus.
void keySpace(QWidget *w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(w, &press);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(w, &up);
}

class Dialogs : public RootFixture {
protected:
    void SetUp() override
    {
        RootFixture::SetUp();
        makeRoot();
    }
    // The colour a control is painted with. Item views fill their area with the Base role and
    // other widgets with Window, so the role depends on the type.
    QColor background(const char *name) const
    {
        auto *w = root->findChild<QWidget *>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        // EXPECT doesn't stop the function, and ASSERT can't be used where a value is returned, so
        // a missing control is caught here and gives an invalid colour.
        if (!w)
            return {};
        return w->palette().color(qobject_cast<QAbstractItemView *>(w) ? QPalette::Base : QPalette::Window);
    }
};

// ---- Display colour ----------------------------------------------------------------------------------

TEST_F(Dialogs, SwatchesStoreTheirNumberAndPaintEveryDisplayControlButTheTxLamp)
{
    // Taken before any swatch is used, so the two controls that must stay unpainted are compared
    // with their own design colours.
    const QColor tx = background("TXPIC1"), txLamp = background("Label6_5");
    ColorDialog &d = frmColor();
    release(d.Label[12]);
    // The number holds red in its low byte: 65535 is 0x00FFFF, so red and green are 255 and blue
    // is 0, which is yellow.
    EXPECT_EQ(stored(QStringLiteral("Graphic"), QStringLiteral("Color")), QStringLiteral("65535"));
    int painted = 0;
    for (const char *name : paintedControls()) {
        if (!root->findChild<QWidget *>(QLatin1String(name)))
            continue;  // not built yet
        ++painted;
        EXPECT_EQ(background(name), QColor(255, 255, 0)) << name;
    }
    // Controls not found are skipped above, so without this count the loop could pass having
    // checked hardly anything.
    EXPECT_GT(painted, 90);
    EXPECT_EQ(background("VFO1caption"), QColor(255, 255, 0)) << "a caption goes with its frame";
    EXPECT_EQ(background("TXPIC1"), tx);
    EXPECT_EQ(background("Label6_5"), txLamp);

    release(d.Label[27]);
    // This is 0x8000000F read as a signed 32-bit number: -2147483648 + 15. It names a system
    // colour, the button face, rather than fixed red, green and blue.
    EXPECT_EQ(stored(QStringLiteral("Graphic"), QStringLiteral("Color")), QStringLiteral("-2147483633"));
    EXPECT_EQ(background("DISPLAY1"), QApplication::palette().color(QPalette::Button));
    // The system colour follows the desktop theme.
    const QPalette before = QApplication::palette();
    // The palette belongs to the whole application, so the old one is kept and put back at the end
    // for the tests that follow.
    QPalette theme = before;
    theme.setColor(QPalette::Button, QColor(10, 20, 30));
    QApplication::setPalette(theme);
    // No swatch is used again: the theme change alone must repaint the controls, list included.
    EXPECT_EQ(background("DISPLAY1"), QColor(10, 20, 30));
    EXPECT_EQ(background("List2m"), QColor(10, 20, 30));
    QApplication::setPalette(before);

    d.Command1->click();
    EXPECT_FALSE(frmColor().isVisible());
}

TEST_F(Dialogs, StoredColourRestoresItsSwatchAndAnUnknownTextPaintsNothing)
{
    const QColor design = background("DISPLAY1");
    // "&HFF8080" is the same number as the 16744576 used below, but as hex text it restores
    // nothing; "12345" is a number that matches no swatch.
    for (const char *text : {"&HFF8080", "12345", ""}) {
        store(QStringLiteral("Graphic"), QStringLiteral("Color"), QLatin1String(text));
        root->ProgramSettings();
        EXPECT_EQ(background("DISPLAY1"), design) << text;
    }
    store(QStringLiteral("Graphic"), QStringLiteral("Color"), QStringLiteral("16744576"));
    root->ProgramSettings();
    // 16744576 is 0xFF8080 with blue in the high byte, so red and green are 0x80 and blue is 0xFF.
    EXPECT_EQ(background("DISPLAY1"), QColor(0x80, 0x80, 0xFF));
    EXPECT_EQ(background("ListSpecMemAll(3)"), QColor(0x80, 0x80, 0xFF));
    // A four-digit colour text is not minus 1.
    EXPECT_EQ(colourNumber(QStringLiteral("&HFFFF&")), 65535u);
    EXPECT_EQ(colourNumber(QStringLiteral("&H8000000F&")), 0x8000000Fu);
    EXPECT_EQ(colourNumber(QStringLiteral("FFFF")), std::nullopt);
}

// ---- UTC offset --------------------------------------------------------------------------------------

TEST_F(Dialogs, EachUtcOptionStoresItsOffsetAndShowsItInTheStatusBar)
{
    struct Case {
        int option;
        const char *caption, *offset;
    };
    UtcDialog &d = frmUTC();
    // The options count from 1, so index 0 is left out. None is marked on opening, since the
    // dialog doesn't show the stored offset.
    for (int n = 1; n <= 25; ++n)
        EXPECT_FALSE(d.Option[size_t(n)]->isChecked());
    // The caption may be padded but the stored text is not: "-  9" stores "-9". These cases fit n
    // - 13 for the negative offsets (4 gives -9) and n - 12 for the positive ones (13 gives 1),
    // with zero last.
    for (const Case c : {Case{25, "+/- 0", "0"}, Case{4, "-  9", "-9"}, Case{13, "+ 1", "1"}, Case{1, "-12", "-12"},
                         Case{24, "+12", "12"}}) {
        EXPECT_EQ(d.Option[size_t(c.option)]->text(), QLatin1String(c.caption));
        d.Option[size_t(c.option)]->click();
        EXPECT_EQ(stored(QStringLiteral("UTC"), QStringLiteral("Offset")), QLatin1String(c.offset));
        EXPECT_EQ(root->status2Text(), QLatin1String(c.offset));
    }
    d.OKButton->click();
    // Opened again, no option is marked.
    UtcDialog &again = frmUTC();
    for (int n = 1; n <= 25; ++n)
        EXPECT_FALSE(again.Option[size_t(n)]->isChecked());
}

TEST_F(Dialogs, UtcMenuOpensTheDialogModalBesideTheMainWindow)
{
    // The opener returns while the dialog is still up: it is modal, but the call doesn't wait for
    // it to close.
    menus::opener(QStringLiteral("UTC"))();
    UtcDialog &d = frmUTC();
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.isModal());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("UTC offset selection"));
    EXPECT_TRUE(menus::entry(QStringLiteral("UTC"))->refusedInCrossband);
    d.OKButton->click();
}

// ---- Tuner settings ----------------------------------------------------------------------------------

TEST_F(Dialogs, TunerChoicesApplyAndStoreTheMomentTheyAreMade)
{
    const auto tuner = [this](const char *key) { return stored(QStringLiteral("Tuner"), QLatin1String(key)); };
    TunerDialog &t = frmTUNER();
    // With nothing stored, the dialog falls back to step 0, FM and 600 ms, and leaves the settings
    // without a key.
    EXPECT_EQ(t.stepIndex(), 0);
    EXPECT_EQ(t.carrierMode(), QStringLiteral("FM"));
    EXPECT_EQ(t.Label7->text(), QStringLiteral("600ms"));
    EXPECT_EQ(tuner("OTT"), QStringLiteral("<missing>")) << "the load stores nothing";

    t.Check2->click();  // One Touch Tune
    // Visibility is asked relative to the main window, because isVisible() is false for every
    // child of a window that isn't shown. The voice control takes the speed slider's place while
    // One Touch Tune is on.
    EXPECT_TRUE(root->voice[2]->isVisibleTo(root.get()));
    EXPECT_FALSE(root->crossbandSpeedSlider->isVisibleTo(root.get()));
    EXPECT_EQ(tuner("OTT"), QStringLiteral("1"));
    keySpace(t.Check2);  // the keyboard as the mouse
    EXPECT_FALSE(root->voice[2]->isVisibleTo(root.get()));
    EXPECT_TRUE(root->crossbandSpeedSlider->isVisibleTo(root.get()));
    EXPECT_EQ(tuner("OTT"), QStringLiteral("0"));

    t.Check1->click();  // No Touch Tune
    // The watch timer runs just as long as No Touch Tune is on.
    EXPECT_TRUE(root->tunerWatchTimer->isActive());
    EXPECT_EQ(tuner("ZTT"), QStringLiteral("1"));
    EXPECT_TRUE(t.noTouchTune());
    t.Check1->click();
    EXPECT_FALSE(root->tunerWatchTimer->isActive());
    EXPECT_EQ(tuner("ZTT"), QStringLiteral("0"));

    t.TuneMode[2]->click();
    EXPECT_EQ(tuner("LDGTuneMode"), QStringLiteral("SCW"));
    EXPECT_EQ(root->TuneCarrierMode, QStringLiteral("SCW"));
    t.Option1[3]->click();
    EXPECT_EQ(tuner("ZTTTime"), QStringLiteral("3"));
    // One move of the slider has to reach three places at once: the label, the setting and the
    // main window's own pacing value.
    t.slider1->setValue(2000);
    EXPECT_EQ(t.Label7->text(), QStringLiteral("2000ms"));
    EXPECT_EQ(tuner("LDGTunePacing"), QStringLiteral("2000"));
    EXPECT_EQ(root->TunePacingMs, 2000);

    t.Command2->click();
    EXPECT_TRUE(t.Frame4->isVisibleTo(&t));
    t.Command3->click();
    EXPECT_FALSE(t.Frame4->isVisibleTo(&t));

    t.Command1->click();
    // The dialog is fetched again after closing, so these values have made the way through the
    // settings. Step 3 stands for a retune after 99'000 Hz.
    TunerDialog &again = frmTUNER();
    EXPECT_TRUE(again.Option1[3]->isChecked());
    EXPECT_EQ(again.retuneAfterHz(), 99'000);
    EXPECT_EQ(again.carrierMode(), QStringLiteral("SCW"));
    EXPECT_EQ(again.pacingMs(), 2000);
}

TEST_F(Dialogs, TuneFunctionsAreRefusedWhileAHandshakeLineKeysTheTransmitter)
{
    for (const Radio::PttLine line : {Radio::PttLine::Rts, Radio::PttLine::Dtr}) {
        root->radio->setPttLine(line);
        TunerDialog &t = frmTUNER();
        for (QCheckBox *box : {t.Check1, t.Check2}) {
            // Cleared for each box, so the count below belongs to this click alone.
            messages.clear();
            box->click();
            // The click has already ticked the box when the refusal comes, so the tick must be
            // taken back. A single message shows that taking it back doesn't refuse a second time.
            EXPECT_FALSE(box->isChecked());
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(messages[0].text.contains(QStringLiteral("tuner control interface")));
        }
        EXPECT_FALSE(root->voice[2]->isVisibleTo(root.get()));
        EXPECT_FALSE(root->tunerWatchTimer->isActive());
        // The keys are still missing, not "0": a refused choice must not touch the settings.
        EXPECT_EQ(stored(QStringLiteral("Tuner"), QStringLiteral("OTT")), QStringLiteral("<missing>"));
        EXPECT_EQ(stored(QStringLiteral("Tuner"), QStringLiteral("ZTT")), QStringLiteral("<missing>"));
    }
}

TEST_F(Dialogs, TunerLoadReadsNoNumberAsOffAndHoldsThePacing)
{
    const QString tuner = QStringLiteral("Tuner");
    store(tuner, QStringLiteral("OTT"), QStringLiteral("1"));
    // Text that is no number counts as off, even "yes", and a step that is no number counts as 0.
    // The pacing of 5000 is held to 2000, in the dialog and on the main window alike.
    store(tuner, QStringLiteral("ZTT"), QStringLiteral("yes"));
    store(tuner, QStringLiteral("ZTTTime"), QStringLiteral("x"));
    store(tuner, QStringLiteral("LDGTunePacing"), QStringLiteral("5000"));
    TunerDialog &t = frmTUNER();
    EXPECT_TRUE(t.oneTouchTune());
    EXPECT_FALSE(t.noTouchTune());
    EXPECT_EQ(t.stepIndex(), 0);
    EXPECT_EQ(t.pacingMs(), 2000);
    EXPECT_EQ(root->TunePacingMs, 2000);
}

TEST_F(Dialogs, StoredTuneFunctionsAreNotAppliedAtStartUpWhileAHandshakeLineKeys)
{
    // Turns the about box off for the start, so that Form_Load runs through without it.
    store(QStringLiteral("try"), QStringLiteral("about"), QStringLiteral("off"));
    store(QStringLiteral("Tuner"), QStringLiteral("OTT"), QStringLiteral("1"));
    store(QStringLiteral("Tuner"), QStringLiteral("ZTT"), QStringLiteral("1"));
    // Here the keying line comes from the settings, so it must be known by the time Form_Load
    // would apply the two stored functions.
    store(QStringLiteral("Serial"), QStringLiteral("ptt"), QStringLiteral("RTS"));
    root->Form_Load();
    EXPECT_FALSE(root->voice[2]->isVisibleTo(root.get()));
    EXPECT_FALSE(root->tunerWatchTimer->isActive());
}

// ---- Tooltip language ------------------------------------------------------------------------------

TEST_F(Dialogs, TooltipDialogShowsTheStoredLanguageAndStoresAChoice)
{
    struct Case {
        const char *stored;
        int selected;
    };
    // "abc" is no number and "7" is past the last option; both show option 0.
    for (const Case c : {Case{"1", 1}, Case{"2", 2}, Case{"abc", 0}, Case{"7", 0}}) {
        store(QStringLiteral("operation"), QStringLiteral("tooltips"), QLatin1String(c.stored));
        TipsDialog &d = frmTipsConfig();
        EXPECT_TRUE(d.Option1[size_t(c.selected)]->isChecked()) << c.stored;
        // Opening only reads: even a value the dialog can't show stays stored until the user picks
        // an option.
        EXPECT_EQ(stored(QStringLiteral("operation"), QStringLiteral("tooltips")), QLatin1String(c.stored));
        d.cmdOK->click();
    }
    // The loop left "7" in the settings. The dialog shows option 0 for it, but
    // storedTooltipLanguage() still returns the raw 7.
    TipsDialog &d = frmTipsConfig();
    // Option 2 can't be picked here, though a stored "2" is shown as selected above.
    EXPECT_FALSE(d.Option1[2]->isEnabled());
    EXPECT_EQ(storedTooltipLanguage(), 7);
    d.Option1[1]->click();
    EXPECT_EQ(stored(QStringLiteral("operation"), QStringLiteral("tooltips")), QStringLiteral("1"));
    EXPECT_EQ(storedTooltipLanguage(), 1);
    store(QStringLiteral("operation"), QStringLiteral("tooltips"), QStringLiteral("abc"));
    EXPECT_EQ(storedTooltipLanguage(), 0);
}

// ---- About box -------------------------------------------------------------------------------------

TEST_F(Dialogs, AboutBoxStoresItsStartUpChoiceAndKeepsItsSize)
{
    {
        AboutBox box(root.get());
        EXPECT_FALSE(box.Check1->isChecked());
        EXPECT_EQ(box.Text1->text(), QStringLiteral("FT847-Vantorel  version  0.1 (built 0) "));
        box.Check1->click();
        // The stored word is the reverse of the tick: ticked stores "off", unticked stores "on".
        EXPECT_EQ(stored(QStringLiteral("try"), QStringLiteral("about")), QStringLiteral("off"));
        box.resize(200, 100);
        // The size is fixed, so the resize has no effect. Integer division gives 691 by 570.
        EXPECT_EQ(box.size(), QSize(10375 / 15, 8555 / 15));
        box.reject();  // Esc
        EXPECT_TRUE(box.exitRequested());
    }
    // The first box is gone by now, so this tick can only come from the settings.
    AboutBox box(root.get());
    EXPECT_TRUE(box.Check1->isChecked());
    keySpace(box.Check1);
    EXPECT_EQ(stored(QStringLiteral("try"), QStringLiteral("about")), QStringLiteral("on"));
}

TEST_F(Dialogs, EnterOnTheAboutBoxAsItOpensIsOkNotExit)
{
    AboutBox box(root.get());
    box.show();
    // Return goes to the widget with the focus, so the outcome rests on OK having it from the
    // start; on the exit button the same key would ask the program to end.
    EXPECT_EQ(box.focusWidget(), box.cmdOK);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(box.focusWidget(), &enter);
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_FALSE(box.exitRequested());
}

// The title bar's close box closes the box, at start-up and from the menu alike; it never ends the
// program as Esc and "OH NO! (exit)" do.
TEST_F(Dialogs, AboutBoxCloseBoxOnlyClosesIt)
{
    {
        AboutBox box(root.get());
        box.show();
        EXPECT_TRUE(box.close());
        EXPECT_FALSE(box.isVisible());
        // Closing counts as accepting, unlike reject(), which asks for the exit.
        EXPECT_EQ(box.result(), QDialog::Accepted);
        EXPECT_FALSE(box.exitRequested());
    }
    // The plain main window goes first; the test needs one with CAT on, to see that closing the
    // box leaves it on.
    root.reset();
    Root &r = rootWithCatOn();
    menus::opener(QStringLiteral("frmAbout"))();
    ASSERT_TRUE(frmAboutLoaded());
    frmAbout().close();
    // The box is expected to be unloaded only after the event loop has run, not as soon as close()
    // returns.
    pumpEvents();
    EXPECT_FALSE(frmAboutLoaded());
    EXPECT_TRUE(r.radio->catOn());
    EXPECT_FALSE(r.EndRequested);
}

TEST_F(Dialogs, AboutExitFromTheMenuReleasesThePttAndSwitchesCatOff)
{
    root.reset();
    Root &r = rootWithCatOn();
    ASSERT_TRUE(r.radio->keyPtt());
    // Drops the frames sent for switching on and keying, so the list read below starts with the
    // exit.
    link.clearRecords();
    menus::opener(QStringLiteral("frmAbout"))();
    AboutBox &box = frmAbout();
    ASSERT_TRUE(box.isVisible());
    EXPECT_FALSE(box.isModal());
    box.Command1->click();
    const QList<QByteArray> w = writes();
    const auto at = [&w](const QByteArray &frame) { return w.indexOf(frame); };
    // indexOf gives -1 for a frame that was not sent, and -1 would pass the order check below, so
    // both frames must be found first.
    ASSERT_GE(at(bytes({0, 0, 0, 0, 0x88})), 0);
    ASSERT_GE(at(bytes({0, 0, 0, 0, 0x80})), 0);
    // The PTT release has to go out before CAT is switched off, while the radio still takes
    // commands; the other way round it could stay on the air.
    EXPECT_LT(at(bytes({0, 0, 0, 0, 0x88})), at(bytes({0, 0, 0, 0, 0x80})));
    EXPECT_FALSE(r.radio->catOn());
    EXPECT_TRUE(r.EndRequested);
}

}  // namespace
}  // namespace pelorin::test
