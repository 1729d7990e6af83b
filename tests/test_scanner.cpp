// The memory scanner against the FT-847 simulator: the frames a scanned memory sends, the run through
// the ticked lists with its holds and ends, the options and the scanner window. Every wait of the
// scanner is a step on the virtual clock, so a test moves the clock to run the scan.
#include "tests/Fixture.h"
#include "tests/MicKey.h"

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
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListView>

namespace pelorin::test {
namespace {

using scan::MemoryScanner;

// Runs the memory scanner against a simulated FT-847 and checks the frames sent, the lamps, the
// window and the stored options. A test builds a main window with CAT on, puts rows into a list's
// table, ticks boxes on the shared scanner, starts it and moves the virtual clock, which is what
// lets the run proceed. The simulator's log then shows what went out, with the two status reads
// filtered away where only the commands matter. Settings and boxes must be in place before the
// start, and the log is cleared just before the action under test. The scanner is a single
// instance that outlives a test, so the teardown stops it and unloads its window.
QByteArray modeFrame(int modeByte) { return bytes({modeByte, 0, 0, 0, 0x07}); }

// Fixture for the tests below. The main window, the simulator link and the virtual clock come from
// the base; this class adds the table filling and the filtered view of the simulator's log.
class Scanner : public RootFixture {
protected:
    // The run is stopped first, so that no step of it is still waiting on the clock when its
    // window is unloaded and the base takes down the main window the steps work on.
    void TearDown() override
    {
        scanner().stop();
        scan::unloadMemoryScanner();
        RootFixture::TearDown();
    }
    // The instance is shared by the whole process, so boxes, delay texts and a rotor program set
    // in one place stay in force until they are changed or loaded again.
    static MemoryScanner &scanner() { return MemoryScanner::instance(); }

