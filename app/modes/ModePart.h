// The operating modes of both VFOs on the main window: the ten mode buttons of each VFO, the mode
// lamps they set, the mode texts they store, the spoken mode names, and the mapping from a stored
// mode text to a mode button.
#pragma once

#include "core/CatCommands.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QEvent;
class QLabel;
class QPushButton;
class QWidget;

namespace pelorin {

class Radio;
class Station;
class VfoDisplays;
namespace tones {
class ToneLamps;
}

// The mode each VFO was last set to, as the main window keeps it for its other features: the mode
// text (Vfo1ModeText, Vfo2ModeText) and the CAT mode byte (Vfo1ModeByte, Vfo2ModeByte). Side 0 is
// VFO1, 1 VFO2.
class KeptModes {
public:
    virtual ~KeptModes() = default;
    virtual void keepModeText(int side, const QString &text) = 0;
    virtual void keepModeByte(int side, int modeByte) = 0;

protected:
    KeptModes() = default;
};

// The six mode lamps of a VFO, as bits of a lamp combination.
enum ModeLamp : unsigned {
    LampLsb = 1u << 0,
    LampUsb = 1u << 1,
    LampCw = 1u << 2,
    LampAm = 1u << 3,
    LampFm = 1u << 4,
    LampNar = 1u << 5,
};

// One operating mode with everything the buttons of both VFOs do for it.
struct ModeRow {
    std::uint8_t byte;    // the transceiver's mode byte
    const char *button1;  // VFO1 button (and object name)
    const char *button2;  // VFO2 button
    const char *caption;  // the buttons' caption
    const char *text;     // the mode text stored in Vfo1ModeText / Vfo2ModeText
    const char *stem;     // remote command stem, followed by "_1:" or "_2:"
    unsigned lamps;       // ModeLamp bits shown; the other lamps of the VFO are hidden
    int txFrameButton;    // TX window: CommandN marked in the "Change mode" frame
    int txPanelButton;    // TX window: CommandN marked in the compact panel
    const char *spoken1;  // what a release on the VFO1 button speaks
    const char *spoken2;  // what a release on the VFO2 button speaks

    // FM and FM narrow leave the tones alone.
    bool isFm() const { return (byte & 0x7F) == 0x08; }
};

// The ten operating modes, in button order: LSB, USB, CW, CW r, AM, FM, CW n, CWr n, AM n, FM n.
struct ModeTable {
    static const std::array<ModeRow, 10> &rows();
    // The row of a mode byte; nullptr for a byte outside the table and for an unknown byte (-1).
    static const ModeRow *forByte(int modeByte);
    // Whether a memory's mode text chooses a mode when the memory is recalled ("FM", "usb", "CW-", ...).
    static bool knownText(const QString &text);
    // The mode texts a memory may hold, for a word that says what to type.
    static QString textsToType();
};

class ModePart : public QObject {
    Q_OBJECT
public:
    // The buttons go on `area`; `discmeter` is the discriminator meter that FM shows and the other
    // modes hide; `kept` keeps the mode texts and bytes.
    ModePart(Station &station, VfoDisplays &displays, QWidget *discmeter, KeptModes &kept, QWidget *area);

    // ---- VFO1 mode buttons (the index is not used) ----------------------------------------------
    void LSB1_Click(int index = 0);
    void USB1_Click(int index = 0);
    void cw1_Click(int index = 0);
    void CWr1_Click(int index = 0);
    void AM1_Click(int index = 0);
    void FM1_Click(int index = 0);
    void cwn1_Click(int index = 0);
    void cwnr1_Click(int index = 0);
    void amnar1_Click(int index = 0);
    void fmnar1_Click(int index = 0);

    // ---- VFO2 mode buttons (the index is not used) ----------------------------------------------
    void VFObLSB_Click(int index = 0);
    void VFObUSB_Click(int index = 0);
    void VFObCW_Click(int index = 0);
    void VFObCWr_Click(int index = 0);
    void VFObAM_Click(int index = 0);
    void VFObFM_Click(int index = 0);
    void VFObCWn_Click(int index = 0);
    void VFObCWrN_Click(int index = 0);
    void VFObAMN_Click(int index = 0);
    void VFObFMN_Click(int index = 0);

