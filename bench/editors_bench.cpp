// Logbook editing benchmark: a logbook of 100,000 contacts (or the count given); prints the time to
// open it in the logbook editor and in the main window's grid, to sort the grid by call sign, to
// scroll the grid and the editor to the last row, the earlier-contacts lookup per key typed, and the
// peak resident memory (VmHWM).
//
//   editors_bench [contacts]
#include "bench/BenchData.h"
#include "mainwindow/Root.h"
#include "memory/EditorWindow.h"
#include "memory/LogDialog.h"
#include "memory/LogGrids.h"
#include "memory/MemoryLists.h"
#include "platform/DataFolder.h"
#include "platform/Database.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QStringListModel>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

using namespace pelorin;
using bench::peakResidentMb;

// Puts the whole run of inserts into one transaction, so the cost of a commit is paid once and not
// per contact. Any failure returns false at once and skips the commit; main() then gives up before
// a window is made.
bool fill(const QString &path, int contacts)
{
    Database db;
    if (!db.open(path) || !db.transaction())
        return false;
    static const char *const prefixes[] = {"DL", "DK", "G", "F", "I", "W", "K", "JA", "VK", "PA", "ON", "OE"};
    // The fixed seed gives the same call signs in every run with the same count, so timings and
    // the printed last row can be compared.
    QRandomGenerator random(847);
    for (int i = 1; i <= contacts; ++i) {
        // bounded() excludes its upper limit, so the 12 must equal the number of prefixes. Prefix,
        // digit and three letters give calls such as DL4KXB; repeats are possible and are inserted
        // like any other row.
        QString call = QLatin1String(prefixes[random.bounded(12)]) + QString::number(random.bounded(10));
        for (int k = 0; k < 3; ++k)
            call += QChar(u'A' + random.bounded(26));
        if (!db.exec(QStringLiteral("insert into LOG (nr, date, time, callsign, name, frequenzy, mode, rxRST, txRST, "
                                    "contact, QTH, QSLstatus, description) values (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                     {QString::number(i), QStringLiteral("11.12.26"), QStringLiteral("12:00:00  "), call,
                      QStringLiteral("Op"), QStringLiteral("14.200.000"), QStringLiteral("USB"), QStringLiteral("59"),
                      QStringLiteral("59"), QString(), QStringLiteral("none"), QStringLiteral("none"), QString()}))
            return false;
    }
    return db.commit();
}

}  // namespace

int main(int argc, char **argv)
{
    // Has to be set before the QApplication is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Text that is not a number converts to 0 and is raised to 1, so "abc" gives one contact and
    // not the default 100,000.
    const int contacts = argc > 1 ? std::max(1, QString::fromLatin1(argv[1]).toInt()) : 100000;

    // Declared before the main window, so the folder is removed only after that window has been
    // destroyed.
    QTemporaryDir dir;
    if (!bench::seedFolders(dir.path()))
        return 1;
    if (!fill(memory::mainDatabasePath(), contacts)) {
        std::fprintf(stderr, "the logbook could not be made\n");
        return 1;
    }
    bench::messagesToStderr();

    Root root;
    setRootInstance(&root);
    root.show();
    // Handles the main window's own show and paint events now, so that they don't count towards
    // the editor's time.
    QApplication::processEvents();

    // Each timed step ends with processEvents(), so the events it queued, such as layout and
    // painting, are part of its figure.
    QElapsedTimer t;
    t.start();
    memory::EditorWindow &editor = memory::frmLOG();
    editor.show();
    QApplication::processEvents();
    const double editorMs = t.nsecsElapsed() / 1e6;

    t.restart();
    memory::bindGrid(root.logGrid);
    root.LOGFrame->show();
    QApplication::processEvents();
    const double gridMs = t.nsecsElapsed() / 1e6;

    t.restart();
    memory::gridModel(root.logGrid)->sortByGridColumn(memory::logColumns().indexOf(QStringLiteral("callsign")));
    QApplication::processEvents();
    const double sortMs = t.nsecsElapsed() / 1e6;

    // The grid knows its row count from the start: this is the logbook's true end.
    t.restart();
    // Runs after the sort, so the row reached is the last in the sorted order, not the last one
    // inserted.
    root.logGrid->scrollToBottom();
    QApplication::processEvents();
    const double gridEndMs = t.nsecsElapsed() / 1e6;
    // Row count and call sign are read once the time is taken and add nothing to it.
    const int gridRows = root.logGrid->model()->rowCount();
    const QString gridLastCall =
        root.logGrid->model()
            ->index(gridRows - 1, int(memory::logColumns().indexOf(QStringLiteral("callsign"))))
            .data()
            .toString();

    t.restart();
    editor.moveLast();
    QApplication::processEvents();
    const double editorEndMs = t.nsecsElapsed() / 1e6;
    const QString lastCaption = editor.recordCaption();

    memory::LogDialog &dialog = memory::openLogDialog(QPoint());
    QApplication::processEvents();
    double worstKeyMs = 0;
    int listed = 0;
    for (const QString &typed : {QStringLiteral("D"), QStringLiteral("DL"), QStringLiteral("DL1"),
                                 QStringLiteral("DL1A"), QStringLiteral("DL1AB")}) {
        // The text is set before the clock restarts, so only the explicit lookup() and the events
        // after it are timed. The slowest of the five keys is kept, not an average.
        dialog.txtCallsign->setText(typed);
        t.restart();
        dialog.lookup();
        QApplication::processEvents();
        worstKeyMs = std::max(worstKeyMs, t.nsecsElapsed() / 1e6);
        listed = std::max(listed, dialog.listModel->rowCount());
    }
    dialog.txtCallsign->clear();
    t.restart();
    dialog.lookup();
    QApplication::processEvents();
    const double allMs = t.nsecsElapsed() / 1e6;
    const int all = dialog.listModel->rowCount();
    // The high-water mark never falls, so this one reading at the end covers all steps, including
    // filling the database in this same process.
    const double peakMb = peakResidentMb();

    std::printf("logbook of %d contacts\n", contacts);
    std::printf("open in the logbook editor: %.1f ms\n", editorMs);
    std::printf("open in the main window's grid: %.1f ms\n", gridMs);
    std::printf("sort the grid by call sign: %.1f ms\n", sortMs);
    std::printf("scroll the grid to its last row: %.1f ms (row %d, %s)\n", gridEndMs, gridRows,
                qPrintable(gridLastCall));
    std::printf("editor to its last row: %.1f ms (%s)\n", editorEndMs, qPrintable(lastCaption));
    std::printf("lookup per key (D .. DL1AB): worst %.1f ms (at most %d lines); empty call sign: %.1f ms (%d lines)\n",
                worstKeyMs, listed, allMs, all);
    std::printf("peak resident memory (VmHWM): %.1f MB\n", peakMb);
    // The empty call sign lookup is printed but has no target here. The limits are strict: exactly
    // 500 ms counts as missed.
    const bool ok = editorMs < 500 && gridMs < 500 && sortMs < 1000 && gridEndMs < 100 && editorEndMs < 100 &&
                    worstKeyMs < 10 && peakMb < 150;
    std::printf("targets (open < 500 ms, sort < 1 s, scroll < 100 ms, lookup per key < 10 ms, peak < 150 MB): %s\n",
                ok ? "met" : "NOT met");
    // Dialog and editor are closed while the root instance is still set; it is cleared before the
    // window, a local of main(), is destroyed.
    dialog.unload();
    editor.closeEditor();
    setRootInstance(nullptr);
    // 2 means a missed target, which a caller can tell from 1, a failed setup.
    return ok ? 0 : 2;
}
