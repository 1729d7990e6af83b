/*
 * Offers fourteen kHz steps as radio buttons and carries a choice to the text field, a connected
 * remote station, the settings store and the main window's label. One table drives it all: a row
 * index ties together a button, its texts, its stored value and its remote command, and both the
 * buttons and the named handlers end in applyStep with that index. The dialog is reached through
 * frmStep(), whose load step marks the stored option and can thereby apply it before anything is
 * shown. Closing goes through unloadFrmStep(), so no state of the dialog outlives it except what
 * applyStep passed on.
 */
#include "settings/StepDialog.h"
#include "windows/Controls.h"

#include "platform/SettingsStore.h"
#include "remote/RemoteLink.h"
#include "settings/SettingsLink.h"
#include "windows/Station.h"
#include "windows/WindowRegistry.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace pelorin {

namespace {

struct StepRow {
    const char *option;  // object name
    const char *caption;
    // Form_Load compares this as text, not as a number: "1000" finds its row, "1000.0" would not.
    const char *stored;   // KHZ\Step
    const char *text;     // Text1
    const char *label;    // STEPpic
    const char *command;  // to the remote station, before CR LF
};

// The row order is a contract: buildDesign pairs row i with the i-th button member, and the
// handlers below pass fixed row numbers. A row inserted in the middle shifts both.
const std::array<StepRow, 14> kSteps = {{
    {"Option38", "0.1", "100", "0.1 khz", "KHZ-STEP: 0.1 khz", "STEP 0.1 khz:"},
    {"Option1", "0.25", "250", "0.25 khz", "KHZ-STEP:  0.25 khz", "STEP 0.25 khz:"},
    {"Option34", "0.5", "500", "0.5 khz", "KHZ-STEP: 0.5 khz", "STEP 0.5 khz:"},
    {"Option14", "1.0", "1000", "1.0 khz", "KHZ-STEP:  1.0 khz", "STEP 1.0 khz:"},
    {"Option33", "5.0", "5000", "5.0 khz", "KHZ-STEP: 5.0 khz", "STEP 5.0 khz:"},
    {"Option29", "6.25", "6250", "6.25 khz", "KHZ-STEP: 6.25 khz", "STEP 6.25 khz:"},
    {"Option25", "10.0", "10000", "10.0 khz", "KHZ-STEP:  10.0 khz", "STEP 10.0 khz:"},
    {"Option21", "12.5", "12500", "12.5 khz", "KHZ-STEP:  12.5 khz", "STEP 12.5 khz:"},
    {"Option42", "15.0", "15000", "15.0 khz", "KHZ-STEP: 15.0 khz", "STEP 15.0 khz:"},
    {"Option46", "20.0", "20000", "20.0 khz", "KHZ-STEP: 20.0 khz", "STEP 20.0 khz:"},
    {"Option50", "25.0", "25000", "25.0 khz", "KHZ-STEP: 25.0 khz", "STEP 25.0 khz:"},
    {"Option2", "50.0", "50000", "50.0 khz", "KHZ-STEP:  50.0 khz", "STEP 50.0 khz:"},
    {"Option4", "100.0", "100000", "100.0 khz", "KHZ-STEP: 100.0 khz", "STEP 100.0 khz:"},
    {"Option3", "time based", "0", "time based khz", "KHZ-STEP: TIMED", "STEP time based khz:"},
}};

// The single instance, made for the running station.
StepDialog *makeDialog(QWidget *parent) { return new StepDialog(theSettingsLink(), parent); }

using Instance = SingleWindow<StepDialog, &hideAndDeleteLater<StepDialog>, &makeDialog>;

}  // namespace

// The link is kept as a reference and used at each applied step, so it must outlive the dialog.
StepDialog::StepDialog(SettingsLink &mainWindow, QWidget *parent) : QDialog(parent), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("frmStep"));
    setWindowTitle(QStringLiteral("Step size"));
    buildDesign();
}

StepDialog::~StepDialog() = default;

