/*
 * Runs the window in which a new logbook contact is typed and stored. A key released in the call
 * sign box starts lookup(), which remembers the typed text and lists the first page of matching
 * contacts; reaching the end of the scroll bar adds further pages for that same remembered text. A
 * clicked line is turned back into a call sign by showDetails(), which reads the full rows.
 * store() checks the date and time, hands the fields to MemoryStore and finishes in a callback
 * that refreshes the grid and unloads the dialog. The functions at the end reach the single
 * instance and call Form_Load only when they have just made it.
 */
#include "memory/LogDialog.h"

#include "core/Radio.h"
#include "memory/EditorWindow.h"
#include "memory/LogGrids.h"
#include "memory/MemoryLists.h"
#include "memory/MemoryStore.h"
#include "memory/SkedDialog.h"
#include "platform/Database.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "windows/Station.h"
#include "windows/WindowRegistry.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextCursor>
#include <QVBoxLayout>

namespace pelorin::memory {

namespace {

// The single instance: made under the main window for the running station.
LogDialog *makeDialog(QWidget *parent) { return new LogDialog(theStation().radio(), theMemoryViews(), parent); }

using Instance = SingleWindow<LogDialog, &hideAndDeleteLater<LogDialog>, &makeDialog>;

// The typed text as a LIKE pattern for the call signs that begin with it.
QString prefixPattern(const QString &text)
{
    // The three characters that mean something in a LIKE pattern are escaped, so they match
    // themselves: "A_1" becomes "A\_1%". The query must name the backslash in its escape clause.
    // Empty text gives "%", which matches every call sign that is not null.
    QString p;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            p += QLatin1Char('\\');
        p += c;
    }
    return p + QLatin1Char('%');
}

// left() gives the whole call sign when it is shorter than the typed text, so "DL1" does not begin
// with "DL1A". With nothing typed, every call sign passes.
bool beginsWith(const QString &callsign, const QString &typed)
{
    return callsign.left(typed.size()).toUpper() == typed.toUpper();
}

}  // namespace

