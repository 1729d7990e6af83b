/*
 * Turns one parsed remote command into an action on this station and returns an Outcome holding
 * the pieces of its log line. run() first drops an on/off token whose state already holds, then
 * gives a token of kPanel to runPanel(), then calls a registered hook, and last tries the built-in
 * frequency, transmit and satellite handlers. The two tables supply wording and routing; the
 * acting is done by hooks, the accessory table or the Radio. Hooks and state callbacks live in the
 * object and are looked up afresh for each command, so they have to be registered before the
 * command they should affect. A default Outcome (ran false, event empty) is the answer for a
 * dropped command.
 */
#include "remote/RemoteDispatch.h"

#include "core/CatFrame.h"
#include "core/Radio.h"
#include "cw/MorseCode.h"
#include "remote/Accessories.h"

#include <array>

namespace pelorin::remote {

namespace {

// A command whose token pointer is null matches nothing, so callers may compare without checking
// it first.
bool is(const Command &c, std::string_view token) { return c.token && c.token->text == token; }

// How the event line of a panel or accessory command is laid out after the address and the event text.
enum class Layout {
    None,              // no line
    Stamp,             // time, date
    Displays,          // time, date, both VFO displays
    ValueAndDisplays,  // the value as received, time, date, both VFO displays
    Value,             // the value as received, time, date
    Bare,              // nothing
};

// Where a command goes when no hook of the window takes it.
enum class Target {
    Window,     // a command of the main window's: nothing without its hook
    Accessory,  // the accessory table
};

// One row of kPanel. The target matters only while the token has no hook, since a hook goes first
// even for an Accessory row. The event and layout are used only once the command has acted.
struct PanelCommand {
    std::string_view token;
    const char *event;
    Layout layout;
    Target target;
};

// A token listed here is taken by runPanel() before run() reaches its general hook branch, so a
// row for the same token in kMain would have no effect.
constexpr std::array kPanel{
    PanelCommand{"FAST:", " ### FAST TUNE ACTIVATED ", Layout::Stamp, Target::Window},
    PanelCommand{"SLOW:", " ### SLOW TUNE ACTIVATED ", Layout::Stamp, Target::Window},
    PanelCommand{"SCANPICON:", " ### SCAN MODE ACTIVATED ", Layout::Stamp, Target::Window},
    PanelCommand{"SCANPICOFF:", " ### SCAN MODE DE-ACTIVATED ", Layout::Stamp, Target::Window},
    PanelCommand{"MEMPICON:", " ### MEMORY MODE ACTIVATED ", Layout::Stamp, Target::Window},
    PanelCommand{"MEMPICOFF:", " ### MEMORY MODE DE-ACTIVATED ", Layout::Stamp, Target::Window},
    PanelCommand{"VFOPICON:", " ### VFO MODE ACTIVATED ", Layout::Stamp, Target::Window},
    PanelCommand{"VFOPICOFF:", " ### VFO MODE DE-ACTIVATED ", Layout::Stamp, Target::Window},
    PanelCommand{"STEPPICON:", "", Layout::None, Target::Window},
    PanelCommand{"STEPPICOFF:", "", Layout::None, Target::Window},
    PanelCommand{"A>B:", " ### VFO COPY A > B ", Layout::Stamp, Target::Window},
    PanelCommand{"A<B:", " ### VFO COPY A < B ", Layout::Stamp, Target::Window},
    PanelCommand{"A<>B:", " ### VFO COPY A < > B ", Layout::Stamp, Target::Window},
    PanelCommand{"TRANSON:", " ### TRANSVERTER DISPLAY ACTIVATED ", Layout::Stamp, Target::Accessory},
    PanelCommand{"TRANSOFF:", " ### TRANSVERTER DISPLAY DE-ACTIVATED ", Layout::Stamp, Target::Accessory},
    PanelCommand{"TUNERON:", " ### LDG-TUNER ACTIVATED ", Layout::Displays, Target::Accessory},
    PanelCommand{"TUNEROFF:", " ### LDG-TUNER DE-ACTIVATED ", Layout::Displays, Target::Accessory},
    PanelCommand{"TONE1750:", " ### 1750 HZ TONE SENT ", Layout::Displays, Target::Accessory},
    PanelCommand{"TONEDUAL:", " ### DUAL HZ TONE SENT ", Layout::Displays, Target::Accessory},
    PanelCommand{"RCW_ON:", " ### CW-KEYER STARTED ", Layout::Displays, Target::Accessory},
    PanelCommand{"RCW_OFF:", " ### CW-KEYER CLOSED ", Layout::Displays, Target::Accessory},
    PanelCommand{"RCW_C:", " ### CW CODE SENT: ", Layout::ValueAndDisplays, Target::Accessory},
    PanelCommand{"RCW_JC:", " ### JAPANESE CW CODE SENT: ", Layout::ValueAndDisplays, Target::Accessory},
    PanelCommand{"AZROTOR:", " ### ARS AZIMUTHAL ROTATOR TURNED: Value = ", Layout::Value, Target::Accessory},
    PanelCommand{"ELROTOR:", " ### ARS ELEVATIONAL ROTATOR TURNED: Value = ", Layout::Value, Target::Accessory},
    PanelCommand{"OFFOFF:", " ### REPEATER OFFSET TURNED OFF ", Layout::Bare, Target::Window},
    PanelCommand{"OFFON:", " ### REPEATER OFFSET TURNED ON ", Layout::Bare, Target::Window},
    PanelCommand{"OFFMINUS:", " ### MINUS REPEATER OFFSET SELECTED ", Layout::Bare, Target::Window},
    PanelCommand{"OFFPLUS:", " ### PLUS REPEATER OFFSET SELECTED ", Layout::Bare, Target::Window},
};

// The main window's commands of the modes, the tuning, the tracking and the keypad: their event
// text and what follows the date in their line.
enum class Tail { None, Vfo1, Vfo2, Both };

// One row of kMain. It holds wording only and carries nothing out: the row is read after the
// token's hook has been called.
struct MainCommand {
    std::string_view token;
    const char *event;  // empty: no line
    Tail tail;
};

// A hooked token that is missing here still runs, but its Outcome has an empty event. Without a
// hook, the tokens listed here fall through run() and do nothing.
constexpr std::array kMain{
    MainCommand{"CW_1:", " ### VFO1 CW MODE ACTIVATED ", Tail::None},
    MainCommand{"CWN_1:", " ### VFO1 CW-N MODE ACTIVATED ", Tail::None},
    MainCommand{"CWR_1:", " ### VFO1 CW-R MODE ACTIVATED ", Tail::None},
    MainCommand{"CWRN_1:", " ### VFO1 CW-RN MODE ACTIVATED ", Tail::None},
    MainCommand{"FM_1:", " ### VFO1 FM MODE ACTIVATED ", Tail::None},
    MainCommand{"FMN_1:", " ### VFO1 FM-N MODE ACTIVATED ", Tail::None},
    MainCommand{"AMN_1:", " ### VFO1 AM-N MODE ACTIVATED ", Tail::None},
    MainCommand{"AM_1:", " ### VFO1 AM MODE ACTIVATED ", Tail::None},
    MainCommand{"LSB_1:", " ### VFO1 LSB MODE ACTIVATED ", Tail::None},
    MainCommand{"USB_1:", " ### VFO1 USB MODE ACTIVATED ", Tail::None},
    MainCommand{"CW_2:", " ### VFO2 CW MODE ACTIVATED ", Tail::None},
    MainCommand{"CWN_2:", " ### VFO2 CW-N MODE ACTIVATED ", Tail::None},
    MainCommand{"CWR_2:", " ### VFO2 CW-R MODE ACTIVATED ", Tail::None},
    MainCommand{"CWRN_2:", " ### VFO2 CW-RN MODE ACTIVATED ", Tail::None},
    MainCommand{"FM_2:", " ### VFO2 FM MODE ACTIVATED ", Tail::None},
    MainCommand{"FMN_2:", " ### VFO2 FM-N MODE ACTIVATED ", Tail::None},
    MainCommand{"AMN_2:", " ### VFO2 AM-N MODE ACTIVATED ", Tail::None},
    MainCommand{"AM_2:", " ### VFO2 AM MODE ACTIVATED ", Tail::None},
    MainCommand{"USB_2:", " ### VFO2 USB MODE ACTIVATED ", Tail::None},
    MainCommand{"LSB_2:", " ### VFO2 LSB MODE ACTIVATED ", Tail::None},
    MainCommand{"MHZminus_1:", " ### VFO1 FREQUENCY CHANGE MHZ/MINUS ", Tail::Vfo1},
    MainCommand{"MHZplus_1:", " ### VFO1 FREQUENCY CHANGE MHZ/PLUS ", Tail::Vfo1},
    MainCommand{"MHZminus_2:", " ### VFO2 FREQUENCY CHANGE MHZ/MINUS ", Tail::Vfo2},
    MainCommand{"MHZplus_2:", " ### VFO2 FREQUENCY CHANGE MHZ/PLUS ", Tail::Vfo2},
    MainCommand{"KHZminus_1:", " ### VFO1 FREQUENCY CHANGE KHZ/MINUS ", Tail::Vfo1},
    MainCommand{"KHZplus_1:", " ### VFO1 FREQUENCY CHANGE KHZ/PLUS ", Tail::Vfo1},
    MainCommand{"KHZminus_2:", " ### VFO2 FREQUENCY CHANGE KHZ/MINUS ", Tail::Vfo2},
    MainCommand{"KHZplus_2:", " ### VFO2 FREQUENCY CHANGE KHZ/PLUS ", Tail::Vfo2},
    MainCommand{"HZminus_1:", " ### VFO1 FREQUENCY CHANGE HZ/MINUS ", Tail::Vfo1},
    MainCommand{"HZplus_1:", " ### VFO1 FREQUENCY CHANGE HZ/PLUS ", Tail::Vfo1},
    MainCommand{"HZminus_2:", " ### VFO2 FREQUENCY CHANGE HZ/MINUS ", Tail::Vfo2},
    MainCommand{"HZplus_2:", " ### VFO2 FREQUENCY CHANGE HZ/PLUS ", Tail::Vfo2},
    MainCommand{"TCKN:", " ### NORMAL TRACKING ACTIVATED ", Tail::None},
    MainCommand{"TCKR:", " ### REVERSE TRACKING ACTIVATED ", Tail::None},
    MainCommand{"TCKOFF:", " ### TRACKING DE-ACTIVATED ", Tail::None},
    MainCommand{"ENTER_1:", " ### BUTTON -ENTER VFO1- PUSHED ", Tail::None},
    MainCommand{"ENTER_2:", " ### BUTTON -ENTER VFO2- PUSHED ", Tail::None},
    MainCommand{"OK:", " ### BUTTON -OK- PUSHED ", Tail::Both},
};

// Exact, case-sensitive match including the colon; null when the token has no row, which run()
// takes as "no event text".
const MainCommand *findMain(std::string_view token)
{
    for (const MainCommand &m : kMain)
        if (m.token == token)
            return &m;
    return nullptr;
}

// Null means the token is not a panel command; run() uses that to choose its path, and runPanel()
// relies on the row being there.
const PanelCommand *findPanel(std::string_view token)
{
    for (const PanelCommand &p : kPanel)
        if (p.token == token)
            return &p;
    return nullptr;
}

}  // namespace

// The radio is not owned. The pointer is kept and also captured by the satellite state callback,
// so the radio must outlive this object.
RemoteDispatch::RemoteDispatch(Radio *radio) : m_radio(radio)
{
    // The callbacks ask for the state at the moment a command comes; nothing is cached here.
    setState("SATON:", "SATOFF:", [radio] { return radio->satOn(); });
    setState("TRANSON:", "TRANSOFF:", [] { return accessoryOn("TRANSON:"); });
    setState("TUNERON:", "TUNEROFF:", [] { return accessoryOn("TUNERON:"); });
}

// A later call for the same token replaces the earlier hook. Setting an empty function gives the
// token back to the built-in handling, because run() counts only a non-empty hook.
void RemoteDispatch::setHook(std::string_view token, Hook hook) { m_hooks[std::string(token)] = std::move(hook); }

void RemoteDispatch::setState(std::string_view onToken, std::string_view offToken, std::function<bool()> isOn)
{
    // A pair is replaced only when both tokens match. Sharing just one token adds a second pair,
    // and run() then checks both of them. An empty isOn switches the check off for its pair.
    for (Pair &p : m_states) {
        if (p.on == onToken && p.off == offToken) {
            p.isOn = std::move(isOn);
            return;
        }
    }
    m_states.push_back({std::string(onToken), std::string(offToken), std::move(isOn)});
}

QString RemoteDispatch::display(int vfo) const
{
    if (displayText)
        return displayText(vfo);
    // The window's VFO number (0 or 1) is translated with the current satellite mode before the
    // radio is asked, the same translation runFrequency() uses for its target.
    return cat::displayOfHz(m_radio->frequency(cat::windowVfo(vfo, m_radio->satOn())));
}

QString RemoteDispatch::frequencyText(const QByteArray &value)
{
    // Only the protocol's frequency form: digit groups of three after the first, "." or "," between.
    if (frequencyHz(value.trimmed()) < 0)
        return {};
    // Commas become dots before the text check, so "145,500,000" is returned as "145.500.000".
    QString text = QString::fromLatin1(value).trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    if (!cat::isFrequencyText(text))
        return {};
    // Packed only to learn the value in hertz for the range check; the packed result itself is
    // dropped. Both limits are inclusive.
    const auto packed = cat::packFrequency(text, cat::Vfo::Main, cat::FreqTextKind::Display);
    if (!packed || packed->hz < cat::kLowestTypedHz || packed->hz > cat::kHighestTypedHz)
        return {};
    return text;
}

RemoteDispatch::Outcome RemoteDispatch::run(const Command &command)
{
    // An unrecognised command has no token, and the code below reads its text without a further
    // check.
    if (!command.token)
        return {};
    const std::string_view token = command.token->text;
    // An on/off pair of the window's acts only when the state differs.
    for (const Pair &p : m_states) {
        // With satellite mode on, "SATON:" gives true == true and is dropped, while "SATOFF:"
        // gives true == false and goes on. This stands before the hooks, so a hook is not called
        // for a state that already holds.
        if ((token == p.on || token == p.off) && p.isOn && p.isOn() == (token == p.on))
            return {};
    }
    // The map's transparent comparison lets the string_view be looked up without building a
    // std::string.
    const auto hook = m_hooks.find(token);
    const bool hooked = hook != m_hooks.end() && hook->second;
    // Goes before the hook branch because a hooked panel command still needs its value prepared
    // and its line laid out by runPanel().
    if (findPanel(token))
        return runPanel(command, hooked);
    if (hooked) {
        // The hook gets the value as received. For "VFO1:" or "VFO2:" this means that the form and
        // range checks of runFrequency() are not applied first.
        hook->second(command.value);
        // A hook returns nothing, so the command counts as having acted, and keyed or released
        // follows from the token alone.
        Outcome out{true, token == "TXON:", token == "TXOFF:", {}, {}, {}, true};
        if (const MainCommand *m = findMain(token)) {
            out.event = QString::fromLatin1(m->event);
            // The displays are read after the hook has returned, so the line shows what they hold
            // then, not before the change.
            if (m->tail == Tail::Vfo1 || m->tail == Tail::Vfo2)
                out.tail = QStringLiteral("frequency: ") + display(m->tail == Tail::Vfo1 ? 0 : 1);
            else if (m->tail == Tail::Both)
                out.tail = QStringLiteral("VFO1: ") + display(0) + QStringLiteral(" VFO2: ") + display(1);
        }
        return out;
    }
    // From here on the token has no hook and is no panel command, so the radio is driven directly.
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
    // Main window tokens without a hook end here, with no action and no line.
    return {};
}

// The token must have a row in kPanel, and hooked must be true only when m_hooks holds a non-empty
// function for it; both are used below without a check.
RemoteDispatch::Outcome RemoteDispatch::runPanel(const Command &command, bool hooked)
{
    const std::string_view token = command.token->text;
    const PanelCommand &panel = *findPanel(token);
    // This copy is what gets acted on; command.value stays untouched for the log line. A rotor
    // value "abc" is thus passed on as "0" while the line shows "abc".
    QByteArray value = command.value;
    const bool cwKey = token == "RCW_C:" || token == "RCW_JC:";
    if (cwKey) {
        const bool japanese = token == "RCW_JC:";
        // The key is translated and checked before the hook or accessory is chosen, so either one
        // receives only names found in the chosen table.
        value = cwKeyName(command.value, japanese);
        // A word space names no key: nothing is keyed, and nothing refused.
        if (value.isEmpty())
            return {};
        // Only a key of the table is keyed; any other name is refused with a line that says so.
        if (!cw::elementsOf(japanese ? cw::Table::Wabun : cw::Table::International, QString::fromLatin1(value)))
            return cwRefused(command);
    } else if (token == "AZROTOR:" || token == "ELROTOR:") {
        value = QByteArray::number(command.value.toInt());  // no number turns to 0
    }

    bool acted = false;
    if (hooked) {
        m_hooks.find(token)->second(value);
        acted = true;
    } else if (panel.target == Target::Accessory) {
        // Unlike a hook, the accessory table reports whether it acted. A Window row without a hook
        // reaches neither branch and leaves acted false.
        acted = runAccessory(token, value);
    }
    // A key the accessory did not take gets a refusal line; other commands are dropped without
    // one.
    if (!acted)
        return cwKey ? cwRefused(command) : Outcome{};

    Outcome out{true, false, false, QString::fromLatin1(panel.event), {}, {}, true};
    // A lambda, so the displays are read only for the layouts that show them, and only after the
    // command has acted.
    const auto displays = [this] {
        return QStringLiteral(" VFO1: ") + display(0) + QStringLiteral(" VFO2: ") + display(1);
    };
    switch (panel.layout) {
    case Layout::None:
        // The Outcome still says the command ran; the empty event is what leaves the line out.
        out.event.clear();
        break;
    case Layout::Stamp:
        break;
    case Layout::Displays:
        out.tail = displays();
        break;
    case Layout::ValueAndDisplays:
        // The line shows the text the station sent, not the key name it was translated to.
        out.head = QString::fromLatin1(command.value);
        out.tail = displays();
        break;
    case Layout::Value:
        out.head = QString::fromLatin1(command.value);
        break;
    case Layout::Bare:
        out.stamped = false;
        break;
    }
    return out;
}

// The Outcome has ran false but a non-empty event, so a caller must not take ran alone as the sign
// of whether there is a line to write.
RemoteDispatch::Outcome RemoteDispatch::cwRefused(const Command &command)
{
    const bool japanese = command.token->text == "RCW_JC:";
    Outcome out{false, false, false,
                japanese ? QStringLiteral(" ### JAPANESE CW CODE REFUSED: ") : QStringLiteral(" ### CW CODE REFUSED: "),
                QString::fromLatin1(command.value), {}, true};
    out.tail = QStringLiteral(" VFO1: ") + display(0) + QStringLiteral(" VFO2: ") + display(1);
    return out;
}

RemoteDispatch::Outcome RemoteDispatch::runFrequency(int vfo, const QByteArray &value)
{
    const QString name = vfo == 0 ? QStringLiteral("VFO1") : QStringLiteral("VFO2");
    const QString text = frequencyText(value);
    const cat::Vfo target = cat::windowVfo(vfo, m_radio->satOn());
    // The order matters: text that failed the form or range check is empty and never reaches the
    // radio. A write the radio turns down ends in the same refusal line.
    if (text.isEmpty() || !m_radio->writeFrequency(text, target, cat::FreqTextKind::Display)) {
        // Not a word to the station, but a line naming what was refused.
        Outcome out{false, false, false, QStringLiteral(" ### %1 FREQUENCY REFUSED: ").arg(name), {}, {}, true};
        out.head = QString::fromLatin1(value);
        return out;
    }
    // The line names the frequency the VFO goes to: the display follows only once the radio says.
    const auto packed = cat::packFrequency(text, target, cat::FreqTextKind::Display);
    // If packing gives nothing, the checked text stands in, so the line still names a frequency.
    const QString shown = packed ? cat::displayOfHz(packed->hz) : text;
    return {true,  false,
            false, QStringLiteral(" ### %1 FREQUENCY CHANGE ").arg(name),
            {},    QStringLiteral(" %1: %2").arg(name, shown),
            true};
}

RemoteDispatch::Outcome RemoteDispatch::keyTransmitter()
{
    Radio &r = *m_radio;
    // Keying needs CAT on, cross mode off and an open port; otherwise the command is dropped
    // without a line.
    if (!r.catOn() || r.crossOn() || !r.port()->portOpen())
        return {};
    // Dropped only when both flags agree that the transmitter is keyed. If just one is set, for
    // example active but PTT not keyed, it is keyed again.
    if (r.txActive() && r.pttKeyed())
        return {};
    if (!r.keyPtt())
        return {};
    // Set only after keyPtt() has succeeded, so a failed keying leaves the active flag as it was.
    r.setTxActive(true);
    return {true, true, false, QStringLiteral(" ### PTT (TX) ACTIVATED "), {}, {}, true};
}

// Has none of the preconditions of keyTransmitter(): a release goes through whatever the CAT,
// cross or port state, and is reported as released even if nothing was keyed.
RemoteDispatch::Outcome RemoteDispatch::releaseTransmitter()
{
    Radio &r = *m_radio;
    r.setTxActive(false);
    r.releasePtt();
    return {true, false, true, QStringLiteral(" ### PTT (TX) DE-ACTIVATED "), {}, {}, true};
}

RemoteDispatch::Outcome RemoteDispatch::satellite(bool on)
{
    Radio &r = *m_radio;
    // Compares the radio's own state again, because setState() may have replaced the callback that
    // run() asked.
    if (r.satOn() == on || !r.catOn() || r.crossOn())
        return {};
    if (!r.setSatellite(on))
        return {};
    // The switch follows only once the radio has accepted the change; after a refusal it keeps its
    // position.
    r.setSatSwitchOn(on);
    return {true,
            false,
            false,
            on ? QStringLiteral(" ### SATELLITE MODE ACTIVATED ") : QStringLiteral(" ### SATELLITE MODE DE-ACTIVATED "),
            {},
            {},
            true};
}

}  // namespace pelorin::remote
