// The transmit controls against the simulated transceiver: PTT by CAT and by the handshake lines,
// the repeater shift and offset buttons, reverse and normal, tone off, satellite mode with VFO
// tracking, and the crossband repeater's cycle.
#include "tests/Fixture.h"

#include "modes/ModePart.h"
#include "tones/ToneLink.h"
#include "transmit/TransmitPart.h"
#include "transmit/TxWindow.h"
#include "tuning/TuningPart.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QSlider>

namespace pelorin::test {
namespace {

using ft847::Simulator;
using ft847::Vfo;

// Drives the transmit controls of a main window and compares what reaches the simulated FT-847,
// the handshake lines, the remote station and the speech output with what is expected. A test
// builds a window, brings it into a state, calls clearLine() to forget the traffic of the setup,
// and then presses the control. frames() gives the whole commands the simulator understood and
// writes() the single writes to the port, so a frame sent byte by byte is one of the first and
// five of the second. The crossband tests add ready(), start() and cycle() on top, in that order.
const QByteArray kPttOn = bytes({0, 0, 0, 0, 0x08});
const QByteArray kPttOff = bytes({0, 0, 0, 0, 0x88});
// A frame has five bytes with the opcode last. The three shift frames share opcode 09 and differ
// in the first byte alone.
const QByteArray kMinus = bytes({0x09, 0, 0, 0, 0x09});
const QByteArray kPlus = bytes({0x49, 0, 0, 0, 0x09});
const QByteArray kSimplex = bytes({0x89, 0, 0, 0, 0x09});
const QByteArray kSatOn = bytes({0, 0, 0, 0, 0x4E});
const QByteArray kSatOff = bytes({0, 0, 0, 0, 0x8E});
const QByteArray kCatOff = bytes({0, 0, 0, 0, 0x80});

// The megahertz and the hundreds of kilohertz go into a byte each: 7.6 MHz gives 00 07 06 00 09.
QByteArray offsetFrame(int mhz, int hundredKhz) { return bytes({0, mhz, hundredKhz, 0, 0x09}); }

// isHidden() asks for the widget's own state. isVisible() would be false for everything as long as
// the window itself is not on the screen.
bool shown(const QWidget *w) { return !w->isHidden(); }

class Transmit : public RootFixture {
protected:
    // A remote panel whose connection is up (or not); the tokens it sends are recorded.
    void remotePanel(Root &, bool up)
    {
        installFakeRemote();
        fakeRemote.up = up;
        // A hook left by an earlier call may refer to local variables of a test, so it is dropped
        // each time a panel is set up.
        fakeRemote.onSend = {};
    }
    // Empties the records only. The radio, the labels and the keyed state stay as they are, so it
    // can stand between two steps of one test.
    void clearLine()
    {
        link.sim().clearLog();
        link.clearRecords();
        tokens.clear();
        spoken.clear();
    }
    QList<QByteArray> frames() { return link.sim().frames(); }
    // The frames that set frequencies and modes (the crossband repeater's work), in order.
    QList<QByteArray> tuningFrames() { return tuningFramesOf(link); }
    // Every frame but the status reads, in order.
    QList<QByteArray> controlFrames()
    {
        QList<QByteArray> out;
        for (const QByteArray &f : link.sim().frames()) {
            // The cast matters where char is signed: E7 would come out negative and never match
            // the status opcodes.
            const int op = std::uint8_t(f.at(4));
            if (op != 0xE7 && op != 0xF7)
                out << f;
        }
        return out;
    }
    // A release of the left mouse button over a control; its handler runs once events are pumped.
    static void release(QWidget *w)
    {
        // A release event names the button let go, while the set of buttons still held is empty.
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
        pumpEvents();
    }
    // VFO1's repeater shift labels as a state: "off", "-0.6mhz", "+1.0mhz".
    static QString shift(const Root &r)
    {
        // RPTpic1 alone decides about "off". A sign label can still be lit behind it and turns up
        // again with the next shift, which the satellite test makes use of.
        if (r.RPTpic1->isHidden())
            return QStringLiteral("off");
        const QString sign = shown(r.Plus1) && shown(r.Minus1) ? QStringLiteral("+-")
                             : shown(r.Plus1)                  ? QStringLiteral("+")
                             : shown(r.Minus1)                 ? QStringLiteral("-")
                                                               : QString();
        return sign + r.RPTpic1->text();
    }
    // Sets the labels without sending anything. The sign is cut off the text, so "-0.6mhz" leaves
    // "0.6mhz" as the offset; "off" leaves the offset text untouched, which is why some tests set
    // it separately.
    static void setShift(Root &r, const QString &state)
    {
        r.transmit->setVfo1ShiftOn(state != QLatin1String("off"));
        r.transmit->setVfo1Plus(state.startsWith(QLatin1Char('+')));
        r.transmit->setVfo1Minus(state.startsWith(QLatin1Char('-')));
        if (state != QLatin1String("off"))
            r.transmit->setVfo1Offset(state.mid(1));
    }
    // The lamp and label of encoder, decoder and DCS in turn, so six labels shown means that all
    // tones of the VFO are lit.
    static std::array<QLabel *, 6> toneLabels(const Root &r, int vfo)
    {
        if (vfo == 0)
            return {r.ENCpic1, r.ENCnum, r.DECpic1, r.DECnum, r.DCSpic1, r.DCSnum};
        return {r.ENCpic2, r.ENCnum2, r.DECpic2, r.DECnum2, r.DCSpic2, r.DCSnum2};
    }
    static int shownCount(const std::array<QLabel *, 6> &labels)
    {
        int n = 0;
        for (QLabel *l : labels)
            n += shown(l);
        return n;
    }

