/*
 * Builds the priority channel editor and keeps its boxes in step with the PriorityWatch. What the
 * user types or ticks goes to the watch through its setters, and the watch's changed signal brings
 * the values back through showWatch, so no second copy of the channels is kept here. The free
 * functions at the end open, unload and register the window, of which one instance is handled
 * through SingleWindow. The order matters in two places: the rows are reset before they are
 * loaded, and the window hides before a run starts.
 */
#include "scan/PriorityWindow.h"
#include "windows/Controls.h"

#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace pelorin::scan {

namespace {

using Instance = SingleWindow<PriorityWindow>;

// The reset has to come first: load leaves a field alone when its key is missing, so without the
// reset such a row would go on showing unsaved text from an earlier editor.
void loadWindow(PriorityWindow &)
{
    PriorityWatch &watch = PriorityWatch::instance();
    watch.resetView();
    watch.load();
}

// QLineEdit::setText moves the cursor to the end even for equal text, so a refresh that follows
// each keystroke would make typing in the middle of a field impossible.
void setTextKeepingCursor(QLineEdit *box, const QString &text)
{
    if (box->text() != text)
        box->setText(text);
}

void setComboText(QComboBox *box, const QString &text)
{
    if (box->currentText() == text)
        return;
    // Clearing the index empties the edit field, which would otherwise reach the watch through
    // currentTextChanged as if the user had deleted the text. The index goes to -1 because the
    // text may be one that is not in the list.
    const QSignalBlocker block(box);
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

}  // namespace

PriorityWindow::PriorityWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("PrioCH"));
    setWindowTitle(QStringLiteral("Priority channel editor"));
    PriorityWatch &watch = PriorityWatch::instance();

    auto *frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto *grid = new QGridLayout(frame);
    grid->setVerticalSpacing(1);
    const char *headings[] = {"edit", "offset", "QRG", "mode", "description", "activate"};
    for (int c = 0; c < 6; ++c) {
        auto *heading = new QLabel(QLatin1String(headings[c]), frame);
        heading->setObjectName(QStringLiteral("Label4_%1").arg(c));
        grid->addWidget(heading, 0, c);
    }
    // These texts are what offsetCode reads, so "+0.6mhz" becomes "+0.6"; "choose offset" is no
    // offset and gives an empty code.
    const QStringList offsets = {QStringLiteral("-0.1mhz"), QStringLiteral("+0.1mhz"),      QStringLiteral("-0.6mhz"),
                                 QStringLiteral("+0.6mhz"), QStringLiteral("-1.0mhz"),      QStringLiteral("+1.0mhz"),
                                 QStringLiteral("-1.6mhz"), QStringLiteral("+1.6mhz"),      QStringLiteral("-7.6mhz"),
                                 QStringLiteral("+7.6mhz"), QStringLiteral("choose offset")};
    using Field = PriorityWatch::Field;
    for (int i = 0; i < kRows; ++i) {
        // Grid row 0 holds the headings, so channel 0 sits in row 1 and channel 7 in row 8. The
        // column numbers below follow the order of the headings.
        const int row = i + 1;
        editBox[i] = new QCheckBox(frame);
        editBox[i]->setObjectName(QStringLiteral("Check%1").arg(i + 1));
        grid->addWidget(editBox[i], row, 0, Qt::AlignHCenter);
        onToggled(editBox[i], this, [i](bool on) { PriorityWatch::instance().setUnlocked(i, on); });

        cboOffset[i] = new QComboBox(frame);
        cboOffset[i]->setObjectName(QStringLiteral("cboOffset_%1").arg(i));
        cboOffset[i]->setEditable(true);
        cboOffset[i]->setInsertPolicy(QComboBox::NoInsert);
        cboOffset[i]->addItems(offsets);
        // Filling an empty combo box selects its first item, so the selection is cleared again or
        // each new row would show "-0.1mhz". The signal is connected only afterwards, which keeps
        // this set-up from reaching the watch as an edit.
        cboOffset[i]->setCurrentIndex(-1);
        grid->addWidget(cboOffset[i], row, 1);
        connect(cboOffset[i], &QComboBox::currentTextChanged, this,
                [i](const QString &t) { PriorityWatch::instance().setText(i, Field::Offset, t); });

        // The helper runs within this pass of the loop and may capture by reference; the slot it
        // connects lives as long as the line edit and therefore takes the row and field by value.
        auto line = [&](std::array<QLineEdit *, kRows> &boxes, const char *name, int column, Field field, int width) {
            boxes[i] = new QLineEdit(frame);
            boxes[i]->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i));
            boxes[i]->setMinimumWidth(width);
            grid->addWidget(boxes[i], row, column);
            connect(boxes[i], &QLineEdit::textChanged, this,
                    [i, field](const QString &t) { PriorityWatch::instance().setText(i, field, t); });
        };
        line(txtqrg, "txtqrg", 2, Field::Qrg, 110);
        line(txtMode, "txtMode", 3, Field::Mode, 50);
        line(txtDesc, "txtDesc", 4, Field::Desc, 130);

        activateBox[i] = new QCheckBox(frame);
        // Numbered downwards from Check16 to Check9, so the names do not collide with the edit
        // boxes Check1 to Check8 or the stop boxes Check17 and Check18.
        activateBox[i]->setObjectName(QStringLiteral("Check%1").arg(16 - i));
        grid->addWidget(activateBox[i], row, 5, Qt::AlignHCenter);
        onToggled(activateBox[i], this, [i](bool on) { PriorityWatch::instance().setActive(i, on); });
    }

    auto *stops = new QHBoxLayout;
    Check17 = new QCheckBox(QStringLiteral("stop scan when ptt pushed"), frame);
    Check17->setObjectName(QStringLiteral("Check17"));
    Check18 = new QCheckBox(QStringLiteral("stop scan when signal found"), frame);
    Check18->setObjectName(QStringLiteral("Check18"));
    connect(Check17, &QCheckBox::toggled, this, [](bool on) { PriorityWatch::instance().setStopOnPtt(on); });
    connect(Check18, &QCheckBox::toggled, this, [](bool on) { PriorityWatch::instance().setStopOnSignal(on); });
    stops->addWidget(Check17);
    stops->addWidget(Check18);
    stops->addStretch();

    auto *bottom = new QHBoxLayout;
    auto *label3 = new QLabel(QStringLiteral("scan delay"), frame);
    label3->setObjectName(QStringLiteral("Label3"));
    cmbPrioTime = new QComboBox(frame);
    cmbPrioTime->setObjectName(QStringLiteral("cmbPrioTime"));
    cmbPrioTime->setEditable(true);
    cmbPrioTime->setInsertPolicy(QComboBox::NoInsert);
    cmbPrioTime->addItems(
        {QStringLiteral("1 sec"), QStringLiteral("2.5 sec"), QStringLiteral("5 sec"), QStringLiteral("10 sec")});
    connect(cmbPrioTime, &QComboBox::currentTextChanged, this,
            [](const QString &t) { PriorityWatch::instance().setTimeText(t); });
    auto makeButton = [this](const char *name, const char *caption) {
        auto *button = new QPushButton(QLatin1String(caption), this);
        button->setObjectName(QLatin1String(name));
        return button;
    };
    Command1 = makeButton("Command1", "refresh");
    CmdSave = makeButton("CmdSave", "save");
    CmdAbort = makeButton("CmdAbort", "exit");
    CmdScan = makeButton("CmdScan", "prioCH scan");
    connect(Command1, &QPushButton::clicked, &watch, &PriorityWatch::load);
    connect(CmdSave, &QPushButton::clicked, &watch, &PriorityWatch::save);
    connect(CmdAbort, &QPushButton::clicked, this, &PriorityWindow::CmdAbort_Click);
    connect(CmdScan, &QPushButton::clicked, this, &PriorityWindow::CmdScan_Click);
    for (QWidget *w : std::initializer_list<QWidget *>{label3, cmbPrioTime, Command1, CmdSave, CmdAbort, CmdScan})
        bottom->addWidget(w);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(stops);
    layout->addLayout(bottom);
    // Ties the window to the size its contents ask for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The watch outlives the window. With the window as receiver, Qt drops both connections when
    // it is destroyed, and no later signal reaches deleted widgets.
    connect(&watch, &PriorityWatch::changed, this, &PriorityWindow::showWatch);
    connect(&watch, &PriorityWatch::editorWanted, this, [this] {
        show();
        raise();
    });
    // Comes last because showWatch touches every box made above.
    showWatch();
}

