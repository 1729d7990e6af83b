// A check box changed by a click, by the program, or by an accessibility "Toggle" as a screen reader
// or a keyboard tool gives it: a window's box must do the same whichever way it changed.
#pragma once

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QCoreApplication>

#include <gtest/gtest.h>

namespace pelorin::test {

enum class BoxChange { Click, Program, AccessibleToggle };

inline const char *boxChangeName(BoxChange how)
{
    switch (how) {
    case BoxChange::Click:
        return "click";
    case BoxChange::Program:
        return "setChecked";
    case BoxChange::AccessibleToggle:
        return "accessible toggle";
    }
    return "";
}

inline constexpr BoxChange kBoxChanges[] = {BoxChange::Click, BoxChange::Program, BoxChange::AccessibleToggle};

inline void changeBox(QCheckBox *box, BoxChange how)
{
    switch (how) {
    case BoxChange::Click:
        box->click();
        break;
    case BoxChange::Program:
        box->setChecked(!box->isChecked());
        break;
    case BoxChange::AccessibleToggle: {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(box);
        ASSERT_TRUE(a && a->actionInterface());
        a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        // The Toggle is answered at once; the box toggles from the event loop.
        QCoreApplication::sendPostedEvents(box, QEvent::MetaCall);
        break;
    }
    }
}

}  // namespace pelorin::test