    // The tokens sent to the remote station.
    QStringList &tokens = fakeRemote.sent;
};

// ---- PTT --------------------------------------------------------------------------------------------------

TEST_F(Transmit, PttByCatRtsAndDtr)
{
    // One way of keying: the writes expected for TX ON and TX OFF, and the first letter of the
    // handshake line that moves instead.
    struct Case {
        const char *ptt;
        bool binary;
        QList<QByteArray> on, off;  // writes
        char line;                  // 0: no line change
    };
    // The byte path sends a frame as five writes of one byte each, so the expected list is cut up
    // in the same way.
    auto oneByOne = [](const QByteArray &f) {
        QList<QByteArray> out;
        for (char b : f)
            out << QByteArray(1, b);
        return out;
    };
    const Case cases[] = {
        {"CAT", false, {kPttOn}, {kPttOff}, 0},
        {"CAT", true, oneByOne(kPttOn), oneByOne(kPttOff), 0},
        {"RTS", false, {}, {}, 'R'},
        {"DTR", false, {}, {}, 'D'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.ptt) + (c.binary ? " bytes" : ""));
        // The settings are applied while the window's radio is being made, so they have to be in
        // place before rootWithCatOn(). The lambda copies the case because it runs later.
        radioSettings = [=](Radio &radio) { radio.setPttLine(*Radio::pttLineOf(QLatin1String(c.ptt))); };
        store(QStringLiteral("TX"), QStringLiteral("TXoffTimer"), QStringLiteral("3"));
        Root &r = rootWithCatOn();
        ROOT().radio->BinaryCat = c.binary;

        r.TXon->click();
        EXPECT_EQ(writes(), c.on);
        const auto up = link.lineChanges();
        // The size is asserted because the first element is read below. CAT keying must not move a
        // handshake line at all.
        ASSERT_EQ(up.size(), c.line ? 1 : 0);
        if (c.line) {
            EXPECT_EQ(up[0].line, c.line);
            EXPECT_TRUE(up[0].on);
        }
        // The simulator's own PTT follows the CAT frame. With RTS or DTR it stays off, although
        // the program counts as transmitting.
        EXPECT_EQ(link.sim().ptt(), QLatin1String(c.ptt) == QLatin1String("CAT"));
        EXPECT_TRUE(shown(r.TXPIC1));
        EXPECT_TRUE(r.radio->txActive());
        // The stored 3 minutes become 180 seconds, and the countdown starts from the full limit.
        EXPECT_EQ(r.transmit->TxOffLimit, 180);
        EXPECT_EQ(r.transmit->TxOffCountdown, 180);

        link.clearRecords();
        r.TXoff->click();
        EXPECT_EQ(writes(), c.off);
        const auto down = link.lineChanges();
        ASSERT_EQ(down.size(), c.line ? 1 : 0);
        if (c.line) {
            EXPECT_EQ(down[0].line, c.line);
            EXPECT_FALSE(down[0].on);
        }
        EXPECT_FALSE(link.sim().ptt());
        EXPECT_FALSE(shown(r.TXPIC1));
        EXPECT_FALSE(r.radio->txActive());
        EXPECT_TRUE(messages.empty());
    }
}

// Each change of the PTT option in the serial dialog, with the port open and idle or keyed: the
// old line goes idle and the new one is released at once, a transmitter keyed the old way is
// released the old way, and the new line keys and releases from then on.
TEST_F(Transmit, PttOptionChangeReleasesTheOldLineAndTheNewOne)
{
    // The order is that of the dialog's options: the position in this list is the number handed to
    // Option19_MouseUp.
    const QStringList lines = {QStringLiteral("CAT"), QStringLiteral("RTS"), QStringLiteral("DTR")};
    for (const QString &from : lines)
        for (const QString &to : lines)
            for (const bool keyed : {false, true}) {
                if (from == to)
                    continue;
                SCOPED_TRACE((from + QStringLiteral(" -> ") + to + (keyed ? QStringLiteral(" keyed") : QString()))
                                 .toStdString());
                // The window and the dialog of the pass before are dropped, so that the option
                // chosen there cannot leak into this pair.
                root.reset();
                unloadSerialPort();
                radioSettings = [=](Radio &radio) { radio.setPttLine(*Radio::pttLineOf(from)); };
                // The radio and the stored setting start with the same line, as they would after
                // an ordinary start.
                store(QStringLiteral("Serial"), QStringLiteral("ptt"), from);
                Root &r = rootWithCatOn();
                SerialPortDialog &dlg = SerialPort();
                if (keyed) {
                    r.TXon->click();
                    ASSERT_TRUE(shown(r.TXPIC1));
                }
                clearLine();

                // The change is made with the port open and, in half of the passes, with the
                // transmitter keyed.
                dlg.Option19_MouseUp(int(lines.indexOf(to)));

                // Nothing is keyed any more; only the CAT way of the old line sends a frame.
                const bool rtsIdle = from != QLatin1String("RTS") && to != QLatin1String("RTS");
                // A keyed change from CAT to RTS sends one PTT OFF frame. From RTS to CAT nothing
                // is written, since dropping the line has released the transmitter already.
                EXPECT_EQ(writes(),
                          keyed && from == QLatin1String("CAT") ? QList<QByteArray>{kPttOff} : QList<QByteArray>{});
                EXPECT_FALSE(link.sim().ptt());
                EXPECT_EQ(link.rts(), rtsIdle) << "RTS is up only where it keys nothing";
                EXPECT_FALSE(link.dtr());
                EXPECT_FALSE(shown(r.TXPIC1));
                EXPECT_FALSE(r.radio->txActive());
                EXPECT_EQ(r.radio->pttKeyedBy(), Radio::PttKey::None);
                EXPECT_EQ(Radio::pttLineText(ROOT().radio->pttLine()), to);
                EXPECT_EQ(stored(QStringLiteral("Serial"), QStringLiteral("ptt")), to);

                // The new line keys and releases; CAT OFF leaves nothing raised.
                r.TXon->click();
                EXPECT_EQ(link.sim().ptt(), to == QLatin1String("CAT"));
                // Where RTS keys nothing it stays up all the time. Where it is the new keying line
                // it rises with TX ON and falls with TX OFF, and after a change from RTS to
                // another line it remains down.
                EXPECT_EQ(link.rts(), rtsIdle || to == QLatin1String("RTS"));
                EXPECT_EQ(link.dtr(), to == QLatin1String("DTR"));
                r.TXoff->click();
                r.OpenSer_Click();
                EXPECT_FALSE(link.sim().ptt());
                EXPECT_EQ(link.rts(), rtsIdle);
                EXPECT_FALSE(link.dtr());
            }
}

// TX OFF and CAT OFF release what keyed the transmitter, whatever the PTT line says by then (the
// stored one loaded afresh): the change of line releases it, and nothing is released twice.
TEST_F(Transmit, TxOffAndCatOffReleaseWhatKeyedTheTransmitter)
{
    // The line that keyed the transmitter, the line in force when it is released, and which of the
    // two buttons does the releasing.
    struct Case {
        const char *keyedBy, *lineThen;
        bool catOff;  // else TX OFF
    };
    const Case cases[] = {{"RTS", "CAT", false}, {"RTS", "CAT", true},  {"DTR", "RTS", false},
                          {"DTR", "CAT", true},  {"CAT", "DTR", false}, {"CAT", "RTS", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.keyedBy) + " then " + c.lineThen + (c.catOff ? " CAT OFF" : " TX OFF"));
        root.reset();
        radioSettings = [=](Radio &radio) { radio.setPttLine(*Radio::pttLineOf(QLatin1String(c.keyedBy))); };
        Root &r = rootWithCatOn();
        r.TXon->click();
        clearLine();
        ROOT().radio->setPttLine(*Radio::pttLineOf(QLatin1String(c.lineThen)));
        // Read after the change of line, which may itself drop RTS, so that the check below tells
        // what the button alone does.
        const bool rtsBefore = link.rts();

        if (c.catOff)
            r.OpenSer_Click();
        else
            r.TXoff->click();

        // Keyed by CAT and then set to DTR, the one PTT OFF comes from the change of line and TX
        // OFF adds nothing. Keyed by RTS and then set to CAT, the change sends no frame and TX OFF
        // sends one.
        const bool byCat = QLatin1String(c.keyedBy) == QLatin1String("CAT");
        QList<QByteArray> expected;
        if (byCat)
            expected << kPttOff;
        // With nothing keyed any more, TX OFF releases the way the line in force says, as always.
        if (!byCat && !c.catOff && QLatin1String(c.lineThen) == QLatin1String("CAT"))
            expected << kPttOff;
        // CAT OFF does not repeat a release: keyed by RTS and then set to CAT, it writes its own
        // frame and nothing else.
        if (c.catOff)
            expected << kCatOff;
        EXPECT_EQ(writes(), expected);
        EXPECT_FALSE(link.sim().ptt());
        EXPECT_EQ(link.rts(), QLatin1String(c.keyedBy) == QLatin1String("RTS") ? false : rtsBefore);
        EXPECT_FALSE(link.dtr());
        EXPECT_FALSE(shown(r.TXPIC1));
        EXPECT_FALSE(r.radio->txActive());
        EXPECT_EQ(r.radio->pttKeyedBy(), Radio::PttKey::None);
    }
}

// CAT OFF while transmitting releases PTT before the CAT OFF frame, and clears the transmit state.
TEST_F(Transmit, CatOffWhileKeyedReleasesFirst)
{
    for (const char *ptt : {"CAT", "RTS", "DTR"}) {
        SCOPED_TRACE(ptt);
        root.reset();
        radioSettings = [=](Radio &radio) {
            radio.setPttLine(*Radio::pttLineOf(QLatin1String(ptt)));
            // Whole frames are needed here, because the last write is compared with the complete
            // CAT OFF frame.
            radio.BinaryCat = false;
        };
        Root &r = rootWithCatOn();
        r.TXon->click();
        ASSERT_TRUE(r.radio->txActive());
        clearLine();

        r.OpenSer_Click();

        const auto w = link.writes();
        ASSERT_FALSE(w.isEmpty());
        // Whatever else is sent, CAT OFF has to be the last write. A PTT OFF after it would reach
        // a radio that no longer listens to CAT.
        EXPECT_EQ(w.last().bytes, kCatOff);
        if (QLatin1String(ptt) == QLatin1String("CAT")) {
            EXPECT_EQ(writes(), (QList<QByteArray>{kPttOff, kCatOff}));
        } else {
            const auto changes = link.lineChanges();
            ASSERT_EQ(changes.size(), 1);
            EXPECT_EQ(changes[0].line, ptt[0]);
            EXPECT_FALSE(changes[0].on);
            // Writes and line changes are kept in separate lists, so their order can be told only
            // from the time stamps.
            EXPECT_LT(changes[0].ns, w.last().ns) << "the line drops before CAT OFF goes out";
        }
        EXPECT_FALSE(link.sim().ptt());
        EXPECT_FALSE(link.dtr());
        EXPECT_FALSE(shown(r.TXPIC1));
        EXPECT_FALSE(r.radio->txActive());
        EXPECT_EQ(r.radio->pttKeyedBy(), Radio::PttKey::None);
    }
}

TEST_F(Transmit, TxOffTimerSettingSetsTheLimitAndTheCountdownOnlyWhenKeyed)
{
    Root &r = rootWithCatOn();
    // The stored timer text and the limit in seconds that TX ON makes of it.
    struct Case {
        const char *stored;  // nullptr: missing
        int limit;
    };
    // A leftover value no case expects, so that the first TX ON has to replace it.
    r.transmit->TxOffLimit = 33;
    // A missing key leaves the selected option, at first the window's "3 minutes".
    for (const Case c : {Case{nullptr, 180}, Case{"7", 420}, Case{"off", 0}, Case{"6", 0}, Case{"10", 600}}) {
        SCOPED_TRACE(c.stored ? c.stored : "missing");
        if (c.stored)
            store(QStringLiteral("TX"), QStringLiteral("TXoffTimer"), QLatin1String(c.stored));
        // No case expects -1, so a countdown that was not set anew would be noticed.
        r.transmit->TxOffCountdown = -1;
        // The transmitter is not released between the cases: TX ON on a keyed radio takes the
        // setting and restarts the countdown again.
        r.transmit->TXon_Click(0);
        // 7 gives 7 * 60 = 420 and 10 gives 600. A stored 6 gives 0, just as "off" does.
        EXPECT_EQ(r.transmit->TxOffLimit, c.limit);
        EXPECT_EQ(r.transmit->TxOffCountdown, c.limit);
        EXPECT_FALSE(txwin::TxWinByTxOff);
    }
}

