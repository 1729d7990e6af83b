// Memory list benchmark: Pelorin's two databases with 10,000 rows in each of the 25 memory tables (every
// seventh marked skip); prints the start-up time to a shown main window (offscreen, about box off, the
// band memory view stored), the peak resident memory (VmHWM) and the memory list loader's time.
//
//   memory_bench [rows-per-table] [loader-runs]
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

// The process's peak resident set (VmHWM), in MB.
double peakResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;  // kB
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// A dotted frequency text of `hz`.
QString freqText(qint64 hz)
{
    const QString digits = QString::number(hz);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char('.');
        out += digits.at(i);
    }
    return out;
}

bool fill(const QString &path, int rows)
{
    Database db;
    if (!db.open(path)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(db.lastError()));
        return false;
    }
    db.transaction();
    const char *modes[] = {"USB", "LSB", "CW", "FM", "AM", "FMN"};
    for (const memory::ListSpec &spec : memory::listSpecs()) {
        if (spec.special != path.endsWith(memory::kSpecialDatabase))
            continue;
        const QString table = QLatin1String(spec.table);
        db.exec(QStringLiteral("delete from %1").arg(table));
        const qint64 base = table.contains(QLatin1String("070")) || table.contains(QLatin1String("uhf")) ? 430'000'000
                            : table.contains(QLatin1String("REP")) || table.contains(QLatin1String("QRG2"))
                                ? 144'000'000
                                : 14'000'000;
        for (int i = 0; i < rows; ++i) {
            const QString f = freqText(base + qint64(i) * 5'000);
            const QString mode = QLatin1String(modes[i % 6]);
            const QString text = QStringLiteral("memory %1").arg(i, 4, 10, QLatin1Char('0'));
            const QString skip = i % 7 == 0 ? QStringLiteral("1") : QStringLiteral("0");
            const QString nr = QString::number(i + 1);
            FieldValues v;
            switch (spec.form) {
            case memory::RowForm::Special:
                v = {{"nr", nr},     {"frequenzy", f}, {"transfrequenzy", "0"},
                     {"mode", mode}, {"text", text},   {"offset", "0"},
                     {"dcs", "0"},   {"dec", "0"},     {"enc", "0"},
                     {"az", "0"},    {"el", "0"},      {"serial", "0"},
                     {"skip", skip}};
                break;
            case memory::RowForm::Band:
                v = {{"nr", nr}, {"frequenzy", f}, {"mode", mode}, {"text", text}, {"skip", skip}};
                break;
            case memory::RowForm::Satellite:
                v = {{"nr", nr},        {"frequenzy", f},   {"mode", mode}, {"frequenzy2", f}, {"mode2", mode},
                     {"offset", "0.0"}, {"offset2", "0.0"}, {"text", text}, {"skip", skip}};
                break;
            case memory::RowForm::Repeater:
                v = {{"nr", nr}, {"offset", "-0.6"}, {"frequenzy", f}, {"mode", mode}, {"text", text}, {"skip", skip}};
                break;
            }
            if (db.add(table, v) < 0) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(table), qPrintable(db.lastError()));
                return false;
            }
        }
    }
    return db.commit();
}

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
    setProgramFolder(dir.path() + QStringLiteral("/data"));
    SettingsStore::setFolder(dir.path() + QStringLiteral("/config"));
    const QStringList seedProblems = seedProgramFolder();
    if (!seedProblems.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(seedProblems.join(QLatin1Char('\n'))));
        return 1;
    }
    if (!fill(memory::specialDatabasePath(), rows) || !fill(memory::mainDatabasePath(), rows))
        return 1;
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("try"), QStringLiteral("about"),
                        QStringLiteral("off"));
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("operation"), QStringLiteral("start"),
                        QStringLiteral("mem1"));
    setMessageHandler([](const MessageRecord &m) {
        std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
        return QMessageBox::Ok;
    });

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
            memory::LoadDataBase();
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
