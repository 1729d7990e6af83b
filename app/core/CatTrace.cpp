/*
 * Both directions go through one helper, which logs non-empty bytes as a single debug line stamped
 * from a shared clock.
 */
#include "core/CatTrace.h"

#include <QElapsedTimer>

Q_LOGGING_CATEGORY(lcCat, "pelorin.cat", QtWarningMsg)

namespace pelorin::cat {

namespace {

qint64 traceClockMs()
{
    // Starts at the first frame actually logged, so stamps count from there, not from program
    // start.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

void trace(const char *direction, const QByteArray &bytes)
{
    if (bytes.isEmpty() || !lcCat().isDebugEnabled())
        return;
    // The remainder is zero-padded to three digits: 12045 ms prints as 12.045.
    qCDebug(lcCat).noquote()
        << QStringLiteral("%1.%2").arg(traceClockMs() / 1000).arg(traceClockMs() % 1000, 3, 10, QLatin1Char('0'))
        << direction << bytes.toHex(' ').toUpper();
}

}  // namespace

void traceOut(const QByteArray &bytes) { trace("->", bytes); }
void traceIn(const QByteArray &bytes) { trace("<-", bytes); }

}  // namespace pelorin::cat
