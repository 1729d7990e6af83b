// The main window's side of what the remote-control windows need of it (remote::RemotePanel): its
// controls, its display state, its parts and handlers.
#pragma once

namespace pelorin {

namespace remote {
class RemotePanel;
}

class Root;

// The panel of `root` (owned by it): the remote windows' while `root` is the main window
// (setRootInstance puts it in force).
remote::RemotePanel *installRemoteWindowsLink(Root &root);

}  // namespace pelorin
