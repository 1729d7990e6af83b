#include "ResetFiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace pelorin::reset {

namespace {

QString in(const QString &folder, const QString &name) { return folder + QLatin1Char('/') + name; }

QString backupName(const Chain &c, int generation)
{
    return QLatin1String(c.stem) + QLatin1String(kBackupSuffixes[size_t(generation - 1)]);
}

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
            if (QFileInfo::exists(in(folder, backupName(c, g))))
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
    return table[step][5 - generation];
}

bool runRotationStep(const QString &folder, const RotationStep &step, QString *problem)
{
    const QString from = in(folder, step.from);
    if (!QFileInfo::exists(from))
        return true;
    if (step.to.isEmpty()) {
        if (QFile::remove(from))
            return true;
        *problem = QStringLiteral("%1 could not be deleted").arg(step.from);
        return false;
    }
    const QString to = in(folder, step.to);
    if (QFileInfo::exists(to)) {
        *problem = QStringLiteral("%1 could not become %2: that file exists").arg(step.from, step.to);
        return false;
    }
    if (QFile::rename(from, to))
        return true;
    *problem = QStringLiteral("%1 could not be renamed to %2").arg(step.from, step.to);
    return false;
}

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
    if (!fa.isFile() || !fb.isFile() || fa.size() != fb.size())
        return false;
    bool okA = false, okB = false;
    const QByteArray da = digest(a, &okA);
    const QByteArray db = digest(b, &okB);
    return okA && okB && da == db;
}

void backUp(const QString &folder, DatabaseReset &db)
{
    const QString database = in(folder, QLatin1String(db.chain->database));
    const QString backup = in(folder, backupName(*db.chain, 1));
    db.existed = QFileInfo::exists(database);
    if (!db.existed)
        return;
    if (QFileInfo::exists(backup)) {
        db.problem = QStringLiteral("%1 could not be backed up: %2 is still there")
                         .arg(QLatin1String(db.chain->database), backupName(*db.chain, 1));
        return;
    }
    const qint64 size = QFileInfo(database).size();
    if (!QFile::rename(database, backup)) {
        db.problem = QStringLiteral("%1 could not be backed up to %2")
                         .arg(QLatin1String(db.chain->database), backupName(*db.chain, 1));
        return;
    }
    const QFileInfo written(backup);
    db.backedUp = written.isFile() && written.size() == size && !QFileInfo::exists(database);
    if (!db.backedUp)
        db.problem = QStringLiteral("the backup %1 does not hold %2 whole")
                         .arg(backupName(*db.chain, 1), QLatin1String(db.chain->database));
}

void replaceFromTemplate(const QString &folder, const QString &templateFolder, DatabaseReset &db)
{
    const QString name = QLatin1String(db.chain->database);
    const QString database = in(folder, name);
    const QString backup = in(folder, backupName(*db.chain, 1));
    const QString templ = in(templateFolder, QLatin1String(db.chain->templ));
    if (db.existed && !db.backedUp) {
        // Its only copy stays where it is.
        if (db.problem.isEmpty())
            db.problem = QStringLiteral("%1 was kept: no backup of it could be made").arg(name);
        return;
    }
    const QString part = database + QStringLiteral(".part");
    QFile::remove(part);
    bool ok = QFile::copy(templ, part) && sameContents(templ, part);
    if (ok) {
        QFile::setPermissions(part, QFile::permissions(part) | QFile::WriteOwner | QFile::ReadOwner);
        // A rename never replaces a file: a database that something else made meanwhile stays.
        ok = QFile::rename(part, database) && sameContents(templ, database);
    }
    QFile::remove(part);
    if (ok) {
        db.replaced = true;
        return;
    }
    db.problem = QStringLiteral("%1 could not be made from %2").arg(name, QLatin1String(db.chain->templ));
    if (db.backedUp && !QFileInfo::exists(database) && QFile::rename(backup, database)) {
        db.backedUp = false;
        db.problem += QStringLiteral("; the former database was put back");
    }
}

}  // namespace pelorin::reset
