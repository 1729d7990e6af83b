#include "remote/StatusMirror.h"

#include "core/CatFrame.h"
#include "core/Radio.h"
#include "remote/RemoteDispatch.h"
#include "remote/RemoteProtocol.h"

#include <string_view>

namespace pelorin::remote {

namespace {

enum class Kind {
    Access,
    Azimuth,
    Elevation,
    Frequency,  // arg: VFO
    Meter,      // arg: Meter, width
    Busy,       // arg: on
    Transverter,
    Mode,    // arg: side, marks, mode byte
    LampOn,  // arg: Lamp
    LampOff,
    Shift,  // arg: VFO, minus (1) or plus (0), on
    Sat,
    Cross,
    Transmit,
};

struct Entry {
    std::string_view key;
    Kind kind;
    int a = 0, b = 0, c = 0;
};

using L = StatusMirror::Lamp;
using M = StatusMirror::Meter;

// Mode marks: 1 LSB, 2 USB, 4 CW, 8 AM, 16 FM, 32 narrow; with the transceiver's mode byte.
constexpr unsigned kLsb = 1, kUsb = 2, kCw = 4, kAm = 8, kFm = 16, kNar = 32;

constexpr Entry kEntries[] = {
    {"PW:", Kind::Access},
    {"AZ:", Kind::Azimuth},
    {"EL:", Kind::Elevation},
    {"VFO1:", Kind::Frequency, 0},
    {"VFO2:", Kind::Frequency, 1},
    {"SMETER:", Kind::Meter, int(M::S), 60},
    {"PMETER:", Kind::Meter, int(M::Power), 60},
    {"DMETER:", Kind::Meter, int(M::Digital), 18},
    {"KMETER:", Kind::Meter, int(M::Discriminator), 49},
    {"BUSYON:", Kind::Busy, 1},
    {"BUSYOFF:", Kind::Busy, 0},
    {"TVFO1:", Kind::Transverter, 0},
    {"TVFO2:", Kind::Transverter, 1},
    {"VFO1AM:", Kind::Mode, 0, kAm, 0x04},
    {"VFO1AMN:", Kind::Mode, 0, kAm | kNar, 0x84},
    {"VFO1FM:", Kind::Mode, 0, kFm, 0x08},
    {"VFO1FMN:", Kind::Mode, 0, kFm | kNar, 0x88},
    {"VFO1CW:", Kind::Mode, 0, kCw, 0x02},
    {"VFO1CWN:", Kind::Mode, 0, kCw | kNar, 0x82},
    {"VFO1CWR:", Kind::Mode, 0, kCw | kLsb, 0x03},
    {"VFO1CWNR:", Kind::Mode, 0, kCw | kLsb | kNar, 0x83},
    {"VFO1USB:", Kind::Mode, 0, kUsb, 0x01},
    {"VFO1LSB:", Kind::Mode, 0, kLsb, 0x00},
    {"VFO2AM:", Kind::Mode, 1, kAm, 0x04},
    {"VFO2FM:", Kind::Mode, 1, kFm, 0x08},
    {"VFO2CW:", Kind::Mode, 1, kCw, 0x02},
    {"VFO2CWN:", Kind::Mode, 1, kCw | kNar, 0x82},
    {"VFO2CWR:", Kind::Mode, 1, kCw | kLsb, 0x03},
    {"VFO2CWNR:", Kind::Mode, 1, kCw | kLsb | kNar, 0x83},
    {"VFO2USB:", Kind::Mode, 1, kUsb, 0x01},
    {"VFO2LSB:", Kind::Mode, 1, kLsb, 0x00},
    {"VFO1MINUS:", Kind::Shift, 0, 1, 1},
    {"VFO2MINUS:", Kind::Shift, 1, 1, 1},
    {"VFO1PLUS:", Kind::Shift, 0, 0, 1},
    {"VFO2PLUS:", Kind::Shift, 1, 0, 1},
    {"VFO1MINUSOFF:", Kind::Shift, 0, 1, 0},
    {"VFO2MINUSOFF:", Kind::Shift, 1, 1, 0},
    {"VFO1PLUSOFF:", Kind::Shift, 0, 0, 0},
    {"VFO2PLUSOFF:", Kind::Shift, 1, 0, 0},
    {"SATON:", Kind::Sat, 1},
    {"SATOFF:", Kind::Sat, 0},
    {"CROSSON:", Kind::Cross, 1},
    {"CROSSOFF:", Kind::Cross, 0},
    {"DCS1ON:", Kind::LampOn, int(L::Dcs1)},
    {"DCS1OFF:", Kind::LampOff, int(L::Dcs1)},
    {"DCS2ON:", Kind::LampOn, int(L::Dcs2)},
    {"DCS2OFF:", Kind::LampOff, int(L::Dcs2)},
    {"DEC1ON:", Kind::LampOn, int(L::Dec1)},
    {"DEC1OFF:", Kind::LampOff, int(L::Dec1)},
    {"DEC2ON:", Kind::LampOn, int(L::Dec2)},
    {"DEC2OFF:", Kind::LampOff, int(L::Dec2)},
    {"ENC1ON:", Kind::LampOn, int(L::Enc1)},
    {"ENC1OFF:", Kind::LampOff, int(L::Enc1)},
    {"ENC2ON:", Kind::LampOn, int(L::Enc2)},
    {"ENC2OFF:", Kind::LampOff, int(L::Enc2)},
    {"FAST:", Kind::LampOn, int(L::Fast)},
    {"SLOW:", Kind::LampOff, int(L::Fast)},
    {"SCANPICON:", Kind::LampOn, int(L::Scan)},
    {"SCANPICOFF:", Kind::LampOff, int(L::Scan)},
    {"MEMPICON:", Kind::LampOn, int(L::MemoryView)},
    {"MEMPICOFF:", Kind::LampOff, int(L::MemoryView)},
    {"VFOPICON:", Kind::LampOn, int(L::VfoView)},
    {"VFOPICOFF:", Kind::LampOff, int(L::VfoView)},
    {"STEPPICON:", Kind::LampOn, int(L::Step)},
    {"STEPPICOFF:", Kind::LampOff, int(L::Step)},
    {"TXON:", Kind::Transmit, 1},
    {"TXOFF:", Kind::Transmit, 0},
};

const Entry *findEntry(std::string_view key)
{
    for (const Entry &e : kEntries)
        if (e.key == key)
            return &e;
    return nullptr;
}

bool printable(QByteArrayView text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

}  // namespace

StatusMirror::StatusMirror(Radio *radio, QObject *parent) : QObject(parent), m_radio(radio) { }

void StatusMirror::feed(const QByteArray &bytes)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c != '\r' && c != '\n')
            continue;
        const QByteArrayView piece = QByteArrayView(bytes).sliced(start, i - start);
        start = i + 1;
        if (m_overlong) {
            m_overlong = false;  // the end of a line too long to be a status line
        } else if (m_partial.isEmpty()) {
            if (!piece.isEmpty() && piece.size() <= kMaxLine)
                applyLine(piece);
        } else {
            m_partial.append(piece);
            if (m_partial.size() <= kMaxLine)
                applyLine(m_partial);
        }
        m_partial.clear();
    }
    // The rest of a line the next read completes; one that runs on too long is dropped up to its end.
    const QByteArrayView rest = QByteArrayView(bytes).sliced(start);
    if (m_overlong)
        return;
    if (m_partial.size() + rest.size() > kMaxLine) {
        m_partial.clear();
        m_overlong = true;
    } else {
        m_partial.append(rest);
    }
}

