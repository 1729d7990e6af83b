// The CAT link on a thread of its own: a radio on the simulator double with the link threaded and the
// system clock (no virtual clock: the link thread waits in real time), as the real serial layer runs
// it. Each test waits for the link with a bound; none measures time.
#include "core/CatLink.h"
#include "core/Radio.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "tests/RealTimeWait.h"
#include "tests/sim/SimBackend.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace pelorin::test {
namespace {

const QByteArray kCatOff = bytes({0, 0, 0, 0, 0x80});
const QByteArray kPttOn = bytes({0, 0, 0, 0, 0x08});
const QByteArray kPttOff = bytes({0, 0, 0, 0, 0x88});
const QByteArray kReadMain = bytes({0, 0, 0, 0, 0x03});

class LinkThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VirtualClock::current(), nullptr);
        ASSERT_TRUE(dir.isValid());
        SettingsStore::setFolder(dir.path() + QStringLiteral("/config"));
        CommPort::setBackendFactory(link.factory());
        link.sim().setFrequency(14'200'000);
        radio = std::make_unique<Radio>();
        ASSERT_FALSE(radio->linkThreaded());  // a device double runs inline unless asked
        radio->setLinkMode(CatLink::Mode::Threaded);
        ASSERT_TRUE(radio->linkThreaded());
        radio->PacingLimit = QStringLiteral("50");
        radio->port()->setCommPort(1);
        radio->port()->setSettings(QStringLiteral("57600,n,8,1"));
        // The tests run the ticks they want.
        RadioStateDoor(*radio).pollByHand();
        ASSERT_TRUE(radio->connectCat());
        RadioStateDoor(*radio).pollByHand();
        settle();
        link.clearRecords();
    }
    void TearDown() override
    {
        radio.reset();
        CommPort::setBackendFactory({});
    }

    // Waits for the link to come to rest and takes in what it delivered.
    void settle() { ASSERT_TRUE(radio->link()->drain(kEventWaitMs)); }
    QList<QByteArray> writes() const
    {
        QList<QByteArray> out;
        for (const auto &w : link.writes())
            out.push_back(w.bytes);
        return out;
    }
    // A job that holds the link until the test lets it go: what is posted meanwhile queues.
    void holdLink()
    {
        released = false;
        radio->link()->post([this] {
            while (!released.load())
                QThread::msleep(1);
        });
    }
    void letGo() { released = true; }
    // Runs `change` on the link thread, in order with its exchanges.
    void onLink(std::function<void()> change) { ASSERT_TRUE(radio->link()->call(std::move(change), kEventWaitMs)); }

    QTemporaryDir dir;
    ft847::SimLink link;
    std::unique_ptr<Radio> radio;
    std::atomic<bool> released{false};
};

