// What the tone and DCS buttons need of the mode buttons: the VFO goes to FM before its tone squelch
// goes on, as a click on its FM button puts it there. The main window implements it.
#pragma once

namespace pelorin::tones {

class FmSwitch {
public:
    virtual ~FmSwitch() = default;
    // Side 0: VFO1's FM button; side 1: VFO2's.
    virtual void switchToFm(int side) = 0;

protected:
    FmSwitch() = default;
};

}  // namespace pelorin::tones
