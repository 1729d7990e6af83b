// The repeater offset codes that repeater and special memories store ("-0.6", "+7.6", ...) and repSW,
// which applies one to VFO1's repeater shift.
#pragma once

#include <QString>

namespace pelorin {
class Radio;
class TransmitPart;
}  // namespace pelorin

namespace pelorin::memory {

// One of the twelve codes of a shift with an offset: a sign, the offset's megahertz, a point and its
// hundreds of kilohertz ("-0.1", "+0.6", "-1.0", "+1.6", "-5.0", "+7.6"), compared exactly.
bool isOffsetCode(const QString &code);
// "-0.0" or "+0.0": the memory's repeater is simplex.
bool isSimplexCode(const QString &code);

// Applies a code to VFO1 (through `transmit`'s shift lamps and `radio`): an offset code sets the offset caption and the
// direction lamps and, with the CAT port open, writes the shift frame and then the offset frame, each as one five-byte
// write; a simplex code switches the shift off (RPToff1_Click with index 0). Any other text changes nothing. The caller
// has switched the shift on first.
void repSW(Radio &radio, TransmitPart &transmit, const QString &code);

}  // namespace pelorin::memory
