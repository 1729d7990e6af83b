#include "platform/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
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
#ifdef PELORIN_SOURCE_DATA
    return QStringLiteral(PELORIN_SOURCE_DATA);
#else
    return QDir::cleanPath(bin + QStringLiteral("/data"));
#endif
}

}  // namespace pelorin
