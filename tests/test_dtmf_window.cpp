// The DTMF encoder window (its settings, a stored number, the 1750 Hz and dual tones, "exit") and the
// DTMF decoder window (a view of the decoder: start, digits, log, exit).
#include "tests/Fixture.h"
#include "tests/EventWait.h"

#include "platform/SoundIn.h"
#include "platform/SoundOut.h"
#include "transmit/TxWindowPeers.h"
#include "voice/DtmfDecoder.h"
#include "voice/DtmfDecoderWindow.h"
#include "voice/DtmfEncoderWindow.h"
#include "voice/DtmfSender.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>

#include <condition_variable>
#include <mutex>

namespace pelorin::test {
namespace {

using voice::makeDtmfTone;
using voice::mixTones;

const QString kApp = QStringLiteral("Vantorel");
const QString kSection = QStringLiteral("DTMFencoder");

// Runs the encoder without hardware: frames come from the simulated link, sound from record and
// time from the virtual clock. A test moves through a transmission by advancing the clock and can
// then compare exact milliseconds and samples.
class DtmfEncoder : public RadioFixture {
protected:
    void SetUp() override
    {
        RadioFixture::SetUp();
        // Stamps chunks in microseconds of the virtual clock; the tests divide by 1000 to compare
        // with clock.now().
        record->clockUs = [this] { return clock.now() * 1000; };
        // Set before SoundOut is built, so that what it plays lands in record.
        SoundOut::setSinkFactory(MemorySoundSink::factory(record));
        sound = std::make_unique<SoundOut>(SoundFormat{44100, 1});
        sender = std::make_unique<voice::DtmfSender>(*radio, sound.get());
        txwin::setLocalTones(sender.get());
    }
    void TearDown() override
    {
        // Windows go first, while the sender they use still lives. The pointer given to txwin is
        // then cleared before reset() frees the sender, or it would dangle. sound stays until the
        // fixture goes, since the sender was given a raw pointer to it.
        unloadAllWindows();
        txwin::setLocalTones(nullptr);
        sender.reset();
        SoundOut::setSinkFactory({});
        RadioFixture::TearDown();
    }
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
};

TEST(DtmfEncoderText, NumberOfAText)
{
    struct Case {
        const char *text;
        double number;
    };
    // Blanks are skipped even between digits, so "1 4 5 0 hz" reads 1450. Reading ends where the
    // number cannot go on: "1.2.3" gives 1.2 at the second point. Text that holds no number gives
    // 0.
    for (const Case c : {Case{"1 sec", 1}, Case{"0.5 sec", 0.5}, Case{"1450", 1450}, Case{"1 4 5 0 hz", 1450},
                         Case{"0.25", 0.25}, Case{"abc", 0}, Case{"", 0}, Case{"  60 sec", 60}, Case{"1.2.3", 1.2}})
        EXPECT_DOUBLE_EQ(voice::textNumber(QLatin1String(c.text)), c.number) << c.text;
}

TEST_F(DtmfEncoder, FirstLoadWithoutSettings)
{
    voice::DtmfEncoderWindow &w = voice::frmDTMF();
    for (QLineEdit *t : w.Text1)
        EXPECT_EQ(t->text(), QString());
    EXPECT_EQ(w.Text2->text(), QStringLiteral("1450"));
    EXPECT_EQ(w.Text3->text(), QStringLiteral("1750"));
    EXPECT_EQ(w.Combo1->currentText(), QStringLiteral("1 sec"));
    EXPECT_EQ(w.Combo2->currentText(), QStringLiteral("1 sec"));
    EXPECT_EQ(w.Combo1->count(), 19);
    EXPECT_FALSE(w.Check1->isChecked());
    // Tones a decoder reads, not clicks.
    EXPECT_EQ(w.HScroll1->value(), 100);
    EXPECT_EQ(w.HScroll2->value(), 100);
    EXPECT_EQ(w.Label4->text(), QStringLiteral("100 ms "));
    EXPECT_EQ(w.Label5->text(), QStringLiteral(" 100 ms "));
    // Loading has to push the defaults into the sender as well as the sliders, before the user
    // touches a control.
    EXPECT_EQ(sender->lengthMs, 100);
    EXPECT_EQ(sender->numberDelayMs, 100);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("FT847-Vantorel DTMF and TONE encoder. . ."));
}

TEST_F(DtmfEncoder, LoadTable)
{
    struct Case {
        const char *key, *stored;
        int delay, length;
        bool ptt;
    };
    // A number out of range is not clamped but replaced by the default: Delay 5000 and Length 2001
    // both become 100, while Length 2000 and 1 are kept. A fraction is cut, 2.5 to 2. PTT is on
    // for exactly "on"; "ON" leaves the box unchecked.
    const Case cases[] = {
        {"Delay", "250", 250, 100, false},   {"Delay", "5000", 100, 100, false}, {"Delay", "abc", 100, 100, false},
        {"Delay", "2.5", 2, 100, false},     {"Delay", "0", 100, 100, false},    {"Length", "2000", 100, 2000, false},
        {"Length", "2001", 100, 100, false}, {"Length", "1", 100, 1, false},     {"PTT", "on", 100, 100, true},
        {"PTT", "ON", 100, 100, false},      {"PTT", "off", 100, 100, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        // Clears what the previous case stored, so that one key at a time is tested against the
        // defaults. The unload at the end of the pass matters too: the next frmDTMF() has to load
        // the settings again.
        SettingsStore::remove(kApp, kSection);
        SettingsStore::save(kApp, kSection, QLatin1String(c.key), QLatin1String(c.stored));
        voice::DtmfEncoderWindow &w = voice::frmDTMF();
        EXPECT_EQ(w.HScroll1->value(), c.delay);
        EXPECT_EQ(w.HScroll2->value(), c.length);
        EXPECT_EQ(w.Label4->text(), QString::number(c.delay) + QStringLiteral(" ms "));
        EXPECT_EQ(w.Check1->isChecked(), c.ptt);
        EXPECT_EQ(sender->pttOn, c.ptt);
        EXPECT_EQ(sender->lengthMs, c.length);
        if (QLatin1String(c.key) == QLatin1String("PTT")) {
            // With "ON" stored the box stays unchecked, so a write during the load would turn the
            // setting into "off". Finding "ON" unchanged shows that there was none.
            EXPECT_EQ(SettingsStore::get(kApp, kSection, QStringLiteral("PTT"), QString()), QLatin1String(c.stored))
                << "the load stores no PTT";
        }
        unloadAllWindows();
    }
    SettingsStore::remove(kApp, kSection);
    SettingsStore::save(kApp, kSection, QStringLiteral("PRE3"), QStringLiteral("12A#"));
    SettingsStore::save(kApp, kSection, QStringLiteral("tone1"), QStringLiteral("800 Hz"));
    SettingsStore::save(kApp, kSection, QStringLiteral("TONE2"), QStringLiteral("abc"));
    voice::DtmfEncoderWindow &w = voice::frmDTMF();
    EXPECT_EQ(w.Text1[3]->text(), QStringLiteral("12A#"));
    // The box shows the text as stored, unit included, while the sender receives the number in it,
    // 800.
    EXPECT_EQ(w.Text2->text(), QStringLiteral("800 Hz"));
    EXPECT_EQ(w.Text3->text(), QStringLiteral("abc"));
    EXPECT_EQ(sender->dualHzA, 800.f);
    // The program's start gives the sender the same values before the window opens.
    voice::DtmfSender fresh(*radio, sound.get());
    voice::loadEncoderSettings(fresh);
    EXPECT_EQ(fresh.dualHzA, 800.f);
    EXPECT_EQ(fresh.lengthMs, 100);
    EXPECT_EQ(fresh.numberDelayMs, 100);
}

TEST_F(DtmfEncoder, ControlsStoreTheirSettings)
{
    voice::DtmfEncoderWindow &w = voice::frmDTMF();
    w.HScroll1->setValue(150);
    w.HScroll2->setValue(200);
    w.Text1[5]->setText(QStringLiteral("#01#"));
    // setText() does not emit editingFinished, so the test sends it by hand, as leaving the box
    // would.
    emit w.Text1[5]->editingFinished();
    w.Text2->setText(QStringLiteral("900"));
    emit w.Text2->editingFinished();
    w.Check1->setChecked(true);  // the box acts on its state, however it changed
    auto get = [](const char *key) {
        // The default "-" tells a setting that was never stored from one stored as empty.
        return SettingsStore::get(kApp, kSection, QLatin1String(key), QStringLiteral("-"));
    };
    EXPECT_EQ(get("Delay"), QStringLiteral("150"));
    EXPECT_EQ(get("Length"), QStringLiteral("200"));
    EXPECT_EQ(get("PRE5"), QStringLiteral("#01#"));
    EXPECT_EQ(get("TONE1"), QStringLiteral("900"));
    EXPECT_EQ(get("PTT"), QStringLiteral("on"));
    EXPECT_TRUE(sender->pttOn);
    EXPECT_EQ(w.Label5->text(), QStringLiteral(" 200 ms "));
}

TEST_F(DtmfEncoder, StoredNumberKeysOnceAroundFourDigits)
{
    // Plays the same number over both ways of keying: Cat sends frames to the radio, while Rts
    // sends none and raises the line instead. Each check below therefore has one half for either
    // case.
    for (Radio::PttLine line : {Radio::PttLine::Cat, Radio::PttLine::Rts}) {
        SCOPED_TRACE(int(line));
        radio->setPttLine(line);
        link.sim().clearLog();
        voice::DtmfEncoderWindow &w = voice::frmDTMF();
        w.Check1->setChecked(true);
        w.HScroll1->setValue(100);
        w.HScroll2->setValue(200);
        w.Text1[2]->setText(QStringLiteral("12A#"));
        const qint64 t0 = clock.now();
        w.Command3[2]->click();
        const bool cat = line == Radio::PttLine::Cat;
        EXPECT_EQ(frames(), cat ? QStringList{"00 00 00 00 08"} : QStringList{});
        EXPECT_TRUE(cat || link.rts());
        // A digit takes 75 ms of lead, 200 ms of tone and 100 ms of delay, 375 ms in all, so four
        // take 1500. At 1499 the radio must still be keyed, and one more millisecond releases it:
        // the release follows the last digit's delay, not its tone.
        clock.advance(4 * (75 + 200 + 100) - 1);
        EXPECT_EQ(frames().size(), cat ? 1 : 0);
        EXPECT_TRUE(cat || link.rts());
        clock.advance(1);
        // The frame ending in 08 keys and the one ending in 88 releases: one pair around the whole
        // number, not one for each digit.
        EXPECT_EQ(frames(), cat ? (QStringList{"00 00 00 00 08", "00 00 00 00 88"}) : QStringList{});
        EXPECT_TRUE(cat || !link.rts());
        EXPECT_EQ(radio->pttKeyedBy(), Radio::PttKey::None);
        const auto chunks = record->take();
        ASSERT_EQ(chunks.size(), 4u);
        const char digits[] = "12A#";
        for (int i = 0; i < 4; ++i) {
            // Tones start at 75, 450, 825 and 1200 ms, so the lead comes before each digit and not
            // just before the first.
            EXPECT_EQ(chunks[i].us / 1000 - t0, 75 + i * 375) << i;
            int row = 0, column = 0;
            ASSERT_TRUE(voice::dtmfKey(QLatin1Char(digits[i]), &row, &column));
            // 0.2 seconds is the 200 ms set on HScroll2. Samples are compared exactly, so a digit
            // must be the row tone and the column tone joined just as mixTones() does it.
            EXPECT_EQ(chunks[i].samples, mixTones(makeDtmfTone(float(voice::kDtmfRowHz[row]), 0.2f),
                                                  makeDtmfTone(float(voice::kDtmfColHz[column]), 0.2f)));
        }
        unloadAllWindows();
    }
}

TEST_F(DtmfEncoder, StoredNumberPausesForWhatIsNoKey)
{
    voice::DtmfEncoderWindow &w = voice::frmDTMF();
    w.Check1->setChecked(true);
    w.HScroll1->setValue(10);
    w.HScroll2->setValue(50);
    w.Text1[0]->setText(QStringLiteral("1a 2"));
    const qint64 t0 = clock.now();
    w.Command3[0]->click();
    clock.advance(1000);
    const auto chunks = record->take();
    ASSERT_EQ(chunks.size(), 2u);
    // The lower-case "a" and the blank are no keys, yet each keeps its place as a silence of lead
    // plus delay, 85 ms. So "2" starts after the 135 ms of "1", two pauses and its own lead: 135 +
    // 170 + 75 = 380 ms.
    EXPECT_EQ(chunks[1].us / 1000 - t0, (75 + 50 + 10) + 2 * (75 + 10) + 75);
    EXPECT_EQ(frames().size(), 2);
    // An empty number: PTT on and at once off.
    link.sim().clearLog();
    w.Text1[1]->setText(QString());
    w.Command3[1]->click();
    EXPECT_EQ(frames(), (QStringList{"00 00 00 00 08", "00 00 00 00 88"}));
}

TEST_F(DtmfEncoder, BurstOverAHeldTransmissionOnlySounds)
{
    voice::DtmfEncoderWindow &w = voice::frmDTMF();
    w.Check1->setChecked(true);
    w.Command2->click();
    EXPECT_EQ(frames(), QStringList{"00 00 00 00 08"});
    clock.advance(1001);
    EXPECT_EQ(frames().size(), 2);
    // From here the transmitter is already on before the burst. Clearing the log drops the frame
    // of this keying, so a frame found later could come only from the burst.
    ASSERT_TRUE(radio->keyPtt());
    link.sim().clearLog();
    w.Command2->click();
    clock.advance(2001);
    EXPECT_TRUE(frames().isEmpty());
    // A burst may release just what it keyed itself; ending a transmission it found running would
    // cut that one short.
    EXPECT_NE(radio->pttKeyedBy(), Radio::PttKey::None);
    const auto chunks = record->take();
    ASSERT_EQ(chunks.size(), 2u);
    // The burst that keys the radio itself lasts one second, 44100 samples; the one over the held
    // transmission lasts two.
    EXPECT_EQ(chunks[0].samples.size(), 44100);
    EXPECT_EQ(chunks[1].samples, makeDtmfTone(1750, 2));
}

TEST_F(DtmfEncoder, DualToneLastsAsLongAsToneOne)
{
    voice::DtmfEncoderWindow &w = voice::frmDTMF();
    const QVector<qint16> one = makeDtmfTone(1450, 1), two = makeDtmfTone(1750, 1);
    w.Combo1->setCurrentText(QStringLiteral("2 sec"));
    // Two seconds against one: both tones sound for the first 44100 samples, then tone 1 goes on
    // without tone 2.
    w.Command6->click();
    clock.advance(2001);
    w.Combo1->setCurrentText(QStringLiteral("1 sec"));
    w.Combo2->setCurrentText(QStringLiteral("2 sec"));
    // One second against two: tone 2 is cut where tone 1 ends, which leaves 44100 samples.
    w.Command6->click();
    clock.advance(1001);
    const auto chunks = record->take();
    ASSERT_EQ(chunks.size(), 2u);
    const QVector<qint16> longOne = makeDtmfTone(1450, 2);
    ASSERT_EQ(chunks[0].samples.size(), 88200);
    EXPECT_EQ(chunks[0].samples.mid(0, 44100), mixTones(longOne.mid(0, 44100), two));
    EXPECT_EQ(chunks[0].samples.mid(44100), longOne.mid(44100));  // tone 1 alone, at its full level
    EXPECT_EQ(chunks[1].samples, mixTones(one, makeDtmfTone(1750, 2).mid(0, 44100)));
}

TEST_F(DtmfEncoder, SingleTonesAndTheirRefusals)
{
    voice::DtmfEncoderWindow &w = voice::frmDTMF();
    w.Check1->setChecked(true);
    w.Combo1->setCurrentText(QStringLiteral("0.25"));
    w.Command4->click();
    clock.advance(300);
    // take() empties the record, so the check at the end sees only what the refused presses might
    // add.
    auto chunks = record->take();
    ASSERT_EQ(chunks.size(), 1u);
    // A length without a unit counts as seconds: 0.25 * 44100 = 11025 samples.
    EXPECT_EQ(chunks[0].samples.size(), 11025);
    EXPECT_EQ(frames().size(), 2);
    // No number or one out of range: refused before any keying.
    link.sim().clearLog();
    // "abc" reads as 0, and 25000 Hz lies above 22050, half the sample rate, which is the highest
    // frequency that rate can carry.
    for (const char *hz : {"abc", "25000"}) {
        w.Text3->setText(QLatin1String(hz));
        w.Command5->click();
    }
    // The frequency is a good one now, so the zero length is the only reason left to refuse.
    w.Text3->setText(QStringLiteral("1000"));
    w.Combo2->setCurrentText(QStringLiteral("0 sec"));
    w.Command5->click();
    clock.advance(2000);
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_TRUE(record->take().empty());
}

TEST_F(DtmfEncoder, ExitStopsWhatPlaysAndReleases)
{
    voice::DtmfEncoderWindow &w = voice::frmDTMF();
    w.Check1->setChecked(true);
    w.HScroll1->setValue(1);
    w.HScroll2->setValue(500);
    w.Text1[0]->setText(QStringLiteral("123456"));
    w.Command3[0]->click();
    // A digit takes 75 + 500 + 1 = 576 ms, so the second tone starts at 651 and is still sounding
    // at 700, when the exit comes.
    clock.advance(700);
    // This number is empty; if it were accepted, it would add its own pair of frames to the two
    // expected below.
    w.Command3[1]->click();  // one at a time: refused
    w.Command1->click();
    // The release is sent within the click on exit and does not wait for the rest of the number.
    EXPECT_EQ(frames(), (QStringList{"00 00 00 00 08", "00 00 00 00 88"}));
    EXPECT_FALSE(sender->playing());
    EXPECT_EQ(voice::dtmfEncoderWindow(), nullptr);
    // Runs past the 6 * 576 = 3456 ms the whole number would have taken, so a timer left behind
    // would show up as a third chunk or another frame.
    clock.advance(5000);
    EXPECT_EQ(frames().size(), 2);
    EXPECT_EQ(record->take().size(), 2u);
}

TEST_F(DtmfEncoder, TypedDigitsPressTheirKeys)
{
    voice::DtmfEncoderWindow &w = voice::frmDTMF();
    w.HScroll2->setValue(100);
    // Case counts here too: "a" presses nothing, so the one chunk belongs to "0", 941 Hz with 1336
    // Hz.
    w.typed(QLatin1Char('a'));
    w.typed(QLatin1Char('0'));
    clock.advance(200);
    const auto chunks = record->take();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].samples, mixTones(makeDtmfTone(941, 0.1f), makeDtmfTone(1336, 0.1f)));
}

