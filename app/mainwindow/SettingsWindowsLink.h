// The main window's side of the settings dialogs: its SettingsLink.
#pragma once

namespace pelorin {

// Installs the main window's SettingsLink. The link acts on the running main window, whichever it is
// when a dialog calls it.
void installSettingsWindowsLink();

}  // namespace pelorin
