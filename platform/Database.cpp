/*
 * Opens one SQLite file through a Qt SQL connection of its own and runs statements on it,
 * reporting failures by return value and a last-error text. Methods fetch the connection by name
 * when they need it, so no handle is kept between calls, and open() must succeed before a
 * statement can run. The row operations turn table and column names into the database's own quoted
 * spelling, build the statement around them and pass the values to prepare(), which exec() and
 * query() use as well. query() moves the finished QSqlQuery into a DbRows, and the caller steps
 * that with next() before reading values.
 */
#include "platform/Database.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QUrl>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace pelorin {

namespace {

QString errorText(const QSqlError &e)
{
    // SQLITE_BUSY and SQLITE_LOCKED: another program holds the file for writing.
    if (e.nativeErrorCode() == QLatin1String("5") || e.nativeErrorCode() == QLatin1String("6"))
        return Database::kBusyText;
    // The most specific text wins: the database's message, then the driver's, then Qt's combined
    // one. The result can still be empty, which is why open() and query() have fallback words.
    QString t = e.databaseText();
    if (t.isEmpty())
        t = e.driverText();
    if (t.isEmpty())
        t = e.text();
    return t.trimmed();
}

// Makes an SQL identifier. A quote inside the name is doubled so that it cannot end the identifier
// early: my"log becomes "my""log".
QString quoted(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

}  // namespace

// ---- DbRows --------------------------------------------------------------------------------------------

DbRows::DbRows() = default;
// These members are defaulted here because the header only forward-declares QSqlQuery, and
// destroying the unique_ptr needs the complete type.
DbRows::DbRows(DbRows &&) noexcept = default;
DbRows &DbRows::operator=(DbRows &&) noexcept = default;
DbRows::~DbRows() = default;

// An error is final: once m_error is set, later calls return false without touching the query. A
// plain end of rows leaves m_error empty, so a caller tells the two apart with ok() after the
// loop.
bool DbRows::next()
{
    if (!m_query || !m_error.isEmpty())
        return false;
    if (m_query->next())
        return true;
    if (m_query->lastError().isValid())
        m_error = errorText(m_query->lastError());
    return false;
}

int DbRows::columnCount() const { return m_columns; }

QString DbRows::columnName(int i) const
{
    return m_query && i >= 0 && i < m_columns ? m_query->record().fieldName(i) : QString();
}

QVariant DbRows::value(int i) const
{
    if (!m_query || i < 0 || i >= m_columns)
        return {};
    return m_query->value(i);
}

// No query and a column out of range count as null, so text() needs no range check of its own.
bool DbRows::isNull(int i) const { return !m_query || i < 0 || i >= m_columns || m_query->isNull(i); }

QString DbRows::text(int i) const
{
    if (isNull(i))
        return {};
    return m_query->value(i).toString();
}

// Gives one entry per column, with empty text for Null, so positions in the list match column
// numbers.
QStringList DbRows::texts() const
{
    QStringList out;
    out.reserve(m_columns);
    for (int i = 0; i < m_columns; ++i)
        out.push_back(text(i));
    return out;
}

// ---- Database ------------------------------------------------------------------------------------------

Database::Database()
{
    // Qt keeps connections in a process-wide table by name. The atomic counter gives each object a
    // different name (pelorin-db-1, pelorin-db-2, ...), even when objects are constructed in
    // several threads.
    static QAtomicInteger<quint64> counter;
    m_connection = QStringLiteral("pelorin-db-%1").arg(++counter);
}

Database::~Database() { close(); }

// Returns false so that a caller can record the message and leave in one statement, or chain it
// after ||.
bool Database::fail(const QString &message)
{
    m_lastError = message;
    return false;
}

bool Database::open(const QString &path, Mode mode)
{
    // Frees the connection name for reuse when this object already has a file open; otherwise it
    // does nothing.
    close();
    m_path = path;
    m_lastError.clear();
    const QFileInfo info(path);
    // Checked here because SQLite, opened for writing, would create a missing file instead of
    // refusing it.
    if (mode != Mode::Create && !info.exists())
        return fail(QStringLiteral("file not found"));
    if (info.exists() && !info.isFile())
        return fail(QStringLiteral("not a file"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        if (!db.isValid()) {
            QSqlDatabase::removeDatabase(m_connection);
            return fail(QStringLiteral("the SQLite driver of Qt SQL is missing"));
        }
        // A lock held by another program is waited for a moment only, never seconds: the window and
        // the radio go on, and the caller hears that the database is busy.
        const QString wait = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyWaitMs);
        // The path becomes a file: URI so that it can carry the immutable option. Full encoding
        // keeps special characters in a file name from being read as URI syntax: a#b.mdb goes in
        // as a%23b.mdb.
        if (mode == Mode::Look) {
            // SQLite's own word for a file it only reads: it takes no lock and makes no file beside it.
            db.setDatabaseName(QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded) +
                               QStringLiteral("?immutable=1"));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI;") + wait);
        } else {
            db.setDatabaseName(path);
            // ReadWrite and Create get the same options; they differ only in the existence check
            // above. Options must be set before db.open(), since the driver reads them while
            // opening.
            db.setConnectOptions(mode == Mode::ReadOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;") + wait : wait);
        }
        if (!db.open()) {
            const QString why = errorText(db.lastError());
            // The local handle is dropped first, because removeDatabase() expects no QSqlDatabase
            // object to be using the connection any more.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connection);
            return fail(why.isEmpty() ? QStringLiteral("cannot be opened") : why);
        }
    }
    // Set before the probe, because close() returns at once while m_open is false and the failure
    // path below relies on it to remove the connection.
    m_open = true;
    // SQLite opens any file lazily; reading its schema tells a database from anything else.
    {
        QSqlQuery probe(QSqlDatabase::database(m_connection, false));
        if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
            const QString why = errorText(probe.lastError());
            // Releases the statement before close() takes away the connection it runs on.
            probe = QSqlQuery();
            close();
            m_path = path;
            return fail(why.isEmpty() ? QStringLiteral("not a database") : why);
        }
    }
    return true;
}

