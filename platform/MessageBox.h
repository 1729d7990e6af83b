// Every message box of the program goes through msgBox or showMsgBox, so that a test can answer it.
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QObject;

namespace pelorin {

enum class MsgIcon { None, Information, Exclamation, Critical, Question };

struct MessageRecord {
    QString text;
    QString title;
    MsgIcon icon = MsgIcon::None;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

inline const QString kAppTitle = QStringLiteral("FT847-Vantorel");

// Shows a modal message box and returns the button pressed. The box runs an event loop of its own
// until it is answered, and every window and object of the window thread that existed when it opened
// is kept meanwhile: a deleteLater() of one that comes while the box is open (a window whose work
// ended, the window the box stands over) takes effect once the box is answered and its caller is back
// in its own loop. What is made and deleted while the box is open (the connections a server takes and
// closes meanwhile) goes at once. A box that goes without an answer returns NoButton. Once answered,
// the window it stood over is the active one again, unless the user is in another window already.
QMessageBox::StandardButton msgBox(const QString &text, MsgIcon icon = MsgIcon::None, const QString &title = kAppTitle,
                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// Shows a message box without waiting for its answer: the call returns at once and runs no event
// loop, and the box stays (application modal, placed over the window active now, owned by no
// window) until the user answers it, whatever becomes of the window or the work that showed it;
// answered, it gives the activation back to the window it stood over, as msgBox does.
// For the messages of work that goes on, or ends, while they are read. `answered` (when given)
// gets the button pressed, from the event loop, unless `context` (when given) is gone by then.
void showMsgBox(const QString &text, MsgIcon icon = MsgIcon::None, const QString &title = kAppTitle,
                QMessageBox::StandardButtons buttons = QMessageBox::Ok, QObject *context = nullptr,
                std::function<void(QMessageBox::StandardButton)> answered = {});

// Once the program's end has begun no box opens: a modal one would hold the way out in its own loop,
// and nobody is there to read it. Its text goes to the standard error instead, and msgBox answers
// NoButton, as for a box that went without an answer. (A test's handler still gets every message.)
void setBoxesRefused(bool refused);

// Replaces the message box (tests): the handler receives every message and returns the answer. A box
// shown by showMsgBox is answered at once too (its `answered` runs before showMsgBox returns).
using MessageHandler = std::function<QMessageBox::StandardButton(const MessageRecord &)>;
void setMessageHandler(MessageHandler handler);

// Tests: where no handler is set, a box that would run an event loop of its own (msgBox) goes to
// this guard instead, which answers it. A test program sets one that fails the test at once with the
// box's text: a box nobody answers would otherwise hold the test in its loop until the run's time
// is up. An empty guard lets the real box open (RealModalBoxes, for the tests of the box itself).
void setModalBoxGuard(MessageHandler guard);
MessageHandler modalBoxGuard();

// While it lives, msgBox opens the real modal box even where a guard is set.
class RealModalBoxes {
public:
    RealModalBoxes() : m_guard(modalBoxGuard()) { setModalBoxGuard({}); }
    ~RealModalBoxes() { setModalBoxGuard(std::move(m_guard)); }
    RealModalBoxes(const RealModalBoxes &) = delete;
    RealModalBoxes &operator=(const RealModalBoxes &) = delete;

private:
    MessageHandler m_guard;
};

}  // namespace pelorin
