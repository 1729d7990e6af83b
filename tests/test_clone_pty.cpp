// The clone download over a real pseudo-terminal, fed as a USB serial adapter delivers a radio's image:
// packets of 64 bytes, 11 ms apart. The transfer runs on the virtual clock; the test writes each packet
// into the terminal, waits (real time, only as a safety net) until the transfer's reader has taken it
// off the line and stamped it, and then moves the clock on by the packet interval. The transfer alone,
// and the download window with the message boxes a user sees, left open while the radio sends again.
// Also the clone files that are refused or reported at open: a FIFO, and short, empty, over-long and
// bad-checksum files.
#include "tests/Fixture.h"

#include "clone/CloneImage.h"
#include "clone/CloneTransfer.h"
#include "clone/CloneWindows.h"
#include "tests/sim/Ft847Sim.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace pelorin::test {
namespace {

using clone::CloneEditor;
using clone::CloneTransfer;
using clone::setFileDialogRunner;
using clone::transferWindow;

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A pseudo-terminal in the place of COM1, its far end the radio.
class RadioPty {
public:
    RadioPty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return;
        slave = QString::fromLocal8Bit(::ptsname(master));
        termios t{};
        ::tcgetattr(master, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master, TCSANOW, &t);
        CommPort::setBackendFactory({});  // the real serial layer
        CommPort::setDevicePathFor(1, slave);
    }
    ~RadioPty()
    {
        CommPort::setDevicePathFor(1, QString());
        if (master >= 0)
            ::close(master);
    }
    bool ok() const { return master >= 0 && !slave.isEmpty(); }

    // The radio sends `bytes` as a USB adapter hands them on: 64-byte packets every 11 ms. Each packet
    // is taken off the line by the transfer's reader (`arrived` counts it) before the clock moves on.
    void send(VirtualClock &clock, const QByteArray &bytes, const std::function<qint64()> &arrived)
    {
        for (qsizetype at = 0; at < bytes.size(); at += 64) {
            const QByteArray packet = bytes.mid(at, 64);
            const qint64 before = arrived();
            ASSERT_EQ(::write(master, packet.constData(), size_t(packet.size())), packet.size());
            QElapsedTimer bound;
            bound.start();
            while (arrived() < before + packet.size() && bound.elapsed() < kEventWaitMs)
                ::usleep(100);
            ASSERT_GE(arrived(), before + packet.size()) << "the reader took the packet";
            clock.advance(11);
        }
    }

    int master = -1;
    QString slave;
};

class ClonePty : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SettingsStore::setFolder(dir.path() + QStringLiteral("/config"));
        pty = std::make_unique<RadioPty>();
        ASSERT_TRUE(pty->ok());
        radio.port()->setCommPort(1);
        target = dir.filePath(QStringLiteral("received.hex"));
        QObject::connect(&transfer, &CloneTransfer::notice, [this](const QString &t, bool) { notices << t; });
        QObject::connect(&transfer, &CloneTransfer::finished, [this](bool done) { ends << done; });
        QString message;
        ASSERT_TRUE(transfer.beginDownload(radio, target, &message)) << message.toStdString();
    }
    void TearDown() override
    {
        transfer.cancel();
        pty.reset();
    }

    void send(const QByteArray &bytes)
    {
        pty->send(clock, bytes, [this] { return transfer.bytesArrived(); });
    }

    VirtualClock clock;
    QTemporaryDir dir;
    Radio radio;
    CloneTransfer transfer;
    std::unique_ptr<RadioPty> pty;
    QString target;
    QStringList notices;
    QList<bool> ends;
};

const QString kSaved = QStringLiteral("Checksum correct ! Data saved to : ");