TEST_F(Transmit, RefusedTxOnKeysNothingAndSetsNoTransmitFlag)
{
    store(QStringLiteral("TX"), QStringLiteral("TXoffTimer"), QStringLiteral("1"));
    {
        SCOPED_TRACE("CAT off");
        Root &r = makeRoot();
        // A marker: the refused TX ON must leave it alone.
        r.transmit->TxOffCountdown = 7;
        r.transmit->TXon_Click(0);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, "Please connect to the FT847 by pushing the CAT ON button first !");
        EXPECT_EQ(messages[0].icon, MsgIcon::Information);
        EXPECT_FALSE(r.radio->txActive());
        EXPECT_EQ(r.transmit->TxOffCountdown, 7);
        // The limit is taken from the setting before the refusal, 1 minute being 60 seconds, while
        // the countdown waits for a real keying.
        EXPECT_EQ(r.transmit->TxOffLimit, 60);
        EXPECT_FALSE(shown(r.TXPIC1));
        EXPECT_TRUE(link.writes().isEmpty());
    }
    {
        SCOPED_TRACE("guest on a remote panel");
        messages.clear();
        Root &r = rootWithCatOn();
        remotePanel(r, true);
        r.remoteLink.GuestAccess = true;
        r.transmit->TXon_Click(0);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, " PTT / TX capabilities are disabled in guest accounts! \r\n"
                                    " Please contact the server administrator for further information... ");
        EXPECT_TRUE(tokens.isEmpty());
        // The local port is open here, so this shows that a guest's TX ON is not sent to the local
        // radio either.
        EXPECT_TRUE(writes().isEmpty());
        EXPECT_FALSE(r.radio->txActive());
        EXPECT_FALSE(shown(r.TXPIC1));
    }
    {
        SCOPED_TRACE("crossband repeater running");
        messages.clear();
        Root &r = rootWithCatOn();
        // The guest lock is taken off so that the crossband repeater is the one reason left for
        // the refusal. It refuses without a message.
        r.remoteLink.GuestAccess = false;
        r.CrossOn = 1;
        r.transmit->TXon_Click(0);
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(writes().isEmpty());
        EXPECT_FALSE(r.radio->txActive());
        EXPECT_FALSE(shown(r.TXPIC1));
    }
}

TEST_F(Transmit, RemotePanelPassesTxOnAndOffToTheStation)
{
    // A remote panel with full rights and no CAT port of its own: the station keys.
    Root &r = makeRoot();
    // The panel counts as connected though no port is open. The empty list of writes below shows
    // that the keying went to the station alone.
    r.radio->setRemoteClientLink(true);
    r.CatOn = 1;
    remotePanel(r, true);
    r.remoteLink.GuestAccess = false;
    r.transmit->TXon_Click(0);
    EXPECT_EQ(tokens, QStringList{"TXON:\r\n"});
    EXPECT_TRUE(shown(r.TXPIC1));
    EXPECT_TRUE(r.radio->txActive());
    EXPECT_TRUE(link.writes().isEmpty());

    tokens.clear();
    r.TXoff_Click(0);
    EXPECT_EQ(tokens, QStringList{"TXOFF:\r\n"});
    EXPECT_FALSE(r.radio->txActive());
    EXPECT_FALSE(shown(r.TXPIC1));
}

TEST_F(Transmit, TxOffReleasesOwnPttAlsoWhileTheCrossbandRepeaterRuns)
{
    for (const char *ptt : {"CAT", "RTS"}) {
        SCOPED_TRACE(ptt);
        radioSettings = [=](Radio &radio) { radio.setPttLine(*Radio::pttLineOf(QLatin1String(ptt))); };
        const bool cat = QLatin1String(ptt) == QLatin1String("CAT");
        Root &r = rootWithCatOn();
        // Keyed here before the panel went remote (a remote panel keys only the remote station).
        remotePanel(r, false);
        // The connection is still down at this moment, so TX ON keys the local radio. It comes up
        // afterwards, and the release then has to go by what was keyed and not by the state of the
        // link.
        r.transmit->TXon_Click(0);
        fakeRemote.up = true;
        r.CrossOn = 1;
        clearLine();

        r.TXoff_Click(0);
        // The frame goes out in spite of the crossband lock, because this program's own
        // transmission has to end.
        EXPECT_EQ(writes(), cat ? QList<QByteArray>{kPttOff} : QList<QByteArray>{});
        if (!cat) {
            ASSERT_EQ(link.lineChanges().size(), 1);
            EXPECT_FALSE(link.lineChanges()[0].on);
        }
        EXPECT_FALSE(link.sim().ptt());
        EXPECT_FALSE(shown(r.TXPIC1));
        EXPECT_FALSE(r.radio->txActive());
        EXPECT_TRUE(tokens.isEmpty()) << "the crossband lock keeps the remote station out of it";

        // Nothing of this program's is keyed any more: the repeater's own transmission stays.
        clearLine();
        // The second TX OFF finds nothing keyed. With the repeater running it therefore stays
        // silent, where without the repeater it would send the frame once more.
        r.TXoff_Click(0);
        EXPECT_TRUE(writes().isEmpty());
        EXPECT_TRUE(link.lineChanges().isEmpty());
    }
    // Outside the crossband repeater TX OFF always releases.
    radioSettings = [=](Radio &radio) { radio.setPttLine(*Radio::pttLineOf(QStringLiteral("CAT"))); };
    Root &r = rootWithCatOn();
    r.TXoff_Click(0);
    EXPECT_EQ(writes(), QList<QByteArray>{kPttOff});
}

// The transmit state belongs to the main window and its radio: a window made after one that was
// left keyed starts with nothing keyed, and its TX OFF releases by its own PTT line.
TEST_F(Transmit, ANewMainWindowStartsWithNothingKeyed)
{
    store(QStringLiteral("TX"), QStringLiteral("TXoffTimer"), QStringLiteral("3"));
    radioSettings = [](Radio &radio) { radio.setPttLine(*Radio::pttLineOf(QStringLiteral("RTS"))); };
    Root &first = rootWithCatOn();
    first.transmit->TXon_Click(0);
    ASSERT_TRUE(first.radio->txActive());
    ASSERT_EQ(first.radio->pttKeyedBy(), Radio::PttKey::Rts);
    // Set on the old window to show that the guest lock is not carried over to the new one.
    first.remoteLink.GuestAccess = true;

    radioSettings = [](Radio &radio) { radio.setPttLine(*Radio::pttLineOf(QStringLiteral("CAT"))); };
    Root &r = rootWithCatOn();
    EXPECT_FALSE(r.radio->txActive());
    EXPECT_EQ(r.radio->pttKeyedBy(), Radio::PttKey::None);
    EXPECT_FALSE(r.pttKeyed());
    // The stored 3 minutes are not read when a window is made but at TX ON, so the limit is still
    // 0.
    EXPECT_EQ(r.transmit->TxOffLimit, 0);
    EXPECT_EQ(r.transmit->TxOffCountdown, 0);
    EXPECT_FALSE(r.remoteLink.GuestAccess);

    clearLine();
    r.TXoff_Click(0);
    EXPECT_EQ(writes(), QList<QByteArray>{kPttOff});
    // The first window keyed by RTS. A move of that line here would mean that the new window had
    // taken over the old way of keying.
    EXPECT_TRUE(link.lineChanges().isEmpty());
}

TEST_F(Transmit, ReleasesSpeakTheirHints)
{
    Root &r = rootWithCatOn();
    TransmitPart &t = *r.transmit;
    r.activity->setOn(Activity::Voice, true);
    r.CrossOn = 1;  // the releases are not locked
    // The hints are compared letter for letter, with the doubled letters and the closing quote of
    // the fifth text. The order of the list is the order of the releases.
    const std::pair<QWidget *, const char *> releases[] = {
        {r.TXon, "P T T  onn"},
        {r.TXoff, "P T T  offf"},
        {t.REV, "reverse repeater offset"},
        {t.NORpic, "normal repeater offset"},
        {t.Toneoff1[1], "turning offf D C S digital coded squelch\""},
        {t.Rptoff1[0], "turning offf repeater offset"},
    };
    QStringList expected;
    for (const auto &[w, text] : releases) {
        release(w);
        expected << QLatin1String(text);
    }
    EXPECT_EQ(spoken, expected);
    // A release is an event of its own beside the click. Over five of these controls it just
    // speaks, and over the last it switches the shift off as well.
    EXPECT_EQ(frames(), QList<QByteArray>{kSimplex}) << "only the release over RPToff sends";
    EXPECT_TRUE(txwin::TxWinByTxOff);

    r.activity->setOn(Activity::Voice, false);
    spoken.clear();
    for (const auto &[w, text] : releases)
        release(w);
    EXPECT_TRUE(spoken.isEmpty());
}

// ---- Repeater shift and offset -----------------------------------------------------------------------

