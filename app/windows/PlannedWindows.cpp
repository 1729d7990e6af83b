// The program's windows that are not built yet. Their menu items and launchers stand where the built
// program has them, and say in the status bar that the window is not available yet; a stand-in
// opener (a test's) opens from them. A window that gets built registers under the same name from its
// own file, with its opener, and its row goes from here.
#include "windows/Registrations.h"
#include "windows/WindowOpeners.h"

namespace pelorin {

namespace {

using menus::Launcher;
using menus::Menu;
using menus::MenuItem;

QKeySequence ctrl(Qt::Key key) { return QKeySequence(Qt::CTRL | key); }

// A window with an item in a menu.
void item(const char *window, Menu menu, int place, const char *caption, QKeySequence shortcut, const char *hint,
          bool refusedInCrossband = false)
{
    menus::registerWindow({
        .name = QLatin1String(window),
        .menuItem = MenuItem{menu, place, QLatin1String(caption), shortcut},
        .hint = QLatin1String(hint),
        .refusedInCrossband = refusedInCrossband,
    });
}

// A window with a launcher on the button bar.
void launcher(const char *window, int index, const char *caption, const char *hint, bool catLinkDownFirst = false)
{
    menus::registerWindow({
        .name = QLatin1String(window),
        .launcher = Launcher{index, QLatin1String(caption), catLinkDownFirst},
        .hint = QLatin1String(hint),
    });
}

}  // namespace

void registerPlannedWindows()
{

    item("frmDTMF", Menu::NetworkMisc, 60, "TONE DTMF encoder", ctrl(Qt::Key_V), "starting D T M F encoder");
    item("frmDTMFDEC", Menu::NetworkMisc, 70, "TONE DTMF decoder", ctrl(Qt::Key_W), "starting D T M F decoder");
    item("frmMain", Menu::NetworkMisc, 90, "VoiP (Voice over IP)", ctrl(Qt::Key_Y), "starting voice over I P");

    launcher("frmVoiceTX", 8, "VOICE  ID", "starting 10 minute station i. d. and voice keyer");
}

}  // namespace pelorin
