// The LDG tuner settings dialog "FT847-Vantorel LDG tuner settings". For now it holds what the main
// window reads: the stored tuner settings restored into its controls, the carrier mode and the tune
// pacing. The tuner watch reads its No Touch Tune box (Check1) and step options (Option1) directly.
// The dialog's own handlers (the boxes, options and slider acting on a mouse release or a change,
// the information panel) are still to come.
#pragma once

#include <QDialog>

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

namespace pelorin {

class SettingsLink;

class TunerDialog : public QDialog {
    Q_OBJECT
public:
    // The main window keeps the carrier mode and the pacing; `mainWindow` reaches them.
    explicit TunerDialog(SettingsLink &mainWindow, QWidget *parent = nullptr);
    ~TunerDialog() override;

    // Restores the controls from the "Tuner" settings and sets the main window's carrier mode and
    // pacing.
    // Setting the controls runs no handler and stores nothing.
    void Form_Load();
    void Command1_Click();  // "exit"

    QGroupBox *Frame2_0 = nullptr, *Frame2_1 = nullptr, *Frame3 = nullptr, *Frame5 = nullptr;
    QCheckBox *Check1 = nullptr;               // No Touch Tune
    QCheckBox *Check2 = nullptr;               // One Touch Tune
    std::array<QRadioButton *, 4> Option1{};   // tune every 10, 25, 50, 100 kHz
    std::array<QRadioButton *, 3> TuneMode{};  // FM, AM, semi CW
    QSlider *slider1 = nullptr;                // tune pacing in ms
    QLabel *Label7 = nullptr;                  // the pacing followed by "ms"
    QPushButton *Command1 = nullptr;

    static constexpr int kPacingMin = 600;
    static constexpr int kPacingMax = 2000;

    void reject() override;

private:
    void buildDesign();

    SettingsLink &m_mainWindow;
};

// The dialog's single instance: created hidden on first use, when its load step runs once.
TunerDialog &frmTUNER();
bool frmTUNERLoaded();
// Unloads the dialog ("exit"): the next use creates and loads it afresh.
void unloadFrmTUNER();
// Registers its opener ("frmTUNER"), which shows it modeless beside the main window.
void registerTunerWindow();

}  // namespace pelorin