// Runs the decoder window on a source that the test feeds with samples, and collects message boxes
// instead of showing them. The decoder is reached through instance() and outlives the window, so
// tests compare its log with the count at their start.
class DtmfDecoderView : public ::testing::Test {
protected:
    void SetUp() override
    {
        record->devices = {{QStringLiteral("hw:0"), QStringLiteral("Line in")},
                           {QStringLiteral("hw:1"), QStringLiteral("USB headset")}};
        SoundIn::setSourceFactory(FedSoundSource::factory(record));
        SoundIn::setDeviceLister(FedSoundSource::lister(record));
        setMessageHandler([this](const MessageRecord &m) {
            messages.push_back(m);
            // Answers at once; a real box would wait for a click and hold up the test.
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        // Comes before the resets, so that windows close while the fed source and the handler are
        // still in place. The handler goes too, because it captures this fixture.
        unloadAllWindows();
        SoundIn::setSourceFactory({});
        SoundIn::setDeviceLister({});
        setMessageHandler({});
    }
    // Waits (in real time, by events) for the list asked of the server off the window thread.
    bool listed(voice::DtmfDecoderWindow &w)
    {
        // With no devices, 0 equals 0 at once, so a test with an empty list has to wait for the
        // message instead.
        return pumpEventsUntil([&] { return w.DeviceBox->count() == record->devices.size(); }, kEventWaitMs);
    }
    std::vector<MessageRecord> messages;
    VirtualClock clock;
    std::shared_ptr<FedSoundSource::Record> record = std::make_shared<FedSoundSource::Record>();
};

// The sound server is slow to list its inputs, or does not answer at all (it hangs): the window
// loads without waiting for it, start captures from the default input meanwhile, and the list comes
// in when the server answers; one that did not answer is told as such, never as no input there.
TEST_F(DtmfDecoderView, TheInputsAreListedOffTheWindowThread)
{
    // Shared by the test and the thread that lists. The lister holds its own shared_ptr, so the
    // mutex and the condition stay valid even if it is still returning when the pass ends.
    struct Hang {
        std::mutex mutex;
        std::condition_variable changed;
        bool over = false;
    };
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers);
        auto hang = std::make_shared<Hang>();
        record->unanswered = !answers;
        SoundIn::setDeviceLister([hang, list = FedSoundSource::lister(record)](const SoundInFormat &format) {
            std::unique_lock lock(hang->mutex);
            // The predicate covers both orders: if over is already set when the lister gets here,
            // it goes on without waiting for a notification that has passed.
            hang->changed.wait(lock, [&] { return hang->over; });
            return list(format);
        });
        messages.clear();
        voice::DtmfDecoderWindow &w = voice::frmDTMFDEC();  // returns while the lister hangs
        EXPECT_EQ(w.DeviceBox->count(), 0);
        w.Start->click();
        EXPECT_TRUE(voice::DtmfDecoder::instance().capturing());
        // The box has no entry to choose from yet, so start asks with an empty name, which stands
        // for the default input.
        EXPECT_EQ(record->device, QString());
        {
            // over changes under the mutex the lister checks it under. Otherwise the change could
            // fall between its check and its wait, and the lister would sleep on.
            std::lock_guard lock(hang->mutex);
            hang->over = true;
        }
        hang->changed.notify_all();
        if (answers) {
            ASSERT_TRUE(listed(w));
            EXPECT_EQ(w.DeviceBox->currentIndex(), 0);
            EXPECT_TRUE(messages.empty());
        } else {
            // The box stays empty in this case, so the message is the one sign to wait for.
            ASSERT_TRUE(pumpEventsUntil([&] { return !messages.empty(); }, kEventWaitMs));
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("The sound server did not answer")))
                << messages[0].text.toStdString();
            EXPECT_EQ(w.DeviceBox->count(), 0);
        }
        w.Close->click();
    }
}

