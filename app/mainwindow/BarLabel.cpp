/*
 * Two labels that paint over one grid of equal cells, the label's width divided by the cell count,
 * so that a bar and its scale line up when both have the same width and count. Neither calls
 * QLabel's own painting, so the text is drawn only as coded here.
 */
#include "mainwindow/BarLabel.h"

#include <QPainter>

namespace pelorin {

BarLabel::BarLabel(int cells, const QColor &fill, QWidget *parent) : QLabel(parent), m_cells(cells), m_fill(fill) { }

void BarLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QString t = text();
    const qreal cell = qreal(width()) / m_cells;
    for (int i = 0; i < t.size() && i < m_cells; ++i) {
        if (t.at(i) != QLatin1Char('I'))
            continue;
        p.fillRect(QRectF(i * cell, 1, qMax<qreal>(1.0, cell - 1), height() - 2), m_fill);
    }
}

}  // namespace pelorin

namespace pelorin {

ScaleLabel::ScaleLabel(int cells, QList<Mark> marks, QWidget *parent)
    : QLabel(parent), m_cells(cells), m_marks(std::move(marks))
{
    QStringList texts;
    for (const Mark &m : m_marks)
        texts << m.text;
    setText(texts.join(QLatin1Char(' ')));
}

void ScaleLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics fm(font());
    const qreal cell = qreal(width()) / m_cells;
    for (const Mark &m : m_marks) {
        const int w = fm.horizontalAdvance(m.text);
        // Centred on the cell's end, then kept inside the label: at width 200 with 20 cells, a 14
        // pixel text for cell 20 moves from 193 to 186.
        int x = qRound(m.cell * cell - w / 2.0);
        x = qBound(0, x, width() - w);
        p.drawText(x, 0, w, height(), Qt::AlignVCenter | Qt::AlignLeft, m.text);
        p.drawLine(QPointF(m.cell * cell - 1, height() - 2), QPointF(m.cell * cell - 1, height()));
    }
}

}  // namespace pelorin
