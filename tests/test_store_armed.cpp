// The write buttons as the user sees them: the button whose press armed stays pressed until the
// second press or the arm's lapse, and the list shows the stored row after a store.
#include "mainwindow/ButtonBar.h"
#include "memory/MemoryLists.h"
#include "memory/MemoryPart.h"
#include "memory/SpecialWrite.h"
#include "memory/StorePart.h"
#include "modes/ModePart.h"
#include "platform/Database.h"
#include "tests/Fixture.h"
#include "transmit/TransmitPart.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QGroupBox>
#include <QListView>
#include <QSet>

namespace pelorin::test {
namespace {

class StoreArmed : public RootFixture {
protected:
    // A main window over fresh databases, CAT on, VFO1 at 14.200.000 in USB.
    Root &window()
    {
        Root &r = makeRoot();
        EXPECT_TRUE(seedProgramFolder().isEmpty());
        RadioStateDoor(*r.radio).setCatOn(true);
        RadioStateDoor(*r.radio).setFrequency(cat::Vfo::Main, 14'200'000);
        r.radio->setModeMarks(0, LampUsb);
        part = StorePart::of(r);
        return r;
    }
    QList<QPushButton *> checkedButtons() const
    {
        QList<QPushButton *> out;
        for (QPushButton *b : {part->EntMEM, part->EntMEMBC, part->EntMEMBeac, part->EntMEMpriv, part->EntMEMPriv2,
                               part->EntMEMSat, part->EntMEMcross, part->EntmemREP, part->EnterLog, part->EnterSKED})
            if (b->isChecked())
                out.push_back(b);
        return out;
    }
    void finishStore()
    {
        for (int ms = 0; ms < 10'000 && part->storeRunning(); ++ms)
            clock.advance(1);
        EXPECT_FALSE(part->storeRunning());
    }

    StorePart *part = nullptr;
};

TEST_F(StoreArmed, TheArmingButtonStaysPressedUntilTheSecondPressOrTheLapse)
{
    Root &r = window();
    part->EntMEMBC->click();
    EXPECT_EQ(checkedButtons(), QList<QPushButton *>{part->EntMEMBC});
    part->EntMEMBC->click();  // stores
    EXPECT_FALSE(part->armed());
    EXPECT_TRUE(checkedButtons().isEmpty());
    finishStore();

    part->EntMEM->click();
    EXPECT_EQ(checkedButtons(), QList<QPushButton *>{part->EntMEM});
    for (int tick = 1; tick < StorePart::kArmTicks; ++tick)
        part->clockTick();
    EXPECT_EQ(checkedButtons(), QList<QPushButton *>{part->EntMEM});
    part->clockTick();
    EXPECT_FALSE(part->armed());
    EXPECT_TRUE(checkedButtons().isEmpty()) << "the lapse lifts it";

    // A press that is refused arms nothing and stays up.
    RadioStateDoor(*r.radio).setCatOn(false);
    part->EntMEMpriv->click();
    EXPECT_FALSE(part->armed());
    EXPECT_TRUE(checkedButtons().isEmpty());
}

TEST_F(StoreArmed, TheSpecialWriteButtonsShowTheirArmPressedToo)
{
    Root &r = window();
    QPushButton *s1 = r.buttonBar->cmd1[7];   // "S1-write"
    QPushButton *s3 = r.buttonBar->cmd1[12];  // "S3-write"
    s1->click();
    EXPECT_TRUE(part->armed());
    EXPECT_TRUE(s1->isChecked());
    EXPECT_FALSE(s3->isChecked());
    s1->click();  // stores into bank 1
    EXPECT_FALSE(part->armed());
    EXPECT_FALSE(s1->isChecked());

    // An arm that another write button set is shown on that button alone, and lifts on its lapse.
    for (int ms = 0; ms < 10'000 && memory::specialWriteRunning(*part); ++ms)
        clock.advance(1);
    s3->click();
    part->EntMEMBC->click();  // completes the arm: a broadcast store
    EXPECT_FALSE(s3->isChecked());
    EXPECT_TRUE(checkedButtons().isEmpty());
    finishStore();
    s3->click();
    EXPECT_TRUE(s3->isChecked());
    for (int tick = 0; tick < StorePart::kArmTicks; ++tick)
        part->clockTick();
    EXPECT_FALSE(s3->isChecked());
}

// Another copy of the program writing to the same database: a write button's store is tried again
// on the clock while the window goes on, and lands once the other copy lets go; if it never does,
// the user is told and nothing is half-written.
TEST_F(StoreArmed, AStoreIntoABusyDatabaseWaitsForItOrSaysSo)
{
    Root &r = window();
    const auto rowsOf = [](const QString &path, const QString &table) {
        Database db;
        EXPECT_TRUE(db.open(path, Database::Mode::ReadWrite));
        DbRows rows = db.query(QStringLiteral("select count(*) from ") + table);
        return rows.next() ? rows.text(0).toInt() : -1;
    };
    const int before = rowsOf(memory::mainDatabasePath(), QStringLiteral("qrgBC"));
    {
        Database other;
        ASSERT_TRUE(other.open(memory::mainDatabasePath(), Database::Mode::ReadWrite));
        ASSERT_TRUE(other.exec(QStringLiteral("begin exclusive")));
        part->EntMEMBC->click();
        part->EntMEMBC->click();
        EXPECT_TRUE(part->storeRunning());
        clock.advance(memory::MemoryStore::kBusyRetryMs * 2);
        EXPECT_TRUE(part->storeRunning()) << "still waiting for the other copy";
        part->EntMEMBC->click();  // ignored while the store waits
        EXPECT_FALSE(part->armed());
        ASSERT_TRUE(other.exec(QStringLiteral("rollback")));
    }
    finishStore();
    EXPECT_EQ(rowsOf(memory::mainDatabasePath(), QStringLiteral("qrgBC")), before + 1);
    EXPECT_TRUE(messages.empty());

    const int special = rowsOf(memory::specialDatabasePath(), QStringLiteral("QRGSpec"));
    Database other;
    ASSERT_TRUE(other.open(memory::specialDatabasePath(), Database::Mode::ReadWrite));
    ASSERT_TRUE(other.exec(QStringLiteral("begin exclusive")));
    r.buttonBar->cmd1[7]->click();
    r.buttonBar->cmd1[7]->click();
    for (int ms = 0; ms < 30'000 && memory::specialWriteRunning(*part); ms += 10)
        clock.advance(10);
    EXPECT_FALSE(memory::specialWriteRunning(*part));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains(Database::kBusyText)) << messages[0].text.toStdString();
    ASSERT_TRUE(other.exec(QStringLiteral("rollback")));
    EXPECT_EQ(rowsOf(memory::specialDatabasePath(), QStringLiteral("QRGSpec")), special);
}

TEST_F(StoreArmed, AfterAStoreTheListShowsAndSelectsTheStoredRowWithoutRecallingIt)
{
    Root &r = window();
    {
        // More rows before the new one than the list shows.
        Database db;
        ASSERT_TRUE(db.open(memory::mainDatabasePath(), Database::Mode::ReadWrite));
        for (int i = 1; i <= 80; ++i)
            ASSERT_TRUE(db.exec(QStringLiteral("insert into qrgBC (nr,frequenzy,mode,text,skip) values "
                                               "(%1,'1.%2.000','AM','row','0')")
                                    .arg(i)
                                    .arg(i, 3, 10, QLatin1Char('0'))));
    }
    memory::LoadDataBase(*r.memory);
    r.show();
    QListView *list = r.memory->ListBC;
    part->EntMEMBC_Click();
    r.BCmemFrame->show();
    list->show();
    const QString line1 = r.memory->CHnr->text();
    link.clearRecords();
    part->EntMEMBC_Click();
    finishStore();
    const QModelIndexList found =
        list->model()->match(list->model()->index(0, 0), Qt::DisplayRole,
                             QStringLiteral("14.200.000 USB automatic save"), 1, Qt::MatchStartsWith);
    ASSERT_EQ(found.size(), 1);
    const QModelIndex stored = found[0];
    EXPECT_GE(stored.row(), 80);
    EXPECT_EQ(MemoryPart::selectedRow(list), stored.row());
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(stored)));
    EXPECT_EQ(r.memory->CHnr->text(), line1) << "the stored row is not recalled";
    EXPECT_TRUE(link.writes().isEmpty());
}

// A screen reader works a write button through its accessibility action: the one these checkable
// buttons offer is Toggle, and it does what a click does. The first arms (the button stays pressed
// through the arm's clock), the second writes. Every checkable button of the main window is one that
// arms on a click, and each is tried.
TEST_F(StoreArmed, EveryArmingButtonArmsAndWritesOnItsAccessibilityAction)
{
    Root &r = window();
    RadioStateDoor(*r.radio).setSatOn(true);
    RadioStateDoor(*r.radio).setFrequency(cat::Vfo::SatRx, 145'900'000);
    RadioStateDoor(*r.radio).setFrequency(cat::Vfo::SatTx, 435'300'000);
    r.radio->setModeMarks(0, LampFm);
    r.radio->setModeMarks(1, LampUsb);
    r.transmit->setVfo1Offset(QStringLiteral("0.6mhz"));
    r.transmit->setVfo1ShiftOn(true);
    r.transmit->setVfo1Minus(true);
    int dialogs = 0;
    part->setEntryDialogOpener([&dialogs](StorePart::Book, QPoint) { ++dialogs; });
    const auto writing = [this] { return part->storeRunning() || memory::specialWriteRunning(*part); };

    QList<QPushButton *> arming;
    for (QPushButton *b : r.findChildren<QPushButton *>())
        if (b->isCheckable())
            arming << b;
    QList<QPushButton *> expected{part->EntMEM,      part->EntMEMBC,    part->EntMEMBeac, part->EntMEMpriv,
                                  part->EntMEMPriv2, part->EntMEMSat,   part->EntMEMcross, part->EntmemREP,
                                  part->EnterLog,    part->EnterSKED};
    for (const int bank : {7, 0, 12, 15})  // "S1-write" .. "S4-write"
        expected << r.buttonBar->cmd1[size_t(bank)];
    EXPECT_EQ(QSet<QPushButton *>(arming.begin(), arming.end()), QSet<QPushButton *>(expected.begin(), expected.end()));

    // A screen reader presses what is on screen: the window shown, and each button in the view that
    // shows it.
    r.show();
    for (QPushButton *b : expected) {
        SCOPED_TRACE(b->objectName().toStdString() + " \"" + b->text().toStdString() + "\"");
        for (QWidget *w = b; w && w != &r; w = w->parentWidget())
            if (w->isHidden())
                w->show();
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(b);
        ASSERT_NE(face, nullptr);
        QAccessibleActionInterface *actions = face->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        const int dialogsBefore = dialogs;
        const qsizetype messagesBefore = messages.size();

        // The Toggle is answered at once; its click follows from the event loop.
        actions->doAction(QAccessibleActionInterface::toggleAction());
        pumpEvents();
        EXPECT_TRUE(part->armed());
        EXPECT_EQ(part->armedButton(), b);
        EXPECT_TRUE(face->state().checked) << "the screen reader hears it pressed";
        EXPECT_FALSE(writing());
        part->clockTick();
        EXPECT_TRUE(b->isChecked()) << "the arm holds on the clock";

        actions->doAction(QAccessibleActionInterface::toggleAction());
        pumpEvents();
        EXPECT_FALSE(part->armed());
        EXPECT_FALSE(b->isChecked());
        EXPECT_FALSE(face->state().checked);
        EXPECT_TRUE(writing()) << "the second Toggle writes";
        if (b == part->EnterLog || b == part->EnterSKED) {
            EXPECT_EQ(dialogs, dialogsBefore + 1);
        }
        EXPECT_EQ(messages.size(), messagesBefore);
        for (int ms = 0; ms < 30'000 && writing(); ms += 10)
            clock.advance(10);
        ASSERT_FALSE(writing());
    }
    // Drawing the arm acts on nothing.
    part->armBy(part->EntMEMBC);
    part->disarm();
    EXPECT_FALSE(part->armed());
    EXPECT_FALSE(writing());
}

}  // namespace
}  // namespace pelorin::test
