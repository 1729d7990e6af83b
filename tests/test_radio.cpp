// The radio alone, without a window: its CAT port reaches the simulated FT-847, its waits run on the
// virtual clock. The poll sets the state and signals each change once; the frame writer takes the
// path BinaryCat chooses and reports a closed or failing port; the trace shows the bytes.
#include "core/CatTrace.h"
#include "core/Radio.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "tests/Fixture.h"
#include "tests/sim/SimBackend.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QTemporaryDir>

#include <memory>

namespace pelorin::test {
namespace {

// Counts the emissions of one signal.
template <typename Signal> std::shared_ptr<int> counter(Radio *radio, Signal signal)
{
    auto n = std::make_shared<int>(0);
    QObject::connect(radio, signal, radio, [n](auto...) { ++*n; });
    return n;
}

class RadioAlone : public RadioFixture { };

TEST_F(RadioAlone, APollCycleSetsTheStateAndSignalsEachChangeOnce)
{
    link.sim().setFrequency(145'500'000);
    link.sim().setMode(ft847::mode::Fm);
    link.sim().setRxStatus(0x05);  // squelch open, S row 5, discriminator centred

    QList<std::pair<cat::Vfo, qint64>> freq;
    QObject::connect(radio.get(), &Radio::frequencyChanged, radio.get(), [&freq](cat::Vfo vfo, qint64 hz) {
        freq.push_back({vfo, hz});
    });
    const auto mode = counter(radio.get(), &Radio::modeChanged);
    const auto sReading = counter(radio.get(), &Radio::sReadingChanged);
    const auto busy = counter(radio.get(), &Radio::busyChanged);
    const auto disc = counter(radio.get(), &Radio::discriminatorCentredChanged);
    const auto transmitting = counter(radio.get(), &Radio::transmittingChanged);

    radio->poll();

    // The read, the mode echo, the transmit and the receive status.
    EXPECT_EQ(writes(), (QList<QByteArray>{bytes({0, 0, 0, 0, 0x03}), bytes({0x08, 0, 0, 0, 0x07}),
                                           bytes({0, 0, 0, 0, 0xF7}), bytes({0, 0, 0, 0, 0xE7})}));
    EXPECT_EQ(radio->frequency(cat::Vfo::Main), 145'500'000);
    EXPECT_EQ(radio->mode(cat::Vfo::Main), ft847::mode::Fm);
    EXPECT_EQ(radio->sReading(), 5);
    EXPECT_TRUE(radio->busy());
    EXPECT_TRUE(radio->discriminatorCentred());
    EXPECT_FALSE(radio->transmitting());
    ASSERT_EQ(freq.size(), 1);
    EXPECT_EQ(freq[0].first, cat::Vfo::Main);
    EXPECT_EQ(freq[0].second, 145'500'000);
    EXPECT_EQ(*mode, 1);
    EXPECT_EQ(*sReading, 1);
    EXPECT_EQ(*busy, 1);
    EXPECT_EQ(*disc, 1);
    EXPECT_EQ(*transmitting, 0);  // it was not transmitting before either

    // A second cycle on an unchanged radio signals nothing; a change signals only itself.
    radio->poll();
    link.sim().setFrequency(7'050'000);
    link.sim().setRxStatus(0x80);  // squelch closed
    radio->poll();
    ASSERT_EQ(freq.size(), 2);
    EXPECT_EQ(freq[1].second, 7'050'000);
    EXPECT_EQ(*mode, 1);
    EXPECT_EQ(*busy, 2);
    EXPECT_FALSE(radio->busy());
    EXPECT_EQ(*sReading, 2);
    EXPECT_EQ(radio->sReading(), 0);
}

TEST_F(RadioAlone, APollCycleWithSatOnReadsBothSatelliteVfos)
{
    link.sim().setSatMode(true);
    link.sim().setFrequency(435'100'000, ft847::Vfo::SatRx);
    link.sim().setFrequency(145'900'000, ft847::Vfo::SatTx);
    link.sim().setMode(ft847::mode::Usb, ft847::Vfo::SatRx);
    link.sim().setMode(ft847::mode::Lsb, ft847::Vfo::SatTx);
    RadioStateDoor(*radio).setSatOn(true);

    radio->poll();

    // Each read is followed by its mode echo to the same VFO.
    EXPECT_EQ(link.sim().frames().mid(0, 4),
              (QList<QByteArray>{bytes({0, 0, 0, 0, 0x13}), bytes({ft847::mode::Usb, 0, 0, 0, 0x17}),
                                 bytes({0, 0, 0, 0, 0x23}), bytes({ft847::mode::Lsb, 0, 0, 0, 0x27})}));
    EXPECT_EQ(radio->frequency(cat::Vfo::SatRx), 435'100'000);
    EXPECT_EQ(radio->frequency(cat::Vfo::SatTx), 145'900'000);
    EXPECT_EQ(radio->mode(cat::Vfo::SatRx), ft847::mode::Usb);
    EXPECT_EQ(radio->mode(cat::Vfo::SatTx), ft847::mode::Lsb);
    EXPECT_EQ(radio->frequency(cat::Vfo::Main), -1);  // not read with SAT on
}

TEST_F(RadioAlone, TransmitStatusGivesThePowerReadingAndSkipsTheReceiveStatus)
{
    link.sim().setPtt(true);
    link.sim().setTxPowerRow(12);
    const auto transmitting = counter(radio.get(), &Radio::transmittingChanged);

    radio->poll();

    EXPECT_TRUE(radio->transmitting());
    EXPECT_EQ(*transmitting, 1);
    EXPECT_EQ(radio->powerReading(), 12);
    EXPECT_TRUE(link.sim().framesWithOpcode(0xE7).isEmpty());
}

TEST_F(RadioAlone, NoAnswerChangesNoStateAndEndsTheExchange)
{
    link.sim().setFault(ft847::Simulator::Fault::Silent);
    const auto freq = counter(radio.get(), &Radio::frequencyChanged);
    const auto sReading = counter(radio.get(), &Radio::sReadingChanged);

    radio->poll();

    EXPECT_EQ(*freq, 0);
    EXPECT_EQ(*sReading, 0);
    EXPECT_EQ(radio->frequency(cat::Vfo::Main), -1);
    EXPECT_FALSE(radio->exchangeActive());
}

TEST_F(RadioAlone, TheFrameWriterTakesThePathBinaryCatChooses)
{
    const CatFrame f = cat::frame(0x14, 0x55, 0x00, 0x00, 0x01);
    struct Case {
        bool binary;
        Radio::WritePath path;
        QList<QByteArray> expected;
    };
    const QByteArray whole = cat::toBytes(f);
    QList<QByteArray> oneByOne;
    for (char b : whole)
        oneByOne.push_back(QByteArray(1, b));
    const Case cases[] = {
        {false, Radio::WritePath::BySetting, {whole}},
        {true, Radio::WritePath::BySetting, oneByOne},
        {true, Radio::WritePath::Whole, {whole}},
        {false, Radio::WritePath::Whole, {whole}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "binary " << c.binary << " whole " << (c.path == Radio::WritePath::Whole));
        link.clearRecords();
        link.sim().clearLog();
        radio->BinaryCat = c.binary;
        EXPECT_TRUE(radio->writeFrame(f, c.path));
        EXPECT_EQ(writes(), c.expected);
        EXPECT_EQ(link.sim().frames(), QList<QByteArray>{whole});  // the radio gets the same frame
        EXPECT_EQ(link.sim().frequency(), 145'500'000);
        EXPECT_EQ(radio->frequency(cat::Vfo::Main), 145'500'000);  // the writer set the state
    }
}

TEST_F(RadioAlone, AClosedOrFailingPortSendsNothingAndSaysSo)
{
    const CatFrame f = cat::frame(0x08, 0, 0, 0, 0x07);
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "byte path" : "whole frame");
        radio->BinaryCat = binary;
        radio->port()->setPortOpen(false);
        link.clearRecords();
        EXPECT_FALSE(radio->writeFrame(f));
        EXPECT_FALSE(radio->writeFrequency(QStringLiteral("145.500.000"), cat::Vfo::Main, cat::FreqTextKind::Display));
        EXPECT_TRUE(link.writes().isEmpty());
        EXPECT_EQ(radio->mode(cat::Vfo::Main), -1);  // nothing went out: the state is unchanged
        ASSERT_TRUE(radio->openCatPort());
    }
    // A write that fails in the middle of a frame leaves the rest unsent.
    radio->BinaryCat = true;
    link.clearRecords();
    link.sim().clearLog();
    link.failOnWrite(3);
    EXPECT_FALSE(radio->writeFrame(f));
    EXPECT_LE(link.writes().size(), 3);
    EXPECT_TRUE(link.sim().frames().isEmpty());
    EXPECT_EQ(radio->mode(cat::Vfo::Main), -1);
}

