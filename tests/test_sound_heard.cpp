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

TEST_F(SoundHeard, DeviceThatTakesNothingIsToldOnceAndKeyingGoesOn)
{
    record->neverDrains = true;
    SoundOut sound({voice::kToneRate, 1});
    voice::DtmfSender sender(*radio, &sound);
    sender.pttOn = true;
    sender.lengthMs = 100;
    for (int i = 0; i < 3; ++i) {
        link.sim().clearLog();
        ASSERT_TRUE(sender.sendKey(QLatin1Char('9')));
        const qint64 released = msUntilRelease(SoundOut::kSilenceMs + SoundOut::kHeardWaitCapMs + 200);
        ASSERT_GE(released, 100) << i;
        EXPECT_LE(released, i == 0 ? SoundOut::kSilenceMs + 2 : 102) << "released without sound, as without a device";
        clock.advance(SoundOut::kSilenceMs);
    }
    EXPECT_TRUE(sound.silent());
    ASSERT_EQ(reports.size(), 1) << "said once, not per tone";
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("No sound"))) << reports[0].toStdString();
    EXPECT_TRUE(messages.isEmpty()) << "no message box";

    // Playing again ends the silence, and is told; a later silence is told again.
    record->neverDrains = false;
    ASSERT_TRUE(sender.sendKey(QLatin1Char('9')));
    clock.advance(SoundOut::kSilenceMs + 200);
    EXPECT_FALSE(sound.silent());
    ASSERT_EQ(reports.size(), 2);
    EXPECT_TRUE(reports[1].startsWith(QStringLiteral("Sound is back"))) << reports[1].toStdString();
    record->neverDrains = true;
    ASSERT_TRUE(sender.sendKey(QLatin1Char('9')));
    clock.advance(SoundOut::kSilenceMs + SoundOut::kHeardWaitCapMs + 200);
    ASSERT_EQ(reports.size(), 3);
    EXPECT_TRUE(reports[2].startsWith(QStringLiteral("No sound")));
}

TEST_F(SoundHeard, AFailedOutputIsOpenedAgainAndTheUserHearsWhenSoundGoesAndComesBack)
{
    SoundOut sound({voice::kToneRate, 1});
    voice::DtmfSender sender(*radio, &sound);
    sender.pttOn = true;
    sender.lengthMs = 100;
    const auto keyAndRelease = [&](QChar digit) {
        link.sim().clearLog();
        record->take();
        EXPECT_TRUE(sender.sendKey(digit));
        const qint64 released = msUntilRelease(SoundOut::kSilenceMs + SoundOut::kHeardWaitCapMs + 200);
        EXPECT_GE(released, 100) << "keyed for the tone's length, heard or not";
        return record->take().size();
    };
    EXPECT_EQ(keyAndRelease('1'), 1u);
    ASSERT_EQ(record->opens, 1);

    // The server goes away: the next tone finds the device failed and cannot open another. The
    // keying goes on without sound, and the user hears once that sound is gone.
    record->deviceFails = true;
    for (QChar digit : {QLatin1Char('2'), QLatin1Char('3'), QLatin1Char('4')}) {
        SCOPED_TRACE(digit.toLatin1());
        EXPECT_EQ(keyAndRelease(digit), 0u);
        clock.advance(SoundOut::kReopenMs);
    }
    ASSERT_EQ(reports.size(), 1) << reports.join('\n').toStdString();
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("No sound"))) << reports[0].toStdString();
    EXPECT_TRUE(sound.silent());
    EXPECT_EQ(record->opens, 1) << "each open tried failed";

    // Back: the next tone opens a new device and is heard; the user hears that sound is back.
    record->deviceFails = false;
    clock.advance(SoundOut::kReopenMs);
    EXPECT_EQ(keyAndRelease('5'), 1u);
    EXPECT_EQ(record->opens, 2);
    EXPECT_EQ(sound.reopens(), 1);
    clock.advance(SoundOut::kSilenceMs + 10);
    ASSERT_EQ(reports.size(), 2) << reports.join('\n').toStdString();
    EXPECT_TRUE(reports[1].startsWith(QStringLiteral("Sound is back"))) << reports[1].toStdString();
    EXPECT_FALSE(sound.silent());
    EXPECT_TRUE(messages.isEmpty()) << "no message box";
    // And it stays: later tones play on the new device, nothing more is said.
    EXPECT_EQ(keyAndRelease('6'), 1u);
    clock.advance(SoundOut::kSilenceMs + 10);
    EXPECT_EQ(reports.size(), 2);
    EXPECT_EQ(record->opens, 2);
}

// A sound server asks a new stream for its first data when its sink next wakes, which may be seconds
// on: the tone waits in the stream meanwhile, and PTT holds until it has been heard. A stream that is
// never asked for data is told silent once its start time is over, and the keying ends.
TEST_F(SoundHeard, AStreamTheServerStartsLateIsHeardBeforeTheRelease)
{
    struct Case {
        const char *what;
        qint64 startsAfterMs;
        qint64 releasedFrom, releasedTo;
        int reports;
    } const cases[] = {
        {"starts 2.5 s late", 2500, 2500 + 200 + kLatencyMs, 2500 + 200 + kLatencyMs + 2, 0},
        {"never starts", 1000000, SoundOut::kStartCapMs, SoundOut::kStartCapMs + SoundOut::kHeardWaitCapMs + 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        record->startsAtUs = (clock.now() + c.startsAfterMs) * 1000;
        SoundOut sound({voice::kToneRate, 1});
        voice::DtmfSender sender(*radio, &sound);
        sender.pttOn = true;
        sender.lengthMs = 200;
        link.sim().clearLog();
        ASSERT_TRUE(sender.sendKey(QLatin1Char('5')));
        EXPECT_TRUE(sound.starting());
        const qint64 released = msUntilRelease(10000);
        EXPECT_GE(released, c.releasedFrom);
        EXPECT_LE(released, c.releasedTo);
        clock.advance(2 * SoundOut::kSilenceMs);
        EXPECT_EQ(reports.size(), c.reports) << reports.join('\n').toStdString();
        EXPECT_FALSE(sound.starting());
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
