// Check boxes and option buttons act on their state: the accessibility "Toggle" (which toggles and
// clicks nothing) and the program's setChecked give what a click gives, in every window that has
// them, and a window drawing its boxes acts on nothing.
#include "tests/Fixture.h"

#include "cluster/DdeLink.h"
#include "cluster/DdeServerWindow.h"
#include "mainwindow/Menus.h"
#include "remote/ServerWindow.h"
#include "satellite/ArsRotor.h"
#include "satellite/ArsRotorWindow.h"
#include "satellite/DopplerTracker.h"
#include "satellite/DopplerWindow.h"
#include "scan/PriorityWatch.h"
#include "scan/PriorityWindow.h"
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
#include "voip/VoipCall.h"
#include "voip/VoipWindow.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include <functional>

namespace pelorin::test {
namespace {

QString setting(const char *section, const char *key)
{
    return SettingsStore::get(QStringLiteral("Vantorel"), QLatin1String(section), QLatin1String(key),
                              QStringLiteral("-"));
}
QString yes(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// What a screen reader's Toggle does.
void accessibleToggle(QAbstractButton *button)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(face, nullptr);
    QAccessibleActionInterface *actions = face->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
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
    const ToggleRow rows[] = {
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
    };
    for (const ToggleRow &row : rows) {
        SCOPED_TRACE(row.what);
        QAbstractButton *first = row.first();
        ASSERT_NE(first, nullptr);
        QAbstractButton *second = row.second ? row.second() : first;
        ASSERT_NE(second, nullptr);
        if (first != second && first->isChecked())
            std::swap(first, second);  // the Toggle chooses an option that is not chosen yet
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

}  // namespace
}  // namespace pelorin::test
