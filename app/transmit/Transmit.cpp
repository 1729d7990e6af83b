// TX OFF, the satellite switch, the automatic repeater shift switch and its range check.
#include "core/Module.h"
#include "mainwindow/Root.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "remote/RemoteLink.h"
#include "settings/TransverterLink.h"
#include "tones/ToneLink.h"
#include "transmit/RepeaterDialog.h"
#include "transmit/ShiftVocabulary.h"
#include "transmit/TransmitPart.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace pelorin {

namespace {

const QString kConnectFirst = QStringLiteral("Please connect to the FT847 by pushing the CAT ON button first !");

bool shown(const QWidget *w) { return !w->isHidden(); }

void storeArs(const QString &value)
{
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("operation"), QStringLiteral("ars"), value);
}

}  // namespace

// ---- TX OFF -------------------------------------------------------------------------------------------

void Root::TXoff_Click(int)
{
    TransmitPart &t = *transmit;
    // A transmitter keyed by this program is always released; while the crossband repeater runs
    // nothing else happens (the repeater keys the transceiver itself).
    const bool crossband = CrossOn == 1;
    mod::TxActive = false;
    if (!crossband) {
        t.sendToken(QStringLiteral("TXOFF:"));
        if (remote::serverConnected())
            remote::serverSend(QStringLiteral("TXOFF:\r\n"));
    }
    TXPIC1->hide();
    // The crossband repeater keys the transceiver itself; what this program keyed is released all
    // the same.
    if (!crossband || pttKeyed())
        releasePtt();
    mod::PttKeyedBy = mod::PttKey::None;
}

// ---- Satellite mode -----------------------------------------------------------------------------------

void Root::Option3_Click()
{
    TransmitPart &t = *transmit;
    const QString caption = Option3->text();
    const bool switchOn = caption == QLatin1String("SAT ON");
    if (!switchOn && caption != QLatin1String("SAT OFF"))
        return;
    // A refused press changes nothing: neither the caption nor ARS.
    if (catpic1->isHidden()) {
        msgBox(kConnectFirst, MsgIcon::Information);
        return;
    }
    if (CrossOn == 1)
        return;
    if (shown(ARSpic)) {
        t.ArsSuspended = true;
        ARS_Click();
    }

    if (switchOn) {
        Option3->setText(QStringLiteral("SAT OFF"));
        if (t.sendRemoteCommand()) {
            satpic1->show();
            t.sat_pic1->show();
            t.sendToken(QStringLiteral("SATON:"));
        }
        // The transceiver keeps its shift; the labels give way to the satellite VFOs.
        for (QLabel *l : {RPTpic1, Plus1, Minus1, t.RptPic2, t.Plus2, t.Minus2})
            l->hide();
        SatOn = 1;
        for (QLabel *l : {satpic1, t.sat_pic1, t.rxtx})
            l->show();
        if (MSComm1->portOpen())
            sendFrame(cat::SatOnFrame);
        if (shown(ENCpic1))
            tones::ENCoff_Click(0);
        if (shown(DECpic1))
            tones::DECoff_Click(0);
        if (shown(DCSpic1))
            tones::TONEoff1_Click(0);
        if (shown(SplitPic[0]))
            transverter::testOffset(false);
        if (CatOn == 1)
            Timer2->start();
        BandDetect();
        SpeakHint(QStringLiteral("turning onn satellite mode"));
        return;
    }

    Option3->setText(QStringLiteral("SAT ON"));
    if (t.sendRemoteCommand()) {
        satpic1->hide();
        t.sat_pic1->hide();
        t.sendToken(QStringLiteral("SATOFF:"));
    }
    if (shown(ENCpic1))
        tones::ENCoff_Click(0);
    if (shown(ENCpic2))
        tones::ENCoff_Click(1);
    if (shown(DECpic1))
        tones::DECoff_Click(0);
    if (shown(DECpic2))
        tones::DECoff_Click(1);
    if (shown(DCSpic1))
        tones::TONEoff1_Click(0);
    if (shown(DCSpic2))
        tones::TONEoff1_Click(1);
    for (QLabel *l : {t.RptPic2, t.Plus2, t.Minus2})
        l->hide();
    SatOn = 0;
    for (QLabel *l : {satpic1, t.sat_pic1, t.rxtx, TCKnorPIC, TCKrevPIC, SplitPic[1], TDISPLAY[1]})
        l->hide();
    if (MSComm1->portOpen())
        sendFrame(cat::SatOffFrame);
    if (t.ShiftOn) {
        // VFO1's shift comes back as it was switched on before satellite mode.
        RPTpic1->hide();
        t.RPT1_Click(0);
        RPTpic1->show();
    }
    if (satpic1->isHidden() && t.ArsSuspended) {
        t.ArsSuspended = false;
        ARS_Click();
    }
    if (CatOn == 1)
        Timer2->start();
    BandDetect();
    SpeakHint(QStringLiteral("turning offf satellite mode"));
}

