// DCS codes against the simulated transceiver: the code table, the code dialog's choices, OK and
// Cancel, the main window's DCS buttons and code stepping, and the sender by text.
#include "tests/Fixture.h"

#include "modes/ModePart.h"
#include "tones/DcsCodes.h"
#include "tones/DcsDialog.h"
#include "tones/DcsPart.h"
#include "tones/DcsSend.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>

#include <functional>

namespace pelorin::test {
namespace {

using ft847::Vfo;
using tones::DCS;
using tones::DcsCode;
using tones::DcsCodeTable;

// Drives the DCS code table, the code dialog, the main window's buttons and the sender by text
// against a simulated transceiver, and compares bytes, simulator state, labels, lamps and spoken
// hints. Choices and steps go through one dialog, reached by DCS(), which is made on first touch
// and can stay loaded while hidden. Its Text1 names the target VFO, so it has to be set before an
// option is clicked. The records are cleared just before the action under test, so that they hold
// its effects alone. Visibility is read as not hidden, which also works when the main window
// itself was not shown.
bool shown(const QWidget *w) { return !w->isHidden(); }

// The frame of a code text worked out from its digits: P1 the first digit, P2 the other two as BCD.
QByteArray codeFrame(const QString &code, int opcode)
{
    // For "754" this gives 7 and 5 * 16 + 4 = 0x54, so the frame is 07 54 00 00 and the opcode. It
    // is worked out apart from the code table, so an error there cannot cancel itself out. The
    // text must hold three digits.
    const int d0 = code.at(0).digitValue(), d1 = code.at(1).digitValue(), d2 = code.at(2).digitValue();
    return bytes({d0, d1 * 16 + d2, 0, 0, opcode});
}

// The expected record when the byte path is on: a frame of five bytes becomes five writes of one
// byte.
QList<QByteArray> oneByOne(const QByteArray &frame)
{
    QList<QByteArray> out;
    for (char b : frame)
        out << QByteArray(1, b);
    return out;
}

// The three frames differ in the opcode's high digit alone: 0 for the main VFO, 1 for satellite
// receive, 2 for satellite transmit. The code frames (0C, 1C, 2C) and the FM frames (07, 17, 27)
// follow the same pattern.
const QByteArray kDcsOnMain = bytes({0x0A, 0, 0, 0, 0x0A});
const QByteArray kDcsOnSatRx = bytes({0x0A, 0, 0, 0, 0x1A});
const QByteArray kDcsOnSatTx = bytes({0x0A, 0, 0, 0, 0x2A});
// Compared letter for letter with what was spoken, so the spelling has to stay the same as in the
// program.
const QString kHint = QStringLiteral("turning onn D. C. S. digital coded squelch ");

// Adds to the root fixture the handling of the code dialog, including a way to act inside it while
// it is modal, and helpers that set and read the tone lamps of both VFOs.
class Dcs : public RootFixture {
protected:
    void TearDown() override
    {
        // The dialog is held outside the fixture. Left loaded, it would carry its selector and its
        // chosen code into the next test.
        tones::unloadDCS();
        RootFixture::TearDown();
    }
    void clearLine()
    {
        // Three records are emptied together: the simulator's frames, the link's writes and the
        // spoken texts. Leaving one out would let the setup's traffic count as a result.
        link.sim().clearLog();
        link.clearRecords();
        spoken.clear();
    }
    // Whole frames as the simulator understood them. Tests that care how the bytes were cut into
    // writes use writes() instead.
    QList<QByteArray> frames() { return link.sim().frames(); }
    // Satellite mode switched on by the SAT button, the line cleared afterwards.
    Root &satelliteRoot()
    {
        Root &r = rootWithCatOn();
        r.satelliteButton_Click();
        pollTimerOf(r).stop();  // SAT ON starts the poll; the tests run no tick unless they say so
        EXPECT_TRUE(shown(r.satpic1));
        clearLine();
        return r;
    }
    // Sets the flag directly, so no button is involved and no traffic arises.
    static void crossband(Root &r) { r.CrossOn = 1; }
    // A choice of code by its option button, with the given target selector.
    static void choose(const QString &selector, const QString &code)
    {
        // The selector goes in first because the click on the option sends at once. The ASSERT
        // leaves this helper alone and not the calling test. The box is read-only for the user,
        // but setText() still works.
        const DcsCode *c = DcsCodeTable::find(code);
        ASSERT_TRUE(c) << code.toStdString();
        DCS().Text1->setText(selector);
        DCS().Option[c->button]->click();
    }
    // Runs `inDialog` once the modal dialog is up (sets dialogShown), then presses a DCS button.
    void clickDcs(Root &r, int index, std::function<void(tones::DcsDialog &)> inDialog)
    {
        dialogShown = false;
        // The click further down does not return while the modal dialog is open, so the action is
        // queued beforehand and runs inside the dialog's own event loop. `inDialog` must close the
        // dialog, or the click stays blocked.
        QTimer::singleShot(0, [this, inDialog] {
            auto *d = qobject_cast<tones::DcsDialog *>(QApplication::activeModalWidget());
            // Without a dialog the timer fires in the pumpEvents() after the click, finds no modal
            // window, and dialogShown stays false.
            if (!d)
                return;
            dialogShown = true;
            dialogOffset = d->pos() - d->parentWidget()->pos();
            selectorSeen = d->Text1->text();
            spokenWhileOpen = spoken.size();
            inDialog(*d);
        });
        r.dcs->DCS1[index]->click();
        pumpEvents();
    }
    static std::array<QLabel *, 6> toneLabels(const Root &r, int vfo)
    {
        // Lamp and number in turn for ENC, DEC and DCS. shownTones() keeps this order, so expected
        // lists name the DCS lamp before its number.
        if (vfo == 0)
            return {r.ENCpic1, r.ENCnum, r.DECpic1, r.DECnum, r.DCSpic1, r.DCSnum};
        return {r.ENCpic2, r.ENCnum2, r.DECpic2, r.DECnum2, r.DCSpic2, r.DCSnum2};
    }
    static void showAllTones(Root &r)
    {
        // Lights everything first, so that a test can see which lamps a DCS button puts out.
        for (int vfo = 0; vfo < 2; ++vfo)
            for (QLabel *l : toneLabels(r, vfo))
                lightTone(r, l);
    }
    // Both DCS code labels hold the same text.
    static void bothCodes(Root &r, const QString &text)
    {
        setToneText(r, r.DCSnum, text);
        setToneText(r, r.DCSnum2, text);
    }
    // The shown tone labels of a VFO, by name.
    static QStringList shownTones(const Root &r, int vfo)
    {
        QStringList out;
        for (QLabel *l : toneLabels(r, vfo))
            if (shown(l))
                out << l->objectName();
        return out;
    }

