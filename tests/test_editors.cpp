// The table editors, the log and sked entry dialogs and the store's row numbers, each over fresh
// databases.
#include "memory/EditorWindow.h"
#include "memory/LogDialog.h"
#include "memory/LogGrids.h"
#include "memory/MemoryListModel.h"
#include "memory/MemoryLists.h"
#include "memory/MemoryPart.h"
#include "memory/MemoryStore.h"
#include "memory/SkedDialog.h"
#include "memory/StorePart.h"
#include "modes/ModePart.h"
#include "platform/Database.h"
#include "tests/Fixture.h"
#include "windows/WindowRegistry.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QTabBar>

namespace pelorin::test {
namespace {

using memory::EditorWindow;

// Tests drive the editors and dialogs through their public calls, then look into the database with
// SQL of their own, so a value that only reached a text box cannot pass for a stored one. What the
// program tells the user ends up in the inherited messages list, which many tests require to be
// empty or to hold exactly the expected texts.
class EditorTest : public RootFixture {
protected:
    // Call this before exec() or rows(): it fills the program folder in which the databases are
    // then opened. The frequency is in hertz, so the default 14200000 shows up in a stored row as
    // 14.200.000, and the marks are the mode lamps from which the dialogs take their mode.
    Root &window(qint64 hz = 14200000, unsigned marks = LampUsb)
    {
        Root &r = makeRoot();
        EXPECT_TRUE(seedProgramFolder().isEmpty());
        RadioStateDoor(*r.radio).setFrequency(cat::Vfo::Main, hz);
        r.radio->setModeMarks(0, marks);
        return r;
    }

    // Runs one statement on a connection of its own that ends with the call, so no lock is left
    // behind for the editor under test to run into. A failure marks the test as failed with the
    // database's own error text but does not stop it, which is why callers can ignore the result.
    static bool exec(const QString &sql, bool special = false)
    {
        Database db;
        EXPECT_TRUE(db.open(special ? memory::specialDatabasePath() : memory::mainDatabasePath()));
        const bool ok = db.exec(sql);
        EXPECT_TRUE(ok) << db.lastError().toStdString();
        return ok;
    }

    // Gives each row as one string with its columns joined by a bar, for example 8|USB|a
    // description t, so a whole result compares against a string list. The order is whatever the
    // SQL yields: a test that compares more than one row needs an order by, or a statement it runs
    // unchanged before and after. The connection is read only, so checking cannot alter what is
    // checked.
    static QStringList rows(const QString &sql, bool special = false)
    {
        Database db;
        EXPECT_TRUE(
            db.open(special ? memory::specialDatabasePath() : memory::mainDatabasePath(), Database::Mode::ReadOnly));
        DbRows rs = db.query(sql);
        QStringList out;
        while (rs.next())
            out.push_back(rs.texts().join(QLatin1Char('|')));
        return out;
    }

