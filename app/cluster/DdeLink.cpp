/*
 * Turns the radio's state into one tagged text and serves it to DDE clients. A change in a
 * followed object schedules a rebuild, which asks the source for new values, joins the ticked ones
 * and stores the result through setText(); requests are answered from that stored text. A poke
 * replaces the text directly, so it lasts only until the next rebuild. Execute commands and pokes
 * also emit a signal asking for a window state. start() picks a source if none is set and rebuilds
 * before it starts the server; loadTicks() does not rebuild, so it belongs before that.
 */
#include "cluster/DdeLink.h"

#include "platform/DdeClient.h"

#include "core/Radio.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "settings/Transverter.h"
#include "tones/CtcssTones.h"
#include "windows/MeterTexts.h"
#include "windows/Station.h"
#include "windows/VfoDisplays.h"

#include <QPointer>

namespace pelorin::cluster {

namespace {

const QString kApp = QStringLiteral("Vantorel");
const QString kSection = QStringLiteral("DDE");
const QString kService = QStringLiteral("VANTOREL");
const QString kTopic = QStringLiteral("VantorelDDE");
const QString kRequestItem = QStringLiteral("VantorelRequest");
const QString kPokeItem = QStringLiteral("VantorelPoke");
const QString kGreeting = QStringLiteral("Successfully connected to Vantorel DDE-Server...");

// Indexed by DdeLink::Field, so the order and the count must match the enum. The strings serve
// both as settings keys and as tags in the text, so renaming one changes both.
const char *const kKeys[DdeLink::kFields] = {"VFO1",    "MODE1", "TRANS1", "SMETER1", "VFO2",  "MODE2", "TRANS2",
                                             "SMETER2", "RPT",   "ENC",    "CLAR",    "CLARF", "OP",    "CS"};

// A frequency as its display shows it; nothing known, no text.
QString freqText(std::optional<qint64> hz) { return hz ? cat::displayOfHz(*hz) : QString(); }

// The mode a side of the window shows by its marks (1 LSB, 2 USB, 4 CW, 8 AM, 16 FM): where a copy
// put several together, CW before AM before LSB before USB before FM; no mark, the previous text.
QString markedMode(unsigned marks, const QString &previous)
{
    // The table's order is the priority, as the first match wins: marks 18 (2 + 16) give "USB",
    // not "FM".
    const struct {
        unsigned mark;
        const char *text;
    } order[] = {{4, "CW"}, {8, "AM"}, {1, "LSB"}, {2, "USB"}, {16, "FM"}};
    for (const auto &m : order)
        if (marks & m.mark)
            return QLatin1String(m.text);
    return previous;
}

// The mode's text, or the previous one for a mode byte that is none of the five.
QString modeText(int mode, const QString &previous)
{
    // Reverse and narrow variants are reported under their base mode, so CwRN reads "CW".
    switch (mode) {
    case int(cat::Mode::Lsb):
        return QStringLiteral("LSB");
    case int(cat::Mode::Usb):
        return QStringLiteral("USB");
    case int(cat::Mode::Cw):
    case int(cat::Mode::CwR):
    case int(cat::Mode::CwN):
    case int(cat::Mode::CwRN):
        return QStringLiteral("CW");
    case int(cat::Mode::Am):
    case int(cat::Mode::AmN):
        return QStringLiteral("AM");
    case int(cat::Mode::Fm):
    case int(cat::Mode::FmN):
        return QStringLiteral("FM");
    default:
        return previous;
    }
}

}  // namespace

DdeLink::DdeLink(QObject *parent) : QObject(parent)
{
    m_values.fill(QString());
    m_server.onRequest = [this](const QString &, const QString &item) -> std::optional<QString> {
        // Another item gets no value. The first argument is ignored here and in the other two
        // handlers.
        if (item != kRequestItem)
            return std::nullopt;
        return sendText();
    };
    m_server.onPoke = [this](const QString &, const QString &item, const QString &text) {
        if (item != kPokeItem)
            return false;
        emit windowStateWanted(Qt::WindowNoState);
        // Keeps what stands before the first NUL. Without one indexOf() gives -1, and left() with
        // a negative length returns the whole text.
        setText(text.left(text.indexOf(QChar(0))));
        return true;
    };
    m_server.onExecute = [this](const QString &, const QString &command) {
        const struct {
            const char *command;
            Qt::WindowState state;
        } commands[] = {{"VantorelQRG", Qt::WindowMaximized},
                        {"VantorelMODE", Qt::WindowMinimized},
                        {"VantorelCALL", Qt::WindowNoState}};
        for (const auto &c : commands) {
            // The whole command has to match, in either case; one with anything added is refused
            // by the false below.
            if (command.compare(QLatin1String(c.command), Qt::CaseInsensitive) == 0) {
                emit windowStateWanted(c.state);
                return true;
            }
        }
        return false;
    };
}

DdeLink &DdeLink::instance()
{
    static DdeLink link;
    return link;
}

// `field` must lie in 0 to 13; nothing checks it.
QString DdeLink::key(int field) { return QLatin1String(kKeys[field]); }
QString DdeLink::tag(int field) { return u'#' + key(field) + u':'; }

// No separator is put between fields: MODE1 "USB" and RPT "+RPT" give "#MODE1:USB#RPT:+RPT". A
// ticked field without a value still leaves its bare tag, and no ticks at all give an empty text.
QString DdeLink::dataString(const Ticks &ticks, const Values &values)
{
    QString out;
    for (int f = 0; f < kFields; ++f)
        if (ticks[f])
            out += tag(f) + values[f];
    return out;
}

// Starts from empty values, so a field not set below stays empty. `previous` serves only the modes
// and a VFO2 that has no displays to read.
DdeLink::Values DdeLink::valuesFromRadio(const Radio &radio, const Values &previous, const VfoDisplays *displays,
                                         const transverter::Transverter *transverter)
{
    Values v;
    const bool sat = radio.satOn();
    const auto radioHz = [&radio](cat::Vfo vfo) {
        const qint64 hz = radio.frequency(vfo);
        // A negative frequency means none is known, and the field becomes empty.
        return hz >= 0 ? std::optional<qint64>(hz) : std::nullopt;
    };
    v[Vfo1] = freqText(radioHz(cat::windowVfo(0, sat)));
    // Has to be set before the meter is read, since that call depends on whether this mode is FM.
    v[Mode1] = modeText(radio.mode(cat::windowVfo(0, sat)), previous[Mode1]);
    if (sat) {
        v[Vfo2] = freqText(radioHz(cat::Vfo::SatTx));
        v[Mode2] = modeText(radio.mode(cat::Vfo::SatTx), previous[Mode2]);
    } else {
        // The program's own VFO2: its frequency in the displays' state, its mode as its side shows it.
        v[Vfo2] = displays ? freqText(displays->vfo2Hz()) : previous[Vfo2];
        v[Mode2] = markedMode(radio.modeMarks(1), previous[Mode2]);
    }
    // A translation while its display is shown, else nothing.
    for (int vfo = 0; vfo < 2; ++vfo)
        v[vfo == 0 ? Trans1 : Trans2] =
            transverter && transverter->translating(vfo) ? transverter->translationOf(vfo).text : QString();
    // The meter's text without its "S-METER: S " / "P-METER: " prefix; no reading, no value.
    const QString meter = meters::shownFor(radio, v[Mode1] == QLatin1String("FM")).digital;
    // The prefixes are 11 and 9 characters long, so "S-METER: S 9" leaves "9". A text with neither
    // passes unchanged, and both meter fields get the same reading.
    QString reading = meter;
    if (reading.startsWith(QLatin1String("S-METER: S ")))
        reading = reading.mid(11);
    else if (reading.startsWith(QLatin1String("P-METER: ")))
        reading = reading.mid(9);
    v[SMeter1] = v[SMeter2] = reading;
    v[Rpt] = radio.repeaterShift() == int(cat::Shift::Plus)    ? QStringLiteral("+RPT")
             : radio.repeaterShift() == int(cat::Shift::Minus) ? QStringLiteral("-RPT")
                                                               : QString();
    // The field stays empty unless the tone mode is Enc and the table has a row for the radio's
    // tone code.
    if (radio.toneMode(cat::Vfo::Main) == int(cat::ToneMode::Enc)) {
        for (const auto &t : tones::CtcssToneTable::rows())
            if (t.code == radio.ctcssTone(cat::Vfo::Main))
                v[Enc] = QString::fromLatin1(t.text);
    }
    // follow() watches no settings, so a change to these two shows only at the next rebuild.
    v[Op] = SettingsStore::get(kApp, QStringLiteral("CW-Keyer"), QStringLiteral("Var-4"), QString());
    v[Cs] = SettingsStore::get(kApp, QStringLiteral("CW-Keyer"), QStringLiteral("Var-3"), QString());
    return v;
}

void DdeLink::follow(Radio &radio, VfoDisplays *displays, transverter::Transverter *transverter)
{
    // Drops the connections of an earlier call, so that an old radio no longer triggers rebuilds
    // and the same one does not do so twice.
    for (const QMetaObject::Connection &c : m_follows)
        disconnect(c);
    m_follows.clear();
    m_following = true;
    m_followed = &radio;
    // Whatever has gone away is read no more.
    m_source = [radio = QPointer<Radio>(&radio), displays = QPointer<VfoDisplays>(displays),
                transverter = QPointer<transverter::Transverter>(transverter)](const Values &previous) {
        // With the radio gone the last values are kept. Displays or a transverter that have gone
        // arrive as null, which valuesFromRadio() accepts.
        return radio ? valuesFromRadio(*radio, previous, displays, transverter) : previous;
    };
    const auto on = [this](auto *sender, auto signal) {
        m_follows.push_back(connect(sender, signal, this, &DdeLink::scheduleRebuild));
    };
    if (displays)
        on(displays, &VfoDisplays::textChanged);
    if (transverter)
        on(transverter, &transverter::Transverter::onChanged);
    on(&radio, &Radio::frequencyChanged);
    on(&radio, &Radio::modeChanged);
    on(&radio, &Radio::modeMarksChanged);
    on(&radio, &Radio::satOnChanged);
    on(&radio, &Radio::sReadingChanged);
    on(&radio, &Radio::powerReadingChanged);
    on(&radio, &Radio::transmittingChanged);
    on(&radio, &Radio::repeaterShiftChanged);
    on(&radio, &Radio::toneModeChanged);
    on(&radio, &Radio::ctcssToneChanged);
}

// The timer runs from the first change and is not restarted by later ones, so a meter that moves
// constantly cannot hold the text back.
void DdeLink::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    runAfter(this, kRebuildMs, [this] { rebuild(); });
}

