// The mode buttons of both VFOs, the mode text mapping, the spoken mode names and the poll following
// the radio's mode, against the simulated transceiver.
#include "tests/Fixture.h"

#include "modes/ModePart.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace pelorin::test {
namespace {

using ft847::Vfo;

using Click = void (ModePart::*)(int);

// One mode: its buttons, its byte, the text it stores and the lamps it shows (in lamp order LSB,
// USB, CW, AM, FM, NAR).
struct ModeCase {
    // Object names for the lookup in button(), first the VFO1 button, then the VFO2 button. They
    // must match the names set on the widgets, since the callers use the result of the lookup
    // without a null check.
    const char *button1, *button2;
    // The handlers behind the same two buttons, called directly as members of r.modes. A test that
    // goes through them takes the path without a widget, and the frame then leaves in one write.
    Click click1, click2;
    // In the table a narrow mode is its plain mode plus 0x80, so CW 0x02 becomes CWN 0x82 and FM
    // 0x08 becomes FMN 0x88. It is an int so that it compares directly with the kept mode bytes,
    // which hold -1 when there is none.
    int byte;
    const char *text;
    // Compared as a whole list with the result of lamps(), so the entries must stand in lamp
    // order: CWR is {"LSB", "CW"}, and the reverse order would fail although the same lamps are
    // lit.
    QStringList lamps;
};

// The row order matters outside this table too: the speech test pairs row i with entry i of its
// own text lists and counts to 10. A row added, removed or moved here needs the same change there.
const ModeCase kModes[] = {
    {"LSB1", "VFObLSB", &ModePart::LSB1_Click, &ModePart::VFObLSB_Click, 0x00, "LSB", {"LSB"}},
    {"USB1", "VFObUSB", &ModePart::USB1_Click, &ModePart::VFObUSB_Click, 0x01, "USB", {"USB"}},
    {"cw1", "VFObCW", &ModePart::cw1_Click, &ModePart::VFObCW_Click, 0x02, "CW", {"CW"}},
    {"CWr1", "VFObCWr", &ModePart::CWr1_Click, &ModePart::VFObCWr_Click, 0x03, "CWR", {"LSB", "CW"}},
    {"AM1", "VFObAM", &ModePart::AM1_Click, &ModePart::VFObAM_Click, 0x04, "AM", {"AM"}},
    {"FM1", "VFObFM", &ModePart::FM1_Click, &ModePart::VFObFM_Click, 0x08, "FM", {"FM"}},
    {"cwn1", "VFObCWn", &ModePart::cwn1_Click, &ModePart::VFObCWn_Click, 0x82, "CWN", {"CW", "NAR"}},
    {"cwnr1", "VFObCWrN", &ModePart::cwnr1_Click, &ModePart::VFObCWrN_Click, 0x83, "CW-", {"LSB", "CW", "NAR"}},
    {"amnar1", "VFObAMN", &ModePart::amnar1_Click, &ModePart::VFObAMN_Click, 0x84, "AMN", {"AM", "NAR"}},
    {"fmnar1", "VFObFMN", &ModePart::fmnar1_Click, &ModePart::VFObFMN_Click, 0x88, "FMN", {"FM", "NAR"}},
};

// Fixture for the mode tests. Its helpers read what a mode change leaves behind in two places: on
// the panel through the lamp and tone labels, and on the line through the frames the simulated
// radio logged. A typical test calls clearLine(), presses a button and then compares both with a
// row of kModes.
class Modes : public RootFixture {
protected:
    // The order LSB, USB, CW, AM, FM, NAR is the same for both VFOs, which lets one expected list
    // in kModes serve VFO1 (vfo 0) and VFO2 (any other value).
    static std::array<QLabel *, 6> modeLamps(const Root &r, int vfo)
    {
        if (vfo == 0)
            return {r.lsb1pic, r.usb1pic, r.cw1pic, r.AM1pic, r.FM1pic, r.NAR1};
        return {r.lsb2pic, r.usb2pic, r.cw2pic, r.AM2pic, r.fm2pic, r.NAR2};
    }
    // Turns the panel into a comparable value: the texts of the lamps that are not hidden, in the
    // order of modeLamps(). With no lamp lit the list is empty. isHidden() is asked because it
    // reports the label's own state, while isVisible() would also be false whenever the parent
    // window is not shown.
    static QStringList lamps(const Root &r, int vfo)
    {
        QStringList out;
        for (QLabel *l : modeLamps(r, vfo))
            if (!l->isHidden())
                out << l->text();
        return out;
    }
    // Three pairs, each a lamp followed by its number, for ENC, DEC and DCS. The lamps therefore
    // sit at the even indexes 0, 2 and 4, which the tone test uses to light them one at a time.
    static std::array<QLabel *, 6> toneLabels(const Root &r, int vfo)
    {
        if (vfo == 0)
            return {r.ENCpic1, r.ENCnum, r.DECpic1, r.DECnum, r.DCSpic1, r.DCSnum};
        return {r.ENCpic2, r.ENCnum2, r.DECpic2, r.DECnum2, r.DCSpic2, r.DCSnum2};
    }
    // Counts by adding the bool as 0 or 1, so the result runs from 0 (tones off) to 6 (three lamps
    // and three numbers showing).
    static int shownCount(const std::array<QLabel *, 6> &labels)
    {
        int n = 0;
        for (QLabel *l : labels)
            n += !l->isHidden();
        return n;
    }
    // Satellite mode as the SAT switch leaves it, without the switch's own frame.
    static void satelliteMode(Root &r) { r.SatOn = 1; }
    // Searches the whole widget tree below the root. An unknown name gives a null pointer, which
    // the callers dereference at once, so a renamed button ends the test run at that point.
    static QPushButton *button(Root &r, const char *name) { return r.findChild<QPushButton *>(QLatin1String(name)); }
    // The set-mode frames the radio received (opcodes 07, 17, 27), in order.
    QList<QByteArray> modeFrames()
    {
        // The opcode is the fifth and last byte of a frame, hence at(4), which needs frames of at
        // least five bytes. Frames with other opcodes, such as those a poll sends, are left out,
        // so a test can state the exact list of mode changes.
        QList<QByteArray> out;
        for (const QByteArray &f : link.sim().frames()) {
            const int op = std::uint8_t(f.at(4));
            if (op == 0x07 || op == 0x17 || op == 0x27)
                out << f;
        }
        return out;
    }
    // Empties the radio's frame log and the link's own records together, so that the frames and
    // the write count checked next belong to the same step.
    void clearLine()
    {
        link.sim().clearLog();
        link.clearRecords();
    }
    // Delivers a lone mouse release straight to the button. Without a press before it, the button
    // does not count as clicked, so the release handling is tested apart from the mode selection.
    // sendEvent() returns after delivery and does not take ownership, which is why the event may
    // live on the stack.
    static void release(QPushButton *b, Qt::MouseButton which)
    {
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), which, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(b, &e);
    }
};

