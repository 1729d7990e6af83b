// A meter bar: its text is a run of "I" (one per step, blanks for empty cells, as the meters write
// it); it paints each "I" as a filled cell of a fixed grid, so the run lines up with the scale above.
#pragma once

#include <QLabel>

namespace pelorin {

class BarLabel : public QLabel {
    Q_OBJECT
public:
    BarLabel(int cells, const QColor &fill, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_cells;
    QColor m_fill;
};

}  // namespace pelorin

namespace pelorin {

// The scale over a meter bar: each mark's text stands at the end of its cell of the bar below.
class ScaleLabel : public QLabel {
    Q_OBJECT
public:
    struct Mark {
        int cell;
        QString text;
    };
    ScaleLabel(int cells, QList<Mark> marks, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_cells;
    QList<Mark> m_marks;
};

}  // namespace pelorin
