/*
 * Keeps the one table of jack states that callers share by reference.
 */
#include "settings/TransverterLink.h"

namespace pelorin::transverter {

std::array<JackState, 4> &jacks()
{
    static std::array<JackState, 4> j;
    return j;
}

void testOffset(bool) { }

}  // namespace pelorin::transverter
