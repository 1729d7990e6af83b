// The DTMF decoder window: the spectrum of the last block, the received digits, the code log, the
// capture's buttons and, in its taller settings view, the list of command codes (for information:
// nothing here acts on them). It is a view of the program's DtmfDecoder; closing it ends the capture.
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace pelorin::voice {

class DtmfDecoder;

class DtmfDecoderWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarDivisor = 40;

    explicit DtmfDecoderWindow(DtmfDecoder &decoder, QWidget *parent = nullptr);

    // The window loads: the decoder starts afresh (code ticks, the digits' blank), the colours of the
    // main window's frequency display.
    void load();
    // Fills DeviceBox with the inputs the decoder can use and selects the first; with none, says so
    // (start then asks for the default input). The list is asked of the sound server off the window
    // thread and filled in when it answers; a server that does not answer is told as such, not as
    // an input missing. Meanwhile the box is empty and start asks for the default input.
    void InitDevices();

    QWidget *Display = nullptr;  // the spectrum
    QLineEdit *Text1 = nullptr;  // the digits
    QListWidget *list1 = nullptr;
    QComboBox *DeviceBox = nullptr;
    QPushButton *Start = nullptr, *Close = nullptr, *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr;
    QCheckBox *Check1 = nullptr;
    QWidget *settingsView = nullptr;

    // "settings" and "close": the taller view with the command list, and back.
    void showSettings(bool on);
    bool settingsShown() const;
    // "exit": the capture ends and the window unloads.
    void Close_Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    DtmfDecoder &m_decoder;
};

DtmfDecoderWindow &frmDTMFDEC();
DtmfDecoderWindow *dtmfDecoderWindow();
// Registers its opener ("frmDTMFDEC", the menu item "TONE DTMF decoder").
void registerDtmfDecoderWindow();

}  // namespace pelorin::voice
