// The first start as a user meets it: the windows fit a 1024 x 768 screen and stay on it, every window
// carries the program's icon, access keys are unique in each window, the tools answer --help without a
// display, and an installation puts a valid desktop entry and its icon where the desktop finds them.
#include "tests/Fixture.h"

#include "ResetDialog.h"
#include "platform/Desktop.h"
#include "settings/AboutBox.h"
#include "settings/HomeChannelDialog.h"
#include "settings/StepDialog.h"
#include "tones/DcsDialog.h"
#include "tones/DecoderDialog.h"
#include "tones/EncoderDialog.h"
#include "windows/Windows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QImageReader>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTabBar>

#include <functional>
#include <map>
#include <vector>

using namespace pelorin;

namespace {

// ---- A 1024 x 768 screen -------------------------------------------------------------------------------

// The window tests run on the offscreen platform, whose screen is 800 x 600 unless configured. A test
// that needs the small screen of a user runs itself again in a child process of this program with the
// offscreen screen set to 1024 x 768, and reports what the child found.
const QRect kSmallScreen(0, 0, 1024, 768);
// Only the presence of this variable counts; its value is not read.
const char kChildVariable[] = "PELORIN_TEST_ON_SMALL_SCREEN";

// True in the child process that runOnSmallScreen() starts and false in the run the user started;
// the fixture and the tests branch on it.
bool onSmallScreen() { return qEnvironmentVariableIsSet(kChildVariable); }

// Writes a screen configuration, starts this same program with a filter for the current test
// alone, and judges the child by how it ended and what it printed. A failed ASSERT only leaves
// this function, but the callers return right after it, and the failure is already recorded
// against the parent's test.
void runOnSmallScreen()
{
    // The current test is known only while a test runs, so this has to be called from a test body.
    // Suite and name joined by a dot form the exact filter for the child.
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name =
        QStringLiteral("%1.%2").arg(QLatin1String(info->test_suite_name()), QLatin1String(info->name()));
    // The directory goes away with this variable, so it has to live until the child has ended, as
    // the child reads its screen from there.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Filled in, this gives x 0, y 0, width 1024 and height 768. A dpr of 1 and equal logical and
    // base DPI keep Qt from scaling, so the pixel numbers in the tests hold as written.
    f.write(QStringLiteral(R"({"screens": [{"name": "small", "x": %1, "y": %2, "width": %3, "height": %4,)"
                           R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                .arg(kSmallScreen.x())
                .arg(kSmallScreen.y())
                .arg(kSmallScreen.width())
                .arg(kSmallScreen.height())
                .toUtf8());
    // Closing flushes the buffered text; otherwise the child could start and find an empty or
    // partial file.
    f.close();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without this the child would take the parent's branch as well and start a child of its own,
    // without end.
    env.insert(QLatin1String(kChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // With both channels merged, the single readAll() below gets the failure messages and the Qt
    // warnings in the order they were written.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("-platform"), QStringLiteral("offscreen:configfile=") + config,
                 QStringLiteral("--gtest_filter=") + name});
    // The limit is 110 seconds. A child still running then is killed when the QProcess is
    // destroyed on leaving the function.
    ASSERT_TRUE(child.waitForFinished(110000)) << "the child run of " << name.toStdString() << " did not end";
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // A filter that matches nothing also ends with exit code 0, so the summary line has to show
    // that one test really ran and passed.
    EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 1 test"))) << out.toStdString();
}

// Lets the window system apply a change; bounded, never timed.
template <typename Done> void settle(Done done)
{
    // Asks before each round, so a condition that already holds costs none. After 50 rounds it
    // gives up silently; the expectation that follows at the caller then reports the failure.
    for (int i = 0; i < 50 && !done(); ++i)
        QApplication::processEvents();
    // One more round even on success, for events that the change itself has queued, such as a
    // layout after a resize.
    QApplication::processEvents();
}

// Catches the next dialog that is shown: once it is up (after its show event and after the placement
// had its say), records where its frame is and hides it, which also ends a modal showing.
class DialogCatcher : public QObject {
public:
    // A filter on the application sees an event before its receiver does. Construct the catcher
    // before opening the dialog, since a modal showing does not return until the dialog is closed.
    DialogCatcher() { qApp->installEventFilter(this); }
    ~DialogCatcher() override { qApp->removeEventFilter(this); }

    // Becomes null by itself if the dialog is deleted before the queued call below runs. While it
    // is set, further dialogs are ignored.
    QPointer<QDialog> dialog;
    // Meaningful only once recorded is true.
    QRect frame;
    bool recorded = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Spontaneous show events come from the window system, for example when a window is
        // restored, and do not mean that the program opened a dialog.
        if (event->type() == QEvent::Show && !event->spontaneous() && !dialog) {
            // A QDialog can also be embedded in another widget; only one that is a window of its
            // own has a frame to place.
            if (auto *d = qobject_cast<QDialog *>(watched); d && d->isWindow()) {
                dialog = d;
                // At this point the dialog has not yet handled its own show event, so its position
                // may still change. The queued call waits for the next turn of the event loop,
                // which for a modal dialog is the loop inside its showing. With this object as
                // context the call is dropped if the catcher is destroyed first.
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        if (!dialog)
                            return;
                        // Read before hide(), while the frame still belongs to a visible window.
                        frame = dialog->frameGeometry();
                        recorded = true;
                        dialog->hide();
                    },
                    Qt::QueuedConnection);
            }
        }
        // The filter only watches: returning true would swallow the event, and the dialog would
        // not get it.
        return false;
    }
};

