/*
 * Holds one conversation with a server, named by a service and a topic, over D-Bus. open() maps
 * the pair to a bus name and object path, subscribes to the server's Advise signal and watches the
 * bus name for a change of owner. The outgoing operations all pass through call(), which sends the
 * message without blocking and hands the reply and a result code to a callback. close() raises a
 * generation number, and replies to calls from an earlier generation are dropped.
 */
#include "platform/DdeClient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPointer>

#include <algorithm>

namespace pelorin::dde {

namespace {

// One name element of the mapping: lower case, [a-z0-9_] kept, the rest "_". A bus name element may
// not begin with a digit or be empty, so such an element gets a leading "_".
QString element(const QString &name, bool busName)
{
    QString out;
    out.reserve(name.size() + 1);
    for (const QChar c : name.toLower()) {
        const bool kept = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
        out.append(kept ? c : QChar(u'_'));
    }
    // The service "847 Log" becomes "_847_log", while the same text as a topic stays "847_log",
    // since path elements may begin with a digit. Different names can meet in one element: "a-b"
    // and "A_B" both give "a_b".
    if (out.isEmpty() || (busName && out.at(0).isDigit()))
        out.prepend(u'_');
    return out;
}

QString g_busName;  // the connection named by useBus(), empty for the session bus

}  // namespace

Address ddeAddress(const QString &service, const QString &topic)
{
    return {QLatin1String(kNamePrefix) + element(service, true), QStringLiteral("/") + element(topic, false)};
}

QDBusConnection bus() { return g_busName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(g_busName); }

// Belongs before any open(): clients ask bus() afresh for each call and for the disconnect, so a
// switch in mid-conversation would send those to another connection. The result tells whether the
// chosen bus is connected.
bool useBus(const QString &address)
{
    if (!g_busName.isEmpty())
        QDBusConnection::disconnectFromBus(g_busName);
    g_busName.clear();
    if (address.isEmpty())
        return QDBusConnection::sessionBus().isConnected();
    // Each call takes a new connection name, because connectToBus() hands back the existing
    // connection when a name is already known.
    static int serial = 0;
    g_busName = QStringLiteral("pelorin-dde-%1").arg(++serial);
    return QDBusConnection::connectToBus(address, g_busName).isConnected();
}

DdeClient::DdeClient(QObject *parent) : QObject(parent) { }

// The owner watcher and the watchers of pending calls are children of this object and go with it,
// so callbacks still waiting are not run.
DdeClient::~DdeClient() { disconnectSignal(); }

// Does not check that a server is there: a missing one shows up as the failure of the first call.
void DdeClient::open(const QString &service, const QString &topic)
{
    close();
    m_service = service;
    m_topic = topic;
    m_address = ddeAddress(service, topic);
    m_open = true;
    m_gone = false;
    // The slot is found by its text at run time, so onAdvise must keep this signature.
    // disconnectSignal() has to repeat the same arguments to undo the subscription.
    bus().connect(m_address.busName, m_address.path, QLatin1String(kInterface), QStringLiteral("Advise"), this,
                  SLOT(onAdvise(QString, QString)));
    m_watcher = new QDBusServiceWatcher(m_address.busName, bus(), QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &DdeClient::onOwnerChanged);
}

void DdeClient::close()
{
    if (!m_open)
        return;
    disconnectSignal();
    // Later: the conversation may end from inside the watcher's own signal.
    m_watcher->disconnect(this);
    m_watcher->deleteLater();
    m_watcher = nullptr;
    m_open = false;
    // Ends the calls still under way: a request sent in generation 3 finds 4 when its reply comes,
    // and its callback is never run. Callers must not wait for it.
    ++m_generation;
}

void DdeClient::disconnectSignal()
{
    if (!m_open)
        return;
    bus().disconnect(m_address.busName, m_address.path, QLatin1String(kInterface), QStringLiteral("Advise"), this,
                     SLOT(onAdvise(QString, QString)));
}

QString DdeClient::topic() const { return m_open ? m_service + u'|' + m_topic : QString(); }

void DdeClient::onAdvise(const QString &item, const QString &text)
{
    if (!m_open || m_gone)
        return;
    // Oversized text is not passed on. The receiver gets the item name, cut to the limit, and the
    // longer of the two lengths.
    if (item.size() <= kMaxTextChars && text.size() <= kMaxTextChars)
        emit advised(item, text);
    else
        emit adviseTooLong(item.left(kMaxTextChars), std::max(item.size(), text.size()));
}

void DdeClient::onOwnerChanged(const QString &name, const QString &oldOwner, const QString &)
{
    // A name that merely appears (no owner before) is no server of this conversation going.
    if (!m_open || m_gone || name != m_address.busName || oldOwner.isEmpty())
        return;
    // Set before the signal, so serverGone is emitted once per open(). A direct handover to a new
    // owner counts as going too, and advises are then ignored until open() is called again.
    m_gone = true;
    emit serverGone();
}

void DdeClient::call(const QString &method, const QList<QVariant> &args,
                     std::function<void(const QDBusMessage &reply, int failure)> then)
{
    // Here the callback runs before call() returns; in the other cases it runs later, from the
    // event loop.
    if (!m_open) {
        then(QDBusMessage(), kNotOpen);
        return;
    }
    QDBusMessage msg =
        QDBusMessage::createMethodCall(m_address.busName, m_address.path, QLatin1String(kInterface), method);
    msg.setArguments(args);
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(msg, kCallTimeoutMs), this);
    const quint64 generation = m_generation;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation, then = std::move(then)](QDBusPendingCallWatcher *w) {
                // Placed before the generation check so that the watcher of a dropped reply is
                // freed too.
                w->deleteLater();
                if (generation != m_generation)
                    return;  // the conversation it belonged to has ended
                const QDBusMessage reply = w->reply();
                if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == QLatin1String(kTooLongError))
                    then(reply, kTooLong);
                else if (reply.type() == QDBusMessage::ErrorMessage)
                    then(reply, int(w->error().type()) ? int(w->error().type()) : int(QDBusError::Other));
                else
                    then(reply, kOk);
            });
}

