// The keyer's senders (type-ahead, live keys, romaji), its timing settings and presets, the keying
// port, the keypad emulator, forwarding to a remote station and stop.
#include "tests/CwFixture.h"

#include "cw/Romaji.h"

namespace pelorin::test {
namespace {

using cw::Timing;

// A keyer on the line at 20 WPM, forwarding to a connected remote station: the forwards name every
// key name the senders make, the line shows what was keyed.
class CwSender : public CwFixture {
protected:
    void SetUp() override
    {
        // GoogleTest calls just the most derived SetUp, so the base fixture's one has to be called
        // by hand, before anything that builds on it.
        CwFixture::SetUp();
        lineOn();
        at20Wpm();
        remoteUp = true;
        keyer->setForwarding(true);
        // Switching forwarding on sends "RCW_ON:" by itself. It is dropped here so that the tests
        // can compare the whole list of forwards with the characters they send.
        sent.clear();
        QObject::connect(keyer.get(), &cw::CwKeyer::echoed, [this](const QString &t) { echo += t; });
    }
    // Everything echoed since the start of the test or the last clear(), run together, so the
    // borders between signals are lost. A test that needs those borders connects a list of its
    // own.
    QString echo;
};

// A forward is the key name padded to three characters between "RCW_C:" and a line end. The typed
// blank gives no mark on the line but two SP forwards, one for each gap it adds.
TEST_F(CwSender, TypeAheadEchoesForwardsAndKeysEachCharacter)
{
    keyer->queueText(QStringLiteral("cq de"));
    drain();
    EXPECT_EQ(echo, QStringLiteral("cq de"));
    EXPECT_EQ(sent, (QStringList{"RCW_C:C  \r\n", "RCW_C:Q  \r\n", "RCW_C:SP \r\n", "RCW_C:SP \r\n", "RCW_C:D  \r\n",
                                 "RCW_C:E  \r\n"}));
    // -.-. --.- (two gaps for the blank) -.. .
    EXPECT_EQ(keyedCode(60), QStringLiteral("-.-.--.--..."));
    // Marks stand at even indices and gaps at odd ones. C and Q have four marks each, so Q's last
    // mark is p[14] and p[15] is the whole silence before D: 300 ms.
    const QList<qint64> p = pattern();
    // After Q's last mark: its character gap, the sender's gap, two gaps for the blank.
    EXPECT_EQ(p[15], 75 + 75 + 75 + 75);
}

// The echo and the forwards are listed apart because they can differ: a character may be shown
// without being keyed, or keyed without being shown.
struct ProsignCase {
    const char *text;
    const char *echo;
    QStringList forwards;
};

TEST_F(CwSender, Prosigns)
{
    // After "<" the next two letters are taken as a pair. In "<ak" the k fits no sign, so both
    // letters vanish. In "<xq" the x is dropped and Q is keyed but not echoed. The "!" is the
    // reverse: echoed, but with no code in the table and so no forward.
    const ProsignCase cases[] = {
        {"<ar", "<AR", {"RCW_C:AR \r\n"}},
        {"<ak", "<", {}},
        {"<xq", "<", {"RCW_C:Q  \r\n"}},
        {"<a", "<", {}},  // a "<" without two letters keys nothing
        {"<asn<xr", "<ASn<", {"RCW_C:AS \r\n", "RCW_C:N  \r\n", "RCW_C:R  \r\n"}},  // the lead is used up
        {"ü-Ö!", "ü-Ö!", {"RCW_C:Ü  \r\n", "RCW_C:-  \r\n", "RCW_C:Ö  \r\n"}},
    };
    for (const ProsignCase &c : cases) {
        echo.clear();
        sent.clear();
        keyer->queueText(QString::fromUtf8(c.text));
        drain();
        EXPECT_EQ(echo, QString::fromUtf8(c.echo)) << c.text;
        EXPECT_EQ(sent, c.forwards) << c.text;
        // The lead must be empty even after "<a", which ends halfway through a sign; otherwise it
        // would swallow the first letter of the next case.
        EXPECT_TRUE(keyer->prosignLead().isEmpty()) << c.text;
    }
}

TEST_F(CwSender, KnIsForwardedOnceKeyed)
{
    QList<int> edgesAtForward;
    // These hooks replace the fixture's, so the forward reaches the lambda below, which notes how
    // far the line had got at that moment instead of storing the text.
    remote::setClientHooks({[] { return true; }, [] { return true; }, [] { return false; },
                            [&](const QString &) {
                                edgesAtForward << int(edges().size());
                                return true;
                            }});
    keyer->queueText(QStringLiteral("<kn"));
    drain();
    // Five marks make ten edges, a down and an up for each. A forward sent at the start of the
    // sign would have counted fewer.
    EXPECT_EQ(edgesAtForward, QList<int>{10});  // -.--. keyed before "KN " goes out
}

// Text sends and live keys share one queue in the order of the calls. The second argument, true,
// ends the echo of a send with a line break.
TEST_F(CwSender, SendsQueueBehindEachOtherAndStopEndsThemAll)
{
    keyer->queueText(QStringLiteral("EE"), true);
    keyer->queueText(QStringLiteral("TT"), true);  // appended, never inside the first
    keyer->liveKeyUp(77, 0);                       // M, behind both
    drain();
    // The code is read back without character borders: ".." is EE, "--" is TT and the last "--" is
    // M. The echo checked next shows that the live key adds nothing to the transcript.
    EXPECT_EQ(keyedCode(60), QStringLiteral("..----"));
    EXPECT_EQ(echo, QStringLiteral("EE\r\nTT\r\n"));

    link.clearRecords();
    echo.clear();
    keyer->queueText(QStringLiteral("TEST TEST TEST"), true);
    keyer->queueText(QStringLiteral("VVV"));
    pumpEvents();  // the first characters are keyed
    keyer->stop();
    drain();
    EXPECT_FALSE(link.rts());
    EXPECT_FALSE(keyer->keying());
    EXPECT_TRUE(echo.endsWith(QStringLiteral("\r\n")));
    // At most seven characters, two of them the closing line break, so no more than five
    // characters of the first text were shown before the stop took hold.
    EXPECT_LT(echo.size(), 8);
    // The stop drops the sends still waiting as well as the one being keyed.
    EXPECT_FALSE(echo.contains(QLatin1Char('V')));

    // A stop while idle leaves the next send whole.
    keyer->stop();
    link.clearRecords();
    keyer->queueText(QStringLiteral("TT"));
    drain();
    EXPECT_EQ(keyedCode(60), QStringLiteral("--"));
}

// The transcript shows what was keyed: a character as its keying begins, so a stop shows none of
// the characters handed ahead to the keying thread that never went out.
TEST_F(CwSender, AStoppedSendShowsOnlyTheCharactersThatWentOut)
{
    // Counting the waits makes the stop happen once, at a fixed point of the keying, so the result
    // does not depend on real time.
    int waits = 0;
    keyingClock.onWait = [&] {
        if (++waits == 1)
            keyer->stop();  // as T's one mark ends; E is already handed over
    };
    keyer->queueText(QStringLiteral("TEST"), true);
    drain();
    // The hook refers to a local counter, so it has to come off before that counter goes out of
    // scope.
    keyingClock.onWait = {};
    EXPECT_EQ(keyedCode(60), QStringLiteral("-"));
    EXPECT_EQ(echo, QStringLiteral("T\r\n"));

    // Stopped before its first character began, a send shows nothing, not even its frame.
    echo.clear();
    // Back to zero, or the count would already be past 1 and the second stop would never come.
    waits = 0;
    keyingClock.onWait = [&] {
        if (++waits == 1)
            keyer->stop();
    };
    // E has begun when the stop comes, so it is shown with its line break. The framed T behind it
    // has not, so neither T nor its "<" and ">" appear.
    keyer->queueText(QStringLiteral("E"), true);
    keyer->queueFramed(QStringLiteral("T"), QStringLiteral("<"), QStringLiteral(">"));
    drain();
    keyingClock.onWait = {};
    EXPECT_EQ(echo, QStringLiteral("E\r\n"));
}

TEST_F(CwSender, ALineBreakIsEchoedOncePerCrLf)
{
    QStringList pieces;
    // A second connection beside the fixture's, which keeps each signal as its own entry. One
    // break reported as two pieces would look the same in the joined echo.
    QObject::connect(keyer.get(), &cw::CwKeyer::echoed, [&](const QString &t) { pieces << t; });
    keyer->queueText(QStringLiteral("E\r\nE\nE\rE"));
    drain();
    // A CR LF pair, a lone LF and a lone CR each come out as one "\r\n". None of them is keyed, so
    // the line carries just the four dots of the Es.
    EXPECT_EQ(pieces, (QStringList{"E", "\r\n", "E", "\r\n", "E", "\r\n", "E"}));
    EXPECT_EQ(keyedCode(60), QStringLiteral("...."));
}

TEST_F(CwFixture, AFreshInstallKeysAtTheDefaultSpeedAndStoredZeroLengthsGiveWayToIt)
{
    // The lengths are not in milliseconds: a dot of 18 is keyed for 60 ms and a dash of 19 for 190
    // ms.
    EXPECT_EQ(keyer->value(Timing::Wpm), cw::kDefaultWpm);
    EXPECT_EQ(keyer->value(Timing::Dot), 18);
    EXPECT_EQ(keyer->value(Timing::Dash), 19);
    EXPECT_EQ(keyer->value(Timing::Tone), cw::kDefaultToneHz);
    lineOn();
    keyer->queueText(QStringLiteral("A"));
    drain();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(keyedCode(60), QStringLiteral(".-"));

    // One zero length is enough to discard the stored speed too. With 40 WPM stored, the keyer
    // comes up at the default speed and its lengths, not with the dot of 9 and character gap of 32
    // that belong to 40 WPM.
    for (const char *key : {"Set0-Dot", "Set0-Spacing"}) {  // the dot, the dash
        SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("CW-Keyer"), QStringLiteral("Wpm"),
                            QStringLiteral("40"));
        SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("CW-Keyer"), QLatin1String(key),
                            QStringLiteral("0"));
        // The settings are read when a keyer is made, so a new one is needed after each change to
        // the store.
        makeKeyer();
        EXPECT_EQ(keyer->value(Timing::Wpm), cw::kDefaultWpm) << key;
        EXPECT_EQ(keyer->value(Timing::Dot), 18) << key;
        EXPECT_EQ(keyer->value(Timing::Dash), 19) << key;
        EXPECT_EQ(keyer->value(Timing::CharGap), 75) << key;
        // Removed so that the next round tests its own key and not the zero left by this one.
        SettingsStore::remove(QStringLiteral("Vantorel"), QStringLiteral("CW-Keyer"), QLatin1String(key));
    }
}

