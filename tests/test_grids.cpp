// The sked book and logbook grids: their columns, the column widths kept in twips, and the sort
// by a clicked header, which takes its field only from the grid's own columns.
#include "memory/LogGrids.h"
#include "memory/MemoryLists.h"
#include "memory/MemoryPart.h"
#include "memory/StorePart.h"
#include "platform/Database.h"
#include "tests/Fixture.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QTableView>

namespace pelorin::test {
namespace {

class GridTest : public RootFixture {
protected:
    Root &window()
    {
        Root &r = makeRoot();
        EXPECT_TRUE(seedProgramFolder().isEmpty());
        Database db;
        EXPECT_TRUE(db.open(memory::mainDatabasePath()));
        db.exec(QStringLiteral("delete from LOG"));
        db.exec(QStringLiteral("delete from SKED"));
        int nr = 0;
        for (const char *call : {"OK1XYZ", "DL1ABC", "G4ZZZ"}) {
            ++nr;
            EXPECT_GE(db.add(QStringLiteral("LOG"), {{"nr", QString::number(nr)}, {"callsign", QLatin1String(call)}}),
                      0);
            EXPECT_GE(db.add(QStringLiteral("SKED"), {{"nr", QString::number(nr)}, {"callsign", QLatin1String(call)}}),
                      0);
        }
        memory::bindLogAndSkedGrids(*root->memory);
        return r;
    }
    static QStringList column(QTableView *g, int c)
    {
        QStringList out;
        for (int row = 0; row < g->model()->rowCount(); ++row)
            out.push_back(g->model()->index(row, c).data().toString());
        return out;
    }
};

TEST_F(GridTest, GridsShowTheirColumnsInTheirOrder)
{
    Root &r = window();
    const struct {
        QTableView *grid;
        QStringList columns;
    } cases[] = {
        {r.skedGrid, {"nr", "date", "time", "callsign", "frequenzy", "mode", "description", "skip"}},
        {r.logGrid,
         {"nr", "date", "time", "callsign", "name", "frequenzy", "mode", "rxrst", "txrst", "qth", "qslstatus",
          "contact", "description"}},
    };
    for (const auto &c : cases) {
        QStringList captions;
        for (int i = 0; i < c.grid->model()->columnCount(); ++i)
            captions.push_back(c.grid->model()->headerData(i, Qt::Horizontal).toString());
        EXPECT_EQ(captions, c.columns) << c.grid->objectName().toStdString();
        EXPECT_EQ(column(c.grid, 3), QStringList({"OK1XYZ", "DL1ABC", "G4ZZZ"})) << "the stored order";
    }
    EXPECT_EQ(r.skedGrid->objectName(), "DataGrid1");
    EXPECT_EQ(r.logGrid->objectName(), "DataGrid2");
}

TEST_F(GridTest, AResizeStoresEveryColumnWidthInTwips)
{
    Root &r = window();
    r.show();
    const struct {
        QTableView *grid;
        QGroupBox *frame;
        const char *section;
        int columns;
    } cases[] = {{r.skedGrid, r.SKEDFrame, "skedwidth", 8}, {r.logGrid, r.LOGFrame, "logwidth", 13}};
    for (const auto &c : cases) {
        c.frame->show();
        for (int i = 0; i < c.columns; ++i)
            c.grid->setColumnWidth(i, 40 + i);
        c.grid->horizontalHeader()->resizeSection(2, 100);  // the user drags one column
        for (int i = 0; i < c.columns; ++i)
            EXPECT_EQ(stored(QLatin1String(c.section), QString::number(i)),
                      QString::number((i == 2 ? 100 : 40 + i) * 15))
                << c.section << " " << i;
        EXPECT_EQ(stored(QLatin1String(c.section), QString::number(c.columns)), "<missing>");
    }

    // After a restart each column has the width it had.
    root.reset();
    Root &again = makeRoot();
    again.ProgramSettings();
    EXPECT_EQ(again.skedGrid->columnWidth(2), 100);
    EXPECT_EQ(again.logGrid->columnWidth(12), 52);
}

TEST_F(GridTest, RestoredWidthsDoNotWriteTheSettings)
{
    Root &r = window();
    r.show();
    r.LOGFrame->show();
    store(QStringLiteral("logwidth"), QStringLiteral("0"), QStringLiteral("900"));
    r.ProgramSettings();
    EXPECT_EQ(r.logGrid->columnWidth(0), 60);
    EXPECT_EQ(stored(QStringLiteral("logwidth"), QStringLiteral("1")), "<missing>");
}

TEST_F(GridTest, AHeaderClickSortsByThatColumnOnly)
{
    Root &r = window();
    memory::GridModel *log = memory::gridModel(r.logGrid);
    ASSERT_NE(log, nullptr);
    EXPECT_FALSE(log->selectStatement().contains("ORDER BY"));

    for (int click = 0; click < 2; ++click) {  // no direction toggle
        emit r.logGrid->horizontalHeader()->sectionClicked(3);
        EXPECT_TRUE(log->selectStatement().endsWith(" FROM \"LOG\" ORDER BY callsign"))
            << log->selectStatement().toStdString();
        EXPECT_EQ(column(r.logGrid, 3), QStringList({"DL1ABC", "G4ZZZ", "OK1XYZ"}));
    }

    // A column the grid does not have sorts nothing.
    const QString before = log->selectStatement();
    for (int bad : {-1, 13, 99})
        EXPECT_FALSE(log->sortByGridColumn(bad));
    EXPECT_EQ(log->selectStatement(), before);

    // A refresh, as the log button's second press makes it, keeps the order and shows new rows.
    {
        Database db;
        ASSERT_TRUE(db.open(memory::mainDatabasePath()));
        ASSERT_GE(db.add(QStringLiteral("LOG"), {{"nr", "4"}, {"callsign", "AA1AA"}}), 0);
    }
    StorePart *part = StorePart::of(r);
    part->setEntryDialogOpener([](StorePart::Book, QPoint) {});
    part->EnterLog_Click();
    part->EnterLog_Click();
    for (int ms = 0; ms < 10'000 && part->storeRunning(); ++ms)
        clock.advance(1);
    EXPECT_EQ(column(r.logGrid, 3), QStringList({"AA1AA", "DL1ABC", "G4ZZZ", "OK1XYZ"}));
}

// A grid over a table of many pages reads them as the view asks for them and holds no read open on
// the database between two calls: another connection writes at once, without waiting for a lock.
TEST_F(GridTest, AWriteDoesNotWaitForAGridOverALongTable)
{
    Root &r = window();
    Database db;
    ASSERT_TRUE(db.open(memory::mainDatabasePath()));
    ASSERT_TRUE(db.exec(QStringLiteral("with recursive n(i) as (select 4 union all select i + 1 from n where i < 2000) "
                                       "insert into LOG (nr, callsign) select i, 'C' || i from n")));
    ASSERT_TRUE(memory::bindGrid(r.logGrid).isEmpty());
    QAbstractItemModel *log = r.logGrid->model();
    ASSERT_TRUE(db.exec(QStringLiteral("pragma busy_timeout = 0")));  // a write that meets a lock fails at once
    for (int row : {0, 300, 1999, 1000}) {
        EXPECT_EQ(log->index(row, 0).data().toString(), QString::number(row + 1));
        EXPECT_TRUE(db.exec(QStringLiteral("update LOG set name = ? where nr = '1'"), {QString::number(row)}))
            << "after reading row " << row << ": " << db.lastError().toStdString();
    }
    ASSERT_EQ(log->rowCount(), 2000);

    // Sorted by call sign (as text: C10 first, the three seeded calls last), the pages follow
    // the sort, and a row written after the read shows after a refresh.
    memory::GridModel *grid = memory::gridModel(r.logGrid);
    ASSERT_TRUE(grid->sortByGridColumn(3));
    EXPECT_EQ(log->index(0, 3).data().toString(), "C10");
    EXPECT_EQ(log->index(1999, 3).data().toString(), "OK1XYZ");
    ASSERT_GE(db.add(QStringLiteral("LOG"), {{"nr", "2001"}, {"callsign", "ZZ9ZZ"}}), 0);
    memory::refreshGrid(r.logGrid);
    ASSERT_EQ(log->rowCount(), 2001);
    EXPECT_EQ(log->index(2000, 3).data().toString(), "ZZ9ZZ");
}

}  // namespace
}  // namespace pelorin::test
