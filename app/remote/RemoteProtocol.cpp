/*
 * Builds and reads the texts of the remote-control link. A constant token table drives the
 * reading: CommandScanner looks up each input position by its first byte, matches a token,
 * collects the value that its width and character class allow, and returns both. What a read cuts
 * off stays in the scanner, so each connection needs its own and must feed its reads in order.
 * LoginLines watches a byte stream for login lines and keeps only counters between reads. The
 * other functions keep no state and build, look up or check single texts.
 */
#include "remote/RemoteProtocol.h"

#include <array>

namespace pelorin::remote {

namespace {

using enum ValueChars;

// Token holds only a view of the text, so what is passed here must outlive the table, as string
// literals do.
constexpr Token plain(std::string_view text) { return {text, 0, None, Right::Any}; }
// The scanner reports these tokens like the others; whoever takes the Command has to check
// token->right before acting on it.
constexpr Token keying(std::string_view text, int width = 0, ValueChars chars = None)
{
    return {text, width, chars, Right::Key};
}

// The order is the order of the groups a client sends; the scanner does not depend on it.
constexpr std::array kTokens{
    Token{kLoginToken, kPasswordWidth, Line, Right::Any},
    // Modes
    plain("CW_1:"),
    plain("CWN_1:"),
    plain("CWR_1:"),
    plain("CWRN_1:"),
    plain("FM_1:"),
    plain("FMN_1:"),
    plain("AMN_1:"),
    plain("AM_1:"),
    plain("LSB_1:"),
    plain("USB_1:"),
    plain("CW_2:"),
    plain("CWN_2:"),
    plain("CWR_2:"),
    plain("CWRN_2:"),
    plain("FM_2:"),
    plain("FMN_2:"),
    plain("AMN_2:"),
    plain("AM_2:"),
    plain("USB_2:"),
    plain("LSB_2:"),
    // Tuning
    plain("MHZminus_1:"),
    plain("MHZplus_1:"),
    plain("MHZminus_2:"),
    plain("MHZplus_2:"),
    plain("KHZminus_1:"),
    plain("KHZplus_1:"),
    plain("KHZminus_2:"),
    plain("KHZplus_2:"),
    plain("HZminus_1:"),
    plain("HZplus_1:"),
    plain("HZminus_2:"),
    plain("HZplus_2:"),
    // Tracking, transmit, satellite
    plain("TCKN:"),
    plain("TCKR:"),
    plain("TCKOFF:"),
    keying("TXON:"),
    plain("TXOFF:"),
    plain("SATON:"),
    plain("SATOFF:"),
    // Keypad
    plain("ENTER_1:"),
    plain("ENTER_2:"),
    plain("NUM1:"),
    plain("NUM2:"),
    plain("NUM3:"),
    plain("NUM4:"),
    plain("NUM5:"),
    plain("NUM6:"),
    plain("NUM7:"),
    plain("NUM8:"),
    plain("NUM9:"),
    plain("NUM0:"),
    plain("NUM10:"),
    plain("OK:"),
    // kHz steps
    plain("STEP 0.25 khz:"),
    plain("STEP 0.1 khz:"),
    plain("STEP 0.5 khz:"),
    plain("STEP 1.0 khz:"),
    plain("STEP 5.0 khz:"),
    plain("STEP 6.25 khz:"),
    plain("STEP 10.0 khz:"),
    plain("STEP 12.5 khz:"),
    plain("STEP 15.0 khz:"),
    plain("STEP 20.0 khz:"),
    plain("STEP 25.0 khz:"),
    plain("STEP 50.0 khz:"),
    plain("STEP 100.0 khz:"),
    // Frequencies and the panel
    Token{"VFO1:", 11, Frequency, Right::Any},
    Token{"VFO2:", 11, Frequency, Right::Any},
    plain("FAST:"),
    plain("SLOW:"),
    plain("SCANPICON:"),
    plain("SCANPICOFF:"),
    plain("MEMPICON:"),
    plain("MEMPICOFF:"),
    plain("VFOPICON:"),
    plain("VFOPICOFF:"),
    plain("STEPPICON:"),
    plain("STEPPICOFF:"),
    plain("A>B:"),
    plain("A<B:"),
    plain("A<>B:"),
    plain("TRANSON:"),
    plain("TRANSOFF:"),
    keying("TUNERON:"),
    keying("TUNEROFF:"),
    keying("TONE1750:"),
    keying("TONEDUAL:"),
    keying("RCW_ON:"),
    plain("RCW_OFF:"),
    keying("RCW_C:", 3, Line),
    keying("RCW_JC:", 3, Line),
    // Rotor and repeater shift
    Token{"AZROTOR:", 3, Digits, Right::Any},
    Token{"ELROTOR:", 3, Digits, Right::Any},
    plain("OFFOFF:"),
    plain("OFFON:"),
    plain("OFFMINUS:"),
    plain("OFFPLUS:"),
};

// The count is fixed: a 45th entry does not compile until the number is raised, and a number set
// too high leaves empty keys at the end. "VFO1:" is also the tail of "TVFO1:", so a plain
// substring search for it finds both.
constexpr std::array<StatusKey, 44> kStatusKeys{{
    {"PW:", 5},       {"VFO1:", 11},       {"VFO2:", 11},        {"SMETER:", 60},     {"PMETER:", 60},
    {"DMETER:", 18},  {"KMETER:", 49},     {"TVFO1:", 15},       {"TVFO2:", 15},      {"BUSYON:", 0},
    {"BUSYOFF:", 0},  {"VFO1AM:", 0},      {"VFO1AMN:", 0},      {"VFO1FMN:", 0},     {"VFO1FM:", 0},
    {"VFO1CWNR:", 0}, {"VFO1CWR:", 0},     {"VFO1CWN:", 0},      {"VFO1CW:", 0},      {"VFO1USB:", 0},
    {"VFO1LSB:", 0},  {"VFO2AM:", 0},      {"VFO2FM:", 0},       {"VFO2CW:", 0},      {"VFO2USB:", 0},
    {"VFO2LSB:", 0},  {"VFO1MINUS:", 0},   {"VFO1MINUSOFF:", 0}, {"VFO2MINUS:", 0},   {"VFO2MINUSOFF:", 0},
    {"VFO1PLUS:", 0}, {"VFO1PLUSOFF:", 0}, {"VFO2PLUS:", 0},     {"VFO2PLUSOFF:", 0}, {"SATON:", 0},
    {"SATOFF:", 0},   {"CROSSON:", 0},     {"CROSSOFF:", 0},     {"TXON:", 0},        {"TXOFF:", 0},
    {"AZ:", 3},       {"EL:", 3},          {"FAST:", 0},         {"SLOW:", 0},
}};

// Tokens by their first byte, so that a position is compared with a handful of tokens only.
struct FirstByteIndex {
    std::array<std::vector<const Token *>, 256> byFirst;
    int longest = 0;
    FirstByteIndex()
    {
        for (const Token &t : kTokens) {
            // The cast matters because a plain char may be negative and would index outside the
            // 256 slots. The pointers stay valid because kTokens has static storage.
            byFirst[static_cast<unsigned char>(t.text.front())].push_back(&t);
            longest = std::max<int>(longest, int(t.text.size()) + t.width);
        }
    }
};

const FirstByteIndex &index()
{
    static const FirstByteIndex i;
    return i;
}

// Judges one character by itself, not the shape of the value: "1..2" passes as Frequency here and
// is turned down only by frequencyHz().
bool allowed(ValueChars chars, char c)
{
    switch (chars) {
    case Line:
        return c != '\r' && c != '\n';
    case Frequency:
        return (c >= '0' && c <= '9') || c == '.' || c == ',';
    case Digits:
        return c >= '0' && c <= '9';
    case None:
        break;
    }
    return false;
}

}  // namespace

std::span<const Token> commandTokens() { return kTokens; }

// The colon is part of the text: "TXON:" is found, "TXON" is not.
const Token *findToken(std::string_view text)
{
    for (const Token &t : kTokens)
        if (t.text == text)
            return &t;
    return nullptr;
}

// "abc" becomes "abcZZZZZZZ", and an empty password becomes ten times "Z".
QByteArray paddedPassword(const QString &password)
{
    QByteArray out = password.toLatin1();
    while (out.size() < kPasswordWidth)
        out.append('Z');
    return out;
}

// The CR LF is what makes this a whole line for LoginLines, which restarts its count there.
QByteArray loginText(const QString &password)
{
    return QByteArray(kLoginToken.data(), qsizetype(kLoginToken.size())) + paddedPassword(password) + "\r\n";
}

QByteArray keepAliveText(const QString &hostName, quint16 localPort)
{
    return hostName.toLatin1() + '/' + QByteArray::number(localPort);
}

// Builds the number digit by digit and lets the separators only check the grouping: "7.050.000"
// runs through 7, 7050 and 7050000.
qint64 frequencyHz(QByteArrayView text)
{
    constexpr qint64 kLowestHz = 100'000, kHighestHz = 512'000'000;
    qint64 hz = 0;
    int group = 0;   // digits in the current group
    int groups = 0;  // groups ended by a separator
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            if (++group > 3)
                return -1;
            hz = hz * 10 + (c - '0');
        } else if (c == '.' || c == ',') {
            // A separator needs digits before it, and only the first group may be shorter than
            // three: "7.050" passes this point, "7.05.000" does not.
            if (group == 0 || (groups > 0 && group != 3))
                return -1;
            group = 0;
            ++groups;
        } else {
            return -1;
        }
    }
    // The last group has no separator after it, so its length is checked here. At least one
    // separator is required, so "145500000" fails at its fourth digit and "500" fails here. Both
    // limits are themselves valid.
    if (groups == 0 || group != 3 || hz < kLowestHz || hz > kHighestHz)
        return -1;
    return hz;
}

