// The one list of what keys, plays or retunes on its own, and every way out of the program running it:
// each activity running on a main window, then "reset program", "exit program", Ctrl+Q or the close
// box; afterwards nothing of it is keyed, heard or sent. Time runs on the virtual clock; the CAT port
// and the CW keyer's port are simulator doubles of their own, the sound output records what it gets.
#include "accessories/Tuner.h"
#include "core/ActivityStops.h"
#include "cw/CwKeyer.h"
#include "mainwindow/ButtonBar.h"
#include "mainwindow/Restart.h"
#include "memory/MemoryLists.h"
#include "memory/MemoryPart.h"
#include "modes/ModePart.h"
#include "platform/Database.h"
#include "platform/SoundIn.h"
#include "platform/SoundOut.h"
#include "platform/WaveFile.h"
#include "satellite/DopplerTracker.h"
#include "scan/MemoryScanner.h"
#include "scan/PriorityWatch.h"
#include "scan/VfoScanner.h"
#include "scope/BandScope.h"
#include "tests/CwFixture.h"
#include "tests/Fixture.h"
#include "voice/DtmfSender.h"
#include "voice/Recorder.h"
#include "voice/VoiceKeyer.h"
#include "voip/VoipCall.h"

#include <QDir>

namespace pelorin::test {
namespace {

using Stage = ActivityStop::Stage;

// ---- The list -----------------------------------------------------------------------------------------

TEST(ActivityStops, RunInTheListsOrderOnceEachWhateverTheOrderTheyWereMadeIn)
{
    // Declared outside the block because the entries' lambdas write to it by reference; it has to
    // outlive them all.
    QStringList ran;
    auto stop = [&ran](const char *name) { return [&ran, name] { ran << QLatin1String(name); }; };
    {
        // Made first yet expected last: the stage decides the place in the run, not the moment of
        // construction.
        ActivityStop sweep(Stage::ScopeSweep, stop("sweep"));
        // Held by pointer so that the tuner's stop can destroy the entry while stopAll() is in the
        // middle of its run. "keyer" is missing from the expected list, which shows that a removed
        // entry is not called.
        auto keyer = std::make_unique<ActivityStop>(Stage::CwKeyer, stop("keyer"));
        std::unique_ptr<ActivityStop> late;
        // The tuner's stop deletes the keyer's entry (its owner goes) and makes a new one: the first is
        // not run any more, the new one is, in its place in the order.
        ActivityStop tuner(Stage::TunerCycle, [&] {
            ran << QStringLiteral("tuner");
            keyer.reset();
            // On the second run `late` already holds an entry. The new one is built before the old
            // one is released, so two voice entries exist for a moment, yet "voice" may appear
            // only once.
            late = std::make_unique<ActivityStop>(Stage::VoiceKeyer, stop("voice"));
            // If the nested call were not ignored, it would enter the tuner's stop again and
            // recurse without end.
            ActivityStop::stopAll();  // from inside a stop: nothing
        });
        ActivityStop scanner(Stage::MemoryScan, stop("scanner"));
        // Two entries may share a stage; they then run in the order they were made, "scanner"
        // before "scanner 2".
        ActivityStop otherScanner(Stage::MemoryScan, stop("scanner 2"));

        ActivityStop::stopAll();
        EXPECT_EQ(ran, (QStringList{"tuner", "voice", "scanner", "scanner 2", "sweep"}));

        ran.clear();
        ActivityStop::stopAll();
        EXPECT_EQ(ran, (QStringList{"tuner", "voice", "scanner", "scanner 2", "sweep"})) << "every run stops all";
    }
    ran.clear();
    // The block has ended and with it every entry. One left registered would call a lambda whose
    // captured locals no longer exist.
    ActivityStop::stopAll();
    EXPECT_TRUE(ran.isEmpty()) << "entries go with their owners";
}

// ---- Every activity, every way out ----------------------------------------------------------------------

const QByteArray kCatOff = bytes({0, 0, 0, 0, 0x80});
const QByteArray kUsb1 = bytes({0x01, 0, 0, 0, 0x07});

// The opcode is the last of a frame's five bytes. The cast matters where char is signed: 0xE7
// would otherwise compare as a negative number. Any other length gives 0, which is in none of the
// opcode lists below, so such a frame is never taken for an activity's own but still counts in
// frames().
quint8 opcodeOf(const QByteArray &frame) { return frame.size() == 5 ? quint8(frame[4]) : 0; }

// Fixture with recording doubles for everything an activity can reach: the radio's CAT line, the
// keyer's line, the sound output and the sound inputs. Activities run on the one virtual clock
// that run() moves, and the tests compare what the records hold before and after a way out is
// taken.
class WaysOut : public RootFixture {
protected:
    void SetUp() override
    {
        RootFixture::SetUp();
        store(QStringLiteral("try"), QStringLiteral("about"), QStringLiteral("off"));
        // The keyer's port (COM3) on a line of its own, every other port on the radio's.
        CommPort::setBackendFactory([this](const QString &path) {
            // Splitting the ports keeps the keyer's line edges apart from the edges of the CAT
            // line, where the tuner's start pulse is looked for.
            return path == devicePath(3) ? keyerLink.factory()(path) : link.factory()(path);
        });
        SoundOut::setSinkFactory(MemorySoundSink::factory(sound));
        SoundIn::setSourceFactory([this] {
            // Each opened source gets a fresh record, so captures.back() is the one opened last.
            // The record is shared, so a test can go on feeding it after the source itself is
            // gone.
            captures.push_back(std::make_shared<FedSoundSource::Record>());
            return std::make_unique<FedSoundSource>(captures.back());
        });
    }
    void TearDown() override
    {
        // Everything is stopped while the window and the keyer still exist, since the stops act on
        // them.
        ActivityStop::stopAll();
        voice::Recorder::instance().exit();
        // The instance pointer is taken back before the keyer is deleted, so existing() cannot
        // return a dead object. The keyer in turn goes before the base class takes down the
        // window, because it was built on that window's radio.
        cw::CwKeyer::setInstance(nullptr);
        keyer.reset();
        RootFixture::TearDown();
        SoundIn::setSourceFactory({});
        SoundOut::setSinkFactory({});
    }

