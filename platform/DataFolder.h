// "The program folder": the per-user data folder (databases, recordings, logs, clone files), created
// on first use, and the folder of the files shipped beside the programs (templates, help).
#pragma once

#include <QString>
#include <QStringList>

namespace pelorin {

// $PELORIN_DATA_DIR when set, else the per-user application data folder. Created when missing.
QString programFolder();
void setProgramFolder(const QString &folder);  // tests
// Where the shipped data files lie: ../share/pelorin beside the binary when installed, else the
// build tree's folder of generated data files.
QString shippedFolder();

// The databases of the program folder and the shipped templates they start from.
struct SeedFile {
    const char *database;  // "pelorin.mdb", "ft847spm.mdb"
    const char *templ;     // "vantorelmdb1.bin", "vantorelmdb2.bin"
};
inline constexpr SeedFile kSeedFiles[] = {{"pelorin.mdb", "vantorelmdb1.bin"}, {"ft847spm.mdb", "vantorelmdb2.bin"}};
// Copies every database that the program folder lacks from its template; an existing file is never
// touched. Returns the problems met (a missing template, a failed copy), empty when all is well.
QStringList seedProgramFolder();

// The lock of a folder that the maintenance tools (pelxfer, pelreset) hold while they move database
// files in it: one of them works in a folder at a time, and none removes the other's work files. It is
// an advisory lock on the folder itself, so that it ends with the process that held it, however that
// ended; the holder notes its program name and process number in the folder's kLockNote, so that the
// one refused can say who holds it.
class FolderLock {
public:
    static constexpr char kLockNote[] = ".pelorin-folder-lock";
    // Tries the lock of `folder` for `program` ("pelxfer"), without waiting.
    FolderLock(const QString &folder, const QString &program);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    // The lock is this object's.
    bool held() const { return m_fd >= 0; }
    // Another process holds it.
    bool busy() const { return m_busy; }
    // Who holds it, as the refusal names it: "pelreset (process 4711)", or "another program" when its
    // note is gone or stale.
    QString holder() const { return m_holder; }
    // The refusal: "pelreset (process 4711) is working in /the/folder: try again when it has finished".
    QString busyText() const;

private:
    QString m_folder;
    int m_fd = -1;
    bool m_busy = false;
    QString m_holder;
};

}  // namespace pelorin
