// The sound input (blocks by signal, one capture, failing soft), the level capture behind the main
// window's level bar, and wave files.
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SoundIn.h"
#include "platform/SoundOut.h"
#include "platform/SoundSystem.h"
#include "platform/WaveFile.h"
#include "tests/EventWait.h"
#include "voice/LevelCapture.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace pelorin::test {
namespace {

class SoundInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SoundIn::setSourceFactory(FedSoundSource::factory(record));
        setMessageHandler([this](const MessageRecord &m) {
            messages << m.text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        SoundIn::setSourceFactory({});
        setMessageHandler({});
    }
    std::shared_ptr<FedSoundSource::Record> record = std::make_shared<FedSoundSource::Record>();
    QStringList messages;
};

TEST_F(SoundInTest, DeliversWholeBlocksAndOpensOnce)
{
    SoundIn in;
    QList<QByteArray> blocks;
    QObject::connect(&in, &SoundIn::block, [&](const QByteArray &b) { blocks << b; });
    ASSERT_TRUE(in.open({8000, 8}, 4));
    EXPECT_TRUE(in.open({8000, 8}, 4));
    EXPECT_EQ(record->opens, 1);
    record->feed("abc");
    EXPECT_TRUE(blocks.isEmpty());
    record->feed("defghij");
    EXPECT_EQ(blocks, (QList<QByteArray>{"abcd", "efgh"}));
    in.close();
    EXPECT_EQ(record->closes, 1);
    EXPECT_FALSE(record->feed("klmn"));
    EXPECT_EQ(blocks.size(), 2);
}

TEST_F(SoundInTest, NoDeviceFailsWithItsReason)
{
    record->failOpen = true;
    SoundIn in;
    EXPECT_FALSE(in.open({8000, 8}, 100));
    EXPECT_FALSE(in.isOpen());
    EXPECT_EQ(in.lastError(), QStringLiteral("No sound input device (test)"));
}

// A device that fails while it captures (its sound server went away) is opened anew at once and
// every kReopenMs while it cannot be; the capture stays open and counts its frames on, and the user
// hears once that the input is gone and once that it is back, through the output's reporter.
class SoundInLost : public SoundInTest {
protected:
    void SetUp() override
    {
        SoundInTest::SetUp();
        previous = SoundOut::setSilenceReporter([this](const QString &text) { reports << text; });
    }
    void TearDown() override
    {
        SoundOut::setSilenceReporter(previous);
        SoundInTest::TearDown();
    }
    VirtualClock clock;
    SoundOut::SilenceReporter previous;
    QStringList reports;
};

TEST_F(SoundInLost, AFailedDeviceIsOpenedAgainAndTheUserHearsOnceEachWay)
{
    SoundIn in;
    QList<QByteArray> blocks;
    QList<qint64> firstFrames;
    QObject::connect(&in, &SoundIn::block, [&](const QByteArray &b) {
        blocks << b;
        firstFrames << in.blockFrame();
    });
    ASSERT_TRUE(in.open({8000, 16}, 4));
    ASSERT_TRUE(record->feed("abcdef"));  // a block and a half
    EXPECT_EQ(blocks, QList<QByteArray>{"abcd"});
    const qint64 lastDeliveryMs = monotonicMs();

    record->failOpen = true;
    ASSERT_TRUE(record->lose(QStringLiteral("server gone")));
    EXPECT_TRUE(in.isOpen()) << "the capture stays open";
    EXPECT_TRUE(in.lost());
    EXPECT_EQ(record->closes, 0) << "closed once its own call is over";
    clock.advance(0);
    EXPECT_EQ(record->closes, 1);
    EXPECT_EQ(record->tries, 2) << "tried again at once";
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("No sound input: "))) << reports[0].toStdString();
    EXPECT_TRUE(reports[0].contains(QStringLiteral("No sound input device (test)"))) << reports[0].toStdString();
    EXPECT_FALSE(record->feed("zz")) << "nothing open meanwhile";

    clock.advance(SoundIn::kReopenMs - 1);
    EXPECT_EQ(record->tries, 2);
    clock.advance(1);
    EXPECT_EQ(record->tries, 3);
    clock.advance(3 * SoundIn::kReopenMs);
    EXPECT_EQ(record->tries, 6) << "every kReopenMs while it cannot be";
    EXPECT_EQ(reports.size(), 1) << "told once";

    record->failOpen = false;
    clock.advance(SoundIn::kReopenMs);
    EXPECT_EQ(record->opens, 2);
    EXPECT_FALSE(in.lost());
    EXPECT_EQ(in.reopens(), 1);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_TRUE(reports[1].startsWith(QStringLiteral("Sound is back: "))) << reports[1].toStdString();
    EXPECT_EQ(record->format.sampleRate, 8000);
    EXPECT_EQ(record->format.bits, 16);

    // The frames go on at the clock's pace: those missed while it was gone count as passed, and
    // the part-filled block from before is dropped.
    const qint64 backMs = monotonicMs();
    const qint64 backFrame = 3 + (backMs - lastDeliveryMs) * 8;
    EXPECT_EQ(in.frameAtMs(backMs), backFrame);
    ASSERT_TRUE(record->feed("ghij"));
    EXPECT_EQ(blocks, (QList<QByteArray>{"abcd", "ghij"}));
    EXPECT_EQ(firstFrames, (QList<qint64>{0, backFrame}));
    EXPECT_EQ(in.deliveredFrames(), backFrame + 2);
    EXPECT_EQ(in.emittedFrames(), backFrame + 2);
    EXPECT_EQ(in.frameAtMs(monotonicMs()), backFrame + 2);
    clock.advance(10 * SoundIn::kReopenMs);
    EXPECT_EQ(record->tries, 7) << "no try while it runs";
    EXPECT_EQ(reports.size(), 2);
}

