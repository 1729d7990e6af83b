// The settings store on its INI files: a file that does not parse is put aside, never rewritten;
// values that did not change are not written; a batch writes the file once.
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace pelorin::test {
namespace {

// One name for the whole suite: the fixture builds its paths from it and passes it to the store,
// so both sides look at the same file.
const QString kApp = QStringLiteral("Vantorel");

// The store is reached through static calls, so each test points it at a folder of its own and
// hooks it twice: messages are collected instead of shown, and the path of a written file is noted
// in the order of writing.
class Store : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SettingsStore::setFolder(m_dir.path());
        setMessageHandler([this](const MessageRecord &m) {
            messages.push_back(m);
            return QMessageBox::Ok;
        });
        SettingsStore::setWriteObserver([this](const QString &path) { written.push_back(path); });
    }
    // Both hooks capture this fixture, so they must be gone before it is destroyed. The folder
    // stays set until the next SetUp replaces it.
    void TearDown() override
    {
        setMessageHandler({});
        SettingsStore::setWriteObserver({});
    }

    QString path(const QString &suffix = QString()) const { return SettingsStore::filePath(kApp) + suffix; }
    // Goes straight to the disk, past the store, so it leaves no entry in `written`. The file is
    // closed when `f` goes out of scope, before the store looks at it.
    void writeFile(const QByteArray &bytes)
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened reads as empty, so a missing file also fails a comparison with
    // non-empty bytes.
    static QByteArray readFile(const QString &p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The default is a text that no test stores, which tells a missing value from one that is
    // there.
    QString get(const char *section, const char *key)
    {
        return SettingsStore::get(kApp, QLatin1String(section), QLatin1String(key), QStringLiteral("<default>"));
    }

    QTemporaryDir m_dir;
    std::vector<MessageRecord> messages;
    QStringList written;
};

TEST_F(Store, AFileThatDoesNotParseIsKeptAsBadAndNeverRewritten)
{
    // Three ways to fail: bytes ahead of the first section, a section header without its closing
    // bracket, and two stray bytes before an otherwise good file. Each still holds readable lines
    // such as Wait=25, which must not be picked out.
    const QByteArray junk[] = {
        QByteArray("\x01\x02garbage at the start\n[Intervals]\nWait=25\n[Serial]\nptt=RTS\n"),
        QByteArray("[Intervals\nWait=25\n[Serial]\nptt=RTS\n"),
        QByteArray("\xff\xfe[Intervals]\nWait=25\n"),
    };
    for (const QByteArray &bytes : junk) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        QFile::remove(path());
        // A .bad file left from the round before would push this one to another name, as the next
        // test shows.
        QFile::remove(path(".bad"));
        messages.clear();
        writeFile(bytes);

        // The first touch puts it aside, whatever that touch is; the store starts from defaults.
        SettingsStore::save(kApp, QStringLiteral("Serial"), QStringLiteral("ptt"), QStringLiteral("DTR"));
        EXPECT_EQ(readFile(path(".bad")), bytes) << "every byte the user had is kept";
        // DTR comes from the save above; the junk that has a ptt line says RTS.
        EXPECT_EQ(get("Serial", "ptt"), "DTR");
        EXPECT_EQ(get("Intervals", "Wait"), "<default>");
        EXPECT_TRUE(messages.empty()) << "said from the event loop";
        pumpEvents();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].text.contains(QDir::toNativeSeparators(path(".bad"))));
        EXPECT_EQ(messages[0].icon, MsgIcon::Exclamation);

        // Said once: the new file parses.
        get("Intervals", "Wait");
        pumpEvents();
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_EQ(readFile(path(".bad")), bytes);
    }
}

TEST_F(Store, AnEarlierBadFileIsNotOverwritten)
{
    writeFile("junk\x01[a]\nb=1\n");
    QFile earlier(path(".bad"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("the first one");
    // Closed before the store is touched, so the earlier text is on the disk when a free name is
    // looked for.
    earlier.close();

    // Here the first touch is a read, and it puts the file aside just as a save does.
    EXPECT_EQ(get("a", "b"), "<default>");
    EXPECT_EQ(readFile(path(".bad")), "the first one");
    EXPECT_EQ(readFile(path(".bad2")), "junk\x01[a]\nb=1\n");
    pumpEvents();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains(QDir::toNativeSeparators(path(".bad2"))));
}

TEST_F(Store, AGoodFileIsReadAsItIsAndUnchangedValuesAreNotWritten)
{
    writeFile("[Intervals]\nWait=25\n[Serial]\nspeed1=57600,n,8,1\n");
    // Section and key are found whatever their case.
    EXPECT_EQ(get("intervals", "WAIT"), "25");
    EXPECT_EQ(get("Serial", "speed1"), "57600,n,8,1");
    // The key is spelled "wait" here and "Wait" in the file; it still counts as the same value, so
    // nothing is written. Removing what is not there is no change either.
    SettingsStore::save(kApp, QStringLiteral("Intervals"), QStringLiteral("wait"), QStringLiteral("25"));
    SettingsStore::save(kApp, QStringLiteral("Serial"), QStringLiteral("speed1"), QStringLiteral("57600,n,8,1"));
    SettingsStore::remove(kApp, QStringLiteral("Serial"), QStringLiteral("missing"));
    SettingsStore::remove(kApp, QStringLiteral("NoSuchSection"));
    EXPECT_TRUE(written.isEmpty());
    EXPECT_FALSE(QFile::exists(path(".bad")));
    pumpEvents();
    EXPECT_TRUE(messages.empty());

    SettingsStore::save(kApp, QStringLiteral("Intervals"), QStringLiteral("Wait"), QStringLiteral("30"));
    // One entry, and none from the calls above: only the real change reached the disk.
    EXPECT_EQ(written, QStringList{path()});
    EXPECT_EQ(get("Intervals", "Wait"), "30");
}

TEST_F(Store, ABatchWritesTheFileOnceAtItsEnd)
{
    {
        SettingsStore::Batch outer(kApp);
        for (int i = 0; i < 25; ++i)
            SettingsStore::save(kApp, QStringLiteral("SkipMem"), QStringLiteral("List%1").arg(i), QString::number(i));
        {
            // The end of this inner batch must not write, as the outer one is still open; the
            // check after its scope proves it.
            SettingsStore::Batch inner(kApp);
            SettingsStore::remove(kApp, QStringLiteral("SkipMem"), QStringLiteral("List3"));
        }
        EXPECT_TRUE(written.isEmpty());
        EXPECT_EQ(get("SkipMem", "List7"), "7") << "reads see the batch";
        EXPECT_EQ(get("SkipMem", "List3"), "<default>");
    }
    // 25 saves and a remove came to one write, made when the outer batch ended.
    EXPECT_EQ(written, QStringList{path()});
    EXPECT_TRUE(readFile(path()).contains("List24=24"));

    // The same values again: nothing to write.
    written.clear();
    {
        SettingsStore::Batch again(kApp);
        for (int i = 0; i < 25; ++i)
            if (i != 3)
                SettingsStore::save(kApp, QStringLiteral("SkipMem"), QStringLiteral("List%1").arg(i),
                                    QString::number(i));
    }
    EXPECT_TRUE(written.isEmpty());
}

}  // namespace
}  // namespace pelorin::test