TEST_F(ClonePty, AfterADoubledImageTheNextGoodOneIsSavedAtTheFirstTry)
{
    const QByteArray image = ft847::Simulator::sampleCloneImage();
    send(image + image);
    clock.advance(CloneTransfer::kQuietMs + 50);
    EXPECT_EQ(notices, QStringList{QStringLiteral("unexpected data, please resend")});
    EXPECT_EQ(transfer.progress(), 0);
    EXPECT_FALSE(QFile::exists(target));

    // The user sends again from the radio: that image alone is judged, and it is saved.
    clock.advance(2000);
    send(image);
    EXPECT_TRUE(ends.isEmpty()) << "not judged in the middle of a stream";
    clock.advance(CloneTransfer::kQuietMs + 50);
    ASSERT_EQ(ends, QList<bool>{true});
    EXPECT_EQ(notices.value(1), kSaved + target);
    EXPECT_EQ(notices.size(), 2);
    EXPECT_EQ(readFile(target), image + "\r\n");
}

TEST_F(ClonePty, APartialImageIsReportedWithItsCountAndTheResendIsSaved)
{
    const QByteArray image = ft847::Simulator::sampleCloneImage();
    struct Case {
        const char *name;
        int pauseMs;  // between the half image and the resend
    };
    // Quiet for a second: the count is reported then. A resend before that second is over starts a
    // stream of its own: the half image is reported as the resend begins.
    for (const Case c : {Case{"a second of quiet", 1500}, Case{"a resend soon after", CloneTransfer::kQuietMs + 100}}) {
        SCOPED_TRACE(c.name);
        notices.clear();
        ends.clear();
        QFile::remove(target);
        if (transfer.state() != CloneTransfer::State::Receiving) {
            QString message;
            ASSERT_TRUE(transfer.beginDownload(radio, target, &message));
        }
        send(image.left(1440));
        clock.advance(50);
        EXPECT_EQ(transfer.progress(), 1440);
        clock.advance(c.pauseMs - 50);
        send(image);
        clock.advance(CloneTransfer::kQuietMs + 50);
        ASSERT_EQ(notices.size(), 2) << notices.join(u'|').toStdString();
        EXPECT_EQ(notices[0], QStringLiteral("1440 of 2881 bytes, please resend"));
        EXPECT_EQ(notices[1], kSaved + target);
        EXPECT_EQ(ends, QList<bool>{true});
        EXPECT_EQ(readFile(target), image + "\r\n");
    }
}

TEST_F(ClonePty, AHalfImageLeftAloneIsReportedOnceAndTheBarGoesBack)
{
    send(ft847::Simulator::sampleCloneImage().left(1440));
    clock.advance(CloneTransfer::kPartialMs - 100);
    EXPECT_TRUE(notices.isEmpty());
    clock.advance(200);
    EXPECT_EQ(notices, QStringList{QStringLiteral("1440 of 2881 bytes, please resend")});
    EXPECT_EQ(transfer.progress(), 0);
    clock.advance(5000);
    EXPECT_EQ(notices.size(), 1);
    EXPECT_EQ(transfer.state(), CloneTransfer::State::Receiving);
}

