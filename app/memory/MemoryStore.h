// Appends memory rows to a table of a database: the row's number is the table's row count plus one,
// counted and written in one transaction, every value a bound parameter.
#pragma once

#include "platform/Database.h"

#include <QString>

namespace pelorin::memory {

class MemoryStore {
public:
    struct Result {
        bool ok = false;
        QString nr;     // the number given to the new row ("7")
        QString error;  // why nothing was stored
    };

    // Appends one row to `table` of the database file `path`: `nr` first, then `fields` in their
    // order. Nothing is written when the file is missing, the table or a field is unknown, or a
    // statement fails.
    static Result append(const QString &path, const QString &table, const FieldValues &fields);
};

}  // namespace pelorin::memory
