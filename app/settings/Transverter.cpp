/*
 * Adds or subtracts a stored offset to turn the radio's frequency into the one shown on a
 * transverter display. The base frequency selects a jack, the jack's settings give sign and
 * offset, and translate() makes the text and a possible range warning from them. translateNow()
 * reloads the settings, shows the displays and marks them as kept; from then on follow() rewrites
 * the marked ones on each radio signal. The object needs attach() before it can translate, and the
 * `m_translating` flags must stay in step with what Displays shows.
 */
#include "settings/Transverter.h"

#include "core/CatFrame.h"
#include "core/Radio.h"
#include "platform/SettingsStore.h"
#include "windows/VfoDisplays.h"

#include <cmath>

namespace pelorin::transverter {

namespace {

const QString kSection = QStringLiteral("operation");

// `fields` runs from GHz down to Hz, the order in which joined() strings them together.
struct JackKeys {
    const char *active, *sign;
    std::array<const char *, 4> fields;
};
// The keys of each jack, in the jacks' order (430 MHz, 144 MHz, 50 MHz, HF).
constexpr std::array<JackKeys, kJackCount> kKeys = {{
    {"transverter440", "transoffset", {"transvalueghz", "transvaluemhz", "transvaluekhz", "transvaluehz"}},
    {"transverter144", "transoffset2", {"transvalueghz2", "transvaluemhz2", "transvaluekhz2", "transvaluehz2"}},
    {"transverter50", "transoffset3", {"transvalueghz3", "transvaluemhz3", "transvaluekhz3", "transvaluehz3"}},
    {"transverterHF", "transoffset4", {"transvalueghz4", "transvaluemhz4", "transvaluekhz4", "transvaluehz4"}},
}};

struct Range {
    Jack jack;
    qint64 low, high;
};
// The ranges do not overlap, so their order does not affect the search. They leave gaps: 100 MHz
// belongs to no jack, while 36.999.999 Hz is HF and 37.000.000 Hz is 50 MHz.
constexpr std::array<Range, kJackCount> kRanges = {{
    {Jack430, 420'000'000, 512'000'000},
    {Jack144, 108'000'000, 174'000'000},
    {Jack50, 37'000'000, 76'000'000},
    {JackHF, 0, 36'999'999},
}};

// Twelve digits, the most that grouped() separates with dots.
constexpr double kHighest = 999'999'999'999.0;

// `current` comes back when the key is missing, which is how load() keeps a value in force.
QString read(const char *key, const QString &current)
{
    return SettingsStore::get(kApp, kSection, QLatin1String(key), current);
}

void write(const char *key, const QString &value) { SettingsStore::save(kApp, kSection, QLatin1String(key), value); }

}  // namespace

// The digits count by position, so each field after the first needs its three digits: "001",
// "152", "000", "000" gives 1152000000 Hz, but a "0" in place of one "000" would make it a hundred
// times smaller.
QString JackSettings::joined() const { return fields[0] + fields[1] + fields[2] + fields[3]; }

std::optional<Jack> jackFor(qint64 hz)
{
    for (const Range &r : kRanges)
        if (hz >= r.low && hz <= r.high)
            return r.jack;
    return std::nullopt;
}

QString grouped(qint64 value)
{
    const QString digits = QString::number(value < 0 ? -value : value);
    if (digits.size() < 4 || digits.size() > 12)
        return QString::number(value);
    const qsizetype head = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    QString out = digits.left(head);
    for (qsizetype i = head; i < digits.size(); i += 3)
        out += QLatin1Char('.') + digits.mid(i, 3);
    return value < 0 ? QLatin1Char('-') + out : out;
}

// Surplus digits are dropped from the left, and an empty field becomes zeros: "1234" gives "234",
// "" gives "000".
QString storedField(const QString &field)
{
    QString digits;
    // isDigit() also accepts digits of other scripts; the second test keeps to ASCII.
    for (const QChar c : field)
        if (c.isDigit() && c.unicode() < 128)
            digits += c;
    return digits.right(3).rightJustified(3, QLatin1Char('0'));
}

Translation translate(std::optional<qint64> baseHz, const JackTable &jacks)
{
    if (!baseHz || *baseHz < 0)
        return {kNoDevice};
    const std::optional<Jack> jack = jackFor(*baseHz);
    if (!jack)
        return {kNoDevice};
    const JackSettings &j = jacks[size_t(*jack)];
    if (!j.active)
        return {kNoDevice};
    const double offset = std::floor(cat::leadingNumber(j.joined()));
    // A double holds whole numbers of this size exactly, so no Hz is lost in the sum.
    const double base = double(*baseHz);
    double result = 0;
    if (j.sign == kPlusOffset)
        result = base + offset;
    else if (j.sign == kMinusOffset)
        result = base - offset;
    else
        return {kNoDevice};
    Translation t;
    if (result > kHighest) {
        t.warning = Translation::TooHigh;
        t.text = QString::number(result, 'f', 0);
    } else if (result < -kHighest) {
        // Beyond twelve digits no whole number of Hz is made of it.
        t.warning = Translation::TooLow;
        t.text = QString::number(result, 'f', 0);
    } else {
        // A negative result is still shown along with its warning: 50000000 minus 144000000 reads
        // "-94.000.000".
        if (result < 0)
            t.warning = Translation::TooLow;
        t.text = grouped(qint64(result));
    }
    return t;
}

QString warningText(Translation::Warning warning)
{
    const QString first = QStringLiteral("Transverter offset error ! ");
    const QString last = QStringLiteral("Please change your transverter offset value or use another base-frequency! ");
    switch (warning) {
    case Translation::TooHigh:
        return first + QLatin1Char('\n') +
               QStringLiteral("The frequency-translation reaches a value which is too high!  ") + QLatin1Char('\n') +
               last;
    case Translation::TooLow:
        return first + QLatin1Char('\n') +
               QStringLiteral("The frequency-translation reaches a value which is too less (lower zero)!  ") +
               QLatin1Char('\n') + last;
    case Translation::None:
        break;
    }
    return {};
}

// ---- Transverter ----------------------------------------------------------------------------------

Transverter &Transverter::instance()
{
    // Never deleted, so its destructor does not run during program exit.
    static Transverter *t = new Transverter;
    return *t;
}

Transverter::Transverter(QObject *parent) : QObject(parent) { }

void Transverter::attach(Radio &radio, VfoDisplays &texts, Displays &shown)
{
    // Drops the connections of an earlier attach; without this, a second attach to the same radio
    // would call follow() twice per signal.
    detach();
    m_radio = &radio;
    m_texts = &texts;
    m_shown = &shown;
    m_translating = {};
    m_on = false;
    // Reset before load(), which falls back on the current values for missing keys and would
    // otherwise carry over the old ones.
    m_jacks = {};
    load();
    connect(&radio, &Radio::frequencyChanged, this, &Transverter::follow);
    connect(&radio, &Radio::satOnChanged, this, &Transverter::follow);
    // A display hidden by anyone (the satellite switch going off, a remote panel) is no longer kept.
    connect(&shown, &Displays::shownChanged, this, [this](int vfo, bool on) {
        if (!on)
            m_translating[size_t(vfo)] = false;
    });
    connect(&shown, &QObject::destroyed, this, [this] { detach(); });
    // Sent even if the state was off before, so that views can draw their starting state.
    emit onChanged(m_on);
}

void Transverter::detach()
{
    // The QPointers turn null when their object is destroyed, hence the tests before
    // disconnecting.
    if (m_radio)
        disconnect(m_radio, nullptr, this, nullptr);
    if (m_shown)
        disconnect(m_shown, nullptr, this, nullptr);
    m_radio = nullptr;
    m_texts = nullptr;
    m_shown = nullptr;
    m_translating = {};
}

void Transverter::load()
{
    for (int n = 0; n < kJackCount; ++n) {
        JackSettings &j = m_jacks[size_t(n)];
        const JackKeys &k = kKeys[size_t(n)];
        j.sign = read(k.sign, j.sign);
        std::array<QString, 4> fields;
        for (size_t f = 0; f < 4; ++f)
            fields[f] = read(k.fields[f], j.fields[f]);
        // An offset of more than twelve digits (no field the window stores) is refused: the jack
        // has empty fields, no offset.
        const bool fits = std::abs(std::floor(cat::leadingNumber(JackSettings{false, {}, fields}.joined()))) <= kHighest;
        j.fields = fits ? fields : std::array<QString, 4>{};
    }
    for (int n = 0; n < kJackCount; ++n) {
        JackSettings &j = m_jacks[size_t(n)];
        bool ok = false;
        const int value =
            read(kKeys[size_t(n)].active, j.active ? QStringLiteral("1") : QStringLiteral("0")).trimmed().toInt(&ok);
        // Only 1 counts as active; a stored "2" is as inactive as a text.
        j.active = ok && value == 1;
    }
}

// `jack` must be 0 to 3. A display already shown is not recalculated here; it picks the change up
// at the next radio signal or translateNow().
void Transverter::setActive(int jack, bool on)
{
    m_jacks[size_t(jack)].active = on;
    write(kKeys[size_t(jack)].active, on ? QStringLiteral("1") : QStringLiteral("0"));
}

void Transverter::setSign(int jack, const QString &sign)
{
    m_jacks[size_t(jack)].sign = sign;
    write(kKeys[size_t(jack)].sign, sign);
}

void Transverter::save(const std::array<QString, kJackCount> &signs,
                       const std::array<std::array<QString, 4>, kJackCount> &fields)
{
    for (int n = 0; n < kJackCount; ++n) {
        JackSettings &j = m_jacks[size_t(n)];
        const JackKeys &k = kKeys[size_t(n)];
        j.sign = signs[size_t(n)];
        write(k.sign, j.sign);
        for (size_t f = 0; f < 4; ++f) {
            // The cleaned field goes to memory as well as to the store, so both hold the same
            // three digits.
            j.fields[f] = storedField(fields[size_t(n)][f]);
            write(k.fields[f], j.fields[f]);
        }
    }
}

void Transverter::setOnState(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    emit onChanged(on);
}

// The state is stored even when it has not changed, and listeners to onChanged run before the
// write. Switching on shows no display by itself; translateNow() does that.
void Transverter::setOn(bool on)
{
    setOnState(on);
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("operation"), QStringLiteral("trans"),
                        on ? QStringLiteral("on") : QStringLiteral("off"));
    if (!on) {
        hide(1);
        hide(0);
    }
}

