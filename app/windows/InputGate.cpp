#include "windows/InputGate.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

namespace pelorin {

namespace {

// Where the toolkit's own word on a window (blocked by a modal window or not) is kept: on its window
// handle, as the toolkit tells it.
constexpr const char *kBlockedByModal = "pelorinBlockedByModal";

// The window a widget stands in: a menu that pops up stands in the window of what it pops up from.
const QWidget *standsIn(const QWidget &widget)
{
    const QWidget *window = widget.window();
    while (window->windowType() == Qt::Popup && window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

class InputGate final : public QObject {
public:
    void beginNewRun()
    {
        m_underWay = false;
        m_closing.clear();
        m_shownAtBegin.clear();
    }

    void beginWayOut()
    {
        if (std::exchange(m_underWay, true))
            return;
        m_closing.clear();
        m_shownAtBegin.clear();
        for (QWidget *w : QApplication::topLevelWidgets()) {
            m_closing.emplace_back(w);
            if (w->isVisible())
                m_shownAtBegin.emplace_back(w);
        }
    }

    void endWayOut()
    {
        m_underWay = false;
        m_shownAtBegin.clear();
        std::erase_if(m_closing, [](const QPointer<QWidget> &w) { return !w || w->isVisible(); });
    }

    bool closing(const QWidget *window) const
    {
        return std::any_of(m_closing.begin(), m_closing.end(),
                           [window](const QPointer<QWidget> &w) { return w.data() == window; });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ContextMenu:
            // Input for a window that a way out is closing comes to nothing, and so does input for a
            // popup opened from a window that a modal window blocks or a way out is closing.
            return watched->isWidgetType() && refused(*static_cast<QWidget *>(watched));
        case QEvent::Shortcut:
            // A shortcut comes to its action (a menu item's), not to a widget: it acts where a click on
            // the item could.
            if (auto *action = qobject_cast<QAction *>(watched))
                return !actionTakesInput(*action);
            return !m_closing.empty() && watched->isWidgetType() && closing(static_cast<QWidget *>(watched)->window());
        case QEvent::Show:
            // A window closed by a way out that is over, and shown again since, is a window as any. So is
            // a window that was out of sight when the way out began and is shown during it (a dialog
            // made at the start, shown by the restart): a window is judged by when it was shown, not by
            // when it was made. The main window, shown again by the restart, was there: it stays closed
            // until the restart is over.
            if (!m_closing.empty() && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow() &&
                (!m_underWay || !shownAtBegin(watched)))
                std::erase_if(m_closing, [watched](const QPointer<QWidget> &w) { return !w || w.data() == watched; });
            return false;
        case QEvent::WindowBlocked:
        case QEvent::WindowUnblocked:
            if (watched->isWindowType())
                watched->setProperty(kBlockedByModal, event->type() == QEvent::WindowBlocked);
            return false;
        default:
            return false;
        }
    }

private:
    // Input for `widget` comes to nothing: its window is closing for a way out, or it is a popup (a
    // menu, a combo box's list) that pops up from a window closing or blocked by a modal window.
    bool refused(const QWidget &widget) const
    {
        const QWidget *window = widget.window();
        if (window->windowType() != Qt::Popup)
            return !m_closing.empty() && closing(window);
        const QWidget *from = standsIn(widget);
        return closing(window) || (from != window && (closing(from) || blockedByModal(*from)));
    }

    bool shownAtBegin(const QObject *window) const
    {
        return std::any_of(m_shownAtBegin.begin(), m_shownAtBegin.end(),
                           [window](const QPointer<QWidget> &w) { return w.data() == window; });
    }

    bool m_underWay = false;
    // The windows there when the way out began (the main window among them); gone ones drop out.
    std::vector<QPointer<QWidget>> m_closing;
    // Of them, the ones shown then: while the way out runs, only they stay closed when shown again.
    std::vector<QPointer<QWidget>> m_shownAtBegin;
};

InputGate *&gate()
{
    static InputGate *g = nullptr;
    return g;
}

}  // namespace

void installInputGate()
{
    if (!gate()) {
        // Lives as long as the application: the filter goes with it.
        gate() = new InputGate;
        gate()->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(gate());
        QObject::connect(gate(), &QObject::destroyed, [] { gate() = nullptr; });
    }
    gate()->beginNewRun();
}

void beginWayOutInput()
{
    if (gate())
        gate()->beginWayOut();
}

void endWayOutInput()
{
    if (gate())
        gate()->endWayOut();
}

bool windowTakesInput(const QWidget &widget) { return !gate() || !gate()->closing(widget.window()); }

bool blockedByModal(const QWidget &window)
{
    const QWindow *handle = window.window()->windowHandle();
    return handle && handle->property(kBlockedByModal).toBool();
}

bool inputCouldReach(const QWidget &widget)
{
    const QWidget &window = *standsIn(widget);
    return widget.isEnabled() && !blockedByModal(window) && windowTakesInput(window);
}

bool actionTakesInput(const QAction &action)
{
    if (!action.isEnabled())
        return false;
    for (const QObject *object : action.associatedObjects()) {
        if (!object->isWidgetType())
            continue;
        const QWidget *window = standsIn(*static_cast<const QWidget *>(object));
        if (!windowTakesInput(*window) || blockedByModal(*window))
            return false;
    }
    return true;
}

}  // namespace pelorin
