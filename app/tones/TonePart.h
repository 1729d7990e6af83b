// The main window's CTCSS controls: per VFO (row 0 VFO1, row 1 VFO2) the encoder switch "ENC" with
// its tone steps "-" and "+" and "ENCoff", and the decoder switch "DEC" with its tone steps and
// "DECoff".
//
// The switches put the addressed VFO in FM, switch the encoder (tone mode 4A) or the decoder (2A) on,
// light the VFO's lamp and open the tone dialog modally. Element 0 addresses the main VFO, or in
// satellite mode the receive VFO; element 1 the transmit VFO, only in satellite mode. A click picks
// its VFO once, when it starts.
//
// The tone steps move the tone of the VFO1 label one place through CtcssToneTable (wrapping at both
// ends), write it into both labels of the function and send it: to the main VFO, or in satellite
// mode to both satellite VFOs. Both elements of a step pair do the same.
//
// While the crossband repeater runs none of these does anything.
#pragma once

#include <QObject>

#include <array>

class QEvent;
class QPushButton;
class QWidget;

namespace pelorin {

class Radio;
class Station;

namespace tones {
class FmSwitch;
class ToneLamps;
}  // namespace tones

class TonePart : public QObject {
    Q_OBJECT
public:
    // The buttons go on `area`; `fm` puts a VFO in FM before its tone goes on.
    TonePart(Station &station, tones::FmSwitch &fm, QWidget *area);

    // ---- Switches (index 0 VFO1, 1 VFO2) ------------------------------------------------------------
    void DEC1_Click(int index);
    void ENC1_Click(int index);

    // ---- Tone steps (the index is not used) ---------------------------------------------------------
    void DECMinusbut1_Click(int index = 0);
    void DECPlusbut1_Click(int index = 0);
    void ENCMinusbut1_Click(int index = 0);
    void ENCPlusbut1_Click(int index = 0);

    // ---- Tone off (tones::DECoff_Click, tones::ENCoff_Click) and the release hints ---------------
    void DECoff_Click(int index);
    void ENCoff_Click(int index);
    void DECoff_MouseUp(int index = 0);
    void ENCoff_MouseUp(int index = 0);

    // ---- Controls (element 0 VFO1, element 1 VFO2) ----------------------------------------------
    std::array<QPushButton *, 2> ENC1{}, ENCMinusbut1{}, ENCPlusbut1{}, ENCoff{};
    std::array<QPushButton *, 2> DEC1{}, DECMinusbut1{}, DECPlusbut1{}, DECoff{};

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void switchOn(bool encoder, int index);
    void step(bool encoder, bool up);

    Station &m_station;
    Radio &m_radio;
    tones::ToneLamps &m_toneLamps;
    tones::FmSwitch &m_fm;
};

}  // namespace pelorin
