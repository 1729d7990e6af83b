#include "windows/PressAtOnce.h"

#include "windows/AccessibleGate.h"
#include "windows/InputGate.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <utility>

namespace pelorin {

namespace {

// A click could come to the button now: it is shown and enabled, its window is shown (a window that
// closes hides itself first), no modal window blocks it, and no restart or exit is closing it.
bool clickCouldAct(const QAbstractButton &button)
{
    const QWidget &window = *button.window();
    return button.isEnabled() && button.isVisible() && window.isVisible() && !blockedByModal(window) &&
           windowTakesInput(button);
}

// A check box or option button could be toggled now as a click could: it is shown (with every parent
// and its window), enabled, no modal window blocks its window, and no restart or exit is closing it.
// The program toggles a box whether shown or not; a screen reader only one that a click could reach.
bool toggleCouldAct(const QAbstractButton &button) { return inputCouldReach(button); }

// The button's caption as a name, as it is read: the mnemonic's marks taken out ("&&" stands for
// "&"), and each run of blanks and line breaks one blank ("VOICE  ID" is "VOICE ID").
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
    return out.simplified();
}

// What a button is to a screen reader; push buttons and tool buttons are pressed, check boxes and
// option buttons toggled.
QAccessible::Role roleOf(const QAbstractButton &button)
{
    if (qobject_cast<const QCheckBox *>(&button))
        return QAccessible::CheckBox;
    if (qobject_cast<const QRadioButton *>(&button))
        return QAccessible::RadioButton;
    return QAccessible::Button;
}

class AccessibleButton final : public QAccessibleWidget {
public:
    explicit AccessibleButton(QAbstractButton *button) : QAccessibleWidget(button, roleOf(*button)) { }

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
        else if (auto *box = qobject_cast<QCheckBox *>(button()); box && box->checkState() == Qt::PartiallyChecked)
            s.checkStateMixed = true;
        if (button()->isDown())
            s.pressed = true;
        if (auto *push = qobject_cast<QPushButton *>(button()); push && push->isDefault())
            s.defaultButton = true;
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled()) {
            if (button()->isCheckable())
                names << toggleAction();
            if (role() != QAccessible::RadioButton)
                names << pressAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override
    {
        const bool press = actionName == pressAction() && role() != QAccessible::RadioButton;
        const bool toggle = actionName == toggleAction() && button()->isCheckable();
        if (!press && !toggle) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        // A check box or option button is toggled (its handlers act on its state, Controls.h) or
        // pressed by a click, either from the event loop as a push button's press: the call is answered
        // at once, and a handler that opens a message box (a box whose port is not set) runs that
        // box's loop after the screen reader has its answer. Either acts only where a click could, when
        // asked and when it comes: shown, enabled, not behind a modal window, not in a window a way out
        // is closing.
        QAbstractButton *pressed = button();
        if (role() != QAccessible::Button) {
            if (!toggleCouldAct(*pressed))
                return;
            QMetaObject::invokeMethod(
                pressed,
                [pressed, toggle] {
                    if (!toggleCouldAct(*pressed))
                        return;
                    if (toggle)
                        pressed->toggle();
                    else
                        pressed->click();
                },
                Qt::QueuedConnection);
            return;
        }
        // Each press is a click of its own; so is a toggle of a checkable push button, which the
        // toolkit flips without a click (the handlers of the click never heard of it). The press is
        // answered at once and its click comes from the event loop: a click whose handler runs a
        // modal window (a dialog, a message box) would keep the screen reader waiting for the answer
        // until that window is closed. Queued clicks come one per press, in the order of the presses;
        // a button that a click could not reach by then (greyed, hidden, its window closed, blocked by
        // a modal window or closing for a way out) does nothing, and one deleted meanwhile takes its
        // clicks with it.
        if (!clickCouldAct(*pressed))
            return;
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
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }
};

QAccessibleInterface *buttonFactory(const QString &className, QObject *object)
{
    // Push buttons and tool buttons with a menu keep the toolkit's interface (show menu). Whether a
    // button is checkable is asked at each use: a button can become checkable after its interface
    // was made.
    QAbstractButton *button = nullptr;
    if (className == QLatin1String("QPushButton")) {
        auto *push = qobject_cast<QPushButton *>(object);
        if (push && !push->menu())
            button = push;
    } else if (className == QLatin1String("QToolButton")) {
        auto *tool = qobject_cast<QToolButton *>(object);
        if (tool && !tool->menu() && !tool->defaultAction())
            button = tool;
    } else if (className == QLatin1String("QCheckBox") || className == QLatin1String("QRadioButton")) {
        button = qobject_cast<QAbstractButton *>(object);
    }
    return button ? new AccessibleButton(button) : nullptr;
}

}  // namespace

void installPressAtOnce()
{
    installInputGate();
    static bool installed = false;
    if (std::exchange(installed, true))
        return;
    QAccessible::installFactory(&buttonFactory);
    installAccessibleGate();
}

}  // namespace pelorin
