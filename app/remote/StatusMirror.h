// The client's picture of the remote station: the server's status lines written into this copy's
// radio state (frequencies, modes, SAT, busy, transmitting for the TX lamp), and what the radio does not hold (meter
// captions, panel lamps, transverter displays, rotor, the rights of the login) kept here with a change
// signal each, for the windows to draw.
//
// The input is collected into lines; a line counts only when its key, the text up to and including
// its first ":", is exactly one of the status keys, so "VFO1:" is never found inside "TVFO1:". A
// frequency is taken only when it is one; a caption only while it is printable and not too long.
// The status lamps never key or release anything: what the client sends is its own business.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <functional>

namespace pelorin {
class Radio;
}

namespace pelorin::remote {

class StatusMirror : public QObject {
    Q_OBJECT
public:
    enum class Meter { S, Power, Digital, Discriminator };
    enum class Lamp {
        Fast,
        Scan,
        MemoryView,
        VfoView,
        Step,
        Vfo1Minus,
        Vfo1Plus,
        Vfo2Minus,
        Vfo2Plus,
        Dcs1,
        Dcs2,
        Dec1,
        Dec2,
        Enc1,
        Enc2,
        Cross,
        Count
    };

    // The longest line kept; a longer one is dropped whole.
    static constexpr int kMaxLine = 128;

    explicit StatusMirror(Radio *radio, QObject *parent = nullptr);

    // Bytes as they arrive on the connection; every complete line is applied in order.
    void feed(const QByteArray &bytes);
    // One line without its line end.
    void applyLine(QByteArrayView line);
    // Forgets a part line (a new connection).
    void clear()
    {
        m_partial.clear();
        m_overlong = false;
    }

    // While it says so for VFO n (0, 1), a "VFO1:"/"VFO2:" line leaves that display alone (the user is
    // typing a frequency there).
    std::function<bool(int vfo)> entryActive;
    // While it says so, "AZ:" and "EL:" are ignored (the user moves a rotor bar).
    std::function<bool()> rotorMovedLocally;

    bool fullAccess() const { return m_fullAccess; }
    // The display text of VFO n as the server showed it last ("145.500.000").
    QString display(int vfo) const { return m_display[size_t(vfo)]; }
    QString meter(Meter m) const { return m_meter[size_t(m)]; }
    bool lamp(Lamp l) const { return m_lamp[size_t(l)]; }
    // The transverter display of VFO n; empty while the server does not show it.
    QString transverter(int vfo) const { return m_transverter[size_t(vfo)]; }
    // The server says its transmitter is keyed. The radio here counts as transmitting while it says
    // so or the digital meter shows transmit power.
    bool remoteTransmitting() const { return m_remoteTx; }
    int azimuth() const { return m_az; }
    int elevation() const { return m_el; }

signals:
    void accessChanged(bool full);
    void displayChanged(int vfo, const QString &text);
    void meterChanged(pelorin::remote::StatusMirror::Meter meter, const QString &text);
    void lampChanged(pelorin::remote::StatusMirror::Lamp lamp, bool on);
    void transverterChanged(int vfo, const QString &text);
    void remoteTransmittingChanged(bool on);
    void rotorChanged(int azimuth, int elevation);

private:
    void setLamp(Lamp l, bool on);
    void setMeter(Meter m, QByteArrayView value, int width);
    void setTransverter(int vfo, const QString &text);
    void setFrequency(int vfo, QByteArrayView value);
    void setRotor(bool azimuth, QByteArrayView value);
    void updateTransmitting();

    Radio *m_radio;
    QByteArray m_partial;
    bool m_overlong = false;  // inside a line too long to keep
    bool m_fullAccess = false;
    std::array<QString, 2> m_display{};
    std::array<QString, 4> m_meter{};
    std::array<bool, size_t(Lamp::Count)> m_lamp{};
    std::array<QString, 2> m_transverter{};
    std::array<bool, 2> m_transverterSeen{};
    bool m_remoteTx = false;
    bool m_meterTx = false;  // the digital meter shows transmit power
    int m_az = -1, m_el = -1;
};

// What a command sent to the remote station puts this copy's radio in until the station's next
// status says otherwise: a remote panel has no port of its own, so its radio's state comes through
// the mirror only. Satellite mode switched there, and its transmitter keyed there.
void expectSatellite(Radio &radio, bool on);
void expectTransmitting(Radio &radio);

}  // namespace pelorin::remote