// A moment's frame is counted from the promptest of the recent deliveries, so that a press lands
// where it was heard on a loaded machine too. The device captures 8 frames a millisecond.
TEST_F(SoundInLost, AMomentIsPlacedWhereItWasCapturedThoughDeliveriesComeLate)
{
    SoundIn in;
    ASSERT_TRUE(in.open({8000, 16}, 4));
    const qint64 startMs = monotonicMs();
    const auto pace = [&] { return (monotonicMs() - startMs) * 8; };
    const auto feedMs = [&](qint64 ms, qint64 ageMs) {
        record->ageMs = ageMs;
        return record->feed(QByteArray(int(ms * 16), 0));
    };
    clock.advance(100);
    ASSERT_TRUE(feedMs(100, 0));
    EXPECT_EQ(in.frameAtMs(monotonicMs()), pace());
    // Bytes that waited 250 ms for the window thread were captured when the device gave them.
    clock.advance(100 + 250);
    ASSERT_TRUE(feedMs(100, 250));
    EXPECT_EQ(in.frameAtMs(monotonicMs()), pace());
    // The capture's own read came 300 ms late (its thread or the server short of the CPU): what it
    // hands over is that old, and then the rest comes at once.
    clock.advance(300);
    ASSERT_TRUE(feedMs(100, 0));
    EXPECT_EQ(in.frameAtMs(monotonicMs()), pace()) << "not " << in.deliveredFrames();
    ASSERT_TRUE(feedMs(100, 0));
    EXPECT_EQ(in.frameAtMs(monotonicMs()), pace());
    ASSERT_TRUE(feedMs(350, 0));
    EXPECT_EQ(in.deliveredFrames(), pace());
    EXPECT_EQ(in.frameAtMs(monotonicMs() - 40), pace() - 320);
    // Sound the device never gave (200 ms of it): once the deliveries from before have had their
    // time, the capture is placed by what comes.
    clock.advance(200);
    for (qint64 ms = 0; ms <= SoundIn::kPlaceWindowMs; ms += 100) {
        clock.advance(100);
        ASSERT_TRUE(feedMs(100, 0));
    }
    EXPECT_EQ(in.deliveredFrames(), pace() - 1600);
    EXPECT_EQ(in.frameAtMs(monotonicMs()), in.deliveredFrames());
}

TEST_F(SoundInLost, AFailureRightAfterAReopenWaitsItsTurnAndACloseEndsTheTries)
{
    SoundIn in;
    ASSERT_TRUE(in.open({8000, 8}, 100));
    ASSERT_TRUE(record->lose(QStringLiteral("gone")));
    clock.advance(0);
    EXPECT_EQ(record->opens, 2) << "opened again at once";
    EXPECT_TRUE(reports.isEmpty()) << "nothing to tell: it never was gone";
    // It fails again at once: the next try waits for its turn.
    ASSERT_TRUE(record->lose(QStringLiteral("gone again")));
    clock.advance(SoundIn::kReopenMs - 1);
    EXPECT_EQ(record->opens, 2);
    clock.advance(1);
    EXPECT_EQ(record->opens, 3);

    record->failOpen = true;
    ASSERT_TRUE(record->lose(QStringLiteral("gone")));
    clock.advance(SoundIn::kReopenMs);
    EXPECT_EQ(reports.size(), 1);
    const int tries = record->tries;
    in.close();
    EXPECT_FALSE(in.isOpen());
    clock.advance(5 * SoundIn::kReopenMs);
    EXPECT_EQ(record->tries, tries) << "closed: no more tries";
    EXPECT_EQ(reports.size(), 1);
}

