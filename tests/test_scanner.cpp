// The memory scanner against the FT-847 simulator: the frames a scanned memory sends, the run through
// the ticked lists with its holds and ends, the options and the scanner window. Every wait of the
// scanner is a step on the virtual clock, so a test moves the clock to run the scan.
#include "tests/Fixture.h"

#include "memory/MemoryLists.h"
#include "memory/MemoryPart.h"
#include "memory/SpecialSeams.h"
#include "platform/Database.h"
#include "scan/MemoryScanner.h"
#include "scan/ScanFrames.h"
#include "scan/ScannerWindow.h"
#include "tones/CtcssTones.h"
#include "tones/DcsSend.h"
#include "transmit/TransmitPart.h"

#include <QCheckBox>
#include <QLabel>

namespace pelorin::test {
namespace {

using scan::MemoryScanner;

QByteArray modeFrame(int modeByte) { return bytes({modeByte, 0, 0, 0, 0x07}); }

class Scanner : public RootFixture {
protected:
    void TearDown() override
    {
        scanner().stop();
        scan::unloadMemoryScanner();
        RootFixture::TearDown();
    }
    static MemoryScanner &scanner() { return MemoryScanner::instance(); }

    // A main window with CAT on, the memory lists loaded and the scanner's options as stored (none).
    Root &ready()
    {
        Root &r = rootWithCatOn();
        scanner().loadOptions();
        return r;
    }
    // Puts the rows into the table behind a list and loads the lists again.
    void setRows(const char *list, const QList<QStringList> &rows)
    {
        const memory::ListSpec *spec = nullptr;
        for (const memory::ListSpec &s : memory::listSpecs())
            if (QLatin1String(s.list) == QLatin1String(list))
                spec = &s;
        ASSERT_NE(spec, nullptr);
        Database db;
        ASSERT_TRUE(db.open(spec->special ? memory::specialDatabasePath() : memory::mainDatabasePath()));
        ASSERT_TRUE(db.exec(QStringLiteral("DELETE FROM ") + QLatin1String(spec->table)));
        const QString columns =
            spec->special ? QStringLiteral("nr, frequenzy, transfrequenzy, mode, text, offset, dcs, dec, enc, "
                                           "az, el, serial, skip")
                          : QStringLiteral("nr, frequenzy, mode, text, skip");
        for (const QStringList &row : rows) {
            QVariantList values;
            for (const QString &v : row)
                values << v;
            const QString marks = QStringLiteral("?, ").repeated(row.size()).chopped(2);
            ASSERT_TRUE(db.exec(
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(QLatin1String(spec->table), columns, marks),
                values));
        }
        db.close();
        memory::LoadDataBase();
    }
    QList<QByteArray> frames() { return link.sim().frames(); }
    void clearLine()
    {
        link.sim().clearLog();
        link.clearRecords();
    }
    int count(const QByteArray &frame) { return int(frames().count(frame)); }
};

// ---- Frames ----------------------------------------------------------------------------------------------

TEST_F(Scanner, EachSenderSendsItsFramesOrNothing)
{
    struct Case {
        const char *what;
        std::function<void(Root &, const QString &)> send;
        const char *text;
        QList<QByteArray> frames;
    };
    const auto offset = [](Root &r, const QString &t) { scan::sendOffsetCode(r, t); };
    const auto tone = [](Root &, const QString &t) { tones::decString_send(t); };
    const auto dcs = [](Root &, const QString &t) { tones::dcsString_send(t); };
    const auto tune = [](Root &r, const QString &t) { scan::tune(*r.radio, t); };
    const Case cases[] = {
        {"offset", offset, "+7.6", {bytes({0x49, 0, 0, 0, 0x09}), bytes({0, 7, 6, 0, 0x09})}},
        {"offset", offset, "-0.1", {bytes({0x09, 0, 0, 0, 0x09}), bytes({0, 0, 1, 0, 0x09})}},
        {"offset", offset, "-0.0", {}},
        {"tone", tone, "88.5", {bytes({0x0E, 0, 0, 0, 0x0B})}},
        {"tone", tone, "67.0", {bytes({0x3F, 0, 0, 0, 0x0B})}},
        {"tone", tone, "88.50", {}},
        {"tone", tone, " 88.5", {}},
        {"tone", tone, "0", {}},
        {"dcs", dcs, "023", {bytes({0x00, 0x23, 0, 0, 0x0C})}},
        {"dcs", dcs, "754", {bytes({0x07, 0x54, 0, 0, 0x0C})}},
        {"dcs", dcs, "23", {}},
        {"dcs", dcs, "0", {}},
        {"tune", tune, "145.500.000", {bytes({0x14, 0x55, 0, 0, 0x01})}},
        {"tune", tune, "7.050.000", {bytes({0x00, 0x70, 0x50, 0, 0x01})}},
        {"tune", tune, "153.000", {bytes({0x00, 0x01, 0x53, 0, 0x01})}},
        {"tune", tune, "XXX.XXX.XXX", {}},
        {"tune", tune, "14.200.0000", {}},
    };
    Root &r = ready();
    r.radio->BinaryCat = true;  // only the tuning frame follows it; the sim sees whole frames either way
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + c.text);
        clearLine();
        c.send(r, QString::fromLatin1(c.text));
        EXPECT_EQ(frames(), c.frames);
    }
}

