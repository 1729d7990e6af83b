// The DTMF decoder: which digit a block holds (and that silence, noise and lone tones hold none), the
// latch that appends a held tone once, the code timer and its log, the capture's ends, and the
// keypad's own tones decoded as an outside decoder hears them.
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SoundIn.h"
#include "platform/SoundOut.h"
#include "platform/WaveFile.h"
#include "voice/DtmfDecoder.h"
#include "voice/DtmfSender.h"

#include "tests/Fixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace pelorin::test {
namespace {

using voice::DtmfDecoder;

constexpr int kRate = DtmfDecoder::kSampleRate;

// A digit's two tones at the decoder's rate, as the encoder makes them.
QVector<qint16> digitTone(char digit, int samples, float rowScale = 1)
{
    int row = 0, column = 0;
    EXPECT_TRUE(voice::dtmfKey(QLatin1Char(digit), &row, &column));
    const float seconds = float(samples) / kRate;
    QVector<qint16> a = voice::makeDtmfTone(float(voice::kDtmfRowHz[row]), seconds, kRate);
    for (qint16 &s : a)
        s = qint16(s * rowScale);
    return voice::mixTones(a, voice::makeDtmfTone(float(voice::kDtmfColHz[column]), seconds, kRate));
}

QVector<qint16> noise(int samples, double sigma, unsigned seed = 7)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> d(0, sigma);
    QVector<qint16> out(samples);
    for (qint16 &s : out)
        s = qint16(std::clamp(d(gen), -32768.0, 32767.0));
    return out;
}

QVector<qint16> added(QVector<qint16> a, const QVector<qint16> &b)
{
    for (qsizetype i = 0; i < a.size() && i < b.size(); ++i)
        a[i] = qint16(std::clamp(int(a[i]) + b[i], -32768, 32767));
    return a;
}

QString heard(DtmfDecoder &decoder, const QVector<qint16> &block)
{
    const int i = decoder.analyse(block.constData(), int(block.size()));
    return i < 0 ? QString() : QString(QLatin1Char(voice::dtmfDigitBins()[i].digit));
}

TEST(DtmfDecoderAnalysis, EachDigitAndNothingElse)
{
    DtmfDecoder decoder;
    for (char digit : std::string("0123456789*#ABCD"))
        EXPECT_EQ(heard(decoder, digitTone(digit, 512)), QString(QLatin1Char(digit))) << digit;

    struct Case {
        const char *what;
        QVector<qint16> block;
        QString digit;
    };
    const Case cases[] = {
        {"silence", QVector<qint16>(512, 0), {}},
        {"a constant", QVector<qint16>(512, 3000), {}},
        {"noise", noise(512, 4000), {}},
        {"faint noise", noise(512, 2), {}},
        {"a lone 770 Hz", voice::makeDtmfTone(770, 512.f / kRate, kRate), {}},
        {"a lone 1336 Hz", voice::makeDtmfTone(1336, 512.f / kRate, kRate), {}},
        {"\"5\" in noise", added(digitTone('5', 512), noise(512, 1500)), QStringLiteral("5")},
        {"\"5\" with its row 4 dB down", digitTone('5', 512, 0.63f), QStringLiteral("5")},
        {"\"5\" with its row 12 dB down", digitTone('5', 512, 0.25f), {}},
        {"\"5\" over half a block", digitTone('5', 256) + QVector<qint16>(256, 0), QStringLiteral("5")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(heard(decoder, c.block), c.digit) << c.what;
}

TEST(DtmfDecoderAnalysis, SpectrumBarsFromTheRealParts)
{
    DtmfDecoder decoder;
    // A constant block: everything in bin 0, re(0) = 512 · 1000.
    const QVector<qint16> flat(512, 1000);
    decoder.analyse(flat.constData(), 512);
    EXPECT_FLOAT_EQ(decoder.spectrum()[0], 512000.f);
    const long re1 = std::lrint(decoder.spectrum()[1]);
    EXPECT_EQ(decoder.barHeight(0), int(std::sqrt(512000 / 40) + std::sqrt(double(std::abs(re1 / 40)))));
    EXPECT_EQ(decoder.barHeight(-1), 0);
    EXPECT_EQ(decoder.barHeight(256), 0);
}

class DtmfDecoderRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        SoundIn::setSourceFactory(FedSoundSource::factory(record));
        setMessageHandler([this](const MessageRecord &m) {
            messages << m.text;
            return QMessageBox::Ok;
        });
        decoder.now = [] { return QDateTime(QDate(2026, 12, 11), QTime(14, 5, 33)); };
    }
    void TearDown() override
    {
        decoder.close();
        SoundIn::setSourceFactory({});
        setMessageHandler({});
    }
    // Feeds samples as the device would, in pieces that are not whole blocks.
    void feed(const QVector<qint16> &samples)
    {
        for (qsizetype at = 0; at < samples.size(); at += 300)
            ASSERT_TRUE(record->feedSamples(samples.mid(at, 300)));
    }
    QString dateText() const { return QLocale::system().toString(QDate(2026, 12, 11), QLocale::ShortFormat); }

    VirtualClock clock;
    std::shared_ptr<FedSoundSource::Record> record = std::make_shared<FedSoundSource::Record>();
    QStringList messages;
    DtmfDecoder decoder;
};

