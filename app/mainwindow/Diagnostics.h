// Diagnostic hooks of the program, for tests that run it from outside and for tracing a start-up by
// hand; read from the environment by main() only.
//   PELORIN_DIAG_TRACE=FILE   appends a line for each window shown ("shown <class> <name> <window id>"),
//                             "started" when start-up has ended, "step <name> begins" and "step <name>
//                             done" around each step below, "box <text>" after a message box's
//                             "shown" line, and "end" when the program ends.
//   PELORIN_DIAG_STEPS=LIST   comma-separated steps run one after another once the event loop runs:
//       tx-on            presses TX ON
//       cat-on, cat-off  presses the CAT button while CAT is off, on
//       file-exit        chooses Files > Exit program
//       ctrl-q           types Ctrl+Q into the main window
//       reset            presses "reset program"
//       clone            presses the CLONE launcher (the CAT link goes down)
//       open:<window>    opens a window by its registered name, by its launcher if it has one
//       open-all         opens every registered window that stays open beside the others
//       start:<activity> starts an activity: cw (the CW keyer's text on COM2), sweep, memscan,
//                        vfoscan, priority, doppler, voice, tones, wave, voip, tuner
//       wait:<ms>        lets the event loop run on for that long before the next step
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
void runSteps(Root &root, const QStringList &steps, Trace *trace);

}  // namespace diag
}  // namespace pelorin
