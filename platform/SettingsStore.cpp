#include "platform/SettingsStore.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace pelorin::SettingsStore {

namespace {

QString &folderOverride()
{
    static QString f;
    return f;
}

QString matchCase(const QStringList &names, const QString &wanted)
{
    for (const QString &n : names)
        if (n.compare(wanted, Qt::CaseInsensitive) == 0)
            return n;
    return wanted;
}

// Opens the file and moves into the section, spelled as it is stored when it exists in another case.
std::unique_ptr<QSettings> openSection(const QString &app, const QString &section)
{
    auto s = std::make_unique<QSettings>(filePath(app), QSettings::IniFormat);
    s->beginGroup(matchCase(s->childGroups(), section));
    return s;
}

QString toText(const QVariant &v)
{
    // A hand-edited line such as speed1=57600,n,8,1 reads back as a list; it is one text.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

}  // namespace

QString folder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    const QString env = qEnvironmentVariable("PELORIN_CONFIG_DIR");
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/pelorin");
}

void setFolder(const QString &f) { folderOverride() = f; }

QString filePath(const QString &app) { return folder() + QLatin1Char('/') + app + QStringLiteral(".ini"); }

QString get(const QString &app, const QString &section, const QString &key, const QString &defaultValue)
{
    auto s = openSection(app, section);
    const QString stored = matchCase(s->childKeys(), key);
    if (!s->contains(stored))
        return defaultValue;
    return toText(s->value(stored));
}

bool contains(const QString &app, const QString &section, const QString &key)
{
    auto s = openSection(app, section);
    return s->contains(matchCase(s->childKeys(), key));
}

void save(const QString &app, const QString &section, const QString &key, const QString &value)
{
    QDir().mkpath(folder());
    auto s = openSection(app, section);
    s->setValue(matchCase(s->childKeys(), key), value);
    s->sync();
}

void remove(const QString &app, const QString &section, const QString &key)
{
    auto s = std::make_unique<QSettings>(filePath(app), QSettings::IniFormat);
    const QString group = matchCase(s->childGroups(), section);
    if (key.isEmpty()) {
        s->remove(group);
    } else {
        s->beginGroup(group);
        s->remove(matchCase(s->childKeys(), key));
    }
    s->sync();
}

}  // namespace pelorin::SettingsStore
