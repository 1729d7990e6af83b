#include "mainwindow/Restart.h"

#include "core/ActivityStops.h"
#include "cw/CwKeyer.h"
#include "mainwindow/HelpWindow.h"
#include "mainwindow/Root.h"
#include "mainwindow/Views.h"
#include "memory/MemoryLists.h"
#include "memory/MemoryPart.h"
#include "platform/DataFolder.h"
#include "platform/MessageBox.h"
#include "remote/RemoteLink.h"
#include "windows/InputGate.h"
#include "windows/Windows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QListView>
#include <QProcess>
#include <QPushButton>

#include <array>
#include <vector>

namespace pelorin {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The end of every way out: every activity of the program ends first, in the one order of
// ActivityStops.h (the keyers, the tone sender and the tuner's cycle release what they keyed and
// fall silent, the sweep goes back to its base frequency, the scanners and Doppler stop retuning);
// then a transmitter this program keyed is released, CAT OFF goes out (with the release by PttLine
// before it) and the CAT port closes; the rotor port closes too.
void shutDownLink(Root &root)
{
    ActivityStop::stopAll();
    if (root.pttKeyed())
        root.releasePtt();
    root.CloseSer_Click();
    root.rotorPort->setPortOpen(false);
}

// What the lower half of the main window shows: the view frames, the mode lamps and the special
// bank lists, and the special view's caption.
class ViewSnapshot {
public:
    explicit ViewSnapshot(Root &root) : m_root(root)
    {
        for (QWidget *w : widgets())
            m_shown.push_back(!w->isHidden());
        m_caption = root.Frame1->title();
    }
    void restore() const
    {
        const std::vector<QWidget *> all = widgets();
        for (size_t i = 0; i < all.size() && i < m_shown.size(); ++i)
            all[i]->setVisible(m_shown[i]);
        m_root.Frame1->setTitle(m_caption);
    }

private:
    std::vector<QWidget *> widgets() const
    {
        Root &r = m_root;
        std::vector<QWidget *> out = {r.VFOpic, r.MEMPIC1, r.STEPpic};
        for (QWidget *w : r.views->frames())
            out.push_back(w);
        if (r.memory)
            for (QListView *l : r.memory->ListSpecMemAll)
                out.push_back(l);
        return out;
    }

    Root &m_root;
    std::vector<bool> m_shown;
    QString m_caption;
};

// The view the window has by design: the logbook alone, no mode lamp, the step lamp, no list marked.
void designView(Root &r)
{
    r.views->showOnly(r.LOGFrame);
    r.VFOpic->hide();
    r.MEMPIC1->hide();
    r.STEPpic->show();
    r.clearBandListMark();
}

}  // namespace

// ---- Restart and exit --------------------------------------------------------------------------------

void Root::ProgExit_Click(int index)
{
    // One at a time: nothing starts while the start-up, a restart or the exit is under way.
    if (exitBusy())
        return;
    if (index == 0)
        restartProgram();
    else if (index == 1)
        exitProgram();
}

bool Root::restartInterrupted()
{
    // A close that came while the restart ran ends the program now.
    if (!m_unloaded && !EndRequested)
        return false;
    Restarting = false;
    requestEnd();
    return true;
}

void Root::restartProgram()
{
    // Only the local CAT link is switched on again; the remote-control client is disconnected.
    const bool catWasOn = CatOn == 1 && !radio->remoteClientLink();
    const bool maximized = isMaximized();
    Restarting = true;
    // The windows there now are closing: input already queued for them comes to nothing.
    beginWayOutInput();
    // The restart brings CAT back itself: until then the button cannot act, and shows so.
    OpenSer->setEnabled(false);
    levelMeterTimer->stop();
    SpeakHint(QStringLiteral("Restarting program, please wait"));

    shutDownLink(*this);
    WaitDelay2();
    WaitDelay2();
    if (restartInterrupted())
        return;
    if (remote::SendRemoteCommand())
        remote::clientClose();
    crossbandTimer->stop();
    levelMeterTimer->stop();

    // Unloaded: the window goes out of sight and back to its design view; nothing of it is deleted.
    const ViewSnapshot view(*this);
    Form_Unload();
    hide();
    designView(*this);
    WaitDelay2();
    WaitDelay2();
    if (restartInterrupted())
        return;

    const int catOnAsked = m_catOnAsked;
    Form_Load();
    if (restartInterrupted())
        return;
    WaitDelay2();
    WaitDelay2();
    if (restartInterrupted())
        return;
    view.restore();
    if (!remote::clientWindowShown())
        OpenSer->setEnabled(true);
    // The start action may have switched CAT on already: it is never switched off again here. One it
    // asked for and was refused (the port gone) is not asked again: one refusal, one box.
    if (catWasOn && CatOn == 0 && m_catOnAsked == catOnAsked) {
        OpenSer->setText(QStringLiteral("CAT ON"));
        OpenSer_Click();
    }
    if (maximized)
        showMaximized();
    Restarting = false;
    endWayOutInput();
}

