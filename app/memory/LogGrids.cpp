#include "memory/LogGrids.h"

#include "memory/MemoryLists.h"
#include "platform/SettingsStore.h"

#include <QFile>
#include <QHeaderView>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QTableView>

namespace pelorin::memory {

namespace {

const char *const kWidthSection = "pelorinWidthSection";
const char *const kRestoring = "pelorinRestoringWidths";
constexpr int kTwipsPerPixel = 15;

QString connectionFor(const QString &table) { return QStringLiteral("pelorin-grid-") + table; }

QSqlDatabase gridConnection(const QString &table)
{
    const QString name = connectionFor(table);
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name, false);
    return QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
}

QLocale numberFormat()
{
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}

}  // namespace

const QStringList &skedColumns()
{
    static const QStringList c = {QStringLiteral("nr"),          QStringLiteral("date"),      QStringLiteral("time"),
                                  QStringLiteral("callsign"),    QStringLiteral("frequenzy"), QStringLiteral("mode"),
                                  QStringLiteral("description"), QStringLiteral("skip")};
    return c;
}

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
    : QSqlTableModel(parent, QSqlDatabase::database(connection, false)), m_table(table), m_columns(columns)
{
    setEditStrategy(QSqlTableModel::OnManualSubmit);
}

bool GridModel::sortByGridColumn(int column)
{
    if (column < 0 || column >= m_columns.size())
        return false;
    m_sortField = m_columns[column];
    select();
    return true;
}

QString GridModel::selectStatement() const
{
    const QSqlDatabase db = database();
    if (!db.isOpen() || tableName().isEmpty())
        return {};
    const QSqlRecord fields = db.record(tableName());
    QSqlDriver *driver = db.driver();
    auto quoted = [driver](const QString &name) { return driver->escapeIdentifier(name, QSqlDriver::FieldName); };
    QStringList select;
    for (const QString &column : m_columns) {
        const int i = fields.indexOf(column);  // field names match without regard to case
        select.push_back((i < 0 ? QStringLiteral("NULL") : quoted(fields.fieldName(i))) + QStringLiteral(" AS ") +
                         quoted(column));
    }
    QString sql = QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                  driver->escapeIdentifier(tableName(), QSqlDriver::TableName);
    // The sort field is always one of the grid's own column names.
    if (m_columns.contains(m_sortField))
        sql += QStringLiteral(" ORDER BY ") + m_sortField;
    return sql;
}

int GridModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return section >= 0 && section < m_columns.size() ? QVariant(m_columns[section]) : QVariant();
    return QSqlTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// ---- The grids -------------------------------------------------------------------------------------------

GridModel *gridModel(const QTableView *view) { return view ? qobject_cast<GridModel *>(view->model()) : nullptr; }

void setUpGrid(QTableView *view, const QString &table, const QStringList &columns, const QString &widthSection)
{
    gridConnection(table);
    auto *model = new GridModel(table, columns, connectionFor(table), view);
    view->setModel(model);
    view->setProperty(kWidthSection, widthSection);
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
    GridModel *model = gridModel(view);
    if (!model)
        return QStringLiteral("no grid");
    QSqlDatabase db = model->database();
    const QString path = mainDatabasePath();
    model->clear();
    db.close();
    if (!QFile::exists(path))
        return QStringLiteral("%1 cannot be read (no such file)").arg(kMainDatabase);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open())
        return QStringLiteral("%1 cannot be read (%2)").arg(kMainDatabase, db.lastError().text());
    for (const QString &name : db.tables())
        if (name.compare(model->gridTable(), Qt::CaseInsensitive) == 0)
            model->setTable(name);
    if (model->tableName().isEmpty() || !model->select())
        return QStringLiteral("table %1 of %2 cannot be read (%3)")
            .arg(model->gridTable(), kMainDatabase, model->lastError().text());
    return {};
}

void refreshGrid(QTableView *view)
{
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
    view->setProperty(kRestoring, true);
    const QLocale format = numberFormat();
    for (int i = 0; i < model->columnCount(); ++i) {
        const QString text =
            SettingsStore::get(QStringLiteral("Vantorel"), section, QString::number(i), QString()).trimmed();
        if (text.isEmpty())
            continue;
        bool ok = false;
        double twips = format.toDouble(text, &ok);
        if (!ok)
            twips = QLocale::c().toDouble(text, &ok);
        if (ok && twips > 0)
            view->setColumnWidth(i, qRound(twips / kTwipsPerPixel));
    }
    view->setProperty(kRestoring, false);
}

}  // namespace pelorin::memory
