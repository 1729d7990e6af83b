#include "tones/DcsPart.h"

#include "core/Root.h"

namespace pelorin {

DcsPart::DcsPart(Root &root, QWidget *area) : QObject(&root), m_root(root) { Q_UNUSED(area); }

}  // namespace pelorin
