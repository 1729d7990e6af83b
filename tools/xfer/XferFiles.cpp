#include "XferFiles.h"

#include "DatabaseFiles.h"
#include "ResetFiles.h"

#include "platform/DataFolder.h"
#include "platform/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin::xfer {

namespace {

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

bool readOnly(const QFileInfo &f) { return f.exists() && !(f.permissions() & QFile::WriteOwner); }

bool sameFile(const QFileInfo &a, const QFileInfo &b)
{
    return a.exists() && b.exists() && a.canonicalFilePath() == b.canonicalFilePath();
}

// Moves the chain of `stem` one generation older: stem.ba5 deleted, .ba4 to .ba5, ... .bak to .ba2.
QString rotateChain(const QString &folder, const QString &stem)
{
    for (const reset::RotationStep &step : reset::rotationSteps()) {
        if (!step.from.startsWith(stem + QLatin1Char('.')))
            continue;  // the other database's chain
        QString problem;
        if (!reset::runRotationStep(folder, step, &problem))
            return problem;
    }
    return {};
}

// The folder's lock (shared with pelreset) is held while a run stages, checks and puts in place a copy
// in a folder, so that a temporary copy found there by a run holding it is a leftover: of a run that
// finished without removing it, or of one that was killed (its lock ended with it). A second run into
// the folder meanwhile, or pelreset, is refused with the name of the program that holds it.
const QString kProgram = QStringLiteral("pelxfer");

// Removes the leftover temporary copy `part` (under a held FolderLock): a file of its own, with what a
// look into it left beside it. A link or a directory under that name is someone else's and stays.
void clearLeftover(const QString &part)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(part).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)
        return;
    QFile::remove(part);
    for (const char *suffix : reset::kCompanionSuffixes)
        QFile::remove(part + QLatin1String(suffix));
}

