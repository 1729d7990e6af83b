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

}  // namespace pelorin
