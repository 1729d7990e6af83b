// The tone row's state and the radio's tone state: the main window's tone lamps and labels follow
// Root::toneLamps, the tone handlers set it, and the frames they write set Radio's tone mode, CTCSS
// tone and DCS code of the VFO addressed. Where the two part the program has always let them.
#include "tests/Fixture.h"

#include "tones/CtcssTones.h"
#include "tones/DcsDialog.h"
#include "tones/DcsSend.h"
#include "tones/DecoderDialog.h"
#include "tones/EncoderDialog.h"
#include "tones/ToneLink.h"

#include <QLineEdit>
#include <QRadioButton>

namespace pelorin::test {
namespace {

using tones::ToneLamp;

bool shown(const QWidget *w) { return !w->isHidden(); }

class ToneState : public RootFixture {
protected:
    static void satellite(Root &r, bool on)
    {
        r.satpic1->setVisible(on);
        r.SatOn = on ? 1 : 0;
    }
    // The lamp and the label of each lamp of each VFO, in the order of ToneLamp.
    static std::array<std::pair<QLabel *, QLabel *>, 3> row(const Root &r, int vfo)
    {
        if (vfo == 0)
            return {{{r.ENCpic1, r.ENCnum}, {r.DECpic1, r.DECnum}, {r.DCSpic1, r.DCSnum}}};
        return {{{r.ENCpic2, r.ENCnum2}, {r.DECpic2, r.DECnum2}, {r.DCSpic2, r.DCSnum2}}};
    }
    // Every lamp and label shows exactly as the state says.
    static void expectDrawn(const Root &r)
    {
        for (int vfo : {0, 1}) {
            for (ToneLamp lamp : {ToneLamp::Encoder, ToneLamp::Decoder, ToneLamp::Dcs}) {
                const auto [pic, num] = row(r, vfo)[size_t(lamp)];
                SCOPED_TRACE(pic->objectName().toStdString());
                EXPECT_EQ(shown(pic), r.toneLamps->lit(vfo, lamp));
                EXPECT_EQ(shown(num), r.toneLamps->lit(vfo, lamp));
                EXPECT_EQ(num->text(), r.toneLamps->value(vfo, lamp));
            }
        }
    }
};

TEST_F(ToneState, TheLampsAndLabelsFollowTheState)
{
    Root &r = makeRoot();
    // As the window starts: nothing lit, the tones waiting for one, the lowest DCS code.
    for (int vfo : {0, 1}) {
        EXPECT_EQ(r.toneLamps->value(vfo, ToneLamp::Encoder), QStringLiteral("250,3"));
        EXPECT_EQ(r.toneLamps->value(vfo, ToneLamp::Decoder), QStringLiteral("250,3"));
        EXPECT_EQ(r.toneLamps->value(vfo, ToneLamp::Dcs), QStringLiteral("023"));
    }
    expectDrawn(r);
    for (int vfo : {0, 1}) {
        for (ToneLamp lamp : {ToneLamp::Encoder, ToneLamp::Decoder, ToneLamp::Dcs}) {
            SCOPED_TRACE(testing::Message() << "vfo " << vfo << " lamp " << int(lamp));
            r.toneLamps->setLit(vfo, lamp, true);
            r.toneLamps->setValue(vfo, lamp, QStringLiteral("x%1%2").arg(vfo).arg(int(lamp)));
            expectDrawn(r);
            EXPECT_TRUE(shown(row(r, vfo)[size_t(lamp)].first));
        }
    }
    // Out, a label keeps its text; a VFO the row does not have changes nothing.
    r.toneLamps->putOut(0);
    r.toneLamps->setLit(2, ToneLamp::Encoder, true);
    r.toneLamps->setValue(-1, ToneLamp::Dcs, QStringLiteral("754"));
    expectDrawn(r);
    EXPECT_EQ(r.DCSnum->text(), QStringLiteral("x02"));
    EXPECT_FALSE(r.toneLamps->lit(2, ToneLamp::Encoder));
    EXPECT_TRUE(shown(r.DCSpic2));
}

TEST_F(ToneState, TheHandlersSetTheRowAndTheirFramesSetTheRadio)
{
    Root &r = rootWithCatOn();
    Radio &radio = *r.radio;

    // A tone choice: the encoder tone of VFO1 and the main VFO's CTCSS tone (88.5 Hz, code 0E).
    tones::ENC().option(QStringLiteral("88.5"))->click();
    EXPECT_EQ(r.toneLamps->value(0, ToneLamp::Encoder), QStringLiteral("88.5"));
    EXPECT_EQ(radio.ctcssTone(cat::Vfo::Main), 0x0E);
    tones::unloadENC();

    // In satellite mode a DCS code for VFO2: the transmit VFO's code and VFO2's label.
    satellite(r, true);
    tones::DCS().Text1->setText(QStringLiteral("2"));
    tones::DCS().chooseCode(*tones::DcsCodeTable::find(QStringLiteral("754")));
    EXPECT_EQ(r.toneLamps->value(1, ToneLamp::Dcs), QStringLiteral("754"));
    EXPECT_EQ(r.DCSnum2->text(), QStringLiteral("754"));
    EXPECT_EQ(radio.dcsCode(cat::Vfo::SatTx), 754);
    EXPECT_EQ(radio.dcsCode(cat::Vfo::Main), -1);
    tones::unloadDCS();

    // Tone off: the receive VFO's tone mode and VFO1's lamps.
    r.toneLamps->setLit(0, ToneLamp::Decoder, true);
    tones::DECoff_Click(0);
    EXPECT_EQ(radio.toneMode(cat::Vfo::SatRx), int(cat::ToneMode::Off));
    EXPECT_FALSE(r.toneLamps->lit(0, ToneLamp::Decoder));
    expectDrawn(r);
}

TEST_F(ToneState, WhereTheRowAndTheRadioPart)
{
    Root &r = rootWithCatOn();
    Radio &radio = *r.radio;
    // The sender by text gives the main VFO its code; the label keeps the one chosen in the row.
    EXPECT_TRUE(tones::dcsString_send(QStringLiteral("271")));
    EXPECT_EQ(radio.dcsCode(cat::Vfo::Main), 271);
    EXPECT_EQ(r.toneLamps->value(0, ToneLamp::Dcs), QStringLiteral("023"));

    // Tone off with the port closed: the lamps go out, the radio keeps the mode it was last given.
    r.toneLamps->setLit(0, ToneLamp::Encoder, true);
    r.radio->setToneMode(cat::Vfo::Main, cat::ToneMode::Enc);
    r.catPort->setPortOpen(false);
    tones::ENCoff_Click(0);
    EXPECT_FALSE(r.toneLamps->lit(0, ToneLamp::Encoder));
    EXPECT_EQ(radio.toneMode(cat::Vfo::Main), int(cat::ToneMode::Enc));
    expectDrawn(r);
}

// The tone dialogs and the tone senders act on the radio and the lamps they are given: no main window
// is needed, and without a station the forms that take none send nothing.
class ToneStateAlone : public RadioFixture { };

TEST_F(ToneStateAlone, TheDialogsAndSendersActOnTheRadioAndLampsGiven)
{
    ASSERT_EQ(station(), nullptr);
    tones::ToneLamps lamps;

    tones::DecoderDialog dec(*radio, lamps);
    dec.option(QStringLiteral("88.5"))->click();
    EXPECT_EQ(lamps.value(0, ToneLamp::Decoder), QStringLiteral("88.5"));
    EXPECT_EQ(radio->ctcssTone(cat::Vfo::Main), 0x0E);

    tones::DcsDialog dcs(*radio, lamps);
    dcs.Text1->setText(QStringLiteral("0"));
    dcs.chooseCode(*tones::DcsCodeTable::find(QStringLiteral("754")));
    EXPECT_EQ(lamps.value(0, ToneLamp::Dcs), QStringLiteral("754"));
    EXPECT_EQ(radio->dcsCode(cat::Vfo::Main), 754);

    lamps.setLit(0, ToneLamp::Dcs, true);
    tones::TONEoff1_Click(*radio, lamps, 0);
    EXPECT_FALSE(lamps.lit(0, ToneLamp::Dcs));
    EXPECT_EQ(radio->toneMode(cat::Vfo::Main), int(cat::ToneMode::Off));

    EXPECT_TRUE(tones::decString_send(*radio, QStringLiteral("67.0")));
    EXPECT_TRUE(tones::dcsString_send(*radio, QStringLiteral("023")));
    EXPECT_EQ(writes(), (QList<QByteArray>{bytes({0x0E, 0, 0, 0, 0x0B}), bytes({0x07, 0x54, 0, 0, 0x0C}),
                                           bytes({0x8A, 0x23, 0, 0, 0x0A}), bytes({0x3F, 0, 0, 0, 0x0B}),
                                           bytes({0x00, 0x23, 0, 0, 0x0C})}));

    link.clearRecords();
    EXPECT_FALSE(tones::decString_send(QStringLiteral("67.0")));
    EXPECT_FALSE(tones::dcsString_send(QStringLiteral("023")));
    tones::TONEoff1_Click(0);
    EXPECT_TRUE(writes().isEmpty());
}

}  // namespace
}  // namespace pelorin::test
