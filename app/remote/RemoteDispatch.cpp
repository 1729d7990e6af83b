#include "remote/RemoteDispatch.h"

#include "core/CatFrame.h"
#include "core/Radio.h"

namespace pelorin::remote {

namespace {

bool is(const Command &c, std::string_view token) { return c.token && c.token->text == token; }

}  // namespace

RemoteDispatch::RemoteDispatch(Radio *radio) : m_radio(radio)
{
    setState("SATON:", "SATOFF:", [radio] { return radio->satOn(); });
}

QString displayOfHz(qint64 hz)
{
    if (hz < 0)
        return {};
    QString digits = QString::number(hz / 10).rightJustified(8, QLatin1Char('0'));
    if (digits.size() > 8)
        return {};
    if (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    return cat::displayFromDigits(digits);
}

void RemoteDispatch::setHook(std::string_view token, Hook hook) { m_hooks[std::string(token)] = std::move(hook); }

void RemoteDispatch::setState(std::string_view onToken, std::string_view offToken, std::function<bool()> isOn)
{
    m_states.push_back({std::string(onToken), std::string(offToken), std::move(isOn)});
}

QString RemoteDispatch::display(int vfo) const
{
    if (displayText)
        return displayText(vfo);
    return displayOfHz(m_radio->frequency(cat::windowVfo(vfo, m_radio->satOn())));
}

QString RemoteDispatch::frequencyText(const QByteArray &value)
{
    QString text = QString::fromLatin1(value).trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    if (!cat::isFrequencyText(text))
        return {};
    const auto packed = cat::packFrequency(text, cat::Vfo::Main, cat::FreqTextKind::Display);
    if (!packed || packed->hz < cat::kLowestTypedHz || packed->hz > cat::kHighestTypedHz)
        return {};
    return text;
}

RemoteDispatch::Outcome RemoteDispatch::run(const Command &command)
{
    if (!command.token)
        return {};
    const std::string_view token = command.token->text;
    // An on/off pair of the window's acts only when the state differs.
    for (const Pair &p : m_states) {
        if ((token == p.on || token == p.off) && p.isOn && p.isOn() == (token == p.on))
            return {};
    }
    if (auto hook = m_hooks.find(token); hook != m_hooks.end() && hook->second) {
        hook->second(command.value);
        return {true, token == "TXON:", token == "TXOFF:", {}, {}};
    }
    if (is(command, "VFO1:"))
        return runFrequency(0, command.value);
    if (is(command, "VFO2:"))
        return runFrequency(1, command.value);
    if (is(command, "TXON:"))
        return keyTransmitter();
    if (is(command, "TXOFF:"))
        return releaseTransmitter();
    if (is(command, "SATON:"))
        return satellite(true);
    if (is(command, "SATOFF:"))
        return satellite(false);
    return {};
}

RemoteDispatch::Outcome RemoteDispatch::runFrequency(int vfo, const QByteArray &value)
{
    const QString text = frequencyText(value);
    if (text.isEmpty())
        return {};
    const cat::Vfo target = cat::windowVfo(vfo, m_radio->satOn());
    if (!m_radio->writeFrequency(text, target, cat::FreqTextKind::Display))
        return {};
    const QString name = vfo == 0 ? QStringLiteral("VFO1") : QStringLiteral("VFO2");
    return {true, false, false, QStringLiteral(" ### %1 FREQUENCY CHANGE ").arg(name),
            QStringLiteral(" %1: %2").arg(name, display(vfo))};
}

RemoteDispatch::Outcome RemoteDispatch::keyTransmitter()
{
    Radio &r = *m_radio;
    if (!r.catOn() || r.crossOn() || !r.port()->portOpen())
        return {};
    if (r.txActive() && r.pttKeyed())
        return {};
    // Noted before the key goes out: a write that fails half way may still have keyed the radio.
    if (r.PttLine == QLatin1String("CAT")) {
        r.setPttKeyedBy(Radio::PttKey::Cat);
        r.writeFrame(cat::PttOnFrame);
    } else if (r.PttLine == QLatin1String("RTS")) {
        r.setPttKeyedBy(Radio::PttKey::Rts);
        r.port()->setRTSEnable(true);
    } else if (r.PttLine == QLatin1String("DTR")) {
        r.setPttKeyedBy(Radio::PttKey::Dtr);
        r.port()->setDTREnable(true);
    } else {
        return {};
    }
    r.setTransmitting(true);
    r.setTxActive(true);
    return {true, true, false, QStringLiteral(" ### PTT (TX) ACTIVATED "), {}};
}

RemoteDispatch::Outcome RemoteDispatch::releaseTransmitter()
{
    Radio &r = *m_radio;
    r.setTxActive(false);
    r.setTransmitting(false);
    r.releasePtt();
    return {true, false, true, QStringLiteral(" ### PTT (TX) DE-ACTIVATED "), {}};
}

RemoteDispatch::Outcome RemoteDispatch::satellite(bool on)
{
    Radio &r = *m_radio;
    if (r.satOn() == on || !r.catOn() || r.crossOn())
        return {};
    if (!r.writeFrame(on ? cat::SatOnFrame : cat::SatOffFrame))
        return {};
    r.setSatOn(on);
    r.setSatSwitchOn(on);
    return {true,
            false,
            false,
            on ? QStringLiteral(" ### SATELLITE MODE ACTIVATED ") : QStringLiteral(" ### SATELLITE MODE DE-ACTIVATED "),
            {}};
}

}  // namespace pelorin::remote
