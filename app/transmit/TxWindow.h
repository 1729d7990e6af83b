// The TX window frmTXwin: a large companion window for transmitting, with TX ON and TX OFF, the
// TX-off options, the step options, the VFO1 mode, tuning, copy and home buttons, the tone and rotor
// controls and the lamps that show whether the station transmits. It is a view of the main window's
// TxOffTimer (the countdown, the options, the rotor positions) and of the radio (the lamps, the
// mode marks, the meter); its buttons press the main window's own handlers, so whether an action
// goes to the transceiver or to a remote station is decided there. In "hide display" mode it hides
// the main window and the remote-control windows and shows a compact copy of the frequencies, the
// meter and the clocks; remote commands still go out then.
//
// Closing the window, by any way, ends a transmission (the main window's TX OFF) and shows again
// what hide-display mode hid. The countdown does not need the window: it runs in the timer.
#pragma once

#include <QWidget>

#include <array>

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTimer;

namespace pelorin {
class Station;
}

namespace pelorin::txwin {

class TxOffTimer;

// The TX window was last brought up by the release of TX OFF (its load then starts no transmit).
inline bool TxWinByTxOff = false;

class TxWindow : public QWidget {
    Q_OBJECT
public:
    TxWindow(Station &station, TxOffTimer &timer, QWidget *parent = nullptr);
    ~TxWindow() override;

    TxOffTimer &timer() const { return m_timer; }

    // The load step: the home-VFO frequency, the stored layout and options, the step option of the
    // stored step, the mode marks and the limit from the selected TX-off option.
    void Form_Load();

    // ---- Transmit ------------------------------------------------------------------------------------
    // TX ON: the main window's TX ON; while the window shows transmit it ends the transmission
    // instead and restores the TX-off option the "Server TX / TX-OFF Timer OFF" switch replaced.
    void Command1_Click();
    // TX OFF: the main window's TX OFF; while the window shows receive it closes the window.
    void Command2_Click();
    void Command3_Click();  // "exit": closes the window
    void mnuExit_Click();   // "Exit": the unload step, then closes the window
    // The window shows transmit (its "TX on" lamp): this program holds the transmitter or the
    // radio reports transmitting.
    bool showsTransmit() const;
    // The caption as the countdown and the remote test make it.
    QString caption() const;

    // ---- Layout and options --------------------------------------------------------------------------
    void setHideDisplay(bool on);  // the "hide display" box (the mouse) and its menu entry
    bool hideDisplay() const;
    void mnuHideDisplay_Click();
    void Check1_MouseUp();       // stores the "TX blinking" box
    void mnuTXblinking_Click();  // toggles the blinking
    void mnuOneButton_Click();
    void mnuTwoButtons_Click();
    void mnuLocalOFF_Click();
    void mnuLocalON_Click();
    // A TX-off option chosen with the mouse (1 .. 8): stored, the countdown goes on.
    void txOffOption_MouseUp(int option);
    // A tone encoder option chosen with the mouse: 0 "server", 1 "client".
    void Option13_MouseUp(int index);

    // ---- Steps (row 0 "0.1" .. 13 "time b.") ---------------------------------------------------------
    void stepOption_Click(int row);  // an option button: the step dialog's handler, the menu marks
    void stepMenu_Click(int row);    // a menu item: the handler, then the option (applied again if new)
    int selectedStep() const;        // the row of the selected option, -1 none
    // Selects the option of a stored KHZ\Step value (the step in force: nothing is applied).
    void selectStoredStep(const QString &stored);

    // ---- Radio controls --------------------------------------------------------------------------------
    // A mode button: the main window's VFO1 mode handler, then the window's own set(s) painted.
    // `panel`: the compact set's button (Frame14); `mode` the CAT mode byte.
    void modeButton_Click(std::uint8_t mode, bool panel);
    enum class Tune { MhzDown, MhzUp, KhzDown, KhzUp, HzDown, HzUp };
    void tune_Click(Tune step);  // one step of VFO1 by the main window's button
    enum class Copy { AtoB, BtoA, Exchange };
    void copy_Click(Copy copy);
    void Command16_Click();  // SET: the home-VFO frequency becomes VFO1's
    void Command13_Click();  // Home CH: the frequency kept, the band's home channel by the last band key
    void Command14_Click();  // Home VFO: back to the kept frequency, here and at a remote station
    void Command20_Click();  // one-button home: Home CH and Home VFO in turn
    void Command17_Click();  // 1750 Hz tone
    void Command19_Click();  // dual tone
    // The user moved a rotor bar to `value`; `end`: the move is over (sent), else a drag goes on.
    void rotorMoved(bool azimuth, int value, bool end);
    // A key released on a bar, or the bar lost the focus: the status mirror may move the bars again.
    void rotorLetGo();

