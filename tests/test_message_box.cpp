// A modal message box (msgBox with no test handler: the real box, running an event loop of its own)
// keeps what existed when it opened, and what the code waiting for its answer may still use: a
// deleteLater() of such an object while the box is up takes effect once the box is answered and its
// caller is back in its own loop (the box's own window among them: no abort when the box returns).
// What is made and deleted while the box is up goes at once: a box left open under a storm of
// connections to the remote-control server holds none of them.
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "remote/RemoteServer.h"
#include "tests/DoorStorm.h"
#include "tests/EventWait.h"
#include "tests/Fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace pelorin::test {
namespace {

// A step inside a box; one that returns false runs again.
using Step = std::function<bool()>;
Step once(std::function<void()> step)
{
    return [step = std::move(step)] {
        step();
        return true;
    };
}

// Runs `steps` one after another from inside the loop of the next message box to open, each from the
// event loop (what a step deletes later has been delivered, or held, before the next one runs), then
// answers the box with its first button.
class InBox : public QObject {
public:
    explicit InBox(std::vector<Step> steps) : m_steps(std::move(steps))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InBox() override { QCoreApplication::instance()->removeEventFilter(this); }
    InBox(const InBox &) = delete;
    InBox &operator=(const InBox &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (event->type() == QEvent::Show && box && box->isModal() && !m_box) {
            m_box = box;
            next();
        }
        return false;
    }

private:
    void next()
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_at < m_steps.size()) {
                    if (m_steps[m_at]())
                        ++m_at;
                    next();
                } else if (m_box) {
                    m_box->buttons().first()->click();
                }
            },
            Qt::QueuedConnection);
    }

    std::vector<Step> m_steps;
    size_t m_at = 0;
    QPointer<QMessageBox> m_box;
};

