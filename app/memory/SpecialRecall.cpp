#include "memory/SpecialRecall.h"

namespace pelorin::memory {

// Not built yet: a click on these lists selects the row and tunes nothing.
void recallSpecialRow(Root &, const QString &, const QStringList &, const QString &, bool) { }

}  // namespace pelorin::memory
