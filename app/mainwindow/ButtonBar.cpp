/*
 * Builds the button bar on the main window's canvas and turns each click into a bank write, a
 * change of view or the opening of a window. The sixteen cmd1 buttons go through one index
 * dispatch, while the feature buttons have handlers of their own. Window openers come from the
 * registry in menus, and the memory buttons of the normal set belong to ViewPart and StorePart,
 * which are looked up on the root at each use and may be absent. Shown set and priority state are
 * kept here, whereas the transverter state stays in its singleton.
 */
#include "mainwindow/ButtonBar.h"

#include "core/Radio.h"
#include "mainwindow/Menus.h"
#include "mainwindow/Root.h"
#include "mainwindow/Views.h"
#include "memory/MemoryLists.h"
#include "memory/MemoryPart.h"
#include "memory/SpecialWrite.h"
#include "memory/StorePart.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "remote/RemoteLink.h"
#include "scan/PriorityWindow.h"
#include "scan/ScannerWindow.h"
#include "settings/HomeChannelDialog.h"
#include "settings/StepDialog.h"
#include "settings/Transverter.h"
#include "tones/ToneLink.h"
#include "transmit/TransmitPart.h"
#include "windows/Controls.h"
#include "windows/SettingsText.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <iterator>
#include <optional>

namespace pelorin {

namespace {

// The bar buttons that launch a window: each shows the caption of the window registered on it.
constexpr int kLauncherIndexes[] = {2, 3, 4, 5, 6, 8};

bool isLauncher(int index)
{
    return std::find(std::begin(kLauncherIndexes), std::end(kLauncherIndexes), index) != std::end(kLauncherIndexes);
}

// The window registered on launcher button `index`.
std::optional<menus::WindowEntry> launcherOf(int index)
{
    // Also empty when launcherAt finds nothing for a launcher index, so callers need just one test
    // for "nothing to open".
    return isLauncher(index) ? menus::launcherAt(index) : std::nullopt;
}

// The bank (1 .. 4) an index writes into or shows, 0 for none.
int writeBank(int index)
{
    switch (index) {
    case 7:
        return 1;
    case 0:
        return 2;
    case 12:
        return 3;
    case 15:
        return 4;
    default:
        return 0;
    }
}
int viewBank(int index)
{
    switch (index) {
    case 9:
        return 1;
    case 10:
        return 2;
    case 11:
        return 3;
    case 13:
        return 4;
    default:
        return 0;
    }
}

const QString kOperation = QStringLiteral("operation");

void storeOperation(const QString &key, const QString &value)
{
    SettingsStore::save(QStringLiteral("Vantorel"), kOperation, key, value);
}

}  // namespace

// Parented to the root, which both ties its lifetime to the window and lets of() find it.
// StorePart has to exist by now, as the write buttons are handed to it only here.
ButtonBar::ButtonBar(Root &root) : QObject(&root), m_root(root)
{
    setObjectName(QStringLiteral("ButtonBar"));
    QWidget *canvas = root.centralWidget();
    using namespace viewlayout;

    struct Spec {
        int index;
        const char *caption;
        QRect place;
        bool coloured;  // its background shows the set's colour
    };
    // A launcher's caption is its window's.
    const Spec specs[kCount] = {
        {0, "S2-write", memorySlot(5), true},  {1, "MEM-S", barSlot(4), true},
        {2, nullptr, barSlot(5), false},       {3, nullptr, barSlot(6), false},
        {4, nullptr, barSlot(7), false},       {5, nullptr, barSlot(8), false},
        {6, nullptr, barSlot(9), false},       {7, "S1-write", memorySlot(4), true},
        {8, nullptr, barSlot(10), false},      {9, "MEM-S1", memorySlot(0), true},
        {10, "MEM-S2", memorySlot(1), true},   {11, "MEM-S3", memorySlot(2), true},
        {12, "S3-write", memorySlot(6), true}, {13, "MEM-S4", memorySlot(3), true},
        {14, "MEM-N", barSlot(3), true},       {15, "S4-write", memorySlot(7), true},
    };
    // The order of the rows does not matter, as each button is stored under its own index. A
    // launcher without a registered window gets an empty caption, and the click handler captures a
    // copy of the index because s ends with the loop.
    for (const Spec &s : specs) {
        const std::optional<menus::WindowEntry> launched = launcherOf(s.index);
        const QString caption = s.caption  ? QLatin1String(s.caption)
                                : launched ? launched->launcher->caption
                                           : QString();
        QPushButton *b = designButton(canvas, QStringLiteral("cmd1_%1").arg(s.index), caption, s.place);
        b->setAutoFillBackground(s.coloured);
        const int index = s.index;
        connect(b, &QPushButton::clicked, this, [this, index] { cmd1_Click(index); });
        cmd1[size_t(s.index)] = b;
        if (writeBank(s.index))
            if (StorePart *store = StorePart::of(m_root))
                store->addWriteButton(b);
    }
    // The special set shares its place with the normal set, over the store buttons.
    for (QPushButton *b : specialSet()) {
        // Hidden to match the initial Set::Normal; raised so that these buttons lie on top of the
        // normal set once showSet makes them visible.
        b->hide();
        b->raise();
    }

    auto feature = [&](QPushButton *&button, const char *name, const char *caption, int slot,
                       void (ButtonBar::*click)()) {
        button = designButton(canvas, QLatin1String(name), QLatin1String(caption), featureSlot(slot));
        connect(button, &QPushButton::clicked, this, click);
    };
    feature(Command4, "Command4", "MEMscan", 0, &ButtonBar::Command4_Click);
    feature(VFOscan, "VFOscan", "VFOscan", 1, &ButtonBar::VFOscan_Click);
    feature(Command10, "Command10", "PRIO ON", 2, &ButtonBar::Command10_Click);
    // A default, so the priority button has a run flag to set before the priority window is built;
    // the window may replace it later.
    setPriorityRunFlag = scan::setPriorityRunFlag;
    connect(&scan::PriorityWatch::instance(), &scan::PriorityWatch::switchedOff, this, &ButtonBar::priorityWatchOff);
    feature(cmdTrans, "cmdTrans", "TRANS ON", 3, &ButtonBar::cmdTrans_Click);
    // The caption follows the transverter's signal rather than the click, so it is also right when
    // the display is switched from elsewhere, such as by a status line from the server.
    connect(&transverter::Transverter::instance(), &transverter::Transverter::onChanged, cmdTrans,
            [this](bool on) { cmdTrans->setText(on ? QStringLiteral("TRANS OFF") : QStringLiteral("TRANS ON")); });
    // STEP and Command9 are made without feature() because their handlers take an int, which does
    // not fit its pointer to a method without parameters. The lambdas call them with the default
    // index.
    STEP = designButton(canvas, QStringLiteral("STEP"), QStringLiteral("STE&P"), featureSlot(4));
    connect(STEP, &QPushButton::clicked, this, [this] { STEP_Click(); });
    Command9 = designButton(canvas, QStringLiteral("Command9"), QStringLiteral("home&settings"), featureSlot(5));
    connect(Command9, &QPushButton::clicked, this, [this] { Command9_Click(); });

    // The rotor lamp stands in the special bank frame's title row.
    rotorLamp = new QLabel(QStringLiteral("EASYCOMM ROTATOR ON"), root.Frame1);
    rotorLamp->setObjectName(QStringLiteral("Label2_2"));
    // Placed from the frame's width at this moment: 150 pixels in from the right edge and 144 wide
    // leaves a margin of 6. A later change of the frame's width does not move it.
    rotorLamp->setGeometry(root.Frame1->width() - 150, 0, 144, 14);
    QFont f = rotorLamp->font();
    f.setPointSizeF(7);
    f.setBold(true);
    rotorLamp->setFont(f);
    rotorLamp->setAlignment(Qt::AlignCenter);
    rotorLamp->setStyleSheet(QStringLiteral("QLabel { color: black; background: #80ff80; }"));
    rotorLamp->hide();
}

// Searches the root's direct children by type, not by object name; null until the bar has been
// built.
ButtonBar *ButtonBar::of(Root &root) { return root.findChild<ButtonBar *>(QString(), Qt::FindDirectChildrenOnly); }

QString ButtonBar::launcherWindow(int index)
{
    const std::optional<menus::WindowEntry> launched = launcherOf(index);
    return launched ? launched->name : QString();
}

// ---- Dispatch -------------------------------------------------------------------------------------------------

void ButtonBar::cmd1_Click(int index)
{
    // The range check comes first because index is used to subscript cmd1. After it the bank
    // tables decide: 12 gives writeBank 3 and writes bank 3, 9 gives viewBank 1 and shows bank 1,
    // and what is left is MEM-S, MEM-N or a launcher.
    if (index < 0 || index >= kCount)
        return;
    // Returns even without a StorePart, so a write index never falls through to the launchers.
    if (const int bank = writeBank(index)) {
        if (StorePart *store = StorePart::of(m_root)) {
            memory::WriteSpecialBank(*store, bank, cmd1[size_t(index)]);
            store->showArm();
        }
        return;
    }
    if (const int bank = viewBank(index)) {
        bankView(bank);
        return;
    }
    if (index == 1)
        memS();
    else if (index == 14)
        memN();
    else
        launch(index);
}

// The CAT link is closed only for a window that has an opener and asks for it, and before that
// window opens. A launcher without an opener therefore leaves the link up.
void ButtonBar::launch(int index)
{
    const std::optional<menus::WindowEntry> launched = launcherOf(index);
    if (!launched)
        return;
    // Without an opener this says that the window is not there yet.
    if (launched->open && launched->launcher->catLinkDownFirst)
        m_root.CloseSer_Click();
    menus::openWindow(m_root, launched->name);  // speaks the window's hint
}

// ---- Button sets ------------------------------------------------------------------------------------------------

std::array<QPushButton *, 8> ButtonBar::specialSet() const
{
    // MEM-S1 to MEM-S4, then S1-write to S4-write, the order of the memory slots. The indexes look
    // scattered because cmd1 is not numbered by bank.
    return {cmd1[9], cmd1[10], cmd1[11], cmd1[13], cmd1[7], cmd1[0], cmd1[12], cmd1[15]};
}

std::array<QPushButton *, 8> ButtonBar::normalSet() const
{
    // The first four entries come from ViewPart and the last four from StorePart. Entries of an
    // absent part stay null, so loops over this set must be ready for null, unlike those over the
    // special set, which the constructor fills.
    std::array<QPushButton *, 8> out{};
    ViewPart *v = ViewPart::of(m_root);
    StorePart *s = StorePart::of(m_root);
    if (v) {
        out[0] = v->MEMSWITCH;
        out[1] = v->CMEM;
        out[2] = v->SMEM;
        out[3] = v->RMEM;
    }
    if (s) {
        out[4] = s->EntMEM;
        out[5] = s->EntMEMBC;
        out[6] = s->EntMEMSat;
        out[7] = s->EntmemREP;
    }
    return out;
}

// Changes visibility and m_set only; memS, memN and restoreBank paint the buttons themselves
// afterwards.
void ButtonBar::showSet(Set set)
{
    m_set = set;
    for (QPushButton *b : specialSet())
        b->setVisible(set == Set::Special);
    for (QPushButton *b : normalSet())
        if (b)
            b->setVisible(set == Set::Normal);
}

// Switches the frame, the button set and the colours but loads no bank list; that is left to the
// bank view buttons. The start view is stored as "memS1" until one of those stores its own bank.
void ButtonBar::memS()
{
    m_root.SpeakHint(QStringLiteral("special memory banks"));
    if (ViewPart *v = ViewPart::of(m_root))
        v->showOnly(m_root.Frame1);
    showSet(Set::Special);
    for (QPushButton *b : specialSet())
        ViewPart::paint(b, true);
    ViewPart::paint(cmd1[1], true);
    for (QPushButton *b : normalSet())
        ViewPart::paint(b, false);
    ViewPart::paint(cmd1[14], false);
    // These buttons belong to neither set, so showSet leaves their visibility alone and only their
    // colour changes here.
    if (StorePart *s = StorePart::of(m_root))
        for (QPushButton *b : {s->EntMEMcross, s->EntMEMBeac, s->EntMEMpriv, s->EntMEMPriv2, s->EnterLog, s->EnterSKED})
            ViewPart::paint(b, false);
    if (ViewPart *v = ViewPart::of(m_root)) {
        ViewPart::paint(v->logbook1, false);
        ViewPart::paint(v->Skeds1, false);
    }
    if (ViewPart *v = ViewPart::of(m_root))
        v->storeStartView(QStringLiteral("memS1"));
}

// The counterpart of memS: what one paints as active the other paints as inactive, except for the
// log and sked buttons, which both paint as inactive. A button added to one of the two lists
// usually needs its place in the other.
void ButtonBar::memN()
{
    m_root.SpeakHint(QStringLiteral("standard memory banks"));
    // Only the band memories show: a memory view chosen from the band scope meanwhile goes too.
    if (ViewPart *v = ViewPart::of(m_root))
        v->showOnly(m_root.MEMFrame);
    showSet(Set::Normal);
    for (QPushButton *b : specialSet())
        ViewPart::paint(b, false);
    ViewPart::paint(cmd1[1], false);
    for (QPushButton *b : normalSet())
        ViewPart::paint(b, true);
    ViewPart::paint(cmd1[14], true);
    if (StorePart *s = StorePart::of(m_root)) {
        ViewPart::paint(s->EnterLog, false);
        ViewPart::paint(s->EnterSKED, false);
        for (QPushButton *b : {s->EntMEMcross, s->EntMEMBeac, s->EntMEMpriv, s->EntMEMPriv2})
            ViewPart::paint(b, true);
    }
    if (ViewPart *v = ViewPart::of(m_root)) {
        ViewPart::paint(v->logbook1, false);
        ViewPart::paint(v->Skeds1, false);
        v->storeStartView(QStringLiteral("mem1"));
    }
}

// Ignores numbers outside 1 to 4. It needs m_root.memory to be set, and it does not touch the
// rotor lamp, the button set or the stored start view, which are up to switchToBank and
// restoreBank.
void ButtonBar::showBank(int n)
{
    if (n < 1 || n > 4)
        return;
    memory::showSpecialBankView(*m_root.memory, n);
    if (ViewPart *v = ViewPart::of(m_root))
        v->showOnly(m_root.Frame1);
    m_root.STEPpic->hide();
    m_root.VFOpic->hide();
    m_root.MEMPIC1->show();
}

namespace {
// Read from the settings at each call, so a changed value counts from the next bank switch; only
// "1" means on.
bool rotorPortOn() { return vantorelSetting(QStringLiteral("Serial"), QStringLiteral("easycomm"), QString()) == "1"; }
}  // namespace

void ButtonBar::bankView(int n)
{
    m_root.SpeakHint(QStringLiteral("special memory bank %1").arg(n));
    switchToBank(n);
}

// Leaves the button set as it is, since its callers are buttons of the special set that is already
// showing. Bank 3 is stored as "memS3", which a later start hands back to restoreBank.
void ButtonBar::switchToBank(int n)
{
    // The lamp is only ever shown here; the serial port dialog's box does not take it away.
    if (rotorPortOn())
        rotorLamp->show();
    showBank(n);
    if (ViewPart *v = ViewPart::of(m_root))
        v->storeStartView(QStringLiteral("memS%1").arg(n));
}

// Unlike switchToBank it has to bring up the special set and its colours itself, as the bar starts
// with the normal set. It stores nothing, because the start view it restores is already in the
// settings.
void ButtonBar::restoreBank(int n)
{
    if (rotorPortOn())
        rotorLamp->show();
    showBank(n);
    showSet(Set::Special);
    for (QPushButton *b : specialSet())
        ViewPart::paint(b, true);
    ViewPart::paint(cmd1[1], true);
}

// ---- Scanners ------------------------------------------------------------------------------------------------------

bool ButtonBar::scannerMayStart()
{
    // Either a CAT connection or a link as remote client is enough. The message covers only the
    // missing link; a running crossband repeater refuses the scan silently.
    if (!m_root.radio->catOn() && !m_root.radio->remoteClientLink()) {
        msgBox(QStringLiteral("Please connect to the FT847 first by pushing the CAT ON button!"), MsgIcon::Information);
        return false;
    }
    return !m_root.radio->crossOn();
}

// Clears repeater shift, tone, decoder and encoder on both VFOs, 0 and 1, so that a scan does not
// start with settings left over from the last channel. The shift needs the transmit part and is
// skipped without it.
void ButtonBar::plainVfos()
{
    for (int vfo : {0, 1}) {
        if (m_root.transmit)
            m_root.transmit->RPToff1_Click(vfo);
        tones::TONEoff1_Click(vfo);
        tones::DECoff_Click(vfo);
        tones::ENCoff_Click(vfo);
    }
}

void ButtonBar::sendRemote(const QString &command)
{
    if (remote::SendRemoteCommand())
        remote::clientSend(command + QStringLiteral("\r\n"));
}

void ButtonBar::Command4_Click()
{
    if (!scannerMayStart())
        return;
    // The registry is asked before anything is changed: without the scanner's window, openWindow
    // just reports the button's caption, and shift, tones and the step display stay as they were.
    const QString window = QStringLiteral("ScanForm");
    if (!menus::isRegistered(window)) {
        menus::openWindow(m_root, window, Command4->text());
        return;
    }
    plainVfos();
    m_root.STEPpic->hide();
    // The opener puts the scanner over the main window's top-left corner, wherever it stood before.
    menus::openWindow(m_root, window);
    m_root.SpeakHint(QStringLiteral("turning on memory scanner"));
}

void ButtonBar::VFOscan_Click()
{
    if (!scannerMayStart())
        return;
    const QString window = QStringLiteral("VFOScanForm");
    if (!menus::isRegistered(window)) {
        menus::openWindow(m_root, window, VFOscan->text());
        return;
    }
    // From here on the scan is certain to open, so the VFOs may be reset. A remote panel first
    // tells the server to switch its displays, then the same change is made on this window: VFO
    // display shown, memory display and channel numbers hidden.
    plainVfos();
    if (remote::SendRemoteCommand())
        for (const char *command : {"SCANPICON:", "VFOPICON:", "MEMPICOFF:"})
            remote::clientSend(QLatin1String(command) + QStringLiteral("\r\n"));
    m_root.VFOpic->show();
    if (m_root.memory) {
        m_root.memory->CHnr->hide();
        m_root.memory->Chnr2->hide();
    }
    // Looked up by object name and allowed to be missing, so renaming that widget would silently
    // leave it visible during the scan.
    if (auto *skip = m_root.findChild<QWidget *>(QStringLiteral("skip1pic")))
        skip->hide();
    m_root.MEMPIC1->hide();
    menus::openWindow(m_root, window);
    m_root.SpeakHint(QStringLiteral("turning onn V F O scanner "));
}

// ---- Priority watch ----------------------------------------------------------------------------------------------

void ButtonBar::Command10_Click()
{
    // One button for both directions, decided by m_prioOn. The check for a registered window
    // stands before either branch, so without the window neither the run flag nor the stored state
    // changes.
    const QString window = QStringLiteral("PrioCH");
    if (!menus::isRegistered(window)) {
        menus::openWindow(m_root, window, Command10->text());
        return;
    }
    if (!m_prioOn) {
        // The run flag is set to "start" before the window opens, so the watch finds it already
        // set when the window comes up.
        if (setPriorityRunFlag)
            setPriorityRunFlag(QStringLiteral("start"));
        m_prioOn = true;
        Command10->setText(QStringLiteral("PRIO OFF"));
        m_root.activity->setOn(Activity::Scan, true);
        storeOperation(QStringLiteral("prio"), QStringLiteral("on"));
        m_root.SpeakHint(QStringLiteral("turning onn priority channel scanner"));
        menus::openWindow(m_root, window);
        return;
    }
    // The watch stops at its next test; its window is hidden, not destroyed, as the watch may still
    // be running inside it.
    if (setPriorityRunFlag)
        setPriorityRunFlag(QStringLiteral("ende"));
    m_prioOn = false;
    Command10->setText(QStringLiteral("PRIO ON"));
    m_root.activity->setOn(Activity::Scan, false);
    storeOperation(QStringLiteral("prio"), QStringLiteral("off"));
    m_root.SpeakHint(QStringLiteral("turning offf priority channel scanner"));
    // The window is found among the application's top-level widgets by its registry name, so its
    // object name has to stay "PrioCH".
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == window)
            w->hide();
}

