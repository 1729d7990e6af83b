/*
 * Holds the fixed table of the memory lists and turns a stored record into the text or fields the
 * program works with. Each entry of listSpecs ties a database table to its select, its list box
 * and its row form. rowText and readBandRow pick values by their position in that select, so the
 * columns and these readers must change together. The other functions build the database paths,
 * forward to MemoryPart, or keep the one registered MemoryViews pointer.
 */
#include "memory/MemoryLists.h"

#include "memory/MemoryPart.h"
#include "platform/DataFolder.h"
#include "platform/SettingsStore.h"

#include <QModelIndex>

namespace pelorin::memory {

QString mainDatabasePath() { return programFolder() + QLatin1Char('/') + kMainDatabase; }
QString specialDatabasePath() { return programFolder() + QLatin1Char('/') + kSpecialDatabase; }

void LoadDataBase(MemoryPart &memory)
{
    // The 25 skip lists go to the settings file in one write (none when they did not change).
    SettingsStore::Batch oneWrite(QStringLiteral("Vantorel"));
    // The batch object above has to stay in scope during this call, since each list that loads
    // saves its own skip text.
    memory.loadDataBase();
}

void bindLogAndSkedGrids(MemoryPart &memory) { memory.bindGrids(); }

void showSpecialBankView(MemoryPart &memory, int n) { memory.showSpecialBank(n); }

namespace {
MemoryViews *g_views = nullptr;
}

MemoryViews *memoryViews() { return g_views; }

// Keeps the bare pointer without owning it, so whoever registers the views must set nullptr before
// they are destroyed.
void setMemoryViews(MemoryViews *views) { g_views = views; }

MemoryViews &theMemoryViews()
{
    // A precondition, not a runtime check: Q_ASSERT does nothing in an ordinary release build.
    // Callers that may run without the main window use memoryViews() and test for nullptr.
    Q_ASSERT(g_views);
    return *g_views;
}

// The list name must equal the object name MemoryPart gives the view, because the view finds its
// model by that name. The models keep references into this array, which is why it is static.
const std::array<ListSpec, 25> &listSpecs()
{
// The table name is joined on as an adjacent string literal, so the argument must be a literal. In
// all four selects nr comes first and skip last; the row readers count on the positions between
// them.
#define SPEC_SELECT(t) "select nr,frequenzy,transfrequenzy,mode,text,offset,dcs,dec,enc,az,el,serial,skip from " t
#define BAND_SELECT(t) "select nr,frequenzy,mode,text,skip from " t
#define SAT_SELECT(t) "select nr,frequenzy,mode,frequenzy2,mode2,text,skip from " t
#define REP_SELECT(t) "select nr,frequenzy,mode,offset,text,skip from " t
    static const std::array<ListSpec, 25> specs = {{
        {true, "QRGSpec", SPEC_SELECT("QRGSpec"), "ListSpecMemAll(0)", "ListSpecMemAll(0)", RowForm::Special, false},
        {true, "QRGSpec1", SPEC_SELECT("QRGSpec1"), "ListSpecMemAll(1)", "ListSpecMemAll(1)", RowForm::Special, false},
        {true, "QRGSpec2", SPEC_SELECT("QRGSpec2"), "ListSpecMemAll(2)", "ListSpecMemAll(2)", RowForm::Special, false},
        {true, "QRGSpec3", SPEC_SELECT("QRGSpec3"), "ListSpecMemAll(3)", "ListSpecMemAll(3)", RowForm::Special, false},
        {false, "QRG160", BAND_SELECT("QRG160"), "List160m", "List160m", RowForm::Band, false},
        {false, "QRG80", BAND_SELECT("QRG80"), "List80m", "List80m", RowForm::Band, false},
        {false, "QRG40", BAND_SELECT("QRG40"), "List40m", "List40m", RowForm::Band, false},
        {false, "QRG30", BAND_SELECT("QRG30"), "List30m", "List30m", RowForm::Band, false},
        {false, "QRG20", BAND_SELECT("QRG20"), "List20m", "List20m", RowForm::Band, false},
        {false, "QRG17", BAND_SELECT("QRG17"), "List17m", "List17m", RowForm::Band, false},
        {false, "QRG15", BAND_SELECT("QRG15"), "List15m", "List15m", RowForm::Band, false},
        {false, "QRG12", BAND_SELECT("QRG12"), "List12m", "List12m", RowForm::Band, false},
        {false, "QRG10", BAND_SELECT("QRG10"), "List10m", "List10m", RowForm::Band, false},
        {false, "QRG6", BAND_SELECT("QRG6"), "List6m", "List6m", RowForm::Band, false},
        {false, "QRG2", BAND_SELECT("QRG2"), "List2m", "List2m", RowForm::Band, false},
        {false, "QRG070", BAND_SELECT("QRG070"), "List070m", "List070m", RowForm::Band, false},
        {false, "QRGcross", SAT_SELECT("QRGcross"), "ListCROSS", "ListCROSS", RowForm::Satellite, true},
        {false, "QRGsat", SAT_SELECT("QRGsat"), "ListSAT", "ListSAT", RowForm::Satellite, true},
        {false, "QRGREPhf", REP_SELECT("QRGREPhf"), "ListREPhf", "ListREPhf", RowForm::Repeater, true},
        {false, "QRGREPuhf", REP_SELECT("QRGREPuhf"), "ListREPuhf", "ListREPuhf", RowForm::Repeater, true},
        {false, "QRGREPvhf", REP_SELECT("QRGREPvhf"), "ListREPvhf", "ListREPvhf", RowForm::Repeater, true},
        {false, "QRGBC", BAND_SELECT("QRGBC"), "ListBC", "ListBC", RowForm::Band, false},
        {false, "QRGBEACON", BAND_SELECT("QRGBEACON"), "ListBEACON", "ListBEACON", RowForm::Band, false},
        {false, "QRGPRIV", BAND_SELECT("QRGPRIV"), "ListPRIV", "ListPRIV", RowForm::Band, false},
        {false, "QRGPRIV2", BAND_SELECT("QRGPRIV2"), "ListPRIV2", "ListPRIV2", RowForm::Band, false},
    }};
#undef SPEC_SELECT
#undef BAND_SELECT
#undef SAT_SELECT
#undef REP_SELECT
    return specs;
}

namespace {

// A record with too few values, or an empty one, reads as empty text instead of going out of
// range.
QString at(const QStringList &values, qsizetype i) { return i < values.size() ? values.at(i) : QString(); }

// Blanks, and only blanks, off both ends.
QString trimBlanks(const QString &s)
{
    // A text of blanks alone ends the first loop with from equal to to, so the second loop does
    // not run and the result is empty. Tabs and other white space stay.
    qsizetype from = 0, to = s.size();
    while (from < to && s.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && s.at(to - 1) == QLatin1Char(' '))
        --to;
    return s.mid(from, to - from);
}

}  // namespace

// The band record 1, 14.200.000, USB, DX, 0 becomes "14.200.000 USB DX": nr and skip are left out
// in all forms but the special one.
QString rowText(RowForm form, const QStringList &v)
{
    const QChar blank = QLatin1Char(' ');
    switch (form) {
    case RowForm::Special: {
        QStringList parts;
        // Thirteen is the number of columns in SPEC_SELECT; position 2 is transfrequenzy, the one
        // value that is trimmed.
        for (int i = 0; i < 13; ++i)
            parts.push_back(i == 2 ? trimBlanks(at(v, i)) : at(v, i));
        return parts.join(QLatin1Char('\t'));
    }
    case RowForm::Band:  // nr, frequenzy, mode, text, skip
        return at(v, 1) + blank + at(v, 2) + blank + at(v, 3);
    case RowForm::Satellite:  // nr, frequenzy, mode, frequenzy2, mode2, text, skip
        return at(v, 1) + blank + at(v, 2) + blank + at(v, 3) + blank + at(v, 4) + blank + at(v, 5);
    case RowForm::Repeater:  // nr, frequenzy, mode, offset, text, skip
        return at(v, 1) + blank + at(v, 2) + blank + at(v, 3) + blank + at(v, 4);
    }
    return {};
}

// An invalid index gives an empty list.
QStringList rowFields(const QModelIndex &index) { return index.data(kFieldsRole).toStringList(); }

BandRead readBandRow(const QStringList &fields)
{
    BandRead r;
    r.frequency = at(fields, 1);
    // From the mode column on, the row is the mode, a blank and the description.
    const QString rest = at(fields, 2) + QLatin1Char(' ') + at(fields, 3);
    // The cut is by column, not by field. Mode FM with text Calling makes "FM Calling", so the
    // mode is "FM " and the description "Calling". With USB the joining blank falls into the
    // description, which is then " Calling".
    r.mode = rest.left(3);
    r.description = rest.mid(3, 15);
    r.channelLine = r.frequency + QLatin1Char(' ') + r.mode;
    return r;
}

// Strictly less, as a sort needs: for "DX" and "dx" neither comes before the other.
bool sortedBefore(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; }

}  // namespace pelorin::memory
