#include "platform/MessageBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>

#include <algorithm>

#include <vector>

namespace pelorin {

namespace {
MessageHandler &handlerSlot()
{
    static MessageHandler h;
    return h;
}

QMessageBox::Icon qtIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Exclamation:
        return QMessageBox::Warning;
    case MsgIcon::Critical:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Keeps every object of the window thread while a modal box runs its event loop: a deferred delete
// that comes meanwhile (a window whose work ended inside the box's loop, the box's own parent among
// them) is held back and posted again when the box is answered, so that it runs once the box's caller
// is back in its own loop, and never under the box or under code that waits for the box's answer.
class DeleteHold : public QObject {
public:
    DeleteHold() { QCoreApplication::instance()->installEventFilter(this); }
    ~DeleteHold() override
    {
        QCoreApplication::instance()->removeEventFilter(this);
        for (const QPointer<QObject> &o : m_held)
            if (o)
                QCoreApplication::postEvent(o.data(), new QDeferredDeleteEvent());
    }
    DeleteHold(const DeleteHold &) = delete;
    DeleteHold &operator=(const DeleteHold &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::DeferredDelete)
            return false;
        m_held.emplace_back(watched);
        return true;
    }

private:
    std::vector<QPointer<QObject>> m_held;
};

// Places a box that belongs to no window over `over` (the window active when it was asked for).
void placeOver(QMessageBox *box, QWidget *over)
{
    if (!over)
        return;
    box->adjustSize();
    QRect frame(QPoint(), box->sizeHint());
    frame.moveCenter(over->frameGeometry().center());
    if (const QScreen *screen = over->screen()) {
        const QRect room = screen->availableGeometry();
        frame.moveLeft(std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() - frame.width())));
        frame.moveTop(std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() - frame.height())));
    }
    box->move(frame.topLeft());
}
}  // namespace

void setMessageHandler(MessageHandler handler) { handlerSlot() = std::move(handler); }

QMessageBox::StandardButton msgBox(const QString &text, MsgIcon icon, const QString &title,
                                   QMessageBox::StandardButtons buttons)
{
    if (handlerSlot())
        return handlerSlot()(MessageRecord{text, title, icon, buttons});
    QWidget *over = QApplication::activeWindow();
    // On the heap: the box is a child of the window it stands over, and a child goes with its parent
    // (the program ending under it), never a stack object.
    QPointer<QMessageBox> box = new QMessageBox(qtIcon(icon), title, text, buttons, over);
    const DeleteHold hold;
    const int answer = box->exec();
    if (!box)
        return QMessageBox::NoButton;
    delete box.data();
    return static_cast<QMessageBox::StandardButton>(answer);
}

void showMsgBox(const QString &text, MsgIcon icon, const QString &title, QMessageBox::StandardButtons buttons,
                QObject *context, std::function<void(QMessageBox::StandardButton)> answered)
{
    const bool hasContext = context != nullptr;
    const QPointer<QObject> guard(context);
    if (handlerSlot()) {
        const QMessageBox::StandardButton answer = handlerSlot()(MessageRecord{text, title, icon, buttons});
        if (answered && (!hasContext || guard))
            answered(answer);
        return;
    }
    auto *box = new QMessageBox(qtIcon(icon), title, text, buttons);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    placeOver(box, QApplication::activeWindow());
    QObject::connect(box, &QDialog::finished, box, [box, hasContext, guard, answered](int result) {
        // A standard button's answer is the button itself.
        const auto answer = box->clickedButton() ? box->standardButton(box->clickedButton())
                                                 : static_cast<QMessageBox::StandardButton>(result);
        if (answered && (!hasContext || guard))
            answered(answer);
    });
    box->show();
}

}  // namespace pelorin
