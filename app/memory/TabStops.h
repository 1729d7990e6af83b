// TabStopDelegate draws rows whose fields are joined by TABs at tab stops given in dialog units (a
// quarter of the font's average character width), a TAB moving to the first stop beyond the text.
#pragma once

#include <QStyledItemDelegate>
#include <QWidget>

#include <vector>

namespace pelorin {

class TabStopDelegate : public QStyledItemDelegate {
public:
    explicit TabStopDelegate(QObject *parent) : QStyledItemDelegate(parent) { }
    void setTabStops(std::vector<int> dialogUnits) { m_stops = std::move(dialogUnits); }
    const std::vector<int> &tabStops() const { return m_stops; }

    // Where each TAB-separated field of `text` starts, in pixels from the left, for a font with these
    // metrics.
    static std::vector<int> fieldPositions(const QString &text, const QFontMetrics &fm, const std::vector<int> &stops);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    std::vector<int> m_stops;
};

// Column heads above TAB-separated lists: each head stands where its field starts in `sample`.
class TabHeader : public QWidget {
public:
    TabHeader(const QStringList &heads, const QString &sample, const TabStopDelegate *delegate, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_heads;
    QString m_sample;
    const TabStopDelegate *m_delegate;
};

}  // namespace pelorin
