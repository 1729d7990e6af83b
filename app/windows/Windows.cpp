#include "windows/Windows.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace pelorin {

namespace {

std::vector<void (*)()> &registry()
{
    static std::vector<void (*)()> unloads;
    return unloads;
}

}  // namespace

void registerWindowUnload(void (*unload)())
{
    std::vector<void (*)()> &all = registry();
    if (unload && std::find(all.begin(), all.end(), unload) == all.end())
        all.push_back(unload);
}

void unloadAllWindows()
{
    // By index: an unload that makes a window of another kind registers it at the end, and it is
    // unloaded too.
    const std::vector<void (*)()> &all = registry();
    for (size_t i = 0; i < all.size(); ++i)
        all[i]();
}

void deleteAllWindows()
{
    unloadAllWindows();
    // An unload hides its window and deletes it once control is back in the event loop; at the end
    // there is no loop to come back to, and a window must not outlive what it works on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (QWidget *parent = windowParent()) {
        for (QWidget *w : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->isWindow())
                delete w;
    }
}

namespace {
QWidget *g_windowParent = nullptr;
}

QWidget *windowParent() { return g_windowParent; }

void setWindowParent(QWidget *parent) { g_windowParent = parent; }

}  // namespace pelorin
