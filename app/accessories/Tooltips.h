// The main window's tooltips: the TIPS ON / TIPS OFF switch and its table of English and German texts.
// The switch lives for the run and owns its state; the main window applies the texts of the table to
// its controls (a row whose control is not there is skipped). The window always starts with the
// switch off and with its few design tooltips; the stored status is written, never read back.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <span>

namespace pelorin::accessories {

// One control of the main window, or one member of a control array (index >= 0).
struct TooltipRow {
    const char *name;
    int index;  // -1: not an array member
    const char *english;
    const char *german;
};

// The 252 rows.
std::span<const TooltipRow> tooltipTable();
// "voice(1)", "DISPLAY1".
QString tooltipRowName(const TooltipRow &row);

// The design tooltips of the window: the memory list boxes and the sked-book frame.
inline const QString kListDesignTip = QStringLiteral("click to transmit");
inline const QString kSkedFrameDesignTip = QStringLiteral("double-click to edit");

class TooltipSwitch : public QObject {
    Q_OBJECT
public:
    enum class Language { English = 0, German = 1 };
    // Reads the stored language number ("operation" "tooltips") at each switch-on.
    using StoredLanguage = std::function<int()>;
    using Hint = std::function<void(const QString &)>;

    TooltipSwitch(StoredLanguage language, Hint speakHint, QObject *parent = nullptr);

    bool isOn() const { return m_on; }
    Language language() const { return m_language; }
    // The button's caption: the next action.
    QString caption() const { return m_on ? QStringLiteral("TIPS OFF") : QStringLiteral("TIPS ON"); }
    // The text a row shows now: empty while off.
    QString text(const TooltipRow &row) const;

    // A press of TIPS ON / TIPS OFF: the caption and the stored status change, every tooltip of the
    // table is set (tooltipsChanged), the hint is spoken, and then the message box is shown.
    void press();
    // A language was chosen and stored: while on, every tooltip takes it at once.
    void languageChosen();

    // Any number other than 1 is English: the switch never ends up on with no texts.
    static Language languageOf(int stored) { return stored == 1 ? Language::German : Language::English; }

signals:
    void captionChanged(const QString &caption);
    // Every row is to show text(row) now.
    void tooltipsChanged();

private:
    StoredLanguage m_storedLanguage;
    Hint m_hint;
    bool m_on = false;
    Language m_language = Language::English;
};

}  // namespace pelorin::accessories