    // A main window with CAT on, the memory lists loaded and the scanner's options as stored (none).
    Root &ready()
    {
        // The main window has to exist before the options are loaded and before setRows is called,
        // because setRows loads the lists into the memory part of that window.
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
        // The special banks live in a database of their own, so the list's entry decides which
        // file is opened as well as which table is filled.
        ASSERT_TRUE(db.open(spec->special ? memory::specialDatabasePath() : memory::mainDatabasePath()));
        ASSERT_TRUE(db.exec(QStringLiteral("DELETE FROM ") + QLatin1String(spec->table)));
        // The plain column list serves the band and broadcast lists. Special, repeater and
        // satellite rows have further columns between the frequency and the skip flag, so a row
        // written for one kind does not fit another.
        QString columns = QStringLiteral("nr, frequenzy, mode, text, skip");
        if (spec->form == memory::RowForm::Special)
            columns = QStringLiteral("nr, frequenzy, transfrequenzy, mode, text, offset, dcs, dec, enc, az, el, "
                                     "serial, skip");
        else if (spec->form == memory::RowForm::Repeater)
            columns = QStringLiteral("nr, frequenzy, mode, offset, text, skip");
        else if (spec->form == memory::RowForm::Satellite)
            columns = QStringLiteral("nr, frequenzy, mode, frequenzy2, mode2, text, skip");
        for (const QStringList &row : rows) {
            QVariantList values;
            for (const QString &v : row)
                values << v;
            // One placeholder per value: a row of five gives "?, " five times, and cutting the
            // last two characters leaves "?, ?, ?, ?, ?". Table and column names cannot be bound
            // as values in SQL, so they are put into the text instead.
            const QString marks = QStringLiteral("?, ").repeated(row.size()).chopped(2);
            ASSERT_TRUE(db.exec(
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(QLatin1String(spec->table), columns, marks),
                values));
        }
        // The database is closed before the lists are read again, and the reload is what makes the
        // new rows visible to the scanner.
        db.close();
        memory::LoadDataBase(*root->memory);
    }
    // The frames sent, without the status reads (transmit, then squelch) that end each scanned row.
    QList<QByteArray> frames()
    {
        QList<QByteArray> sent = link.sim().frames();
        // Only five-byte frames ending in 0xE7 or 0xF7 are taken out. An expected list can then
        // name the commands alone and does not depend on how many status reads fell between them.
        // Tests that must see the reads too ask the simulator's log directly.
        sent.removeIf(
            [](const QByteArray &f) { return f.size() == 5 && (quint8(f[4]) == 0xE7 || quint8(f[4]) == 0xF7); });
        return sent;
    }
    // Empties both the simulator's frame log and the link's own records, since some tests judge
    // the first and the rotor test judges the writes. Positions remembered from before this call
    // no longer fit the log.
    void clearLine()
    {
        link.sim().clearLog();
        link.clearRecords();
    }
    // Counts whole frames that are equal in all their bytes, after the status reads were removed,
    // so a tuning to another frequency is not counted.
    int count(const QByteArray &frame) { return int(frames().count(frame)); }
};

// ---- Frames ----------------------------------------------------------------------------------------------

TEST_F(Scanner, EachSenderSendsItsFramesOrNothing)
{
    // One text given to one sender and the exact frames it must cause. An empty list means that
    // the text is refused without a single command reaching the radio.
    struct Case {
        const char *what;
        std::function<void(Root &, const QString &)> send;
        const char *text;
        QList<QByteArray> frames;
    };
    const auto offset = [](Root &r, const QString &t) { scan::sendOffsetCode(*r.radio, *r.transmit, t); };
    const auto tone = [](Root &, const QString &t) { tones::decString_send(t); };
    const auto dcs = [](Root &, const QString &t) { tones::dcsString_send(t); };
    const auto tune = [](Root &r, const QString &t) { scan::tune(*r.radio, t); };
    // A tuning frame carries the frequency in steps of 10 Hz as eight packed digits: 145.500.000
    // is 14550000 steps, so 14 55 00 00, and 153.000 is 15300 steps, so 00 01 53 00. A DCS code is
    // packed the same way, 754 as 07 54. The offset goes out as a shift frame, 0x49 for plus or
    // 0x09 for minus, and then a frame with its digits. Texts must fit whole: a blank in front, a
    // digit too many or a missing leading zero sends nothing.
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
    // With the port closed the two offset frames cannot leave. The sender must say so by its
    // result and leave the plus lamp and the offset text alone, or the window would show a shift
    // that the radio does not have.
    r.catPort->setPortOpen(false);
    EXPECT_FALSE(scan::sendOffsetCode(*r.radio, *r.transmit, "+7.6"));
    EXPECT_FALSE(r.transmit->vfo1Plus());
    EXPECT_TRUE(r.transmit->vfo1Offset() != "7.6mhz");
}

TEST_F(Scanner, ThreeLetterModesAndTheSidebandByFrequency)
{
    using scan::ScanMode;
    // The text is compared as three characters, blank included: "FM " is found and "FM" is not.
    // Case counts as well, since "pr " and "cw-" are known in small letters while "fm" and "Fm "
    // give no mode.
    EXPECT_EQ(scan::modeOfText("FM ", 145'000'000), ScanMode::Fm);
    EXPECT_EQ(scan::modeOfText("pr ", 145'000'000), ScanMode::Fm);
    EXPECT_EQ(scan::modeOfText("cw-", 7'000'000), ScanMode::CwReverseNarrow);
    EXPECT_EQ(scan::modeOfText("RTT", 7'000'000), ScanMode::Usb);
    for (const char *none : {"fm", " fm", "Fm ", "FM", ""})
        EXPECT_EQ(scan::modeOfText(QString::fromLatin1(none), 145'000'000), ScanMode::None) << none;
    // Exactly 10 MHz already belongs to the upper sideband. The two sends below lie on either side
    // of that limit: at 7.040 MHz the same text gives mode byte 0x00, at 14.070 MHz it gives 0x01.
    EXPECT_EQ(scan::modeOfText("PAC", 10'000'000), ScanMode::Usb);

    Root &r = ready();
    // The sideband is taken from the frequency shown on the main display, so the display has to be
    // set before the mode is sent. The log is cleared after it, so that only the mode frame is
    // compared.
    showFrequency(r, 0, "7.040.000");
    clearLine();
    EXPECT_TRUE(scan::modeswitch(*r.modes, *r.radio, *r.displays, "PAC"));
    EXPECT_EQ(frames(), QList<QByteArray>{modeFrame(0x00)});
    showFrequency(r, 0, "14.070.000");
    clearLine();
    scan::modeswitch(*r.modes, *r.radio, *r.displays, "PAC");
    EXPECT_EQ(frames(), QList<QByteArray>{modeFrame(0x01)});
}

TEST_F(Scanner, DelayTextsAndTheTickWait)
{
    // A tick is a fifth of a second: 5 ticks make one second, 300 make a minute and 1500 make five
    // minutes. A text that differs in case or by a trailing blank has no entry, and the result is
    // then empty rather than zero.
    EXPECT_EQ(scan::ScanDelayTable::ticks("1 second"), 5);
    EXPECT_EQ(scan::ScanDelayTable::ticks("1 minute"), 300);
    EXPECT_EQ(scan::ScanDelayTable::ticks("5 minutes"), 1500);
    for (const char *other : {"1 Second", "1 second ", "", "Normal delay"})
        EXPECT_FALSE(scan::ScanDelayTable::ticks(QString::fromLatin1(other))) << other;
    QObject context;
    bool done = false;
    scan::WaitTicks(&context, 5, [&] { done = true; });
    // Five ticks are 1000 ms. One step short of that nothing may have happened, and the last
    // millisecond must bring the call, which pins the wait down from both sides.
    clock.advance(999);
    EXPECT_FALSE(done);
    clock.advance(1);
    EXPECT_TRUE(done);
}

// ---- The run ---------------------------------------------------------------------------------------------

TEST_F(Scanner, SpecialRowSendsFrequencyModeShiftAndTones)
{
    // The row gives an offset of -0.6 and a decoder tone of 67.0, with no DCS code and no encoder
    // tone. This yields tuning, mode, the minus shift twice, the offset digits 0 0 6, the tone
    // mode and the tone number.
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
    // Only the first seven frames are compared, because the run is still going after 200 ms and
    // what follows them is not this test's concern.
    EXPECT_EQ(frames().mid(0, 7),
              (QList<QByteArray>{bytes({0x14, 0x55, 0, 0, 0x01}), modeFrame(0x08), bytes({0x09, 0, 0, 0, 0x09}),
                                 bytes({0x09, 0, 0, 0, 0x09}), bytes({0, 0, 6, 0, 0x09}),
                                 bytes({0x2A, 0x23, 0, 0, 0x0A}), bytes({0x3F, 0, 0, 0, 0x0B})}));
    EXPECT_EQ(r.memory->CHnr->text(), "MEM-S1 Channel 1: 145.500.000 FM");
    EXPECT_EQ(r.toneLamps->value(0, tones::ToneLamp::Decoder), "67.0");
    EXPECT_TRUE(r.toneLamps->lit(0, tones::ToneLamp::Decoder));
    EXPECT_FALSE(r.toneLamps->lit(0, tones::ToneLamp::Dcs));
}

TEST_F(Scanner, EnteringAListSwitchesTheViewAndResetsTheShiftWhereTheListDoes)
{
    using Frame = QGroupBox *Root::*;
    // The frames that the scanner may show or hide, held as pointers to members so that one table
    // of cases can be applied to the window by (r.*f).
    const Frame frames[] = {&Root::MEMFrame, &Root::SpecialMEMFrame, &Root::REPmemFrame, &Root::BCmemFrame,
                            &Root::LOGFrame, &Root::SKEDFrame,       &Root::Frame1};
    struct Case {
        scan::Box box;
        Frame own;
        int bank;  // the special bank shown in its frame, 0 for none
        bool shiftReset;
    };
    // The lists do not agree on the shift: 80 m resets it and 160 m does not, and neither the
    // repeater lists nor the special banks do. The table fixes this list by list, so a change to
    // one list shows up as one failing case.
    const Case cases[] = {
        {scan::Check160m, &Root::MEMFrame, 0, false},         {scan::Check80m, &Root::MEMFrame, 0, true},
        {scan::Check070m, &Root::MEMFrame, 0, true},          {scan::CheckBroadcast, &Root::BCmemFrame, 0, true},
        {scan::CheckPriv2, &Root::BCmemFrame, 0, true},       {scan::CheckSAT, &Root::SpecialMEMFrame, 0, true},
        {scan::CheckBeacon, &Root::SpecialMEMFrame, 0, true}, {scan::CheckHFrep, &Root::REPmemFrame, 0, false},
        {scan::CheckVHFrep, &Root::REPmemFrame, 0, false},    {scan::CheckSpec, &Root::Frame1, 1, false},
        {scan::CheckSpec3, &Root::Frame1, 3, false},
    };
    Root &r = ready();
    const QByteArray shiftOff = bytes({0x89, 0, 0, 0, 0x09});
    for (const bool visual : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(scan::boxInfo()[c.box].name) + (visual ? " visual" : " log view"));
            // Frames and banks are shown again before each case. What is hidden afterwards was
            // then hidden by this run and not left so by the case before.
            for (Frame f : frames)
                (r.*f)->show();
            for (QListView *bank : r.memory->ListSpecMemAll)
                bank->show();
            for (int b = 0; b < scan::kListCount; ++b)
                scanner().setBox(scan::Box(b), b == c.box);
            scanner().setBox(scan::CheckVisual, visual);
            // The shift is put on anew for each case, since a list that resets it would otherwise
            // leave nothing to reset for the next one.
            r.transmit->setVfo1ShiftOn(true);
            clearLine();
            scanner().start();
            clock.advance(1);  // the one (empty) list of the pass
            scanner().stop();
            // The frame with 0x89 turns the shift off. It must go out exactly once for a list that
            // resets the shift and be absent for the others.
            EXPECT_EQ(count(shiftOff), c.shiftReset ? 1 : 0);
            for (Frame f : frames) {
                // In the visual view just the list's own frame stays. isHidden tells whether a
                // widget itself was hidden, so the answer holds even if the main window is not on
                // the screen.
                bool hidden = f != c.own;
                if (!visual) {
                    // The log view: the list's frame and the special banks go, the others stay; the
                    // special banks hide the memory frame too.
                    hidden = f == c.own || f == &Root::Frame1 || (c.bank && f == &Root::MEMFrame);
                    if (f == &Root::LOGFrame)
                        hidden = false;
                }
                EXPECT_EQ((r.*f)->isHidden(), hidden) << (r.*f)->objectName().toStdString();
            }
            // The four special banks share one frame, so showing the frame is not enough: the bank
            // that is scanned must be the one left visible in it. Banks count from 1 and the array
            // from 0.
            if (visual && c.bank) {
                for (int n = 1; n <= 4; ++n)
                    EXPECT_EQ(r.memory->ListSpecMemAll[size_t(n - 1)]->isHidden(), n != c.bank) << n;
            }
        }
    }
}

