// The transverter translation: the jack table and the arithmetic, the Transverter's stored settings,
// its window "transv" and the transverter displays of the main window it keeps current.
#include "tests/Fixture.h"

#include "mainwindow/ButtonBar.h"
#include "remote/Accessories.h"
#include "remote/ServerWindow.h"
#include "settings/Transverter.h"
#include "settings/TransverterWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace pelorin::test {
namespace {

using namespace transverter;

// Keys as a user types them.
void key(QWidget *w, int k, const QString &text = {})
{
    // Both events live on the stack: sendEvent delivers them synchronously and takes no ownership,
    // so the widget has handled press and release by the time key() returns.
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

// Qt's key codes for Latin letters equal their upper-case character codes, so the key is taken
// from the upper-cased character while the event text keeps the case that is typed. Signs are
// matched by case, so "Minus offset" must arrive exactly as written.
void keyClicks(QWidget *w, const QString &text)
{
    for (const QChar c : text)
        key(w, c.toUpper().unicode(), QString(c));
}

// One jack in use with a sign and the offset fields (GHz, MHz, kHz, Hz).
JackTable oneJack(Jack jack, const QString &sign, std::array<QString, 4> fields, bool active = true)
{
    // Value-initialising the table leaves the other jacks at their defaults, so a result can come
    // only from the jack filled in below.
    JackTable t{};
    t[size_t(jack)] = JackSettings{active, sign, fields};
    return t;
}

TEST(TransverterTranslation, WorkedExamplesAndTheirEdges)
{
    struct Case {
        qint64 base;
        Jack jack;
        const char *sign;
        std::array<QString, 4> fields;
        bool active;
        const char *shown;
        Translation::Warning warning;
    };
    // The four field texts are joined as digits and read as one number of Hz; they are not
    // weighted by unit. {"000", "116", "000", "000"} becomes 116'000'000, so 28'150'000 gives
    // 144'150'000. {"", "28", "0", "0"} becomes "2800", which adds 2'800 Hz and gives 28'152'800.
    // Four times "999" is 999'999'999'999, and adding 145'500'000 makes thirteen digits.
    const Case cases[] = {
        {28'150'000, JackHF, "Plus offset", {"000", "116", "000", "000"}, true, "144.150.000", Translation::None},
        {145'500'000, Jack144, "Plus offset", {"002", "256", "000", "000"}, true, "2.401.500.000", Translation::None},
        {144'100'000, Jack144, "Minus offset", {"000", "116", "000", "000"}, true, "28.100.000", Translation::None},
        {435'000'000, Jack430, "Plus offset", {"000", "000", "000", "000"}, false, "NO DEVICE  ", Translation::None},
        // Negative results are grouped by their digits, sign in front, and warn.
        {28'100'000, JackHF, "Minus offset", {"000", "033", "100", "000"}, true, "-5.000.000", Translation::TooLow},
        {28'100'000, JackHF, "Minus offset", {"000", "028", "600", "000"}, true, "-500.000", Translation::TooLow},
        // A sum above twelve digits warns and is shown without dots.
        {145'500'000,
         Jack144,
         "Plus offset",
         {"999", "999", "999", "999"},
         true,
         "1000145499999",
         Translation::TooHigh},
        // Empty fields are no offset; fields short of three digits join to a different number.
        {28'150'000, JackHF, "Plus offset", {"", "", "", ""}, true, "28.150.000", Translation::None},
        {28'150'000, JackHF, "Plus offset", {"", "28", "0", "0"}, true, "28.152.800", Translation::None},
        // A sign that is neither shows no value from before.
        {28'150'000, JackHF, "plus offset", {"000", "116", "000", "000"}, true, "NO DEVICE  ", Translation::None},
        {28'150'000, JackHF, "", {"000", "116", "000", "000"}, true, "NO DEVICE  ", Translation::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.base);
        const Translation t = translate(c.base, oneJack(c.jack, QLatin1String(c.sign), c.fields, c.active));
        EXPECT_EQ(t.text, QLatin1String(c.shown));
        EXPECT_EQ(t.warning, c.warning);
    }
}

TEST(TransverterTranslation, EveryRangeEdgeBelongsToItsJackAndTheGapsToNone)
{
    struct Case {
        qint64 hz;
        std::optional<Jack> jack;
    };
    // Both ends of a range belong to it, so each edge is tested together with its neighbour 1 Hz
    // outside. HF and 50 meet without a gap at 37'000'000; after 76'000'000, 174'000'000 and
    // 512'000'000 there is no jack, and a negative frequency has none either.
    const Case cases[] = {
        {0, JackHF},
        {36'999'999, JackHF},
        {37'000'000, Jack50},
        {76'000'000, Jack50},
        {76'000'001, std::nullopt},
        {107'999'999, std::nullopt},
        {108'000'000, Jack144},
        {174'000'000, Jack144},
        {174'000'001, std::nullopt},
        {419'999'999, std::nullopt},
        {420'000'000, Jack430},
        {512'000'000, Jack430},
        {512'000'001, std::nullopt},
        {-1, std::nullopt},
    };
    // All four jacks ticked, each with its own offset: the base alone picks the jack.
    JackTable all{};
    // The offsets all differ, so picking the wrong jack shows up as a wrong number and not just as
    // a wrong enumerator.
    const std::array<const char *, 4> mhz = {"400", "300", "200", "100"};
    for (int j = 0; j < kJackCount; ++j)
        all[size_t(j)] = JackSettings{true, kPlusOffset, {"000", QLatin1String(mhz[size_t(j)]), "000", "000"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hz);
        EXPECT_EQ(jackFor(c.hz), c.jack);
        const Translation t = translate(c.hz, all);
        // The expected offset is looked up with the same index that filled the table, so the check
        // does not depend on the order of the Jack enumerators.
        if (c.jack)
            EXPECT_EQ(t.text, grouped(c.hz + QString::fromLatin1(mhz[size_t(*c.jack)]).toLongLong() * 1'000'000));
        else
            EXPECT_EQ(t.text, kNoDevice) << "no value from an earlier offset";
    }
    // With no base frequency at all there is no jack to pick, so even a fully ticked table gives
    // the no-device text.
    EXPECT_EQ(translate(std::nullopt, all).text, kNoDevice);
}

TEST(TransverterTranslation, StoredFieldsAreThreeDigits)
{
    // Short text is padded with zeros on the left, and characters that are not digits are dropped
    // before padding: "1a2" becomes "12" and then "012". The fixed width matters because the
    // fields are later joined as digits, where a short field would shift the ones before it.
    EXPECT_EQ(storedField(QStringLiteral("28")), QStringLiteral("028"));
    EXPECT_EQ(storedField(QString()), QStringLiteral("000"));
    EXPECT_EQ(storedField(QStringLiteral("116")), QStringLiteral("116"));
    EXPECT_EQ(storedField(QStringLiteral("1a2")), QStringLiteral("012"));
    EXPECT_EQ(grouped(999), QStringLiteral("999"));
    EXPECT_EQ(grouped(1'296'000'000), QStringLiteral("1.296.000.000"));
}

// An offset beyond twelve digits gives no whole number of Hz: its result is shown as a plain number
// and warns, whatever its size.
TEST(TransverterTranslation, OffsetsBeyondTwelveDigitsWarnWithoutOverflow)
{
    // The other fields are empty, so the joined offset is this text alone. Thirteen nines still
    // fit in 64 bits; twenty and twenty-five do not, so converting them to an integer would fail
    // or overflow.
    for (const char *ghz : {"9999999999999", "99999999999999999999", "9999999999999999999999999"}) {
        SCOPED_TRACE(ghz);
        const Translation t = translate(28'100'000, oneJack(JackHF, kMinusOffset, {QLatin1String(ghz), "", "", ""}));
        // Subtracting such an offset lands far below zero, so the warning is the low one and the
        // text keeps its minus sign.
        EXPECT_EQ(t.warning, Translation::TooLow);
        EXPECT_TRUE(t.text.startsWith(QLatin1Char('-')));
        EXPECT_FALSE(t.text.contains(QLatin1Char('.')));
    }
}

// ---- The window and the displays --------------------------------------------------------------------

class Transverters : public RootFixture {
protected:
    // The default "<missing>" tells a key that was never stored from one stored as empty or "000".
    static QString storedTrans(const QString &key)
    {
        return SettingsStore::get(kApp, QStringLiteral("operation"), key, QStringLiteral("<missing>"));
    }
    // Writes to the settings directly, without going through the window. The tests seed their
    // values with it before makeRoot().
    static void storeTrans(const QString &key, const QString &value)
    {
        SettingsStore::save(kApp, QStringLiteral("operation"), key, value);
    }
    // Stores a whole offset in MHz for the jack whose keys end in `suffix` ("", "2", "3", "4").
    static void storeOffset(const char *suffix, const char *mhz)
    {
        // In these tests "4" goes with HF, "2" with 144 and the empty suffix with 430, whose tick
        // is stored under "transverter440". No sign is written here: without a stored one the
        // offset counts as plus, and a test that needs minus stores the transoffset key itself.
        const QString end = QLatin1String(suffix);
        storeTrans(QStringLiteral("transvalueghz") + end, QStringLiteral("000"));
        storeTrans(QStringLiteral("transvaluemhz") + end, QLatin1String(mhz));
        storeTrans(QStringLiteral("transvaluekhz") + end, QStringLiteral("000"));
        storeTrans(QStringLiteral("transvaluehz") + end, QStringLiteral("000"));
    }
    // Types the offset of a row into its fields (GHz, MHz, kHz, Hz) as a user does.
    static void type(TransverterWindow &w, int row, std::array<const char *, 4> fields)
    {
        // Typed keys are added to what a field holds, so it is cleared first; an empty string
        // therefore leaves the field empty. Going through key events also lets the field reject
        // characters, which setText() would bypass.
        for (size_t f = 0; f < 4; ++f) {
            QLineEdit *e = w.Text[size_t(row)][f];
            e->clear();
            keyClicks(e, QLatin1String(fields[f]));
        }
    }
    // Window 0 shows a different VFO in satellite mode, so the VFO is worked out from satOn() at
    // each call.
    void setVfo1(Root &r, qint64 hz) { RadioStateDoor(*r.radio).setFrequency(cat::windowVfo(0, r.radio->satOn()), hz); }
    // isVisibleTo() tells whether the widget would be visible if the main window were, so the
    // checks hold even when the main window itself is not on screen.
    static bool shown(Root &r, QWidget *w) { return w->isVisibleTo(&r); }
};

TEST_F(Transverters, NothingStoredOpensUntickedWithPlusOffsetsAndEmptyFields)
{
    makeRoot();
    TransverterWindow &w = transv();
    // A row with nothing stored shows empty fields, not "000"; the zeros come from storing.
    for (int row = 0; row < 4; ++row) {
        EXPECT_FALSE(w.Check[size_t(row)]->isChecked());
        EXPECT_EQ(w.Combo[size_t(row)]->currentText(), kPlusOffset);
        for (QLineEdit *e : w.Text[size_t(row)])
            EXPECT_TRUE(e->text().isEmpty());
    }
}

TEST_F(Transverters, BoxesAndTypedSignsStoreAtOnceOkStoresOffsetsAsThreeDigits)
{
    Root &r = makeRoot();
    setVfo1(r, 28'150'000);
    TransverterWindow &w = transv();
    w.Check[JackHF]->click();
    EXPECT_EQ(storedTrans(QStringLiteral("transverterHF")), QStringLiteral("1"));
    w.Check[Jack50]->setFocus();
    // A check box toggles when Space is released, so this relies on key() sending both events.
    key(w.Check[Jack50], Qt::Key_Space, QStringLiteral(" "));  // the keyboard stores as the mouse does
    EXPECT_EQ(storedTrans(QStringLiteral("transverter50")), QStringLiteral("1"));

    QLineEdit *sign = w.Combo[Jack144]->lineEdit();
    sign->clear();
    keyClicks(sign, QStringLiteral("Minus offset"));
    EXPECT_EQ(storedTrans(QStringLiteral("transoffset2")), QStringLiteral("Minus offset"));

    // The "x" is refused and the "0" after it is accepted, which the next check shows.
    type(w, JackHF, {"", "116", "0", "x0"});
    EXPECT_EQ(w.Text[JackHF][3]->text(), QStringLiteral("0")) << "digits only";
    EXPECT_EQ(storedTrans(QStringLiteral("transvaluemhz4")), QStringLiteral("<missing>")) << "only OK stores";
    type(w, Jack144, {"", "28", "", ""});
    w.Command1->click();
    // The HF sign was never touched in this test: OK stores the sign of the row along with its
    // offset.
    EXPECT_EQ(storedTrans(QStringLiteral("transoffset4")), QStringLiteral("Plus offset"));
    EXPECT_EQ(storedTrans(QStringLiteral("transvalueghz4")), QStringLiteral("000"));
    EXPECT_EQ(storedTrans(QStringLiteral("transvaluemhz4")), QStringLiteral("116"));
    EXPECT_EQ(storedTrans(QStringLiteral("transvaluehz4")), QStringLiteral("000"));
    EXPECT_EQ(storedTrans(QStringLiteral("transvaluemhz2")), QStringLiteral("028"));
    // OK also writes the padded value back into the field, so "28" now reads "028".
    EXPECT_EQ(w.Text[Jack144][1]->text(), QStringLiteral("028"));
    EXPECT_FALSE(w.isVisible());
    // Satellite mode is off, so OK shows the display and picture of the first VFO and leaves the
    // second hidden.
    EXPECT_TRUE(shown(r, r.TDISPLAY[0]));
    EXPECT_TRUE(shown(r, r.SplitPic[0]));
    EXPECT_FALSE(shown(r, r.TDISPLAY[1]));
    EXPECT_EQ(r.TDISPLAY[0]->text(), QStringLiteral("144.150.000"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(Transverters, AStoredOffsetBeyondTwelveDigitsIsRefusedOnLoad)
{
    storeTrans(QStringLiteral("transverterHF"), QStringLiteral("1"));
    storeTrans(QStringLiteral("transoffset4"), kMinusOffset);
    storeOffset("4", "116");
    storeOffset("2", "288");
    // This must come after storeOffset("4", ...), which writes "000" to the same key and would
    // undo it.
    storeTrans(QStringLiteral("transvalueghz4"), QStringLiteral("99999999999999999999"));
    makeRoot();
    Transverter::instance().load();
    // The refusal covers the whole offset of the jack: the valid "116" in the MHz field goes too.
    // The 144 jack keeps its own offset.
    EXPECT_EQ(Transverter::instance().jacks()[JackHF].joined(), QString());
    EXPECT_EQ(Transverter::instance().jacks()[Jack144].joined(), QStringLiteral("000288000000"));
    // The jack stays active with an empty offset, which counts as zero, so the base comes back
    // unchanged instead of the no-device text.
    EXPECT_EQ(translate(28'100'000, Transverter::instance().jacks()).text, QStringLiteral("28.100.000"));
}

TEST_F(Transverters, ActiveValueThatIsNoNumberReadsAsUnticked)
{
    storeTrans(QStringLiteral("transverterHF"), QStringLiteral("yes"));
    storeTrans(QStringLiteral("transverter144"), QStringLiteral("1"));
    makeRoot();
    EXPECT_FALSE(transv().Check[JackHF]->isChecked());
    // A bad value in one row does not stop the others from being read.
    EXPECT_TRUE(transv().Check[Jack144]->isChecked());
}

TEST_F(Transverters, TestOffsetUsesTheStoredValuesAndLeavesTheEditedFields)
{
    storeTrans(QStringLiteral("transverter144"), QStringLiteral("1"));
    storeOffset("2", "288");
    Root &r = makeRoot();
    setVfo1(r, 144'100'000);
    TransverterWindow &w = transv();
    // The typed 116 is never stored. Had Test offset used it, the display would read 260.100.000
    // instead of 144.1 + 288 = 432.1 MHz.
    type(w, Jack144, {"", "116", "", ""});
    w.Command2->click();
    EXPECT_EQ(r.TDISPLAY[0]->text(), QStringLiteral("432.100.000"));
    EXPECT_EQ(w.Text[Jack144][1]->text(), QStringLiteral("116"));
    // The display follows the VFO from the stored values.
    setVfo1(r, 145'000'000);
    EXPECT_EQ(r.TDISPLAY[0]->text(), QStringLiteral("433.000.000"));
    // Into a gap: no value from the last offset.
    setVfo1(r, 200'000'000);
    // 200 MHz lies between the 144 and 430 ranges. The step back to 144.1 MHz afterwards shows
    // that the display goes on following once a jack fits again.
    EXPECT_EQ(r.TDISPLAY[0]->text(), kNoDevice);
    setVfo1(r, 144'100'000);
    EXPECT_EQ(r.TDISPLAY[0]->text(), QStringLiteral("432.100.000"));
}

TEST_F(Transverters, SatelliteModeTranslatesBothVfos)
{
    storeTrans(QStringLiteral("transverter144"), QStringLiteral("1"));
    storeOffset("2", "288");
    storeTrans(QStringLiteral("transverter440"), QStringLiteral("1"));
    storeTrans(QStringLiteral("transoffset"), QStringLiteral("Minus offset"));
    storeOffset("", "404");
    Root &r = makeRoot();
    RadioStateDoor door(*r.radio);
    // HF is not ticked, so a first display still following Main after the switch to satellite mode
    // would show the no-device text.
    door.setFrequency(cat::Vfo::Main, 28'000'000);
    door.setSatOn(true);
    door.setFrequency(cat::Vfo::SatRx, 145'900'000);
    door.setFrequency(cat::Vfo::SatTx, 435'100'000);
    transv().Command2->click();
    EXPECT_TRUE(shown(r, r.TDISPLAY[1]));
    EXPECT_TRUE(shown(r, r.SplitPic[1]));
    // Each VFO picks its own jack: 145.9 + 288 = 433.9 MHz for receive and 435.1 - 404 = 31.1 MHz
    // for transmit.
    EXPECT_EQ(r.TDISPLAY[0]->text(), QStringLiteral("433.900.000"));
    EXPECT_EQ(r.TDISPLAY[1]->text(), QStringLiteral("31.100.000"));
    door.setFrequency(cat::Vfo::SatTx, 436'000'000);
    EXPECT_EQ(r.TDISPLAY[1]->text(), QStringLiteral("32.000.000"));
    // A change of the transmit VFO leaves the receive display as it was.
    EXPECT_EQ(r.TDISPLAY[0]->text(), QStringLiteral("433.900.000"));
}

TEST_F(Transverters, CancelHidesBothDisplaysAndStoresNothing)
{
    storeTrans(QStringLiteral("transverterHF"), QStringLiteral("1"));
    Root &r = makeRoot();
    r.buttonBar->cmdTrans->click();
    // The button names what the next click does, so "TRANS OFF" means the transverter is now on.
    ASSERT_EQ(r.buttonBar->cmdTrans->text(), QStringLiteral("TRANS OFF"));
    // Satellite mode brings up both displays, so that Cancel has two to hide.
    RadioStateDoor(*r.radio).setSatOn(true);
    TransverterWindow &w = transv();
    type(w, JackHF, {"", "116", "", ""});
    w.Command2->click();
    ASSERT_TRUE(shown(r, r.TDISPLAY[0]) && shown(r, r.TDISPLAY[1]));
    w.Command3->click();
    EXPECT_EQ(r.buttonBar->cmdTrans->text(), QStringLiteral("TRANS ON"));
    for (int vfo : {0, 1}) {
        EXPECT_FALSE(shown(r, r.TDISPLAY[size_t(vfo)]));
        EXPECT_FALSE(shown(r, r.SplitPic[size_t(vfo)]));
        EXPECT_FALSE(r.transverterDisplays->shown(vfo));
    }
    // Cancel unloads the window, where OK only hides it, so w must not be used from here on.
    EXPECT_FALSE(transvLoaded());
    EXPECT_EQ(storedTrans(QStringLiteral("transvaluemhz4")), QStringLiteral("<missing>"));
    // Cancel changes the button but not the setting that the earlier click stored.
    EXPECT_EQ(stored(QStringLiteral("operation"), QStringLiteral("trans")), QStringLiteral("on"));
    // A hidden display no longer follows its VFO.
    setVfo1(r, 7'000'000);
    EXPECT_FALSE(shown(r, r.TDISPLAY[0]));
}

TEST_F(Transverters, FollowingTheVfoNeverOpensAMessageBoxOnlyTheButtonsWarn)
{
    storeTrans(QStringLiteral("transverter144"), QStringLiteral("1"));
    // All fields at 999 make the largest twelve-digit offset, so any base on this jack pushes the
    // sum past twelve digits.
    for (const char *key : {"transvalueghz2", "transvaluemhz2", "transvaluekhz2", "transvaluehz2"})
        storeTrans(QLatin1String(key), QStringLiteral("999"));
    Root &r = makeRoot();
    setVfo1(r, 145'500'000);
    transv().Command2->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, kAppTitle);
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("too high")));
    EXPECT_EQ(r.TDISPLAY[0]->text(), QStringLiteral("1000145499999"));
    // Dropping the button's own warning lets the check after the loop count only what following
    // the VFO raised.
    messages.clear();
    for (int i = 0; i < 1000; ++i)
        setVfo1(r, 144'000'000 + 10 * i);
    EXPECT_TRUE(messages.empty());
    // The last step is 144'009'990 Hz, and adding 999'999'999'999 gives this text: the display
    // kept up although no box opened.
    EXPECT_EQ(r.TDISPLAY[0]->text(), QStringLiteral("1000144009989"));
}

TEST_F(Transverters, FollowsThePolledFrequencyOnlyFromAValidReply)
{
    using Fault = ft847::Simulator::Fault;
    storeTrans(QStringLiteral("transverter144"), QStringLiteral("1"));
    storeOffset("2", "288");
    Root &r = rootWithCatOn();
    link.sim().setFrequency(144'100'000);
    r.radio->poll();
    transv().Command2->click();
    ASSERT_EQ(r.TDISPLAY[0]->text(), QStringLiteral("432.100.000"));
    // Changing the simulator does not touch the display; the new frequency arrives with the next
    // poll().
    link.sim().setFrequency(144'200'000);
    r.radio->poll();  // one tick
    EXPECT_EQ(r.TDISPLAY[0]->text(), QStringLiteral("432.200.000"));

    // The simulator already holds the new frequency while the faults run, so a display still at
    // 432.200.000 shows that no faulty reply was taken over.
    link.sim().setFrequency(144'300'000);
    for (const auto &[fault, param] : {std::pair{Fault::Silent, 0}, {Fault::Short, 4}, {Fault::Garbage, 0}}) {
        link.sim().setFault(fault, param);
        r.radio->poll();
        EXPECT_EQ(r.TDISPLAY[0]->text(), QStringLiteral("432.200.000"));
    }
    link.sim().setFault(Fault::Normal);
    // The test clock has to move on by kOwedQuietMs before the poll that is expected to bring
    // 144.3 + 288 = 432.3 MHz.
    clock.advance(Radio::kOwedQuietMs);
    r.radio->poll();
    EXPECT_EQ(r.TDISPLAY[0]->text(), QStringLiteral("432.300.000"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(Transverters, SatelliteSwitchOnTranslatesVfo2WhenVfo1IsShown)
{
    storeTrans(QStringLiteral("transverter144"), QStringLiteral("1"));
    storeOffset("2", "288");
    Root &r = rootWithCatOn();
    link.sim().setFrequency(144'100'000);
    r.radio->poll();
    transv().Command2->click();
    ASSERT_FALSE(shown(r, r.TDISPLAY[1]));
    r.satelliteButton_Click();
    ASSERT_TRUE(r.radio->satOn());
    // The second display appears with the switch itself, without another press of Test offset, and
    // goes again when satellite mode ends while the first one stays.
    EXPECT_TRUE(shown(r, r.TDISPLAY[1]));
    r.satelliteButton_Click();
    EXPECT_FALSE(shown(r, r.TDISPLAY[1]));
    EXPECT_TRUE(shown(r, r.TDISPLAY[0]));
}

TEST_F(Transverters, RemoteTransOnSavesAndShowsTheDisplaysTransOffHidesThem)
{
    storeTrans(QStringLiteral("transverterHF"), QStringLiteral("1"));
    storeOffset("4", "116");
    Root &r = makeRoot();
    remote::frmTCPIP();  // the server's commands reach this station
    // The accessories are registered outside the fixture and would outlive this test. The guard
    // removes them even when an ASSERT returns early.
    auto forget = qScopeGuard([] {
        remote::unregisterAccessory("TRANSON:");
        remote::unregisterAccessory("TRANSOFF:");
    });
    setVfo1(r, 28'150'000);
    ASSERT_TRUE(remote::runAccessory("TRANSON:", {}));
    EXPECT_TRUE(Transverter::instance().on());
    EXPECT_EQ(r.buttonBar->cmdTrans->text(), QStringLiteral("TRANS OFF"));
    EXPECT_FALSE(transv().isVisible()) << "OK (save) hid it";
    EXPECT_TRUE(shown(r, r.TDISPLAY[0]));
    EXPECT_EQ(r.TDISPLAY[0]->text(), QStringLiteral("144.150.000"));
    // The remote command saves through the window, so the seeded offset must come through that
    // round trip unchanged.
    EXPECT_EQ(storedTrans(QStringLiteral("transvaluemhz4")), QStringLiteral("116"));

    ASSERT_TRUE(remote::runAccessory("TRANSOFF:", {}));
    EXPECT_FALSE(Transverter::instance().on());
    EXPECT_FALSE(shown(r, r.TDISPLAY[0]));
    // Unlike Cancel, the remote off command also stores the new state.
    EXPECT_EQ(stored(QStringLiteral("operation"), QStringLiteral("trans")), QStringLiteral("off"));
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace pelorin::test