TEST_F(Scanner, OffsetLampsChangeOnlyWhenTheFramesWentOut)
{
    Root &r = ready();
    r.catPort->setPortOpen(false);
    EXPECT_FALSE(scan::sendOffsetCode(r, "+7.6"));
    EXPECT_FALSE(r.transmit->vfo1Plus());
    EXPECT_TRUE(r.transmit->vfo1Offset() != "7.6mhz");
}

TEST_F(Scanner, ThreeLetterModesAndTheSidebandByFrequency)
{
    using scan::ScanMode;
    EXPECT_EQ(scan::modeOfText("FM ", 145'000'000), ScanMode::Fm);
    EXPECT_EQ(scan::modeOfText("pr ", 145'000'000), ScanMode::Fm);
    EXPECT_EQ(scan::modeOfText("cw-", 7'000'000), ScanMode::CwReverseNarrow);
    EXPECT_EQ(scan::modeOfText("RTT", 7'000'000), ScanMode::Usb);
    for (const char *none : {"fm", " fm", "Fm ", "FM", ""})
        EXPECT_EQ(scan::modeOfText(QString::fromLatin1(none), 145'000'000), ScanMode::None) << none;
    EXPECT_EQ(scan::modeOfText("PAC", 10'000'000), ScanMode::Usb);

    Root &r = ready();
    r.displays->setText(VfoDisplays::Vfo1, "7.040.000");
    clearLine();
    EXPECT_TRUE(scan::modeswitch(r, "PAC"));
    EXPECT_EQ(frames(), QList<QByteArray>{modeFrame(0x00)});
    r.displays->setText(VfoDisplays::Vfo1, "14.070.000");
    clearLine();
    scan::modeswitch(r, "PAC");
    EXPECT_EQ(frames(), QList<QByteArray>{modeFrame(0x01)});
}

TEST_F(Scanner, DelayTextsAndTheTickWait)
{
    EXPECT_EQ(scan::ScanDelayTable::ticks("1 second"), 5);
    EXPECT_EQ(scan::ScanDelayTable::ticks("1 minute"), 300);
    EXPECT_EQ(scan::ScanDelayTable::ticks("5 minutes"), 1500);
    for (const char *other : {"1 Second", "1 second ", "", "Normal delay"})
        EXPECT_FALSE(scan::ScanDelayTable::ticks(QString::fromLatin1(other))) << other;
    QObject context;
    bool done = false;
    scan::WaitTicks(&context, 5, [&] { done = true; });
    clock.advance(999);
    EXPECT_FALSE(done);
    clock.advance(1);
    EXPECT_TRUE(done);
}

