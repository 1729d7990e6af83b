// The mode buttons of both VFOs and the mode lamps they set.
#include "core/Root.h"
#include "remote/RemoteLink.h"

#include <QPushButton>

namespace pelorin {

namespace {

struct ModeInfo {
    std::uint8_t mode;
    const char *text;   // the mode's name in memories and remote commands
    const char *token;  // remote token without the VFO suffix
};

const ModeInfo kModes[] = {
    {0x00, "LSB", "LSB"}, {0x01, "USB", "USB"},  {0x02, "CW", "CW"},    {0x03, "CWR", "CWR"},  {0x04, "AM", "AM"},
    {0x08, "FM", "FM"},   {0x82, "CWN", "CWN"}, {0x83, "CW-", "CWRN"}, {0x84, "AMN", "AMN"}, {0x88, "FMN", "FMN"},
};

const ModeInfo *findMode(std::uint8_t mode)
{
    for (const ModeInfo &m : kModes)
        if (m.mode == mode)
            return &m;
    return nullptr;
}

bool isFm(std::uint8_t mode) { return (mode & 0x7F) == 0x08; }

}  // namespace

void Root::pressModeFor(int vfo, std::uint8_t mode)
{
    if (findMode(mode))
        modeButton_Click(vfo, mode);
}

void Root::modeButton_Click(int vfo, std::uint8_t mode)
{
    const ModeInfo *info = findMode(mode);
    if (!info || CrossOn == 1)
        return;
    const QString token = QStringLiteral("%1_%2:\r\n").arg(QLatin1String(info->token)).arg(vfo + 1);
    if (vfo == 0) {
        if (catpic1->text() != QLatin1String("CAT") && remote::SendRemoteCommand())
            remote::clientSend(token);
    } else {
        if (remote::SendRemoteCommand())
            remote::clientSend(token);
        if (SatOn != 1)
            return;  // the sub VFO's mode is set only in satellite mode
    }

    QLabel *lsb = vfo == 0 ? lsb1pic : lsb2pic, *usb = vfo == 0 ? usb1pic : usb2pic,
           *cw = vfo == 0 ? cw1pic : cw2pic, *am = vfo == 0 ? AM1pic : AM2pic, *fm = vfo == 0 ? FM1pic : fm2pic,
           *nar = vfo == 0 ? NAR1 : NAR2;
    const std::uint8_t base = mode & 0x7F;
    lsb->setVisible(base == 0x00 || base == 0x03);
    usb->setVisible(base == 0x01);
    cw->setVisible(base == 0x02 || base == 0x03);
    am->setVisible(base == 0x04);
    fm->setVisible(base == 0x08);
    nar->setVisible(mode & 0x80);
    if (!isFm(mode))
        discmeter->hide();

    if (vfo == 0) {
        Vfo1ModeText = QLatin1String(info->text);
        Vfo1ModeByte = mode;
    } else {
        Vfo2ModeText = QLatin1String(info->text);
        Vfo2ModeByte = mode;
    }
    if (!MSComm1->portOpen())
        return;
    const std::uint8_t op = vfo == 1 ? 0x27 : (SatOn == 1 ? 0x17 : 0x07);
    sendFrame(cat::frame(mode, 0, 0, 0, op));
}

}  // namespace pelorin
