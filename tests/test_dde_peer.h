// A private D-Bus for the DDE tests, and a scripted DDE server on it. The bus is a dbus-daemon child
// started for the test (no session bus is needed); a test skips only when dbus-daemon is missing.
#pragma once

#include "platform/DdeClient.h"
#include "platform/Pump.h"
#include "tests/EventWait.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <functional>
#include <map>

namespace pelorin::test {

class PrivateBus {
public:
    PrivateBus()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return;
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--print-address"), QStringLiteral("--nofork")});
        if (!m_daemon.waitForStarted(kEventWaitMs) || !m_daemon.waitForReadyRead(kEventWaitMs))
            return;
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        up = !address.isEmpty() && dde::useBus(address);
    }
    ~PrivateBus()
    {
        dde::useBus(QString());
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(2000);
        }
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool up = false;
    QString address;

private:
    QProcess m_daemon;
};

// Pumps real events until `done` or `ms` pass (the bus's messages come on the event loop).
inline bool waitFor(const std::function<bool()> &done, int ms = kEventWaitMs) { return pumpEventsUntil(done, ms); }

// A DDE server for one service and topic: records what it is asked, and answers by script.
class ScriptedPeer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.pelorin.Dde")
public:
    ScriptedPeer(const QString &busAddress, const QString &service, const QString &topic)
        : m_name(QStringLiteral("peer-%1-%2").arg(service).arg(++serial()))
    {
        const dde::Address a = dde::ddeAddress(service, topic);
        m_busName = a.busName;
        QDBusConnection c = QDBusConnection::connectToBus(busAddress, m_name);
        registered =
            c.registerService(a.busName) &&
            c.registerObject(a.path, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    }
    ~ScriptedPeer() override { QDBusConnection::disconnectFromBus(m_name); }

    // Sends the hot link's change of `item`.
    void advise(const QString &item, const QString &text) { emit Advise(item, text); }
    // Gives up the service's bus name, as a program that ends does; the connection stays.
    bool release() { return QDBusConnection(m_name).unregisterService(m_busName); }

    bool registered = false;
    QStringList advised;                       // the items StartAdvise asked for
    QList<std::pair<QString, QString>> pokes;  // item, text
    QStringList pokedTexts() const
    {
        QStringList out;
        for (const auto &p : pokes)
            out << p.second;
        return out;
    }
    bool refusePokes = false;
    std::map<QString, QString> items;  // what Request answers
    // Runs after a poke is recorded (a rotor program answering its command, say).
    std::function<void(const QString &item, const QString &text)> onPoke;

public slots:
    QString Request(const QString &item)
    {
        const auto it = items.find(item.toLower());
        if (it == items.end()) {
            sendErrorReply(QLatin1String(dde::kNoDataError), QStringLiteral("no data"));
            return {};
        }
        return it->second;
    }
    bool Poke(const QString &item, const QString &text)
    {
        pokes.push_back({item, text});
        if (refusePokes)
            return false;
        if (onPoke)
            onPoke(item, text);
        return true;
    }
    bool Execute(const QString &command) { return command == QStringLiteral("ok"); }
    void StartAdvise(const QString &item) { advised << item; }

signals:
    void Advise(const QString &item, const QString &text);

private:
    static int &serial()
    {
        static int n = 0;
        return n;
    }
    QString m_name;
    QString m_busName;
};

}  // namespace pelorin::test
