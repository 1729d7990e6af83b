// The main window's views, its button bar and the scanner, priority and transverter buttons: which
// frame each view shows and stores as the start view, what the start-up restores, what goes to the
// radio and to a remote station, and what the bar does for each index.
#include "Fixture.h"

#include "core/Activity.h"
#include "mainwindow/ButtonBar.h"
#include "mainwindow/Menus.h"
#include "mainwindow/Views.h"
#include "memory/MemoryPart.h"
#include "memory/StorePart.h"
#include "scan/ScannerWindow.h"
#include "settings/Transverter.h"

#include <QGroupBox>
#include <QListView>
#include <QStatusBar>

namespace pelorin::test {
namespace {

class Views : public RootFixture {
protected:
    void TearDown() override
    {
        for (const QString &w : registered)
            menus::unregisterWindow(w);
        scan::unloadMemoryScanner();
        RootFixture::TearDown();
    }

    // The names of the visible view frames.
    static QStringList shownFrames(Root &r)
    {
        // The names come in the order of frames(). Comparing the result with a one-element list
        // therefore checks two things at once: the wanted frame is shown, and no other frame is.
        QStringList out;
        // isVisibleTo(&r) asks whether the frame would be visible if the main window were, so the
        // answer does not depend on the main window itself being on screen.
        for (QGroupBox *f : r.views->frames())
            if (f->isVisibleTo(&r))
                out << f->objectName();
        return out;
    }

    static bool shown(Root &r, const QWidget *w) { return w->isVisibleTo(&r); }

    // Registers a stand-in for a window that is not part of the program yet; counts its openings.
    void fakeWindow(const QString &name, std::function<void()> open = {})
    {
        // Noted before registering, so that TearDown removes the name however the test ends.
        registered << name;
        // The opener copies name and open, so both outlive this call. Whatever open itself
        // captures by reference must still exist when the button under test runs it.
        menus::registerWindow(name, [this, name, open] {
            // Recorded before the callback runs, once per opening.
            opened << name;
            if (open)
                open();
        });
    }

    // Tests that compare the spoken hints switch this lamp on first.
    void voiceOn(Root &r) { r.activity->setOn(Activity::Voice, true); }

