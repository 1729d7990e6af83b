/*
 * Switches the main window between its VFO, logbook, skedbook and four memory views. A button
 * click goes through memView(), bookView() or VFOSWITCH1_Click() to showView(), which changes the
 * frames, labels and colours; the choice is then stored as the start view and spoken.
 * restoreView() takes a stored name back to its view without storing or speaking it.
 */
#include "mainwindow/Views.h"

#include "mainwindow/ButtonBar.h"
#include "mainwindow/Root.h"
#include "memory/MemoryPart.h"
#include "memory/StorePart.h"
#include "platform/SettingsStore.h"
#include "remote/RemoteLink.h"
#include "windows/Controls.h"
#include "windows/SettingsText.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace pelorin {

namespace {

// Section and key used for both the read and the save in storeStartView(), which must agree.
const QString kOperation = QStringLiteral("operation");
const QString kStart = QStringLiteral("start");

}  // namespace

// Builds the view buttons on the window's central widget, which must exist by then, and connects
// them. The window owns this part as its parent.
ViewPart::ViewPart(Root &root) : QObject(&root), m_root(root)
{
    setObjectName(QStringLiteral("ViewPart"));
    QWidget *canvas = root.centralWidget();
    using namespace viewlayout;
    auto button = [&](const char *name, const char *caption, const QRect &place) {
        QPushButton *b = designButton(canvas, QLatin1String(name), QLatin1String(caption), place);
        b->setAutoFillBackground(true);
        return b;
    };
    VFOSWITCH1 = button("VFOSWITCH1", "VFO", barSlot(0));
    // Every letter of "VFO" is another control's access key: the VFO view takes Alt+Q (QRG).
    VFOSWITCH1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Q));
    // The ampersands give these buttons Alt+L and Alt+D.
    logbook1 = button("logbook1", "&LOG", barSlot(1));
    Skeds1 = button("Skeds1", "SKE&D", barSlot(2));
    MEMSWITCH = button("MEMSWITCH", "MEM-1", memorySlot(0));
    CMEM = button("CMEM", "MEM-2", memorySlot(1));
    SMEM = button("SMEM", "MEM-3", memorySlot(2));
    RMEM = button("RMEM", "MEM-4", memorySlot(3));

    // The lambdas drop the checked flag that clicked() sends; a direct connection could pass it to
    // the handlers as their int argument.
    connect(MEMSWITCH, &QPushButton::clicked, this, [this] { MEMSWITCH_Click(); });
    connect(CMEM, &QPushButton::clicked, this, [this] { CMEM_Click(); });
    connect(SMEM, &QPushButton::clicked, this, [this] { SMEM_Click(); });
    connect(RMEM, &QPushButton::clicked, this, [this] { RMEM_Click(); });
    connect(logbook1, &QPushButton::clicked, this, &ViewPart::logbook1_Click);
    connect(Skeds1, &QPushButton::clicked, this, &ViewPart::Skeds1_Click);
    connect(VFOSWITCH1, &QPushButton::clicked, this, [this] { VFOSWITCH1_Click(); });
}

// Finds the part by type among the window's direct children, so the result is null until one has
// been constructed.
ViewPart *ViewPart::of(Root &root) { return root.findChild<ViewPart *>(QString(), Qt::FindDirectChildrenOnly); }

// ---- Colours ----------------------------------------------------------------------------------------------

QColor ViewPart::faceColour() { return QApplication::palette().color(QPalette::Button); }

void ViewPart::paint(QPushButton *button, bool active)
{
    if (!button)
        return;
    // Starting from the button's own palette keeps its other colours; only the face changes.
    QPalette pal = button->palette();
    pal.setColor(QPalette::Button, active ? activeColour() : faceColour());
    button->setPalette(pal);
}

bool ViewPart::isActive(const QPushButton *button)
{
    // No separate flag exists: the palette is the record of which button is lit, so it has to be
    // set to exactly activeColour(), as paint() does.
    return button && button->palette().color(QPalette::Button) == activeColour();
}