TEST_F(LinkThread, FramesAndHandshakeLinesGoOutInTheOrderAsked)
{
    holdLink();
    ASSERT_TRUE(radio->tune(cat::Vfo::Main, 7'050'000));
    ASSERT_TRUE(radio->setTunerDtr(true));
    ASSERT_TRUE(radio->setMode(cat::Vfo::Main, cat::Mode::Cw));
    ASSERT_TRUE(radio->setTunerRts(false));
    ASSERT_TRUE(radio->tune(cat::Vfo::Main, 7'051'000));
    ASSERT_TRUE(radio->setTunerDtr(false));
    // Asked, not yet written: the state is what the frames set, at once.
    EXPECT_EQ(radio->frequency(cat::Vfo::Main), 7'051'000);
    EXPECT_EQ(radio->mode(cat::Vfo::Main), int(cat::Mode::Cw));
    EXPECT_TRUE(writes().isEmpty());
    letGo();
    settle();

    // One timeline of the writes and the line changes, by their times on the line.
    QList<QPair<qint64, QString>> line;
    for (const auto &w : link.writes())
        line.append({w.ns, QString::fromLatin1(w.bytes.toHex(' '))});
    for (const auto &c : link.lineChanges())
        line.append({c.ns, QStringLiteral("%1 %2").arg(QChar(c.line), c.on ? "on" : "off")});
    std::stable_sort(line.begin(), line.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList order;
    for (const auto &e : line)
        order.append(e.second);
    EXPECT_EQ(order, (QStringList{"00 70 50 00 01", "D on", "02 00 00 00 07", "R off", "00 70 51 00 01", "D off"}));
}

TEST_F(LinkThread, AReleaseGoesAheadOfTheQueuedFramesAndDropsAQueuedKey)
{
    // Keyed by the CAT frame or by a handshake line: the key still queued never goes out, and the
    // release goes before the frames queued ahead of it.
    struct Case {
        Radio::PttLine ptt;
        QList<QByteArray> frames;  // what reaches the line, in order
    };
    const QByteArray tune = bytes({0x00, 0x70, 0x50, 0x00, 0x01});
    const QByteArray mode = bytes({0x01, 0, 0, 0, 0x07});
    for (const Case &c : {Case{Radio::PttLine::Cat, {kPttOff, tune, mode}}, Case{Radio::PttLine::Rts, {tune, mode}},
                          Case{Radio::PttLine::Dtr, {tune, mode}}}) {
        SCOPED_TRACE(Radio::pttLineText(c.ptt).toStdString());
        radio->setPttLine(c.ptt);
        settle();
        link.clearRecords();
        holdLink();
        ASSERT_TRUE(radio->tune(cat::Vfo::Main, 7'050'000));
        ASSERT_TRUE(radio->keyPtt());
        ASSERT_TRUE(radio->setMode(cat::Vfo::Main, cat::Mode::Usb));
        radio->releasePtt();
        EXPECT_EQ(radio->pttKeyedBy(), Radio::PttKey::None);
        EXPECT_FALSE(radio->pttKeyed());
        EXPECT_FALSE(radio->transmitting());
        letGo();
        settle();
        EXPECT_EQ(writes(), c.frames);
        EXPECT_FALSE(link.sim().ptt());
        // The PTT line was never raised: only its release (low) reached the port.
        for (const auto &change : link.lineChanges()) {
            const bool pttLine = (c.ptt == Radio::PttLine::Rts && change.line == 'R') ||
                                 (c.ptt == Radio::PttLine::Dtr && change.line == 'D');
            EXPECT_FALSE(pttLine && change.on);
        }
        EXPECT_FALSE(c.ptt == Radio::PttLine::Rts && link.rts());
        EXPECT_FALSE(c.ptt == Radio::PttLine::Dtr && link.dtr());
    }
}

TEST_F(LinkThread, AReleaseTheLineHoldsStaysOwedThroughEveryTryAndGoesBeforeAnyLaterFrameCatOffIncluded)
{
    // Keyed by CAT, then released while the line holds its flow: what is asked next waits behind
    // the release, however many tries it takes, and the window shows the transmitter keyed and
    // says why until the line has taken it.
    struct Case {
        const char *name;
        std::function<void(Radio &)> next;
        QList<QByteArray> frames;  // what reaches the line once it takes bytes again
        bool portOpenAfter;
    };
    const QByteArray tune = bytes({0x00, 0x70, 0x50, 0x00, 0x01});
    const Case cases[] = {
        {"TX OFF, then a tune", [](Radio &r) { r.tune(cat::Vfo::Main, 7'050'000); }, {kPttOff, tune}, true},
        {"CAT OFF", [](Radio &r) { r.disconnectCat(Radio::CatEnd::KeepPortOpen); }, {kPttOff, kCatOff}, true},
        // Closing the port asks for the release once more: the release owed, once paid, answers
        // it, and the frame goes once.
        {"CAT OFF and the port closed", [](Radio &r) { r.disconnectCat(Radio::CatEnd::ClosePort); },
         {kPttOff, kCatOff}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!radio->catOn()) {
            ASSERT_TRUE(radio->connectCat());
            RadioStateDoor(*radio).pollByHand();
        }
        QList<std::pair<bool, bool>> said;
        const auto connection = QObject::connect(radio.get(), &Radio::releaseOwedChanged,
                                                 [&said](bool owed, bool paid) { said.append({owed, paid}); });
        ASSERT_TRUE(radio->keyPtt());
        settle();
        ASSERT_TRUE(link.sim().ptt());
        link.clearRecords();
        link.holdFlow(true);
        radio->releasePtt();
        ASSERT_TRUE(waitForLink([this] { return radio->releaseOwed(); }));
        EXPECT_TRUE(radio->transmitting());
        // The tries go on: no bound drops it.
        ASSERT_TRUE(waitForLink([this] { return link.heldTries() > 3; }));
        c.next(*radio);
        EXPECT_TRUE(radio->releaseOwed());
        EXPECT_TRUE(radio->transmitting());
        EXPECT_TRUE(writes().isEmpty());
        link.holdFlow(false);
        ASSERT_TRUE(waitForLink([this] { return !radio->releaseOwed(); }));
        settle();
        EXPECT_EQ(writes(), c.frames);
        EXPECT_FALSE(link.sim().ptt());
        EXPECT_FALSE(radio->transmitting());
        EXPECT_EQ(radio->port()->portOpen(), c.portOpenAfter);
        EXPECT_EQ(said, (QList<std::pair<bool, bool>>{{true, false}, {false, true}}));
        QObject::disconnect(connection);
    }
}

TEST_F(LinkThread, AWriteTheLineHoldsGivesWayToAReleaseAskedWhichGoesFirstAndAKeyNeverAfterIt)
{
    // The link waits in a write the line holds (within its bound for room) when the release is
    // asked: the write gives way at once, the release is the first frame once the line takes bytes
    // again, and the frame goes behind it; a key held so never goes at all. Whole frames and byte
    // by byte.
    struct Case {
        const char *name;
        std::function<void(Radio &)> held;  // what the link is writing when the release is asked
        QByteArray stream;                  // what reaches the line once it takes bytes again
    };
    const QByteArray tune = bytes({0x00, 0x70, 0x50, 0x00, 0x01});
    const Case cases[] = {
        {"a tune", [](Radio &r) { r.tune(cat::Vfo::Main, 7'050'000); }, kPttOff + tune},
        {"the key", [](Radio &r) { r.keyPtt(); }, kPttOff},
    };
    for (const bool binary : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (binary ? ", byte by byte" : ", whole"));
            radio->BinaryCat = binary;
            link.clearRecords();
            link.holdFlow(true, true);
            c.held(*radio);
            ASSERT_TRUE(waitForLink([this] { return link.heldTries() == 1; }));
            radio->releasePtt();
            // The release waits for room itself now, the held write given way.
            ASSERT_TRUE(waitForLink([this] { return link.heldTries() == 2; }));
            link.holdFlow(false);
            settle();
            QByteArray stream;
            for (const QByteArray &w : writes())
                stream += w;
            EXPECT_EQ(stream.toHex(' '), c.stream.toHex(' '));
            EXPECT_FALSE(link.sim().ptt());
            EXPECT_FALSE(radio->releaseOwed());
            EXPECT_FALSE(radio->transmitting());
        }
}

