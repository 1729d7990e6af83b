#include "platform/SettingsStore.h"

#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>

#include <map>
#include <memory>

namespace pelorin::SettingsStore {

namespace {

QString &folderOverride()
{
    static QString f;
    return f;
}

std::function<void(const QString &)> &writeObserver()
{
    static std::function<void(const QString &)> observer;
    return observer;
}

// The open batch of an application: one QSettings that collects the changes.
struct BatchState {
    int depth = 0;
    std::unique_ptr<QSettings> settings;
    bool changed = false;
};

std::map<QString, BatchState> &batches()
{
    static std::map<QString, BatchState> b;
    return b;
}

QString matchCase(const QStringList &names, const QString &wanted)
{
    for (const QString &n : names)
        if (n.compare(wanted, Qt::CaseInsensitive) == 0)
            return n;
    return wanted;
}

QString toText(const QVariant &v)
{
    // A hand-edited line such as speed1=57600,n,8,1 reads back as a list; it is one text.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

void tellOnce(const QString &path, const QString &keptAs, bool kept)
{
    const QString text =
        kept ? QStringLiteral("The settings file %1 could not be read. It is kept unchanged as %2, and the "
                              "program starts from the default settings.")
                   .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(keptAs))
             : QStringLiteral("The settings file %1 could not be read, nor put aside as %2. It is left "
                              "unchanged; the program runs with the default settings and stores none.")
                   .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(keptAs));
    // Said from the event loop: a settings read may come in the middle of other work.
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [text] { msgBox(text, MsgIcon::Exclamation); });
    else
        msgBox(text, MsgIcon::Exclamation);
}

// Said once for each path while the program runs.
void tellOnceFor(const QString &path, const QString &text)
{
    static QStringList told;
    if (told.contains(path))
        return;
    told.push_back(path);
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [text] { msgBox(text, MsgIcon::Exclamation); });
    else
        msgBox(text, MsgIcon::Exclamation);
}

// Something other than a file (a folder, say) where the settings file belongs: it is neither read nor
// written, nor moved, and the user is told once what to do.
bool notAFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isFile())
        return false;
    tellOnceFor(path + QStringLiteral("#notafile"),
                QStringLiteral("The settings file %1 cannot be used: it is a folder, not a file. The folder is left "
                               "as it is, with everything in it; the program runs with the default settings and "
                               "stores none of your changes. To store settings again, end the program and move or "
                               "rename that folder; the next start makes a new settings file.")
                    .arg(QDir::toNativeSeparators(path)));
    return true;
}

// A write that did not reach the file (a read-only file or folder): told once.
void checkWritten(const QSettings &s, const QString &path)
{
    if (s.status() != QSettings::AccessError)
        return;
    tellOnceFor(path + QStringLiteral("#notwritten"),
                QStringLiteral("The settings file %1 cannot be written. The file is left as it is; the changes made "
                               "now are not stored. Please check that you may write to the file and its folder.")
                    .arg(QDir::toNativeSeparators(path)));
}

// Files that did not parse and could not be put aside: never written, read as empty.
QStringList &lockedFiles()
{
    static QStringList l;
    return l;
}

// Puts a file that did not parse aside, unchanged, and says so once.
void putAside(const QString &path)
{
    QString bad = path + QStringLiteral(".bad");
    for (int n = 2; QFileInfo::exists(bad); ++n)
        bad = path + QStringLiteral(".bad%1").arg(n);
    const bool kept = QFile::rename(path, bad);
    if (!kept && !lockedFiles().contains(path))
        lockedFiles().push_back(path);
    tellOnce(path, bad, kept);
}

bool locked(const QString &app) { return lockedFiles().contains(filePath(app)); }

// The file of an application, checked: one that does not parse is put aside first. Null for a file
// that did not parse and stays where it is: it is neither read nor written.
std::unique_ptr<QSettings> openFile(const QString &app)
{
    if (locked(app))
        return nullptr;
    const QString path = filePath(app);
    if (notAFile(path))
        return nullptr;
    auto s = std::make_unique<QSettings>(path, QSettings::IniFormat);
    s->childGroups();  // the first read of the file is what finds a format error
    if (s->status() == QSettings::FormatError) {
        s.reset();
        putAside(path);
        if (locked(app))
            return nullptr;
        s = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    return s;
}

// Runs `use` on the application's settings: the open batch's, or a file opened for this one use.
// `wrote` is set by `use` when it changed something; outside a batch the file is then written.
template <typename Use> void withSettings(const QString &app, bool forWriting, Use use)
{
    BatchState &b = batches()[app];
    if (b.depth > 0) {
        if (!b.settings)
            b.settings = openFile(app);
        if (!b.settings)
            return;
        bool wrote = false;
        use(*b.settings, wrote);
        b.changed = b.changed || wrote;
        return;
    }
    if (forWriting)
        QDir().mkpath(folder());
    auto s = openFile(app);
    if (!s)
        return;
    bool wrote = false;
    use(*s, wrote);
    if (wrote) {
        s->sync();
        checkWritten(*s, filePath(app));
        if (writeObserver())
            writeObserver()(filePath(app));
    }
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

void setWriteObserver(std::function<void(const QString &path)> observer) { writeObserver() = std::move(observer); }

QString get(const QString &app, const QString &section, const QString &key, const QString &defaultValue)
{
    QString out = defaultValue;
    withSettings(app, false, [&](QSettings &s, bool &) {
        s.beginGroup(matchCase(s.childGroups(), section));
        const QString stored = matchCase(s.childKeys(), key);
        if (s.contains(stored))
            out = toText(s.value(stored));
        s.endGroup();
    });
    return out;
}

bool contains(const QString &app, const QString &section, const QString &key)
{
    bool out = false;
    withSettings(app, false, [&](QSettings &s, bool &) {
        s.beginGroup(matchCase(s.childGroups(), section));
        out = s.contains(matchCase(s.childKeys(), key));
        s.endGroup();
    });
    return out;
}

void save(const QString &app, const QString &section, const QString &key, const QString &value)
{
    withSettings(app, true, [&](QSettings &s, bool &wrote) {
        s.beginGroup(matchCase(s.childGroups(), section));
        const QString stored = matchCase(s.childKeys(), key);
        if (!s.contains(stored) || toText(s.value(stored)) != value) {
            s.setValue(stored, value);
            wrote = true;
        }
        s.endGroup();
    });
}

void remove(const QString &app, const QString &section, const QString &key)
{
    withSettings(app, true, [&](QSettings &s, bool &wrote) {
        const QString group = matchCase(s.childGroups(), section);
        if (key.isEmpty()) {
            if (s.childGroups().contains(group)) {
                s.remove(group);
                wrote = true;
            }
        } else {
            s.beginGroup(group);
            const QString stored = matchCase(s.childKeys(), key);
            if (s.contains(stored)) {
                s.remove(stored);
                wrote = true;
            }
            s.endGroup();
        }
    });
}

Batch::Batch(const QString &app) : m_app(app) { ++batches()[m_app].depth; }

Batch::~Batch()
{
    BatchState &b = batches()[m_app];
    if (--b.depth > 0)
        return;
    std::unique_ptr<QSettings> s = std::move(b.settings);
    const bool changed = b.changed;
    b.changed = false;
    if (s && changed && !locked(m_app)) {
        QDir().mkpath(folder());
        s->sync();
        checkWritten(*s, filePath(m_app));
        if (writeObserver())
            writeObserver()(filePath(m_app));
    }
}

}  // namespace pelorin::SettingsStore
