// The voice link's audio engine: GSM 06.10 in 65-byte blocks, whole 325-byte units played from the
// received bytes, five playback buffers, the level and volume reports, and failing devices.
#include "tests/VoipFixture.h"

#include "voip/VoiceEngine.h"

namespace pelorin::test {
namespace {

using voip::clVoice;

// `units` 325-byte units of a coded 440 Hz tone.
QByteArray codedTone(int units)
{
    GsmCodec codec;
    return codec.encode(tonePcm(units * 1600));
}

class VoipEngine : public VoipFixture {
protected:
    // Every event of the engine, in order, as text.
    void record()
    {
        QObject::connect(&engine, &clVoice::Volume,
                         [this](int s, int v) { events << QStringLiteral("Volume(%1,%2)").arg(s).arg(v); });
        QObject::connect(&engine, &clVoice::SoundLevel,
                         [this](int s, int v) { events << QStringLiteral("SoundLevel(%1,%2)").arg(s).arg(v); });
        QObject::connect(&engine, &clVoice::PlayTime,
                         [this](int ms) { events << QStringLiteral("PlayTime(%1)").arg(ms); });
        QObject::connect(&engine, &clVoice::CompressedDataReady,
                         [this](const QByteArray &b) { events << QStringLiteral("Chunk(%1)").arg(b.size()); });
        QObject::connect(&engine, &clVoice::PlayError, [this](const QString &t) { events << "PlayError(" + t + ")"; });
        QObject::connect(&engine, &clVoice::RecError, [this](const QString &t) { events << "RecError(" + t + ")"; });
    }
    clVoice engine;
    QStringList events;
};

TEST(GsmCodec, BlocksOf65BytesDecodeBackToTheTone)
{
    GsmCodec encoder, decoder;
    ASSERT_TRUE(encoder.isValid());
    const QByteArray coded = encoder.encode(tonePcm(3200) + QByteArray(100, '\0'));  // the part block is left out
    ASSERT_EQ(coded.size(), 10 * GsmCodec::kBlockBytes);
    const QByteArray pcm = decoder.decode(coded + QByteArray(64, '\0'));
    ASSERT_EQ(pcm.size(), 10 * GsmCodec::kPcmBlockBytes);
    EXPECT_NEAR(toneHz(pcm), 440, 5);
}

// A talk that ends in silence (a tone cut off, digital silence after it) decodes to rest: from 40 ms
// after the tone's last sample (the coder's rendering of its end) every sample is within 1 % of full
// scale of zero. Tones of several frequencies and levels, cut at every few samples of the coder's
// frames; the tone itself still decodes at its frequency. What the decoder gives by itself there
// is an offset of up to a tenth of full scale, held for some 150 ms.
TEST(GsmCodec, ATalkEndingInSilenceDecodesToRest)
{
    constexpr int kRestFrom = 320;  // 40 ms
    constexpr int kLimit = 328;     // 1 % of full scale
    int worst = 0;
    std::string worstCase;
    for (const double hz : {300.0, 440.0, 800.0, 1500.0, 3000.0})
        for (const int amplitude : {3000, 12000})
            for (int toneSamples = 8000; toneSamples < 8320; toneSamples += 7) {
                GsmCodec encoder, decoder;
                const QByteArray pcm =
                    tonePcm(toneSamples, hz, amplitude) + QByteArray(2 * (16000 - toneSamples), '\0');
                const QByteArray decoded = decoder.decode(encoder.encode(pcm));
                ASSERT_EQ(decoded.size(), pcm.size());
                for (int i = toneSamples + kRestFrom; i < 16000; ++i) {
                    const int x = std::abs(int(qFromLittleEndian<qint16>(decoded.constData() + 2 * i)));
                    if (x > worst) {
                        worst = x;
                        worstCase = std::to_string(int(hz)) + " Hz at " + std::to_string(amplitude) + ", cut after " +
                                    std::to_string(toneSamples) + " samples: " + std::to_string(x) + " at " +
                                    std::to_string((i - toneSamples) / 8) + " ms after the tone";
                    }
                }
                if (toneSamples == 8000) {
                    EXPECT_NEAR(toneHz(decoded.left(2 * toneSamples)), hz, hz / 100) << hz << " Hz at " << amplitude;
                }
            }
    std::printf("[ talk end ] from 40 ms after a tone ends, at most %d of 32768 (%s)\n", worst, worstCase.c_str());
    EXPECT_LE(worst, kLimit) << worstCase;
}

TEST_F(VoipEngine, AUnitPlaysWhenItsLastByteArrives)
{
    engine.PlayStart();
    record();
    const QByteArray unit = codedTone(1);
    engine.PlayData(unit.left(324));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(writtenSampleCounts().empty());
    engine.PlayData(unit.mid(324));
    EXPECT_EQ(writtenSampleCounts(), std::vector<int>{1600});  // 3200 bytes
    ASSERT_EQ(events.size(), 2);
    EXPECT_TRUE(events[0].startsWith(QLatin1String("SoundLevel(0,")));
    EXPECT_EQ(events[1], QStringLiteral("PlayTime(200)"));
    EXPECT_TRUE(engine.playQueue().isEmpty());
}

TEST_F(VoipEngine, UnitsArrivingTogetherAreOneWriteAndTheRestWaits)
{
    engine.PlayStart();
    record();
    const QByteArray bytes = codedTone(3).left(700);
    engine.PlayData(bytes);
    EXPECT_EQ(writtenSampleCounts(), std::vector<int>{3200});  // 6400 bytes
    EXPECT_TRUE(events.contains(QStringLiteral("PlayTime(400)")));
    EXPECT_EQ(engine.playQueue(), bytes.mid(650));
}

TEST_F(VoipEngine, ASixthUnitFindsNoFreeBufferAndIsDropped)
{
    engine.PlayStart();
    record();
    const QByteArray units = codedTone(7);
    for (int i = 0; i < 6; ++i)
        engine.PlayData(units.mid(i * 325, 325));
    EXPECT_EQ(writtenSampleCounts().size(), 5u);
    EXPECT_EQ(events.count(QStringLiteral("PlayTime(200)")), 5);
    EXPECT_TRUE(engine.playQueue().isEmpty());
    clock.advance(clVoice::kCushionMs + clVoice::kUnitMs);  // the first buffer, behind the cushion, has played
    engine.PlayData(units.mid(6 * 325, 325));
    EXPECT_EQ(writtenSampleCounts().size(), 1u);
}

// A burst from the peer, or the backlog a stalled network releases: only the newest audio that fits
// ahead is heard, the older units are dropped before they are decoded, and nothing stays queued.
TEST_F(VoipEngine, ABurstOrABacklogLeavesAtMostASecondAhead)
{
    engine.PlayStart();
    const int older = 20'000;  // 6.5 MB, 4000 s of garbage
    const QByteArray tone = codedTone(clVoice::kPlayBuffers);
    engine.PlayData(QByteArray(older * clVoice::ChunkBytes, '\x5a') + tone + tone.left(100));
    std::vector<MemorySoundSink::Chunk> chunks = played->take();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].samples.size(), clVoice::kMaxAheadMs * clVoice::kSampleRate / 1000);
    QByteArray pcm(reinterpret_cast<const char *>(chunks[0].samples.constData()), chunks[0].samples.size() * 2);
    EXPECT_NEAR(toneHz(pcm), 440, 5) << "the newest units are the ones heard";
    EXPECT_EQ(engine.playQueue(), tone.left(100));
    EXPECT_EQ(engine.droppedUnits(), quint64(older));

