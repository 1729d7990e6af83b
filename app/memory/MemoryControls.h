// What the memory parts (the memory lists with their recall, the write buttons and the special bank
// writes) use of the main window beyond the station: the controls they draw on, made by the main
// window and handed over when the parts are made, and the few handlers and values of the main window
// itself (MemoryControls, which the main window implements).
#pragma once

#include <QRect>
#include <QString>

class QFrame;
class QGroupBox;
class QLabel;
class QStatusBar;
class QTableView;
class QTimer;
class QWidget;

namespace pelorin {

class ModePart;
class TransmitPart;
class VfoDisplays;
namespace transverter {
class Displays;
}

namespace memory {

// The main window's controls and state objects the memory parts use.
struct MemoryWidgets {
    QWidget *window = nullptr;  // the main window: the parts' parent, searched for lists
    QWidget *canvas = nullptr;  // its drawing area, where the write buttons go
    VfoDisplays *displays = nullptr;
    const transverter::Displays *transverterDisplays = nullptr;
    // The views of the lower half, one shown at a time.
    QGroupBox *LOGFrame = nullptr, *SKEDFrame = nullptr, *MEMFrame = nullptr, *BCmemFrame = nullptr,
              *SpecialMEMFrame = nullptr, *REPmemFrame = nullptr, *Frame1 = nullptr;
    QTableView *logGrid = nullptr, *skedGrid = nullptr;
    // The VFO1 lamp strip that holds the recalled memory's lines, and the VFO and memory lamps.
    QFrame *VFOa0 = nullptr;
    QLabel *VFOpic = nullptr, *MEMPIC1 = nullptr;
    QStatusBar *statusBar = nullptr;
    QTimer *clockTimer = nullptr;  // the one-second clock
};

// The main window's handlers and values that the memory parts use.
class MemoryControls {
public:
    virtual ~MemoryControls() = default;

    // SAT ON / SAT OFF, as its button.
    virtual void satelliteButton_Click() = 0;
    // Stops the crossband repeater's loop.
    virtual void stopCrossbandLoop() = 0;
    // The repeater shift, reverse and tone part, and the mode buttons.
    virtual TransmitPart &transmit() = 0;
    virtual ModePart &modes() = 0;
    // The mode text of VFO1 (0) or VFO2 (1) that a stored row carries.
    virtual QString modeText(int vfo) const = 0;
    virtual void setModeText(int vfo, const QString &text) = 0;
    // The write arm all write buttons share: its count (0 when not armed) and the clock ticks since
    // it was set.
    virtual int &writeArmCount() = 0;
    virtual int &writeArmTicks() = 0;
    // Shows special memory bank `bank` (1..4) as its view button does.
    virtual void showSpecialBankView(int bank) = 0;
    // Slot `slot` (0..13) of the memory button row, in the canvas's coordinates.
    virtual QRect memorySlot(int slot) const = 0;

protected:
    MemoryControls() = default;
};

}  // namespace memory
}  // namespace pelorin
