// How long a test waits in real time for something that takes milliseconds: a socket's bytes,
// another thread's answer, a child process's line, a sound server's stream. A loaded machine (the
// sanitized build at full parallelism, spinning processes beside it) can hold such an event up for
// seconds; every wait ends as soon as its condition holds, so only a fault pays for the length.
#pragma once

namespace pelorin::test {

constexpr int kEventWaitMs = 30'000;

}  // namespace pelorin::test