TEST_F(DtmfDecoderView, StartShowsDigitsAndExitReleasesTheDevice)
{
    voice::DtmfDecoderWindow &w = voice::frmDTMFDEC();
    const int logged = w.list1->count();  // the log of the run so far
    EXPECT_EQ(w.Text1->text(), QStringLiteral(" "));
    EXPECT_FALSE(w.settingsShown());
    w.Start->click();
    EXPECT_FALSE(w.Start->isEnabled());
    // The time 1024 samples take, so that the fed tones fill one transform block. 852 Hz and 1633
    // Hz are the row and the column of C.
    const float s = 1024.f / voice::DtmfDecoder::kSampleRate;
    ASSERT_TRUE(record->feedSamples(mixTones(makeDtmfTone(852, s, 11025), makeDtmfTone(1633, s, 11025))));
    // The digit is appended to the blank the box starts with; the clearing below removes that
    // blank as well.
    EXPECT_EQ(w.Text1->text(), QStringLiteral(" C"));
    w.Command1->click();
    EXPECT_EQ(w.Text1->text(), QString());
    w.Text1->setText(QStringLiteral("#88#"));
    // setText() does not emit textEdited, so the test does. This hands the typed text on, and it
    // then heads the log line checked below.
    emit w.Text1->textEdited(w.Text1->text());
    // Each second of clock goes with 11025 silent samples, so that both measures of time agree.
    // Five seconds of silence must end the reception and log it once, not once for each second.
    for (int i = 0; i < 5; ++i) {
        clock.advance(1000);
        ASSERT_TRUE(record->feedSamples(QVector<qint16>(11025, 0)));
    }
    ASSERT_EQ(w.list1->count(), logged + 1);
    EXPECT_TRUE(w.list1->item(logged)->text().startsWith(QStringLiteral("#88#DTMF ON time: ")));
    w.Command2->click();
    EXPECT_TRUE(w.settingsShown());
    EXPECT_GT(w.height(), 400);
    w.Command3->click();
    EXPECT_FALSE(w.settingsShown());
    w.Close->click();
    // Exactly one close: the device must be released, but not a second time when the window goes.
    EXPECT_EQ(record->closes, 1);
    EXPECT_FALSE(voice::DtmfDecoder::instance().capturing());
    EXPECT_EQ(voice::dtmfDecoderWindow(), nullptr);
}

