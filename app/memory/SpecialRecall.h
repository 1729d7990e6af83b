// The recall of a row of the memory lists other than the band lists: broadcast, beacon, private,
// repeater, satellite, crossband and the special banks.
#pragma once

#include <QString>
#include <QStringList>

namespace pelorin {
class Root;
}

namespace pelorin::memory {

// Recalls one row of the list named `listName` ("ListBC", "ListSAT", "ListSpecMemAll(0)", ...):
// `fields` are the record's values in select order, `rowText` the row as the list shows it. A
// double click follows the click that selected the row.
void recallSpecialRow(Root &r, const QString &listName, const QStringList &fields, const QString &rowText,
                      bool doubleClick);

}  // namespace pelorin::memory
