// The band scope window: the bar picture, the step options, the sweep buttons, the base-frequency and
// memory-view buttons, the check boxes, EXIT and the test panel. It shows the program's BandScope and
// changes it; EXIT and the close box end a sweep and unload the window (the scope keeps its state).
#pragma once

#include "scope/BandScope.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace pelorin::scope {

class ScopeBars;

class BandScopeWindow : public QWidget {
    Q_OBJECT
public:
    explicit BandScopeWindow(QWidget *parent = nullptr);

    ScopeBars *bars = nullptr;  // Picture1 with the level labels
    QLabel *Label7 = nullptr;   // base frequency
    QLabel *Label6 = nullptr;   // selected frequency
    QLabel *Label3 = nullptr;   // passes
    std::array<QRadioButton *, kStepCount> steps{};
    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr;  // << >>, >>, <<
    QPushButton *Command4 = nullptr, *Command6 = nullptr, *Command8 = nullptr;  // STOP, CLEAR, TEST
    QCheckBox *Check1 = nullptr, *Check2 = nullptr, *Check3 = nullptr;
    std::array<QPushButton *, 6> baseButtons{};    // <<MHZ MHZ>> <<KHZ KHZ>> << HZ HZ >>
    std::array<QPushButton *, 8> memoryButtons{};  // MEM1 .. MEM4, SMEM1 .. SMEM4
    QPushButton *cmdExit = nullptr;
    QFrame *Frame3 = nullptr;  // the control panel
    QFrame *Frame1 = nullptr;  // the test panel
    std::array<std::array<QPushButton *, 2>, kTestLevels> testButtons{};
    QPushButton *Command9 = nullptr;  // the test panel's "exit"

    // TEST and the test panel's "exit".
    void Command8_Click();
    void Command9_Click();
    // EXIT: the sweep ends and the window unloads.
    void cmdExit_Click();
    // A memory-view button: the scope shortened to uncover the main window's lists, then the view.
    void memoryView(int view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showTexts();
    void showOptions();
    void showRunning(bool on);
};

// The scope window while it is loaded, else null.
BandScopeWindow *bandScopeWindow();
// Places the scope window over the main window's lists and shows it, loading it first.
void showBandScope();
// The scope window is loaded and shown.
bool bandScopeShown();
// Back at its full height, placed and brought up, the keyboard left where it is (a memory recalled
// while it is shown: a click on a list, a memory scan's every row); no sweep starts.
void placeUnderMainWindow();
// Unloads the window; a running sweep ends.
void unloadBandScope();
// Registers the window and its "QRG-SCOPE" launcher.
void registerBandScopeWindow();

}  // namespace pelorin::scope
