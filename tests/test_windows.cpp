// The single instance of each window and the unloading of every window at once.
#include "Fixture.h"

#include "settings/HomeChannelDialog.h"
#include "settings/StepDialog.h"
#include "tones/DcsDialog.h"
#include "tones/DecoderDialog.h"
#include "tones/EncoderDialog.h"
#include "windows/WindowRegistry.h"

#include <QCoreApplication>
#include <QEvent>

namespace pelorin::test {
namespace {

struct LaterProbe : QWidget {
    using QWidget::QWidget;
};

struct NowProbe : QWidget {
    using QWidget::QWidget;
};

// A window that unloads itself and says so before it is deleted.
struct SelfUnloadingProbe : QWidget {
    using QWidget::QWidget;
    bool unloaded() const { return gone; }
    bool gone = false;
};

using Later = SingleWindow<LaterProbe>;
using Now = SingleWindow<NowProbe, &deleteNow<NowProbe>>;
using SelfUnloading = SingleWindow<SelfUnloadingProbe>;

int g_loads = 0;
void countLoad(LaterProbe &) { ++g_loads; }

void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(SingleWindow, MadeAndLoadedOnFirstUseHandedOutUntilUnloadedThenMadeAfresh)
{
    g_loads = 0;
    ASSERT_FALSE(Later::loaded());
    EXPECT_EQ(Later::current(), nullptr);

    LaterProbe &first = Later::get(&countLoad);
    EXPECT_EQ(&Later::get(&countLoad), &first);
    EXPECT_EQ(Later::current(), &first);
    EXPECT_EQ(g_loads, 1) << "the load step runs on a new window only";
    EXPECT_EQ(first.parentWidget(), nullptr) << "no main window: no parent";

    first.show();
    const QPointer<LaterProbe> old(&first);
    Later::unload();
    EXPECT_FALSE(Later::loaded());
    ASSERT_TRUE(old) << "deleted once control is back in the event loop";
    EXPECT_TRUE(old->isHidden());
    runDeferredDeletes();
    EXPECT_FALSE(old);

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
    delete &Later::get();
    EXPECT_FALSE(Later::loaded());

    SelfUnloadingProbe &first = SelfUnloading::get();
    first.gone = true;
    EXPECT_FALSE(SelfUnloading::loaded());
    SelfUnloadingProbe &second = SelfUnloading::get();
    EXPECT_NE(&second, &first) << "an unloaded window waiting for its deletion is not handed out";
    delete &first;
    SelfUnloading::unload();
    runDeferredDeletes();
}

TEST(SingleWindow, ReleaseForgetsOnlyTheInstanceAndLeavesItToItsOwnUnload)
{
    NowProbe &window = Now::get();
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
    delete kept.data();
}

TEST(SingleWindow, UnloadAllWindowsUnloadsEveryKindThatIsLoaded)
{
    const QPointer<LaterProbe> later(&Later::get());
    const QPointer<NowProbe> now(&Now::get());
    unloadAllWindows();
    EXPECT_FALSE(Later::loaded());
    EXPECT_FALSE(Now::loaded());
    EXPECT_FALSE(now) << "deleted at once";
    runDeferredDeletes();
    EXPECT_FALSE(later);

    unloadAllWindows();  // nothing loaded: nothing happens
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
    EXPECT_TRUE(serialPortLoaded() && frmIntervalLoaded() && frmStepLoaded() && homeVFO1Loaded() && frmTUNERLoaded() &&
                tones::dcsDialogLoaded() && tones::ENCloaded() && tones::DECloaded());

    unloadAllWindows();
    EXPECT_FALSE(serialPortLoaded() || frmIntervalLoaded() || frmStepLoaded() || homeVFO1Loaded() || frmTUNERLoaded() ||
                 tones::dcsDialogLoaded() || tones::ENCloaded() || tones::DECloaded());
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
    root.reset();
    EXPECT_FALSE(step);
    EXPECT_FALSE(dcs);
    EXPECT_FALSE(repeater);
    EXPECT_FALSE(frmStepLoaded() || tones::dcsDialogLoaded());
}

}  // namespace
}  // namespace pelorin::test