TEST_F(Scanner, TheHfRepeaterListSelectsTheModeBeforeItTunesOnTheTextPath)
{
    struct Case {
        const char *list;
        scan::Box box;
        QStringList row;
        bool binary;
        QList<QByteArray> frames;  // the recall's (shift on, mode, shift and offset, tuning), then the scanner's
    };
    // The frames are built by hand from the rows. 29.620.000 gives 02 96 20 00 and 430.000.000
    // gives 43 00 00 00, while the offsets -0.1 and +1.6 become the digits 0 0 1 and 0 1 6.
    const QByteArray fm = modeFrame(0x08);
    const QByteArray minus = bytes({0x09, 0, 0, 0, 0x09});
    const QByteArray plus = bytes({0x49, 0, 0, 0, 0x09});
    const QByteArray hf = bytes({0x02, 0x96, 0x20, 0, 0x01});
    const QByteArray uhf = bytes({0x43, 0x00, 0, 0, 0x01});
    // The recall differs between the two as well: for the HF list the tuning comes last, after
    // shift and offset, while for the UHF and VHF lists it comes right after the mode.
    const QByteArray hfRecall[] = {minus, fm, minus, bytes({0, 0, 1, 0, 0x09}), hf};
    const QByteArray uhfRecall[] = {minus, fm, uhf, plus, bytes({0, 1, 6, 0, 0x09})};
    const QStringList hfRow{"1", "29.620.000", "FM", "-0.1", "HF rep", "0"};
    const QStringList uhfRow{"1", "430.000.000", "FM", "+1.6", "x", "0"};
    // The order depends on the list and the path, not on the frequency. The VHF case therefore
    // uses the UHF row: it must tune first and select the mode second, as the UHF list does.
    const Case cases[] = {
        {"ListREPhf", scan::CheckHFrep, hfRow, false,
         QList<QByteArray>(std::begin(hfRecall), std::end(hfRecall)) << fm << hf},
        // The byte path sends the tuning bytes at once, as every other list does.
        {"ListREPhf", scan::CheckHFrep, hfRow, true,
         QList<QByteArray>(std::begin(hfRecall), std::end(hfRecall)) << hf << fm},
        {"ListREPuhf", scan::CheckUHFrep, uhfRow, false,
         QList<QByteArray>(std::begin(uhfRecall), std::end(uhfRecall)) << uhf << fm},
        {"ListREPvhf", scan::CheckVHFrep, uhfRow, false,
         QList<QByteArray>(std::begin(uhfRecall), std::end(uhfRecall)) << uhf << fm},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.list) + (c.binary ? " bytes" : " text"));
        Root &r = ready();
        r.radio->BinaryCat = c.binary;
        setRows(c.list, {c.row});
        scanner().setBox(c.box, true);
        // With a normal delay of five minutes, the two seconds below see the first row and nothing
        // of the next pass, so the whole log can be compared.
        scanner().setBox(scan::CheckNormDelay, true);  // one row, then a long dwell
        scanner().setDelayText(scan::Combo1, "5 minutes");
        clearLine();
        scanner().start();
        clock.advance(2'000);
        scanner().stop();
        EXPECT_EQ(frames(), c.frames);
        // The box is unticked again so that the following case runs through its own list alone.
        scanner().setBox(c.box, false);
    }
}

TEST_F(Scanner, EachKindOfListTunesItsFirstFrequencyAndNeverAPlaceholder)
{
    struct Case {
        const char *list;
        scan::Box box;
        QStringList row;
        QByteArray tuning;
        int tunes;  // main VFO tuning frames: the recall's and the scanner's
    };
    // A normal row is tuned twice, once by its recall and once by the scanner. A placeholder or a
    // text with a group of four digits gives no tuning frame at all, neither from the recall nor
    // from the scanner.
    const Case cases[] = {
        {"ListBC", scan::CheckBroadcast, {"1", "153.000", "AM", "long wave", "0"}, bytes({0, 0x01, 0x53, 0, 0x01}), 2},
        {"ListPRIV", scan::Checkpriv, {"1", "7.050.000", "LSB", "p", "0"}, bytes({0, 0x70, 0x50, 0, 0x01}), 2},
        {"ListBEACON", scan::CheckBeacon, {"1", "50.080.000", "CW", "b", "0"}, bytes({0x05, 0x00, 0x80, 0, 0x01}), 2},
        {"ListSAT",
         scan::CheckSAT,
         {"1", "145.800.000", "FM", "435.300.000", "FM", "s", "0"},
         bytes({0x14, 0x58, 0, 0, 0x01}),
         1},  // the recall tunes the satellite VFOs, the scanner the main VFO
        {"ListBC", scan::CheckBroadcast, {"1", "XXX.XXX.XXX", "AM", "free", "0"}, {}, 0},
        {"List20m", scan::Check20m, {"1", "14.200.0000", "USB", "bad", "0"}, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.list) + " " + c.row[1].toStdString());
        ready();
        setRows(c.list, {c.row});
        for (int b = 0; b < scan::kListCount; ++b)
            scanner().setBox(scan::Box(b), b == c.box);
        scanner().setBox(scan::CheckNormDelay, true);
        scanner().setDelayText(scan::Combo1, "5 minutes");
        clearLine();
        scanner().start();
        clock.advance(2'000);
        scanner().stop();
        int tunes = 0;
        for (const QByteArray &f : frames())
            if (f.at(4) == 0x01)
                ++tunes;
        // First the number of main VFO tunings to whatever frequency, then the number to the
        // expected one. With both equal, no tuning went elsewhere.
        EXPECT_EQ(tunes, c.tunes);
        if (c.tunes) {
            EXPECT_EQ(count(c.tuning), c.tunes);
        }
        // A row passed over for its frequency is said in the window, not skipped in silence.
        EXPECT_EQ(scanner().notice(),
                  c.tunes ? QString()
                          : QStringLiteral("Passed over: %1 row 1 holds the frequency \"%2\", which cannot be tuned; "
                                           "mend it in its editor")
                                .arg(QLatin1String(c.list).mid(4), c.row[1]));
    }
}

