// The voice keyer: playback keyed around its file, the ten-minute ID and its lamps, the busy hold,
// the ID boxes, recordings that replace the old file only on save, and its window.
#include "tests/BoxChange.h"
#include "tests/Fixture.h"

#include "core/Activity.h"
#include "platform/MessageBox.h"
#include "platform/SoundIn.h"
#include "platform/SoundOut.h"
#include "platform/WaveFile.h"
#include "voice/VoiceKeyer.h"
#include "voice/VoiceKeyerWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtEndian>

namespace pelorin::test {
namespace {

using voice::VoiceFile;

// Frames in the form frames() gives them: lower-case hex with a space between bytes. The two
// differ in the last byte alone, 08 to key and 88 to release, so a whole over can be compared as a
// list of strings.
const QString kKey = QStringLiteral("00 00 00 00 08"), kRelease = QStringLiteral("00 00 00 00 88");

// One constant value fills the whole block, so a value read back from a file tells which recording
// it came from: tests below write 7 for the old file and 99 for the new one.
QVector<qint16> samplesOf(int count, qint16 value = 1000) { return QVector<qint16>(count, value); }

// Joins a voice keyer to the fixture's radio, a sound output that writes to memory and a sound
// input fed by the test. Time is the fixture's clock, so keying, sound and the ID count move as a
// test advances it, and results can be checked to the millisecond.
class VoiceKeyerTest : public RadioFixture {
protected:
    void SetUp() override
    {
        // The base comes first: the radio, the clock and the temporary folder used below are its
        // members.
        RadioFixture::SetUp();
        setProgramFolder(m_dir.path() + QStringLiteral("/data"));
        // The clock counts milliseconds and the record microseconds, hence the factor of 1000; a
        // test divides a chunk's time by 1000 before comparing it with the clock.
        soundRecord->clockUs = [this] { return clock.now() * 1000; };
        SoundOut::setSinkFactory(MemorySoundSink::factory(soundRecord));
        sound = std::make_unique<SoundOut>(SoundFormat{kWaveRate, 1});
        SoundIn::setSourceFactory(FedSoundSource::factory(input));
        // Answers every message with Ok and keeps it, so a test can count messages and read their
        // text without a dialog waiting for a user.
        setMessageHandler([this](const MessageRecord &m) {
            messages << m;
            return QMessageBox::Ok;
        });
        // Built last, since it takes the radio, the activity lamps and the sound output. A test
        // that replaces the keyer has to call load() on the new one as well.
        keyer = std::make_unique<voice::VoiceKeyer>(*radio, &activity, sound.get());
        keyer->load();
    }
    void TearDown() override
    {
        // The keyer works on the base fixture's radio, so it goes before RadioFixture::TearDown.
        // The factories and the handler, which captures this fixture, are then cleared so that the
        // next test does not inherit them.
        keyer.reset();
        SoundOut::setSinkFactory({});
        SoundIn::setSourceFactory({});
        setMessageHandler({});
        RadioFixture::TearDown();
    }
    QStringList frames()
    {
        // Returns the simulator's whole log and leaves it in place. A test that wants the newest
        // frames clears the log first or skips the earlier ones, as with mid(2).
        QStringList out;
        for (const QByteArray &f : link.sim().frames())
            out << QString::fromLatin1(f.toHex(' '));
        return out;
    }
    // A recording of `ms` milliseconds at 22 050 Hz.
    void recordFile(VoiceFile kind, int n, int ms, qint16 value = 1000)
    {
        QDir().mkpath(voice::voiceFolder());
        // The sample count is a whole-number division: 200 ms gives 22050 * 200 / 1000 = 4410
        // samples. A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(wave::write(voice::voiceFilePath(kind, n), samplesOf(kWaveRate * ms / 1000, value)));
    }
    // The default "<missing>" tells a key that was never written from one stored as "off" or as
    // empty text.
    QString stored(const QString &key) { return SettingsStore::get("Vantorel", "VoiceTX", key, "<missing>"); }
    // Starts the ID and runs the clock to just before the tick that sends it.
    void runToDue()
    {
        keyer->startId();
        // The count stands at 1 when the ID starts, so after 598 s it reads 599. Second 600 is
        // over 2000 ms later, which is why tests advance by 2000 from here to reach the keying.
        clock.advance(598 * 1000);
    }

