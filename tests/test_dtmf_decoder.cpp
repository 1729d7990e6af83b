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

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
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
    return i < 0 ? QString() : QString(QLatin1Char(voice::dtmfDigits()[i].digit));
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

// ---- The table of sounds, and what a reference decoder heard in each ----------------------------------
//
// Each sound is made here, sample by sample, at the decoder's rate. Beside the expected digits stands
// what multimon-ng (DTMF, the sound resampled to 22 050 Hz by sox) decoded from these very sounds;
// the disabled test below writes them out for it.

// Keys played as tones of `toneMs` with `gapMs` of silence before each, every frequency scaled by
// 1 + `offset`, each tone at `level` of full scale, and 200 ms of silence at the end.
QVector<qint16> keyed(const char *keys, int toneMs, int gapMs, double offset = 0, double level = 0.3)
{
    QVector<qint16> out;
    const auto silence = [&out](int ms) { out += QVector<qint16>(kRate * ms / 1000, 0); };
    for (const char *k = keys; *k; ++k) {
        silence(gapMs);
        const auto &digits = voice::dtmfDigits();
        const auto d = std::find_if(digits.begin(), digits.end(), [k](const auto &x) { return x.digit == *k; });
        const double row = voice::kDtmfRowTonesHz[d->row] * (1 + offset);
        const double column = voice::kDtmfColumnTonesHz[d->column] * (1 + offset);
        const int n = kRate * toneMs / 1000;
        for (int i = 0; i < n; ++i)
            out << qint16(std::lrint(level * 32767 *
                                     (std::sin(2 * M_PI * row * i / kRate) + std::sin(2 * M_PI * column * i / kRate))));
    }
    silence(200);
    return out;
}

// A 300 ms "5" whose tones stop for `dropMs` at `atMs` and come back in a new phase, as when a link
// drops out for a moment.
QVector<qint16> droppedOut(int atMs, int dropMs)
{
    const QVector<qint16> tone = keyed("5", 300, 50);
    const int lead = kRate * 50 / 1000, end = lead + kRate * 300 / 1000;
    const int from = lead + kRate * atMs / 1000, to = from + kRate * dropMs / 1000;
    return tone.mid(0, from) + QVector<qint16>(to - from, 0) + tone.mid(lead, end - to) + tone.mid(end);
}

// A tone gliding from `fromHz` to `toHz` over `ms`.
QVector<qint16> sweep(double fromHz, double toHz, int ms, double level = 0.6)
{
    QVector<qint16> out(kRate * ms / 1000);
    double phase = 0;
    for (qsizetype i = 0; i < out.size(); ++i) {
        phase += 2 * M_PI * (fromHz + (toHz - fromHz) * double(i) / double(out.size())) / kRate;
        out[i] = qint16(std::lrint(level * 32767 * std::sin(phase)));
    }
    return out;
}

// Noise in the speech band (300 .. 3400 Hz), from white noise through two poles each way.
QVector<qint16> speechBandNoise(int ms, double sigma, unsigned seed)
{
    const QVector<qint16> white = noise(kRate * ms / 1000, sigma, seed);
    QVector<qint16> out(white.size());
    const double hp = std::exp(-2 * M_PI * 300 / kRate), lp = std::exp(-2 * M_PI * 3400 / kRate);
    double h1 = 0, h2 = 0, x1 = 0, x2 = 0, l1 = 0, l2 = 0;
    for (qsizetype i = 0; i < white.size(); ++i) {
        const double x = white[i];
        h1 = hp * (h1 + x - x1);
        x1 = x;
        h2 = hp * (h2 + h1 - x2);
        x2 = h1;
        l1 += (1 - lp) * (h2 - l1);
        l2 += (1 - lp) * (l1 - l2);
        out[i] = qint16(std::clamp(std::lrint(2 * l2), -32768L, 32767L));
    }
    return out;
}

// A voiced sound: the harmonics of a pitch gliding from `fromHz` to `toHz`, each falling off as
// 1/n, the strongest near `formantHz`.
QVector<qint16> vowel(double fromHz, double toHz, double formantHz, int ms)
{
    QVector<qint16> out(kRate * ms / 1000);
    double phase = 0;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const double f0 = fromHz + (toHz - fromHz) * double(i) / double(out.size());
        phase += 2 * M_PI * f0 / kRate;
        double v = 0;
        for (int n = 1; n * f0 < 3400; ++n)
            v += std::sin(n * phase) / n * (1 + 2 * std::exp(-std::pow((n * f0 - formantHz) / 200, 2)));
        out[i] = qint16(std::clamp(std::lrint(1500 * v), -32768L, 32767L));
    }
    return out;
}

struct SoundCase {
    const char *what;
    QVector<qint16> sound;
    QString expected;
    // What multimon-ng decoded: the expected digits wherever it decoded them right. It takes tones
    // within about ±1 % only, at 1 % off it counts some 40 ms tones twice, and it counts a tone
    // twice across a 10 ms dropout.
    QString multimonNg;
};

