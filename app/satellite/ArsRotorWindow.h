// The ARS rotor window ("ARSROTOR"): a view of ArsRotor. Connect, the read buttons, the two sliders
// with their width options, the interface correction, the automatic operation boxes and exit.
#pragma once

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedLayout;
class QStackedWidget;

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
    QPushButton *Command7 = nullptr;   // info abt. ARS
    QPushButton *Command8 = nullptr;   // close (the info frame)
    QPushButton *Command10 = nullptr;  // read  status
    QGroupBox *Frame2 = nullptr;       // Manual commands
    QGroupBox *Frame3 = nullptr;       // Manual rotor control
    QGroupBox *Frame4 = nullptr;       // Automatic operation
    QGroupBox *Frame5 = nullptr;       // the info frame
    QGroupBox *Frame6 = nullptr;       // Actual rotor data
    QGroupBox *Frame8 = nullptr;       // Interface correction

    void refresh();
    // "info abt. ARS": the info frame in place of the main panel.
    void Command7_Click();
    // "close": the main panel again, with "Manual commands" in the place of "Interface correction".
    void Command8_Click();
    bool infoShown() const;
    // The group in the place "Interface correction" and "Manual commands" share.
    QGroupBox *sharedPlaceGroup() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *m_mainPanel = nullptr;
    QStackedLayout *m_pages = nullptr;        // the main panel or the info frame
    QStackedWidget *m_sharedPlace = nullptr;  // Interface correction or Manual commands
};

ArsRotorWindow *arsRotorWindow();
void showArsRotorWindow();
void registerArsRotorWindow();

}  // namespace pelorin