    // The burst is its own cushion and plays at once. 400 ms later, 600 ms of it still to play, the
    // backlog of a stall arrives, 50 units and the rest of the part unit: of what it brings only as
    // much as fits with those 600 ms into the second and the cushion can wait to be heard.
    clock.advance(400);
    engine.PlayData(tone.mid(100, 225) + codedTone(50));
    const int fit = (clVoice::kMaxAheadMs + clVoice::kCushionMs - 600) / clVoice::kUnitMs;
    EXPECT_EQ(writtenSampleCounts(), std::vector<int>{fit * 1600});
    EXPECT_TRUE(engine.playQueue().isEmpty());
    EXPECT_EQ(engine.droppedUnits(), quint64(older + 51 - fit));
}

TEST_F(VoipEngine, BytesWhilePlaybackIsClosedAreIgnored)
{
    record();
    engine.PlayData(codedTone(1));
    engine.PlayStart();
    engine.PlayStop();
    engine.PlayData(codedTone(1));
    EXPECT_TRUE(writtenSampleCounts().empty());
    EXPECT_FALSE(events.contains(QStringLiteral("PlayTime(200)")));
    EXPECT_TRUE(engine.playQueue().isEmpty());
}

TEST_F(VoipEngine, CaptureLevelComesBeforeItsChunk)
{
    struct Case {
        int peak, level;
    };
    engine.RecordStart();
    ASSERT_EQ(captures.size(), 1u);
    record();
    for (const Case c :
         {Case{0, 0}, Case{32767, 100}, Case{-32768, 100}, Case{164, 1}, Case{16384, 50}, Case{163, 0}}) {
        events.clear();
        captures[0]->feed(bufferWithPeak(c.peak));
        EXPECT_EQ(events, (QStringList{QStringLiteral("SoundLevel(1,%1)").arg(c.level), QStringLiteral("Chunk(325)")}))
            << c.peak;
    }
}

TEST_F(VoipEngine, StopsOnANeverStartedEngineReportBothSidesClosed)
{
    record();
    engine.RecordStop();
    engine.PlayStop();
    EXPECT_EQ(events, (QStringList{"Volume(1,-1)", "SoundLevel(1,0)", "Volume(0,-1)", "SoundLevel(0,0)"}));
}

