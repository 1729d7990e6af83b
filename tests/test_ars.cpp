// The automatic repeater shift: its dialog of eight ranges, the range check that applies a range's
// shift and offset, the ARS switch and the dialog's standard offset buttons.
#include "tests/Fixture.h"

#include "transmit/ShiftVocabulary.h"
#include "transmit/TransmitPart.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

namespace pelorin::test {
namespace {

// The shift frames and the offset frames both end in 0x09, so the tests tell them apart by the
// first byte: 0x09 for minus, 0x49 for plus, 0x89 for simplex and 0 for an offset.
const QByteArray kMinus = bytes({0x09, 0, 0, 0, 0x09});
const QByteArray kPlus = bytes({0x49, 0, 0, 0, 0x09});
const QByteArray kSimplex = bytes({0x89, 0, 0, 0, 0x09});
const QString kNoRange = QStringLiteral("XXX . XXX . XXX");

// The offset travels as whole megahertz in the second byte and hundreds of kilohertz in the third.
// For 1.6 mhz, offsetFrame(1, 6) gives 00 01 06 00 09.
QByteArray offsetFrame(int mhz, int hundredKhz) { return bytes({0, mhz, hundredKhz, 0, 0x09}); }

// Asks for the widget's own hidden flag and not isVisible(), which would be false for a label as
// long as the window around it is not on the screen.
bool shown(const QWidget *w) { return !w->isHidden(); }

// The check sends one simplex frame for each row that does not hold, so the number of these frames
// tells how many rows it passed. Zero gives an empty list, which is what a hit in row 1 needs.
QList<QByteArray> simplexTimes(int n) { return QList<QByteArray>(n, kSimplex); }

// Drives the check from both sides: ranges come from the settings (storeRange) or straight from
// the dialog's boxes (setRange), the frequency comes from tuneVfo1. The result is read back in
// three places that must agree: the frames at the simulator, the labels of VFO1 (shift) and the
// flag in ArsApplied (appliedFlag).
class Ars : public RootFixture {
protected:
    QList<QByteArray> frames() { return link.sim().frames(); }
    // Empties both logs, since frames() reads the simulator's and link.writes() the link's. With
    // one of them left full, a later comparison would count frames of an earlier step.
    void clearLine()
    {
        link.sim().clearLog();
        link.clearRecords();
    }
    // Row numbers run from 1 to 8 and become part of the key, so row 3 writes qrg3begin, qrg3end
    // and offset3. This fills the settings and not the boxes, so it belongs before the dialog is
    // loaded.
    void storeRange(int row, const QString &begin, const QString &end, const QString &offset)
    {
        store(QStringLiteral("ars"), QStringLiteral("qrg%1begin").arg(row), begin);
        store(QStringLiteral("ars"), QStringLiteral("qrg%1end").arg(row), end);
        store(QStringLiteral("ars"), QStringLiteral("offset%1").arg(row), offset);
    }
    // A range as the dialog's boxes hold it (saved or not).
    static void setRange(int row, const QString &begin, const QString &end, const QString &offset)
    {
        // Touching the dialog loads it when it is not there yet, and the texts set here then
        // replace what it loaded. The boxes take them even while the row's edit box is unticked
        // and its fields are locked against the user.
        RepeaterDialog &rep = Repeater();
        rep.Text[RepeaterDialog::beginBox(row)]->setText(begin);
        rep.Text[RepeaterDialog::endBox(row)]->setText(end);
        rep.Combo[row]->setCurrentText(offset);
    }
    // The radio's VFO1 as the poll would leave it: on the frequency of a display text (unknown for a
    // text that holds none), the display showing the text.
    static void tuneVfo1(Root &r, const QString &display)
    {
        // Written into the radio's state directly, so nothing goes out on the line and a test may
        // tune after clearLine() without spoiling the frames it expects. The value -1 stands for a
        // frequency not known.
        RadioStateDoor(*r.radio).setFrequency(cat::Vfo::Main, rpt::textHz(display).value_or(-1));
        r.displays->setText(VfoDisplays::Vfo1, display);
    }
    // ARS on with the check's flags cleared and nothing on the line.
    Root &arsOn()
    {
        Root &r = rootWithCatOn();
        r.ARS_Click();
        // The click has already run the check, and a flag set by it would keep every later
        // ARSCheck() idle. The tests that start here want their own call to decide.
        r.ArsApplied.fill(false);
        clearLine();
        return r;
    }
    // Reads the labels as one text such as "-0.6mhz". A hidden RPTpic1 counts as "off" whatever
    // the two signs show, and if both signs were shown the text would begin with "+-" and match no
    // expectation.
    static QString shift(const Root &r)
    {
        if (r.RPTpic1->isHidden())
            return QStringLiteral("off");
        return (shown(r.Plus1) ? QStringLiteral("+") : QString()) +
               (shown(r.Minus1) ? QStringLiteral("-") : QString()) + r.RPTpic1->text();
    }
    // Gives the lowest flag that is set, or -1 for none. The twelve flags stand for the twelve
    // offsets, but in another order than the dialog's list: in the rows tested here plus shifts
    // have even numbers and minus shifts odd ones, as +1.6mhz with 6 and -1.6mhz with 7, while the
    // list puts minus first.
    static int appliedFlag(const Root &r)
    {
        for (int i = 0; i < 12; ++i)
            if (r.ArsApplied[i])
                return i;
        return -1;
    }
};

// ---- The check -----------------------------------------------------------------------------------------

TEST_F(Ars, EightStoredRangesAreAppliedByTheCheck)
{
    // One range with a frequency inside it, the two frames the hit must send, the caption without
    // its sign, and the index of the flag in ArsApplied.
    struct Row {
        const char *begin, *end, *offset, *inside;
        QByteArray shiftFrame, offset_;
        const char *caption;
        int flag;
    };
    // The ranges do not overlap, so each inside frequency can hit just its own row. The last row
    // lies below 1 MHz, where the texts have one group of digits fewer.
    const Row rows[8] = {
        {"1.800.000", "2.000.000", "-0.1mhz", "1.900.000", kMinus, offsetFrame(0, 1), "0.1mhz", 1},
        {"28.000.000", "29.700.000", "+0.6mhz", "29.600.000", kPlus, offsetFrame(0, 6), "0.6mhz", 2},
        {"50.000.000", "54.000.000", "-1.0mhz", "51.000.000", kMinus, offsetFrame(1, 0), "1.0mhz", 5},
        {"144.000.000", "146.000.000", "+1.6mhz", "145.500.000", kPlus, offsetFrame(1, 6), "1.6mhz", 6},
        {"430.000.000", "440.000.000", "-5.0mhz", "438.650.000", kMinus, offsetFrame(5, 0), "5.0mhz", 9},
        {"7.000.000", "7.200.000", "+7.6mhz", "7.100.000", kPlus, offsetFrame(7, 6), "7.6mhz", 10},
        {"14.000.000", "14.350.000", "+0.1mhz", "14.200.000", kPlus, offsetFrame(0, 1), "0.1mhz", 0},
        {"400.000", "600.000", "-7.6mhz", "500.000", kMinus, offsetFrame(7, 6), "7.6mhz", 11},
    };
    // The ranges are in the settings before the main window exists, so the first check finds them
    // however early the dialog is loaded. The array counts from 0 and the rows from 1.
    for (int i = 0; i < 8; ++i)
        storeRange(i + 1, QLatin1String(rows[i].begin), QLatin1String(rows[i].end), QLatin1String(rows[i].offset));
    Root &r = rootWithCatOn();
    tuneVfo1(r, QStringLiteral("21.200.000"));  // in no range
    r.ARS_Click();
    // No row holds, so each of the eight sends its simplex frame and no flag is set.
    EXPECT_EQ(frames(), simplexTimes(8));
    EXPECT_EQ(shift(r), "off");
    EXPECT_EQ(appliedFlag(r), -1);

    for (int i = 0; i < 8; ++i) {
        const Row &row = rows[i];
        SCOPED_TRACE(row.inside);
        tuneVfo1(r, QLatin1String(row.inside));
        // Without this the flag set for the previous row would keep the check idle and the next
        // range would never be tried.
        r.ArsApplied.fill(false);
        // Set by hand so that the test can see who clears it: a row that does not hold does, a row
        // that holds does not. It therefore survives just for the first range, which is hit before
        // any miss.
        r.transmit->ShiftOn = true;
        clearLine();
        r.ARSCheck();
        // For the third range (i = 2) the expected frames are two simplex frames for rows 1 and 2,
        // then the minus shift, then the offset of 1.0 mhz. Rows after the hit send nothing.
        EXPECT_EQ(frames(), (simplexTimes(i) + QList<QByteArray>{row.shiftFrame, row.offset_}));
        EXPECT_EQ(shift(r),
                  (row.shiftFrame == kPlus ? QStringLiteral("+") : QStringLiteral("-")) + QLatin1String(row.caption));
        EXPECT_EQ(appliedFlag(r), row.flag);
        EXPECT_EQ(r.transmit->ShiftOn, i == 0) << "every row tried before clears the shift";
        // Each frame must go out as a write of its own, not joined with the next one, which the
        // list of frames alone would not show.
        for (const auto &w : link.writes())
            EXPECT_EQ(w.bytes.size(), 5);
        // Applied: the check stays idle wherever the frequency goes.
        clearLine();
        // The frequency is now in no range, where an active check would send eight simplex frames.
        // Silence shows that the flag, and not the frequency, stops it.
        tuneVfo1(r, QStringLiteral("21.200.000"));
        r.ARSCheck();
        EXPECT_TRUE(frames().isEmpty());
    }
}

TEST_F(Ars, TheCheckFollowsTheRadiosFrequencyNotTheDisplaysText)
{
    // Sets the radio's state and the display apart from each other, which tuneVfo1 does not do, to
    // show which of the two the check reads.
    Root &r = arsOn();
    setRange(1, QStringLiteral("145.600.000"), QStringLiteral("145.800.000"), QStringLiteral("-0.6mhz"));
    // The display shows a text in no range (or none at all); the radio is inside the range.
    RadioStateDoor(*r.radio).setFrequency(cat::Vfo::Main, 145'700'000);
    // Were the display read, this text would put VFO1 in no range and the first frame would be
    // simplex.
    r.displays->setText(VfoDisplays::Vfo1, kNoRange);
    r.ARSCheck();
    // value(0) gives an empty array when nothing was sent, so a silent check fails here with a
    // message and does not read past the end of the list.
    EXPECT_EQ(frames().value(0), kMinus);
    EXPECT_EQ(shift(r), "-0.6mhz");

    // A frequency the radio has not told is in no range, whatever the display shows.
    r.ArsApplied.fill(false);
    // The other way round: the display names a frequency inside the range of row 1, but the
    // radio's own is unknown, so the minus shift must not appear.
    RadioStateDoor(*r.radio).setFrequency(cat::Vfo::Main, -1);
    r.displays->setText(VfoDisplays::Vfo1, QStringLiteral("145.700.000"));
    clearLine();
    r.ARSCheck();
    EXPECT_FALSE(frames().contains(kMinus));
}

TEST_F(Ars, FrequenciesCompareAsNumbers)
{
    // One range for row 1, the frequency on VFO1, and whether the range holds it.
    struct Case {
        const char *begin, *end, *display;
        bool holds;
    };
    // Compared as texts, 14.200.000 would lie between 1.800.000 and 2.000.000, and no text could
    // lie between 28.000.000 and 146.000.000. Both ends belong to the range, and 10 Hz beyond them
    // is outside. Spaces around a text and missing dots do no harm, but 145.8 is not taken for
    // 145.800.000, and a range with an end that names no frequency holds nothing.
    const Case cases[] = {
        {"1.800.000", "2.000.000", "1.900.000", true},
        {"1.800.000", "2.000.000", "14.200.000", false},
        {"1.800.000", "2.000.000", "145.500.000", false},
        {"28.000.000", "146.000.000", "145.500.000", true},
        {"28.000.000", "146.000.000", "29.600.000", true},
        {"144.000.000", "146.000.000", "14.500.000", false},
        {"145.600.000", "145.800.000", "145.600.000", true},
        {"145.600.000", "145.800.000", "145.800.000", true},
        {"145.600.000", "145.800.000", "145.599.990", false},
        {"145.600.000", "145.800.000", "145.800.010", false},
        {" 145.600.000", "145.800.000 ", "145.700.000", true},
        {"145600000", "145800000", "145.700.000", true},
        {"XXX . XXX . XXX", "XXX . XXX . XXX", "145.700.000", false},
        {"", "145.800.000", "145.700.000", false},
        {"145.600.000", "145.8", "145.700.000", false},
        {"abc", "zzz", "145.700.000", false},
        {"145.600.000", "145.800.000", "NO DEVICE  ", false},
    };
    Root &r = arsOn();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.begin) + " .. " + c.end + " / " + c.display);
        setRange(1, QLatin1String(c.begin), QLatin1String(c.end), QStringLiteral("-0.6mhz"));
        tuneVfo1(r, QLatin1String(c.display));
        // A case that holds leaves a flag behind, which would silence the check for the case after
        // it.
        r.ArsApplied.fill(false);
        clearLine();
        r.ARSCheck();
        // Row 1 is the only row with a range, so a hit sends its two frames with no simplex before
        // them, and a miss runs through all eight rows.
        EXPECT_EQ(frames(), (c.holds ? QList<QByteArray>{kMinus, offsetFrame(0, 6)} : simplexTimes(8)));
    }
}

