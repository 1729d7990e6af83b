#include "tones/TonePart.h"

#include "core/Root.h"

namespace pelorin {

TonePart::TonePart(Root &root, QWidget *area) : QObject(&root), m_root(root) { Q_UNUSED(area); }

}  // namespace pelorin
