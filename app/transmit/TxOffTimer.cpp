/*
 * Counts down a held transmission, ends it when the limit runs out, and keeps the options, blink
 * phase and rotor position that a view draws. The radio's signals lead to holdingMayHaveChanged,
 * which starts or retires a chain of one-shot ticks; a live tick queues its successor until the
 * count reaches zero. Setters change a member, some also store it, and then emit changed. Picking
 * an option does not touch TxOffLimit: deriveLimit has to run before the new limit counts.
 */
#include "transmit/TxOffTimer.h"

#include "platform/Pump.h"
#include "platform/SettingsStore.h"

#include <QPointer>

#include <algorithm>

namespace pelorin::txwin {

namespace {

const QString kApp = QStringLiteral("Vantorel");

QString setting(const QString &section, const QString &key, const QString &def)
{
    return SettingsStore::get(kApp, section, key, def);
}

void store(const QString &section, const QString &key, const QString &value)
{
    SettingsStore::save(kApp, section, key, value);
}

// A QPointer turns null by itself when its timer is destroyed. Returning it by reference lets the
// constructor and destructor assign through this function.
QPointer<TxOffTimer> &currentTimer()
{
    static QPointer<TxOffTimer> timer;
    return timer;
}

constexpr int kTickMs = 1000;

}  // namespace

const std::array<TxOffOption, kTxOffOptions> &txOffOptions()
{
    static const std::array<TxOffOption, kTxOffOptions> options{{
        {"INACTIVE", 0, "off"},
        {"1 minute", 60, "1"},
        {"2 minutes", 120, "2"},
        {"3 minutes", 180, "3"},
        {"4 minutes", 240, "4"},
        {"5 minutes", 300, "5"},
        {"7 minutes", 420, "7"},
        {"10 minutes", 600, "10"},
    }};
    return options;
}

// The result is one-based, so callers subtract one to index the table: "5" is found at index 5 and
// returned as 6.
std::optional<int> txOffOptionFor(const QString &setting)
{
    for (int i = 0; i < kTxOffOptions; ++i)
        if (setting == QLatin1String(txOffOptions()[size_t(i)].setting))
            return i + 1;
    return std::nullopt;
}

bool txOffLimitFor(const QString &setting, int *seconds)
{
    const auto option = txOffOptionFor(setting);
    if (!option)
        return false;
    *seconds = txOffOptions()[size_t(*option - 1)].seconds;
    return true;
}

TxOffTimer::TxOffTimer(Radio &radio, QObject *parent) : QObject(parent), m_radio(radio)
{
    currentTimer() = this;
    // Each key has its own design state: a missing key never takes another key's value.
    selectStoredOption(setting(QStringLiteral("TX"), QStringLiteral("TXoffTimer"), QString()));
    m_serverTimerOff = setting(QStringLiteral("TXWindow"), QStringLiteral("ServerTimer"), QStringLiteral("on")) ==
                       QLatin1String("off");
    const QString flash = setting(QStringLiteral("TXButton"), QStringLiteral("flash"), QString());
    if (flash.isEmpty() || flash == QLatin1String("on"))
        m_blinking = true;
    else if (flash == QLatin1String("off"))
        m_blinking = false;
    m_tonesHere = setting(QStringLiteral("TX"), QStringLiteral("ToneENC"), QStringLiteral("0")) != QLatin1String("0");

    connect(&radio, &Radio::txActiveChanged, this, &TxOffTimer::holdingMayHaveChanged);
    connect(&radio, &Radio::pttKeyedByChanged, this, &TxOffTimer::holdingMayHaveChanged);
    connect(&radio, &Radio::transmittingChanged, this, &TxOffTimer::changed);
}

TxOffTimer::~TxOffTimer()
{
    // Only the timer that is still current clears the slot, so destroying an older one leaves a
    // newer one in place.
    if (currentTimer() == this)
        currentTimer() = nullptr;
}

TxOffTimer *TxOffTimer::current() { return currentTimer().data(); }

void TxOffTimer::txOff()
{
    // An action that is not set or returns false falls back to clearing the transmit flag
    // directly. The flag is cleared once more at the end, so it goes down even when the action
    // reported success and left it set.
    if (!m_txOff || !m_txOff())
        m_radio.setTxActive(false);
    // Whatever keyed the transmitter, nothing of this program's stays keyed.
    if (m_radio.pttKeyed() || m_radio.pttKeyedBy() != Radio::PttKey::None)
        m_radio.releasePtt();
    m_radio.setTxActive(false);
}

void TxOffTimer::selectOption(int option)
{
    if (option < 1 || option > kTxOffOptions || option == m_option)
        return;
    m_option = option;
    emit changed();
}

bool TxOffTimer::selectStoredOption(const QString &setting)
{
    const auto option = txOffOptionFor(setting);
    if (!option)
        return false;
    selectOption(*option);
    return true;
}

void TxOffTimer::chooseOption(int option)
{
    if (option < 1 || option > kTxOffOptions)
        return;
    // selectOption ignores an option that is already selected, but the choice is still stored
    // below.
    selectOption(option);
    store(QStringLiteral("TX"), QStringLiteral("TXoffTimer"),
          QLatin1String(txOffOptions()[size_t(option - 1)].setting));
}

void TxOffTimer::deriveLimit() { TxOffLimit = txOffOptions()[size_t(m_option - 1)].seconds; }

void TxOffTimer::setServerTimerOff(bool off)
{
    m_serverTimerOff = off;
    store(QStringLiteral("TXWindow"), QStringLiteral("ServerTimer"),
          off ? QStringLiteral("off") : QStringLiteral("on"));
    emit changed();
}

void TxOffTimer::setBlinking(bool on, bool doStore)
{
    m_blinking = on;
    if (!on)
        m_blinkLit = false;
    if (doStore)
        store(QStringLiteral("TXButton"), QStringLiteral("flash"), on ? QStringLiteral("on") : QStringLiteral("off"));
    emit changed();
}

void TxOffTimer::setTonesHere(bool here, bool doStore)
{
    m_tonesHere = here;
    if (doStore)
        store(QStringLiteral("TX"), QStringLiteral("ToneENC"), here ? QStringLiteral("1") : QStringLiteral("0"));
    emit changed();
}

void TxOffTimer::setHidesDisplay(bool on)
{
    if (m_hidesDisplay == on)
        return;
    m_hidesDisplay = on;
    emit changed();
}

void TxOffTimer::setRotor(int azimuth, int elevation)
{
    azimuth = std::clamp(azimuth, 0, 450);
    elevation = std::clamp(elevation, 0, 180);
    if (azimuth == m_azimuth && elevation == m_elevation)
        return;
    m_azimuth = azimuth;
    m_elevation = elevation;
    emit changed();
}

bool TxOffTimer::holding() const { return m_radio.txActive() || m_radio.pttKeyedBy() != Radio::PttKey::None; }

bool TxOffTimer::counting() const { return m_held && m_option != 1 && TxOffLimit > 0; }

void TxOffTimer::holdingMayHaveChanged()
{
    const bool held = holding();
    if (held == m_held) {
        emit changed();
        return;
    }
    m_held = held;
    // A new generation makes ticks queued for the previous state return at once, so ending and
    // restarting a transmission cannot leave two chains running.
    ++m_generation;
    if (held) {
        // A transmission keyed outside TX ON (the voice keyer, "TXON:") counts from the limit too.
        if (TxOffCountdown <= 0) {
            deriveLimit();
            TxOffCountdown = TxOffLimit;
        }
        m_lastTickMs = monotonicMs();
        m_blinkLit = false;
        schedule();
    } else {
        TxOffCountdown = 0;
        m_blinkLit = false;
    }
    emit changed();
}

void TxOffTimer::schedule()
{
    const quint64 generation = m_generation;
    // Measured from the last counted second rather than from now, so delays do not add up: with
    // m_lastTickMs at 5000 and the clock at 5030 the wait is 970 ms. An overdue tick waits 0.
    const qint64 due = m_lastTickMs + kTickMs - monotonicMs();
    runAfter(this, int(std::max<qint64>(0, due)), [this, generation] { tick(generation); });
}

void TxOffTimer::tick(quint64 generation)
{
    if (generation != m_generation || !m_held)
        return;
    // The whole seconds that have passed: a late tick counts all of them.
    const qint64 now = monotonicMs();
    const int seconds = int((now - m_lastTickMs) / kTickMs);
    if (seconds <= 0) {
        schedule();
        return;
    }
    // Moves on by whole seconds and keeps the remainder: from 5000 at clock 7300, two seconds
    // count, this becomes 7000 and the next tick is due after 700 ms.
    m_lastTickMs += qint64(seconds) * kTickMs;
    if (counting()) {
        TxOffCountdown = std::max(0, TxOffCountdown - seconds);
        if (TxOffCountdown == 0) {
            // Retires this chain before txOff, whose radio signals can re-enter
            // holdingMayHaveChanged.
            ++m_generation;
            m_blinkLit = false;
            txOff();
            emit changed();
            emit expired();
            return;
        }
    }
    // Two toggles cancel out, so an even number of elapsed seconds leaves the phase alone. Ticks
    // go on without a limit as well, because the blink depends on them.
    m_blinkLit = m_blinking && (seconds % 2 == 1 ? !m_blinkLit : m_blinkLit);
    emit changed();
    schedule();
}

}  // namespace pelorin::txwin