void StepDialog::buildDesign()
{
    auto *outer = new QVBoxLayout(this);
    Frame1 = new QGroupBox(QStringLiteral("KHZ-button step size selection"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    outer->addWidget(Frame1);
    auto *row = new QHBoxLayout(Frame1);

    // Addresses of the member pointers, in the order of kSteps, let one loop fill both the named
    // members and `options`. Swapping two entries would put a button under another step's name.
    QRadioButton **members[14] = {&Option38, &Option1,  &Option34, &Option14, &Option33, &Option29, &Option25,
                                  &Option21, &Option42, &Option46, &Option50, &Option2,  &Option4,  &Option3};
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    auto *grid = new QGridLayout;
    for (int i = 0; i < 14; ++i) {
        auto *b = new QRadioButton(QLatin1String(kSteps[i].caption), Frame1);
        b->setObjectName(QLatin1String(kSteps[i].option));
        *members[i] = b;
        options[i] = b;
        group->addButton(b);
        // Fills two columns of seven, top to bottom: i = 9 (20.0) lands in row 2, column 1.
        grid->addWidget(b, i % 7, i / 7);
        // The lambda copies `i`, since the loop variable is gone by the time a button is chosen.
        onChosen(b, this, [this, i] { applyStep(i); });
    }
    grid->setHorizontalSpacing(18);
    row->addLayout(grid);

    auto *side = new QVBoxLayout;
    Text1 = new QLineEdit(Frame1);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    Text1->setFocusPolicy(Qt::NoFocus);
    side->addWidget(Text1);
    Label1 = new QLabel(QStringLiteral("Attention: These steps are only available to the khz-up and -down buttons !!!"),
                        Frame1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setMinimumWidth(150);
    side->addWidget(Label1);
    side->addStretch();
    Command1 = new QPushButton(QStringLiteral("ok"), Frame1);
    Command1->setObjectName(QStringLiteral("Command1"));
    side->addWidget(Command1, 0, Qt::AlignRight);
    row->addSpacing(12);
    row->addLayout(side);

    // Has to follow the loop, which creates Option14.
    showChecked(Option14, true);  // marked from the start; marking it applies nothing
    connect(Command1, &QPushButton::clicked, this, &StepDialog::Command1_Click);
}

// `row` must be 0 to 13; the table access does not check it. Row 5, for example, shows "6.25 khz",
// sends "STEP 6.25 khz:" with CR LF, stores "6250" and sets the label to "KHZ-STEP: 6.25 khz".
void StepDialog::applyStep(int row)
{
    const StepRow &step = kSteps[size_t(row)];
    Text1->setText(QLatin1String(step.text));
    // The step goes to the remote station while the client's window is shown and its connection up
    // (the TX window's hide-display mode does not count here). The step is applied here as well,
    // whatever becomes of the send.
    if (remote::clientWindowShown() && remote::clientConnected()) {
        // An exception from the send ends here; otherwise it would skip the store and the label
        // below.
        try {
            remote::clientSend(QLatin1String(step.command) + QStringLiteral("\r\n"));
        } catch (...) { }
    }
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("KHZ"), QStringLiteral("Step"),
                        QLatin1String(step.stored));
    m_mainWindow.setStepCaption(QLatin1String(step.label));
}

// The handlers go straight to applyStep and leave the radio buttons alone, so a step set this way
// does not move the mark in the dialog.
void StepDialog::Option38_Click() { applyStep(0); }
// Row 1 is the 0.25 step, whose button is Option1.
void StepDialog::crossbandButton_Click() { applyStep(1); }
void StepDialog::Option34_Click() { applyStep(2); }
void StepDialog::Option14_Click() { applyStep(3); }
void StepDialog::Option33_Click() { applyStep(4); }
void StepDialog::Option29_Click() { applyStep(5); }
void StepDialog::Option25_Click() { applyStep(6); }
void StepDialog::Option21_Click() { applyStep(7); }
void StepDialog::Option42_Click() { applyStep(8); }
void StepDialog::Option46_Click() { applyStep(9); }
void StepDialog::Option50_Click() { applyStep(10); }
void StepDialog::Option2_Click() { applyStep(11); }
void StepDialog::Option4_Click() { applyStep(12); }
// Row 13 is the time based step, whose button is Option3; it stores "0".
void StepDialog::satelliteButton_Click() { applyStep(13); }

// A stored value that equals no row's text leaves the 1.0 option marked and applies nothing.
void StepDialog::Form_Load()
{
    const QString stored =
        SettingsStore::get(QStringLiteral("Vantorel"), QStringLiteral("KHZ"), QStringLiteral("Step"), QString());
    // With "1000" stored, the matching Option14 is already marked by buildDesign, so marking it
    // again changes nothing and applyStep does not run. With "5000", Option33 changes state and
    // row 4 is applied.
    for (int i = 0; i < int(kSteps.size()); ++i) {
        if (stored != QLatin1String(kSteps[size_t(i)].stored))
            continue;
        // Marking an option that is not marked yet applies it, as a click would.
        options[size_t(i)]->setChecked(true);
        return;
    }
}

void StepDialog::Command1_Click() { unloadFrmStep(); }

// QDialog's own reject() would only hide the window and leave the instance loaded; this way Esc
// unloads it too.
void StepDialog::reject() { Command1_Click(); }

// ---- The single instance -------------------------------------------------------------------------

StepDialog &frmStep()
{
    return Instance::get([](StepDialog &dialog) { dialog.Form_Load(); });
}

bool frmStepLoaded() { return Instance::loaded(); }

void unloadFrmStep() { Instance::unload(); }

void showStepDialog(QWidget *root)
{
    if (Station *s = station()) {
        theSettingsLink().showStepCaption();
        s->speakHint(QStringLiteral("loading step configuration window"));
    }
    // The first call creates the dialog and runs Form_Load, so merely opening it can store and
    // send the step again.
    StepDialog &dialog = frmStep();
    // The offset from the root's corner is 167 to the right (2500 / 15 rounded) and 265 down.
    // Without a root the position is left to the window system.
    if (root)
        dialog.move(root->pos() + QPoint(qRound(2500 / 15.0), qRound(3975 / 15.0)));
    dialog.setModal(false);
    dialog.show();
    // Needed when the dialog is already open: show() alone would not bring it in front of other
    // windows.
    dialog.raise();
    dialog.activateWindow();
}

}  // namespace pelorin
