// Clone transfers against the simulator in clone mode, on the virtual clock: a download saved with its
// line end, stray bytes and a bad checksum that leave the target as it was, an upload of exactly the
// image's bytes that ends only once they are on the wire, the refusals, the PTT line on the transfer
// port, and CAT ON refused while a transfer holds the port.
#include "tests/Fixture.h"

#include "mainwindow/ButtonBar.h"

#include "clone/CloneTransfer.h"
#include "clone/CloneWindows.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>

namespace pelorin::test {
namespace {

using clone::CloneTransfer;

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class CloneTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SettingsStore::setFolder(dir.path() + QStringLiteral("/config"));
        CommPort::setBackendFactory(link.factory());
        link.setVirtualTime(true);
        radio.port()->setCommPort(1);
        radio.port()->setSettings(QStringLiteral("9600,n,8,2"));
        target = dir.filePath(QStringLiteral("received.hex"));
        QObject::connect(&transfer, &CloneTransfer::notice, [this](const QString &t, bool) { notices << t; });
        QObject::connect(&transfer, &CloneTransfer::finished, [this](bool done) { ends << done; });
    }
    void TearDown() override
    {
        transfer.cancel();
        CommPort::setBackendFactory({});
    }

    // The image the simulated radio holds.
    QByteArray image() { return link.sim().cloneImage(); }

    VirtualClock clock;
    QTemporaryDir dir;
    ft847::SimLink link;
    Radio radio;
    CloneTransfer transfer;
    QString target;
    QStringList notices;
    QList<bool> ends;
};

TEST_F(CloneTransferTest, DownloadSavesTheImageWithItsLineEnd)
{
    QString message;
    ASSERT_TRUE(transfer.beginDownload(radio, target, &message)) << message.toStdString();
    EXPECT_TRUE(transfer.holdsPort());
    const auto opened = link.events(ft847::PortEvent::Opened);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].path, devicePath(1));
    EXPECT_EQ(opened[0].settings.toString(), QStringLiteral("57600,n,8,1"));

    // Nothing comes for a while: the transfer just waits.
    clock.advance(1000);
    EXPECT_EQ(transfer.state(), CloneTransfer::State::Receiving);
    link.startCloneSend();
    clock.advance(250);
    EXPECT_GT(transfer.progress(), 1000);
    EXPECT_LT(transfer.progress(), 2881);
    EXPECT_TRUE(ends.isEmpty());
    // The whole image is in after 500 ms; it is judged once the line has been quiet a while.
    clock.advance(300);
    EXPECT_TRUE(ends.isEmpty());
    clock.advance(CloneTransfer::kQuietMs);
    ASSERT_EQ(ends, QList<bool>{true});
    EXPECT_EQ(notices, QStringList{QStringLiteral("Checksum correct ! Data saved to : ") + target});
    const QByteArray saved = readFile(target);
    EXPECT_EQ(saved.size(), 2883);
    EXPECT_EQ(saved, image() + "\r\n");
    EXPECT_FALSE(transfer.holdsPort());
    EXPECT_EQ(transfer.state(), CloneTransfer::State::Idle);
}

TEST_F(CloneTransferTest, StrayBytesAndABadChecksumLeaveTheTargetAndListenOn)
{
    writeFile(target, "earlier file");
    QString message;
    ASSERT_TRUE(transfer.beginDownload(radio, target, &message));

    link.radioSends(QByteArray::fromHex("fe00ff"));
    link.startCloneSend();
    clock.advance(700 + CloneTransfer::kQuietMs);
    EXPECT_EQ(notices, QStringList{QStringLiteral("unexpected data, please resend")});

    QByteArray bad = image();
    bad[1000] = char(bad[1000] + 1);
    link.sim().setCloneImage(bad);
    link.startCloneSend();
    clock.advance(700 + CloneTransfer::kQuietMs);
    EXPECT_EQ(notices.value(1), QStringLiteral("Checksum incorrect !"));
    EXPECT_EQ(readFile(target), QByteArray("earlier file"));
    EXPECT_TRUE(ends.isEmpty());
    EXPECT_EQ(transfer.state(), CloneTransfer::State::Receiving);

    // Another attempt goes through.
    QByteArray good = bad;
    clone::renewChecksum(good);
    link.sim().setCloneImage(good);
    link.startCloneSend();
    clock.advance(700 + CloneTransfer::kQuietMs);
    EXPECT_EQ(ends, QList<bool>{true});
    EXPECT_EQ(readFile(target), good + "\r\n");
}

