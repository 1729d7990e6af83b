/*
 * Keeps one list of window entries, looked up by name, and places windows on the screen.
 * Registration goes through slot(), which finds or appends the entry; the lookups hand out copies,
 * so a caller can register or forget windows while holding a result.
 */
#include "windows/WindowOpeners.h"

#include "windows/Windows.h"

#include <QWidget>

#include <algorithm>

namespace pelorin {

namespace menus {

namespace {

// In the order of registration: the menus and the bar break their ties by it.
std::vector<WindowEntry> &registry()
{
    static std::vector<WindowEntry> windows;
    return windows;
}

std::vector<WindowEntry>::iterator find(const QString &window)
{
    return std::find_if(registry().begin(), registry().end(), [&](const WindowEntry &e) { return e.name == window; });
}

// The entry of `window`, a new one at the end when it has none.
WindowEntry &slot(const QString &window)
{
    const auto it = find(window);
    if (it != registry().end())
        return *it;
    // Appending can move the entries in memory, so a reference from slot() is good only until the
    // next registration.
    registry().push_back(WindowEntry{window, {}, {}, {}, {}, false});
    return registry().back();
}

}  // namespace

void registerWindow(WindowEntry window)
{
    WindowEntry &entry = slot(window.name);
    entry = std::move(window);
}

void registerWindow(const QString &window, Opener open) { slot(window).open = std::move(open); }

void unregisterWindow(const QString &window)
{
    const auto it = find(window);
    if (it != registry().end())
        it->open = {};
}

void forgetWindow(const QString &window)
{
    const auto it = find(window);
    if (it != registry().end())
        registry().erase(it);
}

// Asks for an opener, not an entry: a window registered with only a menu item gives false here
// though entry() finds it.
bool isRegistered(const QString &window) { return bool(opener(window)); }

Opener opener(const QString &window)
{
    const auto it = find(window);
    return it == registry().end() ? Opener() : it->open;
}

std::optional<WindowEntry> entry(const QString &window)
{
    const auto it = find(window);
    if (it == registry().end())
        return std::nullopt;
    return *it;
}

std::vector<WindowEntry> entries() { return registry(); }

std::optional<WindowEntry> launcherAt(int index)
{
    // Searched from the end, so the latest entry in the list wins a shared index.
    const auto it = std::find_if(registry().rbegin(), registry().rend(),
                                 [index](const WindowEntry &e) { return e.launcher && e.launcher->index == index; });
    if (it == registry().rend())
        return std::nullopt;
    return *it;
}

}  // namespace menus

void placeAndShow(QWidget &window, int topTwips, int leftTwips, bool activate)
{
    // Fifteen twips make one pixel here, in whole-number division: 3975 becomes 265, and 10
    // becomes 0. With no parent window the position is left alone.
    if (const QWidget *main = windowParent())
        window.move(main->geometry().topLeft() + QPoint(leftTwips / 15, topTwips / 15));
    window.show();
    window.raise();
    if (activate)
        window.activateWindow();
}

}  // namespace pelorin
