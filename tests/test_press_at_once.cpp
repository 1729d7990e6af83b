// A screen reader's Press (and Toggle of a checkable push button or of a check box) as the
// accessibility interface gets it: the call is answered at once and the click (or the toggle) follows
// from the event loop, one click per press, in the order of the presses. A click that opens a modal
// window (a file dialog, a message box) opens it after the call has returned, and the window is then on
// screen for the screen reader to read.
#include "clone/CloneWindows.h"
#include "core/Radio.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "tests/QueuedInput.h"
#include "windows/Controls.h"
#include "windows/InputGate.h"
#include "windows/PressAtOnce.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStringListModel>
#include <QVBoxLayout>

#include <functional>
#include <memory>

// Qt's own way in for a key typed into a window, the one its test library takes: the key goes through
// the shortcuts as a key from the keyboard does.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow *window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                                    const QString &text, bool autorep, ushort count);

namespace pelorin::test {
namespace {

QAccessibleActionInterface *actionsOf(QWidget *button)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
    return face ? face->actionInterface() : nullptr;
}

// Answers each modal window from inside its own loop once it is shown (a message box by its first
// button, any other dialog by Cancel), and notes its class.
class ModalAnswerer : public QObject {
public:
    ModalAnswerer() { QCoreApplication::instance()->installEventFilter(this); }
    ~ModalAnswerer() override { QCoreApplication::instance()->removeEventFilter(this); }
    ModalAnswerer(const ModalAnswerer &) = delete;
    ModalAnswerer &operator=(const ModalAnswerer &) = delete;

    QStringList shown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (event->type() != QEvent::Show || !dialog || !dialog->isModal())
            return false;
        shown << QLatin1String(dialog->metaObject()->className());
        const QPointer<QDialog> open(dialog);
        QMetaObject::invokeMethod(
            this,
            [open] {
                if (!open)
                    return;
                auto *box = qobject_cast<QMessageBox *>(open.data());
                if (box && !box->buttons().isEmpty())
                    box->buttons().first()->click();
                else
                    open->reject();
            },
            Qt::QueuedConnection);
        return false;
    }
};

class PressAtOnce : public ::testing::Test {
protected:
    void SetUp() override
    {
        installPressAtOnce();
        setMessageHandler({});  // real message boxes
    }
    const RealModalBoxes realBoxes;
};

