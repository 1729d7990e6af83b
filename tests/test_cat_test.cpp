// The CAT command test window against the simulated transceiver: the exact bytes of a send, the
// refusal of a bad box, the reply list, the confirmation by mouse only, and the port, the poll and the
// handshake lines left as they were when it closes.
#include "tests/Fixture.h"

#include "cattest/CatExchange.h"
#include "cattest/CatTestWindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>

namespace pelorin::test {
namespace {

using cattest::CatExchange;
using cattest::CatTestWindow;

// Shared helpers for the window tests: each opens the window, fills the five boxes, ticks the
// confirmation and reads back the reply list, while the fixture's link and clock show what was
// written and move time on.
class CatTestTest : public RootFixture {
protected:
    CatTestWindow &open()
    {
        cattest::openCatTestWindow();
        CatTestWindow *w = cattest::catTestWindow();
        EXPECT_TRUE(w);
        return *w;
    }
    // Boxes 0 to 3 are the data bytes and box 4 is the opcode. The texts go in unchecked, so a bad
    // one reaches the window's own conversion when the send button is clicked.
    static void setBoxes(CatTestWindow &w, const std::array<const char *, 5> &texts)
    {
        for (int i = 0; i < 5; ++i)
            w.Txt[size_t(i)]->setText(QLatin1String(texts[size_t(i)]));
    }
    // Rows come back top to bottom with their leading space kept, so expectations must be written
    // as " 20", not "20".
    static QStringList listed(const CatTestWindow &w)
    {
        QStringList out;
        for (int i = 0; i < w.Text2->count(); ++i)
            out << w.Text2->item(i)->text();
        return out;
    }
    // A mouse click on the confirmation box.
    static void clickConfirm(CatTestWindow &w)
    {
        // Six pixels from the left edge at half height falls on the box's indicator; a check box
        // ignores a click outside its clickable area.
        const QPoint at(6, w.Check2->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, w.Check2->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // The release carries NoButton as its held buttons, because that argument is the state
        // after the event. Both events are delivered synchronously, so the box has toggled on
        // return, and a second call unticks it again.
        QMouseEvent release(QEvent::MouseButtonRelease, at, w.Check2->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(w.Check2, &press);
        QCoreApplication::sendEvent(w.Check2, &release);
    }
};

TEST_F(CatTestTest, BoxTextsConvertOnlyToBytesAndSlidersWriteHex)
{
    struct Case {
        const char *text;
        int byte;  // -1: refused
    };
    for (const Case c : {Case{"&H00", 0}, Case{"&HFF", 255}, Case{"&hA", 10}, Case{" 12 ", 12}, Case{"255", 255},
                         Case{"", -1}, Case{"256", -1}, Case{"&H100", -1}, Case{"-1", -1}, Case{"abc", -1},
                         Case{"&H", -1}, Case{"&HG1", -1}, Case{"1.5", -1}, Case{"+5", -1}}) {
        SCOPED_TRACE(c.text);
        const auto b = cattest::byteOf(QLatin1String(c.text));
        // An empty result maps to -1, which no byte can equal, so "&H00" giving 0 stays distinct
        // from a refusal.
        EXPECT_EQ(b ? int(*b) : -1, c.byte);
    }
    // Box texts are unpadded hex with the &H prefix, while list texts are decimal with a leading
    // space.
    EXPECT_EQ(cattest::boxTextOf(10), "&HA");
    EXPECT_EQ(cattest::boxTextOf(0), "&H0");
    EXPECT_EQ(cattest::listTextOf(65), " 65");
}

TEST_F(CatTestTest, ASendWritesTheFiveBytesOnceAndListsEveryByteOfTheReply)
{
    Root &r = rootWithCatOn();
    CatTestWindow &w = open();
    EXPECT_FALSE(r.radio->pollRunning()) << "the poll is held while the window is open";
    clickConfirm(w);
    ASSERT_TRUE(w.Command2->isEnabled());
    w.slider[1]->setValue(10);
    EXPECT_EQ(w.Txt[1]->text(), "&HA");

    // Five zero bytes: the simulator ignores them and nothing comes back.
    setBoxes(w, {"&H00", "&H00", "&H00", "&H00", "&H00"});
    // Switching CAT on has already written frames; clearing here leaves only this send in the
    // record.
    link.clearRecords();
    w.Command2->click();
    EXPECT_EQ(link.writtenBytes(), QByteArray(5, '\0'));
    EXPECT_TRUE(w.exchange().waiting()) << "the send returns at once";
    // The reply wait runs on the test's clock, so it ends only when that is advanced; 20 ms past
    // the limit is enough.
    clock.advance(CatExchange::kReplyWaitMs + 20);
    EXPECT_FALSE(w.exchange().waiting());
    EXPECT_TRUE(listed(w).isEmpty());

    // Reading the main VFO: all five bytes of the reply are listed.
    link.sim().setFrequency(145'500'000);
    // The reply is the frequency in 10 Hz units as packed decimal digits, then the mode: 145500000
    // Hz is 14550000, so bytes 14 55 00 00 hex and 08, listed in decimal as 20, 85, 0, 0 and 8.
    link.sim().setMode(0x08);
    // Four spellings of zero must all convert to the same byte.
    setBoxes(w, {"&H00", "0", "&H0", "00", "&H03"});
    link.clearRecords();
    w.Command2->click();
    EXPECT_EQ(link.writtenBytes(), bytes({0, 0, 0, 0, 0x03}));
    clock.advance(CatExchange::kReplyWaitMs + 20);
    EXPECT_EQ(listed(w), (QStringList{" 20", " 85", " 0", " 0", " 8"}));
    EXPECT_EQ(w.Text3->text(), " 5");
}

TEST_F(CatTestTest, ABadBoxIsNamedAndNothingIsWritten)
{
    rootWithCatOn();
    CatTestWindow &w = open();
    clickConfirm(w);
    struct Case {
        std::array<const char *, 5> boxes;
        const char *named;
    };
    // The bad box is the first, one in the middle and the last, so a check that stops early or
    // skips the opcode is caught.
    for (const Case &c :
         {Case{{"", "&H00", "&H00", "&H00", "&H00"}, "data1"}, Case{{"&H00", "&H00", "256", "&H00", "&H00"}, "data3"},
          Case{{"&H00", "&H00", "&H00", "&H00", "opcode"}, "opcode"}}) {
        SCOPED_TRACE(c.named);
        setBoxes(w, c.boxes);
        link.clearRecords();
        w.Command2->click();
        // All five boxes must be converted before the first byte goes out; a partial frame would
        // show here.
        EXPECT_TRUE(link.writes().isEmpty());
        EXPECT_TRUE(w.statusLine->text().startsWith(QLatin1String(c.named) + QLatin1Char(':')))
            << w.statusLine->text().toStdString();
    }
}

TEST_F(CatTestTest, TheConfirmationOpensTheControlsByMouseOnly)
{
    makeRoot();
    CatTestWindow &w = open();
    EXPECT_FALSE(w.Command2->isEnabled());
    w.Check2->click();  // the keyboard's way (Space): no mouse press on the box
    EXPECT_TRUE(w.Check2->isChecked());
    EXPECT_FALSE(w.Command2->isEnabled());
    // Unticked first, since the mouse click toggles: from a ticked box it would untick it and
    // leave the controls closed.
    w.Check2->setChecked(false);
    clickConfirm(w);
    EXPECT_TRUE(w.Command2->isEnabled());
    EXPECT_TRUE(w.Txt[4]->isEnabled());
    clickConfirm(w);
    EXPECT_FALSE(w.Command2->isEnabled());
}

TEST_F(CatTestTest, ClosingLeavesThePortThePollAndTheLinesAsTheyWere)
{
    {
        SCOPED_TRACE("CAT on, port open");
        Root &r = rootWithCatOn();
        ASSERT_TRUE(r.radio->pollRunning());
        link.clearRecords();
        CatTestWindow &w = open();
        EXPECT_FALSE(r.radio->pollRunning());
        w.Command3->click();
        // Lets the events posted by closing run before the port, the poll and the window pointer
        // are checked.
        pumpEvents();
        EXPECT_TRUE(r.catPort->portOpen());
        EXPECT_TRUE(r.radio->pollRunning());
        EXPECT_TRUE(link.lineChanges().isEmpty());
        EXPECT_FALSE(cattest::catTestWindow());
        // The second case needs a fresh root with its port closed; r must not be used after this.
        root.reset();
        unloadAllWindows();
    }
    {
        SCOPED_TRACE("port closed");
        Root &r = makeRoot();
        r.catPort->setCommPort(1);
        ASSERT_FALSE(r.catPort->portOpen());
        CatTestWindow &w = open();
        EXPECT_TRUE(r.catPort->portOpen()) << "the test opens the port it needs";
        w.close();
        pumpEvents();
        EXPECT_FALSE(r.catPort->portOpen());
        EXPECT_FALSE(r.radio->pollRunning());
    }
}

TEST_F(CatTestTest, TheReceiveTimerListsBytesThatComeLater)
{
    rootWithCatOn();
    CatTestWindow &w = open();
    clickConfirm(w);
    w.Check1->setChecked(true);
    setBoxes(w, {"&H00", "&H00", "&H00", "&H00", "&HE7"});
    w.Command2->click();
    EXPECT_FALSE(w.exchange().waiting()) << "the receive timer takes the reply";
    clock.advance(200);
    EXPECT_EQ(listed(w).size(), 1);
}

TEST_F(CatTestTest, APttFrameWrittenByHandKeysAsAnyOtherAndClosingReleasesIt)
{
    // Stored before any root is built, so that each one starts with the setting.
    store(QStringLiteral("TX"), QStringLiteral("TXoffTimer"), QStringLiteral("1"));
    const QByteArray pttOn = bytes({0, 0, 0, 0, 0x08}), pttOff = bytes({0, 0, 0, 0, 0x88});
    enum class End { TxOffTimer, ClosingTheWindow, ReleasedByHand };
    for (const End end : {End::TxOffTimer, End::ClosingTheWindow, End::ReleasedByHand}) {
        SCOPED_TRACE(int(end));
        Root &r = rootWithCatOn();
        CatTestWindow &w = open();
        clickConfirm(w);
        setBoxes(w, {"&H00", "&H00", "&H00", "&H00", "&H08"});
        w.Check1->setChecked(true);  // no reply wait
        w.Command2->click();
        ASSERT_TRUE(link.sim().ptt());
        // The radio knows it is keyed: the lamp, the TX-off timer and every release see it.
        EXPECT_EQ(r.radio->pttKeyedBy(), Radio::PttKey::Cat);
        EXPECT_TRUE(r.radio->transmitting());
        EXPECT_TRUE(r.radio->pttKeyed());
        // Cleared after keying, so from here on the record holds nothing but release frames.
        link.clearRecords();
        switch (end) {
        case End::TxOffTimer:
            // Steps of one second with events handled between them let the timer act within 60
            // simulated seconds.
            for (int s = 0; s < 60; ++s) {
                clock.advance(1000);
                pumpEvents();
            }
            EXPECT_EQ(writes(), QList<QByteArray>{pttOff});
            break;
        // Nothing to do here: the release must come from the close button clicked below.
        case End::ClosingTheWindow:
            break;
        case End::ReleasedByHand:
            setBoxes(w, {"&H00", "&H00", "&H00", "&H00", "&H88"});
            w.Command2->click();
            EXPECT_EQ(writes(), QList<QByteArray>{pttOff});
            break;
        }
        if (end != End::ClosingTheWindow) {
            EXPECT_FALSE(link.sim().ptt());
            EXPECT_EQ(r.radio->pttKeyedBy(), Radio::PttKey::None);
            EXPECT_FALSE(r.radio->transmitting());
        }
        // The record is not cleared after the timer's or the hand-sent release, so a second
        // release on closing would make the list two frames long and fail.
        w.Command3->click();
        pumpEvents();
        // Closing releases what the window keyed, and only once.
        EXPECT_EQ(writes(), QList<QByteArray>{pttOff});
        EXPECT_FALSE(link.sim().ptt());
        EXPECT_FALSE(r.radio->pttKeyed());
        EXPECT_FALSE(r.radio->transmitting());
        root.reset();
        unloadAllWindows();
    }
}

}  // namespace
}  // namespace pelorin::test
