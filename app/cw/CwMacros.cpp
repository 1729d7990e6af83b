/*
 * Keeps the keyer's macros and variables in the settings store and turns a button press into
 * queued text or an opened editor. Macro texts are read from the store at each use, so a save
 * counts from the next press; the variables are read once, at construction, and served from
 * m_variables afterwards. A press goes on to send(), which expands the text and hands it to the
 * keyer, or in edit mode only records and announces the macro. Macros and variables are numbered
 * from 1; CwMacros reads a number out of range as empty or ignores it.
 */
#include "cw/CwMacros.h"

#include "cw/CwKeyer.h"
#include "platform/SettingsStore.h"

namespace pelorin::cw {

namespace {

// Both names are part of where each value is stored: change either and the macros saved before
// read as empty.
const QString kApp = QStringLiteral("Vantorel");
const QString kSection = QStringLiteral("CW-Keyer");

bool validMacro(int n) { return n >= 1 && n <= kMacroCount; }
bool validVariable(int k) { return k >= 1 && k <= kVariableCount; }

QString read(const QString &key) { return SettingsStore::get(kApp, kSection, key, QString()); }

}  // namespace

QString expandVariables(const QString &text, const std::array<QString, kVariableCount> &values)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype p = 0; p < text.size(); ++p) {
        const QChar c = text[p];
        if (c != QLatin1Char('^') || p + 1 >= text.size()) {
            out += c;
            continue;
        }
        // Taking the next character here also skips it in the loop: in "^^1" the second caret is
        // used up, so the 1 stays plain text.
        const QChar d = text[++p];
        if (d >= QLatin1Char('1') && d <= QLatin1Char('8')) {
            // '3' - '1' is 2, the slot of variable 3. The digits accepted above must stay within
            // kVariableCount, or this reads past the array.
            out += values[d.unicode() - '1'];
        } else {
            out += c;
            out += d;
        }
    }
    return out;
}

MacroCaption macroCaption(int n, const QString &text, const QString &description)
{
    if (text.isEmpty())
        return {QStringLiteral("Macro #%1 (empty)").arg(n), QString()};
    if (!description.isEmpty()) {
        // A button text is one line of at most kDescriptionMax characters; a longer or broken one
        // (a macro saved without a button text stores its whole text as one) is cut, and the whole
        // text is the tooltip.
        QString line = description;
        // CR LF goes first, so that a pair becomes one space and not two.
        line.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\r'), QLatin1Char(' '));
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (line == description && line.size() <= kDescriptionMax)
            return {description, QString()};
        const QString caption = line.size() <= kDescriptionMax ? line : line.left(kDescriptionMax) + QStringLiteral("...");
        return {caption, QString(description).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))};
    }
    const QString joined = QString(text).remove(QStringLiteral("\r\n"));
    return {joined.left(30) + QStringLiteral("..."), joined};
}

QString buttonTextOf(const QString &text)
{
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (line.size() <= kDescriptionMax)
        return line;
    // The dots count towards the limit: a line of 41 characters keeps 37 and comes out at exactly
    // 40.
    const QString more = QStringLiteral("...");
    return line.left(kDescriptionMax - more.size()) + more;
}

QString macroStartMarker(int n) { return QStringLiteral("M#%1:").arg(n); }
QString macroEndMarker(int n) { return QStringLiteral(" M#%1 end").arg(n); }
QString macroTag(int n) { return QStringLiteral("macro%1").arg(n); }

int macroOfTag(const QString &tag)
{
    // Whole tags are compared, so "macro12" is not taken for macro 1.
    for (int n = 1; n <= kMacroCount; ++n)
        if (tag == macroTag(n))
            return n;
    return 0;
}

CwMacros::CwMacros(CwKeyer &keyer) : m_keyer(keyer)
{
    for (int k = 1; k <= kVariableCount; ++k)
        m_variables[k - 1] = read(QStringLiteral("Var-%1").arg(k));
}

QString CwMacros::macroText(int n) { return validMacro(n) ? read(QStringLiteral("Macro-%1").arg(n)) : QString(); }

QString CwMacros::description(int n) { return validMacro(n) ? read(QStringLiteral("Mdesc-%1").arg(n)) : QString(); }

void CwMacros::saveMacro(int n, const QString &text, const QString &description)
{
    if (!validMacro(n))
        return;
    SettingsStore::save(kApp, kSection, QStringLiteral("Macro-%1").arg(n), text);
    SettingsStore::save(kApp, kSection, QStringLiteral("Mdesc-%1").arg(n),
                        description.isEmpty() ? buttonTextOf(text) : description);
}

MacroCaption CwMacros::caption(int n) { return macroCaption(n, macroText(n), description(n)); }

QString CwMacros::variable(int k) const { return validVariable(k) ? m_variables[k - 1] : QString(); }

void CwMacros::setVariable(int k, const QString &value)
{
    if (!validVariable(k))
        return;
    SettingsStore::save(kApp, kSection, QStringLiteral("Var-%1").arg(k), value);
    if (m_variables[k - 1] == value)
        return;
    // Set before the signal, so that a slot asking variable() gets the new value, and one that
    // sets the same value again stops at the comparison above instead of signalling in a circle.
    m_variables[k - 1] = value;
    emit variableChanged(k, value);
}

void CwMacros::setEditMode(bool on)
{
    if (!on)
        m_openMacro = 0;
    if (m_editMode == on)
        return;
    m_editMode = on;
    emit editModeChanged(on);
}

void CwMacros::press(int n)
{
    if (!validMacro(n))
        return;
    if (!m_editMode) {
        send(n);
        return;
    }
    m_openMacro = n;
    emit macroOpened(n);
}

void CwMacros::send(int n)
{
    if (!validMacro(n))
        return;
    // The text is expanded now, so a variable changed while an earlier send keys does not reach it.
    m_keyer.queueFramed(expandVariables(macroText(n), m_variables), macroStartMarker(n),
                        macroEndMarker(n) + QStringLiteral("\r\n"));
}

void CwMacros::closeEditor()
{
    // Read first, since setEditMode(false) clears m_openMacro. Listeners hear
    // editModeChanged(false) before macroOpened(0).
    const bool wasOpen = m_openMacro != 0;
    setEditMode(false);
    if (wasOpen)
        emit macroOpened(0);
}

}  // namespace pelorin::cw
