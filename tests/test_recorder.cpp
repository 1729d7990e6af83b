// The wave audio device (record appends, save writes whole, play ends with done, buttons, status) and
// the wave recorder on it: recording names, the watch that follows the radio's busy and transmit
// state into one file, manual recording, and the window's states.
#include "tests/Fixture.h"

#include "core/Activity.h"
#include "mainwindow/Menus.h"
#include "platform/SoundIn.h"
#include "platform/SoundOut.h"
#include "platform/WaveFile.h"
#include "platform/WaveRecorder.h"
#include "voice/Recorder.h"
#include "voice/RecorderWindow.h"
#include "windows/VfoDisplays.h"

#include "tests/BoxChange.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QToolButton>

namespace pelorin::test {
namespace {

using Mode = WaveRecorder::Mode;

constexpr int kBlock = 22050 * WaveRecorder::kBlockMs / 1000;  // samples in one input block

QVector<qint16> tone(qint16 value, int blocks = 1) { return QVector<qint16>(kBlock * blocks, value); }

QVector<qint16> samplesOf(const QString &path)
{
    WaveData d;
    EXPECT_TRUE(wave::read(path, &d)) << path.toStdString();
    return d.samples;
}

// Sound in and out go to doubles; message boxes are answered and kept.
class SoundDoubles {
protected:
    SoundDoubles()
    {
        SoundIn::setSourceFactory(FedSoundSource::factory(input));
        SoundOut::setSinkFactory(MemorySoundSink::factory(output));
        setMessageHandler([this](const MessageRecord &m) {
            messages << m.text;
            return answer;
        });
    }
    ~SoundDoubles()
    {
        SoundIn::setSourceFactory({});
        SoundOut::setSinkFactory({});
        setMessageHandler({});
    }
    std::shared_ptr<FedSoundSource::Record> input = std::make_shared<FedSoundSource::Record>();
    std::shared_ptr<MemorySoundSink::Record> output = std::make_shared<MemorySoundSink::Record>();
    QStringList messages;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
};

class WaveDevice : public ::testing::Test, protected SoundDoubles {
protected:
    QString file(const char *name) const { return dir.filePath(QLatin1String(name)); }
    VirtualClock clock;
    QTemporaryDir dir;
    WaveRecorder device;
};

TEST_F(WaveDevice, RecordAppendsAndOnlySaveWritesTheFile)
{
    const QString path = file("r.wav");
    ASSERT_TRUE(device.open(path));
    EXPECT_EQ(device.mode(), Mode::Stopped);
    ASSERT_TRUE(device.record());
    EXPECT_EQ(input->format.sampleRate, 22050);
    EXPECT_EQ(input->format.bits, 16);
    input->feedSamples(tone(100, 2));
    ASSERT_TRUE(device.stop());
    EXPECT_FALSE(input->feed(QByteArray(4, 'x'))) << "the input is closed while stopped";
    ASSERT_TRUE(device.prev());
    ASSERT_TRUE(device.record());  // appends at the end, wherever the position was
    input->feedSamples(tone(-7));
    EXPECT_EQ(device.lengthMs(), 3 * kBlock * 1000 / 22050);
    EXPECT_EQ(device.positionMs(), device.lengthMs());
    EXPECT_TRUE(device.unsaved());
    EXPECT_FALSE(QFile::exists(path));

    ASSERT_TRUE(device.save());
    EXPECT_EQ(device.mode(), Mode::Stopped) << "a save ends the recording first";
    EXPECT_EQ(samplesOf(path), tone(100, 2) + tone(-7));
    EXPECT_FALSE(device.unsaved());

    // Opened again, the file's sound is there and a recording goes on after it.
    device.close();
    ASSERT_TRUE(device.open(path));
    EXPECT_EQ(device.lengthMs(), 3 * kBlock * 1000 / 22050);
    ASSERT_TRUE(device.record());
    input->feedSamples(tone(5));
    device.close();  // unsaved: dropped
    EXPECT_EQ(samplesOf(path), tone(100, 2) + tone(-7));
}

// A take holds what the input captured from the moment of "Record" to the moment of "Stop": the
// input hands its samples over a block at a time, after they were captured, so the block that comes
// after "Record" holds some heard before it (left out) and the one after "Stop" some heard before
// it (added, the input kept open for them). At 8000 Hz a block is 50 ms, a millisecond 8 frames.
TEST_F(WaveDevice, ATakeHoldsWhatWasCapturedFromRecordToStop)
{
    // Each frame's sample is its number in the input's stream; a block comes every 50 ms.
    qint64 next = 0;
    const qint64 startMs = monotonicMs();
    const auto block = [&] {
        clock.advance(WaveRecorder::kBlockMs - (monotonicMs() - startMs) % WaveRecorder::kBlockMs);
        QVector<qint16> s(400);
        for (qint16 &v : s)
            v = qint16(next++);
        return input->feedSamples(s);
    };
    const QString path = file("take.wav");
    ASSERT_TRUE(device.open(path, 8000));
    device.setAutoEnable(true);
    ASSERT_TRUE(device.arm());
    for (int i = 0; i < 4; ++i)
        block();  // frames 0..1599 by 200 ms
    clock.advance(10);
    ASSERT_TRUE(device.press(WaveRecorder::Record));  // at 210 ms: frame 1680
    device.disarm();                                  // the input goes once the take is in
    for (int i = 0; i < 3; ++i)
        block();  // to frame 2799 by 350 ms
    clock.advance(20);
    ASSERT_TRUE(device.press(WaveRecorder::Stop));  // at 370 ms: frame 2960
    EXPECT_LT(device.lengthMs(), 160);
    ASSERT_TRUE(block()) << "the input stays open for what was heard before Stop";
    clock.advance(1);
    EXPECT_FALSE(block()) << "and goes once that is in";
    EXPECT_EQ(device.lengthMs(), 160) << "as long as the take ran";
    ASSERT_TRUE(device.save());
    QVector<qint16> expected(1280);
    for (int i = 0; i < expected.size(); ++i)
        expected[i] = qint16(1680 + i);
    EXPECT_EQ(samplesOf(path), expected);
    EXPECT_EQ(input->closes, input->opens);
}

// The input fails during a take and is back 500 ms later: what it did not capture stands as silence
// in the file, so that the take is as long as it ran and what came after stays where it was heard.
TEST_F(WaveDevice, SoundTheInputMissedDuringATakeStandsAsSilence)
{
    const auto block = [&](qint16 value) {
        clock.advance(WaveRecorder::kBlockMs);
        return input->feedSamples(QVector<qint16>(400, value));
    };
    const QString path = file("gap.wav");
    ASSERT_TRUE(device.open(path, 8000));
    device.setAutoEnable(true);
    ASSERT_TRUE(device.arm());
    block(0);
    block(0);                                         // frames 0..799 by 100 ms
    ASSERT_TRUE(device.press(WaveRecorder::Record));  // at 100 ms: frame 800
    block(1);
    block(1);  // to frame 1599 by 200 ms
    input->failOpen = true;
    ASSERT_TRUE(input->lose(QStringLiteral("gone")));
    clock.advance(0);
    input->failOpen = false;
    clock.advance(SoundIn::kReopenMs);  // back at 700 ms: frame 5600
    ASSERT_EQ(device.input().reopens(), 1);
    block(2);
    block(2);  // to frame 6399 by 800 ms
    ASSERT_TRUE(device.press(WaveRecorder::Stop));
    EXPECT_EQ(device.lengthMs(), 700) << "as long as the take ran";
    ASSERT_TRUE(device.save());
    QVector<qint16> expected = QVector<qint16>(800, 1) + QVector<qint16>(4000, 0) + QVector<qint16>(800, 2);
    EXPECT_EQ(samplesOf(path), expected);
}

TEST_F(WaveDevice, SaveThatFailsLeavesTheOldFileAndKeepsTheSound)
{
    const QString path = file("old.wav");
    ASSERT_TRUE(wave::write(path, tone(1)));
    ASSERT_TRUE(device.open(file("new.wav")));
    device.record();
    input->feedSamples(tone(9));
    EXPECT_FALSE(device.save(file("missing/x.wav")));
    EXPECT_FALSE(device.lastError().isEmpty());
    EXPECT_TRUE(device.isOpen());
    EXPECT_TRUE(device.unsaved());
    ASSERT_TRUE(device.save(path));
    EXPECT_EQ(samplesOf(path), tone(9));
    EXPECT_EQ(device.fileName(), path);

    QFile junk(file("junk.wav"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a wave file");
    junk.close();
    EXPECT_FALSE(device.open(junk.fileName()));
    EXPECT_FALSE(device.isOpen());
    EXPECT_FALSE(device.record());
    EXPECT_FALSE(device.save());
}

TEST_F(WaveDevice, PlayHandsTheSoundOnAndSignalsDoneAtItsEnd)
{
    const QString path = file("p.wav");
    QVector<qint16> sound(22050);  // one second
    for (int i = 0; i < sound.size(); ++i)
        sound[i] = qint16(i);
    ASSERT_TRUE(wave::write(path, sound));
    ASSERT_TRUE(device.open(path));
    int done = 0;
    QObject counting;
    QObject::connect(&device, &WaveRecorder::done, &counting, [&] { ++done; });

    ASSERT_TRUE(device.play());
    EXPECT_EQ(device.mode(), Mode::Playing);
    auto chunks = output->take();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].samples, sound);
    clock.advance(400);
    EXPECT_EQ(device.positionMs(), 400);
    ASSERT_TRUE(device.pause());
    clock.advance(5000);
    EXPECT_EQ(done, 0) << "a pause holds the end";
    EXPECT_EQ(device.positionMs(), 400);
    ASSERT_TRUE(device.play());
    chunks = output->take();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].samples, sound.mid(22050 * 400 / 1000));
    clock.advance(599);
    EXPECT_EQ(done, 0);
    clock.advance(1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(device.mode(), Mode::Stopped);
    EXPECT_EQ(device.positionMs(), 1000);
    EXPECT_EQ(output->closes, output->opens) << "the output is let go after the play";

    ASSERT_TRUE(device.play());  // from the end: from the start again
    clock.advance(100);
    ASSERT_TRUE(device.stop());
    clock.advance(2000);
    EXPECT_EQ(done, 1) << "a stopped play does not end";
    EXPECT_EQ(device.positionMs(), 100);
}

TEST_F(WaveDevice, ButtonsByHandOrFollowingTheMode)
{
    using B = WaveRecorder::Button;
    ASSERT_TRUE(device.open(file("b.wav")));
    EXPECT_FALSE(device.press(B::Record)) << "no button is available until one is made so";
    EXPECT_EQ(device.mode(), Mode::Stopped);
    device.setButtonEnabled(B::Record, true);
    EXPECT_TRUE(device.press(B::Record));
    EXPECT_FALSE(device.press(B::Stop));
    EXPECT_EQ(device.mode(), Mode::Recording);

    device.setAutoEnable(true);
    auto available = [&] {
        QString s;
        for (int b = 0; b < WaveRecorder::kButtonCount; ++b)
            s += device.buttonEnabled(B(b)) ? QLatin1Char('x') : QLatin1Char('.');
        return s;
    };
    // Prev Next Play Pause Back Step Stop Record Eject
    EXPECT_EQ(available(), QStringLiteral("...x..x.."));
    input->feedSamples(tone(3));
    EXPECT_TRUE(device.press(B::Stop));
    EXPECT_EQ(available(), QStringLiteral("xxx.xx.x."));
    EXPECT_TRUE(device.press(B::Play));
    EXPECT_EQ(available(), QStringLiteral("xx.xxxx.."));
    device.close();
    EXPECT_EQ(available(), QStringLiteral("........."));
}

TEST_F(WaveDevice, StatusComesAtItsIntervalWhileAFileIsOpen)
{
    int updates = 0;
    QObject counting;
    QObject::connect(&device, &WaveRecorder::statusUpdate, &counting, [&] { ++updates; });
    device.setUpdateInterval(100);
    clock.advance(1000);
    EXPECT_EQ(updates, 0);
    ASSERT_TRUE(device.open(file("s.wav")));
    updates = 0;
    clock.advance(1000);
    EXPECT_EQ(updates, 10);
    device.close();
    updates = 0;
    clock.advance(1000);
    EXPECT_EQ(updates, 0);
}

// ---- The recorder -------------------------------------------------------------------------------------------

class RecorderTest : public RadioFixture, protected SoundDoubles {
protected:
    void SetUp() override
    {
        RadioFixture::SetUp();
        setProgramFolder(m_dir.path() + QStringLiteral("/data"));
        QDir().mkpath(voice::recorderFolder());
        recorder.setClock([] { return QDateTime(QDate(2026, 12, 11), QTime(14, 5, 33)); });
        recorder.setLocale(QLocale(QLocale::German, QLocale::Germany));
        RadioStateDoor(*radio).setFrequency(cat::Vfo::Main, 145'500'000);
        recorder.attach(*radio, displays, activity);
        link.clearRecords();
    }
    void TearDown() override
    {
        recorder.exit();
        RadioFixture::TearDown();
    }
    void busy(bool on) { RadioStateDoor(*radio).setBusy(on); }
    QString expectedPath() const
    {
        return QDir(voice::recorderFolder()).filePath(QStringLiteral("Manual_145.500.000_11.12.2026_14.05.33.wav"));
    }

