// The interface correction of a rotor, shared by every sender that turns one with it (the ARS rotor's
// sliders and satellite feed, the special memory recall, the memory scanner): a rotor that stands
// below the target is sent to the target plus the clockwise offset, one above it to the target less
// the counter-clockwise offset, one on it to the target.
#pragma once

namespace pelorin::rotor {

template <typename T> T correctedTarget(T reading, T target, T clockwiseOffset, T counterClockwiseOffset)
{
    if (reading < target)
        return target + clockwiseOffset;
    if (reading > target)
        return target - counterClockwiseOffset;
    return target;
}

}  // namespace pelorin::rotor
