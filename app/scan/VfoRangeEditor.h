// The VFO scan range editor "FT847-Vantorel vfo-scanrange-configuration": twelve ranges, each a lower
// and an upper edge and an activation box, kept in the settings section "VFOScanRange". An activation
// box stores its "ActiveN" at once and every close stores all twelve again; the edges are stored as
// typed, only by SAVE. The VFO scanner reads the section; the editor sends nothing to the radio.
#pragma once

#include <QWidget>

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace pelorin::scan {

class VfoRangeEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 12;

    explicit VfoRangeEditor(QWidget *parent = nullptr);

    std::array<QCheckBox *, kRows> Check1{};                // row N's edit box, index N - 1
    std::array<std::array<QLineEdit *, 2>, kRows> edges{};  // row N's lower (0) and upper (1) edge
    std::array<QCheckBox *, kRows> activate{};              // row N's activation box (Check2 .. Check13)
    QPushButton *Command1 = nullptr;                        // SAVE
    QPushButton *Command3 = nullptr;                        // OK

    // Fills the rows from the section; a missing key leaves the box as it is.
    void Form_Load();
    void Check1_Click(int index);
    void activate_Click(int row);
    void Command1_Click();  // SAVE
    void Command3_Click();  // OK

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void storeActiveFlags();
};

VfoRangeEditor *vfoRangeEditor();
// Shows the editor beside the main window, loading it first when it is not loaded.
void showVfoRangeEditor();
void unloadVfoRangeEditor();

}  // namespace pelorin::scan
