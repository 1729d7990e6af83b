// Check boxes and option buttons act on their state: the accessibility "Toggle" (which toggles and
// clicks nothing) and the program's setChecked give what a click gives, in every window that has
// them, and a window drawing its boxes acts on nothing.
#include "tests/Fixture.h"

#include "platform/Pump.h"

#include "cluster/DdeLink.h"
#include "cw/CwKeyer.h"
#include "cw/CwKeyerWindow.h"
#include "cluster/DdeServerWindow.h"
#include "mainwindow/Menus.h"
#include "remote/ServerWindow.h"
#include "satellite/ArsRotor.h"
#include "satellite/ArsRotorWindow.h"
#include "satellite/DopplerTracker.h"
#include "satellite/DopplerWindow.h"
#include "scan/MemoryScanner.h"
#include "scan/PriorityWatch.h"
#include "scan/PriorityWindow.h"
#include "scan/ScannerWindow.h"
#include "scan/VfoRangeEditor.h"
#include "scan/VfoScanWindow.h"
#include "scan/VfoScanner.h"
#include "scope/BandScope.h"
#include "scope/BandScopeWindow.h"
#include "settings/StepDialog.h"
#include "settings/TipsDialog.h"
#include "settings/Transverter.h"
#include "settings/TransverterWindow.h"
#include "settings/TunerDialog.h"
#include "settings/UtcDialog.h"
#include "transmit/TxWindow.h"
#include "voice/DtmfEncoderWindow.h"
#include "voip/VoipCall.h"
#include "voip/VoipWindow.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>

#include <functional>
#include <map>
#include <vector>

