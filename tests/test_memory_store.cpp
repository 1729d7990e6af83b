// The main window's write buttons: the mode and offset texts of a stored row, the shared two-press
// arm, the rows the memory stores append, and the logbook and sked book entry buttons.
#include "memory/LogGrids.h"
#include "memory/MemoryLists.h"
#include "memory/MemoryPart.h"
#include "memory/StorePart.h"
#include "modes/ModePart.h"
#include "platform/Database.h"
#include "tests/Fixture.h"

#include "transmit/TransmitPart.h"
#include <QListView>

#include <QFile>
#include <QGroupBox>
#include <QTableView>

namespace pelorin::test {
namespace {

using cat::Vfo;

// Presses the write buttons of a main window by calling their handlers, then checks the arm, the
// rows in the database and the lists. window() must run first in a test, since it builds the root
// and looks up part. The tests share one pattern: a first press sets WriteArmCount to kArmed, a
// second stores or opens a dialog and clears it, and finishStore() moves the clock past the wait
// before a further press can count or the list shows the row. Tests that loop over cases end each
// with root.reset(), so that arm, shift and satellite state don't carry over.
class StoreTest : public RootFixture {
protected:
    // A main window over fresh databases, CAT on, VFO1 at `hz` in USB, the arm clear.
    Root &window(qint64 hz = 14200000)
    {
        // part is looked up again for every window, so a case never presses on the StorePart of
        // the window before it. Callers that pass no `hz` get 14.2 MHz, which the stored rows show
        // as "14.200.000".
        Root &r = makeRoot();
        EXPECT_TRUE(seedProgramFolder().isEmpty());
        RadioStateDoor(*r.radio).setCatOn(true);
        RadioStateDoor(*r.radio).setFrequency(Vfo::Main, hz);
        r.radio->setModeMarks(0, LampUsb);
        part = StorePart::of(r);
        EXPECT_NE(part, nullptr);
        return r;
    }

    // The rows of a table of the main database, each as its values joined by "|".
    static QStringList rows(const QString &table,
                            const QString &columns = QStringLiteral("nr,frequenzy,mode,text,skip"))
    {
        // The table is read through a separate read-only connection, so the tests see what the
        // store wrote and cannot change it. The query sets no order; callers that look at last()
        // count on a new row coming back last. With the default columns a row reads like
        // "5|14.200.000|USB|automatic save|0".
        Database db;
        EXPECT_TRUE(db.open(memory::mainDatabasePath(), Database::Mode::ReadOnly));
        DbRows rs = db.query(QStringLiteral("select %1 from %2").arg(columns, table));
        QStringList out;
        while (rs.next())
            out.push_back(rs.texts().join(QLatin1Char('|')));
        return out;
    }