// Formats a rectangle for failure messages: position (4, 234) and size 78 by 26 reads "4,234
// 78x26".
std::string text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// The fixture is set up only in the child. In the parent SetUp() and TearDown() do nothing, so a
// test has to hand over to runOnSmallScreen() before it touches a window or the placement.
class SmallScreen : public test::RootFixture {
protected:
    void SetUp() override
    {
        if (!onSmallScreen())
            return;
        RootFixture::SetUp();
        // Made after the base fixture is ready and dropped before the base is torn down, so it
        // exists for as long as the test's windows are used.
        placement = std::make_unique<WindowPlacement>();
    }
    void TearDown() override
    {
        if (!onSmallScreen())
            return;
        placement.reset();
        RootFixture::TearDown();
    }

    // The part of the screen left over by panels, asked afresh on each call.
    QRect area() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // Every control of the canvas stands where the design puts it, scaled by the canvas's factors.
    void expectScaledFromDesign(Root &r)
    {
        // The two factors are kept apart because the canvas has whole pixels, so its width and
        // height rarely scale by exactly the same amount.
        const QWidget *canvas = r.centralWidget();
        const qreal wf = qreal(canvas->width()) / Root::kDesignWidth;
        const qreal hf = qreal(canvas->height()) / Root::kDesignHeight;
        // Position and size are rounded one by one, halves away from zero. At a factor of 0.75
        // both ways (4, 234, 78, 26) gives 3, 175.5, 58.5 and 19.5, thus (3, 176, 59, 20). Code
        // that rounds the edges instead would differ by a pixel and fail here.
        const auto scaled = [&](int x, int y, int w, int h) {
            return QRect(qRound(x * wf), qRound(y * hf), qRound(w * wf), qRound(h * hf));
        };
        EXPECT_EQ(r.DISPLAY1->geometry(), scaled(8, 18, 360, 52));
        EXPECT_EQ(r.OpenSer->geometry(), scaled(4, 234, 78, 26));
        EXPECT_EQ(r.LOGFrame->geometry(), scaled(4, 616, 852, 122));
        // The font has one size for both directions, so it follows the mean of the factors: 30
        // points at design size, 22.5 at 0.75.
        EXPECT_DOUBLE_EQ(r.DISPLAY1->font().pointSizeF(), 30 * (wf + hf) / 2);
        // Direct children only, because geometry() is relative to the parent; for a deeper widget
        // it could not be compared with the canvas.
        for (const QWidget *w : canvas->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(canvas->rect().contains(w->geometry()))
                << w->objectName().toStdString() << " at " << text(w->geometry()) << " leaves the canvas "
                << text(canvas->rect());
    }

    std::unique_ptr<WindowPlacement> placement;
};

// A title bar and panels of a desktop, as generous as common desktops have them.
constexpr int kTitleBar = 40;
// Together with the title bar this leaves 768 - 40 - 64 = 664 pixels for the smallest window
// height.
constexpr int kPanels = 64;

// Takes one window through four states: first shown, smallest, back to the first size, and
// maximised and restored. The order matters, as the size and the display's place recorded early on
// are the reference for the later steps.
TEST_F(SmallScreen, MainWindowFitsAndScalesFromTheDesignBothWays)
{
    if (!onSmallScreen())
        return runOnSmallScreen();
    // If the platform ignored the configuration, every later measurement would be about another
    // screen, so the test stops here.
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), kSmallScreen) << "the screen was not configured";

    Root &r = makeRoot();
    r.showNormal();
    settle([&] { return r.isVisible(); });

    // Shown: the whole frame on the screen, with room for a real title bar, in the design's proportions.
    EXPECT_TRUE(area().contains(r.frameGeometry())) << text(r.frameGeometry());
    // The guessed frame is added to the bare window size, so the check does not depend on how
    // large a frame the offscreen platform reports.
    EXPECT_LE(r.height() + kFrameGuess.top() + kFrameGuess.bottom(), area().height());
    const QSize shown = r.centralWidget()->size();
    // Whole pixels keep the two ratios from being exactly equal; the tolerance is half a percent
    // of the design size.
    EXPECT_NEAR(qreal(shown.width()) / Root::kDesignWidth, qreal(shown.height()) / Root::kDesignHeight, 0.005);
    expectScaledFromDesign(r);

    // The smallest the window gets fits a 1024 x 768 screen with a title bar and panels.
    const QSize minimum = r.minimumSize();
    EXPECT_LE(minimum.height() + kTitleBar + kPanels, kSmallScreen.height()) << minimum.height();
    EXPECT_LE(minimum.width() + 2 * kFrameGuess.left(), kSmallScreen.width());
    // Resizing to the minimum exactly shows that the canvas lands on the design size times the
    // minimum scale, not merely somewhere near it.
    r.resize(minimum);
    settle([&] { return r.size() == minimum; });
    EXPECT_EQ(r.centralWidget()->size(), QSize(qRound(Root::kDesignWidth * Root::kMinimumScale),
                                               qRound(Root::kDesignHeight * Root::kMinimumScale)));
    expectScaledFromDesign(r);

    // Up again: maximised the controls grow, and back in the normal state they are where they were.
    r.resize(r.size() + (shown - r.centralWidget()->size()));
    // The resize added what the canvas lacks to the window's own size, relying on the parts around
    // the canvas keeping their size.
    settle([&] { return r.centralWidget()->size() == shown; });
    // Taken before maximising, to be compared after the return to the normal state.
    const QRect display = r.DISPLAY1->geometry();
    r.showMaximized();
    // The maximised size is not known beforehand, so this waits for any change from the normal
    // one.
    settle([&] { return r.centralWidget()->size() != shown; });
    EXPECT_GT(r.centralWidget()->height(), shown.height());
    EXPECT_TRUE(r.Shape1->isHidden());
    expectScaledFromDesign(r);
    r.showNormal();
    settle([&] { return r.centralWidget()->size() == shown; });
    EXPECT_EQ(r.centralWidget()->size(), shown);
    EXPECT_EQ(r.DISPLAY1->geometry(), display);
    EXPECT_FALSE(r.Shape1->isHidden());
}