// The window thread held up (a box's loop, a busy machine): the bytes that come meanwhile are stamped
// as they arrive, so the hold neither splits a stream nor joins two.
TEST_F(ClonePty, AHeldWindowThreadNeitherSplitsAStreamNorJoinsTwo)
{
    const QByteArray image = ft847::Simulator::sampleCloneImage();
    struct Case {
        const char *name;
        int heldFrom;     // bytes sent before the hold
        QByteArray held;  // sent while the window thread is held
        int quietHeldMs;  // the hold goes on this long after them
        QStringList says;
    };
    const QString half = QStringLiteral("1440 of 2881 bytes, please resend");
    const Case cases[] = {
        {"held for 0.5 s in the middle of an image", 640, image.mid(640), 500 - 36 * 11, {kSaved + target}},
        {"held for 0.5 s from the last packets on", 2560, image.mid(2560), 450, {kSaved + target}},
        {"two streams while held", 0, image.left(1440), 0, {half, kSaved + target}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        ends.clear();
        QFile::remove(target);
        if (transfer.state() != CloneTransfer::State::Receiving) {
            QString message;
            ASSERT_TRUE(transfer.beginDownload(radio, target, &message));
        }
        send(image.left(c.heldFrom));
        {
            const NoEventsScope held;  // the window thread runs nothing; the time goes on
            send(c.held);
            if (c.says.size() == 2) {
                clock.advance(500);  // the half image, a pause, then the whole image
                send(image);
            }
            clock.advance(c.quietHeldMs);
            EXPECT_TRUE(notices.isEmpty());
        }
        clock.advance(CloneTransfer::kQuietMs + 50);
        EXPECT_EQ(notices, c.says);
        EXPECT_EQ(ends, QList<bool>{true});
        EXPECT_EQ(readFile(target), image + "\r\n");
    }
}

// ---- The download window and its boxes ------------------------------------------------------------------

// The editor's "Receive clone data from trcvr" on the pseudo-terminal, with the boxes a user sees: no
// test handler answers them, they stay open until the test answers them as a user would.
class CloneWindowPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SettingsStore::setFolder(dir.path() + QStringLiteral("/config"));
        pty = std::make_unique<RadioPty>();
        ASSERT_TRUE(pty->ok());
        radio.port()->setCommPort(1);
        target = dir.filePath(QStringLiteral("received.hex"));
        setMessageHandler({});
        setFileDialogRunner([this](QFileDialog &) -> std::optional<QString> { return target; });
        connection = QObject::connect(&transfer, &CloneTransfer::notice, [this](const QString &t, bool) { notices << t; });
        editor = std::make_unique<CloneEditor>(radio);
        editor->show();
        editor->ReceiveClone_Click();
        ASSERT_EQ(transfer.state(), CloneTransfer::State::Receiving);
        ASSERT_TRUE(transferWindow());
    }
    void TearDown() override
    {
        for (QMessageBox *box : boxes())
            box->done(QMessageBox::Ok);
        runDeferredDeletes();
        transfer.cancel();
        runDeferredDeletes();
        QObject::disconnect(connection);
        editor.reset();
        setFileDialogRunner({});
        pty.reset();
    }

    static void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    void send(const QByteArray &bytes)
    {
        pty->send(clock, bytes, [this] { return transfer.bytesArrived(); });
    }
    // The boxes open now, in the order their messages came.
    QList<QMessageBox *> boxes() const
    {
        QList<QMessageBox *> out;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
                out << box;
        std::sort(out.begin(), out.end(), [this](QMessageBox *a, QMessageBox *b) {
            return notices.indexOf(a->text()) < notices.indexOf(b->text());
        });
        return out;
    }
    static QStringList texts(const QList<QMessageBox *> &open)
    {
        QStringList out;
        for (QMessageBox *box : open)
            out << box->text();
        return out;
    }
    enum class Answer { Mouse, Enter, Accessibility };
    static void answer(QMessageBox *box, Answer how)
    {
        QAbstractButton *ok = box->button(QMessageBox::Ok);
        ASSERT_TRUE(ok);
        switch (how) {
        case Answer::Mouse:
            ok->click();
            break;
        case Answer::Enter: {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(box, &press);
            break;
        }
        case Answer::Accessibility: {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(ok);
            ASSERT_TRUE(face && face->actionInterface());
            // The Press clicks a moment later, as a click on the screen would show it.
            const QPointer<QMessageBox> open(box);
            face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            ASSERT_TRUE(pumpEventsUntil([open] { return !open || !open->isVisible(); }, kEventWaitMs));
            break;
        }
        }
        runDeferredDeletes();
    }

    VirtualClock clock;
    QTemporaryDir dir;
    Radio radio;
    CloneTransfer &transfer = CloneTransfer::instance();
    std::unique_ptr<RadioPty> pty;
    std::unique_ptr<CloneEditor> editor;
    QString target;
    QStringList notices;
    QMetaObject::Connection connection;
};

const QString kUnexpected = QStringLiteral("unexpected data, please resend");

