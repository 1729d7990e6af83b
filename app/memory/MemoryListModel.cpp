/*
 * Serves one memory list to its view straight from an SQL table. A reload fixes the row count and
 * the skip text and drops the cached pages; after that, data asks fieldsAt, which fetches and
 * caches the page a row lies on. The database handle is kept between calls, so later pages come
 * from the connection given to the last reload that was not turned away as busy.
 */
#include "memory/MemoryListModel.h"

#include "platform/Database.h"

namespace pelorin::memory {

namespace {

// The row text of a sorted list (a satellite or repeater list) as an SQL expression over its columns,
// Null as the empty text.
QString rowTextExpression(RowForm form)
{
    // These columns and their order must match what rowText shows for the form, or a sorted list
    // would not stand in the order of its visible text.
    QStringList columns = {QStringLiteral("frequenzy"), QStringLiteral("mode")};
    if (form == RowForm::Satellite)
        columns << QStringLiteral("frequenzy2") << QStringLiteral("mode2");
    else if (form == RowForm::Repeater)
        columns << QStringLiteral("offset");
    columns << QStringLiteral("text");
    for (QString &c : columns)
        c = QStringLiteral("ifnull(%1,'')").arg(c);
    // In SQL, joining a Null with || makes the whole text Null, hence the ifnull around each
    // column.
    return columns.join(QStringLiteral("||' '||"));
}

}  // namespace

// The spec is held by reference and must outlive the model; the entries of listSpecs() are static
// and do.
MemoryListModel::MemoryListModel(const ListSpec &spec, QObject *parent) : QAbstractListModel(parent), m_spec(spec) { }

QString MemoryListModel::orderedSelect() const
{
    const QString select = QLatin1String(m_spec.select);
    if (!m_spec.sorted)
        return select;  // the table's stored order
    // Text order, letters without regard to case; rows of equal text keep their table order.
    return select + QStringLiteral(" order by %1 collate nocase, rowid").arg(rowTextExpression(m_spec.form));
}

bool MemoryListModel::reload(std::shared_ptr<Database> db, QString *error)
{
    int rows = 0;
    bool ok = true;
    if (db) {
        DbRows count = db->query(QStringLiteral("select count(*) from (%1)").arg(QLatin1String(m_spec.select)));
        if (count.next()) {
            rows = count.value(0).toInt();
        } else {
            // Returning before beginResetModel keeps rows, skip text and cached pages, and the
            // view sees no reset.
            if (error)
                *error = count.error();
            // A database that another program is writing to keeps the list as it was.
            if (count.error() == Database::kBusyText)
                return false;
            ok = false;
        }
    }
    beginResetModel();
    m_db = std::move(db);
    m_count = rows;
    m_skip.clear();
    m_pages.clear();
    if (m_db && ok) {
        // Marked rows 14.200.000 and 14.250.000 give "14.200.000-14.250.000-".
        DbRows marked =
            m_db->query(QStringLiteral("select frequenzy from %1 where skip = '1'").arg(QLatin1String(m_spec.table)));
        while (marked.next())
            m_skip += marked.text(0) + QLatin1Char('-');
    }
    endResetModel();
    return ok;
}

int MemoryListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_count; }

// Row 600 lies on page 2 (rows 512 to 767) at position 88. The pointer stays valid until the next
// reload clears the pages.
const QStringList *MemoryListModel::fieldsAt(int row) const
{
    if (row < 0 || row >= m_count)
        return nullptr;
    const int page = row / kPageRows;
    auto it = m_pages.find(page);
    if (it == m_pages.end()) {
        std::vector<QStringList> rows;
        rows.reserve(kPageRows);
        if (m_db) {
            DbRows rs = m_db->query(orderedSelect() + QStringLiteral(" limit ? offset ?"),
                                    {kPageRows, qint64(page) * kPageRows});
            while (rs.next())
                rows.push_back(rs.texts());
        }
        it = m_pages.emplace(page, std::move(rows)).first;
    }
    // A page can hold fewer rows than the count promised; such a row gives nullptr, shown as empty
    // text.
    const size_t at = size_t(row % kPageRows);
    return at < it->second.size() ? &it->second[at] : nullptr;
}

QVariant MemoryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != kFieldsRole))
        return {};
    const QStringList *fields = fieldsAt(index.row());
    if (role == kFieldsRole)
        return fields ? *fields : QStringList();
    return fields ? rowText(m_spec.form, *fields) : QString();
}

}  // namespace pelorin::memory
