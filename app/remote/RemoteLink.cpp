#include "remote/RemoteLink.h"

namespace pelorin::remote {

bool clientWindowShown() { return false; }
bool clientConnected() { return false; }
bool txWindowHidesDisplay() { return false; }
bool SendRemoteCommand() { return (clientWindowShown() || txWindowHidesDisplay()) && clientConnected(); }
bool clientSend(const QString &) { return false; }
void clientClose() {}
void startServerAtStartup() {}
void startClientAtStartup() {}
bool serverConnected() { return false; }
bool serverSend(const QString &) { return false; }

}  // namespace pelorin::remote
