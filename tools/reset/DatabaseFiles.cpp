/*
 * Examines, copies and renames database files through POSIX calls, testing names with lstat so
 * that a symbolic link counts as itself and not as its target. copyToNew() reports success only
 * after syncing and comparing, and moveCompanions() plans its renames first and undoes them when
 * one fails. settle() lets SQLite finish a leftover journal, whereas unfinishedWrite() only
 * inspects the files beside the database. holderOf() searches /proc for a process with the file
 * open, and inUseText() words its result for the user. No state is kept between calls.
 */
#include "DatabaseFiles.h"

#include "ResetFiles.h"

#include "platform/Database.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pelorin::reset {

namespace {

// The bytes live only as long as the returned array, so callers use constData() within the same
// expression or keep the array in a variable.
QByteArray local(const QString &path) { return QFile::encodeName(path); }

QString nameOf(const QString &path) { return QFileInfo(path).fileName(); }

// write() may take only part of the data: if 40000 of 65536 bytes are written, the next round
// starts at the remaining 25536. A call interrupted by a signal is repeated, and a result of 0
// counts as failure so the loop cannot spin.
bool writeAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// On failure errno is left as the failing call set it, for copyToNew() to put into words.
bool copyBytes(int in, int out)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!writeAll(out, buffer, n))
            return false;
    }
}

}  // namespace

bool occupied(const QString &path)
{
    struct stat st { };
    return ::lstat(local(path).constData(), &st) == 0;
}

