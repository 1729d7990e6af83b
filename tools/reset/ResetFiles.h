// The file work of Pelreset: the two databases of the program folder, their templates and their
// chains of five backups. It tests, renames, deletes and copies files, never through a symbolic link,
// and checks each copy it makes against its source.
#pragma once

#include <QString>
#include <QStringList>

#include <array>

namespace pelorin::reset {

struct Chain {
    const char *database;   // the database in the program folder
    const char *caps;       // the database's name as the messages write it
    const char *stem;       // its backups: stem.bak (newest), stem.ba2 .. stem.ba5 (oldest)
    const char *templ;      // its template among the shipped files
    const char *templCaps;  // the template's name as the messages write it
};

inline constexpr std::array<Chain, 2> kChains = {{
    {"pelorin.mdb", "PELORIN.MDB", "ft847mdb", "vantorelmdb1.bin", "VANTORELMDB1.BIN"},
    {"ft847spm.mdb", "FT847SPM.MDB", "ft847spm", "vantorelmdb2.bin", "VANTORELMDB2.BIN"},
}};

// ".bak", ".ba2", ".ba3", ".ba4", ".ba5": newest to oldest.
inline constexpr std::array<const char *, 5> kBackupSuffixes = {".bak", ".ba2", ".ba3", ".ba4", ".ba5"};

// One step of the backup rotation: delete `from` (when `to` is empty) or rename `from` to `to`.
struct RotationStep {
    QString from;
    QString to;
};

// The rotation of both chains in the order the steps run, oldest generation first, the two chains
// side by side: delete both .ba5, then .ba4 to .ba5, ..., .bak to .ba2. Each chain moves by what it
// holds itself; a step whose file is missing is skipped when it runs.
std::array<RotationStep, 10> rotationSteps();

// The highest backup generation present in either chain (1 = only .bak ... 5 = .ba5), 0 for none.
int highestGeneration(const QString &folder);

// Progress bar value after rotation step `step` (0..9) when `generation` was the highest present,
// or -1 when that column has no value for the step (the bar stays).
int rotationProgress(int generation, int step);

// Runs one rotation step in `folder`: the backup and every companion SQLite left beside it (its
// journal, its write-ahead log) move, or go, together. A missing source is no problem (nothing to
// move); a rename that would replace a file or go through a symbolic link is refused before anything
// of the step moves, and a delete or rename that fails is a problem too.
bool runRotationStep(const QString &folder, const RotationStep &step, QString *problem);

// Whether every template is in `templateFolder`; the first one missing, in chain order, otherwise.
const Chain *missingTemplate(const QString &templateFolder);

// The state of one database through a reset.
struct DatabaseReset {
    const Chain *chain = nullptr;
    bool existed = false;   // the database was there before the reset
    bool backedUp = false;  // it now lies, whole, in stem.bak
    bool replaced = false;  // the database is a checked copy of its template
    QString problem;        // why a step failed, empty while all is well
};

// Moves the database to its .bak backup, with the journal and write-ahead log beside it, and checks
// that the backup is the database's own file. A companion left without its database moves too, so
// that nothing of an earlier file is rolled back onto the template.
void backUp(const QString &folder, DatabaseReset &db);
// Copies the template over the database, unless that would destroy the only copy of a database
// whose backup failed or put the template beside a journal of another file; checks the copy byte
// for byte, and puts the backup back when the copy fails.
void replaceFromTemplate(const QString &folder, const QString &templateFolder, DatabaseReset &db);

// True when the two files have the same bytes.
bool sameContents(const QString &a, const QString &b);

}  // namespace pelorin::reset