void StatusMirror::applyLine(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon < 0)
        return;
    const QByteArrayView keyText = line.first(colon + 1);
    const Entry *e = findEntry(std::string_view(keyText.data(), size_t(keyText.size())));
    if (!e)
        return;
    const QByteArrayView value = line.sliced(colon + 1);
    Radio &r = *m_radio;
    switch (e->kind) {
    case Kind::Access: {
        // Full rights only on the whole line the server gives them with; anything else is a guest.
        m_fullAccess = value == QByteArrayView("FULL ");
        emit accessChanged(m_fullAccess);
        break;
    }
    case Kind::Azimuth:
    case Kind::Elevation:
        setRotor(e->kind == Kind::Azimuth, value);
        break;
    case Kind::Frequency:
        setFrequency(e->a, value);
        break;
    case Kind::Meter:
        setMeter(Meter(e->a), value, e->b);
        if (Meter(e->a) == Meter::Discriminator)
            m_transverterSeen = {false, false};
        break;
    case Kind::Busy:
        RadioStateDoor(r).setBusy(e->a != 0);
        // The transverter lines of a report come between its first meters and its busy line: a
        // display whose line did not come is off at the server.
        for (int vfo = 0; vfo < 2; ++vfo)
            if (!m_transverterSeen[size_t(vfo)])
                setTransverter(vfo, QString());
        break;
    case Kind::Transverter: {
        if (value.size() > 15 || !printable(value))
            break;
        m_transverterSeen[size_t(e->a)] = true;
        setTransverter(e->a, QString::fromLatin1(value).trimmed());
        break;
    }
    case Kind::Mode: {
        if (!value.isEmpty())
            break;
        r.setModeMarks(e->a, unsigned(e->b));
        RadioStateDoor(r).setMode(cat::windowVfo(e->a, r.satOn()), e->c);
        break;
    }
    case Kind::LampOn:
    case Kind::LampOff:
        if (value.isEmpty())
            setLamp(Lamp(e->a), e->kind == Kind::LampOn);
        break;
    case Kind::Shift: {
        if (!value.isEmpty())
            break;
        const Lamp minus = e->a == 0 ? Lamp::Vfo1Minus : Lamp::Vfo2Minus;
        const Lamp plus = e->a == 0 ? Lamp::Vfo1Plus : Lamp::Vfo2Plus;
        const Lamp lamp = e->b ? minus : plus;
        if (e->c) {
            setLamp(lamp, true);
            setLamp(e->b ? plus : minus, false);
        } else {
            setLamp(lamp, false);
        }
        break;
    }
    case Kind::Sat:
        if (value.isEmpty()) {
            RadioStateDoor(r).setSatOn(e->a != 0);
            r.setSatSwitchOn(e->a != 0);
        }
        break;
    case Kind::Cross:
        // The crossband lamp and caption only: the client's own CROSS state blocks its transmit
        // release, and the remote repeater is not this copy's to hold.
        if (value.isEmpty()) {
            r.setCrossSwitchOn(e->a != 0);
            setLamp(Lamp::Cross, e->a != 0);
        }
        break;
    case Kind::Transmit:
        // The lamp only: a report on its way before the client's TX ON reached the server must not
        // end the transmission, nor one before its TX OFF key it again.
        if (value.isEmpty() && m_remoteTx != (e->a != 0)) {
            m_remoteTx = e->a != 0;
            updateTransmitting();
            emit remoteTransmittingChanged(m_remoteTx);
        }
        break;
    }
}