    // Moves the clock on until the write under way has shown its list again.
    void finishStore()
    {
        // Steps of 1 keep the clock close to the moment the store ends. The bound of 10'000 steps
        // turns a store that never ends into a failed expectation instead of a hang. With no store
        // running the loop does nothing.
        for (int ms = 0; ms < 10'000 && part->storeRunning(); ++ms)
            clock.advance(1);
        EXPECT_FALSE(part->storeRunning());
    }

    // Null until window() runs, and set anew by each call of it. It must not be used after
    // root.reset() until window() has run again.
    StorePart *part = nullptr;
};

// ---- Mode and offset texts ----------------------------------------------------------------------------

TEST_F(StoreTest, ModeTextIsTheLastRuleTheMarksMatch)
{
    // Several rules can match one set of marks, and the later one decides: CW with LSB gives
    // "CWR", and NAR on top of that gives "CW-". NAR alters the text of CW, AM and FM but not of
    // LSB or USB. Marks that hold no mode return the text passed in.
    const struct {
        unsigned marks;
        const char *text;
    } cases[] = {
        {LampLsb, "LSB"},
        {LampUsb, "USB"},
        {LampCw, "CW"},
        {LampCw | LampNar, "CWN"},
        {LampCw | LampLsb, "CWR"},
        {LampCw | LampLsb | LampNar, "CW-"},
        {LampAm, "AM"},
        {LampAm | LampNar, "AMN"},
        {LampFm, "FM"},
        {LampFm | LampNar, "FMN"},
        // Combinations no mode button leaves are decided by the rules as they stand.
        {LampLsb | LampNar, "LSB"},
        {LampUsb | LampNar, "USB"},
        {LampFm | LampCw, "CW"},
        {LampNar, "kept"},
        {0, "kept"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StorePart::modeText(c.marks, QStringLiteral("kept")), c.text) << c.marks;
}

// The marks stay the same between the two modedetect() calls, so satellite mode alone accounts for
// the second VFO's text being written. The two VFOs get different marks, which would expose a
// mix-up of the indexes 0 and 1.
TEST_F(StoreTest, ModedetectWritesVfo2OnlyInSatelliteMode)
{
    Root &r = window();
    r.radio->setModeMarks(0, LampCw | LampLsb | LampNar);
    r.radio->setModeMarks(1, LampFm | LampNar);
    part->modedetect();
    EXPECT_EQ(r.Vfo1ModeText, "CW-");
    EXPECT_EQ(r.Vfo2ModeText, "");

    RadioStateDoor(*r.radio).setSatOn(true);
    part->modedetect();
    EXPECT_EQ(r.Vfo2ModeText, "FMN");
}

// All cases run in one window and their order matters. "7.6mhz" with minus becomes "-" and "7.6".
// The last case sets no direction, so offsetdetect() leaves the "+0.6" of the case before it,
// although the offset is by then "5.0mhz".
TEST_F(StoreTest, OffsetdetectTakesTheDirectionAndThreeCharactersOfTheOffset)
{
    Root &r = window();
    const struct {
        bool minus, plus;
        const char *offset;
        const char *text;
    } cases[] = {
        {true, false, "7.6mhz", "-7.6"},
        {false, true, "0.1mhz", "+0.1"},
        {true, true, "0.6mhz", "+0.6"},    // plus is tested last
        {false, false, "5.0mhz", "+0.6"},  // no direction: kept
    };
    for (const auto &c : cases) {
        r.transmit->setVfo1Offset(QLatin1String(c.offset));
        // Both directions are set in every case, since a flag left on by the case before would
        // change the sign.
        r.transmit->setVfo1Minus(c.minus);
        r.transmit->setVfo1Plus(c.plus);
        part->offsetdetect();
        EXPECT_EQ(part->OffsetText, c.text) << c.offset;
    }
}

// ---- The memory stores -------------------------------------------------------------------------------

TEST_F(StoreTest, EachWriteButtonStoresItsRowOnTheSecondPress)
{
    // `fields` must follow the order of `columns`, because the expected row is built by joining
    // them. The satellite and crossband rows hold two frequencies and end in "automatic saved",
    // the others in "automatic save". `frame` is the group box the arming press must bring up;
    // several buttons share one.
    const struct {
        const char *name;
        void (*click)(StorePart &);
        bool sat, shift;
        const char *table;
        const char *columns;
        QStringList fields;  // after nr
        const char *frame;
    } cases[] = {
        {"Mem write",
         [](StorePart &p) { p.EntMEM_Click(); },
         false,
         false,
         "QRG20",
         "frequenzy,mode,text,skip",
         {"14.200.000", "USB", "automatic save", "0"},
         "MEMFrame"},
        {"BC write",
         [](StorePart &p) { p.EntMEMBC_Click(); },
         false,
         false,
         "QRGBC",
         "frequenzy,mode,text,skip",
         {"14.200.000", "USB", "automatic save", "0"},
         "BCmemFrame"},
        {"Beac write",
         [](StorePart &p) { p.EntMEMBeac_Click(); },
         false,
         false,
         "QRGBEACON",
         "frequenzy,mode,text,skip",
         {"14.200.000", "USB", "automatic save", "0"},
         "SpecialMEMFrame"},
        {"HF write",
         [](StorePart &p) { p.EntMEMpriv_Click(); },
         false,
         false,
         "QRGPRIV",
         "frequenzy,mode,text,skip",
         {"14.200.000", "USB", "automatic save", "0"},
         "BCmemFrame"},
        {"VHF write",
         [](StorePart &p) { p.EntMEMPriv2_Click(); },
         false,
         false,
         "QRGPRIV2",
         "frequenzy,mode,text,skip",
         {"14.200.000", "USB", "automatic save", "0"},
         "BCmemFrame"},
        {"SAT write",
         [](StorePart &p) { p.EntMEMSat_Click(); },
         true,
         false,
         "QRGsat",
         "frequenzy,mode,frequenzy2,mode2,offset,offset2,text,skip",
         {"145.900.000", "FM", "435.300.000", "USB", "0.0", "0.0", "automatic saved", "0"},
         "SpecialMEMFrame"},
        {"Crosswrite",
         [](StorePart &p) { p.EntMEMcross_Click(); },
         true,
         false,
         "QRGcross",
         "frequenzy,mode,frequenzy2,mode2,offset,offset2,text,skip",
         {"145.900.000", "FM", "435.300.000", "USB", "0.0", "0.0", "automatic saved", "0"},
         "SpecialMEMFrame"},
        {"Rep write",
         [](StorePart &p) { p.EntmemREP_Click(); },
         false,
         true,
         "QRGrephf",
         "offset,frequenzy,mode,text,skip",
         {"-0.1", "14.200.000", "USB", "automatic save", "0"},
         "REPmemFrame"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Root &r = window();
        // Satellite rows take their frequencies from SatRx and SatTx. Main stays at 14.2 MHz, so a
        // row that used it by mistake would not match. Marks 0 and 1 give mode and mode2, here FM
        // and USB.
        if (c.sat) {
            RadioStateDoor(*r.radio).setSatOn(true);
            RadioStateDoor(*r.radio).setFrequency(Vfo::SatRx, 145900000);
            RadioStateDoor(*r.radio).setFrequency(Vfo::SatTx, 435300000);
            r.radio->setModeMarks(0, LampFm);
            r.radio->setModeMarks(1, LampUsb);
        }
        // Rep write needs the shift on, or the press ends before it arms. "0.1mhz" with minus
        // gives the stored offset "-0.1".
        if (c.shift) {
            r.transmit->setVfo1Offset(QStringLiteral("0.1mhz"));
            r.transmit->setVfo1ShiftOn(true);
            r.transmit->setVfo1Minus(true);
        }
        const QString columns = QStringLiteral("nr,") + QLatin1String(c.columns);
        const QStringList before = rows(QLatin1String(c.table), columns);

        c.click(*part);
        EXPECT_EQ(r.WriteArmCount, StorePart::kArmed);
        EXPECT_EQ(rows(QLatin1String(c.table), columns), before) << "the first press only arms";
        // isVisibleTo() asks whether the widget would show if the window did, so the check does
        // not depend on the window being on screen.
        EXPECT_TRUE(r.findChild<QGroupBox *>(QLatin1String(c.frame))->isVisibleTo(&r));
        EXPECT_TRUE(r.MEMPIC1->isVisibleTo(&r));
        EXPECT_FALSE(r.VFOpic->isVisibleTo(&r));

        c.click(*part);
        EXPECT_EQ(r.WriteArmCount, 0);
        // The row is read before finishStore() on purpose: the database is written within the
        // press, and only the list waits.
        const QStringList after = rows(QLatin1String(c.table), columns);
        ASSERT_EQ(after.size(), before.size() + 1);
        // The new nr is the old row count plus one, so a table of 12 rows gets number 13.
        EXPECT_EQ(after.last(), (QStringList{QString::number(before.size() + 1)} + c.fields).join(QLatin1Char('|')));

        // Without this the next press would fall into the running store and be ignored, and the
        // arm would stay clear.
        finishStore();
        c.click(*part);
        EXPECT_EQ(r.WriteArmCount, StorePart::kArmed) << "a third press arms again";
        root.reset();
    }
}

TEST_F(StoreTest, MemWriteChoosesTheBandByTheVfo1Frequency)
{
    // Band edges are inclusive: 143000000 and 148000000 are both in QRG2, while 142999990 is in no
    // band. The near misses lie 10 Hz outside an edge. A frequency of -1, used for one that is not
    // known, must find no band either.
    const struct {
        qint64 hz;
        const char *table;  // nullptr: no band
    } cases[] = {
        {440000000, "QRG070"}, {143000000, "QRG2"}, {148000000, "QRG2"}, {144000000, "QRG2"},  {56000000, "QRG6"},
        {29900000, "QRG10"},   {24999000, "QRG12"}, {21200000, "QRG15"}, {18100000, "QRG17"},  {10100000, "QRG30"},
        {7200000, "QRG40"},    {3999000, "QRG80"},  {1600000, "QRG160"}, {1999000, "QRG160"},  {440000010, nullptr},
        {142999990, nullptr},  {29900010, nullptr}, {24999010, nullptr}, {6499990, nullptr},   {3999010, nullptr},
        {2000000, nullptr},    {1599990, nullptr},  {27000000, nullptr}, {500000000, nullptr}, {500000, nullptr},
        {-1, nullptr},
    };
    for (const auto &c : cases) {
        const StorePart::Band *band = StorePart::bandOf(c.hz);
        if (!c.table) {
            EXPECT_EQ(band, nullptr) << c.hz;
            continue;
        }
        // ASSERT rather than EXPECT, because the next line reads through the pointer.
        ASSERT_NE(band, nullptr) << c.hz;
        EXPECT_EQ(QString::fromLatin1(band->table).compare(QLatin1String(c.table), Qt::CaseInsensitive), 0) << c.hz;
    }
    // Each band carries its own `waits`, so the values must stay with their band when the table is
    // edited.
    EXPECT_EQ(StorePart::bandOf(435000000)->waits, 71);
    EXPECT_EQ(StorePart::bandOf(52000000)->waits, 45);
    EXPECT_EQ(StorePart::bandOf(14000000)->waits, 54);
}

TEST_F(StoreTest, APressInNoBandLeavesAnArmOfAnotherButton)
{
    Root &r = window(27000000);
    // The text starts out at odds with the USB marks, so that a refresh by the press can be seen.
    r.Vfo1ModeText = QStringLiteral("FM");
    const QStringList bc = rows(QStringLiteral("QRGBC"));
    part->EntMEMBC_Click();  // arms
    // This press shows its frame and refreshes the mode text, but ends before it would use up the
    // arm that EntMEMBC_Click() set.
    part->EntMEM_Click();    // 27 MHz: in no band
    EXPECT_EQ(r.WriteArmCount, StorePart::kArmed);
    EXPECT_TRUE(r.MEMFrame->isVisibleTo(&r));
    EXPECT_EQ(r.Vfo1ModeText, "USB") << "the mode text is refreshed on every press";

    // The next press of any write button stores.
    RadioStateDoor(*r.radio).setFrequency(Vfo::Main, 7050000);
    // The arm does not remember which button set it. The row goes where the storing button sends
    // it: 7.05 MHz puts it in QRG40, and QRGBC gets nothing.
    const QStringList band = rows(QStringLiteral("QRG40"));
    part->EntMEM_Click();
    EXPECT_EQ(rows(QStringLiteral("QRG40")).size(), band.size() + 1);
    EXPECT_EQ(rows(QStringLiteral("QRGBC")), bc);
    EXPECT_EQ(r.WriteArmCount, 0);
}

TEST_F(StoreTest, TheStoringPressTakesItsOwnFrequency)
{
    Root &r = window(7050000);
    const QStringList band40 = rows(QStringLiteral("QRG40"));
    const QStringList band2 = rows(QStringLiteral("QRG2"));
    // The arm is set on 40 m and spent on 2 m. Nothing about the frequency is kept from the first
    // press, so QRG40 must stay unchanged.
    part->EntMEM_Click();
    RadioStateDoor(*r.radio).setFrequency(Vfo::Main, 145500000);
    part->EntMEM_Click();
    EXPECT_EQ(rows(QStringLiteral("QRG40")), band40);
    ASSERT_EQ(rows(QStringLiteral("QRG2")).size(), band2.size() + 1);
    // The nr in front is left out of the comparison, since it depends on how many rows the table
    // held before.
    EXPECT_TRUE(rows(QStringLiteral("QRG2")).last().endsWith("|145.500.000|USB|automatic save|0"));
    // The list is refreshed only at the end of the store, so reading it earlier would miss the
    // row.
    finishStore();
    // The list of that table shows the row.
    const QAbstractItemModel *list = r.memory->list(QStringLiteral("List2m"))->model();
    ASSERT_GT(list->rowCount(), 0);
    EXPECT_EQ(list->index(list->rowCount() - 1, 0).data().toString(), "145.500.000 USB automatic save");
}

TEST_F(StoreTest, OnlyAnArmingPressIn15mMarksItsList)
{
    Root &r = window(21200000);
    const QColor design = r.memory->List15m->palette().color(QPalette::Base);
    const QColor mark = QColor::fromRgb(StorePart::kBand15MarkRgb);
    // If both colours were the same, the comparisons below could not tell a marked list from an
    // unmarked one.
    ASSERT_NE(design, mark);

    // With the arm already set, the 15 m press goes straight to storing and skips the step that
    // colours the list.
    part->EntMEMBC_Click();  // another button arms: the 15 m press stores at once
    part->EntMEM_Click();
    EXPECT_EQ(r.memory->List15m->palette().color(QPalette::Base), design);
    // The store must be over before the next press, which would otherwise be ignored and leave the
    // list unmarked.
    finishStore();

    part->EntMEM_Click();  // arms
    EXPECT_EQ(r.memory->List15m->palette().color(QPalette::Base), mark);
}

TEST_F(StoreTest, RepWriteChoosesTheRepeaterTableByRange)
{
    // The ranges are wider than the bands of Mem write and leave gaps: 99 MHz still goes to
    // QRGrephf and 500 MHz to QRGrepuhf, but 100 and 300 MHz belong to no table.
    const struct {
        qint64 hz;
        const char *table;  // nullptr: no range, nothing armed
    } cases[] = {
        {14200000, "QRGrephf"},   {51000000, "QRGrephf"},   {99000000, "QRGrephf"}, {145500000, "QRGrepvhf"},
        {439000000, "QRGrepuhf"}, {500000000, "QRGrepuhf"}, {100000000, nullptr},   {300000000, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hz);
        Root &r = window(c.hz);
        r.transmit->setVfo1Offset(QStringLiteral("0.6mhz"));
        r.transmit->setVfo1ShiftOn(true);
        r.transmit->setVfo1Minus(true);
        // A case without a range still needs a real table name for the read below; QRGrephf serves
        // for that, and its rows are not compared.
        const QString table = c.table ? QLatin1String(c.table) : QStringLiteral("QRGrephf");
        const QStringList before = rows(table, QStringLiteral("offset,frequenzy"));
        part->EntmemREP_Click();
        part->EntmemREP_Click();
        if (!c.table) {
            EXPECT_EQ(r.WriteArmCount, 0);
        } else {
            ASSERT_EQ(rows(table, QStringLiteral("offset,frequenzy")).size(), before.size() + 1);
            EXPECT_TRUE(rows(table, QStringLiteral("offset,frequenzy")).last().startsWith("-0.6|"));
        }
        root.reset();
    }
}

TEST_F(StoreTest, PressesThatEndEarlyLeaveTheArmAlone)
{
    // CAT off is tested before crossband: with both, the message about the link still appears,
    // while crossband alone ends the press silently.
    const struct {
        const char *name;
        std::function<void(Root &)> setup;
        void (*click)(StorePart &);
        bool message;
    } cases[] = {
        {"CAT off", [](Root &r) { RadioStateDoor(*r.radio).setCatOn(false); }, [](StorePart &p) { p.EntMEM_Click(); },
         true},
        {"CAT off and crossband",
         [](Root &r) {
             RadioStateDoor(*r.radio).setCatOn(false);
             r.radio->setCrossOn(true);
         },
         [](StorePart &p) { p.EntMEMBC_Click(); }, true},
        {"crossband", [](Root &r) { r.radio->setCrossOn(true); }, [](StorePart &p) { p.EntMEM_Click(); }, false},
        {"SAT write outside satellite mode", [](Root &) {}, [](StorePart &p) { p.EntMEMSat_Click(); }, false},
        {"Crosswrite outside satellite mode", [](Root &) {}, [](StorePart &p) { p.EntMEMcross_Click(); }, false},
        {"Rep write without shift", [](Root &) {}, [](StorePart &p) { p.EntmemREP_Click(); }, false},
        {"Log write while crossband", [](Root &r) { r.radio->setCrossOn(true); },
         [](StorePart &p) { p.EnterLog_Click(); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        Root &r = window();
        // Each case runs with the arm clear and with it set, as a press that ends early must
        // neither set an arm nor use one up.
        for (const int armed : {0, StorePart::kArmed}) {
            r.WriteArmCount = armed;
            c.setup(r);
            c.click(*part);
            EXPECT_EQ(r.WriteArmCount, armed);
        }
        // One message for each of the two presses, so a press with the link off reports it whether
        // or not the arm is set.
        EXPECT_EQ(messages.size(), c.message ? 2u : 0u);
        if (c.message) {
            EXPECT_EQ(messages.front().text, "Please connect to the FT847 first by pushing the CAT ON button!");
        }
        root.reset();
    }
}

TEST_F(StoreTest, WithoutAKnownFrequencyNothingIsArmedOrStored)
{
    Root &r = window(-1);
    const QStringList bc = rows(QStringLiteral("QRGBC"));
    // Two rounds of both buttons make four presses. Had any of them set the arm, a later one could
    // have stored a row.
    for (int i = 0; i < 2; ++i) {
        part->EntMEMBC_Click();
        part->EntMEM_Click();
    }
    EXPECT_EQ(r.WriteArmCount, 0);
    EXPECT_EQ(rows(QStringLiteral("QRGBC")), bc);
}

TEST_F(StoreTest, TheArmLapsesOnTheTenthClockTick)
{
    Root &r = window();
    EXPECT_TRUE(r.clockTimer->isActive()) << "the clock that lets an arm lapse runs";
    part->EntMEMBC_Click();
    // This makes kArmTicks - 1 ticks, one short of the limit, so the arm must still stand. The
    // ticks are called directly, without waiting for the timer.
    for (int tick = 1; tick < StorePart::kArmTicks; ++tick)
        part->clockTick();
    EXPECT_EQ(r.WriteArmCount, StorePart::kArmed);
    part->clockTick();
    EXPECT_EQ(r.WriteArmCount, 0);
    EXPECT_EQ(r.WriteArmTicks, 0);

    // A count that went past the limit (ticks while nothing counted them) still lapses.
    r.WriteArmCount = StorePart::kArmed;
    // The limit has to be tested as "reached or passed". A test for equality would never be true
    // from 25 upwards, and the arm would stay set.
    r.WriteArmTicks = 25;
    part->clockTick();
    EXPECT_EQ(r.WriteArmCount, 0);
    // Ticks while clear count nothing.
    part->clockTick();
    EXPECT_EQ(r.WriteArmTicks, 0);
}

TEST_F(StoreTest, AStoreShowsItsRowAfterItsWaitAndIgnoresPressesMeanwhile)
{
    Root &r = window();
    // The lists are filled first, so that `shown` counts the rows already in the table and the new
    // row is the only difference.
    memory::LoadDataBase(*root->memory);
    const QStringList bc = rows(QStringLiteral("QRGBC")), beacon = rows(QStringLiteral("QRGBEACON"));
    const QAbstractItemModel *list = r.memory->list(QStringLiteral("ListBC"))->model();
    const int shown = list->rowCount();
    int opened = 0;
    part->setEntryDialogOpener([&](StorePart::Book, QPoint) { ++opened; });
    bool posted = false;
    // A queued call runs only when events are processed. If the store ran an event loop to pass
    // its wait, `posted` would become true.
    QMetaObject::invokeMethod(
        &r, [&] { posted = true; }, Qt::QueuedConnection);

    part->EntMEMBC_Click();
    part->EntMEMBC_Click();
    ASSERT_TRUE(part->storeRunning());
    EXPECT_EQ(rows(QStringLiteral("QRGBC")).size(), bc.size() + 1) << "stored at once";
    EXPECT_EQ(list->rowCount(), shown) << "shown after the wait";
    // Presses of any write button while the store waits.
    using Press = void (*)(StorePart &);
    // Each button is pressed twice, since one press that wrongly counted would merely arm. Two
    // would store a beacon row or open the log dialog, which the checks below would catch.
    for (Press press :
         {Press([](StorePart &p) { p.EntMEMBeac_Click(); }), Press([](StorePart &p) { p.EntMEMBeac_Click(); }),
          Press([](StorePart &p) { p.EnterLog_Click(); }), Press([](StorePart &p) { p.EnterLog_Click(); })}) {
        clock.advance(100);
        press(*part);
    }
    EXPECT_EQ(r.WriteArmCount, 0);
    finishStore();
    EXPECT_FALSE(posted) << "no event runs inside the store";
    EXPECT_EQ(list->rowCount(), shown + 1);
    // Row indexes start at 0, so `shown`, the old count, is the index of the row just added.
    EXPECT_EQ(list->index(shown, 0).data().toString(), "14.200.000 USB automatic save");
    EXPECT_EQ(rows(QStringLiteral("QRGBEACON")), beacon);
    EXPECT_EQ(opened, 0);
    part->EntMEMBeac_Click();
    EXPECT_EQ(r.WriteArmCount, StorePart::kArmed) << "a press after the store arms";

    // The window goes while a store waits: nothing of it runs on.
    part->EntMEMBeac_Click();
    // The store must still be waiting here, or destroying the window below would not test an
    // interrupted one.
    ASSERT_TRUE(part->storeRunning());
    root.reset();
    // The global pointer is cleared before the clock moves, so nothing that fires late can find
    // the old window through it.
    setRootInstance(nullptr);
    clock.advance(10'000);
}

TEST_F(StoreTest, AStoreIntoAnUnreadableDatabaseSaysWhyAndClearsTheArm)
{
    Root &r = window();
    part->EntMEMBC_Click();
    // The file goes between the two presses, so arming succeeds and only the store fails. A failed
    // store must clear the arm all the same, and report once.
    QFile::remove(memory::mainDatabasePath());
    part->EntMEMBC_Click();
    EXPECT_EQ(r.WriteArmCount, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(QFile::exists(memory::mainDatabasePath())) << "no database is made by a store";
}

TEST_F(StoreTest, TheStoringPressSpeaksWhileTheVoiceLampShows)
{
    Root &r = window();
    part->EntMEMBC_Click();
    EXPECT_TRUE(spoken.isEmpty());
    r.activity->setOn(Activity::Voice, true);
    part->EntMEMBC_Click();
    finishStore();
    // This press only arms, yet it speaks too: the two expected texts come from the storing press
    // and this one. The first press was silent because the lamp was off then.
    part->EntMEMBC_Click();
    EXPECT_EQ(spoken, QStringList({"Writing memory entry", "Writing memory entry"}));
}

// ---- Logbook and sked book entries --------------------------------------------------------------------

TEST_F(StoreTest, LogAndSkedButtonsOpenTheirDialogOnTheSecondPress)
{
    // `offset` is added to the window position: with the window at (100, 60) the log dialog opens
    // at (100, 60) and the sked dialog at (150, 285). The sked button hides the repeater frame,
    // the log button leaves it.
    const struct {
        const char *name;
        void (*click)(StorePart &);
        StorePart::Book book;
        QPoint offset;
        const char *hint;
        const char *frame;
        bool repFrameStays;
    } cases[] = {
        {"Log write",
         [](StorePart &p) { p.EnterLog_Click(); },
         StorePart::Book::Log,
         {0, 0},
         "Writing logbook memory entry",
         "LOGFrame",
         true},
        {"Sked write",
         [](StorePart &p) { p.EnterSKED_Click(); },
         StorePart::Book::Sked,
         {50, 225},
         "Writing skedbook memory entry",
         "SKEDFrame",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        spoken.clear();
        Root &r = window();
        RadioStateDoor(*r.radio).setCatOn(false);  // these buttons do not need the link
        r.activity->setOn(Activity::Voice, true);
        r.move(100, 60);
        std::vector<std::pair<StorePart::Book, QPoint>> opened;
        part->setEntryDialogOpener([&](StorePart::Book b, QPoint p) { opened.emplace_back(b, p); });
        // The frame is shown beforehand so that hiding it, or leaving it, makes a visible
        // difference.
        r.REPmemFrame->show();

        c.click(*part);
        EXPECT_TRUE(opened.empty());
        // Here the arming press stays silent even with the voice lamp on, unlike that of the
        // memory buttons.
        EXPECT_TRUE(spoken.isEmpty());
        EXPECT_EQ(r.WriteArmCount, StorePart::kArmed);
        EXPECT_TRUE(r.findChild<QGroupBox *>(QLatin1String(c.frame))->isVisibleTo(&r));
        EXPECT_EQ(r.REPmemFrame->isVisibleTo(&r), c.repFrameStays);

        c.click(*part);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].first, c.book);
        EXPECT_EQ(opened[0].second, r.pos() + c.offset);
        EXPECT_EQ(spoken, QStringList{QLatin1String(c.hint)});
        EXPECT_EQ(r.WriteArmCount, 0);
        // The opener holds a reference to `opened`, so the window is destroyed while that vector
        // still exists.
        root.reset();
    }
}

TEST_F(StoreTest, AnArmOfAMemoryButtonOpensTheLogDialogAtOnceAndStoresNothing)
{
    Root &r = window();
    int opened = 0;
    part->setEntryDialogOpener([&](StorePart::Book, QPoint) { ++opened; });
    const QStringList bc = rows(QStringLiteral("QRGBC"));
    // This arm counts for the log button as well, so its first press acts as a second one. Only
    // the button that spends the arm acts, and QRGBC gets no row.
    part->EntMEMBC_Click();
    part->EnterLog_Click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(rows(QStringLiteral("QRGBC")), bc);
    EXPECT_EQ(r.WriteArmCount, 0);
}

}  // namespace
}  // namespace pelorin::test
