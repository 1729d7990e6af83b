// What the tuning parts (the step buttons, the VFO copy and exchange, the frequency entry and the
// band home buttons) need of the main window beyond the station and the controls they are given:
// its handlers that they run (the repeater shift check, the band home recall, the band detection,
// a mode button), the values it keeps for them (the mode bytes of the mode buttons, the last
// exchange) and the other parts they work with.
//
// The main window implements it and passes it to the parts when it makes them.
#pragma once

#include <QString>

#include <cstdint>

namespace pelorin {

class EntryPart;
class TransmitPart;

class TuningLink {
public:
    virtual ~TuningLink() = default;

    // ---- Handlers of the main window ---------------------------------------------------------------
    // The automatic repeater shift check, run when a tuning button is let go.
    virtual void arsCheck() = 0;
    // A band home button: recalls the home channel of band "160" .. "70" into VFO1 (0) or VFO2 (1).
    virtual void recallBandHome(const QString &band, int index) = 0;
    // The bands of the VFOs from what their displays show.
    virtual void bandDetect() = 0;
    // A mode button of VFO1 (0) or VFO2 (1) with its CAT mode byte.
    virtual void modeButtonClick(int vfo, std::uint8_t mode) = 0;

    // ---- Values the main window keeps --------------------------------------------------------------
    // The CAT mode byte of a VFO as last set by a mode button (-1 while unknown).
    virtual int modeByte(int vfo) const = 0;
    virtual void setModeByte(int vfo, int mode) = 0;
    // Keeps what an exchange of the VFOs swapped: the display texts and mode bytes before it.
    virtual void keepExchange(const QString &freq1, const QString &freq2, int mode1, int mode2) = 0;
    // Forgets which automatic repeater shifts were applied, so that the next check applies afresh.
    virtual void forgetAppliedShifts() = 0;

    // ---- The other parts of the main window --------------------------------------------------------
    // The entry part, once made (nullptr before).
    virtual EntryPart *entry() = 0;
    // The transmit part (its satellite tracking and the VFO1 repeater shift).
    virtual TransmitPart &transmit() = 0;

protected:
    TuningLink() = default;
};

}  // namespace pelorin