TEST_F(Ars, WhatTheCheckDoesNotApply)
{
    // The steps build on one another: row 2 holds VFO1's frequency throughout, and each step
    // changes one thing that decides whether its shift is applied.
    Root &r = arsOn();
    tuneVfo1(r, QStringLiteral("145.700.000"));
    setRange(2, QStringLiteral("145.600.000"), QStringLiteral("145.800.000"), QStringLiteral("+0.6mhz"));

    // Transmitting: no range holds, and a shift set by hand goes.
    RadioStateDoor(*r.radio).setTransmitting(true);
    // A shift and sign set by hand, so that the labels have something to lose when the rows send
    // simplex.
    r.transmit->setVfo1ShiftOn(true);
    r.transmit->setVfo1Minus(true);
    r.ARSCheck();
    EXPECT_EQ(frames(), simplexTimes(8));
    EXPECT_EQ(shift(r), "off");
    // Back to receive, or no range would hold in the steps below either.
    RadioStateDoor(*r.radio).setTransmitting(false);

    // Overlapping rows: the lower row decides. An unticked edit box does not take a row out.
    Repeater().setChecked(1, false);
    // Row 1 now holds 145.700.000 as well as row 2 does. Its -1.6mhz goes out, flag 7 is set, and
    // the +0.6mhz of row 2 is not reached.
    setRange(1, QStringLiteral("145.000.000"), QStringLiteral("146.000.000"), QStringLiteral("-1.6mhz"));
    clearLine();
    r.ARSCheck();
    EXPECT_EQ(frames(), (QList<QByteArray>{kMinus, offsetFrame(1, 6)}));
    EXPECT_EQ(appliedFlag(r), 7);
    // Takes row 1 out again, so that it counts as one miss and row 2 gets its turn.
    setRange(1, kNoRange, kNoRange, QString());

    // An offset text outside the list ends the check after the rows before it, with no flag.
    for (const char *offset : {"choose offset", "", "+0.6MHZ", "+0.6mhz ", "+0.6 mhz"}) {
        SCOPED_TRACE(offset);
        // The offset is matched letter by letter: capitals, a space at the end and a space before
        // the unit each make it unknown, just as an empty text does.
        Repeater().Combo[2]->setCurrentText(QLatin1String(offset));
        r.ArsApplied.fill(false);
        r.transmit->setVfo1ShiftOn(false);
        clearLine();
        r.ARSCheck();
        // Row 1 misses and sends the single simplex frame. Row 2 holds the frequency but has no
        // usable offset, so the check stops there, and rows 3 to 8 do not send the six further
        // frames a plain miss would bring.
        EXPECT_EQ(frames(), simplexTimes(1));
        EXPECT_EQ(appliedFlag(r), -1);
        EXPECT_EQ(shift(r), "off");
    }

    // Unsaved edits act at once: the check reads the boxes as they stand.
    Repeater().Combo[2]->setCurrentText(QStringLiteral("+0.6mhz"));
    clearLine();
    r.ARSCheck();
    // No flag needs clearing before this check, since the unknown offsets above set none.
    EXPECT_EQ(frames(), (QList<QByteArray>{kSimplex, kPlus, offsetFrame(0, 6)}));
    // The range was applied from the boxes although its key was never written.
    EXPECT_EQ(stored(QStringLiteral("ars"), QStringLiteral("qrg2begin")), "<missing>");
}

