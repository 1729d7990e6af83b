// The special memory write buttons: the two-press arm, the row stored from what the main window shows
// for VFO1, the bank's view and its list shown again after the wait.
#include "mainwindow/ButtonBar.h"
#include "memory/MemoryLists.h"
#include "memory/MemoryPart.h"
#include "memory/SpecialWrite.h"
#include "memory/StorePart.h"
#include "platform/Database.h"
#include "settings/Transverter.h"
#include "tests/Fixture.h"
#include "transmit/TransmitPart.h"

#include <QGroupBox>
#include <QListView>

namespace pelorin::test {
namespace {

using tones::ToneLamp;

// The cases press through WriteSpecialBank or the button bar, then read the bank back with rows(),
// which opens the database itself, so the checks see what was stored and not what the window
// holds.
class SpecialWrite : public RootFixture {
protected:
    void TearDown() override
    {
        // The rotor reader is set through a free function and not on the window, so a reader left
        // by one test would answer in the next; an empty one takes it out.
        memory::setRotorReader({});
        RootFixture::TearDown();
    }

    // A main window over fresh databases with CAT on, VFO1 at 145.500.000 in FM; no frame sent yet.
    Root &window()
    {
        Root &r = rootWithCatOn();
        EXPECT_TRUE(seedProgramFolder().isEmpty());
        showFrequency(r, 0, QStringLiteral("145.500.000"));
        r.Vfo1ModeText = QStringLiteral("FM");
        // Last on purpose: switching CAT on has already sent frames, and the tests that expect
        // writes() to be empty would count them.
        link.clearRecords();
        return r;
    }

    // The expected rows start with nr 1, so a bank has to be empty before the press. The ASSERTs
    // here leave this helper only, not the calling test.
    static void emptyBank(const QString &table)
    {
        Database db;
        ASSERT_TRUE(db.open(memory::specialDatabasePath(), Database::Mode::ReadWrite));
        ASSERT_TRUE(db.exec(QStringLiteral("delete from ") + table));
    }

    // The rows of a special table, each as its values joined by "|", all in one text.
    static QString rows(const QString &table)
    {
        Database db;
        EXPECT_TRUE(db.open(memory::specialDatabasePath(), Database::Mode::ReadOnly));
        DbRows rs = db.query(
            QStringLiteral("select nr,frequenzy,transfrequenzy,mode,text,offset,dcs,dec,enc,az,el,serial,skip from ") +
            table);
        QStringList out;
        while (rs.next())
            out.push_back(rs.texts().join(QLatin1Char('|')));
        // An empty table gives an empty text, which compares equal to QString(); that is how the
        // tests say "nothing stored".
        return out.join(QLatin1Char('\n'));
    }