    // The texts in the order they were shown. Tests compare the whole list, so an extra message
    // fails them just as a missing one does, and they also print it to explain an unexpected
    // refusal.
    QStringList messageTexts() const
    {
        QStringList out;
        for (const MessageRecord &m : messages)
            out.push_back(m.text);
        return out;
    }
};

// ---- Dates -----------------------------------------------------------------------------------------------

TEST(BookDate, KeepsTheDayAndCutsAFourDigitYearInEveryFormat)
{
    // The results never exceed eight characters: dd.MM.yyyy would give ten for 11 December 2026,
    // and dropping the century leaves 11.12.26. Padding follows the format, so 1 February is
    // 1.2.26 under d.M.yyyy but 01.02.26 under dd. MM. yyyy. When names force numbers, the parts
    // are joined by dots and MMM d, yyyy still puts the month first, giving 12.11.26.
    const struct {
        QDate date;
        const char *format;
        const char *text;
    } cases[] = {
        {QDate(2026, 12, 11), "dd.MM.yyyy", "11.12.26"},
        {QDate(2026, 12, 11), "MM/dd/yyyy", "12/11/26"},
        {QDate(2026, 12, 11), "M/d/yy", "12/11/26"},
        {QDate(2026, 12, 11), "yyyy/MM/dd", "26/12/11"},
        {QDate(2026, 12, 11), "yyyy-MM-dd", "26-12-11"},
        {QDate(2026, 2, 1), "d.M.yyyy", "1.2.26"},
        {QDate(2026, 12, 11), "dd.MM.yy", "11.12.26"},
        // Month and weekday names do not fit in eight characters: numbers, in the format's order.
        {QDate(2026, 12, 11), "d MMM yyyy", "11.12.26"},
        {QDate(2026, 12, 11), "dddd, d MMMM yyyy", "11.12.26"},
        {QDate(2026, 2, 1), "dd. MM. yyyy", "01.02.26"},
        {QDate(2026, 12, 11), "MMM d, yyyy", "12.11.26"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(memory::bookDate(c.date, QLatin1String(c.format)), QLatin1String(c.text)) << c.format;
}

// ---- What the editors take ---------------------------------------------------------------------------------

TEST(FieldRefusal, EachFieldTakesWhatTheProgramCanUseAndSaysWhatToTypeForTheRest)
{
    using memory::EditorTable;
    // The verdict depends on the table as well as on the field: an empty frequenzy is refused for
    // Qrg2 but taken for QrgSpec, and QQQ is refused as a memory's mode but taken as a logbook's.
    // The date format is left empty in the rows where it plays no part.
    const struct {
        EditorTable table;
        const char *field, *value, *dateFormat;
        const char *says;  // nullptr: taken
    } cases[] = {
        // A memory's frequency, as the lists and the recall read it.
        {EditorTable::Qrg2, "frequenzy", "145.500.000", "", nullptr},
        {EditorTable::Qrg160, "frequenzy", "153.000", "", nullptr},
        {EditorTable::Qrg2, "frequenzy", "abc", "", "The frequency \"abc\" cannot be stored: type it as 145.500.000"},
        {EditorTable::Qrg2, "frequenzy", "", "", "type it as 145.500.000"},
        {EditorTable::QrgSat, "frequenzy2", "145.8x", "", "type it as 145.500.000"},
        {EditorTable::QrgSpec, "frequenzy", "", "", nullptr},  // a special bank's row may have none
        {EditorTable::QrgSpec1, "frequenzy", "x", "", "type it as 145.500.000"},
        // A memory's mode, as the recall chooses it.
        {EditorTable::Qrg2, "mode", "FM", "", nullptr},
        {EditorTable::Qrg2, "mode", "usb", "", nullptr},
        {EditorTable::QrgRepVhf, "mode", "CW-", "", nullptr},
        {EditorTable::Qrg2, "mode", "", "", nullptr},
        {EditorTable::Qrg2, "mode", "QQQ", "", "The mode \"QQQ\" cannot be stored: type one of AM, AMN, FM, FMN,"},
        {EditorTable::Qrg2, "mode", "Fm", "", "type one of"},
        {EditorTable::QrgSat, "mode2", "SSB", "", "type one of"},
        {EditorTable::Qrg2, "skip", "1", "", nullptr},
        {EditorTable::Qrg2, "skip", "5", "", "The skip mark \"5\" cannot be stored: type 0 (no) or 1 (yes)"},
        {EditorTable::QrgSpec, "serial", "y", "", "The rotor mark \"y\" cannot be stored"},
        // Other fields of a memory take any text.
        {EditorTable::Qrg2, "text", "anything at all", "", nullptr},
        {EditorTable::QrgRepHf, "offset", "x", "", nullptr},
        // The books' dates, in the order the books write them.
        {EditorTable::Log, "date", "17.12.26", "dd.MM.yyyy", nullptr},
        {EditorTable::Log, "date", "1.2.26", "d.M.yy", nullptr},
        {EditorTable::Log, "date", "29.02.24", "dd.MM.yyyy", nullptr},
        {EditorTable::Log, "date", "29.02.25", "dd.MM.yyyy", "The date \"29.02.25\" cannot be stored"},
        {EditorTable::Log, "date", "32.13.26", "dd.MM.yyyy",
         "The date \"32.13.26\" cannot be stored: type a day of the calendar as DD.MM.YY, for example 17.12.26"},
        {EditorTable::Log, "date", "17/12/26", "dd.MM.yyyy", "cannot be stored"},
        {EditorTable::Log, "date", "12/17/26", "M/d/yy", nullptr},
        {EditorTable::Log, "date", "17/12/26", "M/d/yy", "as M/D/YY, for example 12/17/26"},
        {EditorTable::Sked, "date", "", "dd.MM.yyyy", nullptr},
        // The books' times of day.
        {EditorTable::Log, "time", "14:05:00  ", "", nullptr},
        {EditorTable::Log, "time", "02:05:00 PM", "", nullptr},
        {EditorTable::Sked, "time", "23:59", "", nullptr},
        {EditorTable::Log, "time", "25:61:99", "",
         "The time \"25:61:99\" cannot be stored: type a time of day as HH:MM:SS, for example 14:05:00"},
        {EditorTable::Log, "time", "13:00:00 PM", "", "cannot be stored"},
        {EditorTable::Sked, "time", "noon", "", "cannot be stored"},
        // The books' other fields take any text.
        {EditorTable::Log, "frequenzy", "abc", "", nullptr},
        {EditorTable::Log, "mode", "QQQ", "", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " \"" << c.value << "\" " << c.dateFormat);
        // The date format is handed in instead of being read from the system, so these rows give
        // the same result on every machine. Under M/d/yy the text 17/12/26 is refused because 17
        // would have to be a month, while 12/17/26 is taken.
        const QString why = memory::fieldRefusal(memory::tableSpec(c.table), QLatin1String(c.field),
                                                 QLatin1String(c.value), QLatin1String(c.dateFormat));
        // An empty answer means the value is taken. For a refusal only a part of the sentence is
        // looked for, so a case can name just the piece it is about, such as the example date
        // written in the user's own order.
        if (!c.says) {
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
        } else {
            EXPECT_TRUE(why.contains(QLatin1String(c.says))) << why.toStdString();
        }
    }
}

TEST_F(EditorTest, AnEditorRefusesAValueTypedThatCannotBeUsedWhereItIsTypedAndStoresNothing)
{
    window();
    exec(QStringLiteral("delete from QRG160"));
    exec(QStringLiteral("insert into QRG160 (nr, frequenzy, mode, text, skip) values ('1', '1.838.000', 'CW', 'dx', "
                        "'0')"));
    exec(QStringLiteral("delete from LOG"));
    // Neither 'old date' nor 'old time' would be taken if it were typed. They stand in the row so
    // that the end of the test can show that a save checks what the user changed and not what was
    // stored before.
    exec(QStringLiteral("insert into LOG (nr, date, time, callsign) values ('1', 'old date', 'old time', 'DL1AB')"));
    // The editor is opened through a function, not held as a reference, because each case needs a
    // new one, opened after the rows are in place and closed before the next case. The field
    // number counts the table's columns from 0, so in LOG 1 is the date, 2 the time and 3 the
    // callsign.
    const struct {
        const char *what;
        std::function<EditorWindow &()> open;
        const char *table;
        int field;
        const char *typed;
        const char *says;
    } cases[] = {
        {"memory frequency", []() -> EditorWindow & { return memory::frmMEM(); }, "QRG160", 1, "abc",
         "The frequency \"abc\" cannot be stored: type it as 145.500.000"},
        {"memory mode", []() -> EditorWindow & { return memory::frmMEM(); }, "QRG160", 2, "QQQ",
         "The mode \"QQQ\" cannot be stored: type one of AM"},
        {"memory skip", []() -> EditorWindow & { return memory::frmMEM(); }, "QRG160", 4, "7",
         "The skip mark \"7\" cannot be stored"},
        {"logbook date", []() -> EditorWindow & { return memory::frmLOG(); }, "LOG", 1, "32.13.26",
         "The date \"32.13.26\" cannot be stored: type a day of the calendar as "},
        {"logbook time", []() -> EditorWindow & { return memory::frmLOG(); }, "LOG", 2, "25:61:99",
         "The time \"25:61:99\" cannot be stored: type a time of day as HH:MM:SS"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString table = QLatin1String(c.table);
        // The whole table is kept for comparison, so both a changed row and an added one would
        // show up after the refused saves.
        const QStringList before = rows(QStringLiteral("select * from ") + table);
        EditorWindow &w = c.open();
        messages.clear();
        // On the row there, and on a row being added: the row is written with neither.
        for (const bool adding : {false, true}) {
            SCOPED_TRACE(adding ? "adding" : "editing");
            ASSERT_TRUE(adding ? w.append() : w.moveFirst());
            QLineEdit *box = w.field(c.field);
            // The refusal replaces the box's tool tip. The usual one is remembered here to check
            // that it comes back once the text is edited.
            const QString tip = box->toolTip();
            box->setText(QLatin1String(c.typed));
            EXPECT_FALSE(w.save());
            // Moving away saves a pending edit first, so it fails for the same reason and reports
            // it again. That makes two messages for the one bad value: one from save() and one
            // from this move.
            EXPECT_FALSE(w.moveFirst()) << "leaving the row saves it, and is refused the same";
            EXPECT_EQ(rows(QStringLiteral("select * from ") + table), before);
            ASSERT_EQ(messages.size(), 2u);
            EXPECT_TRUE(messages[0].text.startsWith(QLatin1String(c.says))) << messages[0].text.toStdString();
            EXPECT_EQ(messages[0].icon, MsgIcon::Exclamation);
            // The box says it too, until it is edited.
            EXPECT_FALSE(box->styleSheet().isEmpty());
            EXPECT_TRUE(box->toolTip().startsWith(QLatin1String(c.says)));
            EXPECT_EQ(box->text(), QLatin1String(c.typed)) << "what was typed stays for the mend";
            // One character less does not make the value usable, abc only becomes ab. The mark
            // goes at the first edit all the same, because the text is not judged again until the
            // next save.
            box->setText(box->text().chopped(1));
            EXPECT_TRUE(box->styleSheet().isEmpty());
            EXPECT_EQ(box->toolTip(), tip);
            messages.clear();
            // Reading again drops the refused text and, on the second pass, the row being added.
            // While that text stood the row could not be left, so the next pass and the
            // moveFirst() after the loop depend on this.
            ASSERT_TRUE(w.readAgain());
        }
        // A value the row already holds is not the user's doing: the row saves with it.
        ASSERT_TRUE(w.moveFirst());
        if (QLatin1String(c.table) == QLatin1String("LOG")) {
            w.field(3)->setText(QStringLiteral("DL2CD"));
            EXPECT_TRUE(w.save()) << "the old date and time stay as they are";
            // Puts the call back behind the editor's back, so that the date case and the time case
            // start from the same row.
            exec(QStringLiteral("update LOG set callsign = 'DL1AB'"));
        }
        EXPECT_TRUE(messages.empty());
        w.closeEditor();
        // A deletion put off with deleteLater() waits for an event loop, and the test runs none.
        // Delivering it by hand keeps a closed editor from living on into the next case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(EditorTest, TheLogAndSkedDialogsRefuseADateOrTimeTheBooksCouldNotUse)
{
    // Both books are emptied first, so the checks at the end of each pass can simply require that
    // they are still empty. Each pass spoils one field, the date or the time, and leaves the other
    // as the dialog filled it in.
    window();
    exec(QStringLiteral("delete from LOG"));
    exec(QStringLiteral("delete from SKED"));
    for (const char *field : {"date", "time"}) {
        SCOPED_TRACE(field);
        const bool date = QLatin1String(field) == QLatin1String("date");
        const QString typed = date ? QStringLiteral("32.13.26") : QStringLiteral("25:61:99");
        messages.clear();
        memory::LogDialog &log = memory::openLogDialog(QPoint());
        log.txtCallsign->setText(QStringLiteral("DL1AB"));
        (date ? log.txtDate : log.txtTime)->setText(typed);
        // A refusal has to leave the dialog usable: still visible, its OK button enabled again and
        // the offending box marked, so that the user can mend the value and store once more.
        EXPECT_FALSE(log.store());
        EXPECT_TRUE(log.isVisible());
        EXPECT_TRUE(log.cmdOk->isEnabled());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("The %1 \"%2\" cannot be stored").arg(field, typed)));
        EXPECT_FALSE((date ? log.txtDate : log.txtTime)->styleSheet().isEmpty());

        messages.clear();
        memory::SkedDialog &sked = memory::openSkedDialog(QPoint());
        // The sked dialog keeps its boxes in an array in column order, so 1 is the date and 2 the
        // time. The log dialog is still open at this point, and messages was cleared so that its
        // refusal is not counted here.
        sked.txtFields[date ? 1 : 2]->setText(typed);
        EXPECT_FALSE(sked.store());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("The %1 \"%2\" cannot be stored").arg(field, typed)));
        EXPECT_TRUE(rows(QStringLiteral("select * from LOG")).isEmpty());
        EXPECT_TRUE(rows(QStringLiteral("select * from SKED")).isEmpty());
        sked.close();
        log.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// ---- The store's numbers ---------------------------------------------------------------------------------

TEST_F(EditorTest, ANewRowIsNumberedOneAboveTheHighestAndCutToItsLimits)
{
    window();
    exec(QStringLiteral("delete from QRG20"));
    // The new number comes from the highest numeric nr, not from the count of rows or the last
    // one: 1, 7 and x give 8. A number that is no number, like x, neither counts nor makes the
    // append fail.
    exec(QStringLiteral("insert into QRG20 (nr) values ('1'), ('7'), ('x')"));
    // The store cuts values by itself here, with no text box in front of it to limit them. USBX
    // becomes USB, and the description is cut after 15 characters to "a description t".
    const auto r = memory::MemoryStore::append(memory::mainDatabasePath(), QStringLiteral("QRG20"),
                                               {{QStringLiteral("text"), QStringLiteral("a description too long")},
                                                {QStringLiteral("mode"), QStringLiteral("USBX")}});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.nr, QStringLiteral("8"));
    EXPECT_TRUE(
        rows(QStringLiteral("select nr, mode, text from QRG20")).contains(QStringLiteral("8|USB|a description t")));
}

TEST_F(EditorTest, TheRowAfterTheHighestNumberThereIsIsRefused)
{
    window();
    exec(QStringLiteral("delete from QRG20"));
    // This is 2^63 - 1, the largest integer SQLite can hold, so one above it does not exist. The
    // append has to be refused before anything is written, since a wrapped or rounded number could
    // clash with a row already there.
    exec(QStringLiteral("insert into QRG20 (nr, text) values ('9223372036854775807', 'top')"));
    const QStringList before = rows(QStringLiteral("select nr, text from QRG20"));
    const QString refusal =
        QStringLiteral("table QRG20 already holds the highest row number there is (9223372036854775807): no new row "
                       "can be numbered");

    const auto r = memory::MemoryStore::append(memory::mainDatabasePath(), QStringLiteral("QRG20"),
                                               {{QStringLiteral("text"), QStringLiteral("one more")}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, refusal);

    // The editor's add says the same and adds no row.
    EditorWindow &w = memory::frmMEM();
    // Tab 4 shows QRG20, the table filled above. The editor asks for the number as soon as a row
    // is added, so the refusal comes at append() and not at a later save, and the row count stays
    // at 1.
    ASSERT_TRUE(w.selectTab(4));
    EXPECT_FALSE(w.append());
    EXPECT_EQ(messageTexts(), QStringList{refusal});
    EXPECT_EQ(w.rowCount(), 1);
    EXPECT_EQ(rows(QStringLiteral("select nr, text from QRG20")), before);
}

// ---- The editors -----------------------------------------------------------------------------------------

TEST_F(EditorTest, OfTwoIdenticalRowsOnlyTheOneShownIsSavedOrDeleted)
{
    window();
    // The two cases differ in how the editor orders its rows, as stored or by nr. In both, the
    // twins agree in every column that was filled, so the editor has to know the current row by
    // something other than its values.
    const struct {
        const char *name;
        std::function<EditorWindow &()> open;
        const char *table;
        bool special;
    } cases[] = {
        {"stored order", []() -> EditorWindow & { return memory::frmMEM(); }, "QRG160", false},
        {"in nr order", []() -> EditorWindow & { return memory::frmQRGSpec(); }, "QRGSpec", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString table = QLatin1String(c.table);
        exec(QStringLiteral("delete from ") + table, c.special);
        exec(QStringLiteral("insert into %1 (nr, frequenzy, text) values ('1', '1.838.000', 'twin'), "
                            "('1', '1.838.000', 'twin'), ('2', '1.840.000', 'other')")
                 .arg(table),
             c.special);
        // Ordering by rowid lists the rows as they were inserted, so the expected lists can tell
        // the first twin from the second.
        const QString all = QStringLiteral("select nr, frequenzy, text from %1 order by rowid").arg(table);
        EditorWindow &w = c.open();
        // The description is one column further along in the special table, so the index differs
        // between the cases. The check on the next line fails at once if it points at another
        // column.
        const int text = c.special ? 4 : 3;
        ASSERT_EQ(w.field(text)->text(), QStringLiteral("twin"));

        // Moves on to the second twin. An update that looked for the old values would change both
        // rows, or the first one; expected is 1|1.838.000|edited in second place only.
        ASSERT_TRUE(w.moveNext());
        w.field(text)->setText(QStringLiteral("edited"));
        ASSERT_TRUE(w.save());
        EXPECT_EQ(rows(all, c.special),
                  (QStringList{QStringLiteral("1|1.838.000|twin"), QStringLiteral("1|1.838.000|edited"),
                               QStringLiteral("2|1.840.000|other")}));

        // The twin again, its values restored: delete takes the one shown.
        w.field(text)->setText(QStringLiteral("twin"));
        ASSERT_TRUE(w.save());
        ASSERT_TRUE(w.moveFirst());
        // The twins are equal again, so a delete by value would take both of them. One twin and
        // the other row must be left, in the table and in the editor's own count.
        ASSERT_TRUE(w.remove());
        EXPECT_EQ(rows(all, c.special),
                  (QStringList{QStringLiteral("1|1.838.000|twin"), QStringLiteral("2|1.840.000|other")}));
        EXPECT_EQ(w.rowCount(), 2);
        EXPECT_TRUE(messages.empty()) << messageTexts().join(QLatin1Char('/')).toStdString();
        w.closeEditor();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(EditorTest, AddGivesTheNextFreeNumber)
{
    window();
    exec(QStringLiteral("delete from SKED"));
    exec(QStringLiteral("insert into SKED (nr) values ('1'), ('7'), ('x')"));
    EditorWindow &w = memory::frmSKED();
    // The number is worked out and shown when the row is added, before anything is saved. Until
    // the save it is only a proposal, which is what the next step puts to the test.
    ASSERT_TRUE(w.append());
    EXPECT_EQ(w.field(0)->text(), QStringLiteral("8"));

    // A store that takes that number meanwhile: the row being added takes the next one.
    w.field(3)->setText(QStringLiteral("DL1AB"));
    // This store takes number 8 while the editor still shows it for its unsaved row. The editor
    // has to follow with 9, or the save would leave two rows numbered 8, and the callsign already
    // typed must survive the change.
    ASSERT_TRUE(memory::MemoryStore::append(memory::mainDatabasePath(), QStringLiteral("SKED"),
                                            {{QStringLiteral("callsign"), QStringLiteral("STORED")}})
                    .ok);
    EXPECT_EQ(w.field(0)->text(), QStringLiteral("9"));
    EXPECT_EQ(w.field(3)->text(), QStringLiteral("DL1AB"));
    ASSERT_TRUE(w.save());

    // A number cleared before the save is given again.
    ASSERT_TRUE(w.append());
    // An empty number is filled in during save(). By then 8 and 9 are both stored, so this row
    // becomes 10.
    w.field(0)->clear();
    w.field(3)->setText(QStringLiteral("DL2CD"));
    ASSERT_TRUE(w.save());
    // The cast makes the numbers compare as numbers; as text, 10 would sort before 8. It also
    // turns x into 0, so the condition leaves out that row along with 1 and 7.
    EXPECT_EQ(rows(QStringLiteral(
                  "select nr, callsign from SKED where cast(nr as integer) > 7 order by cast(nr as integer)")),
              (QStringList{QStringLiteral("8|STORED"), QStringLiteral("9|DL1AB"), QStringLiteral("10|DL2CD")}));
    EXPECT_TRUE(messages.empty()) << messageTexts().join(QLatin1Char('/')).toStdString();
}

TEST_F(EditorTest, EveryEditorAppendsSavesMovesReadsAgainAndDeletes)
{
    window();
    // The second field's values: one longer than its limit that is usable once cut, and an edit.
    const QString longDate = memory::bookDate(QDate(2026, 12, 17)) + QStringLiteral(" and more");
    const QString date = memory::bookDate(QDate(2026, 1, 2));
    const QString longFrequency = QStringLiteral("145.500.000 and more");
    const QString frequency = QStringLiteral("7.050.000");
    const QString longText = QStringLiteral("first value that is far too long for any field");
    // One run of steps serves every editor, so a case holds only what differs: the table, its
    // database and two values that the second column accepts. That column is a frequency, a
    // repeater offset or a date, and only the offset takes free text.
    const struct {
        const char *name;
        std::function<EditorWindow &()> open;
        const char *table;
        bool special;
        QString first, edit;
    } cases[] = {
        {"frmMEM", []() -> EditorWindow & { return memory::frmMEM(); }, "QRG160", false, longFrequency, frequency},
        {"frmSPEC", []() -> EditorWindow & { return memory::frmSPEC(); }, "QRGsat", false, longFrequency, frequency},
        {"frmREP", []() -> EditorWindow & { return memory::frmREP(); }, "QRGREPhf", false, longText, "x"},
        {"frmQRGSpec", []() -> EditorWindow & { return memory::frmQRGSpec(); }, "QRGSpec", true, longFrequency,
         frequency},
        {"frmLOG", []() -> EditorWindow & { return memory::frmLOG(); }, "LOG", false, longDate, date},
        {"frmSKED", []() -> EditorWindow & { return memory::frmSKED(); }, "SKED", false, longDate, date},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString table = QLatin1String(c.table);
        exec(QStringLiteral("delete from ") + table, c.special);
        exec(QStringLiteral("insert into %1 (nr) values ('1'), ('2')").arg(table), c.special);
        EditorWindow &w = c.open();
        EXPECT_EQ(w.objectName(), QLatin1String(c.name));
        EXPECT_EQ(w.rowCount(), 2);
        // The caption gives the position in the list, counted from 1, and not the row's nr. The
        // added row therefore reads Record: 3 before it has been saved.
        EXPECT_EQ(w.recordCaption(), QStringLiteral("Record: 1"));

        ASSERT_TRUE(w.append());
        EXPECT_EQ(w.recordCaption(), QStringLiteral("Record: 3"));
        w.field(0)->setText(QStringLiteral("3"));
        w.field(1)->setText(c.first);
        ASSERT_TRUE(w.save()) << messageTexts().join(QLatin1Char('/')).toStdString();
        // The limit is read from the box, because it differs from editor to editor. QLineEdit cuts
        // the text in setText() already, so the expected value is the same number of leading
        // characters.
        const int limit = w.field(1)->maxLength();
        const QString stored = c.first.left(limit);
        // The second column has another name in each table, so it is looked up in the same table
        // description the editor is built from.
        const QString column = QLatin1String(memory::tableSpec(w.table()).fields[1].name);
        EXPECT_EQ(rows(QStringLiteral("select %1 from %2 where nr = '3'").arg(column, table), c.special),
                  QStringList{stored});

        // An edit is written when the row is left.
        ASSERT_TRUE(w.moveFirst());
        w.field(1)->setText(c.edit);
        ASSERT_TRUE(w.moveNext());
        EXPECT_EQ(w.recordCaption(), QStringLiteral("Record: 2"));
        EXPECT_EQ(rows(QStringLiteral("select %1 from %2 where nr = '1'").arg(column, table), c.special),
                  QStringList{c.edit});

        ASSERT_TRUE(w.moveLast());
        EXPECT_EQ(w.recordCaption(), QStringLiteral("Record: 3"));
        EXPECT_EQ(w.field(0)->text(), QStringLiteral("3"));
        ASSERT_TRUE(w.movePrevious());
        EXPECT_EQ(w.recordCaption(), QStringLiteral("Record: 2"));
        // Reading again starts over at the first record, wherever the editor stood before. Here it
        // goes from record 2 back to 1.
        ASSERT_TRUE(w.readAgain());
        EXPECT_EQ(w.recordCaption(), QStringLiteral("Record: 1"));

        // Deleting the last row makes the new last row current; deleting the only row is no failure.
        ASSERT_TRUE(w.moveLast());
        ASSERT_TRUE(w.remove());
        EXPECT_EQ(w.recordCaption(), QStringLiteral("Record: 2"));
        ASSERT_TRUE(w.remove());
        ASSERT_TRUE(w.remove());
        EXPECT_EQ(w.rowCount(), 0);
        EXPECT_TRUE(rows(QStringLiteral("select nr from ") + table, c.special).isEmpty());
        EXPECT_TRUE(messages.empty()) << messageTexts().join(QLatin1Char('/')).toStdString();
        w.closeEditor();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(EditorTest, ALongTableMovesReadsAndWritesAcrossItsPages)
{
    window();
    exec(QStringLiteral("delete from LOG"));
    // Builds 1200 rows in one statement: number i gets the callsign C followed by i. Any row shown
    // can then be checked against its position, even far from those read at first.
    exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 1200) "
                        "insert into LOG (nr, callsign) select i, 'C' || i from n"));
    EditorWindow &w = memory::frmLOG();
    EXPECT_EQ(w.rowCount(), 1200);
    ASSERT_TRUE(w.moveLast());
    EXPECT_EQ(w.recordCaption(), QStringLiteral("Record: 1200"));
    EXPECT_EQ(w.field(3)->text(), QStringLiteral("C1200"));
    // moveTo() counts from 0 while the numbers start at 1, so 10 shows C11. Coming from the last
    // row it also jumps back over many rows at once.
    ASSERT_TRUE(w.moveTo(10));
    EXPECT_EQ(w.field(3)->text(), QStringLiteral("C11"));
    ASSERT_TRUE(w.moveTo(700));
    w.field(3)->setText(QStringLiteral("EDITED"));
    // Leaving the row writes the edit. Position 700 must end up in number 701; any other number
    // would mean that the position was mapped to the wrong row while moving between pages.
    ASSERT_TRUE(w.moveFirst());
    EXPECT_EQ(w.recordCaption(), QStringLiteral("Record: 1"));
    EXPECT_EQ(rows(QStringLiteral("select nr from LOG where callsign = 'EDITED'")), QStringList{QStringLiteral("701")});
    ASSERT_TRUE(w.append());
    EXPECT_EQ(w.recordCaption(), QStringLiteral("Record: 1201"));
    w.field(3)->setText(QStringLiteral("NEW"));
    ASSERT_TRUE(w.save());
    // A save must not send the user elsewhere: the new row stays current at position 1201. The
    // count below also shows that it was inserted once and not a second time.
    EXPECT_EQ(w.recordCaption(), QStringLiteral("Record: 1201"));
    EXPECT_EQ(w.field(3)->text(), QStringLiteral("NEW"));
    EXPECT_EQ(rows(QStringLiteral("select count(*) from LOG")), QStringList{QStringLiteral("1201")});
    EXPECT_TRUE(messages.empty());
}

TEST_F(EditorTest, TheMemoryEditorsTabsChooseTableAndFrameCaption)
{
    window();
    EditorWindow &w = memory::frmREP();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Repeater memory"));
    EXPECT_EQ(w.frameCaption(), QStringLiteral("Edit HF repeater mem"));
    // Choosing a tab swaps the table behind the same window, so the caption, the boxes and their
    // limits all have to follow. The box is still named by its position although it now belongs to
    // a different column.
    ASSERT_TRUE(w.selectTab(2));
    EXPECT_EQ(w.frameCaption(), QStringLiteral("Edit UHF repeater mem"));
    EXPECT_EQ(w.table(), memory::EditorTable::QrgRepUhf);
    EXPECT_EQ(w.field(1)->objectName(), QStringLiteral("txtFields(1)"));
    EXPECT_EQ(w.field(1)->maxLength(), 4);  // offset comes before the frequency here
    EXPECT_EQ(w.button(0)->text(), QStringLiteral("add"));
    // The same kind of window serves every editor, but some wording belongs to the individual one:
    // the first button says add here and append in the memory editor.
    EXPECT_EQ(memory::frmMEM().tabs()->count(), 16);
    EXPECT_EQ(memory::frmMEM().button(0)->text(), QStringLiteral("append"));
}

TEST_F(EditorTest, SpecialMemoryAddTakesVfo1AndZeroElsewhere)
{
    window(145500000, LampFm);
    exec(QStringLiteral("delete from QRGSpec"), true);
    exec(QStringLiteral("insert into QRGSpec (nr) values ('4')"), true);
    // This table has no tabs to choose from, and its frame caption is empty.
    EditorWindow &w = memory::frmQRGSpec();
    EXPECT_EQ(w.frameCaption(), QString());
    ASSERT_TRUE(w.append());
    EXPECT_EQ(w.field(0)->text(), QStringLiteral("5"));
    EXPECT_EQ(w.field(1)->text(), QStringLiteral("145.500.000"));
    // Every box after the frequency starts as 0, so the lit FM mark set up above does not reach
    // the new row. The number is still one above the highest there is, 5 after 4.
    for (int i = 2; i < w.fieldCount(); ++i)
        EXPECT_EQ(w.field(i)->text(), QStringLiteral("0")) << i;
    EXPECT_EQ(w.field(4)->maxLength(), 30);
}

TEST_F(EditorTest, AStoreWhileAnEditIsPendingKeepsBoth)
{
    window();
    exec(QStringLiteral("delete from QRG160"));
    exec(QStringLiteral("insert into QRG160 (nr, text) values ('1', 'old')"));
    EditorWindow &w = memory::frmMEM();
    // The text is only typed, not saved, so the editor holds an edit the database does not know
    // about when the next line adds a row to the same table.
    w.field(3)->setText(QStringLiteral("typed"));
    const auto r = memory::MemoryStore::append(memory::mainDatabasePath(), QStringLiteral("QRG160"),
                                               {{QStringLiteral("text"), QStringLiteral("stored")}});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(w.field(3)->text(), QStringLiteral("typed"));
    // The editor takes up the row stored by someone else at once, yet keeps the typed text and its
    // place. The save that follows must write to row 1, although the table has grown since the
    // edit began.
    EXPECT_EQ(w.rowCount(), 2);
    ASSERT_TRUE(w.save());
    EXPECT_EQ(rows(QStringLiteral("select nr, text from QRG160 order by nr")),
              (QStringList{QStringLiteral("1|typed"), QStringLiteral("2|stored")}));

    // A row being added stays too.
    ASSERT_TRUE(w.append());
    // A number typed by hand is kept, unlike a proposed one. The store counts saved rows only, so
    // its row becomes 3 and the pending 9 stays as it is.
    w.field(0)->setText(QStringLiteral("9"));
    w.field(3)->setText(QStringLiteral("adding"));
    ASSERT_TRUE(memory::MemoryStore::append(memory::mainDatabasePath(), QStringLiteral("QRG160"),
                                            {{QStringLiteral("text"), QStringLiteral("stored2")}})
                    .ok);
    // The added row always stands last. The stored row goes in before it, which moves it from
    // position 3 to 4 without touching what was typed.
    EXPECT_EQ(w.recordCaption(), QStringLiteral("Record: 4"));
    EXPECT_EQ(w.field(3)->text(), QStringLiteral("adding"));
    ASSERT_TRUE(w.save());
    EXPECT_EQ(rows(QStringLiteral("select nr, text from QRG160 order by nr")),
              (QStringList{QStringLiteral("1|typed"), QStringLiteral("2|stored"), QStringLiteral("3|stored2"),
                           QStringLiteral("9|adding")}));
}

TEST_F(EditorTest, TheCloseBoxRefreshesTheListsLikeTheCloseButton)
{
    Root &r = window();
    r.memory->loadDataBase();
    // The list's length is taken before the edit because the table may already hold rows from the
    // seeded folder; only the difference counts.
    const int before = r.memory->model(QStringLiteral("List160m"))->rowCount();
    EditorWindow &w = memory::frmMEM();
    ASSERT_TRUE(w.append());
    w.field(1)->setText(QStringLiteral("1.850.000"));
    ASSERT_TRUE(w.save());
    // Saving alone does not update the list the main window shows. The new row appears there after
    // the editor has closed, so a way of closing that skipped the refresh would leave the list out
    // of date.
    EXPECT_EQ(r.memory->model(QStringLiteral("List160m"))->rowCount(), before);
    // close() goes through the window's close event, as the box in the title bar does, and not
    // through closeEditor(), which the other tests call.
    w.close();
    EXPECT_EQ(r.memory->model(QStringLiteral("List160m"))->rowCount(), before + 1);
    EXPECT_TRUE(w.unloaded());
}

TEST_F(EditorTest, TheSkedEditorsCalendarWritesTheDate)
{
    window();
    EditorWindow &w = memory::frmSKED();
    ASSERT_NE(w.calendar(), nullptr);
    EXPECT_EQ(w.calendar()->selectedDate(), QDate::currentDate());
    // The picked date goes into the current row, so a row is added first to receive it.
    // datePicked() is called directly in place of a click in the calendar.
    ASSERT_TRUE(w.append());
    w.datePicked(QDate(2026, 12, 11));
    EXPECT_EQ(w.field(1)->text(), memory::bookDate(QDate(2026, 12, 11)));
    EXPECT_EQ(w.field(7)->maxLength(), 1);
}

// ---- The log entry dialog ---------------------------------------------------------------------------------

TEST_F(EditorTest, ALogEntryStoresTheRadiosStateAndIsConfirmedOnceStored)
{
    window(14200000, LampUsb);
    exec(QStringLiteral("delete from LOG"));
    memory::LogDialog &d = memory::openLogDialog(QPoint(10, 20));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Logbook save "));
    EXPECT_EQ(d.txtDate->text(), memory::bookDate(QDateTime::currentDateTimeUtc().date()));
    d.txtCallsign->setText(QStringLiteral("test1"));
    // Both texts come from the running clock, so they are read from the dialog before store(),
    // after which it is no longer the current one. Working them out again later could differ by a
    // second.
    const QString date = d.txtDate->text(), time = d.txtTime->text();
    ASSERT_TRUE(d.store());
    // Besides the callsign nothing was typed: frequency and mode come from the radio, both reports
    // start as 59, and contact and QSL status as none. The callsign is stored in capitals and, the
    // table being empty, the number is 1.
    EXPECT_EQ(rows(QStringLiteral("select nr, date, time, callsign, name, frequenzy, mode, rxRST, txRST, contact, "
                                  "QTH, QSLstatus, description from LOG")),
              QStringList{QStringLiteral("1|%1|%2|TEST1||14.200.000|USB|59|59||none|none|").arg(date, time)});
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral(" writing to logbook database completed... ")});
    EXPECT_EQ(memory::currentLogDialog(), nullptr);
}

TEST_F(EditorTest, AFailingLogInsertKeepsTheDialogAndSaysWhy)
{
    window();
    // The trigger makes every insert fail with a text of its own, which has to reach the user.
    // Unlike a locked database this is reported at once, with no further tries: the single message
    // is there without the clock being advanced.
    exec(QStringLiteral("create trigger closed before insert on LOG begin select raise(abort, 'logbook closed'); end"));
    memory::LogDialog &d = memory::openLogDialog(QPoint());
    d.txtCallsign->setText(QStringLiteral("DL1AB"));
    EXPECT_FALSE(d.store());
    EXPECT_EQ(memory::currentLogDialog(), &d);
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.cmdOk->isEnabled());
    EXPECT_EQ(d.txtCallsign->text(), QStringLiteral("DL1AB"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("logbook closed"))) << messages[0].text.toStdString();
    // The message that storing is completed must not appear in any form when the insert failed.
    EXPECT_FALSE(messages[0].text.contains(QStringLiteral("completed")));
}

TEST_F(EditorTest, TheDeleteButtonAsksFirstNamingTheRowAndNoKeepsIt)
{
    window();
    exec(QStringLiteral("delete from LOG"));
    exec(QStringLiteral("insert into LOG (nr, date, callsign) values ('1', '11.12.26', 'DL1ABC'), "
                        "('2', '12.12.26', 'DK2AA')"));
    EditorWindow &w = memory::frmLOG();
    ASSERT_TRUE(w.moveFirst());
    QMessageBox::StandardButton answer = QMessageBox::No;
    QStringList asked;
    // The handler holds answer by reference, so the test can change the reply between two clicks
    // without installing another one. The questions are gathered in a list of their own.
    setMessageHandler([&](const MessageRecord &m) {
        asked.push_back(m.text);
        return answer;
    });
    auto *del = w.findChild<QPushButton *>(QStringLiteral("cmdDelete"));
    ASSERT_NE(del, nullptr);

    del->click();
    // The question names the row by callsign and date, so the user can see which one is about to
    // go. The empty name in that row plays no part.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Delete DL1ABC, 11.12.26 ?")});
    EXPECT_EQ(rows(QStringLiteral("select callsign from LOG order by nr")), (QStringList{"DL1ABC", "DK2AA"}));

    answer = QMessageBox::Yes;
    // The refused delete left the first row current, so the second click asks about the same row
    // and now removes it. Only DK2AA remains.
    del->click();
    EXPECT_EQ(rows(QStringLiteral("select callsign from LOG order by nr")), QStringList{"DK2AA"});
    w.closeEditor();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(EditorTest, AStoreThatMeetsABusyBookIsTriedAgainAndNothingTypedIsLost)
{
    window();
    Database other;  // another copy of the program, writing
    ASSERT_TRUE(other.open(memory::mainDatabasePath()));
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "released in time" : "held throughout");
        messages.clear();
        memory::LogDialog &d = memory::openLogDialog(QPoint());
        d.txtCallsign->setText(QStringLiteral("dl1abc"));
        // An exclusive transaction locks out other connections to the file, so the dialog's insert
        // finds the database busy. The same second connection serves both passes, which is why
        // each has to end its transaction.
        ASSERT_TRUE(other.exec(QStringLiteral("begin exclusive")));
        // False only means that nothing is stored yet. The dialog stays open and goes on trying by
        // timer, and the test drives those tries through the fixture's clock instead of waiting.
        EXPECT_FALSE(d.store());
        // Two tries pass while the lock is held. They stay silent, and the OK button stays off so
        // that a second click cannot store the same contact twice.
        clock.advance(memory::MemoryStore::kBusyRetryMs * 2);
        EXPECT_TRUE(messages.empty());
        EXPECT_FALSE(d.cmdOk->isEnabled()) << "no second store meanwhile";
        if (released) {
            ASSERT_TRUE(other.exec(QStringLiteral("commit")));
            // With the lock gone, the next try alone must be enough: the row is there and the
            // dialog has unloaded itself without another click.
            clock.advance(memory::MemoryStore::kBusyRetryMs);
            EXPECT_TRUE(d.unloaded());
            EXPECT_EQ(rows(QStringLiteral("select callsign from LOG where callsign = 'DL1ABC'")),
                      QStringList{QStringLiteral("DL1ABC")});
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            continue;
        }
        // Together with the two intervals already gone by, this runs past the last permitted try.
        // Only then is the user told, once, and the dialog gets its button back with the callsign
        // still in it, in capitals.
        clock.advance(memory::MemoryStore::kBusyRetryMs * memory::MemoryStore::kBusyRetries);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].text.contains(Database::kBusyText));
        EXPECT_FALSE(d.unloaded());
        EXPECT_EQ(d.txtCallsign->text(), "DL1ABC");
        EXPECT_TRUE(d.cmdOk->isEnabled());
        // Releases the lock before the connection and the dialog go away, so that nothing later in
        // the test runs into it.
        ASSERT_TRUE(other.exec(QStringLiteral("rollback")));
        d.unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(EditorTest, TheLookupShowsAPageAndFetchesTheNextAtTheEndOfTheList)
{
    window();
    exec(QStringLiteral("delete from LOG"));
    // The callsigns run from DL001 to DL450. The zeros keep alphabetical and numerical order the
    // same, so the position in the list tells which row must stand there.
    exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 450) "
                        "insert into LOG (nr, callsign) select i, printf('DL%03d', i) from n"));
    memory::LogDialog &d = memory::openLogDialog(QPoint());
    d.txtCallsign->setText(QStringLiteral("dl"));
    d.lookup();
    ASSERT_EQ(d.listModel->rowCount(), memory::LogDialog::kLookupPage);
    // fetchMoreLookup() is called directly, as reaching the end of the list would do. A call with
    // nothing left must add nothing: the list has to end at exactly 450 lines.
    d.fetchMoreLookup();
    d.fetchMoreLookup();
    d.fetchMoreLookup();  // nothing left
    const QStringList lines = d.listModel->stringList();
    ASSERT_EQ(lines.size(), 450);
    // Checking every line, and not just their number, shows that no row was skipped or repeated
    // where one page joins the next. The call is padded to three digits, so the first line must
    // start with DL001 and a space.
    for (int i = 0; i < lines.size(); ++i)
        ASSERT_TRUE(lines[i].startsWith(QStringLiteral("DL%1 ").arg(i + 1, 3, 10, QLatin1Char('0')))) << i;
    d.unload();
}

