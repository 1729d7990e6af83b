// TX OFF, the satellite and crossband switches, the automatic repeater shift switch and its range check.
#include "mainwindow/Root.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "remote/RemoteLink.h"
#include "remote/StatusMirror.h"
#include "settings/Transverter.h"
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
    radio->setTxActive(false);
    if (!crossband) {
        t.sendToken(QStringLiteral("TXOFF:"));
        if (remote::serverConnected())
            remote::serverSend(QStringLiteral("TXOFF:\r\n"));
    }
    // The crossband repeater keys the transceiver itself; what this program keyed is released all
    // the same.
    if (!crossband || pttKeyed())
        releasePtt();
}

// ---- Satellite mode -----------------------------------------------------------------------------------

void Root::satelliteButton_Click()
{
    TransmitPart &t = *transmit;
    const bool switchOn = !radio->satSwitchOn();
    // A refused press changes nothing: neither the caption nor ARS. The link in use is the CAT link,
    // or on a remote panel the client's connection.
    if (!radio->catOn() && !t.sendRemoteCommand()) {
        msgBox(kConnectFirst, MsgIcon::Information);
        return;
    }
    if (CrossOn == 1)
        return;
    if (t.arsOn()) {
        t.ArsSuspended = true;
        ARS_Click();
    }

    if (switchOn) {
        radio->setSatSwitchOn(true);
        if (t.sendRemoteCommand()) {
            t.sat_pic1->show();
            t.sendToken(QStringLiteral("SATON:"));
        }
        // The transceiver keeps its shift; the labels give way to the satellite VFOs.
        t.setVfo1ShiftOn(false);
        t.setVfo1Plus(false);
        t.setVfo1Minus(false);
        t.setVfo2OffsetOn(false);
        t.setVfo2Plus(false);
        t.setVfo2Minus(false);
        // The state follows the frame. A remote panel has no port: the station it switched on is
        // in satellite mode.
        if (!radio->setSatellite(true) && t.sendRemoteCommand())
            remote::expectSatellite(*radio, true);
        for (QLabel *l : {t.sat_pic1, t.rxtx})
            l->show();
        if (toneLamps->lit(0, tones::ToneLamp::Encoder))
            tones::ENCoff_Click(0);
        if (toneLamps->lit(0, tones::ToneLamp::Decoder))
            tones::DECoff_Click(0);
        if (toneLamps->lit(0, tones::ToneLamp::Dcs))
            tones::TONEoff1_Click(0);
        if (transverterDisplays->shown(0))
            transverter::Transverter::instance().translateNow();
        BandDetect();
        SpeakHint(QStringLiteral("turning onn satellite mode"));
        return;
    }

    radio->setSatSwitchOn(false);
    if (t.sendRemoteCommand()) {
        t.sat_pic1->hide();
        t.sendToken(QStringLiteral("SATOFF:"));
        // Switched off for the remote station, satellite mode ends here before the tones go off:
        // they go off on the main VFO.
        remote::expectSatellite(*radio, false);
    }
    if (toneLamps->lit(0, tones::ToneLamp::Encoder))
        tones::ENCoff_Click(0);
    if (toneLamps->lit(1, tones::ToneLamp::Encoder))
        tones::ENCoff_Click(1);
    if (toneLamps->lit(0, tones::ToneLamp::Decoder))
        tones::DECoff_Click(0);
    if (toneLamps->lit(1, tones::ToneLamp::Decoder))
        tones::DECoff_Click(1);
    if (toneLamps->lit(0, tones::ToneLamp::Dcs))
        tones::TONEoff1_Click(0);
    if (toneLamps->lit(1, tones::ToneLamp::Dcs))
        tones::TONEoff1_Click(1);
    t.setVfo2OffsetOn(false);
    t.setVfo2Plus(false);
    t.setVfo2Minus(false);
    t.setTracking(TransmitPart::Tracking::Off);
    for (QLabel *l : {t.sat_pic1, t.rxtx, TDISPLAY[1]})
        l->hide();
    transverterDisplays->setShown(1, false);
    // Without a port nothing holds the transceiver in satellite mode for this program: the command
    // ends it all the same.
    radio->setSatellite(false);
    if (t.ShiftOn) {
        // VFO1's shift comes back as it was switched on before satellite mode.
        t.setVfo1ShiftOn(false);
        t.RPT1_Click(0);
        t.setVfo1ShiftOn(true);
    }
    if (SatOn == 0 && t.ArsSuspended) {
        t.ArsSuspended = false;
        ARS_Click();
    }
    BandDetect();
    SpeakHint(QStringLiteral("turning offf satellite mode"));
}

// ---- Crossband repeater -----------------------------------------------------------------------------

void Root::crossbandButton_Click()
{
    if (!radio->crossSwitchOn())
        transmit->crossOn();
    else
        transmit->crossOff();
}

// ---- Automatic repeater shift ------------------------------------------------------------------------

void Root::ARS_Click()
{
    if (!transmit->arsOn()) {
        transmit->setArsOn(true);
        ARSCheck();
        storeArs(QStringLiteral("on"));
        SpeakHint(QStringLiteral("turning onn automatic repeater shift"));
    } else {
        transmit->setArsOn(false);
        transmit->RPToff1_Click(0);
        ArsApplied.fill(false);
        storeArs(QStringLiteral("off"));
        SpeakHint(QStringLiteral("turning offf automatic repeater shift"));
    }
}

void Root::ARSCheck()
{
    if (!transmit->arsOn())
        return;
    if (std::any_of(ArsApplied.begin(), ArsApplied.end(), [](bool applied) { return applied; }))
        return;
    // Nothing is decided while the transceiver cannot be told.
    if (!catPort->portOpen() || CatOn != 1)
        return;
    RepeaterDialog &rep = Repeater();
    for (int row = 1; row <= 8; ++row) {
        // Frequencies compare as numbers; an edge that is no frequency holds nothing.
        const qint64 hz = radio->frequency(cat::windowVfo(0, SatOn == 1));
        const std::optional<qint64> vfo = hz >= 0 ? std::optional<qint64>(hz) : std::nullopt;
        const std::optional<qint64> begin = rpt::textHz(rep.Text[RepeaterDialog::beginBox(row)]->text());
        const std::optional<qint64> end = rpt::textHz(rep.Text[RepeaterDialog::endBox(row)]->text());
        const bool transmitting = radio->transmitting();
        if (vfo && begin && end && *vfo >= *begin && *vfo <= *end && !transmitting) {
            const std::optional<int> index = rpt::signedOffsetIndex(rep.Combo[row]->currentText());
            if (!index)
                return;
            const rpt::SignedOffset &offset = rpt::signedOffsets()[*index];
            transmit->setVfo1Offset(QLatin1String(offset.step->caption));
            transmit->setVfo1ShiftOn(true);
            transmit->setVfo1Plus(offset.plus);
            transmit->setVfo1Minus(!offset.plus);
            radio->setRepeaterShift(offset.plus ? cat::Shift::Plus : cat::Shift::Minus, Radio::WritePath::Whole);
            radio->setRepeaterOffset(offset.step->hz, Radio::WritePath::Whole);
            // A write that failed closed the port: the range is tried again next time.
            if (catPort->portOpen())
                ArsApplied[*index] = true;
            return;
        }
        transmit->ShiftOn = false;
        transmit->setVfo1Minus(false);
        transmit->setVfo1Plus(false);
        transmit->setVfo1ShiftOn(false);
        radio->setRepeaterShift(cat::Shift::Simplex, Radio::WritePath::Whole);
        if (!catPort->portOpen())
            return;
    }
}

}  // namespace pelorin