// Opens five dialogs the way a user does, by menu action or button, from three positions of the
// main window, and checks the frame that DialogCatcher records for each.
TEST_F(SmallScreen, SettingsDialogsOpenInsideTheScreenWhereverTheMainWindowIs)
{
    if (!onSmallScreen())
        return runOnSmallScreen();
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), kSmallScreen) << "the screen was not configured";

    Root &r = makeRoot();
    r.showNormal();
    settle([&] { return r.isVisible(); });
    // Includes the frame, because move() on a window places the corner of its frame.
    const QSize size = r.frameGeometry().size();
    struct Place {
        const char *name;
        QPoint at;  // the main window's frame
    };
    // bottomRight() is the last pixel inside the area, hence the - 1. With an area of 1024 x 768
    // at the origin and a frame of 800 x 700, the corner goes to 1023 - 799 = 224 and 767 - 699 =
    // 68, flush with both edges. The last place leaves half the width and a third of the height on
    // the screen.
    const Place places[] = {
        {"top left", area().topLeft()},
        {"bottom right", area().bottomRight() - QPoint(size.width() - 1, size.height() - 1)},
        {"half off the screen", area().bottomRight() - QPoint(size.width() / 2, size.height() / 3)},
    };
    QStringList opened;
    for (const Place &place : places) {
        SCOPED_TRACE(place.name);
        r.move(place.at);
        settle([&] { return r.pos() == place.at; });
        // The settings dialogs: three from the Configuration menu, two from the button bar.
        std::vector<QObject *> openers;
        // The captions are compared with their access key marks, so a changed mark or wording
        // drops the action from the list, and the count at the end then falls short.
        for (QAction *action : r.findChildren<QAction *>())
            if (QStringList{"&ARS / Repeater offset", "&Serial port / Country", "U&pdate intervals"}.contains(
                    action->text()))
                openers.push_back(action);
        for (const char *button : {"STEP", "Command9"})
            openers.push_back(r.findChild<QAbstractButton *>(QLatin1String(button)));
        for (QObject *opener : openers) {
            auto *action = qobject_cast<QAction *>(opener);
            const QString name = action ? action->text() : opener->objectName();
            SCOPED_TRACE(name.toStdString());
            // A new catcher for each opener, since one catches a single dialog. If the dialog is
            // modal, trigger() or click() returns only because the catcher hides it.
            DialogCatcher catcher;
            if (action)
                action->trigger();
            else
                static_cast<QAbstractButton *>(opener)->click();
            settle([&] { return catcher.recorded; });
            ASSERT_TRUE(catcher.recorded) << "no dialog came up";
            EXPECT_TRUE(area().contains(catcher.frame)) << text(catcher.frame) << " is not inside " << text(area());
            opened.push_back(name);
        }
    }
    // Three places times five openers make 15. This guards against loops that pass because they
    // found nothing to open.
    EXPECT_GE(opened.size(), 15) << opened.join(QLatin1String(", ")).toStdString();
}

