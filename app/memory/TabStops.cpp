/*
 * Lays out TAB-separated text in columns, for list rows and for the heads above them. One function
 * turns a text, a font and the tab stops into pixel positions; the delegate calls it for the row
 * it paints, the header for a sample row with that delegate's stops. Heads and rows line up only
 * while both use the same font and the sample's fields reach the same stops as the real ones.
 */
#include "memory/TabStops.h"

#include <QApplication>
#include <QPainter>

namespace pelorin {

// ---- TabStopDelegate -----------------------------------------------------------------------------------

std::vector<int> TabStopDelegate::fieldPositions(const QString &text, const QFontMetrics &fm,
                                                 const std::vector<int> &stops)
{
    const double unit = fm.averageCharWidth() / 4.0;
    std::vector<int> out;
    int x = 0;
    const QStringList fields = text.split(QLatin1Char('\t'));
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            int next = -1;
            // The first stop strictly right of the text's end wins, so the stops must ascend. With
            // an average character width of 8, stops 20 and 60 lie at 40 and 120 pixels: a field
            // ending at 16 sends the next to 40, one ending at exactly 40 sends it to 120.
            for (int s : stops) {
                const int px = int(s * unit + 0.5);
                if (px > x) {
                    next = px;
                    break;
                }
            }
            // Past the last stop, two average character widths keep the fields from running
            // together.
            x = next >= 0 ? next : x + 2 * fm.averageCharWidth();
        }
        out.push_back(x);
        x += fm.horizontalAdvance(fields.at(i));
    }
    return out;
}

void TabStopDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // With the text cleared, the style paints only the rest of the item; otherwise it would draw
    // the raw text beneath the fields placed below.
    opt.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    const QFontMetrics fm(opt.font);
    const std::vector<int> xs = fieldPositions(text, fm, m_stops);
    const QStringList fields = text.split(QLatin1Char('\t'));
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(QPalette::Normal, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                             : QPalette::Text));
    // Each field's rectangle is as wide as the whole area but shifted right, so without the clip a
    // long row would run out of its cell.
    painter->setClipRect(area);
    for (qsizetype i = 0; i < fields.size(); ++i)
        painter->drawText(QRect(area.left() + xs[size_t(i)], area.top(), area.width(), area.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, fields.at(i));
    painter->restore();
}

// ---- TabHeader -----------------------------------------------------------------------------------------

TabHeader::TabHeader(const QStringList &heads, const QString &sample, const TabStopDelegate *delegate, QWidget *parent)
    : QWidget(parent), m_heads(heads), m_sample(sample), m_delegate(delegate)
{ }

void TabHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    // The lists draw their text a few pixels in from their frame; the heads follow them.
    const int inset = 4;
    // The stops are read at each paint, so the delegate must outlive the header. Heads beyond the
    // sample's last field have no position and are not drawn.
    const std::vector<int> xs = TabStopDelegate::fieldPositions(m_sample, QFontMetrics(font()), m_delegate->tabStops());
    for (qsizetype i = 0; i < m_heads.size() && size_t(i) < xs.size(); ++i)
        p.drawText(QRect(inset + xs[size_t(i)], 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, m_heads.at(i));
}

}  // namespace pelorin