std::span<const StatusKey> statusKeys() { return kStatusKeys; }

// Without a value the line is just the key and CR LF, as in "TXON:\r\n".
QByteArray statusLine(std::string_view key, const QString &value)
{
    return QByteArray(key.data(), qsizetype(key.size())) + value.toLatin1() + "\r\n";
}

std::vector<Command> CommandScanner::feed(const QByteArray &bytes)
{
    std::vector<Command> out;
    const QByteArray buf = m_pending + bytes;
    // The kept bytes are now part of buf; left in place they would be scanned again with the next
    // read.
    m_pending.clear();
    const qsizetype n = buf.size();
    const char *data = buf.constData();
    qsizetype i = 0;
    while (i < n) {
        const auto &candidates = index().byFirst[static_cast<unsigned char>(data[i])];
        const Token *match = nullptr;
        bool cut = false;  // the input ends inside a token that may still come
        for (const Token *t : candidates) {
            const qsizetype len = qsizetype(t->text.size());
            // Near the end of the input only the bytes that are there are compared, so "TXO" still
            // agrees with "TXON:" and "TXOFF:" and is recorded as cut.
            const qsizetype have = std::min(len, n - i);
            if (std::string_view(data + i, size_t(have)) != t->text.substr(0, size_t(have)))
                continue;
            if (have < len)
                cut = true;
            else if (!match || len > qsizetype(match->text.size()))
                match = t;
        }
        if (match) {
            const qsizetype start = i + qsizetype(match->text.size());
            qsizetype end = start;
            while (end < n && end - start < match->width && allowed(match->chars, data[end]))
                ++end;
            // "AZROTOR:18" at the end of a read waits, since a third digit may follow: "0" then
            // makes it 180, while CR ends it at 18. The token is kept along with its value, so the
            // next read matches it afresh. A token of width 0 never waits.
            if (end == n && end - start < match->width) {
                // The value may go on in the next read.
                m_pending = buf.mid(i);
                return out;
            }
            out.push_back({match, buf.mid(start, end - start)});
            // Goes on behind the value, so token text inside a password is not taken for a
            // command. The character that ended the value is scanned next.
            i = end;
            continue;
        }
        if (cut) {
            m_pending = buf.mid(i);
            return out;
        }
        // No token starts here, so one byte is dropped; line ends and "ONLINE:" pass through this
        // way.
        ++i;
    }
    return out;
}

bool LoginLines::feed(QByteArrayView bytes)
{
    for (const char c : bytes) {
        // Once over the bound, nothing more is counted or matched, so a login that comes later
        // cannot bring the count back down.
        if (over())
            return false;
        ++m_since;
        if (c == '\r' || c == '\n') {
            // Only a line with a login restarts the count; other lines keep adding to it. After CR
            // LF the count stands at 1, because the LF comes after the restart.
            if (m_login)
                m_since = 0;
            m_login = false;
            m_matched = 0;
            continue;
        }
        // The token may stand anywhere in the line, so a login sent right behind a keep-alive
        // without a line end is still found. The progress survives between reads.
        if (c == kLoginToken[size_t(m_matched)]) {
            if (++m_matched == int(kLoginToken.size())) {
                m_login = true;
                m_matched = 0;
            }
        } else {
            // The byte that breaks a match may itself begin the next one: in "PPW:" the second "P"
            // counts as the first character matched.
            m_matched = c == kLoginToken[0] ? 1 : 0;
        }
    }
    return !over();
}

QString escapeControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // Two hex digits with a leading zero, so a tab becomes "<09>". toUpper() touches only this
        // piece, not the rest of the text.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += QStringLiteral("<%1>").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

}  // namespace pelorin::remote