    VfoDisplays displays;
    Activity activity;
    voice::Recorder recorder;
};

TEST_F(RecorderTest, NamesTakeVfo1FromTheRadioAndTheLocaleDateAndTime)
{
    EXPECT_EQ(recorder.newRecordingPath(), expectedPath());
    displays.setText(VfoDisplays::Vfo1, QStringLiteral("7.050.000"));
    EXPECT_EQ(recorder.newRecordingPath(), expectedPath()) << "the radio's state, not the display";
    recorder.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(QFileInfo(recorder.newRecordingPath()).fileName(),
              QStringLiteral("Manual_145.500.000_12.11.2026_2.05.33.PM.wav"));
}

TEST_F(RecorderTest, OneFileFromTwoSquelchOpenings)
{
    ASSERT_TRUE(recorder.startWatch());
    EXPECT_TRUE(activity.isOn(Activity::Rec));
    EXPECT_FALSE(recorder.startWatch()) << "never a second watch";
    input->feedSamples(tone(1));  // squelch closed: nothing is taken
    busy(true);
    EXPECT_EQ(recorder.device().mode(), Mode::Recording);
    input->feedSamples(tone(10, 2));
    busy(false);
    EXPECT_EQ(recorder.device().mode(), Mode::Stopped);
    input->feedSamples(tone(2));
    busy(true);
    input->feedSamples(tone(20));
    busy(false);
    EXPECT_FALSE(QFile::exists(expectedPath()));

    recorder.saveAndStop();
    EXPECT_EQ(samplesOf(expectedPath()), tone(10, 2) + tone(20));
    EXPECT_EQ(recorder.state(), voice::Recorder::State::Idle);
    EXPECT_FALSE(activity.isOn(Activity::Rec));
    EXPECT_FALSE(recorder.device().isOpen());
    busy(true);
    EXPECT_FALSE(recorder.device().isOpen()) << "the watch ended at once";
    EXPECT_TRUE(writes().isEmpty()) << "the recorder keys nothing";
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(RecorderTest, EitherSourceHoldsOneRecordingWithoutFlapping)
{
    recorder.setTxSource(true);
    ASSERT_TRUE(recorder.startWatch());
    int modeChanges = 0;
    QObject counting;  // the count goes with the test's body
    QObject::connect(&recorder.device(), &WaveRecorder::modeChanged, &counting, [&] { ++modeChanges; });
    busy(true);
    RadioStateDoor(*radio).setTransmitting(true);
    busy(false);  // the transmitter still holds it
    EXPECT_EQ(recorder.device().mode(), Mode::Recording);
    RadioStateDoor(*radio).setTransmitting(false);
    EXPECT_EQ(modeChanges, 2) << "one record, one stop";
    EXPECT_EQ(recorder.device().mode(), Mode::Stopped);

    // A source switched off while it holds the recording stops it.
    busy(true);
    recorder.setSquelchSource(false);
    EXPECT_EQ(recorder.device().mode(), Mode::Stopped);
    // Held PTT of this program counts as transmitting.
    RadioStateDoor(*radio).setPttKeyedBy(Radio::PttKey::Cat);
    EXPECT_EQ(recorder.device().mode(), Mode::Recording);
}

TEST_F(RecorderTest, ClosingEndsTheWatchAtOnceAndSaveStopNeedsNoSource)
{
    ASSERT_TRUE(recorder.startWatch());
    busy(true);
    input->feedSamples(tone(4));
    recorder.exit();
    EXPECT_FALSE(recorder.device().isOpen());
    EXPECT_FALSE(activity.isOn(Activity::Rec));
    EXPECT_FALSE(QFile::exists(expectedPath()));
    input->feedSamples(tone(4));
    busy(false);
    busy(true);
    EXPECT_FALSE(recorder.device().isOpen());

    // Save / Stop while nothing was recorded ends the watch too, says so and writes no file.
    busy(false);
    ASSERT_TRUE(recorder.startWatch());
    recorder.saveAndStop();
    EXPECT_EQ(recorder.state(), voice::Recorder::State::Idle);
    EXPECT_FALSE(recorder.device().isOpen());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Nothing was recorded: no file was written.")});
    EXPECT_TRUE(QDir(voice::recorderFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(RecorderTest, WithoutASoundInputNeitherTheWatchNorManualRecordingStarts)
{
    input->failOpen = true;
    const QString said = QStringLiteral("Nothing can be recorded: No sound input device (test)");
    EXPECT_FALSE(recorder.startWatch());
    EXPECT_EQ(messages, QStringList{said});
    EXPECT_EQ(recorder.state(), voice::Recorder::State::Idle);
    EXPECT_FALSE(activity.isOn(Activity::Rec));
    EXPECT_FALSE(recorder.device().isOpen());
    EXPECT_TRUE(recorder.recordingPath().isEmpty());
    busy(true);
    busy(false);
    recorder.saveAndStop();  // nothing to save: no watch ran

    recorder.setManual(true);
    EXPECT_EQ(messages, (QStringList{said, said}));
    EXPECT_EQ(recorder.state(), voice::Recorder::State::Idle);
    EXPECT_FALSE(activity.isOn(Activity::Rec));
    EXPECT_FALSE(recorder.device().isOpen());
    EXPECT_TRUE(QDir(voice::recorderFolder()).entryList(QDir::Files).isEmpty()) << "no empty file";
    EXPECT_TRUE(writes().isEmpty());
}

// The input runs while the watch does: each opening keeps its start though the input gives its
// first samples about a second after it opens.
TEST_F(RecorderTest, EachOpeningKeepsItsStartThoughTheInputStartsLate)
{
    input->lateStartMs = 1040;
    // The input as a device: a block every 50 ms, whatever the recorder does with it.
    const auto sound = [this](int ms, qint16 value) {
        for (int t = 0; t < ms; t += WaveRecorder::kBlockMs) {
            clock.advance(WaveRecorder::kBlockMs);
            input->feedSamples(tone(value));
        }
    };
    ASSERT_TRUE(recorder.startWatch());
    sound(3000, 1);
    busy(true);
    sound(2000, 10);
    busy(false);
    sound(1000, 2);
    busy(true);
    sound(2000, 20);
    busy(false);
    sound(500, 3);
    EXPECT_EQ(input->opens, 1);
    recorder.saveAndStop();
    const QVector<qint16> kept = samplesOf(expectedPath());
    EXPECT_GE(kept.count(10) * 1000 / 22050, 1900);
    EXPECT_GE(kept.count(20) * 1000 / 22050, 1900);
    EXPECT_EQ(kept, tone(10, 40) + tone(20, 40));
    EXPECT_EQ(input->closes, input->opens) << "the input goes with the watch";

    // Manual recording too: the input runs from the box, the record button writes at once.
    recorder.setClock([] { return QDateTime(QDate(2026, 12, 11), QTime(14, 6, 0)); });
    recorder.setManual(true);
    sound(1500, 1);
    ASSERT_TRUE(recorder.device().press(WaveRecorder::Record));
    sound(1000, 30);
    ASSERT_TRUE(recorder.device().press(WaveRecorder::Stop));
    sound(200, 1);
    const QString chosen = m_dir.filePath(QStringLiteral("manual.wav"));
    ASSERT_TRUE(recorder.saveAs(chosen));
    EXPECT_EQ(samplesOf(chosen), tone(30, 20));
    EXPECT_EQ(input->closes, input->opens);
}

TEST_F(RecorderTest, ManualRecordingSavedAsOrKeptWhenTheSaveFails)
{
    using B = WaveRecorder::Button;
    recorder.setManual(true);
    EXPECT_EQ(recorder.state(), voice::Recorder::State::Manual);
    EXPECT_EQ(recorder.recordingPath(), expectedPath());
    EXPECT_TRUE(activity.isOn(Activity::Rec));
    WaveRecorder &device = recorder.device();
    for (B b : {B::Back, B::Step, B::Eject})
        EXPECT_FALSE(device.buttonEnabled(b));
    ASSERT_TRUE(device.press(B::Record));
    input->feedSamples(tone(33));
    ASSERT_TRUE(device.press(B::Stop));

    EXPECT_FALSE(recorder.saveAs(m_dir.filePath(QStringLiteral("no/such/folder/a.wav"))));
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(recorder.state(), voice::Recorder::State::Idle);
    EXPECT_TRUE(device.isOpen()) << "the recording is kept for another try";
    EXPECT_TRUE(activity.isOn(Activity::Rec));

    // Ticking manual mode again carries the unsaved recording on rather than dropping it.
    recorder.setManual(true);
    EXPECT_EQ(recorder.recordingPath(), expectedPath());
    ASSERT_TRUE(device.press(B::Record));
    input->feedSamples(tone(44));
    const QString chosen = m_dir.filePath(QStringLiteral("mine.wav"));
    ASSERT_TRUE(recorder.saveAs(chosen));
    EXPECT_EQ(samplesOf(chosen), tone(33) + tone(44));
    EXPECT_FALSE(device.isOpen());
    EXPECT_FALSE(activity.isOn(Activity::Rec));
    EXPECT_TRUE(recorder.recordingPath().isEmpty());
}

TEST_F(RecorderTest, LoadAsksBeforeDroppingAnUnsavedRecording)
{
    const QString saved = m_dir.filePath(QStringLiteral("saved.wav"));
    ASSERT_TRUE(wave::write(saved, tone(8)));
    recorder.setManual(true);
    recorder.device().press(WaveRecorder::Record);
    input->feedSamples(tone(1));
    recorder.setManual(false);
    EXPECT_EQ(recorder.device().mode(), Mode::Stopped) << "nothing records unseen";
    input->feedSamples(tone(2));
    answer = QMessageBox::No;
    EXPECT_FALSE(recorder.load(saved));
    EXPECT_TRUE(recorder.device().unsaved());
    answer = QMessageBox::Yes;
    ASSERT_TRUE(recorder.load(saved));
    EXPECT_EQ(recorder.state(), voice::Recorder::State::Loaded);
    EXPECT_EQ(recorder.recordingPath(), saved);
    EXPECT_TRUE(recorder.device().buttonEnabled(WaveRecorder::Play));
    recorder.closeFile();
    EXPECT_EQ(recorder.state(), voice::Recorder::State::Idle);
    EXPECT_EQ(samplesOf(saved), tone(8)) << "loading and closing leave the file alone";
}

// ---- The window -------------------------------------------------------------------------------------------

class RecorderWindowTest : public RootFixture, protected SoundDoubles {
protected:
    void TearDown() override
    {
        voice::setRecorderFileDialog({});
        RootFixture::TearDown();
    }
    // The window's six buttons and the manual box, enabled or not, in the order of the state table.
    static QString enabled(const voice::RecorderWindow &w)
    {
        QString s;
        for (const QWidget *b : {static_cast<const QWidget *>(w.Command5), static_cast<const QWidget *>(w.Command6),
                                 static_cast<const QWidget *>(w.Command7), static_cast<const QWidget *>(w.Command8),
                                 static_cast<const QWidget *>(w.Command1), static_cast<const QWidget *>(w.Command4),
                                 static_cast<const QWidget *>(w.Check4)})
            s += b->isEnabled() ? QLatin1Char('x') : QLatin1Char('.');
        return s;
    }
};

TEST_F(RecorderWindowTest, StatesAsTheButtonsShowThemAndCloseIsExit)
{
    Root &r = makeRoot();
    menus::openWindow(r, QStringLiteral("frmwav"));
    voice::RecorderWindow *w = voice::recorderWindow();
    ASSERT_TRUE(w);
    EXPECT_TRUE(QDir(voice::recorderFolder()).exists());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("FT847-Vantorel Wave Recorder..."));
    EXPECT_TRUE(w->SquelchCheck1->isChecked());
    EXPECT_FALSE(w->TXCheck3->isChecked());
    QLabel *recLamp = r.activityLamps[Activity::Rec];
    // Start timer, Save / Stop, Load, save as, close loaded, Exit, manual box.
    EXPECT_EQ(enabled(*w), QStringLiteral("xxxxxxx"));

    w->Check4->click();
    EXPECT_EQ(enabled(*w), QStringLiteral("...x..x"));
    EXPECT_TRUE(w->Check4->isChecked());
    EXPECT_TRUE(w->Text1->text().endsWith(QStringLiteral(".wav")));
    EXPECT_FALSE(recLamp->isHidden());
    EXPECT_TRUE(w->transport[WaveRecorder::Record]->isEnabled());
    EXPECT_FALSE(w->transport[WaveRecorder::Eject]->isEnabled());

    voice::setRecorderFileDialog([](QFileDialog &) { return std::nullopt; });
    w->Command8->click();  // cancelled: the recording stays, the lamp too
    EXPECT_EQ(enabled(*w), QStringLiteral("xxxxxxx"));
    EXPECT_FALSE(w->Check4->isChecked());
    EXPECT_FALSE(recLamp->isHidden());

    w->Command1->click();
    w->Command5->click();
    EXPECT_EQ(enabled(*w), QStringLiteral(".x....."));
    EXPECT_EQ(voice::Recorder::instance().state(), voice::Recorder::State::Watching);
    w->close();
    EXPECT_FALSE(voice::recorderWindow());
    EXPECT_EQ(voice::Recorder::instance().state(), voice::Recorder::State::Idle);
    EXPECT_TRUE(recLamp->isHidden());
    EXPECT_FALSE(voice::Recorder::instance().device().isOpen());
}

TEST_F(RecorderWindowTest, TheManualBoxActsOnItsStateHoweverItChanges)
{
    Root &r = makeRoot();
    menus::openWindow(r, QStringLiteral("frmwav"));
    voice::RecorderWindow *w = voice::recorderWindow();
    ASSERT_TRUE(w);
    voice::Recorder &recorder = voice::Recorder::instance();
    for (BoxChange how : kBoxChanges) {
        SCOPED_TRACE(boxChangeName(how));
        changeBox(w->Check4, how);
        EXPECT_EQ(recorder.state(), voice::Recorder::State::Manual);
        EXPECT_TRUE(w->Check4->isChecked());
        EXPECT_TRUE(w->transport[WaveRecorder::Record]->isEnabled());
        EXPECT_TRUE(w->Text1->text().endsWith(QStringLiteral(".wav")));
        EXPECT_TRUE(recorder.device().armed());
        changeBox(w->Check4, how);
        EXPECT_EQ(recorder.state(), voice::Recorder::State::Idle);
        EXPECT_FALSE(w->Check4->isChecked());
        EXPECT_FALSE(w->transport[WaveRecorder::Record]->isEnabled());
        EXPECT_FALSE(recorder.device().armed());
    }
    // Refused for want of a sound input, however ticked: the box does not stay ticked.
    input->failOpen = true;
    for (BoxChange how : kBoxChanges) {
        changeBox(w->Check4, how);
        EXPECT_EQ(recorder.state(), voice::Recorder::State::Idle);
        EXPECT_FALSE(w->Check4->isChecked());
    }
    EXPECT_EQ(RootFixture::messages.size(), 3u);
    w->close();
}

// A recording refused for want of a sound input was never written: its name never shows in the
// file box, neither while the refusal is said nor after, for the manual box and the watch alike.
TEST_F(RecorderWindowTest, TheFileBoxShowsNoFileARefusedRecordingNeverWrote)
{
    Root &r = makeRoot();
    menus::openWindow(r, QStringLiteral("frmwav"));
    voice::RecorderWindow *w = voice::recorderWindow();
    ASSERT_TRUE(w);
    input->failOpen = true;
    QStringList shownWhileSaid;
    setMessageHandler([&](const MessageRecord &) {
        shownWhileSaid << w->Text1->text();
        return QMessageBox::Ok;
    });
    const std::pair<const char *, std::function<void()>> starts[] = {
        {"manual box", [&] { changeBox(w->Check4, BoxChange::Click); }},
        {"watch", [&] { w->Command5->click(); }},
    };
    for (const auto &[what, start] : starts) {
        SCOPED_TRACE(what);
        shownWhileSaid.clear();
        start();
        ASSERT_EQ(shownWhileSaid.size(), 1) << "the refusal is said";
        EXPECT_EQ(shownWhileSaid[0], QString()) << "while it is said";
        EXPECT_EQ(w->Text1->text(), QString()) << "after";
        EXPECT_EQ(voice::Recorder::instance().state(), voice::Recorder::State::Idle);
    }
    EXPECT_TRUE(QDir(voice::recorderFolder()).entryList(QDir::Files).isEmpty());
    // With an input, the box shows the recording's name.
    input->failOpen = false;
    changeBox(w->Check4, BoxChange::Click);
    EXPECT_TRUE(w->Text1->text().endsWith(QStringLiteral(".wav")));
    changeBox(w->Check4, BoxChange::Click);
    w->close();
}

}  // namespace
}  // namespace pelorin::test
