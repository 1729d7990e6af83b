// The sound input (blocks by signal, one capture, failing soft), the level capture behind the main
// window's level bar, and wave files.
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SoundIn.h"
#include "platform/SoundOut.h"
#include "platform/WaveFile.h"
#include "voice/LevelCapture.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace pelorin::test {
namespace {

class SoundInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SoundIn::setSourceFactory(FedSoundSource::factory(record));
        setMessageHandler([this](const MessageRecord &m) {
            messages << m.text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        SoundIn::setSourceFactory({});
        setMessageHandler({});
    }
    std::shared_ptr<FedSoundSource::Record> record = std::make_shared<FedSoundSource::Record>();
    QStringList messages;
};

TEST_F(SoundInTest, DeliversWholeBlocksAndOpensOnce)
{
    SoundIn in;
    QList<QByteArray> blocks;
    QObject::connect(&in, &SoundIn::block, [&](const QByteArray &b) { blocks << b; });
    ASSERT_TRUE(in.open({8000, 8}, 4));
    EXPECT_TRUE(in.open({8000, 8}, 4));
    EXPECT_EQ(record->opens, 1);
    record->feed("abc");
    EXPECT_TRUE(blocks.isEmpty());
    record->feed("defghij");
    EXPECT_EQ(blocks, (QList<QByteArray>{"abcd", "efgh"}));
    in.close();
    EXPECT_EQ(record->closes, 1);
    EXPECT_FALSE(record->feed("klmn"));
    EXPECT_EQ(blocks.size(), 2);
}

TEST_F(SoundInTest, NoDeviceFailsWithItsReason)
{
    record->failOpen = true;
    SoundIn in;
    EXPECT_FALSE(in.open({8000, 8}, 100));
    EXPECT_FALSE(in.isOpen());
    EXPECT_EQ(in.lastError(), QStringLiteral("No sound input device (test)"));
}

// A device that fails while it captures (its sound server went away) is opened anew at once and
// every kReopenMs while it cannot be; the capture stays open and counts its frames on, and the user
// hears once that the input is gone and once that it is back, through the output's reporter.
class SoundInLost : public SoundInTest {
protected:
    void SetUp() override
    {
        SoundInTest::SetUp();
        previous = SoundOut::setSilenceReporter([this](const QString &text) { reports << text; });
    }
    void TearDown() override
    {
        SoundOut::setSilenceReporter(previous);
        SoundInTest::TearDown();
    }
    VirtualClock clock;
    SoundOut::SilenceReporter previous;
    QStringList reports;
};

TEST_F(SoundInLost, AFailedDeviceIsOpenedAgainAndTheUserHearsOnceEachWay)
{
    SoundIn in;
    QList<QByteArray> blocks;
    QList<qint64> firstFrames;
    QObject::connect(&in, &SoundIn::block, [&](const QByteArray &b) {
        blocks << b;
        firstFrames << in.blockFrame();
    });
    ASSERT_TRUE(in.open({8000, 16}, 4));
    ASSERT_TRUE(record->feed("abcdef"));  // a block and a half
    EXPECT_EQ(blocks, QList<QByteArray>{"abcd"});
    const qint64 lastDeliveryMs = monotonicMs();

    record->failOpen = true;
    ASSERT_TRUE(record->lose(QStringLiteral("server gone")));
    EXPECT_TRUE(in.isOpen()) << "the capture stays open";
    EXPECT_TRUE(in.lost());
    EXPECT_EQ(record->closes, 0) << "closed once its own call is over";
    clock.advance(0);
    EXPECT_EQ(record->closes, 1);
    EXPECT_EQ(record->tries, 2) << "tried again at once";
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("No sound input: "))) << reports[0].toStdString();
    EXPECT_TRUE(reports[0].contains(QStringLiteral("No sound input device (test)"))) << reports[0].toStdString();
    EXPECT_FALSE(record->feed("zz")) << "nothing open meanwhile";

    clock.advance(SoundIn::kReopenMs - 1);
    EXPECT_EQ(record->tries, 2);
    clock.advance(1);
    EXPECT_EQ(record->tries, 3);
    clock.advance(3 * SoundIn::kReopenMs);
    EXPECT_EQ(record->tries, 6) << "every kReopenMs while it cannot be";
    EXPECT_EQ(reports.size(), 1) << "told once";

    record->failOpen = false;
    clock.advance(SoundIn::kReopenMs);
    EXPECT_EQ(record->opens, 2);
    EXPECT_FALSE(in.lost());
    EXPECT_EQ(in.reopens(), 1);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_TRUE(reports[1].startsWith(QStringLiteral("Sound is back: "))) << reports[1].toStdString();
    EXPECT_EQ(record->format.sampleRate, 8000);
    EXPECT_EQ(record->format.bits, 16);

    // The frames go on at the clock's pace: those missed while it was gone count as passed, and
    // the part-filled block from before is dropped.
    const qint64 backMs = monotonicMs();
    const qint64 backFrame = 3 + (backMs - lastDeliveryMs) * 8;
    EXPECT_EQ(in.frameAtMs(backMs), backFrame);
    ASSERT_TRUE(record->feed("ghij"));
    EXPECT_EQ(blocks, (QList<QByteArray>{"abcd", "ghij"}));
    EXPECT_EQ(firstFrames, (QList<qint64>{0, backFrame}));
    EXPECT_EQ(in.deliveredFrames(), backFrame + 2);
    EXPECT_EQ(in.emittedFrames(), backFrame + 2);
    EXPECT_EQ(in.frameAtMs(monotonicMs()), backFrame + 2);
    clock.advance(10 * SoundIn::kReopenMs);
    EXPECT_EQ(record->tries, 7) << "no try while it runs";
    EXPECT_EQ(reports.size(), 2);
}