// A doubled image (or a damaged one, or half of one), then the radio sends again before the box is
// answered: the image is saved, its box opens on top, the download window goes, and every box is
// answered afterwards, in either order and by any means, with the program still running.
TEST_F(CloneWindowPty, AGoodImageWhileARefusalIsOpenIsSavedAndEveryBoxCanBeAnswered)
{
    const QByteArray image = ft847::Simulator::sampleCloneImage();
    QByteArray damaged = image;
    damaged[1000] = char(damaged[1000] + 1);
    struct Case {
        const char *name;
        QByteArray first;
        QString says;
        bool topFirst;
        Answer how;
    };
    const Case cases[] = {
        {"a doubled image, the top box first, by the mouse", image + image, kUnexpected, true, Answer::Mouse},
        {"a damaged image, the refusal first, by Enter", damaged, QStringLiteral("Checksum incorrect !"), false,
         Answer::Enter},
        {"half an image, the top box first, by the accessibility action", image.left(1440),
         QStringLiteral("1440 of 2881 bytes, please resend"), true, Answer::Accessibility},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!transferWindow()) {
            notices.clear();
            QFile::remove(target);
            editor->ReceiveClone_Click();
            ASSERT_EQ(transfer.state(), CloneTransfer::State::Receiving);
        }
        send(c.first);
        clock.advance(CloneTransfer::kPartialMs + 50);
        ASSERT_EQ(texts(boxes()), QStringList{c.says});

        clock.advance(700);
        send(image);
        clock.advance(CloneTransfer::kQuietMs + 50);
        runDeferredDeletes();
        EXPECT_EQ(readFile(target), image + "\r\n");
        EXPECT_EQ(transfer.state(), CloneTransfer::State::Idle);
        EXPECT_FALSE(transferWindow()) << "the download window went with its transfer";
        QList<QMessageBox *> open = boxes();
        ASSERT_EQ(texts(open), (QStringList{c.says, kSaved + target}));
        EXPECT_EQ(editor->Text11->text(), target);

        answer(c.topFirst ? open[1] : open[0], c.how);
        ASSERT_EQ(boxes().size(), 1);
        answer(boxes().front(), c.how);
        EXPECT_TRUE(boxes().isEmpty());
        EXPECT_EQ(notices, (QStringList{c.says, kSaved + target}));
        EXPECT_EQ(readFile(target), image + "\r\n");
    }
}

// Half an image, and the good one 0.5 s later: the half is reported as the good one begins, and the
// good one is saved once the line is quiet after it, while the first box is still open.
TEST_F(CloneWindowPty, AQuickResendAfterHalfAnImageIsSavedAtOnce)
{
    const QByteArray image = ft847::Simulator::sampleCloneImage();
    send(image.left(1440));
    clock.advance(500 - 11);
    send(image);
    ASSERT_EQ(texts(boxes()), QStringList{QStringLiteral("1440 of 2881 bytes, please resend")});
    clock.advance(CloneTransfer::kQuietMs + 50);
    EXPECT_EQ(readFile(target), image + "\r\n");
    EXPECT_EQ(texts(boxes()), (QStringList{QStringLiteral("1440 of 2881 bytes, please resend"), kSaved + target}));
    for (QMessageBox *box : boxes())
        answer(box, Answer::Mouse);
    EXPECT_TRUE(boxes().isEmpty());
}

// The download window's Exit (or its close box) while a refusal is open: the transfer ends, the window
// goes, the box stays until it is answered.
TEST_F(CloneWindowPty, ExitWithABoxOpenEndsTheDownloadAndLeavesTheBox)
{
    const QByteArray image = ft847::Simulator::sampleCloneImage();
    struct Case {
        const char *name;
        QByteArray sent;
        QString says;
        bool closeBox;
    };
    const Case cases[] = {
        {"Exit after half an image", image.left(1440), QStringLiteral("1440 of 2881 bytes, please resend"), false},
        {"the close box after a doubled image", image + image, kUnexpected, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!transferWindow()) {
            editor->ReceiveClone_Click();
            ASSERT_TRUE(transferWindow());
        }
        send(c.sent);
        clock.advance(CloneTransfer::kPartialMs + 50);
        ASSERT_EQ(texts(boxes()), QStringList{c.says});
        if (c.closeBox)
            transferWindow()->close();
        else
            transferWindow()->ExitButton->click();
        runDeferredDeletes();
        EXPECT_FALSE(transferWindow());
        EXPECT_FALSE(transfer.holdsPort());
        EXPECT_EQ(transfer.state(), CloneTransfer::State::Idle);
        ASSERT_EQ(texts(boxes()), QStringList{c.says});
        answer(boxes().front(), Answer::Accessibility);
        EXPECT_TRUE(boxes().isEmpty());
        EXPECT_FALSE(QFile::exists(target));
    }
}

