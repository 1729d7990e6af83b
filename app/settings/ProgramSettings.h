// The steps of the settings loader that carry the settings dialogs' stored values into the running
// program at start-up. The main window's loader runs them in their order among its own steps.
#pragma once

#include <QString>

namespace pelorin {

class CommPort;
class Radio;

// The PTT line ("Serial" "ptt"), read once: a text that names no line keys by the CAT frame.
void loadPttLine(Radio &radio);

// The pacing count ("Intervals" "Pacing"): nothing usable (0 included) is the default; a count above
// the interval window's slider is its top, and the slider takes it.
void loadPacing(Radio &radio);

// The tune cycle's pacing in ms ("Tuner" "LDGTunePacing", `sliderValue` while none is stored):
// `current` when the text is no number, and never below 600.
int loadTunePacing(int current, int sliderValue);

// The kHz step stored under "KHZ" "Step" as the program can use it: a whole number of Hz from 1 to
// kHighestStepHz, or "0" for the time-based step; an empty text when none is stored. A stored text
// that is none of these is told once in a message box, with what a step is, and replaced in the store
// by "1000" (1.0 kHz), which is returned.
inline constexpr qint64 kHighestStepHz = 1'000'000;
QString usableStoredStep();

// The kHz step label's caption for the step stored under "KHZ" "Step".
QString storedStepCaption();

// The CAT line settings ("Serial" "settings1") on the CAT port, then the stored CAT port ("Port"),
// chosen as its option in the serial-port dialog would choose it.
void loadCatPort(Radio &radio);

// The ranges of the automatic repeater shift ("ars") into the repeater dialog.
void loadRepeaterRanges();

// The country ("Serial" "language"): the byte path for "japanese".
void loadCountry(Radio &radio);

// The EasyComm rotor port ("Serial" "port2", "settings2", "easycomm"): set up, and opened when it is
// used and the open CAT port is not on the same device. Returns the stored port name; while it is
// empty the rotor port is left alone.
QString loadRotorPort(CommPort &rotor, const CommPort &cat);

}  // namespace pelorin
