/*
 * Turns text, live key releases and remote key names into timed keying of a serial port's RTS
 * line, with a sidetone when the sound output is open. Sends wait as items in a queue; pump()
 * takes them a character at a time, has the character expanded into actions, and dispatch() makes
 * a numbered plan of those for the worker. The worker reports back through queued signals, which
 * echo the text, release late forwards and pump again. Queue, echoes and counters belong to the
 * keyer's own thread; the port is shared with the worker's line callback under m_portMutex.
 */
#include "cw/CwKeyer.h"

#include "core/Radio.h"
#include "cw/CwMacros.h"
#include "platform/CommPort.h"
#include "platform/MessageBox.h"
#include "platform/RealTime.h"
#include "platform/SettingsStore.h"
#include "platform/SoundOut.h"
#include "remote/RemoteLink.h"
#include "windows/Station.h"

#include <QCoreApplication>
#include <QThread>

namespace pelorin::cw {

namespace {

// Together these two name the place of the stored keyer settings; with either one changed,
// settings already stored would no longer be found.
const QString kApp = QStringLiteral("Vantorel");
const QString kSection = QStringLiteral("CW-Keyer");

QString stored(const QString &key, const QString &fallback = QString())
{
    return SettingsStore::get(kApp, kSection, key, fallback);
}
void store(const QString &key, const QString &value) { SettingsStore::save(kApp, kSection, key, value); }

// The key suffix of each timing value, for the current timing ("Set0-") and the presets alike.
const char *const kSuffix[] = {"Tone", "Speed", "Dot", "Dash", "Spacing"};
// Paired with kSuffix by position, not by name: the element gap is stored under "Speed", the
// character gap under "Dash" and the dash under "Spacing". Reordering one array alone would load
// stored numbers into the wrong lengths.
constexpr Timing kPresetOrder[] = {Timing::Tone, Timing::ElementGap, Timing::Dot, Timing::CharGap, Timing::Dash};

// Set 0 is the current timing, 1 to 5 are the presets: set 2 with Timing::Dot gives "Set2-Dot".
// Wpm is not in kPresetOrder, so it falls through to its one key whatever the set.
QString timingKey(int set, Timing t)
{
    for (int i = 0; i < 5; ++i)
        if (kPresetOrder[i] == t)
            return QStringLiteral("Set%1-%2").arg(set).arg(QLatin1String(kSuffix[i]));
    return QStringLiteral("Wpm");
}

// Lengths exist for these speeds alone. The numbers do not share one unit: dispatch() reads gaps
// as milliseconds, a dot as 1/300 s and a dash as 1/100 s, which is why dot and dash can hold the
// same number and still differ threefold.
constexpr WpmRow kWpm[] = {
    {1, 1120, 370, 370, 1250}, {3, 687, 218, 218, 815}, {5, 255, 67, 67, 380}, {8, 179, 52, 52, 270},
    {10, 103, 38, 38, 165},    {13, 89, 33, 33, 140},   {15, 77, 28, 28, 115}, {18, 63, 23, 23, 95},
    {20, 50, 18, 19, 75},      {23, 45, 16, 16, 68},    {25, 40, 15, 15, 61},  {28, 35, 14, 14, 53},
    {30, 31, 13, 13, 46},      {33, 30, 12, 12, 41},    {35, 30, 11, 11, 39},  {38, 25, 10, 10, 35},
    {40, 20, 9, 9, 32},        {42, 17, 8, 8, 28},      {45, 14, 7, 7, 25},    {47, 11, 6, 6, 21},
    {50, 9, 5, 5, 18},         {55, 8, 5, 5, 15},       {60, 7, 4, 4, 12},
};

// Matches exactly, without rounding to a neighbour: 20 finds its row, 21 gives null although
// timingRange() allows it. Callers then leave the lengths as they are.
const WpmRow *wpmRow(int wpm)
{
    for (const WpmRow &row : kWpm)
        if (row.wpm == wpm)
            return &row;
    return nullptr;
}

// Empty text, "12.5" and numbers too large for an int all give nullopt, so that callers can keep
// the value they have instead of taking a 0 for it.
std::optional<int> wholeNumber(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// The international table of the type-ahead sender: a character's forwarded name and key name.
bool textRow(QChar c, QString &name)
{
    const ushort u = c.unicode();
    if (QStringLiteral("/_:;=-#?+,.'").contains(c) || (u >= '0' && u <= '9')) {
        name = c;
        return true;
    }
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) {
        name = c.toUpper();
        return true;
    }
    // Both cases of an umlaut share the capital as their name, as the letters above do.
    switch (u) {
    case 0xC4:
    case 0xE4:
        name = QChar(0xC4);
        return true;
    case 0xD6:
    case 0xF6:
        name = QChar(0xD6);
        return true;
    case 0xDC:
    case 0xFC:
        name = QChar(0xDC);
        return true;
    default:
        return false;
    }
}

// Compares exactly, so both letters must come in upper case and in order: S then K finds "SK", K
// then S gives null. The pointer is to static text and needs no freeing.
const char *prosign(QChar lead, QChar second)
{
    static constexpr const char *kSigns[] = {"AR", "AS", "BK", "BT", "EB", "KA", "KN", "SK", "VE"};
    for (const char *p : kSigns)
        if (lead == QLatin1Char(p[0]) && second == QLatin1Char(p[1]))
            return p;
    return nullptr;
}

// The live box's international table: key code and Shift to the key name; empty when no row.
QString liveRow(int code, bool shifted)
{
    // The two shifted digits must be tested before the digit ranges below, which would otherwise
    // take codes 55 and 48 as a plain 7 and 0.
    if (code == 55 && shifted)
        return QStringLiteral("/");
    if (code == 48 && shifted)
        return QStringLiteral("=");
    if (code >= 49 && code <= 57)
        return QString(QChar('1' + code - 49));
    // The keypad digits follow the same rule as the top row: code 99 gives '1' + 2, that is "3".
    if (code >= 97 && code <= 105)
        return QString(QChar('1' + code - 97));
    if (code == 48 || code == 96)
        return QStringLiteral("0");
    if (code >= 65 && code <= 90)
        return QString(QChar(code));
    switch (code) {
    case 189:
        return shifted ? QStringLiteral("_") : QStringLiteral("-");
    case 190:
        return shifted ? QStringLiteral(":") : QStringLiteral(".");
    case 191:
        return shifted ? QStringLiteral("'") : QStringLiteral("#");
    case 187:
        return QStringLiteral("+");
    case 188:
        return shifted ? QStringLiteral(";") : QStringLiteral(",");
    case 219:
        return QStringLiteral("?");
    case 222:
        return QString(QChar(0xC4));
    case 192:
        return QString(QChar(0xD6));
    case 186:
        return QString(QChar(0xDC));
    // The keypad's signs key their own sign where it has a Morse name.
    case 107:
        return QStringLiteral("+");
    case 109:
        return QStringLiteral("-");
    case 110:
        return QStringLiteral(".");
    case 111:
        return QStringLiteral("/");
    default:
        return {};
    }
}

CwKeyer *g_instance = nullptr;
bool g_madeHere = false;  // the instance is the one instance() made, not one set from outside

}  // namespace

// The first two numbers are the lowest and highest value accepted, both included. A length of 0 is
// therefore legal here; load() replaces a stored zero dot or dash, and zeroLength() refuses to key
// one.
TimingRange timingRange(Timing t)
{
    switch (t) {
    case Timing::Tone:
        return {0, 10000, 10, 100};
    case Timing::Wpm:
        return {1, 60, 1, 5};
    default:
        return {0, 2500, 1, 5};
    }
}

std::span<const WpmRow> wpmTable() { return kWpm; }

CwKeyer::CwKeyer(Radio *radio, Options options)
    : m_radio(radio),
      m_port(std::make_unique<CommPort>()),
      m_sound(options.sound ? options.sound : &SoundOut::shared(sidetoneFormat()))
{
    m_port->setObjectName(QStringLiteral("MSComm1"));
    m_port->setSettings(QStringLiteral("9600,n,8,1"));
    // The keyer keys the transmitter by RTS: if the program dies, RTS drops.
    m_port->setFatalRelease({QByteArray(), true, false});
    KeyingClock &clock = options.clock ? *options.clock : systemKeyingClock();
    // Made without a parent, because Qt does not move an object that has one to another thread.
    // The callback runs where the worker keys, hence the lock in setLine().
    m_worker = new KeyingWorker(
        clock, [this](bool down) { return setLine(down); }, nullptr);
    if (options.workerThread) {
        m_thread = new QThread(this);
        m_thread->setObjectName(QStringLiteral("CwKeying"));
        m_worker->moveToThread(m_thread);
        // With its own thread the worker has no parent to delete it, so it is deleted as that
        // thread finishes.
        connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
        m_thread->start(QThread::TimeCriticalPriority);
        // Keying wants its wake-ups on time also on a busy machine: a real-time class where the
        // user may have one (rtprio), else the normal one. The thread sleeps nearly all the time.
        // The line is keyed here: a release from a signal handler must never wait for a change of its
        // own thread's.
        QMetaObject::invokeMethod(m_worker, [] {
            preferRealTimeClass(kKeyingRank);
            CommPort::keepAsyncSignalsAway();
        });
    } else {
        m_worker->setParent(this);
    }
    // Queued also when the worker shares this thread: a report then arrives from the event loop
    // and cannot run onPlanDone() in the middle of dispatch() or pump().
    connect(m_worker, &KeyingWorker::planStarted, this, &CwKeyer::onPlanStarted, Qt::QueuedConnection);
    connect(m_worker, &KeyingWorker::planDone, this, &CwKeyer::onPlanDone, Qt::QueuedConnection);
    connect(m_worker, &KeyingWorker::keyLine, this, &CwKeyer::lineKeyed, Qt::QueuedConnection);
}

// The order matters. The worker is told to abort first so that the wait for its thread does not
// last through the remaining plans; the line, port and sound are let go once nothing can key them
// any more.
CwKeyer::~CwKeyer()
{
    m_worker->abortAll();
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
    setLine(false);
    m_port->setPortOpen(false);
    if (m_soundOpen)
        m_sound->close();
    // Clearing the global here keeps existing() from handing out a deleted keyer, whoever deletes
    // it.
    if (g_instance == this) {
        g_instance = nullptr;
        g_madeHere = false;
    }
}

// Makes the keyer on first use, without a radio of its own, so radio() asks the station each time.
CwKeyer &CwKeyer::instance()
{
    if (!g_instance) {
        // Deleted by the program's end (shutDown()), after the window that uses it.
        g_instance = new CwKeyer(nullptr, Options{});
        g_madeHere = true;
    }
    return *g_instance;
}

// Null when there is no keyer; unlike instance() it does not make one, so callers must check.
CwKeyer *CwKeyer::existing() { return g_instance; }

// Ownership stays with the caller: with g_madeHere false, shutDown() forgets this keyer and does
// not delete it.
void CwKeyer::setInstance(CwKeyer *keyer)
{
    g_instance = keyer;
    g_madeHere = false;
}

// The destructor resets both globals, so a second call finds nothing to delete.
void CwKeyer::shutDown()
{
    // A keyer set from outside belongs to whoever set it.
    if (g_madeHere)
        delete g_instance;
    else
        g_instance = nullptr;
}

// A radio given to the constructor wins over the station's. The result is null when there is
// neither, so callers must check it.
Radio *CwKeyer::radio() const
{
    if (m_radio)
        return m_radio;
    return station() ? &station()->radio() : nullptr;
}

// Called from the worker's thread for the marks and from the keyer's own thread for releases. The
// lock keeps an edge from falling into the opening or closing of the port or into a keypad frame.
bool CwKeyer::setLine(bool down)
{
    std::lock_guard lock(m_portMutex);
    m_port->setRTSEnable(down);
    return true;
}

// --- Start-up and timing.

void CwKeyer::load(bool tellUser)
{
    if (m_loaded)
        return;
    // Set before any signal goes out, so a handler that calls load() again returns at once.
    m_loaded = true;
    m_soundOpen = m_sound->open();
    // Without sound the worker gets null and dispatch() makes no tones; the line is still keyed
    // with the same lengths.
    m_worker->setSound(m_soundOpen ? m_sound : nullptr);
    if (!m_soundOpen) {
        emit problem(m_sound->lastError());
        if (tellUser)
            msgBox(QStringLiteral("Couldn't initialize the sound device hardware!"), MsgIcon::Critical,
                   QStringLiteral("FT847-Vantorel audio problem..."));
    }
    m_keyerPort = stored(QStringLiteral("serial-port"), m_keyerPort);
    // 0, 1 and 2 are accepted, but 1 alone turns Japanese on. Anything else leaves the switch as
    // it was, and nothing is written back.
    if (auto jap = wholeNumber(stored(QStringLiteral("JapCW"), QStringLiteral("0"))); jap && *jap >= 0 && *jap <= 2) {
        m_japanese = *jap == 1;
        emit japaneseChanged(m_japanese);
    }
    // The timing as it was left: tone and speed, then the four lengths stored beside them. A speed
    // whose lengths were never stored takes its row of the table.
    const auto restore = [this](Timing t, const QString &key) {
        const auto v = wholeNumber(stored(key, QString::number(value(t))));
        const TimingRange r = timingRange(t);
        if (v && *v >= r.min && *v <= r.max && *v != value(t)) {
            // Written directly and not through setValue(), which for Wpm would put the table row
            // over the lengths and store them before the stored ones are read. A missing,
            // unreadable or out-of-range value keeps the present one.
            m_values[int(t)] = *v;
            emit valueChanged(t, *v);
        }
    };
    restore(Timing::Tone, timingKey(0, Timing::Tone));
    restore(Timing::Wpm, QStringLiteral("Wpm"));
    bool anyLength = false;
    for (Timing t : {Timing::ElementGap, Timing::Dot, Timing::CharGap, Timing::Dash}) {
        // One stored length is enough to count as the user's own timing; the table row then stays
        // out of it.
        anyLength = anyLength || SettingsStore::contains(kApp, kSection, timingKey(0, t));
        restore(t, timingKey(0, t));
    }
    if (!anyLength && SettingsStore::contains(kApp, kSection, QStringLiteral("Wpm")))
        if (const WpmRow *row = wpmRow(value(Timing::Wpm))) {
            setValue(Timing::ElementGap, row->elementGap);
            setValue(Timing::Dot, row->dot);
            setValue(Timing::Dash, row->dash);
            setValue(Timing::CharGap, row->charGap);
        }
    // Stored lengths that could key nothing give way to the default speed.
    if (value(Timing::Dot) == 0 || value(Timing::Dash) == 0) {
        // kDefaultWpm must keep a row in kWpm, as row is used here without a test.
        const WpmRow *row = wpmRow(kDefaultWpm);
        for (auto [t, v] : {std::pair{Timing::ElementGap, row->elementGap}, std::pair{Timing::Dot, row->dot},
                            std::pair{Timing::Dash, row->dash}, std::pair{Timing::CharGap, row->charGap},
                            std::pair{Timing::Wpm, kDefaultWpm}})
            if (v != value(t)) {
                // Changed in memory and announced, but not stored: the settings keep the old
                // lengths until a later save or change of value.
                m_values[int(t)] = v;
                emit valueChanged(t, v);
            }
    }
    // A prosign half typed before loading must not join up with the first key after it.
    m_prosignPending = false;
    m_prosignLead.clear();
}

void CwKeyer::storeValue(Timing t) { store(timingKey(0, t), QString::number(value(t))); }

bool CwKeyer::setValue(Timing t, int v)
{
    // Returns false for a value out of range alone. An unchanged value returns true without
    // storing or signalling, which also ends the loop when a control answers valueChanged by
    // setting the same value again.
    const TimingRange r = timingRange(t);
    if (v < r.min || v > r.max)
        return false;
    if (v == value(t))
        return true;
    // The new value is in place before any signal, so handlers that read value() see it.
    m_values[int(t)] = v;
    if (t == Timing::Wpm) {
        // Calls itself for the four lengths, one level deep, since a length has no followers. They
        // are stored and announced before the speed itself. Setting 20 replaces all four; setting
        // 21 finds no row and changes the speed alone.
        if (const WpmRow *row = wpmRow(v)) {
            setValue(Timing::ElementGap, row->elementGap);
            setValue(Timing::Dot, row->dot);
            setValue(Timing::Dash, row->dash);
            setValue(Timing::CharGap, row->charGap);
        }
    }
    storeValue(t);
    emit valueChanged(t, v);
    return true;
}

void CwKeyer::loadPreset(int n)
{
    // Presets run from 1 to 5; 0 would be the current timing, so it is refused here and in
    // savePreset().
    if (n < 1 || n > 5)
        return;
    m_presetCaption = QStringLiteral("CW settings #%1").arg(n);
    emit presetCaptionChanged(m_presetCaption);
    // Going through setValue() makes the preset the stored current timing as well and drops values
    // out of range. A key that was not stored keeps the present value. The speed is not part of a
    // preset and stays as shown.
    for (Timing t : kPresetOrder)
        if (const auto v = wholeNumber(stored(timingKey(n, t), QString::number(value(t)))))
            setValue(t, *v);
}

void CwKeyer::savePreset(int n)
{
    if (n < 1 || n > 5)
        return;
    m_presetCaption = QStringLiteral("CW settings #%1").arg(n);
    emit presetCaptionChanged(m_presetCaption);
    SettingsStore::Batch batch(kApp);
    for (Timing t : kPresetOrder)
        store(timingKey(n, t), QString::number(value(t)));
}

void CwKeyer::saveSettings()
{
    // Writes the tone and the four lengths. The speed is not in kPresetOrder; setValue() stores it
    // when it changes.
    SettingsStore::Batch batch(kApp);
    for (Timing t : kPresetOrder)
        storeValue(t);
}

// --- Switches.

void CwKeyer::setJapanese(bool on)
{
    // Text still in the queue follows the new mode from its next character on, because textChar()
    // looks at the switch as it takes each one. Remote keys carry their own mode.
    m_japanese = on;
    store(QStringLiteral("JapCW"), on ? QStringLiteral("1") : QStringLiteral("0"));
    emit japaneseChanged(on);
}

void CwKeyer::setForwarding(bool on)
{
    // The switch holds whether or not a remote is connected; the other side is told just when the
    // client window is shown and connected.
    m_forwarding = on;
    emit forwardingChanged(on);
    if (remote::clientWindowShown() && remote::clientConnected())
        remote::clientSend(on ? QStringLiteral("RCW_ON:") : QStringLiteral("RCW_OFF:"));
}

void CwKeyer::choosePort(int number)
{
    if (number < 1 || number > 8)
        return;
    // Does not touch a port that is already open. setSerialOn() takes the new number when it next
    // opens the port, so it must be switched off and on again.
    m_keyerPort = QString::number(number);
    store(QStringLiteral("serial-port"), m_keyerPort);
    emit portChosen(m_keyerPort);
}

QString CwKeyer::storedPort() const { return stored(QStringLiteral("serial-port")); }

// Returns whether the state asked for was reached. Switching on returns true from inside; a
// refusal or a failed opening falls through to the closing block, which leaves everything off and
// returns false. Switching off goes straight there and returns true.
bool CwKeyer::setSerialOn(bool on)
{
    if (on) {
        const QString rotor = SettingsStore::get(kApp, QStringLiteral("Serial"), QStringLiteral("port2"), QString());
        Radio *r = radio();
        const QString cat = r ? r->CatPortName : QString();
        // Each later check is skipped once this is set, so the user sees one message for the first
        // conflict found.
        bool refused = false;
        if (m_keyerPort.isEmpty()) {
            msgBox(
                QStringLiteral("Please choose the CW-Keyer serial port first (settings, \"Serial port selection\")."),
                MsgIcon::Critical);
            refused = true;
        }
        if (!refused && !rotor.isEmpty() && rotor == m_keyerPort) {
            msgBox(
                QStringLiteral("Attention: \r\nThere is a conflict between the Easycomm serial-port and the CW-Keyer "
                               "serial-port. \r\nThe selected serial port is already occupied by the Easycomm "
                               "rotator interface. \r\nPlease select another Easycomm rotator serial port or change "
                               "your CW-Keyer serial port ! "),
                MsgIcon::Critical);
            refused = true;
        }
        if (!refused && !cat.isEmpty() && cat == m_keyerPort) {
            msgBox(QStringLiteral("Attention: \r\nThere is a conflict between the communication serial-port and the "
                                  "selected CW-Keyer serial-port. \r\nThe selected serial port is already occupied by "
                                  "the standard communication to the transceiver. \r\nPlease select another CW-Keyer "
                                  "serial port ! "),
                   MsgIcon::Critical);
            refused = true;
        }
        if (!refused) {
            // The lock covers the port calls and ends before the message box; held any longer, it
            // would block the worker's setLine() until the user answers.
            QString why;
            {
                std::lock_guard lock(m_portMutex);
                if (!m_port->portOpen())
                    m_port->setCommPort(m_keyerPort.toInt());
                // Both lines are set off before the port is opened, so that opening it does not
                // key the transmitter. A port that is already open keeps its number and is not
                // opened again.
                m_port->setRTSEnable(false);
                m_port->setDTREnable(false);
                if (!m_port->portOpen() && !m_port->setPortOpen(true))
                    why = m_port->lastError();
            }
            if (why.isEmpty()) {
                m_serialOn = true;
                emit serialOnChanged(true);
                return true;
            }
            msgBox(QStringLiteral("The CW-Keyer serial port COM%1 could not be opened: %2").arg(m_keyerPort, why),
                   MsgIcon::Critical);
        }
    }
    {
        std::lock_guard lock(m_portMutex);
        m_port->setPortOpen(false);
        m_port->setRTSEnable(false);
        m_port->setDTREnable(false);
    }
    m_serialOn = false;
    emit serialOnChanged(false);
    return !on;
}

// --- Keypad emulator.

QByteArray CwKeyer::keypadFrame(int index)
{
    static constexpr char kCodes[] = {0x00, 0x01, 0x02, 0x03, 0x09, 0x08, 0x07, 0x06, 0x08, 0x05};
    if (index < 0 || index > 9)
        return {};
    // The lengths are given because the first byte is zero, at which a plain C string would end.
    // The frame has five bytes; index 1 gives 00 01 01 1B 70. An index outside 0 to 9 gives an
    // empty frame, which keypad() refuses.
    return QByteArray("\x00", 1) + kCodes[index] + QByteArray("\x01\x1B\x70", 3);
}

bool CwKeyer::keypad(int index)
{
    Radio *r = radio();
    // Two ports must be open: the radio's, as a condition, and the keyer's, on which the frame is
    // sent.
    if (!r || !r->port()->portOpen())
        return false;
    const QByteArray frame = keypadFrame(index);
    if (frame.isEmpty())
        return false;
    std::lock_guard lock(m_portMutex);
    if (!m_port->portOpen())
        return false;
    if (!r->BinaryCat)
        return m_port->output(frame);
    bool ok = true;
    // The output call stands before "&& ok" so that the remaining bytes still go out after one has
    // failed; the result then reports the failure.
    for (char byte : frame)
        ok = m_port->output(QByteArray(1, byte)) && ok;
    return ok;
}

CwMacros &CwKeyer::macros()
{
    // Made on first use and kept for the life of the keyer, to which it holds a reference.
    if (!m_macros)
        m_macros = std::make_unique<CwMacros>(*this);
    return *m_macros;
}

// --- Sending.

void CwKeyer::queueText(const QString &text, bool lineAfter)
{
    Item item;
    item.kind = Item::Text;
    item.text = text;
    item.frame = std::make_shared<Frame>();
    // The line break belongs to the frame and not to the text, so it is echoed when the send
    // closes and is not taken as a character with its own gap.
    if (lineAfter)
        item.frame->closers = QStringLiteral("\r\n");
    m_queue.push_back(std::move(item));
    pump();
}

void CwKeyer::queueFramed(const QString &text, const QString &head, const QString &tail)
{
    Item item;
    item.kind = Item::Text;
    item.text = text;
    // The head is echoed as the first plan starts and the tail when the send closes; neither is
    // keyed. With empty text one plan without marks still carries both.
    item.frame = std::make_shared<Frame>(Frame{head, tail});
    m_queue.push_back(std::move(item));
    pump();
}

void CwKeyer::liveKeyUp(int keyCode, int modifiers)
{
    // Releasing Ctrl switches the mode before its own item is handled, so the release is read in
    // the new mode. Live items have no frame and therefore echo nothing.
    if (keyCode == 17)
        setJapanese(!m_japanese);
    Item item;
    item.kind = Item::Live;
    item.keyCode = keyCode;
    item.modifiers = modifiers;
    m_queue.push_back(std::move(item));
    pump();
}

bool CwKeyer::keyRemote(const QString &name, bool japanese)
{
    Item item;
    item.kind = Item::Remote;
    item.text = name;
    item.japanese = japanese;
    Actions actions{{japanese ? Action::KeyJ : Action::Key, name}};
    // Checked before queuing, so that a refused remote key leaves the sends already waiting alone;
    // the same refusal in pump() would stop them all. The caller gets false and no message box
    // opens.
    if (const QString why = zeroLength(actions); !why.isEmpty()) {
        emit problem(why);
        return false;
    }
    m_queue.push_back(std::move(item));
    pump();
    return true;
}

void CwKeyer::stop()
{
    // Ids rise with each plan, so this reaches all plans handed out so far and none that follow.
    m_worker->stopThrough(m_nextId);
    // A send begun whose plans are all done (none reports back any more) is closed here; the others
    // close as their stopped plans report.
    if (!m_queue.empty()) {
        // The front item is the one that can be partly sent and still be queued; an item whose
        // last plan is out has left the queue and closes through that plan's report.
        const std::shared_ptr<Frame> &frame = m_queue.front().frame;
        if (frame && std::none_of(m_echoes.begin(), m_echoes.end(), [&](const Echo &e) { return e.frame == frame; }))
            closeFrame(*frame);
    }
    m_queue.clear();
    // Forwards waiting for their keying to end are dropped, so the remote does not get a character
    // that was cut off.
    m_forwardAfter.clear();
    // With plans still in flight the line and the keying state are left alone here; pump() clears
    // them after the last report.
    if (m_inFlight == 0) {
        setLine(false);
        setKeying(false);
    }
}

void CwKeyer::halt()
{
    m_worker->abortThrough(m_nextId);
    stop();
    // The worker lets go of the line as it leaves the plan it keys; on its own thread that is waited
    // for here (a few milliseconds at most), so that no edge of it comes after.
    if (m_thread && m_thread->isRunning())
        QMetaObject::invokeMethod(
            m_worker, [] {}, Qt::BlockingQueuedConnection);
    // Comes after the wait above, as the worker could otherwise raise the line again behind it.
    setLine(false);
    if (m_soundOpen)
        m_sound->clear();
    setKeying(false);
}

void CwKeyer::setKeying(bool on)
{
    // pump() calls this for each character, so the signal is kept to real changes.
    if (m_keying == on)
        return;
    m_keying = on;
    emit keyingChanged(on);
}

void CwKeyer::closeFrame(Frame &frame)
{
    // Both stop() and onPlanDone() may get here for the same send, hence the closed mark, set
    // before the signal. A send that never began shows neither head nor closers.
    if (!frame.begun || frame.closed)
        return;
    frame.closed = true;
    if (!frame.closers.isEmpty())
        emit echoed(frame.closers);
}

void CwKeyer::pump()
{
    // Signals and message boxes below can lead back here, for instance when a handler queues more
    // text. The inner call returns and leaves the queue to the loop already running.
    if (m_pumping)
        return;
    m_pumping = true;
    // Up to two characters are handed to the worker ahead, so that it never waits for this thread
    // between them. What they echo waits for their keying to begin.
    while (m_inFlight < kPlansAhead && !m_queue.empty()) {
        Item &item = m_queue.front();
        setKeying(true);
        Actions actions;
        // A send without text still shows its frame in its turn.
        if (item.kind != Item::Text || !item.text.isEmpty())
            charActions(item, actions);
        if (const QString why = zeroLength(actions); !why.isEmpty()) {
            // Read before stop(), which clears the queue and with it the item that this reference
            // points to.
            const bool fromRemote = item.kind == Item::Remote;
            stop();
            emit problem(why);
            if (!fromRemote)
                msgBox(why, MsgIcon::Exclamation);
            break;
        }
        // Live and remote items take one plan. Text is done when its position reaches the end,
        // which for empty text is at once. Both this and the frame are taken before pop_front()
        // destroys the item.
        const bool last = item.kind != Item::Text || item.pos >= item.text.size();
        const std::shared_ptr<Frame> frame = item.frame;
        if (last)
            m_queue.pop_front();
        dispatch(actions, frame, last);
    }
    m_pumping = false;
    if (!busy()) {
        setLine(false);
        setKeying(false);
    }
}

QString CwKeyer::zeroLength(const Actions &actions) const
{
    // With the tone switch off dispatch() makes no marks, so a zero length does no harm and
    // nothing is refused.
    if (!m_toneOn)
        return {};
    for (const Action &a : actions) {
        if (a.kind != Action::Key && a.kind != Action::KeyJ)
            continue;
        const auto elements = elementsOf(a.kind == Action::Key ? Table::International : Table::Wabun, a.text);
        if (!elements)
            continue;
        // Looks just at what the character uses: an E, a single dot, passes with a dash length of
        // 0, while an A is refused. An empty result means it can be keyed.
        if ((elements->contains(QLatin1Char('.')) && value(Timing::Dot) == 0) ||
            (elements->contains(QLatin1Char('-')) && value(Timing::Dash) == 0))
            return QStringLiteral("CW keying refused: the dot or dash length is 0. Choose a speed in Wpm or load a "
                                  "preset first.");
    }
    return {};
}

void CwKeyer::charActions(Item &item, Actions &out)
{
    switch (item.kind) {
    case Item::Text:
        textChar(item, out);
        break;
    case Item::Live:
        item.pos = 1;
        liveActions(item, out);
        break;
    case Item::Remote:
        item.pos = 1;
        out.push_back({item.japanese ? Action::KeyJ : Action::Key, item.text});
        break;
    }
}

void CwKeyer::kanaActions(const KanaStep &step, bool pauseAfterSpace, Actions &out)
{
    // The forward stands before the key, so dispatch() sends it at once and does not hold it until
    // the keying ends. A fallback is keyed from the international table and is not forwarded.
    switch (step.kind) {
    case KanaStep::Key:
        out.push_back({Action::ForwardJ, step.forward});
        out.push_back({Action::KeyJ, step.token});
        break;
    case KanaStep::Space:
        out.push_back({Action::ForwardJ, step.forward});
        if (pauseAfterSpace)
            out.push_back({Action::Pause, {}});
        break;
    case KanaStep::Fallback:
        out.push_back({Action::Key, step.token});
        break;
    default:
        break;
    }
}

void CwKeyer::textChar(Item &item, Actions &out)
{
    const QString &text = item.text;
    // Moves on by at least one character per call, which is what brings pump() to the end of the
    // text.
    const QChar c = text.at(item.pos++);
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
        // One line break per CR LF: the CR of a pair shows nothing (its gap is still kept).
        const bool crOfPair =
            c == QLatin1Char('\r') && item.pos < text.size() && text.at(item.pos) == QLatin1Char('\n');
        if (!crOfPair)
            out.push_back({Action::Echo, QStringLiteral("\r\n")});
    } else {
        out.push_back({Action::Echo, QString(c)});
    }
    if (m_japanese) {
        kanaActions(m_romaji.feedChar(c), true, out);
        out.push_back({Action::Pause, {}});
        return;
    }
    QChar ordinary = c;
    if (c == QLatin1Char('<')) {
        // A prosign: "<" and two letters. Without both, nothing is keyed.
        if (item.pos + 2 > text.size()) {
            // Jumping to the end makes this the last plan, so the send can close. In "A<S" the "<"
            // is echoed, but the S is neither echoed nor keyed.
            item.pos = text.size();
            return;
        }
        const QChar lead = text.at(item.pos++).toUpper();
        const QChar second = text.at(item.pos++);
        if (QStringLiteral("EBSVKA").contains(lead))
            m_prosignLead = lead;
        if (!m_prosignLead.isEmpty()) {
            const char *p = prosign(m_prosignLead.at(0), second.toUpper());
            m_prosignLead.clear();
            if (p) {
                const QString name = QLatin1String(p);
                // KN is forwarded after its key, so dispatch() holds the forward until the keying
                // is done; the other prosigns are forwarded ahead of theirs. A pair not in the
                // list, such as "<AB", gives just a pause.
                if (name == QLatin1String("KN")) {
                    out.push_back({Action::Key, name});
                    out.push_back({Action::Forward, name + QLatin1Char(' ')});
                } else {
                    out.push_back({Action::Forward, name + QLatin1Char(' ')});
                    out.push_back({Action::Key, name});
                }
                out.push_back({Action::Echo, name});
            }
            out.push_back({Action::Pause, {}});
            return;
        }
        // The first letter cannot begin a prosign: it is skipped and the second is sent as an
        // ordinary character, so "<X5" keys 5.
        ordinary = second;
    }
    if (ordinary == QLatin1Char(' ')) {
        out.push_back({Action::Forward, QStringLiteral("SP ")});
        out.push_back({Action::Pause, {}});
    }
    QString name;
    if (ordinary == QLatin1Char(' ') || ordinary == QLatin1Char('(') || ordinary == QLatin1Char(')')) {
        out.push_back({Action::Forward, QStringLiteral("SP ")});
    } else if (textRow(ordinary, name)) {
        out.push_back({Action::Forward, padded(name)});
        out.push_back({Action::Key, name});
    }
    // Adds to the gap that dispatch() puts after a keyed character: with a character gap of 75 the
    // silence is 150 ms. A character without a Morse name leaves this pause alone.
    out.push_back({Action::Pause, {}});
}