namespace pelorin::test {
namespace {

QString setting(const char *section, const char *key)
{
    return SettingsStore::get(QStringLiteral("Vantorel"), QLatin1String(section), QLatin1String(key),
                              QStringLiteral("-"));
}
QString yes(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// Shows a box where a click (and a screen reader) could reach it: its window and every parent.
void showForClicks(QWidget *box)
{
    for (QWidget *w = box; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (w->isHidden())
            w->show();
}

// What a screen reader's Toggle does, on a box it can reach (a panel that the window's own refresh hid,
// shown again).
void accessibleToggle(QAbstractButton *button)
{
    showForClicks(button);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(face, nullptr);
    QAccessibleActionInterface *actions = face->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
    // The Toggle is answered at once; the box toggles from the event loop.
    QCoreApplication::sendPostedEvents(button, QEvent::MetaCall);
}


// A box (first == second) or two options of one group, and what the program makes of them.
struct ToggleRow {
    const char *what;
    std::function<QAbstractButton *()> first, second;
    std::function<QString()> effect;
};

class ToggleActions : public RootFixture { };

TEST_F(ToggleActions, AToggleDoesWhatAClickDoes)
{
    Root &r = makeRoot();
    using P = DopplerTracker::Program;
    const auto opened = [&r](const char *name) { menus::openWindow(r, QLatin1String(name)); };
    const auto voipBoxes = [] {
        return setting("VoIP", "autoaccept") + setting("VoIP", "autoconnect") + setting("VoIP", "autostart");
    };
    std::vector<ToggleRow> rows = {
        {"band scope step options",
         [&] {
             opened("Frm_bandscope");
             return scope::bandScopeWindow()->steps[1];
         },
         [] { return scope::bandScopeWindow()->steps[3]; },
         [] { return QString::number(scope::BandScope::instance().stepOption()) + setting("KHZ", "Step"); }},
        {"VoIP automatic acceptance", [] { return voip::frmMain().Check1; }, {}, voipBoxes},
        {"VoIP automatic connection", [] { return voip::frmMain().Check2; }, {}, voipBoxes},
        {"VoIP automatic start", [] { return voip::frmMain().Check4; }, {}, voipBoxes},
        {"DDE server field",
         [] { return cluster::frmDDEServer().ticks[cluster::DdeLink::Cs]; },
         {},
         [] { return setting("DDE", "CS") + yes(cluster::DdeLink::instance().ticks()[cluster::DdeLink::Cs]); }},
        {"TCP server guests",
         [] { return remote::frmTCPIP().Check1; },
         {},
         [] { return setting("TCP", "GUESTLogin"); }},
        {"tuner one touch tune", [] { return frmTUNER().Check2; }, {}, [] { return setting("Tuner", "OTT"); }},
        {"tuner no touch tune", [] { return frmTUNER().Check1; }, {}, [] { return setting("Tuner", "ZTT"); }},
        {"tuner intervals", [] { return frmTUNER().Option1[1]; }, [] { return frmTUNER().Option1[2]; },
         [] { return setting("Tuner", "ZTTTime"); }},
        {"tuner carrier modes", [] { return frmTUNER().TuneMode[1]; }, [] { return frmTUNER().TuneMode[2]; },
         [] { return setting("Tuner", "LDGTuneMode"); }},
        {"UTC offsets", [] { return frmUTC().Option[3]; }, [] { return frmUTC().Option[5]; },
         [] { return setting("UTC", "Offset"); }},
        {"tooltip languages", [] { return frmTipsConfig().Option1[1]; }, [] { return frmTipsConfig().Option1[0]; },
         [] { return setting("operation", "tooltips"); }},
        {"step dialog", [] { return frmStep().options[2]; }, [] { return frmStep().options[5]; },
         [] { return setting("KHZ", "Step"); }},
        {"transverter jack",
         [] { return transv().Check[0]; },
         {},
         [] { return yes(transverter::Transverter::instance().jacks()[0].active); }},
        {"ARS automatic read",
         [&] {
             opened("ARSROTOR");
             return arsRotorWindow()->Check1;
         },
         {},
         [] { return yes(ArsRotor::instance().autoRead()); }},
        {"ARS azimuth range", [] { return arsRotorWindow()->Option4; }, [] { return arsRotorWindow()->Option3; },
         [] { return yes(ArsRotor::instance().wideAzimuth()); }},
        {"ARS tracker feed",
         [] { return arsRotorWindow()->chkSATTracker; },
         {},
         [] { return yes(ArsRotor::instance().feedOn()); }},
        {"ARS special memories",
         [] { return arsRotorWindow()->chkEasyMEM; },
         {},
         [] { return yes(ArsRotor::instance().easyMem()); }},
        {"ARS direction correction",
         [] { return arsRotorWindow()->Check2; },
         {},
         [] { return yes(ArsRotor::instance().correction()); }},
        {"Doppler hand-over",
         [&] {
             opened("frm_nova");
             return dopplerWindow()->chkSetAffect;
         },
         {},
         [] { return yes(DopplerTracker::instance().handOver()); }},
        {"Doppler correction",
         [] { return dopplerWindow()->Check1; },
         {},
         [] { return yes(DopplerTracker::instance().correctionOn()); }},
        {"Doppler programs", [] { return dopplerWindow()->programs[P::WiSP]; },
         [] { return dopplerWindow()->programs[P::Nova]; },
         [] { return DopplerTracker::programName(DopplerTracker::instance().program()); }},
        {"Doppler number formats", [] { return dopplerWindow()->optPunkt; }, [] { return dopplerWindow()->optKomma; },
         [] { return yes(DopplerTracker::instance().numberFormat() == DopplerTracker::NumberFormat::Comma); }},
        {"priority channel unlocked",
         [&] {
             opened("PrioCH");
             return scan::priorityWindow()->editBox[0];
         },
         {},
         [] { return yes(scan::PriorityWatch::instance().channel(0).unlocked); }},
        {"priority channel active",
         [] { return scan::priorityWindow()->activateBox[0]; },
         {},
         [] { return yes(scan::PriorityWatch::instance().channel(0).active); }},
        {"VFO scanner steps",
         [&] {
             opened("VFOScanForm");
             return scan::vfoScanWindow()->stepOptions[1];
         },
         [] { return scan::vfoScanWindow()->stepOptions[3]; },
         [] { return QString::number(scan::VfoScanner::instance().stepRow()) + setting("KHZ", "Step"); }},
        {"VFO range row in use",
         [] {
             scan::showVfoRangeEditor();
             return scan::vfoRangeEditor()->activate[0];
         },
         {},
         [] { return setting("VFOScanRange", "Active1"); }},
        {"VFO range row edited",
         [] { return scan::vfoRangeEditor()->Check1[0]; },
         {},
         [] { return yes(scan::vfoRangeEditor()->edges[0][0]->isEnabled()); }},
        {"TX window steps", [] { return txwin::frmTXwin().stepOptions[2]; },
         [] { return txwin::frmTXwin().stepOptions[5]; }, [] { return setting("KHZ", "Step"); }},
        {"TX window blinking", [] { return txwin::frmTXwin().Check1; }, {},
         [] { return setting("TXButton", "flash"); }},
        {"TX window hide display", [] { return txwin::frmTXwin().Check2; }, {},
         [&r] { return yes(txwin::frmTXwin().hideDisplay()) + yes(r.isVisible()); }},
        {"TX-off options", [] { return txwin::frmTXwin().txOffOptions[1]; },
         [] { return txwin::frmTXwin().txOffOptions[5]; }, [] { return setting("TX", "TXoffTimer"); }},
        {"TX window tone encoder", [] { return txwin::frmTXwin().Option13[0]; },
         [] { return txwin::frmTXwin().Option13[1]; }, [] { return setting("TX", "ToneENC"); }},
        {"CW keyer tone",
         [&] {
             opened("frmCWKeyer");
             return cw::cwKeyerWindow()->Check1;
         },
         {},
         [] { return yes(cw::CwKeyer::instance().toneOn()); }},
        {"CW keyer JA code", [] { return cw::cwKeyerWindow()->Check3; }, {},
         [] { return setting("CW-Keyer", "JapCW") + yes(cw::CwKeyer::instance().japanese()); }},
        {"CW keyer send TCP/IP", [] { return cw::cwKeyerWindow()->Check4; }, {},
         [] { return yes(cw::CwKeyer::instance().forwarding()); }},
        {"CW keyer serial on/off",
         [] {
             cw::CwKeyer::instance().choosePort(3);
             return cw::cwKeyerWindow()->Check5;
         },
         {},
         [] {
             cw::CwKeyer &k = cw::CwKeyer::instance();
             return yes(k.serialOn()) + yes(k.port().portOpen());
         }},
        {"CW keyer ports", [] { return cw::cwKeyerWindow()->Option1[1]; },
         [] { return cw::cwKeyerWindow()->Option1[4]; }, [] { return setting("CW-Keyer", "serial-port"); }},
        {"DTMF encoder PTT on",
         [&] {
             opened("frmDTMF");
             return voice::frmDTMF().Check1;
         },
         {},
         [] { return setting("DTMFencoder", "PTT"); }},
        // The rotor check runs on every change of "az/el-Serial": with no EasyComm port, each says so.
        {"memory scanner az/el-Serial",
         [&] {
             opened("ScanForm");
             return scan::scannerWindow()->boxes[scan::Check1];
         },
         {},
         [this] {
             const bool checked = !messages.empty();
             messages.clear();
             return setting("Scansettings", "Check1") + yes(checked);
         }},
    };
    for (int b = 0; b < scan::kBoxCount; ++b) {
        if (b == scan::Check1)
            continue;
        rows.push_back({scan::boxInfo()[b].caption, [b] { return scan::scannerWindow()->boxes[b]; }, {},
                        [b] { return setting("Scansettings", scan::boxInfo()[b].key); }});
    }
    for (int o = 0; o < scan::VfoScanner::kOptions; ++o)
        rows.push_back({"VFO scanner option", [o] { return scan::vfoScanWindow()->checks[o]; }, {},
                        [o] { return yes(scan::VfoScanner::instance().option(scan::VfoScanner::Option(o))); }});
    for (const ToggleRow &row : rows) {
        SCOPED_TRACE(row.what);
        QAbstractButton *first = row.first();
        ASSERT_NE(first, nullptr);
        QAbstractButton *second = row.second ? row.second() : first;
        ASSERT_NE(second, nullptr);
        if (first != second && first->isChecked())
            std::swap(first, second);  // the Toggle chooses an option that is not chosen yet
        showForClicks(first);
        showForClicks(second);
        const QString before = row.effect();
        accessibleToggle(first);
        const QString toggled = row.effect();
        EXPECT_NE(toggled, before) << "the Toggle acted";
        second->click();
        const QString clicked = row.effect();
        EXPECT_NE(clicked, toggled);
        first->click();
        EXPECT_EQ(row.effect(), toggled) << "a click does what the Toggle did";
        accessibleToggle(second);
        EXPECT_EQ(row.effect(), clicked) << "the Toggle does what a click did";
    }
}

// What a box's handler may leave behind that can be seen from outside: the settings files, the
// message boxes, the bytes sent on the serial lines and what was spoken.
struct Traces {
    std::map<QString, QByteArray> settings;
    size_t messages = 0, spoken = 0;
    qsizetype writes = 0;
};

// The option chosen beside `option` in its group (or among the option buttons of its parent), or null.
QAbstractButton *chosenBeside(QAbstractButton *option)
{
    if (QButtonGroup *group = option->group())
        return group->checkedButton() != option ? group->checkedButton() : nullptr;
    if (!option->autoExclusive() || !option->parentWidget())
        return nullptr;
    for (QAbstractButton *b : option->parentWidget()->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly))
        if (b != option && b->autoExclusive() && b->isCheckable() && b->isChecked())
            return b;
    return nullptr;
}

// Every check box and option button of every window, opened from the menus: a Toggle acts exactly
// when a click acts, and leaves the same settings. A box that acts on a click alone (its handler on
// clicked or released) fails here. The table above checks what each box of the named windows does.
TEST_F(ToggleActions, EveryBoxOfEveryWindowActsOnAToggleWhereAClickActs)
{
    Root &r = makeRoot();
    // A modal dialog that opens (a settings dialog, say) is closed at once, so that nothing waits;
    // its boxes are tried all the same while it lives.
    QTimer modalWatch;
    QObject::connect(&modalWatch, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            box->reject();
    });
    modalWatch.start(0);
    for (const menus::WindowEntry &e : menus::entries())
        if (e.open)
            menus::openWindow(r, e.name);
    pumpEvents();
    // An application-modal window (the CAT test window) blocks every other one: neither a click nor a
    // Toggle acts there. The boxes are tried with none up, its own boxes too, out of sight.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowModality() == Qt::ApplicationModal)
            w->hide();
    pumpEvents();

    // Boxes that act on a mouse click alone by design: the confirmation that opens the raw CAT test
    // controls must be ticked with the mouse.
    const QStringList mouseOnly = {QStringLiteral("frmCode/Check2")};
    const auto traces = [this] {
        Traces t;
        QDirIterator it(SettingsStore::folder(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            t.settings[f.fileName()] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }
        t.messages = messages.size();
        t.spoken = spoken.size();
        t.writes = link.writes().size();
        return t;
    };
    const auto acted = [](const Traces &a, const Traces &b) {
        return a.settings != b.settings || a.messages != b.messages || a.spoken != b.spoken || a.writes != b.writes;
    };

    QList<QPointer<QAbstractButton>> boxes;
    for (QWidget *w : QApplication::allWidgets())
        if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w))
            boxes << static_cast<QAbstractButton *>(w);
    ASSERT_GT(boxes.size(), 100);
    int tried = 0;
    QStringList clickOnly;
    for (const QPointer<QAbstractButton> &box : boxes) {
        if (!box || !box->isEnabled())
            continue;
        const QString name = box->window()->objectName() + QLatin1Char('/') + box->objectName();
        if (mouseOnly.contains(name))
            continue;
        QAbstractButton *back = box;  // what undoes the change
        if (qobject_cast<QRadioButton *>(box.data())) {
            if (box->isChecked())
                continue;  // tried as the other options of its group are
            back = chosenBeside(box);
            if (!back)
                continue;
        }
        SCOPED_TRACE(name.toStdString() + " \"" + box->text().toStdString() + "\"");
        const QPointer<QAbstractButton> undo(back);
        // Where a click could reach it: shown. An application-modal window shown for its boxes goes
        // out of sight again after them, so that it blocks no other window.
        const bool modalShown = box->window()->isHidden() && box->window()->windowModality() == Qt::ApplicationModal;
        showForClicks(box);
        showForClicks(back);
        pumpEvents();
        const auto hideModal = qScopeGuard([&box, modalShown] {
            if (box && modalShown)
                box->window()->hide();
        });
        const Traces t0 = traces();
        accessibleToggle(box);
        const Traces t1 = traces();
        if (box && undo && undo->isEnabled())
            accessibleToggle(undo);
        const Traces t2 = traces();
        if (!box || !undo || !box->isEnabled())
            continue;  // the Toggle closed its window or locked the box
        box->click();
        const Traces t3 = traces();
        if (undo && undo->isEnabled())
            undo->click();
        ++tried;
        if (acted(t2, t3) && !acted(t0, t1))
            clickOnly << name + QStringLiteral(" \"") + box->text() + QLatin1Char('"');
        if (t0.settings == t2.settings) {
            EXPECT_EQ(t1.settings == t0.settings, t3.settings == t2.settings) << "both store, or neither";
        }
    }
    modalWatch.stop();
    EXPECT_GT(tried, 100);
    EXPECT_TRUE(clickOnly.isEmpty()) << "boxes that act on a click but not on a Toggle: "
                                     << clickOnly.join(QStringLiteral("; ")).toStdString();
}

// Every push button of the main window is found by a screen reader under its caption as it reads
// it: the mnemonic's mark taken out, and blanks as one ("VOICE  ID", two blanks on the bar, is
// "VOICE ID"). No button's name differs from its caption, none is empty where it has a caption.
TEST_F(ToggleActions, EveryPushButtonOfTheMainWindowIsNamedByItsCaption)
{
    Root &r = makeRoot();
    const auto read = [](QString caption) {
        caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        caption.remove(QLatin1Char('&'));
        caption.replace(QStringLiteral("\x01"), QStringLiteral("&"));
        return caption.simplified();
    };
    int named = 0;
    QStringList names;
    for (QPushButton *b : r.findChildren<QPushButton *>()) {
        if (b->window() != &r)
            continue;
        SCOPED_TRACE(b->objectName().toStdString() + " \"" + b->text().toStdString() + "\"");
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(b);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::Button);
        const QString name = face->text(QAccessible::Name);
        EXPECT_EQ(name, read(b->text()));
        named += name.isEmpty() ? 0 : 1;
        names << name;
    }
    EXPECT_GT(named, 40);
    EXPECT_TRUE(names.contains(QStringLiteral("VOICE ID"))) << names.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("CAT ON")));
}

