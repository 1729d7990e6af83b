/*
 * Edits one stored row at a time in a window of text boxes, for the memory tables and the two
 * books. EditorWindow maps its boxes to the columns of an EditorModel, which holds a page of rows,
 * and keeps row numbers counted over the whole table. Typed text stays in the boxes until save()
 * checks it, submits it to the model and has the model write it by rowid. Moving and adding save
 * first, because loading another page would lose what was typed. Tables that were written are
 * remembered, and closing the window refreshes the main window's view of them.
 */
#include "memory/EditorWindow.h"

#include "core/Radio.h"
#include "memory/LogGrids.h"
#include "memory/MemoryLists.h"
#include "memory/MemoryStore.h"
#include "platform/MessageBox.h"
#include "transmit/ShiftVocabulary.h"
#include "windows/Station.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QDataWidgetMapper>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabBar>
#include <QVBoxLayout>

#include <vector>

namespace pelorin::memory {

namespace {

// Rows an editor holds at a time, around the current one.
constexpr int kPageRows = 500;

// The name under which a row's id is read.
constexpr char kRowIdColumn[] = "pelorin_rowid";

}  // namespace

// ---- EditorModel ---------------------------------------------------------------------------------------

EditorModel::EditorModel(QObject *parent, const QSqlDatabase &db) : QSqlTableModel(parent, db)
{
    // Changes, insertions and removals stay in the model's cache until submitAll(), so save() and
    // remove() decide when the database is touched and revertAll() can still undo them.
    setEditStrategy(QSqlTableModel::OnManualSubmit);
}

// Submitting the mapper passes the box texts through here, so they are cut to the field's limit
// even where a text was set by code. A null value is passed on as it is, because turning it into a
// string would store an empty text instead of NULL.
bool EditorModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (m_spec && role == Qt::EditRole && index.isValid() && !value.isNull())
        return QSqlTableModel::setData(index, cutToLimit(*m_spec, record().fieldName(index.column()), value.toString()),
                                       role);
    return QSqlTableModel::setData(index, value, role);
}

QString EditorModel::quotedTable() const
{
    return database().driver()->escapeIdentifier(tableName(), QSqlDriver::TableName);
}

// Replaces the base statement for two reasons: it adds the rowid by which rows are later written,
// and it limits the result to the page set with setWindow(). A count of 0 or less reads the whole
// table.
QString EditorModel::selectStatement() const
{
    const QSqlDatabase db = database();
    const QSqlRecord fields = db.record(tableName());
    if (fields.isEmpty())
        return QSqlTableModel::selectStatement();  // empty, with the error that tells why
    QStringList columns;
    for (int i = 0; i < fields.count(); ++i)
        columns.push_back(db.driver()->escapeIdentifier(fields.fieldName(i), QSqlDriver::FieldName));
    // The rowid comes last so that the table's own columns keep the positions that fieldIndex()
    // gives and the mapper uses.
    columns.push_back(QStringLiteral("rowid AS ") + QLatin1String(kRowIdColumn));
    // Rows of equal sort value keep their stored order, so that every page reads them in one order.
    const QString order = orderByClause();
    QString sql = QStringLiteral("SELECT %1 FROM %2 %3")
                      .arg(columns.join(QStringLiteral(", ")), quotedTable(),
                           order.isEmpty() ? QStringLiteral("ORDER BY rowid") : order + QStringLiteral(", rowid"));
    // For row 1200 of a long table showRow() asks for offset 950, which ends the statement with
    // "LIMIT 500 OFFSET 950".
    if (m_count > 0)
        sql += QStringLiteral(" LIMIT %1 OFFSET %2").arg(m_count).arg(m_offset);
    return sql;
}

// Reads from the query result and not from the edit cache, since the id is needed as the database
// gave it. The answer is an invalid QVariant for a row beyond the result, such as one inserted but
// not yet stored, and the callers turn that into an error.
QVariant EditorModel::rowId(int row) const
{
    const int column = QSqlQueryModel::record().indexOf(QLatin1String(kRowIdColumn));
    if (column < 0 || row < 0 || row >= QSqlQueryModel::rowCount())
        return {};
    return QSqlQueryModel::data(QSqlQueryModel::index(row, column), Qt::EditRole);
}

// Runs one statement with bound values. With `rows` at 0 or more the statement must also have
// touched exactly that many rows; a negative value skips the check.
bool EditorModel::run(const QString &sql, const QVariantList &params, int rows)
{
    QSqlQuery q(database());
    bool ok = q.prepare(sql);
    for (const QVariant &p : params)
        q.addBindValue(p);
    ok = ok && q.exec();
    if (!ok) {
        setLastError(q.lastError());
        return false;
    }
    // An UPDATE or DELETE that finds no row is no SQL error, so a row removed elsewhere in the
    // meantime shows up only here, as 0 affected instead of 1.
    if (rows >= 0 && q.numRowsAffected() != rows) {
        setLastError(
            QSqlError(QStringLiteral("the row is no longer in table %1; read the table again").arg(tableName()),
                      QString(), QSqlError::StatementError));
        return false;
    }
    return true;
}

