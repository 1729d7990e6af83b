#include "tones/DcsSend.h"

#include "mainwindow/Root.h"
#include "tones/DcsCodes.h"

namespace pelorin::tones {

bool writeDcsFrame(Root &root, const CatFrame &frame, bool bytePath)
{
    return bytePath ? root.sendFrame(frame) : root.sendFrameWhole(frame);
}

bool dcsString_send(const QString &code)
{
    const DcsCode *entry = DcsCodeTable::find(code);
    Root *root = rootInstance();
    if (!entry || !root)
        return false;
    return writeDcsFrame(*root, entry->frame(cat::Vfo::Main), false);
}

}  // namespace pelorin::tones
