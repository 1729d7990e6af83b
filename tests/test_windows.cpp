// The single instance of each window and the unloading of every window at once.
#include "Fixture.h"

#include "core/Activity.h"
#include "mainwindow/ButtonBar.h"
#include "settings/HomeChannelDialog.h"
#include "settings/StepDialog.h"
#include "tones/DcsDialog.h"
#include "tones/DecoderDialog.h"
#include "tones/EncoderDialog.h"
#include "windows/Registrations.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>

namespace pelorin::test {
namespace {

// Stands for a window with SingleWindow's default unload, which hides it at once and leaves the
// deletion to a deferred delete. A type of its own, so that its instance stays apart from those of
// the other probes.
struct LaterProbe : QWidget {
    using QWidget::QWidget;
};

// Paired with deleteNow, so the object is already destroyed when unload returns and no deferred
// delete is needed.
struct NowProbe : QWidget {
    using QWidget::QWidget;
};

// A window that unloads itself and says so before it is deleted.
struct SelfUnloadingProbe : QWidget {
    using QWidget::QWidget;
    // SingleWindow heeds this answer: once `gone` is set, loaded() turns false and get() makes
    // another window, although this object still exists.
    bool unloaded() const { return gone; }
    bool gone = false;
};

using Later = SingleWindow<LaterProbe>;
using Now = SingleWindow<NowProbe, &deleteNow<NowProbe>>;
using SelfUnloading = SingleWindow<SelfUnloadingProbe>;

// At namespace scope because the load step is handed over as a plain function, which can capture
// nothing. A test that reads the counter sets it to 0 first.
int g_loads = 0;
void countLoad(LaterProbe &) { ++g_loads; }

// No event loop runs inside a test body, so windows waiting for deletion would stay alive. Naming
// the event type delivers their deferred deletes here, and the null receiver means for every
// object.
void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(SingleWindow, MadeAndLoadedOnFirstUseHandedOutUntilUnloadedThenMadeAfresh)
{
    g_loads = 0;
    // The instance outlives a single test, so each test must leave its probes unloaded or the next
    // one starts from a window already made.
    ASSERT_FALSE(Later::loaded());
    EXPECT_EQ(Later::current(), nullptr);

    // The first get() makes the window and takes g_loads from 0 to 1; the second returns the same
    // object and leaves it at 1.
    LaterProbe &first = Later::get(&countLoad);
    EXPECT_EQ(&Later::get(&countLoad), &first);
    EXPECT_EQ(Later::current(), &first);
    EXPECT_EQ(g_loads, 1) << "the load step runs on a new window only";
    EXPECT_EQ(first.parentWidget(), nullptr) << "no main window: no parent";

    first.show();
    // A QPointer turns null when its object is destroyed, so it can be asked about the window
    // after the reference `first` has gone stale.
    const QPointer<LaterProbe> old(&first);
    Later::unload();
    EXPECT_FALSE(Later::loaded());
    ASSERT_TRUE(old) << "deleted once control is back in the event loop";
    EXPECT_TRUE(old->isHidden());
    runDeferredDeletes();
    EXPECT_FALSE(old);

    // The count going from 1 to 2 proves a new window. The addresses are not compared, since the
    // allocator may hand out the freed memory again.
    LaterProbe &second = Later::get(&countLoad);
    EXPECT_EQ(g_loads, 2);
    EXPECT_TRUE(Later::loaded());
    Later::unload();
    Later::unload();  // nothing loaded: nothing happens
    runDeferredDeletes();
    EXPECT_FALSE(Later::loaded());
    (void)second;
}

TEST(SingleWindow, AWindowDeletedByOthersOrSayingItIsUnloadedCountsAsGone)
{
    // Deleted without unload(), so the holder has to notice the destruction by itself and must not
    // keep a stale pointer.
    delete &Later::get();
    EXPECT_FALSE(Later::loaded());

    SelfUnloadingProbe &first = SelfUnloading::get();
    first.gone = true;
    EXPECT_FALSE(SelfUnloading::loaded());
    SelfUnloadingProbe &second = SelfUnloading::get();
    // Both objects are alive here, so differing addresses really do mean two windows.
    EXPECT_NE(&second, &first) << "an unloaded window waiting for its deletion is not handed out";
    // The holder now knows only `second`, so unload() cannot reach `first` and the test deletes it
    // by hand.
    delete &first;
    SelfUnloading::unload();
    runDeferredDeletes();
}

TEST(SingleWindow, ReleaseForgetsOnlyTheInstanceAndLeavesItToItsOwnUnload)
{
    NowProbe &window = Now::get();
    // Has the right type but is not the held instance: release() must compare the object and leave
    // the held one alone.
    NowProbe other;
    EXPECT_FALSE(Now::release(&other));
    EXPECT_FALSE(Now::release(nullptr));
    EXPECT_TRUE(Now::loaded());

    const QPointer<NowProbe> kept(&window);
    EXPECT_TRUE(Now::release(&window));
    EXPECT_FALSE(Now::loaded());
    EXPECT_FALSE(Now::release(&window));
    unloadAllWindows();
    ASSERT_TRUE(kept) << "a released window is no longer the registry's to unload";
    // After release() the window belongs to the test, which has to delete it.
    delete kept.data();
}

TEST(SingleWindow, UnloadAllWindowsUnloadsEveryKindThatIsLoaded)
{
    const QPointer<LaterProbe> later(&Later::get());
    const QPointer<NowProbe> now(&Now::get());
    unloadAllWindows();
    // False although the object still waits for its deferred delete; `later` turns null only once
    // that has run.
    EXPECT_FALSE(Later::loaded());
    EXPECT_FALSE(Now::loaded());
    EXPECT_FALSE(now) << "deleted at once";
    runDeferredDeletes();
    EXPECT_FALSE(later);

    unloadAllWindows();  // nothing loaded: nothing happens
    // A kind that was unloaded can be made again, and the next unloadAllWindows() must reach it as
    // well.
    EXPECT_NE(&Now::get(), nullptr);
    unloadAllWindows();
    EXPECT_FALSE(Now::loaded());
}

using Windows = RootFixture;

// Every window of the program unloads with the one call, whatever way its own unload goes, and the
// main window stays.
TEST_F(Windows, EveryDialogGoesWithUnloadAllWindows)
{
    Root &r = makeRoot();
    // Each opener returns its window as a plain QWidget pointer, so nine different types pass
    // through one loop. The order matters: made[i] belongs to windows[i] in the checks below.
    const std::vector<std::pair<const char *, std::function<QWidget *()>>> windows = {
        {"serial port", [] { return &SerialPort(); }},   {"intervals", [] { return &frmInterval(); }},
        {"tuning step", [] { return &frmStep(); }},      {"home channels", [] { return &HomeVFO1(); }},
        {"repeater", [] { return &Repeater(); }},        {"tuner", [] { return &frmTUNER(); }},
        {"DCS", [] { return &tones::DCS(); }},           {"CTCSS encoder", [] { return &tones::ENC(); }},
        {"CTCSS decoder", [] { return &tones::DEC(); }},
    };
    std::vector<QPointer<QWidget>> made;
    for (const auto &[name, open] : windows) {
        QWidget *w = open();
        EXPECT_EQ(w->parentWidget(), &r) << name << ": a child of the main window";
        made.emplace_back(w);
    }
    // The repeater is not among these eight; only its entry in `made` shows whether it went.
    EXPECT_TRUE(serialPortLoaded() && frmIntervalLoaded() && frmStepLoaded() && homeVFO1Loaded() && frmTUNERLoaded() &&
                tones::dcsDialogLoaded() && tones::ENCloaded() && tones::DECloaded());

    unloadAllWindows();
    EXPECT_FALSE(serialPortLoaded() || frmIntervalLoaded() || frmStepLoaded() || homeVFO1Loaded() || frmTUNERLoaded() ||
                 tones::dcsDialogLoaded() || tones::ENCloaded() || tones::DECloaded());
    // Has to run before the pointers are checked, since a window unloaded the default way is
    // merely hidden until then.
    runDeferredDeletes();
    for (size_t i = 0; i < windows.size(); ++i)
        EXPECT_FALSE(made[i]) << windows[i].first << " still there";
    EXPECT_TRUE(r.isWindow());

    // Opened again, each is a new window.
    for (size_t i = 0; i < windows.size(); ++i)
        EXPECT_NE(windows[i].second(), nullptr);
    EXPECT_TRUE(serialPortLoaded() && tones::ENCloaded());
}

// The main window going takes every window with it, before the application object goes.
TEST_F(Windows, TheMainWindowGoingUnloadsEveryWindow)
{
    makeRoot();
    const QPointer<QWidget> step(&frmStep());
    const QPointer<QWidget> dcs(&tones::DCS());
    const QPointer<QWidget> repeater(&Repeater());
    // No deferred deletes are run after this: the windows must be destroyed by the time the main
    // window is, not left waiting for an event loop.
    root.reset();
    EXPECT_FALSE(step);
    EXPECT_FALSE(dcs);
    EXPECT_FALSE(repeater);
    EXPECT_FALSE(frmStepLoaded() || tones::dcsDialogLoaded());
}

// The captions of a menu of the main window, "-" for a separator.
QStringList menuCaptions(Root &r, const QString &title)
{
    // Stays empty when no top-level menu has exactly this title, the ampersand of its mnemonic
    // included.
    QStringList out;
    for (QAction *t : r.menuBar()->actions())
        if (t->text() == title && t->menu())
            for (QAction *a : t->menu()->actions())
                out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Returns the first item whose text matches exactly, ampersand included, or null when the menu or
// the item is not there; callers test for null before using it.
QAction *menuItem(Root &r, const QString &title, const QString &caption)
{
    for (QAction *t : r.menuBar()->actions())
        if (t->text() == title && t->menu())
            for (QAction *a : t->menu()->actions())
                if (a->text() == caption)
                    return a;
    return nullptr;
}

// A window outside the main window's folder registers its menu item, its launcher and its hint with its
// opener: the menu bar shows the item at its place, and the launcher takes the button from the window
// registered on it before, until it is forgotten.
TEST_F(Windows, AWindowRegisteredFromItsOwnFileGetsItsMenuItemAndLauncher)
{
    const QString configuration = QStringLiteral("&Configuration");
    registerAllWindows();  // the program's windows first, as when a main window is made
    // Counts the openings from both places: 1 after the menu item, 2 after the launcher.
    int opened = 0;
    menus::registerWindow({
        .name = QStringLiteral("frmProbe"),
        .open = [&] { ++opened; },
        .menuItem = menus::MenuItem{menus::Menu::Configuration, 65, QStringLiteral("&Probe"),
                                    QKeySequence(Qt::CTRL | Qt::Key_Z)},
        .launcher = menus::Launcher{5, QStringLiteral("PROBE")},
        .hint = QStringLiteral("opening the probe"),
    });
    // The registered opener refers to the local `opened`, so the registration must not outlive
    // this test. The guard removes it even when an ASSERT returns early.
    auto forget = qScopeGuard([] { menus::forgetWindow(QStringLiteral("frmProbe")); });

    Root &r = makeRoot();
    r.activity->setOn(Activity::Voice, true);
    const QStringList captions = menuCaptions(r, configuration);
    const qsizetype at = captions.indexOf(QStringLiteral("&Probe"));
    // Greater than 0, not merely found: the check below starts at `at - 1` and so needs an item in
    // front of the probe.
    ASSERT_GT(at, 0);
    EXPECT_EQ(captions.mid(at - 1, 3), (QStringList{QStringLiteral("&Serial port / Country"), QStringLiteral("&Probe"),
                                                    QStringLiteral("&ToolTips")}));
    QAction *item = menuItem(r, configuration, QStringLiteral("&Probe"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    item->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(spoken, QStringList{QStringLiteral("opening the probe")});

    QPushButton *launcher = r.buttonBar->cmd1[5];
    EXPECT_EQ(launcher->text(), QStringLiteral("PROBE"));
    EXPECT_EQ(ButtonBar::launcherWindow(5), QStringLiteral("frmProbe"));
    // Emptied so that the next check sees the launcher's hint alone; otherwise the list would hold
    // the menu item's hint too.
    spoken.clear();
    r.statusBar()->clearMessage();
    launcher->click();
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(spoken, QStringList{QStringLiteral("opening the probe")});
    EXPECT_TRUE(r.statusBar()->currentMessage().isEmpty());

    // Forgotten, it leaves the menu and the bar of the next main window as they were.
    forget.dismiss();
    // Called by hand because the guard would act only at the end of the test, after the next main
    // window had been built with the probe still registered.
    menus::forgetWindow(QStringLiteral("frmProbe"));
    // From here on `r`, `item` and `launcher` refer to destroyed objects and must not be used.
    root.reset();
    Root &next = makeRoot();
    EXPECT_FALSE(menuCaptions(next, configuration).contains(QStringLiteral("&Probe")));
    // The button goes back to the window registered on it earlier and is not left empty.
    EXPECT_EQ(next.buttonBar->cmd1[5]->text(), QStringLiteral("WAV REC"));
    EXPECT_EQ(ButtonBar::launcherWindow(5), QStringLiteral("frmwav"));
}

}  // namespace
}  // namespace pelorin::test