void PriorityWindow::showWatch()
{
    const PriorityWatch &watch = PriorityWatch::instance();
    for (int i = 0; i < kRows; ++i) {
        const PriorityChannel &c = watch.channel(i);
        showChecked(editBox[i], c.unlocked);
        showChecked(activateBox[i], c.active);
        setTextKeepingCursor(txtqrg[i], c.qrg);
        setTextKeepingCursor(txtMode[i], c.mode);
        setTextKeepingCursor(txtDesc[i], c.desc);
        setComboText(cboOffset[i], c.offset);
        // A locked row is greyed out, but its edit and activate boxes stay usable; otherwise it
        // could never be unlocked.
        for (QWidget *w : std::initializer_list<QWidget *>{cboOffset[i], txtqrg[i], txtMode[i], txtDesc[i]})
            w->setEnabled(c.unlocked);
    }
    // The toggled signal comes only when the state really changes, so the watch gets back at most
    // the value it has just given and the echo ends there.
    Check17->setChecked(watch.stopOnPtt());
    Check18->setChecked(watch.stopOnSignal());
    setComboText(cmbPrioTime, watch.timeText());
}

// The window hides before the run starts: if startScan asks for the editor at once because no row
// is active, the show must come after the hide, or the editor would stay out of sight.
void PriorityWindow::CmdScan_Click()
{
    hide();
    PriorityWatch::instance().startScan();
}

void PriorityWindow::CmdAbort_Click()
{
    PriorityWatch::instance().exit();
    Instance::unload();
}

void PriorityWindow::closeEvent(QCloseEvent *event)
{
    // The title bar's close box does what "exit" does.
    event->accept();
    // The watch is switched off and the window deleted only when release returns true, so a close
    // event for which it returns false does neither. The deletion is deferred because the window
    // is still inside its own event handler.
    if (Instance::release(this)) {
        PriorityWatch::instance().exit();
        deleteLater();
    }
}

PriorityWindow *priorityWindow() { return Instance::current(); }

void showPriorityWindow()
{
    PriorityWindow &window = Instance::get(&loadWindow);
    placeAndShow(window, 3975, 1250);
}

void unloadPriorityWindow() { Instance::unload(); }

// The watch gets the flag before the window goes, so a run is ended first. Any flag other than
// exactly "ende" leaves the window as it is.
void setPriorityRunFlag(const QString &flag)
{
    PriorityWatch::instance().setRunFlag(flag);
    if (flag == QLatin1String("ende"))
        unloadPriorityWindow();
}

void registerPriorityWindow()
{
    // Opened by the main window's PRIO ON, without an item or a launcher.
    menus::registerWindow({.name = QStringLiteral("PrioCH"), .open = [] { showPriorityWindow(); }});
}

}  // namespace pelorin::scan