// "edit macros" is a button: the accessibility Press (a click without the mouse) switches edit mode
// as the mouse's release over it does, and so does the keyboard's space bar.
TEST_F(ToggleActions, APressOnEditMacrosSwitchesEditModeAsTheMouseDoes)
{
    Root &r = makeRoot();
    menus::openWindow(r, QStringLiteral("frmCWKeyer"));
    cw::CwKeyerWindow *w = cw::cwKeyerWindow();
    ASSERT_NE(w, nullptr);
    cw::CwMacros &macros = w->macros();
    macros.setEditMode(false);
    QPushButton *button = w->Command21;
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(face, nullptr);
    ASSERT_NE(face->actionInterface(), nullptr);
    ASSERT_TRUE(face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        // The Press clicks a moment later, as a click on the screen would show it.
        int clicks = 0;
        const auto counting = QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        ASSERT_TRUE(pumpEventsUntil([&clicks] { return clicks > 0; }, kEventWaitMs));
        QObject::disconnect(counting);
        EXPECT_EQ(macros.editMode(), on);
    }
    // A mouse release over it switches once, though it also makes a click.
    const QPointF at(5, 5);
    QMouseEvent down(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    int clicks = 0;
    const auto counting = QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    QCoreApplication::sendEvent(button, &down);
    QCoreApplication::sendEvent(button, &up);
    QObject::disconnect(counting);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(macros.editMode());
    // A right button's release, which clicks nothing, switches too.
    QMouseEvent right(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(button, &right);
    EXPECT_FALSE(macros.editMode());
    // The space bar.
    button->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(button, &press);
    QCoreApplication::sendEvent(button, &release);
    EXPECT_TRUE(macros.editMode());
    macros.setEditMode(false);
}

}  // namespace
}  // namespace pelorin::test