TEST_F(Ars, TheCheckWaitsForTheLink)
{
    // The main window comes up with the port closed, and the test then opens the link in stages:
    // port, CAT, and at last a write that fails.
    Root &r = makeRoot();
    setRange(1, QStringLiteral("145.600.000"), QStringLiteral("145.800.000"), QStringLiteral("-0.6mhz"));
    tuneVfo1(r, QStringLiteral("145.700.000"));
    // A shift and sign shown beforehand, so that the test can see that a waiting check leaves the
    // labels alone. The caption is 0.6mhz without having been set here.
    r.transmit->setVfo1ShiftOn(true);
    r.transmit->setVfo1Plus(true);

    // Port closed: ARS comes on, nothing is decided or sent.
    r.ARS_Click();
    // The button's caption names what the next click does, so "ARS OFF" means that ARS is on.
    EXPECT_EQ(r.ARS->text(), "ARS OFF");
    EXPECT_FALSE(r.ARSpic->isHidden());
    EXPECT_EQ(stored(QStringLiteral("operation"), QStringLiteral("ars")), "on");
    EXPECT_EQ(shift(r), "+0.6mhz");
    EXPECT_EQ(appliedFlag(r), -1);
    // A write tried on the closed port would be counted here, so the check must stop before it
    // gets as far as writing.
    EXPECT_EQ(link.rejectedWrites(), 0);

    // Port open but CAT off: the same.
    ASSERT_TRUE(r.openCatPort());
    // An open port alone is not enough. VFO1 is inside the range of row 1 here, so a check that
    // looked at the port only would send the minus shift.
    r.ARSCheck();
    EXPECT_TRUE(link.writes().isEmpty());
    EXPECT_EQ(shift(r), "+0.6mhz");

    // CAT on: the range is applied.
    r.OpenSer_Click();
    // The poll would put frames of its own between those of the check, and the comparison below is
    // for the whole line.
    pollTimerOf(r).stop();
    clearLine();
    r.ARSCheck();
    EXPECT_EQ(frames(), (QList<QByteArray>{kMinus, offsetFrame(0, 6)}));

    // A write that fails ends the check and sets no flag.
    r.ArsApplied.fill(false);
    tuneVfo1(r, QStringLiteral("21.000.000"));
    // The simplex frames of rows 1 and 2 reach the radio and the third write fails. That closes
    // the port, and with no flag set the shift does not count as applied.
    link.failOnWrite(3);
    clearLine();
    r.ARSCheck();
    EXPECT_EQ(frames(), simplexTimes(2));
    EXPECT_FALSE(r.catPort->portOpen());
    EXPECT_EQ(appliedFlag(r), -1);
}