// Called by submitAll() for a changed row. The WHERE uses the rowid alone, so of two rows with the
// same content just the one on show is changed.
bool EditorModel::updateRowInTable(int row, const QSqlRecord &values)
{
    const QVariant id = rowId(row);
    if (!id.isValid()) {
        setLastError(QSqlError(QStringLiteral("the row has no row id"), QString(), QSqlError::StatementError));
        return false;
    }
    QStringList sets;
    QVariantList params;
    for (int i = 0; i < values.count(); ++i) {
        // Fields not marked as generated were not changed and are left out, and so is the rowid
        // column, which exists under that name only in the SELECT.
        if (!values.isGenerated(i) || values.fieldName(i) == QLatin1String(kRowIdColumn))
            continue;
        sets.push_back(database().driver()->escapeIdentifier(values.fieldName(i), QSqlDriver::FieldName) +
                       QStringLiteral("=?"));
        params.push_back(values.value(i));
    }
    if (sets.isEmpty())
        return true;
    // The id is bound last because its placeholder stands after those of the SET list.
    params.push_back(id);
    return run(QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?").arg(quotedTable(), sets.join(QLatin1Char(','))), params,
               1);
}

bool EditorModel::insertRowIntoTable(const QSqlRecord &values)
{
    QStringList names, marks;
    QVariantList params;
    for (int i = 0; i < values.count(); ++i) {
        if (!values.isGenerated(i) || values.fieldName(i) == QLatin1String(kRowIdColumn))
            continue;
        names.push_back(database().driver()->escapeIdentifier(values.fieldName(i), QSqlDriver::FieldName));
        marks.push_back(QStringLiteral("?"));
        params.push_back(values.value(i));
    }
    // SQLite takes no empty column list, so a row without any set field needs the DEFAULT VALUES
    // form.
    if (names.isEmpty())
        return run(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quotedTable()), {}, 1);
    return run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                   .arg(quotedTable(), names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
               params, 1);
}

bool EditorModel::deleteRowFromTable(int row)
{
    const QVariant id = rowId(row);
    if (!id.isValid()) {
        setLastError(QSqlError(QStringLiteral("the row has no row id"), QString(), QSqlError::StatementError));
        return false;
    }
    return run(QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(quotedTable()), {id}, 1);
}

// ---- Dates ---------------------------------------------------------------------------------------------

QString bookDate(const QDate &date, const QString &format)
{
    // The C locale writes plain digits, which the date check requires; another locale could write
    // its own.
    return QLocale::c().toString(date, bookDateFormat(format));
}

QString bookDate(const QDate &date) { return bookDate(date, QLocale().dateFormat(QLocale::ShortFormat)); }

// ---- EditorWindow --------------------------------------------------------------------------------------

EditorWindow::EditorWindow(const EditorLayout &layout, const Radio &radio, MemoryViews &views, QWidget *parent)
    : QDialog(parent), m_layout(layout), m_radio(radio), m_views(views), m_table(layout.tabs.front())
{
    setObjectName(QLatin1String(layout.objectName));
    setWindowTitle(QLatin1String(layout.caption));
    setModal(false);
    // The boxes must exist before the table is shown, because showTable() maps them to columns.
    build();
    connect(&MemoryStore::events(), &StoreEvents::appended, this, &EditorWindow::tableAppended);
    if (openDatabase())
        showTable(m_table, layout.firstOrderByNr);
}

// The mapper points to the model and the model uses the connection of m_db. They are taken down in
// that order here, before the members are destroyed.
EditorWindow::~EditorWindow()
{
    delete m_mapper;
    m_mapper = nullptr;
    m_model.reset();
}

