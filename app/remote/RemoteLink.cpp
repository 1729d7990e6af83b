#include "remote/RemoteLink.h"

#include "remote/ServerWindow.h"

#include <utility>

namespace pelorin::remote {

namespace {

ClientHooks &hooks()
{
    static ClientHooks h;
    return h;
}

}  // namespace

void setClientHooks(ClientHooks h) { hooks() = std::move(h); }

bool clientWindowShown() { return hooks().windowShown ? hooks().windowShown() : false; }
bool clientConnected() { return hooks().connected ? hooks().connected() : false; }
bool txWindowHidesDisplay() { return hooks().txHidesDisplay ? hooks().txHidesDisplay() : false; }
bool SendRemoteCommand() { return (clientWindowShown() || txWindowHidesDisplay()) && clientConnected(); }
bool clientSend(const QString &text) { return hooks().send ? hooks().send(text) : false; }
void clientClose() { }
void startServerAtStartup()
{
    showServerWindow();
    frmTCPIP().Command2_Click();
}
void startClientAtStartup() { }
bool serverConnected()
{
    ServerWindow *w = serverWindow();
    return w && w->isVisible() && w->online() && w->server().loggedInCount() > 0;
}
bool serverSend(const QString &text)
{
    ServerWindow *w = serverWindow();
    return w && w->online() && w->server().sendToAll(text.toLatin1());
}

}  // namespace pelorin::remote
