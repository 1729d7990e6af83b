/*
 * Sends a code text to the main VFO by way of the code table.
 */
#include "tones/DcsSend.h"

#include "core/Radio.h"
#include "tones/DcsCodes.h"
#include "windows/Station.h"

namespace pelorin::tones {

bool dcsString_send(Radio &radio, const QString &code)
{
    // Text outside the table gives null, so the radio is never called.
    const DcsCode *entry = DcsCodeTable::find(code);
    return entry && radio.setDcsCode(cat::Vfo::Main, entry->number(), Radio::WritePath::Whole);
}

bool dcsString_send(const QString &code)
{
    Station *s = station();
    return s && dcsString_send(s->radio(), code);
}

}  // namespace pelorin::tones