TEST_F(Transmit, EachRepeaterPressSendsItsFramesAndTokens)
{
    // The values index the array of buttons below, so both have to be kept in the same order.
    enum Press { Rpt, Minus, Plus, Off };
    // The labels before the press, then what the press sends, whether it speaks, and the labels
    // and the ShiftOn flag after it.
    struct Case {
        const char *before;
        Press press;
        QList<QByteArray> frames;
        QStringList tokens;
        bool speaks;
        const char *after;
        bool shiftOn;
    };
    // Pressing "-" with the shift off first switches it on, with one minus frame and the hint. It
    // then steps 0.6 down to 0.1 and sends the minus frame again with the offset. "+" does the
    // same with a plus frame and 1.0. The steps are 0.1, 0.6, 1.0, 1.6, 5.0 and 7.6, wrapping at
    // both ends.
    const Case cases[] = {
        {"off", Rpt, {kMinus}, {"OFFMINUS:\r\n"}, true, "-0.6mhz", true},
        {"-0.6mhz", Rpt, {}, {}, false, "-0.6mhz", false},
        {"+1.6mhz", Rpt, {}, {}, false, "+1.6mhz", false},
        {"off", Minus, {kMinus, kMinus, offsetFrame(0, 1)}, {"OFFMINUS:\r\n", "OFFMINUS:\r\n"}, true, "-0.1mhz", true},
        {"off", Plus, {kMinus, kPlus, offsetFrame(1, 0)}, {"OFFMINUS:\r\n", "OFFPLUS:\r\n"}, true, "+1.0mhz", true},
        {"-0.1mhz", Minus, {kMinus, offsetFrame(7, 6)}, {"OFFMINUS:\r\n"}, false, "-7.6mhz", true},
        {"-7.6mhz", Plus, {kPlus, offsetFrame(0, 1)}, {"OFFPLUS:\r\n"}, false, "+0.1mhz", true},
        {"+5.0mhz", Plus, {kPlus, offsetFrame(7, 6)}, {"OFFPLUS:\r\n"}, false, "+7.6mhz", true},
        {"-1.6mhz", Off, {kSimplex}, {"OFFOFF:\r\n"}, false, "off", false},
    };
    Root &r = rootWithCatOn();
    TransmitPart &t = *r.transmit;
    remotePanel(r, true);
    r.activity->setOn(Activity::Voice, true);
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 press %2").arg(QLatin1String(c.before)).arg(int(c.press)).toStdString());
        // The "off" cases start from this offset, since setShift() does not touch the text for
        // "off".
        r.transmit->setVfo1Offset(QStringLiteral("0.6mhz"));
        setShift(r, QLatin1String(c.before));
        // Cleared so that the flag tells what this press did. RPT on a shift already shown does
        // nothing and leaves it false.
        t.ShiftOn = false;
        clearLine();
        QPushButton *b[] = {t.RPT1[0], t.RPTMinusbut1[0], t.RPTPlusbut1[0], t.Rptoff1[0]};
        b[c.press]->click();
        EXPECT_EQ(frames(), c.frames);
        EXPECT_EQ(tokens, c.tokens);
        EXPECT_EQ(spoken, c.speaks ? QStringList{"turning onn repeater offset"} : QStringList{});
        EXPECT_EQ(shift(r), QLatin1String(c.after));
        EXPECT_EQ(t.ShiftOn, c.shiftOn);
    }

    // Seven presses of "-" walk the offsets down and wrap; "RPToff" keeps the caption for "RPT".
    setShift(r, QStringLiteral("off"));
    r.transmit->setVfo1Offset(QStringLiteral("0.6mhz"));
    QStringList walked;
    // There are six offsets, so the seventh press arrives at 0.1 again. The first one starts from
    // 0.6 with the shift off.
    for (int i = 0; i < 7; ++i) {
        t.RPTMinusbut1_Click(0);
        walked << r.RPTpic1->text();
    }
    EXPECT_EQ(walked, (QStringList{"0.1mhz", "7.6mhz", "5.0mhz", "1.6mhz", "1.0mhz", "0.6mhz", "0.1mhz"}));
    t.RPToff1_Click(0);
    clearLine();
    t.RPT1_Click(0);
    EXPECT_EQ(shift(r), "-0.1mhz");
    EXPECT_EQ(frames(), QList<QByteArray>{kMinus}) << "no offset frame";

    // A caption that is no offset keeps the shift frame and sends no offset frame.
    r.transmit->setVfo1Offset(QStringLiteral("RPT"));
    clearLine();
    t.RPTPlusbut1_Click(0);
    EXPECT_EQ(frames(), QList<QByteArray>{kPlus});
    EXPECT_EQ(r.RPTpic1->text(), "RPT");
}

TEST_F(Transmit, RepeaterButtonsOnTheBytePathAndWithThePortClosed)
{
    Root &r = rootWithCatOn();
    TransmitPart &t = *r.transmit;
    ROOT().radio->BinaryCat = true;
    t.RPToff1_Click(0);
    // Five writes of one byte each, which the simulator puts together into one frame again.
    QList<QByteArray> expected;
    for (char b : kSimplex)
        expected << QByteArray(1, b);
    EXPECT_EQ(writes(), expected);
    EXPECT_EQ(frames(), QList<QByteArray>{kSimplex});

    r.CloseSer_Click();
    // Closing the port can cause traffic of its own, so the records are emptied after it.
    clearLine();
    remotePanel(r, true);
    r.transmit->setVfo1Offset(QStringLiteral("0.6mhz"));
    r.activity->setOn(Activity::Voice, true);
    t.RPTMinusbut1_Click(0);
    // Labels, flag and tokens go on without a port, since the remote station still has to be told.
    // The shift was off, so this press switches it on and then steps, which explains the two
    // tokens.
    EXPECT_EQ(shift(r), "-0.1mhz");
    EXPECT_TRUE(t.ShiftOn);
    EXPECT_EQ(tokens, (QStringList{"OFFMINUS:\r\n", "OFFMINUS:\r\n"}));
    EXPECT_TRUE(link.writes().isEmpty());
    EXPECT_TRUE(spoken.isEmpty()) << "the hint follows the frame";
}

TEST_F(Transmit, RepeaterButtonsInSatelliteModeAndLocked)
{
    Root &r = rootWithCatOn();
    TransmitPart &t = *r.transmit;

    // Outside satellite mode every VFO2 button does nothing.
    setShift(r, QStringLiteral("-0.6mhz"));
    for (QPushButton *b : {t.RPT1[1], t.RPTMinusbut1[1], t.RPTPlusbut1[1], t.Rptoff1[1]})
        b->click();
    EXPECT_EQ(shift(r), "-0.6mhz");
    EXPECT_TRUE(frames().isEmpty());

    // In satellite mode: RPT on VFO1 leaves Plus1, so both signs can show.
    r.SatOn = 1;
    setShift(r, QStringLiteral("+0.6mhz"));
    // The shift is hidden while the plus sign stays lit. RPT then adds the minus sign without
    // taking the plus away, and both show.
    r.transmit->setVfo1ShiftOn(false);
    t.RPT1_Click(0);
    EXPECT_EQ(shift(r), "+-0.6mhz");
    // "-" on VFO2 steps its virtual offset, hides VFO1's labels and sends nothing.
    t.setVfo2Offset(QStringLiteral("0.6mhz"));
    t.setVfo2Plus(true);
    t.RPTMinusbut1_Click(1);
    EXPECT_EQ(t.RptPic2->text(), "0.1mhz");
    EXPECT_TRUE(shown(t.RptPic2) && shown(t.Minus2) && !shown(t.Plus2));
    // VFO2's shift takes the place of VFO1's on the display, while the transceiver is told
    // nothing.
    EXPECT_EQ(shift(r), "off");
    t.RPTPlusbut1_Click(1);
    EXPECT_EQ(t.RptPic2->text(), "0.6mhz");
    EXPECT_TRUE(shown(t.Plus2) && !shown(t.Minus2));
    EXPECT_TRUE(frames().isEmpty());
    // "RPToff" on VFO2 also switches VFO1's shift off.
    t.RPToff1_Click(1);
    EXPECT_FALSE(shown(t.RptPic2) || shown(t.Plus2) || shown(t.Minus2));
    // VFO2's own offset lives in the labels, so the one frame sent here belongs to VFO1's shift.
    EXPECT_EQ(frames(), QList<QByteArray>{kSimplex});

    // While the crossband repeater runs no button changes anything.
    r.CrossOn = 1;
    setShift(r, QStringLiteral("+1.0mhz"));
    t.setVfo2OffsetOn(true);
    clearLine();
    // Both VFOs are pressed, because in satellite mode the buttons of VFO2 would otherwise act.
    for (int vfo : {0, 1})
        for (QPushButton *b : {t.RPT1[vfo], t.RPTMinusbut1[vfo], t.RPTPlusbut1[vfo], t.Rptoff1[vfo]})
            b->click();
    EXPECT_EQ(shift(r), "+1.0mhz");
    EXPECT_TRUE(shown(t.RptPic2));
    EXPECT_TRUE(frames().isEmpty());
}

// ---- Reverse and normal ------------------------------------------------------------------------------

