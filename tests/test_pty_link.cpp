// End to end over a real pseudo-terminal: the main window's CAT port on the serial device layer,
// the FT-847 simulator program at the other end.
#include "tests/Fixture.h"

#include <QProcess>

namespace pelorin::test {
namespace {

class PtyLink : public RootFixture {
protected:
    void SetUp() override
    {
        RootFixture::SetUp();
        CommPort::setBackendFactory({});  // the real serial layer
        sim.start(QStringLiteral(FT847SIM_PATH),
                  {QStringLiteral("--freq"), QStringLiteral("14200000"), QStringLiteral("--mode"), QStringLiteral("USB"),
                   QStringLiteral("--rx-status"), QStringLiteral("0x13")});
        ASSERT_TRUE(sim.waitForReadyRead(5000));
        const QString line = QString::fromLatin1(sim.readLine()).trimmed();
        ASSERT_TRUE(line.startsWith("PTY ")) << line.toStdString();
        CommPort::setDevicePathFor(1, line.mid(4));
    }
    void TearDown() override
    {
        root.reset();
        sim.write("quit\n");
        if (!sim.waitForFinished(2000))
            sim.kill();
        RootFixture::TearDown();
    }
    QString command(const QByteArray &line)
    {
        sim.write(line + '\n');
        sim.waitForReadyRead(2000);
        return QString::fromLatin1(sim.readLine()).trimmed();
    }
    QProcess sim;
};

TEST_F(PtyLink, CatOnPollsTheRadioOverTheDevice)
{
    Root &r = makeRoot();
    r.MSComm1->setSettings(QStringLiteral("57600,n,8,1"));
    r.OpenSer_Click();
    ASSERT_TRUE(r.CatLinkUp) << (messages.empty() ? "" : messages[0].text.toStdString());
    r.Timer2->stop();
    mod::PacingLimit = QStringLiteral("250");

    r.Timer2_Timer();
    EXPECT_EQ(r.DISPLAY1->text(), "14.200.000");
    EXPECT_FALSE(r.usb1pic->isHidden());
    EXPECT_EQ(r.digsmeter->text(), "S-METER: S 9.0");
    EXPECT_FALSE(r.BUSYpic1->isHidden());

    // The radio moves; the next tick follows.
    EXPECT_EQ(command("freq 7050000"), "OK");
    r.Timer2_Timer();
    EXPECT_EQ(r.DISPLAY1->text(), "7.050.000");

    r.CloseSer_Click();
    EXPECT_EQ(command("last"), "LAST 00 00 00 00 80");
}

}  // namespace
}  // namespace pelorin::test
