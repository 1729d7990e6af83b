// "The program folder": the per-user data folder (databases, recordings, logs, clone files), created
// on first use, and the folder of the files shipped beside the programs (templates, help).
#pragma once

#include <QString>

namespace pelorin {

// $PELORIN_DATA_DIR when set, else the per-user application data folder. Created when missing.
QString programFolder();
void setProgramFolder(const QString &folder);  // tests
// Where the shipped data files lie: ../share/pelorin beside the binary when installed, else the
// source tree's data/ folder.
QString shippedFolder();

}  // namespace pelorin
