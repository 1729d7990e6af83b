// The UTC offset dialog "UTC offset selection": 25 options from -12 to +12 hours. A choice takes
// effect at once: the main window's status bar shows the offset in force (the clock reads it from
// there) and "UTC" "Offset" keeps it for the next start. No option is marked when the dialog opens.
// The local time and UTC boxes are the clock's to fill (showTimes).
#pragma once

#include <QDialog>

#include <array>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace pelorin {

class SettingsLink;

// The options in order (Option1..Option25): their captions and the offset each stores.
struct UtcOption {
    const char *caption;
    const char *offset;
};
const std::array<UtcOption, 25> &utcOptions();

class UtcDialog : public QDialog {
    Q_OBJECT
public:
    explicit UtcDialog(SettingsLink &mainWindow, QWidget *parent = nullptr);

    // Option<n>_Click (n 1..25): the offset in force and stored.
    void Option_Click(int n);
    void OKButton_Click();  // "OK": the dialog goes; everything was stored when chosen
    // The clock's tick: the local time and UTC as the boxes show them.
    void showTimes(const QString &local, const QString &utc);

    std::array<QRadioButton *, 26> Option{};  // Option1..Option25 (index 0 unused)
    QGroupBox *Frame1 = nullptr, *Frame2 = nullptr, *Frame3 = nullptr;
    QLineEdit *Text1 = nullptr, *Text2 = nullptr;
    QPushButton *OKButton = nullptr;

private:
    SettingsLink &m_mainWindow;
};

UtcDialog &frmUTC();
bool frmUTCLoaded();
void registerUtcWindow();

}  // namespace pelorin
