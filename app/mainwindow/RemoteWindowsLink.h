// The main window's side of what the remote-control windows need of it (remote::RemotePanel): its
// controls, its display state, its parts and handlers.
#pragma once

namespace pelorin {

class Root;

// Makes `root` the remote windows' panel while it lives, unless another main window's is installed.
void installRemoteWindowsLink(Root &root);

}  // namespace pelorin