TEST_F(LinkThread, AFrameTheLineTookPartOfIsOwedWholeBeforeAnyOtherByteWhateverIsAskedAndNoBoundGivesItUp)
{
    // Keyed by CAT, the line takes 1-4 bytes of a frame and then holds beyond the bound of a write
    // (the double's held line answers at once as one that waited its bound out). What is asked
    // meanwhile (the release, CAT OFF, another frame, nothing) waits: once the line takes bytes
    // again the rest of the cut frame is the first thing on it, the release right behind it, and the
    // radio frames every frame the program meant. Whole frames and byte by byte.
    const QByteArray tune = bytes({0x00, 0x70, 0x50, 0x00, 0x01});
    const QByteArray tuneB = bytes({0x01, 0x42, 0x00, 0x00, 0x01});
    struct Case {
        const char *name;
        std::function<void(Radio &)> next;     // asked while the rest is held
        std::function<void(Radio &)> after;    // asked once the line takes bytes again
        QList<QByteArray> frames;              // what the radio frames, from the cut frame on
        bool released;                         // a release was asked: the window shows it owed
    };
    const Case cases[] = {
        {"TX OFF", [](Radio &r) { r.releasePtt(); }, [](Radio &) {}, {tune, kPttOff}, true},
        {"CAT OFF", [](Radio &r) { r.disconnectCat(Radio::CatEnd::KeepPortOpen); }, [](Radio &) {},
         {tune, kPttOff, kCatOff}, true},
        // Both asked while the link is busy: the release goes first (after the rest), the frame
        // behind it.
        {"another frame, then TX OFF",
         [this](Radio &r) {
             holdLink();
             r.tune(cat::Vfo::Main, 14'200'000);
             r.releasePtt();
             letGo();
         },
         [](Radio &) {}, {tune, kPttOff, tuneB}, true},
        {"nothing", [](Radio &) {}, [&tuneB](Radio &r) { r.tune(cat::Vfo::Main, 14'200'000); }, {tune, tuneB},
         false},
    };
    for (const bool binary : {false, true})
        for (int took = 1; took <= 4; ++took)
            for (const Case &c : cases) {
                SCOPED_TRACE(std::string(c.name) + (binary ? ", byte by byte" : ", whole") + ", the line took " +
                             std::to_string(took));
                if (!radio->catOn()) {
                    ASSERT_TRUE(radio->connectCat());
                    RadioStateDoor(*radio).pollByHand();
                }
                radio->BinaryCat = binary;
                ASSERT_TRUE(radio->keyPtt());
                settle();
                ASSERT_TRUE(link.sim().ptt());
                link.clearRecords();
                link.sim().clearLog();
                link.holdFlowAfter(took);
                radio->tune(cat::Vfo::Main, 7'050'000);
                settle();
                // The cut frame's writer gave up waiting: its rest is owed all the same.
                EXPECT_TRUE(CommPort::frameLeftUnfinished());
                c.next(*radio);
                if (c.released) {
                    ASSERT_TRUE(waitForLink([this] { return radio->releaseOwed(); }));
                    ASSERT_TRUE(waitForLink([this] { return link.heldTries() > 3; }));
                    EXPECT_TRUE(radio->transmitting());
                } else {
                    settle();
                }
                link.holdFlow(false);
                if (c.released) {
                    ASSERT_TRUE(waitForLink([this] { return !radio->releaseOwed(); }));
                }
                settle();
                c.after(*radio);
                settle();
                EXPECT_FALSE(CommPort::frameLeftUnfinished());
                QByteArray stream;
                for (const QByteArray &w : writes())
                    stream += w;
                QByteArray meant;
                for (const QByteArray &f : c.frames)
                    meant += f;
                EXPECT_EQ(stream.toHex(' '), meant.toHex(' '));
                EXPECT_EQ(link.sim().frames(), c.frames);
                EXPECT_EQ(link.sim().ptt(), !c.released);
                if (!c.released) {
                    radio->releasePtt();
                    settle();
                    ASSERT_FALSE(link.sim().ptt());
                }
            }
}

TEST_F(LinkThread, ThePortClosedAndOpenedAgainOverAHeldLineComesBackOrCatStaysOffAndSaysWhy)
{
    // The port dialog's speed change with CAT on, keyed by CAT, while the line holds its flow: CAT
    // OFF closes the port behind the release the line holds, the new speed is set, and CAT ON opens
    // the port again. Where the line takes bytes again while CAT ON waits, the link comes back at
    // the new speed and polls; where it does not, CAT ON fails, says why, and the port's close and
    // opening still come in order once the line is back.
    for (const bool lineBack : {true, false}) {
        SCOPED_TRACE(lineBack ? "the line back" : "the line held on");
        if (!radio->catOn()) {
            ASSERT_TRUE(radio->connectCat());
            RadioStateDoor(*radio).pollByHand();
        }
        ASSERT_TRUE(radio->keyPtt());
        settle();
        ASSERT_TRUE(link.sim().ptt());
        link.clearRecords();
        link.holdFlow(true);
        const QString speed = lineBack ? QStringLiteral("38400,n,8,1") : QStringLiteral("19200,n,8,1");
        radio->disconnectCat(Radio::CatEnd::ClosePort);
        ASSERT_TRUE(radio->releaseOwed());
        // The settings are set on the link, behind the close; the window does not wait for them.
        radio->port()->setSettings(speed);
        std::atomic<bool> letGoNow{false};
        std::thread line([&] {
            if (!lineBack)
                return;
            // The opening waits behind the held release: the line comes back while it does.
            waitForLink([&] { return letGoNow.load() || link.heldTries() > 20; });
            link.holdFlow(false);
        });
        const bool on = radio->connectCat();
        letGoNow = true;
        line.join();
        EXPECT_EQ(on, lineBack);
        EXPECT_EQ(radio->catOn(), lineBack);
        if (!lineBack) {
            EXPECT_TRUE(radio->openError().contains(QLatin1String("could not be closed and opened again")))
                << radio->openError().toStdString();
            link.holdFlow(false);
        }
        settle();
        ASSERT_FALSE(radio->releaseOwed());
        EXPECT_FALSE(link.sim().ptt());
        const QList<QByteArray> sent = writes();
        ASSERT_GE(sent.size(), 2);
        EXPECT_EQ(sent[0], kPttOff);
        EXPECT_EQ(sent[1], kCatOff);
        EXPECT_TRUE(radio->port()->portOpen());
        const auto opened = link.events(ft847::PortEvent::Opened);
        ASSERT_FALSE(opened.isEmpty());
        EXPECT_EQ(opened.last().settings.toString(), speed);
        if (lineBack) {
            // CAT ON and the start frames, and the poll reads the radio again.
            EXPECT_EQ(sent.value(2), bytes({0, 0, 0, 0, 0}));
            // (The first ticks may wait out an answer the radio owed from before the hold.)
            link.clearRecords();
            EXPECT_TRUE(waitForLink([this] {
                radio->poll();
                return radio->link()->drain(kEventWaitMs) && writes().contains(kReadMain);
            }));
        } else {
            EXPECT_EQ(sent.size(), 2) << "a frame after CAT OFF without CAT ON";
        }
    }
}