TEST_F(RadioAlone, FrequencyWritesGoToTheVfoNamed)
{
    struct Case {
        cat::Vfo vfo;
        int opcode;
    };
    for (const Case &c : {Case{cat::Vfo::Main, 0x01}, Case{cat::Vfo::SatRx, 0x11}, Case{cat::Vfo::SatTx, 0x21}}) {
        link.clearRecords();
        QString digits;
        EXPECT_TRUE(radio->writeFrequency(QStringLiteral("145.500.000"), c.vfo, cat::FreqTextKind::Display, &digits));
        EXPECT_EQ(digits, QStringLiteral("145500000"));
        EXPECT_EQ(writes(), QList<QByteArray>{bytes({0x14, 0x55, 0x00, 0x00, c.opcode})});
        EXPECT_EQ(radio->frequency(c.vfo), 145'500'000);
    }
    // A text that does not pack sends nothing and leaves the digits alone.
    link.clearRecords();
    QString digits = QStringLiteral("unchanged");
    EXPECT_FALSE(radio->writeFrequency(QStringLiteral("14x.5"), cat::Vfo::Main, cat::FreqTextKind::Typed, &digits));
    EXPECT_EQ(digits, QStringLiteral("unchanged"));
    EXPECT_TRUE(link.writes().isEmpty());
}