TEST_F(Modes, EveryButtonOfBothVfosInAndOutOfSatelliteMode)
{
    // The named procedures write the frame as one text, the buttons themselves byte by byte.
    for (bool byButton : {false, true}) {
        for (bool sat : {false, true}) {
            // A fresh root for each of the four combinations: the mode bytes start at -1 again,
            // which the checks outside satellite mode rely on.
            Root &r = rootWithCatOn();
            ROOT().radio->BinaryCat = byButton;
            if (sat)
                satelliteMode(r);
            for (const ModeCase &m : kModes) {
                SCOPED_TRACE(QStringLiteral("%1 sat=%2 button=%3").arg(m.button1).arg(sat).arg(byButton).toStdString());
                // VFO2's state is taken before VFO1 is pressed. The comparison further down
                // therefore covers both clicks: neither the VFO1 button nor the VFO2 button may
                // change VFO2 outside satellite mode.
                const int vfo2Before = r.Vfo2ModeByte;
                const QString vfo2TextBefore = r.Vfo2ModeText;
                const QStringList vfo2LampsBefore = lamps(r, 1);

                clearLine();
                if (byButton)
                    button(r, m.button1)->click();
                else
                    (r.modes->*m.click1)(0);
                // Four data bytes and the opcode, with the mode in the first byte. For cwn1 that
                // is 82 00 00 00 07 normally and 82 00 00 00 17 in satellite mode.
                EXPECT_EQ(modeFrames(), QList<QByteArray>{bytes({m.byte, 0, 0, 0, sat ? 0x17 : 0x07})});
                // The frame has the same five bytes on both paths, but the binary path hands them
                // to the port one at a time, giving 5 writes, and the text path hands them over in
                // one.
                EXPECT_EQ(writes().size(), byButton ? 5 : 1);
                EXPECT_EQ(lamps(r, 0), m.lamps);
                EXPECT_EQ(r.Vfo1ModeText, m.text);
                // VFO1's byte is kept for the satellite VFO copy only.
                EXPECT_EQ(r.Vfo1ModeByte, sat ? m.byte : -1);

                clearLine();
                if (byButton)
                    button(r, m.button2)->click();
                else
                    (r.modes->*m.click2)(0);
                // VFO2's buttons act in satellite mode alone, and there with opcode 27, so a press
                // of VFObUSB must give 01 00 00 00 27.
                if (sat) {
                    EXPECT_EQ(modeFrames(), QList<QByteArray>{bytes({m.byte, 0, 0, 0, 0x27})});
                    EXPECT_EQ(writes().size(), byButton ? 5 : 1);
                    EXPECT_EQ(lamps(r, 1), m.lamps);
                    EXPECT_EQ(r.Vfo2ModeText, m.text);
                    EXPECT_EQ(r.Vfo2ModeByte, m.byte);
                } else {
                    // Outside satellite mode VFO2 changes nothing locally.
                    EXPECT_TRUE(writes().isEmpty());
                    EXPECT_EQ(lamps(r, 1), vfo2LampsBefore);
                    EXPECT_EQ(r.Vfo2ModeText, vfo2TextBefore);
                    EXPECT_EQ(r.Vfo2ModeByte, vfo2Before);
                }
                // Checked after the VFO2 press in both branches, with VFO1's lamps still showing
                // the mode chosen at the start of this round.
                EXPECT_EQ(lamps(r, 0), m.lamps) << "VFO2 leaves VFO1 alone";
            }
            // Closes the port before the next combination opens it anew.
            r.CloseSer_Click();
        }
    }
}