TEST_F(Transmit, ReverseAndNormal)
{
    Root &r = rootWithCatOn();
    TransmitPart &t = *r.transmit;
    showFrequency(r, 0, QStringLiteral("145.600.000"));
    setShift(r, QStringLiteral("-0.6mhz"));

    t.REV->click();
    // With a minus shift of 0.6 MHz the reversal goes to 145.600 - 0.6 = 145.000 MHz, which is 14
    // 50 00 00, and the shift is turned to plus.
    EXPECT_EQ(frames(), (QList<QByteArray>{bytes({0x14, 0x50, 0, 0, 0x01}), kPlus}));
    EXPECT_TRUE(shown(r.REVersepic));
    EXPECT_EQ(t.RevSavedFreq, "145.600.000");
    EXPECT_EQ(shift(r), "-0.6mhz") << "the labels keep the normal shift";
    clearLine();
    // REVersepic is lit, so the frequency is neither moved nor saved a second time. Otherwise NOR
    // would go back to the wrong place.
    t.REV_Click(0);
    EXPECT_EQ(frames(), QList<QByteArray>{kPlus}) << "a second REV only repeats the shift";
    // Retuned during the reversal: NOR goes back to the frequency REV left.
    showFrequency(r, 0, QStringLiteral("145.012.500"));
    clearLine();
    t.NORpic->click();
    // NOR uses the saved 145.600 MHz and not the 145.012.500 now displayed, and then sends the
    // minus shift that the labels still show.
    EXPECT_EQ(frames(), (QList<QByteArray>{bytes({0x14, 0x56, 0, 0, 0x01}), kMinus}));
    EXPECT_FALSE(shown(r.REVersepic));
    clearLine();
    t.NORpic_Click(0);
    EXPECT_TRUE(frames().isEmpty()) << "no reversal in force";

    // Whole hertz across the decades, both directions, on both write paths.
    struct Case {
        const char *display, *shift;
        QByteArray frequency, shiftFrame;
    };
    // The sums carry across the digits: 9.950 + 0.1 = 10.050 MHz gives 01 00 50 00, and 430.000 -
    // 7.6 = 422.400 MHz gives 42 24 00 00. The shift frame is the opposite of the sign shown.
    const Case cases[] = {
        {"29.620.000", "+0.1mhz", bytes({0x02, 0x97, 0x20, 0x00, 0x01}), kMinus},
        {"9.950.000", "+0.1mhz", bytes({0x01, 0x00, 0x50, 0x00, 0x01}), kMinus},
        {"10.050.000", "-0.1mhz", bytes({0x00, 0x99, 0x50, 0x00, 0x01}), kPlus},
        {"99.950.000", "+0.1mhz", bytes({0x10, 0x00, 0x50, 0x00, 0x01}), kMinus},
        {"100.300.000", "-0.6mhz", bytes({0x09, 0x97, 0x00, 0x00, 0x01}), kPlus},
        {"430.000.000", "-7.6mhz", bytes({0x42, 0x24, 0x00, 0x00, 0x01}), kPlus},
    };
    // The frequency frame can go byte by byte, while the shift frame is one write on both paths.
    // Both have to arrive as the same frames.
    for (bool binary : {false, true}) {
        ROOT().radio->BinaryCat = binary;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.display) + (binary ? " bytes" : ""));
            showFrequency(r, 0, QLatin1String(c.display));
            setShift(r, QLatin1String(c.shift));
            clearLine();
            t.REV_Click(0);
            EXPECT_EQ(frames(), (QList<QByteArray>{c.frequency, c.shiftFrame}));
            EXPECT_EQ(writes().last(), c.shiftFrame) << "the shift frame is always one write";
            t.NORpic_Click(0);
            // Two frames came from REV, so the third is NOR's frequency. value() gives an empty
            // array if it is missing, where an index would run past the end.
            EXPECT_EQ(
                frames().value(2),
                cat::toBytes(
                    cat::packFrequency(QLatin1String(c.display), cat::Vfo::Main, cat::FreqTextKind::Display)->frame));
        }
    }
}

TEST_F(Transmit, ReverseNeedsAShiftAndNormalNeedsAReversal)
{
    Root &r = rootWithCatOn();
    TransmitPart &t = *r.transmit;
    showFrequency(r, 0, QStringLiteral("145.600.000"));

    // No shift shown: nothing at all, and nothing is armed for later.
    setShift(r, QStringLiteral("off"));
    t.REV_Click(0);
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_FALSE(shown(r.REVersepic));
    setShift(r, QStringLiteral("+0.6mhz"));
    t.REV_Click(0);
    // 145.600 + 0.6 = 146.200 MHz. One frequency frame shows that the earlier REV without a shift
    // has left nothing behind.
    EXPECT_EQ(frames(), (QList<QByteArray>{bytes({0x14, 0x62, 0, 0, 0x01}), kMinus}));

    // The shift was switched off during the reversal: NOR brings the frequency back, no shift.
    t.RPToff1_Click(0);
    clearLine();
    t.NORpic_Click(0);
    // The shift is read from the labels when NOR is pressed. RPToff has emptied them, so the saved
    // frequency goes out alone.
    EXPECT_EQ(frames(), QList<QByteArray>{bytes({0x14, 0x56, 0, 0, 0x01})});
    EXPECT_FALSE(shown(r.REVersepic));

    // Before the radio said where VFO1 is there is nothing to reverse.
    setShift(r, QStringLiteral("-0.6mhz"));
    // -1 stands for a frequency the radio has not reported. The display may still show a number,
    // but REV does not reckon with it.
    RadioStateDoor(*r.radio).setFrequency(cat::Vfo::Main, -1);
    clearLine();
    t.REV_Click(0);
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_FALSE(shown(r.REVersepic));

    // A reversal ended by others (the REV lamp hidden) leaves NOR nothing to do.
    showFrequency(r, 0, QStringLiteral("145.600.000"));
    t.REV_Click(0);
    // The lamp itself is the sign of a reversal in force. Hiding it is enough to make NOR do
    // nothing, even with a frequency saved.
    r.transmit->setReverseOn(false);
    clearLine();
    t.NORpic_Click(0);
    EXPECT_TRUE(frames().isEmpty());
}

// ---- Tone off ------------------------------------------------------------------------------------------

TEST_F(Transmit, ToneOffOnEachVfo)
{
    // The VFO pressed, whether satellite mode is on, and the frame expected. Outside satellite
    // mode VFO1 uses opcode 0A; in it VFO1 has 1A and VFO2 has 2A.
    struct Case {
        int index;
        bool sat;
        QByteArray frame;  // empty: nothing happens
    };
    const Case cases[] = {
        {0, false, bytes({0x8A, 0x23, 0, 0, 0x0A})},
        {0, true, bytes({0x8A, 0x00, 0, 0, 0x1A})},
        {1, true, bytes({0x8A, 0x00, 0, 0, 0x2A})},
        {1, false, {}},
    };
    using ToneOff = void (*)(int);
    // Three routines with the same effect. The loop's fourth way is the button on the window,
    // which must not differ from them.
    const std::pair<const char *, ToneOff> routines[] = {
        {"ENCoff", tones::ENCoff_Click}, {"DECoff", tones::DECoff_Click}, {"TONEoff1", tones::TONEoff1_Click}};
    Root &r = rootWithCatOn();
    for (bool binary : {false, true}) {
        ROOT().radio->BinaryCat = binary;
        for (const Case &c : cases) {
            for (int via = 0; via < 4; ++via) {
                SCOPED_TRACE(QStringLiteral("index %1 sat %2 via %3 bytes %4")
                                 .arg(c.index)
                                 .arg(c.sat)
                                 .arg(via)
                                 .arg(binary)
                                 .toStdString());
                r.SatOn = c.sat ? 1 : 0;
                // The pass before may have put one VFO's lamps out, so all twelve labels are lit
                // again each time.
                for (int vfo : {0, 1})
                    for (QLabel *l : toneLabels(r, vfo))
                        lightTone(r, l);
                clearLine();
                if (via < 3)
                    routines[via].second(c.index);
                else
                    r.transmit->Toneoff1[c.index]->click();
                EXPECT_EQ(frames(), c.frame.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{c.frame});
                // The byte path makes five writes of the same single frame.
                EXPECT_EQ(writes().size(), c.frame.isEmpty() ? 0 : (binary ? 5 : 1));
                EXPECT_EQ(shownCount(toneLabels(r, c.index)), c.frame.isEmpty() ? 6 : 0);
                // The lamps of the other VFO have to stay lit, whatever was pressed.
                EXPECT_EQ(shownCount(toneLabels(r, 1 - c.index)), 6);
            }
        }
    }

    // While the crossband repeater runs nothing happens; with the port closed only the lamps go.
    ROOT().radio->BinaryCat = false;
    r.SatOn = 0;
    r.CrossOn = 1;
    clearLine();
    tones::TONEoff1_Click(0);
    EXPECT_EQ(shownCount(toneLabels(r, 0)), 6);
    EXPECT_TRUE(frames().isEmpty());
    r.CrossOn = 0;
    r.CloseSer_Click();
    // Forgets what closing the port wrote, so that the empty list at the end speaks for the tone
    // routine alone.
    link.clearRecords();
    tones::DECoff_Click(0);
    EXPECT_EQ(shownCount(toneLabels(r, 0)), 0);
    EXPECT_TRUE(link.writes().isEmpty());
}

