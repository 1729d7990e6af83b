// The VFO scanner's window "FT847-Vantorel VFO Scanner": the step options, the scan options, the
// S-meter level for the quick memory bank, the range edges in scan, DOWN, UP and STOP, and the quick
// memory bank with CLEAR and CLOSE. It shows the program's VfoScanner and changes it; the scan runs
// in the scanner, and closing the window (CLOSE or its title bar) ends it and puts the SCANNER lamp
// out.
#pragma once

#include "scan/VfoScanner.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QAbstractItemModel;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QTableView;

namespace pelorin::scan {

class VfoScanWindow : public QWidget {
    Q_OBJECT
public:
    explicit VfoScanWindow(QWidget *parent = nullptr);

    std::array<QRadioButton *, 13> stepOptions{};            // in the order of VfoScanner::steps()
    std::array<QCheckBox *, VfoScanner::kOptions> checks{};  // Check1 .. Check5
    QComboBox *Combo2 = nullptr;
    QSlider *slider2 = nullptr;
    std::array<QLabel *, 2> Label1{};
    QPushButton *KHZvfo1down = nullptr;  // DOWN
    QPushButton *KHZvfo1up = nullptr;    // UP
    QPushButton *Command4 = nullptr;     // STOP
    QTableView *QMB1 = nullptr;  // the quick memory bank, one entry a row
    QPushButton *cmdClear = nullptr;  // CLEAR
    QPushButton *Command5 = nullptr;  // CLOSE

    // "CLOSE": the scan ends, the lamp goes out and the window unloads.
    void Command5_Click();
    // "Scan predefined range only" clicked: the edge labels follow it, and a tick opens the range editor.
    void Check5_Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showState();
    void showQmb();
    void showEdges();

    QAbstractItemModel *m_bank = nullptr;  // QMB1's rows
};

// The window while it is loaded, else null.
VfoScanWindow *vfoScanWindow();
// Shows the window, loading it first (the scanner's load runs then).
void showVfoScanner();
void unloadVfoScanner();
// Registers its opener ("VFOScanForm", opened by the main window's VFOscan button).
void registerVfoScanWindow();

}  // namespace pelorin::scan
