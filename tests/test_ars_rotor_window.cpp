// The ARS rotor window's panels (the info frame, "Manual commands" taking the place of "Interface
// correction"), and a special memory write that waits for the rotor's position before it stores.
#include "tests/Fixture.h"

#include "memory/MemoryLists.h"
#include "memory/SpecialWrite.h"
#include "memory/StorePart.h"
#include "platform/Database.h"
#include "satellite/ArsRotorWindow.h"

#include <QGroupBox>
#include <QPushButton>

namespace pelorin::test {
namespace {

class ArsRotorPanels : public RadioFixture { };

// The two group boxes share one place in the window and sharedPlaceGroup() names the one that has
// it. Opening the info frame changes nothing there. Closing it brings Frame2 in for good.
TEST_F(ArsRotorPanels, InfoAndCloseBringManualCommandsInPlaceOfTheCorrection)
{
    ArsRotorWindow w;
    EXPECT_EQ(w.Command7->text(), QStringLiteral("info abt. ARS"));
    EXPECT_EQ(w.Frame5->title(), QStringLiteral("Info about the ARS rotor interface"));
    EXPECT_FALSE(w.infoShown());
    EXPECT_EQ(w.sharedPlaceGroup(), w.Frame8) << "Manual commands start hidden";

    w.Command7->click();
    EXPECT_TRUE(w.infoShown());
    EXPECT_EQ(w.sharedPlaceGroup(), w.Frame8);

    w.Command8->click();
    EXPECT_FALSE(w.infoShown());
    EXPECT_EQ(w.sharedPlaceGroup(), w.Frame2);
    EXPECT_EQ(w.Frame2->title(), QStringLiteral("Manual commands"));
    // A second round must not swap the two back: closing the info sets the manual commands and
    // does not toggle them.
    w.Command7->click();
    w.Command8->click();
    EXPECT_EQ(w.sharedPlaceGroup(), w.Frame2) << "and stays there";
}

// Holds the rotor's answer back and calls it in when the test chooses, so the special write can be
// watched between the press and the row. The rows are read straight from the database file.
class ArsSpecialWrite : public RootFixture {
protected:
    void TearDown() override
    {
        // The rotor's reader belongs to the memory code and not to the main window, so it is reset
        // by itself before the window goes.
        memory::setRotorReader({});
        RootFixture::TearDown();
    }
    // Gives the table as one text, columns joined by "|" and rows by line breaks, so an empty
    // table is an empty text and a second row would make the comparison fail.
    static QString rows(const QString &table)
    {
        // Opens a read-only connection for each call, so it sees what has been written and not
        // what the program still holds.
        Database db;
        EXPECT_TRUE(db.open(memory::specialDatabasePath(), Database::Mode::ReadOnly));
        DbRows rs = db.query(QStringLiteral("select frequenzy,az,el,serial from ") + table);
        QStringList out;
        while (rs.next())
            out.push_back(rs.texts().join(QLatin1Char('|')));
        return out.join(QLatin1Char('\n'));
    }
};

TEST_F(ArsSpecialWrite, TheRowWaitsForTheRotorsAnswerAndKeepsThePressesState)
{
    struct Case {
        const char *name;
        std::optional<memory::RotorReading> answer;
        const char *row;
    };
    // With an answer the row carries azimuth, elevation and a 1 in the last column. Without one
    // the row is still stored, with 0 in all three.
    const Case cases[] = {
        {"answered", memory::RotorReading{QStringLiteral("123.5"), QStringLiteral("45")}, "145.500.000|123.5|45|1"},
        {"no answer", std::nullopt, "145.500.000|0|0|0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        root.reset();
        Root &r = rootWithCatOn();
        ASSERT_TRUE(seedProgramFolder().isEmpty());
        showFrequency(r, 0, QStringLiteral("145.500.000"));
        {
            // The freshly seeded table may hold rows of its own, so it is emptied first. The block
            // closes this connection before the write under test begins.
            Database db;
            ASSERT_TRUE(db.open(memory::specialDatabasePath(), Database::Mode::ReadWrite));
            ASSERT_TRUE(db.exec(QStringLiteral("delete from QRGSpec")));
        }
        memory::RotorAnswer pending;
        // Keeps the callback without calling it, which leaves the write waiting for as long as the
        // test likes.
        memory::setRotorAsker([&](memory::RotorAnswer answer) { pending = std::move(answer); });

        memory::WriteSpecialBank(*StorePart::of(r), 1);
        // The second press comes while the first still waits. It must not lead to another row,
        // which the single row expected below confirms.
        memory::WriteSpecialBank(*StorePart::of(r), 1);
        ASSERT_TRUE(pending) << "the rotor is asked";
        EXPECT_TRUE(memory::specialWriteRunning(*StorePart::of(r)));
        EXPECT_EQ(rows(QStringLiteral("QRGSpec")), QString()) << "nothing stored before the answer";
        // VFO1 moves meanwhile: the row keeps what the press found.
        showFrequency(r, 0, QStringLiteral("144.300.000"));
        pending(c.answer);
        EXPECT_EQ(rows(QStringLiteral("QRGSpec")), QLatin1String(c.row));
        // The write goes on for a while after its row is stored. The loop moves the clock by up to
        // ten seconds and leaves as soon as the write is done.
        for (int ms = 0; ms < 10'000 && memory::specialWriteRunning(*StorePart::of(r)); ++ms)
            clock.advance(1);
        EXPECT_FALSE(memory::specialWriteRunning(*StorePart::of(r)));
        memory::setRotorReader({});
    }
}

}  // namespace
}  // namespace pelorin::test
