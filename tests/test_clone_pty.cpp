// The clone download over a real pseudo-terminal, fed as a USB serial adapter delivers a radio's image:
// packets of 64 bytes, 11 ms apart. The transfer runs on the virtual clock; the test writes each packet
// into the terminal, waits (real time, only as a safety net) until the terminal holds it, and then
// moves the clock on by the packet interval. Also the clone files that are refused or reported at
// open: a FIFO, and short, empty, over-long and bad-checksum files.
#include "tests/Fixture.h"

#include "clone/CloneImage.h"
#include "clone/CloneTransfer.h"
#include "tests/sim/Ft847Sim.h"

#include <QElapsedTimer>
#include <QFile>

#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace pelorin::test {
namespace {

using clone::CloneTransfer;

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ClonePty : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SettingsStore::setFolder(dir.path() + QStringLiteral("/config"));
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        const QString slave = QString::fromLocal8Bit(::ptsname(master));
        termios t{};
        ::tcgetattr(master, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master, TCSANOW, &t);
        // A second look at the terminal's input: how many bytes wait there for the transfer's port.
        watch = ::open(QFile::encodeName(slave).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(watch, 0);
        CommPort::setBackendFactory({});  // the real serial layer
        CommPort::setDevicePathFor(1, slave);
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
        CommPort::setDevicePathFor(1, QString());
        if (watch >= 0)
            ::close(watch);
        if (master >= 0)
            ::close(master);
    }

    int waiting() const
    {
        int n = 0;
        ::ioctl(watch, FIONREAD, &n);
        return n;
    }

    // The radio sends `bytes` as a USB adapter hands them on: 64-byte packets every 11 ms.
    void send(const QByteArray &bytes)
    {
        for (qsizetype at = 0; at < bytes.size(); at += 64) {
            const QByteArray packet = bytes.mid(at, 64);
            const int before = waiting();
            ASSERT_EQ(::write(master, packet.constData(), size_t(packet.size())), packet.size());
            QElapsedTimer bound;
            bound.start();
            while (waiting() < before + packet.size() && bound.elapsed() < 2000)
                ::usleep(100);
            clock.advance(11);
        }
    }

    VirtualClock clock;
    QTemporaryDir dir;
    Radio radio;
    CloneTransfer transfer;
    int master = -1;
    int watch = -1;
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