TEST_F(SoundInLost, CapturesGoneTogetherAreToldOnceAndBackOnceTheLastIs)
{
    SoundIn a, b;
    ASSERT_TRUE(a.open({8000, 8}, 100));
    auto first = record->lost;  // the record holds the last source opened
    ASSERT_TRUE(b.open({11025, 16}, 100));
    auto second = record->lost;
    record->failOpen = true;
    first(QStringLiteral("gone"));
    clock.advance(0);
    ASSERT_EQ(reports.size(), 1);
    clock.advance(200);
    second(QStringLiteral("gone"));
    clock.advance(0);
    EXPECT_TRUE(a.lost());
    EXPECT_TRUE(b.lost());
    EXPECT_EQ(reports.size(), 1) << "the second is not told again";

    // One back is not all back.
    record->failOpen = false;
    clock.advance(SoundIn::kReopenMs - 200);
    EXPECT_FALSE(a.lost());
    EXPECT_TRUE(b.lost());
    EXPECT_EQ(reports.size(), 1);
    clock.advance(200);
    EXPECT_FALSE(b.lost());
    ASSERT_EQ(reports.size(), 2);
    EXPECT_TRUE(reports[1].startsWith(QStringLiteral("Sound is back: ")));

    // Gone again, and the one still gone closed by its user: nothing came back to tell, and a later
    // loss is told anew.
    record->failOpen = true;
    record->lose(QStringLiteral("gone"));  // b's source, opened last
    clock.advance(SoundIn::kReopenMs);     // b was opened anew just now: it waits its turn
    ASSERT_EQ(reports.size(), 3);
    b.close();
    EXPECT_EQ(reports.size(), 3);
    record->failOpen = false;
    SoundIn c;
    ASSERT_TRUE(c.open({8000, 8}, 100));
    record->failOpen = true;
    record->lose(QStringLiteral("gone"));
    clock.advance(0);
    ASSERT_EQ(reports.size(), 4);
    EXPECT_TRUE(reports[3].startsWith(QStringLiteral("No sound input: "))) << reports[3].toStdString();
}

// The sound server's capture, with the server's client calls in the test's hands: the server keeps
// what it captured for the stream until the stream's thread reads it, as the real one does while the
// program is stopped. The test holds the stream's open and its reads, and moves the watch's clock.
class ServerCapture : public SoundInLost {
protected:
    struct Server {
        std::mutex mutex;
        std::condition_variable changed;
        bool holdOpen = false;                    // the server does not answer the stream's open yet
        bool holdReads = false;                   // the stream's thread does not run
        bool failReads = false;                   // the server went away
        bool ending = false;                      // the test is over: nothing waits any more
        std::deque<std::deque<QByteArray>> kept;  // per stream, in the order they were opened
        std::deque<bool> interrupted;             // per stream: its reads end at once
        int opens = 0, frees = 0;
        bool openedOnWindowThread = false;
        std::thread::id windowThread;

        // The server captures for the stream opened last.
        void keep(int blocks)
        {
            std::lock_guard lock(mutex);
            for (int i = 0; i < blocks; ++i)
                kept.back().push_back(QByteArray(kBlockBytes, char(i % 100)));
            changed.notify_all();
        }
        void set(bool Server::*what, bool on)
        {
            std::lock_guard lock(mutex);
            this->*what = on;
            changed.notify_all();
        }
        int count(int Server::*what)
        {
            std::lock_guard lock(mutex);
            return this->*what;
        }
    };
    // What the stream's thread changes, the window thread's wait hears of.
    static void wake()
    {
        QMetaObject::invokeMethod(
            qApp, [] {}, Qt::QueuedConnection);
    }
    static constexpr int kRate = 8000;
    static constexpr int kBlockBytes = kRate * kServerBlockMs / 1000 * 2;  // 16-bit
    static Server *server;