// Moves each dialog to a bad position while it is hidden and shows it, so what is tested is that
// showing brings it back, without the main window's position playing a part.
TEST_F(SmallScreen, EveryDialogPlacedOffTheScreenOpensOnIt)
{
    if (!onSmallScreen())
        return runOnSmallScreen();
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), kSmallScreen) << "the screen was not configured";

    Root &r = makeRoot();
    r.showNormal();
    settle([&] { return r.isVisible(); });
    AboutBox about(&r);
    reset::DialogResetMem resetDialog(reset::defaultPaths());
    const std::vector<std::pair<const char *, QDialog *>> dialogs = {
        {"about box", &about},
        {"pelreset", &resetDialog},
        {"serial port", &SerialPort()},
        {"intervals", &frmInterval()},
        {"tuning step", &frmStep()},
        {"home channels", &HomeVFO1()},
        {"repeater", &Repeater()},
        {"tuner", &frmTUNER()},
        {"DCS", &tones::DCS()},
        {"CTCSS encoder", &tones::ENC()},
        {"CTCSS decoder", &tones::DEC()},
    };
    // For an area of 1024 x 768 at the origin these are (1223, 867) and (-300, -300), both wholly
    // outside, and (1003, 10), where the corner is on the screen but only about 20 pixels of the
    // width would be.
    const QPoint corners[] = {area().bottomRight() + QPoint(200, 100), area().topLeft() - QPoint(300, 300),
                              QPoint(area().right() - 20, area().top() + 10)};
    for (const auto &[name, dialog] : dialogs) {
        for (const QPoint &corner : corners) {
            SCOPED_TRACE(std::string(name) + " moved to " + std::to_string(corner.x()) + "," +
                         std::to_string(corner.y()));
            // An explicit move before showing makes Qt keep this position instead of choosing one
            // itself.
            dialog->move(corner);
            dialog->show();
            settle([&] { return dialog->isVisible(); });
            EXPECT_TRUE(area().contains(dialog->frameGeometry()))
                << text(dialog->frameGeometry()) << " is not inside " << text(area());
            // The next corner needs a fresh show event, which a dialog that is still visible would
            // not get.
            dialog->hide();
        }
    }
}