// A unit that finds the output run dry starts a cushion behind what the device takes next, so that a
// late next unit follows without a hole; units that come in time queue behind it as they are.
TEST_F(VoipEngine, AUnitAfterADryOutputStartsBehindACushion)
{
    engine.PlayStart();
    const qint64 cushion = qint64(clVoice::kCushionMs) * clVoice::kSampleRate / 1000;
    const qint64 next = SoundOut::shared(clVoice::outputFormat()).nextFrame();
    engine.PlayData(codedTone(1));
    auto chunks = played->take();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].atFrame, next + cushion) << "the first unit";
    // The next unit in time (before the first has played) queues behind it.
    clock.advance(clVoice::kUnitMs - 20);
    engine.PlayData(codedTone(1));
    chunks = played->take();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].atFrame, -1);
    // After a pause the output ran dry: the cushion again.
    clock.advance(2000);
    const qint64 later = SoundOut::shared(clVoice::outputFormat()).nextFrame();
    engine.PlayData(codedTone(1));
    chunks = played->take();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].atFrame, later + cushion);
    engine.PlayStop();
}

// The unit behind the cushion is heard the cushion later: a next unit up to the cushion late still
// follows it without a hole. One later than that finds the output dry: up to a unit after the run-out
// it is a unit of the talk that came late, and it is heard at once (its hole no longer than it was
// late); later still, a talk that starts anew behind a cushion of its own. Units that come together
// after a stall upstream are a cushion of their own.
TEST_F(VoipEngine, ALateUnitIsHeardAtOnceAndATalkStartsBehindTheCushion)
{
    const qint64 unit = qint64(clVoice::kUnitMs) * clVoice::kSampleRate / 1000;
    const qint64 cushion = qint64(clVoice::kCushionMs) * clVoice::kSampleRate / 1000;
    const auto behindBacklog = [&](int units) { return std::max<qint64>(0, cushion - (units - 1) * unit); };
    constexpr qint64 kQueued = -1;
    struct Case {
        int lateMs;     // after the first unit's own 200 ms
        int units;      // that come together then
        qint64 placed;  // frames after the device's next frame, or queued behind what was written
    };
    const int c = clVoice::kCushionMs, u = clVoice::kUnitMs;
    for (const Case t : {Case{0, 1, kQueued}, Case{60, 1, kQueued}, Case{c - 1, 1, kQueued}, Case{c, 1, 0},
                         Case{c + u / 2, 1, 0}, Case{c + u - 1, 1, 0}, Case{c + u, 1, cushion},
                         Case{2000, 1, cushion}, Case{2000, 2, behindBacklog(2)}, Case{2000, 3, behindBacklog(3)},
                         Case{c + u / 2, 3, 0}}) {
        SCOPED_TRACE(testing::Message() << t.lateMs << " ms late, " << t.units << " units");
        engine.PlayStart();
        const qint64 first = SoundOut::shared(clVoice::outputFormat()).nextFrame();
        engine.PlayData(codedTone(1));
        auto chunks = played->take();
        ASSERT_EQ(chunks.size(), 1u);
        EXPECT_EQ(chunks[0].atFrame, first + cushion) << "the first starts behind the cushion";
        clock.advance(clVoice::kUnitMs + t.lateMs);
        const qint64 next = SoundOut::shared(clVoice::outputFormat()).nextFrame();
        engine.PlayData(codedTone(t.units));
        chunks = played->take();
        ASSERT_EQ(chunks.size(), 1u);
        EXPECT_EQ(chunks[0].atFrame < 0 ? kQueued : chunks[0].atFrame - next, t.placed);
        EXPECT_EQ(engine.droppedUnits(), 0u);
        engine.PlayStop();
        clock.advance(2000);
    }
}

TEST_F(VoipEngine, VolumeIsSetOnlyWhileTheSideIsOpen)
{
    record();
    engine.PlayVolume(1, 50);
    EXPECT_EQ(events, QStringList{"Volume(0,0)"});
    engine.PlayStart();
    events.clear();
    engine.PlayVolume(1, 50);
    EXPECT_EQ(events, QStringList{"Volume(0,50)"});
    events.clear();
    engine.PlayVolume(0, 0);
    EXPECT_EQ(events, QStringList{"Volume(0,50)"});
    // The volume scales what is played.
    engine.PlayData(codedTone(1));
    const auto chunks = played->take();
    ASSERT_EQ(chunks.size(), 1u);
    int peak = 0;
    for (qint16 s : chunks[0].samples)
        peak = std::max(peak, std::abs(int(s)));
    EXPECT_LT(peak, 5000);
}

TEST_F(VoipEngine, ADeviceThatCannotOpenStopsItsSideThenSaysWhy)
{
    record();
    played->failOpen = true;
    engine.PlayStart();
    EXPECT_EQ(events, (QStringList{"Volume(0,-1)", "SoundLevel(0,0)", "PlayError(No sound output device (test))"}));
    EXPECT_FALSE(engine.playing());
    events.clear();
    captureFails = true;
    engine.RecordStart();
    EXPECT_EQ(events, (QStringList{"Volume(1,-1)", "SoundLevel(1,0)", "RecError(No sound input device (test))"}));
}

}  // namespace
}  // namespace pelorin::test
