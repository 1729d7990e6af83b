// Romaji to kana: the parser that collects typed consonants into syllables and turns them into Wabun
// key names. One parser serves the type-ahead sender and the live box, so that text keyed by the two
// is one stream.
#pragma once

#include <QString>

namespace pelorin::cw {

// What one typed character or key comes to.
struct KanaStep {
    enum Kind {
        Taken,     // collected (a consonant, a prefix), nothing keyed
        Key,       // forward `forward` (three characters) and key `token` with the Wabun table
        Space,     // forward "SP " and pause the character gap
        Fallback,  // not Japanese: the character goes to the international table unforwarded
        Nothing,   // keys nothing
    };
    Kind kind = Nothing;
    QString forward;
    QString token;
};

class RomajiParser {
public:
    // One character of a text (the type-ahead sender).
    KanaStep feedChar(QChar c);
    // One released key of the live box: its key code and whether only Shift was held.
    KanaStep feedKey(int keyCode, bool shifted);

    QString collected() const { return m_token; }
    int state() const { return m_state; }

private:
    // Consonants, prefixes and lone vowels, shared by both ways in; `upper` is the letter in upper
    // case, `upperH` whether an H was typed upper case (the C row takes only that one). False
    // when the letter goes on to the signs.
    bool syllable(QChar upper, bool upperH, KanaStep &step);

    QString m_token;  // "", one consonant, "SH" or "CH"
    int m_state = 0;  // 0/1 nothing, 2 one consonant, 3 "SH"/"CH"
};

// The key name of a syllable, sign or digit and its forwarded name ("KA" -> "JAP_KA", "KA ").
KanaStep kanaKey(const QString &name, bool digit = false);
// A name padded on the right with blanks to three characters.
QString padded(const QString &name);

}  // namespace pelorin::cw
