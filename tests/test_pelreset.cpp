// Pelreset: the two databases replaced by their templates, five generations of backups per database,
// a missing template refused before anything moves, and no database ever left without a copy.
#include "DatabaseFiles.h"
#include "ResetDialog.h"
#include "ResetFiles.h"

#include "platform/DataFolder.h"
#include "platform/Database.h"
#include "platform/MessageBox.h"
#include "tests/CrashedDatabase.h"
#include "tests/EventWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <map>
#include <memory>
#include <tuple>

namespace pelorin::test {
namespace {

using reset::DialogResetMem;

// Gives each test its own folders for databases, templates and the program, and collects the
// message boxes in place of showing them. A test writes short marker texts as "databases", presses
// OK or Cancel on a dialog and then compares the folder, the messages and the outcome. Most files
// need not be real databases, since the reset moves and copies them whole.
class Pelreset : public ::testing::Test {
protected:
    // Nothing is put into the data folder here: which databases and backups exist is the subject
    // of the tests. The templates, in contrast, are real copies of the shipped files, so their
    // bytes can be compared after a reset.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_paths.folder = m_dir.path() + "/data";
        m_paths.templates = m_dir.path() + "/templates";
        m_paths.program = m_dir.path() + "/bin/pelorin";
        QDir().mkpath(m_paths.folder);
        QDir().mkpath(m_paths.templates);
        // The templates of the build.
        for (const char *t : {"vantorelmdb1.bin", "vantorelmdb2.bin"})
            ASSERT_TRUE(QFile::copy(shippedFolder() + "/" + t, m_paths.templates + "/" + t)) << t;
        // Answers Ok at once, so no box waits for a user. The handler holds a pointer to this
        // fixture and must not outlive it, which is why TearDown() takes it out again.
        setMessageHandler([this](const MessageRecord &m) {
            messages.push_back(m);
            return QMessageBox::Ok;
        });
    }
    void TearDown() override { setMessageHandler({}); }

