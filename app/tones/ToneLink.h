// What the mode buttons need of the tone and code squelch routines of the main window: switching the
// CTCSS encoder, the CTCSS decoder or DCS of one VFO off (index 0 VFO1, 1 VFO2). Until the tone
// routines are built these only hide the tone lamps that the real routines hide; they send no
// tone-off frame.
#pragma once

namespace pelorin::tones {

// Each routine, like the real one, does nothing while the crossband repeater runs; index 0 hides the
// six VFO1 tone labels (ENCpic1, ENCnum, DECpic1, DECnum, DCSpic1, DCSnum), index 1 the six VFO2
// ones, but only in satellite mode (SATELLITE MODE lamp shown).
void ENCoff_Click(int index);
void DECoff_Click(int index);
void TONEoff1_Click(int index);

}  // namespace pelorin::tones
