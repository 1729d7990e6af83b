#include "platform/MessageBox.h"

#include <QApplication>

namespace pelorin {

namespace {
MessageHandler &handlerSlot()
{
    static MessageHandler h;
    return h;
}
}  // namespace

void setMessageHandler(MessageHandler handler) { handlerSlot() = std::move(handler); }

QMessageBox::StandardButton msgBox(const QString &text, MsgIcon icon, const QString &title,
                                   QMessageBox::StandardButtons buttons)
{
    if (handlerSlot())
        return handlerSlot()(MessageRecord{text, title, icon, buttons});
    QMessageBox::Icon qicon = QMessageBox::NoIcon;
    switch (icon) {
    case MsgIcon::Information:
        qicon = QMessageBox::Information;
        break;
    case MsgIcon::Exclamation:
        qicon = QMessageBox::Warning;
        break;
    case MsgIcon::Critical:
        qicon = QMessageBox::Critical;
        break;
    case MsgIcon::Question:
        qicon = QMessageBox::Question;
        break;
    case MsgIcon::None:
        break;
    }
    QMessageBox box(qicon, title, text, buttons, QApplication::activeWindow());
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace pelorin
