// What the poll needs of the transverter dialog: for each antenna jack whether a transverter is in
// use, the sign of its offset and the offset in Hz as text; and which VFOs show their transverter
// display. The transverter dialog keeps these up to date; until it exists, no jack has a
// transverter and no display shows.
#pragma once

#include <QObject>
#include <QString>

#include <array>

namespace pelorin::transverter {

enum Jack { Jack430 = 0, Jack144 = 1, Jack50 = 2, JackHF = 3 };

struct JackState {
    bool inUse = false;                            // the dialog's Check1..Check4
    QString sign = QStringLiteral("Plus offset");  // Combo1..Combo4: "Plus offset" or "Minus offset"
    QString offset;                                // TransOFFSET..TransOFFSET4, whole Hz as text
};

std::array<JackState, 4> &jacks();

// Which VFOs (0 VFO1, 1 VFO2) show their transverter display, the "TRANSVERTER VFO1/2" lamps.
// The main window keeps one (Root::transverterDisplays) and draws its lamps from the change
// signal; the poll and the switches ask here, never the lamp.
class Displays : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool shown(int vfo) const { return m_shown[size_t(vfo)]; }
    void setShown(int vfo, bool on)
    {
        if (m_shown[size_t(vfo)] == on)
            return;
        m_shown[size_t(vfo)] = on;
        emit shownChanged(vfo, on);
    }

signals:
    void shownChanged(int vfo, bool on);

private:
    std::array<bool, 2> m_shown{};
};

// The dialog's "Test offset": recomputes the transverter displays itself. `quiet` keeps it from
// opening message boxes (the poll calls it).
void testOffset(bool quiet);

}  // namespace pelorin::transverter
