// The main window's Tab order: the controls that start a session first, then the rest as the window
// reads, row by row from the top, each row from the left.
#pragma once

#include <QList>

class QWidget;

namespace pelorin {

// Chains every control of `window` that Tab reaches: `first` in their order, then the others in
// reading order. Controls inside a list, combo box or spin box stay with their owner.
void orderTabStops(QWidget *window, const QList<QWidget *> &first);

// The controls of `window` that Tab reaches, in the order Tab visits them from `start`.
QList<QWidget *> tabChain(QWidget *window, QWidget *start);

}  // namespace pelorin