TEST_F(Ars, TheSwitchTurnsOnAndOff)
{
    Root &r = rootWithCatOn();
    // Spoken messages come from the voice activity, and the list of them is compared at the end.
    r.activity->setOn(Activity::Voice, true);
    tuneVfo1(r, QStringLiteral("145.700.000"));
    setRange(4, QStringLiteral("145.600.000"), QStringLiteral("145.800.000"), QStringLiteral("+5.0mhz"));

    r.ARS->click();
    EXPECT_EQ(r.ARS->text(), "ARS OFF");
    EXPECT_FALSE(r.ARSpic->isHidden());
    // The click runs the check at once: rows 1 to 3 miss and row 4 applies its +5.0mhz.
    EXPECT_EQ(frames(), (simplexTimes(3) + QList<QByteArray>{kPlus, offsetFrame(5, 0)}));
    EXPECT_EQ(stored(QStringLiteral("operation"), QStringLiteral("ars")), "on");

    clearLine();
    r.ARS->click();
    EXPECT_EQ(r.ARS->text(), "ARS ON");
    EXPECT_TRUE(r.ARSpic->isHidden());
    // Switching off sends one simplex frame for VFO1, not one for each row, and clears the flags
    // so that the next switching on decides anew.
    EXPECT_EQ(frames(), simplexTimes(1)) << "the shift of VFO1 goes off";
    EXPECT_EQ(shift(r), "off");
    EXPECT_EQ(appliedFlag(r), -1);
    EXPECT_EQ(stored(QStringLiteral("operation"), QStringLiteral("ars")), "off");
    EXPECT_EQ(spoken, (QStringList{"turning onn automatic repeater shift", "turning offf automatic repeater shift"}));

    // Off: the check does nothing.
    clearLine();
    // Flags are clear and VFO1 is still inside the range of row 4, so the switch alone keeps the
    // check quiet.
    r.ARSCheck();
    EXPECT_TRUE(frames().isEmpty());
}

