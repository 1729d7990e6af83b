/*
 * Looks a stored TX-off setting up in a fixed table of seconds; the three window calls have empty
 * bodies.
 */
#include "transmit/TxWindowSeam.h"

namespace pelorin::txwin {

bool txOffLimitFor(const QString &setting, int *seconds)
{
    static const struct {
        const char *setting;
        int seconds;
    } kOptions[] = {{"off", 0}, {"1", 60}, {"2", 120}, {"3", 180}, {"4", 240}, {"5", 300}, {"7", 420}, {"10", 600}};
    // The match is exact and case-sensitive: "5" writes 300, while "6" or "OFF" writes nothing and
    // ends in false.
    for (const auto &o : kOptions)
        if (setting == QLatin1String(o.setting)) {
            *seconds = o.seconds;
            return true;
        }
    return false;
}

void applyStoredOptions(const QString &, const QString &) { }
void showTransmitting(bool) { }
void showReceiving() { }

}  // namespace pelorin::txwin
