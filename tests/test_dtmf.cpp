// The DTMF and tone encoder: the tone generator, the keypad and a stored number keyed around their
// tones, the 1750 Hz and dual tones, one tone at a time, and no sound output failing soft.
#include "tests/Fixture.h"

#include "platform/MessageBox.h"
#include "platform/SoundOut.h"
#include "voice/DtmfSender.h"

namespace pelorin::test {
namespace {

using voice::makeDtmfTone;

TEST(DtmfTone, GeneratorCases)
{
    const QVector<qint16> t = makeDtmfTone(697, 0.1f);
    ASSERT_EQ(t.size(), 4410);
    EXPECT_EQ(t[0], 2274);
    EXPECT_EQ(makeDtmfTone(697, 0.001f).size(), 44);
    EXPECT_EQ(makeDtmfTone(697, 2.0f).size(), 88200);
    // The last sample is faded to 1/40, never to 0; samples before the last 40 are not faded.
    const double last = std::sin(4410 / (44100.0 / 697 / 6.2831853)) * 22936.9;
    EXPECT_NEAR(t[4409], last * 0.025, 1.5);
    for (float hz : {0.0f, 20001.0f, -5.0f})
        EXPECT_TRUE(makeDtmfTone(hz, 1).isEmpty()) << hz;
    for (float s : {0.0f, 60.5f})
        EXPECT_TRUE(makeDtmfTone(1000, s).isEmpty()) << s;
    const QVector<qint16> mix = voice::mixTones(makeDtmfTone(770, 0.1f), makeDtmfTone(1336, 0.1f));
    EXPECT_EQ(mix.size(), 4410);
    EXPECT_LE(*std::max_element(mix.begin(), mix.end()), 22937);
}

TEST(DtmfTone, KeypadLayout)
{
    int row = -1, column = -1;
    const QString keys = QStringLiteral("123A456B789C*0#D");
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(voice::dtmfKey(keys[i], &row, &column));
        EXPECT_EQ(row * 4 + column, i);
    }
    EXPECT_FALSE(voice::dtmfKey(QLatin1Char('E'), &row, &column));
    EXPECT_FALSE(voice::dtmfKey(QChar(0x00e9), &row, &column));
}

class DtmfSend : public RadioFixture {
protected:
    void SetUp() override
    {
        RadioFixture::SetUp();
        record->clockUs = [this] { return clock.now() * 1000; };
        sound = std::make_unique<SoundOut>(SoundFormat{44100, 1});
        SoundOut::setSinkFactory(MemorySoundSink::factory(record));
        setMessageHandler([this](const MessageRecord &m) {
            messages << m.text;
            return QMessageBox::Ok;
        });
        sender = std::make_unique<voice::DtmfSender>(*radio, sound.get());
        sender->pttOn = true;
    }
    void TearDown() override
    {
        sender.reset();
        SoundOut::setSinkFactory({});
        setMessageHandler({});
        RadioFixture::TearDown();
    }
    // The frames and tones in order: "F:<hex>" per frame, "T:<ms>" per tone.
    QStringList frames()
    {
        QStringList out;
        for (const QByteArray &f : link.sim().frames())
            out << QString::fromLatin1(f.toHex(' '));
        return out;
    }
    std::shared_ptr<MemorySoundSink::Record> record = std::make_shared<MemorySoundSink::Record>();
    std::unique_ptr<SoundOut> sound;
    std::unique_ptr<voice::DtmfSender> sender;
    QStringList messages;
};

TEST_F(DtmfSend, KeyKeysPlaysAndReleasesAfterTheTone)
{
    sender->lengthMs = 100;
    ASSERT_TRUE(sender->sendKey(QLatin1Char('5')));
    EXPECT_EQ(frames(), QStringList{"00 00 00 00 08"});
    clock.advance(99);
    EXPECT_EQ(frames().size(), 1);
    clock.advance(2);
    EXPECT_EQ(frames(), (QStringList{"00 00 00 00 08", "00 00 00 00 88"}));
    const auto chunks = record->take();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].samples, voice::mixTones(makeDtmfTone(770, 0.1f), makeDtmfTone(1336, 0.1f)));
    EXPECT_FALSE(sender->playing());
}

