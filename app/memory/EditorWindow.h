// The table editor: one table at a time, one row shown in a column of field boxes, with the buttons
// add, save, delete, read again and close, move buttons and the "Record: n" caption. The rows come
// from a QSqlTableModel on a connection of the editor's own Database, which holds a page of rows
// around the current one (so a logbook of any size opens and moves at once); the boxes are bound to
// it by a QDataWidgetMapper. An editor with several tables has a tab strip that chooses one.
//
// Every step returns whether it succeeded; a failure is shown in a message box and stops the step
// there. An edited row is written when it is saved or left for another row. A row appended to the
// shown table by a store procedure reads the table again and keeps what the user was editing.
#pragma once

#include "memory/EditorTables.h"
#include "platform/Database.h"

#include <QDialog>
#include <QSet>
#include <QSqlTableModel>
#include <QStringList>

#include <memory>
#include <vector>

class QCalendarWidget;
class QDataWidgetMapper;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;

namespace pelorin {
class Radio;
}

namespace pelorin::memory {

class MemoryViews;

// The rows of an editor's table; every value written is cut to its field's limit. The tables have no
// key, and two rows may hold the same values: each row is read with its SQLite row id (a last column
// the editor shows nowhere), and a row is saved and deleted by that id alone, never by its values.
class EditorModel : public QSqlTableModel {
    Q_OBJECT
public:
    EditorModel(QObject *parent, const QSqlDatabase &db);
    void setSpec(const EditorTableSpec *spec) { m_spec = spec; }
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // The rows read: `count` rows from row `offset` of the table (all rows when count is 0).
    void setWindow(int offset, int count)
    {
        m_offset = offset;
        m_count = count;
    }
    int offset() const { return m_offset; }
    // The table's columns and the row id, in the stored order (rows of equal sort value too), `count`
    // rows from `offset`.
    QString selectStatement() const override;
    // The row id of row `row` read, or a null QVariant for a row being added.
    QVariant rowId(int row) const;

protected:
    bool updateRowInTable(int row, const QSqlRecord &values) override;
    bool insertRowIntoTable(const QSqlRecord &values) override;
    bool deleteRowFromTable(int row) override;

private:
    // Runs `sql` with `params`; with `rows` >= 0, exactly that many rows must change.
    bool run(const QString &sql, const QVariantList &params, int rows);
    QString quotedTable() const;

    const EditorTableSpec *m_spec = nullptr;
    int m_offset = 0;
    int m_count = 0;
};

struct EditorLayout {
    const char *objectName;
    const char *caption;
    const char *buttons[5];         // add, save, delete, read again, close
    std::vector<EditorTable> tabs;  // the first is opened; one table shows no tab strip
    const char *firstFrameCaption;  // the frame's caption until a tab is chosen
    bool firstOrderByNr;            // opening reads the first table in `nr` order
    bool calendar;                  // a month calendar that writes the date field
    bool addPrefillsVfo1;           // add writes VFO1's frequency into field 1 and "0" into the rest
    bool addErrorWithNumber;        // a failing add shows the error's number before its text
};

class EditorWindow : public QDialog {
    Q_OBJECT
public:
    // An add that prefills takes VFO1 from `radio`; a close shows the written tables again in `views`.
    EditorWindow(const EditorLayout &layout, const Radio &radio, MemoryViews &views, QWidget *parent);
    ~EditorWindow() override;

    // ---- For callers and tests ------------------------------------------------------------------------
    // Chooses the tab `index` (0-based): frame caption, table and reading again.
    bool selectTab(int index);
    // Shows `table` (reading it again) without changing the tab or the frame caption.
    bool showTable(EditorTable table, bool orderByNr = false);
    EditorTable table() const { return m_table; }

    bool append();
    bool save();
    bool remove();
    // The delete button asks first, naming the row; true when the answer is Yes (or nothing stored
    // would be lost).
    bool confirmRemove();
    bool readAgain();
    // Moves to row `row` (0-based, clamped to the rows there are); an edited row is written first.
    bool moveTo(int row);
    bool moveFirst() { return moveTo(0); }
    bool movePrevious() { return moveTo(position() - 2); }
    bool moveNext() { return moveTo(position()); }
    bool moveLast();
    // The close button: the lists and grids of the tables written are shown again, then the window
    // goes. The close box does the same.
    void closeEditor();

