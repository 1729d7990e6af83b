/*
 * Keeps the DCS codes in one compile-time list and finds entries by text, by button or by cyclic
 * steps. A second array, computed from the list, turns a button number into a place, so there is
 * no second list to keep in step by hand. The build checks the list for order and for complete
 * button numbers. Lookups hand out pointers and references into the list itself, which position()
 * uses to find a place by address.
 */
#include "tones/DcsCodes.h"

#include "core/Radio.h"

namespace pelorin::tones {

namespace {

constexpr DcsCode code(const char *text, int button) { return DcsCode{text, button}; }

// Ascending, each code with its dialog button. The buttons follow the dialog's columns, not the code
// order, so the list is the only way from a code to its button and back.
constexpr std::array<DcsCode, DcsCodeTable::kSize> kCodes = {{
    // First digit 0
    code("023", 1),
    code("025", 2),
    code("026", 3),
    code("031", 4),
    code("032", 5),
    code("036", 6),
    code("043", 7),
    code("047", 8),
    code("051", 49),
    code("053", 50),
    code("054", 51),
    code("065", 52),
    code("071", 53),
    code("072", 54),
    code("073", 55),
    code("074", 56),
    // First digit 1
    code("114", 97),
    code("115", 103),
    code("116", 9),
    code("122", 10),
    code("125", 11),
    code("131", 12),
    code("132", 13),
    code("134", 14),
    code("143", 15),
    code("145", 16),
    code("152", 57),
    code("155", 58),
    code("156", 59),
    code("162", 60),
    code("165", 61),
    code("172", 62),
    code("174", 63),
    // First digit 2
    code("205", 64),
    code("212", 98),
    code("223", 104),
    code("225", 17),
    code("226", 18),
    code("243", 19),
    code("244", 20),
    code("245", 21),
    code("246", 22),
    code("251", 23),
    code("252", 24),
    code("255", 65),
    code("261", 66),
    code("263", 67),
    code("265", 68),
    code("266", 69),
    code("271", 70),
    code("274", 71),
    // First digit 3
    code("306", 72),
    code("311", 99),
    code("315", 102),
    code("325", 25),
    code("331", 26),
    code("332", 27),
    code("343", 28),
    code("346", 29),
    code("351", 30),
    code("356", 31),
    code("364", 32),
    code("365", 73),
    code("371", 74),
    // First digit 4
    code("411", 75),
    code("412", 76),
    code("413", 77),
    code("423", 78),
    code("431", 79),
    code("432", 80),
    code("445", 100),
    code("446", 96),
    code("452", 33),
    code("454", 34),
    code("455", 35),
    code("462", 36),
    code("464", 37),
    code("465", 38),
    code("466", 39),
    // First digit 5
    code("503", 40),
    code("506", 81),
    code("516", 82),
    code("523", 83),
    code("526", 84),
    code("532", 85),
    code("546", 86),
    code("565", 87),
    // First digit 6
    code("606", 88),
    code("612", 101),
    code("624", 95),
    code("627", 41),
    code("631", 42),
    code("632", 43),
    code("654", 44),
    code("662", 45),
    code("664", 46),
    // First digit 7
    code("703", 47),
    code("712", 48),
    code("723", 89),
    code("731", 90),
    code("732", 91),
    code("734", 92),
    code("743", 93),
    code("754", 94),
}};

// Option button number -> place in kCodes.
constexpr std::array<int, DcsCodeTable::kSize + 1> buttonIndex()
{
    // Slot 0 belongs to no button and stays 0; byButton refuses 0 before reading it. Button 49
    // carries "051", the ninth code, so out[49] is 8.
    std::array<int, DcsCodeTable::kSize + 1> out{};
    for (int i = 0; i < DcsCodeTable::kSize; ++i)
        out[kCodes[i].button] = i;
    return out;
}
constexpr auto kByButton = buttonIndex();

// The table is sound: ascending texts of digits 0..7, and every button 1..104 used exactly once.
constexpr bool tableIsSound()
{
    std::array<bool, DcsCodeTable::kSize + 1> used{};
    for (int i = 0; i < DcsCodeTable::kSize; ++i) {
        const DcsCode &c = kCodes[i];
        for (int d = 0; d < 3; ++d)
            if (c.text[d] < '0' || c.text[d] > '7')
                return false;
        // The range is tested before used[] is indexed. With 104 entries, each in 1..104 and none
        // repeated, no button can be left out, so gaps need no test of their own.
        if (c.text[3] != '\0' || c.button < 1 || c.button > DcsCodeTable::kSize || used[c.button])
            return false;
        used[c.button] = true;
        if (i > 0) {
            const char *a = kCodes[i - 1].text;
            // Digits 0..7 read as octal keep the order of the texts: "047" is 39 and "051" is 41.
            // Equal values fail too, so no code can stand twice.
            const int before = (a[0] - '0') * 64 + (a[1] - '0') * 8 + (a[2] - '0');
            const int now = (c.text[0] - '0') * 64 + (c.text[1] - '0') * 8 + (c.text[2] - '0');
            if (before >= now)
                return false;
        }
    }
    return true;
}
static_assert(tableIsSound());

}  // namespace

CatFrame DcsCode::frame(cat::Vfo vfo) const { return *Radio::dcsFrame(vfo, number()); }

const std::array<DcsCode, DcsCodeTable::kSize> &DcsCodeTable::codes() { return kCodes; }

const DcsCode *DcsCodeTable::find(const QString &text)
{
    for (const DcsCode &c : kCodes)
        if (text == QLatin1String(c.text))
            return &c;
    return nullptr;
}

const DcsCode *DcsCodeTable::byButton(int n)
{
    if (n < 1 || n > kSize)
        return nullptr;
    return &kCodes[kByButton[n]];
}

int DcsCodeTable::position(const DcsCode &code)
{
    // An entry of the list itself is known by its address, and its place is the distance from the
    // start.
    if (&code >= kCodes.data() && &code < kCodes.data() + kSize)
        return int(&code - kCodes.data());
    // A copy of an entry: find it by its text.
    const DcsCode *entry = find(code.code());
    // A text outside the list counts as place 0, so the result can be used as an index and
    // stepping goes on from "023".
    return entry ? int(entry - kCodes.data()) : 0;
}

const DcsCode &DcsCodeTable::stepped(const DcsCode &code, int steps)
{
    // In C++ the remainder of a negative number is negative or zero, so kSize is added and the
    // remainder taken again. One step down from "023": (0 - 1) % 104 is -1, plus 104 is 103, which
    // is "754".
    const int k = ((position(code) + steps) % kSize + kSize) % kSize;
    return kCodes[k];
}

const DcsCode &DcsCodeTable::next(const DcsCode &code) { return stepped(code, 1); }
const DcsCode &DcsCodeTable::previous(const DcsCode &code) { return stepped(code, -1); }

}  // namespace pelorin::tones