    // clickDcs() resets this flag alone. The three values below are from the latest dialog that
    // really opened, so they mean something just when the flag is true.
    bool dialogShown = false;
    QPoint dialogOffset;   // from the main window, while the dialog was up
    QString selectorSeen;  // the target selector while the dialog was up
    qsizetype spokenWhileOpen = -1;
};

// ---- The code table -------------------------------------------------------------------------------------

TEST_F(Dcs, CodeTableOrderButtonsAndLookups)
{
    const auto &codes = DcsCodeTable::codes();
    ASSERT_EQ(codes.size(), 104u);
    EXPECT_STREQ(codes.front().text, "023");
    EXPECT_STREQ(codes.back().text, "754");

    // The buttons follow the dialog's six runs of 18 codes (the last 14): buttons 1..48 are the first
    // eight codes of each run, 49..94 the next eight (six in the last run), 95..104 the last two of
    // the first five runs in the dialog's own order.
    std::vector<int> expected(104);
    // Position is run * 18 + i. Button 9 is the first code of the second run, position 18, "116";
    // button 49 is the ninth code of the first run, position 8, "051". The first loop uses up 6 *
    // 8 = 48 numbers.
    int button = 1;
    for (int run = 0; run < 6; ++run)
        for (int i = 0; i < 8; ++i)
            expected[run * 18 + i] = button++;
    // Five runs give eight numbers and the last gives six, since 5 * 18 + 14 = 104 ends it early.
    // That is 46 more, up to button 94.
    for (int run = 0; run < 6; ++run)
        for (int i = 8; i < 16 && run * 18 + i < 104; ++i)
            expected[run * 18 + i] = button++;
    const char *lastTwo[10] = {"624", "446", "114", "212", "311", "445", "612", "315", "115", "223"};
    // The order of these ten follows no rule that could be computed, so they are listed: "624"
    // gets button 95 and "223" gets 104.
    for (const char *code : lastTwo)
        expected[DcsCodeTable::position(*DcsCodeTable::find(QLatin1String(code)))] = button++;
    ASSERT_EQ(button, 105);
    for (int k = 0; k < 104; ++k) {
        const DcsCode &c = codes[k];
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.button, expected[k]);
        // Pointers are compared, not texts: the lookups must return the table's own entry.
        EXPECT_EQ(DcsCodeTable::byButton(c.button), &c);
        EXPECT_EQ(DcsCodeTable::find(c.code()), &c);
        EXPECT_EQ(DcsCodeTable::position(c), k);
        if (k > 0) {
            // Strictly rising, which also rules out duplicates. All codes have three digits, so
            // text order and number order agree.
            EXPECT_LT(codes[k - 1].code(), c.code());
        }
    }
    // Fixed pairs as a check on the computed list above, taken from all three groups of button
    // numbers.
    for (auto [n, code] : {std::pair{9, "116"}, {49, "051"}, {94, "754"}, {104, "223"}, {8, "047"}, {70, "271"}})
        EXPECT_EQ(DcsCodeTable::byButton(n)->code(), QLatin1String(code));
    // Button numbers run from 1 to 104. The numbers just outside give null instead of reading
    // beyond the table.
    EXPECT_EQ(DcsCodeTable::byButton(0), nullptr);
    EXPECT_EQ(DcsCodeTable::byButton(105), nullptr);

    // Only the exact three characters of a code find it.
    for (const char *text : {"23", "0023", " 023", "023 ", "028", "024", "", "0", "08", "abc", "７５４"})
        EXPECT_EQ(DcsCodeTable::find(QString::fromUtf8(text)), nullptr) << text;