// ---- The dialog ------------------------------------------------------------------------------------------

TEST_F(Ars, EachKeyLoadsOnItsOwn)
{
    makeRoot();  // the dialog is made for the running station
    // One key each for rows 1, 2 and 3, and each of a different kind, so that a row with just part
    // of its keys must fill the rest with the plain values.
    store(QStringLiteral("ars"), QStringLiteral("ars1"), QStringLiteral("ON"));
    store(QStringLiteral("ars"), QStringLiteral("offset2"), QStringLiteral("-0.6mhz"));
    store(QStringLiteral("ars"), QStringLiteral("qrg3desc"), QStringLiteral("70cm"));
    RepeaterDialog &rep = Repeater();
    EXPECT_EQ(rep.windowTitle(), "ARS / Repeater offset ");
    // Rows are counted from 1 here, as in the keys, and r is the row and not the main window.
    for (int r = 1; r <= 8; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(rep.Check[r]->isChecked(), r == 1);
        EXPECT_EQ(rep.Combo[r]->isEnabled(), r == 1);
        EXPECT_EQ(rep.Combo[r]->currentText(), r == 2 ? QStringLiteral("-0.6mhz") : QStringLiteral("choose offset"))
            << "a missing offset shows the box's design text";
        EXPECT_EQ(rep.Text[RepeaterDialog::beginBox(r)]->text(), kNoRange);
        EXPECT_EQ(rep.Text[RepeaterDialog::endBox(r)]->text(), kNoRange);
        EXPECT_EQ(rep.Text[RepeaterDialog::descBox(r)]->text(), r == 3 ? QStringLiteral("70cm") : QString());
    }
    QStringList items;
    for (int i = 0; i < rep.Combo[5]->count(); ++i)
        items << rep.Combo[5]->itemText(i);
    // These are the exact texts the check accepts as offsets, so a change of spelling or order
    // here also touches it.
    EXPECT_EQ(items, (QStringList{"-0.1mhz", "+0.1mhz", "-0.6mhz", "+0.6mhz", "-1.0mhz", "+1.0mhz", "-1.6mhz",
                                  "+1.6mhz", "-5.0mhz", "+5.0mhz", "-7.6mhz", "+7.6mhz"}));
    EXPECT_EQ(stored(QStringLiteral("ars"), QStringLiteral("ars2")), "<missing>") << "loading stores nothing new";
}