    // Declared before the keyer, as are the sound output and its record, so they outlive it even
    // if it is still there when the fixture is destroyed.
    Activity activity;
    // Shared with the sink factory: the test sets failures such as failOpen here and reads back
    // the chunks that were played.
    std::shared_ptr<MemorySoundSink::Record> soundRecord = std::make_shared<MemorySoundSink::Record>();
    std::shared_ptr<FedSoundSource::Record> input = std::make_shared<FedSoundSource::Record>();
    std::unique_ptr<SoundOut> sound;
    std::unique_ptr<voice::VoiceKeyer> keyer;
    QList<MessageRecord> messages;
};

// ---- The station identification ---------------------------------------------------------------

TEST_F(VoiceKeyerTest, IdKeysTenMinutesAfterTheStartPlaysAfterTheDelayAndReleases)
{
    recordFile(VoiceFile::Id, 0, 1000);
    ASSERT_TRUE(keyer->selectId(0, true));
    keyer->setDelayMs(200);
    const qint64 start = clock.now();
    runToDue();
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_EQ(keyer->idSeconds(), 599);
    EXPECT_TRUE(activity.isOn(Activity::Tx)) << "the TX lamp from the 599th second";
    // 598 000 + 1999 ms is one millisecond short of ten minutes. The count already shows 600, but
    // the ID waits for the end of that second.
    clock.advance(1999);
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_EQ(keyer->idSeconds(), 600);

    clock.advance(1);  // second 600 is over
    EXPECT_EQ(frames(), QStringList{kKey});
    EXPECT_EQ(clock.now() - start, 600 * 1000);
    EXPECT_EQ(keyer->idSeconds(), 1) << "the next period begins";
    const qint64 keyedAt = clock.now();
    // The delay runs from the keying, not from the start of the second: nothing may sound at 199
    // ms, and the chunk has to start at exactly 200 ms.
    clock.advance(199);
    EXPECT_TRUE(soundRecord->chunks.empty());
    clock.advance(1);
    auto chunks = soundRecord->take();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].us / 1000 - keyedAt, 200);
    // One second of mono sound is exactly kWaveRate samples, so the file went out whole and in one
    // chunk.
    EXPECT_EQ(chunks[0].samples.size(), kWaveRate);
    // The sound ends 200 + 1000 = 1200 ms after the keying. The release must not come a
    // millisecond earlier, or the end of the ID would be cut off.
    clock.advance(999);
    EXPECT_EQ(frames().size(), 1);
    clock.advance(1);
    EXPECT_EQ(frames(), (QStringList{kKey, kRelease}));
    EXPECT_EQ(keyer->idSeconds(), 2) << "the count ran on during the ID";
    EXPECT_FALSE(activity.isOn(Activity::Tx));
    EXPECT_EQ(radio->pttKeyedBy(), Radio::PttKey::None);
}

