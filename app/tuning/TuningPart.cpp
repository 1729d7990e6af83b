#include "tuning/TuningPart.h"

#include "core/Root.h"

namespace pelorin {

TuningPart::TuningPart(Root &root, QWidget *area) : QObject(&root), m_root(root) { Q_UNUSED(area); }

}  // namespace pelorin
