// The runs that retune the radio step by step (the band scope, the priority watch, the VFO scanner and
// the memory scanner) against a radio keyed at its microphone that does not answer, or answers too
// late, the transmit-status read right before a tune: nothing retunes it until a read that is
// answered says it is free. Every wait is a step on the virtual clock, and the poll ticks are the
// test's.
#include "tests/Fixture.h"
#include "tests/MicKey.h"

#include "memory/MemoryLists.h"
#include "memory/MemoryPart.h"
#include "modes/ModePart.h"
#include "platform/Database.h"
#include "scan/MemoryScanner.h"
#include "scan/PriorityWatch.h"
#include "scan/PriorityWindow.h"
#include "scan/ScannerWindow.h"
#include "scan/VfoScanWindow.h"
#include "scan/VfoScanner.h"
#include "scope/BandScope.h"
#include "scope/BandScopeWindow.h"
#include "transmit/TransmitPart.h"

namespace pelorin::test {
namespace {

using ft847::Simulator;

class ScanTxUnknown : public RootFixture {
protected:
    void TearDown() override
    {
        scope::BandScope::instance().Command4_Click();
        scope::unloadBandScope();
        scan::PriorityWatch::instance().setRunFlag(QStringLiteral("ende"));
        clock.advance(1000);
        scan::unloadPriorityWindow();
        scan::MemoryScanner::instance().stop();
        scan::unloadMemoryScanner();
        scan::VfoScanner::instance().stop();
        scan::unloadVfoScanner();
        scan::VfoScanner::instance().close();
        RootFixture::TearDown();
    }

    // Two rows of the 20 m list, as the memory lists load them.
    void twentyMetreRows()
    {
        const memory::ListSpec *spec = nullptr;
        for (const memory::ListSpec &s : memory::listSpecs())
            if (QLatin1String(s.list) == QLatin1String("List20m"))
                spec = &s;
        ASSERT_NE(spec, nullptr);
        Database db;
        ASSERT_TRUE(db.open(memory::mainDatabasePath()));
        ASSERT_TRUE(db.exec(QStringLiteral("DELETE FROM ") + QLatin1String(spec->table)));
        for (const char *row : {"1,14.200.000,a", "2,14.250.000,b"}) {
            const QStringList f = QString::fromLatin1(row).split(QLatin1Char(','));
            ASSERT_TRUE(
                db.exec(QStringLiteral("INSERT INTO %1 (nr, frequenzy, mode, text, skip) VALUES (?, ?, ?, ?, ?)")
                            .arg(QLatin1String(spec->table)),
                        {f[0], f[1], QStringLiteral("USB"), f[2], QStringLiteral("0")}));
        }
        db.close();
        memory::LoadDataBase(*root->memory);
    }

