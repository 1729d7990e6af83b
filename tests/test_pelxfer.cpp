// Pelxfer: database files exported, imported behind a chain of backups and deleted through Qt's file
// dialog, every question and notice answered here, and every failure reported.
#include "XferWindow.h"

#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <deque>
#include <map>
#include <memory>
#include <optional>

namespace pelorin::test {
namespace {

using xfer::ImportWindow;

// What one opening of the file dialog showed.
struct Opening {
    QString title;
    QFileDialog::AcceptMode mode;
    QString directory;
    QString prefilled;
    QStringList filters;
    QString suffix;
};

class Pelxfer : public ::testing::Test {
public:  // the cases' arrangements reach the helpers
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_paths.folder = m_dir.path() + "/data";
        m_paths.program = m_dir.path() + "/bin/pelorin";
        QDir().mkpath(m_paths.folder);
        QDir().mkpath(m_dir.path() + "/elsewhere");
        setMessageHandler([this](const MessageRecord &m) {
            messages.push_back(m);
            if (m.buttons == QMessageBox::Ok)
                return QMessageBox::Ok;
            if (answers.empty())
                return QMessageBox::Cancel;
            const auto a = answers.front();
            answers.pop_front();
            return a;
        });
        window = std::make_unique<ImportWindow>(m_paths);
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
    void TearDown() override { setMessageHandler({}); }

    QString data(const QString &name) const { return m_paths.folder + "/" + name; }
    QString elsewhere(const QString &name) const { return m_dir.path() + "/elsewhere/" + name; }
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
        for (const QFileInfo &i : QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile f(i.filePath());
            out[i.fileName()] = i.isDir() ? QByteArray("<dir>") : (f.open(QIODevice::ReadOnly) ? f.readAll() : "?");
        }
        return out;
    }
    std::map<QString, QByteArray> all() const
    {
        auto out = files(m_paths.folder);
        for (const auto &[name, bytes] : files(m_dir.path() + "/elsewhere"))
            out["elsewhere/" + name] = bytes;
        return out;
    }
    QStringList texts() const
    {
        QStringList out;
        for (const MessageRecord &m : messages)
            out << m.text;
        return out;
    }

