// The memory scanner's window: the list and option boxes, the three delay boxes and the buttons that
// start, resume, stop and close a scan. It shows the program's MemoryScanner and changes it; the scan
// goes on without it, and closing it (by "close" or its title bar) stops the scan.
#pragma once

#include "scan/MemoryScanner.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace pelorin {
class CommPort;
}

namespace pelorin::scan {

class ScannerWindow : public QWidget {
    Q_OBJECT
public:
    // `rotorPort`: the EasyComm rotor port, open while the rotor is on.
    explicit ScannerWindow(CommPort &rotorPort, QWidget *parent = nullptr);

    std::array<QCheckBox *, kBoxCount> boxes{};
    std::array<QComboBox *, 3> combos{};  // Combo1, Combo2, Combo3
    QPushButton *Command1 = nullptr;      // scan
    QPushButton *Command2 = nullptr;      // resume
    QPushButton *Command4 = nullptr;      // stop
    QPushButton *Command5 = nullptr;      // close
    QPushButton *Command7 = nullptr;      // uncheck
    QPushButton *Command9 = nullptr;      // check HF
    QPushButton *Command8 = nullptr;      // check VHF
    QPushButton *Command3 = nullptr;      // check UHF
    QLabel *statusLine = nullptr;         // why the scan holds, when it holds on the radio

    // "close": stops the scan and unloads the window.
    void Command5_Click();
    // The mouse button let go over "az/el-Serial", whatever the box's new state: without an open
    // EasyComm rotor port the rotor error message.
    void Check1_MouseUp();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showOptions();

    CommPort &m_rotorPort;
};

// The scanner window while it is loaded, else null.
ScannerWindow *scannerWindow();
// Shows the memory scanner window, loading it first (for the running station) when it is not loaded:
// the load restores the
// options from the settings and, while this station is a connected remote panel, tells the server
// that the scanner is in view ("VFOPICOFF:", "SCANPICON:", "MEMPICON:").
void showMemoryScanner();
// Unloads the window; a running scan stops.
void unloadMemoryScanner();
// Registers its opener ("ScanForm", opened from the button bar).
void registerScannerWindow();

}  // namespace pelorin::scan