bool isSymLink(const QString &path)
{
    struct stat st { };
    // stat would follow the link and describe its target, so S_ISLNK could never be true.
    return ::lstat(local(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray f = local(from), t = local(to);
#ifdef RENAME_NOREPLACE
    // The kernel tests the target name and renames in one step, so no file can appear in between.
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // These two mean that the flag or the call is not supported; any other error, such as an
    // existing target, is final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
        // A file system that cannot refuse by itself: the name is tested just before.
#endif
    return !occupied(to) && std::rename(f.constData(), t.constData()) == 0;
}

bool copyToNew(const QString &source, const QString &target, QString *reason)
{
    // The system's own words for the first step that failed ("No space left on device").
    auto fail = [reason](int error) {
        // Keeps the first reason, so a later failing fsync or close does not hide the cause.
        if (reason && reason->isEmpty())
            *reason = QString::fromLocal8Bit(std::strerror(error));
        return false;
    };
    const int in = ::open(local(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(errno);
    // O_EXCL: nothing under the name is replaced, and a link there is not followed.
    const int out = ::open(local(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) {
        // Saved first because close() may change errno.
        const int error = errno;
        ::close(in);
        return fail(error);
    }
    // A write that returns 0 sets no error; with errno cleared, that case is reported as EIO and
    // not as some older error.
    errno = 0;
    bool ok = copyBytes(in, out);
    if (!ok)
        fail(errno ? errno : EIO);
    if (::fsync(out) != 0) {
        ok = false;
        fail(errno);
    }
    // Some file systems report a failed write only on close, so its result counts too.
    if (::close(out) != 0) {
        ok = false;
        fail(errno);
    }
    ::close(in);
    if (ok && sameContents(source, target))
        return true;
    if (ok && reason && reason->isEmpty())
        *reason = QStringLiteral("the copy differs from its source");
    ::unlink(local(target).constData());
    return false;
}

// Syncing a file does not by itself secure its name, which is stored in the folder. A folder that
// cannot be opened is passed over silently.
void syncFolder(const QString &folder)
{
    const int fd = ::open(local(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

QString settle(const QString &database)
{
    if (!QFileInfo(database).isFile())
        return QStringLiteral("not a file");
    // Reading the schema is the first read of the file: SQLite rolls a journal left by a crash back
    // there, and closing the last connection writes a write-ahead log into the file.
    Database db;
    if (!db.open(database, Database::Mode::ReadWrite))
        return db.lastError();
    db.close();
    return {};
}

QString unfinishedWrite(const QString &file)
{
    // A rollback journal is finished when it is empty or its header is zeroed; SQLite rolls back any
    // other one when it next opens the file.
    const QString journal = file + QLatin1String(kCompanionSuffixes[0]);
    if (occupied(journal)) {
        QFile j(journal);
        char first = 0;
        // An empty journal, or one whose first byte is 0, is finished. One that cannot be read
        // counts as unfinished, to be on the careful side.
        if (QFileInfo(journal).size() > 0 && (!j.open(QIODevice::ReadOnly) || !j.getChar(&first) || first != 0))
            return journal;
    }
    // A write-ahead log holds writes not yet in the file once it has frames after its 32-byte header.
    const QString wal = file + QLatin1String(kCompanionSuffixes[1]);
    // Exactly 32 bytes is a header alone and passes; 33 or more is reported.
    if (occupied(wal) && QFileInfo(wal).size() > 32)
        return wal;
    return {};
}

bool moveCompanions(const QString &from, const QString &to, QString *problem)
{
    // All targets are checked before the first rename, so a conflict found here leaves nothing to
    // undo.
    std::vector<std::pair<QString, QString>> moves;
    for (const char *suffix : kCompanionSuffixes) {
        const QString source = from + QLatin1String(suffix);
        if (!occupied(source))
            continue;
        const QString target = to + QLatin1String(suffix);
        // Tested before occupied(), which is true for a link as well and would give the other
        // message.
        if (isSymLink(target)) {
            *problem = QStringLiteral("%1 is a symbolic link: nothing is written through it").arg(nameOf(target));
            return false;
        }
        if (occupied(target)) {
            *problem = QStringLiteral("%1 could not become %2: that file exists").arg(nameOf(source), nameOf(target));
            return false;
        }
        moves.emplace_back(source, target);
    }
    for (size_t i = 0; i < moves.size(); ++i) {
        if (renameNoReplace(moves[i].first, moves[i].second))
            continue;
        *problem = QStringLiteral("%1 could not be renamed to %2").arg(nameOf(moves[i].first), nameOf(moves[i].second));
        // Undoes only the renames that succeeded, newest first: a failure at index 2 moves back 1
        // and then 0, and one at index 0 moves back nothing.
        while (i-- > 0)
            renameNoReplace(moves[i].second, moves[i].first);
        return false;
    }
    return true;
}

Holder holderOf(const QString &path)
{
    struct stat target { };
    // Device and inode identify the file, so a process that opened it under another name or
    // through a link is found too.
    if (::stat(local(path).constData(), &target) != 0)
        return {};
    Holder found;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (const dirent *process = ::readdir(proc)) {
        const QByteArray pid(process->d_name);
        bool number = false;
        const long long id = pid.toLongLong(&number);
        // Only the folders named by a number are processes; /proc has other entries as well.
        if (!number)
            continue;
        const QByteArray fds = "/proc/" + pid + "/fd";
        DIR *open = ::opendir(fds.constData());
        if (!open)
            continue;  // gone meanwhile, or another user's
        while (const dirent *fd = ::readdir(open)) {
            if (fd->d_name[0] == '.')
                continue;
            struct stat st { };
            // stat follows the descriptor's link to the open file itself.
            if (::stat((fds + '/' + fd->d_name).constData(), &st) == 0 && st.st_dev == target.st_dev &&
                st.st_ino == target.st_ino) {
                found.pid = id;
                break;
            }
        }
        ::closedir(open);
        if (found.pid) {
            // The name stays empty if the process ends before this read; inUseText() then says
            // "another program".
            QFile comm(QString::fromLatin1("/proc/" + pid + "/comm"));
            if (comm.open(QIODevice::ReadOnly))
                found.name = QString::fromLocal8Bit(comm.readAll()).trimmed();
            break;
        }
    }
    ::closedir(proc);
    return found;
}

QString inUseText(const QString &caps, const Holder &holder)
{
    if (holder.name.startsWith(QLatin1String("pelorin"), Qt::CaseInsensitive))
        return QStringLiteral("%1 is open in Pelorin (process %2): close Pelorin first").arg(caps).arg(holder.pid);
    return QStringLiteral("%1 is open in %2 (process %3): close it first")
        .arg(caps, holder.name.isEmpty() ? QStringLiteral("another program") : holder.name)
        .arg(holder.pid);
}

}  // namespace pelorin::reset
