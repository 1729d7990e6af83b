// The crossband repeater on the CAT link's own thread, as the real serial layer runs it: the
// simulator double with the link threaded and the system clock (no virtual clock: the link thread
// waits in real time). Each test waits for the cycle with a bound; none measures time.
#include "mainwindow/Root.h"
#include "modes/ModePart.h"
#include "platform/DataFolder.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "platform/Speaker.h"
#include "tests/RealTimeWait.h"
#include "tests/sim/SimBackend.h"
#include "transmit/TransmitPart.h"
#include "windows/Windows.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <memory>

namespace pelorin::test {
namespace {

class CrossbandLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VirtualClock::current(), nullptr);
        ASSERT_TRUE(dir.isValid());
        SettingsStore::setFolder(dir.path() + QStringLiteral("/config"));
        setProgramFolder(dir.path() + QStringLiteral("/data"));
        CommPort::setBackendFactory(link.factory());
        setMessageHandler([this](const MessageRecord &m) {
            messages.push_back(m);
            return QMessageBox::Ok;
        });
        Speaker::setRecorder([](const QString &) {});
    }
    void TearDown() override
    {
        root.reset();
        unloadAllWindows();
        setRootInstance(nullptr);
        CommPort::setBackendFactory({});
        setMessageHandler({});
        Speaker::setRecorder({});
    }

    // A main window on the threaded link, CAT on, in satellite mode with both modes known, the
    // repeater started with its pace at its fastest and its timer stopped (the test runs the ticks).
    Root &started()
    {
        root = std::make_unique<Root>();
        setRootInstance(root.get());
        Root &r = *root;
        RadioStateDoor(*r.radio).pollTimer().blockSignals(true);
        r.radio->setLinkMode(CatLink::Mode::Threaded);
        RadioStateDoor(*r.radio).pollByHand();
        EXPECT_TRUE(r.radio->linkThreaded());
        r.radio->PacingLimit = QStringLiteral("50");
        r.radio->WaitMs = 0;
        r.radio->PollMs = 0;
        r.catPort->setCommPort(1);
        r.catPort->setSettings(QStringLiteral("57600,n,8,1"));
        EXPECT_TRUE(r.openCatPort());
        r.OpenSer_Click();
        r.satelliteButton_Click();
        r.modes->FM1_Click(0);
        r.modes->VFObFMN_Click(0);
        r.displays->setText(VfoDisplays::Vfo1, QStringLiteral("145.500.000"));
        r.displays->setText(VfoDisplays::Vfo2, QStringLiteral("433.500.000"));
        r.crossbandSpeedSlider->setValue(0);
        r.crossbandButton_Click();
        EXPECT_EQ(r.CrossOn, 1);
        r.crossbandTimer->stop();
        EXPECT_TRUE(r.radio->link()->drain(kEventWaitMs));
        messages.clear();
        link.sim().clearLog();
        link.clearRecords();
        return r;
    }
    QList<QByteArray> tuningFrames() { return tuningFramesOf(link); }

    QTemporaryDir dir;
    ft847::SimLink link;
    std::unique_ptr<Root> root;
    std::vector<MessageRecord> messages;
};

TEST_F(CrossbandLink, TheTickReturnsAtOnceAndTheCycleFollowsItsReads)
{
    Root &r = started();
    link.sim().setFault(ft847::Simulator::Fault::Late, 100);

    r.transmit->crossbandTimer_Timer();
    // The tick came back before its status read was answered: nothing tuned yet.
    EXPECT_TRUE(r.transmit->crossCycleRunning());
    EXPECT_TRUE(tuningFrames().isEmpty());
    // ... and the window thread handles its events meanwhile.
    bool handled = false;
    QTimer::singleShot(0, [&] { handled = true; });
    ASSERT_TRUE(waitForLink([&] { return handled; }));

    ASSERT_TRUE(waitForLink([&] { return !r.transmit->crossCycleRunning(); }));
    ASSERT_TRUE(r.radio->link()->drain(kEventWaitMs));
    const QByteArray rxFm = bytes({0x08, 0, 0, 0, 0x17}), txFm = bytes({0x08, 0, 0, 0, 0x27});
    const QByteArray rxFmn = bytes({0x88, 0, 0, 0, 0x17}), txFmn = bytes({0x88, 0, 0, 0, 0x27});
    EXPECT_EQ(tuningFrames(),
              (QList<QByteArray>{bytes({0x14, 0x55, 0, 0, 0x21}), rxFmn, bytes({0x43, 0x35, 0, 0, 0x11}), txFm,
                                 bytes({0x43, 0x35, 0, 0, 0x21}), txFmn, bytes({0x14, 0x55, 0, 0, 0x11}), rxFm}));
    EXPECT_TRUE(r.crossbandTimer->isActive()) << "the next cycle follows";
    EXPECT_TRUE(messages.empty());
    r.crossbandTimer->stop();
}

TEST_F(CrossbandLink, CrossOffDuringTheHoldEndsTheCycleWithNothingMoreOfIt)
{
    Root &r = started();
    link.sim().setRxStatus(0x05);  // a signal that never ends
    r.transmit->crossbandTimer_Timer();
    // The hold reads while the signal lasts.
    ASSERT_TRUE(waitForLink([&] { return link.sim().countOpcode(0xE7) >= 3; }));
    EXPECT_TRUE(r.transmit->crossCycleRunning());
    EXPECT_TRUE(tuningFrames().isEmpty());

    r.crossbandButton_Click();
    EXPECT_FALSE(r.transmit->crossCycleRunning());
    ASSERT_TRUE(r.radio->link()->drain(kEventWaitMs));
    pumpEvents();
    link.sim().clearLog();
    // What was on its way of the cycle comes to nothing.
    QElapsedTimer real;
    real.start();
    while (real.elapsed() < 100) {
        pumpEvents();
        QThread::msleep(1);
    }
    EXPECT_EQ(link.sim().countOpcode(0xF7), 0);
    EXPECT_EQ(link.sim().countOpcode(0xE7), 0);
    EXPECT_TRUE(tuningFrames().isEmpty());
    EXPECT_FALSE(r.crossbandTimer->isActive());
}

}  // namespace
}  // namespace pelorin::test