// Makes the widgets once, with the boxes taken from the fields of the first tab. The tables of one
// window must therefore have the same fields in the same order; changing the tab only maps the
// boxes anew.
void EditorWindow::build()
{
    auto *top = new QVBoxLayout(this);
    if (m_layout.tabs.size() > 1) {
        m_tabBar = new QTabBar(this);
        for (EditorTable t : m_layout.tabs)
            m_tabBar->addTab(QLatin1String(tableSpec(t).tab));
        // Reacts to the click and not to a change of the current tab. Setting the index inside
        // selectTab() therefore does not call it again, and a click on the open tab reads its
        // table anew. A click beside the tabs gives -1.
        connect(m_tabBar, &QTabBar::tabBarClicked, this, [this](int i) {
            if (i >= 0)
                selectTab(i);
        });
        top->addWidget(m_tabBar);
    }
    auto *middle = new QHBoxLayout;
    m_frame = new QGroupBox(QLatin1String(m_layout.firstFrameCaption), this);
    m_frame->setObjectName(QStringLiteral("Frame1"));
    auto *grid = new QGridLayout(m_frame);
    const EditorTableSpec &spec = tableSpec(m_table);
    int row = 0;
    for (const EditorField &f : spec.fields) {
        auto *label = new QLabel(QLatin1String(f.label), m_frame);
        auto *box = new QLineEdit(m_frame);
        box->setObjectName(QStringLiteral("txtFields(%1)").arg(row));
        if (f.limit > 0)
            box->setMaxLength(f.limit);
        if (*f.tip)
            box->setToolTip(QLatin1String(f.tip));
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row, 1);
        if (*f.hint)
            grid->addWidget(new QLabel(QLatin1String(f.hint), m_frame), row, 2);
        m_boxes.push_back(box);
        ++row;
    }
    middle->addWidget(m_frame);
    if (m_layout.calendar) {
        m_calendar = new QCalendarWidget(this);
        m_calendar->setObjectName(QStringLiteral("MonthView1"));
        m_calendar->setSelectedDate(QDate::currentDate());
        connect(m_calendar, &QCalendarWidget::clicked, this, &EditorWindow::datePicked);
        middle->addWidget(m_calendar);
    }
    top->addLayout(middle);

    auto *moves = new QHBoxLayout;
    const char *const moveTexts[] = {"|<", "<", ">", ">|"};
    for (int i = 0; i < 4; ++i) {
        auto *b = new QPushButton(QLatin1String(moveTexts[i]), this);
        // In a dialog a push button is otherwise an auto-default one, and Enter in a text box
        // would press it.
        b->setAutoDefault(false);
        moves->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, i] {
            switch (i) {
            case 0:
                moveFirst();
                break;
            case 1:
                movePrevious();
                break;
            case 2:
                moveNext();
                break;
            default:
                moveLast();
                break;
            }
        });
    }
    m_record = new QLabel(QStringLiteral(" "), this);
    m_record->setObjectName(QStringLiteral("datPrimaryRS"));
    moves->addWidget(m_record, 1);
    top->addLayout(moves);

    auto *buttons = new QHBoxLayout;
    // The position links three things: the name here, the caption in the layout and the connection
    // below. They have to be reordered together.
    const char *const names[] = {"cmdAdd", "cmdUpdate", "cmdDelete", "cmdRefresh", "cmdClose"};
    for (int i = 0; i < 5; ++i) {
        m_buttons[i] = new QPushButton(QString::fromUtf8(m_layout.buttons[i]), this);
        m_buttons[i]->setObjectName(QLatin1String(names[i]));
        m_buttons[i]->setAutoDefault(false);
        buttons->addWidget(m_buttons[i]);
    }
    connect(m_buttons[0], &QPushButton::clicked, this, [this] { append(); });
    connect(m_buttons[1], &QPushButton::clicked, this, [this] { save(); });
    // The question is asked here and not in remove(), so code that calls remove() directly deletes
    // without asking.
    connect(m_buttons[2], &QPushButton::clicked, this, [this] {
        if (confirmRemove())
            remove();
    });
    connect(m_buttons[3], &QPushButton::clicked, this, [this] { readAgain(); });
    connect(m_buttons[4], &QPushButton::clicked, this, [this] { closeEditor(); });
    top->addLayout(buttons);
}

// The database is chosen once, from the first tab, so a layout must not mix tables of the special
// and the main database. On failure there is no model, which the public actions test for before
// they use it.
bool EditorWindow::openDatabase()
{
    const bool special = tableSpec(m_table).special;
    if (!m_db.open(special ? specialDatabasePath() : mainDatabasePath(), Database::Mode::ReadWrite))
        return fail(m_db.lastError());
    // The model shares the connection m_db has opened; `false` keeps Qt from trying to open it a
    // second time.
    m_model = std::make_unique<EditorModel>(nullptr, QSqlDatabase::database(m_db.connectionName(), false));
    m_mapper = new QDataWidgetMapper(this);
    // With manual submit the typed text stays in the boxes until save() calls submit().
    // boxesEdited() relies on that when it compares the boxes with the model.
    m_mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    m_mapper->setModel(m_model.get());
    return true;
}

// Returns false in every case, so a caller can report and leave in one statement.
bool EditorWindow::fail(const QString &why)
{
    msgBox(why.isEmpty() ? QStringLiteral("unknown database error") : why);
    return false;
}

bool EditorWindow::selectTab(int index)
{
    if (index < 0 || index >= static_cast<int>(m_layout.tabs.size()))
        return false;
    if (m_tabBar)
        m_tabBar->setCurrentIndex(index);
    const EditorTable t = m_layout.tabs[static_cast<size_t>(index)];
    m_frame->setTitle(QLatin1String(tableSpec(t).frameCaption));
    return showTable(t, false);
}

