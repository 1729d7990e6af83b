// The DDE server's window: a view of the DdeLink with the field values, the selection panel of 14
// ticks, the send box and the Start and Stop buttons.
#pragma once

#include "cluster/DdeLink.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace pelorin::cluster {

class DdeServerWindow : public QWidget {
    Q_OBJECT
public:
    explicit DdeServerWindow(DdeLink &link, QWidget *parent = nullptr);

    void load();
    void startServer();
    void stopServer();

    std::array<QCheckBox *, DdeLink::kFields> ticks{};
    std::array<QLabel *, DdeLink::kFields> values{};
    QPlainTextEdit *txtData = nullptr;
    QPushButton *cmdClear = nullptr, *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr, *Command5 = nullptr;
    QWidget *Frame3 = nullptr;
    QPlainTextEdit *Text1 = nullptr;  // the information text on Frame3

private:
    void showValues();

    DdeLink &m_link;
};

DdeServerWindow &frmDDEServer();
void registerDdeServerWindow();

}  // namespace pelorin::cluster