TEST_F(Modes, TheDiscriminatorMarkFollowsTheMode)
{
    Root &r = rootWithCatOn();
    // The mark starts hidden, so that its appearance after the FM click can come from nothing but
    // that click.
    r.discmeter->hide();
    r.modes->FM1_Click(0);
    EXPECT_FALSE(r.discmeter->isHidden()) << "FM on the main VFO shows the mark";
    r.modes->USB1_Click(0);
    EXPECT_TRUE(r.discmeter->isHidden());
    r.modes->fmnar1_Click(0);
    EXPECT_FALSE(r.discmeter->isHidden());

    // The mark is still showing from the narrow FM click above, so the next check proves that FM
    // itself takes it away in satellite mode.
    satelliteMode(r);
    r.modes->fmnar1_Click(0);
    EXPECT_TRUE(r.discmeter->isHidden()) << "no mark in satellite mode";
    for (const ModeCase &m : kModes) {
        // Shown again before each button, because otherwise the first one would hide it and the
        // rest would pass without doing anything. The FM and FMN rows must hide it as well.
        r.discmeter->show();
        (r.modes->*m.click2)(1);
        EXPECT_TRUE(r.discmeter->isHidden()) << m.button2 << " hides the mark";
    }

    // With the port closed the FM buttons leave the mark as it was.
    r.SatOn = 0;
    r.CloseSer_Click();
    // Both starting states are needed: with one alone, a handler that forced the mark to that
    // state would look the same as a handler that leaves it as it was.
    for (bool before : {false, true}) {
        r.discmeter->setVisible(before);
        r.modes->FM1_Click(0);
        EXPECT_EQ(!r.discmeter->isHidden(), before);
    }
}

TEST_F(Modes, TonesAreSwitchedOffForEveryModeButFm)
{
    Root &r = rootWithCatOn();
    for (int vfo : {0, 1}) {
        for (const ModeCase &m : kModes) {
            for (bool sat : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1 vfo %2 sat=%3").arg(m.text).arg(vfo).arg(sat).toStdString());
                // Set directly, since this loop also has to go back to 0, which satelliteMode()
                // does not do.
                r.SatOn = sat ? 1 : 0;
                for (QLabel *l : toneLabels(r, vfo))
                    lightTone(r, l);
                (r.modes->*(vfo == 0 ? m.click1 : m.click2))(0);
                const bool fm = m.byte == 0x08 || m.byte == 0x88;
                // VFO1's buttons work in and out of satellite mode, VFO2's in satellite mode only.
                // A VFO2 button that does nothing must leave the tones as they are too.
                const bool acts = vfo == 0 || sat;
                // The condition covers both reasons for the tones to stay. USB on VFO2 without
                // satellite mode gives acts = false and so 6; the same press in satellite mode
                // gives 0; FM gives 6 in either case.
                EXPECT_EQ(shownCount(toneLabels(r, vfo)), fm || !acts ? 6 : 0);
                EXPECT_EQ(shownCount(toneLabels(r, 1 - vfo)), 0) << "the other VFO's tones are not touched";
                // Puts the tones out again for the next round. Without this, labels left lit by an
                // FM row would fail the zero check on the other VFO once the outer loop changes
                // sides.
                for (QLabel *l : toneLabels(r, vfo))
                    lightTone(r, l, false);
            }
        }
    }

    // Each lamp alone is enough to switch the tones off.
    for (int lamp : {0, 2, 4}) {
        // Picks the ENC, DEC and DCS lamp in turn. Lighting all three at once, as above, would not
        // show whether one of them is ignored when the button looks for a tone to switch off.
        lightTone(r, toneLabels(r, 0)[lamp]);
        r.modes->AM1_Click(0);
        EXPECT_EQ(shownCount(toneLabels(r, 0)), 0) << lamp;
    }
}

