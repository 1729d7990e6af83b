// The transverter window "Transverter-settings": a view of the Transverter. Each of its four rows is an
// antenna jack with its offset (GHz, MHz, kHz and Hz fields, digits only), its sign and its active
// box. An active box and a typed sign are stored the moment they change; "OK (save)" stores the signs
// and offsets and runs the translation, "Test offset" runs it on what is stored (the fields being
// edited stay as they are), "Cancel" switches the translation off and closes the window. Only these
// two buttons warn of a result out of range.
#pragma once

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pelorin {

namespace transverter {
class Transverter;
}

class TransverterWindow : public QDialog {
    Q_OBJECT
public:
    explicit TransverterWindow(transverter::Transverter &transverter, QWidget *parent = nullptr);

    // Reads the stored values into the window.
    void Form_Load();
    void Command1_Click();  // "OK (save)"
    void Command2_Click();  // "Test offset"
    void Command3_Click();  // "Cancel"

    // Rows top to bottom: 430 MHz, 144 MHz, 50 MHz, HF (the transverter's jacks in order).
    std::array<std::array<QLineEdit *, 4>, 4> Text{};  // Text1..Text4, index 0..3
    std::array<QComboBox *, 4> Combo{};                // Combo1..Combo4
    std::array<QCheckBox *, 4> Check{};                // Check1..Check4
    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr;
    QGroupBox *Frame1 = nullptr;

private:
    void showWarnings();

    transverter::Transverter &m_transverter;
};

// The window's single instance: created hidden on first use, with its load step.
TransverterWindow &transv();
bool transvLoaded();
void unloadTransv();
// Registers the window "transv" (the TRANS button opens it) with its opener.
void registerTransverterWindow();

}  // namespace pelorin
