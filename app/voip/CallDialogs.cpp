/*
 * Asks the two questions of a voice call and keeps the list of recent hosts in the settings.
 * frmIncoming is filled by SetInfo and hands the same request number and host back with Accept.
 * frmOutgoing shows what RecentHosts::load returns, passes a host left in its box to leaveBox, and
 * answers with Connect or Cancelled. Escape and the close box are routed to the same signals as
 * the buttons, so the owner has just one path for each answer.
 */
#include "voip/CallDialogs.h"

#include "platform/SettingsStore.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin::voip {

namespace {

const QString kApp = QStringLiteral("Vantorel");
const QString kSection = QStringLiteral("VoIP");

// The spelling is part of the stored setting's name; changing it would lose the hosts already
// saved.
QString key(int n) { return QStringLiteral("CAdress%1").arg(n); }
QString get(int n, const QString &fallback) { return SettingsStore::get(kApp, kSection, key(n), fallback); }

}  // namespace

// Slot 1 is the box's text and slots 2 to 5 are the list. A missing slot falls back to the text:
// with only slot 1 stored as A, the list shows A four times.
RecentHosts::Shown RecentHosts::load()
{
    Shown shown;
    shown.text = get(1, QStringLiteral("127.0.0.1"));
    for (int n = 2; n <= 5; ++n)
        shown.items << get(n, shown.text);
    return shown;
}

// Only the top entry is compared, so a host further down is not taken out when it is used again:
// A, B, C, D, E with text C becomes C, A, B, C, D.
void RecentHosts::leaveBox(const QString &text)
{
    QString v = get(1, QString());
    if (text == v)
        return;
    // Copying runs from the bottom up so that no slot is overwritten before it has been read: D
    // goes to slot 5, then C to 4, B to 3, A to 2, and the old fifth drops out. A missing slot
    // takes the value read just before it.
    for (int n = 4; n >= 1; --n) {
        v = get(n, v);
        SettingsStore::save(kApp, kSection, key(n + 1), v);
    }
    SettingsStore::save(kApp, kSection, key(1), text);
}

// ---- frmIncoming ---------------------------------------------------------------------------------

frmIncoming::frmIncoming(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmIncoming"));
    setWindowTitle(QStringLiteral("FT847-Vantorel: incoming connection request from ..."));
    auto *layout = new QVBoxLayout(this);
    lblInfo = new QLabel(this);
    Label1 = new QLabel(this);
    Label1->setAlignment(Qt::AlignCenter);
    lblInfo->setAlignment(Qt::AlignCenter);
    layout->addWidget(lblInfo);
    layout->addWidget(Label1);
    auto *buttons = new QHBoxLayout;
    cmdYes = new QPushButton(QStringLiteral("Yes"), this);
    cmdNo = new QPushButton(QStringLiteral("No"), this);
    for (QPushButton *b : {cmdYes, cmdNo}) {
        // QDialog buttons are auto-default unless told otherwise; without this, Enter could accept
        // a call by accident.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    // The members are read at the click, so the answer carries the values of the latest SetInfo.
    connect(cmdYes, &QPushButton::clicked, this, [this] { emit Accept(m_requestId, m_host); });
    connect(cmdNo, &QPushButton::clicked, this, [this] { emit Reject(); });
}

void frmIncoming::SetInfo(int plRequestID, const QString &psRemoteHost)
{
    m_requestId = plRequestID;
    m_host = psRemoteHost;
    lblInfo->setText(QStringLiteral(" Accept incoming connection request from "));
    Label1->setText(psRemoteHost + QStringLiteral(" ?"));
}

void frmIncoming::closeEvent(QCloseEvent *event)
{
    // The close box rejects the call; the box goes out of sight with the close.
    event->accept();
    emit Reject();
}

// The base method is not called, so the dialog neither hides itself nor emits QDialog's own
// rejected signal; hiding is left to the owner.
void frmIncoming::reject() { emit Reject(); }

// ---- frmOutgoing ---------------------------------------------------------------------------------

frmOutgoing::frmOutgoing(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmOutgoing"));
    setWindowTitle(QStringLiteral("FT847-Vantorel: outgoing connection to..."));
    auto *layout = new QGridLayout(this);
    lblInfo = new QLabel(QStringLiteral("Remote host:"), this);
    txtRemoteHost = new QComboBox(this);
    txtRemoteHost->setEditable(true);
    // Enter in the box must not add its text to the list, which comes from the settings alone.
    txtRemoteHost->setInsertPolicy(QComboBox::NoInsert);
    txtRemoteHost->setEditText(QStringLiteral("127.0.0.1"));
    txtRemoteHost->setMinimumWidth(180);
    cmdConnect = new QPushButton(QStringLiteral("Connect"), this);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdConnect->setDefault(true);
    layout->addWidget(lblInfo, 0, 0);
    layout->addWidget(txtRemoteHost, 0, 1, 1, 2);
    layout->addWidget(cmdConnect, 1, 1);
    layout->addWidget(cmdCancel, 1, 2);
    txtRemoteHost->installEventFilter(this);
    txtRemoteHost->lineEdit()->installEventFilter(this);
    connect(cmdConnect, &QPushButton::clicked, this, &frmOutgoing::cmdConnect_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmOutgoing::cmdCancel_Click);
}

void frmOutgoing::loadHosts()
{
    const RecentHosts::Shown shown = RecentHosts::load();
    txtRemoteHost->clear();
    txtRemoteHost->addItems(shown.items);
    // The text is set last, because adding items to an empty combo box selects the first one and
    // would replace it.
    txtRemoteHost->setEditText(shown.text);
}

bool frmOutgoing::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && watched == txtRemoteHost->lineEdit())
        RecentHosts::leaveBox(txtRemoteHost->currentText());
    return QDialog::eventFilter(watched, event);
}

void frmOutgoing::cmdConnect_Click()
{
    // The box's text counts as left when Enter connects straight from it.
    if (txtRemoteHost->lineEdit()->hasFocus())
        RecentHosts::leaveBox(txtRemoteHost->currentText());
    // Hiding takes the focus away, so the check above has to come first. A second leaveBox with
    // the same text changes nothing, as it then equals the top entry.
    hide();
    const QString host = txtRemoteHost->currentText();
    // An empty box just closes the dialog, without a signal.
    if (!host.isEmpty())
        emit Connect(host);
}

void frmOutgoing::cmdCancel_Click()
{
    hide();
    emit Cancelled();
}

void frmOutgoing::closeEvent(QCloseEvent *event)
{
    event->accept();
    cmdCancel_Click();
}

// Escape reaches a dialog through reject, so this makes it cancel exactly as the button does.
void frmOutgoing::reject() { cmdCancel_Click(); }

}  // namespace pelorin::voip
