// What the program is busy with, as the activity lamps of the main window show it: Doppler
// correction (receive and transmit side), spoken hints, scanning, the ten-minute ID, the crossband
// repeater holding a transmission, and the wave recorder armed. The parts that run these set them here; the main window
// draws its lamps from the change signal, and a handler that needs to know asks here, never the lamp.
#pragma once

#include <QObject>

#include <array>

namespace pelorin {

class Activity : public QObject {
    Q_OBJECT
public:
    // In the order of the main window's lamps activityLamps[0..5] (objectName "Label6_n"); the last,
    // Rec, is the lamp "REC" (RECPIC1). The voice keyer draws lamp 4 ("10 MIN ID") itself.
    enum Kind { Doppler = 0, Voice = 1, Scan = 2, DopplerTx = 3, TenMinId = 4, Tx = 5, Rec = 6 };
    static constexpr int kCount = 7;

    using QObject::QObject;

    bool isOn(Kind k) const { return m_on[k]; }
    void setOn(Kind k, bool on)
    {
        if (m_on[k] == on)
            return;
        m_on[k] = on;
        emit changed(k, on);
    }

signals:
    void changed(pelorin::Activity::Kind k, bool on);

private:
    std::array<bool, kCount> m_on{};
};

}  // namespace pelorin
