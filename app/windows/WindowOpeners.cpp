#include "windows/WindowOpeners.h"

#include "windows/Windows.h"

#include <QWidget>

#include <map>

namespace pelorin {

namespace menus {

namespace {

std::map<QString, Opener> &registry()
{
    static std::map<QString, Opener> openers;
    return openers;
}

}  // namespace

void registerWindow(const QString &window, Opener open) { registry()[window] = std::move(open); }

void unregisterWindow(const QString &window) { registry().erase(window); }

bool isRegistered(const QString &window) { return registry().count(window) != 0; }

Opener opener(const QString &window)
{
    const auto it = registry().find(window);
    return it == registry().end() ? Opener() : it->second;
}

}  // namespace menus

void placeAndShow(QWidget &window, int topTwips, int leftTwips)
{
    if (const QWidget *main = windowParent())
        window.move(main->geometry().topLeft() + QPoint(leftTwips / 15, topTwips / 15));
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace pelorin
