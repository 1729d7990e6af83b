// Antenna-tuner benchmark: the One Touch Tune cycle on the real clock. Pelorin's main window with CAT
// on against the FT-847 simulator on a pseudo-terminal at 4800 baud, VFO1 at 14.200.000 USB, the
// TUNER button pressed once per cycle at several pacing times. For each cycle it prints the DTR start
// pulse's length against the pacing (goal: error below 10 ms) and how long after the FM frame's last
// byte reached the simulator DTR rose (goal: never before).
//
// A pseudo-terminal carries no handshake lines, so DTR and RTS edges are recorded where the program
// hands them to the device: a backend put under the CAT port (the same seam the tests use) that
// passes everything on to the real serial backend and notes the time of each write and line change.
// The FM frame's arrival is taken from the simulator's own frame log (the moment it read the frame)
// plus the frame's time on the wire at the line settings, as the last byte needs that long on a real
// line; the write's time plus the wire time, as seen from this side, is printed beside it. On the
// pseudo-terminal DSR reads low, so each cycle ends after the pulse, with the mode put back.
//
//   tuner_bench [cycles]
#include "accessories/Tuner.h"
#include "bench/BenchData.h"
#include "core/CatFrame.h"
#include "core/Radio.h"
#include "mainwindow/Root.h"
#include "modes/ModePart.h"
#include "platform/CommPort.h"
#include "platform/DataFolder.h"
#include "platform/MessageBox.h"
#include "platform/SerialBackend.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

using namespace pelorin;
using accessories::Tuner;

// Wall-clock time in microseconds since the epoch (the simulator's log is on the same clock).
qint64 nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct Edge {
    char line;  // 'D' or 'R'
    bool on;
    qint64 us;
};

struct Write {
    QByteArray bytes;
    qint64 us;      // when write() returned
    qint64 lastUs;  // when its last byte is through the line, behind what was written before
};

struct Record {
    QList<Edge> edges;
    QList<Write> writes;
    qint64 lineFreeUs = 0;
    LineSettings settings;
};

// The real serial backend with every write and line change noted.
class RecordingBackend : public CommBackend {
public:
    RecordingBackend(const QString &path, std::shared_ptr<Record> record) : m_inner(path), m_record(std::move(record))
    {
        connect(&m_inner, &CommBackend::failed, this, &CommBackend::failed);
    }

    bool open(const LineSettings &s, QString *error) override
    {
        m_record->settings = s;
        return m_inner.open(s, error);
    }
    void close() override { m_inner.close(); }
    bool isOpen() const override { return m_inner.isOpen(); }
    bool applySettings(const LineSettings &s) override
    {
        const bool ok = m_inner.applySettings(s);
        if (ok)
            m_record->settings = s;
        return ok;
    }
    qint64 write(const QByteArray &bytes) override
    {
        const qint64 n = m_inner.write(bytes);
        const qint64 t = nowUs();
        const LineSettings &s = m_record->settings;
        const qint64 wire = qint64(bytes.size()) * s.bitsPerChar() * 1'000'000 / std::max(1, s.baud);
        m_record->lineFreeUs = std::max(t, m_record->lineFreeUs) + wire;
        m_record->writes.append(Write{bytes, t, m_record->lineFreeUs});
        return n;
    }
    qint64 bytesAvailable() override { return m_inner.bytesAvailable(); }
    QByteArray readAll() override { return m_inner.readAll(); }
    void clearInput() override { m_inner.clearInput(); }
    bool waitForInput(int ms) override { return m_inner.waitForInput(ms); }
    void setRts(bool on) override
    {
        m_record->edges.append(Edge{'R', on, nowUs()});
        m_inner.setRts(on);
    }
    void setDtr(bool on) override
    {
        m_record->edges.append(Edge{'D', on, nowUs()});
        m_inner.setDtr(on);
    }
    bool dsr() override { return m_inner.dsr(); }
    int nativeHandle() const override { return m_inner.nativeHandle(); }

private:
    SerialBackend m_inner;
    std::shared_ptr<Record> m_record;
};