namespace {
// A Boolean answer: kOk for true, kRefused for false or anything else.
int boolAnswer(const QDBusMessage &reply, int failure)
{
    // A failed call keeps its code, so kRefused means that the server did answer, but without a
    // true.
    if (failure != kOk)
        return failure;
    const QList<QVariant> args = reply.arguments();
    return !args.isEmpty() && args.first().toBool() ? kOk : kRefused;
}
}  // namespace

// The reply's contents are ignored: any reply that is not an error counts as kOk. The updates
// themselves arrive through onAdvise().
void DdeClient::startAdvise(const QString &item, Done done)
{
    call(QStringLiteral("StartAdvise"), {item},
         [done = std::move(done)](const QDBusMessage &, int failure) { done(failure); });
}

void DdeClient::poke(const QString &item, const QString &text, Done done)
{
    call(QStringLiteral("Poke"), {item, text},
         [done = std::move(done)](const QDBusMessage &reply, int failure) { done(boolAnswer(reply, failure)); });
}

void DdeClient::execute(const QString &command, Done done)
{
    call(QStringLiteral("Execute"), {command},
         [done = std::move(done)](const QDBusMessage &reply, int failure) { done(boolAnswer(reply, failure)); });
}

// An empty text is a valid answer and arrives as an empty string with kOk; nullopt comes only with
// a failure code. A reply without arguments counts as kRefused.
void DdeClient::request(const QString &item, std::function<void(std::optional<QString>, int)> done)
{
    call(QStringLiteral("Request"), {item}, [done = std::move(done)](const QDBusMessage &reply, int failure) {
        if (failure != kOk || reply.arguments().isEmpty()) {
            done(std::nullopt, failure != kOk ? failure : kRefused);
            return;
        }
        QString text = reply.arguments().first().toString();
        if (text.size() > kMaxTextChars) {
            done(std::nullopt, kTooLong);  // no answer of ours is that long
            return;
        }
        done(std::move(text), kOk);
    });
}

}  // namespace pelorin::dde
