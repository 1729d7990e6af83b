// A DDE server on D-Bus, the counterpart of DdeClient (same mapping, same interface): it owns the
// bus name of one service and answers Request, Poke, Execute and StartAdvise on every topic's path.
// It never sends Advise. Item names and commands reach the handlers as the client wrote them; a call
// with an argument longer than kMaxTextChars (DdeClient.h), whatever its type (a string, a byte
// array, a list of strings, a variant), or with an argument that is no text at all, is answered with
// the error kTooLongError and reaches no handler.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace pelorin::dde {

class DdeServer : public QObject {
    Q_OBJECT
public:
    explicit DdeServer(QObject *parent = nullptr);
    ~DdeServer() override;

    enum class Start { Started, NoBus, NameOwned };
    // Takes the service's bus name on bus(). NameOwned: another server of the service runs.
    Start start(const QString &service);
    void stop();
    bool running() const { return !m_busName.isEmpty(); }

    // The text of `item` on `topic`, or nothing (the NoData error).
    std::function<std::optional<QString>(const QString &topic, const QString &item)> onRequest;
    std::function<bool(const QString &topic, const QString &item, const QString &text)> onPoke;
    std::function<bool(const QString &topic, const QString &command)> onExecute;

private:
    class Object;
    std::unique_ptr<Object> m_object;
    QString m_busName, m_connection;
};

}  // namespace pelorin::dde
