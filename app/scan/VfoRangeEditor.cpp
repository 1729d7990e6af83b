/*
 * Edits the VFO scan ranges as rows of text boxes and check boxes backed by the settings store.
 * The constructor builds the rows with placeholder texts, and Form_Load then lays the stored
 * values over them. Edge texts reach the store through SAVE alone, while activation flags are
 * written on a toggle and again in closeEvent, which both buttons lead to. The window deletes
 * itself on closing, so edges typed but not saved are gone, and the next opening starts from the
 * store.
 */
#include "scan/VfoRangeEditor.h"
#include "windows/Controls.h"

#include "platform/SettingsStore.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin::scan {

namespace {

const QString kApp = QStringLiteral("Vantorel");
const QString kSection = QStringLiteral("VFOScanRange");
const QString kPlaceholder = QStringLiteral("xxx.xxx.xxx");

// Rows count from 0 here and from 1 in the store: row 0 gives "1a" for its lower edge and "1b" for
// its upper, row 11 gives "12a" and "12b". Ranges already stored are found by these names, so
// another pattern would leave them unread.
QString edgeKey(int row, int side) { return QString::number(row + 1) + QLatin1Char(side == 0 ? 'a' : 'b'); }
QString activeKey(int row) { return QStringLiteral("Active%1").arg(row + 1); }

// Closing stores the activation flags; the window then goes.
void unloadWindow(VfoRangeEditor &window) { window.close(); }

using Instance = SingleWindow<VfoRangeEditor, &unloadWindow>;

void loadWindow(VfoRangeEditor &window) { window.Form_Load(); }

}  // namespace

VfoRangeEditor::VfoRangeEditor(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("VFOScanRange"));
    setWindowTitle(QStringLiteral("FT847-Vantorel vfo-scanrange-configuration"));
    // An accepted close deletes the window, which is why unloadWindow only has to call close().
    // The window must therefore be made with new, and no pointer to it may be used after closing.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *frame = new QGroupBox(
        QStringLiteral("Please add your entries in the following format: \"999.999.999\"  (two seperation points!)"),
        this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto *grid = new QGridLayout(frame);
    grid->setVerticalSpacing(1);
    const char *titles[] = {"Edit scanrange", "Lower range", "Upper range", "Activate scanrange"};
    for (int c = 0; c < 4; ++c) {
        auto *title = new QLabel(QLatin1String(titles[c]), frame);
        title->setObjectName(QStringLiteral("Label1_%1").arg(c));
        grid->addWidget(title, 0, c);
    }
    for (int row = 0; row < kRows; ++row) {
        auto *edit = new QCheckBox(frame);
        edit->setObjectName(QStringLiteral("Check1_%1").arg(row));
        Check1[row] = edit;
        grid->addWidget(edit, row + 1, 0, Qt::AlignHCenter);
        onToggled(edit, this, [this, row](bool) { Check1_Click(row); });
        for (int side = 0; side < 2; ++side) {
            auto *box = new QLineEdit(kPlaceholder, frame);
            box->setObjectName(QStringLiteral("Text%1_%2").arg(row + 1).arg(side));
            // Locked until the row's edit box is ticked.
            box->setEnabled(false);
            edges[row][side] = box;
            grid->addWidget(box, row + 1, 1 + side);
        }
        auto *active = new QCheckBox(frame);
        // Numbered on from the edit boxes' Check1: row 0 is Check2, row 11 is Check13.
        active->setObjectName(QStringLiteral("Check%1").arg(row + 2));
        activate[row] = active;
        grid->addWidget(active, row + 1, 3, Qt::AlignHCenter);
        onToggled(active, this, [this, row](bool) { activate_Click(row); });
    }
    Command1 = new QPushButton(QStringLiteral("SAVE"), frame);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command3 = new QPushButton(QStringLiteral("OK"), frame);
    Command3->setObjectName(QStringLiteral("Command3"));
    grid->addWidget(Command1, kRows + 1, 1);
    grid->addWidget(Command3, kRows + 1, 2);
    connect(Command1, &QPushButton::clicked, this, &VfoRangeEditor::Command1_Click);
    connect(Command3, &QPushButton::clicked, this, &VfoRangeEditor::Command3_Click);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void VfoRangeEditor::Form_Load()
{
    for (int row = 0; row < kRows; ++row)
        for (int side = 0; side < 2; ++side)
            edges[row][side]->setText(SettingsStore::get(kApp, kSection, edgeKey(row, side), edges[row][side]->text()));
    for (int row = 0; row < kRows; ++row) {
        // A whole number: 1 ticks the box, 0 clears it; anything else leaves it.
        bool ok = false;
        // A missing key reads as empty text, for which toInt() sets ok to false, so the 0 it
        // returns is not taken for a stored 0.
        const int value = SettingsStore::get(kApp, kSection, activeKey(row), QString()).trimmed().toInt(&ok);
        if (ok && (value == 0 || value == 1))
            showChecked(activate[row], value == 1);
    }
}

// Unticking locks the two edges again but keeps the text typed in them, and SAVE still writes that
// text.
void VfoRangeEditor::Check1_Click(int index)
{
    if (index < 0 || index >= kRows)
        return;
    const bool on = Check1[index]->isChecked();
    edges[index][0]->setEnabled(on);
    edges[index][1]->setEnabled(on);
}

void VfoRangeEditor::activate_Click(int row)
{
    if (row < 0 || row >= kRows)
        return;
    SettingsStore::save(kApp, kSection, activeKey(row),
                        activate[row]->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void VfoRangeEditor::Command1_Click()
{
    {
        // The inner block ends this batch before close() runs, because closeEvent opens a batch of
        // its own for the flags. Locked rows are written too, and an untouched placeholder is
        // stored as the edge's text.
        SettingsStore::Batch batch(kApp);
        for (int row = 0; row < kRows; ++row)
            for (int side = 0; side < 2; ++side)
                SettingsStore::save(kApp, kSection, edgeKey(row, side), edges[row][side]->text());
    }
    close();
}

void VfoRangeEditor::Command3_Click() { close(); }

// Goes through the toggle handler row by row, so a close writes the same keys and values as a
// click does.
void VfoRangeEditor::storeActiveFlags()
{
    SettingsStore::Batch batch(kApp);
    for (int row = 0; row < kRows; ++row)
        activate_Click(row);
}

void VfoRangeEditor::closeEvent(QCloseEvent *event)
{
    // Every way of closing stores the activation flags; the window goes (WA_DeleteOnClose) and the
    // next opening loads it from the store.
    storeActiveFlags();
    // Gives up the single instance before the window is deleted, so that vfoRangeEditor() and the
    // next opening do not get a pointer to a window on its way out.
    Instance::release(this);
    event->accept();
}

VfoRangeEditor *vfoRangeEditor() { return Instance::current(); }

void showVfoRangeEditor()
{
    VfoRangeEditor &window = Instance::get(&loadWindow);
    placeAndShow(window, 2050, 1750);
}

void unloadVfoRangeEditor() { Instance::unload(); }

}  // namespace pelorin::scan
