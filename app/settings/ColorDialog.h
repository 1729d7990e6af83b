// The display colour dialog "Select display color": 28 swatches in four rows of seven, each a hue
// family from light to dark. A click on a swatch stores its colour and paints the main window's
// display at once (colorSwatch_Click); "ok" closes the dialog, there is nothing to undo.
#pragma once

#include <QDialog>
#include <QLabel>

#include <array>

class QGroupBox;
class QPushButton;

namespace pelorin {

class SettingsLink;

// A swatch: a label filled with its colour that runs its swatch operation when clicked.
class SwatchLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

class ColorDialog : public QDialog {
    Q_OBJECT
public:
    explicit ColorDialog(SettingsLink &mainWindow, QWidget *parent = nullptr);

    // Label1..Label28 by their number (index 0 unused).
    std::array<SwatchLabel *, 29> Label{};
    QGroupBox *Frame1 = nullptr;
    QPushButton *Command1 = nullptr;  // "ok"

    void Label_Click(int number);  // the swatch operation of Label<number>
    void Command1_Click();         // "ok": unloads the dialog

private:
    SettingsLink &m_mainWindow;
};

ColorDialog &frmColor();
bool frmColorLoaded();
void registerColorWindow();

}  // namespace pelorin