// Bytes that waited for the window thread (a loaded machine) were captured before they came: a
// moment's frame is counted from when the device gave them, so a press lands where it was heard.
TEST_F(SoundInLost, BytesThatWaitedAreCountedFromWhenTheDeviceGaveThem)
{
    SoundIn in;
    ASSERT_TRUE(in.open({8000, 16}, 4));
    for (const qint64 ageMs : {0, 250, 0}) {
        SCOPED_TRACE(ageMs);
        record->ageMs = ageMs;
        ASSERT_TRUE(record->feed(QByteArray(1600, 0)));  // 800 frames, 100 ms
        const qint64 delivered = in.deliveredFrames();
        EXPECT_EQ(in.frameAtMs(monotonicMs()), delivered + ageMs * 8);
        clock.advance(50);
        EXPECT_EQ(in.frameAtMs(monotonicMs()), delivered + (ageMs + 50) * 8);
    }
}

TEST_F(SoundInLost, AFailureRightAfterAReopenWaitsItsTurnAndACloseEndsTheTries)
{
    SoundIn in;
    ASSERT_TRUE(in.open({8000, 8}, 100));
    ASSERT_TRUE(record->lose(QStringLiteral("gone")));
    clock.advance(0);
    EXPECT_EQ(record->opens, 2) << "opened again at once";
    EXPECT_TRUE(reports.isEmpty()) << "nothing to tell: it never was gone";
    // It fails again at once: the next try waits for its turn.
    ASSERT_TRUE(record->lose(QStringLiteral("gone again")));
    clock.advance(SoundIn::kReopenMs - 1);
    EXPECT_EQ(record->opens, 2);
    clock.advance(1);
    EXPECT_EQ(record->opens, 3);

    record->failOpen = true;
    ASSERT_TRUE(record->lose(QStringLiteral("gone")));
    clock.advance(SoundIn::kReopenMs);
    EXPECT_EQ(reports.size(), 1);
    const int tries = record->tries;
    in.close();
    EXPECT_FALSE(in.isOpen());
    clock.advance(5 * SoundIn::kReopenMs);
    EXPECT_EQ(record->tries, tries) << "closed: no more tries";
    EXPECT_EQ(reports.size(), 1);
}