    // 1-based position of the current row, 0 for none.
    int position() const;
    // The rows of the table, with a row being added.
    int rowCount() const;
    QString recordCaption() const;
    QString frameCaption() const;
    QLineEdit *field(int index) const;
    int fieldCount() const { return static_cast<int>(m_boxes.size()); }
    QPushButton *button(int index) const { return m_buttons[index]; }
    QTabBar *tabs() const { return m_tabBar; }
    QCalendarWidget *calendar() const { return m_calendar; }
    EditorModel *model() const { return m_model.get(); }
    // The date field set from a date picked in the calendar.
    void datePicked(const QDate &date);
    // Why the value typed into box `index` cannot be stored, empty when it can or was not typed.
    QString refusalOf(int index) const;

    // Set when the window has gone (for the window registry).
    bool unloaded() const { return m_unloaded; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void build();
    void tableAppended(const QString &path, const QString &table);
    bool fail(const QString &why);
    // Every value typed into the row can be used; else the first that cannot is refused in its box
    // (marked, focused, its reason in a message box and its tooltip) and false is returned.
    bool typedValuesUsable();
    bool boxesEdited() const;
    void showPosition();
    bool openDatabase();
    // Reads the page of rows that begins at row `offset`, and the table's row count.
    bool loadPage(int offset);
    bool countRows();
    // Makes row `row` of the table current, reading its page when it is not read.
    bool showRow(int row);
    // Reads the last page, so that a row can be added after it.
    bool loadLastPage();
    int currentRow() const;
    // The number box of the row being added set to the table's next free number.
    bool giveNextNumber();
    void unload();

    EditorLayout m_layout;
    const Radio &m_radio;
    MemoryViews &m_views;
    EditorTable m_table;
    bool m_orderByNr = false;
    Database m_db;
    std::unique_ptr<EditorModel> m_model;
    QDataWidgetMapper *m_mapper = nullptr;
    QGroupBox *m_frame = nullptr;
    QTabBar *m_tabBar = nullptr;
    QCalendarWidget *m_calendar = nullptr;
    QLabel *m_record = nullptr;
    std::vector<QLineEdit *> m_boxes;
    QPushButton *m_buttons[5] = {};
    bool m_newRowPending = false;
    QString m_givenNumber;           // the number the row being added was given, while its box holds it
    std::vector<QString> m_prefill;  // the boxes' texts as the add filled them in
    int m_total = 0;                 // rows stored in the table
    bool m_unloaded = false;
    QSet<EditorTable> m_written;
};

// The six editor windows, each a single instance (made for the running station by its accessor).
class MemEditor : public EditorWindow {
    Q_OBJECT
public:
    MemEditor(const Radio &radio, MemoryViews &views, QWidget *parent);
};
class SpecEditor : public EditorWindow {
    Q_OBJECT
public:
    SpecEditor(const Radio &radio, MemoryViews &views, QWidget *parent);
};
class RepEditor : public EditorWindow {
    Q_OBJECT
public:
    RepEditor(const Radio &radio, MemoryViews &views, QWidget *parent);
};
class SpecialMemEditor : public EditorWindow {
    Q_OBJECT
public:
    SpecialMemEditor(const Radio &radio, MemoryViews &views, QWidget *parent);
};
class LogEditor : public EditorWindow {
    Q_OBJECT
public:
    LogEditor(const Radio &radio, MemoryViews &views, QWidget *parent);
};
class SkedEditor : public EditorWindow {
    Q_OBJECT
public:
    SkedEditor(const Radio &radio, MemoryViews &views, QWidget *parent);
};

MemEditor &frmMEM();
SpecEditor &frmSPEC();
RepEditor &frmREP();
SpecialMemEditor &frmQRGSpec();
LogEditor &frmLOG();
SkedEditor &frmSKED();
// Registers the editors (frmMEM, frmSPEC, frmREP, frmLOG, frmSKED, frmQRGSpec) with their items in the
// Edit menu: each shows its editor at its place beside the main window.
void registerEditorWindows();

// Refuses the first of `boxes` (each with its field of `spec`) whose text the program could not use:
// the box is marked and focused, and its tooltip and a message box titled `title` say why and what to
// type; the mark goes when the box is edited. True when every text can be stored.
bool typedBoxesUsable(const EditorTableSpec &spec, const std::vector<std::pair<QLineEdit *, QString>> &boxes,
                      const QString &title);

// The date text of a book: the date in the short date `format` with a four-digit year cut to two
// digits ("dd.MM.yyyy" gives 11.12.26, "yyyy/MM/dd" gives 26/12/11), at most eight characters.
QString bookDate(const QDate &date, const QString &format);
// The same in the system's short date format.
QString bookDate(const QDate &date);

}  // namespace pelorin::memory