TEST_F(LinkThread, AReleaseShowsPendingFromItsFirstWaitOnTheLine)
{
    // The line holds its flow as the release goes and takes it again within a write's bound: the
    // window shows the release pending (and the transmitter on air) from the moment it waits, not
    // only once a write's bound has passed; then sent.
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "byte by byte" : "whole");
        radio->BinaryCat = binary;
        ASSERT_TRUE(radio->keyPtt());
        settle();
        QList<std::pair<bool, bool>> said;
        const auto connection = QObject::connect(radio.get(), &Radio::releaseOwedChanged,
                                                 [&said](bool owed, bool paid) { said.append({owed, paid}); });
        link.clearRecords();
        // Writes wait for room until the flow is let go: no bound passes meanwhile.
        link.holdFlow(true, true);
        radio->releasePtt();
        ASSERT_TRUE(waitForLink([this] {
            radio->link()->applyResults();
            return radio->releaseOwed();
        }));
        EXPECT_TRUE(radio->transmitting());
        EXPECT_EQ(link.heldTries(), 1);
        link.holdFlow(false);
        settle();
        EXPECT_FALSE(radio->releaseOwed());
        EXPECT_FALSE(radio->transmitting());
        EXPECT_FALSE(link.sim().ptt());
        EXPECT_EQ(said, (QList<std::pair<bool, bool>>{{true, false}, {false, true}}));
        QObject::disconnect(connection);
    }
}

TEST_F(LinkThread, CatOffCountsAsSentOnlyWhenTheLineTookIt)
{
    // What the window and the end are told of CAT OFF is what the line took: a line that holds its
    // flow past the write's bound leaves the radio under CAT, and says so.
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held" : "taken");
        if (!radio->catOn()) {
            ASSERT_TRUE(radio->connectCat());
            RadioStateDoor(*radio).pollByHand();
            settle();
        }
        ASSERT_TRUE(Radio::catLeftOn());
        QList<bool> said;
        const auto connection =
            QObject::connect(radio.get(), &Radio::catOffWent, [&said](bool taken) { said.append(taken); });
        link.clearRecords();
        link.holdFlow(held);
        radio->disconnectCat(Radio::CatEnd::KeepPortOpen);
        settle();
        link.holdFlow(false);
        EXPECT_EQ(said, QList<bool>{!held});
        EXPECT_EQ(Radio::catLeftOn(), held);
        EXPECT_EQ(writes().contains(kCatOff), !held);
        QObject::disconnect(connection);
    }
}

TEST_F(LinkThread, TheWindowThreadRunsWhileATickWaitsForALateRadio)
{
    link.sim().setFault(ft847::Simulator::Fault::Late, 300);
    radio->PacingLimit = QStringLiteral("3000");  // the tick waits for the late reply
    int polled = 0;
    QList<qint64> seen;
    QObject::connect(radio.get(), &Radio::polled, [&] { ++polled; });
    QObject::connect(radio.get(), &Radio::frequencyChanged, [&](cat::Vfo, qint64 hz) { seen.append(hz); });
    link.sim().setFrequency(21'300'000);
    radio->poll();
    // The call came back while the link waits for the reply: nothing of the tick is in yet.
    EXPECT_TRUE(radio->pollTickActive());
    EXPECT_EQ(polled, 0);
    EXPECT_TRUE(seen.isEmpty());
    // ... and the window thread handles its events meanwhile.
    bool handled = false;
    QTimer::singleShot(0, [&] { handled = true; });
    ASSERT_TRUE(pumpEventsUntil([&] { return handled; }, kEventWaitMs));
    EXPECT_TRUE(radio->pollTickActive());
    EXPECT_EQ(polled, 0);
    // The tick's results come by signal once the reply is in.
    ASSERT_TRUE(pumpEventsUntil([&] { return polled == 1; }, kEventWaitMs));
    EXPECT_EQ(seen, (QList<qint64>{21'300'000}));
    EXPECT_EQ(radio->frequency(cat::Vfo::Main), 21'300'000);
    EXPECT_FALSE(radio->pollTickActive());
}

// The signals of one tick, as names in their order.
QStringList tickSignals(Radio &radio, const std::function<void()> &tick)
{
    QStringList out;
    QList<QMetaObject::Connection> c;
    c << QObject::connect(&radio, &Radio::frequencyChanged, [&] { out << "frequency"; });
    c << QObject::connect(&radio, &Radio::modeChanged, [&] { out << "mode"; });
    c << QObject::connect(&radio, &Radio::vfoPolled, [&] { out << "vfoPolled"; });
    c << QObject::connect(&radio, &Radio::transmittingChanged, [&] { out << "transmitting"; });
    c << QObject::connect(&radio, &Radio::busyChanged, [&] { out << "busy"; });
    c << QObject::connect(&radio, &Radio::sReadingChanged, [&] { out << "s"; });
    c << QObject::connect(&radio, &Radio::discriminatorCentredChanged, [&] { out << "disc"; });
    c << QObject::connect(&radio, &Radio::polled, [&] { out << "polled"; });
    tick();
    for (const auto &x : c)
        QObject::disconnect(x);
    return out;
}