void CwKeyer::liveActions(const Item &item, Actions &out)
{
    const int code = item.keyCode;
    // Shift must be the one modifier; Shift together with another counts as unshifted.
    const bool shifted = item.modifiers == kShift;
    const auto withPause = [&out] { out.push_back({Action::Pause, {}}); };
    if (!m_japanese) {
        // Shift, Ctrl and Alt are no letters: their releases leave the prosign being typed alone.
        if (code == 16 || code == 17 || code == 18)
            return;
        // A prosign is typed in three releases: code 226 sets the pending mark, a letter such as S
        // becomes the lead, and K then completes SK. Nothing is keyed before the third.
        if (code == 226) {
            m_prosignPending = true;
            return;
        }
        const QChar letter = code >= 65 && code <= 90 ? QChar(code) : QChar();
        if (!m_prosignLead.isEmpty()) {
            const char *p = letter.isNull() ? nullptr : prosign(m_prosignLead.at(0), letter);
            // Cleared whether or not the pair exists, so one wrong second key ends the attempt.
            // Neither letter is keyed then.
            m_prosignLead.clear();
            if (p) {
                out.push_back({Action::Forward, QLatin1String(p) + QLatin1Char(' ')});
                out.push_back({Action::Key, QLatin1String(p)});
                m_prosignPending = false;
            }
            withPause();
            return;
        }
        if (m_prosignPending) {
            // A key that cannot lead a prosign ends the wait and goes on below as an ordinary key:
            // code 226 and then X keys X.
            m_prosignPending = false;
            if (!letter.isNull() && QStringLiteral("EBSKVA").contains(letter)) {
                m_prosignLead = letter;
                withPause();
                return;
            }
        }
        if (code == 32) {
            out.push_back({Action::Forward, QStringLiteral("SP ")});
            out.push_back({Action::Pause, {}});
            return;
        }
        if (code == 40 || code == 41) {
            out.push_back({Action::Forward, QStringLiteral("SP ")});
            withPause();
            return;
        }
        if (const QString name = liveRow(code, shifted); !name.isEmpty()) {
            out.push_back({Action::Forward, padded(name)});
            out.push_back({Action::Key, name});
            withPause();
        }
        return;
    }
    const KanaStep step = m_romaji.feedKey(code, shifted);
    // Ends without a pause, unlike textChar(), which adds one after each character also when the
    // romaji reader gives nothing yet.
    if (step.kind == KanaStep::Nothing)
        return;
    kanaActions(step, true, out);
    withPause();
}

