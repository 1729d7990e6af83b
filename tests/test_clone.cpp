// The clone image and its editor: the checksum, the channel records a typed entry or a memory row
// writes (at their positions, the checksum kept right, the rest of the file untouched), the refusals
// that leave the file as it was, and the listing of each area.
#include "clone/CloneImage.h"
#include "clone/CloneTransfer.h"
#include "clone/CloneWindows.h"
#include "core/Radio.h"
#include "memory/MemoryLists.h"
#include "platform/MessageBox.h"
#include "tests/sim/Ft847Sim.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>

namespace pelorin::test {
namespace {

using namespace clone;

// fromHex() skips characters that are no hex digits, so the expected records below can be grouped
// with blanks.
QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// An unreadable file gives an empty array, which then fails the comparison in the calling test.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE returns only from this helper, which therefore has to be void; the caller goes on
// after a failure. The file is closed, and so flushed, when f goes out of scope, before anyone
// reads it back.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// ---- The format ---------------------------------------------------------------------------------------------

TEST(CloneImage, ChecksumRule)
{
    // The checksum is the low byte of 0xB8 plus the sum of the bytes, leaving out position 5 and
    // the checksum byte itself. Positions count from 1, so position 5 is index 4, and the checksum
    // stands at index 2880, the last of the 2881 bytes.
    QByteArray image(kImageSize, '\0');
    EXPECT_EQ(checksum(image), 0xB8);
    // Position 5 does not count; any other position by one changes it by one.
    image[4] = char(0x77);
    EXPECT_EQ(checksum(image), 0xB8);
    image[2879] = char(1);
    EXPECT_EQ(checksum(image), 0xB9);
    // A sum of 10000 gives C8.
    QByteArray big(kImageSize, '\0');
    // Spreads 10000 over as few bytes as will hold it: 39 of 255 and one of 55, with index 4 left
    // out because it does not count. 10000 leaves 16 when divided by 256, and 0xB8 plus 0x10 is
    // 0xC8.
    for (int i = 0, left = 10000; left > 0; ++i) {
        if (i == 4)
            continue;
        big[i] = char(std::min(left, 255));
        left -= std::min(left, 255);
    }
    EXPECT_EQ(checksum(big), 0xC8);
    // The simulator's own rule agrees, and a sample image is consistent.
    const QByteArray sample = ft847::Simulator::sampleCloneImage();
    EXPECT_TRUE(isConsistent(sample));
    EXPECT_EQ(checksum(sample), ft847::Simulator::cloneChecksum(sample));
    QByteArray broken = sample;
    broken[100] = char(broken[100] + 1);
    EXPECT_FALSE(isConsistent(broken));
    // One byte short, the image has lost its checksum byte and cannot be consistent.
    EXPECT_FALSE(isConsistent(sample.left(kImageSize - 1)));
}

TEST(CloneImage, NameTestAndTargets)
{
    // The test looks at the last three letters only, so no dot is needed, and they have to be all
    // small or all capital.
    for (const char *ok : {"a.hex", "a.HEX", "/x/clonehex"})
        EXPECT_TRUE(isCloneFileName(QLatin1String(ok))) << ok;
    for (const char *bad : {"a.Hex", "a.hEx", "a.txt", "he", ""})
        EXPECT_FALSE(isCloneFileName(QLatin1String(bad))) << bad;

    const QStringList names = targetNames();
    ASSERT_EQ(names.size(), 92);
    // Positions count from 1. Standard and VFO records are 15 bytes long, so channel 78 lies at
    // 530 + 77 * 15 = 1685; satellite records are 18 bytes long, so SAT-12 lies at 1730 + 11 * 18
    // = 1928. The areas follow each other without a gap.
    EXPECT_EQ(targetOf(QStringLiteral("1"))->position, 530);
    EXPECT_EQ(targetOf(QStringLiteral("78"))->position, 1685);
    EXPECT_EQ(targetOf(QStringLiteral("VFO-L"))->position, 1700);
    EXPECT_EQ(targetOf(QStringLiteral("VFO-U"))->position, 1715);
    EXPECT_EQ(targetOf(QStringLiteral("SAT-1"))->position, 1730);
    EXPECT_EQ(targetOf(QStringLiteral("SAT-12"))->position, 1928);
    for (const char *bad : {"0", "79", "SAT-13", "sat-1", "select channel"})
        EXPECT_FALSE(targetOf(QLatin1String(bad))) << bad;
}

// One table over the mode texts and the offset texts: the code bytes they give, or a refusal.
TEST(CloneImage, ModeAndOffsetTables)
{
    struct Mode {
        const char *text, *code;
    };
    // Each mode is known in all capitals and in all small letters, but not mixed as in Fm; a blank
    // after it does not matter. A null code marks a text that has to be refused.
    const Mode modes[] = {
        {"FM", "bb08"},  {"fm", "bb08"},  {"PAC", "bb08"},   {"pac", "bb08"}, {"PR", "bb08"},   {"pr", "bb08"},
        {"FMN", "b208"}, {"fmn", "b208"}, {"AM", "9b08"},    {"am", "9b08"},  {"AMN", "8208"},  {"amn", "8208"},
        {"LSB", "1a08"}, {"lsb", "1a08"}, {"USB", "1b08"},   {"usb", "1b08"}, {"RTT", "1b08"},  {"rtt", "1b08"},
        {"CW", "5b08"},  {"cw", "5b08"},  {"CWR", "5e48"},   {"cwr", "5e48"}, {"CWN", "5208"},  {"cwn", "5208"},
        {"FM ", "bb08"}, {"Fm", nullptr}, {"CWRN", nullptr}, {"", nullptr},   {"XYZ", nullptr},
    };
    const Target ch1 = *targetOf(QStringLiteral("1"));
    for (const Mode &m : modes) {
        // The entry's fields are first frequency, first mode, second frequency, second mode,
        // offset and description; the mode code lands in bytes 5 and 6 of the record, counted from
        // 0.
        const Encoded e = encodeRecord(ch1, {QStringLiteral("145.500.000"), QLatin1String(m.text), {}, {}, {}, {}});
        if (m.code)
            EXPECT_EQ(e.record.mid(5, 2), hex(m.code)) << m.text;
        else
            EXPECT_TRUE(e.record.isEmpty() && !e.refusal.isEmpty()) << m.text;
    }
    struct Offset {
        const char *text;
        int code;
    };
    // Only the direction reaches the first record byte: 0x03 for none, 0x43 for minus, 0x83 for
    // plus, whatever the amount. The texts have to match exactly, so +0.60 is refused although
    // +0.6 is taken; -1 marks a refusal.
    const Offset offsets[] = {{"", 0x03},     {"   ", 0x03},  {"-0.1", 0x43}, {"-0.6", 0x43}, {"-1.0", 0x43},
                              {"-1.6", 0x43}, {"-5.0", 0x43}, {"-7.6", 0x43}, {"+0.1", 0x83}, {"+0.6", 0x83},
                              {"+1.0", 0x83}, {"+1.6", 0x83}, {"+5.0", 0x83}, {"+7.6", 0x83}, {"-0.5", -1},
                              {"0.6", -1},    {"+0.60", -1}};
    for (const Offset &o : offsets) {
        const Encoded e =
            encodeRecord(ch1, {QStringLiteral("145.500.000"), QStringLiteral("FM"), {}, {}, QLatin1String(o.text), {}});
        if (o.code >= 0)
            EXPECT_EQ(quint8(e.record.at(0)), o.code) << o.text;
        else
            EXPECT_TRUE(e.record.isEmpty() && e.refusal.contains(QLatin1String("offset"))) << o.text;
    }
}

TEST(CloneImage, RecordsAndFrequencies)
{
    const Target ch1 = *targetOf(QStringLiteral("1"));
    // Read as 03, 14550000, BB08, four zero bytes and 14550000: the first byte, the frequency, the
    // mode, a gap and the frequency once more, 15 bytes in all.
    EXPECT_EQ(encodeRecord(ch1, {QStringLiteral("145.500.000"), QStringLiteral("FM"), {}, {}, {}, {}}).record,
              hex("03145500 00BB0800 00000014 550000"));
    // Eight decimal digits packed two to a byte, in steps of 10 Hz. The last digit is cut off, not
    // rounded, so 145.500.009 gives 14550000; 7.050.000 is filled with zeros on the left.
    for (const auto &[text, bcd] : {std::pair{"7.050.000", "00705000"},
                                    {"14.200.000", "01420000"},
                                    {"145.500.009", "14550000"},
                                    {"999.999.999", "99999999"}})
        EXPECT_EQ(packFrequency(QLatin1String(text)), hex(bcd)) << text;
    // A frequency needs three groups of digits separated by dots, at most three digits in the
    // first and exactly three in the others; the last text has the letter O in it.
    for (const char *bad : {"531.000", "1450.500.000", "145500000", "145.500.00", "", "14.2OO.000"})
        EXPECT_FALSE(packFrequency(QLatin1String(bad))) << bad;

    const Target sat2 = *targetOf(QStringLiteral("SAT-2"));
    EXPECT_EQ(sat2.position, 1748);
    // A satellite record has the second frequency where a standard one repeats the first, then the
    // second mode and a zero byte, which makes 18 bytes.
    EXPECT_EQ(encodeRecord(sat2, {QStringLiteral("435.800.000"),
                                  QStringLiteral("USB"),
                                  QStringLiteral("145.900.000"),
                                  QStringLiteral("LSB"),
                                  {},
                                  {}})
                  .record,
              hex("03435800 001B0800 00000014 5900001A 0800"));

    struct Refusal {
        const char *target, *vfo1, *vfo2, *mode2, *message;
    };
    // A single channel takes only an empty second frequency, so even one blank is refused, while a
    // satellite channel needs one that is more than blanks. A missing second mode is named in the
    // message as an empty text.
    const Refusal refusals[] = {
        {"1", "  ", "", "", "Channel entry is empty ! Cannot save !"},
        {"1", "145.500.000", " ", "", "Channel entry is not a single memory ! Cannot save to standard channel !"},
        {"VFO-L", "145.500.000", "145.000.000", "", "Channel entry is not a single memory ! Cannot save !"},
        {"SAT-1", "145.500.000", "   ", "FM", "Channel entry is not a satellite memory ! Cannot save !"},
        {"SAT-1", "145.500.000", "435.000.000", "", "Mode \"\" is not a known mode ! Cannot save !"},
        {"1", "145,500,000", "", "", "Frequency 145,500,000 is not a valid frequency ! Cannot save !"},
    };
    for (const Refusal &r : refusals) {
        const Encoded e = encodeRecord(*targetOf(QLatin1String(r.target)), {QLatin1String(r.vfo1),
                                                                            QStringLiteral("FM"),
                                                                            QLatin1String(r.vfo2),
                                                                            QLatin1String(r.mode2),
                                                                            {},
                                                                            QStringLiteral("Relay")});
        EXPECT_TRUE(e.record.isEmpty());
        EXPECT_EQ(e.refusal, QLatin1String(r.message)) << r.target << " " << r.vfo1;
    }
}

TEST(CloneImage, ListRows)
{
    const QByteArray file = ft847::Simulator::sampleCloneImage() + "\r\n";
    const QStringList standard = listRows(file, Area::Standard);
    ASSERT_EQ(standard.size(), 78);
    EXPECT_EQ(standard[0], QStringLiteral("Channel 001:    03 14550000 BB 08 00 00 00 00 14550000"));
    EXPECT_TRUE(standard[77].startsWith(QLatin1String("Channel 078:    ")));
    const QStringList sat = listRows(file, Area::Satellite);
    ASSERT_EQ(sat.size(), 12);
    EXPECT_EQ(sat[0], QStringLiteral("Channel 001:    03 43580000 1B 08 00 00 00 00 14590000 1A 08 00 "));
    EXPECT_EQ(listRows(file, Area::VfoRange).size(), 2);
    const QStringList raw = listRows(file, Area::Raw);
    // 2883 bytes at 18 to a row make 160 full rows and a last one of three: the checksum, 0D and
    // 0A.
    ASSERT_EQ(raw.size(), 161);
    EXPECT_EQ(raw[0].left(4), QStringLiteral("001 "));
    EXPECT_EQ(raw[0].count(QLatin1Char(' ')), 18);  // after the number, then between the 18 bytes
    EXPECT_EQ(raw[160], QStringLiteral("161 %1 0D 0A ").arg(quint8(file.at(2880)), 2, 16, QLatin1Char('0')).toUpper());
    // A short file shows what it has.
    EXPECT_EQ(listRows(file.left(100), Area::Standard).size(), 0);
    // 100 bytes end before the first channel at position 530, but fill five raw rows and 10 bytes
    // of a sixth.
    EXPECT_EQ(listRows(file.left(100), Area::Raw).size(), 6);
}

TEST(CloneImage, EntryFromMemoryFields)
{
    using K = RowKind;
    struct Case {
        K kind;
        QStringList fields;
        ChannelEntry entry;
    };
    // The first field, the row's number, is skipped, and the last field, the 0, may be missing. A
    // repeater row has its offset before the description. Descriptions are cut to 15 characters,
    // as in "Station with a " with its blank. The frequency's form is not judged here: 531.000
    // passes, though packFrequency() refuses it.
    const Case cases[] = {
        {K::Single, {"1", "145.500.000", "FM", "Relay", "0"}, {"145.500.000", "FM", "", "", "", "Relay"}},
        {K::Single, {"1", "531.000", "AM", "Radio"}, {"531.000", "AM", "", "", "", "Radio"}},
        {K::Repeater, {"1", "145.600.000", "FM", "-0.6", "Relay", "0"}, {"145.600.000", "FM", "", "", "-0.6", "Relay"}},
        {K::TwoFrequency,
         {"1", "145.800.000", "USB", "435.300.000", "FM", "Station with a long name", "0"},
         {"145.800.000", "USB", "435.300.000", "FM", "", "Station with a "}},
        // Short or odd rows: nothing.
        {K::Single, {"1", "145.500.000", "FM"}, {}},
        {K::TwoFrequency, {"1", "145.800.000", "USB", "", "FM", "x"}, {}},
        {K::Repeater, {}, {}},
        {K::Single, {"1", " ", "FM", "x", "0"}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(entryFromFields(c.kind, c.fields), c.entry) << c.fields.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(banks().size(), 21);
    EXPECT_EQ(bankOf(QStringLiteral("cross"))->kind, K::TwoFrequency);
    EXPECT_FALSE(bankOf(QStringLiteral("Cross")));
}

// ---- The editor -------------------------------------------------------------------------------------------

class CloneEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("memory.hex"));
        original = ft847::Simulator::sampleCloneImage() + "\r\n";
        writeFile(path, original);
        setMessageHandler([this](const MessageRecord &m) {
            messages.push_back(m);
            return QMessageBox::Ok;
        });
        // Takes the place of the file dialog: the choice is whatever the test has put into answer,
        // and the title is kept for checking.
        setFileDialogRunner([this](QFileDialog &d) -> std::optional<QString> {
            titles << d.windowTitle();
            return answer;
        });
        MainWindowHooks hooks;
        // The same model is handed out for each list name; the names are recorded so that a test
        // can tell which list was asked for.
        hooks.memoryList = [this](const QString &list) -> QAbstractItemModel * {
            lists << list;
            return &model;
        };
        setMainWindowHooks(hooks);
        // Created last, so the handlers and hooks are in place before the editor can use them.
        editor = std::make_unique<CloneEditor>(radio);
    }
    void TearDown() override
    {
        // The editor goes while the handlers still work; then they are removed, because they hold
        // this, which is gone after the test.
        editor.reset();
        setMessageHandler({});
        setFileDialogRunner({});
        setMainWindowHooks({});
    }

