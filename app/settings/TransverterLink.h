// What the poll needs of the transverter dialog: for each antenna jack whether a transverter is in
// use, the sign of its offset and the offset in Hz as text. The transverter dialog keeps these up to
// date; until it exists, no jack has a transverter.
#pragma once

#include <QString>

#include <array>

namespace pelorin::transverter {

enum Jack { Jack430 = 0, Jack144 = 1, Jack50 = 2, JackHF = 3 };

struct JackState {
    bool inUse = false;                             // the dialog's Check1..Check4
    QString sign = QStringLiteral("Plus offset");   // Combo1..Combo4: "Plus offset" or "Minus offset"
    QString offset;                                 // TransOFFSET..TransOFFSET4, whole Hz as text
};

std::array<JackState, 4> &jacks();
// The dialog's "Test offset": recomputes the transverter displays itself. `quiet` keeps it from
// opening message boxes (the poll calls it).
void testOffset(bool quiet);

}  // namespace pelorin::transverter
