// The ways out of the program and back into it: the restart of the main window, the exit button, the
// exit item of the Files menu (Ctrl+Q), the start of the maintenance tools (which exits the program
// once a tool runs), and the help page.
//
// Every way out first ends every activity of the program (the one list of core/ActivityStops.h: the
// keyers, the tone sender, the tuner's cycle, the sweep, the scanners, Doppler, the voice link), then
// releases the transmitter, sends CAT OFF and closes the ports before the program ends.
// A restart keeps the process: the main window is hidden, set back to its design view and loaded again
// (settings, lists, the start action), then comes back with the view and the local CAT link it had.
#pragma once

#include <QString>

#include <functional>

namespace pelorin {

class Root;

namespace restart {

// The Files menu's exit item: the link switched off, the ports closed, the program ended. Speaks
// nothing and leaves the remote-control client to the end of the process.
void exitByMenu(Root &root);

// ---- Screen layouts ------------------------------------------------------------------------------------

// "Resolution full screen": the main window maximized and its lists filled again.
void fullScreenLayout(Root &root);
// "Resolution normal screen": the main window back to its normal size, then restarted, which sets it
// back to its design.
void normalScreenLayout(Root &root);

// ---- Maintenance tools -------------------------------------------------------------------------------

enum class Tool { Xfer, Reset };
// The tool's program: its name in the folder of the running program.
QString toolProgram(Tool tool);

// Starts a program without arguments and without waiting for it; false, with the reason in `error`,
// when it could not be started.
using ToolStarter = std::function<bool(const QString &program, QString *error)>;
// Replaces the starter (tests); an empty one restores the real start of a detached process.
void setToolStarter(ToolStarter starter);

// A Files item by its index: 0 "Export / Import MEM-Database", 2 "Reset MEM-Database" (each asks
// first, starts its tool and then exits the program), 4 "&Exit program". A tool that cannot be
// started is reported and the program keeps running.
void mnuMEMExport_Click(Root &root, int index);

// ---- Help --------------------------------------------------------------------------------------------

inline const QString kHelpPage = QStringLiteral("pelorin-help.html");
// Where the help page lies: in the folder of the files shipped with the program.
QString helpPagePath();
// Opens the help page `page` in the program's help window; a page that is missing is reported by name.
void openHelp(const QString &page = helpPagePath());

}  // namespace restart
}  // namespace pelorin