TEST_F(RadioAlone, TheRepeaterShiftIsTheLastShiftFrameWritten)
{
    const auto changes = counter(radio.get(), &Radio::repeaterShiftChanged);
    EXPECT_EQ(radio->repeaterShift(), -1);
    struct Case {
        const char *name;
        CatFrame frame;
        int shift;  // after the write
    };
    const Case cases[] = {
        {"minus", cat::frame(0x09, 0, 0, 0, 0x09), 0x09},
        {"an offset frame keeps the shift", cat::frame(0x00, 0x06, 0x00, 0x00, 0x09), 0x09},
        {"plus", cat::frame(0x49, 0, 0, 0, 0x09), 0x49},
        {"another opcode keeps it", cat::frame(0x49, 0, 0, 0, 0x0A), 0x49},
        {"simplex", cat::frame(0x89, 0, 0, 0, 0x09), 0x89},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(radio->writeFrame(c.frame));
        EXPECT_EQ(radio->repeaterShift(), c.shift);
    }
    EXPECT_EQ(*changes, 3);
    // A shift frame that does not go out changes nothing.
    radio->port()->setPortOpen(false);
    EXPECT_FALSE(radio->writeFrame(cat::frame(0x09, 0, 0, 0, 0x09)));
    EXPECT_EQ(radio->repeaterShift(), 0x89);
}

