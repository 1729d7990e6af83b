/*
 * Holds the one installed link as a plain pointer, never deleting it.
 */
#include "settings/SettingsLink.h"

#include <QtGlobal>

namespace pelorin {

namespace {
SettingsLink *g_link = nullptr;
}

SettingsLink *settingsLink() { return g_link; }

void setSettingsLink(SettingsLink *link) { g_link = link; }

SettingsLink &theSettingsLink()
{
    // Compiled out under QT_NO_DEBUG, so callers must install a link first.
    Q_ASSERT(g_link);
    return *g_link;
}

}  // namespace pelorin
