#include "platform/MessageBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace pelorin {

namespace {
MessageHandler &handlerSlot()
{
    static MessageHandler h;
    return h;
}

MessageHandler &guardSlot()
{
    static MessageHandler g;
    return g;
}

bool g_boxesRefused = false;

// A box refused on the way out: its text is not lost.
bool refusedBox(const QString &text)
{
    if (!g_boxesRefused)
        return false;
    qWarning("pelorin: the program is ending; not shown: %s", qPrintable(text.simplified()));
    return true;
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

// Keeps what a modal box and the code waiting for its answer may still use while the box runs its
// event loop: every object of the window thread that existed when the box opened. A deferred delete
// of such an object that comes meanwhile (a window whose work ended inside the box's loop, the box's
// own parent among them) is held back and posted again when the box is answered, so that it runs
// once the box's caller is back in its own loop, never under the box or under code that waits for
// its answer. An object made inside the box's loop and deleted there (a connection that a server took
// and closed while the box was up) is nothing that code can hold: it goes at once, and a box left
// open under such traffic holds no memory.
//
// An object counts as made inside the loop when its parent was told of it (ChildAdded) while it was
// still being made, that is while it showed a class that is a base of its own; an address where such
// an object was made and has gone since holds only objects made after it. Whatever else (an object
// made without a parent, or given its parent only once made, an old object moved under a new parent,
// an object whose class is plain QObject) is held, and so is a new object with an old one among its
// descendants. A delete asked before the box opened the toolkit itself keeps until the box's loop
// has ended.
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
        if (event->type() == QEvent::ChildAdded) {
            noteMade(static_cast<QChildEvent *>(event)->child());
            return false;
        }
        if (event->type() != QEvent::DeferredDelete || madeInsideWithAllItsChildren(watched))
            return false;
        m_held.emplace_back(watched);
        return true;
    }

private:
    // A child as its parent was told of it, and the class it showed then.
    struct Made {
        QPointer<QObject> object;
        const QMetaObject *seenAs = nullptr;
    };
    static constexpr size_t kFirstSweep = 1024;

    void noteMade(QObject *child)
    {
        m_made.insert_or_assign(child, Made{child, child->metaObject()});
        if (m_made.size() < m_sweepAt)
            return;
        // Only the objects alive are kept: a box open for long under traffic stays small.
        std::erase_if(m_made, [](const auto &entry) { return entry.second.object.isNull(); });
        m_sweepAt = std::max(kFirstSweep, 2 * m_made.size());
    }

    bool madeInside(const QObject *object) const
    {
        const auto it = m_made.find(object);
        if (it == m_made.end())
            return false;
        // The object seen there is gone: this one was made in its place, after it.
        if (it->second.object.isNull())
            return true;
        return it->second.seenAs != object->metaObject();
    }

    bool madeInsideWithAllItsChildren(const QObject *object) const
    {
        if (!madeInside(object))
            return false;
        const QList<QObject *> descendants = object->findChildren<QObject *>();
        return std::all_of(descendants.begin(), descendants.end(), [this](const QObject *d) { return madeInside(d); });
    }

    std::vector<QPointer<QObject>> m_held;
    std::unordered_map<const QObject *, Made> m_made;
    size_t m_sweepAt = kFirstSweep;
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

// A box answered gives the activation back to the window it stood over: the user was there when it
// came and goes on there, its keys and shortcuts with it (Ctrl+Q in the main window). Left to the
// window system, the activation goes to whichever window it picks (another window of the program,
// or none where no window manager runs), and the next key goes where the user did not look. A window
// that a box still open blocks passes it on to that box.
void giveActivationBack(const QPointer<QWidget> &over)
{
    if (!over || !over->isVisible() || over->isMinimized())
        return;
    if (QWidget *active = QApplication::activeWindow(); active && active != over && active->isVisible())
        return;  // the user is in another window of the program already
    over->activateWindow();
}
}  // namespace

void setBoxesRefused(bool refused) { g_boxesRefused = refused; }

void setMessageHandler(MessageHandler handler) { handlerSlot() = std::move(handler); }

void setModalBoxGuard(MessageHandler guard) { guardSlot() = std::move(guard); }

MessageHandler modalBoxGuard() { return guardSlot(); }

QMessageBox::StandardButton msgBox(const QString &text, MsgIcon icon, const QString &title,
                                   QMessageBox::StandardButtons buttons)
{
    if (handlerSlot())
        return handlerSlot()(MessageRecord{text, title, icon, buttons});
    if (refusedBox(text))
        return QMessageBox::NoButton;
    if (guardSlot())
        return guardSlot()(MessageRecord{text, title, icon, buttons});
    const QPointer<QWidget> over = QApplication::activeWindow();
    // On the heap: the box is a child of the window it stands over, and a child goes with its parent
    // (the program ending under it), never a stack object.
    QPointer<QMessageBox> box = new QMessageBox(qtIcon(icon), title, text, buttons, over);
    const DeleteHold hold;
    const int answer = box->exec();
    if (!box)
        return QMessageBox::NoButton;
    delete box.data();
    giveActivationBack(over);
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
    if (refusedBox(text)) {
        if (answered && (!hasContext || guard))
            answered(QMessageBox::NoButton);
        return;
    }
    auto *box = new QMessageBox(qtIcon(icon), title, text, buttons);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    const QPointer<QWidget> over = QApplication::activeWindow();
    placeOver(box, over);
    QObject::connect(box, &QDialog::finished, box, [box, over, hasContext, guard, answered](int result) {
        giveActivationBack(over);
        // A standard button's answer is the button itself.
        const auto answer = box->clickedButton() ? box->standardButton(box->clickedButton())
                                                 : static_cast<QMessageBox::StandardButton>(result);
        if (answered && (!hasContext || guard))
            answered(answer);
    });
    box->show();
}

}  // namespace pelorin