    static pulse::Simple *newStream(const char *, const char *, int, const char *, const char *,
                                    const pulse::SampleSpec *, const void *, const pulse::BufferAttr *, int *error)
    {
        std::unique_lock lock(server->mutex);
        ++server->opens;
        wake();
        if (std::this_thread::get_id() == server->windowThread) {
            // Waiting here would hold the window: the fault itself, told without hanging the test.
            server->openedOnWindowThread = true;
            *error = 1;
            return nullptr;
        }
        server->changed.wait(lock, [] { return !server->holdOpen || server->ending; });
        server->kept.emplace_back();
        server->interrupted.push_back(false);
        return reinterpret_cast<pulse::Simple *>(quintptr(server->kept.size()));
    }
    static int read(pulse::Simple *stream, void *data, size_t bytes, int *error)
    {
        std::unique_lock lock(server->mutex);
        std::deque<QByteArray> &kept = server->kept[quintptr(stream) - 1];
        const auto interrupted = [stream] { return server->interrupted[quintptr(stream) - 1]; };
        server->changed.wait(lock, [&] {
            return server->ending || server->failReads || interrupted() || (!server->holdReads && !kept.empty());
        });
        if (server->ending || server->failReads || interrupted()) {
            *error = 1;
            return -1;
        }
        memcpy(data, kept.front().constData(), std::min(bytes, size_t(kept.front().size())));
        kept.pop_front();
        return 0;
    }
    static void interrupt(pulse::Simple *stream)
    {
        std::lock_guard lock(server->mutex);
        server->interrupted[quintptr(stream) - 1] = true;
        server->changed.notify_all();
    }
    static void freeStream(pulse::Simple *)
    {
        std::lock_guard lock(server->mutex);
        ++server->frees;
        wake();
    }

    void SetUp() override
    {
        SoundInLost::SetUp();
        server = &m_server;
        m_server.windowThread = std::this_thread::get_id();
        m_api.newStream = &newStream;
        m_api.read = &read;
        m_api.free = &freeStream;
        m_api.interrupt = &interrupt;
        SoundIn::setSourceFactory([this] { return serverSoundSource(&m_api); });
        QObject::connect(&in, &SoundIn::block, [this](const QByteArray &b) { blocks << b; });
    }
    void TearDown() override
    {
        in.close();
        m_server.set(&Server::ending, true);
        EXPECT_TRUE(sound::waitForThreads(std::chrono::milliseconds(kEventWaitMs)));
        EXPECT_FALSE(m_server.openedOnWindowThread) << "the window thread waited on the server";
        SoundInLost::TearDown();
    }
    // Waits (in real time, by events) for what the stream's thread hands over.
    bool until(const std::function<bool()> &done) { return pumpEventsUntil(done, kEventWaitMs); }

    Server m_server;
    pulse::Api m_api;
    SoundIn in;
    QList<QByteArray> blocks;
};
ServerCapture::Server *ServerCapture::server = nullptr;

// The program stopped (or not scheduled) while the server kept on capturing: the watch's first tick
// after it comes late, and ticks again before the stream's thread has had its turn. What the server
// kept is read, none of it is dropped, the stream stays, and nothing is told.
TEST_F(ServerCapture, WhatTheServerKeptWhileTheProgramDidNotRunIsRead)
{
    for (const int stoppedMs : {1200, 2000, 4000, 8000}) {
        SCOPED_TRACE(stoppedMs);
        blocks.clear();
        ASSERT_TRUE(in.open({kRate, 16}, kBlockBytes));
        ASSERT_TRUE(until([&] { return !in.lost(); }));
        m_server.keep(5);
        ASSERT_TRUE(until([&] { return blocks.size() == 5; }));
        clock.advance(kStallTickMs);

        m_server.set(&Server::holdReads, true);
        {
            NoEventsScope stopped;  // the clock moves, the watch does not tick
            clock.advance(stoppedMs);
        }
        const int keptBlocks = stoppedMs / kServerBlockMs;
        m_server.keep(keptBlocks);
        clock.advance(0);                 // the overdue tick
        clock.advance(3 * kStallTickMs);  // and more, before the stream's thread runs
        m_server.set(&Server::holdReads, false);
        ASSERT_TRUE(until([&] { return blocks.size() == 5 + keptBlocks; })) << blocks.size();
        clock.advance(kStallTickMs);
        EXPECT_EQ(in.emittedFrames(), (5 + keptBlocks) * kBlockBytes / 2);
        EXPECT_EQ(m_server.count(&Server::opens), 1) << "the stream was replaced";
        EXPECT_EQ(in.reopens(), 0);
        EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
        in.close();
        m_server.set(&Server::failReads, true);  // ends the read the closed stream's thread waits in
        ASSERT_TRUE(until([&] { return m_server.count(&Server::frees) == 1; }));
        std::lock_guard lock(m_server.mutex);
        m_server.failReads = false;
        m_server.opens = m_server.frees = 0;
    }
}

