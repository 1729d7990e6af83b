// The waveform box of the level display: the points of the block shown last, black on light blue,
// spread over the box's width (sample 0 at the left edge, the block's last sample at the right).
#pragma once

#include <QByteArray>
#include <QWidget>

namespace pelorin::accessories {

class WaveBox : public QWidget {
    Q_OBJECT
public:
    explicit WaveBox(QWidget *parent = nullptr);

    void setBlock(const QByteArray &block);
    const QByteArray &block() const { return m_block; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QByteArray m_block;
};

}  // namespace pelorin::accessories
