// The memory lists of the main window: the loader filling the 25 lists from the two databases (made
// from the shipped templates in a fresh program folder), their skip lists, the sked book and logbook
// grids, and the band memory recall by click and double click against the FT-847 simulator.
#include "tests/Fixture.h"

#include "memory/LogGrids.h"
#include "memory/MemoryListModel.h"
#include "memory/MemoryLists.h"
#include "memory/MemoryPart.h"
#include "platform/Database.h"
#include "transmit/TransmitPart.h"
#include "windows/InputGate.h"
#include "windows/PressAtOnce.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableView>

#include <functional>
#include <numeric>

namespace pelorin::test {
namespace {

using memory::RowForm;

// Warnings written to the log while a test runs.
QStringList g_log;
// While installed this is the sole receiver of Qt's messages: warnings are kept in g_log, and
// debug, info and critical messages are dropped, since the former handler is not called from here.
void recordLog(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtWarningMsg)
        g_log.push_back(text);
}

// The tests reach the widgets by object name below the root window and read back what a load or a
// recall left in them. Rows, fields and skip lists are compared as text, and frames come from the
// simulated radio at the other end of the link.
class MemoryTest : public RootFixture {
protected:
    void SetUp() override
    {
        // The base goes first and the handler comes last, so warnings given while the base sets up
        // are not counted in g_log. Windows are made later, in the test itself, and their warnings
        // do count.
        RootFixture::SetUp();
        g_log.clear();
        m_previousHandler = qInstallMessageHandler(recordLog);
    }
    void TearDown() override
    {
        // A test's observer holds a reference to a local list of that test, which is gone by the
        // time this runs. It has to be taken out before the base tears down, or a settings write
        // made there would reach the dead list.
        SettingsStore::setWriteObserver({});
        // Put back before the base tears down, so warnings from closing the window go to the
        // former handler and not to g_log.
        qInstallMessageHandler(m_previousHandler);
        RootFixture::TearDown();
    }

    // Searches the whole tree below the root window and gives nullptr where no list has that name.
    // items() accepts the null; select(), fieldsOf() and mouse() use the pointer unchecked.
    QListView *list(const QString &name) const { return root->findChild<QListView *>(name); }
    // An unknown name gives the same empty result as a list without rows, so a test that expects
    // emptiness has to be sure of the name.
    QStringList items(const QString &name) const
    {
        QStringList out;
        QListView *l = list(name);
        for (int i = 0; l && i < l->model()->rowCount(); ++i)
            out.push_back(l->model()->index(i, 0).data().toString());
        return out;
    }
    // Selects a row from code, as the memory scanner does.
    static void select(QListView *l, int row) { l->setCurrentIndex(l->model()->index(row, 0)); }
    // Takes the record's values from the model and not from the row text, so blanks or TABs inside
    // a value cannot blur where one field ends.
    static QStringList fieldsOf(QListView *l, int row) { return memory::rowFields(l->model()->index(row, 0)); }
    QString skip(const QString &key) { return stored(QStringLiteral("SkipMem"), key); }
    QLabel *label(const char *name) const { return root->findChild<QLabel *>(QLatin1String(name)); }

    // Runs statements on a database of the program folder.
    void edit(const QString &file, const QStringList &statements, const std::vector<QVariantList> &params = {})
    {
        // The connection is local to this call, so a load that follows does not share it. A failed
        // ASSERT leaves this helper alone; the calling test runs on with the failure recorded.
        Database db;
        ASSERT_TRUE(db.open(programFolder() + QLatin1Char('/') + file)) << db.lastError().toStdString();
        // Statements and parameters pair up by position, so a statement without parameters needs
        // an empty entry whenever a later one has some: "delete ..." takes {} and the insert after
        // it takes the next entry. Statements beyond the end of params run with none.
        for (qsizetype i = 0; i < statements.size(); ++i)
            ASSERT_TRUE(db.exec(statements[i], size_t(i) < params.size() ? params[size_t(i)] : QVariantList{}))
                << statements[i].toStdString() << ": " << db.lastError().toStdString();
    }

    // A mouse press, release or double click in the middle of a list item, as the user makes it.
    static void mouse(QListView *l, QEvent::Type type, int row)
    {
        // visualRect answers in viewport coordinates, which is why the event goes to the viewport
        // and not to the list itself. The row needs a place on the screen, so the tests show the
        // window before they click.
        const QPoint p = l->visualRect(l->model()->index(row, 0)).center();
        // The buttons of a mouse event are those held after it: on a release the left one is
        // already up, while the button that caused the event is still named as the left one.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(p), QPointF(l->viewport()->mapToGlobal(p)), Qt::LeftButton, held, Qt::NoModifier);
        // sendEvent delivers at once and returns when the list has handled the event, so the
        // effects can be checked without running the event loop.
        QApplication::sendEvent(l->viewport(), &e);
    }
    static void click(QListView *l, int row)
    {
        mouse(l, QEvent::MouseButtonPress, row);
        mouse(l, QEvent::MouseButtonRelease, row);
    }
    // Follows Qt's order for a double click: press, release, double click, release. The list
    // therefore sees a full single click first, and tests have to expect its recall ahead of the
    // double click's own.
    static void doubleClick(QListView *l, int row)
    {
        click(l, row);
        mouse(l, QEvent::MouseButtonDblClick, row);
        mouse(l, QEvent::MouseButtonRelease, row);
    }

    // The frames the simulated radio received since the last clear.
    QList<QByteArray> frames() { return link.sim().frames(); }

