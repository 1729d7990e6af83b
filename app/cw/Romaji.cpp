/*
 * Steps through a small state machine in which a consonant is held in m_token until a vowel
 * completes it, and then the syllable comes out as a key step. Both ways in offer their input to
 * syllable first, even when it is no letter, and go on to signs, blanks and digits when it
 * declines. A call that declines may still have changed the held token and state, so the order of
 * these tries matters.
 */
#include "cw/Romaji.h"

namespace pelorin::cw {

namespace {

struct PrefixRow {
    const char *token;
    int state;
    const char *vowels;  // the vowels the row keys, as syllable = token + vowel
};

// Tried in this order; "SH", "CH" and "C" are handled before.
constexpr PrefixRow kRows[] = {
    {"F", 2, "U"},    {"W", 2, "AO"},    {"R", 2, "AIUEO"}, {"Y", 2, "AUO"},  {"M", 2, "AIUEO"},
    {"H", 2, "AIEO"}, {"N", 2, "AIUEO"}, {"T", 2, "AUEO"},  {"S", 2, "AUEO"}, {"K", 2, "AIUEO"},
};

bool isVowel(QChar c) { return QStringLiteral("AIUEO").contains(c); }

}  // namespace

// Longer names are not cut: "KA" gains one blank, "SHI" stays as it is.
QString padded(const QString &name) { return name.leftJustified(3, QLatin1Char(' ')); }

KanaStep kanaKey(const QString &name, bool digit)
{
    // A digit's token goes without the prefix: "5" forwards "5  " and keys "5", while "," keys
    // "JAP_,".
    return {KanaStep::Key, padded(name), digit ? name : QStringLiteral("JAP_") + name};
}

bool RomajiParser::syllable(QChar upper, bool upperH, KanaStep &step)
{
    // A second N after a collected N is the syllabic n.
    if (upper == QLatin1Char('N') && m_state == 2 && m_token == QLatin1String("N")) {
        m_state = 1;
        m_token.clear();
        step = kanaKey(QStringLiteral("NN"));
        return true;
    }
    // A new consonant replaces the one held, so K, T, A gives "TA" and the K is lost. The double N
    // must be tested before this, or the second N would just replace the first.
    if (!upper.isNull() && QStringLiteral("KSTNMYRWFC").contains(upper)) {
        m_token = upper;
        m_state = 2;
        step = {KanaStep::Taken, {}, {}};
        return true;
    }
    // With a consonant held, H is left to the rows below, where it can turn S into "SH" or C into
    // "CH".
    if (upper == QLatin1Char('H') && m_state != 2) {
        m_token = QStringLiteral("H");
        m_state = 2;
        step = {KanaStep::Taken, {}, {}};
        return true;
    }
    // Prefix rows.
    if (m_state == 3 && (m_token == QLatin1String("SH") || m_token == QLatin1String("CH"))) {
        const QString prefix = m_token;
        m_state = 1;
        m_token.clear();
        if (upper == QLatin1Char('I')) {
            step = kanaKey(prefix + QLatin1Char('I'));
            return true;
        }
    } else if (m_state == 2 && m_token == QLatin1String("C")) {
        m_state = 3;
        m_token = QStringLiteral("CH");
        if (upper == QLatin1Char('H') && upperH) {
            step = {KanaStep::Taken, {}, {}};
            return true;
        }
    } else if (m_state == 2) {
        for (const PrefixRow &row : kRows) {
            if (m_token != QLatin1String(row.token))
                continue;
            // Cleared before the letter is looked at, so the consonant is dropped even when
            // nothing matches: K then a comma keys the comma alone.
            m_state = 1;
            m_token.clear();
            if (QLatin1String(row.token) == QLatin1String("S") && upper == QLatin1Char('H')) {
                m_token = QStringLiteral("SH");
                m_state = 3;
                step = {KanaStep::Taken, {}, {}};
                return true;
            }
            if (!upper.isNull() && QLatin1String(row.vowels).contains(upper)) {
                step = kanaKey(QLatin1String(row.token) + upper);
                return true;
            }
            break;
        }
    }
    // Lone vowels.
    if (!upper.isNull() && isVowel(upper)) {
        step = kanaKey(QString(upper));
        return true;
    }
    return false;
}

KanaStep RomajiParser::feedChar(QChar c)
{
    KanaStep step;
    // Anything but an ASCII letter becomes a null QChar, which syllable declines.
    const QChar upper = c.isLetter() && c.unicode() < 128 ? c.toUpper() : QChar();
    if (syllable(upper, c == QLatin1Char('H'), step))
        return step;
    if (QStringLiteral(",.?:;/-'_=\\").contains(c))
        return kanaKey(QString(c));
    if (c == QLatin1Char(' '))
        return {KanaStep::Space, QStringLiteral("SP "), {}};
    if (c.isDigit() && c.unicode() < 128)
        return kanaKey(QString(c), true);
    return {KanaStep::Fallback, {}, QString(c)};
}

KanaStep RomajiParser::feedKey(int keyCode, bool shifted)
{
    KanaStep step;
    const QChar upper = keyCode >= 65 && keyCode <= 90 ? QChar(keyCode) : QChar();
    if (syllable(upper, true, step))
        return step;
    struct Row {
        int code;
        int shift;  // 1 shifted, 0 not shifted, -1 any
        const char *forward;
        const char *token;
    };
    static constexpr Row kSigns[] = {
        {188, 1, "<", "<"},        {188, 0, ",", "JAP_,"},  {190, 1, ">", ">"},     {190, 0, ".", "JAP_."},
        {191, 1, "?", "JAP_?"},    {191, 0, "/", "JAP_/"},  {186, 1, ":", "JAP_:"}, {186, 0, ";", "JAP_;"},
        {189, -1, "-", "JAP_-"},   {222, -1, "'", "JAP_'"}, {193, 1, "_", "JAP__"}, {187, -1, "=", "JAP_="},
        {220, -1, "\\", "JAP_\\"}, {55, 1, "/", "/"},       {48, 1, "=", "="},
    };
    // Searched before the digits, so shifted 55 gives "/" where the digit branch would give "7".
    for (const Row &row : kSigns) {
        if (row.code == keyCode && (row.shift < 0 || row.shift == int(shifted)))
            return {KanaStep::Key, padded(QLatin1String(row.forward)), QLatin1String(row.token)};
    }
    if (keyCode == 193)
        return {};
    if (keyCode == 32)
        return {KanaStep::Space, QStringLiteral("SP "), {}};
    if ((keyCode >= 49 && keyCode <= 57) || (keyCode >= 97 && keyCode <= 105)) {
        // Both ranges map onto 1 to 9: 98 gives '1' + 1, which is "2", as does 50.
        const QString digit(QChar('1' + (keyCode >= 97 ? keyCode - 97 : keyCode - 49)));
        return kanaKey(digit, true);
    }
    if (keyCode == 48 || keyCode == 96)
        return kanaKey(QStringLiteral("0"), true);
    return {};
}

}  // namespace pelorin::cw
