// The memory lists of the main window and the two databases they come from: the loader that fills all
// 25 lists and writes their skip lists, the sked book and logbook grids, and the row forms the lists
// show.
#pragma once

#include <QString>
#include <QStringList>

#include <array>

class QModelIndex;

namespace pelorin {
class MemoryPart;
}

namespace pelorin::memory {

// The two database files of the program folder.
inline const QString kMainDatabase = QStringLiteral("pelorin.mdb");
inline const QString kSpecialDatabase = QStringLiteral("ft847spm.mdb");
QString mainDatabasePath();
QString specialDatabasePath();

// Rebuilds every memory list of `memory` from both databases and stores each list's skip list
// (settings section "SkipMem"), writing the settings file once. A database or table that cannot be
// read leaves its lists empty (or as far as they got), is reported on the status line and in the
// log, and the rest loads.
void LoadDataBase(MemoryPart &memory);
// Fills the sked book grid (skedGrid) and the logbook grid (logGrid) from the SKED and LOG tables
// of the main database.
void bindLogAndSkedGrids(MemoryPart &memory);
// Shows special memory bank n (1..4) in the special-bank view.
void showSpecialBankView(MemoryPart &memory, int n);

// What the windows that write the main database (the table editors, the log and sked entry dialogs)
// need of the main window: the memory lists and the two grids, shown again after a write.
class MemoryViews {
public:
    virtual ~MemoryViews() = default;
    // Reads the memory list named `list` ("List160m", ...) again.
    virtual void refreshList(const QString &list) = 0;
    virtual void refreshLogGrid() = 0;
    virtual void refreshSkedGrid() = 0;

protected:
    MemoryViews() = default;
};

// The main window's, while it lives (nullptr before and after).
MemoryViews *memoryViews();
void setMemoryViews(MemoryViews *views);
// The views; only while they are there.
MemoryViews &theMemoryViews();

// ---- The lists ------------------------------------------------------------------------------------------

enum class RowForm { Special, Band, Satellite, Repeater };

struct ListSpec {
    bool special;  // from the special database (else the main one)
    const char *table;
    const char *select;  // no ordering clause: the rows come in the table's stored order
    const char *list;    // the list box's name
    const char *key;     // its key under "SkipMem"
    RowForm form;
    bool sorted;  // kept in text order, letters compared without regard to case
};

// The 25 lists in loading order.
const std::array<ListSpec, 25> &listSpecs();

// The text a list shows for one record, from its values in select order (Null as the empty text):
// special bank: the 13 values joined by TABs, transfrequenzy without surrounding blanks; band form:
// frequenzy, mode and text; satellite form: frequenzy, mode, frequenzy2, mode2 and text; repeater
// form: frequenzy, mode, offset and text; each joined by single blanks, nothing trimmed or padded.
QString rowText(RowForm form, const QStringList &values);

// The record's values in select order, kept beside the row text (kFieldsRole): readers take fields
// from here, so a TAB or blank inside a value never shifts the fields they read.
QStringList rowFields(const QModelIndex &index);
inline constexpr int kFieldsRole = 0x0100;  // Qt::UserRole

// What a band memory recall reads of a band row (values nr, frequenzy, mode, text, skip): the
// frequency, the three mode columns ("FM " for a two-letter mode), the fifteen description columns
// and the channel line (frequency, blank, mode columns), as the row's columns give them when its
// frequency has the list's width.
struct BandRead {
    QString frequency;
    QString mode;
    QString description;
    QString channelLine;
};
BandRead readBandRow(const QStringList &fields);

// Compares two row texts in the sorted lists' order.
bool sortedBefore(const QString &a, const QString &b);

// Tab stops of the special bank lists, in dialog units.
inline constexpr std::array<int, 13> kSpecialTabStops = {25, 45, 75, 140, 165, 312, 342, 372, 402, 432, 462, 492, 512};

}  // namespace pelorin::memory