TEST_F(DtmfDecoderRun, HeldToneAppendsOnceAndAgainAfterAGap)
{
    decoder.open();
    ASSERT_TRUE(decoder.start());
    EXPECT_EQ(record->format.sampleRate, 11025);
    EXPECT_EQ(record->format.bits, 16);
    feed(digitTone('#', 512 * 4));
    EXPECT_EQ(decoder.text(), QStringLiteral(" #"));
    feed(QVector<qint16>(512, 0));
    feed(digitTone('#', 512 * 2));
    feed(digitTone('0', 512));
    EXPECT_EQ(decoder.text(), QStringLiteral(" ##0"));
}

TEST_F(DtmfDecoderRun, CodeIsLoggedAtTheFifthTick)
{
    decoder.open();
    QStringList logged;
    QObject::connect(&decoder, &DtmfDecoder::logAppended, [&](const QString &l) { logged << l; });
    clock.advance(6000);  // the blank of a fresh window is thrown away at the sixth tick
    EXPECT_EQ(decoder.text(), QString());
    ASSERT_TRUE(decoder.start());
    for (char d : std::string("#01#")) {
        feed(digitTone(d, 512 * 2));
        feed(QVector<qint16>(512, 0));
    }
    EXPECT_EQ(decoder.text(), QStringLiteral("#01#"));
    clock.advance(4000);
    EXPECT_TRUE(logged.isEmpty());
    clock.advance(1000);
    EXPECT_EQ(logged, QStringList{QStringLiteral("#01#VFO1 QRG time: 14:05:33 date: ") + dateText()});
    EXPECT_EQ(decoder.log(), logged);
    EXPECT_EQ(decoder.text(), QString());
    EXPECT_EQ(decoder.codeTicks(), 0);
}

TEST_F(DtmfDecoderRun, TextsThatAreNoCodeAreThrownAwayAtTheSixthTick)
{
    decoder.open();
    clock.advance(6000);
    for (const char *text : {"#01#5", "# 0 1 #", "*01#", "#20#", " #01#"}) {
        decoder.setText(QLatin1String(text));
        clock.advance(5000);
        EXPECT_EQ(decoder.text(), QLatin1String(text)) << text;
        clock.advance(1000);
        EXPECT_EQ(decoder.text(), QString()) << text;
    }
    EXPECT_TRUE(decoder.log().isEmpty());
    // Without "detect / recognize DTMF commands" the ticks stand and the digits stay.
    decoder.setDetectCommands(false);
    decoder.setText(QStringLiteral("#02#"));
    clock.advance(20000);
    EXPECT_EQ(decoder.text(), QStringLiteral("#02#"));
    EXPECT_TRUE(decoder.log().isEmpty());
}

TEST_F(DtmfDecoderRun, EveryRecognisedCodeHasItsLogText)
{
    decoder.open();
    for (const voice::DtmfCommandCode &c : voice::dtmfCommandCodes()) {
        clock.advance(6000);  // a clearing
        decoder.setText(QLatin1String(c.code));
        clock.advance(5000);
        ASSERT_FALSE(decoder.log().isEmpty());
        EXPECT_TRUE(decoder.log().last().startsWith(QLatin1String(c.code) + QLatin1String(c.logText)));
    }
    EXPECT_EQ(decoder.log().size(), 22);
    EXPECT_TRUE(decoder.log().first().startsWith(QStringLiteral("#99#Passwort time: ")));
    EXPECT_TRUE(decoder.log().last().startsWith(QStringLiteral("#19#VFO2 FMN MODE time: ")));
}

