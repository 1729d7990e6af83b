// Diagnostic hooks of the program, for tests that run it from outside and for tracing a start-up by
// hand; read from the environment by main() only.
//   PELORIN_DIAG_TRACE=FILE   appends a line for each window shown ("shown <class> <name> <window id>"),
//                             "started" when start-up has ended, "step <name> begins at <ms>" and
//                             "step <name> done at <ms>" around each step below (the wall clock's ms
//                             since the epoch), "box <text>" after a message box's "shown" line,
//                             "release pending|sent|not sent" and "cat-off sent|not sent" as the
//                             status bar says what the line took, and "end" when the program has
//                             ended.
//   PELORIN_DIAG_STEPS=LIST   comma-separated steps run one after another once the event loop runs.
//                             A step is over when what it leaves behind is seen, and the next one
//                             follows then ("step <name> done"); a step that opens a modal window is
//                             over once the window is up, and the steps after it run in its loop. A
//                             step not over within a minute is traced as "stuck" and the steps end.
//       tx-on            presses TX ON; over when the key is on the line
//       cat-on, cat-off  presses the CAT button while CAT is off, on; over when CAT has settled:
//                        what the button says, the port open and the poll running (or CAT off),
//                        the link at rest
//       cat-press        a screen reader's press of the CAT button, whatever it says; over at once
//       cat-speed:<bps>  chooses the CAT speed in the serial port dialog; over when CAT has settled
//       state            traces what the CAT button says and what the port is
//       file-exit        chooses Files > Exit program; over when the program is to end
//       ctrl-q           types Ctrl+Q into the main window as a user does; over when the program
//                        is to end. A message box in the way, before or after the key, is answered
//                        as a user answers it ("box answered <text>"); while another window is
//                        active the main window is brought forward ("ctrl-q brings the main window
//                        forward") and the key typed once it is active ("step ctrl-q begins", then
//                        "ctrl-q typed again"). A key the active main window took with no box up
//                        that began no end is a fault: the step is stuck at once, saying so
//       reset            presses "reset program"; over when the restart is over and CAT has settled
//       clone            presses the CLONE launcher; over when the CAT link is down
//       open:<window>    opens a window by its registered name, by its launcher if it has one
//       open-all         opens every registered window that stays open beside the others
//       start:<activity> starts an activity: cw (the CW keyer's text on COM2; over when it keys the
//                        port), sweep, memscan, vfoscan, priority, doppler, voice, tones, wave,
//                        voip, tuner
//       until:settled    waits until CAT has settled (as after cat-on)
//       until:modal      waits until a modal window is up, whoever opened it (a press from outside)
//       until-file:<path> waits until the file exists: a test from outside made it once it saw
//                        what it waits for (the activities running), whatever time that took
//       early            first in the list: the steps begin during the start-up's own waits
//       wait:<ms>        a dwell: the program runs on for that long before the next step
//     The other steps are over once their call has returned, with no start-up, restart or exit
//     under way and the link at rest. A name the runner does not know does nothing: its "begins"
//     line marks the trace for a test.
#pragma once

#include <QFile>
#include <QObject>
#include <QStringList>

namespace pelorin {

class Root;

namespace diag {

// The trace file: a line for each window shown (as an application event filter) and what else it is
// told.
class Trace : public QObject {
public:
    explicit Trace(const QString &path);
    void line(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QFile m_file;
};

// Starts the steps on the main window, one after another from the event loop; `trace` may be null.
// With a trace, what the DTMF decoder hears ("decoder text ...") and whether it captures ("decoder
// captures" / "decoder stopped") are traced too.
void runSteps(Root &root, const QStringList &steps, Trace *trace);

}  // namespace diag
}  // namespace pelorin
