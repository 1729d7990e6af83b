// The about box shown at start-up.
#pragma once

#include <QDialog>

class QCheckBox;

namespace pelorin {

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget *parent = nullptr);
    void cmdOk_Click();     // "OK": closes the box
    void Command1_Click();  // "OH NO! (exit)": ends the program
    void Check1_Click();    // "permanently hide this window at startup"
    QCheckBox *Check1 = nullptr;
    bool exitRequested() const { return m_exit; }

private:
    bool m_exit = false;
};

// Shows the about box modal at the main window's top-left corner. Returns false when the user chose
// to end the program.
bool showAboutBox(QWidget *root);

}  // namespace pelorin