void Database::close()
{
    if (!m_open)
        return;
    // The inner block ends the handle's life before removeDatabase() runs. The false argument
    // fetches the connection without opening it.
    m_open = false;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// Runs the statement as well as preparing it: the result is an executed query, or null with
// m_lastError set. Callers check m_open first or have found a table name, which a closed database
// cannot give.
std::unique_ptr<QSqlQuery> Database::prepare(const QString &sql, const QVariantList &params)
{
    auto q = std::make_unique<QSqlQuery>(QSqlDatabase::database(m_connection, false));
    // Must be set before execution. It spares Qt from caching rows already passed, and it is why
    // DbRows can only walk forwards.
    q->setForwardOnly(true);
    if (params.isEmpty()) {
        if (!q->exec(sql)) {
            m_lastError = errorText(q->lastError());
            return nullptr;
        }
        return q;
    }
    if (!q->prepare(sql)) {
        m_lastError = errorText(q->lastError());
        return nullptr;
    }
    // Binding is by position, so the list must follow the order of the "?" marks in the statement.
    for (const QVariant &p : params)
        q->addBindValue(p);
    if (!q->exec()) {
        m_lastError = errorText(q->lastError());
        return nullptr;
    }
    return q;
}

bool Database::exec(const QString &sql, const QVariantList &params)
{
    if (!m_open)
        return fail(QStringLiteral("database not open"));
    return prepare(sql, params) != nullptr;
}

// A failure is stored both in the returned rows and in m_lastError, so the rows keep their own
// reason after a later statement changes the other.
DbRows Database::query(const QString &sql, const QVariantList &params)
{
    DbRows rows;
    if (!m_open) {
        rows.m_error = m_lastError = QStringLiteral("database not open");
        return rows;
    }
    rows.m_query = prepare(sql, params);
    if (!rows.m_query) {
        rows.m_error = m_lastError.isEmpty() ? QStringLiteral("query failed") : m_lastError;
        return rows;
    }
    // Kept as the upper bound for the column checks in DbRows. A statement without a result set
    // has 0 columns, so every column index is then out of range.
    rows.m_columns = rows.m_query->record().count();
    return rows;
}

bool Database::transaction()
{
    if (!m_open)
        return fail(QStringLiteral("database not open"));
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // fail() runs only when the driver refuses, so a success leaves m_lastError as it was.
    return db.transaction() || fail(errorText(db.lastError()));
}

bool Database::commit()
{
    if (!m_open)
        return fail(QStringLiteral("database not open"));
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    return db.commit() || fail(errorText(db.lastError()));
}

void Database::rollback()
{
    if (m_open)
        QSqlDatabase::database(m_connection, false).rollback();
}

QStringList Database::tables()
{
    if (!m_open)
        return {};
    return QSqlDatabase::database(m_connection, false).tables(QSql::Tables);
}

QStringList Database::columns(const QString &table)
{
    const QString t = tableName(table);
    if (t.isEmpty())
        return {};
    QStringList out;
    // The table name arrives already quoted. Each result row describes one column: field 0 is its
    // number, field 1 its name.
    DbRows r = query(QStringLiteral("pragma table_info(%1)").arg(t));
    while (r.next())
        out.push_back(r.text(1));
    return out;
}

bool Database::hasTable(const QString &table) { return !tableName(table).isEmpty(); }

// The schema is read anew on each call, so a table created a moment ago is found. The result is
// already quoted and must not be quoted again; empty means no match.
QString Database::tableName(const QString &table)
{
    for (const QString &t : tables())
        if (t.compare(table, Qt::CaseInsensitive) == 0)
            return quoted(t);
    return {};
}

// Goes through columns(), which looks up the table as well. Adding a row of five fields therefore
// reads the column list five times.
QString Database::columnName(const QString &table, const QString &column)
{
    for (const QString &c : columns(table))
        if (c.compare(column, Qt::CaseInsensitive) == 0)
            return quoted(c);
    return {};
}

// All names are resolved before anything is written, so an unknown column leaves the table
// untouched. Fields freq and mode give (?,?) with their two values in the same order.
qint64 Database::add(const QString &table, const FieldValues &fields)
{
    const QString t = tableName(table);
    if (t.isEmpty()) {
        fail(QStringLiteral("no such table: %1").arg(table));
        return -1;
    }
    QStringList names, marks;
    QVariantList values;
    for (const auto &[name, value] : fields) {
        const QString c = columnName(table, name);
        if (c.isEmpty()) {
            fail(QStringLiteral("no such column: %1").arg(name));
            return -1;
        }
        names.push_back(c);
        marks.push_back(QStringLiteral("?"));
        values.push_back(value);
    }
    // An empty column list is not valid in SQLite's insert, so a row without fields uses "default
    // values". The several-argument arg() fills all places in one pass, so a %1 inside a name is
    // not replaced.
    const QString sql = names.isEmpty() ? QStringLiteral("insert into %1 default values").arg(t)
                                        : QStringLiteral("insert into %1 (%2) values (%3)")
                                              .arg(t, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    auto q = prepare(sql, values.isEmpty() ? QVariantList{} : values);
    if (!q)
        return -1;
    const QVariant id = q->lastInsertId();
    return id.isValid() ? id.toLongLong() : -1;
}

// Returns 0 when no row has the key, which is not a failure. A null key also matches nothing,
// since "=" is not true for NULL in SQL.
int Database::update(const QString &table, const FieldValues &fields, const QString &keyColumn, const QVariant &key)
{
    const QString t = tableName(table);
    const QString k = columnName(table, keyColumn);
    if (t.isEmpty() || k.isEmpty()) {
        fail(QStringLiteral("no such table or column: %1.%2").arg(table, keyColumn));
        return -1;
    }
    QStringList sets;
    QVariantList values;
    for (const auto &[name, value] : fields) {
        const QString c = columnName(table, name);
        if (c.isEmpty()) {
            fail(QStringLiteral("no such column: %1").arg(name));
            return -1;
        }
        sets.push_back(c + QStringLiteral("=?"));
        values.push_back(value);
    }
    // Without fields there would be an empty "set" clause, so nothing is sent.
    if (sets.isEmpty())
        return 0;
    // The key goes last because its "?" stands in the where clause, after those of the set list.
    values.push_back(key);
    auto q = prepare(QStringLiteral("update %1 set %2 where %3=?").arg(t, sets.join(QLatin1Char(',')), k), values);
    return q ? q->numRowsAffected() : -1;
}

// Deletes every row that matches, not just one, so a key column with repeated values can return
// more than 1.
int Database::remove(const QString &table, const QString &keyColumn, const QVariant &key)
{
    const QString t = tableName(table);
    const QString k = columnName(table, keyColumn);
    if (t.isEmpty() || k.isEmpty()) {
        fail(QStringLiteral("no such table or column: %1.%2").arg(table, keyColumn));
        return -1;
    }
    auto q = prepare(QStringLiteral("delete from %1 where %2=?").arg(t, k), {key});
    return q ? q->numRowsAffected() : -1;
}

// Names are checked as in add(), but a failure comes back in the rows' error(). Columns name and
// freq sorted descending by freq give: select "name","freq" from "memories" order by "freq" desc.
DbRows Database::rows(const QString &table, const QStringList &columns, const QString &sortColumn, bool descending)
{
    DbRows out;
    const QString t = tableName(table);
    if (t.isEmpty()) {
        out.m_error = m_lastError = QStringLiteral("no such table: %1").arg(table);
        return out;
    }
    QStringList names;
    for (const QString &c : columns) {
        const QString q = columnName(table, c);
        if (q.isEmpty()) {
            out.m_error = m_lastError = QStringLiteral("no such column: %1").arg(c);
            return out;
        }
        names.push_back(q);
    }
    QString sql = QStringLiteral("select %1 from %2")
                      .arg(names.isEmpty() ? QStringLiteral("*") : names.join(QLatin1Char(',')), t);
    if (!sortColumn.isEmpty()) {
        const QString s = columnName(table, sortColumn);
        if (s.isEmpty()) {
            out.m_error = m_lastError = QStringLiteral("no such column: %1").arg(sortColumn);
            return out;
        }
        sql += QStringLiteral(" order by %1%2").arg(s, descending ? QStringLiteral(" desc") : QString());
    }
    return query(sql);
}

}  // namespace pelorin