    // Moves the clock on until the band recall under way has run its last step.
    void finishRecall()
    {
        // Steps the test clock by 1 ms so that each timed step of the recall comes due in turn.
        // The limit of 10,000 steps turns a recall that never ends into a failed check instead of
        // an endless loop.
        for (int ms = 0; ms < 10'000 && root->memory->recallRunning(); ++ms)
            clock.advance(1);
        // Tells a recall that finished from a loop that merely ran out of steps.
        EXPECT_FALSE(root->memory->recallRunning());
    }

    // The handler found at SetUp, kept so that TearDown can put it back for the next test.
    QtMessageHandler m_previousHandler = nullptr;
};

// The row a list shows for a record, written out from the forms the lists use.
QString expectedRow(RowForm form, QStringList v)
{
    // v holds the record in the order the list's select gives it, with the record number at index
    // 0. Apart from the special form the number and the skip mark stay out of the text. Null comes
    // as an empty string, so a band row with nothing but a frequency reads "14.235.000  ", with
    // both separating blanks kept.
    switch (form) {
    case RowForm::Special: {
        QString t = v[2];
        // Only blanks are taken off, and only at the two ends: "  145.500.000  " becomes
        // "145.500.000". The other columns keep theirs, so "a  b" stays as it is.
        while (t.startsWith(QLatin1Char(' ')))
            t.remove(0, 1);
        while (t.endsWith(QLatin1Char(' ')))
            t.chop(1);
        v[2] = t;
        // The special form shows the complete record: 13 values joined by 12 TABs, number and skip
        // mark included.
        return v.join(QLatin1Char('\t'));
    }
    case RowForm::Band:
        return v[1] + " " + v[2] + " " + v[3];
    // Index 1 and 2 are the first frequency and its mode, 3 and 4 the second pair, 5 the text. The
    // two offsets in the table are not part of the selected record.
    case RowForm::Satellite:
        return v[1] + " " + v[2] + " " + v[3] + " " + v[4] + " " + v[5];
    case RowForm::Repeater:
        return v[1] + " " + v[2] + " " + v[3] + " " + v[4];
    }
    // Each of the four forms returns above; a value outside them gives an empty row, which matches
    // no sample row.
    return {};
}

// ---- Loading -------------------------------------------------------------------------------------------

using MemoryLoad = MemoryTest;

// Runs each list's own select a second time on a separate connection, builds the expected rows
// with expectedRow and compares both the texts and the fields behind them. The models under test
// take no part in making the expectation.
TEST_F(MemoryLoad, FillsAll25ListsFromTheTemplatesInTheirRowForms)
{
    makeRoot();
    ASSERT_TRUE(QFile::exists(memory::mainDatabasePath()));
    ASSERT_TRUE(QFile::exists(memory::specialDatabasePath()));
    memory::LoadDataBase(*root->memory);

    int lists = 0;
    for (const memory::ListSpec &spec : memory::listSpecs()) {
        SCOPED_TRACE(spec.list);
        QListView *l = list(QLatin1String(spec.list));
        ASSERT_NE(l, nullptr);
        ++lists;
        Database db;
        // Opened read only, so the check cannot change the database that it compares the lists
        // with.
        ASSERT_TRUE(db.open(spec.special ? memory::specialDatabasePath() : memory::mainDatabasePath(),
                            Database::Mode::ReadOnly));
        QStringList rows;
        std::vector<QStringList> fields;
        DbRows rs = db.query(QLatin1String(spec.select));
        while (rs.next()) {
            rows.push_back(expectedRow(spec.form, rs.texts()));
            fields.push_back(rs.texts());
        }
        // Without this an empty table and an empty list would agree and the comparison would prove
        // nothing.
        ASSERT_FALSE(rows.isEmpty()) << "the template has sample rows in every memory table";
        if (spec.sorted) {
            // Sorts row numbers instead of the rows, so that texts and fields can be put in the
            // same order afterwards. The sort is stable: rows whose texts differ only in case, or
            // not at all, stay in table order.
            std::vector<int> order(size_t(rows.size()));
            std::iota(order.begin(), order.end(), 0);
            std::stable_sort(order.begin(), order.end(),
                             [&](int a, int b) { return rows[a].compare(rows[b], Qt::CaseInsensitive) < 0; });
            QStringList sortedRows;
            std::vector<QStringList> sortedFields;
            for (int i : order) {
                sortedRows.push_back(rows[i]);
                sortedFields.push_back(fields[size_t(i)]);
            }
            rows = sortedRows;
            fields = sortedFields;
        }
        EXPECT_EQ(items(QLatin1String(spec.list)), rows);
        for (int i = 0; i < l->model()->rowCount(); ++i)
            EXPECT_EQ(fieldsOf(l, i), fields[size_t(i)]);
        // Loading leaves no row selected; a selection would start a recall.
        EXPECT_EQ(MemoryPart::selectedRow(l), -1);
        EXPECT_EQ(skip(QLatin1String(spec.key)), "");  // the templates mark nothing
    }
    EXPECT_EQ(lists, 25);

    // The forms, as the lists show them.
    EXPECT_EQ(items("List20m").value(2), "14.200.000 USB DX window");
    // This list is ordered as text and not by number: "145.800.000" stands before "29.400.000"
    // because '1' sorts before '2'.
    EXPECT_EQ(items("ListSAT"),
              (QStringList{"145.800.000 FM 145.990.000 FM voice downlink", "29.400.000 USB 145.900.000 USB linear",
                           "435.300.000 FM 145.850.000 FM FM satellite"}));
    EXPECT_EQ(items("ListREPuhf").value(0), "438.650.000 FM -7.6 club");
    // Here table order holds. Sorted as text, "153.000" would come before "9.410.000".
    EXPECT_EQ(items("ListBC").mid(0, 2), (QStringList{"9.410.000 AM shortwave BC", "153.000 AM longwave BC"}));
    // 13 fields with 12 TABs between them, beginning with the record number and ending with the
    // skip mark, here 0.
    EXPECT_EQ(items("ListSpecMemAll(0)").value(0), "1\t145.500.000\t0\tFM\tFM calling\t0\t0\t0\t0\t0\t0\t0\t0");

    // Loading again gives the same lists, never doubled ones.
    const QStringList before = items("List2m");
    memory::LoadDataBase(*root->memory);
    EXPECT_EQ(items("List2m"), before);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(g_log.isEmpty()) << g_log.join("\n").toStdString();
}

TEST_F(MemoryLoad, TheSkipListsGoToTheSettingsFileInOneWrite)
{
    makeRoot();
    // A value of another section, stored before the load, shows further down that writing the skip
    // lists keeps the rest of the settings file.
    store(QStringLiteral("Serial"), QStringLiteral("ptt"), QStringLiteral("RTS"));
    QStringList written;
    // Set after the value above is stored, so that write is not counted; from here on each write
    // adds the path of its file.
    SettingsStore::setWriteObserver([&](const QString &path) { written.push_back(path); });
    memory::LoadDataBase(*root->memory);
    // The whole list is compared: a second write, or one to another file, would add an entry and
    // fail.
    EXPECT_EQ(written, QStringList{SettingsStore::filePath(QStringLiteral("Vantorel"))}) << "one write for 25 lists";
    EXPECT_EQ(skip("ListSpecMemAll(0)"), "");
    EXPECT_EQ(stored(QStringLiteral("Serial"), QStringLiteral("ptt")), "RTS");
    // Loaded again with nothing changed: the file is not written at all.
    written.clear();
    memory::LoadDataBase(*root->memory);
    EXPECT_TRUE(written.isEmpty());
    // The observer refers to the local list, so it is taken out while that list still exists.
    SettingsStore::setWriteObserver({});
}

TEST_F(MemoryLoad, RowsKeepEveryFieldAsStoredAndSkipListsTakeExactMarksOnly)
{
    makeRoot();
    // A table name cannot be a bound parameter, so it is put into the text through %1; the values
    // are bound, which lets Null and TAB arrive unchanged.
    const QString band = "insert into %1 (nr,frequenzy,mode,text,skip) values (?,?,?,?,?)";
    const QString sat = "insert into %1 (nr,frequenzy,mode,frequenzy2,mode2,offset,offset2,text,skip) values "
                        "(?,?,?,?,?,?,?,?,?)";
    const QString rep = "insert into %1 (nr,frequenzy,mode,offset,text,skip) values (?,?,?,?,?,?)";
    const QVariant null;
    // The 20 statements and 20 parameter lists run in step, each {} belonging to a delete. The
    // rows cover marks with a blank before or after the 1, Null in the single columns, a TAB
    // inside a text and a marked row without a frequency.
    edit(memory::kMainDatabase,
         {"delete from QRG20",    band.arg("QRG20"),       band.arg("QRG20"),       band.arg("QRG20"),
          band.arg("QRG20"),      band.arg("QRG20"),       band.arg("QRG20"),       band.arg("QRG20"),
          "delete from QRGsat",   sat.arg("QRGsat"),       sat.arg("QRGsat"),       sat.arg("QRGsat"),
          "delete from QRGcross", sat.arg("QRGcross"),     "delete from QRGREPuhf", rep.arg("QRGREPuhf"),
          rep.arg("QRGREPuhf"),   "delete from QRGREPvhf", "delete from QRG80",     band.arg("QRG80")},
         {{},
          {"1", "14.200.000", "USB", "DX window", "1"},
          {"2", "14.225.000", "USB", "a 1 before", " 1"},
          {"3", "14.230.000", "USB", "a 1 after", "1 "},
          {"4", "14.235.000", null, null, null},
          {"5", "14.250.000", "CW", "longer than fifteen characters", "1"},
          {"6", "14.260.000", "USB", "tab\tinside", "0"},
          {"7", null, "USB", "no frequency", "1"},
          {},
          {"1", "29.400.000", "USB", "145.900.000", "USB", "0.0", "0.0", "linear", "1"},
          {"2", "145.800.000", "FM", "435.300.000", "USB", "9.9", "9.9", "test", "1"},
          {"3", "435.300.000", "FM", "145.850.000", "FM", null, null, "FM sat", "1"},
          {},
          {"1", "145.500.000", "FM", "433.500.000", "FM", "0.0", "0.0", "cross", "1"},
          {},
          {"1", "438.650.000", "FM", "-7.6", "club", "0"},
          {"2", "439.000.000", "FM", null, "club", "0"},
          {},
          {},
          {"1", "3.650.000", "LSB", "only", "1"}});
    // These values stand in the statements themselves: the third column of the first row has
    // blanks around it, its text has two blanks inside, and the second row has a Null.
    edit(memory::kSpecialDatabase,
         {"delete from QRGSpec1",
          "insert into QRGSpec1 values ('1','145.500.000','  145.500.000  ','FM','a  "
          "b','0','0','0','0','0','0','0','1')",
          "insert into QRGSpec1 values ('2','145.550.000','0','FM','x',NULL,'0','0','0','0','0','0','0')",
          "insert into QRGSpec1 values ('3','145.600.000','0','FM','y','0','0','0','0','0','0','0','1')"});
    memory::LoadDataBase(*root->memory);

    EXPECT_EQ(items("List20m"),
              (QStringList{"14.200.000 USB DX window", "14.225.000 USB a 1 before", "14.230.000 USB a 1 after",
                           "14.235.000  ", "14.250.000 CW longer than fifteen characters", "14.260.000 USB tab\tinside",
                           " USB no frequency"}));
    // Each row marked exactly "1" adds its frequency and a hyphen. Rows 1 and 5 give
    // "14.200.000-14.250.000-"; row 7 is marked but has no frequency, so it adds the last hyphen
    // alone. The marks " 1" and "1 " add nothing.
    EXPECT_EQ(skip("List20m"), "14.200.000-14.250.000--");
    // A TAB inside a value does not shift the fields the readers take.
    EXPECT_EQ(fieldsOf(list("List20m"), 5), (QStringList{"6", "14.260.000", "USB", "tab\tinside", "0"}));

    // Satellite rows: four single blanks, no offsets; text order; skip entries in table order and only
    // the receive frequency.
    EXPECT_EQ(items("ListSAT"),
              (QStringList{"145.800.000 FM 435.300.000 USB test", "29.400.000 USB 145.900.000 USB linear",
                           "435.300.000 FM 145.850.000 FM FM sat"}));
    // The table holds 29.400.000 first and the list shows it second, so this value tells the two
    // orders apart.
    EXPECT_EQ(skip("ListSAT"), "29.400.000-145.800.000-435.300.000-");
    // The second frequency of the record, 433.500.000, does not enter the skip list.
    EXPECT_EQ(skip("ListCROSS"), "145.500.000-");
    // A Null offset leaves its place empty between two separating blanks, so "FM" and "club" stand
    // two blanks apart.
    EXPECT_EQ(items("ListREPuhf"), (QStringList{"438.650.000 FM -7.6 club", "439.000.000 FM  club"}));
    // A table without rows is no problem to report: its list is empty and its skip value is the
    // empty string.
    EXPECT_TRUE(items("ListREPvhf").isEmpty());
    EXPECT_EQ(skip("ListREPvhf"), "");

    // Special rows: 12 TABs, QRG final trimmed, every other value as stored, Null as nothing.
    EXPECT_EQ(items("ListSpecMemAll(1)"), (QStringList{"1\t145.500.000\t145.500.000\tFM\ta  b\t0\t0\t0\t0\t0\t0\t0\t1",
                                                       "2\t145.550.000\t0\tFM\tx\t\t0\t0\t0\t0\t0\t0\t0",
                                                       "3\t145.600.000\t0\tFM\ty\t0\t0\t0\t0\t0\t0\t0\t1"}));
    // Rows 1 and 3 carry the mark in their last column and row 2 does not, so two entries follow
    // in table order.
    EXPECT_EQ(skip("ListSpecMemAll(1)"), "145.500.000-145.600.000-");
    // Marks never pass from one list to the next.
    EXPECT_EQ(skip("ListSpecMemAll(2)"), "");
    EXPECT_EQ(skip("List80m"), "3.650.000-");

    // The last mark taken away: the next load writes the empty value.
    edit(memory::kMainDatabase, {"update QRG80 set skip='0'"});
    // The skip value has to be written even though it is now empty; otherwise "3.650.000-" from
    // the load before would go on skipping the row.
    memory::LoadDataBase(*root->memory);
    EXPECT_EQ(skip("List80m"), "");
}

// Each case starts from fresh databases, damages one thing and loads twice. The lists named in the
// case must be empty and the others filled, with a single warning and a matching status line.
TEST_F(MemoryLoad, WhatCannotBeReadIsReportedOnceAndTheRestLoads)
{
    Root &r = makeRoot();
    memory::LoadDataBase(*root->memory);
    const QStringList mainRows = items("List2m");

    // The damage is a function and not done up front, because it has to run after the databases of
    // its own round have been made.
    struct Case {
        const char *name;
        std::function<void()> damage;
        QStringList emptyLists;
        const char *reported;
    };
    // Declared before the cases because their functions refer to it and run later, in the loop.
    const QString spm = memory::specialDatabasePath();
    const Case cases[] = {
        {"special database missing",
         [&] { QFile::remove(spm); },
         {"ListSpecMemAll(0)", "ListSpecMemAll(1)", "ListSpecMemAll(2)", "ListSpecMemAll(3)"},
         "ft847spm.mdb"},
        {"special database no database",
         [&] {
             QFile f(spm);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(4096, 'x'));
         },
         {"ListSpecMemAll(0)", "ListSpecMemAll(1)", "ListSpecMemAll(2)", "ListSpecMemAll(3)"},
         "ft847spm.mdb"},
        {"one table missing",
         [&] { edit(memory::kSpecialDatabase, {"drop table QRGSpec2"}); },
         {"ListSpecMemAll(2)"},
         "QRGSpec2"},
        {"one column missing",
         [&] { edit(memory::kMainDatabase, {"alter table QRGsat drop column mode2"}); },
         {"ListSAT"},
         "QRGsat"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh pair of databases from the templates, then the damage.
        QFile::remove(spm);
        // Both files have to go first: seeding makes only files that are missing, so a damaged one
        // would otherwise stay for the next case.
        QFile::remove(memory::mainDatabasePath());
        ASSERT_TRUE(seedProgramFolder().isEmpty());
        c.damage();
        // Cleared after the damage, so the count below covers the two loads alone.
        g_log.clear();
        // Every skip key gets an old value first. The check for empty values below then proves
        // that a load also clears the keys of lists it could not read.
        for (const memory::ListSpec &spec : memory::listSpecs())
            store("SkipMem", QLatin1String(spec.key), "stale-");

        memory::LoadDataBase(*root->memory);
        memory::LoadDataBase(*root->memory);  // the same problem again is not logged again

        for (const memory::ListSpec &spec : memory::listSpecs()) {
            SCOPED_TRACE(spec.list);
            const bool empty = c.emptyLists.contains(QLatin1String(spec.list));
            // Compared as a yes or no for each list, so a list that wrongly lost its rows fails
            // just like one that wrongly kept them.
            EXPECT_EQ(items(QLatin1String(spec.list)).isEmpty(), empty);
            EXPECT_EQ(skip(QLatin1String(spec.key)), "");
        }
        // In the last case this list comes from the very database whose satellite table is
        // damaged, so one bad table does not cost its neighbours their rows.
        EXPECT_EQ(items("List2m"), mainRows);
        // One warning for two loads, and also just one where a whole database is lost and four
        // lists go empty with it.
        ASSERT_EQ(g_log.size(), 1) << g_log.join("\n").toStdString();
        EXPECT_TRUE(g_log[0].contains(QLatin1String(c.reported)));
        auto *status = r.statusBar()->findChild<QLabel *>("DatabaseStatus");
        ASSERT_NE(status, nullptr);
        EXPECT_FALSE(status->isHidden());
        EXPECT_TRUE(status->toolTip().contains(QLatin1String(c.reported)));
        EXPECT_TRUE(status->text().startsWith("Database: "));
        EXPECT_TRUE(messages.empty());
    }

    // Repaired: the status line clears.
    QFile::remove(spm);
    QFile::remove(memory::mainDatabasePath());
    ASSERT_TRUE(seedProgramFolder().isEmpty());
    memory::LoadDataBase(*root->memory);
    // A load without problems hides the label again and, as checked next, empties the list of
    // problems.
    EXPECT_TRUE(r.statusBar()->findChild<QLabel *>("DatabaseStatus")->isHidden());
    EXPECT_EQ(r.memory->databaseProblems(), QStringList());
}

// A locked database is treated differently from one that cannot be read: the lists stay filled
// instead of being emptied, and the reason is still reported.
TEST_F(MemoryLoad, ABusyDatabaseKeepsTheListsAndTheirSkipMarksAndSaysSo)
{
    Root &r = makeRoot();
    memory::LoadDataBase(*root->memory);
    const QStringList before = items(QStringLiteral("List2m"));
    const QString skipBefore = skip(QStringLiteral("QRG2"));
    ASSERT_FALSE(before.isEmpty());

    // Another program writes to the main database and holds it.
    Database other;
    ASSERT_TRUE(other.open(memory::mainDatabasePath()));
    // From here until the rollback the second connection holds the whole database, so the load in
    // between meets the lock.
    ASSERT_TRUE(other.exec(QStringLiteral("begin exclusive")));
    memory::LoadDataBase(*root->memory);
    EXPECT_EQ(items(QStringLiteral("List2m")), before);
    EXPECT_EQ(skip(QStringLiteral("QRG2")), skipBefore);
    EXPECT_TRUE(r.memory->databaseProblems().join(" ").contains(Database::kBusyText));

    // Nothing was changed under the lock, so the next load has to find the same rows and drop the
    // reported problem.
    ASSERT_TRUE(other.exec(QStringLiteral("rollback")));
    memory::LoadDataBase(*root->memory);
    EXPECT_EQ(items(QStringLiteral("List2m")), before);
    EXPECT_EQ(r.memory->databaseProblems(), QStringList());
}

TEST_F(MemoryLoad, FirstStartSeedsTheProgramFolderAndNeverOverwrites)
{
    // The fixture's program folder starts empty; the main window's making fills it.
    ASSERT_FALSE(QFile::exists(programFolder() + "/pelorin.mdb"));
    makeRoot();
    // kSeedFiles pairs the name a database has in the program folder with the name of its shipped
    // template; the copy is compared byte for byte.
    for (const SeedFile &f : kSeedFiles) {
        SCOPED_TRACE(f.database);
        QFile db(programFolder() + "/" + QLatin1String(f.database));
        QFile tpl(shippedFolder() + "/" + QLatin1String(f.templ));
        ASSERT_TRUE(db.open(QIODevice::ReadOnly));
        ASSERT_TRUE(tpl.open(QIODevice::ReadOnly));
        EXPECT_EQ(db.readAll(), tpl.readAll());
    }
    // Makes the database differ from its template. Without this a second seeding could overwrite
    // it and the comparison below would not notice.
    edit(memory::kMainDatabase, {"delete from QRG2"});
    // Reads the file in a function of its own, so this handle is closed again before the seeding
    // runs.
    const QByteArray changed = [] {
        QFile f(memory::mainDatabasePath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_TRUE(seedProgramFolder().isEmpty());
    QFile f(memory::mainDatabasePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), changed);
    // Only the missing one is made again.
    QFile::remove(memory::specialDatabasePath());
    EXPECT_TRUE(seedProgramFolder().isEmpty());
    EXPECT_TRUE(QFile::exists(memory::specialDatabasePath()));
    // The first readAll left the position at the end of the file; without going back, the second
    // would return nothing.
    ASSERT_TRUE(f.seek(0));
    EXPECT_EQ(f.readAll(), changed);
}

// ---- Grids -------------------------------------------------------------------------------------------

TEST_F(MemoryLoad, SkedAndLogGridsShowTheirTablesByFieldName)
{
    Root &r = makeRoot();
    {
        // The block ends this connection's life before the grids are bound to the same tables.
        Database db;
        ASSERT_TRUE(db.open(memory::mainDatabasePath()));
        // Values from outside travel as bound parameters: quotes stay text.
        EXPECT_GE(db.add("LOG", {{"nr", "1"},
                                 {"date", "11.12.26"},
                                 {"time", "10:00:00"},
                                 {"callsign", "O'BRIEN"},
                                 {"name", "Pat"},
                                 {"frequenzy", "14.200.000"},
                                 {"mode", "USB"},
                                 {"rxRST", "59"},
                                 {"txRST", "57"},
                                 {"contact", "ssb"},
                                 {"QTH", "Cork"},
                                 {"QSLstatus", "none"},
                                 {"description", "'); drop table LOG; --"}}),
                  0);
        EXPECT_GE(db.add("SKED", {{"nr", "1"},
                                  {"date", "12.12.26"},
                                  {"time", "20:00"},
                                  {"callsign", "DL1ABC"},
                                  {"frequenzy", "7.050.000"},
                                  {"mode", "LSB"},
                                  {"description", "net"},
                                  {"skip", "0"}}),
                  0);
    }
    // The rows were added after the window was made, so the grids have to be bound again to show
    // them.
    memory::bindLogAndSkedGrids(*root->memory);

    // Looks a column up by its heading, so the tests do not depend on the order of the columns. A
    // heading that is not there gives "<no column>", which cannot be taken for an empty cell.
    auto cell = [](QTableView *g, int row, const QString &column) {
        const QAbstractItemModel *m = g->model();
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == column)
                return m->index(row, c).data().toString();
        return QString("<no column>");
    };
    ASSERT_EQ(r.logGrid->model()->rowCount(), 1);
    EXPECT_EQ(cell(r.logGrid, 0, "callsign"), "O'BRIEN");
    // The value went in under "rxRST" and is found under "rxrst": the comparison is exact, so the
    // grid's headings are in small letters.
    EXPECT_EQ(cell(r.logGrid, 0, "rxrst"), "59");
    EXPECT_EQ(cell(r.logGrid, 0, "qslstatus"), "none");
    // The text came back whole and the table still has its row, so the value was stored as data
    // and not run as a statement.
    EXPECT_EQ(cell(r.logGrid, 0, "description"), "'); drop table LOG; --");
    ASSERT_EQ(r.skedGrid->model()->rowCount(), 1);
    EXPECT_EQ(cell(r.skedGrid, 0, "frequenzy"), "7.050.000");
    EXPECT_EQ(cell(r.skedGrid, 0, "skip"), "0");

    // A database without the sked table says which table it lacks.
    {
        Database db;
        ASSERT_TRUE(db.open(memory::mainDatabasePath()));
        // The name comes from the grid's own model, so the table dropped here is the one that grid
        // reads.
        ASSERT_TRUE(db.exec(QStringLiteral("DROP TABLE %1").arg(memory::gridModel(r.skedGrid)->gridTable())));
    }
    memory::bindLogAndSkedGrids(*root->memory);
    // The grid without a table loses the row it showed before, while the logbook grid from the
    // same database keeps its own.
    EXPECT_EQ(r.skedGrid->model()->rowCount(), 0);
    EXPECT_EQ(r.logGrid->model()->rowCount(), 1);
    EXPECT_TRUE(r.memory->databaseProblems().join(" ").contains(
        QRegularExpression("table \\w+ of pelorin.mdb cannot be read \\(no such table\\)")))
        << r.memory->databaseProblems().join(" ").toStdString();
    // The warning about the missing table would otherwise be counted in the check at the end.
    g_log.clear();

    // A main database that cannot be read empties the grids and is reported.
    QFile::remove(memory::mainDatabasePath());
    memory::bindLogAndSkedGrids(*root->memory);
    EXPECT_EQ(r.logGrid->model()->rowCount(), 0);
    EXPECT_EQ(r.skedGrid->model()->rowCount(), 0);
    // Both grids lose their database at once, and that makes one warning and not two.
    EXPECT_EQ(g_log.size(), 1);
    EXPECT_TRUE(r.memory->databaseProblems().join(" ").contains("pelorin.mdb"));
}

// ---- Band memory recall ------------------------------------------------------------------------------

using BandRecall = MemoryTest;

// A frame is five bytes with the command last. In these tests this one comes ahead of the mode and
// the frequency whenever a band row is tuned with satellite mode off.
const QByteArray kSimplex = bytes({0x89, 0, 0, 0, 0x09});
const QByteArray kSatOff = bytes({0, 0, 0, 0, 0x8E});
// The mode goes in the first byte. The rows below use 0x01 for USB, 0x02 for CW, 0x04 for AM, 0x08
// for FM and 0x88 for FMN.
QByteArray modeFrame(int modeByte) { return bytes({modeByte, 0, 0, 0, 0x07}); }

TEST_F(BandRecall, ClickTunesVfo1AndShowsTheMemory)
{
    Root &r = rootWithCatOn();
    memory::LoadDataBase(*root->memory);
    // Set to a band other than that of the row recalled, so the last check can tell that the
    // recall left it alone.
    r.Vfo1Band = "2";

    select(list("List20m"), 2);  // as the memory scanner selects a row

    // Mode before frequency. The first four bytes of a frequency frame are its decimal digits in
    // steps of 10 Hz: 14.200.000 Hz is 01420000 steps, sent as 01 42 00 00. The closing 0x01
    // addresses VFO1.
    EXPECT_EQ(frames(), (QList<QByteArray>{kSimplex, modeFrame(0x01), bytes({0x01, 0x42, 0x00, 0x00, 0x01})}));
    EXPECT_EQ(link.sim().frequency(), 14'200'000);
    EXPECT_EQ(link.sim().mode(), ft847::mode::Usb);
    // The channel number is the row counted from zero, so the third row is channel 2.
    EXPECT_EQ(label("CHnr")->text(), "MEM-1 HF channel 2: 14.200.000 USB");
    EXPECT_EQ(label("Chnr2")->text(), "Description:  DX window");
    EXPECT_FALSE(label("CHnr")->isHidden());
    EXPECT_FALSE(label("Chnr2")->isHidden());
    EXPECT_TRUE(r.VFOpic->isHidden());
    EXPECT_FALSE(r.MEMPIC1->isHidden());
    // The display shows what the radio took; the text before the click is kept apart from the band name.
    EXPECT_EQ(r.DISPLAY1->text(), "14.200.000");
    // What the display showed before the click; a double click uses it to put VFO1 back.
    EXPECT_EQ(r.memory->SavedVfo1Freq, "145.500.000");
    EXPECT_EQ(r.Vfo1Band, "2");
}

// A row a screen reader selects recalls only where a click on it could: behind a modal dialog and
// once a restart has begun (its windows closing) nothing is selected and nothing reaches the radio.
// And whatever asks for a recall's frames between a restart's CAT OFF and its CAT ON, with the port
// opened again meanwhile (the restart's settings open it), the radio gets none of them.
TEST_F(BandRecall, ARowChosenOverTheAccessibilityLayerRecallsOnlyWhereAClickCould)
{
    enum class Where { BehindModal, Restart, Minimized, Nothing };
    const std::pair<Where, const char *> wheres[] = {
        {Where::BehindModal, "behind an application-modal dialog"},
        {Where::Restart, "a restart begun"},
        {Where::Minimized, "the main window minimized"},
        {Where::Nothing, "nothing in the way"},
    };
    for (const auto &[where, what] : wheres) {
        SCOPED_TRACE(what);
        Root &r = rootWithCatOn();
        memory::LoadDataBase(*root->memory);
        r.MEMFrame->show();
        r.show();
        pumpEvents();
        QListView *l = list("List20m");
        // The caption before the attempt, for the cases in which nothing may change it.
        const QString shown = label("CHnr")->text();
        // Declared outside the branch so that the dialog stays open during the attempt and can be
        // closed afterwards.
        std::unique_ptr<QDialog> modal;
        if (where == Where::BehindModal) {
            modal = std::make_unique<QDialog>();
            modal->setWindowModality(Qt::ApplicationModal);
            modal->show();
            // The dialog counts as in the way only when the window is really blocked, so events
            // run until that is so, for at most 30 seconds.
            ASSERT_TRUE(pumpEventsUntil([&r] { return blockedByModal(r); }, 30'000));
        } else if (where == Where::Restart) {
            beginWayOutInput();
        } else if (where == Where::Minimized) {
            // No click reaches a list of a window shown only as its icon.
            r.showMinimized();
            ASSERT_TRUE(pumpEventsUntil([&r] { return r.isMinimized(); }, 30'000));
        }
        // Cleared last, so frames sent while CAT was switched on do not count.
        link.sim().clearLog();
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(l);
        ASSERT_NE(face, nullptr);
        ASSERT_NE(face->tableInterface(), nullptr);
        // Goes through the interface a screen reader uses; no mouse or key event is sent, so a
        // filter that looks for those alone would not see it.
        face->tableInterface()->selectRow(2);
        finishRecall();
        if (where == Where::Nothing) {
            EXPECT_EQ(frames(), (QList<QByteArray>{kSimplex, modeFrame(0x01), bytes({0x01, 0x42, 0x00, 0x00, 0x01})}));
            EXPECT_EQ(label("CHnr")->text(), "MEM-1 HF channel 2: 14.200.000 USB");
        } else {
            EXPECT_TRUE(frames().isEmpty());
            // The refused row must not stay selected either, or the list would show a memory that
            // was never tuned.
            EXPECT_FALSE(l->selectionModel()->hasSelection());
            EXPECT_EQ(label("CHnr")->text(), shown);
        }
        // The dialog has to go before the window is shown normally, and before the next round
        // makes its own window.
        modal.reset();
        installPressAtOnce();
        r.showNormal();
        r.hide();
    }

    // The restart's CAT OFF, then its settings open the port again seconds before its CAT ON: a
    // recall asked meanwhile by code (a path no gate on input sees) sends nothing, and the radio's
    // state stays what the radio has.
    Root &r = rootWithCatOn();
    memory::LoadDataBase(*root->memory);
    r.CloseSer_Click();
    // The port is open again, but CAT ON has not been sent: an open port alone must not let a
    // recall through.
    ASSERT_TRUE(r.radio->openCatPort());
    link.sim().clearLog();
    // Taken before the attempt, so a recall that changed the stored frequency without sending it
    // would show as well.
    const qint64 tuned = r.radio->frequency(cat::Vfo::Main);
    select(list("List20m"), 2);
    finishRecall();
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_EQ(r.radio->frequency(cat::Vfo::Main), tuned);
    r.OpenSer_Click();
    ASSERT_FALSE(frames().isEmpty());
    EXPECT_EQ(frames().first(), bytes({0, 0, 0, 0, 0x00})) << "CAT ON is the first frame after CAT OFF";
}

// The SKIP lamp shows with a recalled row that the scanner skips, and goes with a row it does not.
// A row stored before the editors refused such values: one with no frequency a frame carries is not
// tuned, one with a mode that chooses none is tuned and leaves the mode; the status bar says which.
TEST_F(BandRecall, ARowWhoseFrequencyOrModeCannotBeUsedSaysSoWhenClicked)
{
    Root &r = rootWithCatOn();
    const QString band = "insert into %1 (nr,frequenzy,mode,text,skip) values (?,?,?,?,?)";
    edit(memory::kMainDatabase, {"delete from QRG20", band.arg("QRG20"), band.arg("QRG20"), band.arg("QRG20")},
         {{},
          {"1", "abc", "USB", "no frequency", "0"},
          {"2", "14.225.000", "QQQ", "no mode", "0"},
          {"3", "14.230.000", "USB", "good", "0"}});
    memory::LoadDataBase(*root->memory);
    // Finds a row by its description, so the cases do not rely on row numbers; -1 means not found,
    // and the loop checks for that before selecting.
    const auto rowOf = [this](const char *text) {
        const QStringList rows = items("List20m");
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].contains(QLatin1String(text)))
                return i;
        return -1;
    };
    struct Case {
        const char *row;
        QList<QByteArray> frames;
        const char *said;  // nullptr: the status bar keeps what it had
    };
    // %1 takes the row number. With the mode "QQQ" the mode frame is missing between the other
    // two, and 14.225.000 still goes out as 01 42 25 00.
    const Case cases[] = {
        {"no frequency",
         {},
         "20m list row %1 is not tuned: its frequency \"abc\" is no frequency; mend it in the "
         "memory editor (Edit menu)"},
        {"no mode",
         {kSimplex, bytes({0x01, 0x42, 0x25, 0x00, 0x01})},
         "20m list row %1 is tuned, but its mode \"QQQ\" is no mode: the mode stays; mend it in the memory editor "
         "(Edit menu)"},
        {"good", {kSimplex, modeFrame(0x01), bytes({0x01, 0x42, 0x30, 0x00, 0x01})}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        // A known text in the status bar shows whether the recall wrote a message of its own or
        // left the bar alone.
        r.statusBar()->showMessage(QStringLiteral("before"));
        link.sim().clearLog();
        const int row = rowOf(c.row);
        ASSERT_GE(row, 0);
        // Each case starts with nothing selected, so choosing its row is a new selection.
        list("List20m")->clearSelection();
        select(list("List20m"), row);
        finishRecall();
        EXPECT_EQ(frames(), c.frames);
        // The message counts rows from one, as a reader would, while the caption's channel number
        // counts from zero.
        EXPECT_EQ(r.statusBar()->currentMessage(), c.said ? QString::fromLatin1(c.said).arg(row + 1) : "before");
    }
}

TEST_F(BandRecall, TheSkipLampShowsWithARowMarkedSkip)
{
    Root &r = rootWithCatOn();
    const QString band = "insert into %1 (nr,frequenzy,mode,text,skip) values (?,?,?,?,?)";
    edit(memory::kMainDatabase, {"delete from QRG20", band.arg("QRG20"), band.arg("QRG20")},
         {{}, {"1", "14.200.000", "USB", "skipped", "1"}, {"2", "14.225.000", "USB", "kept", "0"}});
    memory::LoadDataBase(*root->memory);
    // The marked row goes first: the lamp has to be seen lit before the second row can prove that
    // it is switched off.
    select(list("List20m"), 0);
    EXPECT_FALSE(label("skip1pic")->isHidden());
    EXPECT_EQ(label("skip1pic")->text(), "SKIP");
    select(list("List20m"), 1);
    EXPECT_TRUE(label("skip1pic")->isHidden());
    (void)r;
}

TEST_F(BandRecall, EachBandListReadsItsOwnColumns)
{
    struct Case {
        const char *list, *table, *freq, *mode, *text;
        const char *chnr, *chnr2;
        int modeByte;
        QByteArray frame;
    };
    // The row text is cut by position: the frequency, a blank and three characters go to the
    // caption, up to 15 more to the description. From "50.150.000 USB sixteen chars x." come
    // "50.150.000 USB" and " sixteen chars ", the "x." being lost. A two-letter mode such as CW
    // takes the blank after it into the caption, which is why some captions end in a blank and
    // their descriptions have one blank less.
    const Case cases[] = {
        {"List160m", "QRG160", "1.838.000", "CW", "CW DX", "MEM-1 HF channel 0: 1.838.000 CW ", "Description: CW DX",
         0x02, bytes({0x00, 0x18, 0x38, 0x00, 0x01})},
        {"List40m", "QRG40", "7.145.000", "FM", "local group", "MEM-1 HF channel 0: 7.145.000 FM ",
         "Description: local group", 0x08, bytes({0x00, 0x71, 0x45, 0x00, 0x01})},
        {"List6m", "QRG6", "50.150.000", "USB", "sixteen chars x.", "MEM-1 HF channel 0: 50.150.000 USB",
         "Description:  sixteen chars ", 0x01, bytes({0x05, 0x01, 0x50, 0x00, 0x01})},
        {"List2m", "QRG2", "145.500.000", "FM", "FM calling", "MEM-1 VHF channel 0: 145.500.000 FM ",
         "Description: FM calling", 0x08, bytes({0x14, 0x55, 0x00, 0x00, 0x01})},
        {"List070m", "QRG070", "433.500.000", "FMN", "narrow", "MEM-1 UHF channel 0: 433.500.000 FMN",
         "Description:  narrow", 0x88, bytes({0x43, 0x35, 0x00, 0x00, 0x01})},
        // A frequency below 1 MHz is tuned as kilohertz.
        {"List160m", "QRG160", "153.000", "AM", "longwave", "MEM-1 HF channel 0: 153.000 AM ", "Description: longwave",
         0x04, bytes({0x00, 0x01, 0x53, 0x00, 0x01})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list + std::string(" ") + c.freq);
        Root &r = rootWithCatOn();
        // The table is reduced to the one row of the case, so row 0 below is surely that row.
        edit(memory::kMainDatabase,
             {QString("delete from %1").arg(c.table), QString("insert into %1 values ('1',?,?,?,'0')").arg(c.table)},
             {{}, {c.freq, c.mode, c.text}});
        memory::LoadDataBase(*root->memory);
        // Cleared after CAT ON and the load, so the three frames expected are those of the recall.
        link.sim().clearLog();

        select(list(c.list), 0);

        EXPECT_EQ(label("CHnr")->text(), c.chnr);
        EXPECT_EQ(label("Chnr2")->text(), c.chnr2);
        EXPECT_EQ(frames(), (QList<QByteArray>{kSimplex, modeFrame(c.modeByte), c.frame}));
        r.CloseSer_Click();
        // The reduced database is replaced by a fresh copy of its template, so no case starts with
        // tables changed by the one before.
        QFile::remove(memory::mainDatabasePath());
        seedProgramFolder();
    }
}

TEST_F(BandRecall, ARowWithoutAFrequencyDoesNothing)
{
    Root &r = rootWithCatOn();
    const QVariant null;
    // The last three hold more digits than a frame: cut, they would tune another frequency.
    edit(memory::kMainDatabase,
         {"delete from QRG20", "insert into QRG20 values ('1',?,'USB','a','0')",
          "insert into QRG20 values ('2',?,'USB','b','0')", "insert into QRG20 values ('3',?,'USB','c','0')",
          "insert into QRG20 values ('4',?,'USB','d','0')", "insert into QRG20 values ('5',?,'USB','e','0')",
          "insert into QRG20 values ('6',?,'USB','f','0')", "insert into QRG20 values ('7',?,'USB','g','0')"},
         {{},
          {""},
          {null},
          {"USB 14.200"},
          {"14.200.000 USB"},
          {"99999999999999999999"},
          {"14.200.0000"},
          {"1420.000"}});
    memory::LoadDataBase(*root->memory);
    // The caption as it stands before the first attempt; no row may change it.
    const QString chnr = label("CHnr")->text();
    for (int row = 0; row < 7; ++row) {
        SCOPED_TRACE(row);
        select(list("List20m"), row);
        // The double click is tried after the refused click too, since it has a way of its own to
        // both VFOs.
        r.memory->bandDblClick(4);
        EXPECT_TRUE(frames().isEmpty());
        // Looks at the raw writes as well: a few bytes too short to make a frame would not appear
        // among the frames.
        EXPECT_TRUE(link.writes().isEmpty());
        EXPECT_EQ(label("CHnr")->text(), chnr);
        EXPECT_TRUE(label("CHnr")->isHidden());
        EXPECT_TRUE(r.MEMPIC1->isHidden());
    }
}

// Uses real mouse events, so the single click that comes with every double click is part of what
// is checked.
TEST_F(BandRecall, MouseClicksRecallAgainAndDoubleClickPutsTheMemoryOnVfo2)
{
    Root &r = rootWithCatOn();
    memory::LoadDataBase(*root->memory);
    // The frame and the window have to be shown and laid out first, as the clicks are aimed at the
    // rows' places on the screen.
    r.MEMFrame->show();
    r.show();
    pumpEvents();
    showFrequency(r, 0, "7.050.000");
    QListView *l = list("List2m");

    click(l, 1);
    EXPECT_EQ(frames(), (QList<QByteArray>{kSimplex, modeFrame(0x01), bytes({0x14, 0x43, 0x00, 0x00, 0x01})}));
    // A click on the row already selected recalls it again.
    link.sim().clearLog();
    // The selection does not change here, so the recall has to come from the click itself; three
    // frames show that it ran in full.
    click(l, 1);
    EXPECT_EQ(frames().size(), 3);

    link.sim().clearLog();
    showFrequency(r, 0, "7.050.000");      // where VFO1 goes back to
    doubleClick(l, 2);                     // 145.500.000 FM FM calling
    // Six frames, three for each half. The closing byte tells the VFOs apart: 0x01 carries
    // 7.050.000 back to VFO1 and 0x21 puts 145.500.000 on VFO2.
    EXPECT_EQ(frames(), (QList<QByteArray>{// the click: VFO1 to the memory
                                           kSimplex, modeFrame(0x08), bytes({0x14, 0x55, 0x00, 0x00, 0x01}),
                                           // the double click: the mode again, VFO1 back, the memory on VFO2
                                           modeFrame(0x08), bytes({0x00, 0x70, 0x50, 0x00, 0x01}),
                                           bytes({0x14, 0x55, 0x00, 0x00, 0x21})}));
    // The simulator's own state is checked besides the frames, so the result is what a radio would
    // end up with.
    EXPECT_EQ(link.sim().frequency(ft847::Vfo::Main), 7'050'000);
    EXPECT_EQ(link.sim().frequency(ft847::Vfo::SatTx), 145'500'000);
    EXPECT_EQ(r.DISPLAY1->text(), "7.050.000");
    EXPECT_EQ(r.DISPLAY2->text(), "145.500.000");
    EXPECT_EQ(label("CHnr")->text(), "MEM-1 VHF channel 2: 145.500.000 FM ");
    EXPECT_EQ(l->currentIndex().row(), 2);
}

TEST_F(BandRecall, BytePathPortClosedAndSatelliteMode)
{
    {
        SCOPED_TRACE("byte path: every frame in one-byte writes, none written whole");
        Root &r = rootWithCatOn();
        memory::LoadDataBase(*root->memory);
        ROOT().radio->BinaryCat = true;
        showFrequency(r, 0, "7.050.000");
        select(list("List20m"), 2);
        r.memory->bandDblClick(4);
        // Each byte has to be written singly, yet the simulator must still put them together into
        // the same six frames: three from the click and three from the double click.
        for (const QByteArray &w : writes())
            EXPECT_EQ(w.size(), 1);
        EXPECT_EQ(frames().size(), 6);
        EXPECT_EQ(link.sim().frequency(ft847::Vfo::Main), 7'050'000);
        EXPECT_EQ(link.sim().frequency(ft847::Vfo::SatTx), 14'200'000);
        ROOT().radio->BinaryCat = false;
        r.CloseSer_Click();
    }
    {
        SCOPED_TRACE("port closed: captions change, nothing is sent");
        // The block before wrote to the same link; its records would otherwise break the check for
        // no writes.
        link.clearRecords();
        // makeRoot in place of rootWithCatOn: the window is there, but CAT has not been switched
        // on.
        Root &r = makeRoot();
        memory::LoadDataBase(*root->memory);
        select(list("List20m"), 2);
        EXPECT_TRUE(link.writes().isEmpty());
        EXPECT_EQ(label("CHnr")->text(), "MEM-1 HF channel 2: 14.200.000 USB");
        EXPECT_FALSE(r.MEMPIC1->isHidden());
    }
    {
        SCOPED_TRACE("satellite mode: switched off first; the double click still restores the VFO1 text");
        Root &r = rootWithCatOn();
        memory::LoadDataBase(*root->memory);
        r.satelliteButton_Click();  // SAT ON
        ASSERT_FALSE(r.satpic1->isHidden());
        // The radio state and the display are set to the same frequency. The first serves the band
        // detection, 14.100.000 giving band 20, and the second is the text that the double click
        // brings back.
        RadioStateDoor(*r.radio).setFrequency(cat::Vfo::Main, 14'100'000);
        showFrequency(r, 0, "14.100.000");
        link.sim().clearLog();
        select(list("List2m"), 2);
        EXPECT_TRUE(r.satpic1->isHidden());
        // value(0) gives an empty array when no frame came, so the check fails cleanly instead of
        // reading past the list.
        EXPECT_EQ(frames().value(0), kSatOff);
        EXPECT_EQ(r.Vfo1Band, "20");  // the band detection after SAT OFF
        EXPECT_EQ(r.memory->SavedVfo1Freq, "14.100.000");
        r.memory->bandDblClick(10);
        EXPECT_EQ(r.DISPLAY1->text(), "14.100.000");
        EXPECT_EQ(link.sim().frequency(ft847::Vfo::Main), 14'100'000);
        r.CloseSer_Click();
    }
}

TEST_F(BandRecall, CrossbandRepeaterFreezesTheRecall)
{
    Root &r = rootWithCatOn();
    memory::LoadDataBase(*root->memory);
    // The crossband repeater runs without satellite mode.
    r.CrossOn = 1;
    r.CrossOn = 1;
    // A click in two different lists and then a double click: none of them may send a frame or
    // show the memory lamp while the repeater runs.
    select(list("List160m"), 0);
    select(list("List20m"), 2);
    r.memory->bandDblClick(4);
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_TRUE(r.MEMPIC1->isHidden());
    EXPECT_TRUE(label("Chnr2")->isHidden());
    // The 160 m list shows the saved VFO1 text, as it always does first.
    EXPECT_EQ(label("CHnr")->text(), "145.500.000");
}

TEST_F(BandRecall, ARecallWorksOnItsSnapshotAndLetsNoOtherRecallIn)
{
    Root &r = rootWithCatOn();
    memory::LoadDataBase(*root->memory);
    QListView *l = list("List20m");
    // Reverse on: the recall waits between its steps while switching it off.
    r.transmit->setReverseOn(true);
    // Sends the steps up to the first wait and returns with the recall still under way; the clock
    // has to move before it can go on.
    select(l, 2);
    ASSERT_TRUE(r.memory->recallRunning());
    // Row 0 is 14.060.000 CW. It becomes the current row, though its selection starts no recall of
    // its own.
    select(l, 0);  // a second selection during the wait
    // Held back until the click's recall is done. It then sends the mode CW, puts VFO1 back to
    // 145.500.000 and the now current 14.060.000 on VFO2, which makes the last three of the six
    // frames.
    r.memory->bandDblClick(4);
    finishRecall();
    EXPECT_TRUE(r.REVersepic->isHidden());
    // The click tuned its own row; the selection made meanwhile recalled nothing, and the double click
    // that came meanwhile ran after it, on the row then selected.
    EXPECT_EQ(frames(),
              (QList<QByteArray>{kSimplex, modeFrame(0x01), bytes({0x01, 0x42, 0x00, 0x00, 0x01}), modeFrame(0x02),
                                 bytes({0x14, 0x55, 0x00, 0x00, 0x01}), bytes({0x01, 0x40, 0x60, 0x00, 0x21})}));
    EXPECT_EQ(label("CHnr")->text(), "MEM-1 HF channel 0: 14.060.000 CW ");
    EXPECT_FALSE(r.memory->recallRunning());
}

TEST_F(BandRecall, NoEventRunsInsideARecallAndALinkThatGoesDuringAWaitEndsIt)
{
    // Each case names the button pressed during the first wait, as a pointer to a member of Root.
    // A null pointer presses nothing and lets the recall finish.
    const struct {
        const char *what;
        void (Root::*click)();  // during the first wait; none: the recall runs to its end
    } cases[] = {{"to its end", nullptr}, {"CAT OFF", &Root::OpenSer_Click}, {"port closed", &Root::CloseSer_Click}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Root &r = rootWithCatOn();
        memory::LoadDataBase(*root->memory);
        // Reverse has to be on, because switching it off is what makes the recall wait and gives
        // the test a moment to step in.
        r.transmit->setReverseOn(true);
        bool posted = false;
        // A queued call runs only when the event loop does, so it shows whether anything inside
        // the recall processes events.
        QMetaObject::invokeMethod(
            &r, [&] { posted = true; }, Qt::QueuedConnection);
        select(list("List20m"), 2);
        ASSERT_TRUE(r.memory->recallRunning());
        EXPECT_EQ(frames(), QList<QByteArray>{kSimplex}) << "the steps up to the first wait";
        r.memory->bandDblClick(4);  // follows the click that completes, not one the link ended
        if (c.click)
            (r.*c.click)();
        // Cleared after the button, so the frames of the button itself do not count, nor does the
        // first frame checked above.
        link.sim().clearLog();
        link.clearRecords();
        finishRecall();
        EXPECT_FALSE(posted) << "no event runs inside the recall";
        if (c.click) {
            // After the link has gone no further step may write anything, not even when its time
            // comes.
            EXPECT_TRUE(link.writes().isEmpty());
            EXPECT_FALSE(r.transmit->reverseOn());
        } else {
            // Of the six frames of a click with a double click the first was sent before the
            // clearing, so five remain.
            EXPECT_EQ(frames().size(), 5);
            EXPECT_EQ(link.sim().frequency(ft847::Vfo::SatTx), 14'200'000);
        }
        // Shows that the queued call was really waiting. It also has to run here because it refers
        // to a variable of this round.
        pumpEvents();
        EXPECT_TRUE(posted);
        r.CloseSer_Click();
    }
}

// ---- Views ---------------------------------------------------------------------------------------------

TEST_F(MemoryLoad, ListsReadPageByPageKeepTheirOrderAndFields)
{
    makeRoot();
    // More rows than a page holds; the satellite rows in mixed case, some of equal text, some with signs
    // that stand between the capitals and the small letters.
    const int rows = memory::MemoryListModel::kPageRows * 2 + 17;
    // '[' and '_' lie between 'Z' and 'a', so their place depends on whether case is levelled to
    // capitals or to small letters. The mixed spellings of alpha and beta give texts that are
    // equal once case is ignored.
    const char *texts[] = {"beta", "Alpha", "ALPHA", "alpha_x", "Alpha[", "gamma", "Beta", "_under"};
    Database db;
    ASSERT_TRUE(db.open(memory::mainDatabasePath()));
    // One transaction for the many inserts, so they are not committed one by one. It has to be
    // committed before the load, which reads the tables through the database and not through this
    // object.
    ASSERT_TRUE(db.transaction());
    ASSERT_TRUE(db.exec("delete from QRG20") && db.exec("delete from QRGsat"));
    QStringList bandRows, satRows;
    std::vector<QStringList> bandFields, satFields;
    for (int i = 0; i < rows; ++i) {
        const QString nr = QString::number(i + 1);
        // Three digits with leading zeros, so row 7 becomes 14.007.000 and each frequency names
        // its row.
        const QString f = QString("14.%1.000").arg(i, 3, 10, QLatin1Char('0'));
        const QString text = QLatin1String(texts[i % 8]);
        // Every fifth row has a Null mode, the others change between small and capital letters;
        // the lists must show either spelling as stored.
        const QVariant mode = i % 5 == 0 ? QVariant() : QVariant(i % 2 ? "usb" : "USB");
        // Marks rows 0, 100, 200 and so on, spread over more than one page, so the skip list has
        // to be collected across pages.
        const QString skip = i % 100 == 0 ? "1" : "0";
        ASSERT_TRUE(
            db.exec("insert into QRG20 (nr,frequenzy,mode,text,skip) values (?,?,?,?,?)", {nr, f, mode, text, skip}));
        bandFields.push_back({nr, f, mode.toString(), text, skip});
        bandRows.push_back(expectedRow(RowForm::Band, bandFields.back()));
        // Every third row gets the short form. The marked rows 0, 100, 200 and 300 thus give
        // 145.80, 145.800.000, 145.800.000 and 145.80, the order in which the skip list has to
        // begin.
        const QString sf = i % 3 ? "145.800.000" : "145.80";
        ASSERT_TRUE(db.exec("insert into QRGsat (nr,frequenzy,mode,frequenzy2,mode2,offset,offset2,text,skip) values "
                            "(?,?,?,?,?,?,?,?,?)",
                            {nr, sf, mode, "435.300.000", "fm", "0.0", "0.0", text, skip}));
        satFields.push_back({nr, sf, mode.toString(), "435.300.000", "fm", text, skip});
        satRows.push_back(expectedRow(RowForm::Satellite, satFields.back()));
    }
    ASSERT_TRUE(db.commit());
    memory::LoadDataBase(*root->memory);

    // The band list in table order, every row with its own fields.
    EXPECT_EQ(items("List20m"), bandRows);
    // The first row, the last of the first page, the first of the second page and the very last:
    // the places where a slip in the page arithmetic would show.
    for (int i : {0, memory::MemoryListModel::kPageRows - 1, memory::MemoryListModel::kPageRows, rows - 1})
        EXPECT_EQ(fieldsOf(list("List20m"), i), bandFields[size_t(i)]) << i;
    EXPECT_EQ(skip("List20m"), "14.000.000-14.100.000-14.200.000-14.300.000-14.400.000-14.500.000-");

    // The sorted list in the order the row texts compare, equal texts in table order.
    std::vector<int> order(static_cast<size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    // Uses the program's own comparison on the expected texts; the stable sort leaves rows that
    // compare equal in table order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return memory::sortedBefore(satRows[a], satRows[b]); });
    QStringList sortedRows;
    for (int i : order)
        sortedRows.push_back(satRows[i]);
    EXPECT_EQ(items("ListSAT"), sortedRows);
    // A sample in steps of 97 rows; order[at] is the table row that stands at that place in the
    // list, so text and fields must have moved together.
    for (int at = 0; at < rows; at += 97)
        EXPECT_EQ(fieldsOf(list("ListSAT"), at), satFields[size_t(order[size_t(at)])]) << at;
    // Skip entries in table order, not list order.
    EXPECT_TRUE(skip("ListSAT").startsWith("145.80-145.800.000-145.800.000-145.80-"));
}

TEST_F(MemoryLoad, RefreshListReadsThatListAloneAndStoresItsSkipList)
{
    Root &r = makeRoot();
    memory::LoadDataBase(*root->memory);
    const QStringList bc = items("ListBC");
    // A value that no row of the table would give: it survives only as long as this list's skip
    // entry is not written again.
    store("SkipMem", "ListBC", "left alone-");
    select(list("ListPRIV"), 1);
    // Both tables get a new marked row, but just one list is refreshed at first, so the other
    // shows whether it was left alone.
    edit(memory::kMainDatabase,
         {"insert into QRG2 (nr,frequenzy,mode,text,skip) values ('9','144.300.000','USB','stored','1')",
          "insert into QRGBC (nr,frequenzy,mode,text,skip) values ('9','6.000.000','AM','stored','1')"});
    QStringList written;
    // Set after the preparations, so the count of one is that of the refresh.
    SettingsStore::setWriteObserver([&](const QString &path) { written.push_back(path); });

    r.memory->refreshList("List2m");
    EXPECT_EQ(items("List2m").last(), "144.300.000 USB stored");
    EXPECT_EQ(skip("List2m"), "144.300.000-");
    EXPECT_EQ(written.size(), 1);
    // The other lists are not read again: the new broadcast row waits for its own refresh, and a
    // selection elsewhere stays.
    EXPECT_EQ(items("ListBC"), bc);
    EXPECT_EQ(skip("ListBC"), "left alone-");
    EXPECT_EQ(MemoryPart::selectedRow(list("ListPRIV")), 1);

    r.memory->refreshList("ListBC");
    EXPECT_EQ(items("ListBC").last(), "6.000.000 AM stored");
    // The refresh of its own list replaces the value stored by hand.
    EXPECT_EQ(skip("ListBC"), "6.000.000-");
}

TEST_F(MemoryLoad, ClicksAndSelectionsOfTheOtherListsGoToTheirRecall)
{
    Root &r = makeRoot();
    memory::LoadDataBase(*root->memory);
    // The comparison is generated from the members, so whole sequences of calls can be compared at
    // once, order included.
    struct Call {
        QString list;
        QStringList fields;
        QString text;
        bool doubleClick;
        bool operator==(const Call &) const = default;
    };
    std::vector<Call> calls;
    // Takes the place of the real recall and notes what each click or selection hands over, so no
    // radio is needed.
    r.memory->specialRecall = [&](const QString &list, const QStringList &fields, const QString &text,
                                  bool doubleClick) {
        calls.push_back({list, fields, text, doubleClick});
    };
    // Builds the expected call from the list itself: the fields from the model, the text as shown.
    auto call = [&](const char *name, int row, bool doubleClick) {
        QListView *l = list(name);
        return Call{name, fieldsOf(l, row), items(name).value(row), doubleClick};
    };
    root->show();

    QListView *bc = list("ListBC");
    click(bc, 1);
    click(bc, 1);  // the row already selected: recalled again
    doubleClick(bc, 0);
    select(list("ListSAT"), 2);  // from code, as the memory scanner selects
    r.memory->recallRow("ListSpecMemAll(0)", 0, true);
    // Six calls from five actions, since the double click comes as a single call followed by a
    // double one. A selection made by code counts as a single click.
    EXPECT_EQ(calls, (std::vector<Call>{call("ListBC", 1, false), call("ListBC", 1, false), call("ListBC", 0, false),
                                        call("ListBC", 0, true), call("ListSAT", 2, false),
                                        call("ListSpecMemAll(0)", 0, true)}));
    // recallRow also moves the selection to its row, so the list shows what was recalled.
    EXPECT_EQ(MemoryPart::selectedRow(list("ListSpecMemAll(0)")), 0);

    // A band list runs the band memory recall instead.
    calls.clear();
    // The hook is not called for a band list; the caption checked below shows that the band recall
    // ran instead.
    r.memory->recallRow("List20m", 2);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(MemoryPart::selectedRow(list("List20m")), 2);
    EXPECT_EQ(label("CHnr")->text(), "MEM-1 HF channel 2: 14.200.000 USB");
    // A row that is not there recalls nothing.
    r.memory->recallRow("ListBC", items("ListBC").size());
    EXPECT_TRUE(calls.empty());
}

TEST_F(MemoryLoad, SpecialBankViewShowsOneBank)
{
    Root &r = makeRoot();
    for (int n = 1; n <= 4; ++n) {
        memory::showSpecialBankView(*root->memory, n);
        // Banks count from 1 and the lists from 0, so bank n shows list n - 1 and hides the other
        // three.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(list(QString("ListSpecMemAll(%1)").arg(i))->isHidden(), i != n - 1);
        EXPECT_EQ(r.Frame1->title(), QString("SPECIAL MEMORY BANK %1").arg(n));
    }
    // The loop ended with bank 4 shown; a number past the last bank must not leave the view
    // without a list.
    memory::showSpecialBankView(*root->memory, 5);
    EXPECT_FALSE(list("ListSpecMemAll(3)")->isHidden());
}

}  // namespace
}  // namespace pelorin::test
