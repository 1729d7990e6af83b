#include "platform/DdeServer.h"

#include "platform/DdeClient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <algorithm>

namespace pelorin::dde {

// Every path under "/" is a topic of the service.
class DdeServer::Object : public QDBusVirtualObject {
public:
    explicit Object(DdeServer &server) : m_server(server) { }

    QString introspect(const QString &) const override
    {
        return QStringLiteral(
            "<interface name=\"org.pelorin.Dde\">"
            "<method name=\"Request\"><arg name=\"item\" type=\"s\" direction=\"in\"/>"
            "<arg type=\"s\" direction=\"out\"/></method>"
            "<method name=\"Poke\"><arg name=\"item\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"text\" type=\"s\" direction=\"in\"/><arg type=\"b\" direction=\"out\"/></method>"
            "<method name=\"Execute\"><arg name=\"command\" type=\"s\" direction=\"in\"/>"
            "<arg type=\"b\" direction=\"out\"/></method>"
            "<method name=\"StartAdvise\"><arg name=\"item\" type=\"s\" direction=\"in\"/></method>"
            "<signal name=\"Advise\"><arg name=\"item\" type=\"s\"/><arg name=\"text\" type=\"s\"/></signal>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        if (!message.interface().isEmpty() && message.interface() != QLatin1String(kInterface))
            return false;
        const QString topic = message.path().mid(1);
        const QList<QVariant> args = message.arguments();
        auto text = [&args](int i) { return i < args.size() ? args.at(i).toString() : QString(); };
        const QString member = message.member();
        QDBusMessage reply;
        // A peer's text never reaches a handler whole when it is too long to be one of ours: the
        // refusal costs nothing, whatever the peer sent.
        const bool tooLong = std::any_of(args.begin(), args.end(), [](const QVariant &a) {
            return a.typeId() == QMetaType::QString && a.toString().size() > kMaxTextChars;
        });
        if (tooLong && (member == QLatin1String("Request") || member == QLatin1String("Poke") ||
                        member == QLatin1String("Execute") || member == QLatin1String("StartAdvise"))) {
            reply = message.createErrorReply(QLatin1String(kTooLongError),
                                             QStringLiteral("longer than %1 characters").arg(kMaxTextChars));
        } else if (member == QLatin1String("Request") && args.size() == 1) {
            const std::optional<QString> answer =
                m_server.onRequest ? m_server.onRequest(topic, text(0)) : std::nullopt;
            reply = answer ? message.createReply(*answer)
                           : message.createErrorReply(QLatin1String(kNoDataError), QStringLiteral("no data"));
        } else if (member == QLatin1String("Poke") && args.size() == 2) {
            reply = message.createReply(m_server.onPoke && m_server.onPoke(topic, text(0), text(1)));
        } else if (member == QLatin1String("Execute") && args.size() == 1) {
            reply = message.createReply(m_server.onExecute && m_server.onExecute(topic, text(0)));
        } else if (member == QLatin1String("StartAdvise") && args.size() == 1) {
            reply = message.createReply();  // accepted; the server never advises
        } else {
            return false;
        }
        QDBusConnection(connection).send(reply);
        return true;
    }

private:
    DdeServer &m_server;
};

DdeServer::DdeServer(QObject *parent) : QObject(parent), m_object(std::make_unique<Object>(*this)) { }

DdeServer::~DdeServer() { stop(); }

DdeServer::Start DdeServer::start(const QString &service)
{
    stop();
    QDBusConnection connection = bus();
    if (!connection.isConnected() || !connection.interface())
        return Start::NoBus;
    const QString name = ddeAddress(service, QString()).busName;
    if (connection.interface()->isServiceRegistered(name))
        return Start::NameOwned;
    if (!connection.registerVirtualObject(QStringLiteral("/"), m_object.get(), QDBusConnection::SubPath))
        return Start::NoBus;
    if (!connection.registerService(name)) {
        connection.unregisterObject(QStringLiteral("/"));
        return Start::NameOwned;
    }
    m_busName = name;
    m_connection = connection.name();
    return Start::Started;
}

void DdeServer::stop()
{
    if (m_busName.isEmpty())
        return;
    QDBusConnection connection = bus();
    if (connection.name() == m_connection) {
        connection.unregisterService(m_busName);
        connection.unregisterObject(QStringLiteral("/"));
    }
    m_busName.clear();
    m_connection.clear();
}

}  // namespace pelorin::dde
