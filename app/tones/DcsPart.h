// The main window's DCS controls: the DCS buttons of both VFOs and their code stepping buttons.
#pragma once

#include <QObject>

class QWidget;

namespace pelorin {

class Root;

class DcsPart : public QObject {
    Q_OBJECT
public:
    DcsPart(Root &root, QWidget *area);

private:
    Root &m_root;
};

}  // namespace pelorin