    // Runs the wait after a store on the test's clock, 1 ms a step. The limit of 10,000 steps
    // turns a write that never ends into a failed check instead of a hang.
    void finishWrite(Root &r)
    {
        for (int ms = 0; ms < 10'000 && memory::specialWriteRunning(*StorePart::of(r)); ++ms)
            clock.advance(1);
        EXPECT_FALSE(memory::specialWriteRunning(*StorePart::of(r)));
    }
};

TEST_F(SpecialWrite, TheSecondPressStoresWhatVfo1ShowsAndSendsNothing)
{
    struct Case {
        const char *name;
        std::function<void(Root &)> setUp;
        const char *row;
    };
    const Case cases[] = {
        {"plain", [](Root &) {}, "1|145.500.000|0|FM|automatic saved|0|0|0|0|0|0|0|0"},
        {"shift, tones, transverter and a fresh rotor reading",
         [](Root &r) {
             // Offset, minus and the switched-on shift together give the "-0.6" of the offset
             // column: the unit is dropped and the sign put in front.
             r.transmit->setVfo1Offset(QStringLiteral("0.6mhz"));
             r.transmit->setVfo1Minus(true);
             r.transmit->setVfo1ShiftOn(true);
             // Each lamp gets a value and is lit; the three texts land in the columns dcs, dec and
             // enc as 023, 88.5 and 100.0.
             for (auto [lamp, text] : {std::pair{ToneLamp::Dcs, "023"}, std::pair{ToneLamp::Decoder, "88.5"},
                                       std::pair{ToneLamp::Encoder, "100.0"}}) {
                 r.toneLamps->setValue(0, lamp, QLatin1String(text));
                 r.toneLamps->setLit(0, lamp, true);
             }
             r.displays->setText(VfoDisplays::Transverter1, QStringLiteral("10.368.500.000"));
             r.transverterDisplays->setShown(0, true);
             memory::setRotorReader([] { return memory::RotorReading{QStringLiteral("123"), QStringLiteral("45")}; });
         },
         "1|145.500.000|10.368.500.000|FM|automatic saved|-0.6|023|88.5|100.0|123|45|1|0"},
        {"an entry being typed on VFO1: where the radio is, never the typed text",
         [](Root &r) { r.displays->setText(VfoDisplays::Vfo1, QStringLiteral("14.2_")); },
         "1|145.500.000|0|FM|automatic saved|0|0|0|0|0|0|0|0"},
        {"a rotor that did not answer now",
         [](Root &) { memory::setRotorReader([] { return std::optional<memory::RotorReading>(); }); },
         "1|145.500.000|0|FM|automatic saved|0|0|0|0|0|0|0|0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so that tones, shift and arm count of the case before do not
        // reach this one.
        root.reset();
        Root &r = window();
        c.setUp(r);
        emptyBank(QStringLiteral("QRGSpec"));
        // Table names run one behind the bank numbers: bank 1 is QRGSpec and bank 2 is QRGSpec1.
        // The neighbour's rows are noted to show that the write stays in its own bank.
        const QString before = rows(QStringLiteral("QRGSpec1"));

        memory::WriteSpecialBank(*StorePart::of(r), 1);
        EXPECT_EQ(r.WriteArmCount, StorePart::kArmed);
        EXPECT_EQ(rows(QStringLiteral("QRGSpec")), QString()) << "a single press stores nothing";
        memory::WriteSpecialBank(*StorePart::of(r), 1);

        // Row and arm count are checked before the wait has run: the second press stores at once.
        // The wait is then run to its end, so that a frame sent during it would be caught too.
        EXPECT_EQ(r.WriteArmCount, 0);
        EXPECT_EQ(rows(QStringLiteral("QRGSpec")), QLatin1String(c.row));
        EXPECT_EQ(rows(QStringLiteral("QRGSpec1")), before);
        finishWrite(r);
        EXPECT_TRUE(writes().isEmpty()) << "nothing goes to the transceiver";
        // TearDown comes once, after the last case; without this the reader of one case would
        // still answer in the next.
        memory::setRotorReader({});
    }
}

TEST_F(SpecialWrite, EveryPressShowsTheBankAndTheListShowsTheRowAfterTheWait)
{
    Root &r = window();
    memory::LoadDataBase(*root->memory);
    // The lists count from 0, so index 2 is the list of bank 3.
    QListView *list = r.memory->ListSpecMemAll[2];
    const int shown = list->model()->rowCount();
    r.activity->setOn(Activity::Voice, true);

    memory::WriteSpecialBank(*StorePart::of(r), 3);
    // The arming press alone already switches the view and stores it as the start view.
    EXPECT_EQ(stored(QStringLiteral("operation"), QStringLiteral("start")), QStringLiteral("memS3"));
    EXPECT_TRUE(r.Frame1->isVisibleTo(&r));
    EXPECT_FALSE(r.LOGFrame->isVisibleTo(&r));
    EXPECT_TRUE(list->isVisibleTo(&r));
    EXPECT_FALSE(r.memory->ListSpecMemAll[0]->isVisibleTo(&r));
    EXPECT_TRUE(spoken.isEmpty()) << "the arming press speaks nothing";

    memory::WriteSpecialBank(*StorePart::of(r), 3);
    EXPECT_EQ(spoken, QStringList{QStringLiteral("Writing memory, to special memory bank 3")});
    EXPECT_EQ(list->model()->rowCount(), shown) << "shown after the wait";
    // A third press during the wait. Had it been taken, it would have armed again and left the
    // count at kArmed instead of 0.
    memory::WriteSpecialBank(*StorePart::of(r), 3);
    EXPECT_EQ(r.WriteArmCount, 0) << "presses meanwhile are ignored";
    finishWrite(r);
    ASSERT_EQ(list->model()->rowCount(), shown + 1);
    EXPECT_TRUE(list->model()->index(shown, 0).data().toString().contains(QStringLiteral("\t145.500.000\t0\tFM\t")));
}

TEST_F(SpecialWrite, TheBarsWriteButtonsStoreIntoTheirBanks)
{
    // Index of the button on the bar and the table it must write to; the indexes follow no order,
    // so each pair is spelled out.
    const std::pair<int, const char *> buttons[] = {
        {7, "QRGSpec"}, {0, "QRGSpec1"}, {12, "QRGSpec2"}, {15, "QRGSpec3"}};
    for (auto [index, table] : buttons) {
        SCOPED_TRACE(table);
        root.reset();
        Root &r = window();
        emptyBank(QLatin1String(table));
        r.buttonBar->cmd1_Click(index);
        r.buttonBar->cmd1_Click(index);
        EXPECT_EQ(rows(QLatin1String(table)), QStringLiteral("1|145.500.000|0|FM|automatic saved|0|0|0|0|0|0|0|0"));
        finishWrite(r);
    }
}

TEST_F(SpecialWrite, WithNoKnownFrequencyNothingIsStoredAndTheUserIsTold)
{
    // CAT on, the radio not answered yet: VFO1's display shows its default text only.
    Root &r = rootWithCatOn();
    ASSERT_TRUE(seedProgramFolder().isEmpty());
    emptyBank(QStringLiteral("QRGSpec"));
    // Both presses are refused before they arm: hence two messages and an arm count of 0. A first
    // press that armed would leave just one message.
    for (int press = 0; press < 2; ++press)
        memory::WriteSpecialBank(*StorePart::of(r), 1);
    EXPECT_EQ(rows(QStringLiteral("QRGSpec")), QString());
    EXPECT_EQ(r.WriteArmCount, 0);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, QStringLiteral("The frequency of VFO1 is not known yet: nothing stored."));
}

TEST_F(SpecialWrite, WhileCrossbandRunsAPressChangesNothing)
{
    Root &r = window();
    r.CrossOn = 1;
    const QString before = rows(QStringLiteral("QRGSpec1"));
    link.clearRecords();
    for (int press = 0; press < 2; ++press)
        memory::WriteSpecialBank(*StorePart::of(r), 2);
    EXPECT_EQ(r.WriteArmCount, 0);
    EXPECT_EQ(rows(QStringLiteral("QRGSpec1")), before);
    // "<missing>" stands for a key that is not in the store: the presses did not even switch the
    // view, which an ordinary arming press does.
    EXPECT_EQ(stored(QStringLiteral("operation"), QStringLiteral("start")), QStringLiteral("<missing>"));
    EXPECT_TRUE(writes().isEmpty());
}

}  // namespace
}  // namespace pelorin::test