LogDialog::LogDialog(const Radio &radio, MemoryViews &views, QWidget *parent)
    : QDialog(parent), m_radio(radio), m_views(views)
{
    setObjectName(QStringLiteral("LOGDialog"));
    setWindowTitle(QStringLiteral("Logbook save "));
    setModal(false);
    auto *outer = new QVBoxLayout(this);
    auto *frame = new QGroupBox(this);
    outer->addWidget(frame);
    auto *grid = new QGridLayout(frame);

    grid->addWidget(new QLabel(QStringLiteral("Earlier contacts: (click an entry to display detailed data...)"), frame),
                    0, 0, 1, 2);
    List1 = new QListView(frame);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setUniformItemSizes(true);
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listModel = new QStringListModel(this);
    List1->setModel(listModel);
    grid->addWidget(List1, 1, 0, 1, 2);
    Command3 = new QPushButton(QStringLiteral("clear"), frame);
    grid->addWidget(Command3, 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("Detailed data:"), frame), 0, 2, 1, 2);
    Text2 = new QPlainTextEdit(frame);
    Text2->setObjectName(QStringLiteral("Text2"));
    grid->addWidget(Text2, 1, 2, 1, 2);
    Command2 = new QPushButton(QStringLiteral("clear"), frame);
    grid->addWidget(Command2, 2, 2);

    // One row per entry box. `box` is the address of the member pointer, so the loop below can
    // create the widget and store it in the member in one go; `column` and `row` count pairs of
    // label and box, not grid cells.
    struct Box {
        QLineEdit **box;
        const char *name;
        const char *label;
        int limit;
        int column, row;
    };
    const Box boxes[] = {
        {&txtCallsign, "txtCallsign", "callsign:", 16, 0, 0},
        {&txtDate, "txtDate", "date:", 8, 0, 1},
        {&txtTime, "txtTime", "time:", 10, 0, 2},
        {&txtName, "txtName", "name:", 15, 0, 3},
        {&txtQRG, "txtQRG", "frequency:", 11, 0, 4},
        {&txtMode, "txtMode", "mode:", 4, 0, 5},
        {&txtRX, "txtRX", "rxRST:", 4, 1, 0},
        {&txtTX, "txtTX", "txRST:", 4, 1, 1},
        {&txtContact, "txtContact", "contact:", 8, 1, 2},
        {&txtQTH, "txtQTH", "QTH:", 15, 1, 3},
        {&txtQSL, "txtQSL", "QSLstatus:", 12, 1, 4},
        {&txtDescription, "txtDescription", "description:", 15, 1, 5},
    };
    for (const Box &b : boxes) {
        *b.box = new QLineEdit(frame);
        (*b.box)->setObjectName(QLatin1String(b.name));
        (*b.box)->setMaxLength(b.limit);
        // The pairs start below the list and its buttons, and each takes two grid columns:
        // txtContact with column 1, row 2 has its label in cell (5, 2) and its box in (5, 3).
        grid->addWidget(new QLabel(QLatin1String(b.label), frame), 3 + b.row, b.column * 2);
        grid->addWidget(*b.box, 3 + b.row, b.column * 2 + 1);
    }
    Command1 = new QPushButton(QStringLiteral("cancel"), frame);
    cmdOk = new QPushButton(QStringLiteral("save new logbook entry"), frame);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    grid->addWidget(Command1, 9, 0, 1, 2);
    grid->addWidget(cmdOk, 9, 2, 1, 2);
    // In a QDialog the Return key presses an auto-default button. Without this, Return in an entry
    // box could clear a list, cancel or store.
    for (QPushButton *b : {Command1, cmdOk, Command2, Command3})
        b->setAutoDefault(false);

    // Each call sets one link of the chain, so the links are made from front to back. The order
    // differs from the table above: date and time come before the call sign.
    setTabOrder(cmdOk, Command1);
    QWidget *previous = Command1;
    for (QLineEdit *e : {txtDate, txtTime, txtCallsign, txtName, txtQRG, txtMode, txtRX, txtTX, txtContact, txtQTH,
                         txtQSL, txtDescription}) {
        setTabOrder(previous, e);
        previous = e;
    }
    setTabOrder(previous, Text2);
    setTabOrder(Text2, List1);
    setTabOrder(List1, Command2);
    setTabOrder(Command2, Command3);

    // The filter sees the call sign box's events before the box does; eventFilter() depends on
    // this to start the lookup.
    txtCallsign->installEventFilter(this);
    connect(Command3, &QPushButton::clicked, this, [this] { listModel->setStringList({}); });
    connect(Command2, &QPushButton::clicked, this, [this] { Text2->clear(); });
    connect(Command1, &QPushButton::clicked, this, [this] { unload(); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { store(); });
    // This fires again at each return to the end of the list; fetchMoreLookup() does nothing once
    // no lines are left.
    connect(List1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value == List1->verticalScrollBar()->maximum())
            fetchMoreLookup();
    });
    connect(List1, &QListView::clicked, this, [this](const QModelIndex &i) { showDetails(i.row()); });
    connect(List1, &QListView::activated, this, [this](const QModelIndex &i) { showDetails(i.row()); });
}

// Both forms are ten characters long, the limit of txtTime. With "PM" as the locale's designator,
// 14:05:09 becomes "02:05:09 P"; in a 24-hour format it becomes "14:05:09" and two blanks.
QString LogDialog::utcTimeText(const QTime &time, const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    if (format.contains(QLatin1String("ap"), Qt::CaseInsensitive))
        return locale.toString(time, QStringLiteral("hh:mm:ss AP")).left(10);
    return time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ");
}

// Overwrites all twelve entry boxes but leaves the contact list and the detail box alone. Setting
// text from code releases no key, so no lookup runs here.
void LogDialog::Form_Load(const QDateTime &utc)
{
    txtDate->setText(bookDate(utc.date()));
    txtTime->setText(utcTimeText(utc.time(), QLocale()));
    txtCallsign->clear();
    txtName->clear();
    txtQRG->setText(vfo1FrequencyText(m_radio));
    txtMode->setText(vfo1ModeText(m_radio));
    txtRX->setText(QStringLiteral("59"));
    txtTX->setText(QStringLiteral("59"));
    txtContact->clear();
    txtQTH->setText(QStringLiteral("none"));
    txtQSL->setText(QStringLiteral("none"));
    txtDescription->clear();
    lookupDatabase();  // the connection and the call-sign index, before the first key
}

bool LogDialog::eventFilter(QObject *watched, QEvent *event)
{
    // A key release comes after the press has changed the text, so the lookup sees the new
    // character. Upper-casing waits until the focus leaves, because setText() moves the cursor to
    // the end and would disturb editing in the middle.
    if (watched == txtCallsign) {
        if (event->type() == QEvent::KeyRelease)
            lookup();
        else if (event->type() == QEvent::FocusOut)
            txtCallsign->setText(txtCallsign->text().toUpper());
    }
    // The events are only watched: the base class answers for them, so the box still gets its keys
    // and focus changes.
    return QDialog::eventFilter(watched, event);
}

