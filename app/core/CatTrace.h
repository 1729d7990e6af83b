// The CAT trace: every frame written to the radio and every reply read from it, under the logging
// category "pelorin.cat" (off by default; QT_LOGGING_RULES="pelorin.cat=true" switches it on).
#pragma once

#include <QByteArray>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCat)

namespace pelorin::cat {

// Traces bytes going to the radio ("->") or coming from it ("<-"), in hex with a monotonic time stamp.
void traceOut(const QByteArray &bytes);
void traceIn(const QByteArray &bytes);

}  // namespace pelorin::cat
