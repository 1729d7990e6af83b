// The serial-port dialog "Serial port entry": the CAT port and its speed, the EasyComm rotor port,
// its speed and whether it is used, the PTT line, the country (byte-by-byte CAT) and what the program
// does when it starts. Every choice is stored the moment it is made and most take effect at once.
//
// Beside each CAT port option stands the device path that COMn stands for on this machine (settings
// section "Devices", key "COMn"); the rotor port COMn uses the same device.
#pragma once

#include <QDialog>

#include <array>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace pelorin {

class Radio;
class SettingsLink;
class Station;

class SerialPortDialog : public QDialog {
    Q_OBJECT
public:
    // The CAT port is the station's radio's, the rotor port the station's; `mainWindow` shows the
    // port, keeps the rotor port's name and switches CAT off when the port cannot be opened.
    SerialPortDialog(Station &station, SettingsLink &mainWindow, QWidget *parent = nullptr);
    ~SerialPortDialog() override;

    // ---- Handlers --------------------------------------------------------------------------------
    // CAT port COM1 .. COM8: (re)open the CAT port on that number, show its name on the main
    // window, store "Port". The settings loader runs the one of the stored port at start-up.
    void crossbandButton_Click();
    void Option2_Click();
    void satelliteButton_Click();
    void Option4_Click();
    void Option5_Click();
    void Option6_Click();
    void Option7_Click();
    void Option8_Click();
    // Rotor port COM8 (Option9) .. COM1 (Option16): set the rotor port number and store "Port2".
    void Option9_Click();
    void Option10_Click();
    void Option11_Click();
    void Option12_Click();
    void Option13_Click();
    void Option14_Click();
    void Option15_Click();
    void Option16_Click();
    // CAT speed, index 0 = 4800, 1 = 9600, 2 = 57600.
    void speed4_Click(int index);
    // Rotor speed.
    void speed4800_Click();
    void speed9600_Click();
    void speed57600_Click();
    // Rotor interface on or off (stored only; OK opens or closes the rotor port).
    void Check1_Click();
    // Country, index 0 international, 1 english, 2 europe, 3 japanese.
    void Option17_Click(int index);
    // Start behaviour, index 0 normal, 1 server, 2 client, 3 auto-connect.
    void Option18_Click(int index);
    // PTT line, index 0 CAT, 1 RTS, 2 DTR. Runs on a mouse release over the option only.
    void Option19_MouseUp(int index);
    void OKButton_Click();
    void Command1_Click();  // Cancel
    void Form_Load();
    // The device path box of COMn was edited: store it (an empty box brings back the default).
    void DevicePath_EditingFinished(int portNumber);

    // ---- Controls ----------------------------------------------------------------------------------
    QGroupBox *Frame1 = nullptr, *Frame2 = nullptr, *Frame3 = nullptr, *Frame4 = nullptr;
    QGroupBox *Frame5 = nullptr, *Frame6 = nullptr, *Frame7 = nullptr, *Frame8 = nullptr;
    QGroupBox *Frame9 = nullptr;

    QRadioButton *Option1 = nullptr, *Option2 = nullptr, *Option3 = nullptr, *Option4 = nullptr;
    QRadioButton *Option5 = nullptr, *Option6 = nullptr, *Option7 = nullptr, *Option8 = nullptr;
    std::array<QLineEdit *, 8> DevicePath{};  // index n-1: the device of COMn
    std::array<QRadioButton *, 3> speed4{};
    QLabel *Label1 = nullptr;
    std::array<QRadioButton *, 4> Option17{};

    QCheckBox *Check1 = nullptr;
    QRadioButton *Option9 = nullptr, *Option10 = nullptr, *Option11 = nullptr, *Option12 = nullptr;
    QRadioButton *Option13 = nullptr, *Option14 = nullptr, *Option15 = nullptr, *Option16 = nullptr;
    QRadioButton *speed4800 = nullptr, *speed9600 = nullptr, *speed57600 = nullptr;

    std::array<QRadioButton *, 4> Option18{};
    std::array<QRadioButton *, 3> Option19{};
    QPushButton *OKButton = nullptr;
    QPushButton *Command1 = nullptr;

    // The CAT option of COMn (1..8) and the rotor option of COMn.
    QRadioButton *catOption(int portNumber) const;
    QRadioButton *rotorOption(int portNumber) const;

    // Selects (or clears) an option, or ticks (or unticks) a box, from code. Its click handler runs
    // exactly when this changes the group's selection or the box's state.
    static void setSelected(QAbstractButton *button, bool on);

    // Close box and Escape act as Cancel.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildDesign();
    void catPort_Click(int portNumber);
    void rotorPort_Click(int portNumber);
    void rotorSpeed_Click(const QString &settings);
    void refreshDevicePath(int portNumber);

    Station &m_station;
    Radio &m_radio;
    SettingsLink &m_mainWindow;
    std::array<QRadioButton *, 8> m_cat{};    // index n-1: CAT COMn
    std::array<QRadioButton *, 8> m_rotor{};  // index n-1: rotor COMn
};

// The dialog's single instance: created hidden on first use, when its load step runs once.
SerialPortDialog &SerialPort();
bool serialPortLoaded();
// Unloads the dialog (OK, Cancel): the next use creates and loads it afresh.
void unloadSerialPort();
// The menu entry: places the dialog relative to the main window and shows it modal.
void showSerialPortDialog(QWidget *root);
// Registers its opener ("SerialPort"), which places it beside the main window.
void registerSerialPortWindow();

}  // namespace pelorin