void Root::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    EndRequested = true;
    beginEnd();
    // What runs on its own ends, the transmitter is released and CAT OFF is the last frame before
    // the ports close: the same for every way out, whatever a way out did before it.
    levelMeterTimer->stop();
    crossbandTimer->stop();
    shutDownLink(*this);
    remote::clientClose();
    // The windows go before what they work on, then the objects that outlive a window.
    deleteAllWindows();
    cw::CwKeyer::shutDown();
}

bool Root::exitBusy() const { return wayOutUnderWay() || m_starting; }

void Root::exitProgram()
{
    m_exiting = true;
    beginEnd();
    levelMeterTimer->stop();
    shutDownLink(*this);
    WaitDelay2();
    WaitDelay2();
    if (remote::SendRemoteCommand())
        remote::clientClose();
    WaitDelay2();
    WaitDelay2();
    SpeakHint(QStringLiteral("exit program, thank Yoou for using F T 8 4 7  Vantorel"));
    requestClose();
}

namespace restart {

void fullScreenLayout(Root &root)
{
    root.showMaximized();
    if (root.memory)
        memory::LoadDataBase(*root.memory);
}

void normalScreenLayout(Root &root)
{
    root.showNormal();
    root.ProgExit_Click(0);
}

void exitByMenu(Root &root)
{
    root.beginEnd();
    // No tick while the program ends; CAT OFF ends the poll.
    const PollHold hold = root.radio->holdPoll();
    root.levelMeterTimer->stop();
    shutDownLink(root);
    // The same end as the close box's; also where the window gets no close event.
    if (!root.close() || !root.EndRequested)
        root.requestClose();
}

// ---- Maintenance tools -------------------------------------------------------------------------------

namespace {

bool startDetached(const QString &program, QString *error)
{
    const QFileInfo file(program);
    if (!file.exists()) {
        *error = QStringLiteral("the program is missing");
        return false;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments({});
    if (!process.startDetached()) {
        *error = process.errorString();
        return false;
    }
    return true;
}

ToolStarter &starter()
{
    static ToolStarter s;
    return s;
}

struct ToolItem {
    Tool tool;
    const char *title;
    std::array<const char *, 6> lines;
};

const ToolItem kXfer = {Tool::Xfer,
                        "FT847-Vantorel: file operation on database files...",
                        {" Attention: To be able to do file operations with the database files, ",
                         " the program must be shut down now. Please make sure to always back up ",
                         " your existing database files, before you are going to import another ",
                         " database file. If you do not have made a backup before, your existing ",
                         " memories, or your existing logbook or skedbook entries are lost forever. ",
                         " Please press the YES or NO button below (Yes to proceed / NO to abort). "}};
const ToolItem kReset = {Tool::Reset,
                         "FT847-Vantorel: resetting database files...",
                         {" Attention: You are going to reset (delete) your existing memory database files ",
                          " files including the logbook and skedbook entries. Are you really sure that you ",
                          " want to do this ? FT847-Vantorel will now shut down, to be able to make the ",
                          " the database files available for file operations. You can accept or abort this  ",
                          " step now by clicking the YES or NO button below (Yes to proceed / NO to abort). ",
                          nullptr}};

void runTool(Root &root, const ToolItem &item)
{
    QStringList lines;
    for (const char *line : item.lines)
        if (line)
            lines.push_back(QLatin1String(line));
    // The tool replaces the database files: it starts only when this program can end right after.
    if (root.exitBusy())
        return;
    if (msgBox(lines.join(kCrLf), MsgIcon::None, QLatin1String(item.title), QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes ||
        root.exitBusy())
        return;
    const QString program = toolProgram(item.tool);
    QString error;
    const bool started = starter() ? starter()(program, &error) : startDetached(program, &error);
    if (!started) {
        // The program goes on: the databases stay as they are and nothing was shut down.
        msgBox(QStringLiteral("The maintenance tool %1 could not be started (%2).\r\nPelorin keeps running.")
                   .arg(QDir::toNativeSeparators(program), error),
               MsgIcon::Critical);
        return;
    }
    // The tool works on the closed database files and starts Pelorin again when it is done.
    root.ProgExit_Click(1);
}

}  // namespace

QString toolProgram(Tool tool)
{
    return QCoreApplication::applicationDirPath() +
           (tool == Tool::Xfer ? QStringLiteral("/pelxfer") : QStringLiteral("/pelreset"));
}

void setToolStarter(ToolStarter s) { starter() = std::move(s); }

void mnuMEMExport_Click(Root &root, int index)
{
    switch (index) {
    case 0:
        runTool(root, kXfer);
        break;
    case 2:
        runTool(root, kReset);
        break;
    case 4:
        exitByMenu(root);
        break;
    default:
        break;
    }
}

// ---- Help --------------------------------------------------------------------------------------------

QString helpPagePath() { return shippedFolder() + QLatin1Char('/') + kHelpPage; }

void openHelp(const QString &page)
{
    const QString shown = QDir::toNativeSeparators(page);
    if (!QFileInfo::exists(page)) {
        msgBox(QStringLiteral("The help page %1 was not found.\r\nIt is installed with Pelorin; installing "
                              "Pelorin again puts it back.")
                   .arg(shown),
               MsgIcon::Critical);
        return;
    }
    // The program's own window shows it: help opens the same on every machine, with a web browser
    // installed or none.
    showHelpWindow(page);
}

}  // namespace restart
}  // namespace pelorin
