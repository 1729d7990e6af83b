#include "satellite/EasyCommRotor.h"

#include "platform/CommPort.h"
#include "platform/SettingsStore.h"
#include "satellite/ArsRotor.h"
#include "satellite/DirectionCorrection.h"
#include "satellite/DopplerMath.h"

namespace pelorin {

EasyCommRotor &EasyCommRotor::instance()
{
    static EasyCommRotor *rotor = new EasyCommRotor;
    return *rotor;
}

EasyCommRotor::EasyCommRotor(QObject *parent) : QObject(parent) { renewPort(); }

EasyCommRotor::~EasyCommRotor() = default;

CommPort &EasyCommRotor::renewPort()
{
    delete m_port;
    m_port = new CommPort(this);
    m_port->setObjectName(QStringLiteral("MSComm2"));
    // Nothing is ever read from the rotor: a controller that echoes, reports its position or runs at
    // another baud rate would otherwise fill the port's buffer for as long as the program runs.
    m_port->setInputDiscarded(true);
    return *m_port;
}

QString EasyCommRotor::lineText(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (c.isDigit() && c.unicode() < 128)
            out.append(c);
        else if (c == u'.' || c == u'+' || c == u'-' || c == u' ')
            out.append(c);
    return out;
}

std::optional<std::pair<QByteArray, QByteArray>> EasyCommRotor::command(const QString &azimuth,
                                                                        const QString &elevation)
{
    // A box the tracker filled under the comma format may hold "123,4".
    const std::optional<double> az = doppler::wholeNumber(azimuth, true);
    const std::optional<double> el = doppler::wholeNumber(elevation, true);
    if (!az || !el)
        return std::nullopt;
    const ArsRotor &range = ArsRotor::instance();
    return std::pair{"AZ" + QByteArray::number(rotor::boundAzimuth(*az, range.azimuthMaximum()), 'f', 1) + ' ',
                     "EL" + QByteArray::number(rotor::boundElevation(*el, range.elevationMaximum()), 'f', 1) + ' '};
}

bool EasyCommRotor::send(const QString &azimuth, const QString &elevation)
{
    if (!m_port->portOpen())
        return false;
    // The rotor is sent the values that were checked, written by the program: never what is left of
    // a text once its letters are taken out.
    const auto c = command(azimuth, elevation);
    if (!c)
        return false;
    const bool az = m_port->output(c->first);
    const bool el = m_port->output(c->second);
    return az && el;
}

bool EasyCommRotor::turnTo(int azimuth, int elevation)
{
    return send(QString::number(azimuth), QString::number(elevation));
}

void EasyCommRotor::setFollowing(bool on)
{
    if (m_following == on)
        return;
    m_following = on;
    emit followingChanged(on);
}

void EasyCommRotor::trackingTick(const QString &azimuth, const QString &elevation)
{
    if (!m_following || !m_port->portOpen())
        return;
    ++m_tick;
    if (m_tick == 1)
        send(azimuth, elevation);
    if (m_tick == kTicksPerCommand) {
        m_tick = 0;
        send(azimuth, elevation);
    }
}

bool EasyCommRotor::portSwitchedOff()
{
    return SettingsStore::get(QStringLiteral("Vantorel"), QStringLiteral("Serial"), QStringLiteral("easycomm"),
                              QString()) == QStringLiteral("0");
}

}  // namespace pelorin