TEST_F(LinkThread, ATicksSignalsComeInTheOrderOfAnInlineTick)
{
    link.sim().setFrequency(28'400'000);
    link.sim().setMode(0x01);  // USB
    const QStringList threaded = tickSignals(*radio, [this] {
        radio->poll();
        ASSERT_TRUE(pumpEventsUntil([this] { return !radio->pollTickActive(); }, kEventWaitMs));
    });

    // The same radio state polled by an inline link.
    radio.reset();
    ft847::SimLink inlineLink;
    CommPort::setBackendFactory(inlineLink.factory());
    inlineLink.sim().setFrequency(28'400'000);
    inlineLink.sim().setMode(0x01);
    radio = std::make_unique<Radio>();
    ASSERT_FALSE(radio->linkThreaded());
    radio->PacingLimit = QStringLiteral("50");
    radio->port()->setSettings(QStringLiteral("57600,n,8,1"));
    ASSERT_TRUE(radio->connectCat());
    RadioStateDoor(*radio).pollByHand();
    const QStringList inlined = tickSignals(*radio, [this] { radio->poll(); });
    EXPECT_FALSE(threaded.isEmpty());
    EXPECT_EQ(threaded, inlined);
    EXPECT_TRUE(threaded.contains("polled"));
}

TEST_F(LinkThread, AReleaseGoesOutInTheMiddleOfAnExchangeWithASilentRadio)
{
    radio->PacingLimit = QStringLiteral("30000");  // a wait of half a minute
    link.sim().setFault(ft847::Simulator::Fault::Silent);
    ASSERT_TRUE(radio->keyPtt());
    settle();
    ASSERT_TRUE(link.sim().ptt());
    link.clearRecords();
    radio->poll();
    ASSERT_TRUE(waitForLink([this] { return writes().contains(kReadMain); }));
    radio->releasePtt();
    // The exchange still waits for its reply; the release is out.
    ASSERT_TRUE(waitForLink([this] { return writes().contains(kPttOff); }));
    EXPECT_TRUE(radio->pollTickActive());
    EXPECT_EQ(writes(), (QList<QByteArray>{kReadMain, kPttOff}));
    radio->disconnectCat(Radio::CatEnd::ClosePort);
}

TEST_F(LinkThread, CatOffGoesOutLastWithinItsBoundWhileASilentRadioHoldsAnExchange)
{
    radio->PacingLimit = QStringLiteral("30000");
    link.sim().setFault(ft847::Simulator::Fault::Silent);
    radio->poll();
    ASSERT_TRUE(waitForLink([this] { return writes().contains(kReadMain); }));
    ASSERT_TRUE(radio->tune(cat::Vfo::Main, 7'050'000));
    ASSERT_TRUE(radio->setMode(cat::Vfo::Main, cat::Mode::Lsb));
    radio->disconnectCat(Radio::CatEnd::ClosePort);
    // Back from CAT OFF: every frame queued went out, CAT OFF last, the port closed, with a wait
    // of half a minute cut short.
    EXPECT_EQ(writes(), (QList<QByteArray>{kReadMain, kPttOff, bytes({0x00, 0x70, 0x50, 0x00, 0x01}),
                                           bytes({0x00, 0, 0, 0, 0x07}), kCatOff}));
    EXPECT_FALSE(radio->port()->portOpen());
    EXPECT_FALSE(radio->exchangeActive());
    EXPECT_FALSE(radio->catOn());
    EXPECT_EQ(link.openBackends(), 0);
}

TEST_F(LinkThread, NothingReachesTheRadioAfterCatOffUntilCatOn)
{
    // With the port kept open, and with it closed and opened again before CAT ON (as a restart's
    // settings open it seconds before its CAT ON).
    for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "port opened again" : "port kept open");
        link.clearRecords();
        // A tick held up on the link: it runs whole once let go, and its results (its mode echo
        // among them) are taken in only while CAT OFF drains.
        holdLink();
        radio->poll();
        std::thread letGoSoon([this] {
            QThread::msleep(50);
            letGo();
        });
        radio->disconnectCat(reopened ? Radio::CatEnd::ClosePort : Radio::CatEnd::KeepPortOpen);
        letGoSoon.join();
        settle();
        if (reopened) {
            ASSERT_TRUE(radio->openCatPort());
        }
        // Asked afterwards: refused where asked, nothing of it becomes the radio's state, and the
        // link asks the radio nothing.
        const qint64 before = radio->frequency(cat::Vfo::Main);
        EXPECT_FALSE(radio->tune(cat::Vfo::Main, 7'050'000));
        EXPECT_EQ(radio->frequency(cat::Vfo::Main), before);
        EXPECT_FALSE(radio->keyPtt());
        EXPECT_EQ(radio->readTxStatus(), -1);
        radio->guardedStep(radio.get(), {*Radio::tuneFrame(cat::Vfo::Main, 3'550'000)}, [](bool) {});
        radio->readMetersThen(radio.get(), [] {});
        radio->releasePtt();
        settle();
        EXPECT_EQ(radio->frequency(cat::Vfo::Main), before);
        const QList<QByteArray> w = writes();
        ASSERT_TRUE(w.contains(kReadMain));
        EXPECT_EQ(w.indexOf(kCatOff), w.size() - 1) << QByteArray(w.join('|').toHex(' ')).constData();

        // CAT ON opens the way again.
        ASSERT_TRUE(radio->connectCat());
        RadioStateDoor(*radio).pollByHand();
        ASSERT_TRUE(radio->tune(cat::Vfo::Main, 7'050'000));
        settle();
        EXPECT_EQ(writes().last(), bytes({0x00, 0x70, 0x50, 0x00, 0x01}));
        EXPECT_EQ(radio->frequency(cat::Vfo::Main), 7'050'000);
        ASSERT_TRUE(radio->tune(cat::Vfo::Main, 14'200'000));
        settle();
    }
    radio->disconnectCat(Radio::CatEnd::ClosePort);
}

TEST_F(LinkThread, AFailedWriteClosesThePortAndSaysSoOnTheWindowThread)
{
    QThread *failedOn = nullptr;
    // A direct connection: the handler runs on the thread that emits.
    QObject::connect(radio->port(), &CommPort::portFailed, radio.get(), [&] { failedOn = QThread::currentThread(); });
    link.failOnWrite(1);
    EXPECT_TRUE(radio->tune(cat::Vfo::Main, 7'050'000));  // queued: the failure comes later
    ASSERT_TRUE(pumpEventsUntil([&] { return failedOn != nullptr; }, kEventWaitMs));
    EXPECT_EQ(failedOn, QCoreApplication::instance()->thread());
    EXPECT_FALSE(radio->port()->portOpen());
    EXPECT_FALSE(radio->tune(cat::Vfo::Main, 7'060'000));
}

