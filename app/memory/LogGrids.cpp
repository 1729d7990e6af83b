/*
 * Shows database tables in table views without holding all their values in memory. select() reads
 * just the row ids in display order; rowAt() fetches the values a page at a time when a view asks
 * for a cell, and keeps a limited number of pages. A view is first prepared with setUpGrid(), then
 * bindGrid() opens the file and finds the table, and after that refreshGrid() reads it again.
 * Model and helper functions share one named connection per table. Column widths go to the
 * settings when the user drags them and come back through restoreGridWidths().
 */
#include "memory/LogGrids.h"

#include "memory/MemoryLists.h"
#include "platform/SettingsStore.h"

#include <QFile>
#include <QHeaderView>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>

#include <algorithm>
#include <cstdlib>

namespace pelorin::memory {

namespace {

// Names of dynamic properties on the view. The first holds the settings section for its widths,
// the second is true while restoreGridWidths() is setting them.
const char *const kWidthSection = "pelorinWidthSection";
const char *const kRestoring = "pelorinRestoringWidths";
// A twip is 1/1440 inch, so this is the ratio at 96 dots per inch: a column of 100 pixels is
// stored as 1500.
constexpr int kTwipsPerPixel = 15;

QString connectionFor(const QString &table) { return QStringLiteral("pelorin-grid-") + table; }

QSqlDatabase gridConnection(const QString &table)
{
    // Adding a connection under a name already in use would replace the one that a model may be
    // using, so an existing one is handed back. The `false` keeps this from opening it; bindGrid()
    // does that.
    const QString name = connectionFor(table);
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name, false);
    return QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
}

QLocale numberFormat()
{
    // Group separators are left out so that 1500 is written as "1500" and not as "1,500"; the
    // decimal sign stays the locale's own.
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}

}  // namespace

// The position in this list is both the place on screen and the key under which a width is stored.
// Moving or inserting a name shifts the stored widths to other columns.
const QStringList &skedColumns()
{
    static const QStringList c = {QStringLiteral("nr"),          QStringLiteral("date"),      QStringLiteral("time"),
                                  QStringLiteral("callsign"),    QStringLiteral("frequenzy"), QStringLiteral("mode"),
                                  QStringLiteral("description"), QStringLiteral("skip")};
    return c;
}

// The same rule of position holds here. A name that the table lacks still gets its column, with
// empty cells.
const QStringList &logColumns()
{
    static const QStringList c = {
        QStringLiteral("nr"),         QStringLiteral("date"),      QStringLiteral("time"),
        QStringLiteral("callsign"),   QStringLiteral("name"),      QStringLiteral("frequenzy"),
        QStringLiteral("mode"),       QStringLiteral("rxrst"),     QStringLiteral("txrst"),
        QStringLiteral("qth"),        QStringLiteral("qslstatus"), QStringLiteral("contact"),
        QStringLiteral("description")};
    return c;
}

// ---- The model ------------------------------------------------------------------------------------------

GridModel::GridModel(const QString &table, const QStringList &columns, const QString &connection, QObject *parent)
    : QAbstractTableModel(parent), m_table(table), m_columns(columns), m_connection(connection)
{ }

// The connection is looked up by name at each use, so the model holds no handle of its own. It may
// be closed: selectList() checks for that.
QSqlDatabase GridModel::database() const { return QSqlDatabase::database(m_connection, false); }

// Rows and pages belong to the former table and are dropped inside the reset, so a view never asks
// for them under the new name. The grid stays empty until select(). The sort field is kept.
void GridModel::setTable(const QString &name)
{
    beginResetModel();
    m_tableName = name;
    m_error.clear();
    m_rowIds.clear();
    m_pages.clear();
    endResetModel();
}

void GridModel::clear() { setTable(QString()); }

bool GridModel::sortByGridColumn(int column)
{
    // True says only that the column exists; a failed read shows in m_error and in an empty grid.
    if (column < 0 || column >= m_columns.size())
        return false;
    m_sortField = m_columns[column];
    select();
    return true;
}

// Gives one expression per grid column, so result position and grid column agree whatever the
// table's own order is. A table without a "skip" field yields NULL AS "skip". An empty list means
// that there is no open database or no table, and `quotedTable` is then not set.
QStringList GridModel::selectList(QString *quotedTable) const
{
    const QSqlDatabase db = database();
    if (!db.isOpen() || m_tableName.isEmpty())
        return {};
    const QSqlRecord fields = db.record(m_tableName);
    QSqlDriver *driver = db.driver();
    auto quoted = [driver](const QString &name) { return driver->escapeIdentifier(name, QSqlDriver::FieldName); };
    QStringList select;
    for (const QString &column : m_columns) {
        const int i = fields.indexOf(column);  // field names match without regard to case
        select.push_back((i < 0 ? QStringLiteral("NULL") : quoted(fields.fieldName(i))) + QStringLiteral(" AS ") +
                         quoted(column));
    }
    *quotedTable = driver->escapeIdentifier(m_tableName, QSqlDriver::TableName);
    return select;
}

