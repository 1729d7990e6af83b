#include "XferFiles.h"

#include "ResetFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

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

// Copies `source` to the temporary file `part` and checks the copy; no trace is left when that fails.
// A file already under that name is someone else's: it stays, and the copy is not made.
bool stage(const QString &source, const QString &part)
{
    if (QFileInfo::exists(part))
        return false;
    if (QFile::copy(source, part) && reset::sameContents(source, part)) {
        QFile::setPermissions(part, QFile::permissions(part) | QFile::ReadOwner | QFile::WriteOwner);
        return true;
    }
    if (QFileInfo(part).isFile())
        QFile::remove(part);
    return false;
}

// Puts the staged copy in the target's place: rename(2) replaces the target in one step.
bool commit(const QString &part, const QString &target)
{
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    QFile::remove(part);
    return false;
}

}  // namespace

QString copyReplacing(const QString &source, const QString &target)
{
    const QFileInfo from(source), to(target);
    if (!from.isFile())
        return QStringLiteral("%1 does not exist").arg(native(source));
    if (sameFile(from, to))
        return QStringLiteral("%1 cannot be copied onto itself").arg(native(source));
    if (to.isDir() || readOnly(to))
        return QStringLiteral("%1 cannot be replaced").arg(native(target));
    const QString part = target + QStringLiteral(".part");
    if (stage(source, part) && commit(part, target))
        return {};
    return QStringLiteral("%1 could not be copied to %2").arg(native(source), native(target));
}

QString importDatabase(const QString &source, const QString &folder, const Database &db)
{
    const QString database = folder + QLatin1Char('/') + QLatin1String(db.file);
    const QFileInfo from(source);
    if (!from.isFile())
        return QStringLiteral("%1 does not exist").arg(native(source));
    if (sameFile(from, QFileInfo(database)))
        return QStringLiteral("%1 is the database itself").arg(native(source));
    // The new database lies whole beside the old one before any backup moves.
    const QString part = database + QStringLiteral(".part");
    if (!stage(source, part))
        return QStringLiteral("%1 could not be copied to %2").arg(native(source), native(part));
    const QString stem = QLatin1String(db.stem);
    if (QString problem = rotateChain(folder, stem); !problem.isEmpty()) {
        QFile::remove(part);
        return QStringLiteral("the backups could not be moved on: %1").arg(problem);
    }
    if (QFileInfo::exists(database)) {
        const QString backup = folder + QLatin1Char('/') + stem + QStringLiteral(".bak");
        const bool free = !QFileInfo::exists(backup);
        if (!free || !QFile::copy(database, backup) || !reset::sameContents(database, backup)) {
            if (free)
                QFile::remove(backup);
            QFile::remove(part);
            return QStringLiteral("%1 could not be backed up to %2.bak").arg(QLatin1String(db.file), stem);
        }
    }
    if (!commit(part, database))
        return QStringLiteral("%1 could not be replaced").arg(QLatin1String(db.file));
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