    // Opens the file through "Read clone file from disc" and lifts the write protection.
    void openAndUnprotect(const QString &name)
    {
        answer = name;
        editor->Command1_Click();
        // A checked box means write protection, and writes are refused until it is cleared.
        editor->CheckCloneOn->setChecked(false);
    }
    void writeTo(const QString &target)
    {
        // Changing the index in code does not emit activated(), so the handler that does the write
        // is called by hand.
        editor->Combo2->setCurrentIndex(editor->Combo2->findText(target));
        editor->Combo2_Click();
    }
    void addRow(const QString &text, const QStringList &fields)
    {
        auto *item = new QStandardItem(text);
        item->setData(fields, memory::kFieldsRole);
        model.appendRow(item);
    }
    QString lastMessage() const { return messages.isEmpty() ? QString() : messages.back().text; }

    QTemporaryDir dir;
    QString path;
    QByteArray original;
    Radio radio;
    QStandardItemModel model;
    std::optional<QString> answer;
    QStringList titles, lists;
    QList<MessageRecord> messages;
    std::unique_ptr<CloneEditor> editor;
    CloneTransfer &transfer = CloneTransfer::instance();
};

TEST_F(CloneEditorTest, ReadsAndListsEachArea)
{
    openAndUnprotect(path);
    EXPECT_EQ(titles.value(0), QStringLiteral("Select a previously saved clonefile to edit..."));
    EXPECT_EQ(editor->Text11->text(), path);
    EXPECT_EQ(editor->List1NORM->count(), 78);
    EXPECT_EQ(editor->List2SAT->count(), 12);
    EXPECT_EQ(editor->List3VFO->count(), 2);
    EXPECT_EQ(editor->List4ALL->count(), 161);
    // Listing again gives one set of rows.
    editor->Command1_Click();
    EXPECT_EQ(editor->List1NORM->count(), 78);

    // The views and the raw data.
    editor->ViewSat_Click();
    EXPECT_EQ(editor->Frame7->title(), QStringLiteral("Satellite channels"));
    // isVisibleTo() asks whether the list would show if the editor did, which also works while the
    // window is hidden.
    EXPECT_TRUE(editor->List2SAT->isVisibleTo(editor.get()) && !editor->List1NORM->isVisibleTo(editor.get()));
    editor->Command2_Click();
    EXPECT_TRUE(editor->Frame1->isHidden() && !editor->Frame2->isHidden());
    editor->Command2_Click();
    EXPECT_TRUE(!editor->Frame1->isHidden() && editor->Frame2->isHidden());
}

TEST_F(CloneEditorTest, RefusedOrMissingFileIsNeverCurrent)
{
    openAndUnprotect(path);
    const QString missing = dir.filePath(QStringLiteral("missing.hex"));
    for (const QString &name : {dir.filePath(QStringLiteral("memory.Hex")), missing}) {
        messages.clear();
        answer = name;
        editor->Command1_Click();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].icon, MsgIcon::Critical);
        // Nothing is listed, and no file is named or current: the one before is not written into
        // unseen.
        EXPECT_EQ(editor->List1NORM->count(), 0);
        EXPECT_TRUE(transfer.currentFile().isEmpty());
        EXPECT_TRUE(editor->Text11->text().isEmpty());
        // Opens a good file again, so the next refusal also has a current file to drop.
        openAndUnprotect(path);
        ASSERT_EQ(editor->Text11->text(), path);
    }
    EXPECT_FALSE(QFile::exists(missing));  // listing never makes a file
    // A write after a refused open has no target, and must not fall back to the file opened before
    // it.
    answer = missing;
    editor->Command1_Click();
    messages.clear();
    editor->Text1->setText(QStringLiteral("145.500.000"));
    writeTo(QStringLiteral("1"));
    EXPECT_EQ(lastMessage(), QStringLiteral("Needed file is not open (please open a clonefile first !)"));
    EXPECT_EQ(readFile(path), original);
}