std::vector<QPushButton *> ViewPart::colouredButtons() const
{
    std::vector<QPushButton *> out = {MEMSWITCH, CMEM, SMEM, RMEM, logbook1, Skeds1};
    // The store and button bar parts are looked up on each call and left out while they do not
    // exist.
    if (StorePart *s = StorePart::of(m_root))
        for (QPushButton *b : {s->EntMEM, s->EntMEMBC, s->EntMEMSat, s->EntmemREP, s->EntMEMcross, s->EntMEMBeac,
                               s->EntMEMpriv, s->EntMEMPriv2, s->EnterLog, s->EnterSKED})
            out.push_back(b);
    // Bar buttons 2 to 6 and 8 are not in the list, so clearing the colours leaves them untouched.
    if (ButtonBar *bar = ButtonBar::of(m_root))
        for (int i : {0, 1, 7, 9, 10, 11, 12, 13, 14, 15})
            out.push_back(bar->cmd1[size_t(i)]);
    return out;
}

// ---- Frames ---------------------------------------------------------------------------------------------

std::vector<QGroupBox *> ViewPart::frames() const
{
    // showOnly() hides just the frames named here; a new view frame must be added or it would stay
    // visible under the others.
    Root &r = m_root;
    return {r.LOGFrame, r.SKEDFrame, r.MEMFrame, r.BCmemFrame, r.SpecialMEMFrame, r.REPmemFrame, r.Frame1};
}

void ViewPart::showOnly(QGroupBox *shown)
{
    // The wanted frame is shown before the others are hidden, so there is no moment with every
    // frame hidden. It must not be null.
    shown->show();
    for (QGroupBox *f : frames())
        if (f != shown)
            f->hide();
}

void ViewPart::showView(View view)
{
    Root &r = m_root;
    switch (view) {
    case View::Mem1:
    case View::Mem2:
    case View::Mem3:
    case View::Mem4: {
        // The order must follow View::Mem1 to View::Mem4, which have to be consecutive: Mem3 gives
        // index 2, the special memory frame.
        QGroupBox *const frame[4] = {r.MEMFrame, r.BCmemFrame, r.SpecialMEMFrame, r.REPmemFrame};
        showOnly(frame[int(view) - int(View::Mem1)]);
        r.STEPpic->hide();
        r.VFOpic->hide();
        r.MEMPIC1->show();
        return;
    }
    case View::Log:
    case View::Sked: {
        const bool log = view == View::Log;
        // All buttons are cleared first, then the view button and its matching store button are
        // lit, so no earlier choice stays coloured.
        for (QPushButton *b : colouredButtons())
            paint(b, false);
        if (StorePart *s = StorePart::of(r))
            paint(log ? s->EnterLog : s->EnterSKED, true);
        paint(log ? logbook1 : Skeds1, true);
        showOnly(log ? r.LOGFrame : r.SKEDFrame);
        return;
    }
    case View::Vfo:
        for (QPushButton *b : colouredButtons())
            paint(b, false);
        // The VFO view keeps the logbook under the displays.
        showOnly(r.LOGFrame);
        r.VFOpic->show();
        // The memory part may not exist yet, so its channel labels are touched only when it does.
        if (r.memory) {
            r.memory->CHnr->hide();
            r.memory->Chnr2->hide();
        }
        if (auto *skip = r.findChild<QWidget *>(QStringLiteral("skip1pic")))
            skip->hide();
        r.MEMPIC1->hide();
        return;
    }
}

// ---- The start view ---------------------------------------------------------------------------------------

void ViewPart::storeStartView(const QString &value)
{
    // The old value has to be read before the save overwrites it. With "mem1" stored, a click on
    // the logbook leaves "mem1" in PrevStartView and "log" in the store.
    m_root.PrevStartView = vantorelSetting(kOperation, kStart, m_root.PrevStartView);
    SettingsStore::save(QStringLiteral("Vantorel"), kOperation, kStart, value);
}