void CwKeyer::forward(bool japanese, const QString &name)
{
    // A name that cannot be sent now is dropped, not kept for a later connection.
    if (!m_forwarding || !remote::clientWindowShown() || !remote::clientConnected())
        return;
    remote::clientSend((japanese ? QStringLiteral("RCW_JC:") : QStringLiteral("RCW_C:")) + name +
                       QStringLiteral("\r\n"));
}

void CwKeyer::dispatch(const Actions &actions, const std::shared_ptr<Frame> &frame, bool last)
{
    KeyPlan plan;
    plan.id = ++m_nextId;
    Echo echo{plan.id, frame, {}, last};
    bool keyed = false;
    // Takes milliseconds and stores microseconds, so 75 becomes 75000. A gap of 0 adds no step.
    const auto space = [&plan](qint64 ms) {
        if (ms > 0)
            plan.steps.push_back({false, ms * 1000, {}});
    };
    for (const Action &a : actions) {
        switch (a.kind) {
        case Action::Echo:
            echo.text += a.text;
            break;
        case Action::Forward:
        case Action::ForwardJ:
            // The place in the action list decides: a forward ahead of the key goes out now, one
            // behind it waits under the plan's id until onPlanDone().
            if (keyed)
                m_forwardAfter.push_back({plan.id, a.kind == Action::ForwardJ, a.text});
            else
                forward(a.kind == Action::ForwardJ, a.text);
            break;
        case Action::Pause:
            space(value(Timing::CharGap));
            break;
        case Action::Key:
        case Action::KeyJ: {
            // Set even when the tone is off, so that forwards keep the same order with and without
            // keying.
            keyed = true;
            if (!m_toneOn)
                break;
            const auto elements = elementsOf(a.kind == Action::Key ? Table::International : Table::Wabun, a.text);
            if (!elements)
                break;
            for (qsizetype i = 0; i < elements->size(); ++i) {
                const bool dot = elements->at(i) == QLatin1Char('.');
                // The mark's time is worked out from its sample count so that line and sidetone
                // last equally long. A dot of 18 is 18/300 s, or 60 ms; a dash of 19 is 19/100 s,
                // or 190 ms.
                const qint64 samples = dot ? dotSamples(value(Timing::Dot)) : dashSamples(value(Timing::Dash));
                const float seconds = dot ? float(value(Timing::Dot) / 300.0) : float(value(Timing::Dash) / 100.0);
                KeyStep mark{true, samples * 1000000 / kSampleRate, {}};
                if (m_soundOpen)
                    mark.tone = makeTone(float(value(Timing::Tone)), seconds, kSampleRate);
                plan.steps.push_back(std::move(mark));
                // The element gap goes between marks and the character gap after the last one: A
                // gives dot, element gap, dash, character gap.
                space(i + 1 < elements->size() ? value(Timing::ElementGap) : value(Timing::CharGap));
            }
            break;
        }
        }
    }
    // Every plan goes to the worker, also one without steps: what it echoes keeps its place.
    m_echoes.push_back(std::move(echo));
    // Counted down once in onPlanDone(). The count limits how far pump() runs ahead, so a plan
    // that did not report would hold its place for good.
    ++m_inFlight;
    m_worker->enqueue(std::move(plan));
    QMetaObject::invokeMethod(m_worker, &KeyingWorker::run, Qt::QueuedConnection);
}

