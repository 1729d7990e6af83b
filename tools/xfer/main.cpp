// Pelxfer: exports, imports and deletes the database files of Pelorin.
#include "XferWindow.h"

#include "platform/Desktop.h"

#include <QApplication>

#include <cstdio>

namespace {

// Written out with fputs(), not as a format, so a percent sign would need no doubling. The exit
// statuses named here have to match the returns of main().
const char kUsage[] =
    "Usage: pelxfer [--help]\n"
    "\n"
    "Exports, imports and deletes Pelorin's database files, pelorin.mdb and ft847spm.mdb, as whole files,\n"
    "through file dialogs in its window, so it needs a display; Pelorin should not be running meanwhile.\n"
    "An import is refused while a program has the database open, and for a file that is no Pelorin\n"
    "database (not SQLite, damaged, tables or columns missing) or has an unfinished write beside it.\n"
    "Before an import it keeps the replaced database as a backup (ft847mdb.bak or ft847spm.bak, the older\n"
    "ones moved on to .ba2 .. .ba5), with the journal SQLite may have left beside it. The databases are\n"
    "in ~/.local/share/pelorin, or in the folder that PELORIN_DATA_DIR names.\n"
    "\n"
    "  -h, --help   show this text and end\n"
    "\n"
    "Exit status: 0 when the window was closed, 1 when it could not be opened (no display).\n";

}  // namespace

int main(int argc, char **argv)
{
    // Looked for before the display is tested, so that the help can be read on a terminal without
    // one, and at any position among the arguments.
    for (int i = 1; i < argc; ++i) {
        if (pelorin::isHelpArgument(argv[i])) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    // Has to come before QApplication is made: without a usable display its constructor ends the
    // process itself, and neither this message nor status 1 would be given.
    if (!pelorin::displayReachable(argc, argv)) {
        std::fputs("pelxfer: its window is not available without a display (neither DISPLAY nor WAYLAND_DISPLAY "
                   "is set).\nStart it from the desktop session; pelxfer --help tells more.\n",
                   stderr);
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelorin"));
    pelorin::setUpDesktop(app);
    // Declared after app and therefore destroyed before it, as Qt requires of widgets.
    pelorin::xfer::ImportWindow window(pelorin::xfer::defaultPaths());
    window.show();
    return app.exec();
}
