#include "transmit/TransmitPart.h"

#include "core/Root.h"

namespace pelorin {

TransmitPart::TransmitPart(Root &root, QWidget *area) : QObject(&root), m_root(root) { Q_UNUSED(area); }

}  // namespace pelorin