// ---- Placement inside an area ------------------------------------------------------------------------

TEST(Placement, FramesMoveTheLeastIntoTheArea)
{
    // A screen with a panel on top (24 px) and one on the left (48 px).
    const QRect area(48, 24, 976, 744);
    struct Case {
        const char *name;
        QRect frame;
        QPoint expected;
    };
    // The area spans x 48 to 1023 and y 24 to 767, so a 300 x 200 frame fits up to the corner 1024
    // - 300 = 724, 768 - 200 = 568. A height of 900 would ask for 768 - 900 = -132; there the top
    // edge wins and y becomes 24, so that the title bar stays in reach.
    const Case cases[] = {
        {"inside stays", QRect(100, 100, 300, 200), QPoint(100, 100)},
        {"touching the corner stays", QRect(724, 568, 300, 200), QPoint(724, 568)},
        {"off the bottom moves up only", QRect(100, 700, 300, 200), QPoint(100, 568)},
        {"off the right moves left only", QRect(900, 100, 300, 200), QPoint(724, 100)},
        {"off both moves to the corner", QRect(2000, 2000, 300, 200), QPoint(724, 568)},
        {"under the top panel moves down", QRect(100, 0, 300, 200), QPoint(100, 24)},
        {"under the left panel moves right", QRect(-100, 100, 300, 200), QPoint(48, 100)},
        {"taller than the area keeps its top in", QRect(100, 300, 300, 900), QPoint(100, 24)},
        {"wider than the area keeps its left in", QRect(500, 100, 1200, 200), QPoint(48, 100)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = placedInside(c.frame, area);
        EXPECT_EQ(placed.topLeft(), c.expected);
        // Placing only moves: even a frame larger than the area comes back in its own size.
        EXPECT_EQ(placed.size(), c.frame.size());
    }
}

// Uses whatever screen the platform has and takes its numbers from it, so it needs no child
// process.
TEST(Placement, ADialogTooLargeForTheScreenShrinksButNotBelowItsMinimum)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget shown;  // a window shown before, whose frame the dialog's allowance follows
    shown.show();
    settle([&] { return shown.isVisible(); });
    const QMargins frame = frameAllowance(&shown);

    QDialog big;
    big.resize(area.size() + QSize(400, 300));
    big.move(area.topLeft() + QPoint(50, 50));
    keepOnScreen(&big);
    // size() excludes the frame, so the dialog ends up smaller than the area by the frame's
    // margins, and dialog and frame together just fill it.
    EXPECT_EQ(big.size(), area.size().shrunkBy(frame));
    EXPECT_EQ(big.pos(), area.topLeft());

    // Its minimum is 100 pixels wider than the area, so shrinking cannot help. x goes back to the
    // left edge, while y keeps its offset of 50, since a height of 100 fits there.
    QDialog stubborn;
    stubborn.setMinimumSize(area.width() + 100, 100);
    stubborn.resize(stubborn.minimumSize());
    stubborn.move(area.topLeft() + QPoint(50, 50));
    keepOnScreen(&stubborn);
    EXPECT_EQ(stubborn.width(), area.width() + 100);
    EXPECT_EQ(stubborn.pos(), area.topLeft() + QPoint(0, 50)) << "its top-left corner stays reachable";
}

// ---- The icon ----------------------------------------------------------------------------------------

// Whether an icon draws something at the size of a title bar (an SVG that failed to load draws nothing).
bool draws(const QIcon &icon)
{
    // The pixmap can come out in another size than asked for, so the counting below uses the
    // image's own width and height.
    const QImage image = icon.pixmap(QSize(32, 32)).toImage();
    if (image.isNull())
        return false;
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            opaque += qAlpha(image.pixel(x, y)) > 128;
    // More than a quarter has to be mostly opaque: at 32 x 32 that is more than 256 of 1024
    // pixels, so a few stray pixels do not count as an icon.
    return opaque > image.width() * image.height() / 4;
}

