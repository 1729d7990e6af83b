// The two questions of the voice link: frmIncoming asks whether to take a caller, frmOutgoing asks for
// the host to call and keeps the five most recent hosts ("VoIP" "CAdress1".."CAdress5"). Neither
// touches a socket: each reports the answer by a signal, and the owner hides them.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

namespace pelorin::voip {

// The recent-host list of the outgoing dialog.
namespace RecentHosts {
// The box's text and its four list items as a load of the dialog shows them.
struct Shown {
    QString text;
    QStringList items;
};
Shown load();
// The host box lost the focus with `text`: a text new at the top moves the list one down.
void leaveBox(const QString &text);
}  // namespace RecentHosts

class frmIncoming : public QDialog {
    Q_OBJECT
public:
    explicit frmIncoming(QWidget *parent = nullptr);
    void SetInfo(int plRequestID, const QString &psRemoteHost);
    int requestId() const { return m_requestId; }

    QLabel *lblInfo, *Label1;
    QPushButton *cmdYes, *cmdNo;

signals:
    void Accept(int RequestID, const QString &RemoteHost);
    void Reject();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;  // Escape answers like the close box

private:
    int m_requestId = 0;
    QString m_host;
};

class frmOutgoing : public QDialog {
    Q_OBJECT
public:
    explicit frmOutgoing(QWidget *parent = nullptr);
    // Reads the recent hosts into the box (once per load of the dialog).
    void loadHosts();

    QLabel *lblInfo;
    QComboBox *txtRemoteHost;
    QPushButton *cmdConnect, *cmdCancel;

    void cmdConnect_Click();
    void cmdCancel_Click();

signals:
    void Connect(const QString &RemoteHost);
    void Cancelled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
};

}  // namespace pelorin::voip