// ---- Satellite mode and tracking ---------------------------------------------------------------------

TEST_F(Transmit, SatelliteOnAndOff)
{
    Root &r = rootWithCatOn();
    TransmitPart &t = *r.transmit;
    remotePanel(r, true);
    // -1 means that no token was sent. The hook then keeps the SatOn of the latest token, which is
    // that of SATON.
    int satOnWhenSent = -1;
    fakeRemote.onSend = [&](const QString &) { satOnWhenSent = r.SatOn; };
    lightTone(r, r.ENCpic1);
    lightTone(r, r.DECpic2);
    setShift(r, QStringLiteral("+1.0mhz"));
    // This flag outlives satellite mode and decides whether SAT OFF sends the shift again.
    t.ShiftOn = true;
    t.TCKN_Click(10);

    r.satelliteButton->click();
    // The tone is switched off after the satellite frame, since opcode 1A addresses the receive
    // VFO of that mode. VFO2's lit tone causes no frame.
    EXPECT_EQ(frames(), (QList<QByteArray>{kSatOn, bytes({0x8A, 0, 0, 0, 0x1A})}));
    EXPECT_EQ(tokens, (QStringList{"TCKN:\r\n", "SATON:\r\n"}));
    EXPECT_EQ(satOnWhenSent, 0) << "the token goes before the local switch";
    EXPECT_EQ(r.satelliteButton->text(), "SAT OFF");
    EXPECT_EQ(r.SatOn, 1);
    EXPECT_TRUE(shown(r.satpic1) && shown(t.sat_pic1) && shown(t.rxtx));
    EXPECT_EQ(shift(r), "off") << "the labels give way, the transceiver keeps its shift";
    EXPECT_TRUE(t.ShiftOn);
    EXPECT_FALSE(shown(r.ENCpic1));
    EXPECT_TRUE(shown(r.DECpic2)) << "VFO2's tones are not looked at";
    EXPECT_TRUE(shown(r.TCKnorPIC));
    EXPECT_TRUE(r.pollTimer->isActive());

    // Switching off: the tones of both VFOs, the satellite frame, then the shift again (minus).
    remotePanel(r, false);
    // SAT ON put this lamp out. Lit again, it makes SAT OFF switch the tones of both VFOs off.
    lightTone(r, r.ENCpic1);
    t.setVfo2OffsetOn(true);
    clearLine();
    r.satelliteButton_Click();
    EXPECT_EQ(frames(),
              (QList<QByteArray>{bytes({0x8A, 0, 0, 0, 0x1A}), bytes({0x8A, 0, 0, 0, 0x2A}), kSatOff, kMinus}));
    EXPECT_FALSE(shown(r.DECpic2));
    EXPECT_EQ(r.satelliteButton->text(), "SAT ON");
    EXPECT_EQ(r.SatOn, 0);
    EXPECT_FALSE(shown(r.satpic1) || shown(t.sat_pic1) || shown(t.rxtx));
    EXPECT_FALSE(shown(r.TCKnorPIC) || shown(r.TCKrevPIC)) << "tracking ends with satellite mode";
    EXPECT_FALSE(shown(t.RptPic2));
    // The offset text is kept through satellite mode but the sign is not: +1.0mhz before comes
    // back as -1.0mhz, in line with the minus frame.
    EXPECT_EQ(shift(r), "-1.0mhz");

    // Without a shift switched on, SAT OFF sends no shift frame; the byte path carries both frames.
    t.ShiftOn = false;
    ROOT().radio->BinaryCat = true;
    clearLine();
    r.satelliteButton_Click();
    r.satelliteButton_Click();
    EXPECT_EQ(frames(), (QList<QByteArray>{kSatOn, kSatOff}));
    // Two frames of five bytes each, written singly.
    EXPECT_EQ(link.writes().size(), 10);
}

TEST_F(Transmit, SatelliteSwitchTakesArsOutOfTheWayAndBringsItBack)
{
    Root &r = rootWithCatOn();
    TransmitPart &t = *r.transmit;
    store(QStringLiteral("ars"), QStringLiteral("qrg1begin"), QStringLiteral("145.600.000"));
    store(QStringLiteral("ars"), QStringLiteral("qrg1end"), QStringLiteral("145.800.000"));
    store(QStringLiteral("ars"), QStringLiteral("offset1"), QStringLiteral("-0.6mhz"));
    // The radio's state and the display are set to the same frequency. 145.700 lies inside the
    // range stored above, so switching ARS on applies the minus shift.
    RadioStateDoor(*r.radio).setFrequency(cat::Vfo::Main, 145'700'000);
    r.displays->setText(VfoDisplays::Vfo1, QStringLiteral("145.700.000"));
    r.ARS_Click();
    ASSERT_EQ(shift(r), "-0.6mhz");
    clearLine();

    r.satelliteButton_Click();
    // The shift ARS had set is taken back before the transceiver enters satellite mode.
    EXPECT_EQ(frames(), (QList<QByteArray>{kSimplex, kSatOn}));
    EXPECT_TRUE(r.ARSpic->isHidden());
    EXPECT_EQ(stored(QStringLiteral("operation"), QStringLiteral("ars")), "off");
    // This flag remembers that the satellite switch turned ARS off, so that SAT OFF knows it has
    // to bring ARS back.
    EXPECT_TRUE(t.ArsSuspended);

    clearLine();
    r.satelliteButton_Click();
    EXPECT_EQ(frames(), (QList<QByteArray>{kSatOff, kMinus, offsetFrame(0, 6)})) << "ARS on again applies the range";
    EXPECT_FALSE(r.ARSpic->isHidden());
    EXPECT_FALSE(t.ArsSuspended);

    // With ARS off, a round trip leaves it off.
    r.ARS_Click();
    // ARS was turned off by its own button just before, so ArsSuspended is not set and the way
    // back must not switch it on.
    r.satelliteButton_Click();
    r.satelliteButton_Click();
    EXPECT_TRUE(r.ARSpic->isHidden());
}

TEST_F(Transmit, ARefusedSatelliteSwitchChangesNothing)
{
    Root &r = makeRoot();
    r.ARS_Click();  // ARS on, CAT off
    for (const char *caption : {"SAT ON", "SAT OFF"}) {
        SCOPED_TRACE(caption);
        messages.clear();
        // Sets the switch without sending anything, so that the refusal can be tried in both
        // directions with CAT off.
        r.radio->setSatSwitchOn(QLatin1String(caption) == QLatin1String("SAT OFF"));
        r.satelliteButton_Click();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, "Please connect to the FT847 by pushing the CAT ON button first !");
        EXPECT_EQ(r.satelliteButton->text(), QLatin1String(caption));
        EXPECT_FALSE(r.ARSpic->isHidden());
        EXPECT_FALSE(r.transmit->ArsSuspended);
    }
    Root &x = rootWithCatOn();
    x.ARS_Click();
    // The second kind of refusal, with CAT on: the crossband repeater holds the switch, and no
    // message is shown.
    x.CrossOn = 1;
    messages.clear();
    clearLine();
    x.satelliteButton_Click();
    EXPECT_EQ(x.satelliteButton->text(), "SAT ON");
    EXPECT_EQ(x.SatOn, 0);
    EXPECT_FALSE(x.ARSpic->isHidden());
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(frames().isEmpty());
}

TEST_F(Transmit, TrackingLampsMoveTheOtherVfoWithTheKhzStep)
{
    Root &r = rootWithCatOn();
    TransmitPart &t = *r.transmit;
    remotePanel(r, false);
    store(QStringLiteral("KHZ"), QStringLiteral("Step"), QStringLiteral("1000"));
    r.satelliteButton_Click();
    r.activity->setOn(Activity::Voice, true);
    // The tracking button, its hint, and the frames that one step up on VFO1 then causes.
    struct Case {
        QPushButton *button;
        const char *spoken;
        QList<QByteArray> frames;
    };
    // The step of 1000 Hz takes VFO1 from 435.100 to 435.101 MHz. Normal tracking moves VFO2 the
    // same way, from 145.900 to 145.901, and reverse tracking the other way, to 145.899. With
    // tracking off VFO2 gets no frame.
    const Case cases[] = {
        {t.TCKN,
         "turning onn normal satellite tracking",
         {bytes({0x43, 0x51, 0x01, 0x00, 0x11}), bytes({0x14, 0x59, 0x01, 0x00, 0x21})}},
        {t.TCKR,
         "turning onn reverse satellite tracking",
         {bytes({0x43, 0x51, 0x01, 0x00, 0x11}), bytes({0x14, 0x58, 0x99, 0x00, 0x21})}},
        {t.TCKoff, "turning offf satellite tracking", {bytes({0x43, 0x51, 0x01, 0x00, 0x11})}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.spoken);
        clearLine();
        c.button->click();
        EXPECT_TRUE(frames().isEmpty());
        EXPECT_EQ(spoken, QStringList{QLatin1String(c.spoken)});
        // Both frequencies are put back in each pass, or the steps of the pass before would add
        // up.
        showFrequency(r, 0, QStringLiteral("435.100.000"));
        showFrequency(r, 1, QStringLiteral("145.900.000"));
        r.tuning->KHZvfo1up_Click(0);
        EXPECT_EQ(tuningFrames(), c.frames);
    }
}