TEST_F(RadioAlone, ToneFramesThatWentOutSetTheToneStateOfTheirVfo)
{
    struct Case {
        cat::Vfo vfo;
        int toneModeOpcode, ctcssOpcode, dcsOpcode;
    };
    const Case cases[] = {
        {cat::Vfo::Main, 0x0A, 0x0B, 0x0C},
        {cat::Vfo::SatRx, 0x1A, 0x1B, 0x1C},
        {cat::Vfo::SatTx, 0x2A, 0x2B, 0x2C},
    };
    const auto toneMode = counter(radio.get(), &Radio::toneModeChanged);
    const auto ctcss = counter(radio.get(), &Radio::ctcssToneChanged);
    const auto dcs = counter(radio.get(), &Radio::dcsCodeChanged);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.vfo));
        EXPECT_EQ(radio->ctcssTone(c.vfo), -1);
        EXPECT_EQ(radio->dcsCode(c.vfo), -1);
        // Encoder on, 88.5 Hz (code 0E), then DCS on with code 754 (07 54) and again 023 (00 23).
        for (const CatFrame &f :
             {cat::frame(0x4A, 0, 0, 0, c.toneModeOpcode), cat::frame(0x0E, 0, 0, 0, c.ctcssOpcode),
              cat::frame(0x0A, 0, 0, 0, c.toneModeOpcode), cat::frame(0x07, 0x54, 0, 0, c.dcsOpcode)})
            ASSERT_TRUE(radio->writeFrame(f));
        EXPECT_EQ(radio->toneMode(c.vfo), 0x0A);
        EXPECT_EQ(radio->ctcssTone(c.vfo), 0x0E);
        EXPECT_EQ(radio->dcsCode(c.vfo), 754);
        ASSERT_TRUE(radio->writeFrame(cat::frame(0x00, 0x23, 0, 0, c.dcsOpcode)));
        EXPECT_EQ(radio->dcsCode(c.vfo), 23);
        // The same tone again is no change.
        ASSERT_TRUE(radio->writeFrame(cat::frame(0x0E, 0, 0, 0, c.ctcssOpcode)));
        ++n;
        EXPECT_EQ(*toneMode, 2 * n);
        EXPECT_EQ(*ctcss, n);
        EXPECT_EQ(*dcs, 2 * n);
        for (cat::Vfo other : {cat::Vfo::Main, cat::Vfo::SatRx, cat::Vfo::SatTx})
            if (int(other) > int(c.vfo)) {
                EXPECT_EQ(radio->ctcssTone(other), -1) << "another VFO's frames leave it alone";
            }
    }
    // A frame that did not go out sets nothing.
    radio->port()->setPortOpen(false);
    EXPECT_FALSE(radio->writeFrame(cat::frame(0x3F, 0, 0, 0, 0x0B)));
    EXPECT_FALSE(radio->writeFrame(cat::frame(0x02, 0x71, 0, 0, 0x0C)));
    EXPECT_EQ(radio->ctcssTone(cat::Vfo::Main), 0x0E);
    EXPECT_EQ(radio->dcsCode(cat::Vfo::Main), 23);
}

class MessageCatcher {
public:
    MessageCatcher()
    {
        s_lines.clear();
        m_old = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &ctx, const QString &msg) {
            if (QLatin1String(ctx.category) == QLatin1String("pelorin.cat"))
                s_lines.push_back(msg);
        });
    }
    ~MessageCatcher() { qInstallMessageHandler(m_old); }
    static inline QStringList s_lines;

private:
    QtMessageHandler m_old;
};

