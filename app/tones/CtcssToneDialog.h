// What the CTCSS decoder and encoder tone dialogs share: the 39 tone buttons of CtcssToneTable in
// four columns, the target box, OK and Cancel, and the tone handler.
//
// A tone choice acts at once, for the VFOs that the satellite lamp names (the target box plays no
// part): outside satellite mode the main VFO's set-tone frame (0B) and the VFO1 tone label; in
// satellite mode the frames of both satellite VFOs (1B, then 2B) and both tone labels, whichever
// VFO the dialog was opened for. The frames go out as one five-byte write each, whatever BinaryCat
// says. With the CAT port closed, or while the crossband repeater runs, a choice does nothing.
//
// OK and the window's close box unload the dialog and leave the tone set; Cancel switches the tone
// squelch off again and unloads. The next touch of the dialog creates it afresh, with no tone
// selected. The window keeps its size.
//
// The dialog works on the radio and the tone lamps it is made with.
#pragma once

#include "tones/CtcssTones.h"
#include "tones/ToneLamps.h"

#include <QDialog>

#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace pelorin {

class Radio;

namespace tones {

class CtcssToneDialog : public QDialog {
    Q_OBJECT
public:
    // The tone handler of a table row (0 .. 38): what selecting its button does.
    void toneClick(int row);
    void OKButton_Click();
    void CancelButton_Click();
    // Brings the window back to its size.
    void Form_Resize();

    // The tone button carrying a tone text ("88.5"), or nullptr.
    QRadioButton *option(const QString &toneText) const;
    // True once OK, Cancel or the close box has unloaded the dialog.
    bool unloaded() const { return m_unloaded; }
    // The window's fixed size (its client area).
    QSize fixedClientSize() const { return m_clientSize; }

    // ---- Controls --------------------------------------------------------------------------------
    QGroupBox *Frame1 = nullptr;
    std::array<QRadioButton *, CtcssToneTable::kCount> options{};  // in table order
    QLineEdit *Text1 = nullptr;  // the opener's target: "0" main VFO, "1" VFO1, "2" VFO2 in satellite mode
    QPushButton *OKButton = nullptr, *CancelButton = nullptr;

    // The dialog's design in twips (1/1440 inch), as the window frame measures it.
    struct Design {
        const char *name;
        const char *title;
        int width, height;  // the whole window
        int frameLeft, frameTop, frameWidth, frameHeight;
        int firstRowTop;  // of the tone buttons, inside the frame
        int textLeft, textTop, textWidth, textHeight;
        int buttonLeft, okTop, cancelTop;
    };

protected:
    CtcssToneDialog(const Design &design, Radio &radio, ToneLamps &lamps, QWidget *parent);

    Radio &radio() const { return m_radio; }
    ToneLamps &lamps() const { return m_lamps; }

    // The lamp whose tone the choices set (on VFO1, the main VFO, and VFO2).
    virtual ToneLamp toneLamp() const = 0;
    // Cancel's switching off, before the unload.
    virtual void cancelOff() = 0;

    void reject() override;  // Esc, and the close box: as OK
    void resizeEvent(QResizeEvent *event) override;

private:
    void unload();

    Radio &m_radio;
    ToneLamps &m_lamps;
    QSize m_clientSize;
    bool m_unloaded = false;
};

// Twips to the window's pixels (15 twips a pixel at 96 dpi).
constexpr int twips(int tw) { return (tw + (tw >= 0 ? 7 : -7)) / 15; }

}  // namespace tones
}  // namespace pelorin
