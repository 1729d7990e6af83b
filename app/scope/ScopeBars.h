// The scope's picture as one custom-painted widget: the black scope area, the 300 columns of three
// overlapping bars each, the markers under them, the base line, the S-meter and frequency scales and
// the two level labels at the sides. It paints the BandScope's picture scaled to its own size
// (15 twips a pixel at its natural size) and finds the column under the pointer at any size.
#pragma once

#include "scope/ScopePicture.h"

#include <QWidget>

namespace pelorin::scope {

class ScopeBars : public QWidget {
    Q_OBJECT
public:
    // The drawing in the picture's twips: the level labels reach left and right of the scope area.
    static constexpr int kLeft = -135, kTop = -45, kWidth = 9855, kHeight = 2160;

    explicit ScopeBars(const ScopePicture &picture, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {kWidth / kTwipsPerPixel, kHeight / kTwipsPerPixel}; }
    // The picture's twips of a point of the widget, and the channel under it (0 for none).
    QPoint twipsAt(QPointF pixel) const;
    int channelAt(QPointF pixel) const { return m_picture.channelAt(twipsAt(pixel)); }
    // The widget's rectangle of a rectangle in the picture's twips.
    QRectF pixelsOf(const QRect &twips) const;

    // The colour a window colour value paints with (&H800000nn: the system colour nn).
    static QColor colourOf(Colour c, const QPalette &palette);

signals:
    void hovered(int channel);
    void clicked(int channel);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    const ScopePicture &m_picture;
    int m_pressed = 0;
};

}  // namespace pelorin::scope