void StatusMirror::setLamp(Lamp l, bool on)
{
    if (m_lamp[size_t(l)] == on)
        return;
    m_lamp[size_t(l)] = on;
    emit lampChanged(l, on);
}

void StatusMirror::setMeter(Meter m, QByteArrayView value, int width)
{
    if (value.size() > width || !printable(value))
        return;
    const QString text = QString::fromLatin1(value);
    if (m == Meter::Digital) {
        // The digital meter begins with "P" exactly while it shows the power of a transmission.
        m_meterTx = text.startsWith(QLatin1Char('P'));
        updateTransmitting();
    }
    if (m_meter[size_t(m)] == text)
        return;
    m_meter[size_t(m)] = text;
    emit meterChanged(m, text);
}

void StatusMirror::updateTransmitting()
{
    // The server's transmit state, or a meter that shows the power of a transmission keyed there
    // otherwise (its microphone, say).
    RadioStateDoor(*m_radio).setTransmitting(m_remoteTx || m_meterTx);
}

void StatusMirror::setTransverter(int vfo, const QString &text)
{
    if (m_transverter[size_t(vfo)] == text)
        return;
    m_transverter[size_t(vfo)] = text;
    emit transverterChanged(vfo, text);
}

void StatusMirror::setFrequency(int vfo, QByteArrayView value)
{
    if (entryActive && entryActive(vfo))
        return;
    const qint64 hz = frequencyHz(value);
    if (hz < 0)
        return;
    RadioStateDoor(*m_radio).setFrequency(cat::windowVfo(vfo, m_radio->satOn()), hz);
    const QString text = cat::displayOfHz(hz);
    if (m_display[size_t(vfo)] == text)
        return;
    m_display[size_t(vfo)] = text;
    emit displayChanged(vfo, text);
}

void StatusMirror::setRotor(bool azimuth, QByteArrayView value)
{
    if (rotorMovedLocally && rotorMovedLocally())
        return;
    if (value.size() != 3)
        return;
    int v = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return;
        v = v * 10 + (c - '0');
    }
    if (v > (azimuth ? 450 : 180))
        return;
    int &slot = azimuth ? m_az : m_el;
    if (slot == v)
        return;
    slot = v;
    emit rotorChanged(m_az, m_el);
}

void expectSatellite(Radio &radio, bool on) { RadioStateDoor(radio).setSatOn(on); }

void expectTransmitting(Radio &radio) { RadioStateDoor(radio).setTransmitting(true); }

}  // namespace pelorin::remote
