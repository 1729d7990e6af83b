// What a mode button does: the remote command, the TX window's marks, the tones, the mode lamps and
// text, and the set-mode frame. The poll, the mode text mapping, the remote-control server and the
// other features press the same handlers.
#include "mainwindow/Root.h"
#include "modes/ModePart.h"
#include "modes/TxWindowLink.h"
#include "remote/RemoteLink.h"
#include "tones/ToneLink.h"

#include <QPushButton>

namespace pelorin {

void ModePart::sendRemote(int vfo, const ModeRow &row)
{
    // The local action goes on whatever becomes of the remote send.
    try {
        remote::clientSend(QStringLiteral("%1_%2:\r\n").arg(QLatin1String(row.stem)).arg(vfo + 1));
    } catch (...) { }
}

void ModePart::setLamps(int vfo, unsigned lamps)
{
    // The window draws the lamps from the marks.
    m_root.radio->setModeMarks(vfo, lamps);
}

bool ModePart::sendModeByte(int modeByte, cat::Vfo vfo)
{
    const auto mode = cat::modeOf(modeByte);
    return mode && m_root.radio->setMode(vfo, *mode);
}

void ModePart::showReportedMode(int side, std::uint8_t modeByte)
{
    const ModeRow *row = ModeTable::forByte(modeByte);
    if (!row)
        return;
    if (side == 0)
        vfo1Mode(*row, Source::Radio);
    else if (side == 1)
        vfo2Mode(*row, Source::Radio);
}

void ModePart::vfo1Mode(const ModeRow &row, Source source)
{
    Root &r = m_root;
    // The crossband repeater freezes the mode.
    if (r.CrossOn == 1)
        return;
    // A remote panel passes the mode on and still acts locally.
    if (r.radio->remoteClientLink() && remote::SendRemoteCommand())
        sendRemote(0, row);
    if (txwindow::modeButtonsShown())
        txwindow::markModeButtons(row.txFrameButton, row.txPanelButton);
    if (!row.isFm()) {
        // At most one of these runs: each switches all tones of the VFO off and hides their lamps.
        if (r.toneLamps->lit(0, tones::ToneLamp::Encoder))
            tones::ENCoff_Click(0);
        if (r.toneLamps->lit(0, tones::ToneLamp::Decoder))
            tones::DECoff_Click(0);
        if (r.toneLamps->lit(0, tones::ToneLamp::Dcs))
            tones::TONEoff1_Click(0);
        r.discmeter->hide();
    }
    setLamps(0, row.lamps);
    r.Vfo1ModeText = QLatin1String(row.text);
    if (!r.catPort->portOpen())
        return;
    const bool fromRadio = source == Source::Radio;
    if (r.SatOn == 1) {
        if (fromRadio || sendModeByte(row.byte, cat::Vfo::SatRx))
            r.Vfo1ModeByte = row.byte;
        if (row.isFm())
            r.discmeter->hide();
    } else {
        if (!fromRadio)
            sendModeByte(row.byte, cat::Vfo::Main);
        if (row.isFm())
            r.discmeter->show();
    }
}

void ModePart::vfo2Mode(const ModeRow &row, Source source)
{
    Root &r = m_root;
    if (r.CrossOn == 1)
        return;
    if (remote::SendRemoteCommand())
        sendRemote(1, row);
    // VFO2 is the transceiver's satellite transmit VFO: outside satellite mode only the remote
    // station hears of it.
    if (r.SatOn != 1)
        return;
    if (!row.isFm()) {
        if (r.toneLamps->lit(1, tones::ToneLamp::Encoder))
            tones::ENCoff_Click(1);
        if (r.toneLamps->lit(1, tones::ToneLamp::Decoder))
            tones::DECoff_Click(1);
        if (r.toneLamps->lit(1, tones::ToneLamp::Dcs))
            tones::TONEoff1_Click(1);
    }
    r.discmeter->hide();
    setLamps(1, row.lamps);
    r.Vfo2ModeText = QLatin1String(row.text);
    if (source == Source::Radio || sendModeByte(row.byte, cat::Vfo::SatTx))
        r.Vfo2ModeByte = row.byte;
}

// ---- The main window's entry points -------------------------------------------------------------------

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
