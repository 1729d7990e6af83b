// Memory list benchmark: Pelorin's two databases with 10,000 rows in each of the 25 memory tables (every
// seventh marked skip); prints the start-up time to a shown main window (offscreen, about box off, the
// band memory view stored), the peak resident memory (VmHWM) and the memory list loader's time.
//
//   memory_bench [rows-per-table] [loader-runs]
#include "bench/BenchData.h"
#include "mainwindow/Root.h"
#include "memory/MemoryLists.h"
#include "platform/DataFolder.h"
#include "platform/Database.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

using namespace pelorin;
using bench::peakResidentMb;

class ShowWatch : public QObject {
public:
    explicit ShowWatch(const QElapsedTimer &clock) : m_clock(clock) { }
    qint64 shownAtMs = -1;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show && shownAtMs < 0)
            shownAtMs = m_clock.elapsed();
        return QObject::eventFilter(o, e);
    }

private:
    const QElapsedTimer &m_clock;
};

}  // namespace

int main(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 appMs = sinceStart.elapsed();
    const int rows = argc > 1 ? std::max(1, QString::fromLatin1(argv[1]).toInt()) : 10000;
    const int runs = argc > 2 ? std::max(1, QString::fromLatin1(argv[2]).toInt()) : 10;

    // The program folder: the templates, then 25 x rows memories.
    QTemporaryDir dir;
    if (!bench::seedFolders(dir.path()))
        return 1;
    if (!bench::fillMemoryLists(memory::specialDatabasePath(), rows) ||
        !bench::fillMemoryLists(memory::mainDatabasePath(), rows))
        return 1;
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("try"), QStringLiteral("about"),
                        QStringLiteral("off"));
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("operation"), QStringLiteral("start"),
                        QStringLiteral("mem1"));
    bench::messagesToStderr();

    // Start-up: the main window made and loaded until it shows.
    QElapsedTimer clock;
    clock.start();
    ShowWatch watch(clock);
    qint64 shownMs = -1, builtMs = -1;
    {
        Root root;
        setRootInstance(&root);
        builtMs = clock.elapsed();
        root.installEventFilter(&watch);
        root.Form_Load();
        shownMs = watch.shownAtMs;
        QApplication::processEvents();  // the first paint reads the rows the lists show
        const double startupPeakMb = peakResidentMb();

        // The loader alone, as the store buttons and editors run it.
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            memory::LoadDataBase(*root.memory);
            times.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::sort(times.begin(), times.end());
        int items = 0;
        for (const memory::ListSpec &spec : memory::listSpecs())
            if (auto *l = root.findChild<QListView *>(QLatin1String(spec.list)))
                items += l->model()->rowCount();

        std::printf("memory lists: 25 tables x %d rows, %d list items\n", rows, items);
        std::printf("loader (LoadDataBase): median %.1f ms, best %.1f ms, worst %.1f ms over %d runs\n",
                    times[times.size() / 2], times.front(), times.back(), runs);
        std::printf("start-up to a shown main window: %lld ms (window made in %lld ms; the application "
                    "object before it took %lld ms)\n",
                    static_cast<long long>(shownMs), static_cast<long long>(builtMs), static_cast<long long>(appMs));
        std::printf("peak resident memory (VmHWM): %.1f MB once the main window is shown and painted, %.1f MB after "
                    "the loader runs\n",
                    startupPeakMb, peakResidentMb());
        const bool ok = shownMs >= 0 && shownMs < 500 && peakResidentMb() < 100.0;
        std::printf("targets (start-up < 500 ms, peak memory < 100 MB): %s\n", ok ? "met" : "NOT met");
        std::fflush(stdout);
    }  // the main window unloads the other windows before the application object goes
    return 0;
}
