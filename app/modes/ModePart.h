// The mode buttons of both VFOs on the main window.
#pragma once

#include <QObject>
#include <QString>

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

    // Selects the VFO1 (modeswitch) or VFO2 (modeswitch2) mode button named by a stored mode text
    // ("LSB", "USB", "CW", "CWR", "CWN", "CW-", "AM", "AMN", "FM", "FMN", ...).
    void modeswitch(const QString &modeText);
    void modeswitch2(const QString &modeText);

    // The ten buttons of each VFO, in the order LSB, USB, CW, CW r, AM, FM, CW n, CWr n, AM n, FM n.
    std::array<std::vector<QPushButton *>, 2> buttons;

private:
    Root &m_root;
};

}  // namespace pelorin
