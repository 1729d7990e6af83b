// Every message box of the program goes through msgBox, so that a test can answer it.
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

namespace pelorin {

enum class MsgIcon { None, Information, Exclamation, Critical, Question };

struct MessageRecord {
    QString text;
    QString title;
    MsgIcon icon = MsgIcon::None;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

inline const QString kAppTitle = QStringLiteral("FT847-Vantorel");

// Shows a modal message box and returns the button pressed.
QMessageBox::StandardButton msgBox(const QString &text, MsgIcon icon = MsgIcon::None, const QString &title = kAppTitle,
                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// Replaces the message box (tests): the handler receives every message and returns the answer.
using MessageHandler = std::function<QMessageBox::StandardButton(const MessageRecord &)>;
void setMessageHandler(MessageHandler handler);

}  // namespace pelorin
