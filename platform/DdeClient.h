// DDE conversations between programs, carried on D-Bus. A DDE service S with topic T is the bus name
// "org.pelorin.dde.s" and the object path "/t" (both lower-cased, every character other than a-z, 0-9
// and "_" made "_"), interface "org.pelorin.Dde":
//
//   Request(item) -> s      the item's text; error "org.pelorin.Dde.NoData" when it has none
//   Poke(item, text) -> b   sets the item; false when the server refuses it
//   Execute(command) -> b
//   StartAdvise(item)       asks for the item's changes (a hot link)
//   signal Advise(item, text)
//
// Item names match without regard to case. The client and the program's DDE server share this
// mapping (ddeAddress) so that both sides always agree on the names.
//
// The client never blocks: each call answers through its callback, from the event loop. It watches
// the service's bus name while a conversation is open: the server that releases it, or loses it to
// another process, ends the conversation from its side (serverGone()).
//
// A text longer than kMaxTextChars is refused by the program's server with the error
// "org.pelorin.Dde.TooLong", and an Advise or a Request's answer longer than that is dropped by the
// client (kTooLong): no peer's message keeps the window thread for more than a moment.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QDBusConnection;
class QDBusMessage;
class QDBusServiceWatcher;

namespace pelorin::dde {

inline constexpr char kInterface[] = "org.pelorin.Dde";
inline constexpr char kNoDataError[] = "org.pelorin.Dde.NoData";
inline constexpr char kNamePrefix[] = "org.pelorin.dde.";
inline constexpr char kTooLongError[] = "org.pelorin.Dde.TooLong";
// The longest item, text or command either side takes.
inline constexpr int kMaxTextChars = 4096;

// Where a DDE service and topic are on the bus.
struct Address {
    QString busName;  // "org.pelorin.dde.nfw32"
    QString path;     // "/nfw_data"
};
Address ddeAddress(const QString &service, const QString &topic);

// The bus the conversations run on: the session bus, or the one a test or a tool named.
QDBusConnection bus();
// Connects the conversations to the bus at `address` from now on (an empty address: the session bus
// again). Returns whether that bus answers.
bool useBus(const QString &address);

// Failure numbers a call reports besides the bus's own (QDBusError::ErrorType values).
enum Failure {
    kOk = 0,
    kRefused = 1001,  // the server answered false
    kNotOpen = 1002,  // no conversation is open
    kTooLong = 1003,  // the server refused a text longer than it takes (kTooLongError)
};

class DdeClient : public QObject {
    Q_OBJECT
public:
    explicit DdeClient(QObject *parent = nullptr);
    ~DdeClient() override;

    // The call's outcome: kOk, or the failure's number.
    using Done = std::function<void(int failure)>;

    // Opens a conversation with `service`'s `topic`: from now on its Advise signals arrive as
    // advised(). Ends the conversation held before. Nothing is sent yet.
    void open(const QString &service, const QString &topic);
    // Ends the conversation: no more advised(), and the answers of calls still on their way are
    // dropped.
    void close();
    bool isOpen() const { return m_open; }
    // "service|topic" of the open conversation, empty when none.
    QString topic() const;

    void startAdvise(const QString &item, Done done);
    void poke(const QString &item, const QString &text, Done done);
    void execute(const QString &command, Done done);
    void request(const QString &item, std::function<void(std::optional<QString> text, int failure)> done);

    // How long a call may take before it counts as failed (the bus's NoReply).
    static constexpr int kCallTimeoutMs = 2000;

signals:
    // The server changed an item it was asked to advise; `item` as the server names it.
    void advised(const QString &item, const QString &text);
    // An Advise was dropped for a text (or item) of `size` characters, over kMaxTextChars.
    void adviseTooLong(const QString &item, qsizetype size);
    // The open conversation's server has released its bus name or another process took it: its
    // hot links are gone. Once per conversation; the conversation stays open until close().
    void serverGone();

private slots:
    void onAdvise(const QString &item, const QString &text);
    void onOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

private:
    void call(const QString &method, const QList<QVariant> &args,
              std::function<void(const QDBusMessage &reply, int failure)> then);
    void disconnectSignal();

    bool m_open = false;
    QString m_service, m_topic;
    Address m_address;
    quint64 m_generation = 0;
    QDBusServiceWatcher *m_watcher = nullptr;  // the open conversation's service name
    bool m_gone = false;
};

}  // namespace pelorin::dde