Database *LogDialog::lookupDatabase()
{
    // The connection is used again only while it is open on the current main database. When that
    // path changes, the next lookup opens the new file and sees to the index there.
    if (m_lookupDb && m_lookupDb->isOpen() && m_lookupDb->path() == mainDatabasePath())
        return m_lookupDb.get();
    {
        // The lookup walks the call signs in order; without an index each key reads the whole book.
        // A folder that cannot be written leaves the book as it is: the lookup is slower, no more.
        Database writer;
        // The writer lives only in this block and is gone before the read-only connection is
        // opened. The index statement changes nothing when the index exists, and its result is not
        // looked at.
        if (writer.open(mainDatabasePath(), Database::Mode::ReadWrite))
            writer.exec(QStringLiteral("create index if not exists LOGcallsign on LOG (callsign collate nocase)"));
    }
    m_lookupDb = std::make_unique<Database>();
    if (!m_lookupDb->open(mainDatabasePath(), Database::Mode::ReadOnly)) {
        // Dropping the failed connection makes the next call try again from the start.
        m_lookupDb.reset();
        return nullptr;
    }
    return m_lookupDb.get();
}

QStringList LogDialog::lookupPage(const QString &typed, int offset, bool *more)
{
    *more = false;
    // With 450 matches, offset 0 gives 200 lines and `more`, offset 200 the same, and offset 400
    // the last 50 with `more` false. The rowid in the sort order keeps contacts of one call sign
    // in a fixed sequence; without it a line could appear on two pages or on none.
    Database *db = lookupDatabase();
    if (!db)
        return {};
    // One text per row, joined by the database: an empty or null field leaves its separators. One
    // row past the page tells whether more follow.
    DbRows rows = db->query(QStringLiteral("select callsign || '   ' || ifnull(name, '') || '   ' || ifnull(date, '') "
                                           "|| '   ' || ifnull(frequenzy, '') || '   ' || ifnull(qth, '') || '   ' "
                                           "|| ifnull(qslstatus, '') from LOG "
                                           "where callsign like ? escape '\\' "
                                           "order by callsign collate nocase, rowid limit ? offset ?"),
                            {prefixPattern(typed), kLookupPage + 1, offset});
    QStringList lines;
    while (rows.next()) {
        // The page is already full, so this row is the extra one: it sets the flag and is not
        // listed, and the next page begins with it.
        if (lines.size() == kLookupPage) {
            *more = true;
            break;
        }
        lines.push_back(rows.text(0));
    }
    return lines;
}

void LogDialog::lookup()
{
    if (!lookupDatabase())
        return;  // the list stays as it was
    // The later pages are read with this copy, not with the box, whose text may have changed by
    // the time the user scrolls. An offset counts only within one and the same pattern.
    m_lookupTyped = txtCallsign->text();
    listModel->setStringList(lookupPage(m_lookupTyped, 0, &m_lookupMore));
}

void LogDialog::fetchMoreLookup()
{
    if (!m_lookupMore)
        return;
    // The lines already listed serve as the offset of the next page.
    const int have = listModel->rowCount();
    const QStringList next = lookupPage(m_lookupTyped, have, &m_lookupMore);
    // Inserting rows at the end leaves the view where it was scrolled; replacing the whole string
    // list would reset it. The new rows are empty until the loop fills them.
    if (next.isEmpty() || !listModel->insertRows(have, int(next.size())))
        return;
    for (int i = 0; i < next.size(); ++i)
        listModel->setData(listModel->index(have + i), next.at(i));
}