TEST_F(EditorTest, TheLookupListsPrefixMatchesInAnyCaseAndTheDetailsOfAQuotedCall)
{
    window();
    exec(QStringLiteral("delete from LOG"));
    // Each row is there for one trap: mixed case, a missing callsign, a quote that could end an
    // SQL string early, and a percent sign that LIKE would read as a wildcard.
    exec(QStringLiteral("insert into LOG (nr, callsign, name, qth) values ('1', 'DL1ABC', 'Ann', 'Bonn'), "
                        "('2', 'dl1xyz', 'Bob', ''), ('3', 'DK2AA', 'Cy', ''), ('4', NULL, 'Nil', ''), "
                        "('5', 'DL1''Q', 'Quo', 'Here'), ('6', 'D%X', '', '')"));
    memory::LogDialog &d = memory::openLogDialog(QPoint());
    // Sorting ignores case, so dl1xyz follows DL1ABC, and the quote comes before letters. An empty
    // text lists every row that has a callsign, which leaves out the one with NULL. D% finds D%X
    // alone because the sign is taken literally, and x finds nothing although dl1xyz contains it,
    // since only the start counts.
    const struct {
        const char *typed;
        QStringList calls;
    } cases[] = {
        {"dl1", {"DL1'Q", "DL1ABC", "dl1xyz"}},
        {"DL1A", {"DL1ABC"}},
        {"", {"D%X", "DK2AA", "DL1'Q", "DL1ABC", "dl1xyz"}},
        {"D%", {"D%X"}},
        {"x", {}},
    };
    for (const auto &c : cases) {
        d.txtCallsign->setText(QLatin1String(c.typed));
        d.lookup();
        QStringList calls;
        // A line holds the callsign, padded with spaces, and then the other columns, so the part
        // before the first space is the callsign alone.
        for (const QString &line : d.listModel->stringList())
            calls.push_back(line.section(QLatin1Char(' '), 0, 0));
        EXPECT_EQ(calls, c.calls) << c.typed;
    }
    d.txtCallsign->setText(QStringLiteral("dl1'"));
    d.lookup();
    ASSERT_EQ(d.listModel->rowCount(), 1);
    // The columns have fixed widths so that they line up in the list: 8 characters for the
    // callsign, 12 for the name and 7 for the location.
    EXPECT_EQ(d.listModel->stringList().front(), QStringLiteral("DL1'Q   Quo         Here   "));
    d.showDetails(0);
    // Asked twice for the same row, the details are added below the earlier ones and not put in
    // their place, hence the count of 2.
    d.showDetails(0);
    const QString details = d.Text2->toPlainText();
    EXPECT_EQ(details.count(QStringLiteral("Callsign\t\t: DL1'Q")), 2);
    EXPECT_TRUE(details.contains(QStringLiteral("Location\t\t: Here")));
}

