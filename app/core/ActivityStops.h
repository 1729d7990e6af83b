// The one list of what the program does on its own once started: what keys the transmitter, plays
// sound or retunes the radio step by step (the keyers, the tone sender, the tuner's cycle, the band
// scope's sweep, the scanners, the Doppler retuning, the voice link). Each of them registers the
// call that ends it at once when it is made and takes it off when it goes; every way out of the
// program (restart, exit, Ctrl+Q, the close box, a terminating signal, the main window going) runs
// the whole list, in one order, before the CAT link goes down and before the radio goes.
//
//   class Beacon : public QObject {
//       ...
//       ActivityStop m_stop{ActivityStop::Stage::CwKeyer, [this] { halt(); }};  // the last member
//   };
//
// A stop ends its activity at once: a line it keyed is released, what it plays is cut off, and no
// frame, line edge or sound of it follows. It may send the frames that leave the radio as the user
// had it (a mode put back, a sweep's base frequency), never more.
#pragma once

#include <functional>
#include <vector>

namespace pelorin {

class ActivityStop {
public:
    // The list's order, in which the stops run. First what keys or plays, so that the transmitter is
    // free before anything retunes: the tuner's cycle before the tone sender that plays its pass tone
    // (a tone ending would start the cycle's next pass). Then what retunes, the band scope's sweep
    // last, so that the base frequency it goes back to is the last frequency tuned.
    enum class Stage {
        TunerCycle,     // accessories::Tuner: the DTR start pulse and the wait passes
        CwKeyer,        // cw::CwKeyer: the key line and the sidetone
        VoiceKeyer,     // voice::VoiceKeyer: a playback, the ten-minute ID, an open recording
        ToneSender,     // voice::DtmfSender: DTMF digits, the 1750 Hz burst, the dual tone
        WavePlayer,     // voice::Recorder: a saved file playing
        VoipCall,       // voip::VoipCall: the call's sound both ways, the local tests
        Doppler,        // DopplerTracker: the retuning of both VFOs
        MemoryScan,     // scan::MemoryScanner
        VfoScan,        // scan::VfoScanner
        PriorityWatch,  // scan::PriorityWatch
        ScopeSweep,     // scope::BandScope: the sweep, back at the base frequency
    };
    static constexpr int kStages = int(Stage::ScopeSweep) + 1;
    static const char *stageName(Stage stage);

    // Registers `stop` for the activity of `stage` until this object goes.
    ActivityStop(Stage stage, std::function<void()> stop);
    ~ActivityStop();
    ActivityStop(const ActivityStop &) = delete;
    ActivityStop &operator=(const ActivityStop &) = delete;

    Stage stage() const { return m_stage; }

    // Runs every registered stop, stage by stage, within a stage in the order they were made. A stop
    // taken off meanwhile (its owner deleted by an earlier stop) is not run; one registered
    // meanwhile is run too. A call from inside a stop does nothing.
    static void stopAll();
    // The stages registered now, in the order stopAll() runs them.
    static std::vector<Stage> registered();

private:
    Stage m_stage;
    unsigned long long m_serial;
    std::function<void()> m_stop;
};

}  // namespace pelorin
