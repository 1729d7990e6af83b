#include "mainwindow/Diagnostics.h"

#include "accessories/Tuner.h"
#include "core/CatLink.h"
#include "core/Radio.h"
#include "cw/CwKeyer.h"
#include "mainwindow/ButtonBar.h"
#include "mainwindow/Menus.h"
#include "mainwindow/Restart.h"
#include "mainwindow/Root.h"
#include "modes/ModePart.h"
#include "platform/DataFolder.h"
#include "platform/Pump.h"
#include "platform/WaveFile.h"
#include "satellite/DopplerTracker.h"
#include "scan/MemoryScanner.h"
#include "scan/PriorityWatch.h"
#include "scan/VfoScanner.h"
#include "scope/BandScope.h"
#include "settings/SerialPortDialog.h"
#include "voice/DtmfDecoder.h"
#include "voice/DtmfSender.h"
#include "voice/Recorder.h"
#include "voice/VoiceKeyer.h"
#include "voip/VoipCall.h"
#include "windows/WindowOpeners.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

// Qt's own way in for a key typed into a window, the one its test library takes: the key goes through
// the shortcuts as a key from the keyboard does.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow *window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                                    const QString &text = QString(), bool autorep = false, ushort count = 1);

namespace pelorin::diag {

Trace::Trace(const QString &path) : m_file(path) { m_file.open(QIODevice::Append | QIODevice::Text); }

void Trace::line(const QString &text)
{
    if (!m_file.isOpen())
        return;
    m_file.write(text.toUtf8() + '\n');
    m_file.flush();
}

bool Trace::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        if (w->isWindow())
            line(QStringLiteral("shown %1 %2 0x%3")
                     .arg(QLatin1String(w->metaObject()->className()),
                          w->objectName().isEmpty() ? QStringLiteral("-") : w->objectName())
                     .arg(quintptr(w->winId()), 0, 16));
        if (auto *box = qobject_cast<QMessageBox *>(w))
            line(QStringLiteral("box %1").arg(box->text().simplified()));
    }
    return false;
}

