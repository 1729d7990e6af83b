// Satellite mode, the crossband repeater switch and the automatic repeater shift switch.
#include "core/Module.h"
#include "core/Root.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "remote/RemoteLink.h"

#include <QPushButton>
#include <QTimer>

namespace pelorin {

namespace {
const QString kConnectFirst = QStringLiteral("Please connect to the FT847 by pushing the CAT ON button first !");
}

void Root::TXoff_Click(int)
{
    mod::TxActive = false;
    if (remote::SendRemoteCommand())
        remote::clientSend(QStringLiteral("TXOFF:\r\n"));
    if (remote::serverConnected())
        remote::serverSend(QStringLiteral("TXOFF:\r\n"));
    TXPIC1->hide();
    releasePtt();
}

void Root::Option3_Click()
{
    const bool turningOff = Option3->text() == QLatin1String("SAT OFF");
    if (catpic1->isHidden()) {
        msgBox(kConnectFirst);
        return;  // refused: nothing changes
    }
    if (CrossOn == 1)
        return;
    if (turningOff) {
        Option3->setText(QStringLiteral("SAT ON"));
        if (remote::SendRemoteCommand())
            remote::clientSend(QStringLiteral("SATOFF:\r\n"));
        SatOn = 0;
        satpic1->hide();
        sendFrame(cat::SatOffFrame);
    } else {
        Option3->setText(QStringLiteral("SAT OFF"));
        if (remote::SendRemoteCommand())
            remote::clientSend(QStringLiteral("SATON:\r\n"));
        SatOn = 1;
        satpic1->show();
        sendFrame(cat::SatOnFrame);
    }
    if (CatOn == 1)
        Timer2->start();
    BandDetect();
}

void Root::Option1_Click()
{
    // Stopping is all there is until the crossband repeater runs here.
    if (Option1->text() != QLatin1String("CROSS OFF"))
        return;
    Timer3->stop();
    Option1->setText(QStringLiteral("CROSS ON"));
    Option3->setEnabled(true);
    CrossOn = 0;
    crosspic1->hide();
}

void Root::ARS_Click()
{
    if (ARS->text() == QLatin1String("ARS ON")) {
        ARS->setText(QStringLiteral("ARS OFF"));
        ARSpic->show();
        ARSCheck();
        SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("operation"), QStringLiteral("ars"),
                            QStringLiteral("on"));
        SpeakHint(QStringLiteral("turning onn automatic repeater shift"));
    } else {
        ARS->setText(QStringLiteral("ARS ON"));
        ARSpic->hide();
        ArsApplied.fill(false);
        RPTpic1->hide();
        Plus1->hide();
        Minus1->hide();
        SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("operation"), QStringLiteral("ars"),
                            QStringLiteral("off"));
        SpeakHint(QStringLiteral("turning offf automatic repeater shift"));
    }
}

void Root::ARSCheck()
{
    // The range check of the automatic repeater shift comes with the repeater-shift buttons.
}

}  // namespace pelorin