// Returns true for a known view or bank name and false for any other text, in which case nothing
// on the window has changed.
bool ViewPart::restoreView(const QString &value)
{
    struct Named {
        const char *value;
        View view;
    };
    static const Named named[] = {{"mem1", View::Mem1}, {"mem2", View::Mem2}, {"mem3", View::Mem3},
                                  {"mem4", View::Mem4}, {"log", View::Log},   {"sked", View::Sked},
                                  {"vfo", View::Vfo}};
    for (const Named &n : named) {
        if (value != QLatin1String(n.value))
            continue;
        // Puts the bar back to its normal set before the view is shown, in case a special bank was
        // in use.
        if (ButtonBar *bar = ButtonBar::of(m_root))
            bar->showSet(ButtonBar::Set::Normal);
        showView(n.view);
        // The book views show the VFOs' mode label as the VFO view does.
        const bool memoryView = n.view <= View::Mem4;
        // showView() leaves these two labels alone for the logbook and skedbook, so they are set
        // here. The test needs the four memory views to come first in View.
        m_root.VFOpic->setVisible(!memoryView);
        m_root.MEMPIC1->setVisible(memoryView);
        return true;
    }
    static const QStringList banks = {QStringLiteral("memS1"), QStringLiteral("memS2"), QStringLiteral("memS3"),
                                      QStringLiteral("memS4")};
    if (banks.contains(value)) {
        // Banks count from 1: "memS3" is at index 2 and restores bank 3. A known bank name reports
        // true even when there is no button bar to restore it on.
        if (ButtonBar *bar = ButtonBar::of(m_root))
            bar->restoreBank(int(banks.indexOf(value)) + 1);
        return true;
    }
    return false;
}

// ---- The view buttons ---------------------------------------------------------------------------------------

void ViewPart::memView(View view)
{
    static const char *const values[4] = {"mem1", "mem2", "mem3", "mem4"};
    static const char *const hints[4] = {"showing memory banks 1", "memory banks 2", "memory banks 3",
                                         "memory banks 4"};
    // Indexes both four-entry tables, so only the memory views may be passed in: Mem1 gives 0 and
    // Mem4 gives 3.
    const int i = int(view) - int(View::Mem1);
    showView(view);
    m_root.WaitDelay2();
    storeStartView(QLatin1String(values[i]));
    m_root.SpeakHint(QLatin1String(hints[i]));
}

// These four handlers ignore their int argument; the view depends only on which one is called,
// whatever index the band scope link passes.
void ViewPart::MEMSWITCH_Click(int) { memView(View::Mem1); }
void ViewPart::CMEM_Click(int) { memView(View::Mem2); }
void ViewPart::SMEM_Click(int) { memView(View::Mem3); }
void ViewPart::RMEM_Click(int) { memView(View::Mem4); }

void ViewPart::bookView(View view)
{
    const bool log = view == View::Log;
    showView(view);
    // The names stored here and in the other click paths must match the table in restoreView(), or
    // the view cannot be restored.
    storeStartView(log ? QStringLiteral("log") : QStringLiteral("sked"));
    m_root.SpeakHint(log ? QStringLiteral("showing station logbook") : QStringLiteral("showing skedbook memories"));
}

void ViewPart::logbook1_Click() { bookView(View::Log); }
void ViewPart::Skeds1_Click() { bookView(View::Sked); }

void ViewPart::VFOSWITCH1_Click(int)
{
    showView(View::Vfo);
    storeStartView(QStringLiteral("vfo"));
    // The two commands go out only when remote sending applies; the local view has already changed
    // by then.
    if (remote::SendRemoteCommand()) {
        remote::clientSend(QStringLiteral("VFOPICON:\r\n"));
        remote::clientSend(QStringLiteral("MEMPICOFF:\r\n"));
    }
    m_root.SpeakHint(QStringLiteral("vfo mode"));
    m_root.ARSCheck();
}

}  // namespace pelorin