namespace {

// Not for open-all: what ends the CAT link or the program (the CLONE editor, the remote-control
// client, the maintenance tools), what is no window (the layouts, the help viewer), and the boxes
// that are modal (no other window is used while one is open).
const QStringList kNotOpenedWithAll = {
    QStringLiteral("CloneData"),
    QStringLiteral("frmTCPIPClient"),
    QStringLiteral("Pelxfer"),
    QStringLiteral("Pelreset"),
    QStringLiteral("help file"),
    QStringLiteral("full screen layout"),
    QStringLiteral("normal screen layout"),
    QStringLiteral("frmAbout"),
    QStringLiteral("SerialPort"),
    QStringLiteral("Repeater"),
    QStringLiteral("UTC"),
    QStringLiteral("frmCode"),
};

void openDiagWindow(Root &root, const QString &name)
{
    const std::optional<menus::WindowEntry> entry = menus::entry(name);
    if (entry && entry->launcher)
        root.buttonBar->cmd1_Click(entry->launcher->index);
    else
        menus::openWindow(root, name);
}

// Starts one activity as its window's controls do; false when it is unknown.
bool startDiagActivity(Root &root, const QString &name)
{
    using namespace pelorin;
    // 20 s of a tone where no recording is; one that is there is played as it is.
    auto recordWave = [](const QString &path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        return QFileInfo::exists(path) || wave::write(path, QVector<qint16>(kWaveRate * 20, 1000));
    };
    if (name == QLatin1String("cw")) {
        cw::CwKeyer &keyer = cw::CwKeyer::instance();
        keyer.load(false);
        keyer.choosePort(2);
        keyer.setSerialOn(true);
        keyer.setValue(cw::Timing::Wpm, 12);
        keyer.queueText(QStringLiteral("CQ CQ CQ DE TEST TEST TEST CQ CQ CQ DE TEST TEST TEST K"));
    } else if (name == QLatin1String("sweep")) {
        scope::BandScope &scope = scope::BandScope::instance();
        scope.load();
        scope.Command2_Click();
    } else if (name == QLatin1String("memscan")) {
        scan::MemoryScanner &scanner = scan::MemoryScanner::instance();
        scanner.loadOptions();
        scanner.setBox(scan::CheckBroadcast, true, false);
        scanner.start();
    } else if (name == QLatin1String("vfoscan")) {
        scan::VfoScanner &scanner = scan::VfoScanner::instance();
        scanner.load();
        scanner.startUp();
    } else if (name == QLatin1String("priority")) {
        scan::PriorityWatch &watch = scan::PriorityWatch::instance();
        using Field = scan::PriorityWatch::Field;
        watch.setText(6, Field::Qrg, QStringLiteral("145.600.000"));
        watch.setText(6, Field::Mode, QStringLiteral("FM"));
        watch.setActive(6, true);
        watch.startScan();
    } else if (name == QLatin1String("doppler")) {
        // A tracker's line typed in by hand: no tracking program is needed.
        DopplerTracker &tracker = DopplerTracker::instance();
        tracker.setNumberFormat(DopplerTracker::NumberFormat::Point);
        tracker.setBox(DopplerTracker::Text1, QStringLiteral("AO-40 AZ:123.4 EL:45.6 RR:-1.234"));
        tracker.set();
        tracker.setCorrection(true);
        tracker.setRetuning(true);
    } else if (name == QLatin1String("voice")) {
        voice::VoiceKeyer *keyer = voice::VoiceKeyer::existing();
        if (!keyer || !recordWave(voice::voiceFilePath(voice::VoiceFile::Announcement, 0)))
            return true;
        keyer->setTxOnPlay(true);
        keyer->play(voice::VoiceFile::Announcement, 0);
    } else if (name == QLatin1String("tones")) {
        if (auto *tones = root.findChild<voice::DtmfSender *>()) {
            tones->pttOn = true;
            tones->playTone(1750, 20);
        }
    } else if (name == QLatin1String("wave")) {
        // In the program folder: the program ends without running static destructors, so a
        // temporary folder of its own would be left behind at every run.
        const QString path = QDir(programFolder()).filePath(QStringLiteral("diagnostics-played.wav"));
        voice::Recorder &recorder = voice::Recorder::instance();
        if (recordWave(path) && recorder.load(path))
            recorder.device().play();
    } else if (name == QLatin1String("record")) {
        // The wave recorder's manual box ticked: a recording opened, the input running.
        voice::Recorder::instance().setManual(true);
    } else if (name == QLatin1String("record-go")) {
        // Its Record pressed.
        voice::Recorder::instance().device().press(WaveRecorder::Record);
    } else if (name == QLatin1String("record-stop")) {
        // Its Stop pressed, and what it recorded saved in the program folder.
        voice::Recorder &recorder = voice::Recorder::instance();
        recorder.device().press(WaveRecorder::Stop);
        recorder.saveAs(QDir(programFolder()).filePath(QStringLiteral("diagnostics-recorded.wav")));
    } else if (name == QLatin1String("keyer-record")) {
        // The voice keyer's record button of its last announcement: a recording opened, the input
        // running.
        if (voice::VoiceKeyer *keyer = voice::VoiceKeyer::existing())
            keyer->openRecording(voice::VoiceFile::Announcement, voice::kAnnouncements - 1);
    } else if (name == QLatin1String("keyer-record-go")) {
        // Its record.
        if (voice::VoiceKeyer *keyer = voice::VoiceKeyer::existing())
            keyer->record();
    } else if (name == QLatin1String("keyer-record-stop")) {
        // Its stop, and the recording saved in the announcement's place.
        if (voice::VoiceKeyer *keyer = voice::VoiceKeyer::existing())
            keyer->saveRecording();
    } else if (name == QLatin1String("voip")) {
        voip::VoipCall &call = voip::VoipCall::instance();
        call.load();
        call.setTest(voip::VoipCall::Test::PlayRec, true);
    } else if (name == QLatin1String("tuner")) {
        root.setTunerButtonShown(true);
        root.modes->USB1_Click(0);
        root.voice[2]->click();
    } else {
        return false;
    }
    return true;
}

// Presses a push button (window.button by their object names) as a screen reader does; false when no
// shown button has that name.
bool pressNamed(const QString &name)
{
    const QString window = name.section(QLatin1Char('.'), 0, 0);
    const QString button = name.section(QLatin1Char('.'), 1);
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() != window || !top->isVisible())
            continue;
        for (QPushButton *b : top->findChildren<QPushButton *>(button)) {
            if (b->window() != top)
                continue;
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(b);
            QAccessibleActionInterface *actions = face ? face->actionInterface() : nullptr;
            if (!actions)
                return false;
            actions->doAction(QAccessibleActionInterface::pressAction());
            return true;
        }
    }
    return false;
}