// Copies `source` to the temporary file `part` and checks the copy; no trace is left when that fails,
// and `reason` holds the system's words for it.
// A leftover copy there is replaced while `lock` is held; a link or directory there is someone
// else's: it stays, and the copy is not made.
bool stage(const QString &source, const QString &part, const FolderLock &lock, QString *reason)
{
    if (lock.held())
        clearLeftover(part);
    if (!reset::copyToNew(source, part, reason))
        return false;
    QFile::setPermissions(part, QFile::permissions(part) | QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

// Why a copy to `target` was not made when a link lies there, else nothing.
QString linkNote(const QString &target)
{
    return reset::isSymLink(target) ? QStringLiteral(": that is a symbolic link, and nothing is written through it")
                                    : QString();
}

// Removes what a look into a staged copy left beside it (a database in write-ahead-log mode gets an
// empty log and its index even when it is only read).
void tidy(const QString &part)
{
    for (const char *suffix : reset::kCompanionSuffixes)
        QFile::remove(part + QLatin1String(suffix));
}

// Removes a staged copy that is not used.
void discard(const QString &part)
{
    QFile::remove(part);
    tidy(part);
}

// Puts the staged copy in the target's place: rename(2) replaces the target in one step.
bool commit(const QString &part, const QString &target, QString *reason = nullptr)
{
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    if (reason)
        *reason = QString::fromLocal8Bit(std::strerror(errno));
    QFile::remove(part);
    return false;
}

std::vector<TableColumns> tables(std::initializer_list<const char *> names, std::initializer_list<const char *> columns)
{
    std::vector<TableColumns> out;
    QStringList c;
    for (const char *column : columns)
        c.push_back(QLatin1String(column));
    for (const char *name : names)
        out.push_back({QLatin1String(name), c});
    return out;
}

}  // namespace

const std::vector<TableColumns> &requiredLayout(const Database &db)
{
    static const std::vector<TableColumns> special = tables(
        {"QRGSpec", "QRGSpec1", "QRGSpec2", "QRGSpec3"}, {"nr", "frequenzy", "transfrequenzy", "mode", "text", "offset",
                                                          "dcs", "dec", "enc", "az", "el", "serial", "skip"});
    static const std::vector<TableColumns> main = [] {
        std::vector<TableColumns> out =
            tables({"QRG160", "QRG80", "QRG40", "QRG30", "QRG20", "QRG17", "QRG15", "QRG12", "QRG10", "QRG6", "QRG2",
                    "QRG070", "QRGBC", "QRGPRIV", "QRGPRIV2", "QRGBEACON"},
                   {"nr", "frequenzy", "mode", "text", "skip"});
        for (auto &&more :
             {tables({"QRGsat", "QRGcross"},
                     {"nr", "frequenzy", "mode", "frequenzy2", "mode2", "offset", "offset2", "text", "skip"}),
              tables({"QRGREPhf", "QRGREPvhf", "QRGREPuhf"}, {"nr", "offset", "frequenzy", "mode", "text", "skip"}),
              tables({"LOG"}, {"nr", "date", "time", "callsign", "name", "frequenzy", "mode", "rxRST", "txRST",
                               "contact", "QTH", "QSLstatus", "description"}),
              tables({"SKED"}, {"nr", "date", "time", "callsign", "frequenzy", "mode", "description", "skip"})})
            out.insert(out.end(), more.begin(), more.end());
        return out;
    }();
    return QLatin1String(db.file) == QLatin1String(kSpecialDatabase.file) ? special : main;
}

namespace {

// Why `file` could not be opened as a database, in the words of checkImport().
QString openRefusal(const QString &path, const QString &shown, const pelorin::Database &file)
{
    // A file that begins as a database does but cannot be read as one is a damaged database.
    QFile f(path);
    const bool header = f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3", 16);
    return (header ? QStringLiteral("%1 is damaged (%2)") : QStringLiteral("%1 is no SQLite database (%2)"))
        .arg(shown, file.lastError());
}

// What the open database `file` lacks of requiredLayout(db), or nothing.
QString layoutProblem(pelorin::Database &file, const QString &shown, const Database &db)
{
    for (const TableColumns &t : requiredLayout(db)) {
        if (!file.hasTable(t.table))
            return QStringLiteral("%1 is not laid out as %2: it has no table %3")
                .arg(shown, QLatin1String(db.caps), t.table);
        const QStringList columns = file.columns(t.table);
        for (const QString &c : t.columns)
            if (!columns.contains(c, Qt::CaseInsensitive))
                return QStringLiteral("%1 is not laid out as %2: its table %3 has no column %4")
                    .arg(shown, QLatin1String(db.caps), t.table, c);
    }
    return {};
}

// Whether the file at `path` is a database for the import at all, before a byte of it is copied: it
// opens as one and holds every table and column the import needs. It is looked into where it lies,
// and nothing is made beside it; its integrity is checked on the copy (checkImport()).
QString notImportable(const QString &path, const QString &shown, const Database &db)
{
    pelorin::Database file;
    if (!file.open(path, pelorin::Database::Mode::Look))
        return openRefusal(path, shown, file);
    return layoutProblem(file, shown, db);
}

}  // namespace

QString checkImport(const QString &path, const QString &shown, const Database &db)
{
    pelorin::Database file;
    if (!file.open(path, pelorin::Database::Mode::ReadOnly))
        return openRefusal(path, shown, file);
    QStringList findings;
    QString error;
    {
        DbRows check = file.query(QStringLiteral("pragma integrity_check"));
        while (check.next() && findings.size() < 3)
            findings.push_back(check.text(0));
        error = check.error();
    }
    if (!error.isEmpty())
        return QStringLiteral("%1 is damaged (%2)").arg(shown, error);
    if (findings != QStringList{QStringLiteral("ok")})
        return QStringLiteral("%1 is damaged: its integrity check found %2")
            .arg(shown, findings.join(QStringLiteral("; ")));
    return layoutProblem(file, shown, db);
}

QString copyReplacing(const QString &source, const QString &target)
{
    const QFileInfo from(source), to(target);
    if (!from.isFile())
        return QStringLiteral("%1 does not exist").arg(native(source));
    if (sameFile(from, to))
        return QStringLiteral("%1 cannot be copied onto itself").arg(native(source));
    if (to.isDir() || readOnly(to))
        return QStringLiteral("%1 cannot be replaced").arg(native(target));
    const FolderLock lock(to.absolutePath(), kProgram);
    if (lock.busy())
        return lock.busyText();
    const QString part = target + QStringLiteral(".part");
    QString reason;
    if (!stage(source, part, lock, &reason))
        return QStringLiteral("%1 could not be copied to %2: %3").arg(native(source), native(target), reason);
    if (!commit(part, target, &reason))
        return QStringLiteral("%1 could not be copied to %2: %3").arg(native(source), native(target), reason);
    return {};
}

QString importDatabase(const QString &source, const QString &folder, const Database &db)
{
    const QString database = folder + QLatin1Char('/') + QLatin1String(db.file);
    const QFileInfo from(source);
    if (!from.isFile())
        return QStringLiteral("%1 does not exist").arg(native(source));
    if (sameFile(from, QFileInfo(database)))
        return QStringLiteral("%1 is the database itself").arg(native(source));
    // Without its journal the file is half a write; with it, SQLite would roll the journal back onto
    // the file it finds beside it, whichever that is.
    if (const QString journal = reset::unfinishedWrite(source); !journal.isEmpty())
        return QStringLiteral("%1 has a write that was not finished beside it (%2): open it once with SQLite, "
                              "which settles it, and import it then")
            .arg(native(source), QFileInfo(journal).fileName());
    // A file that is no database of this layout is refused before anything is copied.
    if (const QString refusal = notImportable(source, native(source), db); !refusal.isEmpty())
        return refusal;
    // The new database lies whole, and checked, beside the old one before any backup moves.
    const FolderLock lock(folder, kProgram);
    if (lock.busy())
        return lock.busyText();
    const QString part = database + QStringLiteral(".part");
    if (QString reason; !stage(source, part, lock, &reason)) {
        const QString link = linkNote(part);
        return QStringLiteral("%1 could not be copied to %2%3")
            .arg(native(source), native(part), link.isEmpty() ? QStringLiteral(": ") + reason : link);
    }
    const QString refusal = checkImport(part, native(source), db);
    tidy(part);
    if (!refusal.isEmpty()) {
        discard(part);
        return refusal;
    }
    if (const reset::Holder holder = reset::holderOf(database); holder.pid != 0) {
        discard(part);
        return reset::inUseText(QLatin1String(db.caps), holder);
    }
    const bool there = QFileInfo(database).isFile();
    if (there)
        reset::settle(database);
    const QString stem = QLatin1String(db.stem);
    if (QString problem = rotateChain(folder, stem); !problem.isEmpty()) {
        discard(part);
        return QStringLiteral("the backups could not be moved on: %1").arg(problem);
    }
    const QString backupName = stem + QStringLiteral(".bak");
    const QString backup = folder + QLatin1Char('/') + backupName;
    if (QString reason; there && !reset::copyToNew(database, backup, &reason)) {
        discard(part);
        const QString link = linkNote(backup);
        return QStringLiteral("%1 could not be backed up to %2%3")
            .arg(QLatin1String(db.file), backupName, link.isEmpty() ? QStringLiteral(": ") + reason : link);
    }
    // The old file's journal and log go with its backup: left here, they would be rolled back onto
    // the new file.
    if (QString problem; !reset::moveCompanions(database, backup, &problem)) {
        if (there)
            QFile::remove(backup);
        discard(part);
        return QStringLiteral("%1 could not be backed up: %2").arg(QLatin1String(db.file), problem);
    }
    if (QString reason; !commit(part, database, &reason)) {
        QString ignored;
        reset::moveCompanions(backup, database, &ignored);
        discard(part);
        return QStringLiteral("%1 could not be replaced: %2").arg(QLatin1String(db.file), reason);
    }
    reset::syncFolder(folder);
    return {};
}

QString deleteFile(const QString &path)
{
    const QFileInfo f(path);
    if (!f.exists())
        return QStringLiteral("%1 does not exist").arg(native(path));
    if (!f.isFile())
        return QStringLiteral("%1 is not a file").arg(native(path));
    if (readOnly(f))
        return QStringLiteral("%1 is read-only").arg(native(path));
    if (!QFile::remove(path))
        return QStringLiteral("%1 could not be deleted").arg(native(path));
    return {};
}

}  // namespace pelorin::xfer