// Switches the model and the boxes to a table and shows its first row. A row being added and text
// not yet saved are dropped, so whoever wants to keep them has to call save() before.
bool EditorWindow::showTable(EditorTable table, bool orderByNr)
{
    if (!m_model)
        return fail(m_db.lastError());
    const EditorTableSpec &spec = tableSpec(table);
    m_table = table;
    m_orderByNr = orderByNr;
    m_newRowPending = false;
    m_givenNumber.clear();
    m_model->setSpec(&spec);
    m_model->setTable(QLatin1String(spec.table));
    // The sort has to be set after setTable(), as the column index belongs to the new table. It
    // takes effect with the select in loadPage().
    if (orderByNr)
        m_model->setSort(m_model->fieldIndex(QStringLiteral("nr")), Qt::AscendingOrder);
    m_mapper->clearMapping();
    // Mapped by field name, not by position, so the columns of the database file may stand in
    // another order than the boxes.
    for (size_t i = 0; i < m_boxes.size() && i < spec.fields.size(); ++i)
        m_mapper->addMapping(m_boxes[i], m_model->fieldIndex(QLatin1String(spec.fields[i].name)));
    // An empty record means that the database has no such table. The mapper is left without a row
    // before the error is shown.
    if (m_model->record().isEmpty()) {
        m_mapper->setCurrentIndex(-1);
        showPosition();
        return fail(QStringLiteral("no such table: %1").arg(QLatin1String(spec.table)));
    }
    if (!loadPage(0))
        return false;
    m_mapper->toFirst();
    showPosition();
    return true;
}

// The model holds no more than a page, so the size of the table has to be asked from the database.
// A row being added is not in this count.
bool EditorWindow::countRows()
{
    DbRows count =
        m_db.query(QStringLiteral("select count(*) from ") + m_db.tableName(QLatin1String(tableSpec(m_table).table)));
    if (!count.ok() || !count.next())
        return fail(count.error());
    m_total = count.value(0).toInt();
    return true;
}

// Loads up to 500 rows from `offset` and counts the table again. Afterwards the mapper has to be
// given a row, because the select has replaced the rows it pointed to.
bool EditorWindow::loadPage(int offset)
{
    m_model->setWindow(std::max(offset, 0), kPageRows);
    if (!m_model->select()) {
        const QString why = m_model->lastError().text();
        m_mapper->setCurrentIndex(-1);
        showPosition();
        return fail(why);
    }
    // Qt reads a large SQLite result in portions. Without this loop rowCount() would be too small,
    // and showRow() would take rows of this very page for missing ones.
    while (m_model->canFetchMore())
        m_model->fetchMore();
    return countRows();
}

// Makes the end of the table the loaded page and leaves room for one more row. With 1200 rows it
// loads from 950, so the page holds 250 rows and the new one gets local index 250. A full page
// will not do: the select after the save stops at 500 rows and would leave the new row out.
bool EditorWindow::loadLastPage()
{
    if (m_model->offset() + m_model->rowCount() >= m_total && m_model->rowCount() < kPageRows)
        return true;
    return loadPage(m_total - kPageRows / 2);
}

// Turns the mapper's index within the page into a row of the whole table: offset 950 and local
// index 250 give 1200. Without a current row it is -1.
int EditorWindow::currentRow() const
{
    const int local = m_mapper ? m_mapper->currentIndex() : -1;
    return local < 0 ? -1 : m_model->offset() + local;
}

// Shows a row counted over the whole table, moved into the valid range first. Asking for row 9
// after a table of ten lost its last row shows row 8. An empty table leaves the boxes blank.
bool EditorWindow::showRow(int row)
{
    row = std::min(std::max(row, 0), m_total - 1);
    if (row < 0) {
        m_mapper->setCurrentIndex(-1);
        for (QLineEdit *box : m_boxes)
            box->clear();
        showPosition();
        return true;
    }
    const int first = m_model->offset();
    if (row < first || row >= first + m_model->rowCount()) {
        // The page starts 250 rows before the wanted one, so steps in either direction stay within
        // it for a while.
        if (!loadPage(row - kPageRows / 2))
            return false;
        // loadPage() has counted again and the table may have become shorter.
        row = std::min(row, m_total - 1);
    }
    m_mapper->setCurrentIndex(row - m_model->offset());
    showPosition();
    return true;
}

bool EditorWindow::readAgain() { return showTable(m_table, m_orderByNr); }

// Counted from 1 for the user; 0 means that no row is shown.
int EditorWindow::position() const { return currentRow() + 1; }

// The row being added is not in the database yet, so it is added to the stored count.
int EditorWindow::rowCount() const { return m_total + (m_newRowPending ? 1 : 0); }

QString EditorWindow::recordCaption() const { return m_record->text(); }
QString EditorWindow::frameCaption() const { return m_frame->title(); }

QLineEdit *EditorWindow::field(int index) const
{
    return index >= 0 && index < fieldCount() ? m_boxes[static_cast<size_t>(index)] : nullptr;
}

void EditorWindow::showPosition()
{
    const int p = position();
    m_record->setText(p > 0 ? QStringLiteral("Record: %1").arg(p) : QStringLiteral(" "));
}