// Supplies the list of windows for the icon and access key tests. The pointers in it are valid
// until TearDown().
class EveryWindow : public test::RootFixture {
protected:
    // Every window of the program, each dialog loaded, with a name for messages.
    std::vector<std::pair<QString, QWidget *>> everyWindow()
    {
        Root &r = makeRoot();
        about = std::make_unique<AboutBox>(&r);
        resetDialog = std::make_unique<reset::DialogResetMem>(reset::defaultPaths());
        return {
            {QStringLiteral("main window"), &r},
            {QStringLiteral("about box"), about.get()},
            {QStringLiteral("pelreset"), resetDialog.get()},
            {QStringLiteral("serial port"), &SerialPort()},
            {QStringLiteral("intervals"), &frmInterval()},
            {QStringLiteral("tuning step"), &frmStep()},
            {QStringLiteral("home channels"), &HomeVFO1()},
            {QStringLiteral("repeater"), &Repeater()},
            {QStringLiteral("tuner"), &frmTUNER()},
            {QStringLiteral("DCS"), &tones::DCS()},
            {QStringLiteral("CTCSS encoder"), &tones::ENC()},
            {QStringLiteral("CTCSS decoder"), &tones::DEC()},
        };
    }
    void TearDown() override
    {
        // The about box was made with the main window, so both dialogs go before the base fixture
        // is torn down.
        about.reset();
        resetDialog.reset();
        RootFixture::TearDown();
    }
    std::unique_ptr<AboutBox> about;
    std::unique_ptr<reset::DialogResetMem> resetDialog;
};

TEST_F(EveryWindow, CarriesTheProgramIcon)
{
    const QIcon icon = programIcon();
    ASSERT_FALSE(icon.isNull());
    ASSERT_TRUE(draws(icon)) << "the SVG icon did not render (is the Qt SVG icon engine installed?)";
    // The application outlives this test, so its icon is kept here and put back at the end; the
    // checks in the loop do not leave the test early.
    const QIcon before = QApplication::windowIcon();
    QApplication::setWindowIcon(icon);
    for (const auto &[name, window] : everyWindow()) {
        SCOPED_TRACE(name.toStdString());
        // A window without an icon of its own reports the application's. Copies of a QIcon share
        // one cache key, so equal keys mean the very same icon, not just a similar one.
        EXPECT_EQ(window->windowIcon().cacheKey(), icon.cacheKey());
    }
    QApplication::setWindowIcon(before);
}

// ---- Access keys -------------------------------------------------------------------------------------

// The access key of a caption ("ENTER &VFO1" has Alt+V); empty when it has none.
QString accessKey(const QString &caption) { return QKeySequence::mnemonic(caption).toString(); }

// Collects the access keys in one place (a window, or one menu), and the duplicates.
struct KeyTable {
    // Names the window or menu in the messages; a key may be used again in another place.
    QString place;
    std::map<QString, QString> owners;  // access key -> caption
    QStringList duplicates;

    void add(const QString &caption) { add(accessKey(caption), caption); }
    void add(const QString &key, const QString &caption)
    {
        // Captions without an access key would otherwise all collide on the empty string.
        if (key.isEmpty())
            return;
        // emplace() leaves an existing entry alone, so the first caption keeps the key and later
        // ones are reported against it. Three captions with one key give two messages.
        const auto [it, fresh] = owners.emplace(key, caption);
        if (!fresh)
            duplicates.push_back(QStringLiteral("%1: \"%2\" and \"%3\" share %4").arg(place, it->second, caption, key));
    }
};

// Each menu gets a table of its own, since its keys count only while it is open. A submenu's title
// belongs to the menu that holds it, its items to a table one level down.
void collectMenu(QMenu *menu, const QString &place, QStringList &duplicates)
{
    KeyTable items{place, {}, {}};
    for (QAction *a : menu->actions()) {
        items.add(a->text());
        if (a->menu())
            collectMenu(a->menu(), place + QStringLiteral(" > ") + a->text(), duplicates);
    }
    duplicates += items.duplicates;
}

