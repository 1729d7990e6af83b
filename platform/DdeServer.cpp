#include "platform/DdeServer.h"

#include "platform/DdeClient.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>

#include <algorithm>

namespace pelorin::dde {

namespace {

// The length of an argument as the text a handler would get of it: characters of a string, bytes
// of a byte array, the sum of a list of strings; -1 for what is no text at all (an array of
// anything else, a structure, a map), which no call of ours takes.
qsizetype textLength(const QVariant &a)
{
    switch (a.typeId()) {
    case QMetaType::QString:
        return a.toString().size();
    case QMetaType::QByteArray:
        return a.toByteArray().size();
    case QMetaType::QStringList: {
        qsizetype n = 0;
        for (const QString &s : a.toStringList())
            n += s.size();
        return n;
    }
    default:
        break;
    }
    if (a.typeId() == qMetaTypeId<QDBusVariant>())
        return textLength(a.value<QDBusVariant>().variant());
    if (a.typeId() == qMetaTypeId<QDBusObjectPath>())
        return a.value<QDBusObjectPath>().path().size();
    if (a.typeId() == qMetaTypeId<QDBusSignature>())
        return a.value<QDBusSignature>().signature().size();
    if (a.typeId() == qMetaTypeId<QDBusArgument>())
        return -1;
    return a.toString().size();  // a number or a truth value
}

}  // namespace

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
        // A peer's text never reaches a handler when it is too long to be one of ours, whatever
        // type it came as (a string, a byte array, a list, inside a variant): the refusal costs
        // nothing, whatever the peer sent. What is no text at all is refused the same way.
        const bool tooLong = std::any_of(args.begin(), args.end(), [](const QVariant &a) {
            const qsizetype n = textLength(a);
            return n < 0 || n > kMaxTextChars;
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