QList<SoundCase> soundCases()
{
    const QString code = QStringLiteral("#01##88#"), keys = QStringLiteral("0123456789*#ABCD");
    const QString same = QStringLiteral("11115555");
    return {
        {"#01##88# on frequency", keyed("#01##88#", 60, 60), code, code},
        {"#01##88# 1 % low", keyed("#01##88#", 60, 60, -0.01), code, code},
        {"#01##88# 1 % high", keyed("#01##88#", 60, 60, 0.01), code, code},
        {"#01##88# 1.5 % low", keyed("#01##88#", 60, 60, -0.015), code, QStringLiteral("1")},
        {"#01##88# 1.5 % high", keyed("#01##88#", 60, 60, 0.015), code, QStringLiteral("1")},
        {"all keys, 40 ms each", keyed("0123456789*#ABCD", 40, 40), keys, keys},
        {"all keys 1 % low, 40 ms each", keyed("0123456789*#ABCD", 40, 40, -0.01), keys,
         QStringLiteral("0123456789*#AABCD")},
        {"all keys 1 % high, 40 ms each", keyed("0123456789*#ABCD", 40, 40, 0.01), keys,
         QStringLiteral("0123456789*#AABBCD")},
        {"all keys 1.5 % low, 40 ms each", keyed("0123456789*#ABCD", 40, 40, -0.015), keys, {}},
        {"all keys 1.5 % high, 40 ms each", keyed("0123456789*#ABCD", 40, 40, 0.015), keys, {}},
        {"11115555 with 40 ms pauses", keyed("11115555", 50, 40), same, same},
        {"11115555 with 40 ms pauses, 1 % low", keyed("11115555", 50, 40, -0.01), same, same},
        {"#0#0 faint, with 40 ms pauses", keyed("#0#0", 60, 40, 0, 0.01), QStringLiteral("#0#0"),
         QStringLiteral("#0#0")},
        {"a 10 ms dropout at 60 ms", droppedOut(60, 10), QStringLiteral("5"), QStringLiteral("55")},
        {"a 10 ms dropout at 110 ms", droppedOut(110, 10), QStringLiteral("5"), QStringLiteral("55")},
        {"a 10 ms dropout at 145 ms", droppedOut(145, 10), QStringLiteral("5"), QStringLiteral("55")},
        {"a 10 ms dropout at 194 ms", droppedOut(194, 10), QStringLiteral("5"), QStringLiteral("55")},
        {"white noise", noise(kRate * 5, 3000, 21), {}, {}},
        {"loud white noise", noise(kRate * 5, 12000, 22), {}, {}},
        {"a sweep 300 .. 3400 Hz", sweep(300, 3400, 5000), {}, {}},
        {"a fast sweep 3400 .. 300 Hz", sweep(3400, 300, 500), {}, {}},
        {"speech-band noise", speechBandNoise(5000, 6000, 23), {}, {}},
        {"a vowel at 100 .. 200 Hz", vowel(100, 200, 800, 3000), {}, {}},
        {"a vowel at 120 Hz near 852 Hz", vowel(120, 121, 850, 2000), {}, {}},
        {"a vowel at 220 .. 180 Hz near 1400 Hz", vowel(220, 180, 1400, 3000), {}, {}},
    };
}

TEST(DtmfDecoderCases, EachSound)
{
    auto record = std::make_shared<FedSoundSource::Record>();
    SoundIn::setSourceFactory(FedSoundSource::factory(record));
    for (const SoundCase &c : soundCases()) {
        // Wherever the blocks and the windows fall.
        for (int lead : {0, 23, 55, 81, 300}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << lead << " samples in");
            DtmfDecoder decoder;
            ASSERT_TRUE(decoder.start());
            const QVector<qint16> sound = QVector<qint16>(lead, 0) + c.sound;
            for (qsizetype at = 0; at < sound.size(); at += 441)
                ASSERT_TRUE(record->feedSamples(sound.mid(at, 441)));
            EXPECT_EQ(decoder.text(), c.expected) << "multimon-ng: " << c.multimonNg.toStdString();
        }
    }
    SoundIn::setSourceFactory({});
}

