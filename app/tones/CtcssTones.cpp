/*
 * Holds the CTCSS tones in one constant table and looks rows up by their text. The lookups build
 * on each other: find asks indexOf, and indexOf scans rows(), so both agree on which texts name a
 * tone. The table lives until the program ends, so pointers and references into it stay valid.
 */
#include "tones/CtcssTones.h"

namespace pelorin::tones {

const std::array<CtcssTone, CtcssToneTable::kCount> &CtcssToneTable::rows()
{
    // A row's position is the index that lookups and stepping use, so reordering rows changes the
    // stepping. Columns 1 to 3 hold ten tones, column 4 nine.
    static const std::array<CtcssTone, kCount> table = {{
        {"67.0", 0x3F, "Option38", 1, 1},  {"69.3", 0x39, "Option34", 1, 2},  {"71.9", 0x1F, "Option14", 1, 3},
        {"74.4", 0x3E, "Option33", 1, 4},  {"77.0", 0x0F, "Option29", 1, 5},  {"79.7", 0x3D, "Option25", 1, 6},
        {"82.5", 0x1E, "Option21", 1, 7},  {"85.4", 0x3C, "Option42", 1, 8},  {"88.5", 0x0E, "Option46", 1, 9},
        {"91.5", 0x3B, "Option50", 1, 10}, {"94.8", 0x1D, "Option37", 2, 1},  {"97.4", 0x3A, "Option17", 2, 2},
        {"100.0", 0x0D, "Option13", 2, 3}, {"103.5", 0x1C, "Option32", 2, 4}, {"107.2", 0x0C, "Option28", 2, 5},
        {"110.9", 0x1B, "Option24", 2, 6}, {"114.8", 0x0B, "Option20", 2, 7}, {"118.8", 0x1A, "Option41", 2, 8},
        {"123.0", 0x0A, "Option45", 2, 9}, {"127.3", 0x19, "Option9", 2, 10}, {"131.8", 0x09, "Option36", 3, 1},
        {"136.5", 0x18, "Option16", 3, 2}, {"141.3", 0x08, "Option12", 3, 3}, {"146.2", 0x17, "Option31", 3, 4},
        {"151.4", 0x07, "Option27", 3, 5}, {"156.7", 0x16, "Option23", 3, 6}, {"162.2", 0x06, "Option19", 3, 7},
        {"167.9", 0x15, "Option40", 3, 8}, {"173.8", 0x05, "Option44", 3, 9}, {"179.9", 0x14, "Option11", 3, 10},
        {"186.2", 0x04, "Option35", 4, 1}, {"192.8", 0x13, "Option15", 4, 2}, {"203.5", 0x03, "Option10", 4, 3},
        {"210.7", 0x12, "Option30", 4, 4}, {"218.1", 0x02, "Option26", 4, 5}, {"225.7", 0x11, "Option22", 4, 6},
        {"233.6", 0x01, "Option18", 4, 7}, {"241.8", 0x10, "Option39", 4, 8}, {"250.3", 0x00, "Option43", 4, 9},
    }};
    return table;
}

int CtcssToneTable::indexOf(const QString &text)
{
    const auto &table = rows();
    // The whole text must match: "88.5" returns 8, "88.50" runs through to -1.
    for (int i = 0; i < kCount; ++i)
        if (text == QLatin1String(table[size_t(i)].text))
            return i;
    return -1;
}

const CtcssTone *CtcssToneTable::find(const QString &text)
{
    const int i = indexOf(text);
    // The -1 is caught before the cast, which would turn it into a huge index.
    return i < 0 ? nullptr : &rows()[size_t(i)];
}

}  // namespace pelorin::tones
