// The real device layer: a serial device through QSerialPort.
#pragma once

#include "platform/CommBackend.h"

class QSerialPort;

namespace pelorin {

class SerialBackend : public CommBackend {
    Q_OBJECT
public:
    explicit SerialBackend(const QString &devicePath);
    ~SerialBackend() override;

    bool open(const LineSettings &settings, QString *error) override;
    void close() override;
    bool isOpen() const override;
    bool applySettings(const LineSettings &settings) override;
    qint64 write(const QByteArray &bytes) override;
    qint64 bytesAvailable() override;
    QByteArray readAll() override;
    void clearInput() override;
    bool waitForInput(int ms) override;
    bool waitForInputOrWake(int ms, int wakeFd) override;
    void setRts(bool on) override;
    void setDtr(bool on) override;
    bool dsr() override;
    int nativeHandle() const override;
    void setInputDiscarded(bool on) override;

private:
    // Tries the release (aboutToFail), then closes the port and reports it failed.
    void fail(const QString &reason);
    // errno `err` of a call refused only for now (EAGAIN, EINTR) on a line still there.
    bool refusedForNow(int err) const;
    // Sets or clears a handshake line (TIOCM_RTS, TIOCM_DTR) of the open device; false when the
    // device refused it.
    bool setModemLine(int line, bool on);
    // Sets HUPCL on the open line (the serial layer clears it at every change of the settings).
    void keepHangUpOnClose();
    // Moves what the kernel holds for the line into the port's buffer; true when bytes came.
    bool takeWaiting();
    QSerialPort *m_port;
    QString m_path;  // the device path as given
};

}  // namespace pelorin