// Keys are given by key code, as they are released. Letters and digits have the code of their
// capital character, such as 67 for C, and 226 starts a prosign as a typed "<" does.
struct LiveCase {
    const char *name;
    std::vector<std::pair<int, int>> keys;  // key code, modifiers
    QStringList forwards;
};

TEST_F(CwSender, LiveKeys)
{
    const int S = cw::kShift;
    // Releasing Shift (16) inside a prosign does not break it. In 226, A, X, R the X uses up the
    // lead, so R is keyed as a plain letter. The keypad row has four keys but three forwards, as
    // 106 has no sign. A live space forwards one SP, where a typed blank forwards two.
    const LiveCase cases[] = {
        {"letters", {{67, 0}, {81, 0}}, {"RCW_C:C  \r\n", "RCW_C:Q  \r\n"}},
        {"prosign", {{226, 0}, {65, 0}, {82, 0}}, {"RCW_C:AR \r\n"}},
        {"prosign through Shift", {{226, 0}, {16, 0}, {65, S}, {16, 0}, {82, 0}}, {"RCW_C:AR \r\n"}},
        {"unfitting second letter", {{226, 0}, {65, 0}, {88, 0}, {82, 0}}, {"RCW_C:R  \r\n"}},
        {"< then a digit", {{226, 0}, {49, 0}}, {"RCW_C:1  \r\n"}},
        {"shifted signs",
         {{55, S}, {48, S}, {188, S}, {190, S}, {191, S}, {219, 0}},
         {"RCW_C:/  \r\n", "RCW_C:=  \r\n", "RCW_C:;  \r\n", "RCW_C::  \r\n", "RCW_C:'  \r\n", "RCW_C:?  \r\n"}},
        {"keypad", {{97, 0}, {107, 0}, {109, 0}, {106, 0}}, {"RCW_C:1  \r\n", "RCW_C:+  \r\n", "RCW_C:-  \r\n"}},
        {"function keys", {{112, 0}, {122, 0}}, {}},
        {"space and down arrow", {{32, 0}, {40, 0}}, {"RCW_C:SP \r\n", "RCW_C:SP \r\n"}},
    };
    for (const LiveCase &c : cases) {
        sent.clear();
        for (auto [code, mods] : c.keys)
            keyer->liveKeyUp(code, mods);
        // Emptying the queue for each case keeps its forwards from arriving among those of the
        // next.
        drain();
        EXPECT_EQ(sent, c.forwards) << c.name;
    }
}

