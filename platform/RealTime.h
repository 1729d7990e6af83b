// A real-time scheduling class for a thread that must wake on time also on a busy machine (the
// keyer's line, a sound stream's feed). Such a thread sleeps nearly all the time.
#pragma once

#include <pthread.h>
#include <sched.h>

namespace pelorin {

// The ranks in use: a keyed edge comes before a sound stream's next block.
constexpr int kKeyingRank = 10;
constexpr int kSoundFeedRank = 5;

// Puts the calling thread in the first-in-first-out real-time class, `rank` steps above its lowest
// priority, where the user may have it (root, or an rtprio limit); else the thread keeps the normal
// class. Threads it starts afterwards inherit the class. True when the class was taken.
inline bool preferRealTimeClass(int rank)
{
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + rank;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

}  // namespace pelorin