// Every ID falls on the start plus whole ten minutes, however long the ID and its delay take; an ID
// held by the busy squelch begins the next ten minutes when it goes out.
TEST_F(VoiceKeyerTest, EachIdIsDueAtTheStartPlusWholeTenMinutes)
{
    recordFile(VoiceFile::Id, 0, 1500);
    ASSERT_TRUE(keyer->selectId(0, true));
    // The delay and the sound take 300 + 1500 = 1800 ms, longer than a tick. A period counted from
    // the release would drift by that much with each ID.
    keyer->setDelayMs(300);
    keyer->setBusyHold(true);
    const qint64 start = clock.now();
    keyer->startId();
    QList<qint64> keyedAt;
    // Takes a time since the start, not a length. It moves in steps of 50 ms and notes the clock
    // after the step in which a new key frame appeared; the expected times are multiples of 50, so
    // they come out exact.
    const auto runTo = [&](qint64 ms) {
        while (clock.now() - start < ms) {
            // Counts key frames alone, because the release frames go into the same log.
            const qsizetype before = frames().count(kKey);
            clock.advance(50);
            if (frames().count(kKey) > before)
                keyedAt << clock.now() - start;
        }
    };
    runTo(1900 * 1000);
    EXPECT_EQ(keyedAt, (QList<qint64>{600'000, 1'200'000, 1'800'000}));
    // Held from 2390 s to 2412.5 s: out at the first second after, the next ten minutes from there.
    runTo(2390 * 1000);
    // The hold covers the ID due at 2400 s. It ends between two ticks, at 2412.5 s, so the ID goes
    // out at 2413 s and the next one at 2413 + 600 = 3013 s.
    RadioStateDoor(*radio).setBusy(true);
    runTo(2412'500);
    RadioStateDoor(*radio).setBusy(false);
    runTo(3100 * 1000);
    EXPECT_EQ(keyedAt, (QList<qint64>{600'000, 1'200'000, 1'800'000, 2'413'000, 3'013'000}));
}

TEST_F(VoiceKeyerTest, LampWarnsAndBlinksBeforeTheId)
{
    keyer->startId();
    EXPECT_TRUE(keyer->idLampShown());
    EXPECT_FALSE(keyer->idLampWarning());
    struct Case {
        qint64 seconds;
        bool shown, warning;
    };
    // Near the end the lamp blinks with the count: dark at the odd seconds 579 and 597, lit at the
    // even 580 and 598. At 599 it is lit although the second is odd, so the blinking has given way
    // to a steady lamp. The warning is set from 579 on.
    const Case cases[] = {{578, true, false}, {579, false, true}, {580, true, true},
                          {597, false, true}, {598, true, true},  {599, true, true}};
    // The count starts at 1, so reaching 578 takes 577 seconds. Each later row advances by its
    // difference from the row before, which is why the rows have to stay in rising order.
    qint64 at = 1;
    for (const Case &c : cases) {
        clock.advance((c.seconds - at) * 1000);
        at = c.seconds;
        ASSERT_EQ(keyer->idSeconds(), c.seconds);
        EXPECT_EQ(keyer->idLampShown(), c.shown) << c.seconds;
        EXPECT_EQ(keyer->idLampWarning(), c.warning) << c.seconds;
    }
    // No ID box checked: back to 1 when second 600 is over, without keying or playing.
    clock.advance(1000);
    EXPECT_EQ(keyer->idSeconds(), 600);
    clock.advance(1000);
    EXPECT_EQ(keyer->idSeconds(), 1);
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_TRUE(soundRecord->chunks.empty());
    keyer->stopId();
    EXPECT_FALSE(keyer->idLampShown());
    EXPECT_EQ(keyer->idSeconds(), 1) << "stop keeps the count";
    // Once stopped, the ticks no longer count: five seconds on, the value is the same.
    clock.advance(5000);
    EXPECT_EQ(keyer->idSeconds(), 1);
}

// While the channel is busy the due ID waits, its count running past 600 with the lamps lit; the
// first tick after the channel clears sends it.
TEST_F(VoiceKeyerTest, BusyHoldHoldsTheIdUntilTheChannelIsFree)
{
    recordFile(VoiceFile::Id, 1, 500);
    ASSERT_TRUE(keyer->selectId(1, true));
    keyer->setBusyHold(true);
    RadioStateDoor(*radio).setBusy(true);
    runToDue();
    clock.advance(3000);
    EXPECT_TRUE(frames().isEmpty());
    // 598 + 3 = 601 seconds have passed since the start, and the count is one ahead of that.
    EXPECT_EQ(keyer->idSeconds(), 602);
    EXPECT_TRUE(keyer->idLampShown());
    EXPECT_TRUE(keyer->idLampWarning());
    EXPECT_TRUE(activity.isOn(Activity::Tx));

    RadioStateDoor(*radio).setBusy(false);
    clock.advance(1000);
    EXPECT_EQ(frames(), QStringList{kKey});
    // The release comes exactly the file's 500 ms after the keying, so a keyer whose delay was not
    // set starts the sound as it keys.
    clock.advance(500);
    EXPECT_EQ(frames(), (QStringList{kKey, kRelease}));
    EXPECT_EQ(keyer->idSeconds(), 1);

    // Clearing the hold while held sends on the next tick.
    RadioStateDoor(*radio).setBusy(true);
    // The first ID went out at 602 s, so the next is due at 1202 s. The clock now stands at 1202.5
    // s and the busy channel holds it, leaving the log at two frames.
    clock.advance(600 * 1000);
    EXPECT_EQ(frames().size(), 2);
    keyer->setBusyHold(false);
    EXPECT_EQ(stored("BusyID"), "off");
    // The tick at 1203 s keys and the 500 ms of sound end at 1203.5 s, just where this step stops,
    // so both frames are in.
    clock.advance(1000);
    EXPECT_EQ(frames().mid(2), (QStringList{kKey, kRelease}));
}

// A held count has no upper stop. 40 000 ticks on from 1 give 40 001, above the 32 767 a signed
// 16-bit number can hold. No ID box is checked here: the hold keeps the count from going back to 1
// even so.
TEST_F(VoiceKeyerTest, ALongHoldCountsOnPastSixteenBits)
{
    keyer->setBusyHold(true);
    RadioStateDoor(*radio).setBusy(true);
    keyer->startId();
    clock.advance(40000LL * 1000);
    EXPECT_EQ(keyer->idSeconds(), 40001);
    EXPECT_TRUE(keyer->idLampShown());
}

// At most one of the four ID boxes is on: choosing one clears the others, and all four states are
// written to the settings.
TEST_F(VoiceKeyerTest, ChoosingAnIdStoresTheBoxesAndRefusesAMissingFile)
{
    recordFile(VoiceFile::Id, 0, 100);
    recordFile(VoiceFile::Id, 1, 100);
    ASSERT_TRUE(keyer->selectId(0, true));
    ASSERT_TRUE(keyer->selectId(1, true));
    EXPECT_FALSE(keyer->idSelected(0));
    EXPECT_EQ((QStringList{stored("10minID0"), stored("10minID1"), stored("10minID2"), stored("10minID3")}),
              (QStringList{"off", "on", "off", "off"}));

    // ID 2 has no file, so the choice is refused before anything changes and ID 1 stays chosen.
    // The message counts from one, so index 2 is told as ID 3.
    EXPECT_FALSE(keyer->selectId(2, true));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, " Wave-file not found ! Please record an announcement for ID 3 ! ");
    EXPECT_EQ(messages[0].title, "FT847-Vantorel VoiceTX: ");
    EXPECT_EQ(messages[0].icon, MsgIcon::Critical);
    EXPECT_FALSE(keyer->idSelected(2));
    EXPECT_EQ(stored("10minID2"), "off");
    EXPECT_TRUE(keyer->idSelected(1));

    keyer->selectId(1, false);
    EXPECT_EQ(stored("10minID1"), "off");
    // Reads the stored boxes again, which shows that clearing the box reached the settings and not
    // just the keyer's memory.
    keyer->load();
    EXPECT_FALSE(keyer->idSelected(1));
}

// The file is looked for when the ID is chosen and again when it is due. If it has gone in
// between, the period passes without keying and the count starts over. Playback by a button
// differs: there a missing file still keys and releases.
TEST_F(VoiceKeyerTest, AnIdFileGoneSinceItWasChosenKeysNothing)
{
    recordFile(VoiceFile::Id, 3, 100);
    ASSERT_TRUE(keyer->selectId(3, true));
    QFile::remove(voice::voiceFilePath(VoiceFile::Id, 3));
    runToDue();
    clock.advance(2000);
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_TRUE(soundRecord->chunks.empty());
    EXPECT_EQ(keyer->idSeconds(), 1);
    EXPECT_FALSE(activity.isOn(Activity::Tx));
}

// An ID that falls due while the operator is transmitting is played into that transmission. The
// keyer neither keys nor releases, since a release at the end of the ID would cut the operator
// off.
TEST_F(VoiceKeyerTest, IdNeverDropsTheOperatorsTransmission)
{
    recordFile(VoiceFile::Id, 0, 300);
    ASSERT_TRUE(keyer->selectId(0, true));
    ASSERT_TRUE(radio->keyPtt());
    // Removes the operator's own key frame, so an empty log below means that the ID sent nothing.
    link.sim().clearLog();
    runToDue();
    clock.advance(2000 + 300);
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_EQ(soundRecord->take().size(), 1u);
    EXPECT_NE(radio->pttKeyedBy(), Radio::PttKey::None);
    EXPECT_EQ(keyer->idSeconds(), 1);
}

TEST_F(VoiceKeyerTest, StopAndExitReleaseAnIdAtOnce)
{
    recordFile(VoiceFile::Id, 0, 5000);
    ASSERT_TRUE(keyer->selectId(0, true));
    // The second pass starts from a count of 1 again: sending the ID set it back and stopping
    // keeps it. The same runToDue therefore fits both ways.
    for (bool viaExit : {false, true}) {
        SCOPED_TRACE(viaExit);
        link.sim().clearLog();
        runToDue();
        // The ID is five seconds long and has just been keyed, so the stop comes in the middle of
        // it.
        clock.advance(2000);
        ASSERT_EQ(frames(), QStringList{kKey});
        viaExit ? keyer->exit() : keyer->stopId();
        EXPECT_EQ(frames(), (QStringList{kKey, kRelease}));
        EXPECT_FALSE(keyer->playing());
        EXPECT_FALSE(keyer->idRunning());
        EXPECT_FALSE(activity.isOn(Activity::Tx));
        // Well past the natural end of the sound: the end of the stopped ID must not send a second
        // release.
        clock.advance(10000);
        EXPECT_EQ(frames().size(), 2);
    }
}

// ---- Playback by the buttons ------------------------------------------------------------------

TEST_F(VoiceKeyerTest, PlaybackKeysWaitsThenPlaysAndReleases)
{
    recordFile(VoiceFile::Announcement, 4, 400);
    // The setting for keying on playback is stored as 10minID4, next to the keys 10minID0 to
    // 10minID3 of the ID boxes.
    keyer->setTxOnPlay(true);
    EXPECT_EQ(stored("10minID4"), "on");
    keyer->setDelayMs(100);
    ASSERT_TRUE(keyer->play(VoiceFile::Announcement, 4));
    EXPECT_TRUE(activity.isOn(Activity::Tx));
    EXPECT_TRUE(frames().isEmpty()) << "a short wait before keying";
    // ID 0 has no file, but a missing file alone would not be refused, as the cases of the next
    // test show. The refusal comes from the playback already under way, though it has not keyed
    // yet.
    EXPECT_FALSE(keyer->play(VoiceFile::Id, 0)) << "one playback at a time";
    // Three steps follow one another: kKeyWaitMs until the keying, then the 100 ms delay until the
    // sound, then the 400 ms of the file until the release.
    clock.advance(voice::kKeyWaitMs);
    EXPECT_EQ(frames(), QStringList{kKey});
    clock.advance(100);
    ASSERT_EQ(soundRecord->take().size(), 1u);
    clock.advance(400);
    EXPECT_EQ(frames(), (QStringList{kKey, kRelease}));
    EXPECT_FALSE(activity.isOn(Activity::Tx));
    EXPECT_FALSE(keyer->playing());
    // The path of the last file played stays readable after the playback has ended.
    EXPECT_EQ(keyer->currentWavePath(), voice::voiceFilePath(VoiceFile::Announcement, 4));
}

TEST_F(VoiceKeyerTest, PlaybackCases)
{
    struct Case {
        const char *name;
        bool txOnPlay, fileThere, rts;
        QStringList frames;
        size_t chunks;
    };
    // Without keying the sound plays and no frame is sent. With a missing file the radio is keyed
    // and released around silence. With the RTS line the keying shows on the line, so again no
    // frame is sent.
    const Case cases[] = {
        {"not keyed", false, true, false, {}, 1},
        {"missing file still keys and releases", true, false, false, {kKey, kRelease}, 0},
        {"RTS line", true, true, true, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears away the file of the row before; otherwise the row for a missing file would find
        // one.
        QFile::remove(voice::voiceFilePath(VoiceFile::Id, 2));
        if (c.fileThere)
            recordFile(VoiceFile::Id, 2, 200);
        radio->setPttLine(c.rts ? Radio::PttLine::Rts : Radio::PttLine::Cat);
        link.sim().clearLog();
        // Drops the chunks of the row before, so that the count below belongs to this row alone.
        soundRecord->take();
        keyer->setTxOnPlay(c.txOnPlay);
        keyer->setDelayMs(50);
        ASSERT_TRUE(keyer->play(VoiceFile::Id, 2));
        // The wait and the delay are over here, so the radio is keyed and the sound has begun; the
        // 200 ms file ends with the next step.
        clock.advance(voice::kKeyWaitMs + 50);
        if (c.rts) {
            EXPECT_TRUE(link.rts());
        }
        clock.advance(200);
        EXPECT_FALSE(keyer->playing());
        if (c.rts) {
            EXPECT_FALSE(link.rts());
        }
        EXPECT_EQ(frames(), c.frames);
        EXPECT_EQ(soundRecord->take().size(), c.chunks);
    }
}

// A file that is there but cannot be played is refused before the radio is keyed, and the message
// names its path and the reason. Each row is one way of spoiling a good file.
TEST_F(VoiceKeyerTest, AnUnplayableFileIsToldByNameAndKeysNothing)
{
    const QByteArray good = wave::header(kWaveRate, 1, 8) + QByteArray(8, '\x10');
    // Spoils a fresh copy of the good file at one place, so each row tests a single fault. The
    // offsets are those of a plain 44-byte wave header: 16 the format size, 24 the sample rate, 40
    // the data size, all little-endian.
    auto patched = [&](int at, quint32 v) {
        QByteArray b = good;
        qToLittleEndian<quint32>(v, b.data() + at);
        return b;
    };
    // The channel count at offset 22 is two bytes wide. Writing four bytes there would also spoil
    // the sample rate that follows at 24.
    auto patched16 = [&](int at, quint16 v) {
        QByteArray b = good;
        qToLittleEndian<quint16>(v, b.data() + at);
        return b;
    };
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *why;
    };
    // The third column is a piece of the message, not the whole text. The "no samples" row keeps
    // just the 44 header bytes, so its huge data size has nothing behind it.
    const Case cases[] = {
        {"empty file", QByteArray(), "is not a wave file"},
        {"JUNK for RIFF", QByteArray("JUNK") + good.mid(4), "is not a wave file"},
        {"cut at 30 bytes", good.left(30), "is cut short"},
        {"huge format size", patched(16, 0x7FFFFFF0), "is cut short"},
        {"no channels", patched16(22, 0), "PCM"},
        {"no samples behind a huge data size", patched(40, 0xFFFFFFF0).left(44), "holds no samples"},
        {"a rate no output plays", patched(24, 3), "cannot be played"},
        {"65535 channels", patched16(22, 0xFFFF), "cannot be played"},
    };
    QDir().mkpath(voice::voiceFolder());
    const QString path = voice::voiceFilePath(VoiceFile::Announcement, 3);
    keyer->setTxOnPlay(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        link.sim().clearLog();
        QFile f(path);
        // Written as raw bytes, because wave::write makes good files. Truncating matters, since a
        // shorter row would otherwise keep the tail of a longer one.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        EXPECT_FALSE(keyer->play(VoiceFile::Announcement, 3));
        EXPECT_FALSE(keyer->playing());
        EXPECT_FALSE(activity.isOn(Activity::Tx));
        // Lets the time for keying go by, so that a late key frame would show up too.
        clock.advance(voice::kKeyWaitMs + 500);
        EXPECT_TRUE(frames().isEmpty()) << "nothing keyed";
        EXPECT_TRUE(soundRecord->take().empty());
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].text.contains(path)) << messages[0].text.toStdString();
        EXPECT_TRUE(messages[0].text.contains(QLatin1String(c.why))) << messages[0].text.toStdString();
    }
    // The same file made good plays and keys: a spoilt file left the output usable.
    messages.clear();
    recordFile(VoiceFile::Announcement, 3, 200);
    ASSERT_TRUE(keyer->play(VoiceFile::Announcement, 3));
    clock.advance(voice::kKeyWaitMs + 300);
    EXPECT_EQ(frames(), (QStringList{kKey, kRelease}));
    EXPECT_EQ(soundRecord->take().size(), 1u);
    EXPECT_TRUE(messages.isEmpty());
}

// With no output to play on, keying would send a silent carrier, so play() refuses and a due ID
// passes by. The failure is told once, not again for each further try.
TEST_F(VoiceKeyerTest, WithoutSoundOutputNothingIsKeyedAndOneMessageSays)
{
    recordFile(VoiceFile::Announcement, 0, 200);
    recordFile(VoiceFile::Id, 0, 200);
    soundRecord->failOpen = true;
    keyer->setTxOnPlay(true);
    EXPECT_FALSE(keyer->play(VoiceFile::Announcement, 0));
    EXPECT_FALSE(keyer->play(VoiceFile::Announcement, 0));
    EXPECT_EQ(messages.size(), 1);
    // Choosing an ID depends on its file and not on the sound output, so it succeeds here; the
    // refusal comes when the ID is due.
    ASSERT_TRUE(keyer->selectId(0, true));
    runToDue();
    clock.advance(2000);
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_FALSE(activity.isOn(Activity::Tx));
    EXPECT_EQ(messages.size(), 1);
}

// An output that cannot be opened (the sound server is down) is tried again by the next play and by
// the next ID: once it opens, the recording is keyed and heard.
TEST_F(VoiceKeyerTest, AnOutputThatFailedToOpenIsTriedAgainByTheNextPlay)
{
    recordFile(VoiceFile::Announcement, 0, 200);
    recordFile(VoiceFile::Id, 0, 200);
    soundRecord->failOpen = true;
    keyer->setTxOnPlay(true);
    EXPECT_FALSE(keyer->play(VoiceFile::Announcement, 0));
    EXPECT_EQ(messages.size(), 1);

    soundRecord->failOpen = false;
    ASSERT_TRUE(keyer->play(VoiceFile::Announcement, 0));
    clock.advance(voice::kKeyWaitMs + 300);
    EXPECT_EQ(frames(), (QStringList{kKey, kRelease}));
    EXPECT_EQ(soundRecord->take().size(), 1u);
    EXPECT_FALSE(keyer->playing());
    // The successful play adds no message to the one from the failed try.
    EXPECT_EQ(messages.size(), 1);

    // The ID of a keyer whose output never opened comes once the output opens.
    keyer.reset();
    link.sim().clearLog();
    soundRecord->failOpen = true;
    // The new keyer gets the same sound output, which now fails to open again. This failure is
    // told afresh, bringing the messages to two.
    keyer = std::make_unique<voice::VoiceKeyer>(*radio, &activity, sound.get());
    keyer->load();
    ASSERT_TRUE(keyer->selectId(0, true));
    runToDue();
    clock.advance(2000);
    EXPECT_TRUE(frames().isEmpty()) << "nothing keyed without sound";
    EXPECT_EQ(messages.size(), 2);
    soundRecord->failOpen = false;
    // The first ID was lost at 600 s and the clock stands there. The next is due at 1200 s, and
    // this step ends at 1202 s, after its 200 ms have been played and released.
    clock.advance(600 * 1000 + 2000);
    EXPECT_EQ(frames(), (QStringList{kKey, kRelease})) << "the next ID is sent";
    EXPECT_EQ(soundRecord->take().size(), 1u);
    EXPECT_EQ(messages.size(), 2);
}

// The output opens but refuses the first write, after the radio has been keyed. The release must
// follow at once; waiting for the file's two seconds would hold a silent transmission.
TEST_F(VoiceKeyerTest, ADeviceThatRefusesReleasesAtOnce)
{
    recordFile(VoiceFile::Announcement, 1, 2000);
    soundRecord->failAfterWrites = 0;
    keyer->setTxOnPlay(true);
    // True, since the refusal shows up with the first write and not when the playback is accepted.
    ASSERT_TRUE(keyer->play(VoiceFile::Announcement, 1));
    clock.advance(voice::kKeyWaitMs);
    EXPECT_EQ(frames(), (QStringList{kKey, kRelease}));
    EXPECT_FALSE(keyer->playing());
}

// ---- Recording --------------------------------------------------------------------------------

TEST_F(VoiceKeyerTest, ARecordingReplacesTheOldFileOnlyOnSave)
{
    recordFile(VoiceFile::Announcement, 3, 100, 7);
    const QString path = voice::voiceFilePath(VoiceFile::Announcement, 3);
    ASSERT_TRUE(keyer->openRecording(VoiceFile::Announcement, 3));
    EXPECT_TRUE(QFile::exists(path)) << "the old recording stays while the new one is open";
    // The file is there and good, so it is the open recording that keeps playback out.
    EXPECT_FALSE(keyer->play(VoiceFile::Announcement, 3));
    ASSERT_TRUE(keyer->record());
    ASSERT_TRUE(input->feedSamples(samplesOf(4410, 99)));
    keyer->stop();
    // 4410 samples at 22 050 Hz are 200 ms.
    EXPECT_EQ(keyer->lengthMs(), 200);
    WaveData old;
    // Read before the save: the first sample is still the old 7, so the new sound has not touched
    // the file.
    ASSERT_TRUE(wave::read(path, &old));
    EXPECT_EQ(old.samples.value(0), 7);

    EXPECT_TRUE(keyer->saveRecording());
    WaveData saved;
    ASSERT_TRUE(wave::read(path, &saved));
    EXPECT_EQ(saved.samples, samplesOf(4410, 99));
    // The finished file is the one file in the folder: the save leaves no working file behind.
    EXPECT_EQ(QDir(voice::voiceFolder()).entryList(QDir::Files), QStringList{"Announcement3.wav"});
    EXPECT_FALSE(keyer->recordingOpen());
    EXPECT_FALSE(keyer->saveRecording()) << "a save with nothing open does nothing";
}

TEST_F(VoiceKeyerTest, AnUnsavedRecordingLeavesTheOldFile)
{
    recordFile(VoiceFile::Id, 1, 100, 7);
    const QString path = voice::voiceFilePath(VoiceFile::Id, 1);
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        ASSERT_TRUE(keyer->openRecording(VoiceFile::Id, 1));
        if (way == 0) {  // recorded, then exit
            ASSERT_TRUE(keyer->record());
            input->feedSamples(samplesOf(4410, 99));
            keyer->exit();
        } else {  // nothing recorded, then saved: said
            EXPECT_FALSE(keyer->saveRecording());
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(messages[0].text, "Nothing was recorded, so nothing was saved.");
        }
        WaveData data;
        ASSERT_TRUE(wave::read(path, &data));
        EXPECT_EQ(data.samples.value(0), 7);
        EXPECT_EQ(QDir(voice::voiceFolder()).entryList(QDir::Files), QStringList{"id1.wav"});
        // Both ways of ending, exit and an empty save, have to close the sound input again.
        EXPECT_EQ(input->closes, input->opens);
    }
}

// An ID that falls due while a recording is open waits until the recording is closed, then goes
// out on the next tick.
TEST_F(VoiceKeyerTest, ADueIdNeverClosesAnOpenRecording)
{
    recordFile(VoiceFile::Id, 0, 100);
    ASSERT_TRUE(keyer->selectId(0, true));
    runToDue();
    ASSERT_TRUE(keyer->openRecording(VoiceFile::Announcement, 0));
    ASSERT_TRUE(keyer->record());
    // Second 600 ends during this step, at 600 of 601 seconds, so the ID is overdue while the
    // sound is being taken.
    clock.advance(3000);
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_TRUE(keyer->capturing());
    input->feedSamples(samplesOf(2205));
    ASSERT_TRUE(keyer->saveRecording());
    EXPECT_TRUE(QFile::exists(voice::voiceFilePath(VoiceFile::Announcement, 0)));
    clock.advance(1000);
    // The tick at 602 s falls on the last moment of the step, so the key frame is in and the
    // release of the 100 ms ID is still to come.
    EXPECT_EQ(frames(), QStringList{kKey});
}

// The input runs while the recording is open: record takes the sound from the press, though the
// input gives its first samples about a second after it opens.
TEST_F(VoiceKeyerTest, RecordTakesTheSoundFromThePressThoughTheInputStartsLate)
{
    input->lateStartMs = 1040;
    // Runs the clock and feeds the input together, 100 ms or 2205 samples at a time, as a live
    // input would. It hides the fixture's member of the same name within this test.
    const auto sound = [this](int ms, qint16 value) {
        for (int t = 0; t < ms; t += 100) {
            clock.advance(100);
            input->feedSamples(samplesOf(kWaveRate / 10, value));
        }
    };
    ASSERT_TRUE(keyer->openRecording(VoiceFile::Announcement, 2));
    // Longer than the late start of 1040 ms, so the input is already giving samples when record is
    // pressed. These ones come before the press and must not reach the file.
    sound(1500, 1);
    ASSERT_TRUE(keyer->record());
    sound(2000, 50);
    keyer->stop();
    // Sound between the two takes, marked 2, is dropped while the input stays open; that is why it
    // has been opened just once by the end.
    sound(500, 2);
    ASSERT_TRUE(keyer->record());  // a second take follows the first
    sound(1000, 60);
    keyer->stop();
    EXPECT_EQ(input->opens, 1);
    EXPECT_EQ(keyer->lengthMs(), 3000);
    ASSERT_TRUE(keyer->saveRecording());
    EXPECT_EQ(input->closes, 1);
    WaveData saved;
    ASSERT_TRUE(wave::read(voice::voiceFilePath(VoiceFile::Announcement, 2), &saved));
    // Compares every sample: two seconds of 50 and then one second of 60, with no 1 or 2 before,
    // between or after, and none lost at the press.
    EXPECT_EQ(saved.samples, samplesOf(kWaveRate * 2, 50) + samplesOf(kWaveRate, 60));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(VoiceKeyerTest, NoSoundInputOrNoSoundRecordedIsSaidAndKeepsTheOldFile)
{
    recordFile(VoiceFile::Id, 0, 100, 7);
    input->failOpen = true;
    EXPECT_FALSE(keyer->openRecording(VoiceFile::Id, 0));
    ASSERT_EQ(messages.size(), 1);
    // The second line of the message is the reason given by the sound input, added to the keyer's
    // own text.
    EXPECT_EQ(messages[0].text, "No sound input: nothing can be recorded.\nNo sound input device (test)");
    EXPECT_FALSE(keyer->recordingOpen());
    EXPECT_EQ(QDir(voice::voiceFolder()).entryList(QDir::Files), QStringList{"id0.wav"});

    // The input opens but no sound comes in.
    input->failOpen = false;
    ASSERT_TRUE(keyer->openRecording(VoiceFile::Id, 0));
    ASSERT_TRUE(keyer->record());
    // Record is on for three seconds but nothing is fed. The save then blames the sound input,
    // unlike the message for a recording in which record was never pressed.
    clock.advance(3000);
    keyer->stop();
    EXPECT_FALSE(keyer->saveRecording());
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1].text, "No sound came from the sound input: nothing was recorded, so nothing was saved.");
    WaveData data;
    ASSERT_TRUE(wave::read(voice::voiceFilePath(VoiceFile::Id, 0), &data));
    EXPECT_EQ(data.samples.value(0), 7);
    EXPECT_EQ(QDir(voice::voiceFolder()).entryList(QDir::Files), QStringList{"id0.wav"});
}

// ---- The window -------------------------------------------------------------------------------

TEST_F(VoiceKeyerTest, WindowLoadsRecordsAndClosesAsExit)
{
    recordFile(VoiceFile::Id, 2, 100);
    // The settings have to be in place before Form_Load, which fills the boxes and descriptions
    // from them.
    SettingsStore::save("Vantorel", "VoiceTXID", "2", "my call");
    SettingsStore::save("Vantorel", "VoiceTX", "10minID2", "on");
    SettingsStore::save("Vantorel", "VoiceTX", "BusyID", "on");
    auto *window = new voice::VoiceKeyerWindow(*keyer);
    window->Form_Load();
    EXPECT_EQ(window->Text4[2]->text(), "my call");
    EXPECT_EQ(window->Text3[0]->text(), " - empty - ");
    EXPECT_TRUE(window->chkID[2]->isChecked());
    EXPECT_TRUE(window->Check1->isChecked());
    EXPECT_FALSE(window->chkTX->isChecked());
    EXPECT_EQ(window->Label1->text(), "");

    // Opens a recording for announcement 5. Until it ends the other record buttons, exit and the
    // save button for IDs are off, and of the two save buttons just the one for announcements
    // works.
    window->cmdREC_Click(5);
    EXPECT_TRUE(window->Text3[5]->text().startsWith("Announcement recorded on: "));
    EXPECT_FALSE(window->cmdREC[0]->isEnabled());
    EXPECT_FALSE(window->Command5->isEnabled());
    EXPECT_FALSE(window->cmdSAVEid->isEnabled());
    EXPECT_TRUE(window->cmdSaveAn->isEnabled());
    EXPECT_TRUE(window->mmRecord->isEnabled());
    // Nothing was recorded, yet the save still ends the recording and gives the buttons back.
    window->cmdSaveAn_Click();
    EXPECT_TRUE(window->cmdREC[0]->isEnabled());
    EXPECT_TRUE(window->cmdSAVEid->isEnabled());

    window->Command1_Click();
    clock.advance(3000);
    // The label follows the ID count: 1 at the start and three ticks make 4.
    EXPECT_EQ(window->Label1->text(), "4");
    QCloseEvent close;
    // Sent straight to the window, the event runs its close handler without going through
    // QWidget::close(), so the window is still there and the test deletes it itself.
    QCoreApplication::sendEvent(window, &close);
    EXPECT_FALSE(keyer->idRunning());
    EXPECT_FALSE(keyer->idLampShown());
    delete window;
}

TEST_F(VoiceKeyerTest, TheWindowsBoxesActOnTheirStateHoweverTheyChange)
{
    recordFile(VoiceFile::Id, 1, 100);
    auto window = std::make_unique<voice::VoiceKeyerWindow>(*keyer);
    window->Form_Load();
    // Each box is changed twice in every way, on and then off, so the next way finds it cleared
    // again. After each change the keyer and the stored setting must both agree with the box.
    for (BoxChange how : kBoxChanges) {
        SCOPED_TRACE(boxChangeName(how));
        changeBox(window->chkTX, how);
        EXPECT_TRUE(keyer->txOnPlay());
        EXPECT_EQ(stored("10minID4"), "on");
        changeBox(window->chkTX, how);
        EXPECT_FALSE(keyer->txOnPlay());
        EXPECT_EQ(stored("10minID4"), "off");

        changeBox(window->Check1, how);
        EXPECT_TRUE(keyer->busyHold());
        EXPECT_EQ(stored("BusyID"), "on");
        changeBox(window->Check1, how);
        EXPECT_FALSE(keyer->busyHold());
        EXPECT_EQ(stored("BusyID"), "off");

        changeBox(window->chkID[1], how);
        EXPECT_TRUE(keyer->idSelected(1));
        EXPECT_EQ(stored("10minID1"), "on");
        changeBox(window->chkID[1], how);
        EXPECT_FALSE(keyer->idSelected(1));
        EXPECT_EQ(stored("10minID1"), "off");

        // An ID without its recording is refused and its box cleared, however it was ticked.
        messages.clear();
        changeBox(window->chkID[3], how);
        EXPECT_FALSE(keyer->idSelected(3));
        EXPECT_FALSE(window->chkID[3]->isChecked());
        EXPECT_EQ(messages.size(), 1);
    }
}

// Opening a recording disables every description box; the focus leaving them as it passes stores
// nothing, the new recording's description is stored with it, and the user's own change is.
TEST_F(VoiceKeyerTest, DescriptionsSurviveRecordSaveAndReopen)
{
    recordFile(VoiceFile::Id, 2, 100);
    recordFile(VoiceFile::Announcement, 1, 100);
    SettingsStore::save("Vantorel", "VoiceTXID", "2", "my call");
    SettingsStore::save("Vantorel", "VoiceTXAN", "1", "contest call");
    auto *window = new voice::VoiceKeyerWindow(*keyer);
    window->Form_Load();
    // Sends a focus-out to all the description boxes whether or not they had the focus, which is
    // the harshest case for storing text that nobody changed.
    const auto leaveEveryBox = [window] {
        std::vector<QLineEdit *> boxes(window->Text3.begin(), window->Text3.end());
        boxes.insert(boxes.end(), window->Text4.begin(), window->Text4.end());
        for (QLineEdit *box : boxes) {
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QCoreApplication::sendEvent(box, &out);
        }
    };

    window->cmdREC_Click(5);
    leaveEveryBox();
    ASSERT_TRUE(keyer->record());
    ASSERT_TRUE(input->feedSamples(samplesOf(4410)));
    keyer->stop();
    const QString recorded = window->Text3[5]->text();
    ASSERT_TRUE(recorded.startsWith("Announcement recorded on: "));
    window->cmdSaveAn_Click();
    leaveEveryBox();

    // A recording saved with nothing in it keeps the old file and its description.
    window->cmdRECid_Click(2);
    window->cmdSAVEid_Click();
    EXPECT_EQ(window->Text4[2]->text(), "my call");

    // The user's own change is stored as the box is left.
    window->Text3[1]->setFocus();
    window->Text3[1]->selectAll();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_N, Qt::NoModifier, QStringLiteral("n"));
    QCoreApplication::sendEvent(window->Text3[1], &press);
    leaveEveryBox();
    delete window;

    // Hides the fixture's helper of the same name, which reads a single section; here the section
    // is chosen by the caller.
    const auto stored = [](const char *section, const char *key) {
        return SettingsStore::get("Vantorel", section, key, "<missing>");
    };
    EXPECT_EQ(stored("VoiceTXAN", "5"), recorded);
    EXPECT_EQ(stored("VoiceTXAN", "1"), "n");
    EXPECT_EQ(stored("VoiceTXID", "2"), "my call");
    EXPECT_EQ(stored("VoiceTXAN", "0"), "<missing>") << "no box's text was stored by the focus passing";
    EXPECT_EQ(stored("VoiceTXID", "0"), "<missing>");

    // A second window built from the settings must show the same descriptions, and the box that
    // was never changed still shows its placeholder.
    window = new voice::VoiceKeyerWindow(*keyer);
    window->Form_Load();
    EXPECT_EQ(window->Text3[5]->text(), recorded);
    EXPECT_EQ(window->Text3[1]->text(), "n");
    EXPECT_EQ(window->Text4[2]->text(), "my call");
    EXPECT_EQ(window->Text3[0]->text(), " - empty - ");
    delete window;
}

TEST_F(RootFixture, VoiceKeyerDescriptionsTakeTheVfoPanelColourEachTimeTheWindowLoads)
{
    Root &r = makeRoot();
    // Reads the panel's colour anew at each call, through the palette role it draws its background
    // with, so no colour value has to be written into the test.
    const auto panelColour = [&r] { return r.VFOa0->palette().color(r.VFOa0->backgroundRole()); };
    // Gathers the colours into a set: a result with one entry shows that all the description boxes
    // share that colour.
    const auto descriptionColours = [](voice::VoiceKeyerWindow &w) {
        QSet<QRgb> out;
        for (QLineEdit *box : w.Text3)
            out.insert(box->palette().color(QPalette::Base).rgb());
        for (QLineEdit *box : w.Text4)
            out.insert(box->palette().color(QPalette::Base).rgb());
        return out;
    };
    // Two colours, one after the other: a window that took the colour once and kept it would pass
    // the first round and fail the second.
    for (const char *chosen : {"&H80FFFF", "&H404000"}) {
        r.setDisplayColour(QLatin1String(chosen));
        const QColor colour = panelColour();
        voice::showVoiceKeyer();
        voice::VoiceKeyerWindow *w = voice::voiceKeyerWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(descriptionColours(*w), QSet<QRgb>{colour.rgb()}) << chosen;
        // Text1 is not a description box and has to keep a colour of its own.
        EXPECT_NE(w->Text1->palette().color(QPalette::Base), colour) << chosen;
        w->Command5->click();
        // Lets the events left by the click run, so the window is gone before the check. If it
        // stayed, the next round would not be testing a fresh load.
        pumpEvents();
        ASSERT_EQ(voice::voiceKeyerWindow(), nullptr);
    }
}

}  // namespace
}  // namespace pelorin::test
