// Controls in the main window's design style.
#pragma once

#include <QPushButton>
#include <QRect>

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

}  // namespace pelorin