// Compares each mapped box with the value in the model. A field the table lacks has no column and
// is passed over.
bool EditorWindow::boxesEdited() const
{
    if (!m_model || !m_mapper || m_mapper->currentIndex() < 0)
        return false;
    const int row = m_mapper->currentIndex();
    for (QLineEdit *box : m_boxes) {
        const int column = m_mapper->mappedSection(box);
        if (column >= 0 && m_model->index(row, column).data(Qt::EditRole).toString() != box->text())
            return true;
    }
    return false;
}

QString EditorWindow::refusalOf(int index) const
{
    const EditorTableSpec &spec = tableSpec(m_table);
    if (index < 0 || index >= int(spec.fields.size()) || index >= fieldCount())
        return {};
    QLineEdit *box = m_boxes[size_t(index)];
    // Only a value typed: one the row already holds (or the add put there) is not the user's doing.
    QString before;
    // A row being added has no stored values to compare with, so the texts remembered by append()
    // take their place. Without a matching set of them the field counts as empty before.
    if (m_newRowPending) {
        before = m_prefill.size() == m_boxes.size() ? m_prefill[size_t(index)] : QString();
    } else if (m_mapper && m_mapper->currentIndex() >= 0) {
        const int column = m_mapper->mappedSection(box);
        if (column >= 0)
            before = m_model->index(m_mapper->currentIndex(), column).data(Qt::EditRole).toString();
    }
    if (box->text() == before)
        return {};
    return fieldRefusal(spec, QLatin1String(spec.fields[size_t(index)].name), box->text());
}

// Passes on just the boxes whose text was changed and is refused. An old row with an odd stored
// value can thus still be saved after another field was edited.
bool EditorWindow::typedValuesUsable()
{
    const EditorTableSpec &spec = tableSpec(m_table);
    std::vector<std::pair<QLineEdit *, QString>> typed;
    for (int i = 0; i < fieldCount() && i < int(spec.fields.size()); ++i)
        if (!refusalOf(i).isEmpty())
            typed.emplace_back(m_boxes[size_t(i)], QLatin1String(spec.fields[size_t(i)].name));
    return typedBoxesUsable(spec, typed, windowTitle());
}

namespace {

// The box says why until it is edited again.
void clearRefusal(QLineEdit *box)
{
    // The property holds the box's own tooltip and at the same time marks the box as refused.
    // After several refusals in a row the handler may run more than once, and the later runs end
    // here.
    if (!box->property("refusedTip").isValid())
        return;
    box->setStyleSheet(QString());
    box->setToolTip(box->property("refusedTip").toString());
    box->setProperty("refusedTip", QVariant());
}

void markRefused(QLineEdit *box, const QString &why)
{
    // Saved at the first refusal alone. On a second one the tooltip already holds a reason, which
    // would otherwise come back as the box's own tip.
    if (!box->property("refusedTip").isValid())
        box->setProperty("refusedTip", box->toolTip());
    box->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid #c00000; }"));
    box->setToolTip(why);
    QObject::connect(
        box, &QLineEdit::textChanged, box, [box] { clearRefusal(box); }, Qt::SingleShotConnection);
}

}  // namespace

// Stops at the first refused box, marks it and puts the cursor there; further ones turn up at the
// next attempt. The caller must write nothing when this returns false.
bool typedBoxesUsable(const EditorTableSpec &spec, const std::vector<std::pair<QLineEdit *, QString>> &boxes,
                      const QString &title)
{
    for (const auto &[box, field] : boxes) {
        const QString why = fieldRefusal(spec, field, box->text());
        if (why.isEmpty())
            continue;
        markRefused(box, why);
        msgBox(why + QStringLiteral("\r\nNothing was stored: mend the value and store again."), MsgIcon::Exclamation,
               title);
        // The box is ready for the mend once the box has been read.
        box->setFocus();
        box->selectAll();
        return false;
    }
    return true;
}

