// The main window's DCS controls: the DCS buttons of both VFOs and their code stepping buttons.
//
// "DCS" switches digital coded squelch on for VFO1 (the main VFO, or the satellite receive VFO in
// satellite mode) or, in satellite mode only, for VFO2 (the satellite transmit VFO): the VFO goes to
// FM, the tone-mode frame 0A 00 00 00 0A/1A/2A is sent, the VFO's tone lamps turn to DCS and the DCS
// code dialog opens modal beside the main window. Without an open CAT port only the FM switch and
// the dialog's target are done.
//
// "-" and "+" step the VFO's code (its DCS code among the tone lamps) one place down or up through the
// 104 codes, wrapping at both ends, and send the new code through the dialog's code handler without
// showing the dialog. They do nothing while the crossband repeater runs, while the CAT port is
// closed, for VFO2 outside satellite mode, and when the label holds no code.
#pragma once

#include <QObject>

#include <array>

class QPushButton;
class QWidget;

namespace pelorin {

class Radio;
class Station;

namespace tones {
class FmSwitch;
class ToneLamps;
}  // namespace tones

class DcsPart : public QObject {
    Q_OBJECT
public:
    // The buttons go on `area`; `fm` puts a VFO in FM before DCS goes on.
    DcsPart(Station &station, tones::FmSwitch &fm, QWidget *area);

    // Index 0 VFO1, 1 VFO2.
    void DCS1_Click(int index);
    void DCSMinusbut1_Click(int index);
    void DCSPlusbut1_Click(int index);

    // The dialog's position relative to the main window's (2975 and 1250 twips).
    static constexpr int kDialogTop = 198, kDialogLeft = 83;

    // Element 0 VFO1 (upper row), element 1 VFO2 (lower row).
    std::array<QPushButton *, 2> DCS1{}, DCSMinusbut1{}, DCSPlusbut1{};

private:
    void step(int index, int direction);

    Station &m_station;
    Radio &m_radio;
    tones::ToneLamps &m_toneLamps;
    tones::FmSwitch &m_fm;
};

}  // namespace pelorin