TEST_F(CloneEditorTest, ADamagedImageIsListedAndSaidToBeDamagedAtOpen)
{
    const QString shortFile = dir.filePath(QStringLiteral("short.hex"));
    {
        QFile f(shortFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 2000 bytes still hold each channel record, the last of which ends at position 1945, but
        // not the checksum at 2881.
        f.write(original.left(2000));
    }
    messages.clear();
    answer = shortFile;
    editor->Command1_Click();
    ASSERT_EQ(messages.size(), 1);
    // A warning and not an error: the damaged file is still listed and becomes the current one.
    EXPECT_EQ(messages[0].icon, MsgIcon::Exclamation);
    EXPECT_TRUE(messages[0].text.contains(QLatin1String("2000 of 2881 bytes"))) << messages[0].text.toStdString();
    EXPECT_EQ(transfer.currentFile(), shortFile);
    // A whole image opens without a word.
    messages.clear();
    answer = path;
    editor->Command1_Click();
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(CloneEditorTest, TypedEntryWritesItsRecordAndChecksum)
{
    // A file with bytes after the image keeps them.
    QByteArray longer = original + "tail";
    writeFile(path, longer);
    openAndUnprotect(path);
    // Small letters, blanks around the mode and an offset of blanks only are all accepted; the
    // offset counts as none.
    editor->setEntry({QStringLiteral("145.500.000"),
                      QStringLiteral(" fm "),
                      {},
                      {},
                      QStringLiteral("   "),
                      QStringLiteral("Relay")});
    writeTo(QStringLiteral("3"));
    const QByteArray after = readFile(path);
    ASSERT_EQ(after.size(), longer.size());
    // Channel 3 is at position 530 + 2 * 15 = 560, which is index 559.
    EXPECT_EQ(after.mid(529 + 30, 15), hex("03145500 00BB0800 00000014 550000"));
    EXPECT_TRUE(isConsistent(after));
    EXPECT_EQ(after.right(6), QByteArray("\r\ntail"));
    // Only the record and the checksum changed.
    QByteArray expected = longer;
    // Takes the old file and puts in just the new record and checksum, so any other changed byte
    // shows up in the comparison.
    expected.replace(559, 15, after.mid(559, 15));
    expected[2880] = after[2880];
    EXPECT_EQ(after, expected);
    EXPECT_EQ(lastMessage(), QStringLiteral("Checksum correct ! Data saved to : ") + path);
    EXPECT_EQ(editor->Text2->text(), QStringLiteral("fm"));
    EXPECT_EQ(editor->Text9->text(), QString::number(quint8(after.at(2880))));
    // The list jumps to the record just written; rows count from 0, so channel 3 is row 2.
    EXPECT_EQ(editor->List1NORM->currentRow(), 2);
    EXPECT_EQ(editor->List1NORM->item(2)->text(),
              QStringLiteral("Channel 003:    03 14550000 BB 08 00 00 00 00 14550000"));

    // The description never reaches the file.
    editor->Text6->setText(QStringLiteral("Other"));
    // The record and thus the checksum come out the same, since only the description differs.
    writeTo(QStringLiteral("3"));
    EXPECT_EQ(readFile(path), after);

    // The scan range records.
    writeTo(QStringLiteral("VFO-U"));
    EXPECT_EQ(readFile(path).mid(1714, 15), hex("03145500 00BB0800 00000014 550000"));
    EXPECT_EQ(editor->List3VFO->currentRow(), 1);
    EXPECT_EQ(editor->Frame7->title(), QStringLiteral("VFO scan range channels"));
}

TEST_F(CloneEditorTest, MemoryRowWritesASatelliteChannel)
{
    addRow(QStringLiteral("145.800.000 FM 435.300.000 USB AO-7"),
           {"1", "145.800.000", "FM", "435.300.000", "USB", "AO-7", "0"});
    addRow(QStringLiteral("odd"), {"2", "145.800.000"});
    openAndUnprotect(path);
    editor->Combo1->setCurrentIndex(editor->Combo1->findText(QStringLiteral("sat")));
    editor->Combo1_Click();
    EXPECT_EQ(lists, QStringList{QStringLiteral("ListSAT")});
    EXPECT_EQ(editor->Frame7->title(), QStringLiteral("Satellite channels"));
    ASSERT_EQ(editor->List2->count(), 2);
    EXPECT_EQ(editor->List2->item(0)->text(), QStringLiteral("145.800.000 FM 435.300.000 USB AO-7"));

    editor->List2->setCurrentRow(0);
    EXPECT_EQ(editor->entry(), (ChannelEntry{"145.800.000", "FM", "435.300.000", "USB", "", "AO-7"}));
    writeTo(QStringLiteral("SAT-2"));
    const QByteArray after = readFile(path);
    // SAT-2 is at position 1730 + 18 = 1748, index 1747: 145.800.000 with FM, then 435.300.000
    // with USB.
    EXPECT_EQ(after.mid(1747, 18), hex("03145800 00BB0800 00000043 5300001B 0800"));
    EXPECT_TRUE(isConsistent(after));
    EXPECT_EQ(editor->List2SAT->currentRow(), 1);

    // An odd row gives an empty entry, which is refused.
    editor->List2->setCurrentRow(1);
    EXPECT_EQ(editor->entry(), ChannelEntry{});
    writeTo(QStringLiteral("SAT-3"));
    EXPECT_EQ(lastMessage(), QStringLiteral("Channel entry is empty ! Cannot save !"));
    EXPECT_EQ(readFile(path), after);
}

TEST_F(CloneEditorTest, RefusedWritesLeaveTheFile)
{
    // Write protection: nothing changes, not even the view or the fields.
    answer = path;
    editor->Command1_Click();
    // The blank before FM is a probe: a write would trim it, and its staying shows that the
    // refusal comes before the fields are touched.
    editor->setEntry({QStringLiteral("145.500.000"), QStringLiteral(" FM"), {}, {}, {}, {}});
    editor->ViewSat_Click();
    writeTo(QStringLiteral("1"));
    EXPECT_TRUE(lastMessage().startsWith(QLatin1String("Sorry, at this time you cannot write to the clonefile")));
    EXPECT_EQ(editor->Text2->text(), QStringLiteral(" FM"));
    EXPECT_EQ(editor->Frame7->title(), QStringLiteral("Satellite channels"));

    editor->CheckCloneOn->setChecked(false);
    struct Case {
        ChannelEntry entry;
        const char *target;
        const char *message;
    };
    const Case cases[] = {
        {{"145.500.000", "FMW", "", "", "", ""}, "1", "Mode \"FMW\" is not a known mode ! Cannot save !"},
        {{"145.500.000", "FM", "", "", "-0.7", ""}, "1", "Offset \"-0.7\" is not a known offset ! Cannot save !"},
        {{"145.500.000", "FM", "   ", "", "", ""}, "SAT-4", "Channel entry is not a satellite memory ! Cannot save !"},
        {{"1455", "FM", "", "", "", ""}, "1", "Frequency 1455 is not a valid frequency ! Cannot save !"},
    };
    for (const Case &c : cases) {
        editor->setEntry(c.entry);
        writeTo(QLatin1String(c.target));
        EXPECT_EQ(lastMessage(), QLatin1String(c.message));
        EXPECT_EQ(readFile(path), original);
    }
    EXPECT_TRUE(editor->Text3->text().isEmpty());  // the blank second frequency was cleared

    // A current file that has become short is not written.
    writeFile(path, original.left(2000));
    editor->setEntry({QStringLiteral("145.500.000"), QStringLiteral("FM"), {}, {}, {}, {}});
    writeTo(QStringLiteral("1"));
    EXPECT_EQ(messages.back().icon, MsgIcon::Critical);
    EXPECT_EQ(readFile(path), original.left(2000));
}

}  // namespace
}  // namespace pelorin::test
