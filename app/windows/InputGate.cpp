#include "windows/InputGate.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <unordered_map>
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
        m_pressedIn.clear();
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
        case QEvent::ContextMenu:
            // Input for a window that a way out is closing comes to nothing, and so does input for a
            // popup opened from a window that a modal window blocks or a way out is closing.
            return watched->isWidgetType() && refused(*static_cast<QWidget *>(watched));
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            // As any input, and a key acts only in the window that took its press.
            if (!watched->isWidgetType())
                return false;
            if (event->type() != QEvent::ShortcutOverride && refused(*static_cast<QWidget *>(watched))) {
                forgetPress(*static_cast<QKeyEvent *>(event));
                return true;
            }
            return !keyActsIn(*static_cast<QWidget *>(watched), *static_cast<QKeyEvent *>(event));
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
            if (event->type() == QEvent::WindowBlocked)
                forgetPressesIn(watched);
            return false;
        default:
            return false;
        }
    }

private:
    // A key as the keyboard names it: by the key's place on the keyboard where the window system
    // tells it (a release carries the place of its press, whatever the modifiers held meanwhile),
    // else by the key's code.
    static qint64 keyOf(const QKeyEvent &key)
    {
        return key.nativeScanCode() != 0 ? (qint64(1) << 32) | key.nativeScanCode() : qint64(key.key());
    }

    void forgetPress(const QKeyEvent &key)
    {
        if (!key.isAutoRepeat() && key.type() != QEvent::KeyRelease)
            m_pressedIn.erase(keyOf(key));
    }

    // A key's press (the first one, not a repeat) is taken by the window it comes to: there, and only
    // there, its repeats and its one release act. A release (or a repeat) whose press another window
    // took (a dialog that closed on the press, so that the release comes to the window behind it), or
    // whose window a modal window blocked after the press, or that came with no press the program saw
    // (pressed in another program's window), does nothing; so do the repeats of a key held since, which
    // the window system may give as new presses. A key goes to the parents of the widget that
    // ignores it: the one release is judged once for them all. A shortcut's key asks its focus widget
    // first (ShortcutOverride): a repeat refused there is kept from the shortcuts too, and its press is
    // then refused as any key.
    bool keyActsIn(const QWidget &widget, QKeyEvent &key)
    {
        const QWidget *window = widget.window();
        const auto taken = m_pressedIn.find(keyOf(key));
        if (key.type() != QEvent::KeyRelease && !key.isAutoRepeat()) {
            // The window system repeats a held key as a release and a press at the same moment, which
            // the toolkit does not always tell from a new press: a press at the moment of a release
            // refused here is the held key's, and acts only where that one's press was taken.
            if (taken != m_pressedIn.end() && key.timestamp() != 0 && taken->second.refusedAt == key.timestamp()) {
                const bool acts = taken->second.window.data() == window;
                if (!acts && key.type() == QEvent::ShortcutOverride)
                    key.accept();
                return acts;
            }
            Press press;
            press.window = const_cast<QWidget *>(window);
            m_pressedIn[keyOf(key)] = press;
            return true;
        }
        bool acts = taken != m_pressedIn.end() && taken->second.window.data() == window;
        if (acts && key.type() == QEvent::KeyRelease && !key.isAutoRepeat()) {
            // The release judged before, going on from the widget it came to to that one's parent.
            Press &press = taken->second;
            const bool goesOn = press.release == &key && press.releasedAt == key.timestamp() && press.releasedTo &&
                                press.releasedTo->parentWidget() == &widget;
            acts = !press.release || goesOn;
            press.release = &key;
            press.releasedAt = key.timestamp();
            press.releasedTo = const_cast<QWidget *>(&widget);
        }
        if (!acts && key.type() == QEvent::KeyRelease && !key.isAutoRepeat())
            m_pressedIn[keyOf(key)].refusedAt = key.timestamp();
        if (!acts && key.type() == QEvent::ShortcutOverride)
            key.accept();  // no shortcut for it: its key comes as a key, and is refused there
        return acts;
    }

public:
    // A modal window now blocks `blocked`: the keys held in it were pressed before, and act no more.
    void forgetPressesIn(const QObject *blocked)
    {
        std::erase_if(m_pressedIn, [blocked](const auto &held) {
            const QWidget *w = held.second.window.data();
            return !w || w == blocked || w->windowHandle() == blocked;
        });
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
    // Where each key held now had its press taken: the window (gone ones read null).
    struct Press {
        QPointer<QWidget> window;
        // Its release, once it came (the event and its time): the key acts no more in the window.
        const QKeyEvent *release = nullptr;
        quint64 releasedAt = 0;
        QPointer<QWidget> releasedTo;
        // The time of the last release of the key refused: a press at that moment is its repeat.
        quint64 refusedAt = 0;
    };
    std::unordered_map<qint64, Press> m_pressedIn;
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

namespace {

// A click could find `widget` on the screen: it is shown, with its window and every parent between, in a
// window that is not minimized. A popup's list that is closed (a combo box's) is found through the
// control it pops up from.
bool shownToClicks(const QWidget &widget)
{
    // A window shown only as its icon (minimized) is visible to the toolkit, but offers nothing to click.
    if (widget.isVisible())
        return !widget.window()->isMinimized();
    const QWidget *window = widget.window();
    return window->windowType() == Qt::Popup && window->parentWidget() && widget.isVisibleTo(window) &&
           shownToClicks(*window->parentWidget());
}

}  // namespace

bool inputCouldReach(const QWidget &widget)
{
    const QWidget &window = *standsIn(widget);
    return shownToClicks(widget) && widget.isEnabled() && !blockedByModal(window) && windowTakesInput(window);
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