    // Neighbours, cyclic.
    auto next = [](const char *c) { return DcsCodeTable::next(*DcsCodeTable::find(QLatin1String(c))).code(); };
    auto prev = [](const char *c) { return DcsCodeTable::previous(*DcsCodeTable::find(QLatin1String(c))).code(); };
    EXPECT_EQ(next("754"), "023");
    EXPECT_EQ(prev("023"), "754");
    // Stepping goes to the neighbour in the table, not to the next number: between 074 and 114
    // there is no code.
    EXPECT_EQ(next("074"), "114");
    EXPECT_EQ(prev("114"), "074");
    EXPECT_EQ(next("047"), "051");

    // The bytes: the same P1 P2 for all three targets, only the opcode differs.
    const DcsCode &c503 = *DcsCodeTable::find(QStringLiteral("503"));
    EXPECT_EQ(c503.frame(cat::Vfo::Main), (CatFrame{0x05, 0x03, 0, 0, 0x0C}));
    EXPECT_EQ(c503.frame(cat::Vfo::SatRx), (CatFrame{0x05, 0x03, 0, 0, 0x1C}));
    EXPECT_EQ(c503.frame(cat::Vfo::SatTx), (CatFrame{0x05, 0x03, 0, 0, 0x2C}));
    // The leading zero counts as a digit: "065" gives 00 65.
    EXPECT_EQ(DcsCodeTable::find(QStringLiteral("065"))->frame(cat::Vfo::Main), (CatFrame{0x00, 0x65, 0, 0, 0x0C}));
    EXPECT_EQ(DcsCodeTable::find(QStringLiteral("754"))->frame(cat::Vfo::SatTx), (CatFrame{0x07, 0x54, 0, 0, 0x2C}));
}

TEST(DcsSelector, NamesTheVfoOfTheDialogsTarget)
{
    struct Row {
        const char *selector;
        std::optional<cat::Vfo> vfo;
    };
    const Row rows[] = {
        {"0", cat::Vfo::Main}, {"1", cat::Vfo::SatRx}, {"2", cat::Vfo::SatTx}, {"", std::nullopt},
        {"3", std::nullopt},   {" 1", std::nullopt},   {"00", std::nullopt},   {"2 ", std::nullopt},
    };
    // The text must match exactly. Blanks are not trimmed and "00" is not read as a number, so
    // such a selector names no VFO.
    for (const Row &r : rows)
        EXPECT_EQ(tones::DcsDialog::targetOf(QLatin1String(r.selector)), r.vfo) << '"' << r.selector << '"';
}

// ---- The dialog's choices -------------------------------------------------------------------------------

TEST_F(Dcs, EveryCodeReachesEveryVfo)
{
    // Satellite mode is the one mode in which all three selectors send; outside it "1" and "2" do
    // nothing.
    Root &r = satelliteRoot();
    struct Target {
        const char *selector;
        int opcode;
        Vfo vfo;
        QLabel *label;
    };
    // The main VFO and the satellite receive VFO share the label DCSnum; the transmit VFO has
    // DCSnum2.
    const Target targets[] = {
        {"0", 0x0C, Vfo::Main, r.DCSnum},
        {"1", 0x1C, Vfo::SatRx, r.DCSnum},
        {"2", 0x2C, Vfo::SatTx, r.DCSnum2},
    };
    const auto &codes = DcsCodeTable::codes();
    for (int k = 0; k < 104; ++k) {
        const DcsCode &c = codes[k];
        QRadioButton *button = DCS().Option[c.button];
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), c.code());
        EXPECT_EQ(button->objectName(), QStringLiteral("Option%1").arg(c.button));
        // Columns of 18 buttons, filled downwards. Position 20 is column 1, row 2, so it stands at
        // x = 9 + 57 = 66 and y = 18 + 30 = 48.
        EXPECT_EQ(button->geometry().topLeft(), QPoint(9 + 57 * (k / 18), 18 + 15 * (k % 18))) << c.text;
        // The same button is clicked for three targets in a row. After the first click it is
        // already checked, so the choice has to act on the click and not on a change of state.
        for (const Target &t : targets) {
            SCOPED_TRACE(std::string(c.text) + " for " + t.selector);
            clearLine();
            choose(QLatin1String(t.selector), c.code());
            EXPECT_EQ(writes(), QList<QByteArray>{codeFrame(c.code(), t.opcode)});
            EXPECT_TRUE(link.sim().ignoredFrames().isEmpty());
            // The simulator keeps the code as a plain number, so "023" is compared as 23.
            EXPECT_EQ(link.sim().vfo(t.vfo).dcsCode, c.code().toInt());
            EXPECT_EQ(t.label->text(), c.code());
        }
    }
    EXPECT_TRUE(DCS().isHidden()) << "choices by code leave the dialog hidden";
}

