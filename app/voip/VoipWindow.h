// The voice link's window "frmMain": a view of VoipCall. It draws the call's controls from
// VoipCall::controls(), passes the user's actions on, and shows the two call dialogs when the call
// asks. Closing it ends the call and stops listening.
#pragma once

#include <QWidget>

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace pelorin::voip {

class VoipCall;
class frmIncoming;
class frmOutgoing;

class VoipWindow : public QWidget {
    Q_OBJECT
public:
    explicit VoipWindow(VoipCall &call, QWidget *parent = nullptr);
    ~VoipWindow() override;

    VoipCall &call() { return m_call; }
    frmIncoming *poInc;
    frmOutgoing *poOut;

    QGroupBox *fraMicro, *fraSpeakers, *Frame1, *Frame2, *fraTest;
    QCheckBox *chkMute, *Check3, *Check1, *Check2, *Check4;
    QCheckBox *chkTestIncoming, *chkTestOutgoing1, *chkTestOutgoing2, *chkTestPlayRec;
    QPushButton *chkStart, *chkTalk, *Check5, *cmdExit;
    QScrollBar *hMicro, *scrSilence, *hSpeakers;
    QLineEdit *txtPortNumber;
    QLabel *lblRec, *lblPlay, *Label4, *lblStatus, *lblLat, *lblPckt;
    std::array<QLabel *, 2> lblFront{}, lblBack{}, lblMaxim{};

    void draw();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    VoipCall &m_call;
    bool m_drawing = false;
};

VoipWindow &frmMain();
void showVoipWindow();
void registerVoipWindow();

}  // namespace pelorin::voip