// After the program did not run, the stream's thread reads a block of what the server kept and then
// has no turn for a while (a busy machine): the stop is not forgotten at that first read, the stream
// is not given up after kStallMs with words that blame the server, and all that was kept is read.
TEST_F(ServerCapture, TheStopIsRememberedUntilWhatTheServerKeptHasBeenRead)
{
    constexpr int stoppedMs = 4000;
    ASSERT_TRUE(in.open({kRate, 16}, kBlockBytes));
    ASSERT_TRUE(until([&] { return !in.lost(); }));
    m_server.keep(5);
    ASSERT_TRUE(until([&] { return blocks.size() == 5; }));
    clock.advance(kStallTickMs);
    {
        NoEventsScope stopped;  // the clock moves, the watch does not tick
        clock.advance(stoppedMs);
    }
    // The first block of what was kept is read, the rest waits for the thread's next turn.
    m_server.keep(1);
    ASSERT_TRUE(until([&] { return blocks.size() == 6; }));
    m_server.set(&Server::holdReads, true);
    const int keptBlocks = stoppedMs / kServerBlockMs - 1;
    m_server.keep(keptBlocks);
    clock.advance(0);  // the overdue tick
    // Past a stall's bound, short of the time the stream has after a stop.
    static_assert(kFirstSoundMs - kStallTickMs > kStallMs);
    for (int ms = 0; ms < kFirstSoundMs - kStallTickMs; ms += kStallTickMs)
        clock.advance(kStallTickMs);
    EXPECT_FALSE(in.lost()) << reports.join('\n').toStdString();
    EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
    m_server.set(&Server::holdReads, false);
    ASSERT_TRUE(until([&] { return blocks.size() == 6 + keptBlocks; })) << blocks.size();
    clock.advance(kStallTickMs);
    EXPECT_EQ(m_server.count(&Server::opens), 1) << "the stream was replaced";
    EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
    // Read whole: a silence of the server from now on is judged by kStallMs again.
    clock.advance(kStallMs + kStallTickMs);
    EXPECT_TRUE(in.lost());
    clock.advance(0);  // opened anew at once, and what was not recorded told
    ASSERT_TRUE(until([&] { return !in.lost(); }));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].endsWith(QStringLiteral("(the sound server sent nothing for %1 s)").arg(kStallMs / 1000)))
        << reports[0].toStdString();
    reports.clear();
}

// A stream that brings nothing while the program runs is replaced after kStallMs of the watch's
// ticks (a late tick counts kStallTickCountedMs at most); after the program did not run, the stream
// has kFirstSoundMs of them to bring what the server kept. The user hears how much sound was not
// recorded, from when, and why: the server's silence, and the program's stop where there was one.
TEST_F(ServerCapture, AServerThatSendsNothingWhileTheProgramRunsIsToldWithWhatWasLost)
{
    struct Case {
        int stoppedMs, boundMs;
        const char *why;
    };
    const Case cases[] = {
        {0, kStallMs, "the sound server sent nothing for 3 s"},
        {5000, kFirstSoundMs,
         "this program did not run for 4.9 s; after it ran again, the sound server sent nothing for 5 s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stoppedMs);
        blocks.clear();
        reports.clear();
        const int opensBefore = m_server.count(&Server::opens);
        ASSERT_TRUE(in.open({kRate, 16}, kBlockBytes));
        ASSERT_TRUE(until([&] { return !in.lost(); }));
        m_server.keep(5);
        ASSERT_TRUE(until([&] { return blocks.size() == 5; }));
        clock.advance(kStallTickMs);
        int counted = 0;
        if (c.stoppedMs > 0) {
            {
                NoEventsScope late;
                clock.advance(c.stoppedMs);
            }
            clock.advance(0);  // counts kStallTickCountedMs
            counted = kStallTickCountedMs;
        }
        clock.advance(c.boundMs - counted - kStallTickMs);
        EXPECT_FALSE(in.lost()) << "given up before its time had passed";
        clock.advance(kStallTickMs);
        EXPECT_TRUE(in.lost());
        clock.advance(0);  // opened anew at once
        ASSERT_TRUE(until([&] { return !in.lost(); }));
        EXPECT_EQ(m_server.count(&Server::opens), opensBefore + 2);
        EXPECT_EQ(in.reopens(), 1);
        ASSERT_EQ(reports.size(), 1);
        const QRegularExpressionMatch told =
            QRegularExpression(
                QStringLiteral("^Sound input: ([0-9.]+) s of sound from [0-9:]{8} were not recorded \\((.*)\\)$"))
                .match(reports[0]);
        ASSERT_TRUE(told.hasMatch()) << reports[0].toStdString();
        EXPECT_EQ(told.captured(2), QLatin1String(c.why));
        // From the last block on: 100 ms, the stop, and the ticks that counted the silence.
        const double lostS = (kStallTickMs + c.stoppedMs + c.boundMs - counted) / 1000.0;
        EXPECT_GE(told.captured(1).toDouble(), lostS - 0.1);
        EXPECT_LE(told.captured(1).toDouble(), lostS + 1.0) << "only the blocks' way to the window thread adds to it";
        // The frames went on at the clock's pace meanwhile.
        m_server.keep(1);
        ASSERT_TRUE(until([&] { return blocks.size() == 6; }));
        EXPECT_GE(in.blockFrame(), qint64(kRate) * qint64(lostS));
        in.close();
    }
}

// An input that opens and brings nothing is given up after kFirstSoundMs and opened anew, again
// and again: each stream given up is closed on the server, its read ended, so that one stream at
// most stands there.
TEST_F(ServerCapture, AStreamGivenUpIsClosedOnTheServer)
{
    ASSERT_TRUE(in.open({kRate, 16}, kBlockBytes));
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(until([&] { return !in.lost(); }));
        ASSERT_EQ(m_server.count(&Server::opens), round);
        clock.advance(kFirstSoundMs);
        ASSERT_TRUE(in.lost());
        clock.advance(0);  // opened anew, the one given up closed
        ASSERT_TRUE(until([&] { return m_server.count(&Server::frees) == round; }));
    }
    EXPECT_TRUE(blocks.isEmpty());
}