TEST_F(CwSender, CtrlSwitchesToWabun)
{
    // Key code 17 toggles the table, and the choice is stored at once, not at shutdown.
    keyer->liveKeyUp(17, 0);
    EXPECT_TRUE(keyer->japanese());
    EXPECT_EQ(stored(QStringLiteral("JapCW")), QStringLiteral("1"));
    link.clearRecords();
    // K alone keys nothing and waits for its vowel, so four keys give two kana. The line then
    // carries ".-.." for KA and ".-.-." for NN.
    for (int code : {75, 65, 78, 78})  // k a n n
        keyer->liveKeyUp(code, 0);
    drain();
    EXPECT_EQ(sent, (QStringList{"RCW_JC:KA \r\n", "RCW_JC:NN \r\n"}));
    EXPECT_EQ(keyedCode(60), QStringLiteral(".-...-.-."));
    keyer->liveKeyUp(17, 0);
    EXPECT_FALSE(keyer->japanese());
    EXPECT_EQ(stored(QStringLiteral("JapCW")), QStringLiteral("0"));
}

TEST_F(CwSender, TypeAheadInWabun)
{
    keyer->setJapanese(true);
    keyer->queueText(QStringLiteral("shi chi,7B"));
    drain();
    EXPECT_EQ(echo, QStringLiteral("shi chi,7B"));
    // Wabun forwards start with "RCW_JC:" and leave out the "JAP_" of the table names. The blank
    // is a single SP here, and the B is echoed but not forwarded.
    EXPECT_EQ(sent,
              (QStringList{"RCW_JC:SHI\r\n", "RCW_JC:SP \r\n", "RCW_JC:CHI\r\n", "RCW_JC:,  \r\n", "RCW_JC:7  \r\n"}));
}

