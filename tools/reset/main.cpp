// Pelreset: resets the two databases of Pelorin from their templates, keeping five generations of
// backups of each.
#include "ResetDialog.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelorin"));
    pelorin::reset::DialogResetMem dialog(pelorin::reset::defaultPaths());
    dialog.Form_Load();
    dialog.show();
    return app.exec();
}
