#include "memory/MemoryPart.h"

#include "core/Root.h"

namespace pelorin {

MemoryPart::MemoryPart(Root &root) : QObject(&root), m_root(root) {}

}  // namespace pelorin
