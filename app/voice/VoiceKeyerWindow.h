// The voice keyer's window "frmVoiceTX": the record, play and description rows of the ten
// announcements and the four station IDs, the save buttons, the options, the delay slider, the ID
// timer's count and buttons, the transport buttons of an open recording and the status line. It is a
// view of the program's VoiceKeyer; closing it does what "exit" does.
#pragma once

#include "voice/VoiceKeyer.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace pelorin::voice {

class VoiceKeyerWindow : public QWidget {
    Q_OBJECT
public:
    explicit VoiceKeyerWindow(VoiceKeyer &keyer, QWidget *parent = nullptr);

    VoiceKeyer &keyer() { return m_keyer; }

    std::array<QPushButton *, kAnnouncements> cmdREC{}, cmdRECplay{};
    std::array<QLineEdit *, kAnnouncements> Text3{};
    std::array<QPushButton *, kIds> cmdRECid{}, cmdidplay{};
    std::array<QLineEdit *, kIds> Text4{};
    std::array<QCheckBox *, kIds> chkID{};
    QPushButton *cmdSaveAn = nullptr, *cmdSAVEid = nullptr;
    QCheckBox *chkTX = nullptr, *Check1 = nullptr;
    QSlider *Slider1 = nullptr;
    QLabel *Label2 = nullptr, *delayValue = nullptr;
    QGroupBox *Frame1 = nullptr, *Frame2 = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command5 = nullptr;
    // The transport of an open recording: record, stop, play.
    QPushButton *mmRecord = nullptr, *mmStop = nullptr, *mmPlay = nullptr;
    QLineEdit *Text1 = nullptr, *Text2 = nullptr;

    // The load: the keyer's options and the descriptions shown afresh, the description boxes in the
    // background colour of the main window's VFO panel.
    void Form_Load();
    void cmdREC_Click(int index);
    void cmdRECid_Click(int index);
    void cmdSaveAn_Click();
    void cmdSAVEid_Click();
    void cmdRECplay_Click(int index);
    void cmdidplay_Click(int index);
    void chkID_MouseUp(int index);
    void Check1_MouseUp();
    void Command1_Click();
    void Command2_Click();
    // "exit": the ID stopped, a playback ended, and the window unloaded.
    void Command5_Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void takePanelColour();
    void openRecording(VoiceFile kind, int index);
    // A save button: the open recording saved, and with it the description its box shows.
    void saveRecording();
    QLineEdit *descriptionBox(VoiceFile kind, int index) const;
    void showOptions();
    void showEnabled();
    void showStatus();
    void showCount();

    VoiceKeyer &m_keyer;
    // The recording open from this window, whose box shows its new description.
    VoiceFile m_openKind = VoiceFile::Announcement;
    int m_openIndex = -1;
};

// The window while it is loaded, else null.
VoiceKeyerWindow *voiceKeyerWindow();
// Loads the window when it is not loaded and shows it below the main window's top.
void showVoiceKeyer();
// Registers "frmVoiceTX" with its launcher "VOICE  ID".
void registerVoiceKeyerWindow();

}  // namespace pelorin::voice