// Keys pressed while a tone waits for a late output (another program opening a capture on the
// server held it up by more than a second) each wait their turn: every one is played, in the order
// pressed, each keyed alone around its tone and released once its last sample has been heard; a
// stop drops those still waiting.
TEST_F(DtmfSend, KeysPressedWhileAToneIsLateArePlayedInOrder)
{
    // The device takes its first data 1.5 s from now, and plays 300 ms behind what it takes.
    const qint64 startsAtMs = clock.now() + 1500;
    record->startsAtUs = startsAtMs * 1000;
    record->latencyUs = 300'000;
    sender->lengthMs = 100;
    std::vector<std::pair<bool, qint64>> edges;  // PTT on/off, ms
    QObject::connect(radio.get(), &Radio::transmittingChanged, [&](bool on) { edges.emplace_back(on, clock.now()); });
    const QString keys = QStringLiteral("159#");
    const qint64 start = clock.now();
    for (QChar key : keys) {
        ASSERT_TRUE(sender->sendKey(key)) << key.toLatin1();
        clock.advance(150);
    }
    EXPECT_EQ(sender->keysWaiting(), 3);
    clock.advance(1500 + 4 * (300 + 100 + 10) + 500);
    EXPECT_FALSE(sender->playing());
    const auto chunks = record->take();
    ASSERT_EQ(chunks.size(), 4u);
    ASSERT_EQ(edges.size(), 8u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        int row = 0, column = 0;
        ASSERT_TRUE(voice::dtmfKey(keys[i], &row, &column));
        EXPECT_EQ(chunks[i].samples, voice::mixTones(makeDtmfTone(voice::kDtmfRowHz[row], 0.1f),
                                                     makeDtmfTone(voice::kDtmfColHz[column], 0.1f)));
        // Heard from its write plus the latency, for its length: inside its own PTT.
        const qint64 heardFromMs = std::max(chunks[i].us / 1000, startsAtMs) + 300, heardToMs = heardFromMs + 100;
        EXPECT_TRUE(edges[2 * i].first);
        EXPECT_LE(edges[2 * i].second, heardFromMs);
        EXPECT_FALSE(edges[2 * i + 1].first);
        EXPECT_GE(edges[2 * i + 1].second, heardToMs);
        if (i > 0) {
            EXPECT_GE(edges[2 * i].second, edges[2 * i - 1].second);
        }
    }
    // Handed over and keyed once the device takes the stream, not before.
    EXPECT_GE(chunks[0].us / 1000, startsAtMs);
    EXPECT_LT(chunks[0].us / 1000 - startsAtMs, 10);
    EXPECT_GE(edges[0].second, startsAtMs);
    (void)start;

    // A stop ends the tone and drops the keys behind it.
    ASSERT_TRUE(sender->sendKey(QLatin1Char('1')));
    ASSERT_TRUE(sender->sendKey(QLatin1Char('2')));
    sender->stop();
    EXPECT_EQ(sender->keysWaiting(), 0);
    clock.advance(5000);
    EXPECT_EQ(record->take().size(), 1u);
    EXPECT_EQ(radio->pttKeyedBy(), Radio::PttKey::None);
}

TEST_F(DtmfSend, StoredNumberKeysOnceAroundItsDigits)
{
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary);
        radio->BinaryCat = binary;
        link.sim().clearLog();
        record->take();
        sender->lengthMs = 75;
        ASSERT_TRUE(sender->sendNumber(QStringLiteral("12A#"), 100));
        clock.advance(4 * 75 + 3 * 100 + 10);
        EXPECT_EQ(frames(), (QStringList{"00 00 00 00 08", "00 00 00 00 88"}));
        const auto chunks = record->take();
        ASSERT_EQ(chunks.size(), 4u);
        EXPECT_EQ(chunks[1].us - chunks[0].us, (75 + 1 + 100) * 1000);  // length rounded up + gap
        EXPECT_EQ(chunks[3].samples.size(), 3308);
    }
}

TEST_F(DtmfSend, RtsLineKeysInsteadOfAFrame)
{
    radio->setPttLine(Radio::PttLine::Rts);
    link.sim().clearLog();
    ASSERT_TRUE(sender->sendKey(QLatin1Char('#')));
    EXPECT_TRUE(link.rts());
    EXPECT_TRUE(frames().isEmpty());
    clock.advance(200);
    EXPECT_FALSE(link.rts());
}

TEST_F(DtmfSend, NeverDropsATransmissionItDidNotKey)
{
    ASSERT_TRUE(radio->keyPtt());  // the operator transmits
    link.sim().clearLog();
    sender->play1750();
    clock.advance(1500);
    EXPECT_TRUE(sender->playing());  // 2 s over a held transmission
    clock.advance(600);
    EXPECT_FALSE(sender->playing());
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_NE(radio->pttKeyedBy(), Radio::PttKey::None);
    const auto chunks = record->take();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].samples.size(), 88200);
}

