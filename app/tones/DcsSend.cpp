#include "tones/DcsSend.h"

#include "mainwindow/Root.h"
#include "tones/DcsCodes.h"

namespace pelorin::tones {

bool dcsString_send(const QString &code)
{
    const DcsCode *entry = DcsCodeTable::find(code);
    Root *root = rootInstance();
    if (!entry || !root)
        return false;
    return root->radio->setDcsCode(cat::Vfo::Main, entry->number(), Radio::WritePath::Whole);
}

}  // namespace pelorin::tones
