// The remote-control server's window frmTCPIP: the password and the port, start and stop, the options
// (guests' and all clients' commands ignored, the event log, the voice link), the list of connection
// events, and the viewer of the event log. It owns the program's server, which is online exactly
// while the window says so.
#pragma once

#include "remote/EventLog.h"
#include "remote/RemoteServer.h"

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace pelorin {
class Radio;
class Station;
}  // namespace pelorin

namespace pelorin::remote {

class RemotePanel;

class ServerWindow : public QWidget {
    Q_OBJECT
public:
    // Made for the running station and the main window's panel (the single window).
    explicit ServerWindow(QWidget *parent = nullptr);
    // The server works on `radio`; when it is the station's, the main window's commands reach
    // `mainPanel`.
    ServerWindow(Radio *radio, Station *station, RemotePanel *mainPanel, QWidget *parent = nullptr);
    ~ServerWindow() override;

    RemoteServer &server() { return *m_server; }
    // The lines the list of connection events keeps (a flood's lines come day and night).
    static constexpr int kListLines = 5000;
    // Deletes the window once control is back in the event loop and no remote command runs.
    static void deleteWhenIdle(ServerWindow &window);
    EventLog &eventLog() { return m_log; }
    bool online() const;

    static QString offlineCaption() { return QStringLiteral("FT847-Vantorel TCP-IP SERVER IS OFFLINE"); }
    static QString onlineCaption() { return QStringLiteral("FT847-Vantorel TCP-IP SERVER IS ONLINE"); }

    // ---- Controls (the window's own names) ------------------------------------------------------
    QGroupBox *Frame10 = nullptr, *Frame20 = nullptr;
    QLineEdit *Text1 = nullptr;  // password, masked; stored as a salted hash
    QLineEdit *Text2 = nullptr;  // port
    QLineEdit *bindAddress = nullptr;
    QSpinBox *maxConnections = nullptr;
    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr, *Command4 = nullptr, *Command5 = nullptr;
    QCheckBox *Check1 = nullptr, *Check2 = nullptr, *Check3 = nullptr, *Check4 = nullptr;
    QListWidget *List1 = nullptr;
    QLabel *Label10 = nullptr, *Label20 = nullptr;
    QLabel *listening = nullptr;  // the addresses it listens on and whether guests are admitted
    QPlainTextEdit *textbox = nullptr;
    QLabel *Label60 = nullptr;
    QPushButton *Command6 = nullptr, *Command7 = nullptr, *Command8 = nullptr, *Command9 = nullptr,
                *Command10 = nullptr;

    // ---- Handlers --------------------------------------------------------------------------------
    // "start server": needs the CAT link (or the client link) and a port 1..65535 that the server
    // can listen on; otherwise a message, and the server stays offline. True when online.
    bool Command2_Click();
    void Command3_Click();   // "stop server"
    void Command1_Click();   // "exit": stop and unload
    void Command4_Click();   // "open log"
    void Command5_Click();   // "clear list"
    void Command6_Click();   // "close" the viewer
    void Command7_Click();   // "save"
    void Command8_Click();   // "delete"
    void Command9_Click();   // "load backup log file"
    void Command10_Click();  // "load active logfile"
    void Text1_LostFocus();  // stores the password's hash; an empty box keeps the stored password

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Shows the count of connections: at once, then at most once a kCountEveryMs (a flood changes it
    // thousands of times a second, and each showing is a layout and a paint).
    void showCount();
    static constexpr int kCountEveryMs = 100;
    int m_count = 0;
    bool m_countHeld = false;

    // A line at the end of the list of connection events, which keeps its last kListLines. The list
    // lays every item out again at each line added: an item that gives its own size is not shaped
    // again, so that a line costs the same however long the list has grown.
    void addToList(const QString &line);

    void loadSettings();
    void setOnline(bool on);
    void showListening();
    void releasePtt();
    bool loadViewer(const QString &path);
    void showViewer();
    void paintBoxes();

    Radio *m_radio;
    RemotePanel *m_panel;
    RemoteServer *m_server;
    EventLog m_log;
};

// The main window's side of the remote commands: the panel lamps, the VFO copies, the repeater shift,
// and what the status lines read of the station and the main window's panel.
void connectStation(RemoteServer &server, Station &station, RemotePanel &panel);

// The server window while it is loaded, else null; frmTCPIP() loads it.
ServerWindow *serverWindow();
ServerWindow &frmTCPIP();
// Shows the window (loading it when needed) and brings it up.
void showServerWindow();
void unloadServerWindow();
// Registers its opener ("frmTCPIP").
void registerServerWindow();
// The start-up in server mode: shows the window and starts the server.
void startServerWindow();
// The window is shown, online, and a station is logged in.
bool serverWindowConnected();
// Sends a text to every logged-in station; false when none is.
bool serverWindowSend(const QString &text);

}  // namespace pelorin::remote
