// The mode buttons of both VFOs on the main window.
#pragma once

#include <QObject>

#include <array>
#include <vector>

class QPushButton;
class QWidget;

namespace pelorin {

class Root;

class ModePart : public QObject {
    Q_OBJECT
public:
    ModePart(Root &root, QWidget *area);

    // The ten buttons of each VFO, in the order LSB, USB, CW, CW r, AM, FM, CW n, CWr n, AM n, FM n.
    std::array<std::vector<QPushButton *>, 2> buttons;

private:
    Root &m_root;
};

}  // namespace pelorin
