/*
 * Builds the band scope's window from fixed twip coordinates and wires its controls to the one
 * BandScope object, which holds the state. A click goes into BandScope, and changes come back
 * through its textsChanged, optionsChanged, runningChanged and pictureChanged signals to the show
 * methods and the bars. The control panel and the test panel take turns below the picture. The
 * functions at the end find the window through Instance, whose current() is null while no window
 * is loaded. EXIT and the close box both stop the sweep before the window is deleted.
 */
#include "scope/BandScopeWindow.h"

#include "windows/Controls.h"

#include "scope/ScopeBars.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <algorithm>

namespace pelorin::scope {

namespace {

// The window's client height at its full height and once a memory view uncovers the main window's
// lists (outer heights 4515 and 2875 twips, less the title bar and borders).
constexpr int kFullClientTwips = 4110;
// At 15 twips a pixel this comes to 164 pixels. The picture ends at pixel 147, so it stays whole
// while most of the control panel below it is cut off.
constexpr int kReducedClientTwips = 2470;

// Each value is divided separately, and integer division drops the fraction towards zero: Frame3's
// top of -90 becomes -6, and Label3's width of 400 becomes 26.
QRect tw(int left, int top, int width, int height)
{
    return {left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel, height / kTwipsPerPixel};
}

// Hands back the same pointer in its own type, so that creating, naming and placing nest in one
// expression. The parent given to the widget's constructor owns it.
template <class T> T *place(T *w, const char *name, const QRect &geometry)
{
    w->setObjectName(QLatin1String(name));
    w->setGeometry(geometry);
    return w;
}

QGroupBox *frame(QWidget *parent, const char *name, const char *title, const QRect &geometry)
{
    auto *box = place(new QGroupBox(QLatin1String(title), parent), name, geometry);
    QFont bold = box->font();
    bold.setPointSizeF(7.5);
    bold.setBold(true);
    // Child widgets inherit this bold font, so controls put into the box have to switch it off for
    // themselves, as button() and smallText() do.
    box->setFont(bold);
    return box;
}

QPushButton *button(QWidget *parent, const char *name, const char *caption, const QRect &geometry)
{
    auto *b = place(new QPushButton(QLatin1String(caption), parent), name, geometry);
    QFont f = b->font();
    f.setPointSizeF(6.75);
    f.setBold(false);
    b->setFont(f);
    return b;
}

// Starts from the font the widget already has, which inside a frame() box is the bold one, so size
// and weight are both set outright.
template <class T> T *smallText(T *w)
{
    QFont f = w->font();
    f.setPointSizeF(6.75);
    f.setBold(false);
    w->setFont(f);
    return w;
}

// The teardown handed to SingleWindow below. The sweep is stopped while the window still exists,
// and deletion is left for later because EXIT unloads from inside a click on one of the window's
// own buttons.
void unloadWindow(BandScopeWindow &window)
{
    BandScope::instance().Command4_Click();
    hideAndDeleteLater(window);
}

using Instance = SingleWindow<BandScopeWindow, &unloadWindow>;

void loadWindow(BandScopeWindow &) { BandScope::instance().load(); }

// The test panel's buttons of index 1, level by level.
constexpr QPoint kIndex1At[kTestLevels] = {
    {8970, 120},  {8970, 390}, {8970, 660}, {8970, 930}, {8970, 1200}, {8970, 1470}, {7950, 1470},
    {7950, 1200}, {7950, 930}, {7950, 660}, {7950, 120}, {7950, 390},  {6930, 1470}, {6930, 1200},
    {6930, 930},  {6930, 660}, {6930, 390}, {6930, 120}, {5910, 120},  {5910, 390},  {5910, 660},
};

}  // namespace

BandScopeWindow::BandScopeWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Frm_bandscope"));
    setWindowTitle(QStringLiteral("FT847-Vantorel band scope . . ."));
    BandScope &scope = BandScope::instance();
    resize(10245 / kTwipsPerPixel, kFullClientTwips / kTwipsPerPixel);

    // ---- The control panel ----
    Frame3 = place(new QFrame(this), "Frame3", tw(0, -90, 10245, 4215));
    Label7 = smallText(place(new QLabel(Frame3), "Label7", tw(360, 2280, 3600, 195)));
    Label6 = smallText(place(new QLabel(Frame3), "Label6", tw(6300, 2280, 3465, 195)));
    Label3 = smallText(place(new QLabel(Frame3), "Label3", tw(9780, 2280, 400, 195)));