void CwKeyer::forwardLater(quint64 id, bool send)
{
    std::vector<Later> due;
    // The entries are taken out of the list before anything is sent, and they go also when send is
    // false, so a stopped plan leaves none behind.
    std::erase_if(m_forwardAfter, [&](const Later &l) {
        if (l.id != id)
            return false;
        due.push_back(l);
        return true;
    });
    if (send)
        for (const Later &l : due)
            forward(l.japanese, l.name);
}

void CwKeyer::onPlanStarted(quint64 id)
{
    const auto e = std::find_if(m_echoes.begin(), m_echoes.end(), [id](const Echo &x) { return x.id == id; });
    // Live and remote items have no frame, so they end here without an echo.
    if (e == m_echoes.end() || !e->frame)
        return;
    Frame &frame = *e->frame;
    // The first plan of a send to start shows the head, ahead of its own text; later plans find
    // the mark set.
    if (!frame.begun) {
        frame.begun = true;
        if (!frame.head.isEmpty())
            emit echoed(frame.head);
    }
    if (!e->text.isEmpty())
        emit echoed(e->text);
}

void CwKeyer::onPlanDone(quint64 id, KeyingWorker::Outcome outcome)
{
    --m_inFlight;
    const auto e = std::find_if(m_echoes.begin(), m_echoes.end(), [id](const Echo &x) { return x.id == id; });
    if (e != m_echoes.end()) {
        // A send closes after its last character, or when a stop ends it once begun.
        if (e->frame && (e->last || outcome != KeyingWorker::Done))
            closeFrame(*e->frame);
        m_echoes.erase(e);
    }
    // After the echo's own closing, and just for a plan that was keyed to its end; otherwise its
    // waiting forwards are dropped.
    forwardLater(id, outcome == KeyingWorker::Done);
    if (outcome == KeyingWorker::SoundFailed || outcome == KeyingWorker::LineFailed) {
        // Stops before reporting, so that the queue is already empty when a handler of problem()
        // runs.
        stop();
        emit problem(outcome == KeyingWorker::SoundFailed ? QStringLiteral("The sound output failed: keying stopped")
                                                          : QStringLiteral("The keyer line failed: keying stopped"));
    }
    // Fills the place that has come free or, when nothing is left, drops the line and ends the
    // keying state.
    pump();
}

}  // namespace pelorin::cw
