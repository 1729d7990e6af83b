// The priority channel watch against the FT-847 simulator: one cycle's frames, the busy and transmit
// rules, switching the watch off in the middle of a run, and the editor's settings keys. Every wait
// of the watch is a step on the virtual clock, so a test moves the clock to run it.
#include "tests/Fixture.h"
#include "tests/MicKey.h"

#include "mainwindow/ButtonBar.h"
#include "modes/ModePart.h"
#include "scan/PriorityWatch.h"
#include "scan/PriorityWindow.h"
#include "transmit/TransmitPart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace pelorin::test {
namespace {

using scan::PriorityWatch;
using Field = PriorityWatch::Field;

const QByteArray kSimplex = bytes({0x89, 0, 0, 0, 0x09});
const QByteArray kFm = bytes({0x08, 0, 0, 0, 0x07});

class Priority : public RootFixture {
protected:
    void TearDown() override
    {
        watch().setRunFlag(QStringLiteral("ende"));
        clock.advance(1000);
        scan::unloadPriorityWindow();
        RootFixture::TearDown();
    }
    static PriorityWatch &watch() { return PriorityWatch::instance(); }

    // A main window with CAT on, VFO1 at home on 145.500 MHz FM with a minus 0.6 MHz shift, and the
    // watch's rows as the editor makes them.
    Root &ready()
    {
        Root &r = rootWithCatOn();
        showFrequency(r, 0, "145.500.000");
        r.radio->setModeMarks(0, LampFm);
        r.transmit->setVfo1Offset("0.6mhz");
        r.transmit->setVfo1ShiftOn(true);
        r.transmit->setVfo1Minus(true);
        watch().resetView();
        clearLine();
        return r;
    }
    void channel(int i, const QString &qrg, const QString &mode, const QString &offset)
    {
        watch().setText(i, Field::Qrg, qrg);
        watch().setText(i, Field::Mode, mode);
        watch().setText(i, Field::Offset, offset);
        watch().setActive(i, true);
        watch().save();  // an editor opened later loads it
    }
    // The set frames sent: no status requests.
    QList<QByteArray> frames()
    {
        QList<QByteArray> sent = link.sim().frames();
        sent.removeIf([](const QByteArray &f) {
            const quint8 op = quint8(f[4]);
            return op == 0xE7 || op == 0xF7 || op == 0x03;
        });
        return sent;
    }
    void clearLine()
    {
        link.sim().clearLog();
        link.clearRecords();
    }
    bool runUntil(const std::function<bool()> &done, int ms = 60'000)
    {
        for (int i = 0; i < ms && !done(); ++i)
            clock.advance(1);
        return done();
    }
    static QList<QByteArray> homeFrames()
    {
        return {kFm, bytes({0x14, 0x55, 0, 0, 0x01}), bytes({0x09, 0, 0, 0, 0x09}), bytes({0, 0, 6, 0, 0x09})};
    }
};

TEST_F(Priority, OneCycleVisitsTheActiveRowAndRestoresHome)
{
    ready();
    channel(6, "145.600.000", "FM", "+0.6mhz");
    watch().startScan();
    EXPECT_EQ(watch().runFlag(), "run");
    ASSERT_TRUE(runUntil([&] { return frames().size() >= 12; }));
    const QList<QByteArray> row7 = {kFm, bytes({0x14, 0x56, 0, 0, 0x01}), bytes({0x49, 0, 0, 0, 0x09}),
                                    bytes({0, 0, 6, 0, 0x09})};
    const QList<QByteArray> shiftCleared = {kSimplex, kSimplex};
    EXPECT_EQ(frames(), shiftCleared + row7 + shiftCleared + homeFrames());
    EXPECT_EQ(watch().homeQrg(), "145.500.000");
    EXPECT_EQ(watch().homeMode(), "FM");
    // The dwell ("1 sec": six ticks), then the next cycle. At home the poll runs as it does without
    // the watch: its ticks are not all woken for, so that each does not echo its mode to the radio.
    ASSERT_TRUE(runUntil([&] { return !watch().watchesEveryTick(); }, 100));
    EXPECT_FALSE(root->radio->pollHeld());
    clearLine();
    clock.advance(1100);
    EXPECT_TRUE(frames().isEmpty());
    ASSERT_TRUE(runUntil([&] { return frames().size() >= 2; }));
    EXPECT_EQ(frames().first(), kSimplex);
    EXPECT_TRUE(watch().watchesEveryTick()) << "the visits watch every tick again";
    EXPECT_TRUE(root->radio->pollHeld());
}

TEST_F(Priority, RowsThatAreNotActiveOrNotAFrequencyAreNotVisited)
{
    Root &r = ready();
    r.transmit->RPToff1_Click(0);
    channel(1, "XXX . XXX . XXX", "AM", "-0.6mhz");
    channel(4, "145.612.500", "FMN", "choose offset");
    watch().setText(2, Field::Qrg, "145.700.000");  // not active
    clearLine();
    watch().startScan();
    ASSERT_TRUE(runUntil([&] { return frames().size() >= 4; }));
    EXPECT_EQ(frames(), (QList<QByteArray>{bytes({0x88, 0, 0, 0, 0x07}), bytes({0x14, 0x56, 0x12, 0x50, 0x01}), kFm,
                                           bytes({0x14, 0x55, 0, 0, 0x01})}));
}

TEST_F(Priority, BusyChannelStopsTheScanOrHoldsIt)
{
    ready();
    channel(0, "145.600.000", "FM", "");
    link.sim().setRxStatus(0x08);
    watch().setStopOnSignal(true);
    watch().startScan();
    ASSERT_TRUE(runUntil([&] { return !watch().running(); }));
    EXPECT_EQ(watch().runFlag(), "ende");
    EXPECT_EQ(frames().last(), bytes({0x14, 0x56, 0, 0, 0x01}));  // no home frames
    EXPECT_FALSE(root->radio->pollHeld());

    watch().setStopOnSignal(false);
    clearLine();
    watch().startScan();
    ASSERT_TRUE(runUntil([&] { return frames().contains(bytes({0x14, 0x56, 0, 0, 0x01})); }));
    const qsizetype heldAt = frames().size();
    clock.advance(5000);
    EXPECT_TRUE(watch().running());
    EXPECT_EQ(frames().size(), heldAt);
    // The hold reads the squelch every short wait, not in a spin.
    const int reads = link.sim().countOpcode(0xE7);
    EXPECT_GT(reads, 50);
    EXPECT_LT(reads, 5000 / scan::kShortWaitMs + 5);
    link.sim().setRxStatus(0x80);
    ASSERT_TRUE(runUntil([&] { return frames().size() >= heldAt + 2; }));
    // Home is where the first run stopped: that channel, FM, no shift.
    EXPECT_EQ(frames().mid(heldAt), (QList<QByteArray>{kFm, bytes({0x14, 0x56, 0, 0, 0x01})}));
}

TEST_F(Priority, PrioOffInABusyHoldOrADwellRestoresHomeOnceAndEnds)
{
    for (bool inDwell : {false, true}) {
        SCOPED_TRACE(inDwell ? "dwell" : "busy hold");
        Root &r = ready();
        channel(0, "145.600.000", "FM", "");
        link.sim().setRxStatus(inDwell ? 0x80 : 0x08);
        r.buttonBar->Command10->click();  // PRIO ON
        ASSERT_NE(scan::priorityWindow(), nullptr);
        scan::priorityWindow()->CmdScan->click();
        EXPECT_TRUE(scan::priorityWindow()->isHidden());
        if (inDwell)
            ASSERT_TRUE(runUntil([&] { return frames().size() >= 8; }));
        else
            ASSERT_TRUE(runUntil([&] { return link.sim().countOpcode(0xE7) >= 3; }));
        const qsizetype at = frames().size();
        r.buttonBar->Command10->click();  // PRIO OFF
        EXPECT_EQ(r.buttonBar->Command10->text(), "PRIO ON");
        EXPECT_EQ(scan::priorityWindow(), nullptr);
        clock.advance(60'000);
        EXPECT_FALSE(watch().running());
        const QList<QByteArray> shiftCleared = {kSimplex, kSimplex};
        EXPECT_EQ(frames().mid(at), inDwell ? shiftCleared + homeFrames() : homeFrames());
        root.reset();
        setRootInstance(nullptr);
    }
}

TEST_F(Priority, PrioOffThenOnStartsOneFreshRun)
{
    Root &r = ready();
    channel(0, "145.600.000", "FM", "");
    link.sim().setRxStatus(0x08);
    r.buttonBar->Command10->click();  // PRIO ON
    scan::priorityWindow()->CmdScan->click();
    ASSERT_TRUE(runUntil([&] { return link.sim().countOpcode(0xE7) >= 3; }));
    const qsizetype at = frames().size();
    r.buttonBar->Command10->click();  // PRIO OFF: home is on its way back
    r.buttonBar->Command10->click();  // PRIO ON
    link.sim().setRxStatus(0x80);
    watch().startScan();  // the next run waits for it
    ASSERT_TRUE(runUntil([&] { return frames().size() >= at + 12; }));
    // Home once, then one new cycle: the home shift cleared, the row, home.
    EXPECT_EQ(frames().mid(at, 4), homeFrames());
    EXPECT_EQ(frames().mid(at + 4, 4), (QList<QByteArray>{kSimplex, kSimplex, kFm, bytes({0x14, 0x56, 0, 0, 0x01})}));
    EXPECT_EQ(frames().mid(at + 8, 4), homeFrames());
    EXPECT_TRUE(watch().running());
}

TEST_F(Priority, NoFrameWhileTransmitting)
{
    Root &r = ready();
    r.transmit->RPToff1_Click(0);
    channel(0, "145.600.000", "FM", "");
    watch().setStopOnPtt(false);
    r.radio->keyPtt();
    clearLine();
    watch().startScan();
    clock.advance(3000);
    EXPECT_TRUE(watch().running());
    EXPECT_TRUE(frames().isEmpty());
    r.radio->releasePtt();
    clearLine();
    ASSERT_TRUE(runUntil([&] { return frames().size() >= 2; }));
    EXPECT_EQ(frames().mid(0, 2), (QList<QByteArray>{kFm, bytes({0x14, 0x56, 0, 0, 0x01})}));

    // Stop on PTT (as the editor starts): keyed on a quiet channel, the scan ends there.
    watch().setStopOnPtt(true);
    ASSERT_TRUE(runUntil([&] { return frames().size() >= 4; }));
    r.radio->keyPtt();
    clock.advance(3000);
    EXPECT_FALSE(watch().running());
    EXPECT_EQ(watch().runFlag(), "ende");
    r.radio->releasePtt();
}

TEST_F(Priority, TransmitterKeyedAtTheRadioIsSeenOnTheChannelsTest)
{
    const QByteArray row1 = bytes({0x14, 0x56, 0, 0, 0x01}), row2 = bytes({0x14, 0x57, 0, 0, 0x01});
    for (const bool stopOnPtt : {true, false}) {
        SCOPED_TRACE(stopOnPtt);
        Root &r = ready();
        r.transmit->RPToff1_Click(0);
        channel(0, "145.600.000", "FM", "");
        channel(1, "145.700.000", "FM", "");
        watch().setStopOnPtt(stopOnPtt);
        link.sim().setPtt(false);
        clearLine();
        watch().startScan();
        ASSERT_TRUE(runUntil([&] { return frames().contains(row1); }));
        // The microphone's PTT: nothing of this program keyed it.
        link.sim().setPtt(true);
        const qsizetype keyedAt = frames().size();
        clock.advance(3000);
        EXPECT_TRUE(r.radio->transmitting());
        EXPECT_EQ(frames().size(), keyedAt);
        EXPECT_EQ(watch().running(), !stopOnPtt);
        link.sim().setPtt(false);
        if (stopOnPtt) {
            EXPECT_EQ(watch().runFlag(), "ende");
            EXPECT_FALSE(r.radio->pollHeld());
        } else {
            // The poll tells when the transmission ends (its mode echo aside); the channel is
            // tested, then the next one is tuned.
            r.radio->poll();
            ASSERT_TRUE(runUntil([&] { return link.sim().countOpcode(0x01) > 1; }));
            EXPECT_EQ(link.sim().framesWithOpcode(0x01), (QList<QByteArray>{row1, row2}));
        }
        watch().setRunFlag(QStringLiteral("ende"));
        clock.advance(1000);
    }
}

TEST_F(Priority, ARadioKeyedAtItsMicrophoneIsNeverRetuned)
{
    // The microphone's PTT pressed right after the frame named, before whatever comes next: the
    // mode of a visit, its frequency, its shift, the home channel.
    struct Moment {
        const char *before;
        quint8 afterOpcode;
        int nth;
    };
    const Moment moments[] = {
        {"the second visit's mode", 0xE7, 1},  // after the first channel's squelch read
        {"the first visit's frequency", 0x07, 1},
        {"the first visit's shift", 0x01, 1},
        {"the second visit's frequency", 0x07, 2},
        {"the home frames", 0xE7, 2},  // after the last channel's squelch read
    };
    for (const bool stopOnPtt : {true, false}) {
        for (const Moment &m : moments) {
            SCOPED_TRACE(std::string(m.before) + (stopOnPtt ? ", stop on PTT" : ", hold"));
            Root &r = ready();
            channel(0, "145.600.000", "FM", "+0.6mhz");
            channel(1, "145.700.000", "FMN", "-0.6mhz");
            watch().setStopOnPtt(stopOnPtt);
            link.sim().setPtt(false);
            MicKey mic(*r.radio, link);
            mic.arm(m.afterOpcode, m.nth);
            watch().startScan();
            ASSERT_TRUE(runUntil([&] { return mic.keyed(); }, 5'000));
            clock.advance(3'000);
            EXPECT_EQ(mic.framesWhileKeyed(), QList<QByteArray>{});
            EXPECT_EQ(watch().running(), !stopOnPtt);
            mic.unkey();
            if (!stopOnPtt) {
                // The poll tells when the transmission ends; the held step goes out then.
                r.radio->poll();
                const qsizetype at = link.sim().frames().size();
                EXPECT_TRUE(runUntil([&] { return link.sim().frames().size() > at + 3; }, 3'000));
            }
            watch().setRunFlag(QStringLiteral("ende"));
            clock.advance(1000);
            root.reset();
            setRootInstance(nullptr);
        }
    }
}

TEST_F(Priority, ARowOutsideTheRadiosRangeIsNotVisited)
{
    const char *const outside[] = {"999.999.999", "0.050.000", "600.000.000", "0.099.990", "512.000.010"};
    const char *const inside[] = {"0.100.000", "512.000.000"};
    Root &r = ready();
    r.transmit->RPToff1_Click(0);
    int row = 0;
    for (const char *qrg : outside)
        channel(row++, QLatin1String(qrg), "FM", "");
    for (const char *qrg : inside)
        channel(row++, QLatin1String(qrg), "FM", "");
    clearLine();
    watch().startScan();
    ASSERT_TRUE(runUntil([&] { return link.sim().countOpcode(0x01) >= 3; }));
    // Only the two rows inside are visited (each its mode and frequency), then home.
    EXPECT_EQ(frames(),
              (QList<QByteArray>{kFm, bytes({0x00, 0x01, 0x00, 0x00, 0x01}), kFm, bytes({0x51, 0x20, 0x00, 0x00, 0x01}),
                                 kFm, bytes({0x14, 0x55, 0, 0, 0x01})}));
}

TEST_F(Priority, NoActiveRowSaysSoAndShowsTheEditorAgain)
{
    Root &r = rootWithCatOn();
    r.buttonBar->Command10->click();
    scan::PriorityWindow *w = scan::priorityWindow();
    ASSERT_NE(w, nullptr);
    clearLine();
    w->CmdScan->click();
    clock.advance(100);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, " No priority channels activated ! Exit scanner... ");
    EXPECT_FALSE(w->isHidden());
    EXPECT_FALSE(watch().running());
    EXPECT_TRUE(frames().isEmpty());
}

TEST_F(Priority, ExitAndTheCloseBoxSwitchTheWatchOff)
{
    Root &r = rootWithCatOn();
    for (bool closeBox : {false, true}) {
        r.buttonBar->Command10->click();
        ASSERT_EQ(r.buttonBar->Command10->text(), "PRIO OFF");
        EXPECT_FALSE(r.activityLamps[Activity::Scan]->isHidden());
        scan::PriorityWindow *w = scan::priorityWindow();
        ASSERT_NE(w, nullptr);
        closeBox ? (void)w->close() : w->CmdAbort->click();
        EXPECT_EQ(r.buttonBar->Command10->text(), "PRIO ON");
        EXPECT_TRUE(r.activityLamps[Activity::Scan]->isHidden());
        EXPECT_EQ(scan::priorityWindow(), nullptr);
    }
}

TEST_F(Priority, EditorKeysOnAnEmptyStoreAndAfterSave)
{
    Root &r = rootWithCatOn();
    store("prioch", "prio3", "ON");
    store("prioch", "scan2", "on");
    r.buttonBar->Command10->click();
    scan::PriorityWindow *w = scan::priorityWindow();
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(w->txtqrg[i]->text(), "XXX . XXX . XXX");
        EXPECT_EQ(w->txtMode[i]->text(), "");
        EXPECT_EQ(w->cboOffset[i]->currentText(), "");
        EXPECT_FALSE(w->activateBox[i]->isChecked());
        EXPECT_FALSE(w->txtqrg[i]->isEnabled());
    }
    EXPECT_EQ(w->activateBox[0]->objectName(), "Check16");
    EXPECT_EQ(w->cmbPrioTime->currentText(), "1 sec");
    EXPECT_TRUE(w->Check17->isChecked());
    EXPECT_FALSE(w->Check18->isChecked());

    w->activateBox[0]->click();
    EXPECT_EQ(stored("prioch", "scan1"), "ON");
    w->editBox[2]->click();
    EXPECT_EQ(stored("prioch", "prio3"), "ON");
    EXPECT_TRUE(w->txtqrg[2]->isEnabled());
    w->txtqrg[2]->setText("439.000.000");
    w->txtDesc[2]->setText("relay");
    w->cboOffset[2]->setEditText("-7.6mhz");
    w->CmdSave->click();
    EXPECT_EQ(stored("prioch", "qrg1"), "XXX . XXX . XXX");
    EXPECT_EQ(stored("prioch", "mode1"), "");
    EXPECT_EQ(stored("prioch", "qrg3"), "439.000.000");
    EXPECT_EQ(stored("prioch", "desc3"), "relay");
    EXPECT_EQ(stored("prioch", "offset3"), "-7.6mhz");
    EXPECT_EQ(stored("prioch", "time"), "1 sec");
    EXPECT_EQ(stored("prioch", "scan2"), "on");  // not written by save

    // "refresh" brings the stored texts back over an unsaved edit and keeps the row unlocked.
    w->txtqrg[2]->setText("1.2.3");
    w->Command1->click();
    EXPECT_EQ(w->txtqrg[2]->text(), "439.000.000");
    EXPECT_TRUE(w->editBox[2]->isChecked());

    // "exit", PRIO ON: the stored values, every row locked, the stop boxes as made.
    w->Check18->click();
    w->CmdAbort->click();
    r.buttonBar->Command10->click();
    w = scan::priorityWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->activateBox[0]->isChecked());
    EXPECT_FALSE(w->activateBox[1]->isChecked());
    EXPECT_FALSE(w->editBox[2]->isChecked());
    EXPECT_EQ(w->cboOffset[2]->currentText(), "-7.6mhz");
    EXPECT_FALSE(w->Check18->isChecked());
}

TEST_F(Priority, DwellModeAndOffsetTables)
{
    struct Dwell {
        const char *text;
        int passes;
    };
    for (const Dwell &d : {Dwell{"1 sec", 5}, {"2.5 sec", 12}, {"5 sec", 24}, {"10 sec", 48}, {"3 sec", 0}, {"", 0}})
        EXPECT_EQ(PriorityWatch::dwellPasses(QLatin1String(d.text)), d.passes) << d.text;
    using scan::ScanMode;
    EXPECT_EQ(PriorityWatch::modeOf("PAC", 7'200'000), ScanMode::Lsb);
    EXPECT_EQ(PriorityWatch::modeOf("PAC", 14'000'000), ScanMode::Usb);
    EXPECT_EQ(PriorityWatch::modeOf("pac", 10'000'000), ScanMode::Usb);
    EXPECT_EQ(PriorityWatch::modeOf("cw-", 7'000'000), ScanMode::CwReverseNarrow);
    EXPECT_EQ(PriorityWatch::modeOf("pr", 7'000'000), ScanMode::Fm);
    for (const char *none : {"AM ", " fm", "Fm", "FM ", ""})
        EXPECT_EQ(PriorityWatch::modeOf(QLatin1String(none), 7'000'000), ScanMode::None) << none;
    EXPECT_EQ(PriorityWatch::offsetCode("+5.0mhz"), "+5.0");
    EXPECT_EQ(PriorityWatch::offsetCode("-0.1mhz"), "-0.1");
    for (const char *none : {"choose offset", "+0.6", "0.6mhz", "+0.7mhz", ""})
        EXPECT_EQ(PriorityWatch::offsetCode(QLatin1String(none)), "") << none;
}

}  // namespace
}  // namespace pelorin::test
