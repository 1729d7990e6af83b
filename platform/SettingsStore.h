// Per-user program settings: text values addressed by application, section and key. One INI file per
// application name ("Vantorel.ini", "VantorelFT857.ini") in the settings folder. Section and key names
// match without regard to case.
//
// A file that does not parse is never written: it is kept beside as "<file>.bad" (".bad2", ".bad3"
// when that name is taken), the user is told once through the message box, and the store goes on
// from the defaults with a new file. A folder (or anything else that is no file) in the file's place is
// left alone: nothing is read or stored, and the user is told once; so is a write that fails.
#pragma once

#include <QString>

#include <functional>

namespace pelorin::SettingsStore {

// The stored text, or `defaultValue` when the key is missing.
QString get(const QString &app, const QString &section, const QString &key, const QString &defaultValue);
bool contains(const QString &app, const QString &section, const QString &key);
// Stores a value; the file is written only when the value changes.
void save(const QString &app, const QString &section, const QString &key, const QString &value);
// Removes one key, or the whole section when key is empty.
void remove(const QString &app, const QString &section, const QString &key = QString());

// While a Batch of an application lives, its saves and removals collect in memory and reads see
// them; the file is written once when the outermost Batch ends, and only if something changed.
class Batch {
public:
    explicit Batch(const QString &app);
    ~Batch();
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

private:
    QString m_app;
};

// The folder of the settings files: $PELORIN_CONFIG_DIR when set, else ~/.config/pelorin.
QString folder();
// Tests point the store at a folder of their own.
void setFolder(const QString &folder);
QString filePath(const QString &app);

// Tests: called with the file's path each time the store writes a settings file.
void setWriteObserver(std::function<void(const QString &path)> observer);

}  // namespace pelorin::SettingsStore
