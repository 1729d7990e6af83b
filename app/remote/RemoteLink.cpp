#include "remote/RemoteLink.h"

namespace pelorin::remote {

bool clientWindowShown() { return false; }
bool clientConnected() { return false; }
bool txWindowHidesDisplay() { return false; }
bool SendRemoteCommand() { return (clientWindowShown() || txWindowHidesDisplay()) && clientConnected(); }
void clientSend(const QString &) {}
void clientClose() {}
void startServerAtStartup() {}
void startClientAtStartup() {}
bool serverConnected() { return false; }
void serverSend(const QString &) {}

}  // namespace pelorin::remote
