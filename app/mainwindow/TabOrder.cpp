#include "mainwindow/TabOrder.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QWidget>

#include <algorithm>

namespace pelorin {

namespace {

// A control Tab stops at by itself: one that takes the focus by Tab and is not a part of a list,
// combo box or spin box (those move their focus on their own).
bool isTabStop(const QWidget *w, const QWidget *window)
{
    if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
        return false;
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea *>(p) || qobject_cast<const QComboBox *>(p) ||
            qobject_cast<const QAbstractSpinBox *>(p))
            return false;
    return true;
}

QList<QWidget *> tabStopsOf(QWidget *window)
{
    QList<QWidget *> out;
    for (QWidget *w : window->findChildren<QWidget *>())
        if (isTabStop(w, window))
            out.push_back(w);
    return out;
}

}  // namespace

void orderTabStops(QWidget *window, const QList<QWidget *> &first)
{
    struct Placed {
        QWidget *w;
        QRect at;  // in the window's coordinates
    };
    std::vector<Placed> rest;
    for (QWidget *w : tabStopsOf(window))
        if (!first.contains(w))
            rest.push_back({w, QRect(w->mapTo(window, QPoint(0, 0)), w->size())});

    // Rows from the top: a control belongs to the row of the control above it in the list when its top
    // is within half that row's first control's height; each row then reads from the left.
    std::stable_sort(rest.begin(), rest.end(), [](const Placed &a, const Placed &b) { return a.at.y() < b.at.y(); });
    for (auto row = rest.begin(); row != rest.end();) {
        const int limit = row->at.y() + std::max(1, row->at.height() / 2);
        auto end = std::find_if(row, rest.end(), [limit](const Placed &p) { return p.at.y() > limit; });
        std::stable_sort(row, end, [](const Placed &a, const Placed &b) { return a.at.x() < b.at.x(); });
        row = end;
    }

    QList<QWidget *> order = first;
    for (const Placed &p : rest)
        order.push_back(p.w);
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

QList<QWidget *> tabChain(QWidget *window, QWidget *start)
{
    const QList<QWidget *> stops = tabStopsOf(window);
    QList<QWidget *> out;
    QWidget *w = start;
    do {
        if (stops.contains(w) && !out.contains(w))
            out.push_back(w);
        w = w->nextInFocusChain();
    } while (w && w != start);
    return out;
}

}  // namespace pelorin
