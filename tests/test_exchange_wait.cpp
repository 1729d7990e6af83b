// An exchange with the radio (a request and the wait for its reply) runs no handler inside it: a click,
// a timer or a way out that comes while the poll waits for a late reply runs once the exchange is over.
// So a dialog opened meanwhile never freezes the link, and every way out finds the release and CAT
// OFF at the radio before the port closes. The simulator answers late, on the virtual clock.
#include "tests/Fixture.h"

#include "clone/CloneTransfer.h"
#include "clone/CloneWindows.h"
#include "mainwindow/ButtonBar.h"
#include "tones/DcsDialog.h"
#include "tones/DcsPart.h"
#include "transmit/TransmitPart.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPointer>

namespace pelorin::test {
namespace {

constexpr int kLateMs = 100;    // the radio's replies come this late, well within the wait
constexpr int kArrivesMs = 30;  // what comes during the wait comes this long after the request

const QByteArray kPttOn = bytes({0, 0, 0, 0, 0x08});
const QByteArray kPttOff = bytes({0, 0, 0, 0, 0x88});
const QByteArray kCatOff = bytes({0, 0, 0, 0, 0x80});
const QByteArray kReadMain = bytes({0, 0, 0, 0, 0x03});
const QByteArray kDcsOnMain = bytes({0x0A, 0, 0, 0, 0x0A});

// Runs `action` as an event arriving from outside (a click, a key, a close) is run: posted, and taken
// by the event loop when the thread next handles events.
void arrive(std::function<void()> action)
{
    QMetaObject::invokeMethod(qApp, std::move(action), Qt::QueuedConnection);
}

// ---- The radio alone ----------------------------------------------------------------------------------

class ExchangeWait : public RadioFixture {
protected:
    void SetUp() override
    {
        RadioFixture::SetUp();
        link.setVirtualTime(true);
        radio->PacingLimit = QStringLiteral("250");
        radio->PollMs = 0;
        link.sim().setFrequency(7'050'000);
        link.sim().setFault(ft847::Simulator::Fault::Late, kLateMs);
        link.clearRecords();
    }
    qint64 nowMs() const { return link.nowNs() / 1'000'000; }
    // The ms (virtual) at which the first write of `frame` went out; -1 when it never did.
    qint64 sentAt(const QByteArray &frame) const
    {
        for (const ft847::WriteRecord &w : link.writes())
            if (w.bytes == frame)
                return w.ns / 1'000'000;
        return -1;
    }
};

TEST_F(ExchangeWait, WhatComesDuringTheWaitRunsAfterTheExchange)
{
    // A timer's handler and an event from outside, each due while the poll's read waits.
    struct Case {
        const char *name;
        bool timer;
    };
    for (const Case c : {Case{"timer", true}, Case{"posted event", false}}) {
        SCOPED_TRACE(c.name);
        link.clearRecords();
        bool ran = false, inExchange = false, inTick = false;
        qint64 ranAt = -1;
        const auto handler = [&] {
            ran = true;
            inExchange = radio->exchangeActive();
            inTick = radio->pollTickActive();
            ranAt = nowMs();
            radio->tune(cat::Vfo::Main, 14'074'000);
        };
        clock.after(kArrivesMs, [&] {
            if (c.timer)
                runAfter(radio.get(), 0, handler);
            else
                arrive(handler);
        });
        const qint64 start = nowMs();
        radio->poll();
        // The tick ended whole, with its reply, and nothing ran inside it.
        EXPECT_FALSE(ran);
        EXPECT_EQ(radio->frequency(cat::Vfo::Main), 7'050'000);
        clock.advance(0);
        pumpEvents();
        ASSERT_TRUE(ran);
        EXPECT_FALSE(inExchange);
        EXPECT_FALSE(inTick);
        // Its frame went out as it ran, at once, behind the tick's exchanges.
        const qint64 tunedAt = sentAt(bytes({0x01, 0x40, 0x74, 0x00, 0x01}));
        EXPECT_EQ(tunedAt, ranAt);
        EXPECT_GE(tunedAt, start + kLateMs);
        EXPECT_EQ(link.sim().frequency(), 14'074'000);
        link.sim().setFrequency(7'050'000);
    }
}

TEST_F(ExchangeWait, CatOffAskedInsideAnExchangeWritesEveryQueuedFrameBeforeThePortCloses)
{
    // Only code run from inside the exchange (the port's tap) can ask while it waits: a key, a mode
    // and then the link closed. The key is dropped with its release; the mode and CAT OFF still go
    // out, and the port closes after them.
    for (const Radio::CatEnd end : {Radio::CatEnd::ClosePort, Radio::CatEnd::KeepPortOpen}) {
        SCOPED_TRACE(end == Radio::CatEnd::ClosePort ? "close the port" : "keep it open");
        radio.reset();
        radio = radioWithCatOn(link);
        radio->PacingLimit = QStringLiteral("250");
        link.sim().clearLog();
        bool asked = false;
        // The reply coming in: the exchange has it, and is not over yet.
        radio->port()->setTap([&](bool out, const QByteArray &) {
            if (out || asked)
                return;
            asked = true;
            ASSERT_TRUE(radio->exchangeActive());
            radio->keyPtt();
            radio->setMode(cat::Vfo::Main, cat::Mode::Usb);
            radio->disconnectCat(end);
        });
        radio->poll();
        ASSERT_TRUE(asked);
        // (With the port kept open, the rest of that tick may still ask the status: code inside an
        // exchange is the radio's own, not a handler's.)
        EXPECT_EQ(link.sim().frames().mid(0, 4),
                  (QList<QByteArray>{kReadMain, kPttOff, bytes({0x01, 0, 0, 0, 0x07}), kCatOff}));
        EXPECT_FALSE(link.sim().catOn());
        EXPECT_FALSE(link.sim().ptt());
        EXPECT_EQ(radio->port()->portOpen(), end == Radio::CatEnd::KeepPortOpen);
        EXPECT_EQ(link.rejectedWrites(), 0) << "a frame was written to a closed port";
    }
}

TEST_F(ExchangeWait, AWayOutDuringCatOnsPauseRunsAfterTheLinkIsMade)
{
    // CAT ON pauses a moment after the port opens, before its frames. CAT OFF that comes then
    // (a timer's handler here) runs once CAT ON is whole: the link ends up off, its poll stopped.
    radio->port()->setPortOpen(false);
    RadioStateDoor(*radio).setCatOn(false);
    link.sim().setFault(ft847::Simulator::Fault::Normal);
    link.sim().clearLog();
    bool ranInside = false;
    clock.after(5, [&] {
        runAfter(radio.get(), 0, [&] {
            ranInside = !radio->pollRunning();
            radio->disconnectCat(Radio::CatEnd::ClosePort);
        });
    });
    ASSERT_TRUE(radio->connectCat());
    EXPECT_TRUE(radio->catOn());
    clock.advance(0);
    EXPECT_FALSE(ranInside) << "CAT OFF ran before CAT ON had started the poll";
    EXPECT_EQ(link.sim().frames(), (QList<QByteArray>{bytes({0, 0, 0, 0, 0x00}), kPttOff, bytes({0, 0, 0, 0, 0x8E}),
                                                     kPttOff, kCatOff}));
    EXPECT_FALSE(radio->catOn());
    EXPECT_FALSE(radio->pollRunning());
    EXPECT_FALSE(radio->port()->portOpen());
}

// ---- The main window ----------------------------------------------------------------------------------

class ExchangeWaitRoot : public RootFixture {
protected:
    void TearDown() override
    {
        clone::CloneTransfer::instance().cancel();
        clone::unloadCloneEditor();
        tones::unloadDCS();
        RootFixture::TearDown();
    }
    // The main window with CAT on, the radio answering kLateMs late on the virtual clock, and the
    // waits as the program has them.
    Root &lateRoot(bool keyed)
    {
        store(QStringLiteral("try"), QStringLiteral("about"), QStringLiteral("off"));
        Root &r = rootWithCatOn();
        link.setVirtualTime(true);
        r.radio->PacingLimit = QStringLiteral("250");
        link.sim().setFrequency(7'050'000);
        if (keyed) {
            r.transmit->TXon_Click(0);
            EXPECT_TRUE(link.sim().ptt());
        }
        link.sim().setFault(ft847::Simulator::Fault::Late, kLateMs);
        link.sim().clearLog();
        link.clearRecords();
        return r;
    }
    qint64 nowMs() const { return link.nowNs() / 1'000'000; }
    // Moves the clock on and handles what came, as the event loop would after the tick.
    void afterTick()
    {
        for (int i = 0; i < 5; ++i) {
            clock.advance(0);
            pumpEvents();
        }
    }
};

// A way out of the program, as the user takes it.
struct WayOut {
    const char *name;
    void (*take)(Root &);
    bool closesPort;
    void (*programEnd)(Root &) = nullptr;  // what runs once the event loop has returned
};

void PrintTo(const WayOut &w, std::ostream *os) { *os << w.name; }

class WaysOut : public ExchangeWaitRoot, public ::testing::WithParamInterface<WayOut> { };

// The way out comes while the poll's read waits for its late reply: it runs once the exchange is
// over, and the release (when keyed) and CAT OFF reach the radio before the port closes.
TEST_P(WaysOut, TakenDuringAPollExchangeSendTheReleaseAndCatOffBeforeThePortCloses)
{
    const WayOut &way = GetParam();
    for (const bool keyed : {true, false}) {
        SCOPED_TRACE(keyed ? "keyed" : "receiving");
        root.reset();
        clone::CloneTransfer::instance().cancel();
        clone::unloadCloneEditor();
        Root &r = lateRoot(keyed);
        bool taken = false;
        clock.after(kArrivesMs, [&] {
            arrive([&] {
                taken = true;
                way.take(r);
            });
        });
        r.radio->poll();
        afterTick();
        ASSERT_TRUE(taken);
        if (way.programEnd)
            way.programEnd(r);

        // What went out before the port closed (everything, when it stays open).
        const QList<ft847::PortEvent> closed = link.events(ft847::PortEvent::Closed);
        ASSERT_EQ(closed.isEmpty(), !way.closesPort);
        QList<QByteArray> before;
        for (const ft847::WriteRecord &w : link.writes())
            if (closed.isEmpty() || w.ns <= closed.first().ns)
                before.push_back(w.bytes);
        const qsizetype off = before.indexOf(kCatOff);
        EXPECT_GE(off, 0) << "no CAT OFF before the port closed";
        if (keyed) {
            const qsizetype released = before.indexOf(kPttOff);
            EXPECT_GE(released, 0) << "no PTT release before the port closed";
            EXPECT_LT(released, off);
            EXPECT_FALSE(before.mid(released).contains(kPttOn));
        }
        // The poll's read came first and was answered: the way out came after its exchange.
        EXPECT_EQ(before.value(0), kReadMain);
        EXPECT_EQ(link.rejectedWrites(), 0) << "a frame was written to a closed port";
        EXPECT_FALSE(link.sim().ptt());
        if (!way.closesPort) {
            EXPECT_FALSE(link.sim().catOn());
        }
        link.sim().setFault(ft847::Simulator::Fault::Normal);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WaysOut,
    ::testing::Values(
        WayOut{"ExitProgram", [](Root &r) { r.ProgExit[1]->click(); }, true},
        WayOut{"CtrlQ",
               [](Root &r) {
                   for (QAction *a : r.findChildren<QAction *>())
                       if (a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Q)) {
                           a->trigger();
                           return;
                       }
                   ADD_FAILURE() << "no Ctrl+Q";
               },
               true},
        // The close box, then the end of the program as main() makes it once its event loop returns.
        WayOut{"CloseBox", [](Root &r) { r.close(); }, true, [](Root &r) { r.CloseSer_Click(); }},
        WayOut{"Clone", [](Root &r) { r.buttonBar->cmd1_Click(2); }, true},
        WayOut{"Restart", [](Root &r) { r.ProgExit[0]->click(); }, true},
        WayOut{"CatOff", [](Root &r) { r.OpenSer->click(); }, false}),
    [](const ::testing::TestParamInfo<WayOut> &info) { return std::string(info.param.name); });

TEST_F(ExchangeWaitRoot, ADialogOpenedByAClickDuringAPollExchangeLeavesThePollRunning)
{
    Root &r = lateRoot(false);
    // The DCS button pressed while the poll's read waits: its frame goes out, and its modal code
    // dialog opens, once the read is over.
    bool dialogShown = false;
    qint64 clickedAt = -1;
    quint64 ticksInDialog = 0;
    qint64 frequencyInDialog = -1;
    QList<QByteArray> atTheRadioWhenShown;
    clock.after(kArrivesMs, [&] {
        clickedAt = nowMs();
        arrive([&] {
            QTimer::singleShot(0, [&] {
                auto *d = qobject_cast<tones::DcsDialog *>(QApplication::activeModalWidget());
                if (!d) {
                    ADD_FAILURE() << "the code dialog is not up";
                    return;
                }
                dialogShown = true;
                atTheRadioWhenShown = link.sim().frames();
                // While the dialog is up the poll goes on: its ticks read the radio and end.
                link.sim().setFrequency(14'200'000);
                const quint64 ticks = r.radio->pollTicks();
                for (int i = 0; i < 3; ++i) {
                    r.radio->poll();
                    clock.advance(pollTimerOf(r).interval());
                }
                ticksInDialog = r.radio->pollTicks() - ticks;
                frequencyInDialog = r.radio->frequency(cat::Vfo::Main);
                d->OKButton->click();
            });
            r.dcs->DCS1[0]->click();
        });
    });
    // Whatever happens, no dialog is left up to hang the test.
    QTimer::singleShot(kEventWaitMs, &r, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
    r.radio->poll();
    afterTick();

    ASSERT_TRUE(dialogShown);
    // The click's own frame reached the radio before its dialog opened, in time: behind at most the
    // rest of the poll tick that was under way when the click came.
    EXPECT_TRUE(atTheRadioWhenShown.contains(kDcsOnMain));
    qint64 dcsAt = -1;
    for (const ft847::WriteRecord &w : link.writes())
        if (w.bytes == kDcsOnMain && dcsAt < 0)
            dcsAt = w.ns / 1'000'000;
    ASSERT_GE(dcsAt, 0);
    EXPECT_LE(dcsAt - clickedAt, 3 * (kLateMs + 5)) << "the DCS frame went out late";
    EXPECT_EQ(ticksInDialog, 3u);
    EXPECT_EQ(frequencyInDialog, 14'200'000);
    EXPECT_TRUE(r.toneLamps->lit(0, tones::ToneLamp::Dcs));
}

}  // namespace
}  // namespace pelorin::test
