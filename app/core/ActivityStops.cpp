#include "core/ActivityStops.h"

#include <algorithm>

namespace pelorin {

namespace {

// Made on first use and never destroyed: the subsystems that live for the run go at the program's
// very end, in any order, and take themselves off then.
std::vector<ActivityStop *> &entries()
{
    static auto *list = new std::vector<ActivityStop *>;
    return *list;
}

bool g_stopping = false;
unsigned long long g_serials = 0;

}  // namespace

const char *ActivityStop::stageName(Stage stage)
{
    switch (stage) {
    case Stage::TunerCycle:
        return "tuner cycle";
    case Stage::CwKeyer:
        return "CW keyer";
    case Stage::VoiceKeyer:
        return "voice keyer and its ID";
    case Stage::ToneSender:
        return "DTMF and tone sender";
    case Stage::WavePlayer:
        return "wave recorder playback";
    case Stage::VoipCall:
        return "VoIP call";
    case Stage::Doppler:
        return "Doppler retuning";
    case Stage::MemoryScan:
        return "memory scanner";
    case Stage::VfoScan:
        return "VFO scanner";
    case Stage::PriorityWatch:
        return "priority watch";
    case Stage::ScopeSweep:
        return "band scope sweep";
    }
    return "?";
}

ActivityStop::ActivityStop(Stage stage, std::function<void()> stop)
    : m_stage(stage), m_serial(++g_serials), m_stop(std::move(stop))
{
    entries().push_back(this);
}

ActivityStop::~ActivityStop() { std::erase(entries(), this); }

void ActivityStop::stopAll()
{
    if (g_stopping)
        return;
    g_stopping = true;
    // A stop may take entries off or add some: each round looks the list through again for the first
    // entry of the stage not run yet.
    std::vector<unsigned long long> done;
    for (int s = 0; s < kStages; ++s) {
        for (;;) {
            const auto next = std::find_if(entries().begin(), entries().end(), [&](const ActivityStop *e) {
                return int(e->m_stage) == s && std::find(done.begin(), done.end(), e->m_serial) == done.end();
            });
            if (next == entries().end())
                break;
            done.push_back((*next)->m_serial);
            // A copy: the entry may go while its stop runs.
            if (const std::function<void()> stop = (*next)->m_stop)
                stop();
        }
    }
    g_stopping = false;
}

std::vector<ActivityStop::Stage> ActivityStop::registered()
{
    std::vector<Stage> out;
    for (int s = 0; s < kStages; ++s)
        for (const ActivityStop *entry : entries())
            if (int(entry->m_stage) == s)
                out.push_back(entry->m_stage);
    return out;
}

}  // namespace pelorin