TEST_F(PressAtOnce, APressThatOpensAModalWindowIsAnsweredAtOnceAndTheWindowThenOpens)
{
    struct Case {
        const char *what;
        const char *window;  // the class of the window the click opens
        // Makes the button; `done` is set once its click handler has returned.
        std::function<QAbstractButton *(bool &done)> button;
        QString action = QAccessibleActionInterface::pressAction();
    };
    Radio radio;
    std::unique_ptr<clone::CloneEditor> editor;
    std::unique_ptr<QPushButton> own;
    std::unique_ptr<QCheckBox> box;
    const Case cases[] = {
        {"the clone editor's \"Receive clone data from trcvr\" (its file dialog)", "QFileDialog",
         [&](bool &done) {
             editor = std::make_unique<clone::CloneEditor>(radio);
             QObject::connect(editor->ReceiveClone, &QPushButton::clicked, [&done] { done = true; });
             return editor->ReceiveClone;
         }},
        {"a button whose click asks a message box", "QMessageBox",
         [&](bool &done) {
             own = std::make_unique<QPushButton>(QStringLiteral("Ask"));
             QObject::connect(own.get(), &QPushButton::clicked, [&done] {
                 msgBox(QStringLiteral("Really?"), MsgIcon::Question, kAppTitle, QMessageBox::Yes | QMessageBox::No);
                 done = true;
             });
             return own.get();
         }},
        // As the CW keyer's "serial on/off" with no port set: its toggle says so in a message box.
        {"a check box whose toggle asks a message box (Toggle)", "QMessageBox",
         [&](bool &done) {
             box = std::make_unique<QCheckBox>(QStringLiteral("serial on/off"));
             onToggled(box.get(), box.get(), [&done](bool) {
                 msgBox(QStringLiteral("Please choose the port first."), MsgIcon::Exclamation, kAppTitle);
                 done = true;
             });
             return box.get();
         },
         QAccessibleActionInterface::toggleAction()},
        {"a check box whose toggle asks a message box (Press)", "QMessageBox",
         [&](bool &done) {
             box = std::make_unique<QCheckBox>(QStringLiteral("serial on/off"));
             onToggled(box.get(), box.get(), [&done](bool) {
                 msgBox(QStringLiteral("Please choose the port first."), MsgIcon::Exclamation, kAppTitle);
                 done = true;
             });
             return box.get();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bool done = false;
        QAbstractButton *button = c.button(done);
        button->window()->show();
        QAccessibleActionInterface *actions = actionsOf(button);
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(actions->actionNames().contains(c.action));
        ModalAnswerer answerer;
        actions->doAction(c.action);
        EXPECT_TRUE(answerer.shown.isEmpty()) << "the window ran inside the accessibility call";
        EXPECT_FALSE(done);
        ASSERT_TRUE(pumpEventsUntil([&done] { return done; }, 30'000));
        EXPECT_EQ(answerer.shown, QStringList{QLatin1String(c.window)});
        // The window that opened is closed again (the button's own window may be modal itself).
        EXPECT_TRUE(pumpEventsUntil(
            [button] {
                QWidget *modal = QApplication::activeModalWidget();
                return !modal || modal == button->window();
            },
            30'000));
        if (qobject_cast<QCheckBox *>(button)) {
            EXPECT_TRUE(button->isChecked()) << "the box did not follow";
        }
        editor.reset();
        own.reset();
        box.reset();
    }
}

// Presses and Toggles on several buttons, back to back: every one is answered before any click, and
// the clicks come one per press, in the order of the presses.
TEST_F(PressAtOnce, PressesBackToBackClickOncePerPressInTheirOrder)
{
    QWidget window;
    QPushButton a(QStringLiteral("A"), &window), b(QStringLiteral("B"), &window), write(QStringLiteral("W"), &window);
    write.setCheckable(true);
    QString clicks;
    for (QPushButton *button : {&a, &b, &write})
        QObject::connect(button, &QPushButton::clicked, [&clicks, button] { clicks += button->text(); });
    window.show();
    const QString press = QAccessibleActionInterface::pressAction();
    const QString toggle = QAccessibleActionInterface::toggleAction();
    const std::pair<QPushButton *, QString> presses[] = {
        {&a, press},      {&a, press},     {&b, press}, {&write, toggle}, {&a, press},
        {&write, toggle}, {&write, press}, {&b, press}, {&b, press},      {&a, press},
    };
    for (const auto &[button, action] : presses) {
        ASSERT_TRUE(actionsOf(button)->actionNames().contains(action));
        actionsOf(button)->doAction(action);
    }
    EXPECT_TRUE(clicks.isEmpty()) << "clicked inside the call: " << clicks.toStdString();
    ASSERT_TRUE(pumpEventsUntil([&clicks] { return clicks.size() >= 10; }, 30'000)) << clicks.toStdString();
    pumpEvents();
    EXPECT_EQ(clicks, QStringLiteral("AABWAWWBBA"));
    EXPECT_TRUE(write.isChecked()) << "three clicks on the checkable button";
}

// A button that cannot act by the time its click comes does nothing: greyed after the press, deleted
// after the press, its window closed after the press, the program's way out (a restart, the exit)
// begun after the press, its window blocked by an application-modal dialog (as a click cannot reach
// it); a press on a greyed or blocked button is refused even if it is free again before the click
// would have come.
TEST_F(PressAtOnce, AButtonGreyedOrGoneBeforeItsClickComesDoesNotAct)
{
    struct Case {
        const char *what;
        std::function<void(std::unique_ptr<QPushButton> &)> before, after;
    };
    std::unique_ptr<QDialog> modal;
    const auto showModal = [&modal](auto &) {
        modal = std::make_unique<QDialog>();
        modal->setWindowModality(Qt::ApplicationModal);
        modal->show();
    };
    const Case cases[] = {
        {"greyed after the press", {}, [](auto &button) { button->setEnabled(false); }},
        {"deleted after the press", {}, [](auto &button) { button.reset(); }},
        {"greyed at the press, enabled again before its click", [](auto &button) { button->setEnabled(false); },
         [](auto &button) { button->setEnabled(true); }},
        {"its window closed after the press", {}, [](auto &button) { button->window()->close(); }},
        {"the way out begun after the press", {}, [](auto &) { beginWayOutInput(); }},
        {"an application-modal dialog shown after the press", {}, showModal},
        {"an application-modal dialog up at the press, gone before its click", showModal,
         [&modal](auto &) { modal.reset(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool checkable : {false, true}) {
            SCOPED_TRACE(checkable ? "Toggle" : "Press");
            int clicks = 0;
            auto button = std::make_unique<QPushButton>(QStringLiteral("B"));
            button->setCheckable(checkable);
            QObject::connect(button.get(), &QPushButton::clicked, [&clicks] { ++clicks; });
            button->show();
            QAccessibleActionInterface *actions = actionsOf(button.get());
            ASSERT_NE(actions, nullptr);
            if (c.before)
                c.before(button);
            actions->doAction(checkable ? QAccessibleActionInterface::toggleAction()
                                        : QAccessibleActionInterface::pressAction());
            c.after(button);
            pumpEvents();
            EXPECT_EQ(clicks, 0);
            if (button) {
                EXPECT_FALSE(button->isChecked());
            }
            modal.reset();
            installPressAtOnce();  // a new run: no way out under way
        }
    }
}

// Once a way out has begun, input already queued for a window that was there does nothing, by
// whatever path it comes; a window that the way out shows itself takes it. Once the restart is over
// a window shown then takes input again, and one hidden then (closed) only once it is shown again.
TEST_F(PressAtOnce, InputForAWindowThatAWayOutClosesDoesNothing)
{
    // When the window is made and when it is shown, against the beginning of the way out.
    enum class Made { ShownBefore, HiddenBefore, ByTheWayOut };
    struct Case {
        const char *what;
        Made made;
        bool shownAgainDuring;  // hidden and shown again while the way out runs (the restarted main window)
        bool over;              // the restart is over before the input comes
        bool hiddenAtItsEnd;    // the window is hidden when the restart ends (closed, not yet deleted)
        bool shownAgain;        // ... and shown again before the input comes
        bool acts;
    };
    const Case cases[] = {
        {"a window there when the way out began", Made::ShownBefore, false, false, false, false, false},
        {"a window the way out shows itself (its box)", Made::ByTheWayOut, false, false, false, false, true},
        {"a window made before, out of sight, shown by the way out", Made::HiddenBefore, false, false, false, false,
         true},
        {"a window there when the way out began, shown again by it", Made::ShownBefore, true, false, false, false,
         false},
        {"a window there before, shown when the restart is over", Made::ShownBefore, false, true, false, false, true},
        {"a window hidden when the restart ended", Made::ShownBefore, false, true, true, false, false},
        {"a window hidden when the restart ended, shown again since", Made::ShownBefore, false, true, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const Path path : {Path::Press, Path::Mouse, Path::Key}) {
            SCOPED_TRACE(pathName(path));
            installPressAtOnce();
            std::unique_ptr<QWidget> window;
            QPushButton *button = nullptr;
            int clicks = 0;
            const auto make = [&] {
                window = std::make_unique<QWidget>();
                button = new QPushButton(QStringLiteral("B"), window.get());
                QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
            };
            if (c.made != Made::ByTheWayOut)
                make();
            if (c.made == Made::ShownBefore)
                window->show();
            beginWayOutInput();
            if (c.made == Made::ByTheWayOut)
                make();
            if (c.shownAgainDuring)
                window->hide();
            window->show();
            if (c.hiddenAtItsEnd)
                window->hide();
            if (c.over)
                endWayOutInput();
            if (c.shownAgain)
                window->show();
            queueInput(button, path);
            pumpEvents();
            EXPECT_EQ(clicks, c.acts ? 1 : 0);
        }
    }
    installPressAtOnce();
}

// A key acts only in the window that took its press: a release (or a repeat) that comes to another
// window, to a window a modal window blocked after the press, or with no press at all, does nothing
// there. A release that goes on to the parents of a widget that ignores it is one release.
TEST_F(PressAtOnce, AKeyActsOnlyInTheWindowThatTookItsPress)
{
    // A key as a window takes it, and what reached each window's line edit and the window itself.
    struct Window {
        QWidget top;
        QLineEdit *edit = new QLineEdit(&top);
        int releases = 0, presses = 0;
    };
    class Counter : public QObject {
    public:
        explicit Counter(Window &w) : m_w(w) { }

    protected:
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::KeyRelease)
                ++m_w.releases;
            else if (event->type() == QEvent::KeyPress)
                ++m_w.presses;
            return false;
        }

    private:
        Window &m_w;
    };
    const auto key = [](Window &w, QEvent::Type type, bool repeat = false, quint64 at = 0) {
        QKeyEvent e(type, Qt::Key_Return, Qt::NoModifier, QString(), repeat);
        e.setTimestamp(at);
        QApplication::sendEvent(w.edit, &e);
    };
    struct Case {
        const char *what;
        std::function<void(Window &a, Window &b)> keys;
        int releasesInA, pressesInB;
    };
    const Case cases[] = {
        {"pressed and released in one window", [&](Window &a, Window &) {
             key(a, QEvent::KeyPress);
             key(a, QEvent::KeyRelease);
         }, 1, 0},
        {"pressed in another window (a dialog that closed on it)", [&](Window &a, Window &b) {
             key(b, QEvent::KeyPress);
             key(a, QEvent::KeyRelease);
         }, 0, 1},
        {"pressed in one window, its repeat and release in another", [&](Window &a, Window &b) {
             key(a, QEvent::KeyPress);
             key(b, QEvent::KeyRelease, true);
             key(b, QEvent::KeyPress, true);
             key(b, QEvent::KeyRelease);
         }, 0, 0},
        {"held in another window, repeated by the window system as releases and presses at one moment each",
         [&](Window &a, Window &b) {
             key(b, QEvent::KeyPress, false, 100);
             for (const quint64 at : {200, 300}) {
                 key(a, QEvent::KeyRelease, false, at);
                 key(a, QEvent::KeyPress, false, at);
             }
             key(a, QEvent::KeyRelease, false, 400);
             // Pressed again, later: a new press.
             key(a, QEvent::KeyPress, false, 500);
             key(a, QEvent::KeyRelease, false, 600);
         }, 1, 1},
        {"no press seen (pressed in another program)", [&](Window &a, Window &) { key(a, QEvent::KeyRelease); }, 0,
         0},
        {"released twice for one press", [&](Window &a, Window &) {
             key(a, QEvent::KeyPress);
             key(a, QEvent::KeyRelease);
             key(a, QEvent::KeyRelease);
         }, 1, 0},
        {"a modal window opened over it and closed while the key was held", [&](Window &a, Window &) {
             key(a, QEvent::KeyPress);
             {
                 QDialog modal;
                 modal.setWindowModality(Qt::ApplicationModal);
                 modal.show();
                 ASSERT_TRUE(pumpEventsUntil([&a] { return blockedByModal(a.top); }, 30'000));
             }
             ASSERT_TRUE(pumpEventsUntil([&a] { return !blockedByModal(a.top); }, 30'000));
             key(a, QEvent::KeyRelease);
         }, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Window a, b;
        Counter countA(a), countB(b);
        a.edit->installEventFilter(&countA);
        b.edit->installEventFilter(&countB);
        a.top.show();
        b.top.show();
        c.keys(a, b);
        pumpEvents();
        EXPECT_EQ(a.releases, c.releasesInA);
        EXPECT_EQ(b.presses, c.pressesInB);
    }

    // The release that a widget ignores goes on to its window: it comes there too, once.
    QWidget top;
    auto *inner = new QWidget(&top);
    int atTop = 0;
    class TopCounter : public QObject {
    public:
        explicit TopCounter(int &n) : m_n(n) { }

    protected:
        bool eventFilter(QObject *, QEvent *event) override
        {
            m_n += event->type() == QEvent::KeyRelease ? 1 : 0;
            return false;
        }

    private:
        int &m_n;
    } topCounter(atTop);
    top.installEventFilter(&topCounter);
    top.show();
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent e(type, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(inner, &e);
    }
    EXPECT_EQ(atTop, 1) << "the release the widget ignored did not reach its window";
    // A second release that comes to it, with no press between, does nothing.
    QKeyEvent again(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(inner, &again);
    EXPECT_EQ(atTop, 1);
}

// Every other path of input acts only where a click could: a check box's Toggle and Press, an option
// button's Toggle, a menu item's press (the action triggered at once, as a screen reader does, with no
// event on the way) and its shortcut (which comes to the action, not to a widget). Behind an
// application-modal window, in a window that a way out is closing, or (the boxes) on a panel not
// shown, none acts; once the modal window is closed, the restart over or the panel shown, each acts
// again.
TEST_F(PressAtOnce, EveryPathOfInputActsOnlyWhereAClickCould)
{
    enum class Input { BoxToggle, BoxPress, OptionToggle, ItemPress, ItemShortcut };
    const std::pair<Input, const char *> inputs[] = {
        {Input::BoxToggle, "check box Toggle"},      {Input::BoxPress, "check box Press"},
        {Input::OptionToggle, "option Toggle"},      {Input::ItemPress, "menu item press"},
        {Input::ItemShortcut, "menu item shortcut"},
    };
    enum class Where { BehindModal, WayOut, Hidden };
    const std::pair<Where, const char *> wheres[] = {
        {Where::BehindModal, "behind an application-modal dialog"},
        {Where::WayOut, "a way out begun"},
        {Where::Hidden, "on a panel not shown in a shown window"},
    };
    for (const auto &[input, what] : inputs) {
        SCOPED_TRACE(what);
        for (const auto &[where, whereName] : wheres) {
            SCOPED_TRACE(whereName);
            // A menu item is not on a panel.
            if (where == Where::Hidden && (input == Input::ItemPress || input == Input::ItemShortcut))
                continue;
            installPressAtOnce();
            int acted = 0;
            QWidget window;
            auto *layout = new QVBoxLayout(&window);
            auto *bar = new QMenuBar(&window);
            layout->setMenuBar(bar);
            QMenu *menu = bar->addMenu(QStringLiteral("Files"));
            QAction *item = menu->addAction(QStringLiteral("Item"));
            item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
            onTriggered(item, &window, [&acted] { ++acted; });
            auto *panel = new QWidget(&window);
            layout->addWidget(panel);
            auto *panelLayout = new QVBoxLayout(panel);
            auto *box = new QCheckBox(QStringLiteral("Box"), panel);
            auto *option = new QRadioButton(QStringLiteral("Option"), panel);
            auto *other = new QRadioButton(QStringLiteral("Other"), panel);
            other->setChecked(true);
            for (QWidget *w :
                 {static_cast<QWidget *>(box), static_cast<QWidget *>(option), static_cast<QWidget *>(other)})
                panelLayout->addWidget(w);
            onToggled(box, &window, [&acted](bool) { ++acted; });
            onChosen(option, &window, [&acted] { ++acted; });
            window.show();
            const auto activate = [&window] {
                window.activateWindow();
                return pumpEventsUntil([&window] { return window.isActiveWindow(); }, 30'000);
            };
            ASSERT_TRUE(activate());
            const auto give = [&] {
                switch (input) {
                case Input::BoxToggle:
                    actionsOf(box)->doAction(QAccessibleActionInterface::toggleAction());
                    break;
                case Input::BoxPress:
                    actionsOf(box)->doAction(QAccessibleActionInterface::pressAction());
                    break;
                case Input::OptionToggle:
                    actionsOf(option)->doAction(QAccessibleActionInterface::toggleAction());
                    break;
                case Input::ItemPress:
                    QAccessible::queryAccessibleInterface(menu)
                        ->child(int(menu->actions().indexOf(item)))
                        ->actionInterface()
                        ->doAction(QAccessibleActionInterface::pressAction());
                    break;
                case Input::ItemShortcut:
                    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
                        qt_handleKeyEvent(window.windowHandle(), type, Qt::Key_L, Qt::ControlModifier, {}, false, 1);
                    break;
                }
            };
            std::unique_ptr<QDialog> modal;
            if (where == Where::BehindModal) {
                modal = std::make_unique<QDialog>();
                modal->setWindowModality(Qt::ApplicationModal);
                modal->show();
                ASSERT_TRUE(pumpEventsUntil([&window] { return blockedByModal(window); }, 30'000));
            } else if (where == Where::WayOut) {
                beginWayOutInput();
            } else {
                panel->hide();
            }
            give();
            pumpEvents();
            EXPECT_EQ(acted, 0);
            EXPECT_FALSE(box->isChecked());
            EXPECT_FALSE(option->isChecked());

            if (where == Where::BehindModal) {
                modal.reset();
                ASSERT_TRUE(pumpEventsUntil([&window] { return !blockedByModal(window); }, 30'000));
            } else if (where == Where::WayOut) {
                endWayOutInput();
            } else {
                panel->show();
            }
            ASSERT_TRUE(activate());
            give();
            EXPECT_TRUE(pumpEventsUntil([&acted] { return acted > 0; }, 30'000)) << "no input acted afterwards";
            pumpEvents();
            EXPECT_EQ(acted, 1);
        }
    }
    installPressAtOnce();
}


// What a screen reader changes with no event on the way (a row selected in a list or in a combo box's
// popup, a list item's own Toggle, a slider's, scroll bar's or spin box's value, a text typed or set,
// a combo box's popup opened) acts only where a click could: not behind an application-modal window,
// not in a window that a way out is closing, not on a control not shown (itself or a panel it is on)
// in a shown window; with nothing in the way each acts. Nor do keys act in a combo
// box's popup opened there by code.
TEST_F(PressAtOnce, ASelectionValueTextOrPopupSetByAScreenReaderActsOnlyWhereAClickCould)
{
    enum class Input {
        ListRow,
        ListItem,
        PopupRow,
        SliderValue,
        ScrollValue,
        SpinValue,
        TextInserted,
        TextReplaced,
        TextSet,
        Popup,
        PopupKeys
    };
    const std::pair<Input, const char *> inputs[] = {
        {Input::ListRow, "list row selected"},     {Input::ListItem, "list item toggled"},
        {Input::PopupRow, "combo popup row selected"},
        {Input::SliderValue, "slider value"},      {Input::ScrollValue, "scroll bar value"},
        {Input::SpinValue, "spin box value"},
        {Input::TextInserted, "text inserted"},    {Input::TextReplaced, "text replaced"},
        {Input::TextSet, "text set"},              {Input::Popup, "combo box ShowMenu"},
        {Input::PopupKeys, "keys in a combo popup that code opened"},
    };
    enum class Where { BehindModal, WayOut, HiddenPanel, HiddenControl, Nothing };
    const std::pair<Where, const char *> wheres[] = {
        {Where::BehindModal, "behind an application-modal dialog"},
        {Where::WayOut, "a way out begun"},
        {Where::HiddenPanel, "on a panel not shown in a shown window"},
        {Where::HiddenControl, "the control not shown in a shown window"},
        {Where::Nothing, "nothing in the way"},
    };
    for (const auto &[input, what] : inputs) {
        SCOPED_TRACE(what);
        for (const auto &[where, whereName] : wheres) {
            SCOPED_TRACE(whereName);
            installPressAtOnce();
            // Keys in a popup that code opened come from no screen reader: a hidden control has none.
            if ((where == Where::HiddenPanel || where == Where::HiddenControl) && input == Input::PopupKeys)
                continue;
            QWidget window;
            auto *windowLayout = new QVBoxLayout(&window);
            auto *panel = new QWidget(&window);
            windowLayout->addWidget(panel);
            auto *layout = new QVBoxLayout(panel);
            QStringListModel rows({QStringLiteral("145.500"), QStringLiteral("145.600"), QStringLiteral("145.700")});
            auto *list = new QListView(panel);
            list->setModel(&rows);
            auto *combo = new QComboBox(panel);
            combo->addItems({QStringLiteral("slow"), QStringLiteral("fast")});
            auto *slider = new QSlider(Qt::Horizontal, panel);
            slider->setRange(0, 10);
            auto *scroll = new QScrollBar(Qt::Horizontal, panel);
            scroll->setRange(0, 10);
            auto *spin = new QSpinBox(panel);
            spin->setRange(0, 10);
            auto *edit = new QLineEdit(QStringLiteral("500"), panel);
            for (QWidget *w : std::initializer_list<QWidget *>{list, combo, slider, scroll, spin, edit})
                layout->addWidget(w);
            window.show();
            // What the input changed, read from the controls.
            const auto changed = [&] {
                switch (input) {
                case Input::ListRow:
                case Input::ListItem:
                    return list->selectionModel()->hasSelection();
                case Input::PopupRow:
                    return combo->view()->selectionModel()->isRowSelected(1, {});
                case Input::SliderValue:
                    return slider->value() != 0;
                case Input::ScrollValue:
                    return scroll->value() != 0;
                case Input::SpinValue:
                    return spin->value() != 0;
                case Input::TextInserted:
                case Input::TextReplaced:
                case Input::TextSet:
                    return edit->text() != QStringLiteral("500");
                case Input::Popup:
                    return combo->view()->isVisible();
                case Input::PopupKeys:
                    return combo->currentIndex() != 0;
                }
                return false;
            };
            const auto faceOf = [](QWidget *w) {
                QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
                EXPECT_NE(face, nullptr);
                return face;
            };
            const auto give = [&] {
                switch (input) {
                case Input::ListRow:
                    faceOf(list)->tableInterface()->selectRow(1);
                    break;
                case Input::ListItem:
                    faceOf(list)->tableInterface()->cellAt(1, 0)->actionInterface()->doAction(
                        QAccessibleActionInterface::toggleAction());
                    break;
                case Input::PopupRow:
                    faceOf(combo->view())->tableInterface()->selectRow(1);
                    break;
                case Input::SliderValue:
                    faceOf(slider)->valueInterface()->setCurrentValue(7);
                    break;
                case Input::ScrollValue:
                    faceOf(scroll)->valueInterface()->setCurrentValue(7);
                    break;
                case Input::SpinValue:
                    faceOf(spin)->valueInterface()->setCurrentValue(7);
                    break;
                case Input::TextInserted:
                    faceOf(edit)->editableTextInterface()->insertText(0, QStringLiteral("1"));
                    break;
                case Input::TextReplaced:
                    faceOf(edit)->editableTextInterface()->replaceText(0, 3, QStringLiteral("145"));
                    break;
                case Input::TextSet:
                    faceOf(edit)->setText(QAccessible::Value, QStringLiteral("145"));
                    break;
                case Input::Popup:
                    faceOf(combo)->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
                    break;
                case Input::PopupKeys:
                    combo->showPopup();
                    for (const int key : {int(Qt::Key_Down), int(Qt::Key_Return)}) {
                        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                        QApplication::sendEvent(combo->view(), &press);
                    }
                    break;
                }
            };
            std::unique_ptr<QDialog> modal;
            if (where == Where::BehindModal) {
                modal = std::make_unique<QDialog>();
                modal->setWindowModality(Qt::ApplicationModal);
                modal->show();
                ASSERT_TRUE(pumpEventsUntil([&window] { return blockedByModal(window); }, 30'000));
            } else if (where == Where::WayOut) {
                beginWayOutInput();
            } else if (where == Where::HiddenPanel) {
                panel->hide();
            } else if (where == Where::HiddenControl) {
                // The control the input is for (a combo box's popup list: its combo box).
                QWidget *control = list;
                if (input == Input::PopupRow || input == Input::Popup)
                    control = combo;
                else if (input == Input::SliderValue)
                    control = slider;
                else if (input == Input::ScrollValue)
                    control = scroll;
                else if (input == Input::SpinValue)
                    control = spin;
                else if (input >= Input::TextInserted && input <= Input::TextSet)
                    control = edit;
                control->hide();
            }
            give();
            pumpEvents();
            EXPECT_EQ(changed(), where == Where::Nothing);
            combo->hidePopup();
        }
    }
    installPressAtOnce();
}

}  // namespace
}  // namespace pelorin::test
