#include "platform/Desktop.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstring>

namespace pelorin {

namespace {

// Windows and dialogs; menus, tool tips, combo box lists and the like place themselves.
bool isPlacedWindow(const QWidget *w)
{
    if (!w || !w->isWindow() || (w->windowFlags() & Qt::FramelessWindowHint))
        return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

// The frame that the window system reported for this window; null while it has reported none.
QMargins reportedFrame(const QWidget *w)
{
    const QWindow *handle = w->windowHandle();
    if (!handle || !handle->handle())
        return {};
    return handle->frameMargins();
}

}  // namespace

QIcon programIcon() { return QIcon(QStringLiteral(":/pelorin/pelorin.svg")); }

QMargins frameAllowance(const QWidget *window)
{
    QMargins m = reportedFrame(window);
    if (!m.isNull())
        return m;
    if (const QWidget *parent = window->parentWidget()) {
        m = reportedFrame(parent->window());
        if (!m.isNull())
            return m;
    }
    for (const QWidget *other : QApplication::topLevelWidgets()) {
        if (other == window || !isPlacedWindow(other))
            continue;
        m = reportedFrame(other);
        if (!m.isNull())
            return m;
    }
    return kFrameGuess;
}

QRect availableArea(const QWidget *window)
{
    const QRect frame(window->pos(), window->size().grownBy(frameAllowance(window)));
    QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QRect placedInside(const QRect &frame, const QRect &area)
{
    QRect r = frame;
    // Right and bottom first, then left and top: a frame too large for the area ends at its top-left.
    if (r.right() > area.right())
        r.moveRight(area.right());
    if (r.bottom() > area.bottom())
        r.moveBottom(area.bottom());
    if (r.left() < area.left())
        r.moveLeft(area.left());
    if (r.top() < area.top())
        r.moveTop(area.top());
    return r;
}

void keepOnScreen(QWidget *window)
{
    if (window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const QRect area = availableArea(window);
    if (area.isEmpty())
        return;
    const QMargins frame = frameAllowance(window);
    const QSize room = area.size().shrunkBy(frame);
    const QSize fitted = window->size().boundedTo(room).expandedTo(window->minimumSize());
    if (fitted != window->size())
        window->resize(fitted);
    // A window that nobody placed is left to the window manager, which places it inside the screen.
    if (!window->testAttribute(Qt::WA_Moved) && !qobject_cast<QDialog *>(window))
        return;
    const QRect now(window->pos(), window->size().grownBy(frame));
    const QRect placed = placedInside(now, area);
    if (placed.topLeft() != now.topLeft())
        window->move(placed.topLeft());
}

WindowPlacement::WindowPlacement(QObject *parent) : QObject(parent)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

WindowPlacement::~WindowPlacement()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool WindowPlacement::eventFilter(QObject *watched, QEvent *event)
{
    // The show event comes before the window is mapped: a window moved here appears in its place.
    if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        if (isPlacedWindow(w))
            keepOnScreen(w);
    }
    return QObject::eventFilter(watched, event);
}

void setUpDesktop(QApplication &app)
{
    QApplication::setWindowIcon(programIcon());
    new WindowPlacement(&app);
}

bool isHelpArgument(const char *arg)
{
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "-help") == 0;
}

bool displayReachable(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;  // chosen on purpose: Qt's own message is the better one
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace pelorin