// The times (µs since the epoch) at which the simulator's log shows `frame` read, in order.
QList<qint64> loggedTimes(const QString &logPath, const QByteArray &frame)
{
    QList<qint64> out;
    QFile f(logPath);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 6)
            continue;
        QByteArray bytes;
        bool ok = true;
        for (int i = 1; i <= 5 && ok; ++i)
            bytes.append(char(words[i].toUInt(&ok, 16)));
        if (!ok || bytes != frame)
            continue;
        const QDateTime t = QDateTime::fromString(QString::fromLatin1(words[0]), Qt::ISODateWithMs);
        if (t.isValid())
            out.append(t.toMSecsSinceEpoch() * 1000);
    }
    return out;
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cycles = argc > 1 ? std::max(1, QString::fromLatin1(argv[1]).toInt()) : 12;
    static constexpr int kPacings[] = {600, 800, 1200, 2000};

    QTemporaryDir dir;
    if (!bench::seedFolders(dir.path()))
        return 1;
    const QString link = dir.path() + QStringLiteral("/ft847");
    const QString logPath = dir.path() + QStringLiteral("/frames.log");
    QProcess sim;
    if (!bench::startSimulator(sim, link,
                               {QStringLiteral("--baud"), QStringLiteral("4800"), QStringLiteral("--freq"),
                                QStringLiteral("14200000"), QStringLiteral("--mode"), QStringLiteral("USB"),
                                QStringLiteral("--log"), logPath}))
        return 1;
    const QString v = QStringLiteral("Vantorel");
    SettingsStore::save(v, QStringLiteral("try"), QStringLiteral("about"), QStringLiteral("off"));
    SettingsStore::save(v, QStringLiteral("Serial"), QStringLiteral("speed1"), QStringLiteral("4800,n,8,2"));
    SettingsStore::save(v, QStringLiteral("Serial"), QStringLiteral("Port"), QStringLiteral("COM1"));
    SettingsStore::save(v, QStringLiteral("Tuner"), QStringLiteral("OTT"), QStringLiteral("1"));
    bench::messagesToStderr();

    auto record = std::make_shared<Record>();
    CommPort::setBackendFactory([record](const QString &path) -> std::unique_ptr<CommBackend> {
        return std::make_unique<RecordingBackend>(path, record);
    });

    Root root;
    setRootInstance(&root);
    root.Form_Load();
    root.OpenSer_Click();
    if (!root.CatLinkUp) {
        std::fprintf(stderr, "CAT ON failed\n");
        return 1;
    }
    root.tunerWatchTimer->stop();
    Radio &radio = *root.radio;
    radio.tune(cat::Vfo::Main, 14'200'000);
    root.modes->USB1_Click(0);
    bench::runFor(1.0);
    auto *tuner = root.findChild<Tuner *>();
    QPushButton *button = root.voice[2];
    if (!tuner || !button->isEnabled()) {
        std::fprintf(stderr, "no TUNER button\n");
        return 1;
    }

    const QByteArray fm = QByteArray::fromHex("0800000007");
    const qint64 wireUs = qint64(fm.size()) * record->settings.bitsPerChar() * 1'000'000 / record->settings.baud;
    std::printf("CAT line %d baud (%s), FM frame %.2f ms on the wire; machine shared with other builds\n",
                record->settings.baud, qPrintable(record->settings.toString()), wireUs / 1000.0);
    std::printf("DTR/RTS edges: recorded at the CAT port's device layer (a pseudo-terminal has no lines)\n\n");
    std::printf("cycle  pacing  pulse ms  error ms  DTR after FM last byte (ms): sim log  write+wire  RTS moved\n");

    double worstError = 0, sumError = 0;
    double leastMarginSim = 1e9, leastMarginWrite = 1e9;
    int early = 0, failedCycles = 0, done = 0;
    double worstByPacing[std::size(kPacings)] = {};
    for (int c = 0; c < cycles; ++c) {
        const int pacing = kPacings[c % std::size(kPacings)];
        root.TunePacingMs = pacing;
        const int logged0 = int(loggedTimes(logPath, fm).size());
        record->edges.clear();
        record->writes.clear();

        QEventLoop loop;
        const auto conn = QObject::connect(tuner, &Tuner::stateChanged, &loop, [&loop](Tuner::State s) {
            if (s == Tuner::State::Idle)
                loop.quit();
        });
        QTimer::singleShot(pacing + 5000, &loop, &QEventLoop::quit);
        button->click();
        if (tuner->running())
            loop.exec();
        QObject::disconnect(conn);
        bench::runFor(0.3);  // the poll comes back and the log is written

        std::optional<qint64> rise, fall, fmLast;
        bool rtsMoved = false;
        for (const Edge &e : record->edges) {
            if (e.line == 'R')
                rtsMoved = true;
            else if (e.on && !rise)
                rise = e.us;
            else if (!e.on && rise && !fall)
                fall = e.us;
        }
        for (const Write &w : record->writes)
            if (w.bytes == fm && !fmLast)
                fmLast = w.lastUs;
        const QList<qint64> logged = loggedTimes(logPath, fm);
        std::optional<qint64> simLast;
        if (logged.size() > logged0)
            simLast = logged[logged0] + wireUs;
        if (!rise || !fall || !fmLast || !simLast) {
            ++failedCycles;
            std::printf("%5d %6d  cycle incomplete (DTR rise %s, fall %s, FM written %s, FM in the sim's log %s)\n",
                        c + 1, pacing, rise ? "yes" : "no", fall ? "yes" : "no", fmLast ? "yes" : "no",
                        simLast ? "yes" : "no");
            continue;
        }
        const double pulse = (*fall - *rise) / 1000.0;
        const double error = pulse - pacing;
        const double marginSim = (*rise - *simLast) / 1000.0;
        const double marginWrite = (*rise - *fmLast) / 1000.0;
        worstError = std::max(worstError, std::abs(error));
        sumError += std::abs(error);
        leastMarginSim = std::min(leastMarginSim, marginSim);
        leastMarginWrite = std::min(leastMarginWrite, marginWrite);
        if (marginSim < 0 || marginWrite < 0)
            ++early;
        ++done;
        std::printf("%5d  %6d  %8.2f  %+8.2f  %36.2f  %10.2f  %9s\n", c + 1, pacing, pulse, error, marginSim,
                    marginWrite, rtsMoved ? "yes" : "no");
        double &worst = worstByPacing[c % std::size(kPacings)];
        worst = std::max(worst, std::abs(error));
    }

    std::printf("\ncycles measured               %d of %d\n", done, cycles);
    if (done > 0) {
        std::printf("pulse error, mean |e|         %.2f ms\n", sumError / done);
        std::printf("pulse error, worst |e|        %.2f ms (goal < 10 ms): %s\n", worstError,
                    worstError < 10 ? "met" : "NOT met");
        for (size_t i = 0; i < std::size(kPacings) && i < size_t(done); ++i)
            std::printf("  at pacing %4d ms, worst    %.2f ms\n", kPacings[i], worstByPacing[i]);
        std::printf("DTR after the FM last byte    at least %.2f ms (sim log), %.2f ms (write+wire)\n", leastMarginSim,
                    leastMarginWrite);
        std::printf("DTR before the FM last byte   %d time(s) (goal: never): %s\n", early,
                    early == 0 ? "met" : "NOT met");
    }

    root.CloseSer_Click();
    CommPort::setBackendFactory({});
    sim.write("quit\n");
    sim.waitForFinished(2000);
    return failedCycles == 0 && done > 0 ? 0 : 1;
}
