// Appends memory rows to a table of a database: the row's number is one more than the highest number
// stored (a table that holds the highest number there is takes no more rows), read and written in
// one transaction, every value a bound parameter and cut to its field's
// limit. Every append that succeeded is announced by MemoryStore::events(), so that an open editor
// of that table reads it again.
#pragma once

#include "platform/Database.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace pelorin::memory {

// Announces the rows the store has written.
class StoreEvents : public QObject {
    Q_OBJECT
signals:
    // A row was appended to `table` of the database file `path`.
    void appended(const QString &path, const QString &table);
};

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

    // Appends as append() does, but a database that another program is writing to is tried again
    // every kBusyRetryMs from the event loop, kBusyRetries times, while the window and the radio go
    // on. `done` gets the final result (during this call when the first try settles it); nothing
    // runs once `context` is gone. True when the row was stored during this call.
    static constexpr int kBusyRetryMs = 250;
    static constexpr int kBusyRetries = 12;
    static bool appendWhenFree(QObject *context, const QString &path, const QString &table, const FieldValues &fields,
                               std::function<void(const Result &)> done);

    // The number a new row of `table` in `db` gets: one more than the highest whole number among its
    // `nr` values (an empty table and numbers that are no numbers count 0). Nothing, with `error`
    // telling why, when the table cannot be read or already holds the highest number there is.
    static std::optional<qint64> nextNumber(Database &db, const QString &table, QString *error);

    static StoreEvents &events();
};

}  // namespace pelorin::memory
