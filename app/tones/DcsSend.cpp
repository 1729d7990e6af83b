#include "tones/DcsSend.h"

#include "core/Module.h"
#include "core/Root.h"
#include "tones/DcsCodes.h"

namespace pelorin::tones {

bool writeDcsFrame(Root &root, const CatFrame &frame, bool bytePath)
{
    CommPort *port = root.MSComm1;
    if (!port || !port->portOpen())
        return false;
    if (!bytePath)
        return port->output(cat::toBytes(frame));
    for (std::uint8_t b : frame) {
        mod::CatByte[0] = char(b);
        // A failed write ends the frame; the rest stays unsent.
        if (!port->output(mod::CatByte))
            return false;
    }
    return true;
}

bool dcsString_send(const QString &code)
{
    const DcsCode *entry = DcsCodeTable::find(code);
    Root *root = rootInstance();
    if (!entry || !root)
        return false;
    return writeDcsFrame(*root, entry->frame(DcsTarget::Main), false);
}

}  // namespace pelorin::tones