TEST_F(LinkThread, WhatTheLinkDeliversNeverReachesTheWindowsOnceTheRadioIsBeingDestroyed)
{
    // The radio goes as its window's child, while the window is being destroyed: a poll's answer
    // that the link delivered and the window thread has not taken in yet, or one that comes while
    // the radio closes the link, would be shown on a window that is half gone.
    auto applied = std::make_shared<std::atomic<int>>(0);
    CatLink *catLink = radio->link();
    catLink->post([catLink, applied] { catLink->deliver([applied] { ++*applied; }); });
    holdLink();
    catLink->post([catLink, applied] { catLink->deliver([applied] { ++*applied; }); });
    std::atomic<bool> ending{false};
    std::thread letGoLater([this, &ending] {
        // The held job ends once the radio's end has begun, while it waits for the link.
        while (!ending.load())
            QThread::msleep(1);
        letGo();
    });
    ending = true;
    radio.reset();
    letGoLater.join();
    EXPECT_EQ(applied->load(), 0);
}

TEST_F(LinkThread, AnActivitysReadWaitsForItsOwnAnswerBehindTheTick)
{
    link.sim().setFault(ft847::Simulator::Fault::Late, 50);
    link.sim().setPtt(true);  // keyed at its microphone
    radio->poll();
    // The read queues behind the tick and answers from the radio.
    EXPECT_TRUE(radio->transmitsNow());
    EXPECT_EQ(radio->txKnown(), Radio::TxKnown::Transmits);
    EXPECT_TRUE(radio->transmitting());
    settle();
    EXPECT_FALSE(radio->pollTickActive());
}

TEST_F(LinkThread, AGuardedStepSendsItsFramesOnlyToAFreeRadioWithNothingBetweenReadAndFrames)
{
    const QByteArray readTx = cat::toBytes(cat::ReadTxStatus);
    const QByteArray tune = bytes({0x00, 0x70, 0x50, 0x00, 0x01});
    const QByteArray mode = bytes({0x01, 0, 0, 0, 0x07});
    struct Case {
        const char *name;
        bool keyedAtMicrophone;
        bool sent;
    };
    for (const Case c : {Case{"free", false, true}, Case{"keyed at its microphone", true, false}}) {
        SCOPED_TRACE(c.name);
        link.sim().setPtt(c.keyedAtMicrophone);
        link.clearRecords();
        std::optional<bool> answer;
        radio->guardedStep(radio.get(), {*Radio::tuneFrame(cat::Vfo::Main, 7'050'000)},
                           [&answer](bool sent) { answer = sent; });
        // A click right after: its frame goes behind the whole step.
        ASSERT_TRUE(radio->setMode(cat::Vfo::Main, cat::Mode::Usb));
        EXPECT_FALSE(answer.has_value());  // the answer comes later, by the event loop
        ASSERT_TRUE(pumpEventsUntil([&answer] { return answer.has_value(); }, kEventWaitMs));
        settle();
        EXPECT_EQ(*answer, c.sent);
        EXPECT_EQ(radio->transmitting(), c.keyedAtMicrophone);
        EXPECT_EQ(writes(), c.sent ? (QList<QByteArray>{readTx, tune, mode}) : (QList<QByteArray>{readTx, mode}));
        EXPECT_EQ(link.sim().frequency() == 7'050'000, c.sent);
        link.sim().setFrequency(14'200'000);
    }
}

// A step that comes while a tick's late answer is still owed (a loaded radio or machine) is not
// dropped: its read waits for the line to settle and is asked then, and the frames go to a free
// radio. A radio that does not answer the step's own read is not asked again, and gets nothing.
TEST_F(LinkThread, AGuardedStepBehindALateAnswerAsksOnceTheLineHasSettled)
{
    const QByteArray readTx = cat::toBytes(cat::ReadTxStatus);
    const QByteArray tune = bytes({0x00, 0x70, 0x50, 0x00, 0x01});
    struct Case {
        const char *name;
        ft847::Simulator::Fault stepFault;
        bool sent;
        QList<QByteArray> writes;
    };
    for (const Case &c : {Case{"answers", ft847::Simulator::Fault::Normal, true, {readTx, tune}},
                          Case{"silent", ft847::Simulator::Fault::Silent, false, {readTx}}}) {
        SCOPED_TRACE(c.name);
        // A read answered far past its wait: its answer is owed when the step comes.
        link.sim().setFault(ft847::Simulator::Fault::Late, 600);
        link.clearRecords();
        radio->transmitsNow();
        settle();
        ASSERT_EQ(writes(), QList<QByteArray>{readTx});
        link.sim().setFault(c.stepFault);
        link.clearRecords();
        std::optional<bool> answer;
        radio->guardedStep(radio.get(), {*Radio::tuneFrame(cat::Vfo::Main, 7'050'000)},
                           [&answer](bool sent) { answer = sent; });
        ASSERT_TRUE(pumpEventsUntil([&answer] { return answer.has_value(); }, kEventWaitMs));
        settle();
        EXPECT_EQ(*answer, c.sent);
        EXPECT_EQ(writes(), c.writes);
        EXPECT_EQ(link.sim().frequency() == 7'050'000, c.sent);
        link.sim().setFault(ft847::Simulator::Fault::Normal);
        link.sim().setFrequency(14'200'000);
        // What the silent radio owes runs out before the next case.
        radio->guardedStep(radio.get(), std::vector<CatFrame>{}, [](bool) {});
        settle();
    }
}

