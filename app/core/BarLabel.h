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
