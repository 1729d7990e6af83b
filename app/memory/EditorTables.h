// The tables the editors and the entry dialogs write: each one's database, fields in their order with
// the longest text a field takes, the list and grid of the main window that show it, and the tab and
// frame captions an editor gives it. Tables are named by EditorTable only; no statement text comes
// from outside.
#pragma once

#include <QString>

#include <span>

namespace pelorin::memory {

enum class EditorTable {
    Qrg160,
    Qrg80,
    Qrg40,
    Qrg30,
    Qrg20,
    Qrg17,
    Qrg15,
    Qrg12,
    Qrg10,
    Qrg6,
    Qrg2,
    Qrg070,
    QrgBc,
    QrgPriv,
    QrgPriv2,
    QrgBeacon,
    QrgSat,
    QrgCross,
    QrgRepHf,
    QrgRepVhf,
    QrgRepUhf,
    QrgSpec,
    QrgSpec1,
    QrgSpec2,
    QrgSpec3,
    Log,
    Sked,
};

struct EditorField {
    const char *name;
    const char *label;
    int limit;  // longest text the field takes, 0 for no limit
    const char *hint;
    const char *tip;
};

struct EditorTableSpec {
    EditorTable id;
    const char *table;                    // as the database file spells it
    bool special;                         // in the special database, else in the main database
    const char *list;                     // the main window's list that shows it, empty for none
    const char *tab;                      // the editor's tab caption
    const char *frameCaption;             // the editor's frame caption for that tab
    bool orderByNr;                       // read in `nr` order, else in stored order
    std::span<const EditorField> fields;  // `nr` first
};

const EditorTableSpec &tableSpec(EditorTable table);
// The table of that name (any letter case) in the main or special database, nullptr for none.
const EditorTableSpec *findTable(const QString &name, bool special);
// A value cut to the limit of `field` (any letter case) of that table; unknown fields keep their text.
QString cutToLimit(const EditorTableSpec &spec, const QString &field, const QString &value);

// The form of the books' dates for the locale's short date format `format`: day, month and a
// two-digit year as numbers ("dd.MM.yy", "M/d/yy"), in the order and with the separator of the format.
// Names of months and weekdays would not fit the eight characters: a month name becomes its number, a
// weekday goes.
QString bookDateFormat(const QString &format);

// Why `value` typed into `field` of that table cannot be stored, in words that name the value and say
// what to type; empty when the program can use it. A memory's frequency must be one a frame carries
// (in its dotted form) and its mode one the recall chooses (or none); a skip or rotor mark is 0 or 1
// (or none); a book's date is a date in the order the books write it (`dateFormat` is the locale's
// short date format that bookDate follows) and its time a time of day. Other fields take any text.
QString fieldRefusal(const EditorTableSpec &spec, const QString &field, const QString &value,
                     const QString &dateFormat);
// The same, with the date order of the locale in use.
QString fieldRefusal(const EditorTableSpec &spec, const QString &field, const QString &value);

}  // namespace pelorin::memory
