// The sked book and logbook grids of the main window: a table view over the SKED or LOG table of
// the main database, with the grid's own columns in their order (each captioned by its field).
// A click on a column header shows the rows sorted by that column; a column resize stores the
// widths of all columns in twips (settings sections "skedwidth" and "logwidth"), and the loader
// puts them back.
#pragma once

#include <QSqlTableModel>
#include <QStringList>

class QTableView;

namespace pelorin::memory {

// The grids' columns, in index order.
const QStringList &skedColumns();
const QStringList &logColumns();

// A table shown with a fixed list of columns. The column list is also the only source of a sort
// field: a column that is not in it sorts nothing.
class GridModel : public QSqlTableModel {
    Q_OBJECT
public:
    GridModel(const QString &table, const QStringList &columns, const QString &connection, QObject *parent = nullptr);

    const QString &gridTable() const { return m_table; }
    const QStringList &gridColumns() const { return m_columns; }
    // The field the rows are sorted by, empty for the table's stored order.
    QString sortField() const { return m_sortField; }
    // Sorts by the grid column `column` (ascending) and reads the rows again. False, and nothing
    // changed, for a column the grid does not have.
    bool sortByGridColumn(int column);

    // The statement that reads the rows.
    QString selectStatement() const override;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QString m_table;
    QStringList m_columns;
    QString m_sortField;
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