// The access keys of one window: its buttons, labels with a buddy, group boxes, tabs and menu titles
// share the window; the items of each menu share that menu.
QStringList duplicateAccessKeys(QWidget *window, const QString &name)
{
    KeyTable table{name, {}, {}};
    QStringList duplicates;
    // findChildren() also descends into dialogs whose parent is this window; their keys work in
    // another window and must not be counted here.
    const auto mine = [window](const QWidget *w) { return w->window() == window; };
    // A button's key: its caption's, or one given it beside a caption that has none.
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (mine(b))
            table.add(b->shortcut().toString(), b->text());
    // A label's access key moves the focus to its buddy; without a buddy it does nothing and
    // cannot clash.
    for (QLabel *l : window->findChildren<QLabel *>())
        if (mine(l) && l->buddy())
            table.add(l->text());
    for (QGroupBox *g : window->findChildren<QGroupBox *>())
        if (mine(g))
            table.add(g->title());
    // The tabs of a QTabWidget are found too, as it keeps them in a QTabBar of its own.
    for (QTabBar *t : window->findChildren<QTabBar *>())
        if (mine(t))
            for (int i = 0; i < t->count(); ++i)
                table.add(t->tabText(i));
    for (QMenuBar *bar : window->findChildren<QMenuBar *>()) {
        if (!mine(bar))
            continue;
        for (QAction *a : bar->actions()) {
            table.add(a->text());
            if (a->menu())
                collectMenu(a->menu(), name + QStringLiteral(" > ") + a->text(), duplicates);
        }
    }
    // Window level messages come first, then those gathered from the menus.
    return table.duplicates + duplicates;
}

TEST_F(EveryWindow, HasUniqueAccessKeysAndSoDoesEachMenu)
{
    // The walk itself sees a duplicate.
    {
        QDialog probe;
        new QPushButton(QStringLiteral("&One"), &probe);
        new QPushButton(QStringLiteral("&Other"), &probe);
        // A doubled ampersand is a literal one and gives no access key, so this button does not
        // clash with the next one on Alt+P. Only the two above, sharing Alt+O, do, hence the
        // expected count of 1.
        new QPushButton(QStringLiteral("&&Plain"), &probe);
        new QPushButton(QStringLiteral("&Plain"), &probe);
        EXPECT_EQ(duplicateAccessKeys(&probe, QStringLiteral("probe")).size(), 1);
    }
    QStringList duplicates;
    for (const auto &[name, window] : everyWindow())
        duplicates += duplicateAccessKeys(window, name);
    EXPECT_TRUE(duplicates.isEmpty()) << duplicates.join(QLatin1Char('\n')).toStdString();
}

// ---- The tools on the command line -------------------------------------------------------------------

struct ToolRun {
    // The defaults describe a failed run. A program that did not start or did not end in time
    // keeps them and so cannot pass for a good one.
    int exitCode = -1;
    bool crashed = true;
    QString out, err;
};