    // The set frames the radio received since the last clearLine(), without the status and VFO reads.
    QList<QByteArray> frames()
    {
        QList<QByteArray> sent = link.sim().frames();
        // Filters the fetched list, not the simulator's log. If the reads stayed in, a mere status
        // poll would break the checks that expect no frames at all.
        sent.removeIf([](const QByteArray &f) {
            const quint8 op = opcodeOf(f);
            return op == 0xE7 || op == 0xF7 || op == 0x03 || op == 0x13 || op == 0x23;
        });
        return sent;
    }
    void clearLine()
    {
        // Empties the frame log and the edge records of both lines. The sound record is left as it
        // is, which is why the tests compare its counts before and after instead of expecting
        // zero.
        link.sim().clearLog();
        link.clearRecords();
        keyerLink.clearRecords();
    }
    int soundWrites()
    {
        // The record has its own mutex, and the count is read under it, as the output may be
        // writing to it.
        std::lock_guard lock(sound->mutex);
        return int(sound->chunks.size());
    }
    int soundClears()
    {
        std::lock_guard lock(sound->mutex);
        return sound->clears;
    }
    // Moves the clock on by `ms`, with the window events in between.
    void run(int ms, int stepMs = 5)
    {
        // Works in whole steps, so the time is rounded up: run(1346) with 5 ms steps takes 270
        // rounds and moves the clock by 1350 ms. Events are pumped after each step so that what
        // became due is handled before time goes on.
        for (int t = 0; t < ms; t += stepMs) {
            clock.advance(stepMs);
            pumpEvents();
        }
    }
    // Puts the rows into the table behind the list `list` and loads the lists again.
    void setRows(const char *list, const QList<QStringList> &rows)
    {
        const memory::ListSpec *spec = nullptr;
        for (const memory::ListSpec &s : memory::listSpecs())
            if (QLatin1String(s.list) == QLatin1String(list))
                spec = &s;
        // An ASSERT in a helper only leaves the helper; the caller carries on. The big test
        // catches this with HasFatalFailure() after the start function.
        ASSERT_NE(spec, nullptr);
        Database db;
        ASSERT_TRUE(db.open(memory::mainDatabasePath()));
        // A table name cannot be bound as a parameter, so it is put into the statement text, taken
        // from the list's own spec. The row values below are bound.
        ASSERT_TRUE(db.exec(QStringLiteral("DELETE FROM ") + QLatin1String(spec->table)));
        for (const QStringList &row : rows) {
            QVariantList values;
            // A row must hold five strings in the order of the columns: number, frequency, mode,
            // text, skip.
            for (const QString &v : row)
                values << v;
            ASSERT_TRUE(
                db.exec(QStringLiteral("INSERT INTO %1 (nr, frequenzy, mode, text, skip) VALUES (?, ?, ?, ?, ?)")
                            .arg(QLatin1String(spec->table)),
                        values));
        }
        db.close();
        memory::LoadDataBase(*root->memory);
    }
    static void recordWave(const QString &path, int ms)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Multiplying before dividing keeps parts of a second: 200 ms gives a fifth of kWaveRate
        // samples. All samples have the same non-zero value.
        ASSERT_TRUE(wave::write(path, QVector<qint16>(kWaveRate * ms / 1000, 1000)));
    }