TEST_F(LinkThread, AStoppedRunsUnitsSendNothingMoreAlsoWhenTheirReadIsAnsweredAfterTheStop)
{
    // A run's step (a scanner's next channel): its status read is on the line when the run is
    // stopped (a way out, the user's stop), and the answer comes after the stop. None of the step's
    // frames follows; nor does anything of the units queued behind it, reads included; each hears
    // that it sent nothing. A unit asked after the stop goes as ever.
    const QByteArray readTx = cat::toBytes(cat::ReadTxStatus);
    const QByteArray tune = bytes({0x00, 0x70, 0x50, 0x00, 0x01});
    QObject run;
    std::atomic<bool> readOut{false}, stopped{false};
    // The link waits at the read's write until the test has stopped the run: the answer comes after.
    radio->port()->setTap([&](bool out, const QByteArray &b) {
        if (!out || b != readTx || readOut.exchange(true))
            return;
        while (!stopped.load())
            QThread::msleep(1);
    });
    std::optional<bool> step, queued;
    std::optional<int> rx;
    bool metersRead = false;
    radio->guardedStep(&run, {*Radio::tuneFrame(cat::Vfo::Main, 7'050'000)}, [&step](bool sent) { step = sent; });
    radio->guardedStep(&run, {*Radio::tuneFrame(cat::Vfo::Main, 7'050'000)}, [&queued](bool sent) { queued = sent; });
    radio->readRxStatusThen(&run, [&rx](int status) { rx = status; });
    radio->readMetersThen(&run, [&metersRead] { metersRead = true; });
    ASSERT_TRUE(waitForLink([&readOut] { return readOut.load(); }));
    radio->stopUnits(&run);
    stopped = true;
    ASSERT_TRUE(pumpEventsUntil([&] { return step && queued && rx && metersRead; }, kEventWaitMs));
    settle();
    EXPECT_FALSE(*step);
    EXPECT_FALSE(*queued);
    EXPECT_EQ(*rx, -1);
    EXPECT_EQ(writes(), QList<QByteArray>{readTx});
    EXPECT_EQ(link.sim().frequency(), 14'200'000);

    radio->port()->setTap({});
    link.clearRecords();
    step.reset();
    radio->guardedStep(&run, {*Radio::tuneFrame(cat::Vfo::Main, 7'050'000)}, [&step](bool sent) { step = sent; });
    ASSERT_TRUE(pumpEventsUntil([&step] { return step.has_value(); }, kEventWaitMs));
    settle();
    EXPECT_TRUE(*step);
    EXPECT_EQ(writes(), (QList<QByteArray>{readTx, tune}));
}

// A way out asks the release twice while a sweep's way home is on the link: the step's status
// request gives way to the first ask, and the link pays it and writes the request again; the second
// ask comes while that write waits (the link paused on the line right after the payment). The
// request gives way again, and however many asks come so, it goes out behind their release, is
// answered, and the free radio is tuned home. Whole frames and byte by byte.
TEST_F(LinkThread, AFrameThatGivesWayIsWrittenAfterEveryReleaseAskedMeanwhile)
{
    const QByteArray readTx = cat::toBytes(cat::ReadTxStatus);
    const QByteArray tune = bytes({0x00, 0x70, 0x50, 0x00, 0x01});
    for (const bool binary : {false, true})
        for (const int asks : {2, 3}) {
            SCOPED_TRACE(std::to_string(asks) + " asks" + (binary ? ", byte by byte" : ", whole"));
            radio->BinaryCat = binary;
            link.clearRecords();
            link.holdFlow(true, true);
            std::optional<bool> answer;
            radio->guardedStep(radio.get(), {*Radio::tuneFrame(cat::Vfo::Main, 7'050'000)},
                               [&answer](bool sent) { answer = sent; });
            // The status request waits on the line.
            ASSERT_TRUE(waitForLink([this] { return link.heldTries() == 1; }));
            for (int ask = 1; ask <= asks; ++ask) {
                radio->releasePtt();
                // The request gave way; the release waits on the line itself.
                ASSERT_TRUE(waitForLink([this] { return link.heldTries() == 2; })) << "ask " << ask;
                if (ask == asks)
                    break;
                // The line takes the release and holds again: the request written once more waits.
                link.holdFlowAfter(int(kPttOff.size()), true);
                link.holdFlow(false);
                ASSERT_TRUE(waitForLink([this] { return link.heldTries() == 1; })) << "ask " << ask;
            }
            link.holdFlow(false);
            ASSERT_TRUE(pumpEventsUntil([&answer] { return answer.has_value(); }, kEventWaitMs));
            settle();
            QByteArray stream;
            for (const QByteArray &w : writes())
                stream += w;
            EXPECT_EQ(QString::fromLatin1(stream.toHex(' ')),
                      QString::fromLatin1((kPttOff.repeated(asks) + readTx + tune).toHex(' ')));
            EXPECT_TRUE(*answer);
            EXPECT_EQ(link.sim().frequency(), 7'050'000);
            EXPECT_FALSE(radio->releaseOwed());
            link.sim().setFrequency(14'200'000);
        }
}