// Starts a new row at the end of the table, in the model only; save() writes it. The row gets the
// next free number in box 0, which the user may change.
bool EditorWindow::append()
{
    if (!m_model)
        return fail(m_db.lastError());
    // Saved before the page is loaded anew, which would drop the edits. If the save fails or a
    // value is refused, the user stays on the row.
    if ((boxesEdited() || m_newRowPending) && !save())
        return false;
    if (!loadLastPage())
        return false;
    QString why;
    // Asked before the row is inserted, so a failed look-up leaves no empty row in the model.
    const std::optional<qint64> next = MemoryStore::nextNumber(m_db, QLatin1String(tableSpec(m_table).table), &why);
    if (!next)
        return fail(why);
    const int local = m_model->rowCount();
    if (!m_model->insertRow(local)) {
        const QSqlError e = m_model->lastError();
        return fail(m_layout.addErrorWithNumber ? e.nativeErrorCode() + QLatin1Char(' ') + e.text() : e.text());
    }
    m_newRowPending = true;
    m_mapper->setCurrentIndex(local);
    showPosition();
    m_givenNumber = QString::number(*next);
    m_boxes[0]->setText(m_givenNumber);
    // What the add puts into the boxes is the program's own: only what the user types is checked.
    const auto rememberPrefill = qScopeGuard([this] {
        m_prefill.clear();
        for (QLineEdit *box : m_boxes)
            m_prefill.push_back(box->text());
    });
    // The guard above runs when the function returns, after this block, so the values set here
    // count as prefilled and are not checked until the user changes them.
    if (m_layout.addPrefillsVfo1) {
        QString vfo1;
        // In satellite operation the receive frequency is taken instead of the main one. A
        // negative value leaves the box empty.
        const qint64 hz = m_radio.frequency(m_radio.satOn() ? cat::Vfo::SatRx : cat::Vfo::Main);
        if (hz >= 0)
            vfo1 = rpt::hzText(hz);
        m_boxes[1]->setText(vfo1);
        for (size_t i = 2; i < m_boxes.size(); ++i)
            m_boxes[i]->setText(QStringLiteral("0"));
    }
    return true;
}

// Checks the typed values, moves them into the model, writes them and shows the row again. Without
// a current row there is nothing to save, and that counts as success.
bool EditorWindow::save()
{
    if (!m_model)
        return fail(m_db.lastError());
    // Taken before submitAll(), which reads the page again and so loses the mapper's place.
    const int row = currentRow();
    if (row < 0)
        return true;
    // A row is never added without a number.
    if (m_newRowPending && m_boxes[0]->text().trimmed().isEmpty() && !giveNextNumber())
        return false;
    // A value typed that the program could not use is refused where it was typed, and nothing of the
    // row is written.
    if (!typedValuesUsable())
        return false;
    // Two steps: submit() copies the boxes into the model's cache and cuts them to their limits,
    // then submitAll() writes the cache to the database.
    m_mapper->submit();
    if (!m_model->submitAll())
        return fail(m_model->lastError().text());
    m_newRowPending = false;
    m_givenNumber.clear();
    // Remembered for closeEditor(), which refreshes the main window for the tables listed here.
    m_written.insert(m_table);
    if (!countRows())
        return false;
    // submitAll() has run the select again, so the rest of the page has to be fetched as in
    // loadPage().
    while (m_model->canFetchMore())
        m_model->fetchMore();
    return showRow(row);
}

// For a new row whose number box was cleared before saving. A failed look-up is reported and stops
// the save.
bool EditorWindow::giveNextNumber()
{
    QString why;
    const std::optional<qint64> next = MemoryStore::nextNumber(m_db, QLatin1String(tableSpec(m_table).table), &why);
    if (!next)
        return fail(why);
    m_givenNumber = QString::number(*next);
    m_boxes[0]->setText(m_givenNumber);
    return true;
}