    QGroupBox *frame4 = frame(Frame3, "Frame4", "Step size ", tw(90, 2550, 5760, 750));
    // The options run down, then right, two to a column: k = 5 gives column 2, row 1, so left is
    // 90 + 810 * 2 = 1710 and top 225 + 240 = 465. The thirteenth stands alone in the last column.
    for (int k = 0; k < kStepCount; ++k) {
        const StepOption &o = stepOptions()[size_t(k)];
        auto *option = smallText(place(new QRadioButton(QLatin1String(o.caption), frame4), o.name,
                                       tw(90 + 810 * (k / 2), 225 + 240 * (k % 2), 795, 225)));
        option->setToolTip(QLatin1String(o.span));
        steps[size_t(k)] = option;
        onChosen(option, this, [this, k] {
            BandScope::instance().chooseStep(k);
            showOptions();  // a choice refused shows the step in force again
        });
    }

    QGroupBox *frame5 = frame(Frame3, "Frame5", "Scope tuning ", tw(5940, 2550, 4215, 750));
    Command3 = button(frame5, "Command3", "<<", tw(90, 210, 615, 225));
    Command1 = button(frame5, "Command1", "<< >>", tw(735, 210, 615, 225));
    Command2 = button(frame5, "Command2", ">>", tw(1380, 210, 615, 225));
    Command4 = button(frame5, "Command4", "STOP", tw(2100, 210, 885, 225));
    Command6 = button(frame5, "Command6", "CLEAR", tw(90, 450, 1905, 225));
    Command8 = button(frame5, "Command8", "TEST", tw(2100, 450, 885, 225));
    Check3 = smallText(
        place(new QCheckBox(QStringLiteral("tune mouse\nmovements"), frame5), "Check3", tw(3045, 180, 1140, 540)));
    connect(Command1, &QPushButton::clicked, &scope, &BandScope::Command1_Click);
    connect(Command2, &QPushButton::clicked, &scope, &BandScope::Command2_Click);
    connect(Command3, &QPushButton::clicked, &scope, &BandScope::Command3_Click);
    connect(Command4, &QPushButton::clicked, &scope, &BandScope::Command4_Click);
    connect(Command6, &QPushButton::clicked, &scope, &BandScope::Command6_Click);
    // TEST goes to the window and not to the scope, since it only swaps the two panels.
    connect(Command8, &QPushButton::clicked, this, &BandScopeWindow::Command8_Click);
    connect(Check3, &QCheckBox::toggled, &scope, &BandScope::setTuneMouse);

    QGroupBox *frame9 = frame(Frame3, "Frame9", "Change base frequency", tw(90, 3330, 4005, 795));
    const struct {
        const char *name, *caption;
        ScopeLink::Vfo1Step step;
        int left;
    } bases[] = {
        {"MHZvfo1down", "<<MHZ", ScopeLink::Vfo1Step::MhzDown, 90},
        {"MHZvfo1up", "MHZ>>", ScopeLink::Vfo1Step::MhzUp, 720},
        {"KHZvfo1down", "<<KHZ", ScopeLink::Vfo1Step::KhzDown, 1380},
        {"KHZvfo1up", "KHZ>>", ScopeLink::Vfo1Step::KhzUp, 2010},
        {"HZVFO1down", "<< HZ", ScopeLink::Vfo1Step::HzDown, 2670},
        {"HZVFO1up", "HZ >>", ScopeLink::Vfo1Step::HzUp, 3300},
    };
    for (size_t i = 0; i < baseButtons.size(); ++i) {
        QPushButton *b = button(frame9, bases[i].name, bases[i].caption, tw(bases[i].left, 330, 615, 255));
        baseButtons[i] = b;
        // Copied out because the lambda runs long after the local table has gone.
        const ScopeLink::Vfo1Step step = bases[i].step;
        connect(b, &QPushButton::clicked, this, [step] { BandScope::instance().baseStep(step); });
        // Letting go of any mouse button pressed on it refreshes the base line, a click or not.
        b->installEventFilter(this);
    }

    QGroupBox *frame6 = frame(Frame3, "Frame6", "View mem banks ", tw(4170, 3330, 3135, 795));
    // Names and captions pair by position with the view number passed to memoryView(). The names
    // skip Command14, so they can't be computed from the index.
    const char *memoryNames[] = {"Command10", "Command11", "Command12", "Command13",
                                 "Command15", "Command16", "Command17", "Command18"};
    const char *memoryCaptions[] = {"MEM1", "MEM2", "MEM3", "MEM4", "SMEM1", "SMEM2", "SMEM3", "SMEM4"};
    for (int i = 0; i < 8; ++i) {
        // Four to a row: i = 5 lands in column 1 of the lower row, at left 840 and top 480.
        QPushButton *b =
            button(frame6, memoryNames[i], memoryCaptions[i], tw(90 + 750 * (i % 4), i < 4 ? 210 : 480, 705, 255));
        memoryButtons[size_t(i)] = b;
        connect(b, &QPushButton::clicked, this, [this, i] { memoryView(i); });
    }