TEST_F(CwSender, ForwardingNeedsTheSwitchAndAShownConnectedClient)
{
    keyer->queueText(QStringLiteral("A"));
    drain();
    EXPECT_EQ(sent, QStringList{"RCW_C:A  \r\n"});
    // Without the remote client the character is still keyed, but nothing is added to the
    // forwards, so the count stays at 1.
    remoteUp = false;
    keyer->queueText(QStringLiteral("A"));
    drain();
    EXPECT_EQ(sent.size(), 1);
    remoteUp = true;
    keyer->setForwarding(false);
    keyer->queueText(QStringLiteral("A"));
    drain();
    // Switching off is itself reported, with "RCW_OFF:". The A sent after it adds nothing,
    // although the client is up again.
    EXPECT_EQ(sent, (QStringList{"RCW_C:A  \r\n", "RCW_OFF:"}));
    keyer->setForwarding(true);
    EXPECT_EQ(sent.last(), QStringLiteral("RCW_ON:"));
    // A remote station's names are keyed, never forwarded again.
    sent.clear();
    link.clearRecords();
    EXPECT_TRUE(keyer->keyRemote(QStringLiteral("JAP_HE"), true));
    drain();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(keyedCode(60), QStringLiteral("."));
}

struct RomajiCase {
    const char *text;
    QStringList keyed;  // Key tokens, "+" a fallback to the international table
};

