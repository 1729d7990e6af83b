// The remote-control protocol shared by the server and the client: the command tokens with the width
// of their values and the rights they need, the login text, the status keys, and the scanner that
// finds the commands in what arrives on a connection.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <span>
#include <string_view>
#include <vector>

namespace pelorin::remote {

// What a command needs of the connection that sends it.
enum class Right {
    Any,  // every logged-in connection
    Key,  // full rights only: the command keys the transmitter or a tone on it
};

// Which characters a value may hold; the value ends at the first other character or at its width.
enum class ValueChars {
    None,       // no value
    Line,       // anything but CR and LF
    Frequency,  // digits, "." and ","
    Digits,     // digits only
};

struct Token {
    std::string_view text;  // ends with ":"
    int width = 0;          // characters of the value after the token, at most
    ValueChars chars = ValueChars::None;
    Right right = Right::Any;
};

// The login token and its value: the password padded with "Z" to ten characters.
inline constexpr std::string_view kLoginToken = "PW:";
inline constexpr int kPasswordWidth = 10;

// Every token a client sends, the login first.
std::span<const Token> commandTokens();
// The entry of a token, or nullptr.
const Token *findToken(std::string_view text);

// The password as it travels: padded with "Z" to ten characters; a longer one unchanged.
QByteArray paddedPassword(const QString &password);
// The login a client sends: "PW:" + the padded password + CR LF.
QByteArray loginText(const QString &password);

// The keep-alive a client sends every five seconds: its host name, "/" and its local port (no line
// end), the login again, and "ONLINE:" (no line end).
inline constexpr int kKeepAliveMs = 5000;
inline constexpr std::string_view kOnlineText = "ONLINE:";
QByteArray keepAliveText(const QString &hostName, quint16 localPort);

// The frequency in Hz that a frequency text names: groups of three digits after the first group,
// separated by "." or "," ("145.500.000", "145.500,000", "7.050.000", "500.000"), between 100 kHz
// and 512 MHz. -1 for anything else.
qint64 frequencyHz(QByteArrayView text);

// A status line the server sends: a key, its value and CR LF. The client takes `width` characters
// after the key.
struct StatusKey {
    std::string_view text;
    int width = 0;
};
std::span<const StatusKey> statusKeys();
QByteArray statusLine(std::string_view key, const QString &value = QString());

// One command found in the input.
struct Command {
    const Token *token = nullptr;
    QByteArray value;
};

// Finds the commands in the bytes of a connection, in the order they came. A token or a value cut
// by the end of a read is kept and completed by the next read; bytes that start no token are
// dropped, so what is kept never grows beyond one token and its value. A value is never searched
// for tokens.
class CommandScanner {
public:
    // The most a scanner keeps between reads.
    static constexpr int kMaxPending = 64;

    std::vector<Command> feed(const QByteArray &bytes);
    const QByteArray &pending() const { return m_pending; }
    void clear() { m_pending.clear(); }

private:
    QByteArray m_pending;
};

// What a connection without a login has sent since its last whole login line ("PW:" up to the end
// of its line): a login line, or a keep-alive with its host name, is a few hundred bytes at most, so
// more than kMost bytes without one is no login, and the connection is not read further.
class LoginLines {
public:
    static constexpr int kMost = 512;

    // Takes what was read; false once more than kMost bytes have come without a whole login line
    // (and from then on).
    bool feed(QByteArrayView bytes);
    // The most that may be read before the bound is passed (one more passes it).
    int room() const { return kMost - m_since; }
    bool over() const { return m_since > kMost; }

private:
    int m_since = 0;       // bytes since the end of the last whole login line
    int m_matched = 0;     // of "PW:", matched so far on this line
    bool m_login = false;  // this line holds "PW:"
};

// A text with its control characters written as "<0D>", "<0A>", ... for a log line.
QString escapeControls(const QString &text);

}  // namespace pelorin::remote
