// Controls in the main window's design style.
#pragma once

#include "windows/InputGate.h"

#include <QAbstractButton>
#include <QAction>
#include <QPushButton>
#include <QRect>
#include <QSignalBlocker>

#include <memory>

namespace pelorin {

// A push button of the design: named (objectName), placed, in the design's small font, reachable
// by Tab but not taking the focus from a click.
inline QPushButton *designButton(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry,
                                 qreal pointSize = 8)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    QFont f = b->font();
    f.setPointSizeF(pointSize);
    b->setFont(f);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// Check boxes and option buttons act on their state, never on a click: the mouse, the keyboard, an
// accessibility "Toggle" (which toggles and clicks nothing) and the program's setChecked all change
// it alike. A view that draws such a control from its owner's state blocks the control's signals
// while it does (QSignalBlocker), so that drawing acts on nothing.

// Runs `act(on)` whenever the box's state changes.
template <typename Act> void onToggled(QAbstractButton *box, QObject *context, Act act)
{
    QObject::connect(box, &QAbstractButton::toggled, context, [act](bool on) { act(on); });
}

// Runs `act()` whenever the option becomes the chosen one, and when a click (which also comes from
// the keyboard or an accessibility "Press") falls on the option already chosen, which no toggle
// reports: that chooses it again.
template <typename Act> void onChosen(QAbstractButton *option, QObject *context, Act act)
{
    QObject::connect(option, &QAbstractButton::toggled, context, [act](bool on) {
        if (on)
            act();
    });
    auto chosenBefore = std::make_shared<bool>(false);
    QObject::connect(option, &QAbstractButton::pressed, context,
                     [option, chosenBefore] { *chosenBefore = option->isChecked(); });
    QObject::connect(option, &QAbstractButton::clicked, context, [option, chosenBefore, act] {
        const bool again = *chosenBefore && option->isChecked();
        *chosenBefore = false;
        if (again)
            act();
    });
}

// Runs `act()` when the menu item `action` is triggered where a click on it could act (InputGate.h): its
// click, its shortcut or a screen reader's press, which triggers the action directly, past every event
// and every gate on them. Behind a modal window or in a window that a way out is closing it does nothing.
// A checkable item that does not act keeps the check it had (triggering flipped it first).
template <typename Act> void onTriggered(QAction *action, QObject *context, Act act)
{
    QObject::connect(action, &QAction::triggered, context, [action, act](bool checked) {
        if (actionTakesInput(*action)) {
            act();
        } else if (action->isCheckable()) {
            const QSignalBlocker block(action);
            action->setChecked(!checked);
        }
    });
}

// Draws a box or option from its owner's state without acting on it.
inline void showChecked(QAbstractButton *button, bool on)
{
    const QSignalBlocker block(button);
    button->setChecked(on);
}

// A push button that acts on a click and stays pressed while what the click armed holds (the write
// buttons): checkable, so that it shows the arm and a screen reader says so. The one action the
// accessibility interface offers such a button is "Toggle", which toggles and clicks nothing: the
// state would be drawn back a moment later with nothing armed. Here a change of state that no press
// began (a Toggle, or the program's setChecked) is put back and the button clicked instead, so that
// it does what the mouse, the space bar and click() do. Its owner draws the state with showChecked.
inline void clickOnToggle(QAbstractButton *button)
{
    button->setCheckable(true);
    struct Press {
        bool held = false;      // a press began: the toggle that follows is the click's own
        bool clicking = false;  // the click below is under way
    };
    auto press = std::make_shared<Press>();
    QObject::connect(button, &QAbstractButton::pressed, button, [press] { press->held = true; });
    QObject::connect(button, &QAbstractButton::released, button, [press] { press->held = false; });
    QObject::connect(button, &QAbstractButton::toggled, button, [button, press](bool on) {
        if (press->held || press->clicking)
            return;
        showChecked(button, !on);
        press->clicking = true;
        button->click();
        press->clicking = false;
    });
}

}  // namespace pelorin
