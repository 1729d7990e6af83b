// Shared fixture of the window tests: a fresh settings folder, a main window (a new one starts with
// its state and its radio's clean) whose CAT port reaches an in-process FT-847 simulator, recorders
// for message boxes and speech, a stand-in for the remote-control client, and a virtual clock: the
// waits of the program move it on instead of sleeping, and the poll timer never ticks by itself
// (tests run the ticks they want with radio->poll()).
#pragma once

#include "mainwindow/Root.h"
#include "platform/DataFolder.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "platform/Speaker.h"
#include "remote/RemoteLink.h"
#include "settings/IntervalDialog.h"
#include "settings/SerialPortDialog.h"
#include "settings/TunerDialog.h"
#include "tests/RealTimeWait.h"
#include "tests/sim/SimBackend.h"
#include "transmit/RepeaterDialog.h"
#include "windows/Windows.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

namespace pelorin::test {

// Names the CAT port's device path so that tests can tell the ports apart.
// The poll's timer of a window's radio, for a test that runs the ticks by hand.
inline PollTimer &pollTimerOf(Root &r) { return RadioStateDoor(*r.radio).pollTimer(); }

inline QString devicePath(int n) { return CommPort::defaultDevicePathFor(n); }

// A stand-in for the remote-control client. While `up` its window is shown and its connection is up,
// so this copy is the connected remote panel of another station; the TX window hides no display.
// Every text sent is recorded in `sent` (a send while `fails` is recorded too, and reports
// failure); `onSend` then runs for it, when set.
struct FakeRemote {
    bool up = false;
    bool fails = false;
    QStringList sent;
    std::function<void(const QString &)> onSend;

    remote::ClientHooks hooks()
    {
        return {[this] { return up; }, [this] { return up; }, [] { return false; },
                [this](const QString &text) {
                    sent.push_back(text);
                    if (onSend)
                        onSend(text);
                    return !fails;
                }};
    }
};

// What crossed the link's port, write by write.
inline QList<QByteArray> writesOf(const ft847::SimLink &link)
{
    QList<QByteArray> out;
    for (const auto &w : link.writes())
        out.push_back(w.bytes);
    return out;
}

// A radio without a window on the simulator link, its CAT port open at 57600 baud and CAT on, nothing
// recorded yet. The link's backend factory must be the CommPort backend already.
inline std::unique_ptr<Radio> radioWithCatOn(ft847::SimLink &link)
{
    auto radio = std::make_unique<Radio>();
    radio->PacingLimit = QStringLiteral("3");
    radio->port()->setCommPort(1);
    radio->port()->setSettings(QStringLiteral("57600,n,8,1"));
    EXPECT_TRUE(radio->openCatPort());
    link.sim().setCatOn(true);
    RadioStateDoor(*radio).setCatOn(true);
    link.clearRecords();
    return radio;
}

// A radio without a window on the simulator double, its CAT port open and CAT on, its waits on the
// virtual clock; writes() lists what crossed the port, write by write.
class RadioFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SettingsStore::setFolder(m_dir.path() + QStringLiteral("/config"));
        CommPort::setBackendFactory(link.factory());
        radio = radioWithCatOn(link);
        ASSERT_TRUE(radio->port()->portOpen());
        link.sim().clearLog();
    }

    void TearDown() override
    {
        radio.reset();
        CommPort::setBackendFactory({});
    }

    QList<QByteArray> writes() const { return writesOf(link); }

    VirtualClock clock;
    QTemporaryDir m_dir;
    ft847::SimLink link;
    std::unique_ptr<Radio> radio;
};

class RootFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SettingsStore::setFolder(m_dir.path() + QStringLiteral("/config"));
        setProgramFolder(m_dir.path() + QStringLiteral("/data"));
        CommPort::setBackendFactory(link.factory());
        setMessageHandler([this](const MessageRecord &m) {
            messages.push_back(m);
            return QMessageBox::Ok;
        });
        Speaker::setRecorder([this](const QString &t) { spoken.push_back(t); });
    }

    void TearDown() override
    {
        root.reset();
        unloadAllWindows();  // the windows made while no main window was there
        setRootInstance(nullptr);
        CommPort::setBackendFactory({});
        setMessageHandler({});
        Speaker::setRecorder({});
        remote::setClientHooks({});
    }

    // Puts `fakeRemote` in the place of the remote-control client until the test ends.
    void installFakeRemote() { remote::setClientHooks(fakeRemote.hooks()); }

    // Stores a setting of the application "Vantorel".
    void store(const QString &section, const QString &key, const QString &value)
    {
        SettingsStore::save(QStringLiteral("Vantorel"), section, key, value);
    }
    QString stored(const QString &section, const QString &key)
    {
        return SettingsStore::get(QStringLiteral("Vantorel"), section, key, QStringLiteral("<missing>"));
    }

    // A main window as the program creates it, without its load handler.
    Root &makeRoot()
    {
        root = std::make_unique<Root>();
        setRootInstance(root.get());
        // The poll timer may be started and stopped as the program does, but its ticks never run on
        // their own: one in the middle of a test (inside a modal dialog, say) would send frames
        // the test did not ask for.
        pollTimerOf(*root).blockSignals(true);
        root->radio->PacingLimit = QStringLiteral("3");
        root->radio->WaitMs = 0;
        root->radio->PollMs = 0;
        if (radioSettings)
            radioSettings(*root->radio);
        return *root;
    }

    // A main window with its CAT port open on COM1 and the link on (CAT ON pressed).
    Root &rootWithCatOn()
    {
        Root &r = makeRoot();
        r.catPort->setCommPort(1);
        r.catPort->setSettings(QStringLiteral("57600,n,8,1"));
        EXPECT_TRUE(r.openCatPort());
        r.OpenSer_Click();
        root->radio->PacingLimit = QStringLiteral("3");
        link.sim().clearLog();
        link.clearRecords();
        return r;
    }

    QList<QByteArray> writes() const { return writesOf(link); }

    // Puts window VFO 0 (VFO1) or 1 (VFO2) at the frequency of a display caption ("145.500.000"), as
    // the radio would report it: the radio's VFO behind it, or VFO2's own outside satellite mode.
    // The display follows. Nothing is sent.
    static void showFrequency(Root &r, int vfo, const QString &caption)
    {
        const auto packed = cat::packFrequency(caption, cat::Vfo::Main, cat::FreqTextKind::Display);
        ASSERT_TRUE(packed) << caption.toStdString();
        if (vfo == 1 && !r.radio->satOn())
            r.displays->setVfo2Hz(packed->hz);
        else
            RadioStateDoor(*r.radio).setFrequency(cat::windowVfo(vfo, r.radio->satOn()), packed->hz);
        r.displays->setText(vfo == 0 ? VfoDisplays::Vfo1 : VfoDisplays::Vfo2, cat::displayOfHz(packed->hz));
    }

    // Settings of the radio that every main window made from now on starts with (PttLine, BinaryCat),
    // applied before its CAT port opens.
    std::function<void(Radio &)> radioSettings;

    VirtualClock clock;
    QTemporaryDir m_dir;
    ft847::SimLink link;
    std::unique_ptr<Root> root;
    std::vector<MessageRecord> messages;
    QStringList spoken;
    FakeRemote fakeRemote;
};

// Pumps window events for `ms` milliseconds of real time, moving a virtual clock on with it (for
// work queued on a Qt timer, which runs on real time only).
inline void pumpFor(int ms)
{
    QElapsedTimer real;
    real.start();
    while (real.elapsed() < ms) {
        pumpEvents();
        if (VirtualClock *c = VirtualClock::current())
            c->advance(1);
        QThread::msleep(1);
    }
}

// Runs what the window has queued: the posted events, then the clock in place moved on by `ms` (the
// timers of runAfter), then what they posted.
inline void settle(int ms)
{
    pumpEvents();
    if (VirtualClock *c = VirtualClock::current())
        c->advance(ms);
    pumpEvents();
}

// The VFO and the lamp of the tone row that a tone lamp or tone label of the main window draws.
inline std::pair<int, tones::ToneLamp> toneLampOf(const Root &r, const QLabel *label)
{
    const QLabel *const row[2][3][2] = {
        {{r.ENCpic1, r.ENCnum}, {r.DECpic1, r.DECnum}, {r.DCSpic1, r.DCSnum}},
        {{r.ENCpic2, r.ENCnum2}, {r.DECpic2, r.DECnum2}, {r.DCSpic2, r.DCSnum2}},
    };
    for (int vfo = 0; vfo < 2; ++vfo)
        for (int lamp = 0; lamp < 3; ++lamp)
            if (row[vfo][lamp][0] == label || row[vfo][lamp][1] == label)
                return {vfo, tones::ToneLamp(lamp)};
    ADD_FAILURE() << "not a tone lamp or label";
    return {-1, tones::ToneLamp::Encoder};
}

// Lights or puts out the tone lamp that a lamp or its label belongs to (both show), through the
// state the window draws from.
inline void lightTone(Root &r, const QLabel *label, bool on = true)
{
    const auto [vfo, lamp] = toneLampOf(r, label);
    r.toneLamps->setLit(vfo, lamp, on);
}

// Gives a tone label its tone or code, through the state the window draws from.
inline void setToneText(Root &r, const QLabel *label, const QString &text)
{
    const auto [vfo, lamp] = toneLampOf(r, label);
    r.toneLamps->setValue(vfo, lamp, text);
}

}  // namespace pelorin::test
