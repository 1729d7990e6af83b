/*
 * Forwards refresh requests from the memory windows to the main window's memory part and its two
 * grids.
 */
#include "mainwindow/MemoryWindowsLink.h"

#include "mainwindow/Root.h"
#include "memory/LogGrids.h"
#include "memory/MemoryLists.h"
#include "memory/MemoryPart.h"

#include <QObject>

namespace pelorin {

namespace {

class MemoryWindowsLink : public QObject, public memory::MemoryViews {
public:
    explicit MemoryWindowsLink(Root &root) : QObject(&root), m_root(root) { }
    ~MemoryWindowsLink() override
    {
        // Withdraws only itself: if another link is in force by now, that one stays.
        if (memory::memoryViews() == this)
            memory::setMemoryViews(nullptr);
    }

    void refreshList(const QString &list) override
    {
        // While the window has no memory part, the request does nothing.
        if (m_root.memory)
            m_root.memory->refreshList(list);
    }
    void refreshLogGrid() override { memory::refreshGrid(m_root.logGrid); }
    void refreshSkedGrid() override { memory::refreshGrid(m_root.skedGrid); }

private:
    Root &m_root;
};

}  // namespace

memory::MemoryViews *installMemoryWindowsLink(Root &root) { return new MemoryWindowsLink(root); }

}  // namespace pelorin
