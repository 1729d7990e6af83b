// What the benchmarks share: memory lists filled with generated rows, and the process's own figures.
#pragma once

#include "memory/MemoryLists.h"
#include "platform/Database.h"
#include "platform/DataFolder.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QString>
#include <QStringList>

#include <QApplication>
#include <QHash>
#include <QThread>

#include <array>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace pelorin::bench {

// The machine's load averages as /proc/loadavg gives them; "?" where it cannot be read.
inline QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QStringLiteral("?");
}

// Starts the simulator on a pseudo-terminal at `link` with `args` and points COM1 at it for this run;
// false, with a line on stderr, when it does not come up.
inline bool startSimulator(QProcess &sim, const QString &link, const QStringList &args)
{
    sim.start(QStringLiteral(FT847SIM_PATH), QStringList{QStringLiteral("--link"), link} + args);
    if (!sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "the simulator did not start\n");
        return false;
    }
    sim.readAll();
    qputenv("PELORIN_DEVICE_COM1", link.toLocal8Bit());
    return true;
}

// The program's data (with the seeded databases) in `folder`/data and its settings in
// `folder`/config; false, with the reasons on stderr, when the databases cannot be made.
inline bool seedFolders(const QString &folder)
{
    setProgramFolder(folder + QStringLiteral("/data"));
    SettingsStore::setFolder(folder + QStringLiteral("/config"));
    const QStringList problems = seedProgramFolder();
    if (!problems.isEmpty())
        std::fprintf(stderr, "the databases could not be made: %s\n", qPrintable(problems.join(QStringLiteral("; "))));
    return problems.isEmpty();
}

// Runs the event loop for `seconds`.
inline void runFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// Every message box is answered OK and its text goes to stderr.
inline void messagesToStderr()
{
    setMessageHandler([](const MessageRecord &m) {
        std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
        return QMessageBox::Ok;
    });
}

// A memory figure of the process from /proc/self/status (its key with the colon, "VmRSS:"), in MB;
// -1 when the system gives none.
inline double statusMb(const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith(key))
                return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;  // kB
    return -1;
}

// The process's resident set now (VmRSS), in MB.
inline double residentMb() { return statusMb("VmRSS:"); }

// The process's peak resident set (VmHWM), in MB.
inline double peakResidentMb()
{
    if (const double mb = statusMb("VmHWM:"); mb >= 0)
        return mb;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// CPU time of this process (its own code and the kernel's work for it), in seconds.
inline double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The calling thread's CPU seconds.
inline double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// An application that counts the window thread's CPU time spent delivering events to the objects
// of each of `Groups` groups: a bench counts only the work it names (the objects it watches), and
// what runs beside it in the same process (the poll, say) in a group of its own. Only the outermost
// delivery counts: what a handler sends on is inside its own time.
template <int Groups>
class CountingApp : public QApplication {
public:
    using QApplication::QApplication;
    void watch(QObject *object, int group) { m_groups.insert(object, group); }
    // `object` and every object below it.
    void watchTree(QObject *object, int group)
    {
        watch(object, group);
        for (QObject *o : object->findChildren<QObject *>())
            watch(o, group);
    }
    double seconds(int group) const { return m_seconds[size_t(group)]; }
    void reset() { m_seconds = {}; }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        const auto found = m_groups.constFind(receiver);
        if (found == m_groups.constEnd())
            return QApplication::notify(receiver, event);
        ++m_depth;
        const double t0 = threadCpuSeconds();
        const bool done = QApplication::notify(receiver, event);
        m_seconds[size_t(*found)] += threadCpuSeconds() - t0;
        --m_depth;
        return done;
    }

private:
    QHash<QObject *, int> m_groups;
    std::array<double, Groups> m_seconds{};
    int m_depth = 0;
};

// A dotted frequency text of `hz`.
inline QString freqText(qint64 hz)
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

// Replaces every memory table of the database at `path` with `rows` generated rows (every seventh
// marked skip). False, with the reason on stderr, when a table cannot be written.
inline bool fillMemoryLists(const QString &path, int rows)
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

}  // namespace pelorin::bench
