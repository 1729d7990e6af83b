// The satellite tracking window ("frm_nova"): a view of the DopplerTracker. Its data panel shows the
// tracker's boxes and labels and its buttons (CONNECT, S E T, SETTINGS, EXIT); its settings panel the
// program, VFO, sign and number-format choices. Closing it by its title bar is EXIT.
#pragma once

#include "satellite/DopplerTracker.h"

#include <QWidget>

#include <array>
#include <map>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

namespace pelorin {

class DopplerWindow : public QWidget {
    Q_OBJECT
public:
    explicit DopplerWindow(QWidget *parent = nullptr);

    QWidget *frmData = nullptr;
    QWidget *frmSettings = nullptr;
    std::array<QLineEdit *, DopplerTracker::kBoxCount> boxes{};
    std::array<QLabel *, DopplerTracker::kLabelCount> labels{};
    QPushButton *cmdOpenDDE = nullptr;  // CONNECT
    QPushButton *Command5 = nullptr;    // S E T
    QPushButton *Command1 = nullptr;    // SETTINGS
    QPushButton *Command3 = nullptr;    // EXIT
    QPushButton *Command4 = nullptr;    // save settings
    QPushButton *Command2 = nullptr;    // ok
    QCheckBox *Check1 = nullptr;        // doppler corr
    QCheckBox *Check2 = nullptr;        // affect trcvr
    QCheckBox *chkROTOR = nullptr;      // rotor az/el
    QCheckBox *chkSetAffect = nullptr;  // the hand-over of SET
    QSlider *Slider1 = nullptr;         // alter speed
    std::map<DopplerTracker::Program, QRadioButton *> programs;
    std::map<doppler::Vfos, QRadioButton *> vfoOptions;
    std::map<doppler::Sign, QRadioButton *> signs;
    QRadioButton *optKomma = nullptr;
    QRadioButton *optPunkt = nullptr;

    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};

// The window while loaded, else null; shows it (loading it first) beside the main window.
DopplerWindow *dopplerWindow();
void showDopplerWindow();
void registerDopplerWindow();

}  // namespace pelorin
