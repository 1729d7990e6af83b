// Against a real sound server (the test run's private PulseAudio with a null sink, see
// scripts/sound-server.sh): what the program plays through the real SoundOut is recorded from the
// sink's monitor, as a listener would hear it. The sidetone follows its key line at its frequency;
// the sixteen DTMF digits decode outside (multimon-ng) and the 1750 Hz tone is on frequency; keyed
// sound (keypad tone, stored number, burst, announcement) is heard whole before PTT lets go; every
// player's sample rate is heard; and a tone played into the sink is captured from its monitor and
// shows on the level display.
//
// These tests wait on a real device in real time. Without a sound server they say so and skip;
// where the test run started one (PELORIN_SOUND_DIR), not reaching it fails.
#include "tests/Fixture.h"
#include "tests/OwnServerSuite.h"
#include "tests/SoundServer.h"
#include "tests/Spinners.h"

#include "accessories/LevelDisplay.h"
#include "core/Activity.h"
#include "cw/CwKeyer.h"
#include "cw/KeyingWorker.h"
#include "cw/MorseCode.h"
#include "platform/Pump.h"
#include "platform/RealTime.h"
#include "platform/SoundIn.h"
#include "platform/SoundOut.h"
#include "platform/SoundSystem.h"
#include "platform/WaveFile.h"
#include "platform/WaveRecorder.h"
#include "voice/DtmfDecoder.h"
#include "voice/DtmfEncoderWindow.h"
#include "voice/DtmfSender.h"
#include "voice/LevelCapture.h"
#include "voice/VoiceKeyer.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pelorin::test {
namespace {

// The sidetone's onset lags its key edge by the output's queue and the monitor's pieces, some hundreds
// of ms on a loaded machine: a figure that sound_bench measures and the tests print. What they guard
// against is a sidetone that is not heard for seconds: heard within 2 s of its key edge.
constexpr qint64 kHeardWithinUs = 2'000'000;
// Qt's PulseAudio output pulls in periods of 20 ms: on a loaded machine a late pull can stretch or
// split a tone by about that much.
constexpr qint64 kPeriodFrames = 882;
// The marks keep the keyed rhythm within this: a mark that a pull overtook moves by a period (20 ms).
// Healthy, most runs stay within 2 ms; with the monitor's pieces of 10 ms a loaded machine moves a
// mark by up to one such piece (9.8 ms seen, sanitized beside 8 spinning processes, load 35-49).
// The test prints its worst as a figure.
constexpr double kRhythmMs = 15.0;
// A stream just begun is fed while the server still settles its buffering; the keyer's output is
// opened when its window loads, half a second or more before an operator keys it.
constexpr qint64 kSettledFrames = 22050;
// The monitor hands its samples over in pieces of about 10 ms: a sample counts as heard up to this
// much before the recording can show it.
constexpr qint64 kMonitorSlackUs = 50'000;
// How long the judge's recording (at multimon-ng's 22050 Hz) runs on after a player ends: a sound is
// heard a queue (some 300 ms) after it is handed over, and the decoder ends a Morse character only on
// the silence after it.
constexpr qint64 kJudgeTailFrames = 22050;
// A recording's ends against the presses that made them (the monitor's pieces and the input's
// delivery, a few ms each, and a loaded machine: 36 ms seen beside 16 spinning processes and a
// sanitized build). The fault it guards loses or doubles one of the input's 50 ms blocks, or places
// an end by the queue (some 300 ms).
constexpr qint64 kRecordSlackMs = 45;

// The suite plays to a server of its own (OwnServerSuite).
class SoundServer : public OwnServerSuite {
protected:
    void SetUp() override
    {
        OwnServerSuite::SetUp();
        if (!ready())
            return;
        ASSERT_TRUE(m_dir.isValid());
        SettingsStore::setFolder(m_dir.path() + QStringLiteral("/config"));
        setProgramFolder(m_dir.path() + QStringLiteral("/data"));
        previousReporter = SoundOut::setSilenceReporter([this](const QString &text) { reports << text; });
        setMessageHandler([this](const MessageRecord &m) {
            messages << m.text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        SoundOut::setSilenceReporter(previousReporter);
        setMessageHandler({});
        EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    }
    // Runs the window thread's events until `done` or `ms` have passed.
    static bool waitFor(const std::function<bool()> &done, int ms) { return pumpEventsUntil(done, ms); }

    QTemporaryDir m_dir;
    SoundOut::SilenceReporter previousReporter;
    QStringList reports, messages;
};

// A radio on the simulator with CAT on, and when its PTT went off (steady us).
struct KeyedRadio {
    KeyedRadio()
    {
        CommPort::setBackendFactory(link.factory());
        radio = radioWithCatOn(link);
        QObject::connect(radio.get(), &Radio::transmittingChanged,
                         [this](bool on) { (on ? keyedUs : releasedUs) = steadyUs(); });
    }
    ~KeyedRadio()
    {
        radio.reset();
        CommPort::setBackendFactory({});
    }
    ft847::SimLink link;
    std::unique_ptr<Radio> radio;
    qint64 keyedUs = 0, releasedUs = 0;
};

// What a keyed plan sounded like: the marks heard after the keying began (gaps shorter than the
// gap asked joined), each key-down edge, and each mark's lag behind its edge.
struct HeardSidetone {
    bool played = false;
    QVector<qint16> heard;
    std::vector<Stretch> tones;
    std::vector<qint64> downUs, upUs, lagUs;
    bool silent = true;
    LatePlacements late;  // marks written after their place
};

// Keys `plan` through the keyer's worker with its sidetone on the shared output, recording the
// monitor (in pieces of `monitorMs`) until `tailFrames` after the keying. `onDown`, where given, is
// told of each key-down edge (its index), on the keying thread.
HeardSidetone keyAndHear(const cw::KeyPlan &plan, qint64 tailFrames, qint64 gapFrames, int monitorMs = 10,
                         const std::function<void(std::size_t)> &onDown = {})
{
    HeardSidetone r;
    SoundOut &out = SoundOut::shared(cw::sidetoneFormat());
    if (!out.open()) {
        ADD_FAILURE() << out.lastError().toStdString();
        return r;
    }
    MonitorRecording monitor(44100, monitorMs);
    QString why;
    if (!monitor.start(&why)) {
        ADD_FAILURE() << why.toStdString();
        out.close();
        return r;
    }
    // As the keyer's window does, which opens the output when it loads: keyed once the stream plays,
    // and has played for a while, as it has by the time an operator keys.
    pollUntil([&] { return !out.starting(); });
    const qint64 playingFrom = out.playedFrames();
    pollUntil([&] { return out.playedFrames() - playingFrom >= kSettledFrames; });
    const qint64 startFrame = monitor.frames();
    cw::KeyingWorker worker(
        cw::systemKeyingClock(),
        [&](bool down) {
            (down ? r.downUs : r.upUs).push_back(steadyUs());
            if (down && onDown)
                onDown(r.downUs.size() - 1);
            return true;
        },
        &out);
    // On a thread of the keyer's class, as the keyer's own thread is.
    std::thread keying([&] {
        preferRealTimeClass(kKeyingRank);
        worker.key(plan);
    });
    keying.join();
    monitor.waitFrames(tailFrames);
    monitor.stop();
    r.late = out.latePlacements();
    out.close();
    r.silent = out.silent();

    r.played = true;
    r.heard = monitor.samples();
    r.tones = stretchesOf(r.heard, 3000, gapFrames);
    std::erase_if(r.tones, [&](const Stretch &t) { return t.first < startFrame; });
    for (std::size_t i = 0; i < std::min(r.tones.size(), r.downUs.size()); ++i)
        r.lagUs.push_back(monitor.heardByUs(r.tones[i].first) - r.downUs[i]);
    return r;
}

// "PARIS" `words` times at 20 WPM, 700 Hz: dots of 60 ms, dashes of 180 ms, 60 ms between
// elements, 180 ms between letters (and words). Each mark's tone length (ms) goes to `toneMs`.
cw::KeyPlan parisPlan(int words, std::vector<double> *toneMs)
{
    cw::KeyPlan plan{1, {}};
    for (int word = 0; word < words; ++word) {
        for (const char *letter : {".--.", ".-", ".-.", "..", "..."}) {
            for (const char *e = letter; *e; ++e) {
                const qint64 us = *e == '.' ? 60'000 : 180'000;
                plan.steps.push_back({true, us, cw::makeTone(700, float(us) / 1e6f, cw::kSampleRate)});
                plan.steps.push_back({false, e[1] ? 60'000 : 180'000, {}});
                toneMs->push_back(double(us) / 1000.0);
            }
        }
    }
    return plan;
}

TEST_F(SoundServer, SidetoneFollowsItsKeyLineAtItsFrequency)
{
    cw::KeyPlan plan{1, {}};
    for (int i = 0; i < 3; ++i) {
        plan.steps.push_back({true, 150'000, cw::makeTone(700, 0.15f, cw::kSampleRate)});
        plan.steps.push_back({false, 150'000, {}});
    }
    const HeardSidetone h = keyAndHear(plan, cw::kSampleRate, 2 * kPeriodFrames);  // the tail, and some
    ASSERT_TRUE(h.played);
    ASSERT_EQ(h.tones.size(), 3u) << "each mark heard";
    ASSERT_EQ(h.downUs.size(), 3u);
    for (std::size_t i = 0; i < h.tones.size(); ++i) {
        SCOPED_TRACE(i);
        // As long as the line was down: a mark begun late ends on time, and its tone with it. An
        // overloaded machine (load 25 on 8 cores) began one a little more than a period late. A line
        // lifted late (the keying thread not given a CPU for 80 ms at load 56) keeps the mark no
        // longer than its tone: the mark is heard whole, and what is late is the line.
        ASSERT_EQ(h.upUs.size(), 3u);
        const double lineFrames = double(h.upUs[i] - h.downUs[i]) * cw::kSampleRate / 1e6;
        const double toneFrames = double(plan.steps[2 * i].tone.size());
        EXPECT_NEAR(h.tones[i].frames(), std::min(lineFrames, toneFrames), 2 * kPeriodFrames)
            << "the mark's length (the line was down " << lineFrames << " frames)";
        EXPECT_NEAR(frequencyOf(h.heard, h.tones[i].first, h.tones[i].last, cw::kSampleRate), 700, 7);
        EXPECT_LE(h.lagUs[i], kHeardWithinUs) << "heard " << h.lagUs[i] / 1000 << " ms after its key edge";
    }
    if (!h.lagUs.empty())
        std::printf("[ sidetone ] marks heard %lld..%lld ms after their key edges, load %.1f\n",
                    (long long)(*std::min_element(h.lagUs.begin(), h.lagUs.end()) / 1000),
                    (long long)(*std::max_element(h.lagUs.begin(), h.lagUs.end()) / 1000), machineLoad().average);
    EXPECT_FALSE(h.silent);
}

// At 20 WPM the sidetone's heard rhythm is the keyed one: each mark is heard at its key edge's
// place, one constant lag behind the line (the lag most marks have), within 2 ms. Also where the sink
// plays in long periods (the server then asks for the stream in bursts as long): the recording of the
// first round holds it to periods of 10 ms, that of the second leaves it those the stream asks for.
//
// A mark that a pull overtook is heard whole a period late, its start and its end; it fails. A mark
// whose start alone was not heard (a stream that ran dry at its onset) ends in its place; it passes
// on its end. The lag is the one most marks have, so that one mark heard off its place fails alone
// and does not move the others' judge.
TEST_F(SoundServer, TheSidetoneKeepsTheKeyedRhythmAtOneLag)
{
    std::vector<double> toneMs;
    const cw::KeyPlan plan = parisPlan(1, &toneMs);
    for (int monitorMs : {10, 200}) {
        SCOPED_TRACE(monitorMs);
        const HeardSidetone h = keyAndHear(plan, cw::kSampleRate, 441, monitorMs);
        ASSERT_TRUE(h.played);
        ASSERT_EQ(h.downUs.size(), 14u);
        // What was heard against what was keyed, in ms from the first of each.
        const auto heardAndKeyed = [&] {
            std::string s;
            for (const Stretch &t : h.tones)
                s += " heard " + std::to_string((t.first - h.tones[0].first) * 1000 / cw::kSampleRate) + "+" +
                     std::to_string(t.frames() * 1000 / cw::kSampleRate);
            for (const qint64 us : h.downUs)
                s += " keyed " + std::to_string((us - h.downUs[0]) / 1000);
            return s;
        };
        ASSERT_EQ(h.tones.size(), h.downUs.size()) << "each mark heard, whole: " << heardAndKeyed();
        // Each mark's start and end in the recording less its key edge's place (ms from the first
        // of each); the lag of the most marks is the median of the starts'.
        std::vector<double> startOff, endOff;
        for (std::size_t i = 0; i < h.tones.size(); ++i) {
            const double keyedMs = double(h.downUs[i] - h.downUs[0]) / 1000.0;
            startOff.push_back(double(h.tones[i].first - h.tones[0].first) * 1000.0 / cw::kSampleRate - keyedMs);
            endOff.push_back(double(h.tones[i].last + 1 - h.tones[0].first) * 1000.0 / cw::kSampleRate - keyedMs -
                             toneMs[i]);
        }
        std::vector<double> sorted = startOff;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const double lag = sorted[sorted.size() / 2];
        double worst = 0;
        for (std::size_t i = 0; i < h.tones.size(); ++i) {
            const double off = std::min(std::abs(startOff[i] - lag), std::abs(endOff[i] - lag));
            worst = std::max(worst, off);
            EXPECT_LE(off, kRhythmMs) << "mark " << i << " starts " << startOff[i] - lag << " ms and ends "
                                      << endOff[i] - lag
                                      << " ms off its place; marks written after their place: " << h.late.count
                                      << ", the latest by " << h.late.mostFrames << " frames;" << heardAndKeyed();
        }
        const auto [lagMin, lagMax] = std::minmax_element(h.lagUs.begin(), h.lagUs.end());
        std::printf("[ sidetone ] sink periods of %s: heard marks off the keyed rhythm by %.2f ms at most; lag "
                    "%lld..%lld ms\n",
                    monitorMs == 10 ? "10 ms" : "its own", worst, (long long)(*lagMin / 1000),
                    (long long)(*lagMax / 1000));
        EXPECT_FALSE(h.silent);
    }
}

// The sound server hangs for half a second in the middle of a send (longer than the output's queue,
// so that the stream runs dry): the marks keyed after it are heard at the places of those before it,
// one lag behind their key edges. A stream that waited for its data instead would play every later
// mark that much later, for the rest of the send. What was keyed while it hung may be cut or lost.
TEST_F(SoundServer, TheSidetoneKeepsItsTimeThroughAHangOfTheServer)
{
    constexpr qint64 kHangUs = 500'000;
    std::vector<double> toneMs;
    const cw::KeyPlan plan = parisPlan(2, &toneMs);
    std::thread hanger;
    std::atomic<qint64> hangEndUs{0};
    const HeardSidetone h = keyAndHear(plan, cw::kSampleRate, 441, 10, [&](std::size_t down) {
        if (down != 6)
            return;
        hanger = std::thread([&] {
            s_ownServer->hang(true);
            std::this_thread::sleep_for(std::chrono::microseconds(kHangUs));
            s_ownServer->hang(false);
            hangEndUs.store(steadyUs());
        });
    });
    if (hanger.joinable())
        hanger.join();
    ASSERT_TRUE(h.played);
    ASSERT_EQ(h.downUs.size(), toneMs.size());
    ASSERT_FALSE(h.tones.empty());
    ASSERT_GT(hangEndUs.load(), 0);
    // Each mark's place: the first mark's start in the recording and its key edge's distance from
    // the first edge. The marks keyed before the hang are the first heard, and those keyed from a
    // second after it (the stream's queue played out) the last: they are judged, in its place where
    // its start or its end is.
    const auto msOf = [](qint64 frames) { return double(frames) * 1000.0 / cw::kSampleRate; };
    const std::size_t marks = h.downUs.size();
    int judgedAfter = 0;
    for (std::size_t i = 0; i < marks; ++i) {
        const bool before = i < 6;
        const bool after = h.downUs[i] > hangEndUs.load() + 1'000'000;
        if (!before && !after)
            continue;
        judgedAfter += after;
        ASSERT_TRUE(before ? i < h.tones.size() : h.tones.size() + i >= marks)
            << "mark " << i << " unheard: " << h.tones.size() << " heard of " << marks << " keyed";
        const Stretch &t = before ? h.tones[i] : h.tones[h.tones.size() + i - marks];
        const double placeMs = msOf(h.tones[0].first) + double(h.downUs[i] - h.downUs[0]) / 1000.0;
        const double startOff = msOf(t.first) - placeMs, endOff = msOf(t.last + 1) - placeMs - toneMs[i];
        EXPECT_LE(std::min(std::abs(startOff), std::abs(endOff)), kRhythmMs)
            << "mark " << i << (before ? " (before the hang)" : " (after it)") << " starts " << startOff
            << " ms and ends " << endOff << " ms off its place";
    }
    EXPECT_GE(judgedAfter, 8) << "the send went on long enough after the hang";
}

TEST_F(SoundServer, DtmfDigitsDecodeOutsideAndTheBurstIsOnFrequency)
{
    Radio radio;  // no PTT: the tones only
    voice::DtmfSender sender(radio);
    sender.lengthMs = 100;
    const QString digits = QString::fromLatin1(voice::kDtmfKeys);

    MonitorRecording monitor(22050);  // multimon-ng's rate
    QString why;
    ASSERT_TRUE(monitor.start(&why)) << why.toStdString();
    ASSERT_TRUE(sender.sendNumber(digits, 100));
    ASSERT_TRUE(waitFor([&] { return !sender.playing(); }, 20000));
    monitor.waitFrames(kJudgeTailFrames);
    monitor.stop();

    const QString raw = m_dir.path() + QStringLiteral("/dtmf.raw");
    QFile file(raw);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(monitor.bytes());
    file.close();
    QProcess decoder;
    decoder.start(QStringLiteral("multimon-ng"), {QStringLiteral("-q"), QStringLiteral("-a"), QStringLiteral("DTMF"),
                                                  QStringLiteral("-t"), QStringLiteral("raw"), raw});
    ASSERT_TRUE(decoder.waitForFinished(30000)) << "multimon-ng: " << decoder.errorString().toStdString();
    QString decoded;
    for (const QString &line : QString::fromLatin1(decoder.readAllStandardOutput()).split('\n'))
        if (line.startsWith(QStringLiteral("DTMF: ")))
            decoded += line.mid(6).trimmed();
    EXPECT_EQ(decoded, digits);

    MonitorRecording burst;
    ASSERT_TRUE(burst.start(&why)) << why.toStdString();
    ASSERT_TRUE(sender.playTone(1750, 1));
    ASSERT_TRUE(waitFor([&] { return !sender.playing(); }, 10000));
    burst.waitFrames(44100 / 2);
    burst.stop();
    const QVector<qint16> heard = burst.samples();
    const std::vector<Stretch> tones = stretchesOf(heard, 3000, 441);
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_NEAR(tones[0].frames(), 44100, 441) << "one second of it";
    EXPECT_NEAR(frequencyOf(heard, tones[0].first + 4410, tones[0].last - 4410, 44100), 1750, 17.5);
}

TEST_F(SoundServer, KeyedSoundIsHeardWholeBeforeTheRelease)
{
    KeyedRadio keyed;
    voice::DtmfSender sender(*keyed.radio);
    sender.pttOn = true;
    sender.lengthMs = 200;
    Activity activity;
    voice::VoiceKeyer keyer(*keyed.radio, &activity);
    keyer.load();
    keyer.setTxOnPlay(true);
    QDir().mkpath(voice::voiceFolder());
    ASSERT_TRUE(
        wave::write(voice::voiceFilePath(voice::VoiceFile::Announcement, 0), voice::makeDtmfTone(1000, 1, kWaveRate)));

    struct Case {
        const char *what;
        std::function<bool()> start;
        std::function<bool()> busy;
        qint64 frames;  // the sound's length at the monitor's 44 100 Hz
    };
    const Case cases[] = {
        {"keypad tone", [&] { return sender.sendKey(QLatin1Char('5')); }, [&] { return sender.playing(); }, 8820},
        {"stored number", [&] { return sender.playStoredNumber(QStringLiteral("12")); },
         [&] { return sender.playing(); }, -1},
        {"1750 Hz",
         [&] {
             sender.play1750();
             return sender.playing();
         },
         [&] { return sender.playing(); }, 44100},
        {"announcement", [&] { return keyer.play(voice::VoiceFile::Announcement, 0); }, [&] { return keyer.playing(); },
         44100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        keyed.releasedUs = 0;
        MonitorRecording monitor;
        QString why;
        ASSERT_TRUE(monitor.start(&why)) << why.toStdString();
        ASSERT_TRUE(c.start());
        ASSERT_TRUE(waitFor([&] { return !c.busy(); }, 10000));
        EXPECT_EQ(keyed.radio->pttKeyedBy(), Radio::PttKey::None);
        ASSERT_NE(keyed.releasedUs, 0);
        monitor.waitFrames(44100 / 2);
        monitor.stop();
        const QVector<qint16> heard = monitor.samples();
        const std::vector<Stretch> tones = stretchesOf(heard, 1000, 2205);
        ASSERT_FALSE(tones.empty()) << "not silent";
        if (c.frames > 0) {
            ASSERT_EQ(tones.size(), 1u);
            // A dual tone's beats and its fade take a few ms off the ends, and on a loaded machine
            // a late pull of the device can lose up to a period.
            EXPECT_NEAR(tones[0].frames(), c.frames, std::max(c.frames / 25, kPeriodFrames)) << "heard at its length";
        }
        const qint64 after = monitor.heardByUs(tones.back().last) - keyed.releasedUs;
        std::printf("[ release ] %s: its end heard %lld ms before the release (monitor pieces of 10 ms), load %.1f\n",
                    c.what, (long long)(-after / 1000), machineLoad().average);
        EXPECT_LE(after, kMonitorSlackUs) << "its end heard " << after / 1000 << " ms after the release";
    }
}

// A radio needs some milliseconds to switch to transmit: the first tone of a session after its key
// frame gets the same lead as those after it, not a shorter one.
TEST_F(SoundServer, TheFirstSoundOfASessionHasTheLeadOfTheLaterOnes)
{
    KeyedRadio keyed;
    SoundOut fresh({44100, 1});  // opened for the first time by the first tone
    voice::DtmfSender sender(*keyed.radio, &fresh);
    sender.pttOn = true;
    sender.lengthMs = 100;
    MonitorRecording monitor;
    QString why;
    ASSERT_TRUE(monitor.start(&why)) << why.toStdString();
    std::vector<qint64> keyedAt;
    for (int i = 0; i < 4; ++i) {
        keyed.keyedUs = 0;
        ASSERT_TRUE(sender.sendKey(QLatin1Char('1')));
        ASSERT_TRUE(waitFor([&] { return !sender.playing(); }, 10000));
        ASSERT_NE(keyed.keyedUs, 0);
        keyedAt.push_back(keyed.keyedUs);
        waitFor([] { return false; }, 300);
    }
    monitor.waitFrames(44100 / 2);
    monitor.stop();
    const std::vector<Stretch> tones = stretchesOf(monitor.samples(), 1000, 2205);
    ASSERT_EQ(tones.size(), keyedAt.size());
    std::vector<qint64> leadUs;
    for (std::size_t i = 0; i < tones.size(); ++i)
        leadUs.push_back(monitor.heardByUs(tones[i].first) - keyedAt[i]);
    const qint64 laterLeast = *std::min_element(leadUs.begin() + 1, leadUs.end());
    std::printf("[ lead ] first tone %lld ms after its key frame, later ones %lld..%lld ms\n",
                (long long)(leadUs[0] / 1000), (long long)(laterLeast / 1000),
                (long long)(*std::max_element(leadUs.begin() + 1, leadUs.end()) / 1000));
    // The monitor's pieces make a heard time late by up to their length, never early.
    EXPECT_GE(leadUs[0], laterLeast - kMonitorSlackUs) << "the first tone's lead";
    EXPECT_GE(leadUs[0], 40'000) << "some milliseconds for the radio to switch";
}

TEST_F(SoundServer, EveryPlayersFormatIsHeardOnFrequency)
{
    // VoIP's 8 kHz, the recorder's and voice keyer's 11 025 and 22 050 Hz, the tones' 44 100 Hz.
    for (int rate : {8000, 11025, 22050, 44100}) {
        SCOPED_TRACE(rate);
        SoundOut &out = SoundOut::shared({rate, 1});
        ASSERT_TRUE(out.open()) << out.lastError().toStdString();
        MonitorRecording monitor;
        QString why;
        ASSERT_TRUE(monitor.start(&why)) << why.toStdString();
        ASSERT_TRUE(out.play(voice::makeDtmfTone(1000, 0.5f, rate)));
        monitor.waitFrames(44100);
        monitor.stop();
        EXPECT_FALSE(out.silent());
        out.close();
        const QVector<qint16> heard = monitor.samples();
        const std::vector<Stretch> tones = stretchesOf(heard, 3000, 2 * kPeriodFrames);
        ASSERT_EQ(tones.size(), 1u);
        EXPECT_NEAR(tones[0].frames(), 22050, kPeriodFrames);
        EXPECT_NEAR(frequencyOf(heard, tones[0].first + 2205, tones[0].last - 2205, 44100), 1000, 10);
    }
}

TEST_F(SoundServer, ToneIntoTheSinkShowsOnTheLevelDisplay)
{
    KeyedRadio keyed;
    voice::LevelCapture capture;
    accessories::LevelDisplay display(*keyed.radio, capture, {});
    display.setOn(true);
    ASSERT_TRUE(display.isOn()) << messages.join('\n').toStdString();
    SoundOut &out = SoundOut::shared({44100, 1});
    ASSERT_TRUE(out.open()) << out.lastError().toStdString();
    // Silence first: what shows is the monitor's.
    ASSERT_TRUE(waitFor([&] { return display.blocksShown() >= 1; }, kEventWaitMs)) << "no block captured";
    EXPECT_LE(display.level(), 2);
    // The display looks at every tenth sample of 8000 a second: a 1000 Hz tone would show it four
    // phases of each cycle only, and its peak would read anywhere from 71 % to all of the tone's.
    ASSERT_TRUE(out.play(voice::makeDtmfTone(1100, 2)));
    EXPECT_TRUE(waitFor([&] { return display.level() > 64; }, kEventWaitMs))
        << "the tone at 70 % of full scale shows; level " << display.level();
    display.setOn(false);
    capture.stop();
    out.close();
}

// The strength of `hz` in samples [from, to) (Goertzel), as a share of the samples' own power: near
// 0.5 for a pure sine at that frequency, near 0 where it is absent.
double shareOf(const QVector<qint16> &s, qint64 from, qint64 to, double hz, int rate)
{
    const double w = 2 * M_PI * hz / rate, k = 2 * std::cos(w);
    double s1 = 0, s2 = 0, energy = 0;
    for (qint64 i = from; i < to; ++i) {
        const double x = s[i];
        const double s0 = x + k * s1 - s2;
        s2 = s1;
        s1 = s0;
        energy += x * x;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return energy > 0 ? 2 * power / (double(to - from) * energy) : 0;
}

// Every player as a fresh install plays it: no settings stored, each made and loaded as the program
// does, its first use heard at the sink's monitor and read back by an outside decoder where there
// is one (DTMF and Morse: multimon-ng), by its frequencies where there is none.
TEST_F(SoundServer, EachPlayerFromAFreshSettingsFolderIsHeardAndDecoded)
{
    ASSERT_TRUE(QDir(m_dir.path() + QStringLiteral("/config")).isEmpty()) << "no stored settings";
    KeyedRadio keyed;
    voice::DtmfSender sender(*keyed.radio);
    voice::loadEncoderSettings(sender);
    cw::CwKeyer keyer(keyed.radio.get(), cw::CwKeyer::Options{});
    Activity activity;
    voice::VoiceKeyer voiceKeyer(*keyed.radio, &activity);
    // An announcement the user recorded: the digits 3, 7 and 9 spoken as their DTMF pairs.
    QVector<qint16> spoken;
    for (QChar digit : {QLatin1Char('3'), QLatin1Char('7'), QLatin1Char('9')}) {
        int row = 0, column = 0;
        ASSERT_TRUE(voice::dtmfKey(digit, &row, &column));
        spoken += voice::mixTones(voice::makeDtmfTone(voice::kDtmfRowHz[row], 0.1f, kWaveRate),
                                  voice::makeDtmfTone(voice::kDtmfColHz[column], 0.1f, kWaveRate));
        spoken += QVector<qint16>(kWaveRate / 10, 0);
    }
    QDir().mkpath(voice::voiceFolder());
    ASSERT_TRUE(wave::write(voice::voiceFilePath(voice::VoiceFile::Announcement, 1), spoken));

    enum class Judge { Dtmf, Morse, Tone1750, DualTone };
    struct Case {
        const char *what;
        std::function<bool()> start, busy;
        Judge judge;
        QString decoded;  // what multimon-ng reads
    };
    qsizetype linesFrom = 0;
    const Case cases[] = {
        {"keypad digit", [&] { return sender.sendKey(QLatin1Char('5')); }, [&] { return sender.playing(); },
         Judge::Dtmf, QStringLiteral("5")},
        {"1750 Hz",
         [&] {
             sender.play1750();
             return sender.playing();
         },
         [&] { return sender.playing(); },
         Judge::Tone1750,
         {}},
        {"dual tone",
         [&] {
             sender.playDualTone();
             return sender.playing();
         },
         [&] { return sender.playing(); },
         Judge::DualTone,
         {}},
        {"CW sidetone",
         [&] {
             keyer.load(false);
             // Keyed on its serial line as on a station, so that the line's own edges are known.
             keyer.choosePort(2);
             if (!keyer.setSerialOn(true))
                 return false;
             linesFrom = keyed.link.lineChanges().size();
             keyer.queueText(QStringLiteral("TEST"));
             return keyer.soundOpen() && keyer.busy();
         },
         [&] { return keyer.busy(); }, Judge::Morse, QStringLiteral("TEST")},
        {"announcement",
         [&] {
             voiceKeyer.load();
             return voiceKeyer.play(voice::VoiceFile::Announcement, 1);
         },
         [&] { return voiceKeyer.playing(); }, Judge::Dtmf, QStringLiteral("379")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MonitorRecording monitor(22050);  // multimon-ng's rate
        QString why;
        ASSERT_TRUE(monitor.start(&why)) << why.toStdString();
        const qint64 startFrame = monitor.frames();
        ASSERT_TRUE(c.start());
        ASSERT_TRUE(waitFor([&] { return !c.busy(); }, 20000));
        monitor.waitFrames(kJudgeTailFrames);
        monitor.stop();
        EXPECT_EQ(keyed.radio->pttKeyedBy(), Radio::PttKey::None) << "nothing left keyed";
        const QVector<qint16> heard = monitor.samples().mid(startFrame);
        // A late pull of the output under load can leave a hole in a tone: it is one tone all the same.
        const std::vector<Stretch> tones = stretchesOf(heard, 1000, 22050 / 10);
        ASSERT_FALSE(tones.empty()) << "heard";
        const QString raw = m_dir.path() + QStringLiteral("/heard.raw");
        switch (c.judge) {
        case Judge::Dtmf:
            EXPECT_EQ(decodeDtmf(monitor.bytes(), raw), c.decoded);
            break;
        case Judge::Morse: {
            // What the keyer's line keyed, as a sidetone keyed on time would sound it.
            QVector<qint16> keyedTrack;
            std::string marks, keyedMs;
            qint64 downNs = -1, firstNs = -1;
            const QList<ft847::LineChange> lines = keyed.link.lineChanges().mid(linesFrom);
            for (const ft847::LineChange &l : lines) {
                if (l.line != 'R')
                    continue;
                if (l.on && downNs < 0) {
                    downNs = l.ns;
                    if (firstNs < 0)
                        firstNs = l.ns;
                    keyedTrack +=
                        QVector<qint16>(std::max<qsizetype>(0, qsizetype((downNs - firstNs) * 22050 / 1'000'000'000) -
                                                                   keyedTrack.size()),
                                        0);
                } else if (!l.on && downNs >= 0) {
                    const float seconds = float(l.ns - downNs) / 1e9f;
                    keyedTrack += cw::makeTone(float(keyer.value(cw::Timing::Tone)), seconds, 22050);
                    marks += seconds > 0.12f ? '-' : '.';
                    keyedMs += " " + std::to_string((downNs - firstNs) / 1'000'000) + "+" +
                               std::to_string((l.ns - downNs) / 1'000'000);
                    downNs = -1;
                }
            }
            keyedTrack += QVector<qint16>(22050, 0);
            const QByteArray keyedBytes(reinterpret_cast<const char *>(keyedTrack.constData()),
                                        keyedTrack.size() * qsizetype(sizeof(qint16)));
            const QString keyedText = decodeMorse(keyedBytes, raw);
            const std::string heardMs = [&] {
                std::string s;
                for (const Stretch &t : stretchesOf(heard, 1000, 441))
                    s += " " + std::to_string((t.first - tones[0].first) * 1000 / 22050) + "+" +
                         std::to_string(t.frames() * 1000 / 22050);
                return s;
            }();
            // The line keyed the text's marks; the sidetone is heard as the line keyed it. A machine
            // short of the processor (or of memory: the keying thread's code paged out) can wake
            // the keying late, and the line then keys a gap longer than asked; what the sidetone
            // owes is that gap, not the one asked for.
            EXPECT_EQ(marks, "-....-") << "keyed (ms from the first mark):" << keyedMs;
            EXPECT_EQ(decodeMorse(monitor.bytes(), raw).toStdString(), keyedText.toStdString())
                << "heard (ms from the first mark):" << heardMs << "; keyed:" << keyedMs;
            if (keyedText != c.decoded)
                std::printf("[ sidetone ] the line was keyed off its rhythm on this machine: \"%s\", keyed%s\n",
                            qPrintable(keyedText), keyedMs.c_str());
            break;
        }
        case Judge::Tone1750:
            ASSERT_EQ(tones.size(), 1u);
            EXPECT_NEAR(tones[0].frames(), 22050, 441) << "one second of it";
            EXPECT_NEAR(frequencyOf(heard, tones[0].first + 2205, tones[0].last - 2205, 22050), 1750, 17.5);
            break;
        case Judge::DualTone: {
            ASSERT_EQ(tones.size(), 1u);
            EXPECT_NEAR(tones[0].frames(), 22050, 441) << "one second of it";
            const qint64 from = tones[0].first + 2205, to = tones[0].last - 2205;
            EXPECT_GT(shareOf(heard, from, to, 1450, 22050), 0.2);
            EXPECT_GT(shareOf(heard, from, to, 1750, 22050), 0.2);
            EXPECT_LT(shareOf(heard, from, to, 1000, 22050), 0.01);
            break;
        }
        }
    }
}

// A manual recording from the sound input keeps what was heard from the press of "Record" to the
// press of "Stop": a tone played into the sink while it records is found in the file where it was
// heard, its whole length, and the file is as long as the recording ran.
TEST_F(SoundServer, ARecordingKeepsWhatWasHeardFromRecordToStop)
{
    // "Record" at once after the input was opened (the manual box ticked just before) and once it
    // has run a while.
    for (const int runningMs : {0, 1500}) {
        SCOPED_TRACE(runningMs);
        const QString path = m_dir.path() + QStringLiteral("/manual%1.wav").arg(runningMs);
        WaveRecorder recorder;
        recorder.setAutoEnable(true);
        SoundOut &out = SoundOut::shared({44100, 1});
        ASSERT_TRUE(out.open()) << out.lastError().toStdString();
        MonitorRecording monitor;
        QString why;
        ASSERT_TRUE(monitor.start(&why)) << why.toStdString();
        ASSERT_TRUE(recorder.open(path, 22050));
        ASSERT_TRUE(recorder.arm()) << recorder.lastError().toStdString();
        int blocks = 0;
        QObject::connect(&recorder.input(), &SoundIn::block, &recorder, [&blocks] { ++blocks; });
        waitFor([] { return false; }, runningMs);
        const qint64 recordUs = steadyUs();
        ASSERT_TRUE(recorder.press(WaveRecorder::Record)) << recorder.lastError().toStdString();
        // What sounded before the server began the input's stream was never captured (on a busy
        // machine it begins a few hundred ms after the box is ticked): the tone comes once it has.
        ASSERT_TRUE(waitFor([&blocks] { return blocks > 0; }, 20000)) << "the sound input brought nothing";
        const qint64 toneFrom = monitor.frames();
        ASSERT_TRUE(out.play(voice::makeDtmfTone(1000, 2)));
        waitFor([] { return false; }, 2600);
        const qint64 stopUs = steadyUs();
        ASSERT_TRUE(recorder.press(WaveRecorder::Stop));
        waitFor([] { return false; }, 500);
        ASSERT_TRUE(recorder.save());
        monitor.stop();
        out.close();
        recorder.close();

        const QVector<qint16> heard = monitor.samples();
        // A late pull of the output under load can leave a hole in the tone: it is one tone all the same.
        const std::vector<Stretch> heardTones = stretchesOf(heard.mid(toneFrom), 3000, 44100 / 5);
        ASSERT_EQ(heardTones.size(), 1u);
        const qint64 heardFromUs = monitor.heardByUs(toneFrom + heardTones[0].first);
        WaveData kept;
        ASSERT_TRUE(wave::read(path, &kept));
        const std::vector<Stretch> keptTones = stretchesOf(kept.samples, 3000, 22050 / 5);
        ASSERT_EQ(keptTones.size(), 1u);
        const qint64 lengthMs = kept.samples.size() * 1000 / 22050;
        const qint64 toneMs = keptTones[0].frames() * 1000 / 22050;
        const qint64 toneAtMs = keptTones[0].first * 1000 / 22050;
        const qint64 ranMs = (stopUs - recordUs) / 1000, heardAtMs = (heardFromUs - recordUs) / 1000;
        std::printf("[ record ] after %d ms: ran %lld ms, kept %lld ms; tone heard %lld ms after Record, kept at "
                    "%lld ms, %lld ms long\n",
                    runningMs, (long long)ranMs, (long long)lengthMs, (long long)heardAtMs, (long long)toneAtMs,
                    (long long)toneMs);
        // The input's blocks come about every 50 ms; each end is placed within a few ms of its press.
        EXPECT_NEAR(lengthMs, ranMs, kRecordSlackMs) << "kept as long as it ran";
        EXPECT_NEAR(toneAtMs, heardAtMs, kRecordSlackMs) << "the tone where it was heard";
        EXPECT_NEAR(toneMs, heardTones[0].frames() * 1000 / 44100, kRecordSlackMs) << "the whole tone";
    }
}

// The sound server stopped and started again while the program runs (a suite of its own: it plays
// to a server of its own, never the test run's).
// Streams closed as soon as they are open, before the server has taken them: their threads still
// end, soon, so that the process can wait for them before the sound library's own teardown.
TEST_F(SoundServer, StreamsClosedAtOnceEndTheirThreads)
{
    for (int round = 0; round < 3; ++round) {
        SoundOut out({8000, 1});
        ASSERT_TRUE(out.open()) << out.lastError().toStdString();
        SoundIn in;
        ASSERT_TRUE(in.open({8000, 8}, 800)) << in.lastError().toStdString();
        if (pulse::api()) {
            EXPECT_GE(sound::liveThreads(), 2);
        }
        in.close();
        out.close();
    }
    EXPECT_TRUE(sound::waitForThreads(sound::kEndWait)) << sound::liveThreads() << " threads left";
}

class SoundServerRestart : public SoundServer {
protected:
    QString heardDigit(voice::DtmfSender &sender, QChar digit)
    {
        MonitorRecording monitor(22050);  // multimon-ng's rate
        QString why;
        if (!monitor.start(&why))
            return QStringLiteral("<%1>").arg(why);
        if (!sender.sendKey(digit))
            return QStringLiteral("<refused>");
        if (!waitFor([&] { return !sender.playing(); }, 10000))
            return QStringLiteral("<still playing>");
        monitor.waitFrames(kJudgeTailFrames);
        monitor.stop();
        // One key sent: a hole of an overloaded machine (the recorder's or the player's) can split its
        // tone, which the judge then reads twice. The restart is judged by the digit heard, once.
        QString heard = decodeDtmf(monitor.bytes(), m_dir.path() + QStringLiteral("/dtmf.raw"));
        heard.replace(QRegularExpression(QStringLiteral("(.)\\1+")), QStringLiteral("\\1"));
        return heard;
    }
};

TEST_F(SoundServerRestart, AKeypadDigitIsHeardAgainOnceTheServerIsBack)
{
    OwnSoundServer server;
    ASSERT_TRUE(server.up()) << "no sound server of the test's own could be started";
    Radio radio;  // no PTT: the tones only
    voice::DtmfSender sender(radio);
    sender.lengthMs = 100;
    EXPECT_EQ(heardDigit(sender, QLatin1Char('5')), QStringLiteral("5"));
    EXPECT_TRUE(reports.isEmpty());

    ASSERT_TRUE(server.stop());
    // Gone: the tone is not sent (nothing keyed for it), the user hears once that sound is gone and
    // once that the tones were not sent.
    for (QChar digit : {QLatin1Char('6'), QLatin1Char('7')}) {
        ASSERT_TRUE(sender.sendKey(digit));
        ASSERT_TRUE(waitFor([&] { return !sender.playing(); }, 10000));
        waitFor([&] { return false; }, SoundOut::kSilenceMs + 200);
    }
    ASSERT_EQ(reports.size(), 1) << reports.join('\n').toStdString();
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("No sound"))) << reports[0].toStdString();
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The tone was not sent"))) << messages[0].toStdString();
    messages.clear();

    ASSERT_TRUE(server.start());
    waitFor([&] { return false; }, SoundOut::kReopenMs + 100);
    EXPECT_EQ(heardDigit(sender, QLatin1Char('8')), QStringLiteral("8")) << "heard after the restart";
    EXPECT_TRUE(waitFor([&] { return reports.size() >= 2; }, SoundOut::kSilenceMs + kEventWaitMs));
    ASSERT_EQ(reports.size(), 2) << reports.join('\n').toStdString();
    EXPECT_TRUE(reports[1].startsWith(QStringLiteral("Sound is back"))) << reports[1].toStdString();
    EXPECT_EQ(heardDigit(sender, QLatin1Char('9')), QStringLiteral("9")) << "and it stays";
    reports.clear();
}

// Tones pressed with PTT on while the sound server hangs (stopped just before the press): each press
// returns at once, nothing is keyed, the user is told once that the tones were not sent, and nothing
// of them is heard once the server answers again (the monitor, recording through the hang, hears
// its catch-up): the key pressed after it is the only one heard.
TEST_F(SoundServerRestart, TonesPressedWhileTheServerHangsAreNotKeyedNorHeardLater)
{
    OwnSoundServer server;
    ASSERT_TRUE(server.up()) << "no sound server of the test's own could be started";
    KeyedRadio keyed;
    voice::DtmfSender sender(*keyed.radio);
    sender.pttOn = true;
    sender.lengthMs = 100;
    sender.numberDelayMs = 100;
    ASSERT_TRUE(sender.soundReady());
    MonitorRecording monitor(22050);  // multimon-ng's rate
    QString why;
    ASSERT_TRUE(monitor.start(&why)) << why.toStdString();
    waitFor([] { return false; }, 300);
    ASSERT_TRUE(server.hang(true));
    struct Case {
        const char *what;
        std::function<void()> press;
    };
    const Case cases[] = {
        {"keypad", [&] { sender.sendKey(QLatin1Char('4')); }},
        {"1750 Hz", [&] { sender.play1750(); }},
        {"dual tone", [&] { sender.playDualTone(); }},
        {"stored number", [&] { sender.playStoredNumber(QStringLiteral("1122")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 before = steadyUs();
        c.press();
        EXPECT_LT(steadyUs() - before, 500'000) << "the press waited for the server";
        ASSERT_TRUE(waitFor([&] { return !sender.playing(); }, SoundOut::kTakeWaitMs + kEventWaitMs));
        EXPECT_EQ(keyed.keyedUs, 0) << "keyed for a sound that cannot play";
    }
    ASSERT_TRUE(server.hang(false));
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The tone was not sent:"))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(SoundOut::serverWords(false))) << messages[0].toStdString();
    messages.clear();
    // The stream takes again; the next key is keyed, heard, and the only one.
    waitFor([] { return false; }, 1000);
    ASSERT_TRUE(sender.sendKey(QLatin1Char('9')));
    ASSERT_TRUE(waitFor([&] { return !sender.playing(); }, 10000));
    EXPECT_GT(keyed.keyedUs, 0);
    EXPECT_GT(keyed.releasedUs, keyed.keyedUs);
    monitor.waitFrames(kJudgeTailFrames);
    monitor.stop();
    QString heard = decodeDtmf(monitor.bytes(), m_dir.path() + QStringLiteral("/dtmf.raw"));
    heard.replace(QRegularExpression(QStringLiteral("(.)\\1+")), QStringLiteral("\\1"));
    EXPECT_EQ(heard, QStringLiteral("9")) << "nothing of the tones pressed in the hang";
    reports.clear();  // the silence and its end, as they came
}

// The sound server answers but its output takes nothing (the sink suspended by the user): a tone
// pressed then is not keyed, and the box does not call the server hung.
TEST_F(SoundServerRestart, AToneOnASuspendedOutputIsNotKeyedAndTheServerIsNotCalledHung)
{
    OwnSoundServer server;
    ASSERT_TRUE(server.up()) << "no sound server of the test's own could be started";
    const auto suspend = [](bool on) {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"),
                    {QStringLiteral("suspend-sink"), QStringLiteral("pelorin_null"), QLatin1String(on ? "1" : "0")});
        return pactl.waitForFinished(kEventWaitMs) && pactl.exitCode() == 0;
    };
    KeyedRadio keyed;
    voice::DtmfSender sender(*keyed.radio);
    sender.pttOn = true;
    sender.lengthMs = 100;
    ASSERT_TRUE(sender.soundReady());
    ASSERT_TRUE(suspend(true));
    ASSERT_TRUE(sender.sendKey(QLatin1Char('4')));
    ASSERT_TRUE(waitFor([&] { return !sender.playing(); }, SoundOut::kTakeWaitMs + kEventWaitMs));
    EXPECT_EQ(keyed.keyedUs, 0) << "keyed for a sound that cannot play";
    ASSERT_TRUE(suspend(false));
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The tone was not sent:"))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(SoundOut::serverWords(true))) << messages[0].toStdString();
    messages.clear();
    // Resumed, the next key is keyed and released.
    ASSERT_TRUE(sender.sendKey(QLatin1Char('9')));
    ASSERT_TRUE(waitFor([&] { return !sender.playing(); }, 10000));
    EXPECT_GT(keyed.keyedUs, 0);
    EXPECT_GT(keyed.releasedUs, keyed.keyedUs);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    reports.clear();
}

// The sound server hangs while a keyed 1750 Hz burst plays: PTT is let go within the stall bound of
// the hang, and nothing of the burst is heard after the release once the server answers again.
TEST_F(SoundServerRestart, AHangDuringAKeyedBurstReleasesAndNothingIsHeardAfter)
{
    OwnSoundServer server;
    ASSERT_TRUE(server.up()) << "no sound server of the test's own could be started";
    KeyedRadio keyed;
    voice::DtmfSender sender(*keyed.radio);
    sender.pttOn = true;
    ASSERT_TRUE(sender.soundReady());
    MonitorRecording monitor;
    QString why;
    ASSERT_TRUE(monitor.start(&why)) << why.toStdString();
    waitFor([] { return false; }, 300);
    sender.play1750();
    ASSERT_TRUE(waitFor([&] { return keyed.keyedUs > 0; }, kEventWaitMs));
    waitFor([] { return false; }, 500);  // part of the burst heard
    ASSERT_TRUE(server.hang(true));
    const qint64 hungUs = steadyUs();
    ASSERT_TRUE(waitFor([&] { return !sender.playing(); }, 5000));
    ASSERT_GT(keyed.releasedUs, 0);
    const qint64 releasedAfterMs = (keyed.releasedUs - hungUs) / 1000;
    waitFor([] { return false; }, 3000);
    ASSERT_TRUE(server.hang(false));
    waitFor([] { return false; }, 1500);
    monitor.waitFrames(44100 / 2);
    monitor.stop();
    const std::vector<Stretch> tones = stretchesOf(monitor.samples(), 1000, 441);
    ASSERT_FALSE(tones.empty()) << "the burst's start was heard";
    qint64 heardAfterMs = 0;
    for (const Stretch &t : tones)
        heardAfterMs = std::max(heardAfterMs, (monitor.heardByUs(t.last) - keyed.releasedUs) / 1000);
    std::printf("[ hang ] released %lld ms after the hang began; burst heard up to %lld ms after the release\n",
                (long long)releasedAfterMs, (long long)heardAfterMs);
    // The stall is looked for every sixth of its bound; a loaded machine adds to that.
    EXPECT_LE(releasedAfterMs, SoundOut::kStallMs + SoundOut::kStallMs / 6 + 400) << "keyed on through the hang";
    EXPECT_LE(heardAfterMs, kMonitorSlackUs / 1000) << "burst heard after the release";
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The tone was not sent whole"))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(SoundOut::serverWords(false))) << messages[0].toStdString();
    messages.clear();
    reports.clear();
}

// The sound server falls behind while a keyed burst plays (it stands still for a moment shorter
// than any bound on a hung one, as a server short of the CPU does): PTT is let go only once the
// server has played the burst to its end, the whole burst heard inside its PTT and no box.
TEST_F(SoundServerRestart, ABurstOfAServerThatFallsBehindIsHeardWholeBeforeTheRelease)
{
    OwnSoundServer server;
    ASSERT_TRUE(server.up()) << "no sound server of the test's own could be started";
    KeyedRadio keyed;
    voice::DtmfSender sender(*keyed.radio);
    sender.pttOn = true;
    ASSERT_TRUE(sender.soundReady());
    MonitorRecording monitor;
    QString why;
    ASSERT_TRUE(monitor.start(&why)) << why.toStdString();
    const qint64 startFrame = monitor.frames();
    // The stand-still: longer than the part of the burst left, well inside the bounds on a hung server.
    constexpr int kLapseMs = 350;
    static_assert(kLapseMs < SoundOut::kStallMs);
    std::vector<qint64> releasedUs;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        keyed.keyedUs = keyed.releasedUs = 0;
        const qint64 fromFrame = monitor.frames();
        sender.play1750();
        ASSERT_TRUE(sender.playing());
        // Once most of the burst is heard, the server stands still for longer than what is left of
        // it; then it goes on.
        ASSERT_TRUE(pollUntil([&] {
            const std::vector<Stretch> heard = stretchesOf(monitor.samples().mid(fromFrame), 1000, 441);
            return !heard.empty() && heard.back().last - heard.front().first >= 44100 * 4 / 5;
        }));
        ASSERT_TRUE(server.hang(true));
        std::this_thread::sleep_for(std::chrono::milliseconds(kLapseMs));
        ASSERT_TRUE(server.hang(false));
        ASSERT_TRUE(waitFor([&] { return !sender.playing(); }, kEventWaitMs));
        ASSERT_GT(keyed.releasedUs, 0);
        releasedUs.push_back(keyed.releasedUs);
        monitor.waitFrames(44100 / 2);
    }
    monitor.stop();
    const QVector<qint16> heard = monitor.samples().mid(startFrame);
    // A server that falls behind runs its stream dry: the burst may come in parts, each heard whole.
    const std::vector<Stretch> parts = stretchesOf(heard, 1000, 441);
    const std::vector<Stretch> bursts = stretchesOf(heard, 1000, 44100 / 3);
    ASSERT_EQ(bursts.size(), releasedUs.size()) << "each burst heard";
    for (std::size_t i = 0; i < bursts.size(); ++i) {
        qint64 frames = 0;
        for (const Stretch &p : parts)
            if (p.first >= bursts[i].first && p.last <= bursts[i].last)
                frames += p.frames();
        const qint64 after = monitor.heardByUs(startFrame + bursts[i].last) - releasedUs[i];
        std::printf("[ lapse ] burst %zu: its end heard %lld ms before the release, %lld of 44100 frames heard\n", i,
                    (long long)(-after / 1000), (long long)frames);
        EXPECT_LE(after, kMonitorSlackUs)
            << "burst " << i << ": its end heard " << after / 1000 << " ms after the release";
        EXPECT_NEAR(frames, 44100, 44100 / 25) << "burst " << i << " heard whole";
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    messages.clear();
    reports.clear();  // a lapse of the server may be told as a silence and its end
}

// Streams closed while the sound server hangs, once they play and record: the closes return at once
// (the window thread closes them when a tone ends or a window goes), and their threads let go of the
// streams during the hang, not once the server answers again.
TEST_F(SoundServerRestart, StreamsClosedWhileTheServerHangsLetGoAtOnce)
{
    OwnSoundServer server;
    ASSERT_TRUE(server.up()) << "no sound server of the test's own could be started";
    SoundOut out({8000, 1});
    ASSERT_TRUE(out.open()) << out.lastError().toStdString();
    SoundIn in;
    int blocks = 0;
    QObject::connect(&in, &SoundIn::block, [&] { ++blocks; });
    ASSERT_TRUE(in.open({8000, 16}, 400)) << in.lastError().toStdString();
    ASSERT_TRUE(out.play(QVector<qint16>(8000, 1000)));
    ASSERT_TRUE(waitFor([&] { return out.playedFrames() > 0 && blocks > 0; }, kEventWaitMs)) << "nothing ran";
    ASSERT_TRUE(server.hang(true));
    // Should a close wait for the server (the fault), the server answers again after a while.
    constexpr int kHangMs = 6000;
    std::thread resume([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(kHangMs));
        server.hang(false);
    });
    // The feed thread waits on the server's full queue, the capture on its next block.
    const qint64 before = steadyUs();
    out.close();
    in.close();
    const qint64 tookMs = (steadyUs() - before) / 1000;
    const qint64 threadsAt = steadyUs();
    const bool ended = sound::waitForThreads(std::chrono::milliseconds(kHangMs / 3));
    const qint64 endedMs = (steadyUs() - threadsAt) / 1000;
    const bool stillHung = (steadyUs() - before) / 1000 < kHangMs - 300;
    resume.join();
    // Healthy, a few ms; a close that waited held for the whole hang, or 2 s before.
    EXPECT_LT(tookMs, 1000) << "a close waited for the server";
    EXPECT_TRUE(ended && stillHung) << sound::liveThreads() << " threads left after " << endedMs
                                    << " ms: a stream waited for the server";
    reports.clear();
}

// A server too busy to take a connection at once (its short queue of connections waiting to be taken
// is full: a burst of them on a loaded machine) is waited for, not told to the user as unreachable:
// the input listing and an output opened then both get through once it takes connections again.
TEST_F(SoundServerRestart, AServerTooBusyToTakeAConnectionIsWaitedForNotCalledUnreachable)
{
    OwnSoundServer server;
    ASSERT_TRUE(server.up()) << "no sound server of the test's own could be started";
    ASSERT_TRUE(server.hang(true));
    // Connections that the stopped server never takes fill its queue.
    const QByteArray path = qgetenv("PULSE_SERVER").mid(int(qstrlen("unix:")));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    std::vector<int> waiting;
    for (bool full = false; !full && waiting.size() < 256;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        full = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0;
        if (full && errno != EAGAIN) {
            ::close(fd);
            server.hang(false);
            FAIL() << "the server's queue did not fill: " << std::strerror(errno);
        }
        full ? void(::close(fd)) : waiting.push_back(fd);
    }
    const int triedBefore = pulse::connectionsTriedAgain();
    std::atomic<int> listed{-1};
    QList<pulse::Source> sources;
    std::thread lister([&] { listed = pulse::listSources(&sources, 4 * kEventWaitMs) ? 1 : 0; });
    const bool refused = pollUntil([&] { return pulse::connectionsTriedAgain() > triedBefore || listed >= 0; });
    SoundOut out({8000, 1});
    const bool opened = out.open();
    server.hang(false);
    const qint64 resumedUs = steadyUs();
    for (int fd : waiting)
        ::close(fd);
    lister.join();
    EXPECT_TRUE(refused && listed != 0) << "the listing gave up on a busy server at once";
    EXPECT_EQ(listed, 1) << "the inputs were not listed";
    EXPECT_TRUE(std::any_of(sources.begin(), sources.end(), [](const pulse::Source &s) {
        return s.name == "pelorin_in";
    })) << "the server's input was not listed";
    ASSERT_TRUE(opened) << "the output gave up on a busy server: " << out.lastError().toStdString();
    ASSERT_TRUE(out.play(QVector<qint16>(800, 1000)));
    EXPECT_TRUE(pollUntil([&] { return out.playedFrames() > 0; })) << "nothing played once the server took it";
    std::printf("[ busy server ] played %lld ms after the server ran again\n",
                (long long)((steadyUs() - resumedUs) / 1000));
    out.close();
    // A loaded machine's server may begin the new stream only after the output's start cap; the
    // silence said meanwhile is the start cap's. What a busy server must never be is unreachable.
    for (const QString &r : std::as_const(reports))
        EXPECT_FALSE(r.contains(QStringLiteral("cannot be reached"))) << r.toStdString();
    reports.clear();
}

// The output's word that its server answered (what keys a transmitter around a sound) is the server's
// own: a report it made after the asking. Through a hang nothing made after the hang began comes in,
// however the output's writes went on; once the server answers again, one does, soon.
TEST_F(SoundServerRestart, AHungServerIsNotCountedAsAnsweringAfterItHung)
{
    OwnSoundServer server;
    ASSERT_TRUE(server.up()) << "no sound server of the test's own could be started";
    SoundOut out({8000, 1});
    ASSERT_TRUE(out.open()) << out.lastError().toStdString();
    if (out.answeredUs() == -2)
        GTEST_SKIP() << "the output does not tell when its server answered";
    ASSERT_TRUE(out.play(QVector<qint16>(800, 1000)));
    ASSERT_TRUE(pollUntil([&] { return out.playedFrames() > 0; })) << "nothing played";
    const auto wallUs = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    ASSERT_TRUE(server.hang(true));
    const qint64 hungUs = wallUs();
    qint64 latest = -1;
    pollUntil(
        [&] {
            latest = std::max(latest, out.answeredUs());
            return latest >= hungUs;
        },
        800);
    ASSERT_TRUE(server.hang(false));
    EXPECT_LT(latest, hungUs) << "an answer counted as made " << (latest - hungUs) / 1000 << " ms into the hang";
    const qint64 backUs = wallUs();
    EXPECT_TRUE(pollUntil([&] { return out.answeredUs() >= backUs; })) << "no answer after the hang";
    out.close();
    reports.clear();
}

// The sound input comes back too: the program's own DTMF decoder, reading the sink's monitor, hears
// a keypad digit before the stop and again after the start, and keeps its capture through a stop
// longer than its silence watch; the level display's capture comes back with it. The user hears
// once that the input went and once that it is back, whatever number of captures it took along.
TEST_F(SoundServerRestart, TheSoundInputComesBackOnceTheServerIsBack)
{
    OwnSoundServer server;
    ASSERT_TRUE(server.up()) << "no sound server of the test's own could be started";
    Radio radio;  // no PTT: the tones only
    voice::DtmfSender sender(radio);
    sender.lengthMs = 100;
    voice::DtmfDecoder decoder;
    ASSERT_TRUE(decoder.start()) << messages.join('\n').toStdString();
    voice::LevelCapture level;
    ASSERT_TRUE(level.start(800));
    int levelBlocks = 0;
    QObject::connect(&level, &voice::LevelCapture::blockCaptured, [&] { ++levelBlocks; });
    const auto decoded = [&](QChar digit) {
        decoder.clearText();
        if (!sender.sendKey(digit))
            return QStringLiteral("<refused>");
        waitFor([&] { return decoder.text().contains(digit); }, kEventWaitMs);
        waitFor([&] { return !sender.playing(); }, kEventWaitMs);
        return decoder.text();
    };
    EXPECT_EQ(decoded(QLatin1Char('5')), QStringLiteral("5"));
    EXPECT_TRUE(waitFor([&] { return levelBlocks > 0; }, kEventWaitMs));
    EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();

    ASSERT_TRUE(server.stop());
    EXPECT_TRUE(waitFor([&] { return !reports.isEmpty(); }, kEventWaitMs));
    // Down for longer than the decoder waits for silence.
    waitFor([] { return false; }, voice::DtmfDecoder::kSilentMs + 500);
    ASSERT_EQ(reports.size(), 1) << reports.join('\n').toStdString();
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("No sound input: "))) << reports[0].toStdString();
    EXPECT_TRUE(decoder.capturing()) << "the decoder waits for its input";
    EXPECT_TRUE(level.isCapturing());

    ASSERT_TRUE(server.start());
    EXPECT_TRUE(waitFor([&] { return reports.size() >= 2; }, SoundIn::kReopenMs + kEventWaitMs));
    ASSERT_EQ(reports.size(), 2) << reports.join('\n').toStdString();
    EXPECT_TRUE(reports[1].startsWith(QStringLiteral("Sound is back: "))) << reports[1].toStdString();
    EXPECT_GE(level.input().reopens(), 1);
    // The captures deliver again (a stream the new server left unfed at first is opened anew).
    levelBlocks = 0;
    EXPECT_TRUE(waitFor([&] { return levelBlocks > 0; }, kEventWaitMs)) << "the level display's capture is back";
    // The decoder's own stream may be one the new server left unfed at first: it waits for the
    // stream opened anew, and never gives up before that.
    EXPECT_TRUE(waitFor([&] { return decoder.hearing(); }, kFirstSoundMs + SoundIn::kReopenMs + kEventWaitMs))
        << messages.join('\n').toStdString();
    EXPECT_EQ(decoded(QLatin1Char('8')), QStringLiteral("8")) << "heard after the restart";
    EXPECT_EQ(decoded(QLatin1Char('9')), QStringLiteral("9")) << "and it stays";
    EXPECT_TRUE(decoder.capturing());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    decoder.stop();
    level.stop();
    reports.clear();
}

// The sidetone after the server restarts: the keyer and the keypad hold the shared output open; the
// server is stopped and started again on its socket while the sidetone sounds, between two sends,
// and twice in a row; 3 s later "send V" is heard, whole, within 2 s of the press (its lag, and the
// one before the restarts, are printed). The status line never says that sound is back while nothing
// is heard.
TEST_F(SoundServerRestart, TheSidetoneIsHeardWholeSoonAfterTheServerRestarts)
{
    OwnSoundServer server;
    ASSERT_TRUE(server.up()) << "no sound server of the test's own could be started";
    Radio radio;  // no PTT
    voice::DtmfSender sender(radio);
    ASSERT_TRUE(sender.soundReady()) << messages.join('\n').toStdString();
    cw::CwKeyer keyer(nullptr, cw::CwKeyer::Options{});
    keyer.load(false);
    ASSERT_TRUE(keyer.soundOpen());
    const QString text = QStringLiteral("V V V");
    // Sends the text; what multimon-ng reads of it, its first tone's lag behind the press, how many
    // marks were heard and the longest (a hole of a loaded machine's shorter than a space bridged).
    struct Heard {
        qint64 lagUs = -1;
        std::size_t marks = 0;
        qint64 longestMs = 0;
    };
    const auto sendV = [&](Heard *h) {
        qint64 *lagUs = &h->lagUs;
        *h = {};
        MonitorRecording monitor(22050);
        QString why;
        if (!monitor.start(&why))
            return QStringLiteral("<%1>").arg(why);
        const qint64 startFrame = monitor.frames();
        const qint64 pressUs = steadyUs();
        keyer.queueText(text);
        if (!waitFor([&] { return !keyer.busy(); }, 20000))
            return QStringLiteral("<still keying>");
        monitor.waitFrames(kJudgeTailFrames);
        monitor.stop();
        const std::vector<Stretch> tones = stretchesOf(monitor.samples().mid(startFrame), 1000, 22050 * 30 / 1000);
        if (tones.empty())
            return QStringLiteral("<silent>");
        *lagUs = monitor.heardByUs(startFrame + tones[0].first) - pressUs;
        h->marks = tones.size();
        for (const Stretch &t : tones)
            h->longestMs = std::max(h->longestMs, t.frames() * 1000 / 22050);
        return decodeMorse(monitor.bytes(), m_dir.path() + QStringLiteral("/heard.raw"));
    };
    // V V V: three dots and a dash each. No mark is run into another (the marks of a late stream
    // written behind each other are one long tone), whatever holes a loaded machine leaves.
    const qint64 dashMs = cw::dashSamples(keyer.value(cw::Timing::Dash)) * 1000 / cw::kSampleRate;
    const auto whole = [&](const Heard &h) { return h.marks >= 12 && h.longestMs <= dashMs + 30; };
    const auto restart = [&] {
        ASSERT_TRUE(server.stop());
        ASSERT_TRUE(server.start());
    };
    Heard usual;
    const QString usualText = sendV(&usual);
    ASSERT_TRUE(whole(usual)) << usualText.toStdString() << ": " << usual.marks << " marks, the longest "
                              << usual.longestMs << " ms, load " << machineLoad().average;
    const qint64 usualLagUs = usual.lagUs;
    struct Case {
        const char *what;
        std::function<void()> restart;
    };
    const Case cases[] = {
        {"while the sidetone sounds",
         [&] {
             keyer.queueText(text);
             waitFor([] { return false; }, 400);
             restart();
             waitFor([&] { return !keyer.busy(); }, 20000);
         }},
        {"between two sidetones", restart},
        {"twice in a row",
         [&] {
             restart();
             waitFor([] { return false; }, 500);
             restart();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        c.restart();
        waitFor([] { return false; }, 3000);
        Heard heard;
        const QString decoded = sendV(&heard);
        const qint64 lagUs = heard.lagUs;
        EXPECT_TRUE(whole(heard)) << decoded.toStdString() << ": " << heard.marks << " marks, the longest "
                                  << heard.longestMs << " ms";
        std::printf("[ restart ] %s: first tone heard %lld ms after the press (before the restarts %lld ms), "
                    "%zu marks, the longest %lld ms, read \"%s\", load %.1f; told: %s\n",
                    c.what, (long long)(lagUs / 1000), (long long)(usualLagUs / 1000), heard.marks,
                    (long long)heard.longestMs, qPrintable(decoded), machineLoad().average,
                    qPrintable(reports.join(QStringLiteral(" / "))));
        EXPECT_GE(lagUs, 0);
        EXPECT_LE(lagUs, kHeardWithinUs) << "heard within 2 s";
        // Whatever was told, the last word is not that sound is gone, and nothing says it is back
        // before it was.
        if (!reports.isEmpty()) {
            EXPECT_FALSE(reports.last().startsWith(QStringLiteral("No sound"))) << reports.join('\n').toStdString();
        }
    }
    reports.clear();
}

// Keys pressed on a fresh install while another program opens a capture of the sink's monitor (a
// level meter, a recorder): the output is late, and every key is heard all the same, in order.
TEST_F(SoundServer, KeysPressedWhileACaptureOpensAreAllHeard)
{
    SoundOut fresh({44100, 1});  // opened for the first time by the first key
    Radio radio;                 // no PTT
    voice::DtmfSender sender(radio, &fresh);
    sender.lengthMs = 100;
    MonitorRecording judge(22050);  // multimon-ng's rate
    QString why;
    ASSERT_TRUE(judge.start(&why)) << why.toStdString();
    // The other program's capture opens half a second before the first key.
    MonitorRecording other(44100, 10);
    std::thread opening([&] {
        QString otherWhy;
        other.start(&otherWhy);
    });
    waitFor([] { return false; }, 500);
    const QString keys = QStringLiteral("159#");
    for (QChar key : keys) {
        EXPECT_TRUE(sender.sendKey(key));
        waitFor([] { return false; }, 150);
    }
    EXPECT_TRUE(waitFor([&] { return !sender.playing(); }, 20000));
    opening.join();
    judge.waitFrames(kJudgeTailFrames);
    judge.stop();
    other.stop();
    EXPECT_EQ(decodeDtmf(judge.bytes(), m_dir.path() + QStringLiteral("/keys.raw")), keys)
        << "load " << machineLoad().average;
}

// The tests that make the machine busy themselves (spinning processes of their own): a suite of their
// own, which the test run runs alone, so that their load falls on them and not on the real-time tests
// beside them.
using SoundServerBusy = SoundServer;

// Keypad tones with PTT on while the machine is busy: each tone is heard inside its PTT, from the key
// frame to the release.
TEST_F(SoundServerBusy, KeypadTonesStayInsideTheirPttOnABusyMachine)
{
    KeyedRadio keyed;
    voice::DtmfSender sender(*keyed.radio);
    sender.pttOn = true;
    sender.lengthMs = 100;
    ASSERT_TRUE(sender.soundReady());
    Spinners spinners(2 * int(std::thread::hardware_concurrency()));
    MonitorRecording monitor;
    QString why;
    ASSERT_TRUE(monitor.start(&why)) << why.toStdString();
    std::vector<std::pair<qint64, qint64>> ptt;  // keyed, released (steady us)
    for (int i = 0; i < 8; ++i) {
        keyed.keyedUs = keyed.releasedUs = 0;
        ASSERT_TRUE(sender.sendKey(QLatin1Char('0')));
        ASSERT_TRUE(waitFor([&] { return !sender.playing(); }, 10000));
        ptt.emplace_back(keyed.keyedUs, keyed.releasedUs);
        waitFor([] { return false; }, 200);
    }
    monitor.waitFrames(44100 / 2);
    monitor.stop();
    const QVector<qint16> heard = monitor.samples();
    const std::vector<Stretch> tones = stretchesOf(heard, 1000, 441);
    ASSERT_EQ(tones.size(), ptt.size()) << "load " << machineLoad().average;
    qint64 leastBefore = std::numeric_limits<qint64>::max(), leastAfter = leastBefore;
    for (std::size_t i = 0; i < tones.size(); ++i) {
        SCOPED_TRACE(i);
        // The monitor's pieces make a heard time late by up to their length, never early.
        const qint64 startUs = monitor.heardByUs(tones[i].first), endUs = monitor.heardByUs(tones[i].last);
        EXPECT_GE(startUs - ptt[i].first, 0) << "keyed before its first sample";
        EXPECT_LE(endUs - ptt[i].second, kMonitorSlackUs) << "released after its last sample";
        leastBefore = std::min(leastBefore, startUs - ptt[i].first);
        leastAfter = std::min(leastAfter, ptt[i].second - endUs);
    }
    std::printf("[ ptt ] %zu tones at load %.1f: keyed %lld ms before the first sample at least, released %lld ms "
                "after the last at least (monitor pieces of 10 ms)\n",
                tones.size(), machineLoad().average, (long long)(leastBefore / 1000), (long long)(leastAfter / 1000));
}

// Keypad tones with PTT on while the program and its sound server share one CPU with busy loops of
// the program's own, the server in the normal class (as a desktop's may be) and so short of the CPU:
// the program's sound threads, in the real-time class, run ahead of what the server plays, and each
// tone is still heard inside its PTT; none is refused or given up, the server being only slow.
TEST_F(SoundServerBusy, KeypadTonesOfAServerShortOfTheCpuStayInsideTheirPtt)
{
    // This thread, what it starts from now on (the sound threads, the spinners) and the server on
    // the CPU it runs on now; the window thread's own affinity comes back at the end.
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    struct Restore {
        cpu_set_t set;
        ~Restore() { sched_setaffinity(0, sizeof set, &set); }
    } restore{before};
    OwnSoundServer server;
    ASSERT_TRUE(server.up()) << "no sound server of the test's own could be started";
    ASSERT_TRUE(server.normalClass());
    KeyedRadio keyed;
    voice::DtmfSender sender(*keyed.radio);
    sender.pttOn = true;
    sender.lengthMs = 100;
    ASSERT_TRUE(sender.soundReady());
    MonitorRecording monitor;
    QString why;
    ASSERT_TRUE(monitor.start(&why)) << why.toStdString();
    // One busy loop of the program's session, two of other sessions: the server's share of the CPU
    // is what the program's session leaves it.
    Spinners spinners(1);
    Spinners others(2, true);
    std::vector<std::pair<qint64, qint64>> ptt;  // keyed, released (steady us)
    for (int i = 0; i < 12; ++i) {
        keyed.keyedUs = keyed.releasedUs = 0;
        ASSERT_TRUE(sender.sendKey(QLatin1Char('0')));
        ASSERT_TRUE(waitFor([&] { return !sender.playing(); }, kEventWaitMs));
        ASSERT_GT(keyed.releasedUs, 0) << "tone " << i << " not keyed";
        ptt.emplace_back(keyed.keyedUs, keyed.releasedUs);
        waitFor([] { return false; }, 150);
    }
    monitor.waitFrames(44100 / 2);
    monitor.stop();
    const std::vector<Stretch> tones = stretchesOf(monitor.samples(), 1000, 441);
    ASSERT_EQ(tones.size(), ptt.size()) << "load " << machineLoad().average;
    qint64 worstAfter = std::numeric_limits<qint64>::min();
    for (std::size_t i = 0; i < tones.size(); ++i) {
        const qint64 after = monitor.heardByUs(tones[i].last) - ptt[i].second;
        worstAfter = std::max(worstAfter, after);
        EXPECT_LE(after, kMonitorSlackUs)
            << "tone " << i << ": its end heard " << after / 1000 << " ms after the release";
    }
    std::printf("[ starved ] %zu tones at load %.1f: the latest end heard %lld ms before its release\n", tones.size(),
                machineLoad().average, (long long)(-worstAfter / 1000));
}

// A text sent while another is queued: every element of both is heard as long as it was keyed.
TEST_F(SoundServer, ATextSentWhileAnotherIsQueuedKeepsEveryElementWhole)
{
    cw::CwKeyer keyer(nullptr, cw::CwKeyer::Options{});
    keyer.load(false);
    ASSERT_TRUE(keyer.soundOpen());
    MonitorRecording monitor;
    QString why;
    ASSERT_TRUE(monitor.start(&why)) << why.toStdString();
    pollUntil([&] { return !SoundOut::shared(cw::sidetoneFormat()).starting(); });
    const qint64 startFrame = monitor.frames();
    keyer.queueText(QStringLiteral("TEST TEST"), true);
    waitFor([] { return false; }, 1500);
    keyer.queueText(QStringLiteral("TEST TEST"), true);
    ASSERT_TRUE(waitFor([&] { return !keyer.busy(); }, 30000));
    monitor.waitFrames(44100);
    monitor.stop();
    // A hole of a loaded machine's shorter than a space is bridged.
    const std::vector<Stretch> tones = stretchesOf(monitor.samples().mid(startFrame), 3000, 44100 * 30 / 1000);
    // T E S T, twice a text: dash, dot, dot dot dot, dash.
    const std::vector<int> dots = {0, 1, 1, 1, 1, 0};
    ASSERT_EQ(tones.size(), 4 * dots.size()) << "load " << machineLoad().average;
    const qint64 dotFrames = cw::dotSamples(keyer.value(cw::Timing::Dot)),
                 dashFrames = cw::dashSamples(keyer.value(cw::Timing::Dash));
    qint64 worst = 0;
    for (std::size_t i = 0; i < tones.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(tones[i].frames(), dots[i % dots.size()] ? dotFrames : dashFrames, kPeriodFrames / 2);
        worst = std::max(worst, std::abs(tones[i].frames() - (dots[i % dots.size()] ? dotFrames : dashFrames)));
    }
    std::printf("[ elements ] %zu heard, each off its keyed length by %.1f ms at most, load %.1f\n", tones.size(),
                worst * 1000.0 / 44100, machineLoad().average);
}

}  // namespace
}  // namespace pelorin::test