TEST_F(Ars, EditBoxesOffsetsAndRangeBoxes)
{
    makeRoot();  // the dialog is made for the running station
    RepeaterDialog &rep = Repeater();
    // Ticking and unticking row 2 stores its key and (un)locks row 2 only.
    rep.Check[2]->setChecked(true);
    EXPECT_EQ(stored(QStringLiteral("ars"), QStringLiteral("ars2")), "ON");
    // Row 2 owns the text boxes 4, 5 and 6, three to a row.
    EXPECT_TRUE(rep.Combo[2]->isEnabled() && rep.Text[6]->isEnabled() && rep.Text[5]->isEnabled() &&
                rep.Text[4]->isEnabled());
    EXPECT_FALSE(rep.Combo[1]->isEnabled() || rep.Combo[3]->isEnabled());
    rep.Check[2]->setChecked(false);
    EXPECT_EQ(stored(QStringLiteral("ars"), QStringLiteral("ars2")), "OFF");
    EXPECT_FALSE(rep.Combo[2]->isEnabled() || rep.Text[6]->isEnabled());
    EXPECT_EQ(stored(QStringLiteral("ars"), QStringLiteral("ars1")), "<missing>");

    // An offset is stored when its box loses the focus, exactly as it stands.
    rep.Combo[3]->setCurrentIndex(8);
    EXPECT_EQ(stored(QStringLiteral("ars"), QStringLiteral("offset3")), "<missing>");
    rep.Combo_LostFocus(3);
    EXPECT_EQ(stored(QStringLiteral("ars"), QStringLiteral("offset3")), "-5.0mhz");
    // Stored as typed although the check knows no such offset: the dialog does not judge the text.
    rep.Combo[3]->setCurrentText(QStringLiteral("+0.6 MHz"));
    rep.Combo_LostFocus(3);
    EXPECT_EQ(stored(QStringLiteral("ars"), QStringLiteral("offset3")), "+0.6 MHz");

    // A range box empties for typing and gets its text back when left empty.
    rep.Text[9]->setText(QStringLiteral("145.600.000"));
    // The handlers are called directly, so this part does not depend on the platform giving the
    // focus. Getting the focus keeps the old text in ScratchText and empties the box.
    rep.Text_GotFocus(9);
    EXPECT_TRUE(rep.Text[9]->text().isEmpty());
    rep.Text_LostFocus(9);
    EXPECT_EQ(rep.Text[9]->text(), "145.600.000");
    rep.Text_GotFocus(9);
    rep.Text[9]->setText(QStringLiteral("145.650.000"));
    rep.Text_LostFocus(9);
    EXPECT_EQ(rep.Text[9]->text(), "145.650.000");
    // The kept text is the one from the last time the box got the focus, not the new one typed
    // afterwards.
    EXPECT_EQ(RepeaterDialog::ScratchText(), "145.600.000");
}

