// The main window's entry point to its mode buttons.
#include "mainwindow/Root.h"
#include "modes/ModePart.h"

namespace pelorin {

void Root::modeButton_Click(int vfo, std::uint8_t mode)
{
    const ModeRow *row = ModeTable::forByte(mode);
    if (!row || !modes)
        return;
    if (vfo == 0)
        modes->vfo1ModeClick(*row);
    else if (vfo == 1)
        modes->vfo2ModeClick(*row);
}

}  // namespace pelorin