TEST(CwRomaji, SyllablesFromTypedLetters)
{
    // A vowel keys one kana, chosen by the letters before it that the parser still holds. In "shi"
    // the s and h wait and the i gives SHI, while "si" gives a plain I. In "cai" the c outlasts
    // the a, so the i gives CHI.
    const RomajiCase cases[] = {
        {"shi", {"JAP_SHI"}},
        {"SHI", {"JAP_SHI"}},
        {"Shi", {"JAP_SHI"}},
        {"si", {"JAP_I"}},
        {"ti", {"JAP_I"}},
        {"hu", {"JAP_U"}},
        {"fu", {"JAP_FU"}},
        {"chi", {"+h", "JAP_CHI"}},
        {"CHI", {"JAP_CHI"}},
        {"sha", {"JAP_A"}},
        {"cai", {"JAP_A", "JAP_CHI"}},
        {"tsu", {"JAP_SU"}},
        {"kya", {"JAP_YA"}},
        {"nn", {"JAP_NN"}},
        {"n ", {}},
        {"ha\\", {"JAP_HA", "JAP_\\"}},
        {",7", {"JAP_,", "7"}},
        {"bB", {"+b", "+B"}},
    };
    for (const RomajiCase &c : cases) {
        // A new parser for each case, as one keeps its pending letters: the n of "n " could
        // otherwise affect the case after it.
        cw::RomajiParser parser;
        QStringList keyed;
        for (QChar ch : QString::fromUtf8(c.text)) {
            const cw::KanaStep s = parser.feedChar(ch);
            // Steps of another kind are left out of the list; they come from letters that only
            // wait, such as the s of "shi".
            if (s.kind == cw::KanaStep::Key)
                keyed << s.token;
            else if (s.kind == cw::KanaStep::Fallback)
                keyed << QStringLiteral("+") + s.token;
        }
        EXPECT_EQ(keyed, c.keyed) << c.text;
    }
    cw::RomajiParser parser;  // one stream across sends: a k at the end of one, an a at the start of the next
    parser.feedChar(QLatin1Char('k'));
    // The forward is the name without "JAP_", padded to three characters, whereas the token of a
    // step keeps the prefix.
    EXPECT_EQ(parser.feedChar(QLatin1Char('a')).forward, QStringLiteral("KA "));
}

