// The main window's menus: every item's caption and shortcut, and what choosing it does: it opens its
// window, or says in the status bar that the window is not available yet.
#include "Fixture.h"

#include "mainwindow/Menus.h"
#include "windows/WindowRegistry.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include <map>

namespace pelorin::test {
namespace {

struct MenuCase {
    const char *menu;
    const char *caption;
    const char *shortcut;  // portable text, empty for none
    const char *opens;     // objectName of the window that comes up, or null
    const char *status;    // the status bar text instead, or null
};

void PrintTo(const MenuCase &c, std::ostream *os) { *os << c.menu << " > " << c.caption; }

const MenuCase kCases[] = {
    {"&Files", "Export / Import MEM-Database", "", nullptr, nullptr},  // starts a tool: tested with the exits
    {"&Files", "Reset MEM-Database", "", nullptr, nullptr},
    {"&Files", "&Exit program", "Ctrl+Q", nullptr, nullptr},  // ends the program: tested with the exits
    {"&Edit", "&Hf,Uhf,Vhf,Bc,Priv,Beacon", "Ctrl+A", "frmMEM", nullptr},
    {"&Edit", "&Satellite,Crossband", "Ctrl+B", "frmSPEC", nullptr},
    {"&Edit", "&Repeater", "Ctrl+C", "frmREP", nullptr},
    {"&Edit", "&Logbook", "Ctrl+D", "frmLOG", nullptr},
    {"&Edit", "S&kedbook", "Ctrl+E", "frmSKED", nullptr},
    {"&Edit", "Special &memories", "Ctrl+F", "frmQRGSpec", nullptr},
    {"&Configuration", "&ARS / Repeater offset", "Ctrl+G", "Repeater", nullptr},
    {"&Configuration", "&Colors", "Ctrl+H", "frmColor", nullptr},
    {"&Configuration", "DDE-server", "Ctrl+I", "frmDDEServer", nullptr},
    {"&Configuration", "Resolution &full screen", "Ctrl+J", nullptr, nullptr},  // tested with the layouts
    {"&Configuration", "Resolution &normal screen", "Ctrl+K", nullptr, nullptr},
    {"&Configuration", "&Serial port / Country", "Ctrl+L", "SerialPort", nullptr},
    {"&Configuration", "&ToolTips", "Ctrl+M", "frmTipsConfig", nullptr},
    {"&Configuration", "&UTC offset", "Ctrl+N", "UTC", nullptr},
    {"&Configuration", "U&pdate intervals", "Ctrl+O", "frmInterval", nullptr},
    {"&Network / Misc.", "&ARS rotor", "Ctrl+P", "ARSROTOR", nullptr},
    {"&Network / Misc.", "&CAT command test", "Ctrl+R", "frmCode", nullptr},
    {"&Network / Misc.", "CW Keyer", "Ctrl+S", "frmCWKeyer", nullptr},
    {"&Network / Misc.", "TCP / IP c&lient", "Ctrl+T", nullptr, nullptr},  // opens beside a shown main window only
    {"&Network / Misc.", "TCP / IP &server", "Ctrl+U", "frmTCPIP", nullptr},
    {"&Network / Misc.", "TONE DTMF encoder", "Ctrl+V", "frmDTMF", nullptr},
    {"&Network / Misc.", "TONE DTMF decoder", "Ctrl+W", "frmDTMFDEC", nullptr},
    {"&Network / Misc.", "TUNER (LDG) settings", "Ctrl+X", "frmTUNER", nullptr},
    {"&Network / Misc.", "VoiP (Voice over IP)", "Ctrl+Y", "frmMain", nullptr},
    {"&Help", "&Help", "F1", nullptr, nullptr},  // opens the help page: tested with the exits
    {"&Help", "&About", "F3", "frmAbout", nullptr},
};

QAction *findItem(Root &r, const QString &menu, const QString &caption)
{
    for (QAction *title : r.menuBar()->actions())
        if (title->text() == menu && title->menu())
            for (QAction *a : title->menu()->actions())
                if (a->text() == caption)
                    return a;
    return nullptr;
}

// The name of the visible window other than the main window, closing it when it is modal.
QString shownWindow(Root &r, const std::function<void()> &act)
{
    QString modal;
    QTimer::singleShot(0, &r, [&] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            modal = d->objectName();
            d->reject();
        }
    });
    act();
    if (!modal.isEmpty())
        return modal;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != &r && w->isVisible() && !w->objectName().isEmpty())
            return w->objectName();
    return {};
}

class Menus : public RootFixture, public ::testing::WithParamInterface<MenuCase> { };

TEST_P(Menus, ItemHasItsCaptionShortcutAndWindow)
{
    const MenuCase &c = GetParam();
    Root &r = makeRoot();
    QAction *item = findItem(r, QLatin1String(c.menu), QLatin1String(c.caption));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut().toString(QKeySequence::PortableText), QLatin1String(c.shortcut));
    if (!c.opens && !c.status)
        return;
    r.statusBar()->clearMessage();
    const QString shown = shownWindow(r, [&] { item->trigger(); });
    if (c.opens) {
        EXPECT_EQ(shown, QLatin1String(c.opens));
    } else {
        EXPECT_EQ(shown, QString());
        EXPECT_EQ(r.statusBar()->currentMessage(), QLatin1String(c.status));
    }
    unloadAllWindows();
}

INSTANTIATE_TEST_SUITE_P(EveryItem, Menus, ::testing::ValuesIn(kCases));

