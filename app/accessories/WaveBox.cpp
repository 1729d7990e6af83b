/*
 * Draws the last block as separate dots, worked out anew at every repaint so that they fit the
 * box's current size.
 */
#include "accessories/WaveBox.h"

#include "accessories/LevelDisplay.h"

#include <QPainter>

namespace pelorin::accessories {

WaveBox::WaveBox(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0xFF));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
}

void WaveBox::setBlock(const QByteArray &block)
{
    m_block = block;
    update();
}

void WaveBox::paintEvent(QPaintEvent *)
{
    // A single sample would make the divisor below 0, so only the background shows.
    if (m_block.size() < 2)
        return;
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    // A width of 201 and 101 samples give 200 / 100 = 2, so x 50 moves to 100.
    const qreal xScale = qreal(width() - 1) / qreal(m_block.size() - 1);
    QVector<QPointF> points = LevelDisplay::wavePoints(m_block, height() - 1);
    for (QPointF &pt : points)
        pt.setX(pt.x() * xScale);
    p.drawPoints(points.constData(), int(points.size()));
}

}  // namespace pelorin::accessories
