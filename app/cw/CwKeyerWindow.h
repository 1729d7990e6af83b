// The CW keyer's window: a view of the CwKeyer. The keyer panel (switches, the live box, the macro
// buttons and QSO variables, stop and clear) lies in front of the settings panel (timing sliders,
// presets, keying port, test sends); the code tables and the interface note lie over them when
// asked for. Closing the window stops the keyer's send and hides it; the keyer lives on.
#pragma once

#include "cw/CwKeyer.h"
#include "cw/CwMacros.h"

#include <QPlainTextEdit>
#include <QWidget>

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTimer;

namespace pelorin::cw {

// A released key as the keyer's live box takes it: the key code of the Part's tables (letters
// 65-90, digits 48-57, keypad 96-111, F1-F11 112-122, the signs of a German keyboard layout) and the
// modifiers (kShift, kCtrl, kAlt). A sign typed with Shift counts as shifted. Code 0: no key.
struct LiveKey {
    int code = 0;
    int modifiers = 0;
};
LiveKey liveKeyOf(int qtKey, Qt::KeyboardModifiers modifiers, const QString &text);

// The live box: every key released in it (not auto-repeats) goes to the keyer.
class LiveBox : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;
signals:
    void released(pelorin::cw::LiveKey key);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_pressedText;
};

class CwKeyerWindow : public QWidget {
    Q_OBJECT
public:
    explicit CwKeyerWindow(CwKeyer &keyer, QWidget *parent = nullptr);

    CwKeyer &keyer() { return m_keyer; }
    CwMacros &macros() { return m_macros; }

    QWidget *Frame1 = nullptr;   // the keyer panel
    QWidget *Frame3 = nullptr;   // the settings panel
    QWidget *Frame14 = nullptr;  // the code tables
    QGroupBox *Frame6 = nullptr, *Frame20 = nullptr, *Frame5 = nullptr, *Frame7 = nullptr;
    LiveBox *Text1 = nullptr;
    QCheckBox *Check1 = nullptr, *Check3 = nullptr, *Check4 = nullptr, *Check5 = nullptr;
    std::array<QScrollBar *, kTimingCount> sliders{};
    std::array<QLabel *, kTimingCount> Setting{};
    std::array<QRadioButton *, 8> Option1{};
    std::array<QPushButton *, 15> macroButtons{};
    std::array<QLineEdit *, 8> variables{};
    QPushButton *Command7 = nullptr;  // stop keying
    QLabel *statusLine = nullptr;

    // The macros: "edit macros" (a mouse release of any button, the keyboard or an accessibility
    // Press toggles edit mode), the blink of the macro buttons while edit mode waits for a choice,
    // the editor over the lower keyer panel and "> write logbook".
    QPushButton *Command21 = nullptr, *Command41 = nullptr;
    QTimer *Timer10 = nullptr;
    QGroupBox *Frame15 = nullptr;
    QLabel *Label18 = nullptr;
    QPlainTextEdit *Text16 = nullptr;
    QLineEdit *Text25 = nullptr;
    std::array<QLineEdit *, 8> editorVariables{};
    QPushButton *Command24 = nullptr, *Command35 = nullptr, *Command34 = nullptr, *Command37 = nullptr,
                *Command25 = nullptr;
    std::array<QPushButton *, 8> insertButtons{};
    static constexpr unsigned kEditModeRgb = 0xFF8080;  // light red
    static constexpr unsigned kBlinkRgb = 0xE0E0E0;     // light grey
    static constexpr int kBlinkGreyMs = 230;

    void macroClick(int n);    // cmdMacro1..15
    void Command21_MouseUp();  // edit macros
    void Timer10_Timer();      // one blink
    void Command24_Click();    // save macro
    void Command35_Click();    // reload macro
    void Command34_Click();    // clear macro
    void Command37_Click();    // clear description
    void insertMark(int k);    // insert M#1..8
    void Command25_Click();    // close the editor
    void Command41_Click();    // > write logbook

    void Command1_Click();   // exit
    void Command2_Click();   // settings
    void Command3_Click();   // close the settings panel
    void Command7_Click();   // stop keying
    void Command8_Click();   // clear text
    void Command22_Click();  // CW code table
    void testSend(const QString &text);
    // The captions of the macro buttons from their stored texts and descriptions.
    void captionMacros();
    // The main window's display colour as the background of the text boxes (the live box, the QSO
    // variables, the macro editor's boxes) and of the code tables.
    void takeDisplayColour(const QColor &colour);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeKeyerPanel();
    QGroupBox *makeMacroEditor(QWidget *panel);
    void placeEditor();
    void showEditMode(bool on);
    void openEditor(int n);
    QWidget *makeSettingsPanel();
    QWidget *makeCodeTables();
    void showValue(Timing t, int v);
    void showMode(bool japanese);

    CwKeyer &m_keyer;
    CwMacros &m_macros;
    bool m_mouseReleasing = false;  // "edit macros" is taking a mouse release
};

// The keyer window while it is loaded, else null.
CwKeyerWindow *cwKeyerWindow();
// Loads the window (and with it the keyer's stored settings) when it is not loaded, and shows it
// beside the main window.
void showCwKeyer();
// Registers the window ("frmCWKeyer", from the NetworkMisc menu) and the remote station's keyer
// commands.
void registerCwKeyerWindow();

}  // namespace pelorin::cw
