/*
 * Shifts the backup chains one generation older, moves the databases into the freed .bak places
 * and puts copies of the templates where they were. A caller runs the steps of rotationSteps() in
 * order, then backUp() and, after it, replaceFromTemplate() for each database. DatabaseReset
 * carries the result from one to the other: existed and backedUp decide whether a template may be
 * put in, and problem collects the reason when it may not. Otherwise the only state is the files
 * themselves, which are tested anew at each step.
 */
#include "ResetFiles.h"

#include "DatabaseFiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace pelorin::reset {

namespace {

QString in(const QString &folder, const QString &name) { return folder + QLatin1Char('/') + name; }

// `generation` has to be 1 to 5, as it indexes the suffixes directly: 1 gives ft847mdb.bak and 3
// gives ft847mdb.ba3 for the first chain.
QString backupName(const Chain &c, int generation)
{
    return QLatin1String(c.stem) + QLatin1String(kBackupSuffixes[size_t(generation - 1)]);
}

// SHA-256 of the file's contents. The result counts only when `ok` is true; opening and reading
// can each clear it.
QByteArray digest(const QString &path, bool *ok)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *ok = false;
        return {};
    }
    QCryptographicHash h(QCryptographicHash::Sha256);
    *ok = h.addData(&f);
    return h.result();
}

}  // namespace

// Each rename finds its target already vacated by an earlier step: steps 0 and 1 free .ba5, steps
// 2 and 3 move .ba4 there and free .ba4, until steps 8 and 9 free .bak for backUp(). Two deletions
// and four times two renames fill the ten places, which are also the rows of the table in
// rotationProgress().
std::array<RotationStep, 10> rotationSteps()
{
    std::array<RotationStep, 10> steps;
    int i = 0;
    for (const Chain &c : kChains)
        steps[size_t(i++)] = {backupName(c, 5), QString()};
    for (int g = 4; g >= 1; --g)
        for (const Chain &c : kChains)
            steps[size_t(i++)] = {backupName(c, g), backupName(c, g + 1)};
    return steps;
}

int highestGeneration(const QString &folder)
{
    for (int g = 5; g >= 1; --g)
        for (const Chain &c : kChains)
            if (occupied(in(folder, backupName(c, g))))
                return g;
    return 0;
}

int rotationProgress(int generation, int step)
{
    // Rows: the ten steps; columns: the highest generation found, .ba5 .. .bak.
    static const int table[10][5] = {
        {10, -1, -1, -1, -1}, {20, -1, -1, -1, -1},      {30, 15, -1, -1, -1}, {40, 30, -1, -1, -1},
        {50, 45, 20, -1, -1}, {60, 60, 40, -1, -1},      {70, 75, 60, 25, -1}, {80, 90, 80, 50, -1},
        {90, 95, 90, 75, 50}, {100, 100, 100, 100, 100},
    };
    if (generation < 1 || generation > 5 || step < 0 || step > 9)
        return -1;
    // Generation 5 reads column 0 and generation 1 column 4. Generation 4 at step 2, its first
    // .ba4 rename, gives table[2][1], which is 15.
    return table[step][5 - generation];
}

bool runRotationStep(const QString &folder, const RotationStep &step, QString *problem)
{
    QStringList names = {step.from};
    for (const char *suffix : kCompanionSuffixes)
        names.push_back(step.from + QLatin1String(suffix));
    // The first pass only tests and collects what exists; the second one acts. A refused target is
    // therefore found while every file of the step is still in its place.
    std::vector<QString> present;
    for (const QString &name : std::as_const(names)) {
        if (!occupied(in(folder, name)))
            continue;
        if (!step.to.isEmpty()) {
            // Whatever follows the backup's name is carried over, so that a companion still
            // matches its file: ft847mdb.bak-wal becomes ft847mdb.ba2-wal.
            const QString target = step.to + name.mid(step.from.size());
            if (isSymLink(in(folder, target))) {
                *problem = QStringLiteral("%1 is a symbolic link: nothing is written through it").arg(target);
                return false;
            }
            if (occupied(in(folder, target))) {
                *problem = QStringLiteral("%1 could not become %2: that file exists").arg(name, target);
                return false;
            }
        }
        present.push_back(name);
    }
    for (const QString &name : present) {
        const QString from = in(folder, name);
        if (step.to.isEmpty()) {
            // unlink(2): a link goes, never what it points to; a folder stays.
            if (::unlink(QFile::encodeName(from).constData()) != 0) {
                *problem = QStringLiteral("%1 could not be deleted").arg(name);
                return false;
            }
            continue;
        }
        const QString target = step.to + name.mid(step.from.size());
        // The target was free in the first pass, but something may have appeared there since; a
        // rename that does not replace keeps that file.
        if (!renameNoReplace(from, in(folder, target))) {
            *problem = QStringLiteral("%1 could not be renamed to %2").arg(name, target);
            return false;
        }
    }
    return true;
}

// The result points into kChains and stays valid for the whole run; null means that every template
// is a readable file.
const Chain *missingTemplate(const QString &templateFolder)
{
    for (const Chain &c : kChains) {
        const QFileInfo t(in(templateFolder, QLatin1String(c.templ)));
        if (!t.isFile() || !t.isReadable())
            return &c;
    }
    return nullptr;
}