TEST_F(DtmfDecoderRun, CaptureOpensOnceAndEndsOnCloseOrSilence)
{
    QList<bool> capturing;
    QObject::connect(&decoder, &DtmfDecoder::capturingChanged, [&](bool on) { capturing << on; });
    decoder.open();
    ASSERT_TRUE(decoder.start());
    EXPECT_TRUE(decoder.start());
    EXPECT_EQ(record->opens, 1);
    // Blocks keep it going; two seconds without one end it with a message.
    for (int i = 0; i < 5; ++i) {
        clock.advance(1500);
        feed(QVector<qint16>(512, 0));
    }
    EXPECT_TRUE(decoder.capturing());
    EXPECT_TRUE(messages.isEmpty());
    clock.advance(1999);
    EXPECT_TRUE(decoder.capturing());
    clock.advance(1);
    EXPECT_FALSE(decoder.capturing());
    EXPECT_EQ(record->closes, 1);
    ASSERT_EQ(messages.size(), 1);
    // A new capture, ended by closing the window: the device goes, the code timer stops.
    ASSERT_TRUE(decoder.start());
    decoder.setText(QStringLiteral("12"));
    decoder.close();
    EXPECT_EQ(record->closes, 2);
    EXPECT_EQ(capturing, (QList<bool>{true, false, true, false}));
    clock.advance(10000);
    EXPECT_EQ(decoder.text(), QStringLiteral("12"));
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(DtmfDecoderRun, InputThatDoesNotOpenSaysSo)
{
    record->failOpen = true;
    decoder.open();
    EXPECT_FALSE(decoder.start());
    EXPECT_FALSE(decoder.capturing());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Sound device didn't open!!")});
}

// The keypad's sixteen keys at 40 ms, as the encoder plays them, heard by an outside DTMF decoder
// from a wave file and by this one from the sound input; silence and noise give nothing.
class DtmfKeypadHeard : public RadioFixture {
protected:
    void SetUp() override
    {
        RadioFixture::SetUp();
        SoundOut::setSinkFactory(MemorySoundSink::factory(sink));
        SoundIn::setSourceFactory(FedSoundSource::factory(source));
        sink->clockUs = [this] { return clock.now() * 1000; };
    }
    void TearDown() override
    {
        SoundOut::setSinkFactory({});
        SoundIn::setSourceFactory({});
        RadioFixture::TearDown();
    }
    // The keys pressed one after another, 100 ms apart, as one stretch of 44.1 kHz sound.
    QVector<qint16> keypadSound(const QString &keys)
    {
        SoundOut out(SoundFormat{44100, 1});
        voice::DtmfSender sender(*radio, &out);
        sender.lengthMs = 40;
        const qint64 startUs = clock.now() * 1000;
        for (QChar key : keys) {
            EXPECT_TRUE(sender.sendKey(key));
            clock.advance(100);
        }
        QVector<qint16> sound(int((clock.now() * 1000 - startUs) * 44100 / 1000000) + 4410, 0);
        for (const auto &chunk : sink->take()) {
            const qsizetype at = (chunk.us - startUs) * 44100 / 1000000;
            std::copy(chunk.samples.begin(), chunk.samples.end(), sound.begin() + at);
        }
        return sound;
    }
    std::shared_ptr<MemorySoundSink::Record> sink = std::make_shared<MemorySoundSink::Record>();
    std::shared_ptr<FedSoundSource::Record> source = std::make_shared<FedSoundSource::Record>();
};

TEST_F(DtmfKeypadHeard, AllSixteenKeysOnceEach)
{
    const QString keys = QStringLiteral("0123456789*#ABCD");
    const QVector<qint16> sound = keypadSound(keys);

    DtmfDecoder decoder;
    ASSERT_TRUE(decoder.start());
    // Every fourth sample: 11 025 per second (the tones lie far below its half).
    for (int offset : {0, 100, 300}) {  // wherever the blocks fall
        SCOPED_TRACE(offset);
        decoder.setText(QString());
        QVector<qint16> quarter(offset, 0);
        for (qsizetype i = 0; i < sound.size(); i += 4)
            quarter << sound[i];
        ASSERT_TRUE(source->feedSamples(quarter));
        EXPECT_EQ(decoder.text(), keys);
    }
    decoder.setText(QString());
    ASSERT_TRUE(source->feedSamples(QVector<qint16>(kRate * 5, 0)));
    ASSERT_TRUE(source->feedSamples(noise(kRate * 5, 3000, 11)));
    ASSERT_TRUE(source->feedSamples(noise(kRate * 5, 30, 12)));
    EXPECT_EQ(decoder.text(), QString());

    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    const QString multimon = QStandardPaths::findExecutable(QStringLiteral("multimon-ng"));
    if (sox.isEmpty() || multimon.isEmpty())
        GTEST_SKIP() << "sox or multimon-ng is not installed";
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("k.wav")), raw = dir.filePath(QStringLiteral("k.raw"));
    ASSERT_TRUE(wave::write(wav, sound, 44100));
    QProcess convert;
    convert.start(sox, {wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"), QStringLiteral("22050"),
                        QStringLiteral("-e"), QStringLiteral("signed"), QStringLiteral("-b"), QStringLiteral("16"),
                        QStringLiteral("-c"), QStringLiteral("1"), raw});
    ASSERT_TRUE(convert.waitForFinished(30000));
    ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
    QProcess listen;
    listen.start(multimon, {QStringLiteral("-q"), QStringLiteral("-a"), QStringLiteral("DTMF"), QStringLiteral("-t"),
                            QStringLiteral("raw"), raw});
    ASSERT_TRUE(listen.waitForFinished(30000));
    QString digits;
    for (const QString &line : QString::fromLatin1(listen.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("DTMF: ")))
            digits += line.mid(6).trimmed();
    EXPECT_EQ(digits, keys);
}

}  // namespace
}  // namespace pelorin::test