// An input that stays silent (a recording left running on it) has its stream replaced every
// kFirstSoundMs, one stream held at a time, and is told once, not at each stream; once sound came
// again, a later silence is told again, once.
TEST_F(ServerCapture, ASilentInputIsToldOncePerSilence)
{
    const QRegularExpression notRecorded(
        QStringLiteral("^Sound input: [0-9.]+ s of sound from [0-9:]{8} were not recorded \\((.*)\\)$"));
    // Lets the streams be given up `rounds` times on `kFirstSoundMs` each, each time waiting for the
    // one given up to be freed: never more than one held.
    const auto silence = [&](int rounds) {
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(until([&] { return !in.lost(); }));
            const int opens = m_server.count(&Server::opens);
            clock.advance(kFirstSoundMs);
            ASSERT_TRUE(in.lost());
            clock.advance(0);  // opened anew, the one given up closed
            ASSERT_TRUE(until([&] { return m_server.count(&Server::opens) == opens + 1; }));
            ASSERT_TRUE(until([&] { return m_server.count(&Server::frees) == opens; }));
            EXPECT_EQ(m_server.count(&Server::opens) - m_server.count(&Server::frees), 1);
        }
        ASSERT_TRUE(until([&] { return !in.lost(); }));
    };

    ASSERT_TRUE(in.open({kRate, 16}, kBlockBytes));
    silence(16);  // 80 s
    ASSERT_EQ(reports.size(), 1) << reports.join('\n').toStdString();
    QRegularExpressionMatch told = notRecorded.match(reports[0]);
    ASSERT_TRUE(told.hasMatch()) << reports[0].toStdString();
    EXPECT_EQ(told.captured(1), QStringLiteral("the sound server began no sound for 5 s"));
    EXPECT_EQ(in.reopens(), 16);

    // Sound comes again on the 17th stream, and is recorded; then it stops again.
    m_server.keep(3);
    ASSERT_TRUE(until([&] { return blocks.size() == 3; }));
    EXPECT_EQ(reports.size(), 1);
    clock.advance(kStallMs + kStallTickMs);
    ASSERT_TRUE(in.lost());
    clock.advance(0);
    ASSERT_TRUE(until([&] { return reports.size() == 2; }));
    told = notRecorded.match(reports[1]);
    ASSERT_TRUE(told.hasMatch()) << reports[1].toStdString();
    EXPECT_EQ(told.captured(1), QStringLiteral("the sound server sent nothing for %1 s").arg(kStallMs / 1000));
    silence(8);
    EXPECT_EQ(reports.size(), 2) << reports.join('\n').toStdString();

    // A capture opened afresh is told of its own silence.
    in.close();
    ASSERT_TRUE(in.open({kRate, 16}, kBlockBytes));
    silence(2);
    EXPECT_EQ(reports.size(), 3) << reports.join('\n').toStdString();
    m_server.keep(1);
    ASSERT_TRUE(until([&] { return blocks.size() == 4; })) << "the input records again";
}

