// The ARS rotor window ("ARSROTOR"): a view of ArsRotor. Connect, the read buttons, the two sliders
// with their width options, the interface correction, the automatic operation boxes and exit.
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

namespace pelorin {

class ArsRotorWindow : public QWidget {
    Q_OBJECT
public:
    explicit ArsRotorWindow(QWidget *parent = nullptr);

    QPushButton *Command2 = nullptr;  // connect
    QPushButton *Command1 = nullptr;  // exit
    QSlider *Slider1 = nullptr, *Slider2 = nullptr;
    QLabel *Label5 = nullptr, *Label6 = nullptr, *Label9 = nullptr, *Label10 = nullptr, *Label11 = nullptr;
    QLabel *Label14 = nullptr, *Label15 = nullptr;
    QLineEdit *Text1 = nullptr;
    QLineEdit *Text2 = nullptr, *Text3 = nullptr, *Text4 = nullptr, *Text5 = nullptr;
    QCheckBox *Check1 = nullptr, *Check2 = nullptr, *chkSATTracker = nullptr, *chkEasyMEM = nullptr;
    QRadioButton *Option1 = nullptr, *Option2 = nullptr, *Option3 = nullptr, *Option4 = nullptr;

    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};

ArsRotorWindow *arsRotorWindow();
void showArsRotorWindow();
void registerArsRotorWindow();

}  // namespace pelorin
