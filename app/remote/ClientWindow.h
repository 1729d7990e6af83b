// The remote-control client window "frmTCPIPClient": server, password and port, connect and
// disconnect, the state of the link and the rights of the login. While it is set up the main window
// is a panel of the remote station: its link lamp reads "TCP", its CAT button is off, and the status
// mirror draws the remote state on it.
//
// The password never goes to the settings file or a log: it is kept in the desktop keyring or in a
// file only the user may read (ClientPassword).
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pelorin {
class Station;
}

namespace pelorin::remote {

class RemoteClient;
class RemotePanel;

// The client's password, outside the settings: in the desktop keyring when there is one, else in a
// file in the settings folder that only the user may read and write. A password an older copy left in
// the settings ("Cpass") is moved out of them on the first read.
namespace ClientPassword {
QString filePath();
QString load();
// False when it could not be stored.
bool save(const QString &password);

// Where the password goes before the file. read gives nothing when the store has none or cannot be
// reached; write is false when the store refused it.
struct Store {
    std::function<std::optional<QString>()> read;
    std::function<bool(const QString &)> write;
};
// The desktop keyring when the program was built with it, else no store (the file only).
Store keyringStore();
void setStore(Store store);
}  // namespace ClientPassword

class ClientWindow : public QWidget {
    Q_OBJECT
public:
    // Made for the running station and the main window's panel (the single window).
    explicit ClientWindow(QWidget *parent = nullptr);
    // The client works on the station's radio and draws the remote station on `panel`; without
    // both it only keeps the link.
    ClientWindow(Station *station, RemotePanel *panel, QWidget *parent = nullptr);
    ~ClientWindow() override;

    RemoteClient &client() { return *m_client; }

    // The set-up: runs only while the ClientLoadPending flag is set, and clears it.
    void Form_Load();
    void cmdConnect_Click();
    void cmdDisconnect_Click();
    // Exit: disconnects and closes the window.
    void Command1_Click();

    QComboBox *Combo1 = nullptr;  // server name or address
    QLineEdit *Text1 = nullptr;   // password (masked)
    QLineEdit *Text2 = nullptr;   // port
    QPushButton *cmdConnect = nullptr, *cmdDisconnect = nullptr, *Command1 = nullptr, *Command2 = nullptr;
    QLabel *Label2 = nullptr;  // link state and rights
    QCheckBox *Check1 = nullptr;

    static const QString kNotConnected;
    static const QString kFullAccess;
    static const QString kGuestAccess;
    static const QString kClosedBeforeLogin;
    static const QString kWaitingForAnswer;
    static const QString kNoAnswer;
    // The server holds the login (%1: the seconds it said), or refused the connection at its door.
    static const QString kLoginPaused;
    // While the connection stays up and its login waits.
    static const QString kLoginPausedWaiting;
    static const QString kRefusedBusy;
    // Closed before its login was answered, and trying again (%1 of %2); every place taken; a wrong
    // password where guests are not let in.
    static const QString kTryingAgain;
    static const QString kServerFull;
    static const QString kPasswordRefused;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void wireMirror();
    void loginStep();
    void closedByServer();
    void closedBeforeLogin();
    void loginPaused(int seconds);
    void answeringChanged(bool answering);
    // Greys the panel's displays and meters while what they show is no longer the server's word.
    void setDisplaysGreyed(bool greyed);
    void socketError(const QString &description);
    void releaseIfTransmitting();
    // The connection is up: releases what this copy keyed itself and closes its own CAT port.
    void quietOwnPort();
    void setEntriesEnabled(bool on);
    void storeRecentServer();
    void unloadSteps();
    QString caption(bool afterLogin) const;

    Station *m_station = nullptr;
    RemotePanel *m_panel = nullptr;
    RemoteClient *m_client = nullptr;
    bool m_unloaded = false;
    bool m_closedBeforeLogin = false;  // the label says so until the next connect
    QString m_closedText;              // what it says then
};

// The window's one instance (made on first use), or nullptr while none is loaded.
ClientWindow &frmTCPIPClient();
ClientWindow *clientWindowIfLoaded();
// The menu's way in: the main window (the running station's panel) becomes the remote panel and the
// window opens beside it.
void openClientWindow();

}  // namespace pelorin::remote
