// What is played is heard before PTT lets go: the DTMF and tone sender and the voice keyer release
// when the device has played the last sample (an output latency on the in-memory sink), start the
// sound only once the key frame has gone out, and a device that takes no samples is reported once
// while the keying goes on.
#include "tests/Fixture.h"

#include "core/Activity.h"
#include "mainwindow/Root.h"
#include "platform/SoundOut.h"
#include "platform/WaveFile.h"
#include "voice/DtmfSender.h"
#include "voice/VoiceKeyer.h"

#include <QDir>
#include <QStatusBar>

namespace pelorin::test {
namespace {

const QString kKey = QStringLiteral("00 00 00 00 08"), kRelease = QStringLiteral("00 00 00 00 88");
constexpr qint64 kLatencyMs = 150;

class SoundHeard : public RadioFixture {
protected:
    void SetUp() override
    {
        RadioFixture::SetUp();
        setProgramFolder(m_dir.path() + QStringLiteral("/data"));
        record->clockUs = [this] { return clock.now() * 1000; };
        record->latencyUs = kLatencyMs * 1000;
        SoundOut::setSinkFactory(MemorySoundSink::factory(record));
        previousReporter = SoundOut::setSilenceReporter([this](const QString &text) { reports << text; });
        setMessageHandler([this](const MessageRecord &m) {
            messages << m.text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        SoundOut::setSilenceReporter(previousReporter);
        SoundOut::setSinkFactory({});
        setMessageHandler({});
        RadioFixture::TearDown();
    }
    QStringList frames()
    {
        QStringList out;
        for (const QByteArray &f : link.sim().frames())
            out << QString::fromLatin1(f.toHex(' '));
        return out;
    }
    // Milliseconds from now until PTT is let go (the 88 frame), at most `limit`.
    qint64 msUntilRelease(qint64 limit)
    {
        for (qint64 ms = 0; ms <= limit; ++ms) {
            if (frames().contains(kRelease))
                return ms;
            clock.advance(1);
        }
        return -1;
    }

    // Every kind of tone pressed in a hang of the server: never keyed, nothing heard after.
    void nothingIsKeyedInAHang(int grantedBeforeHang);

    std::shared_ptr<MemorySoundSink::Record> record = std::make_shared<MemorySoundSink::Record>();
    SoundOut::SilenceReporter previousReporter;
    QStringList reports, messages;
};

TEST_F(SoundHeard, SenderReleasesOnlyOnceTheLastSampleIsHeard)
{
    SoundOut sound({voice::kToneRate, 1});
    voice::DtmfSender sender(*radio, &sound);
    sender.pttOn = true;
    sender.lengthMs = 200;
    sender.numberDelayMs = 0;
    struct Case {
        const char *what;
        std::function<bool()> start;
        qint64 heardMs;  // the sound's length with the latency
    };
    const Case cases[] = {
        {"keypad tone", [&] { return sender.sendKey(QLatin1Char('5')); }, 200 + kLatencyMs},
        {"stored number", [&] { return sender.sendNumber(QStringLiteral("12"), 100); }, 200 + 100 + 200 + kLatencyMs},
        {"1750 Hz", [&] { return sender.playTone(1750, 1); }, 1000 + kLatencyMs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        link.sim().clearLog();
        ASSERT_TRUE(c.start());
        EXPECT_EQ(frames(), QStringList{kKey});
        const qint64 released = msUntilRelease(5000);
        EXPECT_GE(released, c.heardMs) << "no sound after the release";
        EXPECT_LE(released, c.heardMs + 2);
        EXPECT_FALSE(sender.playing());
        EXPECT_EQ(record->playedFrames(), record->writtenFrames) << "all of it heard by then";
    }
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(SoundHeard, ToneWaitsForAKeyAskedDuringAnExchange)
{
    SoundOut sound({voice::kToneRate, 1});
    voice::DtmfSender sender(*radio, &sound);
    sender.pttOn = true;
    sender.lengthMs = 200;
    bool asked = false;
    std::size_t chunksAtKey = 99;
    radio->port()->setTap([&](bool out, const QByteArray &) {
        if (out || asked)
            return;
        asked = true;  // a poll's reply coming in: the 08 waits behind it
        ASSERT_TRUE(sender.sendKey(QLatin1Char('1')));
        chunksAtKey = record->chunks.size();
    });
    radio->poll();
    radio->port()->setTap({});
    ASSERT_TRUE(asked);
    EXPECT_EQ(chunksAtKey, 0u) << "no tone while the key frame waits";
    ASSERT_TRUE(frames().contains(kKey));
    clock.advance(2);
    EXPECT_EQ(record->chunks.size(), 1u) << "the tone once the key went out";
    EXPECT_GE(msUntilRelease(1000), 200 + kLatencyMs - 2);
}

TEST_F(SoundHeard, VoiceKeyerReleasesOnceTheRecordingIsHeard)
{
    SoundOut sound({kWaveRate, 1});
    Activity activity;
    voice::VoiceKeyer keyer(*radio, &activity, &sound);
    keyer.load();
    keyer.setTxOnPlay(true);
    QDir().mkpath(voice::voiceFolder());
    ASSERT_TRUE(wave::write(voice::voiceFilePath(voice::VoiceFile::Announcement, 0), QVector<qint16>(kWaveRate, 1000)));
    ASSERT_TRUE(keyer.play(voice::VoiceFile::Announcement, 0));
    clock.advance(voice::kKeyWaitMs);
    ASSERT_EQ(frames(), QStringList{kKey});
    ASSERT_EQ(record->chunks.size(), 1u);
    const qint64 released = msUntilRelease(3000);
    EXPECT_GE(released, 1000 + kLatencyMs);
    EXPECT_LE(released, 1000 + kLatencyMs + 2);
    EXPECT_FALSE(keyer.playing());
}

// An output that takes nothing (a server that hangs, a stream never drained) gets no key: the tone
// is not sent, nothing of it is handed over, and the user is told why once until a tone is heard.
TEST_F(SoundHeard, DeviceThatTakesNothingKeysNothingAndIsToldOnce)
{
    record->neverDrains = true;
    SoundOut sound({voice::kToneRate, 1});
    voice::DtmfSender sender(*radio, &sound);
    sender.pttOn = true;
    sender.lengthMs = 100;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        link.sim().clearLog();
        ASSERT_TRUE(sender.sendKey(QLatin1Char('9')));
        clock.advance(SoundOut::kTakeWaitMs - 1);
        EXPECT_TRUE(sender.playing()) << "waits for the output, unkeyed";
        clock.advance(1);
        EXPECT_FALSE(sender.playing());
        clock.advance(SoundOut::kHeardWaitCapMs);
        EXPECT_TRUE(frames().isEmpty()) << "never keyed";
        EXPECT_TRUE(record->chunks.empty()) << "nothing handed over";
    }
    ASSERT_EQ(messages.size(), 1) << "said once, not per tone";
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The tone was not sent"))) << messages[0].toStdString();
    EXPECT_EQ(sender.lastFailure(), messages[0]);

    // Once it takes the stream the tone is keyed and heard; a later failure is told again.
    record->neverDrains = false;
    link.sim().clearLog();
    ASSERT_TRUE(sender.sendKey(QLatin1Char('9')));
    EXPECT_EQ(frames(), QStringList{kKey});
    EXPECT_GE(msUntilRelease(1000), 100 + kLatencyMs);
    record->neverDrains = true;
    ASSERT_TRUE(sender.sendKey(QLatin1Char('9')));
    clock.advance(SoundOut::kTakeWaitMs + 10);
    EXPECT_EQ(messages.size(), 2);
}

TEST_F(SoundHeard, AFailedOutputIsOpenedAgainAndTheUserHearsWhenSoundGoesAndComesBack)
{
    SoundOut sound({voice::kToneRate, 1});
    voice::DtmfSender sender(*radio, &sound);
    sender.pttOn = true;
    sender.lengthMs = 100;
    // The chunks handed over, and whether the tone was keyed.
    const auto keyAndRelease = [&](QChar digit) {
        link.sim().clearLog();
        record->take();
        EXPECT_TRUE(sender.sendKey(digit));
        const qint64 released = msUntilRelease(SoundOut::kTakeWaitMs + SoundOut::kHeardWaitCapMs + 200);
        clock.advance(SoundOut::kTakeWaitMs);
        EXPECT_FALSE(sender.playing());
        if (released >= 0) {
            EXPECT_GE(released, 100 + kLatencyMs) << "keyed until the tone was heard";
        }
        return std::make_pair(record->take().size(), released >= 0);
    };
    EXPECT_EQ(keyAndRelease('1'), std::make_pair(std::size_t(1), true));
    ASSERT_EQ(record->opens, 1);

    // The server goes away: the next tone finds the device failed and cannot open another. Nothing is
    // keyed for a sound that cannot play; the user hears once that sound is gone, and once that the
    // tones are not sent.
    record->deviceFails = true;
    for (QChar digit : {QLatin1Char('2'), QLatin1Char('3'), QLatin1Char('4')}) {
        SCOPED_TRACE(digit.toLatin1());
        EXPECT_EQ(keyAndRelease(digit), std::make_pair(std::size_t(0), false));
        clock.advance(SoundOut::kReopenMs);
    }
    ASSERT_EQ(reports.size(), 1) << reports.join('\n').toStdString();
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("No sound"))) << reports[0].toStdString();
    EXPECT_TRUE(sound.silent());
    EXPECT_EQ(record->opens, 1) << "each open tried failed";
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The tone was not sent"))) << messages[0].toStdString();

    // Back: the next tone opens a new device and is heard; the user hears that sound is back.
    record->deviceFails = false;
    clock.advance(SoundOut::kReopenMs);
    EXPECT_EQ(keyAndRelease('5'), std::make_pair(std::size_t(1), true));
    EXPECT_EQ(record->opens, 2);
    EXPECT_EQ(sound.reopens(), 1);
    clock.advance(SoundOut::kSilenceMs + 10);
    ASSERT_EQ(reports.size(), 2) << reports.join('\n').toStdString();
    EXPECT_TRUE(reports[1].startsWith(QStringLiteral("Sound is back"))) << reports[1].toStdString();
    EXPECT_FALSE(sound.silent());
    // And it stays: later tones play on the new device, nothing more is said.
    EXPECT_EQ(keyAndRelease('6'), std::make_pair(std::size_t(1), true));
    clock.advance(SoundOut::kSilenceMs + 10);
    EXPECT_EQ(reports.size(), 2);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(record->opens, 2);
}

// A sound server asks a new stream for its first data when its sink next wakes, which may be seconds
// on: the key waits until it does, and PTT holds until the tone has been heard. A stream that is
// never asked for data is not keyed at all: the tone is not sent, and the user is told.
TEST_F(SoundHeard, AStreamTheServerStartsLateIsKeyedOnceItTakesTheTone)
{
    struct Case {
        const char *what;
        qint64 startsAfterMs;
        bool sent;
    } const cases[] = {
        {"starts 2.5 s late", 2500, true},
        {"never starts", 1000000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        record->startsAtUs = (clock.now() + c.startsAfterMs) * 1000;
        SoundOut sound({voice::kToneRate, 1});
        voice::DtmfSender sender(*radio, &sound);
        sender.pttOn = true;
        sender.lengthMs = 200;
        link.sim().clearLog();
        std::vector<std::pair<bool, qint64>> edges;  // PTT on/off, ms from the press
        const qint64 pressed = clock.now();
        QObject::connect(radio.get(), &Radio::transmittingChanged, &sender,
                         [&](bool on) { edges.emplace_back(on, clock.now() - pressed); });
        qint64 refusedMs = -1;
        QObject::connect(&sender, &voice::DtmfSender::playingChanged, &sender, [&](bool playing) {
            if (!playing && refusedMs < 0)
                refusedMs = clock.now() - pressed;
        });
        ASSERT_TRUE(sender.sendKey(QLatin1Char('5')));
        EXPECT_TRUE(sound.starting());
        clock.advance(10000);
        EXPECT_FALSE(sender.playing());
        if (c.sent) {
            ASSERT_EQ(edges.size(), 2u);
            EXPECT_GE(edges[0].second, 2500) << "keyed once the output takes the stream";
            EXPECT_LE(edges[0].second, 2500 + 10);
            EXPECT_GE(edges[1].second, 2500 + 200 + kLatencyMs) << "released once heard";
            EXPECT_LE(edges[1].second, edges[0].second + 200 + kLatencyMs + 2);
            EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        } else {
            EXPECT_TRUE(edges.empty()) << "never keyed";
            EXPECT_TRUE(frames().isEmpty());
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The tone was not sent")));
            // Told at the bound it names, not that bound after the start ran out.
            EXPECT_LE(refusedMs, SoundOut::kTakeWaitMs + 5);
        }
        EXPECT_FALSE(sound.starting());
    }
}

// The server hangs from just before the press: whatever the sender plays, the transmitter is never
// keyed, nothing of it is handed over, and nothing plays once the server answers again. Also where the
// device's take count moves on for a while after the hang (blocks the server granted before it, written
// late), as long as the device tells that its server has not answered since.
TEST_F(SoundHeard, NothingIsKeyedForAToneWhileTheServerHangs)
{
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "blocks granted before the hang taken after it" : "no take after the hang");
        record->tellsAnswers = late;
        nothingIsKeyedInAHang(late ? 3 : 0);
        if (HasFatalFailure())
            return;
    }
}

void SoundHeard::nothingIsKeyedInAHang(int grantedBeforeHang)
{
    SoundOut sound({voice::kToneRate, 1});
    voice::DtmfSender sender(*radio, &sound);
    sender.pttOn = true;
    sender.lengthMs = 100;
    struct Case {
        const char *what;
        std::function<bool()> start;
    };
    const Case cases[] = {
        {"keypad tone", [&] { return sender.sendKey(QLatin1Char('5')); }},
        {"1750 Hz",
         [&] {
             sender.play1750();
             return sender.playing();
         }},
        {"dual tone",
         [&] {
             sender.playDualTone();
             return sender.playing();
         }},
        {"number", [&] { return sender.sendNumber(QStringLiteral("1122"), 100); }},
        {"stored number", [&] { return sender.playStoredNumber(QStringLiteral("159#")); }},
    };
    ASSERT_TRUE(sender.sendKey(QLatin1Char('0')));  // the output plays before the hang
    clock.advance(1000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        record->take();
        link.sim().clearLog();
        record->hangs = true;
        record->grantedBeforeHang = grantedBeforeHang;
        ASSERT_TRUE(c.start());
        clock.advance(SoundOut::kTakeWaitMs + 5);
        EXPECT_FALSE(sender.playing());
        const qint64 played = record->playedFrames();
        record->hangs = false;
        clock.advance(5000);
        EXPECT_TRUE(frames().isEmpty()) << "never keyed";
        EXPECT_TRUE(record->take().empty()) << "nothing handed over";
        EXPECT_EQ(record->playedFrames(), played) << "nothing played after the hang";
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The tone was not sent:"))) << messages[0].toStdString();
        // Told once until a tone is heard: the next goes out whole.
        ASSERT_TRUE(sender.sendKey(QLatin1Char('0')));
        clock.advance(1000);
        EXPECT_EQ(frames(), (QStringList{kKey, kRelease}));
    }
}

// The server hangs while a keyed tone plays: PTT is let go within the stall bound, what was handed
// over and not heard is dropped, never heard after the release, and the user is told.
TEST_F(SoundHeard, AHangWhileAToneIsKeyedReleasesAndDropsTheRest)
{
    SoundOut sound({voice::kToneRate, 1});
    voice::DtmfSender sender(*radio, &sound);
    sender.pttOn = true;
    sender.lengthMs = 100;
    struct Case {
        const char *what;
        std::function<bool()> start;
        qint64 hangAfterMs;
    };
    const Case cases[] = {
        {"1750 Hz",
         [&] {
             sender.play1750();
             return sender.playing();
         },
         400},
        {"number, in a pause", [&] { return sender.sendNumber(QStringLiteral("123456"), 200); }, 350},
        {"stored number, in a tone", [&] { return sender.playStoredNumber(QStringLiteral("1122")); }, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        link.sim().clearLog();
        const int clears = record->clears, closes = record->closes;
        ASSERT_TRUE(c.start());
        ASSERT_EQ(frames(), QStringList{kKey});
        clock.advance(c.hangAfterMs);
        record->hangs = true;
        const qint64 released = msUntilRelease(5000);
        ASSERT_GE(released, 0);
        EXPECT_LE(released, SoundOut::kStallMs + SoundOut::kStallMs / 6 + 2) << "let go within the stall bound";
        EXPECT_FALSE(sender.playing());
        EXPECT_GT(record->clears, clears) << "what was not heard is dropped";
        EXPECT_EQ(record->closes, closes + 1) << "the stalled stream let go of, with what its server holds";
        const qint64 played = record->playedFrames();
        // A key pressed while it still hangs finds a new stream that takes nothing: not keyed.
        ASSERT_TRUE(sender.sendKey(QLatin1Char('0')));
        clock.advance(SoundOut::kTakeWaitMs + 5);
        EXPECT_FALSE(sender.playing());
        EXPECT_EQ(frames(), (QStringList{kKey, kRelease}));
        record->hangs = false;
        clock.advance(5000);
        EXPECT_EQ(record->playedFrames(), played) << "nothing heard after the release";
        EXPECT_EQ(frames(), (QStringList{kKey, kRelease}));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The tone was not sent whole"))) << messages[0].toStdString();
        // The output is opened anew for the next tone, which goes out whole.
        link.sim().clearLog();
        ASSERT_TRUE(sender.sendKey(QLatin1Char('0')));
        clock.advance(1000);
        EXPECT_EQ(frames(), (QStringList{kKey, kRelease}));
    }
}

// A sound given up says whether the server answered meanwhile: a server that hangs "does not
// answer", and what it holds may still play; one that answers while the stream takes nothing (a
// machine too busy to feed it) is not called hung, and its stream is let go of with what it holds.
TEST_F(SoundHeard, AToneGivenUpSaysWhetherTheServerAnsweredMeanwhile)
{
    record->tellsAnswers = true;
    SoundOut sound({voice::kToneRate, 1});
    voice::DtmfSender sender(*radio, &sound);
    sender.pttOn = true;
    sender.lengthMs = 100;
    struct Case {
        const char *what;
        bool answers;     // the server answers while the stream is still
        bool keyedFirst;  // the stream stops once the tone is keyed, not before the press
    };
    const Case cases[] = {
        {"a hang before the press", false, false},
        {"still before the press, the server answering", true, false},
        {"a hang inside the tone", false, true},
        {"still inside the tone, the server answering", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        link.sim().clearLog();
        const int closes = record->closes;
        record->answersInHang = c.answers;
        if (!c.keyedFirst)
            record->hangs = true;
        sender.play1750();
        ASSERT_TRUE(sender.playing());
        if (c.keyedFirst) {
            ASSERT_EQ(frames(), QStringList{kKey});
            clock.advance(200);
            record->hangs = true;
        }
        clock.advance(SoundOut::kTakeWaitMs + SoundOut::kHeardWaitCapMs);
        EXPECT_FALSE(sender.playing());
        EXPECT_EQ(frames(), c.keyedFirst ? (QStringList{kKey, kRelease}) : QStringList{});
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(c.keyedFirst ? QStringLiteral("The tone was not sent whole")
                                                        : QStringLiteral("The tone was not sent:")))
            << messages[0].toStdString();
        EXPECT_EQ(messages[0].contains(QStringLiteral("does not answer")), !c.answers) << messages[0].toStdString();
        EXPECT_EQ(messages[0].contains(QStringLiteral("answers, but")), c.answers) << messages[0].toStdString();
        EXPECT_EQ(messages[0].contains(QStringLiteral("may still play")), c.keyedFirst && !c.answers)
            << messages[0].toStdString();
        if (c.keyedFirst) {
            EXPECT_EQ(record->closes, closes + 1) << "the stalled stream let go of";
        }
        record->hangs = false;
        // A later failure is told again only after a tone is heard.
        ASSERT_TRUE(sender.sendKey(QLatin1Char('0')));
        clock.advance(1000);
        EXPECT_FALSE(sender.playing());
    }
}

// The voice keyer's announcement with "turn on TX while playing recordings": no key while the output
// takes nothing, and a hang during it releases and drops the rest.
TEST_F(SoundHeard, AnAnnouncementIsKeyedOnlyWhileItsOutputTakesIt)
{
    SoundOut sound({kWaveRate, 1});
    Activity activity;
    voice::VoiceKeyer keyer(*radio, &activity, &sound);
    keyer.load();
    keyer.setTxOnPlay(true);
    QDir().mkpath(voice::voiceFolder());
    ASSERT_TRUE(
        wave::write(voice::voiceFilePath(voice::VoiceFile::Announcement, 0), QVector<qint16>(kWaveRate * 3, 1000)));

    record->hangs = true;
    ASSERT_TRUE(keyer.play(voice::VoiceFile::Announcement, 0));
    clock.advance(voice::kKeyWaitMs + SoundOut::kTakeWaitMs + 5);
    EXPECT_FALSE(keyer.playing());
    EXPECT_FALSE(activity.isOn(Activity::Tx));
    EXPECT_TRUE(frames().isEmpty()) << "never keyed";
    EXPECT_TRUE(record->take().empty());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The recording was not sent:"))) << messages[0].toStdString();

    // Heard whole once the output takes again (and a later failure is told again).
    record->hangs = false;
    messages.clear();
    ASSERT_TRUE(keyer.play(voice::VoiceFile::Announcement, 0));
    clock.advance(voice::kKeyWaitMs + 3000 + kLatencyMs + 5);
    EXPECT_FALSE(keyer.playing());
    EXPECT_EQ(frames(), (QStringList{kKey, kRelease}));
    EXPECT_TRUE(messages.isEmpty());

    link.sim().clearLog();
    ASSERT_TRUE(keyer.play(voice::VoiceFile::Announcement, 0));
    clock.advance(voice::kKeyWaitMs + 500);
    ASSERT_EQ(frames(), QStringList{kKey});
    record->hangs = true;
    const qint64 released = msUntilRelease(5000);
    ASSERT_GE(released, 0);
    EXPECT_LE(released, SoundOut::kStallMs + SoundOut::kStallMs / 6 + 2);
    const qint64 played = record->playedFrames();
    record->hangs = false;
    clock.advance(5000);
    EXPECT_EQ(record->playedFrames(), played) << "nothing heard after the release";
    EXPECT_FALSE(keyer.playing());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The recording was not sent whole")))
        << messages[0].toStdString();
}

// A number's tones are placed in the stream after the pauses since the one before, so that a late
// output keeps them: "1122" is two pairs of tones with their pauses, never "122".
TEST_F(SoundHeard, ANumbersTonesArePlacedWithTheirPauses)
{
    SoundOut sound({voice::kToneRate, 1});
    voice::DtmfSender sender(*radio, &sound);
    sender.lengthMs = 100;
    sender.numberDelayMs = 120;
    const qint64 tone = voice::kToneRate / 10;
    struct Case {
        const char *what;
        std::function<bool()> start;
        qint64 pauseFrames;
    };
    const Case cases[] = {
        {"number", [&] { return sender.sendNumber(QStringLiteral("1122"), 90); }, qint64(90) * voice::kToneRate / 1000},
        {"stored number", [&] { return sender.playStoredNumber(QStringLiteral("1122")); },
         qint64(120) * voice::kToneRate / 1000 + qint64(voice::DtmfSender::kNumberLeadMs) * voice::kToneRate / 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        record->take();
        const qint64 first = record->writtenFrames;
        ASSERT_TRUE(c.start());
        clock.advance(3000);
        const auto chunks = record->take();
        ASSERT_EQ(chunks.size(), 4u);
        EXPECT_EQ(chunks[0].atFrame, -1) << "the first behind what is queued";
        for (int i = 1; i < 4; ++i) {
            SCOPED_TRACE(i);
            // The in-memory device writes no silence before a placed write: its stream ends
            // where the last tone does.
            EXPECT_EQ(chunks[size_t(i)].atFrame, first + i * tone + c.pauseFrames);
        }
    }
}

class SoundHeardWindow : public RootFixture {
protected:
    VirtualClock clock;
};

TEST_F(SoundHeardWindow, SilenceShowsInTheStatusBar)
{
    const auto previous = SoundOut::setSilenceReporter({});
    auto record = std::make_shared<MemorySoundSink::Record>();
    record->neverDrains = true;
    SoundOut::setSinkFactory(MemorySoundSink::factory(record));
    {
        Root &r = makeRoot();
        SoundOut sound({44100, 1});
        ASSERT_TRUE(sound.open());
        ASSERT_TRUE(sound.play(QVector<qint16>(4410, 1000)));
        clock.advance(SoundOut::kSilenceMs - 1);
        EXPECT_TRUE(r.statusBar()->currentMessage().isEmpty());
        clock.advance(1);
        EXPECT_TRUE(r.statusBar()->currentMessage().startsWith(QStringLiteral("No sound")))
            << r.statusBar()->currentMessage().toStdString();
        EXPECT_TRUE(messages.empty());
        sound.close();
    }
    SoundOut::setSinkFactory({});
    SoundOut::setSilenceReporter(previous);
}

}  // namespace
}  // namespace pelorin::test
