/*
 * Puts the VFO scanner's options, scan buttons and quick memory bank on screen. The window holds
 * no scan state of its own: its controls pass changes straight to the one VfoScanner, whose
 * optionChanged, qmbChanged and edgesChanged signals bring the display up to date through
 * showState, showQmb and showEdges. Option boxes, delay box and slider are redrawn with their
 * signals blocked, so that showing a value does not send it back. Opening the window loads the
 * scanner, and closing it, by CLOSE or the title bar, calls the scanner's close().
 */
#include "scan/VfoScanWindow.h"
#include "windows/Controls.h"

#include "scan/ScanFrames.h"
#include "scan/VfoRangeEditor.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QAbstractListModel>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableView>
#include <QVBoxLayout>

namespace pelorin::scan {

namespace {

void unloadWindow(VfoScanWindow &window)
{
    VfoScanner::instance().close();
    hideAndDeleteLater(window);
}

using Instance = SingleWindow<VfoScanWindow, &unloadWindow>;

// Takes the finished window, so the constructor's connections are already in place when the
// scanner loads and whatever it signals meanwhile reaches the display.
void loadWindow(VfoScanWindow &) { VfoScanner::instance().load(); }

// The quick memory bank as the list shows it: the scanner's entries, read as they are shown. The
// bank only grows at its end or is cleared, and the model follows it so: an added entry is one row
// inserted, whatever the bank holds.
class BankModel : public QAbstractListModel {
public:
    // Takes in the entries the scanner already holds, so a window opened later starts with the
    // full bank.
    explicit BankModel(QObject *parent) : QAbstractListModel(parent) { follow(); }

    // Answers with the row count last announced to the view, not the bank's present size: a view
    // must not see a new count before the matching begin and end calls. A valid parent has no
    // rows, since the list is flat.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows || role != Qt::DisplayRole)
            return {};
        return VfoScanner::instance().qmb().value(index.row());
    }

    // Takes in what changed since the last look.
    void follow()
    {
        // Only sizes are compared, so this has to run after a clear and before new entries bring
        // the bank back to its old size. With 3 rows known, a size of 0 resets the model to none,
        // and a size of 5 inserts rows 3 to 4.
        const int size = int(VfoScanner::instance().qmb().size());
        if (size < m_rows) {
            beginResetModel();
            m_rows = size;
            endResetModel();
        }
        if (size > m_rows) {
            // The last argument is the index of the last new row, not a count, hence size - 1.
            // m_rows may change only between the begin and end calls.
            beginInsertRows({}, m_rows, size - 1);
            m_rows = size;
            endInsertRows();
        }
    }

private:
    int m_rows = 0;
};

}  // namespace