// Runs `ask` from an event handler of a loop of its own, as a click runs a handler that asks a box;
// returns once that loop has run what the handler left to it.
void fromALoop(const std::function<void()> &ask)
{
    QEventLoop loop;
    QMetaObject::invokeMethod(
        &loop,
        [&] {
            ask();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    loop.exec();
}

class MessageBoxHold : public ::testing::Test {
protected:
    void SetUp() override { setMessageHandler({}); }
    const RealModalBoxes realBoxes;
};

TEST_F(MessageBoxHold, WhatExistedWhenTheBoxOpenedWaitsForItsAnswerWhatWasMadeInsideGoesAtOnce)
{
    struct Case {
        const char *what;
        bool goesUnderTheBox;
        // Inside the box: the object to delete later. `old` existed before the box, a child of
        // `owner`; `window` is the window the box stands over.
        std::function<QObject *(QObject &owner, QObject *old, QWidget &window)> inside;
    };
    const Case cases[] = {
        {"a child made inside the box (a connection its server took)", true,
         [](QObject &owner, QObject *, QWidget &) { return new QTimer(&owner); }},
        {"a child made inside the box, with children of its own", true,
         [](QObject &owner, QObject *, QWidget &) {
             auto *made = new QTimer(&owner);
             new QTimer(new QTimer(made));
             return made;
         }},
        {"an object that existed when the box opened", false, [](QObject &, QObject *old, QWidget &) { return old; }},
        {"the window the box stands over", false, [](QObject &, QObject *, QWidget &window) { return &window; }},
        {"an object made inside the box without a parent (not known to be new)", false,
         [](QObject &, QObject *, QWidget &) { return new QTimer; }},
        {"an old object moved under a new parent inside the box", false,
         [](QObject &owner, QObject *old, QWidget &) {
             old->setParent(new QTimer(&owner));
             return old;
         }},
        {"a new object that an old one was moved under", false,
         [](QObject &owner, QObject *old, QWidget &) {
             auto *made = new QTimer(&owner);
             old->setParent(made);
             return made;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QObject owner;
        QPointer<QObject> old = new QTimer(&owner);
        auto *window = new QWidget;
        const QPointer<QWidget> windowAlive(window);
        window->show();
        QApplication::setActiveWindow(window);
        QPointer<QObject> deleted;
        bool aliveUnderTheBox = false, aliveWhenAnswered = false;
        QMessageBox::StandardButton answer = QMessageBox::NoButton;
        InBox inBox({once([&] {
                         deleted = c.inside(owner, old, *window);
                         deleted->deleteLater();
                     }),
                     once([&] { aliveUnderTheBox = !deleted.isNull(); })});
        fromALoop([&] {
            answer = msgBox(QStringLiteral("Go on?"), MsgIcon::Question);
            aliveWhenAnswered = !deleted.isNull();
        });
        EXPECT_EQ(answer, QMessageBox::Ok);
        EXPECT_EQ(aliveUnderTheBox, !c.goesUnderTheBox);
        EXPECT_EQ(aliveWhenAnswered, !c.goesUnderTheBox);
        EXPECT_TRUE(deleted.isNull()) << "not deleted once the caller was back in its loop";
        delete windowAlive.data();
    }
}

// A box asked inside another box's loop: what was made inside the first box and deleted under the
// second waits for the second's answer, then goes while the first is still up.
TEST_F(MessageBoxHold, ABoxInsideABoxHoldsWhatExistedWhenItOpenedAndNoMore)
{
    QObject owner;
    QPointer<QObject> made;
    bool aliveUnderTheSecond = false, aliveWhenTheSecondWasAnswered = false, aliveAfterIt = true;
    std::unique_ptr<InBox> second;
    InBox first({once([&] { made = new QTimer(&owner); }), once([&] {
                     second = std::make_unique<InBox>(std::vector<Step>{
                         once([&] { made->deleteLater(); }), once([&] { aliveUnderTheSecond = !made.isNull(); })});
                     msgBox(QStringLiteral("Second"));
                     aliveWhenTheSecondWasAnswered = !made.isNull();
                 }),
                 once([&] { aliveAfterIt = !made.isNull(); })});
    fromALoop([&] { msgBox(QStringLiteral("First")); });
    EXPECT_TRUE(aliveUnderTheSecond);
    EXPECT_TRUE(aliveWhenTheSecondWasAnswered);
    EXPECT_FALSE(aliveAfterIt) << "still there under the first box";
}

// Twenty-four peers reconnecting as fast as they can while a box is open: the connections the server
// took and closed meanwhile are gone, not held until the box is answered. The server's timed steps run
// on the virtual clock.
TEST_F(MessageBoxHold, AStormOfConnectionsUnderAnOpenBoxLeavesNoneBehind)
{
    VirtualClock clock;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SettingsStore::setFolder(dir.path() + QStringLiteral("/config"));
    ft847::SimLink link;
    CommPort::setBackendFactory(link.factory());
    std::unique_ptr<Radio> radio = radioWithCatOn(link);
    remote::RemoteServer server(radio.get());
    ASSERT_TRUE(server.startOnFreePort(QStringLiteral("127.0.0.1")));
    Storm storm({24, remote::RemoteServer::kMaxPerAddress, false, 0}, server.port(), clock.now());
    const auto live = [&server] { return server.findChildren<QTcpSocket *>().size(); };

    // Turns of the storm from inside the box until the server has taken some thousands of
    // connections (each turn a pass of the box's loop).
    constexpr qint64 kTaken = 3000;
    constexpr int kMostTurns = 1'000'000;
    qsizetype mostLive = 0;
    int turns = 0;
    InBox inBox({[&] {
        storm.turn(clock.now());
        clock.advance(10);
        mostLive = std::max(mostLive, live());
        return server.acceptedCount() >= kTaken || ++turns >= kMostTurns;
    }});
    fromALoop([&] { msgBox(QStringLiteral("Left open")); });
    std::printf("\n%lld connections taken and closed under the box in %d turns, %lld sockets alive at most\n",
                server.acceptedCount(), turns, qint64(mostLive));
    EXPECT_GE(server.acceptedCount(), kTaken);
    EXPECT_LT(mostLive, 200) << "the closed connections are held";
    server.stop();
    CommPort::setBackendFactory({});
}

// A box answered gives the activation back to the window the user was in when it came, whichever
// way it was shown: that window's keys and shortcuts (Ctrl+Q in the main window) go on working. The
// window system left alone gives it to another window, or (with no window manager) to none, and the
// next key goes nowhere the user looks. A second window was active before, as a window of the program
// often is.
TEST_F(MessageBoxHold, AnAnsweredBoxGivesTheActivationBackToTheWindowItStoodOver)
{
    const struct {
        const char *how;
        std::function<void()> showAndAnswer;
    } cases[] = {
        {"showMsgBox, answered from the event loop",
         [] {
             showMsgBox(QStringLiteral("Not sent"));
             ASSERT_TRUE(pumpEventsUntil([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); },
                                         kEventWaitMs));
             qobject_cast<QMessageBox *>(QApplication::activeModalWidget())->buttons().first()->click();
         }},
        {"msgBox, answered inside its own loop",
         [] {
             InBox inBox({});
             fromALoop([] { msgBox(QStringLiteral("Not sent")); });
         }},
    };
    for (const auto &c : cases) {
        QWidget other, main;
        for (QWidget *w : {&other, &main}) {
            w->show();
            w->activateWindow();
            ASSERT_TRUE(pumpEventsUntil([w] { return QApplication::activeWindow() == w; }, kEventWaitMs)) << c.how;
        }
        c.showAndAnswer();
        EXPECT_TRUE(pumpEventsUntil(
            [] { return !QApplication::activeModalWidget() && QApplication::activeWindow() != nullptr; }, kEventWaitMs))
            << c.how << ": no window is active after the box";
        EXPECT_EQ(QApplication::activeWindow(), &main) << c.how;
    }
}

}  // namespace
}  // namespace pelorin::test