TEST_F(Modes, TheCrossbandRepeaterFreezesTheMode)
{
    Root &r = rootWithCatOn();
    satelliteMode(r);
    // Both VFOs get a known mode while buttons still work. USB has to be set before CrossOn, or
    // the clicks would be refused like those below.
    r.modes->USB1_Click(0);
    r.modes->VFObUSB_Click(0);
    r.CrossOn = 1;
    // Lit after the USB clicks, which would have put them out. From here a non-FM click that got
    // through would hide them, so they show whether the tone handling is frozen along with the
    // mode.
    lightTone(r, r.ENCpic1);
    lightTone(r, r.ENCpic2);
    clearLine();
    for (const ModeCase &m : kModes) {
        (r.modes->*m.click1)(0);
        (r.modes->*m.click2)(0);
        // The entry that takes a mode byte must be frozen as well, not just the named handlers of
        // the two button rows.
        r.modeButton_Click(0, std::uint8_t(m.byte));
    }
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_EQ(lamps(r, 0), QStringList{"USB"});
    EXPECT_EQ(lamps(r, 1), QStringList{"USB"});
    EXPECT_EQ(r.Vfo1ModeText, "USB");
    EXPECT_EQ(r.Vfo2ModeText, "USB");
    EXPECT_FALSE(r.ENCpic1->isHidden());
    EXPECT_FALSE(r.ENCpic2->isHidden());
}

TEST_F(Modes, WithThePortClosedTheLampsAndTextsChangeButNoByteIsKept)
{
    Root &r = rootWithCatOn();
    satelliteMode(r);
    r.modes->AM1_Click(0);
    r.modes->VFObAM_Click(0);
    // The kept bytes need a known value other than -1 first, so that the checks at the end can
    // tell "left at AM" from "cleared" and from "replaced by the new mode".
    ASSERT_EQ(r.Vfo1ModeByte, 0x04);
    ASSERT_EQ(r.Vfo2ModeByte, 0x04);
    r.catPort->setPortOpen(false);
    clearLine();

    // The modes chosen with the port closed differ from AM and from each other. Lamps and texts
    // must show them while the bytes stay at 0x04, so from here on the panel and the kept bytes
    // differ on purpose.
    r.modes->cwnr1_Click(0);
    r.modes->VFObCWr_Click(0);
    EXPECT_EQ(lamps(r, 0), (QStringList{"LSB", "CW", "NAR"}));
    EXPECT_EQ(r.Vfo1ModeText, "CW-");
    EXPECT_EQ(lamps(r, 1), (QStringList{"LSB", "CW"}));
    EXPECT_EQ(r.Vfo2ModeText, "CWR");
    EXPECT_EQ(r.Vfo1ModeByte, 0x04);
    EXPECT_EQ(r.Vfo2ModeByte, 0x04);
    EXPECT_EQ(link.rejectedWrites(), 0);
    EXPECT_TRUE(writes().isEmpty());
}