VfoScanWindow::VfoScanWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("VFOScanForm"));
    setWindowTitle(QStringLiteral("FT847-Vantorel VFO Scanner"));
    VfoScanner &scanner = VfoScanner::instance();

    auto *frame1 = new QWidget(this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    auto *columns = new QHBoxLayout(frame1);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(4);

    // The step options, three columns of 5, 5 and 3.
    auto *frame5 = new QGroupBox(QStringLiteral("Scan-step-configuration"), frame1);
    frame5->setObjectName(QStringLiteral("Frame5"));
    auto *stepGrid = new QGridLayout(frame5);
    stepGrid->setSpacing(1);
    auto *group = new QButtonGroup(this);
    for (int row = 0; row < int(stepOptions.size()); ++row) {
        const VfoScanner::StepRow &s = VfoScanner::steps()[row];
        auto *option = new QRadioButton(QLatin1String(s.caption), frame5);
        option->setObjectName(QLatin1String(s.option));
        group->addButton(option, row);
        stepGrid->addWidget(option, row % 5, row / 5);
        stepOptions[row] = option;
        onChosen(option, this, [row] { VfoScanner::instance().chooseStep(row); });
    }
    columns->addWidget(frame5);

    // The scan options.
    auto *frame4 = new QGroupBox(QStringLiteral("Scanner options"), frame1);
    frame4->setObjectName(QStringLiteral("Frame4"));
    auto *optionGrid = new QGridLayout(frame4);
    optionGrid->setSpacing(1);
    // The captions follow the order of VfoScanner::Option, because the loop index is cast to that
    // type; reordering one without the other would tie a caption to the wrong option.
    const char *captions[VfoScanner::kOptions] = {"busy delay :", "Save frequency to the quick memory bank",
                                                  "Stop scanning when signal found", "Stop scanning when ptt pushed",
                                                  "Scan predefined range only"};
    for (int o = 0; o < VfoScanner::kOptions; ++o) {
        auto *box = new QCheckBox(QLatin1String(captions[o]), frame4);
        box->setObjectName(QStringLiteral("Check%1").arg(o + 1));
        checks[o] = box;
        // The first box takes one column and leaves the second free for the delay box; the others
        // span both.
        optionGrid->addWidget(box, o, 0, 1, o == 0 ? 1 : 2);
        connect(box, &QCheckBox::toggled, this,
                [o](bool on) { VfoScanner::instance().setOption(VfoScanner::Option(o), on); });
    }
    onToggled(checks[VfoScanner::RangeOnly], this, [this](bool) { Check5_Click(); });
    Combo2 = new QComboBox(frame4);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setEditable(true);
    Combo2->setInsertPolicy(QComboBox::NoInsert);
    Combo2->addItems(ScanDelayTable::texts());
    Combo2->setMaximumWidth(110);
    optionGrid->addWidget(Combo2, 0, 1);
    // Runs on each typed character as well as on a chosen item, so the scanner also gets
    // half-typed texts, which ScanDelayTable::ticks() turns into no tick count.
    connect(Combo2, &QComboBox::currentTextChanged, this,
            [](const QString &text) { VfoScanner::instance().setBusyDelayText(text); });
    columns->addWidget(frame4);

    // The S-meter level, the edges in scan and the scan buttons.
    auto *third = new QVBoxLayout;
    auto *frame2 = new QGroupBox(QStringLiteral("S-meter level for QMB"), frame1);
    frame2->setObjectName(QStringLiteral("Frame2"));
    auto *sliderRow = new QHBoxLayout(frame2);
    slider2 = new QSlider(Qt::Horizontal, frame2);
    slider2->setObjectName(QStringLiteral("slider2"));
    slider2->setRange(0, 10);
    slider2->setPageStep(1);
    slider2->setTickPosition(QSlider::TicksBelow);
    slider2->setTickInterval(1);
    sliderRow->addWidget(slider2);
    connect(slider2, &QSlider::valueChanged, this, [](int v) { VfoScanner::instance().setSlider(v); });
    third->addWidget(frame2);
    auto *frame3 = new QGroupBox(QStringLiteral("Scanner functions"), frame1);
    frame3->setObjectName(QStringLiteral("Frame3"));
    auto *functions = new QGridLayout(frame3);
    for (int i = 0; i < 2; ++i) {
        Label1[i] = new QLabel(frame3);
        Label1[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        Label1[i]->setFrameShape(QFrame::Panel);
        Label1[i]->setMinimumWidth(80);
        // The first label stands over DOWN, the second spans the two columns over UP and STOP.
        functions->addWidget(Label1[i], 0, i == 0 ? 0 : 1, 1, i == 0 ? 1 : 2);
    }
    // The buttons start as children of the window; adding them to a frame's layout later makes
    // them children of that frame.
    auto makeButton = [this](const char *name, const char *caption) {
        auto *button = new QPushButton(QLatin1String(caption), this);
        button->setObjectName(QLatin1String(name));
        return button;
    };
    KHZvfo1down = makeButton("KHZvfo1down", "DOWN");
    KHZvfo1up = makeButton("KHZvfo1up", "UP");
    Command4 = makeButton("Command4", "STOP");
    for (QPushButton *b : {KHZvfo1down, KHZvfo1up, Command4})
        b->setMaximumWidth(64);
    functions->addWidget(KHZvfo1down, 1, 0);
    functions->addWidget(KHZvfo1up, 1, 1);
    functions->addWidget(Command4, 1, 2);
    connect(KHZvfo1down, &QPushButton::clicked, &scanner, &VfoScanner::startDown);
    connect(KHZvfo1up, &QPushButton::clicked, &scanner, &VfoScanner::startUp);
    connect(Command4, &QPushButton::clicked, &scanner, &VfoScanner::stop);
    third->addWidget(frame3);
    columns->addLayout(third);

    // The quick memory bank.
    auto *frame6 = new QGroupBox(QStringLiteral("Quick memory bank"), frame1);
    frame6->setObjectName(QStringLiteral("Frame6"));
    auto *bank = new QGridLayout(frame6);
    // A one-column table with fixed row heights: a row added to the end is laid out alone, where a
    // list view lays out every row again.
    QMB1 = new QTableView(frame6);
    QMB1->setObjectName(QStringLiteral("QMB1"));
    QMB1->setFixedWidth(130);
    QMB1->setMaximumHeight(90);
    m_bank = new BankModel(QMB1);
    // setModel() gives the table a new selection model, so the currentRowChanged connection below
    // has to come after it, and setting another model later would lose that connection.
    QMB1->setModel(m_bank);
    QMB1->horizontalHeader()->hide();
    QMB1->horizontalHeader()->setStretchLastSection(true);
    QMB1->verticalHeader()->hide();
    QMB1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Lowers the header's own minimum first, so that it does not hold the rows above the height
    // set next. A font height of 15 then gives rows of 17 pixels.
    QMB1->verticalHeader()->setMinimumSectionSize(1);
    QMB1->verticalHeader()->setDefaultSectionSize(QMB1->fontMetrics().height() + 2);
    QMB1->setShowGrid(false);
    QMB1->setWordWrap(false);
    QMB1->setCornerButtonEnabled(false);
    // Lets Tab leave the table for the next control instead of stepping through the entries.
    QMB1->setTabKeyNavigation(false);
    QMB1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QMB1->setSelectionMode(QAbstractItemView::SingleSelection);
    QMB1->setSelectionBehavior(QAbstractItemView::SelectRows);
    QMB1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bank->addWidget(QMB1, 0, 0, 1, 2);
    cmdClear = makeButton("cmdClear", "CLEAR");
    Command5 = makeButton("Command5", "CLOSE");
    cmdClear->setMaximumWidth(64);
    Command5->setMaximumWidth(64);
    bank->addWidget(cmdClear, 1, 0);
    bank->addWidget(Command5, 1, 1);
    connect(cmdClear, &QPushButton::clicked, &scanner, &VfoScanner::clearQmb);
    connect(Command5, &QPushButton::clicked, this, &VfoScanWindow::Command5_Click);
    // An entry chosen by mouse or keyboard tunes VFO1 there.
    connect(QMB1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [](const QModelIndex &current) {
        // The signal comes only when the current row changes, so clicking the entry that is
        // already current does not tune again. An invalid index means that no row is current.
        if (current.isValid())
            VfoScanner::instance().tuneToQmb(current.row());
    });
    columns->addWidget(frame6);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(frame1);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(&scanner, &VfoScanner::optionChanged, this, &VfoScanWindow::showState);
    connect(&scanner, &VfoScanner::qmbChanged, this, &VfoScanWindow::showQmb);
    connect(&scanner, &VfoScanner::edgesChanged, this, &VfoScanWindow::showEdges);
    showState();
    showQmb();
    showEdges();
    // The edge labels start greyed out, and Check5_Click is what changes that.
    Label1[0]->setEnabled(false);
    Label1[1]->setEnabled(false);
}

void VfoScanWindow::showState()
{
    const VfoScanner &scanner = VfoScanner::instance();
    for (int o = 0; o < VfoScanner::kOptions; ++o) {
        // Blocks the toggled signal, which would otherwise write the shown value back through
        // setOption().
        const QSignalBlocker block(checks[o]);
        checks[o]->setChecked(scanner.option(VfoScanner::Option(o)));
    }
    // Equal texts are left alone, so a redraw while the user types does not disturb the cursor.
    // For a different text the list choice is dropped first, as the scanner's text need not be one
    // of the listed items and an old item would otherwise stay current.
    if (Combo2->currentText() != scanner.busyDelayText()) {
        const QSignalBlocker block(Combo2);
        Combo2->setCurrentIndex(-1);
        Combo2->setEditText(scanner.busyDelayText());
    }
    {
        const QSignalBlocker block(slider2);
        slider2->setValue(scanner.slider());
    }
    // Ticking one button is enough, since the button group is exclusive and clears the previous
    // one. stepRow() must be a valid index here: the array access checks no bounds.
    showChecked(stepOptions[size_t(scanner.stepRow())], true);
}

// The cast holds because the constructor sets m_bank to a BankModel. That class is local to this
// source and has no Q_OBJECT, so qobject_cast is not available for it.
void VfoScanWindow::showQmb() { static_cast<BankModel *>(m_bank)->follow(); }

void VfoScanWindow::showEdges()
{
    for (int i = 0; i < 2; ++i)
        Label1[i]->setText(VfoScanner::instance().edgeLabel(i));
}

// Ticking the range option enables the edge labels and opens the range editor, where the ranges
// are set; unticking greys the labels but leaves an open editor as it is.
void VfoScanWindow::Check5_Click()
{
    const bool on = checks[VfoScanner::RangeOnly]->isChecked();
    Label1[0]->setEnabled(on);
    Label1[1]->setEnabled(on);
    if (on)
        showVfoRangeEditor();
}

// Runs inside the clicked signal of a button this window owns, so the window must not be deleted
// on the spot; unloadWindow closes the scanner, then hides the window and leaves the deletion for
// later.
void VfoScanWindow::Command5_Click() { Instance::unload(); }

void VfoScanWindow::closeEvent(QCloseEvent *event)
{
    // The title bar's close box does what CLOSE does.
    event->accept();
    // Scanner and window are wound up only when release() succeeds. This window does not set
    // WA_DeleteOnClose as the range editor does, so it asks for its own deletion, deferred until
    // the event handler has returned.
    if (Instance::release(this)) {
        VfoScanner::instance().close();
        deleteLater();
    }
}

VfoScanWindow *vfoScanWindow() { return Instance::current(); }

void showVfoScanner()
{
    VfoScanWindow &window = Instance::get(&loadWindow);
    placeAndShow(window, 0, 0);
}

void unloadVfoScanner() { Instance::unload(); }

void registerVfoScanWindow()
{
    // Opened by the main window's VFOscan button, without an item or a launcher.
    menus::registerWindow({.name = QStringLiteral("VFOScanForm"), .open = [] { showVfoScanner(); }});
}

}  // namespace pelorin::scan