TEST_F(CwFixture, WpmRowsSetTheTimingAndEverythingComesBackAfterARestart)
{
    // A fresh keyer already has a dot of 18 and a dash of 19, so without a detour through another
    // speed the checks below could pass with no row applied.
    ASSERT_TRUE(keyer->setValue(Timing::Wpm, 18));
    ASSERT_TRUE(keyer->setValue(Timing::Wpm, 20));
    EXPECT_EQ(keyer->value(Timing::ElementGap), 50);
    EXPECT_EQ(keyer->value(Timing::Dot), 18);
    EXPECT_EQ(keyer->value(Timing::Dash), 19);
    EXPECT_EQ(keyer->value(Timing::CharGap), 75);
    // The stored names do not match the timings they hold: "Speed" is the element gap, "Dash" the
    // character gap and "Spacing" the dash length. The names have to stay as they are for stored
    // settings to be read back.
    EXPECT_EQ(stored(QStringLiteral("Set0-Speed")), QStringLiteral("50"));
    EXPECT_EQ(stored(QStringLiteral("Set0-Dash")), QStringLiteral("75"));
    EXPECT_EQ(stored(QStringLiteral("Set0-Spacing")), QStringLiteral("19"));
    ASSERT_TRUE(keyer->setValue(Timing::Wpm, 21));  // no row: the timing stays
    EXPECT_EQ(keyer->value(Timing::Dot), 18);
    EXPECT_FALSE(keyer->setValue(Timing::Tone, 20000));
    ASSERT_TRUE(keyer->setValue(Timing::Tone, 800));
    // This has to come after the speed, since setting a speed that has a row overwrites the dot.
    ASSERT_TRUE(keyer->setValue(Timing::Dot, 17));  // fine tuning after the speed

    keyer->savePreset(2);
    // Moves the current values away from the preset, to a dot of 4 and a character gap of 12, so
    // that loading it has a visible effect.
    ASSERT_TRUE(keyer->setValue(Timing::Wpm, 60));
    EXPECT_EQ(keyer->value(Timing::Dot), 4);
    // "Set2-Dash" is the preset's character gap, saved as 75. Each value is checked on its own
    // when loaded: the bad one is skipped and 12 stays, while the dot and the dash still come from
    // the preset.
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("CW-Keyer"), QStringLiteral("Set2-Dash"),
                        QStringLiteral("3000"));
    keyer->loadPreset(2);
    EXPECT_EQ(keyer->presetCaption(), QStringLiteral("CW settings #2"));
    EXPECT_EQ(keyer->value(Timing::Dot), 17);
    EXPECT_EQ(keyer->value(Timing::Dash), 19);
    EXPECT_EQ(keyer->value(Timing::CharGap), 12);  // "3000" is out of range: left alone
    // The speed is not restored by a preset, so it can differ from the lengths in use.
    EXPECT_EQ(keyer->value(Timing::Wpm), 60);
    keyer->loadPreset(4);  // never saved
    EXPECT_EQ(keyer->value(Timing::Dot), 17);

    // What comes back is the mixture last in use: the speed of 60 with the preset's dot of 17 and
    // the character gap of 12. The 60 WPM row is not applied again over stored lengths.
    makeKeyer();
    EXPECT_EQ(keyer->value(Timing::Tone), 800);
    EXPECT_EQ(keyer->value(Timing::Wpm), 60);
    EXPECT_EQ(keyer->value(Timing::ElementGap), 50);
    EXPECT_EQ(keyer->value(Timing::Dot), 17);
    EXPECT_EQ(keyer->value(Timing::Dash), 19);
    EXPECT_EQ(keyer->value(Timing::CharGap), 12);
    // The stored preset comes back after the restart too.
    ASSERT_TRUE(keyer->setValue(Timing::Wpm, 40));
    EXPECT_EQ(keyer->value(Timing::Dot), 9);
    keyer->loadPreset(2);
    EXPECT_EQ(keyer->value(Timing::Tone), 800);
    EXPECT_EQ(keyer->value(Timing::Dot), 17);
    EXPECT_EQ(keyer->value(Timing::Dash), 19);
}

// Missing lengths are treated differently from lengths stored as 0: here the stored speed is kept
// and its row fills them in.
TEST_F(CwFixture, AStoredSpeedWithoutLengthsTakesItsRow)
{
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("CW-Keyer"), QStringLiteral("Wpm"),
                        QStringLiteral("40"));
    makeKeyer();
    EXPECT_EQ(keyer->value(Timing::Dot), 9);
    EXPECT_EQ(keyer->value(Timing::CharGap), 32);
}

