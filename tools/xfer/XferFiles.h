// The file work of Pelxfer: whole database files copied out, copied in and deleted. Every copy goes to
// a temporary file beside its target first and is renamed over the target once it is whole, so that
// an interrupted copy never leaves half a file under the target's name. A file to be imported is
// checked where it lies before a byte of it is copied (it opens as a database and has every table and
// column Pelorin reads), and its copy is checked whole (its integrity too) before it is put in place;
// the database it replaces is settled and moves into its backup with its journal.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace pelorin::xfer {

// The two databases of the program folder and the stems of their backup chains.
struct Database {
    const char *file;  // "pelorin.mdb"
    const char *caps;  // "PELORIN.MDB", as the texts write it
    const char *stem;  // its backups: stem.bak (newest) .. stem.ba5 (oldest)
};
inline constexpr Database kMainDatabase{"pelorin.mdb", "PELORIN.MDB", "ft847mdb"};
inline constexpr Database kSpecialDatabase{"ft847spm.mdb", "FT847SPM.MDB", "ft847spm"};

// A table and the columns of it that Pelorin reads.
struct TableColumns {
    QString table;
    QStringList columns;
};
// The tables and columns Pelorin reads in `db`.
const std::vector<TableColumns> &requiredLayout(const Database &db);

// Why the file at `path` cannot be `db` (named `shown` in the text), empty when it can: it does not
// open as an SQLite database, fails its integrity check, or lacks a table or column of
// requiredLayout(db).
QString checkImport(const QString &path, const QString &shown, const Database &db);

// Each returns an empty string on success, otherwise what failed; a failure changes no file but
// the temporary ones it removes again.

// Copies `source` to `target`, replacing a file of that name. Refused when the target is the source
// itself or a read-only file.
QString copyReplacing(const QString &source, const QString &target);

// Copies `source` over the database in `folder` after moving its backup chain one generation older
// and copying the database, when there is one, to stem.bak. Refused before anything moves: a source
// with a write not finished beside it (its own journal), a source that does not open as a database
// or lacks a table or column (before a byte of it is copied), a copy that checkImport() refuses, and a
// database that a program has open. The database is settled first (a journal a crash left is rolled
// back onto it), and its journal and write-ahead log go with it into stem.bak, so that none of them
// is rolled back onto the new file. A chain that cannot move, or a backup that cannot be made, stops
// the import before the database is touched.
QString importDatabase(const QString &source, const QString &folder, const Database &db);

// Deletes `path`; a read-only file is refused.
QString deleteFile(const QString &path);

}  // namespace pelorin::xfer