TEST_F(RadioAlone, TheTraceShowsEveryFrameOutAndEveryReplyInOnlyWhenSwitchedOn)
{
    link.sim().setFrequency(145'500'000);
    link.sim().setMode(ft847::mode::Fm);
    MessageCatcher catcher;
    bool gaveUp = false;
    radio->readVfo(cat::Vfo::Main, 0, &gaveUp);
    EXPECT_TRUE(MessageCatcher::s_lines.isEmpty());  // off by default

    QLoggingCategory::setFilterRules(QStringLiteral("pelorin.cat=true"));
    radio->BinaryCat = true;
    radio->readVfo(cat::Vfo::Main, 0, &gaveUp);  // reads go as one write whatever the path
    radio->writeFrame(cat::PttOffFrame);         // five one-byte writes
    QLoggingCategory::setFilterRules(QString());

    const QStringList &lines = MessageCatcher::s_lines;
    ASSERT_EQ(lines.size(), 7) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("-> 00 00 00 00 03"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("<- 14 55 00 00 08"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("-> 00"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[6].endsWith(QStringLiteral("-> 88"))) << lines[6].toStdString();
}

// Holds nest: the poll runs again only when the last one ends, whatever the order; a hold moved on is
// one hold, and one that outlives its radio ends without harm.
TEST_F(RadioAlone, ThePollRunsOnlyWhenCatIsOnAndNoHoldIsLeft)
{
    EXPECT_FALSE(radio->pollRunning());  // CAT on by the door alone does not start it
    ASSERT_TRUE(radio->connectCat());
    EXPECT_TRUE(radio->pollRunning());

    PollHold first = radio->holdPoll();
    PollHold second = radio->holdPoll();
    EXPECT_TRUE(radio->pollHeld());
    EXPECT_FALSE(radio->pollRunning());
    first.release();
    first.release();  // a second release of one hold changes nothing
    EXPECT_FALSE(radio->pollRunning());
    PollHold moved = std::move(second);
    EXPECT_FALSE(second);
    EXPECT_TRUE(moved);
    EXPECT_FALSE(radio->pollRunning());
    moved.release();
    EXPECT_FALSE(radio->pollHeld());
    EXPECT_TRUE(radio->pollRunning());

    // A hold ending after CAT OFF does not start the poll again.
    {
        PollHold during = radio->holdPoll();
        radio->disconnectCat(Radio::CatEnd::KeepPortOpen);
    }
    EXPECT_FALSE(radio->pollRunning());

    PollHold outlives = radio->holdPoll();
    radio.reset();
    EXPECT_FALSE(outlives);
    outlives.release();
}

// Each reply is told to the window before its mode goes back to the radio; the echo stays away while
// a Doppler correction holds it or the crossband repeater is on, and a mode the table does not know.
TEST_F(RadioAlone, EachPolledVfoIsToldBeforeItsModeEcho)
{
    link.sim().setFrequency(145'500'000);
    link.sim().setMode(ft847::mode::Fm);
    struct Told {
        cat::Vfo vfo;
        int side;
        bool modeCounts;
        qsizetype framesBefore;
    };
    QList<Told> told;
    QObject::connect(radio.get(), &Radio::vfoPolled, radio.get(), [&](cat::Vfo vfo, int side, bool counts) {
        told.push_back({vfo, side, counts, link.sim().frames().size()});
    });
    const auto polled = counter(radio.get(), &Radio::polled);

    struct Case {
        const char *name;
        bool echoHeld;
        bool crossOn;
        bool echo;
    };
    const Case cases[] = {
        {"echoed", false, false, true},
        {"held by a Doppler correction", true, false, false},
        {"crossband repeater on", false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        told.clear();
        link.sim().clearLog();
        radio->setModeEchoHeld(c.echoHeld);
        radio->setCrossOn(c.crossOn);
        const int before = *polled;
        radio->poll();
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0].vfo, cat::Vfo::Main);
        EXPECT_EQ(told[0].side, 0);
        EXPECT_EQ(told[0].modeCounts, !c.echoHeld);
        EXPECT_EQ(told[0].framesBefore, 1);  // only the read had gone out
        EXPECT_EQ(link.sim().framesWithOpcode(0x07).size(), c.echo ? 1 : 0);
        EXPECT_EQ(*polled, before + 1);
    }
}

TEST_F(RadioAlone, ASilentRadioIsNotAnsweringAfterThreeTicksAndIsAgainAtItsNextReply)
{
    QList<bool> changes;
    QObject::connect(radio.get(), &Radio::answeringChanged, radio.get(), [&](bool on) { changes.push_back(on); });
    link.sim().setFault(ft847::Simulator::Fault::Silent);
    for (int i = 1; i < Radio::kUnansweredTicksForSilent; ++i)
        radio->poll();
    EXPECT_TRUE(radio->answering());
    radio->poll();
    EXPECT_FALSE(radio->answering());
    radio->poll();
    link.sim().setFault(ft847::Simulator::Fault::Normal);
    clock.advance(Radio::kOwedQuietMs);  // the owed answer of the silent tick is given up
    radio->poll();
    EXPECT_TRUE(radio->answering());
    EXPECT_EQ(changes, (QList<bool>{false, true}));
}

}  // namespace
}  // namespace pelorin::test