TEST_F(Dcs, ChoiceGoesOnlyWhereTheSelectorAndModeAllow)
{
    struct Case {
        const char *what;
        bool satellite, crossband;
        const char *selector;
        int opcode;  // 0: nothing is sent
        int label;   // 1 DCSnum, 2 DCSnum2, 0 none
    };
    // The main selector still sends in satellite mode, and crossband blocks a choice with or
    // without satellite mode.
    const Case cases[] = {
        {"main", false, false, "0", 0x0C, 1},
        {"receive VFO outside satellite mode", false, false, "1", 0, 0},
        {"transmit VFO outside satellite mode", false, false, "2", 0, 0},
        {"satellite receive", true, false, "1", 0x1C, 1},
        {"satellite transmit", true, false, "2", 0x2C, 2},
        {"main VFO in satellite mode", true, false, "0", 0x0C, 1},
        {"crossband, main", false, true, "0", 0, 0},
        {"crossband, satellite", true, true, "2", 0, 0},
        // A selector that is not exactly one of the three texts names no VFO.
        {"3", true, false, "3", 0, 0},
        {"empty", true, false, "", 0, 0},
        {"blank before", true, false, " 1", 0, 0},
        {"blank after", true, false, "2 ", 0, 0},
        {"leading zero", true, false, "01", 0, 0},
        {"decimal", true, false, "1.0", 0, 0},
        {"negative zero", false, false, "-0", 0, 0},
        {"letters", false, false, "abc", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Root &r = c.satellite ? satelliteRoot() : rootWithCatOn();
        if (c.crossband)
            crossband(r);
        // Both labels start at 023 and the choice is 271, so a label written by mistake shows up,
        // the other VFO's as well.
        setToneText(r, r.DCSnum, QStringLiteral("023"));
        setToneText(r, r.DCSnum2, QStringLiteral("023"));
        clearLine();
        choose(QLatin1String(c.selector), QStringLiteral("271"));
        if (c.opcode)
            EXPECT_EQ(writes(), QList<QByteArray>{bytes({0x02, 0x71, 0, 0, c.opcode})});
        else
            EXPECT_TRUE(writes().isEmpty());
        EXPECT_EQ(r.DCSnum->text(), c.label == 1 ? "271" : "023");
        EXPECT_EQ(r.DCSnum2->text(), c.label == 2 ? "271" : "023");
        EXPECT_TRUE(messages.empty());
        // Each case builds a new main window, so the dialog made for the old one must not be kept.
        tones::unloadDCS();
    }
}

TEST_F(Dcs, ChoiceWithPortClosedOrFailingWriteSendsNothingAndKeepsTheLabel)
{
    // Port closed: nothing is sent, nothing is shown, the label keeps its code.
    Root &r = makeRoot();
    for (const char *selector : {"0", "1", "2"}) {
        choose(QLatin1String(selector), QStringLiteral("754"));
        EXPECT_TRUE(link.writes().isEmpty());
        EXPECT_EQ(r.DCSnum->text(), "023");
        EXPECT_EQ(r.DCSnum2->text(), "023");
    }
    EXPECT_TRUE(messages.empty());
    // A count of zero means that the port is looked at before writing, rather than a write being
    // tried and refused.
    EXPECT_EQ(link.rejectedWrites(), 0) << "no write is even tried";

    // A write that fails in the middle of a byte-path frame: the rest stays unsent and the label
    // keeps the code the transceiver had.
    tones::unloadDCS();
    // The dialog has gone already, so the main window can be replaced by one with an open port for
    // the second half.
    root.reset();
    Root &s = rootWithCatOn();
    ROOT().radio->BinaryCat = true;
    // With one byte per write the third write is the first 00 of the frame. 07 and 54 have gone
    // out by then, nothing follows, and the label must not claim 754.
    link.failOnWrite(3);
    choose(QStringLiteral("0"), QStringLiteral("754"));
    EXPECT_EQ(writes(), (QList<QByteArray>{QByteArray(1, 0x07), QByteArray(1, 0x54)}));
    EXPECT_EQ(s.DCSnum->text(), "023");
}

TEST_F(Dcs, BytePathWritesOneByteAtATime)
{
    Root &r = satelliteRoot();
    ROOT().radio->BinaryCat = true;
    choose(QStringLiteral("2"), QStringLiteral("754"));
    EXPECT_EQ(writes(), oneByOne(bytes({0x07, 0x54, 0, 0, 0x2C})));
    EXPECT_EQ(r.DCSnum2->text(), "754");

    clearLine();
    r.dcs->DCSPlusbut1[0]->click();
    // One step up from 023 is 025, as the table has no 024. VFO1's button in satellite mode aims
    // at the receive VFO, hence 1C.
    EXPECT_EQ(writes(), oneByOne(bytes({0x00, 0x25, 0, 0, 0x1C})));
    EXPECT_EQ(r.DCSnum->text(), "025");

    // The DCS button's tone-mode frame too (the FM switch before it as well).
    clearLine();
    clickDcs(r, 1, [](tones::DcsDialog &d) { d.OKButton->click(); });
    // Ten writes in all: five for the FM frame and five for DCS on. OK without a choice adds no
    // code frame.
    EXPECT_EQ(writes(), oneByOne(bytes({0x08, 0, 0, 0, 0x27})) + oneByOne(kDcsOnSatTx));

    // With it off, one write of five bytes per frame.
    ROOT().radio->BinaryCat = false;
    clearLine();
    choose(QStringLiteral("2"), QStringLiteral("026"));
    EXPECT_EQ(writes(), QList<QByteArray>{bytes({0x00, 0x26, 0, 0, 0x2C})});
}

// ---- OK, Cancel and the close box ----------------------------------------------------------------------

TEST_F(Dcs, DialogFromTheDcsButtonOkKeepsTheCodeAndTheHintFollows)
{
    Root &r = rootWithCatOn();
    r.show();
    // The window gets a real position before the dialog opens, as the dialog's place is measured
    // from it.
    r.move(40, 30);
    pumpEvents();
    r.activity->setOn(Activity::Voice, true);  // spoken hints on
    showAllTones(r);
    // VFO1 starts with its DCS lamp dark and the other tones lit, so the button has to change both
    // kinds. VFO2 stays fully lit for comparison.
    lightTone(r, r.DCSpic1, false);
    QString selectorWhileOpen;
    bool okHasFocus = false, textReadOnly = false;
    // The locals can be captured by reference because clickDcs() returns after the dialog has
    // closed.
    clickDcs(r, 0, [&](tones::DcsDialog &d) {
        selectorWhileOpen = d.Text1->text();
        okHasFocus = d.OKButton->hasFocus() || d.focusWidget() == d.OKButton;
        textReadOnly = d.Text1->isReadOnly();
        EXPECT_EQ(d.windowTitle(), "Digital coded squelch entry");
        for (int n = 1; n <= 104; ++n)
            EXPECT_FALSE(d.Option[n]->isChecked()) << "no code is chosen when the dialog opens";
        // A click on an option transmits right away. Both codes therefore appear in the frames
        // below, and OK itself sends nothing.
        d.Option[70]->click();  // "271"
        d.Option[94]->click();  // "754"
        d.OKButton->click();
    });
    ASSERT_TRUE(dialogShown);
    EXPECT_EQ(selectorWhileOpen, "0");
    EXPECT_TRUE(okHasFocus);
    EXPECT_TRUE(textReadOnly);
    EXPECT_EQ(dialogOffset, QPoint(DcsPart::kDialogLeft, DcsPart::kDialogTop));
    EXPECT_EQ(frames(), (QList<QByteArray>{bytes({0x08, 0, 0, 0, 0x07}), kDcsOnMain, bytes({0x02, 0x71, 0, 0, 0x0C}),
                                           bytes({0x07, 0x54, 0, 0, 0x0C})}));
    EXPECT_EQ(link.sim().vfo(Vfo::Main).toneMode, ft847::tone::Dcs);
    EXPECT_EQ(link.sim().vfo(Vfo::Main).dcsCode, 754);
    EXPECT_EQ(r.DCSnum->text(), "754");
    EXPECT_EQ(shownTones(r, 0), (QStringList{"DCSpic1", "DCSnum"}));
    EXPECT_EQ(shownTones(r, 1).size(), 6) << "VFO2's lamps are not touched";
    EXPECT_TRUE(shown(r.FM1pic));
    // Nothing had been spoken when the dialog came up; the hint waits until it is known whether
    // DCS stays on.
    EXPECT_EQ(spokenWhileOpen, 0);
    EXPECT_EQ(spoken, QStringList{kHint}) << "the hint follows the closing of the dialog";
    EXPECT_FALSE(tones::dcsDialogLoaded()) << "OK unloads the dialog";

    // OK without choosing a code: DCS stays on, nothing else is sent; the next dialog is a fresh one.
    clearLine();
    clickDcs(r, 0, [&](tones::DcsDialog &d) {
        // Code 754 was chosen in the dialog before. A dialog that had been kept would still show
        // it as checked.
        EXPECT_FALSE(d.Option[94]->isChecked());
        d.OKButton->click();
    });
    EXPECT_EQ(frames(), (QList<QByteArray>{bytes({0x08, 0, 0, 0, 0x07}), kDcsOnMain}));
    EXPECT_EQ(r.DCSnum->text(), "754");
}

TEST_F(Dcs, CancelSwitchesDcsOffByTheLamps)
{
    struct Case {
        const char *what;
        bool satellite;
        bool dcs1, dcs2;  // DCS lamps shown when Cancel is pressed
        QList<QByteArray> frames;
    };
    // In satellite mode the lamps decide: one frame for a lit lamp, VFO1 first, and none when both
    // are dark. Outside it a frame goes out even with both lamps dark, and its second byte differs
    // from the satellite frames.
    const Case cases[] = {
        {"no satellite mode, whatever the lamps", false, false, false, {bytes({0x8A, 0x23, 0, 0, 0x0A})}},
        {"satellite, VFO1's lamp", true, true, false, {bytes({0x8A, 0, 0, 0, 0x1A})}},
        {"satellite, VFO2's lamp", true, false, true, {bytes({0x8A, 0, 0, 0, 0x2A})}},
        {"satellite, both", true, true, true, {bytes({0x8A, 0, 0, 0, 0x1A}), bytes({0x8A, 0, 0, 0, 0x2A})}},
        {"satellite, neither", true, false, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Root &r = c.satellite ? satelliteRoot() : rootWithCatOn();
        lightTone(r, r.DCSpic1, c.dcs1);
        lightTone(r, r.DCSpic2, c.dcs2);
        setToneText(r, r.DCSnum, QStringLiteral("606"));
        // Touching DCS() loads the dialog without showing it, so Cancel is tried here without the
        // DCS button and its FM and DCS frames.
        DCS().Text1->setText(QStringLiteral("0"));
        clearLine();
        DCS().CancelButton->click();
        EXPECT_EQ(frames(), c.frames);
        EXPECT_FALSE(tones::dcsDialogLoaded());
        if (!c.frames.isEmpty()) {
            // Where something was sent, VFO1's lamp ends dark, whether it was lit before or not.
            EXPECT_FALSE(shown(r.DCSpic1));
            EXPECT_EQ(r.DCSnum->text(), "606") << "Cancel restores no code";
        }
        if (c.satellite) {
            EXPECT_EQ(shown(r.DCSpic2), false);
        }
    }
}

TEST_F(Dcs, CloseBoxAndEscapeSwitchNothingOff)
{
    Root &r = rootWithCatOn();
    clickDcs(r, 0, [](tones::DcsDialog &d) {
        // QDialog by itself closes on Escape, and Enter could press the focused button. Both keys
        // must leave this dialog open.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&d, &esc);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(d.OKButton, &enter);
        EXPECT_TRUE(d.isVisible()) << "neither Escape nor Enter closes the dialog";
        d.close();
    });
    ASSERT_TRUE(dialogShown);
    // FM and DCS on are the frames from opening. A tone-off frame after them would mean that
    // closing was treated like Cancel.
    EXPECT_EQ(frames(), (QList<QByteArray>{bytes({0x08, 0, 0, 0, 0x07}), kDcsOnMain}));
    EXPECT_TRUE(shown(r.DCSpic1) && shown(r.DCSnum)) << "DCS stays on";
    EXPECT_FALSE(tones::dcsDialogLoaded());
    EXPECT_TRUE(DCS().Text1->text().isEmpty()) << "the next touch makes a fresh dialog";
}

// ---- The DCS button -------------------------------------------------------------------------------------

TEST_F(Dcs, DcsButtonByVfoAndMode)
{
    struct Case {
        const char *what;
        bool satellite, crossband, portOpen;
        int index;
        QList<QByteArray> frames;
        const char *selector;  // nullptr: the dialog's selector is not written
        int lampsOf;           // the VFO whose lamps turn to DCS, -1 none
        bool dialog, hint;
    };
    // The button does its work in a fixed order: FM, DCS on, then the dialog, and the hint last.
    // With the port closed the selector is still written, but no dialog opens.
    const Case cases[] = {
        {"main", false, false, true, 0, {bytes({0x08, 0, 0, 0, 0x07}), kDcsOnMain}, "0", 0, true, true},
        {"satellite receive", true, false, true, 0, {bytes({0x08, 0, 0, 0, 0x17}), kDcsOnSatRx}, "1", 0, true, true},
        {"satellite transmit", true, false, true, 1, {bytes({0x08, 0, 0, 0, 0x27}), kDcsOnSatTx}, "2", 1, true, true},
        // Nothing was switched on: nothing is said to be.
        {"VFO2 outside satellite mode", false, false, true, 1, {}, nullptr, -1, false, false},
        {"crossband repeater", true, true, true, 0, {}, nullptr, -1, false, false},
        {"port closed", false, false, false, 0, {}, "0", -1, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Root &r = c.satellite ? satelliteRoot() : rootWithCatOn();
        if (c.crossband)
            crossband(r);
        if (!c.portOpen)
            r.catPort->setPortOpen(false);
        r.activity->setOn(Activity::Voice, true);
        showAllTones(r);
        // A dark DCS lamp takes its number with it, which leaves four of the six labels shown. A
        // count of four further down therefore means that a VFO was not touched.
        for (QLabel *l : {r.DCSpic1, r.DCSpic2})
            lightTone(r, l, false);
        // Takes the FM mark away, so that a lit FM lamp at the end must come from the click.
        r.radio->setModeMarks(0, r.radio->modeMarks(0) & ~unsigned(LampFm));
        tones::unloadDCS();
        clearLine();
        // When no dialog opens, this action does not run and dialogShown stays false, which is
        // what the later cases expect.
        clickDcs(r, c.index, [](tones::DcsDialog &d) { d.OKButton->click(); });
        pumpEvents();
        EXPECT_EQ(frames(), c.frames);
        EXPECT_EQ(dialogShown, c.dialog);
        EXPECT_EQ(spoken, c.hint ? QStringList{kHint} : QStringList{});
        // Three outcomes: the selector was seen in the open dialog, it was written into a dialog
        // that stayed hidden, or it was not written at all.
        if (c.selector && c.dialog)
            EXPECT_EQ(selectorSeen, QLatin1String(c.selector));
        else if (c.selector)
            EXPECT_EQ(DCS().Text1->text(), QLatin1String(c.selector)) << "the dialog stays loaded and hidden";
        else
            EXPECT_TRUE(!tones::dcsDialogLoaded() || DCS().Text1->text().isEmpty());
        for (int vfo = 0; vfo < 2; ++vfo) {
            if (vfo == c.lampsOf)
                EXPECT_EQ(shownTones(r, vfo),
                          (QStringList{vfo == 0 ? "DCSpic1" : "DCSpic2", vfo == 0 ? "DCSnum" : "DCSnum2"}));
            else
                EXPECT_EQ(shownTones(r, vfo).size(), 4) << "VFO" << vfo + 1 << "keeps its lamps";
        }
        // The FM switch runs in every case that chose a VFO, the port open or not.
        if (c.index == 0 && !c.crossband) {
            EXPECT_TRUE(shown(r.FM1pic));
        }
        tones::unloadDCS();
    }
}

TEST_F(Dcs, CancelInTheDialogFromTheDcsButtonSaysNothingWasSwitchedOn)
{
    for (const bool satellite : {false, true}) {
        for (const int index : {0, 1}) {
            // VFO2's button does nothing outside satellite mode, so no dialog would open to be
            // cancelled.
            if (index == 1 && !satellite)
                continue;
            SCOPED_TRACE(testing::Message() << (satellite ? "satellite VFO" : "main VFO") << index + 1);
            Root &r = satellite ? satelliteRoot() : rootWithCatOn();
            r.activity->setOn(Activity::Voice, true);
            tones::unloadDCS();
            clearLine();
            clickDcs(r, index, [](tones::DcsDialog &d) { d.CancelButton->click(); });
            ASSERT_TRUE(dialogShown);
            EXPECT_FALSE(shown(index == 0 ? r.DCSpic1 : r.DCSpic2)) << "Cancel switched DCS off";
            EXPECT_EQ(frames().size(), 3) << "FM, DCS on, tone off";
            // DCS was on for a moment, but Cancel has turned it off before the hint is due, so the
            // hint must be dropped.
            EXPECT_TRUE(spoken.isEmpty());
            tones::unloadDCS();
        }
    }
}

// ---- Code stepping --------------------------------------------------------------------------------------

TEST_F(Dcs, SteppingWrapsAtBothEndsAndPassesEveryCode)
{
    Root &r = rootWithCatOn();
    EXPECT_EQ(r.DCSnum->text(), "023");
    EXPECT_EQ(r.DCSnum2->text(), "023");
    struct Case {
        const char *from;
        int direction;
        const char *to;
    };
    // Covers both wraps and the edges of gaps in the table, where adding one to the number would
    // give no valid code.
    for (const Case &c : {Case{"023", +1, "025"}, Case{"023", -1, "754"}, Case{"754", +1, "023"},
                          Case{"047", +1, "051"}, Case{"114", -1, "074"}, Case{"074", +1, "114"}}) {
        SCOPED_TRACE(std::string(c.from) + (c.direction > 0 ? " up" : " down"));
        setToneText(r, r.DCSnum, QLatin1String(c.from));
        clearLine();
        (c.direction > 0 ? r.dcs->DCSPlusbut1 : r.dcs->DCSMinusbut1)[0]->click();
        EXPECT_EQ(writes(), QList<QByteArray>{codeFrame(QLatin1String(c.to), 0x0C)});
        EXPECT_EQ(r.DCSnum->text(), c.to);
    }

    // 104 steps either way pass every code once, in table order, and come back.
    const auto &codes = DcsCodeTable::codes();
    for (int direction : {+1, -1}) {
        // Both directions start from the first entry, so stepping down wraps at once to the last
        // one, "754".
        setToneText(r, r.DCSnum, QStringLiteral("023"));
        clearLine();
        for (int i = 0; i < 104; ++i)
            (direction > 0 ? r.dcs->DCSPlusbut1 : r.dcs->DCSMinusbut1)[0]->click();
        QList<QByteArray> expected;
        // In C++ the remainder keeps the sign, so 104 is added before the second %. Downwards, i =
        // 1 gives -1, then 103, "754"; i = 104 gives 0, back at "023".
        for (int i = 1; i <= 104; ++i)
            expected << codeFrame(codes[((direction * i) % 104 + 104) % 104].code(), 0x0C);
        EXPECT_EQ(frames(), expected);
        EXPECT_EQ(r.DCSnum->text(), "023");
    }
    EXPECT_TRUE(tones::dcsDialogLoaded() && DCS().isHidden()) << "stepping never shows the dialog";
}

TEST_F(Dcs, SteppingByVfoModeAndGuards)
{
    struct Case {
        const char *what;
        bool satellite;
        int index;
        int opcode;  // 0: nothing
    };
    const Case cases[] = {
        {"VFO1", false, 0, 0x0C},
        {"VFO2 outside satellite mode", false, 1, 0},
        {"VFO1 in satellite mode", true, 0, 0x1C},
        {"VFO2 in satellite mode", true, 1, 0x2C},
    };
    for (const Case &c : cases) {
        for (int direction : {+1, -1}) {
            SCOPED_TRACE(std::string(c.what) + (direction > 0 ? " up" : " down"));
            Root &r = c.satellite ? satelliteRoot() : rootWithCatOn();
            setToneText(r, r.DCSnum, QStringLiteral("245"));
            setToneText(r, r.DCSnum2, QStringLiteral("245"));
            // All six labels of the VFO go dark first, so a lamp lit by stepping could not go
            // unnoticed.
            for (QLabel *l : toneLabels(r, c.index))
                lightTone(r, l, false);
            clearLine();
            (direction > 0 ? r.dcs->DCSPlusbut1 : r.dcs->DCSMinusbut1)[c.index]->click();
            const QString to = direction > 0 ? QStringLiteral("246") : QStringLiteral("244");
            QLabel *display = c.index == 0 ? r.DCSnum : r.DCSnum2;
            QLabel *other = c.index == 0 ? r.DCSnum2 : r.DCSnum;
            if (c.opcode) {
                EXPECT_EQ(writes(), QList<QByteArray>{codeFrame(to, c.opcode)});
                EXPECT_EQ(display->text(), to);
                // A step goes through the dialog's target selector, just like a choice by hand:
                // opcode 0C leaves "0", 1C leaves "1" and 2C leaves "2".
                EXPECT_EQ(DCS().Text1->text(), c.opcode == 0x0C ? "0" : c.opcode == 0x1C ? "1" : "2");
            } else {
                EXPECT_TRUE(writes().isEmpty());
                EXPECT_EQ(display->text(), "245");
            }
            EXPECT_EQ(other->text(), "245");
            EXPECT_TRUE(shownTones(r, c.index).isEmpty()) << "stepping shows no lamp";
            tones::unloadDCS();
        }
    }

    // Crossband repeater, port closed, or a display that holds no code: no button steps.
    struct Guard {
        const char *what;
        std::function<void(Root &)> set;
    };
    // Held as functions because they must act on the main window that is made anew for each guard.
    const Guard guards[] = {
        {"crossband repeater", [](Root &r) { r.CrossOn = 1; }},
        {"port closed", [](Root &r) { r.catPort->setPortOpen(false); }},
        {"empty display", [](Root &r) { bothCodes(r, {}); }},
        {"blank before", [](Root &r) { bothCodes(r, QStringLiteral(" 245")); }},
        {"blank after", [](Root &r) { bothCodes(r, QStringLiteral("245 ")); }},
        {"no leading zero", [](Root &r) { bothCodes(r, QStringLiteral("23")); }},
        {"no such code", [](Root &r) { bothCodes(r, QStringLiteral("028")); }},
    };
    for (const Guard &g : guards) {
        SCOPED_TRACE(g.what);
        // Satellite mode is used because both VFOs can step there. Outside it VFO2's silence would
        // prove nothing about the guard.
        Root &r = satelliteRoot();
        setToneText(r, r.DCSnum, QStringLiteral("245"));
        setToneText(r, r.DCSnum2, QStringLiteral("245"));
        g.set(r);
        // Read after the guard has been set, as some guards put their own text into the labels.
        const QString before1 = r.DCSnum->text(), before2 = r.DCSnum2->text();
        clearLine();
        for (int i = 0; i < 2; ++i) {
            r.dcs->DCSPlusbut1[i]->click();
            r.dcs->DCSMinusbut1[i]->click();
        }
        EXPECT_TRUE(link.writes().isEmpty());
        EXPECT_EQ(r.DCSnum->text(), before1);
        EXPECT_EQ(r.DCSnum2->text(), before2);
        tones::unloadDCS();
    }
}

// ---- The sender by text ---------------------------------------------------------------------------------

TEST_F(Dcs, SenderByTextSendsTheMainVfoFrameOfACode)
{
    // Satellite mode, the crossband repeater and the byte path change nothing: one five-byte write
    // with opcode 0C.
    Root &r = satelliteRoot();
    // Both settings would change a choice in the dialog: crossband would block it and the byte
    // path would split it. The sender must ignore them.
    crossband(r);
    ROOT().radio->BinaryCat = true;
    for (const DcsCode &c : DcsCodeTable::codes()) {
        SCOPED_TRACE(c.text);
        clearLine();
        const QString text = c.code();
        EXPECT_TRUE(tones::dcsString_send(text));
        EXPECT_EQ(writes(), QList<QByteArray>{codeFrame(c.code(), 0x0C)});
        EXPECT_EQ(link.sim().vfo(Vfo::Main).dcsCode, c.code().toInt());
        // The caller's text must come back unchanged from the call.
        EXPECT_EQ(text, c.code());
    }
    EXPECT_EQ(r.DCSnum->text(), "023") << "the sender writes no label";
    EXPECT_FALSE(shown(r.DCSpic1));

    // Texts that name no code send nothing.
    clearLine();
    // Apart from wrong lengths and blanks, the list has three-digit numbers that are not in the
    // table, such as 024 and 028.
    for (const char *text : {"23", " 023", "023 ", "0230", "", "0", "024", "028", "75 4", "abc"})
        EXPECT_FALSE(tones::dcsString_send(QLatin1String(text))) << text;
    EXPECT_TRUE(link.writes().isEmpty());

    // With the port closed nothing goes out and nothing is shown.
    r.catPort->setPortOpen(false);
    EXPECT_FALSE(tones::dcsString_send(QStringLiteral("754")));
    EXPECT_TRUE(link.writes().isEmpty());
    // The false result comes from the closed port being noticed beforehand, not from a refused
    // write.
    EXPECT_EQ(link.rejectedWrites(), 0);
    EXPECT_TRUE(messages.empty());
}

// ---- The main window ------------------------------------------------------------------------------------

TEST_F(Dcs, ButtonsStandInTheDcsArea)
{
    Root &r = makeRoot();
    // A child's geometry is given in its parent's coordinates, so the area is taken with its
    // corner at 0,0 and not at its own position.
    const QRect area(QPoint(0, 0), r.dcsArea->size());
    for (int vfo = 0; vfo < 2; ++vfo) {
        const QString n = QString::number(vfo);
        for (auto [name, caption] : {std::pair{"DCS1_", "DCS"}, {"DCSMinusbut1_", "-"}, {"DCSPlusbut1_", "+"}}) {
            // Found by object name, such as DCS1_0 for VFO1, so the names with their index are
            // checked along with the captions.
            auto *b = r.dcsArea->findChild<QPushButton *>(QLatin1String(name) + n);
            ASSERT_TRUE(b) << name << vfo;
            EXPECT_EQ(b->text(), QLatin1String(caption));
            EXPECT_TRUE(area.contains(b->geometry())) << name << vfo;
        }
    }
    EXPECT_LT(r.dcs->DCS1[0]->y(), r.dcs->DCS1[1]->y()) << "VFO1 above VFO2";
}

}  // namespace
}  // namespace pelorin::test