TEST_F(Modes, AFailedWriteIsSkippedAndKeepsNoByte)
{
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary);
        Root &r = rootWithCatOn();
        ROOT().radio->BinaryCat = binary;
        satelliteMode(r);
        r.modes->LSB1_Click(0);
        r.modes->VFObLSB_Click(0);
        // The text path has a single write to fail, so it is the first. On the binary path the
        // third of five is chosen, which breaks the frame in the middle: two bytes went out before
        // it and the mode still must not count as sent.
        link.failOnWrite(binary ? 3 : 1);
        r.modes->VFObUSB_Click(0);
        EXPECT_EQ(lamps(r, 1), QStringList{"USB"});
        EXPECT_EQ(r.Vfo2ModeText, "USB");
        // 0x00 is the byte of the earlier LSB click, so it stands for a value that was kept, not
        // for an empty one, which would be -1.
        EXPECT_EQ(r.Vfo2ModeByte, 0x00) << "the USB byte never reached the radio";
        pumpEvents();  // the port's failure report
        r.modes->USB1_Click(0);
        EXPECT_EQ(lamps(r, 0), QStringList{"USB"});
        // After the failure has been reported, VFO1 behaves as with a closed port: the lamps move
        // to USB, but the byte stays that of LSB.
        EXPECT_EQ(r.Vfo1ModeByte, 0x00);
    }
}

TEST_F(Modes, ARemotePanelStillActsLocally)
{
    // No client connection is up here, so nothing goes to a remote station; the local action runs
    // in full whatever the panel's state.
    Root &r = rootWithCatOn();
    r.radio->setRemoteClientLink(true);
    // Outside satellite mode, so the frame expected below is the plain one with opcode 07.
    r.modes->AM1_Click(0);
    EXPECT_EQ(lamps(r, 0), QStringList{"AM"});
    EXPECT_EQ(r.Vfo1ModeText, "AM");
    EXPECT_EQ(modeFrames(), QList<QByteArray>{bytes({0x04, 0, 0, 0, 0x07})});
}

TEST_F(Modes, AnUnknownModeByteSendsNoModeFrame)
{
    Root &r = rootWithCatOn();
    // Outside satellite mode the buttons keep no byte: a VFO copy has nothing to send.
    r.modes->CWr1_Click(0);
    // These two must hold before the rest makes sense: -1 is the "no byte" value that is now
    // handed to the sending functions.
    ASSERT_EQ(r.Vfo1ModeByte, -1);
    ASSERT_EQ(r.Vfo2ModeByte, -1);
    clearLine();
    EXPECT_FALSE(r.modes->sendModeByte(r.Vfo1ModeByte, cat::Vfo::SatTx));
    EXPECT_FALSE(r.modes->sendModeByte(r.Vfo2ModeByte, cat::Vfo::SatRx));
    EXPECT_FALSE(r.modes->sendModeByte(0x05, cat::Vfo::Main)) << "a byte outside the mode table";
    // The cast turns -1 into 0xFF, which is what a caller passing a kept byte through this
    // one-byte parameter would deliver. It is not in the mode table, so nothing may be sent and no
    // lamp may change.
    r.modeButton_Click(0, std::uint8_t(r.Vfo1ModeByte));
    r.modeButton_Click(1, std::uint8_t(r.Vfo2ModeByte));
    r.modeButton_Click(0, 0x0A);
    EXPECT_TRUE(writes().isEmpty());
    // Still the lamps of the CWR click at the start, so none of the refused bytes touched the
    // panel.
    EXPECT_EQ(lamps(r, 0), (QStringList{"LSB", "CW"}));

    // A kept byte goes out as a whole frame, by the write path.
    satelliteMode(r);
    r.modes->cwnr1_Click(0);
    clearLine();
    ROOT().radio->BinaryCat = true;
    // The byte was kept by VFO1 but is sent to SatTx, the side VFO2's buttons address, so the
    // opcode is 27 where VFO1's own click used 17. This is the crossing that a VFO copy needs.
    EXPECT_TRUE(r.modes->sendModeByte(r.Vfo1ModeByte, cat::Vfo::SatTx));
    EXPECT_EQ(link.sim().frames(), QList<QByteArray>{bytes({0x83, 0, 0, 0, 0x27})});
    EXPECT_EQ(writes().size(), 5);

    // Nothing goes out while the port is closed.
    r.catPort->setPortOpen(false);
    // The byte is still the valid 0x83 that was sent a moment ago, so the refusal comes from the
    // closed port.
    EXPECT_FALSE(r.modes->sendModeByte(r.Vfo1ModeByte, cat::Vfo::SatTx));
}

// ---- Mode text mapping -------------------------------------------------------------------------------