// ---- The sked entry dialog --------------------------------------------------------------------------------

TEST_F(EditorTest, ASkedEntryStoresItsFieldsCutToTheirLimits)
{
    window(7050000, LampLsb);
    exec(QStringLiteral("delete from SKED"));
    exec(QStringLiteral("insert into SKED (nr) values ('4')"));
    memory::SkedDialog &d = memory::openSkedDialog(QPoint());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Schedule edit (sked)"));
    // The second argument stands for the current moment. The day comes from the first and only the
    // time from the second, so 1 December leaves no trace and the result is 11 December at
    // 09:05:07.
    d.datePicked(QDate(2026, 12, 11), QDateTime(QDate(2026, 12, 1), QTime(9, 5, 7)));
    EXPECT_EQ(d.txtFields[1]->text(), memory::bookDate(QDate(2026, 12, 11)));
    // Only the first eight characters are compared, because the box may hold more after the
    // seconds.
    EXPECT_EQ(d.txtFields[2]->text().left(8), QStringLiteral("09:05:07"));
    d.txtFields[3]->setText(QStringLiteral("W1AW"));
    // The last column holds a single character, so 12 is stored as 1. The row also gets number 5
    // after the 4 already there, and the radio's frequency and LSB mode.
    d.txtFields[7]->setText(QStringLiteral("12"));
    const QString date = d.txtFields[1]->text(), time = d.txtFields[2]->text();
    ASSERT_TRUE(d.store());
    EXPECT_TRUE(rows(QStringLiteral("select nr, date, time, callsign, frequenzy, mode, description, skip from SKED"))
                    .contains(QStringLiteral("5|%1|%2|W1AW|7.050.000|LSB||1").arg(date, time)));
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral(" writing to skedbook database completed... ")});
}