void LogDialog::showDetails(int row)
{
    // The list holds only joined text, so the call sign is cut out again at the first blank:
    // "DL1ABC   Hans   ..." gives "DL1ABC". A line without a blank is taken whole.
    const QString line = listModel->index(row).data().toString();
    const int blank = line.indexOf(QLatin1Char(' '));
    const QString callsign = blank < 0 ? line : line.left(blank);
    Database *db = lookupDatabase();
    if (!db)
        return;
    DbRows rows = db->query(QStringLiteral("select callsign, name, date, time, frequenzy, mode, rxRST, txRST, contact, "
                                           "qth, QSLstatus, description from LOG where callsign = ? "
                                           "order by callsign"),
                            {callsign});
    // The captions stand in the order of the twelve columns selected above; a change to one list
    // needs the same change in the other and in the loop's count.
    static const char *const captions[] = {
        "Callsign\t\t: ", "Name\t\t: ",   "Date\t\t: ",    "Time\t\t: ",     "Frequency\t: ",  "Mode\t\t: ",
        "RX-rst\t\t: ",   "TX-rst\t\t: ", "Contact\t\t: ", "Location\t\t: ", "QSL-status\t: ", "Description\t: "};
    QString text;
    while (rows.next()) {
        // The line may come from an older lookup. Contacts that no longer fit what the call sign
        // box holds now are passed over.
        if (rows.isNull(0) || !beginsWith(rows.text(0), txtCallsign->text()))
            continue;
        for (int i = 0; i < 12; ++i)
            text += QLatin1String(captions[i]) + rows.text(i) + QStringLiteral("\n");
        text += QStringLiteral(" \n");
    }
    if (text.isEmpty())
        return;
    // A cursor of its own appends at the end of the document, wherever the user's cursor stands,
    // so details of several clicks collect until the box is cleared.
    QTextCursor end(Text2->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
}

bool LogDialog::store()
{
    if (m_storing)
        return false;  // a store waits for the database already
    // A date or time the book could not use is refused in its box; the dialog stays for the mend.
    if (!typedBoxesUsable(tableSpec(EditorTable::Log),
                          {{txtDate, QStringLiteral("date")}, {txtTime, QStringLiteral("time")}}, windowTitle()))
        return false;
    cmdOk->setEnabled(false);
    // Entry can be stored without the box having lost the focus, so the upper-casing is done here
    // too, before the fields are gathered.
    txtCallsign->setText(txtCallsign->text().toUpper());
    const FieldValues fields = {
        {QStringLiteral("date"), txtDate->text()},         {QStringLiteral("time"), txtTime->text()},
        {QStringLiteral("CALLSIGN"), txtCallsign->text()}, {QStringLiteral("NAME"), txtName->text()},
        {QStringLiteral("frequenzy"), txtQRG->text()},     {QStringLiteral("mode"), txtMode->text()},
        {QStringLiteral("rxRST"), txtRX->text()},          {QStringLiteral("txRST"), txtTX->text()},
        {QStringLiteral("contact"), txtContact->text()},   {QStringLiteral("qth"), txtQTH->text()},
        {QStringLiteral("QSLstatus"), txtQSL->text()},     {QStringLiteral("Description"), txtDescription->text()},
    };
    // A database another program writes to is tried again shortly; the dialog keeps what was typed.
    m_storing = true;
    // m_storing is set before this call, so that a callback that runs within it finds the flag and
    // clears it. The callback uses the dialog's members.
    return MemoryStore::appendWhenFree(
        this, mainDatabasePath(), QStringLiteral("LOG"), fields, [this](const MemoryStore::Result &r) {
            m_storing = false;
            if (!r.ok) {
                msgBox(QStringLiteral("The logbook entry was not stored: %1").arg(r.error), MsgIcon::Exclamation);
                cmdOk->setEnabled(true);
                return;
            }
            // The grid is read again before the message, so the new row is there when the user is
            // told. unload() comes last because it gives the dialog up.
            m_views.refreshLogGrid();
            msgBox(QStringLiteral(" writing to logbook database completed... "));
            cmdOk->setEnabled(true);
            unload();
        });
}

void LogDialog::unload()
{
    // Cancel, the window's close button and a finished store all come here, possibly one after
    // another; only the first call acts. deleteLater() leaves the object standing until the event
    // loop runs again, so the caller can still finish its work.
    if (m_unloaded)
        return;
    m_unloaded = true;
    hide();
    deleteLater();
}

void LogDialog::closeEvent(QCloseEvent *event)
{
    unload();
    event->accept();
}

LogDialog &openLogDialog(QPoint topLeft)
{
    // This must be asked before get(), which makes the dialog when there is none. A dialog that is
    // already loaded keeps what was typed and is only moved and raised.
    const bool fresh = !Instance::loaded();
    LogDialog &d = Instance::get();
    if (fresh)
        d.Form_Load(QDateTime::currentDateTimeUtc());
    d.move(topLeft);
    d.show();
    d.raise();
    return d;
}

LogDialog *currentLogDialog() { return Instance::current(); }

LogDialog &loadedLogDialog()
{
    // As in openLogDialog(), an entry already begun is not overwritten.
    const bool fresh = !Instance::loaded();
    LogDialog &d = Instance::get();
    if (fresh)
        d.Form_Load(QDateTime::currentDateTimeUtc());
    return d;
}

void LogDialog::fillContact(const QString &callsign, const QString &name, const QString &sentReport)
{
    // setText() cuts each text to its box's limit: 4 characters for the report, 16 for the call
    // sign, 15 for the name. No key is released, so the list of earlier contacts stays as it is.
    txtTX->setText(sentReport);
    txtCallsign->setText(callsign);
    txtName->setText(name);
}

}  // namespace pelorin::memory
