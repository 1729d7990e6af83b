// The tooltip language dialog "Tooltip-configuration": English or German (three further languages
// stand there disabled). A choice is stored at once under "operation" "tooltips"; the main window's
// "TIPS ON" reads it (storedTooltipLanguage) the next time it switches the tooltips on.
#pragma once

#include <QDialog>

#include <array>

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace pelorin {

// The stored language number: 0 English, 1 German (2 to 4 are languages the tooltips do not have);
// a missing value or one that is no number is 0.
int storedTooltipLanguage();

class TipsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TipsDialog(QWidget *parent = nullptr);

    void Form_Load();
    void Option1_Click(int index);  // stores the language at once
    void cmdOK_Click();             // "OK" (Enter and Esc): the dialog goes

    std::array<QRadioButton *, 5> Option1{};
    QGroupBox *Frame1 = nullptr;
    QPushButton *cmdOK = nullptr;

    void reject() override;
};

TipsDialog &frmTipsConfig();
bool frmTipsConfigLoaded();
void registerTipsWindow();

}  // namespace pelorin