TEST_F(DtmfDecoderView, DeviceBoxListsTheInputsAndStartCapturesFromTheOneChosen)
{
    voice::DtmfDecoderWindow &w = voice::frmDTMFDEC();
    ASSERT_TRUE(listed(w));
    ASSERT_FALSE(record->listedFor.isEmpty());
    // The inputs are asked for in the decoder's own format, 16 bits at its sample rate.
    EXPECT_EQ(record->listedFor.back().sampleRate, voice::DtmfDecoder::kSampleRate);
    EXPECT_EQ(record->listedFor.back().bits, 16);
    ASSERT_EQ(w.DeviceBox->count(), 2);
    EXPECT_EQ(w.DeviceBox->itemText(0), QStringLiteral("Line in"));
    EXPECT_EQ(w.DeviceBox->itemText(1), QStringLiteral("USB headset"));
    EXPECT_EQ(w.DeviceBox->currentIndex(), 0);
    EXPECT_TRUE(messages.empty());

    w.DeviceBox->setCurrentIndex(1);
    w.Start->click();
    EXPECT_TRUE(voice::DtmfDecoder::instance().capturing());
    // Start passes on the device's id, not the name shown in the box.
    EXPECT_EQ(record->device, QStringLiteral("hw:1"));
    w.Close->click();
}

TEST_F(DtmfDecoderView, NoInputSaysSoAtLoadAndStartAsksForTheDefault)
{
    // Emptied before the window is made, since loading it is what asks for the list.
    record->devices.clear();
    voice::DtmfDecoderWindow &w = voice::frmDTMFDEC();
    ASSERT_TRUE(pumpEventsUntil([&] { return !messages.empty(); }, kEventWaitMs));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("No sound device found!"));
    EXPECT_EQ(messages[0].icon, MsgIcon::Critical);
    EXPECT_EQ(messages[0].title, QStringLiteral("FT847-Vantorel:"));
    EXPECT_EQ(w.DeviceBox->count(), 0);

    // A marker in place of the name: only a start that really asks for the default replaces it
    // with an empty one. An untouched empty field would pass without proving that.
    record->device = QStringLiteral("<none asked>");
    w.Start->click();
    EXPECT_TRUE(voice::DtmfDecoder::instance().capturing());
    EXPECT_EQ(record->device, QString());
    w.Close->click();
    // Start and exit add no second message to the one from the load.
    EXPECT_EQ(messages.size(), 1u);
}

}  // namespace
}  // namespace pelorin::test
