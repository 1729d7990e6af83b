// The recall of a row of the memory lists other than the band lists: broadcast, beacon, private,
// repeater, satellite, crossband and the special banks.
#pragma once

#include <QString>
#include <QStringList>

namespace pelorin {
class MemoryPart;
}

namespace pelorin::memory {

// Recalls one row of `memory`'s list named `listName` ("ListBC", "ListSAT", "ListSpecMemAll(0)", ...):
// `fields` are the record's values in select order, `rowText` the row as the list shows it. A
// double click follows the click that selected the row. The steps up to the recall's first wait run
// at once, the rest from the event loop after their waits; a click asked for meanwhile is ignored,
// a double click follows the recall under way once it has run to its end.
void recallSpecialRow(MemoryPart &memory, const QString &listName, const QStringList &fields, const QString &rowText,
                      bool doubleClick);
// A recall of these lists is under way (waiting between its steps).
bool specialRecallRunning(MemoryPart &memory);

}  // namespace pelorin::memory
