#include "mainwindow/ModeTonePartsLink.h"

#include "mainwindow/Root.h"

namespace pelorin {

ModeTonePartsLink::ModeTonePartsLink(Root &root) : QObject(&root), m_root(root) { }

void ModeTonePartsLink::keepModeText(int side, const QString &text)
{
    (side == 0 ? m_root.Vfo1ModeText : m_root.Vfo2ModeText) = text;
}

void ModeTonePartsLink::keepModeByte(int side, int modeByte)
{
    (side == 0 ? m_root.Vfo1ModeByte : m_root.Vfo2ModeByte) = modeByte;
}

void ModeTonePartsLink::switchToFm(int side)
{
    // The tone parts are made after the mode part; without it there is no FM button to press.
    if (!m_root.modes)
        return;
    if (side == 0)
        m_root.modes->FM1_Click(0);
    else
        m_root.modes->VFObFM_Click(1);
}

}  // namespace pelorin
