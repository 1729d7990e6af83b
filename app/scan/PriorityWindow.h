// The priority channel editor "Priority channel editor" (PrioCH): eight rows of edit box, offset,
// frequency, mode, description and activate box, the two stop boxes, the scan delay, and "refresh",
// "save", "exit" and "prioCH scan". It shows the program's PriorityWatch and changes it; the watch's
// run reads the rows from the watch, so the window may go while it runs.
#pragma once

#include "scan/PriorityWatch.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace pelorin::scan {

class PriorityWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRows = PriorityWatch::kChannels;

    explicit PriorityWindow(QWidget *parent = nullptr);

    std::array<QCheckBox *, kRows> editBox{};  // Check1 .. Check8
    std::array<QComboBox *, kRows> cboOffset{};
    std::array<QLineEdit *, kRows> txtqrg{};
    std::array<QLineEdit *, kRows> txtMode{};
    std::array<QLineEdit *, kRows> txtDesc{};
    std::array<QCheckBox *, kRows> activateBox{};  // Check16 (row 0) .. Check9 (row 7)
    QCheckBox *Check17 = nullptr;                  // stop scan when ptt pushed
    QCheckBox *Check18 = nullptr;                  // stop scan when signal found
    QComboBox *cmbPrioTime = nullptr;
    QPushButton *Command1 = nullptr;  // refresh
    QPushButton *CmdSave = nullptr;   // save
    QPushButton *CmdAbort = nullptr;  // exit
    QPushButton *CmdScan = nullptr;   // prioCH scan

    // "prioCH scan": the window hides and the watch's run starts.
    void CmdScan_Click();
    // "exit": the watch goes off and the window unloads; unsaved edits are dropped.
    void CmdAbort_Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showWatch();
};

PriorityWindow *priorityWindow();
// Shows the editor at its place below the main window, loading it first when it is not loaded.
void showPriorityWindow();
void unloadPriorityWindow();
// The main window's PRIO ON / PRIO OFF: the run flag, and with "ende" the window goes.
void setPriorityRunFlag(const QString &flag);
// Registers its opener ("PrioCH", opened by the main window's PRIO ON).
void registerPriorityWindow();

}  // namespace pelorin::scan
