#include "scope/ScopePicture.h"

namespace pelorin::scope {

namespace {
bool holds(const Label &l, int channel, QPoint p)
{
    return l.height > 0 && p.x() >= columnLeft(channel) && p.x() < columnLeft(channel) + columnWidth(channel) &&
           p.y() >= l.top && p.y() < l.top + l.height;
}
}  // namespace

int ScopePicture::channelAt(QPoint twips) const
{
    const int x = twips.x() - 210;
    if (x < 30)
        return 0;
    // The column the point is over; channel 1 is wider and reaches into channel 2's.
    const int first = x / 30;
    for (int c : {first, 1}) {
        if (!isChannel(c))
            continue;
        const Column &col = at(c);
        // In front first: CH, then CHB, then CHC.
        for (const Label *l : {&col.ch, &col.chb, &col.chc})
            if (holds(*l, c, twips))
                return c;
    }
    return 0;
}

}  // namespace pelorin::scope