// A stream's first sound may come late: it is waited for kFirstSoundMs, longer than a stall; one
// that never begins is replaced after that.
TEST_F(ServerCapture, AFirstSoundThatComesLateIsWaitedFor)
{
    ASSERT_TRUE(in.open({kRate, 16}, kBlockBytes));
    ASSERT_TRUE(until([&] { return !in.lost(); }));
    clock.advance(kFirstSoundMs - kStallTickMs);
    m_server.keep(3);
    ASSERT_TRUE(until([&] { return blocks.size() == 3; }));
    clock.advance(kStallTickMs);
    EXPECT_EQ(m_server.count(&Server::opens), 1);

    // The next stream never begins.
    m_server.set(&Server::failReads, true);
    ASSERT_TRUE(until([&] { return in.lost(); }));
    m_server.set(&Server::failReads, false);
    clock.advance(SoundIn::kReopenMs);
    ASSERT_TRUE(until([&] { return !in.lost(); }));
    EXPECT_EQ(m_server.count(&Server::opens), 2);
    clock.advance(kFirstSoundMs - kStallTickMs);
    EXPECT_EQ(m_server.count(&Server::opens), 2);
    clock.advance(kStallTickMs);
    EXPECT_TRUE(in.lost());
    clock.advance(0);
    ASSERT_TRUE(until([&] { return m_server.count(&Server::opens) == 3; }));
}

// The server does not answer a stream's open (it hangs): the window thread opens, reopens and
// closes the capture all the same, and hears by the event loop how it went.
TEST_F(ServerCapture, AServerThatHangsHoldsNoOpenNorClose)
{
    m_server.set(&Server::holdOpen, true);
    ASSERT_TRUE(in.open({kRate, 16}, kBlockBytes));  // at once, the stream still on its way
    ASSERT_TRUE(until([&] { return m_server.count(&Server::opens) == 1; }));
    EXPECT_TRUE(in.lost());
    clock.advance(3 * kFirstSoundMs);  // an open under way is no silence
    EXPECT_EQ(m_server.count(&Server::opens), 1);
    in.close();  // returns while the open still waits
    m_server.set(&Server::holdOpen, false);
    ASSERT_TRUE(until([&] { return m_server.count(&Server::frees) == 1; })) << "the thread frees its stream";
    EXPECT_TRUE(blocks.isEmpty());

    // A stream that fails while the server hangs: its new one is opened on the stream's thread.
    ASSERT_TRUE(in.open({kRate, 16}, kBlockBytes));
    ASSERT_TRUE(until([&] { return !in.lost(); }));
    m_server.keep(2);
    ASSERT_TRUE(until([&] { return blocks.size() == 2; }));
    m_server.set(&Server::holdOpen, true);
    m_server.set(&Server::failReads, true);
    ASSERT_TRUE(until([&] { return in.lost(); }));
    clock.advance(0);  // opened anew at once, on the stream's thread, which waits for the server
    ASSERT_TRUE(until([&] { return m_server.count(&Server::opens) == 3; }));
    EXPECT_TRUE(in.lost());
    EXPECT_FALSE(m_server.openedOnWindowThread);
    m_server.set(&Server::failReads, false);
    m_server.set(&Server::holdOpen, false);
    ASSERT_TRUE(until([&] { return !in.lost(); }));
    EXPECT_EQ(in.reopens(), 1);
    m_server.keep(1);
    ASSERT_TRUE(until([&] { return blocks.size() == 3; }));
    in.close();
}

TEST_F(SoundInTest, ListsTheInputsForAFormatAndOpensTheOneChosen)
{
    record->devices = {{QStringLiteral("hw:1"), QStringLiteral("USB headset")},
                       {QStringLiteral("hw:0"), QStringLiteral("Line in")}};
    SoundIn::setDeviceLister(FedSoundSource::lister(record));
    const QList<SoundInDevice> listed = SoundIn::devices({11025, 16});
    SoundIn::setDeviceLister({});
    EXPECT_EQ(listed, record->devices);
    ASSERT_EQ(record->listedFor.size(), 1);
    EXPECT_EQ(record->listedFor[0].sampleRate, 11025);
    EXPECT_EQ(record->listedFor[0].bits, 16);

    SoundIn chosen, plain;
    chosen.setDevice(QStringLiteral("Line in"));
    ASSERT_TRUE(chosen.open({11025, 16}, 1024));
    EXPECT_EQ(record->device, QStringLiteral("Line in"));
    // Choosing another input leaves the running capture alone until it is opened again.
    chosen.setDevice(QStringLiteral("hw:1"));
    EXPECT_TRUE(chosen.open({11025, 16}, 1024));
    EXPECT_EQ(record->device, QStringLiteral("Line in"));
    chosen.close();
    ASSERT_TRUE(chosen.open({11025, 16}, 1024));
    EXPECT_EQ(record->device, QStringLiteral("hw:1"));
    // A capture that chose nothing asks for the default input.
    ASSERT_TRUE(plain.open({8000, 8}, 100));
    EXPECT_EQ(record->device, QString());
}

