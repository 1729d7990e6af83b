// Pelxfer: database files exported, imported behind a chain of backups and deleted through Qt's file
// dialog, every question and notice answered here, and every failure reported.
#include "DatabaseFiles.h"
#include "XferWindow.h"

#include "memory/EditorTables.h"
#include "tests/CrashedDatabase.h"
#include "tests/EventWait.h"

#include "platform/DataFolder.h"
#include "platform/Database.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <deque>
#include <thread>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

namespace pelorin::test {
namespace {

using xfer::ImportWindow;

// What one opening of the file dialog showed.
struct Opening {
    QString title;
    QFileDialog::AcceptMode mode;
    QString directory;
    // Comes from the window's fileName() at the moment the dialog opens, not from the dialog
    // itself, so it shows which name the window carried over from an earlier choice.
    QString prefilled;
    QStringList filters;
    QString suffix;
};

// Fixture for the tests that drive the window. Each test gets its own temporary folder with a data
// folder and an "elsewhere" folder beside it. Buttons are clicked for real; what a user would
// answer is taken from the two queues, chosen and answers, while openings and messages record what
// was shown. A test fills the queues, clicks, then compares the records and the files.
class Pelxfer : public ::testing::Test {
public:  // the cases' arrangements reach the helpers
    // The paths are filled in before the window is built from them, and the message handler is in
    // place before the window exists, so no real box can block the run. Both callbacks capture
    // this and use members of the fixture.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_paths.folder = m_dir.path() + "/data";
        // Only the path is set here. Neither the bin folder nor the program exists until a test
        // makes them, so a restart fails by default.
        m_paths.program = m_dir.path() + "/bin/pelorin";
        QDir().mkpath(m_paths.folder);
        QDir().mkpath(m_dir.path() + "/elsewhere");
        setMessageHandler([this](const MessageRecord &m) {
            messages.push_back(m);
            // A notice with a lone Ok is recorded but takes nothing from answers. The queue
            // therefore stays in step with the questions, however many notices come between them.
            if (m.buttons == QMessageBox::Ok)
                return QMessageBox::Ok;
            // A question beyond the scripted answers gets Cancel, so code that asks again after No
            // comes to an end instead of looping.
            if (answers.empty())
                return QMessageBox::Cancel;
            const auto a = answers.front();
            answers.pop_front();
            return a;
        });
        window = std::make_unique<ImportWindow>(m_paths);
        // Stands in for running the dialog. The opening is recorded before the answer is picked,
        // so a cancelled dialog counts too. An empty string is different from nullopt: it means
        // the dialog was confirmed without a name.
        window->setFileDialogRunner([this](QFileDialog &d) -> std::optional<QString> {
            openings.push_back({d.windowTitle(), d.acceptMode(), d.directory().absolutePath(), window->fileName(),
                                d.nameFilters(), d.defaultSuffix()});
            if (chosen.empty())
                return std::nullopt;  // Cancel
            const auto name = chosen.front();
            chosen.pop_front();
            return name;
        });
        window->show();
    }
    // The handler captures this and is installed outside the fixture, so it has to be taken out
    // before the fixture is destroyed.
    void TearDown() override { setMessageHandler({}); }

