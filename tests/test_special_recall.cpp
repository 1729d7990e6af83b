// The recall of the broadcast, beacon, private, repeater, satellite, crossband and special-bank lists,
// against the FT-847 simulator, and the repeater offset codes that repeater and special memories carry.
#include "tests/Fixture.h"

#include "memory/MemoryPart.h"
#include "memory/RepeaterCodes.h"
#include "memory/RowParse.h"
#include "memory/SpecialRecall.h"
#include "memory/SpecialSeams.h"
#include "transmit/TransmitPart.h"

#include <QLabel>
#include <QListView>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QTimer>

namespace pelorin::test {
namespace {

// A frame is five bytes, with the command in the last one. These three share the last byte 0x09
// and differ only in the first, so a test that compares whole frames also tells a minus shift from
// a plus shift.
const QByteArray kSimplex = bytes({0x89, 0, 0, 0, 0x09});
const QByteArray kMinus = bytes({0x09, 0, 0, 0, 0x09});
const QByteArray kPlus = bytes({0x49, 0, 0, 0, 0x09});
// FM appears below as mode byte 0x08, USB as 0x01 and AM as 0x04. The opcode comes last, so the
// call for FM gives 08 00 00 00 07.
QByteArray modeFrame(int modeByte, int opcode = 0x07) { return bytes({modeByte, 0, 0, 0, opcode}); }
// The arguments go in as they are, whole megahertz in the second byte and the hundreds of
// kilohertz in the third. An offset of 7.6 MHz is offsetFrame(7, 6), or 00 07 06 00 09.
QByteArray offsetFrame(int mhz, int hundredKhz) { return bytes({0, mhz, hundredKhz, 0, 0x09}); }

// The tests using this fixture follow one pattern: build a window, bring shift, reversal or
// satellite mode into a known state, empty the logs, recall a row, then compare frames, labels and
// lamps. A recall does not finish inside its call; it waits between steps on the test clock. So
// recall() runs it to the end, while tests that want to interfere halfway call
// memory::recallSpecialRow directly and finish it themselves.
class SpecialRecall : public RootFixture {
protected:
    // These are the frames as the simulator logged them, while the link keeps its own record of
    // the writes. A recall that must send nothing is mostly checked against the link's record.
    QList<QByteArray> frames() { return link.sim().frames(); }
    // Empties both records together, because the tests read one or the other. It belongs after the
    // set-up and before the step under test; otherwise frames from switching on a shift or closing
    // a port would count as the recall's own.
    void clearLine()
    {
        link.sim().clearLog();
        link.clearRecords();
    }
    QLabel *chnr() const { return root->memory->CHnr; }
    QLabel *chnr2() const { return root->memory->Chnr2; }