// ---- Automatic repeater shift ------------------------------------------------------------------------

void Root::ARS_Click()
{
    const QString caption = ARS->text();
    if (caption == QLatin1String("ARS ON")) {
        ARS->setText(QStringLiteral("ARS OFF"));
        ARSpic->show();
        ARSCheck();
        storeArs(QStringLiteral("on"));
        SpeakHint(QStringLiteral("turning onn automatic repeater shift"));
    } else if (caption == QLatin1String("ARS OFF")) {
        ARS->setText(QStringLiteral("ARS ON"));
        ARSpic->hide();
        transmit->RPToff1_Click(0);
        ArsApplied.fill(false);
        storeArs(QStringLiteral("off"));
        SpeakHint(QStringLiteral("turning offf automatic repeater shift"));
    }
}

void Root::ARSCheck()
{
    if (ARSpic->isHidden())
        return;
    if (std::any_of(ArsApplied.begin(), ArsApplied.end(), [](bool applied) { return applied; }))
        return;
    // Nothing is decided while the transceiver cannot be told.
    if (!MSComm1->portOpen() || CatOn != 1)
        return;
    RepeaterDialog &rep = Repeater();
    for (int row = 1; row <= 8; ++row) {
        // Frequencies compare as numbers; an edge that is no frequency holds nothing.
        const qint64 hz = radio->frequency(cat::windowVfo(0, SatOn == 1));
        const std::optional<qint64> vfo = hz >= 0 ? std::optional<qint64>(hz) : std::nullopt;
        const std::optional<qint64> begin = rpt::textHz(rep.Text[RepeaterDialog::beginBox(row)]->text());
        const std::optional<qint64> end = rpt::textHz(rep.Text[RepeaterDialog::endBox(row)]->text());
        const bool transmitting = shown(TXPIC1);
        if (vfo && begin && end && *vfo >= *begin && *vfo <= *end && !transmitting) {
            const std::optional<int> index = rpt::signedOffsetIndex(rep.Combo[row]->currentText());
            if (!index)
                return;
            const rpt::SignedOffset &offset = rpt::signedOffsets()[*index];
            RPTpic1->setText(QLatin1String(offset.step->caption));
            RPTpic1->show();
            (offset.plus ? Plus1 : Minus1)->show();
            (offset.plus ? Minus1 : Plus1)->hide();
            sendFrameWhole(offset.plus ? rpt::PlusShift : rpt::MinusShift);
            sendFrameWhole(offset.step->frame);
            // A write that failed closed the port: the range is tried again next time.
            if (MSComm1->portOpen())
                ArsApplied[*index] = true;
            return;
        }
        transmit->ShiftOn = false;
        for (QLabel *l : {Minus1, Plus1, RPTpic1})
            l->hide();
        sendFrameWhole(rpt::SimplexShift);
        if (!MSComm1->portOpen())
            return;
    }
}

}  // namespace pelorin
