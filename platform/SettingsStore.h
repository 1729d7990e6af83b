// Per-user program settings: text values addressed by application, section and key. One INI file per
// application name ("Vantorel.ini", "VantorelFT857.ini") in the settings folder. Section and key names
// match without regard to case.
#pragma once

#include <QString>

namespace pelorin::SettingsStore {

// The stored text, or `defaultValue` when the key is missing.
QString get(const QString &app, const QString &section, const QString &key, const QString &defaultValue);
bool contains(const QString &app, const QString &section, const QString &key);
void save(const QString &app, const QString &section, const QString &key, const QString &value);
// Removes one key, or the whole section when key is empty.
void remove(const QString &app, const QString &section, const QString &key = QString());

// The folder of the settings files: $PELORIN_CONFIG_DIR when set, else ~/.config/pelorin.
QString folder();
// Tests point the store at a folder of their own.
void setFolder(const QString &folder);
QString filePath(const QString &app);

}  // namespace pelorin::SettingsStore
