#include "tuning/EntryPart.h"

#include "core/Root.h"

namespace pelorin {

EntryPart::EntryPart(Root &root, QWidget *entryArea, QWidget *bandHomeArea) : QObject(&root), m_root(root)
{
    Q_UNUSED(entryArea);
    Q_UNUSED(bandHomeArea);
}

}  // namespace pelorin
