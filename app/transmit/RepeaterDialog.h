// The automatic repeater shift dialog: eight frequency ranges, each with begin, end and description
// boxes, a check box that enables the row and an offset box. The settings loader fills it; the
// transmit subsystem builds its buttons and its range check on it.
#pragma once

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace pelorin {

class RepeaterDialog : public QDialog {
    Q_OBJECT
public:
    explicit RepeaterDialog(QWidget *parent = nullptr);
    void Form_Load();
    // Runs whenever the box's value changes, also when code sets it.
    void Check_Click(int row);

    // 1-based as the controls are named: Text[1]..Text[24], Check[1]..Check[8], Combo[1]..Combo[8].
    std::array<QLineEdit *, 25> Text{};
    std::array<QCheckBox *, 9> Check{};
    std::array<QComboBox *, 9> Combo{};

    // The boxes of range r (1..8): begin, end, description.
    static int beginBox(int r) { return r == 1 ? 1 : 3 * r; }
    static int endBox(int r) { return r == 1 ? 2 : 3 * r - 1; }
    static int descBox(int r) { return r == 1 ? 3 : 3 * r - 2; }

    // Sets a row's check box; its handler runs when the value changes.
    void setChecked(int row, bool on);
};

RepeaterDialog &Repeater();
void unloadRepeater();

}  // namespace pelorin
