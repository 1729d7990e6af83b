/*
 * Turns captured audio blocks into a peak value and a waveform while the display is on. press()
 * chooses between switchOn() and switchOff(); the capture's blockCaptured signal drives tick(),
 * which keeps the newest block and emits blockShown() for the drawing side. Loss of the CAT link
 * ends in the same switchOff() as a press.
 */
#include "accessories/LevelDisplay.h"

#include "core/Radio.h"
#include "platform/MessageBox.h"
#include "voice/LevelCapture.h"

namespace pelorin::accessories {

LevelDisplay::LevelDisplay(Radio &radio, voice::LevelCapture &capture, Hint speakHint, QObject *parent)
    : QObject(parent), m_radio(radio), m_capture(capture), m_hint(std::move(speakHint))
{
    connect(&m_capture, &voice::LevelCapture::blockCaptured, this, [this] {
        if (m_on)
            tick();
    });
    // The display needs the link: it goes off with it.
    connect(&m_radio, &Radio::catOnChanged, this, [this](bool on) {
        if (!on && m_on)
            press();
    });
}

LevelDisplay::~LevelDisplay()
{
    if (m_on)
        m_capture.stop();
}

void LevelDisplay::press()
{
    if (m_on)
        switchOff();
    else
        switchOn();
}

void LevelDisplay::setOn(bool on)
{
    if (on != m_on)
        press();
}

void LevelDisplay::switchOn()
{
    if (!m_radio.catOn()) {
        msgBox(QStringLiteral("Please connect to the FT847 by pushing the CAT ON button first !"),
               MsgIcon::Information);
        return;
    }
    if (m_hint)
        m_hint(QStringLiteral("turning onn audio spectrum display"));
    // A capture that cannot start has said why; the display stays off rather than wait for blocks
    // that never come.
    if (!m_capture.start(m_captureSamples))
        return;
    m_capture.readLevelPeak();  // the first block shown is one captured after the switch
    m_on = true;
    emit switched(true);
}

// m_on drops before the capture stops, so a block signalled during the stop is ignored.
void LevelDisplay::switchOff()
{
    m_on = false;
    m_capture.stop();
    emit switched(false);
    if (m_hint)
        m_hint(QStringLiteral("turning offf audio spectrum display"));
}

void LevelDisplay::tick()
{
    if (!m_on)
        return;
    QByteArray block;
    // No peak means no new block: the last level and block stay and nothing is emitted.
    const std::optional<int> peak = m_capture.readLevelPeak(&block);
    if (!peak)
        return;
    m_level = *peak;
    m_block = block;
    ++m_shown;
    emit blockShown();
}

QVector<QPointF> LevelDisplay::wavePoints(const QByteArray &block, qreal height)
{
    QVector<QPointF> points;
    points.reserve(block.size() / kWaveStride + 1);
    const float h = float(height);
    for (qsizetype i = 0; i < block.size(); i += kWaveStride) {
        // The cast keeps bytes above 127 positive. With height 100, a sample of 255 gives y 0 and
        // 128 gives about 49.8.
        const float s = float(quint8(block[i]));
        points.push_back(QPointF(qreal(i), qreal(h - s * h / 255.0f)));
    }
    return points;
}

}  // namespace pelorin::accessories