TEST_F(Modes, ModeTextsPressTheirButtons)
{
    struct Case {
        const char *text;
        int byte;  // -1: nothing pressed
    };
    // The mapping is by exact text. Names are accepted in all capitals or all small letters, and
    // the two-letter ones also with one blank before or after. So " FM" and "FM " press FM, while
    // " FM ", "Fm" and "FMN " press nothing. PR leads to the FM byte 0x08 and RTT to the USB byte
    // 0x01.
    const Case cases[] = {
        {"am ", 0x04},
        {"AM ", 0x04},
        {" am", 0x04},
        {" AM", 0x04},
        {"am", 0x04},
        {"AM", 0x04},
        {"amn", 0x84},
        {"AMN", 0x84},
        {"fm ", 0x08},
        {"FM ", 0x08},
        {" fm", 0x08},
        {" FM", 0x08},
        {"fm", 0x08},
        {"FM", 0x08},
        {"fmn", 0x88},
        {"FMN", 0x88},
        {"cw ", 0x02},
        {"CW ", 0x02},
        {" cw", 0x02},
        {" CW", 0x02},
        {"cw", 0x02},
        {"CW", 0x02},
        {"cwr", 0x03},
        {"CWR", 0x03},
        {"cw-", 0x83},
        {"CW-", 0x83},
        {"cwn", 0x82},
        {"CWN", 0x82},
        {"pr ", 0x08},
        {"PR ", 0x08},
        {" pr", 0x08},
        {" PR", 0x08},
        {"pr", 0x08},
        {"PR", 0x08},
        {"lsb", 0x00},
        {"LSB", 0x00},
        {"usb", 0x01},
        {"USB", 0x01},
        {"rtt", 0x01},
        {"RTT", 0x01},
        // Case, blanks and names the table does not hold.
        {"", -1},
        {"Fm", -1},
        {"fM", -1},
        {"Lsb", -1},
        {"  FM", -1},
        {"FM  ", -1},
        {"\tFM", -1},
        {" FM ", -1},
        {"CWRN", -1},
        {"cW-", -1},
        {"FMN ", -1},
        {" USB", -1},
        {"AMN ", -1},
        {"PKT", -1},
        {"Pac", -1},
        {"FM\n", -1},
        {"DIG", -1},
        {"08", -1},
    };
    Root &r = rootWithCatOn();
    satelliteMode(r);
    for (int vfo : {0, 1}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(QStringLiteral("'%1' vfo %2").arg(QLatin1String(c.text)).arg(vfo).toStdString());
            for (int v : {0, 1})
                for (QLabel *l : modeLamps(r, v))
                    l->hide();
            // A marker no mode stores. If a text is refused both must still read "kept"; if it is
            // accepted, the other VFO's must.
            r.Vfo1ModeText = r.Vfo2ModeText = QStringLiteral("kept");
            clearLine();
            if (vfo == 0)
                r.modes->modeswitch(QLatin1String(c.text));
            else
                r.modes->modeswitch2(QLatin1String(c.text));
            if (c.byte < 0) {
                EXPECT_TRUE(writes().isEmpty());
                EXPECT_EQ(r.Vfo1ModeText, "kept");
                EXPECT_EQ(r.Vfo2ModeText, "kept");
                EXPECT_TRUE(lamps(r, 0).isEmpty());
                EXPECT_TRUE(lamps(r, 1).isEmpty());
                continue;
            }
            EXPECT_EQ(modeFrames(), QList<QByteArray>{bytes({c.byte, 0, 0, 0, vfo == 0 ? 0x17 : 0x27})});
            EXPECT_EQ(vfo == 0 ? r.Vfo2ModeText : r.Vfo1ModeText, "kept") << "the other VFO is left alone";
            EXPECT_TRUE(lamps(r, 1 - vfo).isEmpty());
        }
    }
}

