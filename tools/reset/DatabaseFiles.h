// What both tools need before they move a database file: the files SQLite keeps beside a database
// while it writes, a journal left there by a crash settled onto the file it belongs to, the process
// that holds a database open, and file moves and copies that never write through a symbolic link.
#pragma once

#include <QString>

#include <array>

namespace pelorin::reset {

// The files SQLite keeps beside a database while it writes: its rollback journal, its write-ahead
// log and the log's index, each named after the database with the suffix appended.
inline constexpr std::array<const char *, 3> kCompanionSuffixes = {"-journal", "-wal", "-shm"};

// Whether anything lies under `path`: a file, a folder, or a symbolic link (a dangling one too).
bool occupied(const QString &path);
bool isSymLink(const QString &path);

// Renames `from` to `to` as one step. Nothing that lies under `to` is replaced, and a link there is
// not followed: the rename is then refused.
bool renameNoReplace(const QString &from, const QString &to);

// Copies `source` to `target`, a name under which nothing lies yet (a symbolic link counts as
// something: it is never written through). The copy is on the disk and checked against its source
// before it returns true; when it fails, no trace of it is left, and `reason` (when given) holds the
// system's words for what failed ("No space left on device").
bool copyToNew(const QString &source, const QString &target, QString *reason = nullptr);

// Writes a folder's entries (renames, new files) to the disk.
void syncFolder(const QString &folder);

// Opens the database with SQLite and closes it again: a journal that a crash left beside it is rolled
// back onto it, a write-ahead log is written into it. A file that is no database, or that cannot be
// opened for writing, stays as it is. Returns why it could not be opened, empty when it could.
QString settle(const QString &database);

// The companion beside `file` that holds a write not finished (a rollback journal with content, or a
// write-ahead log with frames), empty when there is none.
QString unfinishedWrite(const QString &file);

// Moves every companion of `from` that is there to the same companion of `to`. Refused, with every
// companion back where it was, when one cannot move (a file or a link already under its new name).
// `problem` tells which.
bool moveCompanions(const QString &from, const QString &to, QString *problem);

// A process that has `path` open, found by its open files; `pid` 0 when none is found (or the system
// does not tell: without /proc nothing is found).
struct Holder {
    long long pid = 0;
    QString name;  // its command name
};
Holder holderOf(const QString &path);

// The refusal to replace `caps` (the database's name as the texts write it) while `holder` has it
// open: "close Pelorin first" when it is Pelorin.
QString inUseText(const QString &caps, const Holder &holder);

}  // namespace pelorin::reset
