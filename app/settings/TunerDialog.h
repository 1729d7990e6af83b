// The LDG tuner settings dialog "FT847-Vantorel LDG tuner settings": One Touch Tune (the "TUNER ON"
// button), No Touch Tune (the tuner watch) with its step, the carrier mode of a tune cycle and the
// tune pacing, each applied and stored the moment the user changes it (by mouse or keyboard; the
// load sets the controls from the settings without applying or storing anything). The tuner watch
// reads the stored choices through the getters.
//
// The tuner interface drives the CAT port's handshake lines: neither tune function can be switched
// on while the transmitter is keyed by one of them (PTT line RTS or DTR).
#pragma once

#include <QDialog>

#include <array>
#include <optional>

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
    // pacing. Setting the controls applies and stores nothing. A stored "OTT", "ZTT" or "ZTTTime"
    // that is no number reads as 0; a pacing is held within 600..2000.
    void Form_Load();
    void Command1_Click();  // "exit"
    void Check1_MouseUp();  // No Touch Tune
    void Check2_MouseUp();  // One Touch Tune
    void Option1_MouseUp(int index);
    void TuneMode_MouseUp(int index);
    void slider1_Change();
    void Command2_Click();  // shows the information panel
    void Command3_Click();  // "close": hides it

    // ---- What the tuner watch and the tune cycle read ------------------------------------------
    bool noTouchTune() const;
    bool oneTouchTune() const;
    // The step option chosen (0 10 kHz, 1 25 kHz, 2 50 kHz, 3 100 kHz), -1 for none.
    int stepIndex() const;
    // The frequency change that starts a tune cycle: 9 000, 24 000, 49 000 or 99 000 Hz; nothing
    // without a step.
    std::optional<qint64> retuneAfterHz() const;
    // "FM", "AM" or "SCW".
    QString carrierMode() const;
    int pacingMs() const;

    QGroupBox *Frame2_0 = nullptr, *Frame2_1 = nullptr, *Frame3 = nullptr, *Frame5 = nullptr;
    QCheckBox *Check1 = nullptr;               // No Touch Tune
    QCheckBox *Check2 = nullptr;               // One Touch Tune
    std::array<QRadioButton *, 4> Option1{};   // tune every 10, 25, 50, 100 kHz
    std::array<QRadioButton *, 3> TuneMode{};  // FM, AM, semi CW
    QSlider *slider1 = nullptr;                // tune pacing in ms
    QLabel *Label7 = nullptr;                  // the pacing followed by "ms"
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;  // the interface information
    QGroupBox *Frame4 = nullptr;      // the information panel
    QPushButton *Command3 = nullptr;  // "close" on the panel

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