    QTemporaryDir m_dir;
    xfer::XferPaths m_paths;
    std::unique_ptr<ImportWindow> window;
    std::deque<std::optional<QString>> chosen;        // the dialog's answers, in order; nullopt is Cancel
    std::deque<QMessageBox::StandardButton> answers;  // the questions' answers, in order
    std::vector<Opening> openings;
    std::vector<MessageRecord> messages;
};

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
    EXPECT_TRUE(window->Label4->text().contains("two different SQLite 3 Database files"));
    window->Command8->click();  // does nothing
    EXPECT_TRUE(openings.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(Pelxfer, ExportCopiesTheDatabaseAndAsksBeforeReplacingAFile)
{
    using B = QMessageBox;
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
        EXPECT_EQ(messages.size(), c.answers.size());
        EXPECT_TRUE(window->isVisible());
    }
    // Each opening set the dialog up the same way, starting from the name chosen last; the first one
    // from the program folder.
    EXPECT_TRUE(openings.front().prefilled.isEmpty());
    const Opening &o = openings.back();
    EXPECT_EQ(o.title, kExportMain);
    EXPECT_EQ(o.mode, QFileDialog::AcceptSave);
    EXPECT_EQ(openings.front().directory, QDir(m_paths.folder).absolutePath());
    EXPECT_EQ(o.prefilled, elsewhere("out.mdb"));
    EXPECT_EQ(o.filters, (QStringList{"MS Access DB (*.mdb)", "Backup files (*.bak)", "All files (*.*)"}));
    EXPECT_EQ(o.suffix, "mdb");
}

TEST_F(Pelxfer, ImportKeepsTheReplacedDatabaseAtTheHeadOfItsBackupChain)
{
    const QStringList suffixes = {".bak", ".ba2", ".ba3", ".ba4", ".ba5"};
    struct Case {
        const char *name;
        bool special;
        QStringList present;  // backups of the target before the import
        bool databaseThere;
    };
    const Case cases[] = {
        {"no backups", false, {}, true},
        {"all five", false, suffixes, true},
        {"a gap", false, {".bak", ".ba3"}, true},
        {"special database", true, {".bak", ".ba2"}, true},
        {"no database yet", false, {".bak"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_paths.folder).removeRecursively();
        QDir().mkpath(m_paths.folder);
        messages.clear();
        const QString db = c.special ? "ft847spm.mdb" : "pelorin.mdb";
        const QString stem = c.special ? "ft847spm" : "ft847mdb";
        const QString other = c.special ? "pelorin.mdb" : "ft847spm.mdb";
        const QString otherStem = c.special ? "ft847mdb" : "ft847spm";
        if (c.databaseThere)
            write(data(db), "db now");
        write(data(other), "other db");
        for (const QString &s : c.present)
            write(data(stem + s), s.toLatin1());
        write(data(otherStem + ".bak"), "other .bak");  // the other chain stays where it is
        write(elsewhere("in.mdb"), "imported");
        chosen = {elsewhere("in.mdb")};
        answers = {QMessageBox::Yes};

        (c.special ? window->Command5 : window->Command3)->click();

        std::map<QString, QByteArray> expected = {
            {db, "imported"}, {other, "other db"}, {otherStem + ".bak", "other .bak"}};
        if (c.databaseThere)
            expected[stem + ".bak"] = "db now";
        for (int g = 0; g < 4; ++g)
            if (c.present.contains(suffixes[g]))
                expected[stem + suffixes[g + 1]] = suffixes[g].toLatin1();
        EXPECT_EQ(files(m_paths.folder), expected);  // and no temporary file left behind
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(
            messages[0].text,
            QString(" Do you really want to import this file? Overwrite original %1 database? ").arg(db.toUpper()));
    }
}

TEST_F(Pelxfer, EveryFailureIsReportedInANoticeAndChangesNothing)
{
    struct Case {
        const char *name;
        QPushButton *ImportWindow::*button;
        QString choice;
        std::function<void(Pelxfer &)> arrange;
        const char *says;
    };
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
        QFile::setPermissions(elsewhere("in.mdb"), QFile::ReadOwner | QFile::WriteOwner);
        write(elsewhere("in.mdb"), "imported");
        if (c.arrange)
            c.arrange(*this);
        const auto before = all();
        messages.clear();
        chosen = {c.choice};
        answers = {QMessageBox::Yes, QMessageBox::Yes};

        ((*window).*c.button)->click();

        EXPECT_EQ(all(), before);
        ASSERT_FALSE(messages.empty());
        const MessageRecord &m = messages.back();
        EXPECT_EQ(m.title, "pelxfer");
        EXPECT_EQ(m.icon, MsgIcon::Information);
        EXPECT_EQ(m.buttons, QMessageBox::Ok);
        EXPECT_TRUE(m.text.contains(c.says)) << m.text.toStdString();
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(Pelxfer, DeleteAsksFirstAndOpensTheDialogAgainOnNo)
{
    write(data("pelorin.mdb"), "main db");
    chosen = {data("pelorin.mdb"), std::nullopt};
    answers = {QMessageBox::No};
    window->Command7->click();
    EXPECT_TRUE(QFile::exists(data("pelorin.mdb")));
    ASSERT_EQ(openings.size(), 2u);
    EXPECT_EQ(openings[0].title, " FT847-Vantorel: DELETE an FT847-Vantorel Database file...");
    EXPECT_EQ(openings[0].mode, QFileDialog::AcceptOpen);
    EXPECT_EQ(openings[1].prefilled, data("pelorin.mdb"));

    chosen = {data("pelorin.mdb")};
    answers = {QMessageBox::Yes};
    window->Command7->click();
    EXPECT_FALSE(QFile::exists(data("pelorin.mdb")));
    EXPECT_EQ(texts(), QStringList(2, " Do you really want to delete the selected file? "));
}

TEST_F(Pelxfer, EmptyAndMissingNamesAreNoticedAndCancelChangesNothing)
{
    struct Case {
        QPushButton *ImportWindow::*button;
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
    write(m_paths.program, "#!/bin/sh\ntouch '" + marker.toLocal8Bit() + "'\n");
    QFile::setPermissions(m_paths.program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    window->Command2->click();
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(window->isVisible());
    for (int i = 0; i < 200 && !QFile::exists(marker); ++i)
        QThread::msleep(10);
    EXPECT_TRUE(QFile::exists(marker));
}

TEST_F(Pelxfer, QuitEndsWithoutStartingPelorin)
{
    window->Command4->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace pelorin::test