// ---- The run ---------------------------------------------------------------------------------------------

TEST_F(Scanner, SpecialRowSendsFrequencyModeShiftAndTones)
{
    Root &r = ready();
    setRows("ListSpecMemAll(0)",
            {{"1", "145.500.000", "0", "FM", "club", "-0.6", "0", "67.0", "0", "0", "0", "0", "0"}});
    scanner().setBox(scan::CheckSpec, true);
    clearLine();
    scanner().start();
    EXPECT_TRUE(scanner().running());
    EXPECT_TRUE(scanner().lampOn());
    EXPECT_TRUE(scanner::scanRunning());
    clock.advance(200);
    EXPECT_EQ(frames().mid(0, 7),
              (QList<QByteArray>{bytes({0x14, 0x55, 0, 0, 0x01}), modeFrame(0x08), bytes({0x09, 0, 0, 0, 0x09}),
                                 bytes({0x09, 0, 0, 0, 0x09}), bytes({0, 0, 6, 0, 0x09}),
                                 bytes({0x2A, 0x23, 0, 0, 0x0A}), bytes({0x3F, 0, 0, 0, 0x0B})}));
    EXPECT_EQ(r.memory->CHnr->text(), "MEM-S1 Channel 1: 145.500.000 FM");
    EXPECT_EQ(r.toneLamps->value(0, tones::ToneLamp::Decoder), "67.0");
    EXPECT_TRUE(r.toneLamps->lit(0, tones::ToneLamp::Decoder));
    EXPECT_FALSE(r.toneLamps->lit(0, tones::ToneLamp::Dcs));
}

TEST_F(Scanner, SkippedRowsAreNotTunedAgainAndEntriesCompareWhole)
{
    ready();
    setRows("List20m", {{"1", "14.200.000", "USB", "a", "0"}});
    scanner().setBox(scan::Check20m, true);
    scanner().setBox(scan::CheckSkip, true);
    const QByteArray tuneFrame = bytes({0x01, 0x42, 0, 0, 0x01});
    struct Case {
        const char *skip;
        int tunes;  // the recall's own and, unless skipped, the scanner's
    };
    for (const Case c : {Case{"14.200.000-", 1}, Case{"114.200.000-", 2}, Case{"14.200.000", 2}}) {
        SCOPED_TRACE(c.skip);
        store("SkipMem", "List20m", c.skip);
        clearLine();
        scanner().start();
        clock.advance(10);  // one row; the next pass begins a short pause later
        scanner().stop();
        EXPECT_EQ(count(tuneFrame), c.tunes);
    }
}

TEST_F(Scanner, AListWithoutASkipKeyInheritsNothing)
{
    ready();
    setRows("List40m", {{"1", "7.030.000", "CW", "a", "0"}});
    setRows("List20m", {{"1", "14.200.000", "USB", "b", "0"}});
    store("SkipMem", "List40m", "14.200.000-");
    SettingsStore::remove("Vantorel", "SkipMem", "List20m");
    scanner().setBox(scan::Check40m, true);
    scanner().setBox(scan::Check20m, true);
    scanner().setBox(scan::CheckSkip, true);
    clearLine();
    scanner().start();
    clock.advance(50);  // the 40 m row, then the 20 m row's recall and tuning
    scanner().stop();
    EXPECT_EQ(count(bytes({0x01, 0x42, 0, 0, 0x01})), 2);
}