bool sameContents(const QString &a, const QString &b)
{
    const QFileInfo fa(a), fb(b);
    // Different sizes settle the question without reading either file.
    if (!fa.isFile() || !fb.isFile() || fa.size() != fb.size())
        return false;
    bool okA = false, okB = false;
    const QByteArray da = digest(a, &okA);
    const QByteArray db = digest(b, &okB);
    // Both flags are needed: two files that cannot be opened give equal, empty digests and would
    // otherwise pass as the same.
    return okA && okB && da == db;
}

void backUp(const QString &folder, DatabaseReset &db)
{
    const QString name = QLatin1String(db.chain->database);
    const QString database = in(folder, name);
    const QString backup = in(folder, backupName(*db.chain, 1));
    // Remembered for replaceFromTemplate(), which has to tell a database that never was there from
    // one whose backup failed.
    db.existed = occupied(database);
    if (!db.existed) {
        // A journal whose database is gone would be rolled back onto the template.
        QString problem;
        if (!moveCompanions(database, backup, &problem))
            db.problem = QStringLiteral("%1 could not be made: %2").arg(name, problem);
        return;
    }
    // The place is still taken when the rotation could not move the old .bak on; the database then
    // stays where it is.
    if (occupied(backup)) {
        db.problem = QStringLiteral("%1 could not be backed up: %2 is still there").arg(name, backupName(*db.chain, 1));
        return;
    }
    struct stat before {
    }, after{};
    const bool known = ::lstat(QFile::encodeName(database).constData(), &before) == 0;
    if (!renameNoReplace(database, backup)) {
        db.problem = QStringLiteral("%1 could not be backed up to %2").arg(name, backupName(*db.chain, 1));
        return;
    }
    // A rename keeps device and inode, so equal numbers show that the backup is the very file that
    // was the database, without reading it. lstat() looks at the name itself and not at what a
    // link points to.
    db.backedUp = known && ::lstat(QFile::encodeName(backup).constData(), &after) == 0 &&
                  before.st_dev == after.st_dev && before.st_ino == after.st_ino && !occupied(database);
    if (!db.backedUp) {
        db.problem = QStringLiteral("the backup %1 does not hold %2 whole").arg(backupName(*db.chain, 1), name);
        return;
    }
    QString problem;
    // When the companions cannot follow, the database is renamed back and backedUp turns false, so
    // that replaceFromTemplate() leaves it alone. It stays true only if the way back fails too and
    // the database still lies in .bak.
    if (!moveCompanions(database, backup, &problem)) {
        // The database goes back to its journal, so that neither is rolled back onto the other.
        db.backedUp = !renameNoReplace(backup, database);
        db.problem = QStringLiteral("%1 could not be backed up: %2").arg(name, problem);
    }
}

void replaceFromTemplate(const QString &folder, const QString &templateFolder, DatabaseReset &db)
{
    const QString name = QLatin1String(db.chain->database);
    const QString database = in(folder, name);
    const QString backup = in(folder, backupName(*db.chain, 1));
    const QString templ = in(templateFolder, QLatin1String(db.chain->templ));
    // A database that did not exist has nothing to lose and passes without a backup.
    if (db.existed && !db.backedUp) {
        // Its only copy stays where it is.
        if (db.problem.isEmpty())
            db.problem = QStringLiteral("%1 was kept: no backup of it could be made").arg(name);
        return;
    }
    for (const char *suffix : kCompanionSuffixes) {
        if (occupied(database + QLatin1String(suffix))) {
            if (db.problem.isEmpty())
                db.problem = QStringLiteral("%1 was not made from %2: %1%3 of an earlier file is still beside it")
                                 .arg(name, QLatin1String(db.chain->templ), QLatin1String(suffix));
            return;
        }
    }
    const QString part = database + QStringLiteral(".part");
    // A .part left by an earlier run would be in the way of copyToNew(), which makes a new file.
    QFile::remove(part);
    bool ok = copyToNew(templ, part);
    if (ok) {
        // Adds the owner's read and write permission to what the copy has, so that the new
        // database can be written.
        QFile::setPermissions(part, QFile::permissions(part) | QFile::WriteOwner | QFile::ReadOwner);
        // Nothing is replaced, and nothing is written through a link under the database's name: a
        // database that something else made meanwhile stays.
        ok = renameNoReplace(part, database) && sameContents(templ, database);
    }
    // After a successful rename nothing is left under this name; after a failure this removes the
    // unused copy.
    QFile::remove(part);
    syncFolder(folder);
    if (ok) {
        db.replaced = true;
        return;
    }
    db.problem = QStringLiteral("%1 could not be made from %2").arg(name, QLatin1String(db.chain->templ));
    // The former database returns only when its name is free, so a file now lying there is not
    // replaced. backedUp is then cleared, as .bak no longer holds it.
    if (db.backedUp && !occupied(database) && renameNoReplace(backup, database)) {
        db.backedUp = false;
        QString ignored;
        moveCompanions(backup, database, &ignored);
        db.problem += QStringLiteral("; the former database was put back");
    }
}

}  // namespace pelorin::reset