// The menus stand in the bar's order, and each menu's items in the order of the table above, whatever
// order their windows registered in; the Files menu has its two separators.
TEST_F(RootFixture, MenusStandInTheirOrder)
{
    Root &r = makeRoot();
    QStringList titles;
    std::map<QString, QStringList> shown;  // a menu's captions, "-" for a separator
    for (QAction *title : r.menuBar()->actions()) {
        titles << title->text();
        for (QAction *a : title->menu()->actions())
            shown[title->text()] << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("&Files"), QStringLiteral("&Edit"), QStringLiteral("&Configuration"),
                                   QStringLiteral("&Network / Misc."), QStringLiteral("&Help")}));
    std::map<QString, QStringList> expected;
    for (const MenuCase &c : kCases)
        expected[QLatin1String(c.menu)] << QLatin1String(c.caption);
    expected[QStringLiteral("&Files")].insert(1, QStringLiteral("-"));
    expected[QStringLiteral("&Files")].insert(3, QStringLiteral("-"));
    EXPECT_EQ(shown, expected);
}

TEST_F(RootFixture, MenusAWindowThatRegistersIsOpenedByItsItem)
{
    Root &r = makeRoot();
    QAction *colours = findItem(r, QStringLiteral("&Configuration"), QStringLiteral("&Colors"));
    ASSERT_NE(colours, nullptr);
    int opened = 0;
    menus::registerWindow(QStringLiteral("frmColor"), [&] { ++opened; });
    r.statusBar()->clearMessage();
    colours->trigger();
    menus::unregisterWindow(QStringLiteral("frmColor"));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(r.statusBar()->currentMessage().isEmpty());

    // Windows without a menu item are opened through the registry too.
    EXPECT_EQ(shownWindow(r, [&] { menus::openWindow(r, QStringLiteral("ScanForm")); }), QStringLiteral("ScanForm"));
}

// The windows that register from their own folders open where they always stood: at a fixed offset from
// the main window's top-left corner, wherever the main window is.
TEST_F(RootFixture, MenusOpenTheEditorsAndTheTunerAtTheirPlaceBesideTheMainWindow)
{
    struct Placed {
        const char *menu;
        const char *caption;
        const char *window;
        QPoint offset;
    };
    const Placed cases[] = {
        {"&Edit", "&Hf,Uhf,Vhf,Bc,Priv,Beacon", "frmMEM", {7, 265}},
        {"&Edit", "&Satellite,Crossband", "frmSPEC", {0, 265}},
        {"&Edit", "&Repeater", "frmREP", {6, 265}},
        {"&Edit", "&Logbook", "frmLOG", {4, 138}},
        {"&Edit", "S&kedbook", "frmSKED", {5, 265}},
        {"&Edit", "Special &memories", "frmQRGSpec", {16, 50}},
        {"&Network / Misc.", "TUNER (LDG) settings", "frmTUNER", {0, 265}},
    };
    Root &r = makeRoot();
    for (const QPoint mainAt : {QPoint(40, 30), QPoint(300, 120)}) {
        r.move(mainAt);
        for (const Placed &c : cases) {
            SCOPED_TRACE(c.window);
            QAction *item = findItem(r, QLatin1String(c.menu), QLatin1String(c.caption));
            ASSERT_NE(item, nullptr);
            item->trigger();
            QWidget *window = nullptr;  // an unloaded one may still wait for its deletion, hidden
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String(c.window) && w->isVisible())
                    window = w;
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->pos(), r.geometry().topLeft() + c.offset);
            unloadAllWindows();
        }
    }
}

// Full screen maximizes the window and leaves the link alone; normal screen restarts the program, which
// brings the window back at its normal size, whether it was maximized or not.
TEST_F(RootFixture, MenusFullScreenMaximizesAndNormalScreenRestarts)
{
    const QByteArray catOn = bytes({0, 0, 0, 0, 0x00});
    const QByteArray catOff = bytes({0, 0, 0, 0, 0x80});
    store(QStringLiteral("try"), QStringLiteral("about"), QStringLiteral("off"));
    Root &r = rootWithCatOn();
    r.showNormal();
    QAction *full = findItem(r, QStringLiteral("&Configuration"), QStringLiteral("Resolution &full screen"));
    QAction *normal = findItem(r, QStringLiteral("&Configuration"), QStringLiteral("Resolution &normal screen"));
    ASSERT_TRUE(full && normal);
    r.statusBar()->clearMessage();
    link.clearRecords();

    full->trigger();
    EXPECT_TRUE(r.isMaximized());
    EXPECT_TRUE(r.statusBar()->currentMessage().isEmpty());
    EXPECT_TRUE(writes().isEmpty()) << "the link stays as it was";

    for (const bool maximized : {true, false}) {
        SCOPED_TRACE(maximized ? "maximized" : "normal");
        link.clearRecords();
        normal->trigger();
        EXPECT_FALSE(r.isMaximized());
        EXPECT_TRUE(r.isVisible());
        const QList<QByteArray> sent = writes();
        const qsizetype off = sent.indexOf(catOff);
        ASSERT_GE(off, 0) << "the restart closes the link";
        EXPECT_GT(sent.indexOf(catOn, off), off) << "and opens it again";
        EXPECT_EQ(r.CatOn, 1);
    }
}

TEST_F(RootFixture, MenusRefuseTheAboutBoxWhileCrossbandRuns)
{
    Root &r = makeRoot();
    r.CrossOn = 1;
    QAction *about = findItem(r, QStringLiteral("&Help"), QStringLiteral("&About"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(shownWindow(r, [&] { about->trigger(); }), QString());
}

}  // namespace
}  // namespace pelorin::test