    // Puts rows into a list and selects one, as the list would show them; the list's own click is kept
    // out of it, the test recalls the row itself.
    void showRows(const QString &listName, const QStringList &rows, int selected)
    {
        // The lookup goes by object name and type, so a renamed list gives null here. The
        // assertion then leaves only this helper; the calling test carries on with its failure
        // recorded.
        auto *l = root->findChild<QListView *>(listName);
        ASSERT_NE(l, nullptr) << listName.toStdString();
        // A model of the test's own: the list's wiring to its recall stays with the list's model.
        l->setModel(new QStringListModel(rows, l));
        // Setting a model gives the view a fresh selection model, so the row has to be selected
        // after setModel. The selected index is what the channel number in the caption is checked
        // against.
        l->selectionModel()->select(l->model()->index(selected, 0), QItemSelectionModel::ClearAndSelect);
    }
    // Recalls a row and runs the recall's steps to its end.
    void recall(const QString &listName, const QString &row, bool doubleClick = false, const QStringList &fields = {})
    {
        // Mind the order of the arguments: the recall takes the fields before the row text, this
        // helper takes them last so that lists without fields can leave them out.
        memory::recallSpecialRow(*root->memory, listName, fields, row, doubleClick);
        finishRecall();
    }
    // Moves the clock on until the recall under way has run its last step.
    void finishRecall()
    {
        // Steps of one millisecond stop the clock at the very moment the recall ends, which lets a
        // test measure how long it took. The limit of 10,000 steps makes a recall that hangs fail
        // instead of looping for good.
        for (int ms = 0; ms < 10'000 && memory::specialRecallRunning(*root->memory); ++ms)
            clock.advance(1);
        EXPECT_FALSE(memory::specialRecallRunning(*root->memory));
    }
};

// ---- Reading rows -----------------------------------------------------------------------------------------

TEST(RowParse, SplitsAtBlanksSoTheModeWidthNeverMovesTheFields)
{
    // The count is the number of pieces wanted. The last piece takes the rest of the row with its
    // inner blanks, so "Relay A" stays whole, and a short row is filled up with empty pieces.
    struct Case {
        const char *row;
        int count;
        QStringList pieces;
    };
    // In "153.000  Radio" the two blanks enclose an empty piece, so the missing mode reads as ""
    // and "Radio" still lands in third place. Callers can therefore use a fixed index for each
    // field.
    const Case cases[] = {
        {"145.500.000 FM -0.6 Relay A", 4, {"145.500.000", "FM", "-0.6", "Relay A"}},
        {"145.500.000 USB -0.6 Relay A", 4, {"145.500.000", "USB", "-0.6", "Relay A"}},
        {"14.200.000 USB", 3, {"14.200.000", "USB", ""}},
        {"153.000  Radio", 3, {"153.000", "", "Radio"}},
        {"", 3, {"", "", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(memory::splitRow(QString::fromLatin1(c.row), c.count), c.pieces);
    }
}

TEST(RowParse, OneFrequencyReaderForEveryRow)
{
    // The result is in hertz whatever the number of groups: "1.600.000" is 1,600,000 and the
    // two-group "153.000" is 153,000.
    EXPECT_EQ(memory::rowFrequencyHz("145.500.000"), 145'500'000);
    EXPECT_EQ(memory::rowFrequencyHz("1.600.000"), 1'600'000);
    EXPECT_EQ(memory::rowFrequencyHz("153.000"), 153'000);  // kilohertz below 1 MHz
    // Each group after the first needs exactly three digits and the first at most three, so
    // "14.200.0000" and "1420.000" are refused. The run of twenty nines has no dots and would not
    // fit into 64 bits either.
    for (const char *bad : {"", "USB", "14.200.0000", "1420.000", "99999999999999999999"})
        EXPECT_FALSE(memory::rowFrequencyHz(QString::fromLatin1(bad))) << bad;
    // The frequency has to come first; a row that begins with the mode is refused even though a
    // number follows.
    EXPECT_FALSE(memory::readSingleRow("USB 14.200 x"));
    // The double blank leaves an empty piece where the second frequency belongs, so the row is
    // refused and "USB" is not taken for it.
    EXPECT_FALSE(memory::readTwoFrequencyRow("145.900.000 FM  USB demo"));
}

// ---- Repeater offset codes -----------------------------------------------------------------------------

TEST_F(SpecialRecall, RepeaterCodesSetTheShiftAndOffset)
{
    // The sign of the code picks the shift frame and the lamp, the digits give the offset frame
    // and the caption. "+7.6" is kPlus, then offsetFrame(7, 6), with the caption "7.6mhz".
    struct Case {
        const char *code;
        const char *caption;
        bool plus;
        QList<QByteArray> frames;
    };
    const Case cases[] = {
        {"+1.6", "1.6mhz", true, {kPlus, offsetFrame(1, 6)}},   {"-0.1", "0.1mhz", false, {kMinus, offsetFrame(0, 1)}},
        {"-0.6", "0.6mhz", false, {kMinus, offsetFrame(0, 6)}}, {"+7.6", "7.6mhz", true, {kPlus, offsetFrame(7, 6)}},
        {"+5.0", "5.0mhz", true, {kPlus, offsetFrame(5, 0)}},   {"-1.0", "1.0mhz", false, {kMinus, offsetFrame(1, 0)}},
    };
    Root &r = rootWithCatOn();
    r.radio->BinaryCat = true;  // the two frames go out whole all the same
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        clearLine();
        // The code is applied straight to the radio and transmit parts, with no memory row
        // involved, so a failure here lies in the code table and not in the reading of rows.
        memory::repSW(*r.radio, *r.transmit, c.code);
        EXPECT_EQ(r.transmit->vfo1Offset(), c.caption);
        EXPECT_EQ(r.transmit->vfo1Plus(), c.plus);
        // Plus and minus exclude each other. The cases alternate between the signs, so a lamp left
        // over from the code before would show up here.
        EXPECT_EQ(r.transmit->vfo1Minus(), !c.plus);
        EXPECT_EQ(frames(), c.frames);
        // The simulator's log says what arrived, the link's record how it was written. Equal lists
        // mean that each five-byte frame left in a single write, even with BinaryCat set.
        EXPECT_EQ(writes(), c.frames);
    }
}

TEST_F(SpecialRecall, ZeroCodesEndTheShiftAndOtherTextsChangeNothing)
{
    Root &r = rootWithCatOn();
    // Both signs of zero mean simplex: one kSimplex frame goes out and no offset frame follows it.
    for (const char *code : {"-0.0", "+0.0"}) {
        SCOPED_TRACE(code);
        // The shift is switched on first so that the zero code has something to end; without this
        // the lamp checks would pass even if the code did nothing.
        r.transmit->RPT1_Click(0);
        clearLine();
        memory::repSW(*r.radio, *r.transmit, code);
        EXPECT_FALSE(r.transmit->vfo1ShiftOn());
        EXPECT_FALSE(r.transmit->vfo1Minus());
        EXPECT_EQ(frames(), QList<QByteArray>{kSimplex});
    }
    // Leaves a known state of plus and 0.6 MHz behind, against which the refused texts below are
    // compared.
    memory::repSW(*r.radio, *r.transmit, "+0.6");
    // The match is exact. "-2.0" has the right form but is no known code; the others fail on a
    // missing sign, a leading blank, an extra digit or a comma. Each must leave lamps, caption and
    // line as they were.
    for (const char *code : {"", "0", "-2.0", " -0.6", "-0.60", "-0,6", "0.6"}) {
        SCOPED_TRACE(code);
        clearLine();
        memory::repSW(*r.radio, *r.transmit, code);
        EXPECT_TRUE(frames().isEmpty());
        EXPECT_EQ(r.transmit->vfo1Offset(), "0.6mhz");
        EXPECT_TRUE(r.transmit->vfo1Plus());
    }
    // The port closed: the lamps follow the code, nothing is written.
    r.CloseSer_Click();
    clearLine();
    memory::repSW(*r.radio, *r.transmit, "-0.1");
    EXPECT_EQ(r.transmit->vfo1Offset(), "0.1mhz");
    EXPECT_TRUE(r.transmit->vfo1Minus());
    EXPECT_FALSE(r.transmit->vfo1Plus());
    EXPECT_TRUE(link.writes().isEmpty());
}

// ---- Broadcast, beacon and private memories ------------------------------------------------------------

TEST_F(SpecialRecall, SingleFrequencyClickTunesVfo1AndShowsTheChannel)
{
    // The index is the row's place in its list and must come back as the channel number in the
    // first caption line.
    struct Case {
        const char *list, *row;
        int index;
        const char *line1, *line2;
        int modeByte;
        QByteArray frame;
        qint64 hz;
    };
    // The first caption line takes the frequency and the next four characters, the second the
    // rest. "145.500.000 FM Relay" is cut after 15 characters, leaving "Relay"; "14.200.000 USB
    // Net" is cut after 14, leaving " Net", hence the two blanks after that colon. Frequency
    // frames hold eight decimal digits in units of 10 Hz: 14.200.000 is 01420000, or 01 42 00 00.
    const Case cases[] = {
        {"ListBC", "145.500.000 FM Relay", 4, "MEM-2 BC channel 4: 145.500.000 FM ", "Description: Relay", 0x08,
         bytes({0x14, 0x55, 0, 0, 0x01}), 145'500'000},
        {"ListPRIV", "14.200.000 USB Net", 0, "MEM-2 HF channel 0: 14.200.000 USB", "Description:  Net", 0x01,
         bytes({0x01, 0x42, 0, 0, 0x01}), 14'200'000},
        {"ListBEACON", "1.600.000 AM Coast", 1, "MEM-3 beacon channel 1: 1.600.000 AM ", "Description: Coast", 0x04,
         bytes({0x00, 0x16, 0, 0, 0x01}), 1'600'000},
        {"ListPRIV2", "153.000 AM Radio", 0, "MEM-2 VHF/UHF channel 0: 153.000 AM ", "Description: Radio", 0x04,
         bytes({0x00, 0x01, 0x53, 0, 0x01}), 153'000},
    };
    Root &r = rootWithCatOn();
    installFakeRemote();
    fakeRemote.up = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        // The list is filled with another row up to the tested one, so a recall that read the
        // first row instead of the selected one would give the wrong channel.
        QStringList rows(c.index + 1, QStringLiteral("7.000.000 CW other"));
        rows[c.index] = c.row;
        showRows(c.list, rows, c.index);
        clearLine();
        fakeRemote.sent.clear();
        recall(c.list, c.row);
        // The order matters as much as the content: an old shift ends first, then comes the mode,
        // then the frequency.
        EXPECT_EQ(frames(), (QList<QByteArray>{kSimplex, modeFrame(c.modeByte), c.frame}));
        EXPECT_EQ(link.sim().frequency(), c.hz);
        EXPECT_EQ(chnr()->text(), c.line1);
        EXPECT_EQ(chnr2()->text(), c.line2);
        EXPECT_FALSE(chnr()->isHidden());
        EXPECT_TRUE(r.VFOpic->isHidden());
        EXPECT_FALSE(r.MEMPIC1->isHidden());
        // Only the last remote line is checked, the one for the frequency. Using value() with a
        // default turns an empty list into a failed comparison instead of an access out of range.
        EXPECT_EQ(fakeRemote.sent.value(fakeRemote.sent.size() - 1), "VFO1:" + memory::splitRow(c.row, 2)[0] + "\r\n");
    }
}

TEST_F(SpecialRecall, DoubleClickPutsTheMemoryOnVfo2AndVfo1Back)
{
    Root &r = rootWithCatOn();
    installFakeRemote();
    fakeRemote.up = true;
    // This is the frequency the click replaces and the double click has to bring back.
    showFrequency(r, 0, "7.050.000");
    showRows("ListBC", {"145.500.000 FM Relay"}, 0);
    recall("ListBC", "145.500.000 FM Relay");
    clearLine();
    // A double click arrives as a click followed by a double click, so the plain recall above
    // belongs to the sequence; it is during that click that VFO1 still shows the old frequency.
    recall("ListBC", "145.500.000 FM Relay", true);
    // No simplex frame this time, since the click has already ended the shift. 7.050.000 goes back
    // with opcode 0x01 as 00 70 50 00, then the memory follows with opcode 0x21, which the
    // simulator files under its SatTx VFO.
    EXPECT_EQ(frames(), (QList<QByteArray>{modeFrame(0x08), bytes({0x00, 0x70, 0x50, 0, 0x01}),
                                           bytes({0x14, 0x55, 0, 0, 0x21})}));
    EXPECT_EQ(link.sim().frequency(ft847::Vfo::Main), 7'050'000);
    EXPECT_EQ(link.sim().frequency(ft847::Vfo::SatTx), 145'500'000);
    EXPECT_EQ(r.displays->text(VfoDisplays::Vfo1), "7.050.000");
    EXPECT_EQ(r.displays->text(VfoDisplays::Vfo2), "145.500.000");
    // The click switches the shift off, then tunes; the double click puts VFO1 back, then the memory on VFO2.
    EXPECT_EQ(fakeRemote.sent,
              (QStringList{"OFFOFF:\r\n", "VFO1:145.500.000\r\n", "VFO1:7.050.000\r\n", "VFO2:145.500.000\r\n"}));
}

TEST_F(SpecialRecall, ADoubleClickDuringTheClicksWaitFollowsTheClick)
{
    const QString row = QStringLiteral("145.500.000 FM Relay");
    // The second pass breaks the link while the double click is still pending, to show that a
    // pending double click does not outlive the click it waits for.
    for (bool linkGoes : {false, true}) {
        SCOPED_TRACE(linkGoes);
        Root &r = rootWithCatOn();
        showFrequency(r, 0, "7.050.000");
        showRows("ListBC", {row}, 0);
        // The reversal makes the click wait between its steps.
        r.transmit->setReverseOn(true);
        // Called directly because the recall() helper would run the click to its end and leave no
        // wait for the double click to fall into.
        memory::recallSpecialRow(*r.memory, "ListBC", {}, row, false);
        ASSERT_TRUE(memory::specialRecallRunning(*r.memory));
        memory::recallSpecialRow(*r.memory, "ListBC", {}, row, true);
        if (linkGoes)
            r.OpenSer_Click();  // CAT OFF: the click ends there and takes the double click along
        clearLine();
        finishRecall();
        if (linkGoes) {
            EXPECT_TRUE(link.writes().isEmpty());
            continue;
        }
        // The click's own frames come first and are not compared here. What counts is that the
        // double click's two frequencies come last: VFO1 back to 7.050.000, then the memory on
        // VFO2.
        EXPECT_EQ(frames().mid(frames().size() - 2),
                  (QList<QByteArray>{bytes({0x00, 0x70, 0x50, 0, 0x01}), bytes({0x14, 0x55, 0, 0, 0x21})}));
        EXPECT_EQ(r.displays->text(VfoDisplays::Vfo2), "145.500.000");
        r.CloseSer_Click();
    }
}

TEST_F(SpecialRecall, SatelliteModeEndsAndTheDoubleClickStillRestoresTheFrequencyNotABand)
{
    Root &r = rootWithCatOn();
    // Satellite mode is switched on before the frequency is shown, so the click has to end the
    // mode and still remember 14.100.000 for the double click.
    r.satelliteButton_Click();
    ASSERT_TRUE(r.radio->satOn());
    showFrequency(r, 0, "14.100.000");
    clearLine();
    recall("ListPRIV2", "145.500.000 FM Relay");
    EXPECT_FALSE(r.radio->satOn());
    // Leaving satellite mode is the first frame, before anything of the memory; the tuning frame
    // with the main VFO's opcode 0x01 comes last.
    EXPECT_EQ(frames().value(0), bytes({0, 0, 0, 0, 0x8E}));
    EXPECT_EQ(frames().last(), bytes({0x14, 0x55, 0, 0, 0x01}));
    recall("ListPRIV2", "145.500.000 FM Relay", true);
    // The simulator's main VFO and the display are both checked, so a frequency restored only on
    // the screen would fail.
    EXPECT_EQ(link.sim().frequency(ft847::Vfo::Main), 14'100'000);
    EXPECT_EQ(r.displays->text(VfoDisplays::Vfo1), "14.100.000");
}

TEST_F(SpecialRecall, NothingHappensWithoutARowAPortOrWhileTheCrossbandRepeaterRuns)
{
    Root &r = rootWithCatOn();
    const QString line1 = chnr()->text();
    // Each of these fails at the frequency: an empty row, a mode in first place, a last group of
    // four digits and a first group of four digits.
    for (const char *row : {"", "USB 14.200 x", "14.200.0000 FM x", "1420.000 FM x"}) {
        SCOPED_TRACE(row);
        for (bool dbl : {false, true})
            recall("ListBC", row, dbl);
        // Nothing was cleared before this check, so it also relies on rootWithCatOn() leaving the
        // link's record empty.
        EXPECT_TRUE(link.writes().isEmpty());
        EXPECT_EQ(chnr()->text(), line1);
        EXPECT_TRUE(r.MEMPIC1->isHidden());
    }
    // The row is a good one from here on, so only the running crossband repeater can be what stops
    // it.
    r.CrossOn = 1;
    recall("ListBEACON", "145.500.000 FM Relay");
    recall("ListBEACON", "145.500.000 FM Relay", true);
    EXPECT_TRUE(link.writes().isEmpty());
    EXPECT_TRUE(r.MEMPIC1->isHidden());
    r.CrossOn = 0;
    // The shift goes on while the port is still open. An accepted click would begin by ending it,
    // so the lamp still being lit afterwards shows that the recall was turned away before its
    // first step.
    r.transmit->RPT1_Click(0);
    r.CloseSer_Click();
    clearLine();
    recall("ListPRIV", "145.500.000 FM Relay");
    EXPECT_TRUE(link.writes().isEmpty());
    EXPECT_TRUE(r.transmit->vfo1ShiftOn());
    EXPECT_TRUE(r.MEMPIC1->isHidden());
}

TEST_F(SpecialRecall, ReverseEndsBeforeTheMemoryAndASecondClickMeanwhileIsIgnored)
{
    Root &r = rootWithCatOn();
    r.transmit->RPT1_Click(0);
    r.transmit->setReverseOn(true);
    clearLine();
    // This recall stops at its first wait. The recall() below then makes the click that must be
    // ignored, and its finishRecall() completes this first one.
    memory::recallSpecialRow(*r.memory, "ListBC", {}, "145.500.000 FM Relay", false);
    ASSERT_TRUE(memory::specialRecallRunning(*r.memory));
    // A click while the recall waits between its steps.
    recall("ListBC", "14.200.000 USB Net");
    // The flag has to be off at the end; the frames below show that ending the reversal did not
    // send a frequency or a shift of its own.
    EXPECT_FALSE(r.transmit->reverseOn());
    // Shift off, then the memory; no frequency REV left, no minus shift after the simplex frame.
    EXPECT_EQ(frames(), (QList<QByteArray>{kSimplex, modeFrame(0x08), bytes({0x14, 0x55, 0, 0, 0x01})}));
}

// ---- Repeater memories ---------------------------------------------------------------------------------

TEST_F(SpecialRecall, RepeaterClickTunesVfo1AndAppliesTheOffsetCode)
{
    struct Case {
        const char *list, *row;
        const char *line1, *line2;
        QList<QByteArray> frames;  // after the shift-on frame
        bool shiftOn, plus;
    };
    const QByteArray fm = modeFrame(0x08);
    // A repeater click first switches the shift on with kMinus, whatever the stored sign, and the
    // code corrects it afterwards. So "+1.6" gives kMinus, mode, frequency, kPlus, offset, and
    // "+0.0" ends in kSimplex. In the last row the double blank leaves the code empty, which
    // changes nothing, and the minus shift remains.
    const Case cases[] = {
        {"ListREPuhf",
         "145.600.000 FM -0.6 Relay A",
         "MEM-4 UHFrep channel 0: 145.600.000 FM ",
         "Description:  Relay A",
         {fm, bytes({0x14, 0x56, 0, 0, 0x01}), kMinus, offsetFrame(0, 6)},
         true,
         false},
        // HF repeaters set the offset before the frequency.
        {"ListREPhf",
         "29.620.000 FM -0.1 HF rep",
         "MEM-4 HFrep channel 0: 29.620.000 FM ",
         "Description:  HF rep",
         {fm, kMinus, offsetFrame(0, 1), bytes({0x02, 0x96, 0x20, 0, 0x01})},
         true,
         false},
        // A three-letter mode moves nothing: the offset is still read.
        {"ListREPvhf",
         "438.650.000 USB -7.6 DB0X",
         "MEM-4 VHFrep channel 0: 438.650.000 USB",
         "Description:  DB0X",
         {modeFrame(0x01), bytes({0x43, 0x86, 0x50, 0, 0x01}), kMinus, offsetFrame(7, 6)},
         true,
         false},
        {"ListREPuhf",
         "430.000.000 FM +1.6 x",
         "MEM-4 UHFrep channel 0: 430.000.000 FM ",
         "Description:  x",
         {fm, bytes({0x43, 0x00, 0, 0, 0x01}), kPlus, offsetFrame(1, 6)},
         true,
         true},
        {"ListREPuhf",
         "145.500.000 FM +0.0 simplex",
         "MEM-4 UHFrep channel 0: 145.500.000 FM ",
         "Description:  simplex",
         {fm, bytes({0x14, 0x55, 0, 0, 0x01}), kSimplex},
         false,
         false},
        // No offset stored: the shift stays as switched on.
        {"ListREPuhf",
         "145.600.000 FM  no code",
         "MEM-4 UHFrep channel 0: 145.600.000 FM ",
         "Description:  no code",
         {fm, bytes({0x14, 0x56, 0, 0, 0x01})},
         true,
         false},
    };
    Root &r = rootWithCatOn();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        showRows(c.list, {c.row}, 0);
        // One window serves all rows, so the shift is put out before each; otherwise the leading
        // kMinus would start from what the previous row left.
        r.transmit->RPToff1_Click(0);
        clearLine();
        recall(c.list, c.row);
        // The cases leave out the shift-on frame because all of them share it; it is put in front
        // here.
        EXPECT_EQ(frames(), QList<QByteArray>{kMinus} + c.frames);
        EXPECT_EQ(chnr()->text(), c.line1);
        EXPECT_EQ(chnr2()->text(), c.line2);
        EXPECT_EQ(r.transmit->vfo1ShiftOn(), c.shiftOn);
        EXPECT_EQ(r.transmit->vfo1Plus(), c.plus);
        EXPECT_FALSE(r.MEMPIC1->isHidden());
    }
}

TEST_F(SpecialRecall, RepeaterDoubleClickPutsTheRepeaterOnVfo2WithItsOffset)
{
    Root &r = rootWithCatOn();
    showFrequency(r, 0, "7.050.000");
    recall("ListREPuhf", "145.600.000 FM -0.6 Relay A");
    clearLine();
    // Unlike the click, the double click does not open with kMinus. The offset frames follow the
    // VFO2 frequency, so they come after VFO1 has been put back.
    recall("ListREPuhf", "145.600.000 FM -0.6 Relay A", true);
    EXPECT_EQ(frames(), (QList<QByteArray>{modeFrame(0x08), bytes({0x00, 0x70, 0x50, 0, 0x01}),
                                           bytes({0x14, 0x56, 0, 0, 0x21}), kMinus, offsetFrame(0, 6)}));
    EXPECT_EQ(link.sim().frequency(ft847::Vfo::Main), 7'050'000);
    EXPECT_EQ(r.displays->text(VfoDisplays::Vfo2), "145.600.000");
}

// ---- Satellite and crossband memories --------------------------------------------------------------------

TEST_F(SpecialRecall, TwoFrequencyRowsTuneBothSatelliteVfos)
{
    struct Case {
        const char *list, *row;
        const char *line1, *line2;
        QByteArray rx, tx;
        qint64 rxHz, txHz;
    };
    // Opcode 0x11 carries the first frequency and 0x21 the second; the simulator files them as
    // SatRx and SatTx. In the long row the second caption line ends after 35 characters of text,
    // at "goes o".
    const Case cases[] = {
        {"ListSAT", "145.500.000 FM 430.000.000 USB demo", "MEM-3 SAT channel 4: 145.500.000 FM ",
         "VFO2: 430.000.000 USB demo", bytes({0x14, 0x55, 0, 0, 0x11}), bytes({0x43, 0, 0, 0, 0x21}), 145'500'000,
         430'000'000},
        {"ListCROSS", "145.500.000 FM 435.300.000 FM Relay A", "MEM-3 crossband channel 4: 145.500.000 FM ",
         "VFO2: 435.300.000 FM Relay A", bytes({0x14, 0x55, 0, 0, 0x11}), bytes({0x43, 0x53, 0, 0, 0x21}), 145'500'000,
         435'300'000},
        // The shortest frequencies with a three-letter mode.
        {"ListSAT", "7.050.000 USB 1.800.000 LSB long text that goes on and on", "MEM-3 SAT channel 4: 7.050.000 USB",
         "VFO2: 1.800.000 LSB long text that goes o", bytes({0x00, 0x70, 0x50, 0, 0x11}),
         bytes({0x00, 0x18, 0, 0, 0x21}), 7'050'000, 1'800'000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        Root &r = rootWithCatOn();
        // Starts with a shift on, so the recall also has to cope with one when it enters satellite
        // mode.
        r.transmit->RPT1_Click(0);
        QStringList rows(5, QStringLiteral("x"));
        rows[4] = c.row;
        showRows(c.list, rows, 4);
        clearLine();
        recall(c.list, c.row);
        const QList<QByteArray> f = frames();
        // Stops the test before first() and mid() read a list that is too short. Frames between
        // the satellite command and the two frequencies are allowed and not compared.
        ASSERT_GE(f.size(), 3);
        // Satellite mode first, the memory's frequencies last.
        EXPECT_EQ(f.first(), bytes({0, 0, 0, 0, 0x4E}));
        EXPECT_EQ(f.mid(f.size() - 2), (QList<QByteArray>{c.rx, c.tx}));
        EXPECT_TRUE(r.radio->satOn());
        EXPECT_EQ(link.sim().frequency(ft847::Vfo::SatRx), c.rxHz);
        EXPECT_EQ(link.sim().frequency(ft847::Vfo::SatTx), c.txHz);
        EXPECT_EQ(chnr()->text(), c.line1);
        EXPECT_EQ(chnr2()->text(), c.line2);
        EXPECT_FALSE(r.MEMPIC1->isHidden());

        // Recalled again in satellite mode: the two modes, then the two frequencies.
        clearLine();
        recall(c.list, c.row);
        // Exactly four frames: satellite mode is already on, so its command is not sent again.
        EXPECT_EQ(frames().size(), 4);
        EXPECT_EQ(frames().mid(2), (QList<QByteArray>{c.rx, c.tx}));
        r.CloseSer_Click();
    }
}

TEST_F(SpecialRecall, TwoFrequencyRecallWhileTheCrossbandRepeaterRuns)
{
    Root &r = rootWithCatOn();
    r.CrossOn = 1;
    for (const char *list : {"ListSAT", "ListCROSS"}) {
        SCOPED_TRACE(list);
        // No rows are shown in the list here; the recall is turned away while the repeater runs
        // and gets no further.
        recall(list, "145.500.000 FM 430.000.000 USB demo");
        EXPECT_TRUE(link.writes().isEmpty());
        EXPECT_TRUE(r.MEMPIC1->isHidden());
    }
    // A row without a second frequency is no memory.
    r.CrossOn = 0;
    recall("ListSAT", "145.500.000 FM  USB demo");
    EXPECT_TRUE(link.writes().isEmpty());
}

// ---- Special memory banks ------------------------------------------------------------------------------

// A special-bank record's fields: nr, frequenzy, transfrequenzy, mode, text, offset, dcs, dec, enc, az,
// el, serial, skip.
QStringList specialFields(const QString &offset, const QString &dcs, const QString &dec, const QString &enc,
                          const QString &serial = "0", const QString &az = "045", const QString &el = "010")
{
    // Thirteen fields in the record's order. The parameters are ordered differently: the serial
    // mark comes before azimuth and elevation here but after them in the record. Later checks rely
    // on index 6 for the DCS code and 7 for the decoder tone.
    return {"7", "145.500.000", "", "FM", "Relay", offset, dcs, dec, enc, az, el, serial, "0"};
}

TEST_F(SpecialRecall, SpecialMemorySetsFrequencyShiftCodeAndTones)
{
    const QByteArray freq = bytes({0x14, 0x55, 0, 0, 0x01});
    const QByteArray toneOff = bytes({0x8A, 0x23, 0, 0, 0x0A});
    const QByteArray tone885 = bytes({0x0E, 0, 0, 0, 0x0B});
    // The lists of frames leave out the mode and the frequency, which are the same for each case
    // and are added in the comparison.
    struct Case {
        const char *what;
        QStringList fields;
        QList<QByteArray> frames;  // after the mode and the frequency
        bool dcs, dec, enc;
        bool shiftOn;
    };
    // A DCS code sends its mode frame and then its digits, 023 as 00 23, and no tone-off frame.
    // Without any tone toneOff goes out three times. Decoder and encoder each send a mode frame
    // followed by the tone. An offset of "+0.6" switches the shift on with kMinus before the code
    // turns it into kPlus and 0.6 MHz.
    const Case cases[] = {
        {"dcs 023",
         specialFields("0", "023", "0", "0"),
         {kSimplex, bytes({0x0A, 0, 0, 0, 0x0A}), bytes({0x00, 0x23, 0, 0, 0x0C})},
         true,
         false,
         false,
         false},
        {"all off",
         specialFields("-0.0", "0", "0", "0"),
         {kSimplex, toneOff, toneOff, toneOff},
         false,
         false,
         false,
         false},
        {"empty and Null count as none",
         specialFields("", "", "Null", ""),
         {kSimplex, toneOff, toneOff, toneOff},
         false,
         false,
         false,
         false},
        {"decoder and encoder 88.5",
         specialFields("0", "0", "88.5", "88.5"),
         {kSimplex, bytes({0x2A, 0x23, 0, 0, 0x0A}), tone885, bytes({0x4A, 0x23, 0, 0, 0x0A}), tone885},
         false,
         true,
         true,
         false},
        {"offset +0.6",
         specialFields("+0.6", "0", "0", "0"),
         {kMinus, kPlus, offsetFrame(0, 6), toneOff, toneOff, toneOff},
         false,
         false,
         false,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Root &r = rootWithCatOn();
        // Lamps an earlier recall left on go out when the memory has none.
        for (auto lamp : {tones::ToneLamp::Dcs, tones::ToneLamp::Decoder, tones::ToneLamp::Encoder})
            r.toneLamps->setLit(0, lamp, true);
        clearLine();
        // A bank row is its fields joined by tabs; the recall gets both the text and the fields,
        // unlike the other lists, which pass only the text.
        recall("ListSpecMemAll(1)", c.fields.join('\t'), false, c.fields);
        EXPECT_EQ(frames(), QList<QByteArray>({modeFrame(0x08), freq}) + c.frames);
        EXPECT_EQ(r.toneLamps->lit(0, tones::ToneLamp::Dcs), c.dcs);
        EXPECT_EQ(r.toneLamps->lit(0, tones::ToneLamp::Decoder), c.dec);
        EXPECT_EQ(r.toneLamps->lit(0, tones::ToneLamp::Encoder), c.enc);
        EXPECT_EQ(r.transmit->vfo1ShiftOn(), c.shiftOn);
        // Channel 7 comes from the record's own number. No row was selected in this test, so a
        // caption built from the selection would differ.
        EXPECT_EQ(chnr()->text(), "MEM-S Channel 7: 145.500.000 FM");
        EXPECT_EQ(chnr2()->text(), "Description: Relay");
        EXPECT_EQ(r.displays->text(VfoDisplays::Vfo1), "145.500.000");
        if (c.dcs) {
            EXPECT_EQ(r.toneLamps->value(0, tones::ToneLamp::Dcs), c.fields[6]);
        }
        if (c.dec) {
            EXPECT_EQ(r.toneLamps->value(0, tones::ToneLamp::Decoder), c.fields[7]);
        }
        r.CloseSer_Click();
    }
}

TEST_F(SpecialRecall, SpecialMemoryTurnsTheRotorOnlyToPlainPositions)
{
    Root &r = rootWithCatOn();
    installFakeRemote();
    fakeRemote.up = true;
    // The rotor has a serial port of its own, which must be open before any position can go out.
    r.rotorPort->setCommPort(2);
    ASSERT_TRUE(r.rotorPort->setPortOpen(true));
    struct Case {
        const char *serial, *az, *el;
        QList<QByteArray> rotor;
        QStringList remote;
    };
    // The rotor gets the field as stored, "AZ045", while the remote text carries the number,
    // "AZROTOR:45". 450 and 180 are still accepted, 451 and -5 are not, and "12.5" and "4x" are no
    // whole numbers. The last case has good positions but a serial mark of 0, so the rotor stays
    // where it is.
    const Case cases[] = {
        {"1", "045", "010", {"AZ045", "EL010"}, {"AZROTOR:45", "ELROTOR:10"}},
        {"1", "450", "180", {"AZ450", "EL180"}, {"AZROTOR:450", "ELROTOR:180"}},
        {"1", "451", "-5", {}, {}},
        {"1", "12.5", "4x", {}, {}},
        {"0", "045", "010", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.serial) + " " + c.az + " " + c.el);
        clearLine();
        fakeRemote.sent.clear();
        const QStringList f = specialFields("0", "0", "0", "0", c.serial, c.az, c.el);
        recall("ListSpecMemAll(0)", f.join('\t'), false, f);
        QList<QByteArray> rotorWrites;
        // The radio's frames run through the same record, so only the writes that begin like rotor
        // commands are picked out.
        for (const QByteArray &w : writes())
            if (w.startsWith("AZ") || w.startsWith("EL"))
                rotorWrites.push_back(w);
        EXPECT_EQ(rotorWrites, c.rotor);
        QStringList rotorTexts;
        for (const QString &t : fakeRemote.sent)
            if (t.contains("ROTOR:"))
                rotorTexts.push_back(t);
        EXPECT_EQ(rotorTexts, c.remote);
        // Checked for the refused positions too: a bad rotor field must not stop the radio part of
        // the memory.
        EXPECT_TRUE(fakeRemote.sent.contains("VFO1:145.500.000\r\n"));
        EXPECT_TRUE(fakeRemote.sent.contains("RPTOFF:\r\n"));
    }
}

TEST_F(SpecialRecall, SpecialMemoryEndsReverseFirstAndHonoursTheScannerAndTheCrossbandRepeater)
{
    Root &r = rootWithCatOn();
    r.transmit->RPT1_Click(0);
    r.transmit->setReverseOn(true);
    clearLine();
    const QStringList f = specialFields("-0.6", "0", "0", "0");
    // The helper runs the recall to its end, so the flag is read below after the whole memory has
    // been applied.
    recall("ListSpecMemAll(2)", f.join('\t'), false, f);
    EXPECT_FALSE(r.transmit->reverseOn());
    // The lamps' shift again, then the memory's frequency, then its shift and offset.
    EXPECT_EQ(frames().mid(0, 5),
              (QList<QByteArray>{modeFrame(0x08), kMinus, bytes({0x14, 0x55, 0, 0, 0x01}), kMinus, offsetFrame(0, 6)}));
    EXPECT_EQ(link.sim().frequency(), 145'500'000);

    // The same good record as above, so that only the crossband repeater can be the reason for the
    // silence.
    r.CrossOn = 1;
    clearLine();
    recall("ListSpecMemAll(2)", f.join('\t'), false, f);
    EXPECT_TRUE(link.writes().isEmpty());
}

// ---- The recall's steps ------------------------------------------------------------------------------

TEST_F(SpecialRecall, TheRecallWaitsBetweenItsStepsWithoutRunningEventsInside)
{
    // The DCS memory waits three times: after the frequency, after the simplex frame and after the
    // tone-mode frame; each wait lasts what the radio's short wait lasts.
    const QStringList f = specialFields("0", "023", "0", "0");
    for (int waitMs : {0, 10}) {
        SCOPED_TRACE(waitMs);
        Root &r = rootWithCatOn();
        r.radio->WaitMs = waitMs;
        // The short wait is measured on the test clock instead of written down as a number, so the
        // test keeps fitting if the length of WaitDelay2() changes.
        qint64 start = clock.now();
        r.WaitDelay2();
        const qint64 shortWait = clock.now() - start;

        bool posted = false;
        // This queued call would run as soon as anything inside the recall let the event loop
        // turn, so it serves as the detector. It holds a reference to a variable of this pass and
        // has to be delivered by pumpEvents() before the pass ends.
        QMetaObject::invokeMethod(
            &r, [&] { posted = true; }, Qt::QueuedConnection);
        start = clock.now();
        memory::recallSpecialRow(*r.memory, "ListSpecMemAll(0)", f, f.join('\t'), false);
        EXPECT_EQ(frames(), (QList<QByteArray>{modeFrame(0x08), bytes({0x14, 0x55, 0, 0, 0x01})}))
            << "the steps before the first wait run at once";
        finishRecall();
        // Exact equality works because finishRecall() moves the clock in single milliseconds and
        // stops at the last step.
        EXPECT_EQ(clock.now() - start, 3 * shortWait);
        // Mode and frequency from before the first wait, then the simplex frame, the tone-mode
        // frame and the DCS code.
        EXPECT_EQ(frames().size(), 5);
        EXPECT_TRUE(r.toneLamps->lit(0, tones::ToneLamp::Dcs));
        EXPECT_FALSE(posted) << "no event runs inside the recall";
        pumpEvents();
        EXPECT_TRUE(posted);
        r.CloseSer_Click();
    }
}

TEST_F(SpecialRecall, ALinkThatGoesDuringAWaitEndsTheRecallThere)
{
    const QStringList f = specialFields("0", "023", "0", "0");
    const struct {
        const char *what;
        void (Root::*click)();
    } cases[] = {{"CAT OFF", &Root::OpenSer_Click}, {"port closed", &Root::CloseSer_Click}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Root &r = rootWithCatOn();
        memory::recallSpecialRow(*r.memory, "ListSpecMemAll(0)", f, f.join('\t'), false);
        // Two frames, mode and frequency, prove that the recall now stands in its first wait;
        // without that the click below would not interrupt anything.
        ASSERT_EQ(frames().size(), 2);
        (r.*c.click)();
        // Cleared after the click, so that whatever the click itself writes is not taken for a
        // step of the recall.
        clearLine();
        finishRecall();
        EXPECT_TRUE(link.writes().isEmpty());
        // The lamp belongs to a later step, so it must still be dark. A recall that only lost its
        // writes but ran on would light it.
        EXPECT_FALSE(r.toneLamps->lit(0, tones::ToneLamp::Dcs));
    }
    // The window goes while a recall waits: nothing of it runs on.
    Root &r = rootWithCatOn();
    // finishRecall() cannot be used for this part, since it asks the window's memory part, which
    // is gone after the reset. The clock is moved on in one go instead, far past the waits, to
    // give a leftover step its chance to run.
    memory::recallSpecialRow(*r.memory, "ListSpecMemAll(0)", f, f.join('\t'), false);
    root.reset();
    setRootInstance(nullptr);
    clearLine();
    clock.advance(10'000);
    EXPECT_TRUE(link.writes().isEmpty());
}

// ---- A remote client -------------------------------------------------------------------------------------

TEST_F(SpecialRecall, ARemoteClientRecallsEveryListThroughItsRemoteLines)
{
    // A special memory marked for the rotor.
    const QStringList special = specialFields("0", "0", "0", "0", "1");
    struct Case {
        const char *list, *row;
        bool doubleClick;
        QStringList lines;
    };
    // A click sends the shift line, mode and VFO1; the double clicks here have no click before
    // them and send VFO2 without a VFO1 line. Repeater rows send OFFMINUS either way, and no line
    // for the offset. Satellite rows mark the two modes with _1 and _2. The rotor lines have no
    // line end, unlike the rest.
    const Case cases[] = {
        {"ListBC", "145.500.000 FM Relay", false, {"OFFOFF:\r\n", "FM_1:\r\n", "VFO1:145.500.000\r\n"}},
        {"ListBEACON", "1.600.000 AM Coast", true, {"AM_1:\r\n", "VFO2:1.600.000\r\n"}},
        {"ListPRIV", "14.200.000 USB Net", false, {"OFFOFF:\r\n", "USB_1:\r\n", "VFO1:14.200.000\r\n"}},
        {"ListPRIV2", "153.000 AM Radio", false, {"OFFOFF:\r\n", "AM_1:\r\n", "VFO1:153.000\r\n"}},
        {"ListREPhf", "29.620.000 FM -0.1 HF rep", false, {"OFFMINUS:\r\n", "FM_1:\r\n", "VFO1:29.620.000\r\n"}},
        {"ListREPuhf", "145.600.000 FM -0.6 Relay A", true, {"OFFMINUS:\r\n", "FM_1:\r\n", "VFO2:145.600.000\r\n"}},
        {"ListREPvhf", "145.600.000 FM -0.6 Relay A", false, {"OFFMINUS:\r\n", "FM_1:\r\n", "VFO1:145.600.000\r\n"}},
        {"ListSAT",
         "145.500.000 FM 430.000.000 USB demo",
         false,
         {"SATON:\r\n", "FM_1:\r\n", "USB_2:\r\n", "VFO1:145.500.000\r\n", "VFO2:430.000.000\r\n"}},
        {"ListCROSS",
         "145.500.000 FM 435.300.000 FM Relay A",
         false,
         {"SATON:\r\n", "FM_1:\r\n", "FM_2:\r\n", "VFO1:145.500.000\r\n", "VFO2:435.300.000\r\n"}},
        {"ListSpecMemAll(2)",
         "",
         false,
         {"FM_1:\r\n", "VFO1:145.500.000\r\n", "RPTOFF:\r\n", "AZROTOR:45", "ELROTOR:10"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        // Built without switching CAT on, so the remote link is the only way out and the check for
        // no serial writes has a meaning.
        Root &r = makeRoot();
        installFakeRemote();
        fakeRemote.up = true;
        r.radio->setRemoteClientLink(true);
        showFrequency(r, 0, "7.000.000");
        showRows(c.list, {c.row}, 0);
        fakeRemote.sent.clear();
        const bool bank = QString(c.list).startsWith("ListSpecMemAll");
        // The bank's row in the table is empty because its content comes from the fields; the
        // other lists get an empty list of fields.
        recall(c.list, bank ? special.join('\t') : c.row, c.doubleClick, bank ? special : QStringList{});
        EXPECT_EQ(fakeRemote.sent, c.lines);
        EXPECT_TRUE(link.writes().isEmpty());
        EXPECT_FALSE(r.MEMPIC1->isHidden());
        // Neither a port nor a client: nothing.
        fakeRemote.up = false;
        fakeRemote.sent.clear();
        // A marker text, so that a caption rewritten with the same content as before would still
        // be noticed.
        chnr()->setText("before");
        recall(c.list, bank ? special.join('\t') : c.row, c.doubleClick, bank ? special : QStringList{});
        EXPECT_TRUE(fakeRemote.sent.isEmpty());
        EXPECT_EQ(chnr()->text(), "before");
    }
}

TEST(RotorTarget, ReadingBelowAddsClockwiseAboveSubtractsCounterClockwise)
{
    // The third number is added when the reading lies below the target, 180 + 3 = 183. The fourth
    // is subtracted when it lies above, 180 - 5 = 175. A reading equal to the target leaves it
    // unchanged, so a rotor already in place gets no correction.
    EXPECT_EQ(rotor::correctedTarget(100, 180, 3, 5), 183);
    EXPECT_EQ(rotor::correctedTarget(200, 180, 3, 5), 175);
    EXPECT_EQ(rotor::correctedTarget(180, 180, 3, 5), 180);
}

}  // namespace
}  // namespace pelorin::test