TEST_F(SoundInLost, CapturesGoneTogetherAreToldOnceAndBackOnceTheLastIs)
{
    SoundIn a, b;
    ASSERT_TRUE(a.open({8000, 8}, 100));
    auto first = record->lost;  // the record holds the last source opened
    ASSERT_TRUE(b.open({11025, 16}, 100));
    auto second = record->lost;
    record->failOpen = true;
    first(QStringLiteral("gone"));
    clock.advance(0);
    ASSERT_EQ(reports.size(), 1);
    clock.advance(200);
    second(QStringLiteral("gone"));
    clock.advance(0);
    EXPECT_TRUE(a.lost());
    EXPECT_TRUE(b.lost());
    EXPECT_EQ(reports.size(), 1) << "the second is not told again";

    // One back is not all back.
    record->failOpen = false;
    clock.advance(SoundIn::kReopenMs - 200);
    EXPECT_FALSE(a.lost());
    EXPECT_TRUE(b.lost());
    EXPECT_EQ(reports.size(), 1);
    clock.advance(200);
    EXPECT_FALSE(b.lost());
    ASSERT_EQ(reports.size(), 2);
    EXPECT_TRUE(reports[1].startsWith(QStringLiteral("Sound is back: ")));

    // Gone again, and the one still gone closed by its user: nothing came back to tell, and a later
    // loss is told anew.
    record->failOpen = true;
    record->lose(QStringLiteral("gone"));  // b's source, opened last
    clock.advance(SoundIn::kReopenMs);  // b was opened anew just now: it waits its turn
    ASSERT_EQ(reports.size(), 3);
    b.close();
    EXPECT_EQ(reports.size(), 3);
    record->failOpen = false;
    SoundIn c;
    ASSERT_TRUE(c.open({8000, 8}, 100));
    record->failOpen = true;
    record->lose(QStringLiteral("gone"));
    clock.advance(0);
    ASSERT_EQ(reports.size(), 4);
    EXPECT_TRUE(reports[3].startsWith(QStringLiteral("No sound input: "))) << reports[3].toStdString();
}

TEST_F(SoundInTest, ListsTheInputsForAFormatAndOpensTheOneChosen)
{
    record->devices = {{QStringLiteral("hw:1"), QStringLiteral("USB headset")},
                       {QStringLiteral("hw:0"), QStringLiteral("Line in")}};
    SoundIn::setDeviceLister(FedSoundSource::lister(record));
    const QList<SoundInDevice> listed = SoundIn::devices({11025, 16});
    SoundIn::setDeviceLister({});
    EXPECT_EQ(listed, record->devices);
    ASSERT_EQ(record->listedFor.size(), 1);
    EXPECT_EQ(record->listedFor[0].sampleRate, 11025);
    EXPECT_EQ(record->listedFor[0].bits, 16);

    SoundIn chosen, plain;
    chosen.setDevice(QStringLiteral("Line in"));
    ASSERT_TRUE(chosen.open({11025, 16}, 1024));
    EXPECT_EQ(record->device, QStringLiteral("Line in"));
    // Choosing another input leaves the running capture alone until it is opened again.
    chosen.setDevice(QStringLiteral("hw:1"));
    EXPECT_TRUE(chosen.open({11025, 16}, 1024));
    EXPECT_EQ(record->device, QStringLiteral("Line in"));
    chosen.close();
    ASSERT_TRUE(chosen.open({11025, 16}, 1024));
    EXPECT_EQ(record->device, QStringLiteral("hw:1"));
    // A capture that chose nothing asks for the default input.
    ASSERT_TRUE(plain.open({8000, 8}, 100));
    EXPECT_EQ(record->device, QString());
}