// How often the runner looks whether the step under way is over, and how long a step may take before
// the runner gives up on it (a hang: the steps end there, and the trace says which one).
constexpr int kLookMs = 10;
// What the runner waits for before the first step.
const QString kStartUp = QStringLiteral("start-up");
constexpr int kStepBoundMs = 60'000;
// Ctrl+Q: how often the main window is brought forward again while another window stays active.
constexpr int kBringAgainMs = 200;

// Runs the steps one after another from the event loop. A step is over when what it leaves behind
// is seen (over()), not when its call returns nor after a time: the runner looks every few ms from
// the event loop, also from inside a loop that the step under way runs itself (a modal window's, a
// restart's waits). A step that stops in a modal window is over once that window is up, and the
// steps after it run inside the window's loop.
class DiagSteps : public QObject {
public:
    DiagSteps(Root &root, QStringList steps, Trace *trace)
        : QObject(&root), m_root(root), m_steps(std::move(steps)), m_trace(trace)
    {
        m_watch.setInterval(kLookMs);
        QObject::connect(&m_watch, &QTimer::timeout, this, [this] { look(); });
        // The first step begins once the start-up is over, as every later one does once the step
        // before it is: a click that came before the start's own CAT ON had settled would meet a
        // program still on its way up. Steps that begin with "early" are meant for the start-up's
        // own waits.
        if (m_steps.value(0) == QLatin1String("early")) {
            next();
            return;
        }
        m_now = Current{++m_ids, kStartUp, {}, true, false, QApplication::activeModalWidget(), {}, {}, {}, {}};
        m_now.since.start();
        traceStep(kStartUp, QStringLiteral("begins"));
        m_watch.start();
        look();
    }

private:
    // The step under way.
    struct Current {
        int id = 0;
        QString step, arg;
        bool returned = false;  // its call has returned
        bool seen = false;      // what it waits for happened (a signal that came and went)
        QPointer<QWidget> modalBefore;
        QElapsedTimer since;
        QElapsedTimer typedAt;    // Ctrl+Q: since it was last typed
        QElapsedTimer broughtAt;  // Ctrl+Q: since the main window was last brought forward
        QString stuckWhy;         // what a step that gave up on its own met
    };

    void next()
    {
        if (m_at >= m_steps.size() || m_root.EndRequested)
            return;
        const QString step = m_steps[m_at++];
        const QString arg = step.section(QLatin1Char(':'), 1);
        if (step.startsWith(QLatin1String("wait:"))) {
            // A dwell: the program runs on for that long.
            QTimer::singleShot(arg.toInt(), this, [this] { next(); });
            return;
        }
        m_now = Current{++m_ids, step, arg, false, false, QApplication::activeModalWidget(), {}, {}, {}, {}};
        m_now.since.start();
        const int id = m_now.id;
        // Ctrl+Q traces its beginning once it is typed.
        if (step != QLatin1String("ctrl-q"))
            traceStep(step, QStringLiteral("begins"));
        m_watch.start();
        if (!run(step, arg)) {
            // A name the runner does not know does nothing: its line marks the trace.
            if (m_now.id == id) {
                m_watch.stop();
                QTimer::singleShot(0, this, [this] { next(); });
            }
            return;
        }
        if (m_now.id == id) {
            m_now.returned = true;
            look();
        }
    }

    // The step under way is over: its line, and the next step.
    void look()
    {
        if (!m_watch.isActive())
            return;
        if (!over(m_now)) {
            if (m_now.step == QLatin1String("ctrl-q"))
                ctrlQAsAUser();
            if (!m_now.stuckWhy.isEmpty() || m_now.since.elapsed() > kStepBoundMs) {
                m_watch.stop();
                trace(QStringLiteral("step %1 stuck after %2 ms%3")
                          .arg(m_now.step)
                          .arg(m_now.since.elapsed())
                          .arg(m_now.stuckWhy.isEmpty() ? QString() : QStringLiteral(": ") + m_now.stuckWhy));
                m_at = m_steps.size();
            }
            return;
        }
        m_watch.stop();
        traceStep(m_now.step, QStringLiteral("done"));
        next();
    }

