// The about box "About FT-847 Vantorel": the program's name and version, its features, general
// information and the safety warnings. It shows at every start unless the user ticked "permanently
// hide this window at startup" (stored under "try" "about" the moment it changes), and from the
// "&About" menu item. "OK" and the title bar's close box close it; "OH NO! (exit)" and Esc end the
// program: at start-up before anything reached the radio, from the menu by the program's orderly exit.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace pelorin {

// "FT847-Vantorel  version  0.1 (built 0) ", from the project's version.
QString aboutVersionLine();

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget *parent = nullptr);

    void Form_Load();
    void cmdOk_Click();     // "OK": closes the box
    void Command1_Click();  // "OH NO! (exit)": ends the program
    void Check1_Click();    // "permanently hide this window at startup", stored at once
    bool exitRequested() const { return m_exit; }

    QLineEdit *Text1 = nullptr;  // the version line
    QCheckBox *Check1 = nullptr;
    QPushButton *cmdOK = nullptr, *Command1 = nullptr;

    void reject() override;  // Esc: as "OH NO! (exit)"

signals:
    void exitChosen();

protected:
    void closeEvent(QCloseEvent *event) override;  // the close box: as "OK"
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_exit = false;
};

// Shows the about box modal at the main window's top-left corner (start-up). Returns false when the
// user chose to end the program.
bool showAboutBox(QWidget *root);
// The box from the menu: modeless at the main window's top-left corner; its exit runs the program's
// orderly exit.
AboutBox &frmAbout();
bool frmAboutLoaded();
void registerAboutWindow();

}  // namespace pelorin