// Answers the watch's own switchedOff signal. It only brings the button, the lamp and m_prioOn
// into line and sets no run flag, as the watch has already ended. Without it the next click would
// take the "off" branch.
void ButtonBar::priorityWatchOff()
{
    m_prioOn = false;
    Command10->setText(QStringLiteral("PRIO ON"));
    m_root.activity->setOn(Activity::Scan, false);
}

// ---- Transverter display
// ---------------------------------------------------------------------------------------------

bool ButtonBar::transverterOn() const { return transverter::Transverter::instance().on(); }

void ButtonBar::cmdTrans_Click() { setTransverterOn(!transverterOn()); }

void ButtonBar::setTransverterOn(bool on)
{
    // A running crossband repeater blocks both directions. Asking for the present state ends here
    // too, before anything is sent, spoken or opened.
    if (m_root.radio->crossOn() || on == transverterOn())
        return;
    // The local state stays unchanged until the server reports back, so a second click before that
    // asks for the same state again instead of undoing the first.
    if (remote::SendRemoteCommand()) {
        // The server switches its own display; its state comes back with the status lines.
        remote::clientSend(on ? QStringLiteral("TRANSON:\r\n") : QStringLiteral("TRANSOFF:\r\n"));
        return;
    }
    const QString window = QStringLiteral("transv");
    if (on) {
        // Checked only when switching on, as switching off opens no window. Without a registered
        // window the display stays off and the caption stays "TRANS ON".
        if (!menus::isRegistered(window)) {
            menus::openWindow(m_root, window, cmdTrans->text());
            return;
        }
        transverter::Transverter::instance().setOn(true);
        m_root.SpeakHint(QStringLiteral("turning onn transverter final frequency translation"));
        menus::openWindow(m_root, window);
        return;
    }
    // Off stores "off" and hides both displays.
    transverter::Transverter::instance().setOn(false);
    m_root.SpeakHint(QStringLiteral("turning offf transverter final frequency translation"));
}

// ---- Step size and home channels ------------------------------------------------------------------------------------

void ButtonBar::STEP_Click(int) { showStepDialog(&m_root); }

// The index is ignored, here as in STEP_Click; it has a default so that both can be called without
// one.
void ButtonBar::Command9_Click(int) { showHomeChannelDialog(&m_root); }

}  // namespace pelorin
