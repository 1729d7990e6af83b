// The step dialog "Step size": chooses the step of the main window's kHz up and down buttons. A
// choice is stored at once (section "KHZ", key "Step", the step in Hz or "0" for the time-based
// step), shown on the main window's step label STEPpic and, while this copy operates a remote
// station through the client window, sent to that station. The fourteen option handlers are
// public: other windows set the step through them with the dialog hidden.
#pragma once

#include <QDialog>

#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace pelorin {

class SettingsLink;

class StepDialog : public QDialog {
    Q_OBJECT
public:
    // The step label is the main window's; `mainWindow` reaches it.
    explicit StepDialog(SettingsLink &mainWindow, QWidget *parent = nullptr);
    ~StepDialog() override;

    // ---- Handlers: each applies its step ------------------------------------------------------------
    void Option38_Click();         // 0.1 kHz
    void crossbandButton_Click();  // 0.25
    void Option34_Click();         // 0.5
    void Option14_Click();         // 1.0
    void Option33_Click();         // 5.0
    void Option29_Click();         // 6.25
    void Option25_Click();         // 10.0
    void Option21_Click();         // 12.5
    void Option42_Click();         // 15.0
    void Option46_Click();         // 20.0
    void Option50_Click();         // 25.0
    void Option2_Click();          // 50.0
    void Option4_Click();          // 100.0
    void satelliteButton_Click();  // time based
    void Form_Load();              // marks the stored step, which applies it once
    void Command1_Click();         // "ok": closes and unloads; nothing is written on closing

    // ---- Controls -------------------------------------------------------------------------------------
    QGroupBox *Frame1 = nullptr;
    QRadioButton *Option38 = nullptr, *Option1 = nullptr, *Option34 = nullptr, *Option14 = nullptr, *Option33 = nullptr,
                 *Option29 = nullptr, *Option25 = nullptr, *Option21 = nullptr, *Option42 = nullptr,
                 *Option46 = nullptr, *Option50 = nullptr, *Option2 = nullptr, *Option4 = nullptr, *Option3 = nullptr;
    QLineEdit *Text1 = nullptr;  // the last step applied here
    QLabel *Label1 = nullptr;
    QPushButton *Command1 = nullptr;

    // The options in table order: 0.1, 0.25, 0.5, 1.0, 5.0, 6.25, 10.0, 12.5, 15.0, 20.0, 25.0, 50.0,
    // 100.0, time based.
    std::array<QRadioButton *, 14> options{};

    // The close box acts as "ok".
    void reject() override;

private:
    void buildDesign();
    void applyStep(int row);

    SettingsLink &m_mainWindow;
};

// The dialog's single instance: created hidden on first use, when its load step runs once.
StepDialog &frmStep();
bool frmStepLoaded();
// Unloads the dialog ("ok", close box): the next use creates and loads it afresh.
void unloadFrmStep();
// Opens the dialog modeless below `root` (the main window's displays), showing the step label.
void showStepDialog(QWidget *root);

}  // namespace pelorin
