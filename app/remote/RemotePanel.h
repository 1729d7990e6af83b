// What the remote-control windows need of the main window beyond the station: the main window is the
// panel the server reads its status lines from and the remote commands press, and the panel the
// client draws the remote station on. The main window implements it and installs it while it lives.
#pragma once

#include "remote/RemoteLink.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

class QLabel;
class QPushButton;

namespace pelorin {
class EntryPart;
class TransmitPart;
class TuningPart;
class VfoDisplays;
namespace transverter {
class Displays;
}
}  // namespace pelorin

namespace pelorin::remote {

// The main window's controls the remote windows read and set: the VFO1 display (its colour), the
// meters, the transverter displays, the panel lamps and the CAT button.
struct PanelControls {
    QLabel *DISPLAY1 = nullptr;
    QLabel *smeter = nullptr, *pometer = nullptr, *digsmeter = nullptr, *discmeter = nullptr;
    std::array<QLabel *, 2> TDISPLAY{};
    QLabel *FASTTUNE1 = nullptr, *MEMPIC1 = nullptr, *VFOpic = nullptr, *STEPpic = nullptr;
    QLabel *crosspic1 = nullptr, *catpic1 = nullptr, *TXPIC1 = nullptr;
    QPushButton *OpenSer = nullptr;
};

class RemotePanel {
public:
    virtual ~RemotePanel() = default;

    virtual PanelControls controls() const = 0;
    // The frequency displays and whether the transverter displays are shown.
    virtual VfoDisplays &displays() = 0;
    virtual transverter::Displays &transverterDisplays() = 0;
    // What the main window and the remote windows share about the link.
    virtual LinkState &linkState() = 0;
    // The main window's parts the remote commands press (the entry part may not be made yet).
    virtual TuningPart &tuning() = 0;
    virtual TransmitPart &transmit() = 0;
    virtual EntryPart *entry() = 0;
    // The main window's handlers: a mode button, "TX off", the CAT link down.
    virtual void modeButton_Click(int vfo, std::uint8_t mode) = 0;
    virtual void TXoff_Click(int index) = 0;
    virtual void CloseSer_Click() = 0;
    // The transverter button (TRANS): its state, nothing while the button bar is not made.
    virtual std::optional<bool> transverterOn() const = 0;
    virtual void setTransverterOn(bool on) = 0;
    virtual void showStatusMessage(const QString &text) = 0;

protected:
    RemotePanel() = default;
};

// The main window's, while it lives (nullptr before and after).
RemotePanel *remotePanel();
void setRemotePanel(RemotePanel *panel);

}  // namespace pelorin::remote
