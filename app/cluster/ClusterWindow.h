// The DX-cluster telnet window: a view of the ClusterLink with its host and port boxes, the preset
// list and the twelve-entry address bank (section "dxcluster" of the settings).
#pragma once

#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace pelorin::cluster {

class ClusterLink;

class ClusterWindow : public QWidget {
    Q_OBJECT
public:
    explicit ClusterWindow(ClusterLink &link, QWidget *parent = nullptr);

    static constexpr int kBankSize = 12;
    // The view breaks a terminal line longer than this (the terminal itself keeps it whole).
    static constexpr int kViewLineChars = 1024;

    // The load step: colours, banner, connection values, bank refreshed.
    void load();

    void choosePreset(const QString &entry);
    void saveBank();
    void refreshBank();
    void takeBankEntry(int i);  // "=>"
    void showBank(bool on);
    bool bankShown() const;
    void exitTelnet();

    QPlainTextEdit *Text1 = nullptr;
    QLineEdit *Text2 = nullptr, *Text3 = nullptr;
    QComboBox *Combo1 = nullptr;
    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr, *Command4 = nullptr, *Command5 = nullptr;
    QCheckBox *Check1 = nullptr, *Check2 = nullptr, *Check3 = nullptr;
    std::array<QLineEdit *, kBankSize> txtIP1{}, txtPort{};
    QWidget *Frame1 = nullptr, *Frame2 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showTerminal();

    ClusterLink &m_link;
    bool m_redrawPending = false;
};

// The window of the running program (made on first use).
ClusterWindow &frmTelnet();
void registerClusterWindow();

}  // namespace pelorin::cluster
