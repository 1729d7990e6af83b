// The file work of Pelxfer: whole database files copied out, copied in and deleted. Nothing here opens
// a database. Every copy goes to a temporary file beside its target first and is renamed over the
// target once it is whole, so that an interrupted copy never leaves half a file under the target's name.
#pragma once

#include <QString>

namespace pelorin::xfer {

// The two databases of the program folder and the stems of their backup chains.
struct Database {
    const char *file;  // "pelorin.mdb"
    const char *caps;  // "PELORIN.MDB", as the texts write it
    const char *stem;  // its backups: stem.bak (newest) .. stem.ba5 (oldest)
};
inline constexpr Database kMainDatabase{"pelorin.mdb", "PELORIN.MDB", "ft847mdb"};
inline constexpr Database kSpecialDatabase{"ft847spm.mdb", "FT847SPM.MDB", "ft847spm"};

// Each returns an empty string on success, otherwise what failed; a failure changes no file but
// the temporary ones it removes again.

// Copies `source` to `target`, replacing a file of that name. Refused when the target is the source
// itself or a read-only file.
QString copyReplacing(const QString &source, const QString &target);

// Copies `source` over the database in `folder` after moving its backup chain one generation older
// and copying the database, when there is one, to stem.bak. A chain that cannot move, or a backup
// that cannot be made, stops the import before the database is touched.
QString importDatabase(const QString &source, const QString &folder, const Database &db);

// Deletes `path`; a read-only file is refused.
QString deleteFile(const QString &path);

}  // namespace pelorin::xfer
