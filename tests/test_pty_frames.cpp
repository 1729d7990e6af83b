// Set-frequency frames end to end over a real pseudo-terminal: typed entries, stored home channels
// and memory rows, read back by the FT-847 simulator program at the other end of the device, with
// and without a late-answering radio.
#include "tests/Fixture.h"

#include "memory/MemoryLists.h"
#include "memory/MemoryPart.h"
#include "platform/Database.h"
#include "tuning/EntryPart.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QThread>

namespace pelorin::test {
namespace {

class PtyFrames : public RootFixture {
protected:
    void SetUp() override
    {
        RootFixture::SetUp();
        CommPort::setBackendFactory({});  // the real serial layer
        sim.start(QStringLiteral(FT847SIM_PATH), {QStringLiteral("--freq"), QStringLiteral("14200000"),
                                                  QStringLiteral("--mode"), QStringLiteral("USB")});
        ASSERT_TRUE(sim.waitForReadyRead(kEventWaitMs));
        const QString line = QString::fromLatin1(sim.readLine()).trimmed();
        ASSERT_TRUE(line.startsWith("PTY ")) << line.toStdString();
        CommPort::setDevicePathFor(1, line.mid(4));
    }
    void TearDown() override
    {
        root.reset();
        sim.write("quit\n");
        if (!sim.waitForFinished(2000))
            sim.kill();
        RootFixture::TearDown();
    }

    QString command(const QByteArray &line)
    {
        sim.write(line + '\n');
        sim.waitForReadyRead(kEventWaitMs);
        return QString::fromLatin1(sim.readLine()).trimmed();
    }
    int frameCount()
    {
        const QString reply = command("frames");
        return reply.startsWith("FRAMES ") ? reply.mid(7).toInt() : -1;
    }
    // Waits until the radio has received `n` frames since it started; the bytes travel through the
    // device and another process, so they arrive some time after the write.
    bool waitForFrames(int n)
    {
        QElapsedTimer bound;
        bound.start();
        while (frameCount() < n) {
            if (bound.elapsed() > kEventWaitMs)
                return false;
            QThread::msleep(5);
        }
        return true;
    }

    // CAT ON over the device; the test drives the poll itself.
    Root &catOn(int lateMs)
    {
        Root &r = makeRoot();
        r.catPort->setSettings(QStringLiteral("57600,n,8,1"));
        r.OpenSer_Click();
        EXPECT_TRUE(r.CatLinkUp) << (messages.empty() ? "" : messages[0].text.toStdString());
        pollTimerOf(r).stop();
        ROOT().radio->PacingLimit = QStringLiteral("500");
        EXPECT_EQ(command(QByteArray("late ") + QByteArray::number(lateMs)), "OK");
        return r;
    }
    // One tick of the poll, as the timer would run it.
    void tick(Root &r)
    {
        pollTimerOf(r).stop();
        r.radio->poll();
    }

    EntryPart &entry() { return *root->entry; }
    void typeAndEnter(const QString &text)
    {
        QLineEdit *box = entry().txtdisplay1;
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &release);
        }
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent enter(type, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box, &enter);
        }
        pollTimerOf(*root).stop();  // the commit starts the poll; the test runs its ticks
    }
    void keypadAndOk(const char *keys)
    {
        for (const char *k = keys; *k; ++k)
            entry().num_Click(*k == '.' ? 10 : *k - '0');
        entry().numOK_Click();
        pollTimerOf(*root).stop();
    }

    QProcess sim;
};

TEST_F(PtyFrames, ATypedKkkHhhTunesMegahertzAndThePollReadsItBack)
{
    struct Case {
        const char *typed, *frame, *shown;
    };
    const Case cases[] = {
        {"144.300", "14 43 00 00 01", "144.300.000"},
        {"145.500", "14 55 00 00 01", "145.500.000"},
        {"433.500", "43 35 00 00 01", "433.500.000"},
    };
    for (const int lateMs : {0, 40}) {
        Root &r = catOn(lateMs);
        for (const bool keyboard : {false, true}) {
            for (const Case &c : cases) {
                SCOPED_TRACE(testing::Message() << c.typed << (keyboard ? " keyboard" : " keypad") << ", replies "
                                                << lateMs << " ms late");
                const int before = frameCount();
                entry().entervfo1_Click();
                if (keyboard)
                    typeAndEnter(QString::fromLatin1(c.typed));
                else
                    keypadAndOk(c.typed);
                ASSERT_TRUE(waitForFrames(before + 1));
                EXPECT_EQ(command("last"), QStringLiteral("LAST ") + QLatin1String(c.frame));
                EXPECT_EQ(r.DISPLAY1->text(), QString::fromLatin1(c.shown));
                tick(r);
                EXPECT_EQ(r.DISPLAY1->text(), QString::fromLatin1(c.shown)) << "the radio reports what was typed";
            }
        }
        r.CloseSer_Click();
        root.reset();
    }
}

TEST_F(PtyFrames, NoFrameForTextsOutOfRangeOrTooLongWhereverTheyComeFrom)
{
    ASSERT_TRUE(seedProgramFolder().isEmpty());
    {
        Database db;
        ASSERT_TRUE(db.open(memory::mainDatabasePath()));
        ASSERT_TRUE(db.exec(QStringLiteral("delete from QRG20")));
        ASSERT_TRUE(db.exec(QStringLiteral("insert into QRG20 values ('1',?,'USB','too long','0')"),
                            {QStringLiteral("99999999999999999999")}));
        ASSERT_TRUE(db.exec(QStringLiteral("insert into QRG20 values ('2',?,'USB','fits','0')"),
                            {QStringLiteral("14.250.000")}));
    }
    store(QStringLiteral("HomeChannel1"), QStringLiteral("40m"), QStringLiteral("0.05 LSB"));
    Root &r = catOn(40);
    memory::LoadDataBase(*root->memory);
    const int before = frameCount();

    // Typed out of the radio's range: refused, the entry stays open.
    for (const char *typed : {"7", "0.05"}) {
        SCOPED_TRACE(typed);
        entry().cancelEntry();
        entry().entervfo1_Click();
        typeAndEnter(QString::fromLatin1(typed));
        EXPECT_TRUE(entry().EntryArmed);
        entry().cancelEntry();
        entry().entervfo1_Click();
        keypadAndOk(typed);
        EXPECT_TRUE(entry().EntryArmed);
    }
    entry().cancelEntry();
    pollTimerOf(r).stop();
    // A stored home channel out of range, a memory row longer than a frame, and a display text
    // longer than a frame handed straight to the writer.
    r.qrgBand_Click(QStringLiteral("40"), 0);
    auto *list20 = r.findChild<QListView *>(QStringLiteral("List20m"));
    ASSERT_NE(list20, nullptr);
    list20->setCurrentIndex(list20->model()->index(0, 0));
    r.memory->bandDblClick(4);
    EXPECT_FALSE(
        r.radio->writeFrequency(QStringLiteral("145.500.000.000"), cat::Vfo::Main, cat::FreqTextKind::Display));

    // Then one good frame: it is the only one that arrives.
    list20->setCurrentIndex(list20->model()->index(1, 0));
    // The simplex and mode frames of the recall, then its frequency.
    ASSERT_TRUE(waitForFrames(before + 3));
    EXPECT_EQ(command("last"), "LAST 01 42 50 00 01");
    EXPECT_EQ(frameCount(), before + 3);
    tick(r);
    EXPECT_EQ(r.DISPLAY1->text(), "14.250.000");
    EXPECT_EQ(messages.size(), 1u) << "the home channel's message";
}

}  // namespace
}  // namespace pelorin::test
