// What the main window needs of the remote-control windows (the client panel, the server and the TX
// window's "hide display" box). The client questions are answered by the client window
// (ClientWindow) and its link; until a window exists they report "not shown, not connected", and
// sending goes nowhere.
#pragma once

#include <QString>

#include <functional>

class QObject;

namespace pelorin::remote {

// What the main window and the remote-control windows share about the link; the main window owns it,
// so a new main window starts with everything false.
struct LinkState {
    bool GuestAccess = false;  // the remote panel is a guest's: no PTT from it
    bool ClientMode = false;   // this copy is the remote-control client of another station
    // The server, client and voice-over-IP windows do their full set-up on load only while their
    // flag is set, and clear it.
    bool ServerLoadPending = false;
    bool ClientLoadPending = false;
    bool VoipLoadPending = false;
};

// Stand-ins for the remote-control client, one per question it answers. An empty member leaves that
// question to the client itself; empty hooks are the client itself.
struct ClientHooks {
    std::function<bool()> windowShown;     // clientWindowShown()
    std::function<bool()> connected;       // clientConnected()
    std::function<bool()> txHidesDisplay;  // txWindowHidesDisplay()
    // clientSend(): false when the text could not be sent.
    std::function<bool(const QString &)> send;
};
// Replaces the client's answers and its send for everything that asks the client (the parts, the
// poll, the memory recall); SendRemoteCommand() follows them. setClientHooks({}) restores the client.
void setClientHooks(ClientHooks hooks);

// The remote-control client window is shown (frmTCPIPClient.Visible).
bool clientWindowShown();
// The client's connection to a server is up (Winsock1.State = 7).
bool clientConnected();
// The TX window's "hide display" box is ticked.
bool txWindowHidesDisplay();
// SendRemoteCommand: the client window is shown (or the TX window hides the display) and the
// client's connection is up.
bool SendRemoteCommand();
// Sends a text to the server unchanged (no line end added); false when it could not be sent.
bool clientSend(const QString &text);
// Closes the client connection, releasing a transmission it keyed; nothing when none is open.
void clientClose();

// The start-up mode "server": opens the server window.
void startServerAtStartup();
// The start-up mode "client", once the client window is open: a second later, one attempt to connect
// with what the window's set-up filled in (or the message that says what is missing). Nothing runs
// after `context` has gone.
void connectClientAtStartup(QObject *context);

// The remote-control server window is shown and a station is connected.
bool serverConnected();
bool serverSend(const QString &text);

}  // namespace pelorin::remote
