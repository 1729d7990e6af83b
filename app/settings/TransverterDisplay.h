// The transverter display of a VFO: the VFO frequency moved by the offset of the jack whose range
// holds it (see TransverterLink.h for the jacks).
#pragma once

#include <QString>

#include <functional>

namespace pelorin::transverter {

struct DisplayState {
    QString qrg;        // the VFO frequency in Hz, as text, last read
    double result = 0;  // the frequency shown, in Hz
    QString text;       // what the display shows

    // Works out the display from the frequency the poll has just read (`hz`; one below 0 is unknown
    // and leaves the last in force) and the digits of its reply, and hands what it is to show to
    // `show`. A frequency outside every jack's range leaves the display as it is and calls nothing.
    void update(qint64 hz, const QString &pollDigits, const std::function<void(const QString &)> &show);
};

}  // namespace pelorin::transverter