TEST_F(CloneTransferTest, AnImageThatCannotBeSavedIsKeptForAnotherName)
{
    const QString nowhere = dir.filePath(QStringLiteral("no/such/folder/radio.hex"));
    QString message;
    ASSERT_TRUE(transfer.beginDownload(radio, nowhere, &message));
    link.startCloneSend();
    clock.advance(700 + CloneTransfer::kQuietMs);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("Cannot save the clone data to ") + nowhere));
    EXPECT_EQ(transfer.state(), CloneTransfer::State::Unsaved);
    EXPECT_FALSE(transfer.holdsPort());
    EXPECT_TRUE(ends.isEmpty());

    EXPECT_FALSE(transfer.saveReceivedAs(dir.filePath(QStringLiteral("x.Hex")), &message));
    ASSERT_TRUE(transfer.saveReceivedAs(target, &message)) << message.toStdString();
    EXPECT_EQ(readFile(target), image() + "\r\n");
    EXPECT_EQ(ends, QList<bool>{true});
    EXPECT_EQ(notices.value(1), QStringLiteral("Checksum correct ! Data saved to : ") + target);
    EXPECT_EQ(transfer.transferFile(), target);
}

TEST_F(CloneTransferTest, ExitEndsADownloadAtOnce)
{
    QString message;
    ASSERT_TRUE(transfer.beginDownload(radio, target, &message));
    link.startCloneSend();
    clock.advance(200);
    transfer.cancel();
    EXPECT_FALSE(transfer.holdsPort());
    EXPECT_EQ(ends, QList<bool>{false});
    clock.advance(1000);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(CloneTransferTest, UploadSendsExactlyTheImageAndEndsWhenItIsOut)
{
    const QString source = dir.filePath(QStringLiteral("send.HEX"));
    writeFile(source, image() + "\r\n");
    QString message;
    ASSERT_TRUE(transfer.beginUpload(radio, source, &message)) << message.toStdString();
    link.sim().startCloneReceive();
    clock.advance(500);
    EXPECT_TRUE(link.writtenBytes().isEmpty());  // nothing before "OK"

    transfer.sendUpload();
    clock.advance(400);  // the wire time of 2881 bytes is 500 ms
    EXPECT_TRUE(ends.isEmpty());
    clock.advance(150);
    ASSERT_EQ(ends, QList<bool>{true});
    EXPECT_EQ(notices, QStringList{QStringLiteral("Finished Uploading, please verify with your FT-847")});
    EXPECT_EQ(link.writtenBytes(), image());
    EXPECT_EQ(link.sim().cloneChecksumHeld(), std::optional<bool>(true));
    EXPECT_FALSE(transfer.holdsPort());
}

TEST_F(CloneTransferTest, RefusalsOpenNoPort)
{
    const QString shortFile = dir.filePath(QStringLiteral("short.hex"));
    writeFile(shortFile, image().left(2000));
    const QString badFile = dir.filePath(QStringLiteral("bad.hex"));
    QByteArray bad = image();
    bad[10] = char(bad[10] + 1);
    writeFile(badFile, bad);
    const QString good = dir.filePath(QStringLiteral("good.hex"));
    writeFile(good, image());

    QString message;
    EXPECT_FALSE(transfer.beginUpload(radio, shortFile, &message));
    EXPECT_TRUE(message.contains(QLatin1String("too short")));
    EXPECT_FALSE(transfer.beginUpload(radio, badFile, &message));
    EXPECT_TRUE(message.contains(QLatin1String("Checksum incorrect")));
    EXPECT_FALSE(transfer.beginUpload(radio, dir.filePath(QStringLiteral("good.Hex")), &message));
    EXPECT_EQ(message, QStringLiteral(" This file is not a FT847-Vantorel clone-file !!! Aborting... "));
    EXPECT_FALSE(transfer.beginDownload(radio, dir.filePath(QStringLiteral("x.hEx")), &message));

    // A port that cannot be opened.
    link.addMissingDevice(devicePath(1));
    EXPECT_FALSE(transfer.beginUpload(radio, good, &message));
    EXPECT_TRUE(message.contains(QLatin1String("cannot be opened"))) << message.toStdString();
    link.restoreDevice(devicePath(1));

    // CAT on in the radio's state.
    RadioStateDoor(radio).setCatOn(true);
    EXPECT_FALSE(transfer.beginDownload(radio, target, &message));
    EXPECT_TRUE(message.contains(QLatin1String("switch CAT off")));

    EXPECT_TRUE(link.events(ft847::PortEvent::Opened).isEmpty());
    EXPECT_TRUE(link.writtenBytes().isEmpty());
    EXPECT_EQ(transfer.state(), CloneTransfer::State::Idle);
}

TEST_F(CloneTransferTest, PttLineStaysReleasedOnTheTransferPort)
{
    for (const Radio::PttLine line : {Radio::PttLine::Cat, Radio::PttLine::Rts, Radio::PttLine::Dtr}) {
        radio.setPttLine(line);
        link.clearRecords();
        QString message;
        ASSERT_TRUE(transfer.beginDownload(radio, target, &message));
        if (line == Radio::PttLine::Rts) {
            EXPECT_FALSE(link.rts());
        }
        EXPECT_FALSE(link.dtr());
        // The keying line is never raised on the open port.
        for (const ft847::LineChange &c : link.lineChanges())
            EXPECT_FALSE(c.on && c.line == (line == Radio::PttLine::Rts ? 'R' : 'D')) << int(line);
        transfer.cancel();
    }
}

// ---- With the main window ------------------------------------------------------------------------------

class CloneWithRoot : public RootFixture {
protected:
    void TearDown() override
    {
        CloneTransfer::instance().cancel();
        clone::unloadCloneEditor();
        clone::setFileDialogRunner({});
        RootFixture::TearDown();
    }
};

TEST_F(CloneWithRoot, CatOnIsRefusedWhileATransferHoldsThePort)
{
    Root &r = rootWithCatOn();
    // The button bar's CLONE takes the link down, closes the CAT port and opens the editor.
    r.buttonBar->cmd1_Click(2);
    EXPECT_FALSE(r.radio->catOn());
    EXPECT_FALSE(r.catPort->portOpen());
    EXPECT_TRUE(writes().contains(QByteArray::fromHex("0000000080")));  // CAT OFF went out first
    clone::CloneEditor *editor = clone::cloneEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowModality(), Qt::ApplicationModal);

    // "Receive clone data from trcvr": the save dialog's name, then the download window.
    const QTemporaryDir files;
    const QString target = files.filePath(QStringLiteral("radio.hex"));
    clone::setFileDialogRunner([&](QFileDialog &d) -> std::optional<QString> {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Put in a filename to save the new data to..."));
        return target;
    });
    editor->ReceiveClone_Click();
    ASSERT_NE(clone::transferWindow(), nullptr);
    EXPECT_TRUE(CloneTransfer::instance().holdsPort());

    messages.clear();
    r.OpenSer_Click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, QStringLiteral("CAT ON is not possible while a clone transfer uses the port !"));
    EXPECT_FALSE(r.radio->catOn());
    EXPECT_FALSE(r.catPort->portOpen());
    EXPECT_EQ(r.OpenSer->text(), QStringLiteral("CAT ON"));

    // The image comes; the editor lists the saved file.
    link.setVirtualTime(true);
    link.startCloneSend();
    clock.advance(700 + CloneTransfer::kQuietMs);
    EXPECT_EQ(messages.back().text, QStringLiteral("Checksum correct ! Data saved to : ") + target);
    EXPECT_EQ(readFile(target), link.sim().cloneImage() + "\r\n");
    EXPECT_EQ(editor->Text11->text(), target);
    EXPECT_EQ(editor->List4ALL->count(), 161);
    EXPECT_FALSE(CloneTransfer::instance().holdsPort());

    // Cancel in the save dialog: no transfer, no earlier name taken instead.
    clone::setFileDialogRunner([](QFileDialog &) { return std::optional<QString>(); });
    editor->ReceiveClone_Click();
    EXPECT_FALSE(CloneTransfer::instance().holdsPort());

    // "exit" restarts the main window, which comes back with CAT off, and unloads the editor.
    link.clearRecords();
    editor->Exit_Click();
    EXPECT_EQ(clone::cloneEditor(), nullptr);
    EXPECT_FALSE(r.radio->catOn());
    EXPECT_FALSE(r.catPort->portOpen());
    EXPECT_EQ(r.OpenSer->text(), QStringLiteral("CAT ON"));
}

}  // namespace
}  // namespace pelorin::test
