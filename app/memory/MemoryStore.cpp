#include "memory/MemoryStore.h"

#include "memory/EditorTables.h"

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
    // The highest number as a whole number; an empty table and numbers that are no numbers count 0.
    DbRows highest = db.query(QStringLiteral("select coalesce(max(cast(nr as integer)), 0) from ") + quoted);
    if (!highest.ok() || !highest.next()) {
        result.error = highest.ok() ? QStringLiteral("table %1 cannot be read").arg(table) : highest.error();
        db.rollback();
        return result;
    }
    result.nr = QString::number(highest.value(0).toLongLong() + 1);
    highest = DbRows();  // the read ends before the insert

    FieldValues row;
    row.reserve(fields.size() + 1);
    row.emplace_back(QStringLiteral("nr"), result.nr);
    const EditorTableSpec *spec = findTable(table, false);
    if (!spec)
        spec = findTable(table, true);
    for (const auto &[name, value] : fields)
        row.emplace_back(name, spec && !value.isNull() ? QVariant(cutToLimit(*spec, name, value.toString())) : value);
    if (db.add(table, row) < 0 || !db.commit()) {
        result.error = db.lastError();
        db.rollback();
        return result;
    }
    result.ok = true;
    db.close();
    emit events().appended(path, table);
    return result;
}

StoreEvents &MemoryStore::events()
{
    static StoreEvents events;
    return events;
}

}  // namespace pelorin::memory