TEST_F(Ars, FocusMovesEmptyAndRestoreTheBoxes)
{
    makeRoot();  // the dialog is made for the running station
    RepeaterDialog &rep = Repeater();
    // A locked box cannot take the focus, so row 1 has to be unlocked first.
    rep.Check[1]->setChecked(true);
    rep.show();
    QApplication::setActiveWindow(&rep);
    // Starts from a button, so that the move to the text box is a real change of focus and brings
    // the event that empties it.
    rep.CancelButton->setFocus(Qt::TabFocusReason);
    pumpEvents();
    rep.Text[1]->setText(QStringLiteral("145.600.000"));
    rep.Text[1]->setFocus(Qt::MouseFocusReason);
    pumpEvents();
    // Without a window system that hands out the focus the events never come, and the checks below
    // would say nothing about the dialog.
    if (QApplication::focusWidget() != rep.Text[1])
        GTEST_SKIP() << "no keyboard focus on this platform";
    EXPECT_TRUE(rep.Text[1]->text().isEmpty());
    rep.Combo[1]->setFocus(Qt::TabFocusReason);
    pumpEvents();
    EXPECT_EQ(rep.Text[1]->text(), "145.600.000");
    rep.Combo[1]->setCurrentText(QStringLiteral("-1.6mhz"));
    // Moving on from the offset box is what stores its text, so the key must be there after this
    // move.
    rep.Text[2]->setFocus(Qt::TabFocusReason);
    pumpEvents();
    EXPECT_EQ(stored(QStringLiteral("ars"), QStringLiteral("offset1")), "-1.6mhz");
    rep.hide();
}

