// The automatic repeater shift dialog "ARS / Repeater offset ": eight frequency ranges, each with an
// edit box (unlocks the row; every row takes part in the check whatever it says), an offset box and
// begin, end and description boxes; and the twelve
// standard offset buttons that set VFO1's repeater shift at once.
//
// The dialog is the live table of the ranges: the ARS check reads its boxes as they stand, saved or
// not. It is created and loaded (hidden) by the first touch of Repeater(); "save and exit",
// "cancel" and closing it unload it, and the next touch loads it again from the settings.
#pragma once

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace pelorin {

class Radio;

// VFO1's repeater shift as the main window keeps it beside the radio (the shift lamp with its offset
// caption, the plus and minus lamps): what the standard offset buttons and "cancel" change.
class Vfo1ShiftLamps {
public:
    virtual ~Vfo1ShiftLamps() = default;
    virtual bool shiftOn() const = 0;
    // The offset caption ("0.6mhz"), the shift on and its direction.
    virtual void showShift(const QString &offset, bool plus) = 0;
    // Minus, plus and the shift off.
    virtual void showSimplex() = 0;

protected:
    Vfo1ShiftLamps() = default;
};

// The main window's, while it lives (nullptr before and after).
Vfo1ShiftLamps *vfo1ShiftLamps();
void setVfo1ShiftLamps(Vfo1ShiftLamps *lamps);

class RepeaterDialog : public QDialog {
    Q_OBJECT
public:
    // The standard offsets go to `radio` and show on `lamps`.
    RepeaterDialog(Radio &radio, Vfo1ShiftLamps &lamps, QWidget *parent = nullptr);

    // Fills the rows from the settings section "ars". A missing range key leaves the box's text, a
    // missing edit key leaves the row unticked and a missing offset key leaves no offset.
    void Form_Load();
    // Edit box of a row (1..8); runs whenever the box's state changes, also when code sets it:
    // stores "ON" or "OFF" under "arsN" and unlocks or locks the row.
    void Check_Click(int row);
    // The offset box of a row lost the focus: its text is stored under "offsetN".
    void Combo_LostFocus(int row);
    // A range box (1..24) got or lost the focus: it is emptied for fresh typing, and an empty box
    // gets its previous text back.
    void Text_GotFocus(int box);
    void Text_LostFocus(int box);
    // Standard offset button 1..12: VFO1's repeater shift and offset at once (no settings).
    void Option_Click(int n);
    // Stores the 24 range texts and unloads.
    void SaveAllData_Click();
    // Unloads without storing the range texts; with no shift shown VFO1 goes to simplex.
    void CancelButton_Click();

    // Sets a row's edit box; its handler runs when the state changes.
    void setChecked(int row, bool on);

    // 1-based as the controls are named: Text[1]..Text[24], Check[1]..Check[8], Combo[1]..Combo[8],
    // Option[1]..Option[12].
    std::array<QLineEdit *, 25> Text{};
    std::array<QCheckBox *, 9> Check{};
    std::array<QComboBox *, 9> Combo{};
    std::array<QRadioButton *, 13> Option{};
    QGroupBox *Frame1 = nullptr, *Frame2 = nullptr;
    QLabel *Label2 = nullptr, *Label3 = nullptr;
    QPushButton *CancelButton = nullptr, *SaveAllData = nullptr;

    // The boxes of range r (1..8): begin, end, description.
    static int beginBox(int r) { return r == 1 ? 1 : 3 * r; }
    static int endBox(int r) { return r == 1 ? 2 : 3 * r - 1; }
    static int descBox(int r) { return r == 1 ? 3 : 3 * r - 2; }

    // The previous text of the focused range box; lives as long as the program.
    static QString &ScratchText();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    // A row's offset, begin, end and description boxes are unlocked while its edit box is ticked.
    void lockRow(int row);
    void unload();

    Radio &m_radio;
    Vfo1ShiftLamps &m_lamps;
};

// The dialog, created (for the running station) and loaded on first use.
RepeaterDialog &Repeater();
// Shows it modal in front of the main window (the menu's "ARS / Repeater offset").
void showRepeaterDialog();
void unloadRepeater();
// Registers its opener ("Repeater").
void registerRepeaterWindow();

}  // namespace pelorin