    // The CAT link at rest: nothing queued on it nor running there.
    bool linkAtRest() const
    {
        const CatLink *link = m_root.radio->link();
        return !link || !link->busy();
    }

    // No start-up, restart or exit under way, and the link at rest.
    bool atRest() const { return !m_root.exitBusy() && linkAtRest(); }

    // CAT is what its button says: on with the port open and the poll running, or off; the button
    // can act, and the link is at rest.
    bool catSettled() const
    {
        const bool on = m_root.radio->catOn();
        return atRest() && m_root.OpenSer->isEnabled() && on == (m_root.OpenSer->text() == QLatin1String("CAT OFF")) &&
               (!on || (m_root.catPort->portOpen() && m_root.radio->pollRunning()));
    }

    // What a step leaves behind once its work is over.
    bool over(const Current &now) const
    {
        const QString &step = now.step;
        // The start-up: over when what it began (its CAT ON, when it connects by itself) has
        // settled; a box it left up is for the steps to meet.
        if (step == kStartUp)
            return catSettled() || QApplication::activeModalWidget() != nullptr;
        // Ctrl+Q: over once the program is to end. A box up meanwhile refuses the shortcut, as it
        // does a user's: look() answers it, and Ctrl+Q is typed again.
        if (step == QLatin1String("ctrl-q"))
            return m_root.EndRequested;
        // A modal window that came up meanwhile: the steps after this one run in its loop.
        if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != now.modalBefore)
            return true;
        // The exit: over once the program is to end (the end's own waits run on).
        if (step == QLatin1String("file-exit"))
            return now.returned || m_root.EndRequested;
        if (!now.returned)
            return false;
        // Over only once a modal window has come up (above), whoever opened it.
        if (step == QLatin1String("until:modal"))
            return false;
        // The presses are answered at once; what their clicks do comes later, and is what a test
        // looks at.
        if (step == QLatin1String("cat-press") || step == QLatin1String("state") || step == QLatin1String("early") ||
            step.startsWith(QLatin1String("press:")))
            return true;
        if (step == QLatin1String("tx-on"))
            return atRest() && m_root.radio->pttKeyed();
        if (step == QLatin1String("cat-on") || step == QLatin1String("cat-off") ||
            step.startsWith(QLatin1String("cat-speed:")) || step == QLatin1String("reset") ||
            step == QLatin1String("until:settled"))
            return catSettled();
        if (step == QLatin1String("clone"))
            return atRest() && !m_root.radio->catOn();
        if (step == QLatin1String("start:cw"))
            return atRest() && now.seen;
        if (step.startsWith(QLatin1String("until-file:")))
            return QFile::exists(now.arg);
        return atRest();
    }

    bool run(const QString &step, const QString &arg)
    {
        Root &root = m_root;
        if (step == QLatin1String("tx-on")) {
            root.TXon->click();
        } else if (step == QLatin1String("cat-on") || step == QLatin1String("cat-off")) {
            if ((root.CatOn == 1) == (step == QLatin1String("cat-off")))
                root.OpenSer->click();
        } else if (step == QLatin1String("ctrl-q")) {
            // Typed from look(), as a user types it (ctrlQAsAUser).
        } else if (step == QLatin1String("cat-press")) {
            // A screen reader's press of the CAT button, whatever it says; the trace tells whether
            // the button could act and what it says afterwards.
            const QString before = root.OpenSer->text();
            const bool enabled = root.OpenSer->isEnabled();
            bool clicked = false;
            const auto counting = QObject::connect(root.OpenSer, &QPushButton::clicked, [&clicked] { clicked = true; });
            if (QAccessibleInterface *face = QAccessible::queryAccessibleInterface(root.OpenSer))
                if (QAccessibleActionInterface *actions = face->actionInterface())
                    actions->doAction(QAccessibleActionInterface::pressAction());
            // The press is answered at once; its click follows from the event loop.
            if (enabled)
                pumpEventsUntil([&clicked] { return clicked; }, 10'000);
            QObject::disconnect(counting);
            trace(
                QStringLiteral("press %1 %2 -> %3")
                    .arg(enabled ? QStringLiteral("acted") : QStringLiteral("refused"), before, root.OpenSer->text()));
        } else if (step.startsWith(QLatin1String("cat-speed:"))) {
            // Configuration > Serial port / Country: the CAT speed clicked, then Cancel.
            SerialPortDialog &dialog = SerialPort();
            for (QRadioButton *option : dialog.speed4)
                if (option->text() == arg)
                    option->click();
            dialog.Command1->click();
        } else if (step == QLatin1String("state")) {
            // What the button says and what the port is.
            trace(QStringLiteral("state button=%1 enabled=%2 cat=%3 port=%4 settings=%5 poll=%6")
                      .arg(root.OpenSer->text())
                      .arg(root.OpenSer->isEnabled() ? 1 : 0)
                      .arg(root.radio->catOn() ? 1 : 0)
                      .arg(root.catPort->portOpen() ? QStringLiteral("open") : QStringLiteral("closed"),
                           root.catPort->settings())
                      .arg(root.radio->pollRunning() ? 1 : 0));
        } else if (step == QLatin1String("early")) {
            // The steps began before the start-up: nothing to do.
        } else if (step == QLatin1String("file-exit")) {
            // The item's own code: a modal window that the steps left open blocks the item itself, as
            // it blocks a click on it, and the steps mean the way out all the same.
            restart::mnuMEMExport_Click(root, 4);
        } else if (step == QLatin1String("reset")) {
            root.ProgExit_Click(0);
        } else if (step == QLatin1String("clone")) {
            openDiagWindow(root, QStringLiteral("CloneData"));
        } else if (step.startsWith(QLatin1String("open:"))) {
            openDiagWindow(root, arg);
        } else if (step == QLatin1String("open-all")) {
            for (const menus::WindowEntry &e : menus::entries())
                if (e.open && !kNotOpenedWithAll.contains(e.name))
                    openDiagWindow(root, e.name);
        } else if (step.startsWith(QLatin1String("start:"))) {
            // The keyer is under way once it keys its port.
            if (arg == QLatin1String("cw"))
                QObject::connect(&cw::CwKeyer::instance(), &cw::CwKeyer::keyingChanged, this,
                                 [this, id = m_now.id](bool on) {
                                     if (on && m_now.id == id)
                                         m_now.seen = true;
                                 });
            return startDiagActivity(root, arg);
        } else if (step.startsWith(QLatin1String("press:"))) {
            // A screen reader's presses, back to back, of the buttons named (window.button, '+'
            // between them): each is answered at once and its click follows from the event loop.
            for (const QString &name : arg.split(QLatin1Char('+'), Qt::SkipEmptyParts))
                trace(QStringLiteral("press %1 %2")
                          .arg(name, pressNamed(name) ? QStringLiteral("answered") : QStringLiteral("no button")));
        } else if (step == QLatin1String("until:settled") || step == QLatin1String("until:modal") ||
                   step.startsWith(QLatin1String("until-file:"))) {
            // Nothing to do: the step is over when CAT has settled, or a modal window is up (over()).
        } else {
            return false;
        }
        return true;
    }

    // Ctrl+Q as a user types it, a look at a time. A message box in the way (a sound the output did
    // not play, on a loaded machine) is answered first, as a user answers it: its Escape button, else
    // its default one ("box answered <text>"). While another window has the keyboard (the window
    // system gives it back to any window once a box has gone) the main window is brought forward, as
    // a user clicks it, and asked again every little while until it is active; only then is the key
    // typed: the main window's shortcuts take keys only while it is the active window. A key that a
    // box took meanwhile is typed again once the box is answered ("ctrl-q typed again"); one typed
    // into the active main window with no box up that began no end is the program's fault: the step
    // gives up at once and says so, never typing it again.
    void ctrlQAsAUser()
    {
        if (m_typing || m_root.endBegun())
            return;
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            trace(QStringLiteral("box answered %1").arg(box->text().simplified()));
            if (QAbstractButton *button = box->escapeButton() ? box->escapeButton() : box->defaultButton())
                button->click();
            else
                box->reject();
            m_now.broughtAt.invalidate();
            return;
        }
        if (modal)
            return;  // a window of its own: the step's bound tells of it
        if (!m_root.isActiveWindow()) {
            if (!m_now.broughtAt.isValid() || m_now.broughtAt.elapsed() >= kBringAgainMs) {
                if (!m_now.broughtAt.isValid())
                    trace(QStringLiteral("ctrl-q brings the main window forward (active: %1)").arg(activeName()));
                m_root.raise();
                m_root.activateWindow();
                m_now.broughtAt.start();
            }
            return;
        }
        const bool again = m_now.typedAt.isValid();
        if (again)
            trace(QStringLiteral("ctrl-q typed again at %1").arg(QDateTime::currentMSecsSinceEpoch()));
        else
            traceStep(QStringLiteral("ctrl-q"), QStringLiteral("begins"));
        m_now.typedAt.start();
        const int id = m_now.id;
        // The end it begins may run event loops of its own, in which look() comes again: nothing is
        // typed meanwhile.
        m_typing = true;
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            qt_handleKeyEvent(m_root.windowHandle(), type, Qt::Key_Q, Qt::ControlModifier);
        m_typing = false;
        if (m_now.id != id || m_root.endBegun())
            return;
        if (!qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            m_now.stuckWhy = QStringLiteral("Ctrl+Q typed into the active main window with no box up began no end "
                                            "(active now: %1)")
                                 .arg(activeName());
    }

    static QString activeName()
    {
        const QWidget *w = QApplication::activeWindow();
        return w ? QLatin1String(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName()
                 : QStringLiteral("none");
    }

    // "step <name> begins|done at <ms since the epoch>": a test times what followed from it.
    void traceStep(const QString &step, const QString &what)
    {
        trace(QStringLiteral("step %1 %2 at %3").arg(step, what).arg(QDateTime::currentMSecsSinceEpoch()));
    }

    void trace(const QString &line)
    {
        if (m_trace)
            m_trace->line(line);
    }

    Root &m_root;
    const QStringList m_steps;
    Trace *m_trace;
    qsizetype m_at = 0;
    int m_ids = 0;
    Current m_now;
    QTimer m_watch;
    bool m_typing = false;  // Ctrl+Q is being typed
};

}  // namespace

