// Pelreset: resets the two databases of Pelorin from their templates, keeping five generations of
// backups of each.
#include "ResetDialog.h"

#include "platform/Desktop.h"

#include <QApplication>

#include <cstdio>

namespace {

// The exit statuses described at the end have to agree with what main() returns.
const char kUsage[] =
    "Usage: pelreset [--help]\n"
    "\n"
    "Resets Pelorin's two databases, pelorin.mdb and ft847spm.mdb, from the templates installed with\n"
    "the program, keeping backups of the files it replaces. It asks in a window before it changes\n"
    "anything, so it needs a display; Pelorin should not be running meanwhile (the reset is refused\n"
    "while a program has a database open). The databases are in ~/.local/share/pelorin, or in the\n"
    "folder that PELORIN_DATA_DIR names.\n"
    "\n"
    "  -h, --help   show this text and end\n"
    "\n"
    "Exit status: 0 when the databases were reset or the reset was declined, 1 when it could not be\n"
    "done (no display, a template missing, a database that could not be replaced).\n";

}  // namespace

int main(int argc, char **argv)
{
    // Help is answered before the display is tested, so it also works in a plain terminal.
    for (int i = 1; i < argc; ++i) {
        if (pelorin::isHelpArgument(argv[i])) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    // Tested before QApplication is constructed, because Qt ends the process itself when it cannot
    // connect to a display.
    if (!pelorin::displayReachable(argc, argv)) {
        std::fputs("pelreset: no display to open its window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                   "Start it from the desktop session; pelreset --help tells more.\n",
                   stderr);
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelorin"));
    pelorin::setUpDesktop(app);
    // Built after the application object, which both widgets and defaultPaths() need.
    pelorin::reset::DialogResetMem dialog(pelorin::reset::defaultPaths());
    dialog.Form_Load();
    dialog.show();
    const int rc = app.exec();
    // An event loop that ends with an error of its own passes that status on, whatever the
    // dialog's outcome.
    if (rc != 0)
        return rc;
    using Outcome = pelorin::reset::DialogResetMem::Outcome;
    const Outcome outcome = dialog.outcome();
    // Finished and Cancelled give 0, and so does Asking, which remains when the window is closed
    // without pressing a button.
    return (outcome == Outcome::Aborted || outcome == Outcome::Failed) ? 1 : 0;
}
