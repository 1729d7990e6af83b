// The CAT command test window frmCode: behind a warning and a confirmation ticked with the mouse,
// five byte boxes with their sliders, a send button, a receive-timer switch and the list of the bytes
// that came back. It is a view of a CatExchange, made when the window opens and ended when it closes
// (the port and the poll as they were). There is no password: the warning and the confirmation
// alone open the test controls, and the window says so. Nothing is stored.
#pragma once

#include <QWidget>

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;

namespace pelorin {
class Radio;
}

namespace pelorin::cattest {

class CatExchange;

class CatTestWindow : public QWidget {
    Q_OBJECT
public:
    explicit CatTestWindow(Radio &radio, QWidget *parent = nullptr);
    ~CatTestWindow() override;

    CatExchange &exchange() const { return *m_exchange; }

    // The confirmation box as the mouse left it: ticked enables the test controls, unticked disables
    // them. A change by the keyboard does not come here.
    void Check2_MouseUp();
    // A slider writes its box ("&HA" for 10).
    void slider_Click(int row);
    // Sends the five boxes; a refusal is shown in the status line.
    void Command2_Click();
    // The receive timer switch.
    void Check1_Click();
    // "exit": closes the window.
    void Command3_Click();

    QLabel *Label8 = nullptr;      // the warning
    QLabel *noPassword = nullptr;  // what opens the panel
    QCheckBox *Check2 = nullptr;   // the confirmation
    std::array<QLineEdit *, 5> Txt{};
    std::array<QSlider *, 5> slider{};
    QPushButton *Command2 = nullptr;  // send
    QCheckBox *Check1 = nullptr;      // receive timer on
    QListWidget *Text2 = nullptr;     // returned data
    QLineEdit *Text3 = nullptr;       // bytes in
    QPushButton *Command3 = nullptr;  // exit
    QLabel *statusLine = nullptr;     // why nothing was sent

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setTestControlsEnabled(bool on);

    CatExchange *m_exchange;
    bool m_mouseOnConfirm = false;
};

// Opens the window modally at the main window's top-left corner for the running station.
void openCatTestWindow();
CatTestWindow *catTestWindow();
// Registers "frmCode" ("&CAT command test" in the Network / misc menu).
void registerCatTestWindow();

}  // namespace pelorin::cattest
