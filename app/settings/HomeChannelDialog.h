// The home channel dialog "Home channel setting": one home channel per band, a frequency followed by
// a blank and the mode ("7.050.000 LSB", "145.500.000 FM"), kept under section "HomeChannel1" with
// the band's name as key. The band home buttons of the main window recall them. Saving stores every
// box that is not empty exactly as typed; an empty box leaves its band's stored value alone.
#pragma once

#include <QDialog>

#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pelorin {

class HomeChannelDialog : public QDialog {
    Q_OBJECT
public:
    explicit HomeChannelDialog(QWidget *parent = nullptr);
    ~HomeChannelDialog() override;

    // The band keys in box order: "160m", "80m", "40m", "30m", "20m", "17m", "15m", "12m", "10m",
    // "6m", "2m", "70cm".
    static const std::array<QString, 12> &bandKeys();

    // ---- Handlers --------------------------------------------------------------------------------------
    void Form_Load();       // fills every box from its key; a missing key leaves the box as it is
    void Command1_Click();  // "save  homechannels": stores the boxes that are not empty, then unloads
    void Command2_Click();  // "read  homechannels": the fill of the load step again
    void Command3_Click();  // "exit (without saving)": unloads

    // ---- Controls -------------------------------------------------------------------------------------
    QGroupBox *Frame1 = nullptr;
    std::array<QLineEdit *, 12> Text{};  // Text1 .. Text12 (index 0 .. 11)
    std::array<QLabel *, 12> Label{};    // Label1 .. Label12
    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr;

    // The close box acts as "exit (without saving)".
    void reject() override;

private:
    void buildDesign();
    void fill();
};

// The dialog's single instance: created hidden on first use, when its load step runs once.
HomeChannelDialog &HomeVFO1();
bool homeVFO1Loaded();
// Unloads the dialog (save, exit, close box): the next use creates and loads it afresh.
void unloadHomeVFO1();
// Opens the dialog modeless below the main window's displays.
void showHomeChannelDialog(QWidget *root);

}  // namespace pelorin
