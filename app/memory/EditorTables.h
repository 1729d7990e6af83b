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

}  // namespace pelorin::memory