// ---- Crossband repeater ------------------------------------------------------------------------------

class Crossband : public Transmit {
protected:
    // Satellite mode with both modes known (VFO1 FM, VFO2 FM narrow), the displays set and the
    // repeater's pace at its fastest; the poll stopped.
    Root &ready()
    {
        Root &r = rootWithCatOn();
        // Satellite mode comes first, so that both modes are set while the two VFOs are addressed
        // separately. CROSS ON refuses to start as long as one of them is unknown.
        r.satelliteButton_Click();
        r.modes->FM1_Click(0);
        r.modes->VFObFMN_Click(0);
        r.displays->setText(VfoDisplays::Vfo1, QStringLiteral("145.500.000"));
        r.displays->setText(VfoDisplays::Vfo2, QStringLiteral("433.500.000"));
        r.crossbandSpeedSlider->setValue(0);
        // The test runs the repeater's ticks: its timer, which a cycle's end starts again, never
        // fires by itself (at 5 ms it could start a second cycle inside a loaded machine's pump).
        r.crossbandTimer->setInterval(24 * 3600 * 1000);
        clearLine();
        messages.clear();
        return r;
    }
    // CROSS ON, with the repeater's timer stopped so that the test runs the ticks.
    void start(Root &r)
    {
        r.crossbandButton_Click();
        // An ASSERT in a helper leaves only the helper. The calling test still goes on and reports
        // its own failures.
        ASSERT_EQ(r.CrossOn, 1);
        ASSERT_TRUE(r.crossbandTimer->isActive());
        r.crossbandTimer->stop();
        messages.clear();
        clearLine();
    }
    // One cycle of the repeater: its tick, then the clock moved on until the cycle has ended (its
    // reads and waits go on by the clock), at most `boundMs`.
    void cycle(Root &r, int boundMs = 2000)
    {
        r.transmit->crossbandTimer_Timer();
        // The bound keeps a cycle that never ends from hanging the test. Running into it is no
        // failure by itself, so tests of the ending check crossCycleRunning() afterwards.
        for (int ms = 0; ms < boundMs && r.transmit->crossCycleRunning(); ++ms)
            settle(1);
    }
    // A signal from `fromMs` until `untilMs` after the call, on the clock.
    void signalBetween(Root &r, int fromMs, int untilMs)
    {
        // Both changes are only planned here and happen while cycle() moves the clock. Even with 0
        // ms the signal comes after the tick's first status read.
        runAfter(&r, fromMs, [this] { link.sim().setRxStatus(0x05); });
        runAfter(&r, untilMs, [this] { link.sim().setRxStatus(0x80); });
    }

    // Opcode 11 sets the receive VFO and 21 the transmit VFO. 144.9 MHz is the displayed 145.5
    // less the shift of 0.6.
    const QByteArray rx1455 = bytes({0x14, 0x55, 0, 0, 0x11});
    const QByteArray tx1449 = bytes({0x14, 0x49, 0, 0, 0x21});
    const QByteArray rx4335 = bytes({0x43, 0x35, 0, 0, 0x11});
    const QByteArray tx4335 = bytes({0x43, 0x35, 0, 0, 0x21});
    // The first byte is the mode, 08 for FM and 88 for narrow FM. Opcodes 17 and 27 address the
    // receive and the transmit VFO.
    const QByteArray rxFm = bytes({0x08, 0, 0, 0, 0x17}), txFm = bytes({0x08, 0, 0, 0, 0x27});
    const QByteArray rxFmn = bytes({0x88, 0, 0, 0, 0x17}), txFmn = bytes({0x88, 0, 0, 0, 0x27});
};

TEST_F(Crossband, CrossOnIsRefusedWithoutCatSatelliteModeOrKnownModes)
{
    struct Case {
        const char *why;
        // A function, so that each window is built when its case runs and not while the table is
        // filled.
        std::function<Root &()> make;
        const char *message;
    };
    const Case cases[] = {
        {"CAT off", [this]() -> Root & { return makeRoot(); },
         "Please connect the program to your FT-847 first! \r\nYou can do that by pushing the - CAT ON - button !"},
        {"not in satellite mode", [this]() -> Root & { return rootWithCatOn(); },
         "To engage the crossband repeater function, \r\nplease turn on Satellite mode first! "},
        {"VFO2's mode unknown",
         [this]() -> Root & {
             Root &r = rootWithCatOn();
             r.satelliteButton_Click();
             // Only VFO1 is given a mode here, which is not enough to start.
             r.modes->FM1_Click(0);
             return r;
         },
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Root &r = c.make();
        r.setTunerButtonShown(true);  // the TUNER button shares the slider's place
        messages.clear();
        clearLine();
        r.crossbandButton_Click();
        ASSERT_EQ(messages.size(), 1u);
        // Without a text in the table the test asks only that one message came.
        if (c.message) {
            EXPECT_EQ(messages[0].text, QLatin1String(c.message));
        }
        EXPECT_EQ(r.crossbandButton->text(), "CROSS ON");
        EXPECT_EQ(r.CrossOn, 0);
        EXPECT_FALSE(r.crossbandTimer->isActive());
        // The refusal comes before the window changes its face: the slider does not appear and the
        // button keeps its caption.
        EXPECT_TRUE(r.crossbandSpeedSlider->isHidden());
        EXPECT_TRUE(frames().isEmpty());
    }
}

TEST_F(Crossband, ACycleExchangesTheVfosAndComesHome)
{
    // The frames of one cycle in two halves: into the exchanged position and back home. In each
    // half the transmit frequency and receive mode go before the receive frequency and transmit
    // mode.
    struct Case {
        const char *offsets;
        std::function<void(Root &)> set;
        QList<QByteArray> exchanged, home;
    };
    // In the first case the exchanged half transmits on 145.5 - 0.6 = 144.9 MHz. In the second,
    // the way home sets the transmit VFO to 433.5 + 0.6 = 434.1 MHz.
    const Case cases[] = {
        {"VFO1 -0.6",
         [](Root &r) { r.transmit->RPT1_Click(0); },  // satellite mode: VFO1's minus shift, nothing sent
         {tx1449, rxFmn, rx4335, txFm},
         {tx4335, txFmn, rx1455, rxFm}},
        {"VFO1 -0.6 and VFO2 +0.6",
         [](Root &r) {
             setShift(r, QStringLiteral("-0.6mhz"));
             r.transmit->setVfo2OffsetOn(true);
             r.transmit->setVfo2Plus(true);
         },
         {bytes({0x14, 0x55, 0, 0, 0x21}), rxFmn, rx4335, txFm},
         {bytes({0x43, 0x41, 0, 0, 0x21}), txFmn, rx1455, rxFm}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offsets);
        Root &r = ready();
        c.set(r);
        clearLine();
        r.crossbandButton_Click();
        EXPECT_TRUE(frames().isEmpty()) << "nothing is sent when the repeater starts";
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].text.startsWith("Attention ! Please put in correct modes"));
        // While the repeater runs the satellite switch is locked, SatOn is 0 and the ordinary poll
        // rests; the cycle reads the status itself.
        EXPECT_FALSE(r.satelliteButton->isEnabled());
        EXPECT_TRUE(shown(r.crosspic1) && shown(r.transmit->sat_pic1) && shown(r.transmit->rxtx));
        EXPECT_FALSE(shown(r.satpic1));
        EXPECT_EQ(r.SatOn, 0);
        EXPECT_FALSE(r.pollTimer->isActive());
        EXPECT_TRUE(r.crossbandTimer->isActive());
        r.crossbandTimer->stop();
        clearLine();

        cycle(r);
        // No signal comes up, so both halves follow each other within one cycle.
        EXPECT_EQ(tuningFrames(), c.exchanged + c.home);
        for (const auto &w : link.writes())
            EXPECT_EQ(w.bytes.size(), 5) << "every write is a whole frame";
        EXPECT_EQ(r.DISPLAY1->text(), "145.500.000");
        // The test had stopped the timer, so the end of the cycle must have started it again.
        EXPECT_TRUE(r.crossbandTimer->isActive()) << "the next cycle follows";
        EXPECT_FALSE(shown(r.activityLamps[5]));
        r.crossbandButton_Click();
    }
}

