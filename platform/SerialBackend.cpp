#include "platform/SerialBackend.h"

#include <QSerialPort>

namespace pelorin {

namespace {

QSerialPort::Parity toParity(char p)
{
    switch (p) {
    case 'e': return QSerialPort::EvenParity;
    case 'o': return QSerialPort::OddParity;
    case 'm': return QSerialPort::MarkParity;
    case 's': return QSerialPort::SpaceParity;
    default: return QSerialPort::NoParity;
    }
}

}  // namespace

SerialBackend::SerialBackend(const QString &devicePath) : m_port(new QSerialPort(this))
{
    m_port->setPortName(devicePath);
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        // A pseudo-terminal has no handshake lines; that is not a failure of the link.
        if (e == QSerialPort::ResourceError || e == QSerialPort::PermissionError)
            if (m_port->isOpen())
                fail(m_port->errorString());
    });
}

SerialBackend::~SerialBackend() { close(); }

bool SerialBackend::open(const LineSettings &settings, QString *error)
{
    if (m_port->isOpen())
        return true;
    if (!m_port->open(QIODevice::ReadWrite)) {
        if (error)
            *error = m_port->errorString();
        return false;
    }
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!applySettings(settings)) {
        if (error)
            *error = QStringLiteral("the device does not accept the line settings %1").arg(settings.toString());
        m_port->close();
        return false;
    }
    return true;
}

void SerialBackend::close()
{
    if (m_port->isOpen())
        m_port->close();
}

bool SerialBackend::isOpen() const { return m_port->isOpen(); }

bool SerialBackend::applySettings(const LineSettings &s)
{
    if (!m_port->isOpen())
        return false;
    bool ok = m_port->setBaudRate(s.baud);
    ok = m_port->setParity(toParity(s.parity)) && ok;
    ok = m_port->setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits)) && ok;
    ok = m_port->setStopBits(s.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) && ok;
    return ok;
}

qint64 SerialBackend::write(const QByteArray &bytes)
{
    if (!m_port->isOpen())
        return -1;
    const qint64 n = m_port->write(bytes);
    m_port->flush();
    return n;
}

qint64 SerialBackend::bytesAvailable()
{
    if (!m_port->isOpen())
        return 0;
    if (m_port->bytesAvailable() == 0)
        m_port->waitForReadyRead(0);  // take what the kernel already holds
    return m_port->bytesAvailable();
}

QByteArray SerialBackend::readAll()
{
    if (!m_port->isOpen())
        return {};
    bytesAvailable();
    return m_port->readAll();
}

void SerialBackend::clearInput()
{
    if (!m_port->isOpen())
        return;
    m_port->clear(QSerialPort::Input);
    m_port->readAll();
}

bool SerialBackend::waitForInput(int ms)
{
    if (!m_port->isOpen())
        return false;
    if (m_port->bytesAvailable() > 0)
        return true;
    m_port->waitForReadyRead(ms);
    return m_port->isOpen() && m_port->bytesAvailable() > 0;
}

void SerialBackend::setRts(bool on)
{
    if (m_port->isOpen())
        m_port->setRequestToSend(on);
}

void SerialBackend::setDtr(bool on)
{
    if (m_port->isOpen())
        m_port->setDataTerminalReady(on);
}

bool SerialBackend::dsr()
{
    return m_port->isOpen() && (m_port->pinoutSignals() & QSerialPort::DataSetReadySignal);
}

int SerialBackend::nativeHandle() const { return m_port->isOpen() ? int(m_port->handle()) : -1; }

void SerialBackend::fail(const QString &reason)
{
    m_port->close();
    emit failed(reason);
}

}  // namespace pelorin