void Transverter::cancel()
{
    setOnState(false);
    hide(1);
    hide(0);
}

Translation Transverter::translationOf(int vfo) const
{
    if (!m_radio)
        return {kNoDevice};
    const bool sat = m_radio->satOn();
    // VFO2 has a translation only in satellite mode.
    if (vfo == 1 && !sat)
        return {kNoDevice};
    // A negative frequency from the radio means there is none, and ends as "NO DEVICE  ".
    const qint64 hz = m_radio->frequency(cat::windowVfo(vfo, sat));
    return translate(hz >= 0 ? std::optional<qint64>(hz) : std::nullopt, m_jacks);
}

// Does not look at the on state. Without a radio the settings are still reloaded, but no display
// is touched and the list is empty.
std::vector<Translation::Warning> Transverter::translateNow()
{
    load();
    std::vector<Translation::Warning> warnings;
    if (!m_radio)
        return warnings;
    const int last = m_radio->satOn() ? 1 : 0;
    for (int vfo = 0; vfo <= last; ++vfo) {
        const Translation t = translationOf(vfo);
        show(vfo);
        if (m_texts)
            m_texts->setText(VfoDisplays::transverter(vfo), t.text);
        if (t.warning != Translation::None)
            warnings.push_back(t.warning);
    }
    return warnings;
}

// Warnings are dropped here; only translateNow() hands them to its caller.
void Transverter::follow()
{
    for (int vfo = 0; vfo < 2; ++vfo)
        if (m_translating[size_t(vfo)] && m_texts)
            m_texts->setText(VfoDisplays::transverter(vfo), translationOf(vfo).text);
}

void Transverter::show(int vfo)
{
    m_translating[size_t(vfo)] = true;
    if (m_shown)
        m_shown->setShown(vfo, true);
}

// The flag is cleared here as well as in the shownChanged handler, because setShown() sends no
// signal for a display that is already hidden.
void Transverter::hide(int vfo)
{
    m_translating[size_t(vfo)] = false;
    if (m_shown)
        m_shown->setShown(vfo, false);
}

}  // namespace pelorin::transverter
