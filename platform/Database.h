// The database engine: one database file (SQLite 3) opened by path, queried with bound parameters,
// walked row by row, and written row by row (add, update, delete). Every value that comes from outside
// the program travels as a bound parameter; table and column names, which cannot be bound, are checked
// against the database's own list of tables and columns before they enter a statement.
//
// Each Database is its own connection (a connection name of its own), so two windows, or a window and
// the memory loader, never share one.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <utility>
#include <vector>

class QSqlQuery;

namespace pelorin {

class Database;

// A field name and its value, in the order they are written.
using FieldValues = std::vector<std::pair<QString, QVariant>>;

// The rows of one query, walked forwards. Keep it no longer than the Database it came from.
class DbRows {
public:
    DbRows();
    DbRows(DbRows &&) noexcept;
    DbRows &operator=(DbRows &&) noexcept;
    ~DbRows();

    // True when the query ran; false with error() telling why.
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    // Moves to the next row (the first one on the first call). False at the end, or when reading
    // failed (error() then tells why).
    bool next();
    int columnCount() const;
    QString columnName(int i) const;
    // The value at column i of the current row; a null QVariant for Null or a column out of range.
    QVariant value(int i) const;
    bool isNull(int i) const;
    // The value as text: Null and a column out of range give the empty text.
    QString text(int i) const;
    // The whole current row as texts.
    QStringList texts() const;

private:
    friend class Database;
    std::unique_ptr<QSqlQuery> m_query;
    QString m_error;
    int m_columns = 0;
};

class Database {
public:
    enum class Mode {
        ReadOnly,   // the file must exist; nothing can be written through this connection
        ReadWrite,  // the file must exist
        Create,     // the file is made when it does not exist
        // Read only, and nothing is made or locked beside the file either (no journal, log or index):
        // a look into a file that is not the program's own, which must not change meanwhile.
        Look,
    };

    // How long a statement waits for a lock another connection or program holds (ms), and what
    // lastError() and DbRows::error() say when it is still held then.
    static constexpr int kBusyWaitMs = 250;
    static inline const QString kBusyText =
        QStringLiteral("the database is busy: another program is writing to it. Try again in a moment.");

    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens the file. False (and lastError()) when it is missing (except in Create mode), cannot be
    // opened, or is no database.
    bool open(const QString &path, Mode mode = Mode::ReadWrite);
    void close();
    bool isOpen() const { return m_open; }
    QString path() const { return m_path; }
    QString lastError() const { return m_lastError; }
    // The name of the Qt SQL connection (for a model on this database).
    QString connectionName() const { return m_connection; }

    // A statement that returns no rows (CREATE, INSERT, ...), its "?" placeholders bound in order.
    bool exec(const QString &sql, const QVariantList &params = {});
    // A query, its "?" placeholders bound in order.
    DbRows query(const QString &sql, const QVariantList &params = {});

    // Several statements in one transaction; false (and everything undone) when one fails.
    bool transaction();
    bool commit();
    void rollback();

    // The tables of the database and the columns of one table (as the database spells them).
    QStringList tables();
    QStringList columns(const QString &table);
    bool hasTable(const QString &table);

    // ---- Row operations on one table. Names are matched without regard to case and must exist.
    // Appends a row; returns its row id, or -1 on failure.
    qint64 add(const QString &table, const FieldValues &fields);
    // Sets fields of the rows whose `keyColumn` equals `key`; returns the number of rows changed, or
    // -1 on failure.
    int update(const QString &table, const FieldValues &fields, const QString &keyColumn, const QVariant &key);
    // Removes the rows whose `keyColumn` equals `key`; the number removed, or -1 on failure.
    int remove(const QString &table, const QString &keyColumn, const QVariant &key);
    // Every row of a table with the given columns (all when empty), sorted by `sortColumn` (the
    // stored order when empty).
    DbRows rows(const QString &table, const QStringList &columns = {}, const QString &sortColumn = {},
                bool descending = false);

    // A name quoted for use in a statement, or empty when it names no table (or no column of that
    // table).
    QString tableName(const QString &table);
    QString columnName(const QString &table, const QString &column);

private:
    bool fail(const QString &message);
    std::unique_ptr<QSqlQuery> prepare(const QString &sql, const QVariantList &params);

    QString m_connection;
    QString m_path;
    QString m_lastError;
    bool m_open = false;
};

}  // namespace pelorin
