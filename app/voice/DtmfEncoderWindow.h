// The DTMF and tone encoder window: the keypad, six stored numbers, two single tones and their dual
// tone, the 1750 Hz burst, "PTT on" and the two length bars. It is a view of the program's
// DtmfSender (the TX window's local tones), which plays every tone and keys around it; the window
// keeps the settings section "DTMFencoder" and hands its values to the sender.
#pragma once

#include <QString>
#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace pelorin::voice {

class DtmfSender;

// The number at the start of a text, "." its decimal point, blanks inside it skipped; 0 for a text
// that starts with none ("1 sec" 1, "0.5 sec" 0.5, "1450" 1450, "abc" 0).
double textNumber(const QString &text);

// What "DTMFencoder" holds; the values here are those of a first start.
struct EncoderSettings {
    std::array<QString, 6> numbers;  // "PRE0" .. "PRE5"
    QString tone1 = QStringLiteral("1450"), tone2 = QStringLiteral("1750");
    // A fresh install plays digits a decoder reads: 100 ms tones, 100 ms apart.
    int delayMs = 100;   // "Delay", 1 .. 1000
    int lengthMs = 100;  // "Length", 1 .. 2000
    bool pttOn = false;
    // Reads the section: a missing key keeps the value; a "Delay" or "Length" that is no number or
    // lies outside its range keeps it too; "PTT" counts only as exactly "on" or "off".
    void load();
};

// The settings the sender plays by (PTT on, the lengths, the dual tone of two one-second tones), as
// the program starts: the TX window's tones use them before the window has been opened.
void loadEncoderSettings(DtmfSender &sender);

class DtmfEncoderWindow : public QWidget {
    Q_OBJECT
public:
    // `sender` null: a window whose buttons play nothing.
    explicit DtmfEncoderWindow(DtmfSender *sender, QWidget *parent = nullptr);

    // Reads "DTMFencoder" into the controls and gives the sender its values.
    void load();

    // The keypad: btnPush 1 .. 12 ("1" .. "9", "*", "0", "#"), then "A" .. "D".
    std::array<QPushButton *, 13> btnPush{};  // index 0 unused
    QPushButton *btnPush_A = nullptr, *btnPush_B = nullptr, *btnPush_C = nullptr, *btnPush_D = nullptr;
    QPushButton *Command2 = nullptr;  // 1750 Hz burst
    QCheckBox *Check1 = nullptr;      // PTT on
    QLineEdit *Text2 = nullptr, *Text3 = nullptr;
    QComboBox *Combo1 = nullptr, *Combo2 = nullptr;
    QPushButton *Command4 = nullptr, *Command5 = nullptr, *Command6 = nullptr;
    std::array<QLineEdit *, 6> Text1{};
    std::array<QPushButton *, 6> Command3{};
    QScrollBar *HScroll1 = nullptr, *HScroll2 = nullptr;
    QLabel *Label4 = nullptr, *Label5 = nullptr;
    QPushButton *Command1 = nullptr;  // exit

    void btnPush_Click(int index);
    // A typed digit, "*" or "#" presses its key.
    void typed(QChar c);
    // "exit": what plays stops (PTT released) and the window unloads.
    void Command1_Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void press(QChar key);
    void giveToneSettings();

    DtmfSender *m_sender;
};

// The encoder window, loading it when it is not loaded.
DtmfEncoderWindow &frmDTMF();
DtmfEncoderWindow *dtmfEncoderWindow();
// Registers its opener ("frmDTMF", the menu item "TONE DTMF encoder").
void registerDtmfEncoderWindow();

}  // namespace pelorin::voice
