/*
 * Paints the label's text as bars instead of letters, the position of each character choosing its
 * cell.
 */
#include "core/BarLabel.h"

#include <QPainter>

namespace pelorin {

BarLabel::BarLabel(int cells, const QColor &fill, QWidget *parent) : QLabel(parent), m_cells(cells), m_fill(fill)
{
}

void BarLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QString t = text();
    const qreal cell = qreal(width()) / m_cells;
    for (int i = 0; i < t.size() && i < m_cells; ++i) {
        if (t.at(i) != QLatin1Char('I'))
            continue;
        // The pixel taken off the width is the gap between cells; a very narrow cell still paints
        // one pixel.
        p.fillRect(QRectF(i * cell, 1, qMax<qreal>(1.0, cell - 1), height() - 2), m_fill);
    }
}

}  // namespace pelorin