    ft847::SimLink keyerLink;
    // Shared with the sinks the factory makes, so the counts carry on when an output is closed and
    // another one opened.
    std::shared_ptr<MemorySoundSink::Record> sound = std::make_shared<MemorySoundSink::Record>();
    std::vector<std::shared_ptr<FedSoundSource::Record>> captures;
    // Ties the keyer's timing to the fixture's clock. It is declared before the keyer, which holds
    // a pointer to it, and so is destroyed after it.
    VirtualKeyingClock keyingClock{clock};
    std::unique_ptr<cw::CwKeyer> keyer;
};

// One activity: how it starts on the main window, whether it runs, the opcodes of the frames it sends
// on its own, and what else its end must show.
struct ActivityCase {
    const char *name;
    // Returns nothing so that ASSERT macros can be used inside. It is called once for each way
    // out, on a new window each time.
    std::function<void(Root &)> start;
    std::function<bool(Root &)> running;
    // Frames with these opcodes are refused after CAT OFF. Empty for an activity that sends no
    // frames of its own.
    std::vector<quint8> opcodes;
    bool sounds = false;  // it plays: what it handed the output is dropped
    // Checked once the way out is done; `sent` is every set frame from the press on.
    std::function<void(Root &, const QList<QByteArray> &sent)> ended = {};
};

struct WayOut {
    const char *name;
    std::function<void(Root &)> take;
    // Checked against Root::EndRequested, which must be the opposite.
    bool goesOn;  // the program goes on (a restart, CAT switched off)
};

TEST_F(WaysOut, EveryStageOfTheListHasItsActivityOnAStation)
{
    Root &r = rootWithCatOn();
    // Building the keyer is enough to register its stop; no port is opened here.
    keyer = std::make_unique<cw::CwKeyer>(r.radio, cw::CwKeyer::Options{false, &keyingClock, nullptr});
    voip::VoipCall::instance();  // made by its window or the remote-control client
    const std::vector<Stage> stages = ActivityStop::registered();
    // Walks the stages by number, so the enumerators have to run from 0 to kStages - 1 without
    // gaps. A stage may have several entries; only none at all is an error.
    for (int s = 0; s < ActivityStop::kStages; ++s)
        EXPECT_NE(std::count(stages.begin(), stages.end(), Stage(s)), 0) << ActivityStop::stageName(Stage(s));
    EXPECT_TRUE(std::is_sorted(stages.begin(), stages.end()));
}

// Runs each activity against each way out: twelve times six, 72 rounds, each on a new main window.
// A round starts the activity, clears the records, takes the way out, checks what was sent up to
// then, and finally lets eleven minutes pass to see that nothing comes back.
TEST_F(WaysOut, EveryActivityEndsBeforeTheLinkGoesDownAndNothingOfItFollows)
{
    const std::vector<ActivityCase> activities = {
        {"CW keyer",
         [this](Root &r) {
             keyer = std::make_unique<cw::CwKeyer>(r.radio, cw::CwKeyer::Options{false, &keyingClock, nullptr});
             // Makes this keyer the one that existing() returns, which the running check below
             // relies on.
             cw::CwKeyer::setInstance(keyer.get());
             keyer->load();
             keyer->choosePort(3);
             ASSERT_TRUE(keyer->setSerialOn(true));
             // Slow on purpose: at 5 words per minute a dot lasts 1200 / 5 = 240 ms, so the text
             // is far from finished when the way out is taken.
             ASSERT_TRUE(keyer->setValue(cw::Timing::Wpm, 5));
             keyer->queueText(QStringLiteral("CQ CQ CQ DE TEST TEST"));
             // Only events are handled here, the clock stands still; the first key-down must come
             // without any time passing.
             for (int i = 0; i < 3; ++i)
                 pumpEvents();
             ASSERT_FALSE(keyerLink.lineChanges().isEmpty()) << "keying began";
         },
         [](Root &) { return cw::CwKeyer::existing() && cw::CwKeyer::existing()->keying(); },
         {},
         true,
         [this](Root &, const QList<QByteArray> &) {
             // The records were cleared just before the press, so any key-down found here came
             // after it.
             EXPECT_FALSE(keyerLink.rts()) << "the key line is released";
             for (const auto &c : keyerLink.lineChanges())
                 EXPECT_FALSE(c.line == 'R' && c.on) << "a key-down after the press";
         }},
        {"voice keyer playback",
         [this](Root &r) {
             recordWave(voice::voiceFilePath(voice::VoiceFile::Announcement, 0), 3000);
             voice::VoiceKeyer *vk = voice::VoiceKeyer::existing();
             ASSERT_NE(vk, nullptr);
             vk->setTxOnPlay(true);
             ASSERT_TRUE(vk->play(voice::VoiceFile::Announcement, 0));
             // 200 ms into a wave of 3000 ms, so most of it is still to be played.
             run(200);
             ASSERT_TRUE(r.radio->pttKeyed());
         },
         [](Root &) { return voice::VoiceKeyer::existing()->playing(); },
         {0x08},
         true},
        {"voice keyer's ten-minute ID",
         [this](Root &) {
             recordWave(voice::voiceFilePath(voice::VoiceFile::Id, 0), 1000);
             voice::VoiceKeyer *vk = voice::VoiceKeyer::existing();
             vk->setTxOnPlay(true);
             ASSERT_TRUE(vk->selectId(0, true));
             vk->startId();
             // Twice the length of the wave. idRunning() must still hold then, as the ID repeats;
             // its ten-minute interval is the reason for the eleven minutes waited at the end of a
             // round.
             run(2000, 100);
         },
         [](Root &) { return voice::VoiceKeyer::existing()->idRunning(); },
         {0x08}},
        {"DTMF and tone sender",
         [this](Root &r) {
             auto *tones = r.findChild<voice::DtmfSender *>();
             ASSERT_NE(tones, nullptr);
             tones->pttOn = true;
             ASSERT_TRUE(tones->playTone(1750, 5));
             run(100);
             ASSERT_TRUE(r.radio->pttKeyed());
         },
         [](Root &r) { return r.findChild<voice::DtmfSender *>()->playing(); },
         {0x08},
         true},
        {"tuner cycle",
         [this](Root &r) {
             r.setTunerButtonShown(true);
             r.TunePacingMs = 800;
             showFrequency(r, 0, QStringLiteral("14.200.000"));
             // Gives the tuner cycle a known mode to return to; the end check looks for exactly
             // this USB frame.
             r.modes->USB1_Click(0);
             // DSR stays raised on the fixture's link, which outlives the window, so the end of
             // the round lowers it again.
             link.setDsr(true);  // the tuner is tuning: the cycle waits pass after pass
             r.voice[2]->click();
             run(46 + 800 + 500);
             ASSERT_GE(r.findChild<accessories::Tuner *>()->passes(), 1);
         },
         [](Root &r) { return !r.findChild<accessories::Tuner *>()->ready(); },
         {0x07},
         false,
         [this](Root &, const QList<QByteArray> &sent) {
             EXPECT_FALSE(link.dtr()) << "no start pulse left raised";
             for (const auto &c : link.lineChanges())
                 EXPECT_FALSE(c.line == 'D' && c.on) << "a start pulse after the press";
             // Only the frames ahead of CAT OFF count, since a mode sent later would no longer be
             // part of the orderly end. Without a CAT OFF, indexOf() gives -1 and mid() the whole
             // list, but the round has already failed by then.
             EXPECT_TRUE(sent.mid(0, sent.indexOf(kCatOff)).contains(kUsb1)) << "the mode is put back while CAT is on";
         }},
        {"wave recorder playback",
         [this](Root &) {
             const QString path = m_dir.path() + QStringLiteral("/played.wav");
             recordWave(path, 4000);
             voice::Recorder &rec = voice::Recorder::instance();
             ASSERT_TRUE(rec.load(path));
             ASSERT_TRUE(rec.device().play());
         },
         [](Root &) { return voice::Recorder::instance().device().mode() == WaveRecorder::Mode::Playing; },
         {},
         true},
        {"VoIP call (its play/record test)",
         [this](Root &) {
             voip::VoipCall &call = voip::VoipCall::instance();
             call.load();
             call.setTest(voip::VoipCall::Test::PlayRec, true);
             ASSERT_FALSE(captures.empty());
             ASSERT_TRUE(captures.back()->feed(QByteArray(3200, '\x10')));
             ASSERT_GT(soundWrites(), 0) << "the capture is played";
         },
         [](Root &) { return voip::VoipCall::instance().engine().recording(); },
         {},
         false,
         [this](Root &, const QList<QByteArray> &) {
             const int before = soundWrites();
             // The result is not checked, as the source may be closed by now; what counts is that
             // the output's count stays the same.
             captures.back()->feed(QByteArray(3200, '\x10'));
             run(1000);
             EXPECT_EQ(soundWrites(), before) << "what the microphone hears is not played any more";
         }},
        {"Doppler retuning",
         [this](Root &r) {
             DopplerTracker &tracker = DopplerTracker::instance();
             // The numbers in the text below are written with a decimal point.
             tracker.setNumberFormat(DopplerTracker::NumberFormat::Point);
             showFrequency(r, 0, QStringLiteral("145.900.000"));
             tracker.setBox(DopplerTracker::Text1, QStringLiteral("AO-40 AZ:123.4 EL:45.6 RR:-1.234"));
             tracker.set();
             tracker.setCorrection(true);
             tracker.setRetuning(true);
             run(2000);
         },
         [](Root &) { return DopplerTracker::instance().tracking() != DopplerTracker::Tracking::Stopped; },
         {0x01, 0x21}},
        {"memory scanner",
         [this](Root &) {
             setRows("ListBC", {{"1", "145.500.000", "FM", "one", "0"},
                                {"2", "145.600.000", "FM", "two", "0"},
                                {"3", "145.700.000", "FM", "three", "0"}});
             scan::MemoryScanner &scanner = scan::MemoryScanner::instance();
             scanner.loadOptions();
             scanner.setBox(scan::CheckBroadcast, true, false);
             scanner.start();
             run(500);
             // At least one set-frequency frame has gone out, so the scan is really tuning and not
             // merely marked as running.
             ASSERT_FALSE(link.sim().framesWithOpcode(0x01).isEmpty());
         },
         [](Root &) { return scan::MemoryScanner::instance().running(); },
         {0x01, 0x07}},
        {"VFO scanner",
         [this](Root &r) {
             showFrequency(r, 0, QStringLiteral("7.050.000"));
             scan::VfoScanner &scanner = scan::VfoScanner::instance();
             scanner.load();
             scanner.startUp();
             run(500);
             ASSERT_FALSE(link.sim().framesWithOpcode(0x01).isEmpty());
         },
         [](Root &) { return scan::VfoScanner::instance().running(); },
         {0x01}},
        {"priority watch",
         [this](Root &r) {
             showFrequency(r, 0, QStringLiteral("145.500.000"));
             r.radio->setModeMarks(0, LampFm);
             scan::PriorityWatch &watch = scan::PriorityWatch::instance();
             watch.resetView();
             using Field = scan::PriorityWatch::Field;
             watch.setText(6, Field::Qrg, QStringLiteral("145.600.000"));
             watch.setText(6, Field::Mode, QStringLiteral("FM"));
             // The offset is why this case lists opcode 0x09, the repeater shift, besides
             // frequency and mode.
             watch.setText(6, Field::Offset, QStringLiteral("+0.6mhz"));
             watch.setActive(6, true);
             watch.startScan();
             run(500);
             ASSERT_FALSE(link.sim().framesWithOpcode(0x01).isEmpty());
         },
         [](Root &) { return scan::PriorityWatch::instance().running(); },
         {0x01, 0x07, 0x09}},
        {"band scope sweep",
         [this](Root &r) {
             // Stored before load(), so that the scope finds the step when it reads its settings.
             store(QStringLiteral("KHZ"), QStringLiteral("Step"), QStringLiteral("12500"));
             showFrequency(r, 0, QStringLiteral("145.500.000"));
             link.sim().setFrequency(r.radio->frequency(cat::Vfo::Main));
             scope::BandScope &scope = scope::BandScope::instance();
             scope.load();
             scope.Command2_Click();
             // Waits for six tuning frames, but at most 2000 times 5 ms, ten seconds of virtual
             // time. A sweep that does not tune thus fails at the check below instead of hanging
             // the test.
             for (int i = 0; i < 2000 && link.sim().framesWithOpcode(0x01).size() < 6; ++i)
                 run(5);
             ASSERT_GE(link.sim().framesWithOpcode(0x01).size(), 6);
         },
         [](Root &) { return scope::BandScope::instance().running(); },
         {0x01},
         false,
         [](Root &, const QList<QByteArray> &sent) {
             // The sweep ends as STOP ends it: the last frequency tuned before CAT OFF is the base.
             QList<QByteArray> tuned = sent.mid(0, sent.indexOf(kCatOff));
             tuned.removeIf([](const QByteArray &f) { return opcodeOf(f) != 0x01; });
             // The frequency is packed two decimal digits to a byte in units of 10 Hz: 145.500.000
             // Hz is 14550000 units, hence 14 55 00 00, then opcode 01. value() gives an empty
             // array if nothing was tuned, so the comparison fails without reading outside the
             // list.
             EXPECT_EQ(tuned.value(tuned.size() - 1).toHex(), bytes({0x14, 0x55, 0x00, 0x00, 0x01}).toHex());
         }},
    };
    const std::vector<WayOut> ways = {
        {"reset program", [](Root &r) { r.ProgExit[0]->click(); }, true},
        {"exit program", [](Root &r) { r.ProgExit[1]->click(); }, false},
        {"Ctrl+Q", [](Root &r) { restart::mnuMEMExport_Click(r, 4); }, false},
        // The close box ends the event loop; the program's start then switches CAT off.
        {"close box",
         [](Root &r) {
             r.close();
             r.finish();
         },
         false},
        // Not a way out of the program, but of the link: the same stops before CAT OFF.
        {"CAT OFF", [](Root &r) { r.OpenSer->click(); }, true},
        {"CLONE", [](Root &r) { r.buttonBar->cmd1_Click(2); }, true},
    };

    for (const WayOut &way : ways) {
        for (const ActivityCase &a : activities) {
            SCOPED_TRACE(std::string(a.name) + ", " + way.name);
            // The old window is gone before the next is made, so two main windows never share the
            // singletons.
            root.reset();
            Root &r = rootWithCatOn();
            r.show();
            a.start(r);
            // The ASSERTs in a start function leave only that function. Going on with a
            // half-started activity would prove nothing, so the whole test ends here.
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(a.running(r)) << "the activity runs";
            clearLine();
            const int soundBefore = soundWrites();
            const int clearsBefore = soundClears();

            // The test does not move the clock between this call and the checks below, so the
            // activity has to end within the call itself, not at some later timer.
            way.take(r);

            EXPECT_FALSE(a.running(r));
            EXPECT_FALSE(r.radio->pttKeyed());
            EXPECT_EQ(r.EndRequested, !way.goesOn);
            // Nothing of the activity after CAT OFF: the link went down behind it.
            const QList<QByteArray> sent = frames();
            const qsizetype off = sent.indexOf(kCatOff);
            EXPECT_GE(off, 0);
            // Starts behind the CAT OFF frame: found at index 3, checking begins at 4. The test on
            // `off` keeps a missing CAT OFF, -1, from reporting every frame. Other frames may
            // follow, as when the program restarts; only the activity's own opcodes are refused.
            for (qsizetype i = off + 1; off >= 0 && i < sent.size(); ++i) {
                EXPECT_TRUE(std::find(a.opcodes.begin(), a.opcodes.end(), opcodeOf(sent[i])) == a.opcodes.end())
                    << "frame " << sent[i].toHex().toStdString() << " after CAT OFF";
            }
            EXPECT_EQ(soundWrites(), soundBefore) << "nothing more handed to the sound output";
            if (a.sounds) {
                EXPECT_GT(soundClears(), clearsBefore) << "what it had queued to play is dropped";
            }
            // An activity without further checks leaves this function empty, and calling an empty
            // std::function throws.
            if (a.ended)
                a.ended(r, sent);

            // And afterwards, for longer than the ID's ten minutes: no frame, no line edge, no sound.
            clearLine();
            const int soundAfter = soundWrites();
            // Coarse steps keep this affordable: 660000 ms in steps of 500 are 1320 rounds,
            // against 132000 with the default of 5.
            run(11 * 60 * 1000, 500);
            EXPECT_TRUE(frames().isEmpty()) << frames().value(0).toHex().toStdString();
            for (const ft847::SimLink *line : {&link, &keyerLink})
                for (const auto &c : line->lineChanges())
                    EXPECT_FALSE(c.on) << c.line << " raised afterwards";
            // Compared with the count taken after the end checks, because the VoIP case feeds its
            // capture again in there.
            EXPECT_EQ(soundWrites(), soundAfter);
            EXPECT_FALSE(a.running(r));

            // Clears up for the next round in the same order as TearDown(): stop first, then
            // withdraw and delete the keyer while the window whose radio it uses is still there.
            ActivityStop::stopAll();
            cw::CwKeyer::setInstance(nullptr);
            keyer.reset();
            voice::Recorder::instance().exit();
            link.setDsr(false);
        }
    }
}

}  // namespace
}  // namespace pelorin::test
