// The memory lists of the main window: the band lists, the broadcast, beacon, private, repeater,
// satellite and crossband lists, and the four special memory banks, in the view frames of the lower
// half, with their click and double-click recall.
#pragma once

#include <QObject>

namespace pelorin {

class Root;

class MemoryPart : public QObject {
    Q_OBJECT
public:
    explicit MemoryPart(Root &root);

private:
    Root &m_root;
};

}  // namespace pelorin
