/*
 * Stores a new memory row in one transaction: the next number is read, the values are cut to their
 * limits, and the insert is committed before listeners hear of it. append() makes a single try and
 * reports it in its Result. appendWhenFree() repeats that whole try from the event loop while the
 * database is busy, so each try reads the number afresh.
 */
#include "memory/MemoryStore.h"

#include "memory/EditorTables.h"
#include "platform/Pump.h"

#include <limits>

namespace pelorin::memory {

MemoryStore::Result MemoryStore::append(const QString &path, const QString &table, const FieldValues &fields)
{
    Result result;
    Database db;
    if (!db.open(path, Database::Mode::ReadWrite)) {
        result.error = db.lastError();
        return result;
    }
    const QString quoted = db.tableName(table);
    if (quoted.isEmpty()) {
        result.error = QStringLiteral("no table %1").arg(table);
        return result;
    }
    if (!db.transaction()) {
        result.error = db.lastError();
        return result;
    }
    const std::optional<qint64> next = nextNumber(db, table, &result.error);
    if (!next) {
        db.rollback();
        return result;
    }
    result.nr = QString::number(*next);

    FieldValues row;
    row.reserve(fields.size() + 1);
    row.emplace_back(QStringLiteral("nr"), result.nr);
    const EditorTableSpec *spec = findTable(table, false);
    if (!spec)
        spec = findTable(table, true);
    // A null stays null instead of becoming text through toString(); a table without a spec takes
    // its values uncut.
    for (const auto &[name, value] : fields)
        row.emplace_back(name, spec && !value.isNull() ? QVariant(cutToLimit(*spec, name, value.toString())) : value);
    if (db.add(table, row) < 0 || !db.commit()) {
        // The error text is copied before the rollback, so that this further database call cannot
        // replace it.
        result.error = db.lastError();
        db.rollback();
        return result;
    }
    result.ok = true;
    // Closed before the signal, so that a directly connected listener reads the table without this
    // connection still open.
    db.close();
    emit events().appended(path, table);
    return result;
}

std::optional<qint64> MemoryStore::nextNumber(Database &db, const QString &table, QString *error)
{
    const QString quoted = db.tableName(table);
    if (quoted.isEmpty()) {
        *error = QStringLiteral("no table %1").arg(table);
        return std::nullopt;
    }
    // SQLite's cast stops at the largest whole number there is; a number beyond it counts as that.
    DbRows highest = db.query(QStringLiteral("select coalesce(max(cast(nr as integer)), 0) from ") + quoted);
    if (!highest.ok() || !highest.next()) {
        *error = highest.ok() ? QStringLiteral("table %1 cannot be read").arg(table) : highest.error();
        return std::nullopt;
    }
    // Rows "9", "12" and "abc" cast to 9, 12 and 0, so the new number is 13; an empty table yields
    // 0 and its first row gets 1.
    const qint64 top = highest.value(0).toLongLong();
    if (top == std::numeric_limits<qint64>::max()) {
        *error = QStringLiteral("table %1 already holds the highest row number there is (%2): no new row "
                                "can be numbered")
                     .arg(table)
                     .arg(top);
        return std::nullopt;
    }
    return top + 1;
}

StoreEvents &MemoryStore::events()
{
    static StoreEvents events;
    return events;
}

namespace {
bool appendTry(QObject *context, const QString &path, const QString &table, const FieldValues &fields,
               std::function<void(const MemoryStore::Result &)> done, int triesLeft)
{
    const MemoryStore::Result r = MemoryStore::append(path, table, fields);
    // Only the busy error leads to another try. With 12 retries 250 ms apart the 13th try is the
    // last, after at least three seconds, and `done` gets its result even if the database is still
    // busy.
    if (!r.ok && r.error == Database::kBusyText && triesLeft > 0) {
        runAfter(context, MemoryStore::kBusyRetryMs,
                 [context, path, table, fields, done = std::move(done), triesLeft]() mutable {
                     appendTry(context, path, table, fields, std::move(done), triesLeft - 1);
                 });
        return false;
    }
    done(r);
    return r.ok;
}
}  // namespace

bool MemoryStore::appendWhenFree(QObject *context, const QString &path, const QString &table, const FieldValues &fields,
                                 std::function<void(const Result &)> done)
{
    return appendTry(context, path, table, fields, std::move(done), kBusyRetries);
}

}  // namespace pelorin::memory
