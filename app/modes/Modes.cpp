// What a mode button does: the remote command, the TX window's marks, the tones, the mode lamps and
// text, and the set-mode frame. The poll, the mode text mapping, the remote-control server and the
// other features press the same handlers.
#include "modes/ModePart.h"

#include "core/Radio.h"
#include "platform/CommPort.h"
#include "remote/RemoteLink.h"
#include "tones/ToneLamps.h"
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
    m_radio.setModeMarks(vfo, lamps);
}

bool ModePart::sendModeByte(int modeByte, cat::Vfo vfo)
{
    const auto mode = cat::modeOf(modeByte);
    return mode && m_radio.setMode(vfo, *mode);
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
    // The crossband repeater freezes the mode.
    if (m_radio.crossOn())
        return;
    // A remote panel passes the mode on and still acts locally.
    if (m_radio.remoteClientLink() && remote::SendRemoteCommand())
        sendRemote(0, row);
    if (!row.isFm()) {
        // At most one of these runs: each switches all tones of the VFO off and hides their lamps.
        if (m_toneLamps.lit(0, tones::ToneLamp::Encoder))
            tones::ENCoff_Click(m_radio, m_toneLamps, 0);
        if (m_toneLamps.lit(0, tones::ToneLamp::Decoder))
            tones::DECoff_Click(m_radio, m_toneLamps, 0);
        if (m_toneLamps.lit(0, tones::ToneLamp::Dcs))
            tones::TONEoff1_Click(m_radio, m_toneLamps, 0);
        m_discmeter->hide();
    }
    setLamps(0, row.lamps);
    m_kept.keepModeText(0, QLatin1String(row.text));
    if (!m_radio.port()->portOpen())
        return;
    const bool fromRadio = source == Source::Radio;
    if (m_radio.satOn()) {
        if (fromRadio || sendModeByte(row.byte, cat::Vfo::SatRx))
            m_kept.keepModeByte(0, row.byte);
        if (row.isFm())
            m_discmeter->hide();
    } else {
        if (!fromRadio)
            sendModeByte(row.byte, cat::Vfo::Main);
        if (row.isFm())
            m_discmeter->show();
    }
}

void ModePart::vfo2Mode(const ModeRow &row, Source source)
{
    if (m_radio.crossOn())
        return;
    if (remote::SendRemoteCommand())
        sendRemote(1, row);
    // VFO2 is the transceiver's satellite transmit VFO: outside satellite mode only the remote
    // station hears of it.
    if (!m_radio.satOn())
        return;
    if (!row.isFm()) {
        if (m_toneLamps.lit(1, tones::ToneLamp::Encoder))
            tones::ENCoff_Click(m_radio, m_toneLamps, 1);
        if (m_toneLamps.lit(1, tones::ToneLamp::Decoder))
            tones::DECoff_Click(m_radio, m_toneLamps, 1);
        if (m_toneLamps.lit(1, tones::ToneLamp::Dcs))
            tones::TONEoff1_Click(m_radio, m_toneLamps, 1);
    }
    m_discmeter->hide();
    setLamps(1, row.lamps);
    m_kept.keepModeText(1, QLatin1String(row.text));
    if (source == Source::Radio || sendModeByte(row.byte, cat::Vfo::SatTx))
        m_kept.keepModeByte(1, row.byte);
}

}  // namespace pelorin