    QGroupBox *frame7 = frame(Frame3, "Frame7", "Extra features", tw(7380, 3330, 1680, 795));
    Check1 =
        smallText(place(new QCheckBox(QStringLiteral("streched  roster"), frame7), "Check1", tw(90, 240, 1560, 225)));
    Check2 =
        smallText(place(new QCheckBox(QStringLiteral("colored s-meter"), frame7), "Check2", tw(90, 480, 1560, 225)));
    connect(Check1, &QCheckBox::toggled, &scope, &BandScope::setStretched);
    connect(Check2, &QCheckBox::toggled, &scope, &BandScope::setColoured);

    auto *frame8 = place(new QGroupBox(Frame3), "Frame8", tw(9150, 3330, 975, 795));
    cmdExit = button(frame8, "cmdExit", "EXIT", tw(165, 330, 645, 255));
    connect(cmdExit, &QPushButton::clicked, this, &BandScopeWindow::cmdExit_Click);

    // ---- The test panel, beneath the control panel ----
    Frame1 = place(new QFrame(this), "Frame1", tw(90, 2250, 10035, 1815));
    for (int k = 0; k < kTestLevels; ++k) {
        const TestLevel &level = testLevels()[size_t(k)];
        // Index 0 fills columns of six, so k = 7 stands at left 1110, top 420. Index 1 follows no
        // formula here and takes its place from kIndex1At, which must keep the order of
        // testLevels().
        const QPoint at[2] = {{90 + 1020 * (k / 6), 150 + 270 * (k % 6)}, kIndex1At[k]};
        for (int index = 0; index < 2; ++index) {
            QPushButton *b = button(Frame1, level.name, level.caption, tw(at[index].x(), at[index].y(), 1005, 255));
            testButtons[size_t(k)][size_t(index)] = b;
            connect(b, &QPushButton::clicked, this, [k, index] { BandScope::instance().testLevel(k, index); });
        }
    }
    Command9 = button(Frame1, "Command9", "exit", tw(4530, 1410, 975, 315));
    connect(Command9, &QPushButton::clicked, this, &BandScopeWindow::Command9_Click);
    // An explicit hide keeps the panel out of sight when the window is shown; otherwise showing
    // the parent would show it too.
    Frame1->hide();

    // ---- The picture, above both panels ----
    bars = new ScopeBars(scope.picture(), this);
    bars->setGeometry(tw(330 + ScopeBars::kLeft, 90 + ScopeBars::kTop, ScopeBars::kWidth, ScopeBars::kHeight));
    bars->raise();
    connect(bars, &ScopeBars::hovered, &scope, &BandScope::hover);
    connect(bars, &ScopeBars::clicked, &scope, &BandScope::click);

    connect(&scope, &BandScope::pictureChanged, bars, qOverload<>(&QWidget::update));
    connect(&scope, &BandScope::textsChanged, this, &BandScopeWindow::showTexts);
    connect(&scope, &BandScope::optionsChanged, this, &BandScopeWindow::showOptions);
    connect(&scope, &BandScope::runningChanged, this, &BandScopeWindow::showRunning);
    // The signals report only later changes, while the scope keeps its state from one window to
    // the next, so a new window has to fetch the present texts, options and running state once.
    showTexts();
    showOptions();
    showRunning(scope.running());
}

void BandScopeWindow::showTexts()
{
    const BandScope &scope = BandScope::instance();
    Label7->setText(scope.baseLine());
    Label6->setText(scope.selectedLine());
    Label3->setText(scope.passText());
}

void BandScopeWindow::showOptions()
{
    const BandScope &scope = BandScope::instance();
    for (int k = 0; k < kStepCount; ++k) {
        const QSignalBlocker block(steps[size_t(k)]);
        steps[size_t(k)]->setChecked(k == scope.stepOption());
    }
    for (auto [box, on] : {std::pair{Check1, scope.stretched()}, std::pair{Check2, scope.coloured()},
                           std::pair{Check3, scope.tuneMouse()}}) {
        // setChecked() would otherwise emit toggled() and send the value back to the scope as
        // though the user had changed it.
        const QSignalBlocker block(box);
        box->setChecked(on);
    }
}

