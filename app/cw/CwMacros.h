// The CW keyer's fifteen macros and its eight QSO variables: one object for the run, owned by the
// keyer. A macro is a stored text ("CW-Keyer": "Macro-n", its button text "Mdesc-n") in which a
// caret and a digit 1..8 stand for a QSO variable. Pressed outside edit mode a macro is expanded at
// once and queued on the keyer behind whatever it is keying, framed in the transcript by its start
// and end markers; in edit mode the press opens the macro in the editor instead.
//
// Each QSO variable has one value, stored as "Var-k" whenever it is set; the keyer window's panel
// box and editor box of a variable are two views of it.
#pragma once

#include <QObject>
#include <QString>

#include <array>

namespace pelorin::cw {

class CwKeyer;

constexpr int kMacroCount = 15;
constexpr int kVariableCount = 8;
constexpr int kDescriptionMax = 40;  // characters of a button text

// Replaces every variable mark ("^1".."^8") of `text` by that variable's value, in one pass from left
// to right. A value is inserted as it stands: a caret inside it is not expanded again. The character
// after any other caret belongs to that caret and stays with it ("^^1", "^9" stay as typed).
QString expandVariables(const QString &text, const std::array<QString, kVariableCount> &values);

// The caption of macro button n from its stored text and description, and the tooltip it gets (null
// when the tooltip is left as it is). A caption is one line; a button text over kDescriptionMax
// characters is cut, its whole text the tooltip.
struct MacroCaption {
    QString caption;
    QString toolTip;
};
MacroCaption macroCaption(int n, const QString &text, const QString &description);

// The button text a macro saved without one gets: its text as one line, cut to kDescriptionMax
// characters with "..." at the end when it is longer.
QString buttonTextOf(const QString &text);

// The per-button texts of macro n.
QString macroStartMarker(int n);  // "M#n:"
QString macroEndMarker(int n);    // " M#n end"
QString macroTag(int n);          // "macron"; 0 for a tag that names no macro
int macroOfTag(const QString &tag);

class CwMacros : public QObject {
    Q_OBJECT
public:
    // Loads the variables from the store.
    explicit CwMacros(CwKeyer &keyer);

    // --- The store ("CW-Keyer"), missing keys read as empty.
    static QString macroText(int n);
    static QString description(int n);
    // Stores the text of macro n (line breaks as CR LF) and its button text; an empty button text
    // stores buttonTextOf(text), never more than a button text may hold.
    static void saveMacro(int n, const QString &text, const QString &description);
    static MacroCaption caption(int n);

    // --- QSO variables 1..8.
    QString variable(int k) const;
    std::array<QString, kVariableCount> variables() const { return m_variables; }
    // Sets and stores the value (every call writes, changed or not).
    void setVariable(int k, const QString &value);

    // --- Edit mode and the open macro.
    bool editMode() const { return m_editMode; }
    void setEditMode(bool on);
    int openMacro() const { return m_openMacro; }  // 0: the editor is closed

    // A press of macro button n: opens it in edit mode, else sends it.
    void press(int n);
    // Expands macro n with the variables as they are now and queues it on the keyer.
    void send(int n);
    // Closes the editor: edit mode off.
    void closeEditor();

signals:
    void variableChanged(int k, const QString &value);
    void editModeChanged(bool on);
    // Macro n was opened in the editor (0: the editor closed).
    void macroOpened(int n);

private:
    CwKeyer &m_keyer;
    std::array<QString, kVariableCount> m_variables;
    bool m_editMode = false;
    int m_openMacro = 0;
};

}  // namespace pelorin::cw