// Runs a tool as from a terminal without any display.
ToolRun runWithoutDisplay(const QString &program, const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The platform variable has to go as well: a value inherited from the test run would give the
    // tool a platform even without a display.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    ToolRun run;
    if (!p.waitForFinished(60000)) {
        p.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed.
        p.waitForFinished();
        return run;
    }
    run.exitCode = p.exitCode();
    run.crashed = p.exitStatus() != QProcess::NormalExit;
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

TEST(ToolCommandLine, AnswerHelpWithoutADisplayAndFailWithAReason)
{
    struct Case {
        const char *program;
        QStringList args;
        int exitCode;
        const char *says;  // on standard output for help, on standard error for a failure
    };
    // Rows with exit code 0 ask for help, which must work before any display is needed. The rows
    // without arguments must end with code 1 and give the reason.
    const Case cases[] = {
        {PELRESET_PATH, {QStringLiteral("--help")}, 0, "Usage: pelreset"},
        {PELRESET_PATH, {QStringLiteral("-h")}, 0, "Usage: pelreset"},
        {PELXFER_PATH, {QStringLiteral("--help")}, 0, "Usage: pelxfer"},
        {PELXFER_PATH, {QStringLiteral("-h")}, 0, "Usage: pelxfer"},
        {PELRESET_PATH, {}, 1, "no display"},
        {PELXFER_PATH, {}, 1, "not available"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2")
                         .arg(QFileInfo(QLatin1String(c.program)).fileName(), c.args.join(' '))
                         .toStdString());
        const ToolRun run = runWithoutDisplay(QLatin1String(c.program), c.args);
        ASSERT_FALSE(run.crashed) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        // The exit code selects the stream, so help printed as an error, or a reason printed as
        // normal output, fails the check.
        const QString &where = c.exitCode == 0 ? run.out : run.err;
        EXPECT_TRUE(where.contains(QLatin1String(c.says))) << where.toStdString();
    }
}

// ---- Installation ------------------------------------------------------------------------------------

TEST(StagedInstall, PutsProgramsTemplatesDesktopEntryAndIconInPlace)
{
    QTemporaryDir stage;
    ASSERT_TRUE(stage.isValid());
    QProcess install;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The install step puts DESTDIR in front of the prefix: with a stage of /tmp/x, the program
    // goes to /tmp/x/usr/bin and the real /usr is not touched.
    env.insert(QStringLiteral("DESTDIR"), stage.path());
    install.setProcessEnvironment(env);
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(PELORIN_CMAKE), {QStringLiteral("--install"), QStringLiteral(PELORIN_BINARY_DIR),
                                                  QStringLiteral("--prefix"), QStringLiteral("/usr")});
    ASSERT_TRUE(install.waitForFinished(100000));
    // The later checks look for installed files, so a failed installation stops here with its own
    // output instead of a row of follow-up errors.
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    const QString usr = stage.path() + QStringLiteral("/usr");
    for (const char *program : {"pelorin", "pelreset", "pelxfer"}) {
        const QFileInfo f(usr + QStringLiteral("/bin/") + QLatin1String(program));
        EXPECT_TRUE(f.isFile() && f.isExecutable()) << program;
    }
    for (const char *templ : {"vantorelmdb1.bin", "vantorelmdb2.bin"})
        EXPECT_TRUE(QFileInfo(usr + QStringLiteral("/share/pelorin/") + QLatin1String(templ)).isFile()) << templ;

    const QString desktop = usr + QStringLiteral("/share/applications/pelorin.desktop");
    ASSERT_TRUE(QFileInfo(desktop).isFile());
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {desktop});
    // Tells a validator that is not installed apart from one that rejects the entry.
    ASSERT_TRUE(validate.waitForStarted()) << "desktop-file-validate is missing: scripts/install-deps.sh installs it";
    ASSERT_TRUE(validate.waitForFinished(60000));
    const QString said = QString::fromLocal8Bit(validate.readAll());
    EXPECT_EQ(validate.exitCode(), 0) << said.toStdString();
    // The validator can print warnings and still exit with 0, so its output has to be empty too.
    EXPECT_TRUE(said.trimmed().isEmpty()) << said.toStdString();

    // The entry starts an installed program and names the installed icon.
    QSettings entry(desktop, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    // Exec may carry arguments or field codes after the program; "pelorin %f" would give
    // "pelorin".
    const QString exec = entry.value(QStringLiteral("Exec")).toString().section(QLatin1Char(' '), 0, 0);
    EXPECT_TRUE(QFileInfo(usr + QStringLiteral("/bin/") + exec).isExecutable()) << exec.toStdString();
    const QString iconName = entry.value(QStringLiteral("Icon")).toString();
    // Icon holds a bare name that the desktop looks up in the icon theme, so the theme directory
    // and the extension are added here.
    const QString icon =
        usr + QStringLiteral("/share/icons/hicolor/scalable/apps/") + iconName + QStringLiteral(".svg");
    ASSERT_TRUE(QFileInfo(icon).isFile()) << icon.toStdString();
    QImageReader reader(icon);
    // An SVG has no fixed pixel size; asking for 48 x 48 before read() makes the reader really
    // render it.
    reader.setScaledSize(QSize(48, 48));
    const QImage image = reader.read();
    EXPECT_FALSE(image.isNull()) << reader.errorString().toStdString();

    // An installed tool runs from where it was installed.
    const ToolRun help = runWithoutDisplay(usr + QStringLiteral("/bin/pelreset"), {QStringLiteral("--help")});
    // The exit code stays -1 if the tool cannot be started or hangs, so this one check covers
    // those cases as well.
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
}

}  // namespace