    // The handler of a row for VFO1 (main VFO, satellite receive VFO) and for VFO2 (satellite
    // transmit VFO). The poll, the mode text mapping and the other features press these.
    void vfo1ModeClick(const ModeRow &row) { vfo1Mode(row, Source::Button); }
    void vfo2ModeClick(const ModeRow &row) { vfo2Mode(row, Source::Button); }
    // A mode the poll read from the radio (side 0 VFO1, 1 VFO2): everything a click on its button
    // does but the set-mode frame, which the radio echoes itself. A byte outside the table shows
    // nothing.
    void showReportedMode(int side, std::uint8_t modeByte);

    // ---- Release of a mouse button on a mode button: speaks the mode's name --------------------
    void LSB1_MouseUp(int index = 0);
    void USB1_MouseUp(int index = 0);
    void cw1_MouseUp(int index = 0);
    void CWr1_MouseUp(int index = 0);
    void AM1_MouseUp(int index = 0);
    void FM1_MouseUp(int index = 0);
    void cwn1_MouseUp(int index = 0);
    void cwnr1_MouseUp(int index = 0);
    void amnar1_MouseUp(int index = 0);
    void fmnar1_MouseUp(int index = 0);
    void VFObLSB_MouseUp(int index = 0);
    void VFObUSB_MouseUp(int index = 0);
    void VFObCW_MouseUp(int index = 0);
    void VFObCWr_MouseUp(int index = 0);
    void VFObAM_MouseUp(int index = 0);
    void VFObFM_MouseUp(int index = 0);
    void VFObCWn_MouseUp(int index = 0);
    void VFObCWrN_MouseUp(int index = 0);
    void VFObAMN_MouseUp(int index = 0);
    void VFObFMN_MouseUp(int index = 0);

    // Selects the VFO1 (modeswitch) or VFO2 (modeswitch2) mode button named by a stored mode text
    // ("LSB", "USB", "CW", "CWR", "CWN", "CW-", "AM", "AMN", "FM", "FMN", also "PR", "RTT", "AMT",
    // "PAC"; the two-letter names also with one leading or trailing blank). A text in no row
    // presses nothing.
    void modeswitch(const QString &modeText);
    void modeswitch2(const QString &modeText);

    // Writes the set-mode frame of a mode byte kept from before (Vfo1ModeByte, Vfo2ModeByte, a
    // saved byte) for a VFO (opcode 07, 17 or 27) while the CAT port is open. A byte that is
    // unknown (-1) or outside the mode table sends nothing: a mode frame always has five bytes.
    // True when the frame went out.
    bool sendModeByte(int modeByte, cat::Vfo vfo);

    // The buttons, by their names.
    QPushButton *LSB1 = nullptr, *USB1 = nullptr, *cw1 = nullptr, *CWr1 = nullptr, *AM1 = nullptr, *FM1 = nullptr,
                *cwn1 = nullptr, *cwnr1 = nullptr, *amnar1 = nullptr, *fmnar1 = nullptr;
    QPushButton *VFObLSB = nullptr, *VFObUSB = nullptr, *VFObCW = nullptr, *VFObCWr = nullptr, *VFObAM = nullptr,
                *VFObFM = nullptr, *VFObCWn = nullptr, *VFObCWrN = nullptr, *VFObAMN = nullptr, *VFObFMN = nullptr;
    // The ten buttons of each VFO, in ModeTable order.
    std::array<std::vector<QPushButton *>, 2> buttons;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void press(int vfo, int row);
    void speak(int vfo, int row);
    void switchByText(int vfo, const QString &modeText);
    void setLamps(int vfo, unsigned lamps);
    // A mode button's click, or a mode the radio reported (no frame then).
    enum class Source { Button, Radio };
    void vfo1Mode(const ModeRow &row, Source source);
    void vfo2Mode(const ModeRow &row, Source source);
    void sendRemote(int vfo, const ModeRow &row);

    Station &m_station;
    Radio &m_radio;
    tones::ToneLamps &m_toneLamps;
    VfoDisplays &m_displays;
    QWidget *const m_discmeter;
    KeptModes &m_kept;
};

}  // namespace pelorin