TEST_F(SoundInTest, LevelPeakOfEveryTenthSample)
{
    struct Case {
        int at;
        quint8 value;
        int peak;
    };
    for (const Case c : {Case{0, 128, 0}, Case{0, 0, 128}, Case{10, 255, 127}, Case{4990, 1, 127}, Case{4999, 0, 0}}) {
        QByteArray block(5000, char(128));
        block[c.at] = char(c.value);
        EXPECT_EQ(voice::LevelCapture::peakOf(block), c.peak) << c.at << " " << int(c.value);
    }
}

TEST_F(SoundInTest, LevelReadNeverWaitsAndTakesEachBlockOnce)
{
    voice::LevelCapture capture;
    EXPECT_FALSE(capture.readLevelPeak());  // no capture: at once, no value
    ASSERT_TRUE(capture.start(5000));
    EXPECT_TRUE(capture.start(5000));
    EXPECT_EQ(record->opens, 1);
    EXPECT_EQ(record->format.sampleRate, 8000);
    EXPECT_EQ(record->format.bits, 8);
    EXPECT_FALSE(capture.readLevelPeak());  // nothing came yet
    QByteArray loud(5000, char(128));
    loud[20] = char(28);
    record->feed(loud.left(3000));
    EXPECT_FALSE(capture.readLevelPeak());
    record->feed(loud.mid(3000));
    QByteArray block;
    EXPECT_EQ(capture.readLevelPeak(&block), 100);
    EXPECT_EQ(block, loud);
    EXPECT_FALSE(capture.readLevelPeak());
    capture.stop();
    EXPECT_EQ(record->closes, 1);
}

TEST_F(SoundInTest, LevelCaptureWithoutDeviceSaysSoOnce)
{
    record->failOpen = true;
    voice::LevelCapture capture;
    EXPECT_FALSE(capture.start(5000));
    EXPECT_EQ(messages, QStringList{"No sound input device (test)"});
    EXPECT_FALSE(capture.readLevelPeak());
}

TEST(WaveFile, WritesAndReadsSixteenBitMono)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.wav"));
    const QVector<qint16> samples{0, 1, -1, 32767, -32768};
    ASSERT_TRUE(wave::write(path, samples));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes.size(), 44 + 10);
    EXPECT_TRUE(bytes.startsWith("RIFF"));
    EXPECT_EQ(bytes.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 24), 22050u);
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 34), 16);
    WaveData d;
    ASSERT_TRUE(wave::read(path, &d));
    EXPECT_EQ(d.samples, samples);
    EXPECT_EQ(d.sampleRate, 22050);
}

TEST(WaveFile, WriterAppendsAndKeepsTheHeaderTrue)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.wav"));
    {
        WaveWriter w;
        ASSERT_TRUE(w.open(path, true));
        w.write(QVector<qint16>{1, 2});
        ASSERT_TRUE(w.flush());
        WaveData mid;
        ASSERT_TRUE(wave::read(path, &mid));  // readable while open
        EXPECT_EQ(mid.samples, (QVector<qint16>{1, 2}));
    }
    WaveWriter w;
    ASSERT_TRUE(w.open(path, true));
    w.write(QVector<qint16>{3});
    w.close();
    WaveData d;
    ASSERT_TRUE(wave::read(path, &d));
    EXPECT_EQ(d.samples, (QVector<qint16>{1, 2, 3}));
    ASSERT_TRUE(w.open(path, false));
    w.close();
    ASSERT_TRUE(wave::read(path, &d));
    EXPECT_TRUE(d.samples.isEmpty());
}

TEST(WaveFile, RefusesWhatIsNotPcmWave)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.wav"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF\0\0\0\0WAVEjunk");
    f.close();
    WaveData d;
    QString why;
    EXPECT_FALSE(wave::read(path, &d, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(wave::read(dir.filePath(QStringLiteral("missing.wav")), &d, &why));
}

}  // namespace
}  // namespace pelorin::test
