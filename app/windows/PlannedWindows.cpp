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
    item("frmDDEServer", Menu::Configuration, 30, "DDE-server", ctrl(Qt::Key_I), "starting D D E server");

    item("ARSROTOR", Menu::NetworkMisc, 10, "&ARS rotor", ctrl(Qt::Key_P), "rotator interface");
    item("frmCode", Menu::NetworkMisc, 20, "&CAT command test", ctrl(Qt::Key_R),
         "opening C A T command testing environment ");
    item("frmCWKeyer", Menu::NetworkMisc, 30, "CW Keyer", ctrl(Qt::Key_S), "turning on software C W keyer");
    item("frmDTMF", Menu::NetworkMisc, 60, "TONE DTMF encoder", ctrl(Qt::Key_V), "starting D T M F encoder");
    item("frmDTMFDEC", Menu::NetworkMisc, 70, "TONE DTMF decoder", ctrl(Qt::Key_W), "starting D T M F decoder");
    item("frmMain", Menu::NetworkMisc, 90, "VoiP (Voice over IP)", ctrl(Qt::Key_Y), "starting voice over I P");

    // The clone transfers open the transceiver's port themselves.
    launcher("CloneData", 2, "CLONE", "starting clone data management", true);
    launcher("Frm_bandscope", 3, "QRG-SCOPE", "starting visual band scope");
    launcher("frmTelnet", 4, "DXCLUST", "starting telnet d. x. cluster");
    launcher("frmwav", 5, "WAV REC", "starting audio recorder");
    launcher("frm_nova", 6, "DOPPLER", "starting automatic doppler correction");
    launcher("frmVoiceTX", 8, "VOICE  ID", "starting 10 minute station i. d. and voice keyer");
}

}  // namespace pelorin