    // Replaces a file that is already there. The file is closed when f goes out of scope, so the
    // bytes are on disk when the function returns. A failed open ends this helper but not the
    // calling test.
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(m_paths.folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Every file of the program folder and its bytes; a folder reads as "<dir>".
    std::map<QString, QByteArray> files() const
    {
        // A map sorted by name, so two states of the folder can be compared in one step, extra and
        // lost files included. A file that cannot be opened reads as "?", which keeps it apart
        // from an empty one.
        std::map<QString, QByteArray> out;
        for (const QFileInfo &i : QDir(m_paths.folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile f(i.filePath());
            out[i.fileName()] = i.isDir() ? QByteArray("<dir>") : (f.open(QIODevice::ReadOnly) ? f.readAll() : "?");
        }
        return out;
    }
    // Returns an empty array when the template is missing. The tests that use it leave the
    // template folder as SetUp() filled it.
    QByteArray templ(int n) const
    {
        QFile f(m_paths.templates + QString("/vantorelmdb%1.bin").arg(n));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The rows of a query on the database `name` of the program folder, each joined by '|'.
    QStringList rows(const QString &name, const QString &sql) const
    {
        // EXPECT is used for the open because a function that returns a value cannot use ASSERT.
        // Opening the database this way is also a test in itself: a journal left beside the file
        // would be taken up at this point.
        Database db;
        EXPECT_TRUE(db.open(m_paths.folder + "/" + name)) << db.lastError().toStdString();
        DbRows rs = db.query(sql);
        QStringList out;
        while (rs.next())
            out.push_back(rs.texts().join('|'));
        return out;
    }

    // The caller owns the dialog. Tests that look at it afterwards keep the pointer, while
    // dialog()->OKButton_Click() destroys it at the end of the statement and leaves just the files
    // and messages to check.
    std::unique_ptr<DialogResetMem> dialog()
    {
        auto d = std::make_unique<DialogResetMem>(m_paths);
        d->setPacing(0);
        d->show();
        return d;
    }

    // Declared first and so destroyed last. Its destructor deletes the folder tree with everything
    // the test left there.
    QTemporaryDir m_dir;
    reset::ResetPaths m_paths;
    std::vector<MessageRecord> messages;
};

// Compared character by character, with the blanks at both ends and the \r\n in the middle.
const QString kSuccess = " Database reset successfully completed! \r\n Please restart the program... ";

TEST_F(Pelreset, ResetsBothDatabasesAndKeepsTheFormerOnesAsBackups)
{
    write("pelorin.mdb", "former main");
    write("ft847spm.mdb", "former special");
    auto d = dialog();
    EXPECT_EQ(d->windowTitle(), "FT847-Vantorel:  Reset Database files ?");
    EXPECT_FALSE(d->Label1->isHidden());
    EXPECT_TRUE(d->Label2->isHidden());

    // Goes through the real button, so its connection to the handler is covered too. Later tests
    // call OKButton_Click() directly.
    d->OKButton->click();

    const auto after = files();
    EXPECT_EQ(after.at("pelorin.mdb"), templ(1));
    EXPECT_EQ(after.at("ft847spm.mdb"), templ(2));
    EXPECT_EQ(after.at("ft847mdb.bak"), "former main");
    EXPECT_EQ(after.at("ft847spm.bak"), "former special");
    // Two databases and two backups. A work file or journal left behind by the reset would raise
    // the count.
    EXPECT_EQ(after.size(), 4u);
    // The question names the backups as they lie on disk and the menu item that imports them.
    for (const char *backup : {"ft847mdb.bak", "ft847spm.bak"})
        EXPECT_TRUE(d->Label1->text().contains(QLatin1String(backup))) << backup;
    EXPECT_TRUE(d->Label1->text().contains(QLatin1String("\"Files -> Export / Import MEM-Database\"")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kSuccess);
    EXPECT_EQ(messages[0].title, "FT847-Vantorel:");
    EXPECT_EQ(messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(d->outcome(), DialogResetMem::Outcome::Finished);
    EXPECT_FALSE(d->OKButton->isEnabled());
    EXPECT_FALSE(d->Label2->isHidden());
    EXPECT_FALSE(d->Label3->isHidden());
    EXPECT_EQ(d->ProgressBar1->value(), 100);
    EXPECT_FALSE(d->isVisible());  // the tool ends; the main program is not started
}

TEST_F(Pelreset, BackupChainsMoveOneGenerationOlder)
{
    // From newest to oldest. The expected state is computed by index from this list, where
    // generation g moves to g + 1, so the order must not change.
    const QStringList suffixes = {".bak", ".ba2", ".ba3", ".ba4", ".ba5"};
    struct Case {
        const char *name;
        QStringList main, special;  // generations present before, by suffix
    };
    const Case cases[] = {
        {"no backups", {}, {}},
        {"only the newest", {".bak"}, {".bak"}},
        {"all five", suffixes, suffixes},
        {"a gap in the main chain", {".bak", ".ba2", ".ba4"}, {".bak", ".ba2", ".ba4"}},
        // The special chain moves by what it holds itself.
        {"special chain ahead", {".bak"}, {".bak", ".ba2", ".ba3", ".ba4", ".ba5"}},
        {"special chain only", {}, {".bak", ".ba2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_paths.folder).removeRecursively();
        QDir().mkpath(m_paths.folder);
        messages.clear();
        write("pelorin.mdb", "main now");
        write("ft847spm.mdb", "special now");
        // The content names the place it came from, such as "main.ba2", so after the move it can
        // be seen which generation ended up where.
        for (const QString &s : c.main)
            write("ft847mdb" + s, "main" + s.toLatin1());
        for (const QString &s : c.special)
            write("ft847spm" + s, "special" + s.toLatin1());

        dialog()->OKButton_Click();

        // Each generation moved one older, the oldest dropped, the databases now the newest.
        std::map<QString, QByteArray> expected = {{"pelorin.mdb", templ(1)},
                                                  {"ft847spm.mdb", templ(2)},
                                                  {"ft847mdb.bak", "main now"},
                                                  {"ft847spm.bak", "special now"}};
        // Works out where the old backups must be, for both chains. With .bak, .ba2 and .ba4
        // present, .ba2 then holds "main.bak", .ba3 holds "main.ba2" and .ba5 holds "main.ba4",
        // while .ba4 is absent: the gap moves along. The loop stops at g = 3 because a former .ba5
        // has no older place and is dropped.
        for (const auto &[stem, present, content] : {std::tuple{QString("ft847mdb"), c.main, QByteArray("main")},
                                                     std::tuple{QString("ft847spm"), c.special, QByteArray("special")}})
            for (int g = 0; g < 4; ++g)
                if (present.contains(suffixes[g]))
                    expected[stem + suffixes[g + 1]] = content + suffixes[g].toLatin1();
        // The whole folder is compared, so a backup that should have been dropped or a gap that
        // was filled fails as well.
        EXPECT_EQ(files(), expected);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, kSuccess);
    }
}

TEST_F(Pelreset, AMissingTemplateStopsTheResetBeforeAnyFileMoves)
{
    struct Case {
        QStringList missing;
        const char *message;
    };
    const Case cases[] = {
        {{"vantorelmdb1.bin"}, " Can't find VANTORELMDB1.BIN... Reset aborted...! "},
        {{"vantorelmdb2.bin"}, " Can't find VANTORELMDB2.BIN... Reset aborted...! "},
        {{"vantorelmdb1.bin", "vantorelmdb2.bin"}, " Can't find VANTORELMDB1.BIN... Reset aborted...! "},
    };
    write("pelorin.mdb", "main");
    write("ft847spm.mdb", "special");
    write("ft847mdb.bak", "old main");
    // Taken once for all three cases. As no case may change the folder, the same state has to hold
    // after each of them.
    const auto before = files();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        messages.clear();
        // The template folder is built anew, so a template missing in one case is back in the
        // next. When both are missing, the message names the first and there is just one message.
        QDir(m_paths.templates).removeRecursively();
        QDir().mkpath(m_paths.templates);
        for (const char *t : {"vantorelmdb1.bin", "vantorelmdb2.bin"})
            if (!c.missing.contains(QLatin1String(t))) {
                ASSERT_TRUE(QFile::copy(shippedFolder() + "/" + t, m_paths.templates + "/" + t));
            }
        auto d = dialog();
        d->OKButton_Click();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.message);
        EXPECT_EQ(messages[0].title, "FT847-Vantorel:");
        EXPECT_EQ(messages[0].icon, MsgIcon::Critical);
        EXPECT_EQ(files(), before);
        EXPECT_EQ(d->outcome(), DialogResetMem::Outcome::Aborted);
        EXPECT_FALSE(d->isVisible());
    }
}

TEST_F(Pelreset, NeverDestroysTheOnlyCopyOfADatabase)
{
    // The oldest main backup cannot be deleted (a folder stands in its place), so the main chain
    // cannot move and pelorin.mdb gets no backup: it must stay as it is.
    write("pelorin.mdb", "main now");
    write("ft847spm.mdb", "special now");
    for (const char *s : {".bak", ".ba2", ".ba3", ".ba4"})
        write(QString("ft847mdb") + s, QByteArray("main") + s);
    // The folder has another folder inside it, so it cannot be removed as a file nor as an empty
    // folder. That blocks the last place of the main chain, and with it the room that every
    // younger backup needs.
    QDir().mkpath(m_paths.folder + "/ft847mdb.ba5/keep");

    auto d = dialog();
    d->OKButton_Click();

    const auto after = files();
    // The database was not replaced, since its bytes would then have existed nowhere else. The
    // chain behind it is unmoved too: .bak and .ba4 still hold their own contents.
    EXPECT_EQ(after.at("pelorin.mdb"), "main now");
    EXPECT_EQ(after.at("ft847mdb.bak"), "main.bak");
    EXPECT_EQ(after.at("ft847mdb.ba4"), "main.ba4");
    // The other database resets as usual.
    EXPECT_EQ(after.at("ft847spm.mdb"), templ(2));
    EXPECT_EQ(after.at("ft847spm.bak"), "special now");
    // And the failure is reported as one.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, MsgIcon::Critical);
    EXPECT_TRUE(messages[0].text.contains("failed"));
    EXPECT_TRUE(messages[0].text.contains("pelorin.mdb"));
    // Failed, not Aborted: one database was reset and the other was not, whereas an aborted reset
    // has changed no file.
    EXPECT_EQ(d->outcome(), DialogResetMem::Outcome::Failed);
}

TEST_F(Pelreset, AMissingDatabaseIsMadeFromItsTemplate)
{
    write("ft847spm.mdb", "special now");
    dialog()->OKButton_Click();
    const auto after = files();
    EXPECT_EQ(after.at("pelorin.mdb"), templ(1));
    // There was no former database to keep, so no backup may appear, not even an empty one. The
    // reset still counts as a success.
    EXPECT_EQ(after.count("ft847mdb.bak"), 0u);
    EXPECT_EQ(after.at("ft847spm.bak"), "special now");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kSuccess);
}

TEST_F(Pelreset, AJournalLeftBesideADatabaseIsNotRolledBackOntoItsTemplate)
{
    write("pelorin.mdb", templ(1));
    write("ft847spm.mdb", templ(2));
    {
        // The inner block closes the database before the crash is staged, so the row 'OLD' is
        // finished and the only unfinished write is the one made next.
        Database db;
        ASSERT_TRUE(db.open(m_paths.folder + "/pelorin.mdb"));
        ASSERT_TRUE(db.exec("insert into LOG (nr, callsign) values ('1', 'OLD')"));
    }
    crashMidWrite(m_paths.folder + "/pelorin.mdb", m_dir.path() + "/crash.mdb");
    // Makes sure the scene is set: without an unfinished write beside the database the rest of the
    // test would pass without proving anything.
    ASSERT_FALSE(reset::unfinishedWrite(m_paths.folder + "/pelorin.mdb").isEmpty());

    dialog()->OKButton_Click();

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kSuccess);
    // Opening the new database is the moment at which a journal left under its name would be
    // applied to it. Neither the finished row nor the unfinished one may show up.
    EXPECT_EQ(rows("pelorin.mdb", "select count(*) from LOG where callsign in ('OLD', 'LOST')"), QStringList{"0"});
    EXPECT_EQ(files().at("pelorin.mdb"), templ(1));  // read, and still the template's bytes
    // The former database is in its backup as it was before the write that never finished.
    EXPECT_EQ(rows("ft847mdb.bak", "select callsign, count(*) from LOG where callsign in ('OLD', 'LOST') "
                                   "group by callsign"),
              QStringList{"OLD|1"});
    // No companion file may remain under the database's name. With the backup the case is
    // different: the former database and its journal belong together, which is how the query above
    // finds 'OLD' once and no 'LOST'.
    for (const char *suffix : reset::kCompanionSuffixes)
        EXPECT_FALSE(reset::occupied(m_paths.folder + "/pelorin.mdb" + suffix)) << suffix;
}

TEST_F(Pelreset, ADatabaseThatPelorinHasOpenIsNotReset)
{
    write("pelorin.mdb", templ(1));
    write("ft847spm.mdb", templ(2));
    write("ft847mdb.bak", "old main");
    const auto before = files();
    // This process stands in for Pelorin: a database it holds open is held by "pelorin_tests".
    Database open;
    // A read-only connection is enough to block the reset. The second database is the one held
    // open, so the unchanged folder also shows that both are checked before the first is moved.
    ASSERT_TRUE(open.open(m_paths.folder + "/ft847spm.mdb", Database::Mode::ReadOnly));
    auto d = dialog();
    d->OKButton_Click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QString(" FT847SPM.MDB is open in Pelorin (process %1): close Pelorin first... "
                                        "Reset aborted...! ")
                                    .arg(QCoreApplication::applicationPid()));
    EXPECT_EQ(messages[0].icon, MsgIcon::Critical);
    EXPECT_EQ(files(), before);
    EXPECT_EQ(d->outcome(), DialogResetMem::Outcome::Aborted);
}

// pelreset beside a pelxfer import: the folder's lock is pelxfer's, so the reset stops before any file
// moves, names pelxfer, and leaves pelxfer's work file where it is.
TEST_F(Pelreset, AResetWhilePelxferWorksInTheFolderLeavesItsWorkFile)
{
    write("pelorin.mdb", templ(1));
    write("ft847spm.mdb", templ(2));
    // Stands for a copy that pelxfer is still writing. The comparison with the state before proves
    // that the reset neither deletes nor renames it.
    write("pelorin.mdb.part", "pelxfer's copy being staged");
    const auto before = files();
    {
        // The lock is held for the length of this block and released at its end, which the second
        // attempt below depends on. The test takes it in its own process, so the process number in
        // the message is that of the test.
        const FolderLock xfer(m_paths.folder, QStringLiteral("pelxfer"));
        ASSERT_TRUE(xfer.held());
        auto d = dialog();
        d->OKButton_Click();
        EXPECT_EQ(d->outcome(), DialogResetMem::Outcome::Aborted);
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QString(" pelxfer (process %1) is working in %2: try again when it has finished... "
                                        "Reset aborted...! ")
                                    .arg(QCoreApplication::applicationPid())
                                    .arg(QDir::toNativeSeparators(m_paths.folder)));
    EXPECT_EQ(files(), before);
    // Once pelxfer is done, the reset runs.
    messages.clear();
    // Same files, new dialog: the released lock is the only difference from the refused attempt.
    auto d = dialog();
    d->OKButton_Click();
    EXPECT_EQ(d->outcome(), DialogResetMem::Outcome::Finished);
}

TEST_F(Pelreset, TheBackupChainNeverWritesThroughASymbolicLink)
{
    const QString outside = m_dir.path() + "/outside.mdb";
    struct Case {
        const char *name;
        const char *link;  // the backup name that is a link to `outside`
        bool outsideExists;
        const char *movedTo;  // where the link is afterwards, empty when it went
    };
    const Case cases[] = {
        {"a link in the chain moves on as a link", "ft847mdb.ba2", false, "ft847mdb.ba3"},
        {"a link as the newest backup", "ft847spm.bak", false, "ft847spm.ba2"},
        {"a link as the oldest backup goes, not what it points to", "ft847mdb.ba5", true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_paths.folder).removeRecursively();
        QDir().mkpath(m_paths.folder);
        // Removed between the cases, so that the file from one case cannot hide a write through
        // the link in another.
        QFile::remove(outside);
        messages.clear();
        write("pelorin.mdb", "main now");
        write("ft847spm.mdb", "special now");
        write("ft847mdb.bak", "main.bak");
        if (c.outsideExists) {
            QFile f(outside);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("precious");
        }
        // When the target is absent the link dangles. A plain existence test follows links and
        // would report the name as free, and a copy to that name would then create the target
        // outside the folder.
        ASSERT_TRUE(QFile::link(outside, m_paths.folder + "/" + c.link));

        dialog()->OKButton_Click();

        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, kSuccess);
        // A target that was absent must still be absent, and the one that was there must keep its
        // content: neither writing nor deleting may follow the link.
        EXPECT_EQ(QFileInfo::exists(outside), c.outsideExists);
        if (c.outsideExists) {
            QFile f(outside);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly) && f.readAll() == "precious");
        }
        const auto after = files();
        EXPECT_EQ(after.at("ft847mdb.bak"), "main now");
        // True in all three cases: the ordinary backup moves from .bak to .ba2, also where a link
        // stood in .ba2 and had to move on first.
        EXPECT_EQ(after.at("ft847mdb.ba2"), "main.bak");
        EXPECT_EQ(after.at("ft847spm.bak"), "special now");
        // Tests the first character, so an empty text means that the link is gone. Otherwise the
        // new place must hold the link itself, still pointing outside, and not a copy of what it
        // pointed to.
        if (*c.movedTo)
            EXPECT_EQ(QFileInfo(m_paths.folder + "/" + c.movedTo).symLinkTarget(), outside);
        else
            EXPECT_FALSE(reset::occupied(m_paths.folder + "/" + c.link));
    }
}

