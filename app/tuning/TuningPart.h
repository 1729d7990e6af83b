// The main window's step buttons: MHz, kHz and Hz up and down for both VFOs with auto-repeat, and the
// VFO copy and exchange buttons.
#pragma once

#include <QObject>

class QWidget;

namespace pelorin {

class Root;

class TuningPart : public QObject {
    Q_OBJECT
public:
    TuningPart(Root &root, QWidget *area);

private:
    Root &m_root;
};

}  // namespace pelorin
