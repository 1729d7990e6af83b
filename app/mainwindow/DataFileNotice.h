// What the start-up tells the user about a database it cannot use: which file, that the file is kept
// as it is, and how to start again from the templates. The main window's status line goes on showing
// the problems while they last; this says it once, on the screen, as the program starts.
#pragma once

#include <QString>
#include <QStringList>

namespace pelorin {

// The message for the problems the memory lists and grids met (as MemoryPart::databaseProblems gives
// them), or an empty text when none makes a file unusable. A database that another program is
// writing to is no damage and is not told here.
QString unusableDatabasesText(const QStringList &problems);

// Shows that message when there is one. True when it was shown.
bool tellUnusableDatabases(const QStringList &problems);

}  // namespace pelorin