QString GridModel::selectStatement() const
{
    QString table;
    const QStringList select = selectList(&table);
    if (select.isEmpty())
        return {};
    QString sql = QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + table;
    // The sort field is always one of the grid's own column names.
    if (m_columns.contains(m_sortField))
        sql += QStringLiteral(" ORDER BY ") + m_sortField;
    return sql;
}

bool GridModel::select()
{
    // Each path below runs on to endResetModel(); an early return would leave attached views in
    // the middle of a reset.
    beginResetModel();
    m_rowIds.clear();
    m_pages.clear();
    m_error.clear();
    bool ok = false;
    QString table;
    const QStringList select = selectList(&table);
    if (select.isEmpty()) {
        m_error = QStringLiteral("no table");
    } else {
        // The row ids in the order of selectStatement(); rows of equal sort value keep their stored
        // order, so that every page is read in one and the same order.
        QString sql = QStringLiteral("SELECT pelorin_row FROM (SELECT rowid AS pelorin_row, ") +
                      select.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + table + QLatin1Char(')');
        // The sort works on the aliases given in the inner query, so a column the table lacks can
        // be sorted as well: all its values are NULL and the row id alone decides.
        if (m_columns.contains(m_sortField))
            sql += QStringLiteral(" ORDER BY ") + m_sortField + QStringLiteral(", pelorin_row");
        QSqlQuery query(database());
        query.setForwardOnly(true);
        if (query.exec(sql)) {
            while (query.next())
                m_rowIds.push_back(query.value(0).toLongLong());
            // next() returns false both at the end and on an error, and only lastError() tells
            // them apart. A list broken off halfway is thrown away below.
            ok = !query.lastError().isValid();
        }
        if (!ok) {
            m_error = query.lastError().text();
            m_rowIds.clear();
        }
        query.finish();  // the read ends here
    }
    endResetModel();
    return ok;
}

// With pages of 100 rows, row 250 is place 50 of page 2. The pointer leads into the cached page
// and is good only until that page is dropped, by a reset or by a later call that needs room, so
// callers use it at once.
const std::vector<QVariant> *GridModel::rowAt(int row) const
{
    if (row < 0 || row >= int(m_rowIds.size()))
        return nullptr;
    const int page = row / kPageRows;
    auto it = m_pages.find(page);
    if (it == m_pages.end()) {
        // A view shows a screenful of rows: a few pages are kept, the one farthest away goes first.
        constexpr size_t kKeptPages = 32;
        // Distance is counted in pages from the one wanted: with pages 0 to 31 kept and page 40
        // asked for, page 0 goes. Room is made before the new page is added, so the limit is not
        // passed.
        if (m_pages.size() >= kKeptPages) {
            auto far = std::max_element(m_pages.begin(), m_pages.end(), [page](const auto &a, const auto &b) {
                return std::abs(a.first - page) < std::abs(b.first - page);
            });
            m_pages.erase(far);
        }
        const int first = page * kPageRows;
        // The last page may be shorter than the others.
        const int last = std::min(first + kPageRows, int(m_rowIds.size()));
        QStringList ids;
        // An IN list does not set the order of the result, so each row that comes back is put in
        // its place by its id.
        std::map<qint64, int> at;  // row id -> row in the page
        for (int r = first; r < last; ++r) {
            ids.push_back(QString::number(m_rowIds[size_t(r)]));
            at.emplace(m_rowIds[size_t(r)], r - first);
        }
        // Every row of the page gets its entry beforehand. One that has been deleted since
        // select(), or a query that fails, leaves it without values, and data() then shows empty
        // cells.
        std::vector<std::vector<QVariant>> rows(size_t(last - first));
        QString table;
        const QStringList select = selectList(&table);
        if (!select.isEmpty()) {
            // The ids are the database's own whole numbers.
            QSqlQuery query(database());
            query.setForwardOnly(true);
            if (query.exec(QStringLiteral("SELECT rowid, ") + select.join(QStringLiteral(", ")) +
                           QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE rowid IN (") +
                           ids.join(QLatin1Char(',')) + QLatin1Char(')')))
                while (query.next())
                    if (const auto found = at.find(query.value(0).toLongLong()); found != at.end()) {
                        std::vector<QVariant> &values = rows[size_t(found->second)];
                        values.reserve(size_t(m_columns.size()));
                        // Value 0 is the row id, so the grid's columns begin at 1.
                        for (int c = 0; c < m_columns.size(); ++c)
                            values.push_back(query.value(c + 1));
                    }
            query.finish();  // the read ends here
        }
        it = m_pages.emplace(page, std::move(rows)).first;
    }
    return &it->second[size_t(row % kPageRows)];
}

// Qt asks this for cells too; a table's cells have no children, so a valid parent has no rows.
int GridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rowIds.size()); }

int GridModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const std::vector<QVariant> *values = rowAt(index.row());
    // The size check catches rows whose values could not be read.
    return values && size_t(index.column()) < values->size() ? (*values)[size_t(index.column())] : QVariant();
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return section >= 0 && section < m_columns.size() ? QVariant(m_columns[section]) : QVariant();
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// ---- The grids -------------------------------------------------------------------------------------------

GridModel *gridModel(const QTableView *view) { return view ? qobject_cast<GridModel *>(view->model()) : nullptr; }

void setUpGrid(QTableView *view, const QString &table, const QStringList &columns, const QString &widthSection)
{
    // The connection must exist under its name before the model looks it up. It is not opened
    // here, so the grid is empty until bindGrid().
    gridConnection(table);
    auto *model = new GridModel(table, columns, connectionFor(table), view);
    view->setModel(model);
    view->setProperty(kWidthSection, widthSection);
    // Qt's own sorting would go through the model's sort(). A header click is passed to
    // sortByGridColumn() instead, which lets the database do the ordering.
    view->setSortingEnabled(false);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView *header = view->horizontalHeader();
    header->setSectionsClickable(true);
    QObject::connect(header, &QHeaderView::sectionClicked, model,
                     [model](int column) { model->sortByGridColumn(column); });
    QObject::connect(header, &QHeaderView::sectionResized, view, [view] {
        // Only the user's resizes are stored: the user resizes a grid he sees.
        if (view->isVisible() && !view->property(kRestoring).toBool())
            saveGridWidths(view);
    });
}

QString bindGrid(QTableView *view)
{
    // Returns an empty string on success, otherwise the reason as text to show. After a failure
    // the grid has no rows.
    GridModel *model = gridModel(view);
    if (!model)
        return QStringLiteral("no grid");
    QSqlDatabase db = model->database();
    const QString path = mainDatabasePath();
    // The model is emptied before its connection closes, so that no cell is fetched through a
    // closed database. The name and options set below take effect only when the connection is
    // opened anew.
    model->clear();
    db.close();
    if (!QFile::exists(path))
        return QStringLiteral("%1 cannot be read (no such file)").arg(kMainDatabase);
    db.setDatabaseName(path);
    // The grid only reads; entries are written over other connections.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open())
        return QStringLiteral("%1 cannot be read (%2)").arg(kMainDatabase, db.lastError().text());
    // Finds the table whatever its letter case and hands on the name as the database spells it. A
    // name that is not found leaves tableName() empty after the clear above.
    for (const QString &name : db.tables())
        if (name.compare(model->gridTable(), Qt::CaseInsensitive) == 0)
            model->setTable(name);
    if (model->tableName().isEmpty())
        return QStringLiteral("table %1 of %2 cannot be read (no such table)").arg(model->gridTable(), kMainDatabase);
    if (!model->select()) {
        const QString why = model->lastError();
        return QStringLiteral("table %1 of %2 cannot be read (%3)")
            .arg(model->gridTable(), kMainDatabase, why.isEmpty() ? QStringLiteral("the query failed") : why);
    }
    return {};
}

void refreshGrid(QTableView *view)
{
    // A view that was never bound, or whose binding failed to open the file, is left alone. The
    // sort column chosen before still applies.
    if (GridModel *model = gridModel(view); model && model->database().isOpen())
        model->select();
}

void saveGridWidths(QTableView *view)
{
    GridModel *model = gridModel(view);
    const QString section = view->property(kWidthSection).toString();
    if (!model || section.isEmpty())
        return;
    const QLocale format = numberFormat();
    // The batch object lives until the function returns and so spans the saves of all columns.
    SettingsStore::Batch oneWrite(QStringLiteral("Vantorel"));
    for (int i = 0; i < model->columnCount(); ++i)
        SettingsStore::save(QStringLiteral("Vantorel"), section, QString::number(i),
                            format.toString(double(float(view->columnWidth(i) * kTwipsPerPixel)), 'g', 7));
}

void restoreGridWidths(QTableView *view)
{
    GridModel *model = gridModel(view);
    const QString section = view->property(kWidthSection).toString();
    if (!model || section.isEmpty())
        return;
    // setColumnWidth() emits sectionResized. Without this mark the first restored column would
    // save all widths, overwriting those not read yet with the current ones.
    view->setProperty(kRestoring, true);
    const QLocale format = numberFormat();
    for (int i = 0; i < model->columnCount(); ++i) {
        const QString text =
            SettingsStore::get(QStringLiteral("Vantorel"), section, QString::number(i), QString()).trimmed();
        if (text.isEmpty())
            continue;
        bool ok = false;
        // The number is read as numberFormat() writes it; text that the current locale cannot read
        // is tried again with a decimal point. "1500" gives 100 pixels.
        double twips = format.toDouble(text, &ok);
        if (!ok)
            twips = QLocale::c().toDouble(text, &ok);
        // Missing, unreadable, zero or negative values leave the column at the width it has.
        if (ok && twips > 0)
            view->setColumnWidth(i, qRound(twips / kTwipsPerPixel));
    }
    // From here on, the user's own resizes are stored again.
    view->setProperty(kRestoring, false);
}

}  // namespace pelorin::memory