    // Frames that change the radio (every frame but the frequency and status reads) from `from` on.
    QList<QByteArray> setFramesFrom(qsizetype from)
    {
        QList<QByteArray> out;
        const QList<QByteArray> &all = link.sim().frames();
        for (qsizetype i = from; i < all.size(); ++i)
            if (!MicKey::isRead(all[i]))
                out << all[i];
        return out;
    }
    // A poll tick every quarter of a second for `ms`, as the poll timer would run them.
    void pollFor(int ms)
    {
        for (int t = 0; t < ms; t += 250) {
            clock.advance(250);
            if (root->radio->pollRunning())
                root->radio->poll();
        }
    }
};

TEST_F(ScanTxUnknown, ARadioKeyedAtItsMicrophoneThatDoesNotAnswerIsNotRetunedUntilAReadSaysItIsFree)
{
    struct Run {
        const char *name;
        std::function<void(Root &, bool)> start;  // readies and starts the run (stop on PTT or not)
        std::function<bool()> running;
    };
    const Run runs[] = {
        {"band scope",
         [](Root &r, bool) {  // no such option: it always holds
             showFrequency(r, 0, QStringLiteral("145.500.000"));
             scope::BandScope::instance().load();
             scope::BandScope::instance().Command1_Click();
         },
         [] { return scope::BandScope::instance().running(); }},
        {"priority watch",
         [](Root &r, bool stopOnPtt) {
             showFrequency(r, 0, QStringLiteral("145.500.000"));
             r.radio->setModeMarks(0, LampFm);
             scan::PriorityWatch &w = scan::PriorityWatch::instance();
             w.resetView();
             const char *channels[][3] = {{"145.600.000", "FM", "+0.6mhz"}, {"145.700.000", "FMN", "-0.6mhz"}};
             for (int i = 0; i < 2; ++i) {
                 w.setText(i, scan::PriorityWatch::Field::Qrg, QLatin1String(channels[i][0]));
                 w.setText(i, scan::PriorityWatch::Field::Mode, QLatin1String(channels[i][1]));
                 w.setText(i, scan::PriorityWatch::Field::Offset, QLatin1String(channels[i][2]));
                 w.setActive(i, true);
             }
             w.save();
             w.setStopOnPtt(stopOnPtt);
             w.startScan();
         },
         [] { return scan::PriorityWatch::instance().running(); }},
        {"VFO scanner",
         [](Root &r, bool stopOnPtt) {
             showFrequency(r, 0, QStringLiteral("145.500.000"));
             scan::VfoScanner::instance().load();
             scan::VfoScanner::instance().setOption(scan::VfoScanner::StopOnPtt, stopOnPtt);
             scan::VfoScanner::instance().start(scan::VfoScanner::Direction::Down);
         },
         [] { return scan::VfoScanner::instance().running(); }},
        {"memory scanner",
         [this](Root &, bool stopOnPtt) {
             scan::MemoryScanner &s = scan::MemoryScanner::instance();
             s.loadOptions();
             twentyMetreRows();
             for (int b = 0; b < scan::kListCount; ++b)
                 s.setBox(scan::Box(b), b == scan::Check20m);
             s.setBox(scan::CheckPTT, stopOnPtt);
             s.start();
         },
         [] { return scan::MemoryScanner::instance().running(); }},
    };
    struct Fault {
        const char *name;
        Simulator::Fault fault;
        int param;
    };
    // Silent: no answer at all. Late: each answer comes after the read gave up on it (and the one
    // owed keeps the next read from being asked).
    const Fault faults[] = {{"silent", Simulator::Fault::Silent, 0},
                            {"late", Simulator::Fault::Late, Radio::kStepStatusAnswerMs + 100}};
    // A run that ends on PTT holds all the same: a read without an answer is no transmission.
    for (const Run &run : runs) {
        for (const Fault &fault : faults) {
            for (const bool stopOnPtt : {false, true}) {
                SCOPED_TRACE(std::string(run.name) + ", " + fault.name + (stopOnPtt ? ", stop on PTT" : ", hold"));
                root.reset();
                setRootInstance(nullptr);
                link.sim().setFault(Simulator::Fault::Normal);
                link.sim().setPtt(false);
                Root &r = rootWithCatOn();
                link.setVirtualTime(true);
                // Keyed, and from then on unanswered, right after the first squelch read of the run:
                // its next frames are a tune.
                MicKey mic(*r.radio, link);
                mic.arm(0xE7, 1);
                mic.setFaultAtKey(fault.fault, fault.param);
                run.start(r, stopOnPtt);
                for (int i = 0; i < 5'000 && !mic.keyed(); ++i)
                    clock.advance(1);
                ASSERT_TRUE(mic.keyed());
                pollFor(3'000);
                EXPECT_EQ(mic.framesWhileKeyed(), QList<QByteArray>{});
                EXPECT_TRUE(run.running()) << "held, not ended";

                // Released at the microphone, but nothing answered says so: still nothing.
                mic.unkey();
                const qsizetype unkeyedAt = link.sim().frames().size();
                pollFor(3'000);
                EXPECT_EQ(setFramesFrom(unkeyedAt), QList<QByteArray>{});
                EXPECT_TRUE(run.running());

                // The radio answers again, "not transmitting": the held step goes out.
                link.sim().setFault(Simulator::Fault::Normal);
                const qsizetype answeredAt = link.sim().frames().size();
                for (int i = 0; i < 40 && setFramesFrom(answeredAt).isEmpty(); ++i)
                    pollFor(250);
                EXPECT_FALSE(setFramesFrom(answeredAt).isEmpty()) << "on again after an answered read";
                EXPECT_TRUE(run.running());
                link.setVirtualTime(false);
            }
        }
    }
}

}  // namespace
}  // namespace pelorin::test
