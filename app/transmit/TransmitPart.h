// The main window's transmit controls: PTT, repeater shift and offset, simplex and reverse, tone off,
// and the satellite tracking buttons.
#pragma once

#include <QObject>

class QWidget;

namespace pelorin {

class Root;

class TransmitPart : public QObject {
    Q_OBJECT
public:
    TransmitPart(Root &root, QWidget *area);

private:
    Root &m_root;
};

}  // namespace pelorin
