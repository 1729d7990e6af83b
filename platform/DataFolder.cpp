#include "platform/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace pelorin {

namespace {
QString &overrideSlot()
{
    static QString f;
    return f;
}
}  // namespace

void setProgramFolder(const QString &folder) { overrideSlot() = folder; }

QString programFolder()
{
    QString f = overrideSlot();
    if (f.isEmpty())
        f = qEnvironmentVariable("PELORIN_DATA_DIR");
    if (f.isEmpty())
        f = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/pelorin");
    QDir().mkpath(f);
    return f;
}

QString shippedFolder()
{
    const QString bin = QCoreApplication::applicationDirPath();
    const QString installed = QDir::cleanPath(bin + QStringLiteral("/../share/pelorin"));
    if (QDir(installed).exists())
        return installed;
#ifdef PELORIN_BUILD_DATA
    // Programs run from the build tree find the files that the build generated.
    if (QDir(QStringLiteral(PELORIN_BUILD_DATA)).exists())
        return QStringLiteral(PELORIN_BUILD_DATA);
#endif
    return QDir::cleanPath(bin + QStringLiteral("/data"));
}

QStringList seedProgramFolder()
{
    QStringList problems;
    const QString folder = programFolder();
    const QString shipped = shippedFolder();
    for (const SeedFile &f : kSeedFiles) {
        const QString target = folder + QLatin1Char('/') + QLatin1String(f.database);
        if (QFile::exists(target))
            continue;
        const QString source = shipped + QLatin1Char('/') + QLatin1String(f.templ);
        if (!QFile::exists(source)) {
            problems.push_back(QStringLiteral("template %1 not found in %2").arg(QLatin1String(f.templ), shipped));
            continue;
        }
        // QFile::copy never replaces a file: a database that appeared meanwhile stays as it is.
        if (!QFile::copy(source, target)) {
            problems.push_back(QStringLiteral("%1 could not be created from %2").arg(target, source));
            continue;
        }
        // An installed template may be read-only; the user's database must not be.
        QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner | QFile::ReadOwner);
    }
    return problems;
}

}  // namespace pelorin
