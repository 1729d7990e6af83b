#include "memory/MemoryStore.h"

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
    DbRows count = db.query(QStringLiteral("select count(*) from ") + quoted);
    if (!count.ok() || !count.next()) {
        result.error = count.ok() ? QStringLiteral("table %1 cannot be counted").arg(table) : count.error();
        db.rollback();
        return result;
    }
    result.nr = QString::number(count.value(0).toLongLong() + 1);
    count = DbRows();  // the count query ends before the insert

    FieldValues row;
    row.reserve(fields.size() + 1);
    row.emplace_back(QStringLiteral("nr"), result.nr);
    row.insert(row.end(), fields.begin(), fields.end());
    if (db.add(table, row) < 0 || !db.commit()) {
        result.error = db.lastError();
        db.rollback();
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace pelorin::memory
