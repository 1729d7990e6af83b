/*
 * Keeps one unowned pointer to the current station, set by setStation() and read by the two
 * getters.
 */
#include "windows/Station.h"

#include <QtGlobal>

namespace pelorin {

namespace {
Station *g_station = nullptr;
}

Station *station() { return g_station; }

void setStation(Station *s) { g_station = s; }

Station &theStation()
{
    Q_ASSERT(g_station);
    return *g_station;
}

}  // namespace pelorin
