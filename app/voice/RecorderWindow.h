// The wave recorder's window "frmwav": the watch's options and buttons, the manual box with the
// device's transport buttons, load, save and close, and the open file's path and position. It is a
// view of the program's Recorder; closing it by any means does what "Exit" does.
#pragma once

#include "voice/Recorder.h"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace pelorin::voice {

class RecorderWindow : public QWidget {
    Q_OBJECT
public:
    explicit RecorderWindow(QWidget *parent = nullptr);

    QCheckBox *SquelchCheck1 = nullptr;   // "recording when squelch opens"
    QCheckBox *StrengthCheck2 = nullptr;  // disabled, no behaviour
    QComboBox *Combo1 = nullptr;
    QCheckBox *TXCheck3 = nullptr;    // "recording when transmitting"
    QCheckBox *SaveCheck5 = nullptr;  // disabled, no behaviour
    QComboBox *Combo2 = nullptr;
    QPushButton *Command5 = nullptr;                                    // "Start timer"
    QPushButton *Command6 = nullptr;                                    // "Save / Stop "
    QCheckBox *Check4 = nullptr;                                        // manual recording functions
    std::array<QToolButton *, WaveRecorder::kButtonCount> transport{};  // MMControl1's buttons
    QPushButton *Command7 = nullptr;                                    // "Load saved file"
    QPushButton *Command8 = nullptr;                                    // "save file as"
    QPushButton *Command1 = nullptr;                                    // "close loaded file"
    QPushButton *Command4 = nullptr;                                    // "Exit"
    QLineEdit *Text1 = nullptr;                                         // the open file's path
    QLineEdit *Text2 = nullptr;                                         // position / length in seconds

    void Command5_Click();
    void Command6_Click();
    void Command7_Click();
    void Command8_Click();
    void Command1_Click();
    void Command4_Click();
    void Check4_MouseUp();

    // Draws the buttons, the boxes and the two text boxes from the recorder.
    void refresh();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::optional<QString> askFile(bool save, const QString &proposed);
};

// Runs a file dialog; the chosen file, or nothing when cancelled. Tests put their own in its place;
// empty brings back the modal dialog.
using RecorderFileDialog = std::function<std::optional<QString>(QFileDialog &)>;
void setRecorderFileDialog(RecorderFileDialog runner);

// The window while it is loaded, else null.
RecorderWindow *recorderWindow();
// Shows the window at the main window's top-left corner, loading it first (the recordings' folder is
// made then when it is missing).
void showRecorderWindow();
// Registers "frmwav" with its launcher "WAV REC".
void registerRecorderWindow();

}  // namespace pelorin::voice