void DdeLink::loadTicks()
{
    for (int f = 0; f < kFields; ++f) {
        bool ok = false;
        // Adding 0.5 before the cut to int rounds: "1" gives 1.5 and then 1, "0.7" gives 1.2 and
        // then 1. Text that is no number, or a result outside 0 to 2, leaves the tick as it was; 2
        // is accepted but counts as not ticked.
        const int state = SettingsStore::get(kApp, kSection, key(f), QString()).toDouble(&ok) + 0.5;
        if (ok && state >= 0 && state <= 2)
            m_ticks[f] = state == 1;
    }
}

// With `store` false the tick holds for this run only. The rebuild is immediate and also replaces
// a poked text.
void DdeLink::setTick(int field, bool on, bool store)
{
    m_ticks[field] = on;
    if (store)
        SettingsStore::save(kApp, kSection, key(field), on ? QStringLiteral("1") : QStringLiteral("0"));
    rebuild();
}

void DdeLink::rebuild()
{
    m_rebuildPending = false;
    // The old values go in so that the source can keep those it cannot read. Without a source they
    // simply stay.
    if (m_source)
        m_values = m_source(m_values);
    // Cleared after the source has run, so both fields are empty whatever it supplies; if ticked,
    // they add "#CLAR:#CLARF:".
    m_values[Clar].clear();
    m_values[ClarF].clear();
    setText(dataString(m_ticks, m_values));
}

