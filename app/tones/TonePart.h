// The main window's CTCSS controls: the encoder and decoder buttons of both VFOs and their tone
// stepping buttons.
#pragma once

#include <QObject>

class QWidget;

namespace pelorin {

class Root;

class TonePart : public QObject {
    Q_OBJECT
public:
    TonePart(Root &root, QWidget *area);

private:
    Root &m_root;
};

}  // namespace pelorin
