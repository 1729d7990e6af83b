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
void startServerAtStartup() { startServerWindow(); }
void startClientAtStartup() { }
bool serverConnected() { return serverWindowConnected(); }
bool serverSend(const QString &text) { return serverWindowSend(text); }

}  // namespace pelorin::remote
