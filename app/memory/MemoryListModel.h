// The rows of one memory list, read from its table as the view asks for them: the row count when the
// list is loaded, the rows themselves a page at a time, each page by a query of its own that is done
// before the call returns, so no statement stays open on the database between two pages.
#pragma once

#include "memory/MemoryLists.h"

#include <QAbstractListModel>

#include <map>
#include <memory>
#include <vector>

namespace pelorin {
class Database;
}

namespace pelorin::memory {

class MemoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    MemoryListModel(const ListSpec &spec, QObject *parent);

    const ListSpec &spec() const { return m_spec; }

    // Reads the list again from `db` (nullptr: the database cannot be read, the list is empty): its
    // row count and its skip text; the rows read before are forgotten. False with `error` when the
    // table cannot be read; the list is then empty.
    bool reload(std::shared_ptr<Database> db, QString *error);
    // The frequenzy of every row marked exactly "1", each followed by "-", in table order.
    QString skipText() const { return m_skip; }

    int rowCount(const QModelIndex &parent = {}) const override;
    // Qt::DisplayRole: the row as the list shows it; kFieldsRole: the record's values in select order.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    static constexpr int kPageRows = 256;

private:
    const QStringList *fieldsAt(int row) const;
    QString orderedSelect() const;

    const ListSpec &m_spec;
    std::shared_ptr<Database> m_db;
    int m_count = 0;
    QString m_skip;
    mutable std::map<int, std::vector<QStringList>> m_pages;  // by page number
};

}  // namespace pelorin::memory
