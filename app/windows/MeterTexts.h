// What the meters show for the radio's status readings: the S-meter and power bars (marks of 'I'),
// the digital meter's caption and the FM discriminator's centre mark. The main window draws its
// meter labels with these and the remote server reports them, both from the radio's state.
#pragma once

#include <QString>

namespace pelorin {

class Radio;

namespace meters {

// The S-meter of a receive status byte (its low five bits): the bar and "S-METER: S 9 +10db".
const QString &sBar(int rxStatus);
QLatin1StringView sText(int rxStatus);
// The power meter of a transmit status byte 1..31: the bar and "P-METER: 50 WATT"; nothing for
// any other value.
QString powerBar(int txStatus);
QLatin1StringView powerText(int txStatus);
// The discriminator's centre mark.
const QString &discCentre();
// A receive status byte whose squelch is open (the discriminator has no centre to show).
bool squelchOpen(int rxStatus);

// What the four meters show for the radio's last status readings: while it transmits the power (the
// S-meter empty), while it receives the S-meter (the power empty) and, when VFO1 shows FM
// (`fmShown`) outside satellite mode with the squelch shut, the discriminator's centre. A reading
// that never came shows nothing.
struct Shown {
    QString smeter, pometer, digital, disc;
};
Shown shownFor(const Radio &radio, bool fmShown);

}  // namespace meters
}  // namespace pelorin