    // ---- Controls (the names of the design) --------------------------------------------------------
    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr;
    QGroupBox *Frame1 = nullptr, *Frame2 = nullptr, *Frame3 = nullptr, *Frame4 = nullptr, *Frame5 = nullptr,
              *Frame6 = nullptr, *Frame7 = nullptr, *Frame8 = nullptr, *Frame9 = nullptr, *Frame10 = nullptr,
              *Frame13 = nullptr;
    QWidget *Frame11 = nullptr, *Frame12 = nullptr, *Frame14 = nullptr;
    std::array<QRadioButton *, 8> txOffOptions{};  // Option1 .. Option8
    std::array<QRadioButton *, 2> Option13{};      // tone encoder: server, client
    std::array<QRadioButton *, 14> stepOptions{};  // Option38, Option9, .. Option11 in menu order
    std::array<QAction *, 14> stepMenu{};          // mnu01 .. mnutimeb
    QCheckBox *Check1 = nullptr, *Check2 = nullptr;
    QLabel *Shape1 = nullptr, *Shape2 = nullptr;
    QLabel *Label3 = nullptr, *Label7 = nullptr;  // "AZIMUTH: n", "ELEVATION: n"
    QScrollBar *HScroll1 = nullptr, *HScroll2 = nullptr;
    QLabel *Label4 = nullptr, *Label5 = nullptr, *Label6 = nullptr, *Uhr1 = nullptr, *Uhr2 = nullptr;
    QPushButton *Command13 = nullptr, *Command14 = nullptr, *Command16 = nullptr, *Command20 = nullptr;
    QPushButton *Command15 = nullptr, *Command18 = nullptr, *Command21 = nullptr;
    QPushButton *Command17 = nullptr, *Command19 = nullptr;
    std::array<QPushButton *, 9> modeFrame{};                   // Command4 .. Command12
    std::array<QPushButton *, 10> modePanel{};                  // Command22 .. Command31
    std::array<std::array<QPushButton *, 6>, 2> tuneButtons{};  // [element][Tune]
    QAction *mnuOneButton = nullptr, *mnuTwoButtons = nullptr, *mnuTXblinking = nullptr, *mnuHideDisplay = nullptr;
    QAction *mnuLocalOFF = nullptr, *mnuLocalON = nullptr, *mnuExit = nullptr;
    QMenuBar *menuBar = nullptr;
    QTimer *compactTimer = nullptr;  // Timer2: the compact display

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildDesign();
    void setHomeLayout(bool oneButton, bool store);
    void draw();  // everything drawn from the timer's and the radio's state
    void paintModes(int frameButton, int panelButton);
    void paintFromMarks(unsigned marks);
    void refreshCompact();
    bool remoteTest() const;
    void unloadStep();
    void applyStep(int row);
    void sendRemote(const QString &text);

    Station &m_station;
    TxOffTimer &m_timer;
    bool m_serverHidden = false, m_clientHidden = false;
    bool m_expiredShown = false;  // the countdown ran out: the caption keeps " /Timer: 0"
    bool m_unloading = false;
};

// The window while it is loaded, else null.
TxWindow *txWindow();
// The window, made (hidden, loaded) for the running main window's timer when it is not loaded.
TxWindow &frmTXwin();
void unloadTxWindow();

// TX ON's settings for the window: the step option of KHZ\Step and the blinking of TXButton\flash.
void applyStoredOptions(const QString &step, const QString &flash);
// The main window's TX ON: the window loaded and placed under the main window unless it is shown,
// then shown with its transmit lamp.
void showTransmitting(bool remotePanel);
// The release of the main window's TX OFF: the window loaded, placed unless shown, and shown.
void showReceiving();

// Registers "frmTXwin" (opened by the main window's TX buttons; no menu item).
void registerTxWindow();

}  // namespace pelorin::txwin
