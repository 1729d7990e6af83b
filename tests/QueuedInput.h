// Input for a push button as it comes from outside: a screen reader's press (answered at once, its
// click queued), or the mouse's press and release or the keyboard's space bar, posted as they stand
// in the queue before the program handles them.
#pragma once

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

namespace pelorin::test {

// How input reaches a button: a screen reader's press (its click queued), or the mouse's press and
// release or the keyboard's space bar already in the queue.
enum class Path { Press, Mouse, Key };

inline const char *pathName(Path p) { return p == Path::Press ? "press" : p == Path::Mouse ? "mouse" : "key"; }

inline void queueInput(QPushButton *button, Path path)
{
    if (path == Path::Press) {
        QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        return;
    }
    for (const bool down : {true, false}) {
        QEvent *e = nullptr;
        if (path == Path::Mouse) {
            const QPointF at = QRectF(button->rect()).center();
            e = new QMouseEvent(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, at,
                                button->mapToGlobal(at), Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                                Qt::NoModifier);
        } else {
            e = new QKeyEvent(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier,
                              QStringLiteral(" "));
        }
        QCoreApplication::postEvent(button, e);
    }
}

}  // namespace pelorin::test
