// The interface correction of a rotor, shared by every sender that turns one with it (the ARS rotor's
// sliders and satellite feed, the special memory recall, the memory scanner): a rotor that stands
// below the target is sent to the target plus the clockwise offset, one above it to the target less
// the counter-clockwise offset, one on it to the target.
#pragma once

#include <algorithm>

namespace pelorin::rotor {

// An azimuth as a rotor that turns 0 .. `maximum` degrees (360 or 450) takes it: a bearing past the
// rotor's end or below north is the same bearing a turn round (400 is 40 on a 360-degree rotor, -10
// is 350); whatever is still outside is held at the nearer end.
inline double boundAzimuth(double azimuth, int maximum)
{
    if (azimuth > maximum && azimuth - 360 >= 0)
        azimuth -= 360;
    else if (azimuth < 0 && azimuth + 360 <= maximum)
        azimuth += 360;
    return std::clamp(azimuth, 0.0, double(maximum));
}

// An elevation as a rotor that turns 0 .. `maximum` degrees (90 or 180) takes it: never below the
// horizon, never past the rotor's end.
inline double boundElevation(double elevation, int maximum) { return std::clamp(elevation, 0.0, double(maximum)); }

template <typename T> T correctedTarget(T reading, T target, T clockwiseOffset, T counterClockwiseOffset)
{
    if (reading < target)
        return target + clockwiseOffset;
    if (reading > target)
        return target - counterClockwiseOffset;
    return target;
}

}  // namespace pelorin::rotor