TEST_F(Ars, SaveAndExitStoresTheRangesAndCancelDiscardsThem)
{
    Root &r = rootWithCatOn();
    RepeaterDialog *rep = &Repeater();
    // Each of the 24 boxes gets a text of its own, so two boxes exchanged on saving would show up
    // as a wrong number.
    for (int i = 1; i <= 24; ++i)
        rep->Text[i]->setText(QStringLiteral("t%1").arg(i));
    rep->Check[5]->setChecked(true);
    rep->SaveAllData_Click();
    for (int row = 1; row <= 8; ++row) {
        EXPECT_EQ(stored(QStringLiteral("ars"), QStringLiteral("qrg%1begin").arg(row)),
                  QStringLiteral("t%1").arg(RepeaterDialog::beginBox(row)));
        EXPECT_EQ(stored(QStringLiteral("ars"), QStringLiteral("qrg%1end").arg(row)),
                  QStringLiteral("t%1").arg(RepeaterDialog::endBox(row)));
        EXPECT_EQ(stored(QStringLiteral("ars"), QStringLiteral("qrg%1desc").arg(row)),
                  QStringLiteral("t%1").arg(RepeaterDialog::descBox(row)));
    }
    EXPECT_TRUE(frames().isEmpty());

    // The next touch loads it anew; cancel keeps offsets and edit states, not typed ranges.
    rep = &Repeater();
    // Fetched anew because saving closed the dialog. Box 24 and the tick of row 5 show that both
    // came back from the settings.
    EXPECT_EQ(rep->Text[24]->text(), "t24");
    EXPECT_TRUE(rep->Check[5]->isChecked());
    rep->Text[1]->setText(QStringLiteral("145.000.000"));
    rep->Combo[1]->setCurrentText(QStringLiteral("+7.6mhz"));
    // Offsets and edit boxes are stored at once, the first on losing the focus and the second on
    // the tick, so cancelling does not undo them. The range typed into box 1 waits for saving and
    // is lost.
    rep->Combo_LostFocus(1);
    rep->Check[1]->setChecked(true);
    // RPTpic1 shown: cancel sends nothing.
    r.transmit->setVfo1ShiftOn(true);
    rep->CancelButton_Click();
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_TRUE(shown(r.RPTpic1));
    rep = &Repeater();
    EXPECT_EQ(rep->Text[1]->text(), "t1");
    EXPECT_EQ(rep->Combo[1]->currentText(), "+7.6mhz");
    EXPECT_TRUE(rep->Check[1]->isChecked());

    // RPTpic1 hidden: cancel sends simplex, as one write also on the byte path.
    ROOT().radio->BinaryCat = true;
    r.transmit->setVfo1ShiftOn(false);
    r.transmit->setVfo1Plus(true);
    rep->CancelButton_Click();
    // One write of five bytes is expected, so writes() is compared here and not frames(), which
    // would look the same for five single bytes.
    EXPECT_EQ(writes(), QList<QByteArray>{kSimplex});
    EXPECT_FALSE(shown(r.Plus1));
}

TEST_F(Ars, StandardOffsetButtons)
{
    struct Case {
        int option;
        const char *caption;
        QByteArray shiftFrame, offset;
    };
    // The option numbers follow neither size nor sign, so the table pairs each one with its
    // caption and its two frames.
    const Case cases[] = {
        {1, "0.1mhz", kMinus, offsetFrame(0, 1)}, {2, "5.0mhz", kMinus, offsetFrame(5, 0)},
        {3, "0.1mhz", kPlus, offsetFrame(0, 1)},  {4, "0.6mhz", kPlus, offsetFrame(0, 6)},
        {5, "0.6mhz", kMinus, offsetFrame(0, 6)}, {6, "1.6mhz", kPlus, offsetFrame(1, 6)},
        {7, "7.6mhz", kPlus, offsetFrame(7, 6)},  {8, "5.0mhz", kPlus, offsetFrame(5, 0)},
        {9, "7.6mhz", kMinus, offsetFrame(7, 6)}, {10, "1.6mhz", kMinus, offsetFrame(1, 6)},
        {11, "1.0mhz", kPlus, offsetFrame(1, 0)}, {12, "1.0mhz", kMinus, offsetFrame(1, 0)},
    };
    Root &r = rootWithCatOn();
    TransmitPart &t = *r.transmit;
    RepeaterDialog &rep = Repeater();
    ROOT().radio->BinaryCat = true;
    // Neither the crossband repeater nor satellite mode locks them; VFO2's labels stay.
    r.CrossOn = 1;
    r.SatOn = 1;
    // Shown beforehand so that the loop can check that the buttons touch the labels of VFO1 only.
    t.setVfo2OffsetOn(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        clearLine();
        rep.Option[c.option]->click();
        // The shift goes first and the offset second, each as one whole write on the byte path.
        EXPECT_EQ(writes(), (QList<QByteArray>{c.shiftFrame, c.offset}));
        EXPECT_EQ(shift(r),
                  (c.shiftFrame == kPlus ? QStringLiteral("+") : QStringLiteral("-")) + QLatin1String(c.caption));
        EXPECT_FALSE(t.ShiftOn);
        EXPECT_TRUE(shown(t.RptPic2));
    }
    EXPECT_EQ(rep.Option[9]->text(), "-7.6 mhz");

    // Port closed: the labels only.
    r.CrossOn = 0;
    r.SatOn = 0;
    r.CloseSer_Click();
    // Closing CAT may leave writes in the record, and what follows must show that the button alone
    // adds none.
    link.clearRecords();
    rep.Option_Click(11);
    EXPECT_EQ(shift(r), "+1.0mhz");
    EXPECT_TRUE(link.writes().isEmpty());
}

}  // namespace
}  // namespace pelorin::test