TEST_F(Scanner, EmptyToneFieldsCountAsNone)
{
    Root &r = ready();
    setRows("ListSpecMemAll(1)", {{"4", "145.500.000", "0", "FM", "x", "", "", "", "", "", "", "0", "0"}});
    scanner().setBox(scan::CheckSpec2, true);
    r.toneLamps->setLit(0, tones::ToneLamp::Encoder, true);
    clearLine();
    scanner().start();
    clock.advance(200);
    scanner().stop();
    const QByteArray toneOff = bytes({0x8A, 0x23, 0, 0, 0x0A});
    EXPECT_EQ(count(toneOff), 3);
    EXPECT_EQ(count(bytes({0x89, 0, 0, 0, 0x09})), 1);  // no offset code: simplex
    EXPECT_FALSE(r.toneLamps->lit(0, tones::ToneLamp::Encoder));
    EXPECT_EQ(r.memory->CHnr->text(), "MEM-S2 Channel 4: 145.500.000 FM");
}

TEST_F(Scanner, BusyHoldWaitsForTheRadioWithoutTimersAndStopWhenBusyEndsTheRun)
{
    Root &r = ready();
    setRows("List20m", {{"1", "14.200.000", "USB", "a", "0"}, {"2", "14.250.000", "USB", "b", "0"}});
    scanner().setBox(scan::Check20m, true);
    r.radio->setBusy(true);
    scanner().start();
    clock.advance(100);
    EXPECT_TRUE(scanner().holding());
    clearLine();
    clock.advance(60'000);
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_TRUE(scanner().holding());
    r.radio->setBusy(false);
    clock.advance(100);
    EXPECT_FALSE(scanner().holding());
    EXPECT_GE(count(bytes({0x01, 0x42, 0x50, 0, 0x01})), 1);  // on to the next row

    scanner().stop();
    scanner().setBox(scan::CheckBusy, true);
    r.radio->setBusy(true);
    scanner().start();
    clock.advance(100);
    scanner().resume();
    clock.advance(1);
    EXPECT_FALSE(scanner().running());
    EXPECT_FALSE(scanner().lampOn());
    EXPECT_EQ(scanner().statusText(), "OFF");
}

TEST_F(Scanner, TransmittingHoldsOrStopsAndInABusyHoldResets)
{
    Root &r = ready();
    setRows("List20m", {{"1", "14.200.000", "USB", "a", "0"}});
    scanner().setBox(scan::Check20m, true);
    r.radio->setTransmitting(true);
    scanner().start();
    clock.advance(100);
    EXPECT_TRUE(scanner().holding());
    r.radio->setTransmitting(false);
    clock.advance(1);
    EXPECT_FALSE(scanner().holding());
    scanner().stop();

    scanner().setBox(scan::CheckPTT, true);
    r.radio->setBusy(true);
    r.discmeter->show();
    scanner().start();
    clock.advance(100);
    EXPECT_TRUE(scanner().holding());
    r.radio->setTransmitting(true);
    clock.advance(1);
    EXPECT_FALSE(scanner().running());
    EXPECT_TRUE(r.discmeter->isHidden());
}

TEST_F(Scanner, EveryEndStopsAtOnceAlsoInsideADelay)
{
    Root &r = ready();
    setRows("List20m", {{"1", "14.200.000", "USB", "a", "0"}, {"2", "14.250.000", "USB", "b", "0"}});
    scanner().setBox(scan::Check20m, true);
    scanner().setBox(scan::CheckNormDelay, true);
    scanner().setDelayText(scan::Combo1, "5 minutes");
    const std::function<void()> ends[] = {
        [] { scanner().stop(); },
        [&r] { r.OpenSer_Click(); },  // CAT OFF
        [] {
            scan::showMemoryScanner();
            scan::scannerWindow()->close();  // the title bar's close box
        },
        [] {
            scan::showMemoryScanner();
            scan::scannerWindow()->Command5_Click();
        },
    };
    int n = 0;
    for (const auto &end : ends) {
        SCOPED_TRACE(n++);
        if (!r.radio->catOn()) {
            ASSERT_TRUE(r.catPort->portOpen() || r.openCatPort());
            r.OpenSer_Click();
        }
        scanner().start();
        clock.advance(100);  // the first row, then the normal delay
        scanner().start();   // a second press does nothing
        ASSERT_TRUE(scanner().running());
        end();
        EXPECT_FALSE(scanner().running());
        EXPECT_FALSE(scanner().lampOn());
        EXPECT_EQ(scanner().statusText(), "OFF");
        clearLine();
        clock.advance(10 * 60'000);
        EXPECT_TRUE(frames().isEmpty());
    }
}

TEST_F(Scanner, NoListTickedEndsWithTheMessage)
{
    ready();
    scanner().start();
    clock.advance(1);
    EXPECT_FALSE(scanner().running());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "No memory-banks selected... cannot scan !");
}

// ---- Options and the window ----------------------------------------------------------------------------

TEST_F(Scanner, GroupButtonsStoreTheirKeysAndTheLoadWritesNothing)
{
    ready();
    for (int b = 0; b < scan::kBoxCount; ++b)
        scanner().setBox(scan::Box(b), true);
    scanner().uncheck();
    for (const char *key : {"CheckSpec",   "Check160m",      "Check80m",    "Check40m",   "Check30m", "Check20m",
                            "Check17m",    "Check15m",       "Check12m",    "Check10m",   "Check6m",  "Check2m",
                            "Check070m",   "CheckBroadcast", "Checkpriv",   "Checkpriv2", "CheckSAT", "CheckCROSS",
                            "CheckBeacon", "CheckHFrep",     "CheckUHFrep", "CheckVHFrep"})
        EXPECT_EQ(stored("Scansettings", key), "off") << key;
    for (scan::Box kept : {scan::CheckSpec2, scan::CheckSkip, scan::CheckVisual, scan::Check1})
        EXPECT_TRUE(scanner().box(kept));
    scanner().checkVhf();
    EXPECT_EQ(stored("Scansettings", "CheckVHFrep"), "on");
    EXPECT_EQ(stored("Scansettings", "Check2m"), "on");
    EXPECT_FALSE(scanner().box(scan::Check070m));

    // Each key has its own default; a missing key never inherits the one read before it.
    SettingsStore::remove("Vantorel", "Scansettings");
    store("Scansettings", "check6m", "on");
    store("Scansettings", "combo2", "5 seconds");
    QStringList written;
    SettingsStore::setWriteObserver([&](const QString &path) { written << path; });
    scanner().loadOptions();
    SettingsStore::setWriteObserver({});
    EXPECT_TRUE(written.isEmpty());
    EXPECT_TRUE(scanner().box(scan::Check6m));
    EXPECT_FALSE(scanner().box(scan::Check10m));
    EXPECT_EQ(scanner().delayText(scan::Combo2), "5 seconds");
    EXPECT_EQ(scanner().delayText(scan::Combo1), "Normal delay");
    EXPECT_EQ(scanner().delayText(scan::Combo3), "Auto resume");
}

TEST_F(Scanner, TheWindowShowsTheOptionsAndReportsTheViewToAConnectedServer)
{
    ready();
    installFakeRemote();
    EXPECT_FALSE(scanner::scanRunning());
    EXPECT_EQ(scan::scannerWindow(), nullptr);  // asking made no window

    store("Scansettings", "CheckBeacon", "on");
    fakeRemote.up = true;
    scan::showMemoryScanner();
    clock.advance(100);
    EXPECT_EQ(fakeRemote.sent, (QStringList{"VFOPICOFF:\r\n", "SCANPICON:\r\n", "MEMPICON:\r\n"}));
    scan::ScannerWindow *w = scan::scannerWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->boxes[scan::CheckBeacon]->isChecked());
    w->boxes[scan::Check40m]->click();
    EXPECT_EQ(stored("Scansettings", "check40m"), "on");
    EXPECT_TRUE(scanner().box(scan::Check40m));

    scan::unloadMemoryScanner();
    fakeRemote.up = false;
    fakeRemote.sent.clear();
    scan::showMemoryScanner();
    clock.advance(100);
    EXPECT_TRUE(fakeRemote.sent.isEmpty());
}

}  // namespace
}  // namespace pelorin::test
