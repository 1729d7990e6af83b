// A radio with CAT on over the in-process simulator, for the benchmarks that need one.
#pragma once

#include "core/Radio.h"
#include "tests/sim/SimBackend.h"

#include <cstdio>

namespace pelorin::bench {

// Opens the radio's CAT port on `link`'s simulator (COM1, 57600 8N1) and marks CAT on at both ends.
// False, with a line on stderr, when the port does not open.
inline bool catOnSim(Radio &radio, ft847::SimLink &link)
{
    radio.port()->setCommPort(1);
    radio.port()->setSettings(QStringLiteral("57600,n,8,1"));
    if (!radio.openCatPort()) {
        std::fprintf(stderr, "the simulated CAT port does not open\n");
        return false;
    }
    link.sim().setCatOn(true);
    RadioStateDoor(radio).setCatOn(true);
    return true;
}

}  // namespace pelorin::bench