void runSteps(Root &root, const QStringList &steps, Trace *trace)
{
    if (trace) {
        // What the DTMF decoder hears and whether it captures, for a run judged from outside.
        voice::DtmfDecoder &decoder = voice::DtmfDecoder::instance();
        QObject::connect(&decoder, &voice::DtmfDecoder::textChanged, trace,
                         [trace](const QString &text) { trace->line(QStringLiteral("decoder text %1").arg(text)); });
        QObject::connect(&decoder, &voice::DtmfDecoder::capturingChanged, trace, [trace](bool on) {
            trace->line(QStringLiteral("decoder %1").arg(on ? QStringLiteral("captures") : QStringLiteral("stopped")));
        });
        // What the status line tells (a sound that went or came back among it), and when.
        if (root.Status2)
            QObject::connect(root.Status2, &QStatusBar::messageChanged, trace, [trace](const QString &text) {
                if (!text.isEmpty())
                    trace->line(QStringLiteral("status %1 at %2").arg(text).arg(QDateTime::currentMSecsSinceEpoch()));
            });
    }
    if (trace) {
        // What the status bar says of the release and of CAT OFF, as the line took them.
        QObject::connect(root.radio, &Radio::releaseOwedChanged, trace, [trace](bool owed, bool paid) {
            trace->line(QStringLiteral("release %1")
                            .arg(owed   ? QStringLiteral("pending")
                                 : paid ? QStringLiteral("sent")
                                        : QStringLiteral("not sent")));
        });
        QObject::connect(root.radio, &Radio::catOffWent, trace, [trace](bool taken) {
            trace->line(QStringLiteral("cat-off %1").arg(taken ? QStringLiteral("sent") : QStringLiteral("not sent")));
        });
    }
    new DiagSteps(root, steps, trace);
}

}  // namespace pelorin::diag
