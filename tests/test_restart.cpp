// The ways out of the program and back in: Ctrl+Q, the restart of the main window, the exit, the start
// of the maintenance tools from the Files menu, and the help page.
#include "clone/CloneWindows.h"
#include "mainwindow/ButtonBar.h"
#include "mainwindow/HelpWindow.h"
#include "mainwindow/Menus.h"
#include "mainwindow/Restart.h"
#include "memory/MemoryPart.h"
#include "memory/StorePart.h"
#include "modes/ModePart.h"
#include "platform/Speaker.h"
#include "scan/ScannerWindow.h"
#include "settings/SerialPortDialog.h"
#include "tests/Fixture.h"
#include "tests/QueuedInput.h"
#include "transmit/TransmitPart.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

// Qt's own way in for a key typed into a window, the one its test library takes: the key goes through
// the shortcuts as a key from the keyboard does.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow *window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                                    const QString &text, bool autorep, ushort count);

namespace pelorin::test {
namespace {

const QByteArray kCatOn = bytes({0, 0, 0, 0, 0x00});
const QByteArray kCatOff = bytes({0, 0, 0, 0, 0x80});
const QByteArray kPttOn = bytes({0, 0, 0, 0, 0x08});
const QByteArray kPttOff = bytes({0, 0, 0, 0, 0x88});
const QByteArray kSatOff = bytes({0, 0, 0, 0, 0x8E});
const QByteArray kReadVfo = bytes({0, 0, 0, 0, 0x03});

bool shown(const QWidget *w) { return !w->isHidden(); }

QAction *actionWithShortcut(Root &r, const QKeySequence &keys)
{
    for (QAction *a : r.findChildren<QAction *>())
        if (a->shortcut() == keys)
            return a;
    return nullptr;
}

class Restart : public RootFixture {
protected:
    void SetUp() override
    {
        RootFixture::SetUp();
        store(QStringLiteral("try"), QStringLiteral("about"), QStringLiteral("off"));
    }
    void TearDown() override
    {
        restart::setToolStarter({});
        RootFixture::TearDown();
    }
};

TEST_F(Restart, CtrlQReleasesThePttThenSendsCatOffAndClosesThePort)
{
    for (const bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "keyed" : "receiving");
        root.reset();
        Root &r = rootWithCatOn();
        if (keyed) {
            r.transmit->TXon_Click(0);
            ASSERT_TRUE(writes().contains(kPttOn));
        }
        link.clearRecords();

        QAction *exit = actionWithShortcut(r, QKeySequence(Qt::CTRL | Qt::Key_Q));
        ASSERT_NE(exit, nullptr);
        exit->trigger();

        const QList<QByteArray> sent = writes();
        ASSERT_GE(sent.size(), 2);
        EXPECT_EQ(sent.mid(sent.size() - 2), (QList<QByteArray>{kPttOff, kCatOff}));
        EXPECT_FALSE(r.catPort->portOpen());
        EXPECT_TRUE(r.EndRequested);
        EXPECT_TRUE(spoken.isEmpty());
    }
}

TEST_F(Restart, TheExitButtonClosesTheLinkAndEndsTheProgram)
{
    Root &r = rootWithCatOn();
    r.activity->setOn(Activity::Voice, true);
    r.ProgExit[1]->click();
    EXPECT_EQ(writes(), (QList<QByteArray>{kPttOff, kCatOff}));
    EXPECT_FALSE(r.catPort->portOpen());
    EXPECT_TRUE(r.EndRequested);
    EXPECT_EQ(spoken.value(spoken.size() - 1),
              QStringLiteral("exit program, thank Yoou for using F T 8 4 7  Vantorel"));
}

TEST_F(Restart, ComesBackWithItsViewAndTheCatLinkItHad)
{
    struct Case {
        const char *name;
        bool catOn;
        const char *startAction;
        bool remoteClient;
        bool catOnAfter;
        int catOnFrames;  // CAT ON frames sent by the restart
    };
    const Case cases[] = {
        {"CAT off", false, "", false, false, 0},
        {"CAT on", true, "", false, true, 1},
        {"CAT on, autoconnect", true, "autoconnect", false, true, 1},
        {"CAT off, autoconnect", false, "autoconnect", false, true, 1},
        {"remote-control client", false, "", true, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        root.reset();
        store(QStringLiteral("Serial"), QStringLiteral("VantorelStart"), QLatin1String(c.startAction));
        fakeRemote.up = c.remoteClient;
        installFakeRemote();
        Root &r = c.catOn ? rootWithCatOn() : makeRoot();
        r.catPort->setCommPort(1);
        if (c.remoteClient)
            r.radio->setRemoteClientLink(true);
        r.show();
        r.MEMFrame->show();
        r.LOGFrame->hide();
        r.VFOpic->hide();
        r.MEMPIC1->show();
        link.clearRecords();

        r.ProgExit_Click(0);

        EXPECT_FALSE(r.Restarting);
        EXPECT_FALSE(r.EndRequested);
        EXPECT_TRUE(r.isVisible());
        EXPECT_TRUE(shown(r.MEMFrame));
        EXPECT_FALSE(shown(r.LOGFrame));
        EXPECT_TRUE(shown(r.MEMPIC1));
        EXPECT_FALSE(shown(r.VFOpic));
        const QList<QByteArray> sent = writes();
        if (c.catOn) {
            EXPECT_EQ(sent.mid(0, 2), (QList<QByteArray>{kPttOff, kCatOff})) << "the link closes first";
            EXPECT_EQ(link.events(ft847::PortEvent::Closed).size(), 1);
        }
        EXPECT_EQ(sent.count(kCatOn), c.catOnFrames);
        EXPECT_EQ(r.CatOn == 1, c.catOnAfter);
        EXPECT_EQ(r.catPort->portOpen(), c.catOnAfter);
        if (c.catOnAfter) {
            const qsizetype on = sent.indexOf(kCatOn);
            EXPECT_EQ(sent.mid(on, 3), (QList<QByteArray>{kCatOn, kPttOff, kSatOff}));
            // The poll runs again.
            EXPECT_TRUE(r.pollTimer->isActive());
            link.clearRecords();
            r.radio->poll();
            EXPECT_TRUE(writes().contains(kReadVfo));
        }
    }
}

// The mark an arming press in 15 m leaves on its list goes with the restart.
TEST_F(Restart, TakesTheMarkOffThe15mList)
{
    Root &r = rootWithCatOn();
    RadioStateDoor(*r.radio).setFrequency(cat::Vfo::Main, 21200000);
    r.radio->setModeMarks(0, LampUsb);
    const QColor design = r.memory->List15m->palette().color(QPalette::Base);
    StorePart::of(r)->EntMEM_Click();
    ASSERT_EQ(r.memory->List15m->palette().color(QPalette::Base), QColor::fromRgb(StorePart::kBand15MarkRgb));

    r.ProgExit_Click(0);
    EXPECT_EQ(r.memory->List15m->palette().color(QPalette::Base), design);
}

// The restart (after a clone, say) keeps the mode the radio is known in: one lamp lit, not FM beside it.
TEST_F(Restart, KeepsTheModeLampOfAKnownModeAlone)
{
    Root &r = rootWithCatOn();
    r.radio->setModeMarks(0, LampUsb);
    r.radio->setModeMarks(1, 0);
    r.ProgExit_Click(0);
    EXPECT_EQ(r.radio->modeMarks(0), LampUsb);
    EXPECT_EQ(r.radio->modeMarks(1), LampFm);
}

TEST_F(Restart, ACloseDuringTheRestartEndsTheProgram)
{
    Root &r = rootWithCatOn();
    r.activity->setOn(Activity::Voice, true);
    Speaker::setRecorder([&](const QString &text) {
        if (text == QLatin1String("Restarting program, please wait"))
            QTimer::singleShot(0, &r, [&] { r.requestClose(); });
    });
    r.ProgExit_Click(0);
    EXPECT_TRUE(r.EndRequested);
    EXPECT_FALSE(r.Restarting);
    EXPECT_FALSE(writes().contains(kCatOn)) << "CAT is not switched on again";
    EXPECT_FALSE(r.catPort->portOpen());
}

TEST_F(Restart, AToolStartsOnlyWhenConfirmedAndTheProgramEndsOnlyWhenItRuns)
{
    struct Case {
        const char *name;
        int item;
        const char *tool;
        QMessageBox::StandardButton answer;
        bool starts;
    };
    const Case cases[] = {
        {"export, no", 0, "/pelxfer", QMessageBox::No, true},
        {"export, yes", 0, "/pelxfer", QMessageBox::Yes, true},
        {"export, fails", 0, "/pelxfer", QMessageBox::Yes, false},
        {"reset, no", 2, "/pelreset", QMessageBox::No, true},
        {"reset, yes", 2, "/pelreset", QMessageBox::Yes, true},
        {"reset, fails", 2, "/pelreset", QMessageBox::Yes, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        root.reset();
        Root &r = rootWithCatOn();
        messages.clear();
        setMessageHandler([&](const MessageRecord &m) {
            messages.push_back(m);
            return m.buttons & QMessageBox::Yes ? c.answer : QMessageBox::Ok;
        });
        QStringList started;
        restart::setToolStarter([&](const QString &program, QString *error) {
            started.push_back(program);
            *error = QStringLiteral("no such file");
            return c.starts;
        });

        restart::mnuMEMExport_Click(r, c.item);

        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
        const bool yes = c.answer == QMessageBox::Yes;
        EXPECT_EQ(started,
                  yes ? QStringList{QCoreApplication::applicationDirPath() + QLatin1String(c.tool)} : QStringList());
        const bool ends = yes && c.starts;
        EXPECT_EQ(r.EndRequested, ends);
        EXPECT_EQ(r.catPort->portOpen(), !ends);
        EXPECT_EQ(writes().contains(kCatOff), ends);
        if (yes && !c.starts) {
            ASSERT_EQ(messages.size(), 2u);
            EXPECT_TRUE(messages[1].text.contains(QLatin1String(c.tool).mid(1)));
            EXPECT_TRUE(messages[1].text.contains(QStringLiteral("keeps running")));
        } else {
            EXPECT_EQ(messages.size(), 1u);
        }
    }
}

TEST_F(Restart, NothingElseStartsWhileARestartOrTheExitRuns)
{
    // A tool confirmed while the window restarts would replace the databases under a program that
    // goes on: it is not started.
    {
        Root &r = rootWithCatOn();
        r.show();
        r.activity->setOn(Activity::Voice, true);
        setMessageHandler([&](const MessageRecord &m) {
            messages.push_back(m);
            return m.buttons & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok;
        });
        QStringList started;
        restart::setToolStarter([&](const QString &program, QString *) {
            started.push_back(program);
            return true;
        });
        Speaker::setRecorder([&](const QString &text) {
            if (text == QLatin1String("Restarting program, please wait"))
                QTimer::singleShot(0, &r, [&] { restart::mnuMEMExport_Click(r, 2); });
        });
        r.ProgExit_Click(0);
        EXPECT_TRUE(started.isEmpty());
        EXPECT_FALSE(r.EndRequested);
        EXPECT_FALSE(r.Restarting);
    }
    // A restart asked for while the exit runs does not switch CAT on again.
    {
        root.reset();
        store(QStringLiteral("Serial"), QStringLiteral("VantorelStart"), QStringLiteral("autoconnect"));
        Root &r = rootWithCatOn();
        r.show();
        QTimer::singleShot(0, &r, [&] { r.ProgExit_Click(0); });
        link.clearRecords();
        r.ProgExit_Click(1);
        EXPECT_EQ(writes(), (QList<QByteArray>{kPttOff, kCatOff}));
        EXPECT_FALSE(r.catPort->portOpen());
        EXPECT_TRUE(r.EndRequested);
    }
}

// Input queued behind a click that begins a way out, by whatever path it comes (a screen reader's
// press, the mouse's events or keys already in the queue), does nothing in the windows that the way
// out closes: behind "exit program", TX ON asks no box and CAT ON opens no link again; behind the
// clone editor's "exit" (which restarts the main window), the editor's own buttons open no file
// dialog. The restart and the exit go on as they would alone.
TEST_F(Restart, InputQueuedBehindAWayOutDoesNotAct)
{
    // Every modal window that opens is noted and closed.
    QStringList modal;
    struct Filter : QObject {
        QStringList *seen;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            auto *dialog = qobject_cast<QDialog *>(watched);
            if (event->type() == QEvent::Show && dialog && dialog->isModal()) {
                *seen << QLatin1String(dialog->metaObject()->className());
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
            }
            return false;
        }
    } filter;
    filter.seen = &modal;
    QCoreApplication::instance()->installEventFilter(&filter);
    const auto removeFilter = qScopeGuard([&] { QCoreApplication::instance()->removeEventFilter(&filter); });

    for (const Path path : {Path::Press, Path::Mouse, Path::Key}) {
        SCOPED_TRACE(pathName(path));
        for (const char *behind : {"TXon", "OpenSer"}) {
            SCOPED_TRACE(behind);
            root.reset();
            messages.clear();
            Root &r = rootWithCatOn();
            r.show();
            QPushButton *second = behind == QLatin1String("TXon") ? r.TXon : r.OpenSer;
            queueInput(r.ProgExit[1], path);
            queueInput(second, path);
            ASSERT_TRUE(pumpEventsUntil([&] { return r.EndRequested; }, 30'000));
            pumpEvents();
            EXPECT_EQ(writes(), (QList<QByteArray>{kPttOff, kCatOff}));
            EXPECT_FALSE(r.catPort->portOpen());
            EXPECT_TRUE(messages.empty()) << (messages.empty() ? std::string() : messages.front().text.toStdString());
            EXPECT_TRUE(modal.isEmpty()) << modal.join(QLatin1Char(' ')).toStdString();
            // Asked directly once the end has begun, the link does not open again either.
            r.OpenSer->setText(QStringLiteral("CAT ON"));
            r.OpenSer_Click();
            EXPECT_FALSE(r.catPort->portOpen());
        }

        root.reset();
        messages.clear();
        Root &r = rootWithCatOn();
        r.show();
        // The clone editor as its launcher opens it (the CAT link down first).
        const auto openEditor = [&r]() -> clone::CloneEditor * {
            const std::optional<menus::WindowEntry> entry = menus::entry(QStringLiteral("CloneData"));
            if (entry && entry->launcher)
                r.buttonBar->cmd1_Click(entry->launcher->index);
            else
                menus::openWindow(r, QStringLiteral("CloneData"));
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *editor = qobject_cast<clone::CloneEditor *>(w); editor && editor->isVisible())
                    return editor;
            return nullptr;
        };
        clone::CloneEditor *editor = openEditor();
        ASSERT_NE(editor, nullptr);
        for (QPushButton *clone::CloneEditor::*which :
             {&clone::CloneEditor::Command1, &clone::CloneEditor::ReceiveClone}) {
            QPushButton *second = editor->*which;
            SCOPED_TRACE(second->text().toStdString());
            const QPointer<clone::CloneEditor> gone(editor);
            queueInput(editor->Exit, path);
            queueInput(second, path);
            ASSERT_TRUE(pumpEventsUntil([&] { return !r.Restarting && !gone; }, 30'000));
            EXPECT_TRUE(modal.isEmpty()) << modal.join(QLatin1Char(' ')).toStdString();
            EXPECT_TRUE(messages.empty()) << (messages.empty() ? std::string() : messages.front().text.toStdString());
            EXPECT_FALSE(r.EndRequested);
            editor = openEditor();
            ASSERT_NE(editor, nullptr);
        }
    }
}

// The restart with its CAT port gone (a USB adapter pulled while it ran): its one box that says why
// takes a screen reader's press as any box does, and the restart goes on once it is answered; the
// start action's refusal is not said a second time. While the box is up the main window (blocked by
// the box, not yet given back by the restart) takes no press; once the restart is over it does.
TEST_F(Restart, ItsBoxTakesAPressAndTheRestartGoesOnOnceItIsAnswered)
{
    store(QStringLiteral("Serial"), QStringLiteral("VantorelStart"), QStringLiteral("autoconnect"));
    Root &r = rootWithCatOn();
    r.show();
    QPushButton *memScan = r.buttonBar->Command4;
    int memScanClicks = 0;
    QObject::connect(memScan, &QPushButton::clicked, [&memScanClicks] { ++memScanClicks; });
    setMessageHandler({});  // real boxes
    const RealModalBoxes realBoxes;
    // Each box as it shows: MEMscan pressed on the main window, then the box's own button.
    QStringList boxes;
    bool unanswered = false;
    struct Filter : QObject {
        std::function<void(QMessageBox *)> shown;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (auto *box = qobject_cast<QMessageBox *>(watched); box && event->type() == QEvent::Show)
                shown(box);
            return false;
        }
    } filter;
    filter.shown = [&](QMessageBox *box) {
        boxes << box->text();
        const QPointer<QMessageBox> open(box);
        QMetaObject::invokeMethod(
            box,
            [&, open] {
                if (!open)
                    return;
                queueInput(memScan, Path::Press);
                queueInput(qobject_cast<QPushButton *>(open->buttons().first()), Path::Press);
                if (!pumpEventsUntil([&open] { return !open || !open->isVisible(); }, 30'000)) {
                    unanswered = true;
                    open->reject();
                }
            },
            Qt::QueuedConnection);
    };
    QCoreApplication::instance()->installEventFilter(&filter);
    const auto removeFilter = qScopeGuard([&] { QCoreApplication::instance()->removeEventFilter(&filter); });

    link.addMissingDevice(devicePath(1));
    r.ProgExit_Click(0);

    EXPECT_FALSE(unanswered) << "the box's button pressed did not answer it";
    EXPECT_FALSE(r.Restarting);
    EXPECT_FALSE(r.EndRequested);
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("cannot be opened"))) << boxes[0].toStdString();
    EXPECT_EQ(memScanClicks, 0) << "the main window acted while the box was up";
    EXPECT_EQ(r.CatOn, 0);
    EXPECT_TRUE(r.OpenSer->isEnabled());
    // The restart is over: the main window's buttons act again.
    boxes.clear();
    queueInput(memScan, Path::Press);
    EXPECT_TRUE(pumpEventsUntil([&memScanClicks] { return memScanClicks == 1; }, 30'000));
}

// Notes the name of every window other than `main` as it is shown (a modal one runs its loop in the
// code that showed it) and closes it again from the event loop.
class ShownWindows : public QObject {
public:
    explicit ShownWindows(const QWidget &main) : m_main(main)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ShownWindows() override { QCoreApplication::instance()->removeEventFilter(this); }
    ShownWindows(const ShownWindows &) = delete;
    ShownWindows &operator=(const ShownWindows &) = delete;

    QStringList names;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = qobject_cast<QWidget *>(watched);
        if (event->type() != QEvent::Show || !w || !w->isWindow() || w == &m_main || qobject_cast<QMenu *>(w))
            return false;
        names << w->objectName();
        const QPointer<QWidget> shown(w);
        QMetaObject::invokeMethod(
            this,
            [shown] {
                if (auto *dialog = qobject_cast<QDialog *>(shown.data()))
                    dialog->reject();
                else if (shown)
                    shown->close();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    const QWidget &m_main;
};

// A menu item of the main window by its caption.
QAction *menuItem(Root &r, const QString &caption)
{
    for (QAction *a : r.findChildren<QAction *>())
        if (a->text() == caption)
            return a;
    return nullptr;
}

// A screen reader's press of a menu item: its action triggered at once, with no event on the way.
void pressItem(QAction *item)
{
    for (QObject *o : item->associatedObjects())
        if (auto *menu = qobject_cast<QMenu *>(o)) {
            QAccessible::queryAccessibleInterface(menu)
                ->child(int(menu->actions().indexOf(item)))
                ->actionInterface()
                ->doAction(QAccessibleActionInterface::pressAction());
            return;
        }
    ADD_FAILURE() << "the item stands in no menu";
}

bool activated(QWidget &window)
{
    window.activateWindow();
    return pumpEventsUntil([&window] { return window.isActiveWindow(); }, 30'000);
}

// The restart is over and came back as it went: CAT ON and the poll.
void expectCameBackWithCatOn(Root &r, ft847::SimLink &link)
{
    EXPECT_FALSE(r.Restarting);
    EXPECT_FALSE(r.EndRequested);
    EXPECT_TRUE(r.isVisible());
    EXPECT_EQ(r.CatOn, 1);
    EXPECT_TRUE(writesOf(link).contains(kCatOn)) << "no CAT ON after the restart";
    EXPECT_TRUE(r.pollTimer->isActive());
    link.clearRecords();
    r.radio->poll();
    EXPECT_TRUE(writesOf(link).contains(kReadVfo)) << "the poll does not read";
}

// Nothing but the restart opens a window while it runs: a dialog opened inside its waits would hold it
// there, and the main window with it. A shortcut typed (it comes to the menu item's action, not to a
// widget) or a menu item pressed by a screen reader (the action triggered directly) during the restart
// opens nothing, and a check box of a tool window open through the restart does not toggle; the restart
// comes back with CAT ON and the poll. Once it is over, the same input acts.
TEST_F(Restart, NoShortcutItemPressOrToggleActsWhileItRuns)
{
    struct Case {
        const char *what;
        std::function<void(Root &)> give;
        const char *opens;  // the window the input opens once the restart is over; null for the toggle
    };
    const auto typed = [](Qt::Key key) {
        return [key](Root &r) {
            for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
                qt_handleKeyEvent(r.windowHandle(), type, key, Qt::ControlModifier, {}, false, 1);
        };
    };
    const auto pressed = [](const char *caption) {
        return [caption](Root &r) {
            QAction *item = menuItem(r, QLatin1String(caption));
            ASSERT_NE(item, nullptr) << caption;
            pressItem(item);
        };
    };
    const Case cases[] = {
        {"Ctrl+L", typed(Qt::Key_L), "SerialPort"},
        {"Ctrl+G", typed(Qt::Key_G), "Repeater"},
        {"Ctrl+R", typed(Qt::Key_R), "frmCode"},
        {"\"Serial port / Country\" pressed", pressed("&Serial port / Country"), "SerialPort"},
        {"\"ARS / Repeater offset\" pressed", pressed("&ARS / Repeater offset"), "Repeater"},
        {"the memory scanner's first box toggled",
         [](Root &) {
             QAccessible::queryAccessibleInterface(scan::scannerWindow()->boxes[0])
                 ->actionInterface()
                 ->doAction(QAccessibleActionInterface::toggleAction());
         },
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        root.reset();
        unloadAllWindows();
        Root &r = rootWithCatOn();
        r.activity->setOn(Activity::Voice, true);  // the restart's hint says when it has begun
        r.show();
        ASSERT_TRUE(activated(r));
        menus::openWindow(r, QStringLiteral("ScanForm"));
        QCheckBox *box = scan::scannerWindow() ? scan::scannerWindow()->boxes[0] : nullptr;
        ASSERT_NE(box, nullptr);
        const bool boxWas = box->isChecked();
        ShownWindows windows(r);
        bool given = false;
        Speaker::setRecorder([&](const QString &text) {
            if (text == QLatin1String("Restarting program, please wait"))
                QTimer::singleShot(0, &r, [&] {
                    given = true;
                    c.give(r);
                });
        });
        link.clearRecords();
        r.ProgExit_Click(0);
        Speaker::setRecorder({});
        ASSERT_TRUE(given);
        EXPECT_TRUE(windows.names.isEmpty()) << windows.names.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(box->isChecked(), boxWas) << "the box toggled while the restart ran";
        expectCameBackWithCatOn(r, link);

        // The restart is over: the same input acts.
        ASSERT_TRUE(activated(r));
        c.give(r);
        if (c.opens) {
            EXPECT_TRUE(pumpEventsUntil([&] { return windows.names.contains(QLatin1String(c.opens)); }, 30'000))
                << windows.names.join(QLatin1Char(' ')).toStdString();
        } else {
            EXPECT_TRUE(pumpEventsUntil([&] { return box->isChecked() != boxWas; }, 30'000));
        }
    }
}

// A dialog made at the start and shown during a restart (as the restart's own box is) is new to it and
// takes input as any window does: its Cancel answers it, by a screen reader's press, the mouse or the
// keyboard, and the restart goes on and comes back with CAT ON and the poll.
TEST_F(Restart, ADialogMadeBeforeAndShownDuringItAnswersItsCancel)
{
    for (const Path path : {Path::Press, Path::Mouse, Path::Key}) {
        SCOPED_TRACE(pathName(path));
        root.reset();
        unloadAllWindows();
        Root &r = rootWithCatOn();
        r.activity->setOn(Activity::Voice, true);  // the restart's hint says when it has begun
        r.show();
        SerialPortDialog &dialog = SerialPort();  // made now, out of sight
        ASSERT_FALSE(dialog.isVisible());
        bool shownDuring = false, unanswered = false;
        Speaker::setRecorder([&](const QString &text) {
            if (text != QLatin1String("Restarting program, please wait"))
                return;
            QTimer::singleShot(0, &r, [&] {
                shownDuring = r.Restarting;
                QTimer::singleShot(0, &dialog, [&] {
                    queueInput(dialog.Command1, path);
                    if (!pumpEventsUntil([&dialog] { return !dialog.isVisible(); }, 30'000)) {
                        unanswered = true;
                        dialog.reject();
                    }
                });
                showSerialPortDialog(&r);
            });
        });
        link.clearRecords();
        r.ProgExit_Click(0);
        Speaker::setRecorder({});
        EXPECT_TRUE(shownDuring);
        EXPECT_FALSE(unanswered) << "its Cancel did not answer it";
        expectCameBackWithCatOn(r, link);
    }
}

TEST_F(Restart, TheHelpItemShowsTheHelpPageInTheProgramsOwnWindow)
{
    // Nothing is handed to the desktop: no web browser is needed to read the help.
    QList<QUrl> handedOn;
    HelpWindow::setExternalOpener([&handedOn](const QUrl &url) {
        handedOn.push_back(url);
        return false;
    });
    const auto unset = qScopeGuard([] { HelpWindow::setExternalOpener({}); });
    Root &r = makeRoot();

    QAction *help = actionWithShortcut(r, QKeySequence(Qt::Key_F1));
    ASSERT_NE(help, nullptr);
    help->trigger();
    ASSERT_TRUE(QFileInfo::exists(restart::helpPagePath())) << "the build puts the help page beside the templates";
    HelpWindow *w = helpWindowShown();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->browser()->source(), QUrl::fromLocalFile(QFileInfo(restart::helpPagePath()).absoluteFilePath()));
    EXPECT_TRUE(w->browser()->toPlainText().contains(QStringLiteral("Getting connected")));
    EXPECT_TRUE(handedOn.isEmpty());
    EXPECT_TRUE(messages.empty());

    // F1 again brings the same window back to the page's top.
    help->trigger();
    EXPECT_EQ(helpWindowShown(), w);

    // A page that is not there is named in the message; the window shows nothing new.
    restart::openHelp(m_dir.filePath(QStringLiteral("nowhere/pelorin-help.html")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("pelorin-help.html")));
    EXPECT_EQ(messages[0].icon, MsgIcon::Critical);
    w->close();
}

TEST_F(Restart, TheHelpWindowFollowsItsLinks)
{
    // Two pages shipped side by side; the first links to a place on itself, to the second, to a page
    // that is not installed, and out to the web.
    const auto write = [this](const QString &name, const QString &html) {
        QFile f(m_dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(html.toUtf8());
    };
    write(QStringLiteral("one.html"),
          QStringLiteral("<html><body><p>first page</p><p style='margin-top:3000px'><a name='far'>far</a></p>"
                         "</body></html>"));
    write(QStringLiteral("two.html"), QStringLiteral("<html><body><p>second page</p></body></html>"));
    bool desktopOpens = false;
    QList<QUrl> handedOn;
    HelpWindow::setExternalOpener([&](const QUrl &url) {
        handedOn.push_back(url);
        return desktopOpens;
    });
    const auto unset = qScopeGuard([] { HelpWindow::setExternalOpener({}); });
    makeRoot();
    HelpWindow &w = showHelpWindow(m_dir.filePath(QStringLiteral("one.html")));
    const QUrl one = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("one.html")));

    struct Case {
        const char *link;
        bool desktopOpens;
        const char *shownPage;  // the page the window shows after it, or nullptr when it stays
        const char *said;       // what the window's line says, or nullptr for nothing
        int handedOn;           // links handed to the desktop
    };
    const Case cases[] = {
        {"#far", false, "one.html", nullptr, 0},
        {"two.html", false, "two.html", nullptr, 0},
        {"missing.html", false, nullptr, "is not installed with this Pelorin", 0},
        {"https://example.org/ft847", true, nullptr, nullptr, 1},
        {"https://example.org/ft847", false, nullptr, "No program on this computer opens https://example.org/ft847", 1},
        {"mailto:someone@example.org", false, nullptr, "opens mailto:someone@example.org", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        w.showPage(m_dir.filePath(QStringLiteral("one.html")));
        handedOn.clear();
        desktopOpens = c.desktopOpens;
        w.followLink(QUrl(QLatin1String(c.link)));
        if (c.shownPage) {
            EXPECT_EQ(w.browser()->source().adjusted(QUrl::RemoveFragment),
                      QUrl::fromLocalFile(m_dir.filePath(QLatin1String(c.shownPage))));
        } else {
            EXPECT_EQ(w.browser()->source(), one);
        }
        EXPECT_EQ(!w.statusLine()->isHidden(), c.said != nullptr) << w.statusLine()->text().toStdString();
        if (c.said) {
            EXPECT_TRUE(w.statusLine()->text().contains(QLatin1String(c.said))) << w.statusLine()->text().toStdString();
        }
        EXPECT_EQ(handedOn.size(), c.handedOn);
    }

    // The shipped page's own link goes down the page to its place.
    w.resize(700, 400);
    w.show();
    w.showPage(restart::helpPagePath());
    QApplication::processEvents();
    EXPECT_EQ(w.browser()->verticalScrollBar()->value(), 0);
    w.followLink(QUrl(QStringLiteral("#home")));
    QApplication::processEvents();
    EXPECT_GT(w.browser()->verticalScrollBar()->value(), 0) << "the link to the home channels scrolls to them";

    // Back returns from the second page to the first.
    w.showPage(m_dir.filePath(QStringLiteral("one.html")));
    EXPECT_FALSE(w.backButton()->isEnabled());
    w.followLink(QUrl(QStringLiteral("two.html")));
    ASSERT_TRUE(w.backButton()->isEnabled());
    w.backButton()->click();
    EXPECT_EQ(w.browser()->source(), one);
    w.close();
}

TEST_F(Restart, TheHelpPageLinksOnlyToPlacesItHas)
{
    // Every link of the shipped page is a place on it that exists, so none leads nowhere.
    QFile page(restart::helpPagePath());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    int links = 0;
    for (const QRegularExpressionMatch &m : href.globalMatch(html)) {
        const QString target = m.captured(1);
        SCOPED_TRACE(target.toStdString());
        ++links;
        ASSERT_TRUE(target.startsWith(QLatin1Char('#')));
        const QString id = target.mid(1);
        EXPECT_TRUE(html.contains(QStringLiteral("id=\"%1\"").arg(id)) ||
                    html.contains(QStringLiteral("name=\"%1\"").arg(id)));
    }
    EXPECT_GT(links, 0);
}

TEST_F(Restart, TheHelpSaysWhereCtrlQDoesNotExitTheProgram)
{
    // The TX window's own Files > Exit takes Ctrl+Q there: the help's key table of the main window
    // says so beside it.
    QFile page(restart::helpPagePath());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll()).simplified();
    const qsizetype table = html.indexOf(QStringLiteral("<h2>Keys</h2>"));
    ASSERT_GE(table, 0);
    EXPECT_TRUE(html.indexOf(QStringLiteral("<kbd>Ctrl</kbd>+<kbd>Q</kbd></td><td>Exit program</td>"), table) > table);
    const qsizetype note = html.indexOf(QStringLiteral("The TX window has menus and keys of its own"), table);
    ASSERT_GT(note, table);
    const QString after = html.mid(note, 400);
    EXPECT_TRUE(after.contains(QStringLiteral("<kbd>Ctrl</kbd>+<kbd>Q</kbd> is its <b>Files &rarr; Exit</b>")));
    EXPECT_TRUE(after.contains(QStringLiteral("does not exit the program")));
}

}  // namespace
}  // namespace pelorin::test

#include "test_restart.moc"