// Writes each sound as "<n>.raw" (signed 16-bit, 11 025 Hz, mono) into $PELORIN_DTMF_CASES, for a
// reference decoder:
//   sox -t raw -r 11025 -e signed -b 16 -c 1 n.raw -t raw -r 22050 n22.raw && multimon-ng -q -a DTMF -t raw n22.raw
TEST(DtmfDecoderCases, DISABLED_WriteTheSoundsForAReferenceDecoder)
{
    const QString dir = qEnvironmentVariable("PELORIN_DTMF_CASES");
    ASSERT_FALSE(dir.isEmpty());
    const QList<SoundCase> cases = soundCases();
    for (qsizetype i = 0; i < cases.size(); ++i) {
        QFile f(QDir(dir).filePath(QStringLiteral("%1.raw").arg(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QVector<qint16> &s = cases[i].sound;
        f.write(reinterpret_cast<const char *>(s.constData()), s.size() * 2);
    }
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
    // Blocks keep it going; kSilentMs without one end it with a message.
    for (int i = 0; i < 5; ++i) {
        clock.advance(DtmfDecoder::kSilentMs - 500);
        feed(QVector<qint16>(512, 0));
    }
    EXPECT_TRUE(decoder.capturing());
    EXPECT_TRUE(messages.isEmpty());
    clock.advance(DtmfDecoder::kSilentMs - 1);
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

// The program stopped (or not scheduled) for longer than the silence watch waits: the check that
// comes late at the resume counts no more than a tick of it, the input has its chance to bring what
// it kept, and the digits played meanwhile are decoded. Silence while the program runs after the
// resume still ends the capture, counted from the resume.
TEST_F(DtmfDecoderRun, AProgramThatDidNotRunIsNoSilence)
{
    decoder.open();
    ASSERT_TRUE(decoder.start());
    feed(QVector<qint16>(512, 0));
    for (const int stoppedMs : {1200, 2000, 4000, 8000}) {
        SCOPED_TRACE(stoppedMs);
        decoder.clearText();
        {
            NoEventsScope stopped;
            clock.advance(stoppedMs);
        }
        clock.advance(0);  // the late check
        clock.advance(DtmfDecoder::kSilentMs - kStallTickCountedMs - 1);
        ASSERT_TRUE(decoder.capturing());
        feed(digitTone('7', 512 * 2));  // what the input kept comes in
        feed(QVector<qint16>(512 * 2, 0));
        EXPECT_EQ(decoder.text(), QStringLiteral("7"));
    }
    EXPECT_TRUE(messages.isEmpty());
    {
        NoEventsScope stopped;
        clock.advance(4000);
    }
    clock.advance(DtmfDecoder::kSilentMs - kStallTickCountedMs - 1);
    EXPECT_TRUE(decoder.capturing());
    clock.advance(1);
    EXPECT_FALSE(decoder.capturing());
    EXPECT_EQ(messages.size(), 1);
}

// Before the first block of a capture, and of an input opened anew after a failure, the watch
// waits longer than between blocks: the input's own watch judges a stream the sound server never
// began (and opens it anew) before the decoder gives up on it.
TEST_F(DtmfDecoderRun, TheFirstBlockSinceTheInputOpenedIsWaitedForLonger)
{
    decoder.open();
    ASSERT_TRUE(decoder.start());
    clock.advance(DtmfDecoder::kSilentMs + 100);
    EXPECT_TRUE(decoder.capturing()) << "no block yet";
    feed(QVector<qint16>(512, 0));
    clock.advance(DtmfDecoder::kSilentMs - 1);
    EXPECT_TRUE(decoder.capturing());

    ASSERT_TRUE(record->lose(QStringLiteral("gone (test)")));
    for (int waited = 0; record->opens < 2 && waited < 10 * SoundIn::kReopenMs; waited += 10)
        clock.advance(10);
    ASSERT_EQ(record->opens, 2) << "opened anew";
    clock.advance(DtmfDecoder::kFirstBlockMs - 20);
    EXPECT_TRUE(decoder.capturing()) << "no block yet since it was opened anew";
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    clock.advance(30);
    EXPECT_FALSE(decoder.capturing());
    EXPECT_EQ(messages, QStringList{QStringLiteral("No sound came from the sound input for %1 s: the DTMF decoder stopped.")
                                        .arg(DtmfDecoder::kFirstBlockMs / 1000)});
}

// An input that waits for the server to give it its device (a server that hangs at the start,
// longer than the watch's bound) is not silent meanwhile: once it runs, the first block has the
// whole wait.
TEST_F(DtmfDecoderRun, AnInputWaitingForItsDeviceIsNotSilent)
{
    record->holdOpen = true;
    decoder.open();
    ASSERT_TRUE(decoder.start());
    clock.advance(DtmfDecoder::kFirstBlockMs + 3000);
    ASSERT_TRUE(record->finishOpen());
    clock.advance(DtmfDecoder::kFirstBlockMs - 1);
    EXPECT_TRUE(decoder.capturing());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    clock.advance(1);
    EXPECT_FALSE(decoder.capturing());
    EXPECT_EQ(messages.size(), 1);
}

// An input that opens and never brings a block is given up and opened anew by its own watch, again
// and again: the decoder counts on across those reopens and says once that no sound came.
TEST_F(DtmfDecoderRun, AnInputThatBringsNothingIsToldOnceAcrossItsReopens)
{
    decoder.open();
    ASSERT_TRUE(decoder.start());
    const qint64 startedAt = clock.now();
    while (decoder.capturing() && clock.now() - startedAt < 4 * DtmfDecoder::kFirstBlockMs) {
        clock.advance(kFirstSoundMs);
        if (decoder.capturing()) {
            ASSERT_TRUE(record->lose(QStringLiteral("began no sound (test)")));
        }
        clock.advance(SoundIn::kReopenMs);
    }
    EXPECT_FALSE(decoder.capturing());
    EXPECT_GE(record->opens, 2);
    EXPECT_EQ(messages, QStringList{QStringLiteral("No sound came from the sound input for %1 s: the DTMF decoder stopped.")
                                        .arg(DtmfDecoder::kFirstBlockMs / 1000)});
    EXPECT_EQ(record->closes, record->opens);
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
