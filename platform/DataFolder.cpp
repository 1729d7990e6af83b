#include "platform/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

FolderLock::FolderLock(const QString &folder, const QString &program) : m_folder(folder)
{
    m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    const QByteArray note = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kLockNote));
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        m_busy = errno == EWOULDBLOCK;
        ::close(m_fd);
        m_fd = -1;
        // The note names the holder while its process lives; an older note is of a run that ended.
        m_holder = QStringLiteral("another program");
        const int fd = ::open(note.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return;
        struct stat st {};
        char text[128] = {};
        const ssize_t n = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::read(fd, text, sizeof text - 1) : -1;
        ::close(fd);
        const QStringList words = QString::fromUtf8(text, n > 0 ? int(n) : 0).split(u' ', Qt::SkipEmptyParts);
        bool ok = false;
        const qint64 pid = words.size() == 2 ? words[1].trimmed().toLongLong(&ok) : 0;
        if (ok && pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM))
            m_holder = QStringLiteral("%1 (process %2)").arg(words[0].left(40)).arg(pid);
        return;
    }
    // The note is written in place: a link under its name is never followed. A folder that cannot
    // take it (read-only) still has the lock; the one refused then names no program.
    const int fd = ::open(note.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) == 0) {
            const QByteArray text = program.toUtf8() + ' ' + QByteArray::number(qint64(::getpid())) + '\n';
            [[maybe_unused]] const ssize_t written = ::write(fd, text.constData(), size_t(text.size()));
        }
        ::close(fd);
    }
}

FolderLock::~FolderLock()
{
    if (m_fd < 0)
        return;
    // The note goes while the lock is still held: no run that follows finds it.
    ::unlink(QFile::encodeName(m_folder + QLatin1Char('/') + QLatin1String(kLockNote)).constData());
    ::close(m_fd);
}

QString FolderLock::busyText() const
{
    return QStringLiteral("%1 is working in %2: try again when it has finished")
        .arg(m_holder, QDir::toNativeSeparators(m_folder));
}

}  // namespace pelorin