TEST_F(Scanner, TheScannerTunesOnlyOnceTheRecallHasEnded)
{
    // A reversal makes the recall wait between its steps.
    Root &r = ready();
    setRows("List20m", {{"1", "14.200.000", "USB", "a", "0"}});
    scanner().setBox(scan::Check20m, true);
    scanner().setBox(scan::CheckNormDelay, true);
    scanner().setDelayText(scan::Combo1, "5 minutes");
    // A plus shift with the reversal on is the state that makes the recall wait between its steps.
    // If the scanner did not wait for the end of the recall, its own tuning would fall between the
    // recall's frames and the list below would come out in another order.
    r.transmit->setVfo1ShiftOn(true);
    r.transmit->setVfo1Plus(true);
    r.transmit->setReverseOn(true);
    clearLine();
    scanner().start();
    clock.advance(2'000);
    scanner().stop();
    const QByteArray usb = modeFrame(0x01);
    const QByteArray tuning = bytes({0x01, 0x42, 0, 0, 0x01});
    const QByteArray shiftOff = bytes({0x89, 0, 0, 0, 0x09});
    // The scanner's shift reset, the recall's shift off and (after its wait) mode and tuning, then the
    // scanner's tuning and mode.
    EXPECT_EQ(frames(), (QList<QByteArray>{shiftOff, shiftOff, usb, tuning, tuning, usb}));
}

TEST_F(Scanner, ARecallThatWaitsSendsNothingToARadioKeyedAtItsMicrophoneDuringTheWait)
{
    // A reversal makes the recall wait between its steps; the microphone's PTT is pressed in that
    // wait. The recall's frames go out with the status read that comes after it, or not at all.
    Root &r = ready();
    setRows("List20m", {{"1", "14.200.000", "USB", "a", "0"}});
    scanner().setBox(scan::Check20m, true);
    // Stop on PTT is off, so the key must make the run hold. With it on the run would end, and the
    // second half of the test could not show the row going out later.
    scanner().setBox(scan::CheckPTT, false);
    r.transmit->setVfo1ShiftOn(true);
    r.transmit->setVfo1Plus(true);
    r.transmit->setReverseOn(true);
    link.sim().setPtt(false);
    clearLine();
    scanner().start();
    // The clock moves by single milliseconds so that the key is pressed inside the recall's wait
    // and not after it. The bound of 2000 steps keeps a recall that does not start from looping
    // for ever; the assertion then reports it.
    for (int ms = 0; ms < 2'000 && !r.memory->recallRunning(); ++ms)
        clock.advance(1);
    ASSERT_TRUE(r.memory->recallRunning());
    link.sim().setPtt(true);
    // A position in the filtered list. Status reads may go on while the radio is keyed; a command
    // after this point is what the test forbids.
    const qsizetype keyedAt = frames().size();
    clock.advance(3'000);
    EXPECT_EQ(frames().mid(keyedAt), QList<QByteArray>{});
    EXPECT_TRUE(scanner().holding());
    // The transmission over, the row is recalled and tuned.
    link.sim().setPtt(false);
    // The release alone changes nothing for the scanner. A poll has to read it before the held row
    // is recalled and tuned.
    r.radio->poll();
    clock.advance(2'000);
    EXPECT_GT(count(bytes({0x01, 0x42, 0, 0, 0x01})), 0);
    EXPECT_TRUE(scanner().running());
}

TEST_F(Scanner, SpecialRowTurnsTheRotorsOnlyToPlainPositionsInRange)
{
    // One call of the rotor program. An axis without a value is one that the row gave no usable
    // position for, which must be told apart from position 0.
    struct Turn {
        std::optional<int> az, el;
        bool operator==(const Turn &o) const { return az == o.az && el == o.el; }
    };
    std::vector<Turn> turns;
    bool programTakes = true;
    // Both functions refer to locals of this test: the first says whether the program takes
    // positions, the second records what it is given.
    scanner().setRotorProgram({[&] { return programTakes; },
                               [&](std::optional<int> az, std::optional<int> el) {
                                   turns.push_back({az, el});
                               }});
    struct Case {
        const char *list;
        scan::Box box;
        const char *serial, *az, *el;
        bool portOpen, check1, takes;
        QList<QByteArray> easyComm;
        std::vector<Turn> ars;
    };
    // Azimuth is accepted up to 450 and elevation up to 180, and the axes are judged apart: "090"
    // with "181" still turns the azimuth. Fractions, trailing letters, negative and empty texts
    // turn nothing. The serial output needs the row's serial flag and an open port. The rotor
    // program needs Check1 and its own consent, and gets nothing from the second and fourth bank
    // here.
    const Case cases[] = {
        {"ListSpecMemAll(0)", scan::CheckSpec, "1", "045", "010", true, true, true, {"AZ045", "EL010"}, {{45, 10}}},
        {"ListSpecMemAll(0)", scan::CheckSpec, "1", "450", "180", true, false, true, {"AZ450", "EL180"}, {}},
        {"ListSpecMemAll(0)", scan::CheckSpec, "1", "090", "181", true, true, true, {"AZ090"}, {{90, {}}}},
        {"ListSpecMemAll(0)", scan::CheckSpec, "1", "451", "-5", true, true, true, {}, {}},
        {"ListSpecMemAll(0)", scan::CheckSpec, "1", "12.5", "4x", true, true, true, {}, {}},
        {"ListSpecMemAll(0)", scan::CheckSpec, "1", "", "", true, true, true, {}, {}},
        // The rotor program takes positions whatever the row's serial flag says.
        {"ListSpecMemAll(0)", scan::CheckSpec, "0", "045", "010", true, true, true, {}, {{45, 10}}},
        {"ListSpecMemAll(0)", scan::CheckSpec, "1", "045", "010", false, true, false, {}, {}},
        {"ListSpecMemAll(1)", scan::CheckSpec2, "1", "045", "010", true, true, true, {"AZ045", "EL010"}, {}},
        {"ListSpecMemAll(3)", scan::CheckSpec4, "1", "180", "090", false, true, true, {}, {}},
    };
    Root &r = ready();
    r.rotorPort->setCommPort(2);
    scanner().setBox(scan::CheckNormDelay, true);
    scanner().setDelayText(scan::Combo1, "5 minutes");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.list) + " serial " + c.serial + " az " + c.az + " el " + c.el);
        // Port state and consent are set before the start because they belong to the case, and the
        // state is read back so that a port that failed to open is not taken for a refused
        // position.
        r.rotorPort->setPortOpen(c.portOpen);
        ASSERT_EQ(r.rotorPort->portOpen(), c.portOpen);
        programTakes = c.takes;
        setRows(c.list, {{"1", "145.500.000", "0", "FM", "r", "0", "0", "0", "0", c.az, c.el, c.serial, "0"}});
        for (int b = 0; b < scan::kListCount; ++b)
            scanner().setBox(scan::Box(b), b == c.box);
        scanner().setBox(scan::Check1, c.check1);
        clearLine();
        turns.clear();
        scanner().start();
        clock.advance(2'000);
        scanner().stop();
        // Only the texts beginning with AZ or EL are rotor commands, so other writes are left out
        // of the comparison. Positions are written with three digits, as in AZ045.
        QList<QByteArray> rotorWrites;
        for (const QByteArray &w : writes())
            if (w.startsWith("AZ") || w.startsWith("EL"))
                rotorWrites.push_back(w);
        EXPECT_EQ(rotorWrites, c.easyComm);
        EXPECT_TRUE(turns == c.ars);
    }
    // The scanner outlives this test, while the functions given to it refer to locals that end
    // here. They have to be taken out before the test returns.
    scanner().setRotorProgram({});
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
    // An entry of the skip list ends with a dash and must equal the row's frequency text.
    // "114.200.000-" merely contains it and "14.200.000" lacks the dash, so neither skips. A
    // skipped row still shows one tuning, the recall's; what is left out is the scanner's own.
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
    // The 40 m list is read first and its skip text holds the 20 m row's frequency. If the missing
    // 20 m key took over the text read before it, the 20 m row would be skipped and tuned once;
    // two tunings show that it was not.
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
    // Offset, DCS code, decoder and encoder tone are empty here, not "0". They must have the same
    // effect as "0": shift off, tone off and no tone frame made from an empty text. The row's
    // number is 4 although it is the first row, so the channel text must come from the number.
    setRows("ListSpecMemAll(1)", {{"4", "145.500.000", "0", "FM", "x", "", "", "", "", "", "", "0", "0"}});
    scanner().setBox(scan::CheckSpec2, true);
    // The encoder lamp is lit beforehand so that its going out can be seen after the tone-off
    // frames.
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
    link.sim().setRxStatus(0x05);  // the squelch open: the row reads it
    scanner().start();
    clock.advance(100);
    EXPECT_TRUE(scanner().holding());
    clearLine();
    // A minute without a single command shows that the hold has no time limit of its own and does
    // not retune while the channel is busy.
    clock.advance(60'000);
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_TRUE(scanner().holding());
    // The closed squelch is set in two places: in the simulator, so that the next row's read finds
    // the channel free, and in the radio's state, as a poll would have brought it, which is what
    // ends the hold.
    link.sim().setRxStatus(0x80);
    RadioStateDoor(*r.radio).setBusy(false);
    clock.advance(100);
    EXPECT_FALSE(scanner().holding());
    EXPECT_GE(count(bytes({0x01, 0x42, 0x50, 0, 0x01})), 1);  // on to the next row

    scanner().stop();
    // With this box ticked, the end of the busy hold is the end of the run. The scanner does not
    // go on to the second row, and the lamp and status text follow at once.
    scanner().setBox(scan::CheckBusy, true);
    link.sim().setRxStatus(0x05);  // the squelch open: the row reads it
    scanner().start();
    clock.advance(100);
    scanner().resume();
    clock.advance(1);
    EXPECT_FALSE(scanner().running());
    EXPECT_FALSE(scanner().lampOn());
    EXPECT_EQ(scanner().statusText(), "OFF");
}

TEST_F(Scanner, ABusyDelayWithoutTicksWaitsForTheRadioLikeNoDelay)
{
    Root &r = ready();
    setRows("List20m", {{"1", "14.200.000", "USB", "a", "0"}, {"2", "14.250.000", "USB", "b", "0"}});
    scanner().setBox(scan::Check20m, true);
    scanner().setBox(scan::CheckBusyDelay, true);  // its box keeps its design text, no delay of the table
    link.sim().setRxStatus(0x05);                  // the squelch open: the row reads it
    scanner().start();
    clock.advance(100);
    ASSERT_TRUE(scanner().holding());
    clock.advance(60'000);
    EXPECT_TRUE(scanner().holding());
    // As no number of ticks is known for the delay text, the change of the radio's state is what
    // has to end this hold, after a minute in which time alone did not.
    link.sim().setRxStatus(0x80);
    RadioStateDoor(*r.radio).setBusy(false);
    clock.advance(100);
    EXPECT_FALSE(scanner().holding());
    EXPECT_GE(count(bytes({0x01, 0x42, 0x50, 0, 0x01})), 1);
}

TEST_F(Scanner, TransmittingHoldsOrStopsAndInABusyHoldResets)
{
    Root &r = ready();
    setRows("List20m", {{"1", "14.200.000", "USB", "a", "0"}});
    scanner().setBox(scan::Check20m, true);
    link.sim().setPtt(true);  // the row's transmit-status read sees it
    scanner().start();
    clock.advance(100);
    EXPECT_TRUE(scanner().holding());
    link.sim().setPtt(false);
    RadioStateDoor(*r.radio).setTransmitting(false);  // as the poll reads it
    // A single millisecond is enough: the hold reacts to the change of state and does not wait for
    // a timer of its own to look again.
    clock.advance(1);
    EXPECT_FALSE(scanner().holding());
    scanner().stop();

    scanner().setBox(scan::CheckPTT, true);
    // Here the run is first caught in a busy hold. A transmission that begins during it must still
    // end the run, because stop on PTT is ticked, and must hide the meter shown just below.
    link.sim().setRxStatus(0x05);  // the squelch open: the row reads it
    r.discmeter->show();
    scanner().start();
    clock.advance(100);
    EXPECT_TRUE(scanner().holding());
    RadioStateDoor(*r.radio).setTransmitting(true);
    clock.advance(1);
    EXPECT_FALSE(scanner().running());
    EXPECT_TRUE(r.discmeter->isHidden());
}

TEST_F(Scanner, ATransmitterKeyedAtTheRadioStopsOrHoldsTheRunBeforeTheNextRow)
{
    Root &r = ready();
    setRows("List20m", {{"1", "14.200.000", "USB", "a", "0"}, {"2", "14.250.000", "USB", "b", "0"}});
    scanner().setBox(scan::Check20m, true);
    for (const bool stopOnPtt : {true, false}) {
        SCOPED_TRACE(stopOnPtt);
        scanner().setBox(scan::CheckPTT, stopOnPtt);
        link.sim().setPtt(false);
        scanner().start();
        clock.advance(100);
        ASSERT_TRUE(scanner().running());
        // The microphone's PTT: nothing of this program keyed it, and the poll is held.
        // The row on its way may still go out; the next status read sees the transmitter.
        link.sim().setPtt(true);
        // The key is noticed at the run's next status read, not at once, so the clock moves in
        // small steps until the radio counts as transmitting. Only then is the log cleared and the
        // silence measured.
        for (int ms = 0; ms < 2'000 && !r.radio->transmitting(); ms += 10)
            clock.advance(10);
        ASSERT_TRUE(r.radio->transmitting());
        clearLine();
        // Both rows are counted, since it is not fixed which of them is on its way when the key is
        // pressed.
        const auto tunings = [this] {
            return frames().count(bytes({0x01, 0x42, 0, 0, 0x01})) + frames().count(bytes({0x01, 0x42, 0x50, 0, 0x01}));
        };
        clock.advance(5'000);
        EXPECT_EQ(scanner().running(), !stopOnPtt);
        EXPECT_EQ(scanner().holding(), !stopOnPtt);
        EXPECT_EQ(tunings(), 0) << "nothing is tuned while the radio transmits";
        // The poll tells when the transmission ends; a held run goes on from there.
        link.sim().setPtt(false);
        // The poll is run by hand, as it is what reports the end of the transmission. A held run
        // must then tune again, while a stopped one has nothing left to resume.
        r.radio->poll();
        EXPECT_FALSE(r.radio->transmitting());
        clock.advance(2'000);
        if (!stopOnPtt) {
            EXPECT_TRUE(scanner().running());
            EXPECT_GT(tunings(), 0);
        }
        scanner().stop();
    }
}

TEST_F(Scanner, ARadioKeyedAtItsMicrophoneIsNeverRetuned)
{
    // The microphone's PTT pressed right after the frame named, before whatever comes next.
    struct Moment {
        const char *before;
        bool special;  // the special bank's row, else two rows of the 20 m list
        quint8 afterOpcode;
        int nth;
    };
    // The moments follow the frame order of a row. On the 20 m list the first 0x01 is the recall's
    // tuning and the second the scanner's. On the special row the 0x09 frames are shift, shift and
    // offset digits, so after the third the tone mode would be next.
    const Moment moments[] = {
        {"the second row's recall and tuning", false, 0xE7, 1},  // after the first row's squelch read
        {"the first row's mode", false, 0x01, 2},                // after the scanner's own tuning
        {"a special row's mode", true, 0x01, 1},
        {"a special row's shift", true, 0x07, 1},
        {"a special row's tone mode", true, 0x09, 3},  // after its offset frame
        {"a special row's tone", true, 0x0A, 1},
    };
    for (const bool stopOnPtt : {true, false}) {
        for (const Moment &m : moments) {
            SCOPED_TRACE(std::string(m.before) + (stopOnPtt ? ", stop when PTT" : ", hold"));
            // Each case gets a main window of its own, so that no transmit state, lamp or held
            // step of the case before plays a part. The old one is destroyed before the new one is
            // made.
            root.reset();
            setRootInstance(nullptr);
            Root &r = ready();
            if (m.special)
                setRows("ListSpecMemAll(0)",
                        {{"1", "145.500.000", "0", "FM", "club", "-0.6", "0", "67.0", "0", "0", "0", "0", "0"}});
            else
                setRows("List20m", {{"1", "14.200.000", "USB", "a", "0"}, {"2", "14.250.000", "USB", "b", "0"}});
            for (int b = 0; b < scan::kListCount; ++b)
                scanner().setBox(scan::Box(b), b == (m.special ? scan::CheckSpec : scan::Check20m));
            scanner().setBox(scan::CheckPTT, stopOnPtt);
            link.sim().setPtt(false);
            clearLine();
            MicKey mic(*r.radio, link);
            // The key is armed before the start, because the frame it waits for may go out as soon
            // as the clock moves.
            mic.arm(m.afterOpcode, m.nth);
            scanner().start();
            for (int i = 0; i < 5'000 && !mic.keyed(); ++i)
                clock.advance(1);
            ASSERT_TRUE(mic.keyed());
            clock.advance(3'000);
            EXPECT_EQ(mic.framesWhileKeyed(), QList<QByteArray>{});
            EXPECT_EQ(scanner().running(), !stopOnPtt);
            mic.unkey();
            if (!stopOnPtt) {
                // The poll tells when the transmission ends; the held frames go out then.
                r.radio->poll();
                // This position counts status reads as well. More than two further frames are
                // asked for, so that a transmit read and a squelch read alone do not pass for the
                // held step going out.
                const qsizetype at = link.sim().frames().size();
                clock.advance(200);
                EXPECT_GT(link.sim().frames().size(), at + 2);
                EXPECT_TRUE(scanner().running());
            }
            scanner().stop();
        }
    }
}

TEST_F(Scanner, RowsOutsideTheRadiosRangeArePassedOverWithoutAFrame)
{
    struct Case {
        const char *list;
        scan::Box box;
        // Builds a row around a frequency. The kinds of list have different columns, so each case
        // brings its own builder.
        std::function<QStringList(const QString &)> row;
    };
    const Case cases[] = {
        {"List20m", scan::Check20m,
         [](const QString &f) {
             return QStringList{"1", f, "USB", "a", "0"};
         }},
        {"ListBC", scan::CheckBroadcast,
         [](const QString &f) {
             return QStringList{"1", f, "AM", "a", "0"};
         }},
        {"ListREPvhf", scan::CheckVHFrep, [](const QString &f) { return QStringList{"1", f, "FM", "-0.6", "a", "0"}; }},
        {"ListSpecMemAll(0)", scan::CheckSpec,
         [](const QString &f) {
             return QStringList{"1", f, "0", "FM", "a", "-0.6", "0", "67.0", "0", "0", "0", "0", "0"};
         }},
    };
    struct Text {
        const char *frequency;
        qint64 hz;  // 0: outside the radio's range
    };
    // The limits themselves are inside: 100 kHz and 512 MHz are tuned, while 10 Hz below the one
    // or above the other is refused. 10 Hz is the smallest step that a tuning frame can express.
    const Text texts[] = {{"0.099.990", 0},   {"0.100.000", 100'000}, {"512.000.000", 512'000'000},
                          {"512.000.010", 0}, {"999.999.999", 0},     {"0.050.000", 0},
                          {"600.000.000", 0}};
    for (const Case &c : cases) {
        for (const Text &t : texts) {
            SCOPED_TRACE(std::string(c.list) + " " + t.frequency);
            root.reset();
            setRootInstance(nullptr);
            ready();
            setRows(c.list, {c.row(QLatin1String(t.frequency))});
            for (int b = 0; b < scan::kListCount; ++b)
                scanner().setBox(scan::Box(b), b == c.box);
            scanner().setBox(scan::CheckNormDelay, true);  // one row, then a long dwell
            scanner().setDelayText(scan::Combo1, "5 minutes");
            clearLine();
            scanner().start();
            clock.advance(2'000);
            scanner().stop();
            const QList<QByteArray> sent = frames();
            // A refused row must send no mode, shift or tone either. Without its tuning they would
            // change the radio on whatever frequency it happens to be.
            if (!t.hz) {
                EXPECT_EQ(sent, QList<QByteArray>{}) << "no frame of the row's";
                continue;
            }
            bool tuned = false;
            for (const QByteArray &f : sent) {
                if (quint8(f[4]) != 0x01)
                    continue;
                // The expected frame comes from the radio's own encoder. Its result may be read
                // without a test because the texts outside the range have left the loop body
                // above.
                const CatFrame want = *Radio::tuneFrame(cat::Vfo::Main, t.hz);
                EXPECT_EQ(f, QByteArray(reinterpret_cast<const char *>(want.data()), qsizetype(want.size())));
                tuned = true;
            }
            // Without this flag the loop would pass when no tuning was sent at all.
            EXPECT_TRUE(tuned);
        }
    }
}

TEST_F(Scanner, EveryPathThatTunesFromAStoredTextStaysInsideTheRadiosRange)
{
    struct Path {
        const char *what;
        std::function<void(Root &, const QString &)> tune;
    };
    const auto recall = [this](const char *list, QStringList row, bool doubleClick) {
        // The returned function keeps its own copy of the row and writes the frequency into it,
        // which is why it has to be mutable. The empty second field in the table of paths is the
        // place it fills.
        return [this, list, row, doubleClick](Root &r, const QString &f) mutable {
            row[1] = f;
            setRows(list, {row});
            clearLine();
            r.memory->recallRow(QLatin1String(list), 0, doubleClick);
        };
    };
    const Path paths[] = {
        {"the scanners' tune", [](Root &r, const QString &f) { scan::tune(*r.radio, f); }},
        {"a band memory's click", recall("List20m", {"1", "", "USB", "a", "0"}, false)},
        {"a band memory's double click", recall("List20m", {"1", "", "USB", "a", "0"}, true)},
        {"a broadcast memory's click", recall("ListBC", {"1", "", "AM", "a", "0"}, false)},
        {"a repeater memory's click", recall("ListREPvhf", {"1", "", "FM", "-0.6", "a", "0"}, false)},
    };
    struct Text {
        const char *frequency;
        bool inside;
    };
    const Text texts[] = {{"0.099.990", false},   {"0.100.000", true},  {"512.000.000", true}, {"512.000.010", false},
                          {"999.999.999", false}, {"0.050.000", false}, {"600.000.000", false}};
    for (const Path &p : paths) {
        for (const Text &t : texts) {
            SCOPED_TRACE(std::string(p.what) + " " + t.frequency);
            root.reset();
            setRootInstance(nullptr);
            Root &r = ready();
            clearLine();
            p.tune(r, QLatin1String(t.frequency));
            clock.advance(1'000);
            int tunes = 0;
            for (const QByteArray &f : frames()) {
                const quint8 op = quint8(f[4]);
                // Main VFO tuning is not the only kind looked at: the two further tuning opcodes
                // are checked against the same limits.
                if (op != 0x01 && op != 0x11 && op != 0x21)
                    continue;
                // The logged bytes are turned back into a frame and decoded, so the test judges
                // the frequency the radio would be set to and not the text it came from.
                CatFrame c{};
                for (size_t i = 0; i < c.size(); ++i)
                    c[i] = std::uint8_t(f[qsizetype(i)]);
                EXPECT_GE(cat::frameHz(c), Radio::kLowestHz);
                EXPECT_LE(cat::frameHz(c), Radio::kHighestHz);
                ++tunes;
            }
            // A text inside the range must really tune. For one outside it nothing is demanded
            // here, but whatever a path does send has passed the limits above.
            if (t.inside) {
                EXPECT_GT(tunes, 0);
            }
        }
    }
}

TEST_F(Scanner, EveryEndStopsAtOnceAlsoInsideADelay)
{
    Root &r = ready();
    setRows("List20m", {{"1", "14.200.000", "USB", "a", "0"}, {"2", "14.250.000", "USB", "b", "0"}});
    scanner().setBox(scan::Check20m, true);
    scanner().setBox(scan::CheckNormDelay, true);
    scanner().setDelayText(scan::Combo1, "5 minutes");
    // Four ways to end a run: the scanner's own stop, CAT off, closing the window and the window's
    // button. All of them are tried in the middle of a five-minute delay, with a step still
    // waiting on the clock.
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
        // The CAT off case leaves the radio disconnected, so CAT is put on again for the cases
        // after it. The port must be open before the button is pressed.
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
        // Ten minutes are twice the delay. A step left waiting by the end would come due in this
        // time and show itself by a frame.
        clock.advance(10 * 60'000);
        EXPECT_TRUE(frames().isEmpty());
    }

    // The program's exit: the main window goes.
    scanner().start();
    clock.advance(100);
    ASSERT_TRUE(scanner().running());
    // The main window goes while the scanner waits. The scanner outlives it and must have ended by
    // itself, as a later step would work on a window that is gone. The reference r must not be
    // used from here on.
    root.reset();
    setRootInstance(nullptr);
    EXPECT_FALSE(scanner().running());
    EXPECT_FALSE(scanner().lampOn());
    EXPECT_EQ(scanner().statusText(), "OFF");
    clearLine();
    clock.advance(10 * 60'000);
    EXPECT_TRUE(frames().isEmpty());
}

TEST_F(Scanner, ASpecialRowLeavesLampsAndShiftAsTheyWereWhenItsFramesCannotGoOut)
{
    Root &r = ready();
    setRows("ListSpecMemAll(1)", {{"1", "145.500.000", "0", "FM", "x", "0", "023", "88.5", "0", "0", "0", "0", "0"}});
    scanner().setBox(scan::CheckSpec2, true);
    scanner().setBox(scan::CheckNormDelay, true);
    scanner().setDelayText(scan::Combo1, "5 minutes");
    // Shift, minus and encoder are lit although the row asks for no offset, a DCS code and a
    // decoder tone. Had the row's frames gone out, these lamps would change, so their staying
    // shows that nothing was taken as sent.
    r.transmit->setVfo1ShiftOn(true);
    r.transmit->setVfo1Minus(true);
    r.toneLamps->setLit(0, tones::ToneLamp::Encoder, true);
    scanner().start();
    // The port is closed after the start but before the clock moves on, so the row meets a port
    // that fails under a running scan and not a scan that was refused.
    r.catPort->setPortOpen(false);  // the port fails under the run
    clock.advance(2'000);
    scanner().stop();
    EXPECT_TRUE(r.transmit->vfo1ShiftOn());
    EXPECT_TRUE(r.transmit->vfo1Minus());
    EXPECT_TRUE(r.toneLamps->lit(0, tones::ToneLamp::Encoder));
    EXPECT_FALSE(r.toneLamps->lit(0, tones::ToneLamp::Dcs));
    EXPECT_FALSE(r.toneLamps->lit(0, tones::ToneLamp::Decoder));
}

TEST_F(Scanner, NoListTickedEndsWithTheMessage)
{
    ready();
    // Starting is accepted even with nothing to scan. The run finds out on its first step, ends
    // itself and gives a single message instead of going round for ever.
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
    // Every box is ticked first, so that a box found off was cleared by the button and a box still
    // on was spared by it.
    for (int b = 0; b < scan::kBoxCount; ++b)
        scanner().setBox(scan::Box(b), true);
    scanner().uncheck();
    for (const char *key : {"CheckSpec",   "Check160m",      "Check80m",    "Check40m",   "Check30m", "Check20m",
                            "Check17m",    "Check15m",       "Check12m",    "Check10m",   "Check6m",  "Check2m",
                            "Check070m",   "CheckBroadcast", "Checkpriv",   "Checkpriv2", "CheckSAT", "CheckCROSS",
                            "CheckBeacon", "CheckHFrep",     "CheckUHFrep", "CheckVHFrep"})
        EXPECT_EQ(stored("Scansettings", key), "off") << key;
    // The button does not clear these four: the second special bank and three options that are not
    // lists.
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
    // The observer is set after the two stores, so it sees just what the load writes. It refers to
    // a local list and is taken out right after the load.
    SettingsStore::setWriteObserver([&](const QString &path) { written << path; });
    scanner().loadOptions();
    SettingsStore::setWriteObserver({});
    EXPECT_TRUE(written.isEmpty());
    EXPECT_TRUE(scanner().box(scan::Check6m));
    // The 10 m key is missing while the 6 m key is on. If the value read last were carried over,
    // this box could come up ticked.
    EXPECT_FALSE(scanner().box(scan::Check10m));
    EXPECT_EQ(scanner().delayText(scan::Combo2), "5 seconds");
    EXPECT_EQ(scanner().delayText(scan::Combo1), "Normal delay");
    EXPECT_EQ(scanner().delayText(scan::Combo3), "Auto resume");
}

// "az/el-Serial" follows the serial port settings' rotor box, not whether a port is open: ticked there,
// it shows the main window's "EASYCOMM ROTATOR ON"; otherwise the rotor error, then the lamp goes.
TEST_F(Scanner, AzElSerialShowsOrHidesTheRotorLampByTheEasyCommSetting)
{
    Root &r = ready();
    scan::showMemoryScanner();
    QCheckBox *box = scan::scannerWindow()->boxes[scan::Check1];
    auto *lamp = r.findChild<QLabel *>(QStringLiteral("Label2_2"));
    ASSERT_NE(lamp, nullptr);
    const struct {
        const char *easycomm;
        bool lampShown;
    } cases[] = {{"1", true}, {"0", false}, {"", false}, {"1", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.easycomm);
        store(QStringLiteral("Serial"), QStringLiteral("easycomm"), QLatin1String(c.easycomm));
        r.rotorPort->setPortOpen(false);  // the port plays no part
        // The two values are worked out before the first click: the opposite of the present state,
        // then the present state. The box is clicked twice, so both ticking and unticking are
        // tried and it ends as it began.
        for (const bool ticked : {!box->isChecked(), box->isChecked()}) {
            messages.clear();
            box->click();
            EXPECT_EQ(box->isChecked(), ticked);
            EXPECT_EQ(scanner().box(scan::Check1), ticked);
            EXPECT_EQ(!lamp->isHidden(), c.lampShown);
            // With the rotor box set in the settings there is no message. Without it both clicks,
            // ticking and unticking, bring the error, and an empty setting counts as not set.
            if (c.lampShown) {
                EXPECT_TRUE(messages.empty());
                continue;
            }
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, "There is no additional serial port for EASYCOMM configured ! \r\nAZ/EL "
                                        "rotator capabilities disabled...!");
            EXPECT_EQ(messages[0].title, "FT847-Vantorel rotator error:");
            EXPECT_EQ(messages[0].icon, MsgIcon::Critical);
        }
    }
}

TEST_F(Scanner, TheWindowShowsTheOptionsAndReportsTheViewToAConnectedServer)
{
    ready();
    installFakeRemote();
    EXPECT_FALSE(scanner::scanRunning());
    EXPECT_EQ(scan::scannerWindow(), nullptr);  // asking made no window

    // The option is stored before the window is shown, because showing the window is what has to
    // bring it into the box.
    store("Scansettings", "CheckBeacon", "on");
    fakeRemote.up = true;
    scan::showMemoryScanner();
    // One line at a time, a short wait apart.
    EXPECT_EQ(fakeRemote.sent, (QStringList{"VFOPICOFF:\r\n"}));
    clock.advance(scan::kShortWaitMs);
    EXPECT_EQ(fakeRemote.sent, (QStringList{"VFOPICOFF:\r\n", "SCANPICON:\r\n"}));
    clock.advance(scan::kShortWaitMs);
    EXPECT_EQ(fakeRemote.sent, (QStringList{"VFOPICOFF:\r\n", "SCANPICON:\r\n", "MEMPICON:\r\n"}));
    // Shown again while it is loaded: no second report.
    fakeRemote.sent.clear();
    scan::showMemoryScanner();
    clock.advance(100);
    EXPECT_TRUE(fakeRemote.sent.isEmpty());
    scan::ScannerWindow *w = scan::scannerWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->boxes[scan::CheckBeacon]->isChecked());
    EXPECT_FALSE(w->boxes[scan::CheckBroadcast]->isChecked());  // a missing key inherits nothing
    EXPECT_EQ(w->combos[scan::Combo1]->currentText(), "Normal delay");
    EXPECT_EQ(w->combos[scan::Combo3]->currentText(), "Auto resume");
    w->boxes[scan::Check40m]->click();
    EXPECT_EQ(stored("Scansettings", "check40m"), "on");
    EXPECT_TRUE(scanner().box(scan::Check40m));

    // After the unload the window pointer above is no longer valid. The window is then made anew
    // with the server not connected, and its opening must report nothing.
    scan::unloadMemoryScanner();
    fakeRemote.up = false;
    fakeRemote.sent.clear();
    scan::showMemoryScanner();
    clock.advance(100);
    EXPECT_TRUE(fakeRemote.sent.isEmpty());
}

TEST_F(Scanner, ThePollIsHeldWhileRowsAreSteppedAndRunsInAHoldAndAfterTheRun)
{
    Root &r = ready();
    setRows("List20m", {{"1", "14.200.000", "USB", "a", "0"}, {"2", "14.250.000", "USB", "b", "0"}});
    scanner().setBox(scan::Check20m, true);
    scanner().start();
    clock.advance(100);
    // While rows are stepped the scanner reads the squelch itself, so the poll is held back and
    // its reads do not mix with the row's frames.
    EXPECT_TRUE(r.radio->pollHeld());
    EXPECT_GE(int(link.sim().framesWithOpcode(0xE7).size()), 1);  // the row read the squelch itself
    link.sim().setRxStatus(0x05);
    clock.advance(200);
    ASSERT_TRUE(scanner().holding());
    EXPECT_FALSE(r.radio->pollHeld());  // the poll tells when the channel clears
    // Stopping inside a hold must not leave the poll held, or the rest of the program would get no
    // more news from the radio.
    scanner().stop();
    EXPECT_FALSE(r.radio->pollHeld());
}

TEST_F(Scanner, ASilentRadioHoldsTheScanUntilItAnswersAgain)
{
    Root &r = ready();
    setRows("List20m", {{"1", "14.200.000", "USB", "a", "0"}, {"2", "14.250.000", "USB", "b", "0"}});
    scanner().setBox(scan::Check20m, true);
    scan::showMemoryScanner();
    scanner().start();
    clock.advance(100);
    link.sim().setFault(ft847::Simulator::Fault::Silent);
    clock.advance(2000);
    ASSERT_TRUE(scanner().noAnswerHold());
    EXPECT_TRUE(scanner().running());
    // The scanner asks nothing during this hold, so the poll has to be free: its next answer is
    // the one thing that lets the run go on.
    EXPECT_FALSE(r.radio->pollHeld());
    EXPECT_EQ(scan::scannerWindow()->statusLine->text(),
              "No answer from the transceiver - the scan holds until it answers");
    clearLine();
    clock.advance(60'000);
    EXPECT_TRUE(link.sim().frames().isEmpty());  // nothing goes out blind, not even a read

    link.sim().setFault(ft847::Simulator::Fault::Normal);
    // One answered poll ends the hold at once, takes the poll back into the scanner's hands and
    // clears the status line. The rows then go on after the clock moves.
    r.radio->poll();  // the poll's next answer
    EXPECT_FALSE(scanner().noAnswerHold());
    EXPECT_TRUE(r.radio->pollHeld());
    EXPECT_TRUE(scan::scannerWindow()->statusLine->text().isEmpty());
    clock.advance(200);
    EXPECT_GE(count(bytes({0x01, 0x42, 0, 0, 0x01})) + count(bytes({0x01, 0x42, 0x50, 0, 0x01})), 1);

    // The poll's "no answer" holds the run too, also at its start.
    scanner().stop();
    link.sim().setFault(ft847::Simulator::Fault::Silent);
    // This many unanswered polls make the radio count as silent before the run begins. The start
    // must then go straight into the hold without sending a frame, status reads included.
    for (int i = 0; i < Radio::kUnansweredTicksForSilent; ++i)
        r.radio->poll();
    ASSERT_FALSE(r.radio->answering());
    clearLine();
    scanner().start();
    clock.advance(1000);
    EXPECT_TRUE(scanner().noAnswerHold());
    EXPECT_TRUE(link.sim().frames().isEmpty());
}

TEST_F(Scanner, ABoxCheckedFromCodeTakesEffect)
{
    ready();
    scan::showMemoryScanner();
    scan::ScannerWindow *w = scan::scannerWindow();
    ASSERT_NE(w, nullptr);
    // Setting the state from code raises Qt's toggled signal but not its clicked signal. A window
    // that listened to clicks alone would show the tick without telling the scanner or storing the
    // key.
    w->boxes[scan::Check40m]->setChecked(true);  // as the accessibility interface does, no click
    EXPECT_TRUE(scanner().box(scan::Check40m));
    EXPECT_EQ(stored("Scansettings", "check40m"), "on");
    w->boxes[scan::Check40m]->setChecked(false);
    EXPECT_FALSE(scanner().box(scan::Check40m));
    EXPECT_EQ(stored("Scansettings", "check40m"), "off");
}

}  // namespace
}  // namespace pelorin::test
