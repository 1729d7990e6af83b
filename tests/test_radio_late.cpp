// A radio that answers later than the reply wait: one request at a time, the late answer taken, the
// poll slowed down and sped up again, and a PTT release that never has a pile of requests before it.
// The simulator's line runs on the virtual clock.
#include "tests/Fixture.h"

namespace pelorin::test {
namespace {

constexpr int kLateMs = 300;

class RadioLate : public RadioFixture {
protected:
    void SetUp() override
    {
        RadioFixture::SetUp();
        link.setVirtualTime(true);
        // The waits as the program has them: about 0.28 s before a request is given up.
        radio->PacingLimit = QStringLiteral("250");
        radio->PollMs = 30;
        link.sim().setFrequency(7'050'000);
        link.sim().setRxStatus(0x05);  // squelch open, S 1.5
        link.sim().setFault(ft847::Simulator::Fault::Late, kLateMs);
        link.clearRecords();
    }

    static bool isRequest(const QByteArray &w)
    {
        const quint8 op = w.size() == 5 ? quint8(w.at(4)) : 0;
        return op == 0x03 || op == 0x13 || op == 0x23 || op == 0xE7 || op == 0xF7;
    }

    // The ms (virtual) at which requests and other frames went out.
    struct Sent {
        qint64 ms;
        QByteArray frame;
    };
    QList<Sent> sent() const
    {
        QList<Sent> out;
        for (const ft847::WriteRecord &w : link.writes())
            out.push_back({w.ns / 1'000'000, w.bytes});
        return out;
    }
    // Requests whose answer was still on its way at `ms`.
    int outstandingAt(qint64 ms) const
    {
        int n = 0;
        for (const Sent &s : sent())
            n += isRequest(s.frame) && s.ms < ms && s.ms + kLateMs > ms;
        return n;
    }
    qint64 nowMs() const { return link.nowNs() / 1'000'000; }

    // Poll ticks as the timer would run them, for `ms` of virtual time.
    void pollFor(qint64 ms)
    {
        const qint64 end = nowMs() + ms;
        while (nowMs() < end) {
            radio->poll();
            clock.advance(RadioStateDoor(*radio).pollTimer().interval());
        }
    }
};

TEST_F(RadioLate, OneRequestAtATimeAndTheLateAnswersAreTaken)
{
    pollFor(5000);
    const QList<Sent> s = sent();
    int requests = 0;
    for (const Sent &x : s) {
        if (!isRequest(x.frame))
            continue;
        ++requests;
        EXPECT_EQ(outstandingAt(x.ms + 1), 1) << "a request at " << x.ms << " ms went out behind another";
    }
    EXPECT_GE(requests, 4);
    // The late answers still reach the state (the VFO, the squelch and S-meter, each asked in
    // turn), and the poll has slowed down.
    EXPECT_EQ(radio->frequency(cat::Vfo::Main), 7'050'000);
    EXPECT_TRUE(radio->busy());
    EXPECT_EQ(radio->lastRxStatus(), 0x05);
    EXPECT_GT(RadioStateDoor(*radio).pollTimer().interval(), 250);
    EXPECT_LE(RadioStateDoor(*radio).pollTimer().interval(), Radio::kSlowestPollMs);

    // Answers in time again: the poll speeds up to its interval and follows the radio.
    link.sim().setFault(ft847::Simulator::Fault::Normal);
    link.sim().setFrequency(14'200'000);
    pollFor(3000);
    EXPECT_EQ(RadioStateDoor(*radio).pollTimer().backoff(), 0);
    EXPECT_EQ(radio->frequency(cat::Vfo::Main), 14'200'000);
    EXPECT_TRUE(radio->answering());
}

TEST_F(RadioLate, APttReleaseGoesAtOnceWithAtMostOneRequestBeforeIt)
{
    ASSERT_TRUE(radio->keyPtt());
    // Released at every point of the poll's cycle: at once, and at the radio behind at most one
    // request, so it is in force within the late answer's time.
    for (int at = 0; at < 1200; at += 70) {
        SCOPED_TRACE(at);
        pollFor(at);
        ASSERT_TRUE(radio->keyPtt() || radio->pttKeyedBy() != Radio::PttKey::None);
        const qint64 clicked = nowMs();
        radio->releasePtt();
        const QList<Sent> s = sent();
        ASSERT_FALSE(s.isEmpty());
        EXPECT_EQ(s.last().frame, bytes({0, 0, 0, 0, 0x88}));
        EXPECT_EQ(s.last().ms, clicked);
        EXPECT_LE(outstandingAt(clicked), 1);
        EXPECT_FALSE(link.sim().ptt());
        radio->keyPtt();
    }
}

}  // namespace
}  // namespace pelorin::test