TEST_F(Modes, AmtAndPacChooseTheSidebandByTheVfosFrequency)
{
    struct Case {
        const char *display;
        int byte;  // -1: nothing pressed
    };
    // The change from LSB to USB lies at 10 MHz: 9.999.999 gives 0x00 and 10.000.000 gives 0x01.
    // These two and 100.000.000 beside 1.838.000 also catch a comparison made on the text, where
    // "9" sorts behind "10". Displays that hold no complete frequency press nothing.
    const Case cases[] = {
        {"1.838.000", 0x00},   {"3.580.000", 0x00},  {"7.035.000", 0x00},  {"9.999.999", 0x00},
        {"500.000", 0x00},     {"10.000.000", 0x01}, {"14.070.000", 0x01}, {"145.500.000", 0x01},
        {"100.000.000", 0x01}, {"._____._____", -1}, {"14.0_", -1},        {"", -1},
    };
    Root &r = rootWithCatOn();
    satelliteMode(r);
    for (const char *text : {"amt", "AMT", "pac", "PAC"}) {
        for (const Case &c : cases) {
            for (int vfo : {0, 1}) {
                SCOPED_TRACE(QStringLiteral("%1 at '%2' vfo %3")
                                 .arg(QLatin1String(text), QLatin1String(c.display))
                                 .arg(vfo)
                                 .toStdString());
                // The other VFO's display says the opposite: only the VFO's own display counts.
                // A display that is no frequency stands for a VFO the radio has not reported.
                if (cat::packFrequency(QLatin1String(c.display), cat::Vfo::Main, cat::FreqTextKind::Display))
                    showFrequency(r, vfo, QLatin1String(c.display));
                else
                    RadioStateDoor(*r.radio).setFrequency(cat::windowVfo(vfo, true), -1);
                // For the -1 rows the other VFO shows 1.838.000, a valid frequency, so falling
                // back on the wrong VFO would send LSB and be noticed.
                showFrequency(r, 1 - vfo, c.byte == 0x00 ? QStringLiteral("14.070.000") : QStringLiteral("1.838.000"));
                clearLine();
                if (vfo == 0)
                    r.modes->modeswitch(QLatin1String(text));
                else
                    r.modes->modeswitch2(QLatin1String(text));
                if (c.byte < 0)
                    EXPECT_TRUE(modeFrames().isEmpty());
                else
                    EXPECT_EQ(modeFrames(), QList<QByteArray>{bytes({c.byte, 0, 0, 0, vfo == 0 ? 0x17 : 0x27})});
            }
        }
    }
}

TEST_F(Modes, AStoredModeTextLeadsBackToItsButton)
{
    Root &r = rootWithCatOn();
    satelliteMode(r);
    r.activity->setOn(Activity::Voice, true);  // voice on: the mapping still speaks nothing
    for (const ModeCase &m : kModes) {
        SCOPED_TRACE(m.text);
        (r.modes->*m.click1)(0);
        (r.modes->*m.click2)(0);
        // Copies are taken here because the next two clicks overwrite the stored texts.
        const QString text1 = r.Vfo1ModeText, text2 = r.Vfo2ModeText;
        r.modes->LSB1_Click(0);
        r.modes->VFObUSB_Click(0);
        clearLine();
        r.modes->modeswitch(text1);
        r.modes->modeswitch2(text2);
        // One frame for each call, in call order: VFO1 with opcode 17, then VFO2 with 27. The
        // frames also prove the press for rows whose lamps were already lit by the LSB or USB
        // click before.
        EXPECT_EQ(modeFrames(), (QList<QByteArray>{bytes({m.byte, 0, 0, 0, 0x17}), bytes({m.byte, 0, 0, 0, 0x27})}));
        EXPECT_EQ(lamps(r, 0), m.lamps);
        EXPECT_EQ(lamps(r, 1), m.lamps);
    }
    EXPECT_TRUE(spoken.isEmpty());
}

// ---- Spoken mode names -----------------------------------------------------------------------------