TEST_F(CwFixture, PortSelectionAndTheSerialSwitch)
{
    // A refusal leaves the switch off and gives one message. The cases below remove one obstacle
    // at a time, so that each refusal has its own cause.
    EXPECT_FALSE(keyer->setSerialOn(true));  // no port chosen
    EXPECT_FALSE(keyer->serialOn());
    ASSERT_EQ(messages.size(), 1);
    keyer->choosePort(6);
    EXPECT_EQ(stored(QStringLiteral("serial-port")), QStringLiteral("6"));
    EXPECT_EQ(keyer->keyerPort(), QStringLiteral("6"));

    radio->CatPortName = QStringLiteral("6");
    EXPECT_FALSE(keyer->setSerialOn(true));
    EXPECT_TRUE(messages.last().contains(QStringLiteral("standard communication to the transceiver")));
    // Frees port 6 from the transceiver, so that the next refusal can only name the rotator.
    radio->CatPortName = QStringLiteral("1");
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("Serial"), QStringLiteral("port2"),
                        QStringLiteral("6"));
    EXPECT_FALSE(keyer->setSerialOn(true));
    EXPECT_TRUE(messages.last().contains(QStringLiteral("Easycomm rotator interface")));
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("Serial"), QStringLiteral("port2"), QString());

    // No other user claims port 6 now, so the attempt gets as far as opening the device, and the
    // message carries the system's reason.
    link.addMissingDevice(CommPort::defaultDevicePathFor(6));
    EXPECT_FALSE(keyer->setSerialOn(true));
    EXPECT_TRUE(messages.last().contains(QStringLiteral("COM6 could not be opened: No such file")));
    EXPECT_FALSE(keyer->port().portOpen());

    keyer->choosePort(7);
    ASSERT_TRUE(keyer->setSerialOn(true));
    EXPECT_TRUE(keyer->port().portOpen());
    EXPECT_EQ(keyer->port().commPort(), 7);
    // Opening the port must leave both lines low, as a raised RTS counts as key down.
    EXPECT_FALSE(link.rts());
    EXPECT_FALSE(link.dtr());
    keyer->setSerialOn(false);
    EXPECT_FALSE(keyer->port().portOpen());
}

TEST_F(CwFixture, KeypadFramesGoOutOnTheKeyerPortWhileBothPortsAreOpen)
{
    lineOn();
    // The frame goes out on the keyer port, yet the CAT port has to be open as well. Each port is
    // tried closed in turn before the call that succeeds.
    EXPECT_FALSE(keyer->keypad(9));  // CAT port closed
    radio->port()->setCommPort(1);
    ASSERT_TRUE(radio->openCatPort());
    keyer->setSerialOn(false);
    EXPECT_FALSE(keyer->keypad(9));  // keyer port closed
    lineOn();
    link.clearRecords();
    ASSERT_TRUE(keyer->keypad(9));
    ASSERT_EQ(link.writes().size(), 1);
    // The frame is five bytes, handed over here in a single write.
    EXPECT_EQ(link.writes()[0].bytes, QByteArray::fromHex("000501"
                                                          "1b70"));
    radio->BinaryCat = true;
    link.clearRecords();
    ASSERT_TRUE(keyer->keypad(8));
    // With BinaryCat set, a five-byte frame goes out in five writes instead of one.
    ASSERT_EQ(link.writes().size(), 5);
    EXPECT_EQ(link.writtenBytes(), QByteArray::fromHex("0008011b70"));
    // Keys 5 and 8 share one frame.
    EXPECT_EQ(cw::CwKeyer::keypadFrame(5), cw::CwKeyer::keypadFrame(8));
    // Both ports are open at this point, so the refusal is due to the key number alone.
    EXPECT_FALSE(keyer->keypad(10));
}

}  // namespace
}  // namespace pelorin::test