TEST_F(SoundInTest, LevelPeakOfEveryTenthSample)
{
    struct Case {
        int at;
        quint8 value;
        int peak;
    };
    for (const Case c : {Case{0, 128, 0}, Case{0, 0, 128}, Case{10, 255, 127}, Case{4990, 1, 127}, Case{4999, 0, 0}}) {
        QByteArray block(5000, char(128));
        block[c.at] = char(c.value);
        EXPECT_EQ(voice::LevelCapture::peakOf(block), c.peak) << c.at << " " << int(c.value);
    }
}

TEST_F(SoundInTest, LevelReadNeverWaitsAndTakesEachBlockOnce)
{
    voice::LevelCapture capture;
    EXPECT_FALSE(capture.readLevelPeak());  // no capture: at once, no value
    ASSERT_TRUE(capture.start(5000));
    EXPECT_TRUE(capture.start(5000));
    EXPECT_EQ(record->opens, 1);
    EXPECT_EQ(record->format.sampleRate, 8000);
    EXPECT_EQ(record->format.bits, 8);
    EXPECT_FALSE(capture.readLevelPeak());  // nothing came yet
    QByteArray loud(5000, char(128));
    loud[20] = char(28);
    record->feed(loud.left(3000));
    EXPECT_FALSE(capture.readLevelPeak());
    record->feed(loud.mid(3000));
    QByteArray block;
    EXPECT_EQ(capture.readLevelPeak(&block), 100);
    EXPECT_EQ(block, loud);
    EXPECT_FALSE(capture.readLevelPeak());
    capture.stop();
    EXPECT_EQ(record->closes, 1);
}

TEST_F(SoundInTest, LevelCaptureWithoutDeviceSaysSoOnce)
{
    record->failOpen = true;
    voice::LevelCapture capture;
    EXPECT_FALSE(capture.start(5000));
    EXPECT_EQ(messages, QStringList{"No sound input device (test)"});
    EXPECT_FALSE(capture.readLevelPeak());
}

TEST(WaveFile, WritesAndReadsSixteenBitMono)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.wav"));
    const QVector<qint16> samples{0, 1, -1, 32767, -32768};
    ASSERT_TRUE(wave::write(path, samples));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes.size(), 44 + 10);
    EXPECT_TRUE(bytes.startsWith("RIFF"));
    EXPECT_EQ(bytes.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 24), 22050u);
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 34), 16);
    WaveData d;
    ASSERT_TRUE(wave::read(path, &d));
    EXPECT_EQ(d.samples, samples);
    EXPECT_EQ(d.sampleRate, 22050);
}

TEST(WaveFile, WriterAppendsAndKeepsTheHeaderTrue)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.wav"));
    {
        WaveWriter w;
        ASSERT_TRUE(w.open(path, true));
        w.write(QVector<qint16>{1, 2});
        ASSERT_TRUE(w.flush());
        WaveData mid;
        ASSERT_TRUE(wave::read(path, &mid));  // readable while open
        EXPECT_EQ(mid.samples, (QVector<qint16>{1, 2}));
    }
    WaveWriter w;
    ASSERT_TRUE(w.open(path, true));
    w.write(QVector<qint16>{3});
    w.close();
    WaveData d;
    ASSERT_TRUE(wave::read(path, &d));
    EXPECT_EQ(d.samples, (QVector<qint16>{1, 2, 3}));
    ASSERT_TRUE(w.open(path, false));
    w.close();
    ASSERT_TRUE(wave::read(path, &d));
    EXPECT_TRUE(d.samples.isEmpty());
}

TEST(WaveFile, RefusesWhatIsNotPcmWave)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.wav"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF\0\0\0\0WAVEjunk");
    f.close();
    WaveData d;
    QString why;
    EXPECT_FALSE(wave::read(path, &d, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(wave::read(dir.filePath(QStringLiteral("missing.wav")), &d, &why));
}

}  // namespace
}  // namespace pelorin::test