TEST_F(Modes, ReleasingAModeButtonSpeaksItsNameWhileVoiceIsOn)
{
    // One list for each VFO, in the row order of kModes. The lists differ in blanks and capitals
    // and are compared exactly, so the odd spacing is part of the expected result.
    const char *texts[2][10] = {
        {"MODE,  L S B  ", "MODE,  U  S  B ", "MODE,  C  W ", "mode, reverse  C  W ", "MODE,  a. M  ", "MODE,  F  M  ",
         "mode, narrow  C  W ", "mode, narrow reverse C  W ", "MODE,  narrow A M ", "MODE, narrow  F  M  "},
        {"MODE,  L  S  B ", "MODE,  U  S  B ", "MODE,  C W ", "MODE,  reverse C W ", "MODE,  A M ", "MODE,  F M ",
         "MODE,  narrow C W ", "MODE,  narrow reverse C W ", "MODE,  narrow A M ", "MODE, narrow F M "},
    };
    Root &r = rootWithCatOn();
    // The click alone (keyboard, another feature) speaks nothing, voice on or not.
    r.activity->setOn(Activity::Voice, true);
    for (const ModeCase &m : kModes) {
        // click() fires the clicked signal without a mouse release event, which is what separates
        // selecting a mode from speaking it.
        button(r, m.button1)->click();
        (r.modes->*m.click2)(0);
    }
    EXPECT_TRUE(spoken.isEmpty());

    // Voice off: nothing.
    r.activity->setOn(Activity::Voice, false);
    release(button(r, "USB1"), Qt::LeftButton);
    EXPECT_TRUE(spoken.isEmpty());

    // Voice on: any mouse button, either VFO, outside satellite mode and while the crossband
    // repeater freezes the mode.
    r.activity->setOn(Activity::Voice, true);
    r.CrossOn = 1;
    // Must speak nothing although voice is on. Nothing is cleared before the comparison at the end
    // of the loops, so a text spoken here would show up as an extra first entry.
    r.modes->FM1_Click(0);
    r.CrossOn = 0;
    clearLine();
    const Qt::MouseButton which[3] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
    QStringList expected;
    for (int vfo : {0, 1}) {
        // The crossband flag alternates and the mouse button cycles through three, so the mix
        // changes from row to row: i = 4 releases the right button with the flag off, i = 5 the
        // middle one with it on.
        for (int i = 0; i < 10; ++i) {
            const ModeCase &m = kModes[i];
            r.CrossOn = i % 2;
            release(button(r, vfo == 0 ? m.button1 : m.button2), which[i % 3]);
            expected << QLatin1String(texts[vfo][i]);
        }
    }
    EXPECT_EQ(spoken, expected);
    EXPECT_TRUE(writes().isEmpty()) << "a release without a press selects no mode";

    // The named release handlers speak the same.
    spoken.clear();
    r.modes->cwnr1_MouseUp(0);
    r.modes->VFObFMN_MouseUp(1);
    EXPECT_EQ(spoken, (QStringList{"mode, narrow reverse C  W ", "MODE, narrow F M "}));
}

// ---- The poll follows the radio ----------------------------------------------------------------------

TEST_F(Modes, ThePollFollowsAModeChangeMadeOnTheRadio)
{
    Root &r = rootWithCatOn();
    r.activity->setOn(Activity::Voice, true);
    // Changes the mode at the radio's end, as turning its own knob would. The panel learns of it
    // through the reply to the poll.
    link.sim().setMode(0x82);
    r.radio->poll();
    EXPECT_EQ(lamps(r, 0), (QStringList{"CW", "NAR"}));
    EXPECT_EQ(r.Vfo1ModeText, "CWN");

    // The radio is switched to USB while a tone squelch is on: the poll follows and the tones go off.
    lightTone(r, r.ENCpic1);
    link.sim().setMode(0x01);
    clearLine();
    r.radio->poll();
    EXPECT_EQ(lamps(r, 0), QStringList{"USB"});
    EXPECT_EQ(r.Vfo1ModeText, "USB");
    EXPECT_EQ(shownCount(toneLabels(r, 0)), 0);
    // Every reply is echoed back as a set-mode frame, also without a change.
    r.radio->poll();
    // Two polls, one with the mode changed and one without, give two equal frames.
    EXPECT_EQ(modeFrames(), (QList<QByteArray>{bytes({0x01, 0, 0, 0, 0x07}), bytes({0x01, 0, 0, 0, 0x07})}));
    EXPECT_EQ(link.sim().mode(), 0x01);
    EXPECT_TRUE(spoken.isEmpty()) << "a mode the poll sets is not spoken";

    // In satellite mode both VFOs follow their own reports.
    r.satelliteButton_Click();  // SAT ON
    // This test polls by hand. A poll from the running timer would add its own echo frames to the
    // exact list expected below.
    pollTimerOf(r).stop();
    // In satellite mode SatRx reports to VFO1 and SatTx to VFO2. The two modes differ, so swapped
    // reports would show in the lamps, the kept values and the frames.
    link.sim().setMode(0x84, Vfo::SatRx);
    link.sim().setMode(0x03, Vfo::SatTx);
    clearLine();
    r.radio->poll();
    EXPECT_EQ(lamps(r, 0), (QStringList{"AM", "NAR"}));
    EXPECT_EQ(lamps(r, 1), (QStringList{"LSB", "CW"}));
    EXPECT_EQ(r.Vfo1ModeByte, 0x84);
    EXPECT_EQ(r.Vfo2ModeText, "CWR");
    EXPECT_EQ(modeFrames(), (QList<QByteArray>{bytes({0x84, 0, 0, 0, 0x17}), bytes({0x03, 0, 0, 0, 0x27})}));
}

}  // namespace
}  // namespace pelorin::test