bool EditorWindow::confirmRemove()
{
    const int row = currentRow();
    if (!m_model || row < 0 || m_newRowPending)
        return true;  // nothing stored to lose
    // The row is named by what a user knows it by: its call sign and date, or its frequency.
    const EditorTableSpec &spec = tableSpec(m_table);
    QStringList said;
    // The order of the names decides which texts are used. A logbook row is named by call sign and
    // date; without a call sign it is date and frequency; a memory row has just its frequency.
    for (const char *name : {"callsign", "date", "frequenzy"})
        for (size_t i = 0; i < m_boxes.size() && i < spec.fields.size(); ++i)
            if (QLatin1String(spec.fields[i].name) == QLatin1String(name) && !m_boxes[i]->text().trimmed().isEmpty())
                said.push_back(m_boxes[i]->text().trimmed());
    said = said.mid(0, 2);  // a book's call sign and date say enough
    const QString which = said.isEmpty() ? QStringLiteral("record %1").arg(row + 1) : said.join(QStringLiteral(", "));
    return msgBox(QStringLiteral("Delete %1 ?").arg(which), MsgIcon::Question, kAppTitle,
                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// Deletes the current row without asking. The database is touched only if the row has been stored.
bool EditorWindow::remove()
{
    if (!m_model)
        return fail(m_db.lastError());
    const int row = currentRow();
    if (row < 0)
        return true;
    if (m_newRowPending) {
        // A row not yet written goes without touching the table.
        m_model->revertAll();
        m_newRowPending = false;
        m_givenNumber.clear();
    } else {
        // Typed text goes first, so that only the removal is pending. With manual submit
        // removeRow() merely marks the row, and submitAll() runs the DELETE. If either fails,
        // revertAll() takes the mark back, or a later save would try to delete again.
        m_mapper->revert();
        if (!m_model->removeRow(m_mapper->currentIndex()) || !m_model->submitAll()) {
            const QString why = m_model->lastError().text();
            m_model->revertAll();
            return fail(why);
        }
        m_written.insert(m_table);
        if (!countRows())
            return false;
    }
    while (m_model->canFetchMore())
        m_model->fetchMore();
    // The same row number now belongs to the row that followed; after deleting the last row
    // showRow() steps back to the new last one.
    return showRow(row);
}

bool EditorWindow::moveTo(int row)
{
    if (!m_model)
        return fail(m_db.lastError());
    if ((boxesEdited() || m_newRowPending) && !save())
        return false;
    return showRow(row);
}

// Does not go through moveTo(m_total - 1), since that argument would be worked out before the
// save. With 10 stored rows and one being added, the save raises m_total to 11 and the last row is
// 10, not 9.
bool EditorWindow::moveLast()
{
    if (!m_model)
        return fail(m_db.lastError());
    if ((boxesEdited() || m_newRowPending) && !save())
        return false;
    return showRow(m_total - 1);
}

// Only fills the date box; the day is stored with the next save like typed text. Position 1 is the
// date in both books.
void EditorWindow::datePicked(const QDate &date)
{
    if (QLineEdit *box = field(1))
        box->setText(bookDate(date));
}

// Answers the store's signal that a row was appended, which may concern another table or database;
// those are ignored. Without this the page and the count would be out of date.
void EditorWindow::tableAppended(const QString &path, const QString &table)
{
    if (!m_model || path != m_db.path() ||
        table.compare(QLatin1String(tableSpec(m_table).table), Qt::CaseInsensitive) != 0)
        return;
    // Read again; the row shown and what the user typed into it (or the row being added) stay.
    const int row = currentRow();
    // All of this is recorded before loadPage(), which replaces the model's rows and with them the
    // edits and the row being added.
    const bool edited = boxesEdited() || m_newRowPending;
    const bool adding = m_newRowPending;
    QStringList texts;
    for (QLineEdit *box : m_boxes)
        texts.push_back(box->text());
    m_newRowPending = false;
    if (!loadPage(m_model->offset()))
        return;
    // The row being added existed only in the model and is gone after the reload, so it is
    // inserted again behind the rows now stored.
    if (adding) {
        if (!loadLastPage())
            return;
        const int local = m_model->rowCount();
        if (!m_model->insertRow(local))
            return;
        m_newRowPending = true;
        m_mapper->setCurrentIndex(local);
        showPosition();
    } else if (!showRow(row)) {
        return;
    }
    // Setting the current row has filled the boxes from the model; this puts the user's text back
    // over it.
    if (edited)
        for (size_t i = 0; i < m_boxes.size(); ++i)
            m_boxes[i]->setText(texts[static_cast<int>(i)]);
    // The number given to the row being added may be the one the store has just taken.
    if (adding && !m_givenNumber.isEmpty() && texts.value(0) == m_givenNumber) {
        // This applies while the box still shows the number that was given, so one typed by the
        // user is kept. If the look-up fails, the old number stays in the box.
        QString why;
        if (const auto next = MemoryStore::nextNumber(m_db, QLatin1String(tableSpec(m_table).table), &why))
            m_boxes[0]->setText(m_givenNumber = QString::number(*next));
    }
}

// Refreshes the main window once for each table written since the editor was opened, then closes.
// LOG and SKED name no list and have their grids refreshed instead. Text not yet saved is not
// written here.
void EditorWindow::closeEditor()
{
    for (EditorTable t : std::as_const(m_written)) {
        const EditorTableSpec &spec = tableSpec(t);
        if (*spec.list)
            m_views.refreshList(QLatin1String(spec.list));
        if (t == EditorTable::Log)
            m_views.refreshLogGrid();
        else if (t == EditorTable::Sked)
            m_views.refreshSkedGrid();
    }
    m_written.clear();
    unload();
}

// Runs once, whichever way the window is closed. Deletion is left to the event loop, because the
// call can come from one of the window's own buttons or from its close event.
void EditorWindow::unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    hide();
    deleteLater();
}

// Closing by the window frame takes the same way as the close button, so the lists are refreshed
// then too. The flag keeps a window already unloaded from doing it twice.
void EditorWindow::closeEvent(QCloseEvent *event)
{
    if (!m_unloaded)
        closeEditor();
    event->accept();
}

// ---- The six windows -----------------------------------------------------------------------------------

namespace {

using T = EditorTable;

// Takes the sixteen tables from Qrg160 to QrgBeacon by counting through the enum. A value put
// between them becomes a tab here and must have the band memory fields.
EditorLayout memLayout()
{
    std::vector<EditorTable> tabs;
    for (int t = static_cast<int>(T::Qrg160); t <= static_cast<int>(T::QrgBeacon); ++t)
        tabs.push_back(static_cast<EditorTable>(t));
    return {"frmMEM", "MEM edit",      {"append", "save record", "delete", "read again", "close"},
            tabs,     "Edit 160m mem", false,
            false,    false,           false};
}

}  // namespace

MemEditor::MemEditor(const Radio &radio, MemoryViews &views, QWidget *parent)
    : EditorWindow(memLayout(), radio, views, parent)
{ }

SpecEditor::SpecEditor(const Radio &radio, MemoryViews &views, QWidget *parent)
    : EditorWindow({"frmSPEC",
                    "Satellite & crossband mem",
                    {"add", "save record", "delete", "read again", "close"},
                    {T::QrgSat, T::QrgCross},
                    "Edit satellite mem",
                    false,
                    false,
                    false,
                    false},
                   radio, views, parent)
{ }

RepEditor::RepEditor(const Radio &radio, MemoryViews &views, QWidget *parent)
    : EditorWindow({"frmREP",
                    "Repeater memory",
                    {"add", "save record", "delete", "read again", "close"},
                    {T::QrgRepHf, T::QrgRepVhf, T::QrgRepUhf},
                    "Edit HF repeater mem",
                    false,
                    false,
                    false,
                    false},
                   radio, views, parent)
{ }

// All four banks lie in the special database and have the same fields, as one connection and one
// set of boxes for the window require.
SpecialMemEditor::SpecialMemEditor(const Radio &radio, MemoryViews &views, QWidget *parent)
    : EditorWindow({"frmQRGSpec",
                    "Special mem edit",
                    {"&Add", "&Save", "&Delete", "&Read", "&Close"},
                    {T::QrgSpec, T::QrgSpec1, T::QrgSpec2, T::QrgSpec3},
                    "",
                    true,
                    false,
                    true,
                    false},
                   radio, views, parent)
{ }

LogEditor::LogEditor(const Radio &radio, MemoryViews &views, QWidget *parent)
    : EditorWindow({"frmLOG",
                    "Logbook mem",
                    {"add", "save record", "delete", "read again", "close"},
                    {T::Log},
                    "Edit logbook entry",
                    false,
                    false,
                    false,
                    true},
                   radio, views, parent)
{ }

SkedEditor::SkedEditor(const Radio &radio, MemoryViews &views, QWidget *parent)
    : EditorWindow({"frmSKED",
                    "Schedule mem (sked)",
                    {"add", "save record", "delete", "read again", "close"},
                    {T::Sked},
                    "",
                    false,
                    true,
                    false,
                    false},
                   radio, views, parent)
{ }

namespace {

// An editor's single instance: made under the main window for the running station.
template <class Editor> Editor *makeEditor(QWidget *parent)
{
    // The editors keep working with this radio and these views, which come from the running
    // station and the main window.
    return new Editor(theStation().radio(), theMemoryViews(), parent);
}

template <class Editor> Editor &instance()
{
    return SingleWindow<Editor, &hideAndDeleteLater<Editor>, &makeEditor<Editor>>::get();
}

}  // namespace

MemEditor &frmMEM() { return instance<MemEditor>(); }
SpecEditor &frmSPEC() { return instance<SpecEditor>(); }
RepEditor &frmREP() { return instance<RepEditor>(); }
SpecialMemEditor &frmQRGSpec() { return instance<SpecialMemEditor>(); }
LogEditor &frmLOG() { return instance<LogEditor>(); }
SkedEditor &frmSKED() { return instance<SkedEditor>(); }

// Enters the six editors in the window registry with their Edit menu places and the shortcuts
// Ctrl+A to Ctrl+F. The frm...() calls stand inside the openers, so registering alone makes no
// editor and opens no database.
void registerEditorWindows()
{
    // Each shows its editor at its place beside the main window, in twips from its corner.
    auto editor = [](const char *name, int place, const char *caption, Qt::Key key, const char *hint,
                     menus::Opener open) {
        menus::registerWindow({
            .name = QLatin1String(name),
            .open = std::move(open),
            .menuItem = menus::MenuItem{menus::Menu::Edit, place, QLatin1String(caption), QKeySequence(Qt::CTRL | key)},
            .hint = QLatin1String(hint),
        });
    };
    editor("frmMEM", 10, "&Hf,Uhf,Vhf,Bc,Priv,Beacon", Qt::Key_A, "edit normal memory banks",
           [] { placeAndShow(frmMEM(), 3975, 105); });
    editor("frmSPEC", 20, "&Satellite,Crossband", Qt::Key_B, "edit satellite and crossband memory banks",
           [] { placeAndShow(frmSPEC(), 3975, 0); });
    editor("frmREP", 30, "&Repeater", Qt::Key_C, "edit repeater memory banks",
           [] { placeAndShow(frmREP(), 3975, 95); });
    editor("frmLOG", 40, "&Logbook", Qt::Key_D, "edit logbook memories", [] { placeAndShow(frmLOG(), 2075, 70); });
    editor("frmSKED", 50, "S&kedbook", Qt::Key_E, "edit skedbook memories", [] { placeAndShow(frmSKED(), 3975, 80); });
    editor("frmQRGSpec", 60, "Special &memories", Qt::Key_F, "edit special memory banks",
           [] { placeAndShow(frmQRGSpec(), 750, 250); });
}

}  // namespace pelorin::memory