void DdeLink::setText(const QString &text)
{
    // No peer takes a longer text (dde::kMaxTextChars), and the window never lays out more.
    m_text = text.left(dde::kMaxTextChars);
    // Emitted on every call, even when the text is the same as before.
    emit textChanged();
}

QString DdeLink::sendText() const { return m_text.isEmpty() ? kGreeting : m_text; }

bool DdeLink::start()
{
    // The station's radio, and again when the one followed has gone with its main window.
    if (!m_source || (m_following && !m_followed)) {
        // A source given through setSource() is left alone, because m_following is false then.
        // Without a station the server still starts, on the values it has.
        if (Station *s = station())
            follow(s->radio(), s->mainWidget()->findChild<VfoDisplays *>(), &transverter::Transverter::instance());
    }
    // Comes before the server starts, so that the first request already finds the current text.
    rebuild();
    switch (m_server.start(kService)) {
    case dde::DdeServer::Start::Started:
        return true;
    case dde::DdeServer::Start::NameOwned:
        msgBox(QStringLiteral("There is already a DDE-Server running: \"") + kService +
                   QStringLiteral("\" with topic \"") + kTopic + QStringLiteral("\"."),
               MsgIcon::Exclamation);
        return false;
    case dde::DdeServer::Start::NoBus:
        msgBox(QStringLiteral("The DDE-Server could not start: no message bus."), MsgIcon::Exclamation);
        return false;
    }
    return false;
}

// Only the server stops. The connections made by follow() stay, so the text goes on changing with
// the radio.
void DdeLink::stop() { m_server.stop(); }

}  // namespace pelorin::cluster