    // Names that TearDown takes out of the window registry.
    QStringList registered;
    // Window names in order of opening; a window opened twice stands here twice.
    QStringList opened;
};

// ---- The view buttons ----------------------------------------------------------------------------------------

struct ViewCase {
    const char *button;  // objectName
    const char *value;   // stored under "operation"/"start"
    const char *frame;   // the only frame shown
    bool memoryMode;     // MEM-MODE shown and VFO-MODE hidden (else the reverse) after the start-up
    bool stepHidden;     // the button hides the kHz step label
    const char *hint;
};

// GoogleTest finds this by its name and signature and uses it to label a failing case by its
// button.
void PrintTo(const ViewCase &c, std::ostream *os) { *os << c.button; }

// The logbook and the VFO view share LOGFrame, so for those two rows the stored value and the hint
// are what tell them apart. The four memory rows are the ones that hide the step label and come
// back in MEM-MODE.
const ViewCase kViewCases[] = {
    {"MEMSWITCH", "mem1", "MEMFrame", true, true, "showing memory banks 1"},
    {"CMEM", "mem2", "BCmemFrame", true, true, "memory banks 2"},
    {"SMEM", "mem3", "SpecialMEMFrame", true, true, "memory banks 3"},
    {"RMEM", "mem4", "REPmemFrame", true, true, "memory banks 4"},
    {"logbook1", "log", "LOGFrame", false, false, "showing station logbook"},
    {"Skeds1", "sked", "SKEDFrame", false, false, "showing skedbook memories"},
    {"VFOSWITCH1", "vfo", "LOGFrame", false, false, "vfo mode"},
};

class ViewButton : public Views, public ::testing::WithParamInterface<ViewCase> { };

TEST_P(ViewButton, ShowsOneFrameStoresItsViewAndSendsNothing)
{
    const ViewCase &c = GetParam();
    Root &r = rootWithCatOn();
    voiceOn(r);
    // A value that RMEM_Click overwrites with "mem4". If the previous view were remembered one
    // step too late, "memS3" would turn up in PrevStartView below.
    store(QStringLiteral("operation"), QStringLiteral("start"), QStringLiteral("memS3"));
    r.views->RMEM_Click();  // another frame first, and "mem4" stored
    // RMEM_Click has a hint of its own; dropping it here leaves just the hint of the button under
    // test.
    spoken.clear();
    link.clearRecords();

    // Goes through the real button, found by its object name, so the connection from button to
    // handler is tested as well.
    r.findChild<QPushButton *>(QLatin1String(c.button))->click();

    EXPECT_EQ(shownFrames(r), QStringList{QLatin1String(c.frame)});
    EXPECT_EQ(stored(QStringLiteral("operation"), QStringLiteral("start")), QLatin1String(c.value));
    // The click keeps the old stored value before writing its own: for CMEM, "mem4" moves to
    // PrevStartView and "mem2" is stored.
    EXPECT_EQ(r.PrevStartView, QStringLiteral("mem4"));
    EXPECT_EQ(spoken, QStringList{QLatin1String(c.hint)});
    EXPECT_TRUE(writes().isEmpty()) << "a view sends nothing to the radio (ARS is off)";
    // Rows with false assert nothing here, because the label then keeps whatever state it had.
    if (c.stepHidden) {
        EXPECT_FALSE(shown(r, r.STEPpic));
    }

    // The start-up shows the same frame from the stored value, whatever showed before.
    r.views->MEMSWITCH_Click();
    // Leaves three things for restoreView to deal with: Frame1 shown, the special button set on
    // the bar, and "memS1" stored.
    r.buttonBar->cmd1_Click(1);  // the special set on the bar
    spoken.clear();
    ASSERT_TRUE(r.views->restoreView(QLatin1String(c.value)));
    EXPECT_EQ(shownFrames(r), QStringList{QLatin1String(c.frame)});
    EXPECT_EQ(shown(r, r.MEMPIC1), c.memoryMode);
    EXPECT_EQ(shown(r, r.VFOpic), !c.memoryMode);
    // Restoring a standard view also brings back the normal set: MEMSWITCH shows again and
    // cmd1[9], one of the bank buttons, is hidden.
    EXPECT_EQ(r.buttonBar->set(), ButtonBar::Set::Normal);
    EXPECT_TRUE(shown(r, r.views->MEMSWITCH));
    EXPECT_FALSE(shown(r, r.buttonBar->cmd1[9]));
    EXPECT_TRUE(spoken.isEmpty());
    // Still the value from cmd1_Click(1). restoreView shows a view without storing it, and it
    // speaks no hint either.
    EXPECT_EQ(stored(QStringLiteral("operation"), QStringLiteral("start")), QStringLiteral("memS1"));
}

INSTANTIATE_TEST_SUITE_P(Each, ViewButton, ::testing::ValuesIn(kViewCases));

TEST_F(Views, LogSkedAndVfoPaintTheirButtonsAndTheMemoryViewsLeaveTheColours)
{
    Root &r = makeRoot();
    StorePart &s = *StorePart::of(r);
    r.views->logbook1_Click();
    EXPECT_TRUE(ViewPart::isActive(r.views->logbook1));
    // The logbook view colours a pair of buttons: the one on the view row and EnterLog in the
    // store part. The skedbook view does the same with Skeds1 and EnterSKED, and takes the colour
    // off the logbook pair.
    EXPECT_TRUE(ViewPart::isActive(s.EnterLog));
    EXPECT_FALSE(ViewPart::isActive(r.views->Skeds1));
    r.views->CMEM_Click();
    EXPECT_TRUE(ViewPart::isActive(r.views->logbook1)) << "the memory views leave the colours";
    r.views->Skeds1_Click();
    EXPECT_TRUE(ViewPart::isActive(s.EnterSKED));
    EXPECT_FALSE(ViewPart::isActive(s.EnterLog));
    r.views->VFOSWITCH1_Click();
    // The VFO view has no coloured button of its own, so it must leave both pairs and the MEM S
    // button inactive.
    for (QPushButton *b : {r.views->logbook1, r.views->Skeds1, s.EnterLog, s.EnterSKED, r.buttonBar->cmd1[1]})
        EXPECT_FALSE(ViewPart::isActive(b)) << b->objectName().toStdString();
}

// A view's heading names the lists it holds: the beacon list stands with the satellite lists.
TEST_F(Views, HeadingsNameTheListsTheViewHolds)
{
    Root &r = makeRoot();
    // The heading is worth checking once the beacon list is known to sit inside this frame, hence
    // the assertion first.
    ASSERT_TRUE(r.SpecialMEMFrame->isAncestorOf(r.memory->ListBEACON));
    EXPECT_EQ(r.BCmemFrame->title(), QStringLiteral("BROADCAST / PRIVATE MEMORIES"));
    EXPECT_EQ(r.SpecialMEMFrame->title(), QStringLiteral("SATELLITE / CROSSBAND / BEACON MEMORIES"));
}

TEST_F(Views, VfoViewTellsAConnectedRemoteStationAndHidesTheMemoryLines)
{
    Root &r = makeRoot();
    installFakeRemote();
    // Sets the lines opposite to what the VFO view should leave, so each change can be seen. The
    // step label is hidden beforehand to prove that the view does not bring it back.
    r.memory->CHnr->show();
    r.MEMPIC1->show();
    r.VFOpic->hide();
    r.STEPpic->hide();

    // With the remote link down the local display must still change.
    fakeRemote.up = false;
    r.views->VFOSWITCH1_Click();
    EXPECT_TRUE(fakeRemote.sent.isEmpty()) << "nothing goes out, nothing is queued";
    EXPECT_TRUE(shown(r, r.VFOpic));

    // Leaves the VFO view, so the second click is a real change of view and not a repeat.
    r.views->MEMSWITCH_Click();
    fakeRemote.up = true;
    r.views->VFOSWITCH1_Click();
    // Compared as an ordered list: the VFO lamp is switched on at the remote station before the
    // memory lamp goes off.
    EXPECT_EQ(fakeRemote.sent, (QStringList{QStringLiteral("VFOPICON:\r\n"), QStringLiteral("MEMPICOFF:\r\n")}));
    EXPECT_EQ(shownFrames(r), QStringList{QStringLiteral("LOGFrame")});
    EXPECT_TRUE(shown(r, r.VFOpic));
    EXPECT_FALSE(shown(r, r.MEMPIC1));
    EXPECT_FALSE(shown(r, r.memory->CHnr));
    EXPECT_FALSE(shown(r, r.STEPpic)) << "the kHz step label stays as it was";
}

TEST_F(Views, StartUpRestoresASpecialBankWithTheSpecialSet)
{
    Root &r = makeRoot();
    // Marks the rotor port as on, which is the condition for the rotor lamp checked below.
    store(QStringLiteral("Serial"), QStringLiteral("easycomm"), QStringLiteral("1"));
    ASSERT_TRUE(r.views->restoreView(QStringLiteral("memS3")));
    EXPECT_EQ(shownFrames(r), QStringList{QStringLiteral("Frame1")});
    // The lists count from 0 and the banks from 1, so "memS3" means index 2 and the other three
    // lists stay hidden.
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(shown(r, r.memory->ListSpecMemAll[size_t(n)]), n == 2);
    EXPECT_EQ(r.Frame1->title(), QStringLiteral("SPECIAL MEMORY BANK 3"));
    // Differs from a click on a bank button, which leaves the set on the bar alone (see the rows 9
    // to 13 of kBarCases). At start-up the bank buttons must be put on the bar along with the
    // bank.
    EXPECT_EQ(r.buttonBar->set(), ButtonBar::Set::Special);
    for (QPushButton *b : r.buttonBar->specialSet())
        EXPECT_TRUE(shown(r, b));
    for (QPushButton *b : r.buttonBar->normalSet())
        EXPECT_FALSE(shown(r, b));
    EXPECT_TRUE(shown(r, r.buttonBar->rotorLamp));
    EXPECT_TRUE(shown(r, r.MEMPIC1));

    // "memory" begins like the valid "mem1" and "memS1", so matching on the prefix alone would
    // wrongly accept it.
    EXPECT_FALSE(r.views->restoreView(QStringLiteral("memory")));
    EXPECT_EQ(shownFrames(r), QStringList{QStringLiteral("Frame1")}) << "an unknown value changes nothing";
}

// ---- The button bar ------------------------------------------------------------------------------------------------

struct BarCase {
    int index;
    // Null stands for "REPmemFrame", the view the test starts from.
    const char *frame;   // the only frame shown afterwards, or null when the views stay
    const char *start;   // "operation"/"start" afterwards
    const char *status;  // the status bar afterwards
    const char *hint;    // spoken with the VOICE lamp on, or null
    ButtonBar::Set set;  // the button set on the bar afterwards
};

void PrintTo(const BarCase &c, std::ostream *os) { *os << "cmd1(" << c.index << ")"; }

// Indexes -1 and 16 lie outside the bar and must change nothing. "mem4" is what RMEM_Click stored
// before the call, so rows that keep it are rows that change no view. Only 1 puts the special set
// on the bar; the bank rows 9, 10, 11 and 13 show a special bank but leave the normal set in
// place. Index 2 drops the CAT link and has its own test.
const BarCase kBarCases[] = {
    {-1, nullptr, "mem4", "", nullptr, ButtonBar::Set::Normal},
    {16, nullptr, "mem4", "", nullptr, ButtonBar::Set::Normal},
    {1, "Frame1", "memS1", "", "special memory banks", ButtonBar::Set::Special},
    {14, "MEMFrame", "mem1", "", "standard memory banks", ButtonBar::Set::Normal},
    {9, "Frame1", "memS1", "", "special memory bank 1", ButtonBar::Set::Normal},
    {10, "Frame1", "memS2", "", "special memory bank 2", ButtonBar::Set::Normal},
    {11, "Frame1", "memS3", "", "special memory bank 3", ButtonBar::Set::Normal},
    {13, "Frame1", "memS4", "", "special memory bank 4", ButtonBar::Set::Normal},
    {3, nullptr, "mem4", "", "starting visual band scope", ButtonBar::Set::Normal},
    {4, nullptr, "mem4", "", "starting telnet d. x. cluster", ButtonBar::Set::Normal},
    {5, nullptr, "mem4", "", "starting audio recorder", ButtonBar::Set::Normal},
    {6, nullptr, "mem4", "", "starting automatic doppler correction", ButtonBar::Set::Normal},
    {8, nullptr, "mem4", "", "starting 10 minute station i. d. and voice keyer", ButtonBar::Set::Normal},
};

class BarIndex : public Views, public ::testing::WithParamInterface<BarCase> { };

TEST_P(BarIndex, DoesWhatItsIndexSays)
{
    const BarCase &c = GetParam();
    Root &r = rootWithCatOn();
    voiceOn(r);
    // Gives every row the same starting point: REPmemFrame shown and "mem4" stored.
    r.views->RMEM_Click();
    spoken.clear();
    link.clearRecords();

    r.buttonBar->cmd1_Click(c.index);

    EXPECT_EQ(shownFrames(r), QStringList{QLatin1String(c.frame ? c.frame : "REPmemFrame")});
    EXPECT_EQ(stored(QStringLiteral("operation"), QStringLiteral("start")), QLatin1String(c.start));
    EXPECT_EQ(r.statusBar()->currentMessage(), QLatin1String(c.status));
    EXPECT_EQ(spoken, c.hint ? QStringList{QLatin1String(c.hint)} : QStringList());
    EXPECT_EQ(r.buttonBar->set(), c.set);
    EXPECT_TRUE(writes().isEmpty()) << "no arm sends anything to the radio";
    EXPECT_TRUE(r.radio->catOn());
    // Picks the bank rows. Index 14 shows the standard memories, and 16 passes the number test but
    // has no frame, so c.frame rules it out.
    if (c.index >= 9 && c.index != 14 && c.frame) {
        // Index 11 gives 11 - 8 = bank 3. The numbering skips 12, so bank 4 sits at 13, where the
        // subtraction would give 5.
        const int bank = c.index == 13 ? 4 : c.index - 8;
        EXPECT_EQ(r.Frame1->title(), QStringLiteral("SPECIAL MEMORY BANK %1").arg(bank));
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(shown(r, r.memory->ListSpecMemAll[size_t(n)]), n == bank - 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Each, BarIndex, ::testing::ValuesIn(kBarCases));

TEST_F(Views, MemSAndMemNSwapTheButtonSetsAndTheirColours)
{
    Root &r = makeRoot();
    ButtonBar &bar = *r.buttonBar;
    bar.cmd1_Click(1);
    // Changes the bank while the special set is on the bar; neither the set nor its colour may
    // react.
    bar.cmd1_Click(11);
    EXPECT_EQ(r.Frame1->title(), QStringLiteral("SPECIAL MEMORY BANK 3"));
    for (QPushButton *b : bar.specialSet()) {
        EXPECT_TRUE(shown(r, b));
        EXPECT_TRUE(ViewPart::isActive(b)) << "a bank view keeps the set's colour";
    }
    for (QPushButton *b : bar.normalSet())
        EXPECT_FALSE(shown(r, b));

    bar.cmd1_Click(14);
    for (QPushButton *b : bar.normalSet()) {
        EXPECT_TRUE(shown(r, b));
        EXPECT_TRUE(ViewPart::isActive(b));
    }
    for (QPushButton *b : bar.specialSet())
        EXPECT_FALSE(shown(r, b));
    // The two buttons that swap the sets are coloured by the set in force: after index 14, MEM N
    // is active and MEM S is not.
    EXPECT_FALSE(ViewPart::isActive(bar.cmd1[1]));
    EXPECT_TRUE(ViewPart::isActive(bar.cmd1[14]));
}

TEST_F(Views, BankViewShowsTheRotorLampOnlyWhenTheRotorPortIsOn)
{
    Root &r = makeRoot();
    r.buttonBar->cmd1_Click(9);
    EXPECT_FALSE(shown(r, r.buttonBar->rotorLamp));
    // Changed between two clicks on the same Root: the bank view reads the setting at each click,
    // so no restart is needed for the lamp to appear.
    store(QStringLiteral("Serial"), QStringLiteral("easycomm"), QStringLiteral("1"));
    r.buttonBar->cmd1_Click(10);
    EXPECT_TRUE(shown(r, r.buttonBar->rotorLamp));
    store(QStringLiteral("Serial"), QStringLiteral("easycomm"), QStringLiteral("0"));
    r.buttonBar->cmd1_Click(9);
    EXPECT_TRUE(shown(r, r.buttonBar->rotorLamp)) << "the views never hide it";
}

TEST_F(Views, CloneTakesTheCatLinkDownOnlyWhenItsWindowOpens)
{
    Root &r = rootWithCatOn();
    voiceOn(r);
    // Starts as true, so the check below also fails if the opener is not run at all.
    bool catOnWhenOpened = true;
    // Samples the link at the moment of opening. The link must already be down by then, not merely
    // after the click has returned.
    fakeWindow(QStringLiteral("CloneData"), [&] { catOnWhenOpened = r.radio->catOn(); });

    r.buttonBar->cmd1_Click(2);

    EXPECT_EQ(opened, QStringList{QStringLiteral("CloneData")});
    EXPECT_FALSE(catOnWhenOpened);
    // Guards last(), which must not be called on an empty list.
    ASSERT_FALSE(writes().isEmpty());
    EXPECT_EQ(writes().last(), bytes({0, 0, 0, 0, 0x80})) << "the CAT link's switch-off";
    EXPECT_EQ(spoken, QStringList{QStringLiteral("starting clone data management")});
}

// ---- Scanner buttons ------------------------------------------------------------------------------------------------

TEST_F(Views, ScannersAreRefusedWithoutCat)
{
    Root &r = makeRoot();
    // The window is available, so a refusal can come from the missing CAT link alone.
    fakeWindow(QStringLiteral("VFOScanForm"));
    for (QPushButton *b : {r.buttonBar->Command4, r.buttonBar->VFOscan}) {
        // Each button must show its own message; without this the second pass would find two.
        messages.clear();
        b->click();
        ASSERT_EQ(messages.size(), 1u) << b->objectName().toStdString();
        EXPECT_EQ(messages[0].text, QStringLiteral("Please connect to the FT847 first by pushing the CAT ON button!"));
        EXPECT_EQ(messages[0].icon, MsgIcon::Information);
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(scan::scannerWindow(), nullptr);
    EXPECT_TRUE(writes().isEmpty());
}

TEST_F(Views, ScannersDoNothingWhileCrossbandRuns)
{
    // CAT is on, so crossband is the one reason left for doing nothing.
    Root &r = rootWithCatOn();
    fakeWindow(QStringLiteral("VFOScanForm"));
    r.radio->setCrossOn(true);
    // Drops whatever switching crossband on may have sent, so the check for no writes covers the
    // two scanner calls.
    link.clearRecords();
    r.buttonBar->Command4_Click();
    r.buttonBar->VFOscan_Click();
    // Unlike the refusal without CAT, this one is silent.
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(scan::scannerWindow(), nullptr);
    EXPECT_TRUE(writes().isEmpty());
}

TEST_F(Views, MemoryScannerPutsVfo1InAPlainStateAndOpensTheScanner)
{
    Root &r = rootWithCatOn();
    // A position away from the origin, so the comparison of corners at the end cannot succeed just
    // because both windows sit at 0, 0.
    r.move(37, 21);
    r.STEPpic->show();
    r.buttonBar->Command4_Click();
    ASSERT_FALSE(writes().isEmpty());
    EXPECT_EQ(writes().first(), bytes({0x89, 0, 0, 0, 0x09})) << "the repeater shift goes off first";
    // The position of this command among the writes is left open; just the shift-off is required
    // to be first.
    EXPECT_TRUE(writes().contains(bytes({0x8A, 0x23, 0, 0, 0x0A}))) << "and the tone squelch";
    EXPECT_FALSE(shown(r, r.STEPpic));
    ASSERT_NE(scan::scannerWindow(), nullptr);
    EXPECT_TRUE(scan::scannerWindow()->isVisible());
    EXPECT_EQ(scan::scannerWindow()->geometry().topLeft(), r.geometry().topLeft()) << "over the main window";
}

TEST_F(Views, VfoScannerTellsTheRemoteStationAndShowsTheVfoMode)
{
    Root &r = rootWithCatOn();
    installFakeRemote();
    fakeRemote.up = true;

    menus::forgetWindow(QStringLiteral("VFOScanForm"));  // as while the scanner had no window
    r.buttonBar->VFOscan_Click();
    EXPECT_EQ(r.statusBar()->currentMessage(), QStringLiteral("VFOscan: not available yet"));
    // Whether the window exists must be settled before any side effect: otherwise the remote
    // station would show a scan that is not running, and the radio would lose its shift and tones.
    EXPECT_TRUE(fakeRemote.sent.isEmpty()) << "no scanner, nothing to tell";
    EXPECT_TRUE(writes().isEmpty()) << "no scanner, the tones and shift stay";

    fakeWindow(QStringLiteral("VFOScanForm"));
    // Shown on purpose, so that hiding it is a visible change.
    r.MEMPIC1->show();
    r.buttonBar->VFOscan_Click();
    // The shift goes off first, and says so; then the scanner's lines.
    EXPECT_EQ(fakeRemote.sent, (QStringList{QStringLiteral("OFFOFF:\r\n"), QStringLiteral("SCANPICON:\r\n"),
                                            QStringLiteral("VFOPICON:\r\n"), QStringLiteral("MEMPICOFF:\r\n")}));
    EXPECT_EQ(opened, QStringList{QStringLiteral("VFOScanForm")});
    EXPECT_TRUE(shown(r, r.VFOpic));
    EXPECT_FALSE(shown(r, r.MEMPIC1));
}

// ---- Priority and transverter toggles
// --------------------------------------------------------------------------------

TEST_F(Views, PriorityWatchComesAndGoesAndItsWindowIsOnlyHidden)
{
    Root &r = makeRoot();
    QWidget window;
    // The opener returns nothing to the bar, so the object name, equal to the registered name, is
    // what identifies this window when it has to be hidden.
    window.setObjectName(QStringLiteral("PrioCH"));
    fakeWindow(QStringLiteral("PrioCH"), [&] { window.show(); });
    QStringList flags;
    // Takes the place of the receiver of the run flag and keeps the values in order.
    r.buttonBar->setPriorityRunFlag = [&](const QString &f) { flags << f; };

    r.buttonBar->Command10->click();
    // The caption names what the next click will do, so it reads "PRIO OFF" while the watch is on.
    EXPECT_EQ(r.buttonBar->Command10->text(), QStringLiteral("PRIO OFF"));
    EXPECT_TRUE(shown(r, r.activityLamps[Activity::Scan]));
    EXPECT_EQ(r.activityLamps[Activity::Scan]->text(), QStringLiteral("PRIO"));
    EXPECT_FALSE(shown(r, r.ScanPic)) << "the memory scanner's lamp stays off";
    EXPECT_EQ(stored(QStringLiteral("operation"), QStringLiteral("prio")), QStringLiteral("on"));
    EXPECT_TRUE(window.isVisible());

    r.buttonBar->Command10->click();
    EXPECT_EQ(r.buttonBar->Command10->text(), QStringLiteral("PRIO ON"));
    EXPECT_FALSE(shown(r, r.activityLamps[Activity::Scan]));
    EXPECT_EQ(stored(QStringLiteral("operation"), QStringLiteral("prio")), QStringLiteral("off"));
    // Hidden and not destroyed: the window is a local object of this test and is still queried
    // here.
    EXPECT_FALSE(window.isVisible());
    // One flag per click, and the word for stopping is "ende", not "stop".
    EXPECT_EQ(flags, (QStringList{QStringLiteral("start"), QStringLiteral("ende")}));
}

TEST_F(Views, TransverterActsOnlyOnAChange)
{
    Root &r = makeRoot();
    voiceOn(r);
    ButtonBar &bar = *r.buttonBar;

    // Without a window the click gives a status message and the caption stays "TRANS ON", so the
    // state has not moved to on.
    menus::unregisterWindow(QStringLiteral("transv"));
    bar.cmdTrans->click();
    EXPECT_EQ(r.statusBar()->currentMessage(), QStringLiteral("TRANS ON: not available yet"));
    EXPECT_EQ(bar.cmdTrans->text(), QStringLiteral("TRANS ON"));

    fakeWindow(QStringLiteral("transv"));
    spoken.clear();
    bar.cmdTrans->click();
    EXPECT_EQ(bar.cmdTrans->text(), QStringLiteral("TRANS OFF"));
    EXPECT_EQ(stored(QStringLiteral("operation"), QStringLiteral("trans")), QStringLiteral("on"));
    bar.setTransverterOn(true);  // "TRANSON:" while it is on
    // Still one opening: the repeated switch-on returned without opening the window or speaking
    // again.
    EXPECT_EQ(opened, QStringList{QStringLiteral("transv")});
    EXPECT_EQ(spoken, QStringList{QStringLiteral("turning onn transverter final frequency translation")});

    // Gives the switch-off a display to clear.
    r.transverterDisplays->setShown(0, true);
    bar.setTransverterOn(false);
    EXPECT_EQ(bar.cmdTrans->text(), QStringLiteral("TRANS ON"));
    EXPECT_EQ(stored(QStringLiteral("operation"), QStringLiteral("trans")), QStringLiteral("off"));
    EXPECT_FALSE(r.transverterDisplays->shown(0));
    EXPECT_FALSE(shown(r, r.SplitPic[0]));
    spoken.clear();
    bar.setTransverterOn(false);  // "TRANSOFF:" while it is off
    EXPECT_TRUE(spoken.isEmpty());

    r.radio->setCrossOn(true);
    bar.cmdTrans->click();
    EXPECT_EQ(bar.cmdTrans->text(), QStringLiteral("TRANS ON")) << "nothing while crossband runs";
    // The count from the first switch-on; the click during crossband added no opening.
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(Views, TransverterOnARemotePanelAsksTheServer)
{
    Root &r = makeRoot();
    // The window is registered, so its staying closed shows that the panel took the remote path.
    fakeWindow(QStringLiteral("transv"));
    installFakeRemote();
    fakeRemote.up = true;
    r.buttonBar->cmdTrans->click();
    EXPECT_EQ(fakeRemote.sent, QStringList{QStringLiteral("TRANSON:\r\n")});
    // The panel sends its request and leaves its own caption as it was; the click alone does not
    // count as switched on.
    EXPECT_EQ(r.buttonBar->cmdTrans->text(), QStringLiteral("TRANS ON"));
    EXPECT_TRUE(opened.isEmpty());
}

// ---- Layout -------------------------------------------------------------------------------------------------------

TEST_F(Views, ButtonsOfTheLowerRowsDoNotOverlapInEitherSet)
{
    Root &r = makeRoot();
    QWidget *canvas = r.centralWidget();
    // Checks the visible buttons from the feature row down, pair by pair, and returns how many it
    // found. The count matters: with no buttons collected there would be no pairs, and the overlap
    // test would pass without testing anything.
    auto check = [&] {
        QList<QPushButton *> buttons;
        for (QPushButton *b : canvas->findChildren<QPushButton *>())
            if (b->isVisibleTo(canvas) && b->mapTo(canvas, QPoint()).y() >= viewlayout::kFeatureRowY)
                buttons << b;
        for (qsizetype i = 0; i < buttons.size(); ++i)
            for (qsizetype j = i + 1; j < buttons.size(); ++j) {
                // Buttons may have different parents, so their positions are mapped to the canvas
                // before they are compared.
                const QRect a(buttons[i]->mapTo(canvas, QPoint()), buttons[i]->size());
                const QRect b(buttons[j]->mapTo(canvas, QPoint()), buttons[j]->size());
                // Rectangles that merely touch do not intersect: one 10 wide at x = 0 ends at
                // pixel 9, and its neighbour may start at 10.
                EXPECT_FALSE(a.intersects(b))
                    << buttons[i]->objectName().toStdString() << " and " << buttons[j]->objectName().toStdString();
            }
        return buttons.size();
    };
    EXPECT_EQ(check(), 3 + 6 + 11 + 14);  // VOICE, AF OSC, TIPS ON; the feature, bar and memory rows
    r.buttonBar->cmd1_Click(1);
    // The same 34 as before: the special set must take exactly as many places in these rows as the
    // normal set it replaces.
    EXPECT_EQ(check(), 3 + 6 + 11 + 14);
}

}  // namespace
}  // namespace pelorin::test