TEST_F(Pelreset, CancelStartsTheMainProgramAndChangesNothing)
{
    write("pelorin.mdb", "main");
    const auto before = files();
    {
        SCOPED_TRACE("main program missing: reported, no crash");
        // SetUp() sets the program's path but creates no file there, so the start fails without
        // further preparation.
        auto d = dialog();
        d->CancelButton->click();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].icon, MsgIcon::Critical);
        EXPECT_TRUE(messages[0].text.contains(QDir::toNativeSeparators(m_paths.program)));
        EXPECT_EQ(d->outcome(), DialogResetMem::Outcome::Cancelled);
        EXPECT_FALSE(d->isVisible());
    }
    {
        SCOPED_TRACE("main program there: started, nothing said");
        messages.clear();
        QDir().mkpath(m_dir.path() + "/bin");
        const QString marker = m_dir.path() + "/started";
        {
            // The block closes the script before it is started. Its text has to be on disk by
            // then, and Linux refuses to run a file that is still open for writing.
            QFile script(m_paths.program);
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\ntouch '" + marker.toLocal8Bit() + "'\n");
        }
        QFile::setPermissions(m_paths.program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        auto d = dialog();
        d->CancelButton_Click();
        EXPECT_TRUE(messages.empty());
        // The started program is a process of its own and may finish after the click has returned.
        // The loop looks every 10 ms and stops as soon as the marker exists, or after about
        // kEventWaitMs.
        for (int i = 0; i < kEventWaitMs / 10 && !QFile::exists(marker); ++i)
            QThread::msleep(10);
        EXPECT_TRUE(QFile::exists(marker));
    }
    // Covers both parts of the test: Cancel leaves the data folder alone whether or not the
    // program could be started.
    EXPECT_EQ(files(), before);
}

}  // namespace
}  // namespace pelorin::test
