#include "windows/PressAtOnce.h"

#include "windows/InputGate.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPushButton>

#include <utility>

namespace pelorin {

namespace {

// A click could come to the button now: it is shown and enabled, its window is shown (a window that
// closes hides itself first), no modal window blocks it, and no restart or exit is closing it.
bool clickCouldAct(const QPushButton &button)
{
    const QWidget &window = *button.window();
    return button.isEnabled() && button.isVisible() && window.isVisible() && !blockedByModal(window) &&
           windowTakesInput(button);
}

// The button's caption as a name: the mnemonic's marks taken out ("&&" stands for "&").
QString captionName(const QString &caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&'))
                out += caption.at(++i);
            continue;
        }
        out += caption.at(i);
    }
    return out;
}

class AccessiblePushButton final : public QAccessibleWidget {
public:
    explicit AccessiblePushButton(QPushButton *button) : QAccessibleWidget(button, QAccessible::Button) { }

    QString text(QAccessible::Text t) const override
    {
        QString str;
        if (t == QAccessible::Name) {
            str = widget()->accessibleName();
            if (str.isEmpty())
                str = captionName(button()->text());
        } else if (t == QAccessible::Accelerator) {
            const QKeySequence key = button()->shortcut();
            if (!key.isEmpty())
                str = key.toString(QKeySequence::NativeText);
        }
        return str.isEmpty() ? QAccessibleWidget::text(t) : str;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (button()->isCheckable())
            s.checkable = true;
        if (button()->isChecked())
            s.checked = true;
        if (button()->isDown())
            s.pressed = true;
        if (button()->isDefault())
            s.defaultButton = true;
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled()) {
            if (button()->isCheckable())
                names << toggleAction();
            names << pressAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override
    {
        if (actionName != pressAction() && !(actionName == toggleAction() && button()->isCheckable())) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        // Each press is a click of its own; so is a toggle of a checkable button, which the toolkit
        // flips without a click (the handlers of the click never heard of it). The press is answered
        // at once and its click comes from the event loop: a click whose handler runs a modal window
        // (a dialog, a message box) would keep the screen reader waiting for the answer until that
        // window is closed. Queued clicks come one per press, in the order of the presses; a button
        // that a click could not reach by then (greyed, hidden, its window closed, blocked by a modal
        // window or closing for a way out) does nothing, and one deleted meanwhile takes its clicks
        // with it.
        if (!clickCouldAct(*button()))
            return;
        QPushButton *pressed = button();
        QMetaObject::invokeMethod(
            pressed,
            [pressed] {
                if (clickCouldAct(*pressed))
                    pressed->click();
            },
            Qt::QueuedConnection);
    }

    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        if (actionName == pressAction() && !button()->shortcut().isEmpty())
            return {button()->shortcut().toString()};
        return {};
    }

private:
    QPushButton *button() const { return static_cast<QPushButton *>(widget()); }
};

QAccessibleInterface *pushButtonFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String("QPushButton"))
        return nullptr;
    auto *button = qobject_cast<QPushButton *>(object);
    // Buttons with a menu keep the toolkit's interface (show menu). Whether a button is checkable
    // is asked at each use: a button can become checkable after its interface was made.
    if (!button || button->menu())
        return nullptr;
    return new AccessiblePushButton(button);
}

}  // namespace

void installPressAtOnce()
{
    installInputGate();
    static bool installed = false;
    if (std::exchange(installed, true))
        return;
    QAccessible::installFactory(&pushButtonFactory);
}

}  // namespace pelorin
