// The sidetone when the sound server restarts in the middle of a send (a server of the suite's own,
// see scripts/sound-server.sh): what was keyed while the server was away may be lost, but from soon
// after it is back every mark is heard at about its usual lag behind its key edge, and nothing of
// the send is heard long after the key stopped. A backlog played late (the new stream placing the
// marks as far behind as the old one was when it went) trails the key by seconds.
//
// The test waits on a real device in real time. Without a sound server it says so and skips; where
// the test run started one (PELORIN_SOUND_DIR), not reaching it fails.
#include "tests/OwnServerSuite.h"
#include "tests/SoundServer.h"
#include "tests/Spinners.h"

#include "cw/KeyingWorker.h"
#include "cw/MorseCode.h"
#include "platform/Pump.h"
#include "platform/RealTime.h"
#include "platform/SoundOut.h"

#include <QScopeGuard>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <thread>

namespace pelorin::test {
namespace {

// How late a mark keyed after the server is back may be heard, and how long after the key stopped
// the send may still be heard. Healthy: the usual lag, 0.3-0.45 s (the bench prints it); the fault
// these guard: the marks 1.4-2.5 s behind their edges to the end of the send.
constexpr qint64 kLagLimitUs = 1'000'000;
// The marks judged are keyed this long after the server is back and plays again (its monitor
// records, the output's new stream is taken): a server just started takes a second or two to take
// any stream, and the output tries a failed one again at most every SoundOut::kReopenMs.
constexpr qint64 kBackSettleUs = 300'000;

class SidetoneRestart : public OwnServerSuite {
protected:
    void SetUp() override
    {
        OwnServerSuite::SetUp();
        if (!ready())
            return;
        previousReporter = SoundOut::setSilenceReporter([this](const QString &text) { reports << text; });
        reporting = true;
    }
    void TearDown() override
    {
        if (reporting)
            SoundOut::setSilenceReporter(previousReporter);
    }
    SoundOut::SilenceReporter previousReporter;
    bool reporting = false;
    QStringList reports;
};

// "PARIS " at 20 WPM, `times` over: dots of 60 ms, dashes of 180 ms, 60 ms between elements, 180 ms
// between letters, 420 ms between words.
cw::KeyPlan parisPlan(int times)
{
    const char *letters[] = {".--.", ".-", ".-.", "..", "..."};
    cw::KeyPlan plan{1, {}};
    for (int t = 0; t < times; ++t)
        for (std::size_t l = 0; l < std::size(letters); ++l)
            for (const char *e = letters[l]; *e; ++e) {
                const qint64 us = *e == '.' ? 60'000 : 180'000;
                plan.steps.push_back({true, us, cw::makeTone(700, float(us) / 1e6f, cw::kSampleRate)});
                plan.steps.push_back({false, e[1] ? 60'000 : l + 1 < std::size(letters) ? 180'000 : 420'000, {}});
            }
    return plan;
}

// The server stops and starts again about 3 s into a 15 s send.
TEST_F(SidetoneRestart, MarksKeyedAfterTheServerIsBackAreHeardAtTheirLag)
{
    SoundOut &out = SoundOut::shared(cw::sidetoneFormat());
    ASSERT_TRUE(out.open()) << out.lastError().toStdString();
    const auto closeOut = qScopeGuard([&] { out.close(); });
    // As the keyer's window does, which opens the output when it loads: keyed once the stream plays.
    pollUntil([&] { return !out.starting(); }, 5000);
    auto before = std::make_unique<MonitorRecording>(44100, 10);
    QString why;
    ASSERT_TRUE(before->start(&why)) << why.toStdString();
    const qint64 beforeFrom = before->frames();

    std::mutex edgesMutex;
    std::vector<qint64> downUs, upUs;
    cw::KeyingWorker worker(
        cw::systemKeyingClock(),
        [&](bool down) {
            std::lock_guard lock(edgesMutex);
            (down ? downUs : upUs).push_back(steadyUs());
            return true;
        },
        &out);
    std::atomic<bool> keyed{false};
    std::thread keying([&] {
        preferRealTimeClass(kKeyingRank);  // as the keyer's own thread
        worker.key(parisPlan(5));
        keyed.store(true);
    });
    pumpEventsUntil([] { return false; }, 3000);
    const QVector<qint16> heardBefore = before->samples();
    std::vector<Stretch> tonesBefore = stretchesOf(heardBefore, 3000, 441);
    std::erase_if(tonesBefore, [&](const Stretch &t) { return t.first < beforeFrom; });
    std::vector<qint64> lagsBefore;
    {
        std::lock_guard lock(edgesMutex);
        for (std::size_t i = 0; i < tonesBefore.size() && i < downUs.size(); ++i)
            lagsBefore.push_back(before->heardByUs(tonesBefore[i].first) - downUs[i]);
    }
    const int reopensBefore = out.reopens();
    const bool stopped = s_ownServer->stop();
    before.reset();
    const bool started = stopped && s_ownServer->start();
    const qint64 backUs = steadyUs();
    MonitorRecording after(44100, 10);
    const bool recording = started && after.start(&why);
    const qint64 recordingUs = steadyUs();
    // When the output plays again (a new device that has begun to take its stream), looked at
    // while the window thread's events run.
    qint64 playingUs = 0;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (playingUs == 0 && out.reopens() > reopensBefore && !out.starting())
            playingUs = steadyUs();
    });
    look.start(10);
    pumpEventsUntil([&] { return keyed.load(); }, 60000);
    look.stop();
    keying.join();
    if (recording) {
        after.waitFrames(3 * 44100);
        after.stop();
    }
    ASSERT_TRUE(stopped) << "the server did not stop";
    ASSERT_TRUE(started) << "the server did not start again";
    ASSERT_TRUE(recording) << why.toStdString();
    ASSERT_FALSE(lagsBefore.empty()) << "nothing heard before the restart";
    ASSERT_EQ(downUs.size(), upUs.size());

    ASSERT_NE(playingUs, 0) << "the output plays again";
    // The marks judged: keyed once the server was back, its monitor recording and the output playing.
    const qint64 judgedFromUs = std::max({backUs, recordingUs, playingUs}) + kBackSettleUs;
    const std::size_t firstJudged =
        std::size_t(std::lower_bound(downUs.begin(), downUs.end(), judgedFromUs) - downUs.begin());
    const std::size_t judged = downUs.size() - firstJudged;
    ASSERT_GE(judged, 10u) << "the send went on after the server was back";
    const QVector<qint16> heard = after.samples();
    const std::vector<Stretch> tones = stretchesOf(heard, 3000, 441);
    ASSERT_GE(tones.size(), judged) << "every mark keyed after the server was back heard; load "
                                    << machineLoad().average;
    // The last tones heard are the last marks keyed, each in turn.
    const std::size_t offset = tones.size() - judged;
    qint64 lagLeast = std::numeric_limits<qint64>::max(), lagMost = 0;
    for (std::size_t k = 0; k < judged; ++k) {
        SCOPED_TRACE(firstJudged + k);
        const Stretch &tone = tones[offset + k];
        const qint64 lagUs = after.heardByUs(tone.first) - downUs[firstJudged + k];
        lagLeast = std::min(lagLeast, lagUs);
        lagMost = std::max(lagMost, lagUs);
        EXPECT_LE(lagUs, kLagLimitUs) << "heard " << lagUs / 1000 << " ms after its key edge";
        if (k > 0) {
            // The pairing holds: the heard spacing is the keyed one (a mark lost or one too many
            // would shift it by a dot and a space at least).
            const double heardMs = double(tone.first - tones[offset + k - 1].first) * 1000.0 / 44100;
            const double keyedMs = double(downUs[firstJudged + k] - downUs[firstJudged + k - 1]) / 1000.0;
            EXPECT_NEAR(heardMs, keyedMs, 50.0) << "the marks heard are not the marks keyed in turn";
        }
    }
    const qint64 tailUs = after.heardByUs(tones.back().last) - upUs.back();
    EXPECT_LE(tailUs, kLagLimitUs) << "the send still heard " << tailUs / 1000 << " ms after the key stopped";
    const auto [beforeLeast, beforeMost] = std::minmax_element(lagsBefore.begin(), lagsBefore.end());
    std::printf(
        "[ restart in a send ] lag before %lld..%lld ms; the server back, its monitor recording %lld ms and the "
        "output playing %lld ms after; %zu marks keyed from %lld ms after the server was back heard "
        "%lld..%lld ms after their edges; the last heard %lld ms after the key stopped; load %.1f; told: %s\n",
        (long long)(*beforeLeast / 1000), (long long)(*beforeMost / 1000), (long long)((recordingUs - backUs) / 1000),
        playingUs ? (long long)((playingUs - backUs) / 1000) : -1LL, judged,
        (long long)((judgedFromUs - backUs) / 1000), (long long)(lagLeast / 1000), (long long)(lagMost / 1000),
        (long long)(tailUs / 1000), machineLoad().average, qPrintable(reports.join(QStringLiteral(" / "))));
}

}  // namespace
}  // namespace pelorin::test