TEST_F(DtmfSend, BurstAndDualToneKeyForOneSecond)
{
    sender->play1750();
    EXPECT_EQ(frames(), QStringList{"00 00 00 00 08"});
    clock.advance(1001);
    EXPECT_EQ(frames().size(), 2);
    sender->playDualTone();
    clock.advance(1001);
    EXPECT_EQ(frames().size(), 4);
    const auto chunks = record->take();
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[1].samples, voice::mixTones(makeDtmfTone(1450, 1), makeDtmfTone(1750, 1)));
}

TEST_F(DtmfSend, UncheckedPttOnlyPlays)
{
    sender->pttOn = false;
    ASSERT_TRUE(sender->sendKey(QLatin1Char('1')));
    clock.advance(200);
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_EQ(record->take().size(), 1u);
}

TEST_F(DtmfSend, StopReleasesAtOnce)
{
    sender->play1750();
    clock.advance(300);
    sender->stop();
    EXPECT_EQ(frames(), (QStringList{"00 00 00 00 08", "00 00 00 00 88"}));
    clock.advance(2000);
    EXPECT_EQ(frames().size(), 2);
    EXPECT_FALSE(sender->playing());
}

TEST_F(DtmfSend, RefusedToneKeysNothing)
{
    EXPECT_FALSE(sender->playTone(25000, 1));
    EXPECT_FALSE(sender->playTone(1000, 61));
    EXPECT_TRUE(frames().isEmpty());
}

TEST_F(DtmfSend, NoSoundOutputSaysSoOnceAndKeysNothing)
{
    record->failOpen = true;
    EXPECT_FALSE(sender->sendKey(QLatin1Char('1')));
    sender->play1750();
    sender->playDualTone();
    EXPECT_FALSE(sender->sendNumber(QStringLiteral("123"), 50));
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_FALSE(sender->playing());
}

// An output that cannot be opened (the sound server is down) is tried again by the next tone, a
// remote station's too: once it opens, the tone is keyed and heard.
TEST_F(DtmfSend, AnOutputThatFailedToOpenIsTriedAgainByTheNextTone)
{
    record->failOpen = true;
    EXPECT_FALSE(sender->sendKey(QLatin1Char('1')));
    EXPECT_FALSE(sender->sendKey(QLatin1Char('2')));
    EXPECT_FALSE(sender->playForRemote(false));
    EXPECT_EQ(messages.size(), 1) << "told once while it fails";
    EXPECT_TRUE(frames().isEmpty());

    record->failOpen = false;
    ASSERT_TRUE(sender->sendKey(QLatin1Char('5')));
    clock.advance(101);
    EXPECT_EQ(frames(), (QStringList{"00 00 00 00 08", "00 00 00 00 88"}));
    const auto chunks = record->take();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].samples, voice::mixTones(makeDtmfTone(770, 0.1f), makeDtmfTone(1336, 0.1f)));
    EXPECT_EQ(messages.size(), 1);

    // A remote command on a sender whose output never opened tries too.
    sender.reset();  // its output closes: the next open reaches the device
    record->failOpen = true;
    voice::DtmfSender remote(*radio, sound.get());
    remote.pttOn = true;
    EXPECT_FALSE(remote.playForRemote(false));
    record->failOpen = false;
    link.sim().clearLog();
    ASSERT_TRUE(remote.playForRemote(false));
    clock.advance(1001);
    EXPECT_EQ(frames(), (QStringList{"00 00 00 00 08", "00 00 00 00 88"}));
    EXPECT_FALSE(remote.playing());
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(DtmfSend, RemoteToneCommandsPlayKeyedButNeverOpenABox)
{
    // Without a sound output a remote command is refused quietly; a press here still says why.
    record->failOpen = true;
    EXPECT_FALSE(sender->playForRemote(false));
    EXPECT_FALSE(sender->playForRemote(true));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(frames().isEmpty());
    sender->play1750();
    EXPECT_EQ(messages.size(), 1);

    record->failOpen = false;
    auto fresh = std::make_unique<voice::DtmfSender>(*radio, sound.get());
    fresh->pttOn = true;
    ASSERT_TRUE(fresh->playForRemote(false));
    EXPECT_FALSE(fresh->playForRemote(true));  // one tone at a time
    EXPECT_EQ(frames(), QStringList{"00 00 00 00 08"});
    clock.advance(1001);
    EXPECT_EQ(frames(), (QStringList{"00 00 00 00 08", "00 00 00 00 88"}));
    EXPECT_FALSE(fresh->playing());
    EXPECT_EQ(messages.size(), 1);
}

}  // namespace
}  // namespace pelorin::test
