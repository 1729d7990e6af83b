/*
 * Answers the main window's questions about the remote link and passes text on to the client or
 * server window. A client question or clientSend() goes to its hook if one is set, otherwise to
 * the client window or the TX-off timer; while that object does not exist the answer is false.
 * clientClose() and the start-up functions bypass the hooks, and the server calls simply forward.
 */
#include "remote/RemoteLink.h"

#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "remote/ClientWindow.h"
#include "remote/RemoteClient.h"
#include "remote/ServerWindow.h"
#include "transmit/TxOffTimer.h"

#include <QComboBox>
#include <QLineEdit>

#include <utility>

namespace pelorin::remote {

namespace {

// Built on first use, so the hooks exist even for a call made during static initialisation.
ClientHooks &hooks()
{
    static ClientHooks h;
    return h;
}

}  // namespace

// Swaps the whole set: a member left empty in h also drops the hook that was there before.
void setClientHooks(ClientHooks h) { hooks() = std::move(h); }

bool clientWindowShown()
{
    if (hooks().windowShown)
        return hooks().windowShown();
    const ClientWindow *window = clientWindowIfLoaded();
    return window && window->isVisible();
}

bool clientConnected()
{
    if (hooks().connected)
        return hooks().connected();
    ClientWindow *window = clientWindowIfLoaded();
    return window && window->client().isConnected();
}

bool txWindowHidesDisplay()
{
    if (hooks().txHidesDisplay)
        return hooks().txHidesDisplay();
    const txwin::TxOffTimer *timer = txwin::TxOffTimer::current();
    return timer && timer->hidesDisplay();
}
// A hidden display stands in for a shown client window, but the connection is needed in both
// cases.
bool SendRemoteCommand() { return (clientWindowShown() || txWindowHidesDisplay()) && clientConnected(); }
bool clientSend(const QString &text)
{
    if (hooks().send)
        return hooks().send(text);
    ClientWindow *window = clientWindowIfLoaded();
    return window && window->client().send(text);
}

void clientClose()
{
    if (ClientWindow *window = clientWindowIfLoaded())
        window->client().disconnectFromServer();
}

void startServerAtStartup() { startServerWindow(); }

void connectClientAtStartup(QObject *context)
{
    // A second for the window to settle, then one attempt with what the set-up filled in.
    runAfter(context, 1000, [] {
        // Looked up when the second is over, not when the call is scheduled; a null result ends
        // the attempt without a message.
        ClientWindow *window = clientWindowIfLoaded();
        if (!window)
            return;
        const QString title = QStringLiteral("Vantorel TCP/IP Client request:");
        if (window->Combo1->currentText().isEmpty()) {
            msgBox(QStringLiteral(" Please insert a valid TCP/IP address into the text box of the TCP/IP Client "
                                  "program part... "),
                   MsgIcon::Critical, title);
            return;
        }
        const QString port = window->Text2->text();
        // A box holding one or two blanks counts as no port, like an empty one.
        if (port.isEmpty() || port == QLatin1String(" ") || port == QLatin1String("  ")) {
            msgBox(QStringLiteral(" Please insert a valid TCP/IP Port number into the text box of the TCP/IP Client "
                                  "program part... "),
                   MsgIcon::Critical, title);
            return;
        }
        window->cmdConnect_Click();
    });
}

bool serverConnected() { return serverWindowConnected(); }
bool serverSend(const QString &text) { return serverWindowSend(text); }

}  // namespace pelorin::remote