TEST_F(LinkThread, FramesCollectedFromHandlersGoOutAsOneGuardedStepByTheirOwnPaths)
{
    // What window handlers write while a collection is open goes out as one guarded step: the read,
    // then every frame by the path it was written with, or nothing to a radio keyed at its
    // microphone; nothing of it is noted before it went out.
    radio->BinaryCat = true;  // the byte path, but for a frame written whole
    const auto byBytes = [](const QByteArray &f) {
        QList<QByteArray> out;
        for (char b : f)
            out.push_back(QByteArray(1, b));
        return out;
    };
    const QByteArray readTx = cat::toBytes(cat::ReadTxStatus);
    const QByteArray tune = bytes({0x00, 0x70, 0x50, 0x00, 0x01});
    const QByteArray toneOff = cat::toBytes(Radio::toneModeFrame(cat::Vfo::Main, cat::ToneMode::Off));
    const QByteArray mode = bytes({0x01, 0, 0, 0, 0x07});
    for (const bool keyedAtMicrophone : {false, true}) {
        SCOPED_TRACE(keyedAtMicrophone ? "keyed at its microphone" : "free");
        link.sim().setPtt(keyedAtMicrophone);
        link.clearRecords();
        const qint64 before = radio->frequency(cat::Vfo::Main);
        FrameCollection collection = radio->collectFrames();
        ASSERT_TRUE(radio->tune(cat::Vfo::Main, 7'050'000));
        ASSERT_TRUE(radio->setToneMode(cat::Vfo::Main, cat::ToneMode::Off, Radio::WritePath::Whole));
        EXPECT_EQ(radio->frequency(cat::Vfo::Main), before);
        std::optional<bool> answer;
        radio->guardedStep(radio.get(), collection.take(), [&answer](bool sent) { answer = sent; });
        // A click right after: its frame goes behind the whole step, not into it.
        ASSERT_TRUE(radio->setMode(cat::Vfo::Main, cat::Mode::Usb));
        ASSERT_TRUE(pumpEventsUntil([&answer] { return answer.has_value(); }, kEventWaitMs));
        settle();
        EXPECT_EQ(*answer, !keyedAtMicrophone);
        QList<QByteArray> expected = byBytes(readTx);
        if (!keyedAtMicrophone)
            expected << byBytes(tune) << toneOff;
        expected << byBytes(mode);
        EXPECT_EQ(writes(), expected);
        EXPECT_EQ(radio->frequency(cat::Vfo::Main), keyedAtMicrophone ? before : 7'050'000);
        EXPECT_EQ(link.sim().frequency() == 7'050'000, !keyedAtMicrophone);
        link.sim().setFrequency(14'200'000);
    }
}

}  // namespace
}  // namespace pelorin::test

namespace pelorin::test {
namespace {

// The poll as the program runs it on a threaded link: the link starts the ticks itself, and the
// window thread hears of a tick only when it read something new, the window asked something of
// the link since, or kQuietTickMs passed.
TEST_F(LinkThread, ThePollOnTheLinkWakesTheWindowOnlyForWhatChanged)
{
    int polled = 0;
    QList<qint64> seen;
    QObject receiver;  // goes first: the link still ticks until the radio ends
    QObject::connect(radio.get(), &Radio::polled, &receiver, [&] { ++polled; });
    QObject::connect(radio.get(), &Radio::frequencyChanged, &receiver, [&](cat::Vfo, qint64 hz) { seen.append(hz); });
    QElapsedTimer clock;
    clock.start();
    RadioStateDoor(*radio).pollOnItsOwn();
    ASSERT_TRUE(radio->pollOnLink());
    ASSERT_TRUE(radio->pollRunning());
    const quint64 ticks0 = radio->pollTicks();
    ASSERT_TRUE(pumpEventsUntil([&] { return radio->pollTicks() >= ticks0 + 20; }, kEventWaitMs));
    // The radio read the same every tick: the first was shown, then one a quiet second at most.
    EXPECT_GE(polled, 1);
    EXPECT_LE(polled, 2 + int(clock.elapsed() / Radio::kQuietTickMs));

    // A new frequency at the radio is shown by the next tick. (The link polls the simulator on its
    // own now: what the test changes there it changes on the link thread.)
    onLink([this] { link.sim().setFrequency(14'250'000); });
    ASSERT_TRUE(pumpEventsUntil([&] { return radio->frequency(cat::Vfo::Main) == 14'250'000; }, kEventWaitMs));
    EXPECT_TRUE(seen.contains(14'250'000));

    // So is the tick after anything the window asked of the link, though the radio reads the same:
    // what the window set meanwhile is put right by what the radio says.
    const int before = polled;
    radio->readStatusThen(radio.get(), [](int, int) { });
    ASSERT_TRUE(pumpEventsUntil([&] { return polled > before; }, kEventWaitMs));
    EXPECT_TRUE(radio->pollOnLink());
}

TEST_F(LinkThread, AWatchALateRadioOrAHoldTakesThePollOffTheLink)
{
    int polled = 0;
    QObject receiver;  // goes first: the link still ticks until the radio ends
    QObject::connect(radio.get(), &Radio::polled, &receiver, [&] { ++polled; });
    RadioStateDoor(*radio).pollOnItsOwn();
    ASSERT_TRUE(radio->pollOnLink());
    {
        // An activity that steps on every tick gets each from the window thread's timer.
        polled = 0;
        TickWatch watch = radio->watchEveryTick();
        EXPECT_FALSE(radio->pollOnLink());
        EXPECT_TRUE(radio->pollRunning());
        ASSERT_TRUE(pumpEventsUntil([&] { return polled >= 5; }, kEventWaitMs));
    }
    EXPECT_TRUE(radio->pollOnLink());
    {
        PollHold hold = radio->holdPoll();
        EXPECT_FALSE(radio->pollOnLink());
        EXPECT_FALSE(radio->pollRunning());
    }
    EXPECT_TRUE(radio->pollOnLink());

    // Late answers slow the poll down on the window thread's timer; answers in time bring it back.
    onLink([this] { link.sim().setFault(ft847::Simulator::Fault::Late, 300); });
    ASSERT_TRUE(pumpEventsUntil([&] { return !radio->pollOnLink(); }, kEventWaitMs));
    EXPECT_TRUE(radio->pollRunning());
    onLink([this] { link.sim().setFault(ft847::Simulator::Fault::Normal, 0); });
    ASSERT_TRUE(pumpEventsUntil([&] { return radio->pollOnLink(); }, kEventWaitMs));

    // CAT OFF ends the link's poll; its frame is the last.
    radio->disconnectCat(Radio::CatEnd::ClosePort);
    EXPECT_FALSE(radio->pollOnLink());
    EXPECT_FALSE(radio->pollRunning());
    ASSERT_FALSE(writes().isEmpty());
    EXPECT_EQ(writes().last(), kCatOff);
}

}  // namespace
}  // namespace pelorin::test
