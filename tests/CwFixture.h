// A CW keyer for tests: its worker on the test's thread, keying on a clock that moves the virtual
// clock, its port on the simulator link (RTS changes recorded with their times), its sidetone into
// an in-memory sink, and a stand-in for the remote-control client.
#pragma once

#include "core/Radio.h"
#include "cw/CwKeyer.h"
#include "platform/CommPort.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "platform/SoundOut.h"
#include "remote/RemoteLink.h"
#include "tests/sim/SimBackend.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace pelorin::test {

// Keying time on the virtual clock, to the microsecond. `onWait` runs at the end of every wait, as
// something else the keying thread does not control would (a stop).
class VirtualKeyingClock : public cw::KeyingClock {
public:
    explicit VirtualKeyingClock(VirtualClock &clock) : m_clock(clock) { }
    qint64 nowUs() override { return m_clock.now() * 1000 + m_rest; }
    bool waitUntilUs(qint64 us, const std::function<bool()> &stopped) override
    {
        const qint64 total = m_rest + std::max<qint64>(0, us - nowUs());
        m_clock.advance(total / 1000);
        m_rest = total % 1000;
        if (onWait)
            onWait();
        return !stopped();
    }
    std::function<void()> onWait;

private:
    VirtualClock &m_clock;
    qint64 m_rest = 0;
};

// One RTS change on the keyer's line: up or down, at a time in ms.
struct Edge {
    bool down;
    qint64 ms;
};

class CwFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SettingsStore::setFolder(m_dir.path() + QStringLiteral("/config"));
        CommPort::setBackendFactory(link.factory());
        link.setVirtualTime(true);
        sinkRecord->clockUs = [this] { return keyingClock.nowUs(); };
        SoundOut::setSinkFactory(MemorySoundSink::factory(sinkRecord));
        setMessageHandler([this](const MessageRecord &m) {
            messages.push_back(m.text);
            return QMessageBox::Ok;
        });
        remote::setClientHooks({[this] { return remoteUp; }, [this] { return remoteUp; }, [] { return false; },
                                [this](const QString &text) {
                                    sent.push_back(text);
                                    return true;
                                }});
        radio = std::make_unique<Radio>();
        makeKeyer();
    }

    void TearDown() override
    {
        keyer.reset();
        radio.reset();
        remote::setClientHooks({});
        setMessageHandler({});
        SoundOut::setSinkFactory({});
        CommPort::setBackendFactory({});
    }

    // A new keyer (a restart of the program), loaded.
    void makeKeyer()
    {
        keyer.reset();
        keyer = std::make_unique<cw::CwKeyer>(radio.get(), cw::CwKeyer::Options{false, &keyingClock, &sound});
        keyer->load();
    }

    // Chooses keyer port 3 and switches the line on.
    void lineOn()
    {
        keyer->choosePort(3);
        ASSERT_TRUE(keyer->setSerialOn(true));
        link.clearRecords();
    }

    // Runs the queued keying to its end.
    void drain()
    {
        for (int i = 0; i < 100000 && keyer->busy(); ++i)
            pumpEvents();
        ASSERT_FALSE(keyer->busy());
    }

    QList<Edge> edges() const
    {
        QList<Edge> out;
        bool down = false;  // the line is up when the records start
        for (const auto &c : link.lineChanges())
            if (c.line == 'R' && c.on != down) {
                down = c.on;
                out.push_back({c.on, c.ns / 1000000});
            }
        return out;
    }

    // The line's marks and spaces in ms, from the first key-down: mark, space, mark, ...
    QList<qint64> pattern() const
    {
        const QList<Edge> e = edges();
        QList<qint64> out;
        for (int i = 1; i < e.size(); ++i)
            if (e[i - 1].down || !out.isEmpty())
                out.push_back(e[i].ms - e[i - 1].ms);
        return out;
    }

    // The marks as dots and dashes (a dash being longer than twice the shortest mark).
    QString keyedCode(qint64 dotMs) const
    {
        QString code;
        const QList<qint64> p = pattern();
        for (int i = 0; i < p.size(); i += 2)
            code += p[i] > dotMs * 2 ? QLatin1Char('-') : QLatin1Char('.');
        return code;
    }

    // 20 words per minute: dot 60 ms, dash 190 ms, element gap 50 ms, character gap 75 ms.
    void at20Wpm() { ASSERT_TRUE(keyer->setValue(cw::Timing::Wpm, 20)); }

    QString stored(const QString &key)
    {
        return SettingsStore::get(QStringLiteral("Vantorel"), QStringLiteral("CW-Keyer"), key,
                                  QStringLiteral("<none>"));
    }

    QTemporaryDir m_dir;
    VirtualClock clock;
    VirtualKeyingClock keyingClock{clock};
    ft847::SimLink link;
    std::shared_ptr<MemorySoundSink::Record> sinkRecord = std::make_shared<MemorySoundSink::Record>();
    SoundOut sound{SoundFormat{44100, 1}};
    std::unique_ptr<Radio> radio;
    std::unique_ptr<cw::CwKeyer> keyer;
    QStringList messages;
    bool remoteUp = false;
    QStringList sent;
};

}  // namespace pelorin::test
