// The DCS code dialog "Digital coded squelch entry": one option button for each of the 104 DCS codes,
// the target selector Text1, OK and Cancel.
//
// Choosing a code sends it at once, for the VFO that Text1 names, and writes it into that VFO's code
// label on the main window:
//
//   Text1 "0"  main VFO                       opcode 0C  DCSnum    (in any mode)
//   Text1 "1"  satellite receive VFO (VFO1)   opcode 1C  DCSnum    (satellite mode only)
//   Text1 "2"  satellite transmit VFO (VFO2)  opcode 2C  DCSnum2   (satellite mode only)
//
// Any other selector text names no VFO and the choice does nothing; so does every choice while the
// crossband repeater runs or while the CAT port is closed. The label is written only after its frame
// went out, so it always shows the code the transceiver was last given; the DCS stepping buttons
// read it back. The frame honours BinaryCat (five one-byte writes).
//
// The main window's DCS buttons write Text1 and show the dialog modal; its DCS stepping buttons write
// Text1 and call the code handlers on the hidden dialog. The user cannot edit Text1. OK, Cancel and
// the close box unload the dialog; the next touch of DCS() creates it afresh, hidden, with an empty
// selector and no code chosen.
//
// The dialog works on the radio and the tone lamps it is made with.
#pragma once

#include "tones/DcsCodes.h"

#include <QDialog>

#include <array>
#include <optional>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace pelorin {

class Radio;

namespace tones {

class ToneLamps;

class DcsDialog : public QDialog {
    Q_OBJECT
public:
    DcsDialog(Radio &radio, ToneLamps &lamps, QWidget *parent = nullptr);

    // The code handler of option button n (1 .. 104; each button's code is DcsCodeTable's). The
    // button's click runs it; the stepping buttons call it directly.
    void Option_Click(int n);
    // The code handler of a code of the table.
    void chooseCode(const DcsCode &code);
    // Unloads; nothing is sent and the labels keep the code last chosen.
    void OKButton_Click();
    // Switches DCS off again through the main window's tone off (VFO1 outside satellite mode; in
    // satellite mode each VFO whose DCS lamp shows), then unloads. No code is sent.
    void CancelButton_Click();

    // The VFO a selector text names: exactly "0", "1" or "2"; nothing for any other text.
    static std::optional<cat::Vfo> targetOf(const QString &selector);

    // Option[1] .. Option[104], as the controls are named; Option[0] is unused.
    std::array<QRadioButton *, 105> Option{};
    QGroupBox *Frame1 = nullptr;
    QLineEdit *Text1 = nullptr;
    QPushButton *OKButton = nullptr, *CancelButton = nullptr;

    // Client area, in pixels of the design.
    static constexpr int kWidth = 486, kHeight = 306;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void unload();

    Radio &m_radio;
    ToneLamps &m_lamps;
    bool m_unloading = false;
};

// The dialog, created hidden on first use, on the running station's radio and tone lamps.
DcsDialog &DCS();
// True while the dialog exists (shown or hidden).
bool dcsDialogLoaded();
void unloadDCS();

}  // namespace tones
}  // namespace pelorin
