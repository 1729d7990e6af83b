// The radio's commands without a window: each writes its exact frame, changes the state only when
// every byte went out, and refuses what the transceiver cannot take. A command asked while an
// exchange waits for its reply goes out after it; a PTT release goes out at once.
#include "core/Radio.h"
#include "tests/Fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace pelorin::test {
namespace {

class RadioCommands : public RadioFixture {
protected:
    void clear()
    {
        link.clearRecords();
        link.sim().clearLog();
    }
};

TEST_F(RadioCommands, EachCommandWritesItsFrameAndThenSetsTheState)
{
    struct Case {
        const char *what;
        std::function<bool(Radio &)> command;
        QByteArray frame;
        std::function<bool(const Radio &)> stateAfter;
    };
    using V = cat::Vfo;
    const Case cases[] = {
        {"tune main", [](Radio &r) { return r.tune(V::Main, 145'500'000); }, bytes({0x14, 0x55, 0x00, 0x00, 0x01}),
         [](const Radio &r) { return r.frequency(V::Main) == 145'500'000; }},
        {"tune satellite TX, 1 Hz dropped", [](Radio &r) { return r.tune(V::SatTx, 435'250'127); },
         bytes({0x43, 0x52, 0x50, 0x12, 0x21}), [](const Radio &r) { return r.frequency(V::SatTx) == 435'250'120; }},
        {"tune the lowest", [](Radio &r) { return r.tune(V::Main, 100'000); }, bytes({0x00, 0x01, 0x00, 0x00, 0x01}),
         [](const Radio &r) { return r.frequency(V::Main) == 100'000; }},
        {"mode", [](Radio &r) { return r.setMode(V::SatRx, cat::Mode::CwN); }, bytes({0x82, 0, 0, 0, 0x17}),
         [](const Radio &r) { return r.mode(V::SatRx) == 0x82; }},
        {"satellite on", [](Radio &r) { return r.setSatellite(true); }, bytes({0, 0, 0, 0, 0x4E}),
         [](const Radio &r) { return r.satOn(); }},
        {"shift plus", [](Radio &r) { return r.setRepeaterShift(cat::Shift::Plus); }, bytes({0x49, 0, 0, 0, 0x09}),
         [](const Radio &r) { return r.repeaterShift() == 0x49; }},
        {"offset 7.6 MHz", [](Radio &r) { return r.setRepeaterOffset(7'600'000); },
         bytes({0x00, 0x07, 0x06, 0x00, 0x09}), [](const Radio &r) { return r.repeaterShift() == -1; }},
        {"CTCSS encoder on the main VFO", [](Radio &r) { return r.setToneMode(V::Main, cat::ToneMode::Enc); },
         bytes({0x4A, 0x23, 0, 0, 0x0A}), [](const Radio &r) { return r.toneMode(V::Main) == 0x4A; }},
        {"DCS on the main VFO", [](Radio &r) { return r.setToneMode(V::Main, cat::ToneMode::Dcs); },
         bytes({0x0A, 0x00, 0, 0, 0x0A}), [](const Radio &r) { return r.toneMode(V::Main) == 0x0A; }},
        {"tones off on satellite TX", [](Radio &r) { return r.setToneMode(V::SatTx, cat::ToneMode::Off); },
         bytes({0x8A, 0x00, 0, 0, 0x2A}), [](const Radio &r) { return r.toneMode(V::SatTx) == 0x8A; }},
        {"CTCSS tone", [](Radio &r) { return r.setCtcssTone(V::SatRx, 0x3F); }, bytes({0x3F, 0, 0, 0, 0x1B}),
         [](const Radio &r) { return r.ctcssTone(V::SatRx) == 0x3F; }},
        {"DCS code", [](Radio &r) { return r.setDcsCode(V::Main, 754); }, bytes({0x07, 0x54, 0, 0, 0x0C}),
         [](const Radio &r) { return r.dcsCode(V::Main) == 754; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (bool binary : {false, true}) {
            // A write that fails leaves the state as it was; a good one sets it.
            radio.reset();
            radio = radioWithCatOn(link);
            radio->BinaryCat = binary;
            clear();
            link.failOnWrite(1);
            EXPECT_FALSE(c.command(*radio));
            EXPECT_TRUE(link.sim().frames().isEmpty());
            if (!QByteArray(c.what).startsWith("offset")) {
                EXPECT_FALSE(c.stateAfter(*radio)) << "changed by a failed write";
            }

            radio.reset();
            radio = radioWithCatOn(link);
            radio->BinaryCat = binary;
            clear();
            EXPECT_TRUE(c.command(*radio));
            EXPECT_EQ(link.sim().frames(), QList<QByteArray>{c.frame});
            EXPECT_EQ(writes().size(), binary ? 5 : 1);
            EXPECT_TRUE(c.stateAfter(*radio));
        }
    }
}

TEST_F(RadioCommands, WhatTheTransceiverCannotTakeWritesNothing)
{
    struct Case {
        const char *what;
        std::function<bool(Radio &)> command;
    };
    const Case cases[] = {
        {"below 100 kHz", [](Radio &r) { return r.tune(cat::Vfo::Main, 99'990); }},
        {"above 512 MHz", [](Radio &r) { return r.tune(cat::Vfo::Main, 512'000'010); }},
        {"1 GHz", [](Radio &r) { return r.tune(cat::Vfo::Main, 1'000'000'000); }},
        {"negative", [](Radio &r) { return r.tune(cat::Vfo::Main, -145'000'000); }},
        {"offset not in 100 kHz", [](Radio &r) { return r.setRepeaterOffset(650'000); }},
        {"offset of 10 MHz", [](Radio &r) { return r.setRepeaterOffset(10'000'000); }},
        {"no offset", [](Radio &r) { return r.setRepeaterOffset(0); }},
        {"DCS digit 8", [](Radio &r) { return r.setDcsCode(cat::Vfo::Main, 758); }},
        {"DCS four digits", [](Radio &r) { return r.setDcsCode(cat::Vfo::Main, 1023); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        EXPECT_FALSE(c.command(*radio));
        EXPECT_TRUE(link.writes().isEmpty());
    }
    EXPECT_EQ(radio->frequency(cat::Vfo::Main), -1);
    EXPECT_EQ(radio->dcsCode(cat::Vfo::Main), -1);
    // A closed port: nothing, and no state.
    radio->port()->setPortOpen(false);
    clear();
    EXPECT_FALSE(radio->tune(cat::Vfo::Main, 145'500'000));
    EXPECT_FALSE(radio->setSatellite(true));
    EXPECT_FALSE(radio->keyPtt());
    EXPECT_TRUE(link.writes().isEmpty());
    EXPECT_FALSE(radio->satOn());
    EXPECT_EQ(radio->pttKeyedBy(), Radio::PttKey::None);
    // Satellite mode is still ended with no port to say so: nothing holds the radio in it.
    RadioStateDoor(*radio).setSatOn(true);
    EXPECT_FALSE(radio->setSatellite(false));
    EXPECT_TRUE(link.writes().isEmpty());
    EXPECT_FALSE(radio->satOn());
}

TEST_F(RadioCommands, PttKeysAndReleasesByItsLine)
{
    struct Case {
        Radio::PttLine line;
        QList<QByteArray> keyFrames;
        bool rts, dtr;  // raised while keyed
        Radio::PttKey key;
    };
    const QByteArray on = bytes({0, 0, 0, 0, 0x08}), off = bytes({0, 0, 0, 0, 0x88});
    const Case cases[] = {
        {Radio::PttLine::Cat, {on}, false, false, Radio::PttKey::Cat},
        {Radio::PttLine::Rts, {}, true, false, Radio::PttKey::Rts},
        {Radio::PttLine::Dtr, {}, false, true, Radio::PttKey::Dtr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Radio::pttLineText(c.line).toStdString());
        radio.reset();
        radio = radioWithCatOn(link);
        radio->setPttLine(c.line);
        EXPECT_FALSE(link.rts() && c.line == Radio::PttLine::Rts) << "the line is released when chosen";
        clear();
        ASSERT_TRUE(radio->keyPtt());
        EXPECT_EQ(link.sim().frames(), c.keyFrames);
        // The handshake line that is not the PTT line stays as the port opened it.
        if (c.line == Radio::PttLine::Rts) {
            EXPECT_TRUE(link.rts());
        }
        EXPECT_EQ(link.dtr(), c.dtr);
        EXPECT_EQ(radio->pttKeyedBy(), c.key);
        EXPECT_TRUE(radio->transmitting());
        EXPECT_TRUE(radio->pttKeyed());

        clear();
        radio->releasePtt();
        EXPECT_EQ(link.sim().frames(), c.key == Radio::PttKey::Cat ? QList<QByteArray>{off} : QList<QByteArray>{});
        EXPECT_FALSE(link.rts() && c.line == Radio::PttLine::Rts);
        EXPECT_FALSE(link.dtr());
        EXPECT_FALSE(link.sim().ptt());
        EXPECT_FALSE(radio->transmitting());
        EXPECT_FALSE(radio->pttKeyed());
    }
    // A change of line releases what keyed, the old way.
    radio.reset();
    radio = radioWithCatOn(link);
    radio->setPttLine(Radio::PttLine::Dtr);
    ASSERT_TRUE(radio->keyPtt());
    radio->setPttLine(Radio::PttLine::Cat);
    EXPECT_FALSE(link.dtr());
    EXPECT_FALSE(radio->pttKeyed());
    // A settings text names a line or nothing.
    EXPECT_EQ(Radio::pttLineOf(QStringLiteral("RTS")), Radio::PttLine::Rts);
    EXPECT_EQ(Radio::pttLineOf(QStringLiteral("rts")), std::nullopt);
    EXPECT_EQ(Radio::pttLineOf(QString()), std::nullopt);
}

TEST_F(RadioCommands, ACommandDuringAnExchangeGoesAfterItAndAReleaseAtOnce)
{
    link.sim().setMode(0x08);  // FM; the command during the read asks for USB
    const QByteArray read = cat::toBytes(cat::ReadMainVfo);
    bool asked = false;
    bool setModeAnswer = false, keyAnswer = false;
    radio->port()->setTap([&](bool out, const QByteArray &) {
        // The reply coming in: the exchange still waits for it.
        if (out || asked)
            return;
        asked = true;
        EXPECT_TRUE(radio->exchangeActive());
        setModeAnswer = radio->setMode(cat::Vfo::Main, cat::Mode::Usb);
        keyAnswer = radio->keyPtt();
        radio->releasePtt();
    });
    radio->poll();
    ASSERT_TRUE(asked);
    EXPECT_TRUE(setModeAnswer);
    EXPECT_TRUE(keyAnswer);
    // The release went out during the wait; the mode after the reply; the key never.
    const QList<QByteArray> frames = link.sim().frames();
    ASSERT_GE(frames.size(), 3);
    EXPECT_EQ(frames[0], read);
    EXPECT_EQ(frames[1], bytes({0, 0, 0, 0, 0x88}));
    EXPECT_EQ(frames[2], bytes({0x01, 0, 0, 0, 0x07}));
    EXPECT_TRUE(link.sim().framesWithOpcode(0x08).isEmpty());
    EXPECT_FALSE(link.sim().ptt());
    EXPECT_EQ(radio->mode(cat::Vfo::Main), 0x01) << "the reply read across the mode frame is old news";
    EXPECT_EQ(link.sim().mode(), 0x01);
}

TEST_F(RadioCommands, CatOnAndOffWriteTheirSequences)
{
    radio->port()->setPortOpen(false);
    RadioStateDoor(*radio).setCatOn(false);
    clear();
    ASSERT_TRUE(radio->connectCat());
    EXPECT_TRUE(radio->catOn());
    EXPECT_TRUE(radio->pollTimer()->isActive());
    EXPECT_EQ(link.sim().frames(),
              (QList<QByteArray>{bytes({0, 0, 0, 0, 0x00}), bytes({0, 0, 0, 0, 0x88}), bytes({0, 0, 0, 0, 0x8E})}));
    ASSERT_TRUE(radio->keyPtt());
    clear();
    radio->disconnectCat(Radio::CatEnd::KeepPortOpen);
    EXPECT_EQ(link.sim().frames(), (QList<QByteArray>{bytes({0, 0, 0, 0, 0x88}), bytes({0, 0, 0, 0, 0x80})}));
    EXPECT_FALSE(radio->catOn());
    EXPECT_FALSE(radio->pollTimer()->isActive());
    EXPECT_TRUE(radio->port()->portOpen());
    // CAT OFF was the last word: closing the port after it sends nothing more, a key asked
    // meanwhile included.
    clear();
    EXPECT_FALSE(radio->keyPtt());
    radio->disconnectCat(Radio::CatEnd::ClosePort);
    EXPECT_TRUE(link.sim().frames().isEmpty());
    EXPECT_FALSE(radio->port()->portOpen());
    // CAT ON on the port opened again, then CAT OFF closing it: the release and CAT OFF.
    ASSERT_TRUE(radio->connectCat());
    clear();
    radio->disconnectCat(Radio::CatEnd::ClosePort);
    EXPECT_EQ(link.sim().frames(), (QList<QByteArray>{bytes({0, 0, 0, 0, 0x88}), bytes({0, 0, 0, 0, 0x80})}));
    EXPECT_FALSE(radio->port()->portOpen());
    // A port that cannot be opened: CAT stays off.
    link.setOpenError(radio->port()->devicePath(), QStringLiteral("Permission denied"));
    EXPECT_FALSE(radio->connectCat());
    EXPECT_FALSE(radio->catOn());
    EXPECT_FALSE(radio->pollTimer()->isActive());
}

}  // namespace
}  // namespace pelorin::test
