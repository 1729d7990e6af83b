// The log entry dialog: one new contact for the logbook, filled from the radio's VFO1 frequency and
// mode and the UTC clock when it opens, with the earlier contacts of the call sign being typed.
// Storing appends the row through MemoryStore; only a stored row is confirmed, and a failure keeps
// the dialog open with its fields and says why.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QPoint>

#include "platform/Database.h"

#include <memory>

class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStringListModel;

namespace pelorin {
class Radio;
}  // namespace pelorin

namespace pelorin::memory {

class MemoryViews;

class LogDialog : public QDialog {
    Q_OBJECT
public:
    // Fills from `radio`; a stored entry shows in the logbook grid of `views`.
    LogDialog(const Radio &radio, MemoryViews &views, QWidget *parent = nullptr);

    // Fills the fields as an opening does, at the UTC time `utc`.
    void Form_Load(const QDateTime &utc);
    // The earlier-contacts lookup for the call sign typed so far (each key release runs it). The list
    // gets the first kLookupPage lines; scrolling to its end fetches the next page.
    void lookup();
    static constexpr int kLookupPage = 200;
    // Appends the next page of the lookup's lines, if any are left.
    void fetchMoreLookup();
    // Appends the details of the contacts of list line `row` to the detail box.
    void showDetails(int row);
    // Stores the entry; true when it was stored at once (the dialog then goes). A database that
    // another program is writing to is tried again for a few seconds (MemoryStore::appendWhenFree)
    // before the store gives up and says so; the fields stay as they were typed.
    bool store();

    QLineEdit *txtDate = nullptr, *txtTime = nullptr, *txtCallsign = nullptr, *txtName = nullptr, *txtQRG = nullptr,
              *txtMode = nullptr, *txtRX = nullptr, *txtTX = nullptr, *txtContact = nullptr, *txtQTH = nullptr,
              *txtQSL = nullptr, *txtDescription = nullptr;
    QListView *List1 = nullptr;
    QStringListModel *listModel = nullptr;
    QPlainTextEdit *Text2 = nullptr;
    QPushButton *cmdOk = nullptr, *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr;

    // Fills the contact from outside (the CW keyer's QSO variables): call sign and name as given,
    // the sent report; the received report and the other fields keep what they hold.
    void fillContact(const QString &callsign, const QString &name, const QString &sentReport);

    bool unloaded() const { return m_unloaded; }
    void unload();

    // The UTC time text of the time field: "hh:mm:ss" and two blanks, or with the AM/PM designator's
    // first letter where the time format has one.
    static QString utcTimeText(const QTime &time, const QLocale &locale);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // One connection for the lookups while the dialog lives (made, with the call-sign index, on the
    // first lookup). No query stays open between lookups, so a store is never kept waiting.
    Database *lookupDatabase();
    // Lines [offset, offset + kLookupPage) of the lookup of `typed`; `more` says whether others follow.
    QStringList lookupPage(const QString &typed, int offset, bool *more);
    bool m_storing = false;  // a store waits for a busy database

    const Radio &m_radio;
    std::unique_ptr<Database> m_lookupDb;
    QString m_lookupTyped;
    bool m_lookupMore = false;
    MemoryViews &m_views;
    bool m_unloaded = false;
};

// Opens the single log entry dialog at `topLeft` (shown, not modal), filled afresh; made for the
// running station.
LogDialog &openLogDialog(QPoint topLeft);
LogDialog *currentLogDialog();
// The log entry dialog, made and filled for an entry when it is not loaded yet, without showing it.
LogDialog &loadedLogDialog();

}  // namespace pelorin::memory