TEST_F(Crossband, ASignalHoldsThePosition)
{
    Root &r = ready();
    start(r);

    // A signal present at the start: no frames, the TX lamp while it lasts.
    link.sim().setRxStatus(0x05);
    // Reads the status once, so that the busy lamp is lit before the cycle begins and the tick
    // goes straight into the hold.
    r.meter();
    bool lampDuringHold = false;
    // Looked at 20 ms into the hold, while the signal lasts until 40 ms.
    runAfter(&r, 20, [&] { lampDuringHold = shown(r.activityLamps[5]); });
    runAfter(&r, 40, [this] { link.sim().setRxStatus(0x80); });
    clearLine();
    cycle(r);
    EXPECT_TRUE(tuningFrames().isEmpty());
    EXPECT_TRUE(lampDuringHold);
    EXPECT_FALSE(shown(r.activityLamps[5]));
    EXPECT_FALSE(shown(r.BUSYpic1));
    EXPECT_TRUE(r.crossbandTimer->isActive());
    r.crossbandTimer->stop();

    // A signal that comes up in the exchanged wait keeps the exchanged position: no home frames.
    clearLine();
    // Planned before cycle(), the signal arrives once the tick has already exchanged the VFOs. The
    // signal's end then closes the cycle without the way home.
    signalBetween(r, 0, 40);
    cycle(r);
    EXPECT_EQ(tuningFrames(), (QList<QByteArray>{bytes({0x14, 0x55, 0, 0, 0x21}), rxFmn, rx4335, txFm}));
    // The display follows the exchange and shows the frequency now received.
    EXPECT_EQ(r.DISPLAY1->text(), "433.500.000");
    EXPECT_TRUE(r.crossbandTimer->isActive());
    EXPECT_EQ(r.CrossOn, 1);
}

TEST_F(Crossband, TheCycleGoesOnByTheClockAndCrossOffInAWaitEndsIt)
{
    Root &r = ready();
    r.crossbandSpeedSlider->setValue(15);  // a second in each position
    start(r);
    // No repeater shift is set here, so the transmit VFO gets the displayed 145.5 MHz unchanged.
    const QList<QByteArray> exchanged{bytes({0x14, 0x55, 0, 0, 0x21}), rxFmn, rx4335, txFm};

    // The tick reads the status and takes the exchanged position; its wait goes on by the clock.
    r.transmit->crossbandTimer_Timer();
    EXPECT_TRUE(r.transmit->crossCycleRunning());
    EXPECT_EQ(tuningFrames(), exchanged);
    // Taken after the tick's own read, so that a higher count later comes from the wait.
    const auto reads = link.sim().countOpcode(0xF7);
    settle(500);
    EXPECT_GT(link.sim().countOpcode(0xF7), reads) << "the wait reads the status";
    EXPECT_EQ(tuningFrames(), exchanged) << "still in the exchanged position";

    // CROSS OFF in the wait: home, and nothing more of the cycle.
    clearLine();
    r.crossbandButton_Click();
    EXPECT_EQ(tuningFrames(), (QList<QByteArray>{tx4335, txFmn, rx1455, rxFm}));
    EXPECT_FALSE(r.transmit->crossCycleRunning());
    clearLine();
    // Three seconds, well beyond the one second of a position, so a cycle that had survived CROSS
    // OFF would show itself.
    for (int i = 0; i < 30; ++i)
        settle(100);
    EXPECT_EQ(link.sim().countOpcode(0xF7), 0) << "no read after CROSS OFF";
    EXPECT_TRUE(tuningFrames().isEmpty());
    EXPECT_FALSE(r.crossbandTimer->isActive());
    EXPECT_EQ(r.CrossOn, 0);
}

TEST_F(Crossband, CrossOffRestoresBothVfosAndTheSatelliteState)
{
    Root &r = ready();
    start(r);
    // The short signal makes the cycle stop in the exchanged position, so CROSS OFF has something
    // to bring back.
    signalBetween(r, 0, 20);
    cycle(r);  // ends in the exchanged position
    r.crossbandTimer->stop();
    clearLine();

    r.crossbandButton->click();
    // The way home is the second half of an ordinary cycle, sent at once by the button.
    EXPECT_EQ(tuningFrames(), (QList<QByteArray>{tx4335, txFmn, rx1455, rxFm}));
    EXPECT_EQ(r.DISPLAY1->text(), "145.500.000");
    EXPECT_EQ(r.DISPLAY2->text(), "433.500.000");
    EXPECT_EQ(r.CrossOn, 0);
    EXPECT_TRUE(r.transmit->CrossStop);
    EXPECT_FALSE(shown(r.crosspic1));
    // Starting the repeater had cleared SatOn. It has to come back, as CAT OFF needs it to leave
    // satellite mode further down.
    EXPECT_EQ(r.SatOn, 1) << "the transceiver is still in satellite mode";
    EXPECT_TRUE(shown(r.satpic1));
    EXPECT_EQ(r.satelliteButton->text(), "SAT OFF");
    EXPECT_TRUE(r.satelliteButton->isEnabled());
    EXPECT_FALSE(r.crossbandTimer->isActive());
    EXPECT_TRUE(r.pollTimer->isActive());
    EXPECT_EQ(r.crossbandButton->text(), "CROSS ON");

    // A tick still on its way ends at its first test and leaves the poll running.
    clearLine();
    // The timer may have fired just before CROSS OFF. Such a tick must neither send anything nor
    // stop the poll, which is running again.
    r.transmit->crossbandTimer_Timer();
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_TRUE(r.pollTimer->isActive());

    // CAT OFF now leaves satellite mode with its frame.
    clearLine();
    r.OpenSer_Click();
    EXPECT_EQ(frames(), (QList<QByteArray>{kSatOff, kCatOff}));
    EXPECT_EQ(r.SatOn, 0);
}

TEST_F(Crossband, TheHoldEndsOnCrossOffAndOnCatOff)
{
    for (bool catOff : {false, true}) {
        SCOPED_TRACE(catOff ? "CAT OFF" : "CROSS OFF");
        Root &r = ready();
        start(r);
        link.sim().setRxStatus(0x05);  // a signal that never ends
        r.meter();
        // The button is pressed from inside the hold: the call runs on the clock that cycle()
        // moves, while the cycle waits for the signal to end.
        runAfter(&r, 20, [&r, catOff] {
            if (catOff)
                r.OpenSer_Click();
            else
                r.crossbandButton_Click();
        });
        clearLine();
        cycle(r);
        EXPECT_FALSE(r.transmit->crossCycleRunning());
        EXPECT_EQ(r.CrossOn, 0);
        EXPECT_FALSE(r.crossbandTimer->isActive());
        EXPECT_FALSE(shown(r.activityLamps[5]));
        if (catOff) {
            // The home frames are sent even though the hold began in the home position. CAT OFF
            // ends the repeater first, then satellite mode and then CAT, each needing the
            // connection that the last frame closes.
            EXPECT_EQ(controlFrames(), (QList<QByteArray>{tx4335, txFmn, rx1455, rxFm, kSatOff, kCatOff}));
            EXPECT_EQ(r.SatOn, 0);
            // After CAT OFF there is nothing left to poll, whereas CROSS OFF hands the radio back
            // to the ordinary poll.
            EXPECT_FALSE(r.pollTimer->isActive());
        } else {
            EXPECT_EQ(controlFrames(), (QList<QByteArray>{tx4335, txFmn, rx1455, rxFm}));
            EXPECT_TRUE(r.pollTimer->isActive());
        }
    }
}

TEST_F(Crossband, ASilentRadioEndsTheRepeater)
{
    Root &r = ready();
    start(r);
    link.sim().setRxStatus(0x05);
    r.meter();
    // The signal has to be known before the radio falls silent, otherwise the cycle would not
    // begin with a hold.
    ASSERT_TRUE(shown(r.BUSYpic1));
    link.sim().setFault(Simulator::Fault::Silent);
    clearLine();

    cycle(r);  // ends: the hold gives up on the silent radio
    EXPECT_FALSE(r.transmit->crossCycleRunning());
    EXPECT_EQ(r.CrossOn, 0);
    EXPECT_FALSE(r.crossbandTimer->isActive());
    EXPECT_FALSE(shown(r.activityLamps[5]));
    // The home frames are written without waiting for an answer, so they go out to a radio that is
    // silent too.
    EXPECT_EQ(tuningFrames(), (QList<QByteArray>{tx4335, txFmn, rx1455, rxFm})) << "home once more";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "The FT-847 does not answer any more: the crossband repeater was switched off. ");
    // One request went out: its answer is owed, and the radio is asked nothing more meanwhile.
    EXPECT_EQ(link.sim().framesWithOpcode(0xF7).size(), 1u);
    // The ending is that of CROSS OFF: the satellite state is restored, although the radio gave no
    // answer.
    EXPECT_EQ(r.SatOn, 1);
    EXPECT_EQ(r.satelliteButton->text(), "SAT OFF");
}

TEST_F(Crossband, SliderPaceIsStored)
{
    Root &r = makeRoot();
    EXPECT_EQ(r.crossbandSpeedSlider->minimum(), 0);
    EXPECT_EQ(r.crossbandSpeedSlider->maximum(), 20);
    // The middle of the range is the pace at the start. ready() picks 0, the fastest.
    EXPECT_EQ(r.crossbandSpeedSlider->value(), 10);
    r.crossbandSpeedSlider->setValue(17);
    // The value is stored as text by the change itself, without a save step.
    EXPECT_EQ(stored(QStringLiteral("Slider"), QStringLiteral("Crossband")), "17");
}

}  // namespace
}  // namespace pelorin::test
