// The sked book and logbook grids of the main window: a table view over the SKED or LOG table of
// the main database, with the grid's own columns in their order (each captioned by its field).
// A click on a column header shows the rows sorted by that column; a column resize stores the
// widths of all columns in twips (settings sections "skedwidth" and "logwidth"), and the loader
// puts them back.
//
// The grid reads its table without keeping a read open on the database: a select reads the row ids
// in the grid's order (the row count is their number), and the rows themselves are read a page at a
// time as the view asks for them, each page by a query that is done before the call returns. Another
// connection can therefore write to the database at any time.
#pragma once

#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>

#include <map>
#include <vector>

class QTableView;

namespace pelorin::memory {

// The grids' columns, in index order.
const QStringList &skedColumns();
const QStringList &logColumns();

// A table shown with a fixed list of columns. The column list is also the only source of a sort
// field: a column that is not in it sorts nothing.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    GridModel(const QString &table, const QStringList &columns, const QString &connection, QObject *parent = nullptr);

    QSqlDatabase database() const;
    // The table's name as the database spells it; empty while the grid shows no table.
    QString tableName() const { return m_tableName; }
    // Shows `name` of the database (no rows until select).
    void setTable(const QString &name);
    // Forgets the table and its rows.
    void clear();
    // Reads the row ids of the table anew in the grid's order; the rows read before are forgotten.
    // False, and no rows, when the table cannot be read (lastError() tells why).
    bool select();
    QString lastError() const { return m_error; }

    const QString &gridTable() const { return m_table; }
    const QStringList &gridColumns() const { return m_columns; }
    // The field the rows are sorted by, empty for the table's stored order.
    QString sortField() const { return m_sortField; }
    // Sorts by the grid column `column` (ascending) and reads the rows again. False, and nothing
    // changed, for a column the grid does not have.
    bool sortByGridColumn(int column);

    // The statement that shows the rows in the grid's order.
    QString selectStatement() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // Qt::DisplayRole and Qt::EditRole: the stored value.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    static constexpr int kPageRows = 256;

private:
    // The grid's columns as select expressions over the table's fields (a column the table lacks
    // is Null), and the table's name, quoted; empty when the database is not open.
    QStringList selectList(QString *quotedTable) const;
    const std::vector<QVariant> *rowAt(int row) const;

    QString m_table;
    QStringList m_columns;
    QString m_connection;
    QString m_tableName;
    QString m_sortField;
    QString m_error;
    std::vector<qint64> m_rowIds;                                       // the rows in the grid's order
    mutable std::map<int, std::vector<std::vector<QVariant>>> m_pages;  // by page number
};

// Makes `view` a grid over `table` with `columns` (its model has no rows until bindGrid), with the
// header click sort and the width store under `widthSection`.
void setUpGrid(QTableView *view, const QString &table, const QStringList &columns, const QString &widthSection);
// Reads the grid's table from the main database anew. Empty when it could be read, otherwise what
// went wrong (the grid is then empty).
QString bindGrid(QTableView *view);
// Reads the rows again with the grid's current sort.
void refreshGrid(QTableView *view);
// The grid's model, nullptr when it has none.
GridModel *gridModel(const QTableView *view);

// Column widths: stored for every column, in twips, on each resize; restored from the settings.
void saveGridWidths(QTableView *view);
void restoreGridWidths(QTableView *view);

}  // namespace pelorin::memory