    QString data(const QString &name) const { return m_paths.folder + "/" + name; }
    QString elsewhere(const QString &name) const { return m_dir.path() + "/elsewhere/" + name; }
    // Replaces the content of an existing file. A failed ASSERT returns from this helper only; the
    // calling test goes on with the failure recorded.
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(bytes);
    }
    // Every entry of a folder and its bytes; a folder reads as "<dir>".
    static std::map<QString, QByteArray> files(const QString &folder)
    {
        std::map<QString, QByteArray> out;
        // Hidden entries are not listed, and without QDir::System neither are symbolic links whose
        // target is missing. A test that cares about such a link has to check it separately. A
        // link to an existing file is listed with the bytes of its target.
        for (const QFileInfo &i : QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile f(i.filePath());
            // A file that cannot be opened reads as "?", so it still takes part in a comparison
            // instead of dropping out.
            out[i.fileName()] = i.isDir() ? QByteArray("<dir>") : (f.open(QIODevice::ReadOnly) ? f.readAll() : "?");
        }
        return out;
    }
    // Snapshot of both folders in one map, for comparing before and after a click. The
    // "elsewhere/" prefix keeps files of the same name in the two folders apart.
    std::map<QString, QByteArray> all() const
    {
        auto out = files(m_paths.folder);
        for (const auto &[name, bytes] : files(m_dir.path() + "/elsewhere"))
            out["elsewhere/" + name] = bytes;
        return out;
    }
    // A shipped template: 1 the main database, 2 the special one.
    static QByteArray templ(int n)
    {
        // A template that cannot be opened gives an empty array and no failure here.
        QFile f(shippedFolder() + QString("/vantorelmdb%1.bin").arg(n));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A database at `path` made from template `n`, then changed by `sql` (statements split at ';').
    static void makeDatabase(const QString &path, int n, const QString &sql = {})
    {
        // The template's bytes are written first and then opened as a database, so path must not
        // be in use. The split knows nothing of SQL quoting: a ';' inside a literal would cut the
        // statement in two. The connection is local, so it is gone when the caller reads the
        // file's bytes.
        write(path, templ(n));
        Database db;
        ASSERT_TRUE(db.open(path));
        for (const QString &statement : sql.split(';', Qt::SkipEmptyParts))
            ASSERT_TRUE(db.exec(statement)) << db.lastError().toStdString();
    }
    // The rows of a query on the database at `path`, each joined by '|'.
    static QStringList rows(const QString &path, const QString &sql)
    {
        Database db;
        // EXPECT, not ASSERT, because ASSERT needs a function that returns void. Opening is not
        // neutral either: SQLite may roll back a journal it finds beside the file, so compare
        // bytes before calling this.
        EXPECT_TRUE(db.open(path)) << db.lastError().toStdString();
        DbRows rs = db.query(sql);
        QStringList out;
        while (rs.next())
            out.push_back(rs.texts().join('|'));
        return out;
    }
    void crashMidWrite(const QString &path)
    {
        // The qualified name is needed: inside the class the plain name finds this one-argument
        // member and hides the free function. The second path lies outside the data and elsewhere
        // folders, so all() does not pick it up.
        test::crashMidWrite(path, m_dir.path() + "/crash.mdb");
        // Proves that the arrangement worked. Without an unfinished write beside the file, the
        // journal tests would pass without testing anything.
        ASSERT_FALSE(reset::unfinishedWrite(path).isEmpty());
    }
    QStringList texts() const
    {
        QStringList out;
        for (const MessageRecord &m : messages)
            out << m.text;
        return out;
    }

    // Declared first so that it is destroyed last: the window goes before the folder it works in
    // is removed.
    QTemporaryDir m_dir;
    xfer::XferPaths m_paths;
    std::unique_ptr<ImportWindow> window;
    std::deque<std::optional<QString>> chosen;        // the dialog's answers, in order; nullopt is Cancel
    std::deque<QMessageBox::StandardButton> answers;  // the questions' answers, in order
    std::vector<Opening> openings;
    std::vector<MessageRecord> messages;
};

// The blanks at the start of these texts, and at the end of the next one, are part of what is
// compared.
const QString kExportMain = " FT847-Vantorel: EXPORT PELORIN.MDB Database to a file...";
const QString kOverwrite = " Your selected file already exists ! Overwrite ? ";

TEST_F(Pelxfer, WindowCarriesItsTitleCaptionsAndTexts)
{
    EXPECT_EQ(window->windowTitle(), "FT847-Vantorel: Import / Export Memory Database Files 1.0");
    EXPECT_EQ(window->Command1->text(), "&EXPORT existing  PELORIN.MDB");
    EXPECT_EQ(window->Command5->text(), "&IMPORT file as   FT847SPM.MDB");
    EXPECT_EQ(window->Command2->text(), "Exit  (&Restart FT847-Vantorel)");
    EXPECT_EQ(window->Command4->text(), "Exit  (&Quit all)");
    EXPECT_TRUE(window->Command8->text().isEmpty());
    EXPECT_TRUE(window->Command8->isHidden()) << "a button with no caption and nothing to do is not shown";
    EXPECT_TRUE(window->Label4->text().contains("two different SQLite 3 Database files"));
    // Every text shows all its lines, inside the frame and above the buttons.
    for (QLabel *l : {window->Label1, window->Label2, window->Label3, window->Label4}) {
        // heightForWidth gives the height the wrapped text needs at the label's present width, so
        // a label that is too low for its last line fails here.
        EXPECT_GE(l->height(), l->heightForWidth(l->width())) << l->objectName().toStdString();
        EXPECT_LE(l->geometry().bottom(), window->Frame1->contentsRect().bottom());
    }
    EXPECT_LT(window->Frame1->geometry().bottom(), window->Command1->y());
    EXPECT_LE(window->Command4->geometry().bottom(), window->height());
    window->Command8->click();  // does nothing
    EXPECT_TRUE(openings.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(Pelxfer, ExportCopiesTheDatabaseAndAsksBeforeReplacingAFile)
{
    using B = QMessageBox;
    // What separates No from Cancel is the number of openings. No brings the dialog back, where
    // the one name in chosen is already used up and the dialog is cancelled: 2 openings. Cancel at
    // the question ends the export after 1. The old file stays in both cases.
    struct Case {
        const char *name;
        bool special;
        bool targetExists;
        std::vector<B::StandardButton> answers;
        int openings;
        const char *targetAfter;
    };
    const Case cases[] = {
        {"new file", false, false, {}, 1, "main db"},
        {"new file, special database", true, false, {}, 1, "special db"},
        {"existing file, Yes", false, true, {B::Yes}, 1, "main db"},
        {"existing file, No then Cancel in the dialog", false, true, {B::No}, 2, "old export"},
        {"existing file, Cancel", false, true, {B::Cancel}, 1, "old export"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_dir.path() + "/elsewhere").removeRecursively();
        QDir().mkpath(m_dir.path() + "/elsewhere");
        write(data("pelorin.mdb"), "main db");
        write(data("ft847spm.mdb"), "special db");
        if (c.targetExists)
            write(elsewhere("out.mdb"), "old export");
        // openings is not cleared between cases, because the checks after the loop look at its
        // first and last entries. Each case counts only the openings it added.
        const size_t before = openings.size();
        messages.clear();
        chosen = {elsewhere("out.mdb")};
        answers.assign(c.answers.begin(), c.answers.end());

        (c.special ? window->Command6 : window->Command1)->click();

        EXPECT_EQ(files(m_dir.path() + "/elsewhere"), (std::map<QString, QByteArray>{{"out.mdb", c.targetAfter}}));
        ASSERT_EQ(int(openings.size() - before), c.openings);
        for (const MessageRecord &m : messages) {
            EXPECT_EQ(m.text, kOverwrite);
            EXPECT_EQ(m.title, "FT847-Vantorel:");
            EXPECT_EQ(m.buttons, B::Yes | B::No | B::Cancel);
        }
        // One question per scripted answer: none for a new file, exactly one when the target
        // exists, even after No.
        EXPECT_EQ(messages.size(), c.answers.size());
        EXPECT_TRUE(window->isVisible());
        // An export that was done says so in the window, without a box; one that was not says nothing.
        const bool exported = QByteArray(c.targetAfter) != "old export";
        EXPECT_EQ(window->LabelDone->text(),
                  exported ? QString("Done: %1 exported to out.mdb").arg(c.special ? "FT847SPM.MDB" : "PELORIN.MDB")
                           : QString());
        // The label is visible in either outcome; only its text tells them apart.
        EXPECT_EQ(window->LabelDone->isVisible(), true);
    }
    // Each opening set the dialog up the same way, starting from the name chosen last; the first one
    // from the program folder.
    EXPECT_TRUE(openings.front().prefilled.isEmpty());
    // The last case exports the main database, hence the main title. By then earlier cases have
    // chosen out.mdb, so this opening starts from it, while the very first had no name to start
    // from.
    const Opening &o = openings.back();
    EXPECT_EQ(o.title, kExportMain);
    EXPECT_EQ(o.mode, QFileDialog::AcceptSave);
    EXPECT_EQ(openings.front().directory, QDir(m_paths.folder).absolutePath());
    EXPECT_EQ(o.prefilled, elsewhere("out.mdb"));
    EXPECT_EQ(o.filters, (QStringList{"SQLite databases (*.mdb)", "Backup files (*.bak)", "All files (*.*)"}));
    EXPECT_EQ(o.suffix, "mdb");
}

TEST_F(Pelxfer, ImportKeepsTheReplacedDatabaseAtTheHeadOfItsBackupChain)
{
    // From newest to oldest. The order matters: the expected result moves index g to g + 1.
    const QStringList suffixes = {".bak", ".ba2", ".ba3", ".ba4", ".ba5"};
    struct Case {
        const char *name;
        bool special;
        QStringList present;  // backups of the target before the import
        bool databaseThere;
        bool writeAheadLog = false;  // the imported file is a database in write-ahead-log mode
    };
    // With a gap, .bak and .ba3 become .ba2 and .ba4, the replaced database becomes .bak, and the
    // hole moves along instead of being closed up. With all five, the former .ba5 drops out. With
    // no database to keep, .bak still moves to .ba2 and no new .bak appears.
    const Case cases[] = {
        {"no backups", false, {}, true},
        {"all five", false, suffixes, true},
        {"a gap", false, {".bak", ".ba3"}, true},
        {"special database", true, {".bak", ".ba2"}, true},
        {"no database yet", false, {".bak"}, false},
        {"a database in write-ahead-log mode", false, {}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_paths.folder).removeRecursively();
        QDir().mkpath(m_paths.folder);
        messages.clear();
        const QString db = c.special ? "ft847spm.mdb" : "pelorin.mdb";
        // The backups of pelorin.mdb are named ft847mdb, not pelorin, while those of ft847spm.mdb
        // share its stem.
        const QString stem = c.special ? "ft847spm" : "ft847mdb";
        const QString other = c.special ? "pelorin.mdb" : "ft847spm.mdb";
        const QString otherStem = c.special ? "ft847mdb" : "ft847spm";
        if (c.databaseThere)
            write(data(db), "db now");
        write(data(other), "other db");
        // Each backup contains its own suffix, so its content tells where it stood before the
        // import.
        for (const QString &s : c.present)
            write(data(stem + s), s.toLatin1());
        write(data(otherStem + ".bak"), "other .bak");  // the other chain stays where it is
        makeDatabase(elsewhere("in.mdb"), c.special ? 2 : 1, c.writeAheadLog ? "pragma journal_mode=wal" : "");
        // Read after the database was made, not taken from the template: switching to
        // write-ahead-log mode changes the file's header. The import has to arrive with exactly
        // these bytes.
        const QByteArray imported = files(m_dir.path() + "/elsewhere").at("in.mdb");
        chosen = {elsewhere("in.mdb")};
        answers = {QMessageBox::Yes};

        (c.special ? window->Command5 : window->Command3)->click();

        std::map<QString, QByteArray> expected = {
            {db, imported}, {other, "other db"}, {otherStem + ".bak", "other .bak"}};
        if (c.databaseThere)
            expected[stem + ".bak"] = "db now";
        // Stops at index 3, since .ba5 has no successor. A backup at .ba4 lands on .ba5, and what
        // was there before is not expected anywhere.
        for (int g = 0; g < 4; ++g)
            if (c.present.contains(suffixes[g]))
                expected[stem + suffixes[g + 1]] = suffixes[g].toLatin1();
        EXPECT_EQ(files(m_paths.folder), expected);  // and no temporary file left behind
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(
            messages[0].text,
            QString(" Do you really want to import this file? Overwrite original %1 database? ").arg(db.toUpper()));
        // Done, in the window as an export says it.
        EXPECT_EQ(window->LabelDone->text(), QString("Done: %1 imported from in.mdb").arg(db.toUpper()));
        EXPECT_EQ(window->LabelDone->toolTip(), QDir::toNativeSeparators(elsewhere("in.mdb")));
    }
}

TEST_F(Pelxfer, EveryFailureIsReportedInANoticeAndChangesNothing)
{
    struct Case {
        const char *name;
        // A pointer to a member, so the table can name a button and the loop applies it to the
        // window with .* when the case runs.
        QPushButton *ImportWindow::*button;
        QString choice;
        // May be empty, in which case nothing is arranged beyond the common files.
        std::function<void(Pelxfer &)> arrange;
        const char *says;
    };
    // Two cases put a folder with something in it where the import needs a file name. A folder
    // that is not empty can be neither unlinked like a file nor replaced by a rename, so the step
    // fails without any change to permissions.
    const Case cases[] = {
        {"export of a missing database", &ImportWindow::Command6, elsewhere("out.mdb"), {}, "does not exist"},
        {"export onto the database itself", &ImportWindow::Command1, data("pelorin.mdb"), {}, "onto itself"},
        {"export into a missing folder",
         &ImportWindow::Command1,
         m_dir.path() + "/none/out.mdb",
         {},
         "could not be copied"},
        {"import of the database itself", &ImportWindow::Command3, data("pelorin.mdb"), {}, "database itself"},
        {"import with a backup that cannot be deleted", &ImportWindow::Command3, elsewhere("in.mdb"),
         [](Pelxfer &t) { QDir().mkpath(t.data("ft847mdb.ba5/keep")); }, "backups could not be moved on"},
        {"import whose temporary copy cannot be made", &ImportWindow::Command3, elsewhere("in.mdb"),
         [](Pelxfer &t) { QDir().mkpath(t.data("pelorin.mdb.part/keep")); }, "could not be copied"},
        {"delete of a read-only file", &ImportWindow::Command7, elsewhere("in.mdb"),
         [](Pelxfer &t) { QFile::setPermissions(t.elsewhere("in.mdb"), QFile::ReadOwner); }, "read-only"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_paths.folder).removeRecursively();
        QDir().mkpath(m_paths.folder);
        write(data("pelorin.mdb"), "main db");
        // In the first round in.mdb does not exist and the call simply fails. In later rounds it
        // makes the file writable again, whatever a case did to its permissions, so that the write
        // below can open it.
        QFile::setPermissions(elsewhere("in.mdb"), QFile::ReadOwner | QFile::WriteOwner);
        // A real template, so that an import gets past the check of the file's content and reaches
        // the failure the case is about.
        write(elsewhere("in.mdb"), templ(1));
        if (c.arrange)
            c.arrange(*this);
        // Taken after the arrangement, so the obstacles themselves count as unchanged content.
        const auto before = all();
        messages.clear();
        chosen = {c.choice};
        answers = {QMessageBox::Yes, QMessageBox::Yes};

        ((*window).*c.button)->click();

        EXPECT_EQ(all(), before);
        EXPECT_TRUE(window->LabelDone->text().isEmpty()) << "nothing done says nothing of it";
        ASSERT_FALSE(messages.empty());
        // The last message is the notice. Questions may come before it, and two Yes answers are
        // ready for them.
        const MessageRecord &m = messages.back();
        EXPECT_EQ(m.title, "pelxfer");
        EXPECT_EQ(m.icon, MsgIcon::Information);
        EXPECT_EQ(m.buttons, QMessageBox::Ok);
        EXPECT_TRUE(m.text.contains(c.says)) << m.text.toStdString();
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(Pelxfer, AFileThatCannotBeTheDatabaseIsRefusedWithItsReason)
{
    struct Case {
        const char *name;
        bool special;
        std::function<void(Pelxfer &)> make;  // makes elsewhere("in.mdb")
        QString says;
    };
    const QString in = QDir::toNativeSeparators(elsewhere("in.mdb"));
    // The cases fail at different depths. Text is no database at all; half a template still begins
    // with a valid header and so counts as damaged; the others are readable databases with a
    // missing table or column. The journal case is readable too, but its file alone may hold half
    // a transaction.
    const Case cases[] = {
        {"a text file", false, [](Pelxfer &t) { t.write(t.elsewhere("in.mdb"), "QRG160;14.200.000;USB\n"); },
         in + " is no SQLite database (file is not a database)"},
        {"a truncated database", false,
         [](Pelxfer &t) { t.write(t.elsewhere("in.mdb"), templ(1).left(templ(1).size() / 2)); }, in + " is damaged"},
        {"the special database as the main one", false, [](Pelxfer &t) { t.write(t.elsewhere("in.mdb"), templ(2)); },
         in + " is not laid out as PELORIN.MDB: it has no table QRG160"},
        {"a column missing", false,
         [](Pelxfer &t) { makeDatabase(t.elsewhere("in.mdb"), 1, "alter table SKED rename column skip to skipped"); },
         in + " is not laid out as PELORIN.MDB: its table SKED has no column skip"},
        {"the main database as the special one", true, [](Pelxfer &t) { t.write(t.elsewhere("in.mdb"), templ(1)); },
         in + " is not laid out as FT847SPM.MDB: it has no table QRGSpec"},
        {"a journal of its own", false,
         [](Pelxfer &t) {
             // The database has to exist and be closed before the unfinished write is made on it.
             makeDatabase(t.elsewhere("in.mdb"), 1);
             t.crashMidWrite(t.elsewhere("in.mdb"));
         },
         in + " has a write that was not finished beside it (in.mdb-journal)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_dir.path() + "/elsewhere").removeRecursively();
        QDir().mkpath(m_dir.path() + "/elsewhere");
        write(data("pelorin.mdb"), templ(1));
        write(data("ft847spm.mdb"), templ(2));
        c.make(*this);
        const auto before = all();
        messages.clear();
        chosen = {elsewhere("in.mdb")};
        answers = {QMessageBox::Yes};

        (c.special ? window->Command5 : window->Command3)->click();

        EXPECT_EQ(all(), before);  // the database as it was, no backup, nothing left over
        // The question comes first and the refusal second: the reason is given only after Yes.
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_TRUE(messages[1].text.startsWith(
            QString(" Import to %1 failed: %2").arg(c.special ? "FT847SPM.MDB" : "PELORIN.MDB", c.says)))
            << messages[1].text.toStdString();
    }
}

TEST(PelxferLayout, AnImportNeedsEveryTableAndColumnTheEditorsRead)
{
    for (const xfer::Database *db : {&xfer::kMainDatabase, &xfer::kSpecialDatabase}) {
        std::map<QString, QStringList> required, editors;
        for (const xfer::TableColumns &t : xfer::requiredLayout(*db))
            required[t.table] = t.columns;
        // Relies on Sked being the last value of the enum. A table added after it would not be
        // compared until this bound is moved.
        for (int i = 0; i <= int(memory::EditorTable::Sked); ++i) {
            const memory::EditorTableSpec &spec = memory::tableSpec(memory::EditorTable(i));
            // Leaves out tables of the other database: the loop goes on only when the table's
            // special flag agrees with the database being checked.
            if (spec.special != (db == &xfer::kSpecialDatabase))
                continue;
            QStringList &columns = editors[QLatin1String(spec.table)];
            for (const memory::EditorField &f : spec.fields)
                columns.push_back(QLatin1String(f.name));
        }
        // Compared in both directions: a table or column that only one side knows fails, and so
        // does a different order of columns, since the lists are ordered.
        EXPECT_EQ(required, editors) << db->file;
    }
}

TEST_F(Pelxfer, ADatabaseThatPelorinHasOpenIsNotReplaced)
{
    write(data("pelorin.mdb"), templ(1));
    write(elsewhere("in.mdb"), templ(1));
    const auto before = all();
    {
        // This process stands in for Pelorin: a database it holds open is held by "pelorin_tests".
        Database open;
        // Read-only is enough to count as open. The connection lasts until the end of the block,
        // so it covers the click and is closed before the second import.
        ASSERT_TRUE(open.open(data("pelorin.mdb"), Database::Mode::ReadOnly));
        chosen = {elsewhere("in.mdb")};
        answers = {QMessageBox::Yes};
        window->Command3->click();
    }
    EXPECT_EQ(all(), before);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text,
              QString(" Import to PELORIN.MDB failed: PELORIN.MDB is open in Pelorin (process %1): close Pelorin "
                      "first ! ")
                  .arg(QCoreApplication::applicationPid()));

    // Closed, it is replaced.
    messages.clear();
    chosen = {elsewhere("in.mdb")};
    answers = {QMessageBox::Yes};
    window->Command3->click();
    EXPECT_EQ(messages.size(), 1u);
    // Both files hold the same template, so the database's bytes cannot show that it was replaced.
    // The new backup does.
    EXPECT_TRUE(QFile::exists(data("ft847mdb.bak")));
}

// A temporary copy left by a run that was killed (or finished without removing it) does not block
// later imports: it is replaced. While another run works in the folder, an import is refused.
TEST_F(Pelxfer, ATemporaryCopyLeftByAnEndedRunIsReplaced)
{
    write(data("pelorin.mdb"), "main db");
    write(elsewhere("in.mdb"), templ(1));
    write(data("pelorin.mdb.part"), "half a copy");
    // A journal is matched to its database by name, so one left here could be applied to the next
    // temporary copy. It has to go together with the old copy.
    write(data("pelorin.mdb.part-journal"), "its journal");
    {
        // Another run holds the folder.
        const int other = ::open(QFile::encodeName(m_paths.folder).constData(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(other, 0);
        // flock belongs to the open file, not to the process, so this second opening conflicts
        // with the import's own lock although both are in one process. LOCK_NB makes a lock
        // already held fail the test instead of hanging it. Closing the descriptor after the click
        // lets go of the lock.
        ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
        const auto before = all();
        chosen = {elsewhere("in.mdb")};
        answers = {QMessageBox::Yes};
        window->Command3->click();
        ::close(other);
        // The leftovers are part of the snapshot: a refused import does not clear them away.
        EXPECT_EQ(all(), before);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_TRUE(messages[1].text.contains("another program is working in")) << messages[1].text.toStdString();
    }
    messages.clear();
    chosen = {elsewhere("in.mdb")};
    answers = {QMessageBox::Yes};
    window->Command3->click();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(files(m_paths.folder).at("pelorin.mdb"), templ(1));
    // The former database was plain text and was still kept as a backup. Only the imported file
    // has to be a real database.
    EXPECT_EQ(files(m_paths.folder).at("ft847mdb.bak"), "main db");
    EXPECT_FALSE(reset::occupied(data("pelorin.mdb.part")));
    EXPECT_FALSE(reset::occupied(data("pelorin.mdb.part-journal")));
}

TEST_F(Pelxfer, AJournalLeftBesideTheDatabaseIsNotRolledBackOntoTheImport)
{
    // The OLD row is committed before the unfinished write is made, so it is what a rollback has
    // to bring back.
    makeDatabase(data("pelorin.mdb"), 1, "insert into LOG (nr, callsign) values ('1', 'OLD')");
    crashMidWrite(data("pelorin.mdb"));
    // The recursion counts n from 1 to 2000 and gives 2000 NEW rows. They differ from the single
    // OLD row in both name and number, so a mixture of the two databases would show.
    makeDatabase(elsewhere("in.mdb"), 1,
                 "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
                 "insert into LOG (nr, callsign) select i, 'NEW' from n");
    const QByteArray imported = [this] {
        QFile f(elsewhere("in.mdb"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    chosen = {elsewhere("in.mdb")};
    answers = {QMessageBox::Yes};

    window->Command3->click();

    ASSERT_EQ(messages.size(), 1u) << messages.back().text.toStdString();
    // Compared before rows() opens the file, because an open with a journal beside it could change
    // the bytes.
    EXPECT_EQ(files(m_paths.folder).at("pelorin.mdb"), imported);
    EXPECT_EQ(rows(data("pelorin.mdb"), "select callsign, count(*) from LOG group by callsign"),
              QStringList{"NEW|2000"});
    EXPECT_EQ(rows(data("pelorin.mdb"), "pragma integrity_check"), QStringList{"ok"});
    // The former database is in its backup as it was before the write that never finished.
    EXPECT_EQ(rows(data("ft847mdb.bak"), "select callsign, count(*) from LOG group by callsign"), QStringList{"OLD|1"});
    // Whatever lay beside the old database must not stay under this name, or SQLite would take it
    // as belonging to the imported file.
    for (const char *suffix : reset::kCompanionSuffixes)
        EXPECT_FALSE(reset::occupied(data("pelorin.mdb") + suffix)) << suffix;
}

TEST_F(Pelxfer, TheBackupChainNeverWritesThroughASymbolicLink)
{
    const QString outside = elsewhere("outside.mdb");
    struct Case {
        const char *name;
        const char *link;     // the name in the program folder that is a link to `outside`
        QStringList backups;  // backups that are files
        bool outsideExists;
        // Three meanings in one pointer: a name is where the link is found afterwards, an empty
        // string means the link was removed, and nullptr means the import was refused.
        const char *movedTo;  // where the link is afterwards, empty when it went; nullptr: refused
    };
    // In the first case the link moves from .ba2 to .ba3, the file .bak to .ba2 and the database
    // to .bak. The targets that do not exist matter as much as the others: writing through such a
    // link would create the file outside, and nothing else would reveal it.
    const Case cases[] = {
        {"a link in the chain moves on as a link", "ft847mdb.ba2", {".bak"}, false, "ft847mdb.ba3"},
        {"a link to a file moves on as a link", "ft847mdb.ba2", {".bak"}, true, "ft847mdb.ba3"},
        {"a link as the newest backup", "ft847mdb.bak", {}, false, "ft847mdb.ba2"},
        {"a link as the journal of the newest backup", "ft847mdb.bak-journal", {".bak"}, false, "ft847mdb.ba2-journal"},
        {"a link as the oldest backup goes, not what it points to", "ft847mdb.ba5", {".bak"}, true, ""},
        {"a link under the temporary copy's name", "pelorin.mdb.part", {".bak"}, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_paths.folder).removeRecursively();
        QDir().mkpath(m_paths.folder);
        // Each case starts without the outside file, whatever the one before left, so its
        // existence afterwards can be checked against outsideExists.
        QFile::remove(outside);
        write(data("pelorin.mdb"), "main db");
        for (const QString &s : c.backups)
            write(data("ft847mdb" + s), s.toLatin1());
        if (c.outsideExists)
            write(outside, "precious");
        ASSERT_TRUE(QFile::link(outside, data(c.link)));
        write(elsewhere("in.mdb"), templ(1));
        const auto before = all();
        messages.clear();
        chosen = {elsewhere("in.mdb")};
        answers = {QMessageBox::Yes};

        window->Command3->click();

        EXPECT_EQ(QFileInfo::exists(outside), c.outsideExists);
        if (c.outsideExists) {
            EXPECT_EQ(files(m_dir.path() + "/elsewhere").at("outside.mdb"), "precious");
        }
        if (!c.movedTo) {
            EXPECT_EQ(all(), before);
            // Needed besides the snapshot: the link's target is missing here, so files() does not
            // list the link at all.
            EXPECT_TRUE(reset::isSymLink(data(c.link)));
            ASSERT_EQ(messages.size(), 2u);
            EXPECT_TRUE(messages[1].text.contains("is a symbolic link")) << messages[1].text.toStdString();
            continue;
        }
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_EQ(files(m_paths.folder).at("pelorin.mdb"), templ(1));
        EXPECT_EQ(files(m_paths.folder).at("ft847mdb.bak"), "main db");
        if (c.backups.contains(".bak")) {
            EXPECT_EQ(files(m_paths.folder).at("ft847mdb.ba2"), ".bak");
        }
        // An empty string ends at once, so its first character is zero and the else branch checks
        // that the link's name is free. symLinkTarget reads the link itself and works for a
        // missing target too.
        if (*c.movedTo)
            EXPECT_EQ(QFileInfo(data(c.movedTo)).symLinkTarget(), outside);
        else
            EXPECT_FALSE(reset::occupied(data(c.link)));
    }
}

TEST_F(Pelxfer, DeleteAsksFirstAndOpensTheDialogAgainOnNo)
{
    write(data("pelorin.mdb"), "main db");
    // The name goes to the first opening and the Cancel to the one that follows No. Without that
    // Cancel the second opening would end in the same way, as the queue is empty.
    chosen = {data("pelorin.mdb"), std::nullopt};
    answers = {QMessageBox::No};
    window->Command7->click();
    EXPECT_TRUE(QFile::exists(data("pelorin.mdb")));
    ASSERT_EQ(openings.size(), 2u);
    EXPECT_EQ(openings[0].title, " FT847-Vantorel: DELETE an FT847-Vantorel Database file...");
    EXPECT_EQ(openings[0].mode, QFileDialog::AcceptOpen);
    EXPECT_EQ(openings[1].prefilled, data("pelorin.mdb"));

    EXPECT_TRUE(window->LabelDone->text().isEmpty());

    chosen = {data("pelorin.mdb")};
    answers = {QMessageBox::Yes};
    window->Command7->click();
    EXPECT_FALSE(QFile::exists(data("pelorin.mdb")));
    EXPECT_EQ(window->LabelDone->text(), "Done: pelorin.mdb deleted");
    // messages was not cleared between the two rounds, so the two texts are one question from
    // each.
    EXPECT_EQ(texts(), QStringList(2, " Do you really want to delete the selected file? "));
}

TEST_F(Pelxfer, EmptyAndMissingNamesAreNoticedAndCancelChangesNothing)
{
    struct Case {
        QPushButton *ImportWindow::*button;
        // An empty name brings a notice and then the dialog again, which is why a second entry
        // follows it. The second entry either cancels or names a missing file, which is noticed as
        // well.
        std::deque<std::optional<QString>> chosen;
        QStringList said;
    };
    const QString missing = elsewhere("missing.mdb");
    const Case cases[] = {
        {&ImportWindow::Command1, {QString(), std::nullopt}, {" Please enter a filename first ! "}},
        {&ImportWindow::Command3,
         {QString(), missing},
         {" Please enter a filename first ! ", " Your selected file does not exist! Aborting... "}},
        {&ImportWindow::Command7,
         {QString(), missing},
         {" Please first enter a filename to delete ! ",
          " Your selected file to delete does not exist ! Aborting... "}},
        {&ImportWindow::Command5, {std::nullopt}, {}},
    };
    write(data("pelorin.mdb"), "main db");
    const auto before = all();
    for (const Case &c : cases) {
        messages.clear();
        chosen = c.chosen;
        ((*window).*c.button)->click();
        // No answers are scripted, and a question would show up here as an extra text: none of
        // these paths gets as far as asking.
        EXPECT_EQ(texts(), c.said);
        for (const MessageRecord &m : messages)
            EXPECT_EQ(m.title, "pelxfer");
        EXPECT_EQ(all(), before);
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(Pelxfer, RestartStartsPelorinAndStaysWhenItCannot)
{
    window->Command2->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "pelxfer");
    EXPECT_TRUE(messages[0].text.contains(QDir::toNativeSeparators(m_paths.program)));
    EXPECT_TRUE(window->isVisible());  // still there to try again or quit

    messages.clear();
    QDir().mkpath(m_dir.path() + "/bin");
    const QString marker = m_dir.path() + "/started";
    // The marker file is the only sign that the program really ran. Its path is in single quotes
    // so that the shell takes blanks in it literally.
    write(m_paths.program, "#!/bin/sh\ntouch '" + marker.toLocal8Bit() + "'\n");
    // A newly written file has no execute permission. Reading is needed as well, because the shell
    // opens the script by its path.
    QFile::setPermissions(m_paths.program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    window->Command2->click();
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(window->isVisible());
    // The program runs as a process of its own and may not have reached its touch when click()
    // returns. The loop looks every 10 ms, for about kEventWaitMs in all, and stops as soon as the
    // marker is there.
    for (int i = 0; i < kEventWaitMs / 10 && !QFile::exists(marker); ++i)
        QThread::msleep(10);
    EXPECT_TRUE(QFile::exists(marker));
}

TEST_F(Pelxfer, QuitEndsWithoutStartingPelorin)
{
    window->Command4->click();
    EXPECT_FALSE(window->isVisible());
    // No program exists at the configured path, so an attempt to start it would have brought the
    // notice seen in the restart test. Silence shows that none was made.
    EXPECT_TRUE(messages.empty());
}

// A file of 2 GB that is no database (sparse: it takes no room) is refused before a byte of it is
// copied into the data folder: zeros, and a fake that begins with a database's 16-byte header and has
// nothing of one after it. So is a real database that lacks the tables of the import.
TEST_F(Pelxfer, AFileThatIsNoDatabaseOfTheImportIsRefusedBeforeAnythingIsCopied)
{
    struct Case {
        const char *name;
        QByteArray head;  // the file's first bytes; the rest of 2 GB is zeros
        QString says;
    };
    const QString big = elsewhere("big.mdb");
    // The literal has 15 characters; the explicit length of 16 takes in its closing zero byte,
    // which belongs to the header. The special template stays readable with zeros after it, so
    // that case gets as far as the check for tables.
    const Case cases[] = {
        {"zeros", {}, " is no SQLite database (file is not a database)"},
        {"a database's header and nothing more", QByteArray("SQLite format 3", 16),
         " is damaged (file is not a database)"},
        {"the special database", templ(2), " is not laid out as PELORIN.MDB: it has no table QRG160"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write(data("pelorin.mdb"), templ(1));
        {
            QFile f(big);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.head);
            // The cast comes before the shift because 2 << 30 is 2147483648, one more than a
            // 32-bit int can hold. Growing the file leaves a hole that reads as zeros.
            ASSERT_TRUE(f.resize(qint64(2) << 30));
        }
        // The folder is watched while the import runs: a staged copy would show there.
        const auto before = files(m_paths.folder);
        // Both flags are shared between the two threads, hence atomic. The snapshots alone could
        // not tell a copy that was made and removed again from one that was never made; the
        // watching thread looks for it during the import.
        std::atomic<bool> running{true};
        std::atomic<bool> staged{false};
        std::thread watch([&] {
            while (running)
                if (QFileInfo::exists(data("pelorin.mdb.part")))
                    staged = true;
        });
        messages.clear();
        chosen = {big};
        answers = {QMessageBox::Yes};
        QElapsedTimer took;
        took.start();
        window->Command3->click();
        const qint64 ms = took.elapsed();
        running = false;
        // Joined before the first ASSERT that follows: an early return with the thread still
        // running would end the whole process, and the thread uses local variables by reference.
        watch.join();
        ASSERT_FALSE(messages.empty());
        EXPECT_TRUE(messages.back().text.contains(QDir::toNativeSeparators(big) + c.says))
            << messages.back().text.toStdString();
        EXPECT_FALSE(staged) << "no byte of it was staged";
        EXPECT_EQ(files(m_paths.folder), before) << "no temporary copy was made";
        // The time is printed for information only; no limit is checked.
        std::printf("[ figures  ] %s: refused in %lld ms\n", c.name, static_cast<long long>(ms));
        QFile::remove(big);
    }
}

// A copy the system refuses says why, in the system's words: here a file size limit stands in for a
// full disk (the write fails the same way, with its own reason).
TEST_F(Pelxfer, ACopyThatFailsPassesOnTheSystemsReason)
{
    write(data("pelorin.mdb"), "main db");
    write(elsewhere("in.mdb"), templ(1));
    // The limit set below is 4096 bytes, so a template of more than 8192 is sure to run into it
    // partway through the copy.
    ASSERT_GT(templ(1).size(), 8192);
    const auto before = all();
    chosen = {elsewhere("in.mdb")};
    answers = {QMessageBox::Yes};
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process. Ignored, it lets the write return with EFBIG, which
    // is the error the import has to pass on.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. With the hard limit untouched, the process may raise the
    // soft one again without special rights.
    small.rlim_cur = 4096;
    // The limit holds for the whole process, not just for the import, so it covers the click alone
    // and is lifted before the checks, which may write output of their own.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    window->Command3->click();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    ASSERT_FALSE(messages.empty());
    const QString said = messages.back().text;
    EXPECT_TRUE(said.contains("could not be copied")) << said.toStdString();
    // The expected words are looked up with strerror instead of being written out, so the check
    // follows the wording of the system it runs on.
    EXPECT_TRUE(said.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << said.toStdString();
    EXPECT_EQ(all(), before);
}

// pelxfer and pelreset share the folder's lock: while pelreset works in the folder an import is
// refused, and the refusal names pelreset.
TEST_F(Pelxfer, AnImportWhilePelresetWorksInTheFolderNamesIt)
{
    write(data("pelorin.mdb"), "main db");
    write(elsewhere("in.mdb"), templ(1));
    const auto before = all();
    {
        // Held by this process under the other program's name until the block ends, so the process
        // number expected in the refusal is the test's own.
        const FolderLock reset(m_paths.folder, QStringLiteral("pelreset"));
        ASSERT_TRUE(reset.held());
        chosen = {elsewhere("in.mdb")};
        answers = {QMessageBox::Yes};
        window->Command3->click();
    }
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(
        messages.back().text.contains(QString("pelreset (process %1) is working in %2: try again when it has finished")
                                          .arg(QCoreApplication::applicationPid())
                                          .arg(QDir::toNativeSeparators(m_paths.folder))))
        << messages.back().text.toStdString();
    EXPECT_EQ(all(), before);
}

}  // namespace
}  // namespace pelorin::test
