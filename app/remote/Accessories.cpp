#include "remote/Accessories.h"

#include <QDebug>

#include <map>
#include <set>
#include <string>
#include <utility>

namespace pelorin::remote {

namespace {

std::map<std::string, Accessory, std::less<>> &table()
{
    static std::map<std::string, Accessory, std::less<>> t;
    return t;
}

// The tokens noted since their accessory was last registered or unregistered: a station that sends
// one again and again fills no list.
std::set<std::string, std::less<>> &noted()
{
    static std::set<std::string, std::less<>> n;
    return n;
}

std::function<void(const QString &)> &noteSlot()
{
    static std::function<void(const QString &)> n;
    return n;
}

void note(const QString &text)
{
    if (noteSlot())
        noteSlot()(text);
    else
        qInfo().noquote() << text;
}

}  // namespace

void registerAccessory(std::string_view token, Accessory accessory)
{
    table()[std::string(token)] = std::move(accessory);
    noted().erase(std::string(token));
}

void unregisterAccessory(std::string_view token)
{
    if (auto it = table().find(token); it != table().end())
        table().erase(it);
    noted().erase(std::string(token));
}

bool hasAccessory(std::string_view token)
{
    const auto it = table().find(token);
    return it != table().end() && it->second.run;
}

bool runAccessory(std::string_view token, const QByteArray &value)
{
    const auto it = table().find(token);
    if (it == table().end() || !it->second.run) {
        if (!noted().insert(std::string(token)).second)
            return false;
        note(QString::fromLatin1(token.data(), qsizetype(token.size())) + QStringLiteral(" not available yet"));
        return false;
    }
    // A copy: the action may register or unregister accessories.
    const auto run = it->second.run;
    return run(value);
}

bool accessoryOn(std::string_view token)
{
    const auto it = table().find(token);
    return it != table().end() && it->second.isOn && it->second.isOn();
}

void setAccessoryNote(std::function<void(const QString &)> n) { noteSlot() = std::move(n); }

QByteArray cwKeyName(const QByteArray &field, bool japanese)
{
    QByteArray key = field;
    key.replace(' ', QByteArray());
    if (key.isEmpty() || key == "SP")
        return {};
    if (!japanese)
        return key;
    // Digits and the two Wabun signals "<" (start) and ">" (end) are the same keys in either table.
    if (key == "<" || key == ">")
        return key;
    bool digits = true;
    for (char c : key)
        digits = digits && c >= '0' && c <= '9';
    return digits ? key : "JAP_" + key;
}

}  // namespace pelorin::remote