// STOP stays enabled so that the sweep can be ended from here, and the check boxes stay usable
// too. With TEST off the test panel can't be opened meanwhile.
void BandScopeWindow::showRunning(bool on)
{
    // While a sweep runs nothing that changes the step, the base, the views or starts a sweep works.
    for (QWidget *w : steps)
        w->setEnabled(!on);
    for (QWidget *w : baseButtons)
        w->setEnabled(!on);
    for (QWidget *w : memoryButtons)
        w->setEnabled(!on);
    for (QWidget *w : {Command1, Command2, Command3, Command6, Command8, cmdExit})
        w->setEnabled(!on);
}

// Runs before the button handles the release, so in a mouse click baseButtonReleased() comes ahead
// of that click's baseStep(). The base class call returns false, which lets the event go on to the
// button.
bool BandScopeWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        std::find(baseButtons.begin(), baseButtons.end(), watched) != baseButtons.end())
        BandScope::instance().baseButtonReleased();
    return QWidget::eventFilter(watched, event);
}

// Both panels lie in the same part of the window, so one is hidden whenever the other is shown;
// Command9_Click() swaps them back.
void BandScopeWindow::Command8_Click()
{
    Frame1->show();
    Frame3->hide();
}

void BandScopeWindow::Command9_Click()
{
    Frame1->hide();
    Frame3->show();
}

void BandScopeWindow::cmdExit_Click() { Instance::unload(); }

void BandScopeWindow::memoryView(int view)
{
    // The buttons are already off during a sweep, but this method is public and can be called
    // without them. Then neither the height nor the view changes.
    if (BandScope::instance().running())
        return;
    // A maximised or minimised window keeps its size. placeUnderMainWindow() brings the full
    // height back under the same condition.
    if (!isMaximized() && !isMinimized())
        resize(width(), kReducedClientTwips / kTwipsPerPixel);
    BandScope::instance().memoryView(view);
}

// Uses bars unchecked: Qt holds back the resize event of a window not yet shown, so the
// constructor's resize() doesn't lead here before bars exists.
void BandScopeWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The picture takes the window's width; its columns are found under the pointer at any size.
    const QRect natural = tw(330 + ScopeBars::kLeft, 90 + ScopeBars::kTop, ScopeBars::kWidth, ScopeBars::kHeight);
    // The left margin is repeated on the right: with x = 13 and a natural width of 657, a
    // 683-pixel window gives 683 - 26 = 657 and a 1000-pixel one 974. Below the natural width the
    // picture is cut off, not shrunk.
    bars->setGeometry(natural.x(), natural.y(), std::max(natural.width(), width() - 2 * natural.x()), natural.height());
}

void BandScopeWindow::closeEvent(QCloseEvent *event)
{
    // The close box: as EXIT, the sweep ends first.
    event->accept();
    // When release() returns false the event is accepted and nothing else happens. deleteLater()
    // is used because Qt is still handling this window's close event.
    if (Instance::release(this)) {
        BandScope::instance().Command4_Click();
        deleteLater();
    }
}

BandScopeWindow *bandScopeWindow() { return Instance::current(); }

void showBandScope()
{
    BandScopeWindow &window = Instance::get(&loadWindow);
    placeAndShow(window, 3975, 10);
}

bool bandScopeShown()
{
    const BandScopeWindow *window = Instance::current();
    return window && window->isVisible();
}

// Undoes the shortening done by memoryView() and keeps the width. Unlike showBandScope() it
// doesn't create a window: with none loaded, or a hidden one, it does nothing.
void placeUnderMainWindow()
{
    BandScopeWindow *window = Instance::current();
    if (!window || !window->isVisible())
        return;
    if (!window->isMaximized() && !window->isMinimized())
        window->resize(window->width(), kFullClientTwips / kTwipsPerPixel);
    // Brought up in its place, but the keyboard stays where it is: a recall comes from the main
    // window (a click on a list) or from a running memory scan, at every row it passes. Taking the
    // activation there would take the main window's keys and shortcuts (Ctrl+Q) from the user.
    placeAndShow(*window, 3975, 10, false);
}

void unloadBandScope() { Instance::unload(); }

void registerBandScopeWindow()
{
    // The name is the same string that the constructor sets as the window's object name, so the
    // two should change together.
    menus::registerWindow({
        .name = QStringLiteral("Frm_bandscope"),
        .open = [] { showBandScope(); },
        .launcher = menus::Launcher{3, QStringLiteral("QRG-SCOPE")},
        .hint = QStringLiteral("starting visual band scope"),
    });
}

}  // namespace pelorin::scope