TEST_F(EditorTest, TheLogButtonOpensTheLogDialog)
{
    Root &r = window();
    RadioStateDoor(*r.radio).setCatOn(true);
    StorePart *part = StorePart::of(r);
    ASSERT_NE(part, nullptr);
    part->EnterLog_Click();
    // The second click comes while the dialog from the first is still open. Afterwards there must
    // be a current dialog, and it must be visible.
    part->EnterLog_Click();
    ASSERT_NE(memory::currentLogDialog(), nullptr);
    EXPECT_TRUE(memory::currentLogDialog()->isVisible());
}

}  // namespace
}  // namespace pelorin::test

namespace pelorin::test {
namespace {

TEST_F(EditorTest, ALogEntryIsStoredWhileTheGridHasReadOnlyPartOfALongLogbook)
{
    Root &r = window();
    exec(QStringLiteral("delete from LOG"));
    exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
                        "insert into LOG (nr, callsign) select i, 'C' || i from n"));
    // An empty result means that the grid was bound. With 2000 rows it has read only the first
    // part of the table when the dialog stores its entry.
    ASSERT_TRUE(memory::bindGrid(r.logGrid).isEmpty());
    memory::LogDialog &d = memory::openLogDialog(QPoint());
    d.txtCallsign->setText(QStringLiteral("late"));
    // A read the grid left open would make the insert wait for the lock and then fail.
    EXPECT_TRUE(d.store()) << messageTexts().join(QLatin1Char('/')).toStdString();
    // The entry was numbered after the whole table, 2001, and not after the part the grid had
    // read. The callsign was typed as late and is looked up in capitals, as the dialog stores it.
    EXPECT_EQ(rows(QStringLiteral("select nr from LOG where callsign = 'LATE'")), QStringList{QStringLiteral("2001")});
}

}  // namespace
}  // namespace pelorin::test