// Receive pressed again right after a download's Exit (or its close box), with or without bytes
// under way: the next download begins at once, every time.
TEST_F(CloneWindowPty, ReceiveRightAfterExitBeginsTheNextDownload)
{
    const QByteArray image = ft847::Simulator::sampleCloneImage();
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        if (round % 3 == 1)
            send(image.left(128));
        if (round % 2 == 0)
            transferWindow()->ExitButton->click();
        else
            transferWindow()->close();
        ASSERT_EQ(transfer.state(), CloneTransfer::State::Idle);
        editor->ReceiveClone_Click();
        ASSERT_EQ(transfer.state(), CloneTransfer::State::Receiving);
        ASSERT_TRUE(transferWindow());
        runDeferredDeletes();
    }
    send(image);
    clock.advance(CloneTransfer::kQuietMs + 50);
    EXPECT_EQ(readFile(target), image + "\r\n");
}

// ---- Opening clone files -------------------------------------------------------------------------------

class CloneFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString make(const char *name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir;
    CloneTransfer transfer;
};

TEST_F(CloneFiles, AFifoIsRefusedAtOnceAndNeverBecomesCurrent)
{
    const QString good = make("good.hex", ft847::Simulator::sampleCloneImage());
    QString message;
    ASSERT_TRUE(transfer.openFile(good, &message));
    const QString fifo = dir.filePath(QStringLiteral("fifo.hex"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Nothing writes to the FIFO: an open that waited for a writer would never return.
    EXPECT_FALSE(transfer.openFile(fifo, &message));
    EXPECT_TRUE(message.contains(QLatin1String("no regular file"))) << message.toStdString();
    EXPECT_EQ(transfer.currentFile(), good);
    Radio radio;
    EXPECT_FALSE(transfer.beginUpload(radio, fifo, &message));
    EXPECT_TRUE(message.contains(QLatin1String("no regular file"))) << message.toStdString();
    EXPECT_FALSE(transfer.holdsPort());
    // A folder named like a clone file is no clone file either.
    const QString folder = dir.filePath(QStringLiteral("folder.hex"));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_FALSE(transfer.openFile(folder, &message));
}

TEST_F(CloneFiles, WhatIsWrongWithAnImageIsSaidAtOpen)
{
    const QByteArray image = ft847::Simulator::sampleCloneImage();
    QByteArray bad = image;
    bad[100] = char(bad[100] + 1);
    struct Case {
        const char *name;
        QByteArray bytes;
        QString problem;
    };
    const Case cases[] = {
        {"a whole image", image, {}},
        {"an image as a download stores it", image + "\r\n", {}},
        {"a short file", image.left(2000), QStringLiteral("2000 of 2881 bytes")},
        {"an empty file", {}, QStringLiteral("0 of 2881 bytes")},
        {"an over-long file", image + QByteArray(500, 'x'),
         QStringLiteral("3381 bytes, more than the 2883 of an image and its line end")},
        {"a byte after the image", image + "x", QStringLiteral("2882 bytes: the 2881 of an image and a byte that is no line end")},
        {"two bytes after the image", image + "\n\r",
         QStringLiteral("2883 bytes: the 2881 of an image and two bytes that are no line end")},
        {"a bad checksum", bad, QStringLiteral("checksum does not match")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = make("file.hex", c.bytes);
        QString message;
        ASSERT_TRUE(transfer.openFile(path, &message)) << "listed all the same";
        EXPECT_EQ(CloneTransfer::imageProblem(transfer.fileBytes()), c.problem);
    }
}

}  // namespace
}  // namespace pelorin::test
