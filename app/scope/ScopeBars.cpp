/*
 * Paints the scope from a ScopePicture that it only reads, and turns mouse positions into channel
 * numbers. One mapping serves both directions: pixelsOf() stretches picture twips to the widget's
 * present size for painting, and twipsAt() reverses it for the pointer. The widget holds a
 * reference and no copy, so the picture must outlive it, and a change shows only after a repaint.
 * Hovering and clicking leave as signals.
 */
#include "scope/ScopeBars.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace pelorin::scope {

namespace {

// The S-meter scale beside the bars: its texts and their tops, on both sides.
struct ScaleMark {
    const char *text;
    int top;
};
constexpr ScaleMark kSMarks[] = {{"+60", 60}, {"+40", 240}, {"+20", 420}, {"9", 600},
                                 {"7", 810},  {"5", 1020},  {"3", 1230},  {"1", 1440}};
constexpr int kScaleLefts[] = {0, 2070, 4350, 6600, 8700};

// The level labels are laid out in the control frame's twips; the picture lies 330 right of its left
// edge and 180 below its top.
QRect levelRect(const Label &l, int frameLeft) { return {frameLeft - 330, l.top - 180, 75, l.height}; }

}  // namespace

ScopeBars::ScopeBars(const ScopePicture &picture, QWidget *parent) : QWidget(parent), m_picture(picture)
{
    setObjectName(QStringLiteral("Picture1"));
    // Without tracking, Qt sends move events only while a button is held, and hovered() would stay
    // silent for a free pointer.
    setMouseTracking(true);
    setMinimumSize(sizeHint() / 2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor ScopeBars::colourOf(Colour c, const QPalette &palette)
{
    // With the top bit clear the value is a plain colour, red in the lowest byte: 0x00FF8000 gives
    // red 0, green 128, blue 255.
    if (!(c & 0x80000000u))
        return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    switch (c & 0xFF) {
    case 0x00:  // scroll bars
        return QColor(0xC8, 0xC8, 0xC8);
    case 0x05:  // window background
        return palette.color(QPalette::Base);
    case 0x08:  // window text
        return palette.color(QPalette::Text);
    case 0x09:  // caption text
        return QColor(Qt::white);
    case 0x0C:  // application workspace
        return QColor(0xAB, 0xAB, 0xAB);
    case 0x12:  // button text
        return palette.color(QPalette::ButtonText);
    default:
        return palette.color(QPalette::Button);
    }
}

QPoint ScopeBars::twipsAt(QPointF pixel) const
{
    const double sx = double(width()) / kWidth, sy = double(height()) / kHeight;
    // Rounds down because a drag past the left or top edge gives negative positions: at natural
    // size -0.5 pixels is -7.5 twips and becomes -8, where a cast alone would give -7.
    return {int(std::floor(pixel.x() / sx)) + kLeft, int(std::floor(pixel.y() / sy)) + kTop};
}

QRectF ScopeBars::pixelsOf(const QRect &twips) const
{
    const double sx = double(width()) / kWidth, sy = double(height()) / kHeight;
    return {(twips.x() - kLeft) * sx, (twips.y() - kTop) * sy, twips.width() * sx, twips.height() * sy};
}

void ScopeBars::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette &pal = palette();
    auto fill = [&](const QRect &twips, Colour c) {
        if (twips.height() > 0 && twips.width() > 0)
            p.fillRect(pixelsOf(twips), colourOf(c, pal));
    };
    p.fillRect(rect(), pal.color(QPalette::Window));
    fill({60, -30, 9495, 1905}, 0x80000008);  // the scope's background
    // Ascending order settles an overlap: channel 1 spans 240 to 285, and channel 2, starting at
    // 270, is painted over its end. ScopePicture::channelAt() gives channel 2 the same precedence.
    for (int c = 1; c <= kChannels; ++c) {
        const Column &col = m_picture.at(c);
        const int left = columnLeft(c), width = columnWidth(c);
        // Back to front: CHC, CHB, CH.
        for (const Label *l : {&col.chc, &col.chb, &col.ch})
            fill({left, l->top, width, l->height}, l->colour);
        const QRectF marker = pixelsOf({left, kMarkerTop, 30, kMarkerHeight});
        if (col.markerBack == kHighlight)
            p.fillRect(marker, colourOf(col.markerBack, pal));
        p.setPen(QPen(colourOf(col.markerBorder, pal), 0));
        p.drawRect(marker.adjusted(0, 0, -0.5, -0.5));
    }
    p.setPen(QPen(colourOf(kGrey, pal), 0));
    // Drawn after the columns so that no bar covers it. Its 9000 twips are 300 columns of 30.
    p.drawLine(pixelsOf({240, kBaseLine, 9000, 0}).topLeft(), pixelsOf({240, kBaseLine, 9000, 0}).topRight());

    QFont small = font();
    small.setPixelSize(std::max(7, int(pixelsOf({0, 0, 0, 180}).height())));
    p.setFont(small);
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    for (const ScaleMark &m : kSMarks)
        for (int left : {0, 9240})
            p.drawText(pixelsOf({left + (m.text[0] == '+' ? 0 : 60), m.top - 30, 400, 240}),
                       Qt::AlignLeft | Qt::AlignTop, QLatin1String(m.text));
    // The scale's texts fit their labels: the font shrinks to the widest frequency.
    QFont scaleFont = small;
    const QRectF label = pixelsOf({0, 1800, 795, 195});
    const double wide = QFontMetricsF(scaleFont).horizontalAdvance(QStringLiteral("888.888.888"));
    // Shrinks in proportion, with 2 pixels to spare: in a 53-pixel label, a text 60 wide at size
    // 12 gives 12 * 51 / 60, cut to 10. A text that fits keeps its size.
    if (wide > label.width() - 2)
        scaleFont.setPixelSize(std::max(6, int(scaleFont.pixelSize() * (label.width() - 2) / wide)));
    p.setFont(scaleFont);
    for (int i = 0; i < 5; ++i) {
        const QRectF r = pixelsOf({kScaleLefts[i], 1800, 795, 195});
        p.fillRect(r, colourOf(0x00404040, pal));
        p.setPen(colourOf(0x80000009, pal));
        p.drawText(r, Qt::AlignCenter, m_picture.scale[size_t(i)]);
    }
    // The left label lands at 210 - 330 = -120, outside the scope area; this is why kLeft is
    // negative.
    fill(levelRect(m_picture.levels[0], 210), m_picture.levels[0].colour);
    fill(levelRect(m_picture.levels[1], 9930), m_picture.levels[1].colour);
}

void ScopeBars::mouseMoveEvent(QMouseEvent *event)
{
    if (const int c = channelAt(event->position()))
        emit hovered(c);
}

void ScopeBars::mousePressEvent(QMouseEvent *event)
{
    // Pressing another button meanwhile stores 0 and so cancels a left click in progress.
    m_pressed = event->button() == Qt::LeftButton ? channelAt(event->position()) : 0;
}

void ScopeBars::mouseReleaseEvent(QMouseEvent *event)
{
    // A click: pressed and let go over the same column.
    const int c = event->button() == Qt::LeftButton ? channelAt(event->position()) : 0;
    // The test for zero is needed because a press and a release both off the columns would also
    // match.
    if (c && c == m_pressed)
        emit clicked(c);
    m_pressed = 0;
}

}  // namespace pelorin::scope
