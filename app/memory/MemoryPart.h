// The memory lists of the main window: the band lists, the broadcast, beacon, private, repeater,
// satellite and crossband lists, and the four special memory banks, in the view frames of the lower
// half, with the band lists' click and double-click recall.
#pragma once

#include "core/CatCommands.h"
#include "memory/MemoryControls.h"
#include "memory/MemoryLists.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <memory>

class QLabel;
class QListView;

namespace pelorin {

class Database;
class Radio;
class Station;
class TabStopDelegate;
class TransmitPart;

namespace memory {
struct ListSpec;
class MemoryListModel;
}  // namespace memory

class MemoryPart : public QObject {
    Q_OBJECT
public:
    // The lists go into the view frames of `widgets`; a recall works on `station`'s radio and the main
    // window's `controls`.
    MemoryPart(Station &station, const memory::MemoryWidgets &widgets, memory::MemoryControls &controls);

    Station &station() const { return m_station; }
    const memory::MemoryWidgets &widgets() const { return m_widgets; }
    memory::MemoryControls &controls() const { return m_controls; }

    // ---- The lists ---------------------------------------------------------------------------------------
    // Band lists, 160 m to 70 cm.
    std::array<QListView *, 12> bandLists{};
    QListView *List160m = nullptr, *List80m = nullptr, *List40m = nullptr, *List30m = nullptr, *List20m = nullptr,
              *List17m = nullptr, *List15m = nullptr, *List12m = nullptr, *List10m = nullptr, *List6m = nullptr,
              *List2m = nullptr, *List070m = nullptr;
    QListView *ListCROSS = nullptr, *ListSAT = nullptr;
    QListView *ListREPhf = nullptr, *ListREPuhf = nullptr, *ListREPvhf = nullptr;
    QListView *ListBC = nullptr, *ListBEACON = nullptr, *ListPRIV = nullptr, *ListPRIV2 = nullptr;
    std::array<QListView *, 4> ListSpecMemAll{};  // special memory banks S1 .. S4
    // A list by its name ("List20m", "ListSpecMemAll(2)"), nullptr for none.
    QListView *list(const QString &name) const;
    // The rows of a list by its name, nullptr for none.
    memory::MemoryListModel *model(const QString &name) const;
    // The selected row of a list, -1 when none.
    static int selectedRow(const QListView *view);

    // Recalls row `row` of the list named `listName`: the row becomes the list's selected row, then
    // a band list runs the band memory recall, every other list the recall of its kind. A click, a
    // double click (which follows the click that selected the row) and a selection made by code all
    // come here.
    void recallRow(const QString &listName, int row, bool doubleClick = false);
    // The recall of the lists other than the band lists (a test puts its own in).
    std::function<void(const QString &, const QStringList &, const QString &, bool)> specialRecall;

    // First and second line of the memory recalled last.
    QLabel *CHnr = nullptr, *Chnr2 = nullptr;
    QLabel *skip1pic = nullptr;  // "SKIP": the recalled row is marked to be skipped

    // The VFO1 frequency shown before the last band memory click; its double click puts VFO1 back to
    // it. (Vfo1Band keeps the band name.)
    QString SavedVfo1Freq;

    // ---- Loading -------------------------------------------------------------------------------------
    void loadDataBase();
    // Shows the rows of one list (by its name, "List2m", "ListBC", ...) as its table holds them now,
    // after a store into that table, and stores its skip list; the other lists stay as they are.
    void refreshList(const QString &listName);
    void bindGrids();
    void showSpecialBank(int n);
    // What could not be read at the last load and grid binding, as the status line shows it.
    QStringList databaseProblems() const;

    // ---- Band memory recall -----------------------------------------------------------------------------
    void List160m_Click();
    void List80m_Click();
    void List40m_Click();
    void List30m_Click();
    void List20m_Click();
    void List17m_Click();
    void List15m_Click();
    void List12m_Click();
    void List10m_Click();
    void List6m_Click();
    void List2m_Click();
    void List070m_Click();
    void List160m_DblClick();
    void List80m_DblClick();
    void List40m_DblClick();
    void List30m_DblClick();
    void List20m_DblClick();
    void List17m_DblClick();
    void List15m_DblClick();
    void List12m_DblClick();
    void List10m_DblClick();
    void List6m_DblClick();
    void List2m_DblClick();
    void List070m_DblClick();
    // The same by band index (0 = 160 m .. 11 = 70 cm).
    void bandClick(int band);
    void bandDblClick(int band);
    // Ends a reversal before a recall (the lamp, then reverse off between two short waits).
    static void endReverse(Radio &radio, TransmitPart &transmit);
    // Shows the recalled memory's captions and selects its mode on VFO1.
    void showRecalled(int band, int index, const memory::BandRead &row, bool skip);
    // Says on the status bar what a recall could not use of its row (nothing for an empty text).
    void tellUnusable(const QString &what);
    bool recallRunning() const { return m_recallRunning; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildFrames();
    void wireList(QListView *view);
    // Reads one list again from `db` (nullptr when its database cannot be read) and stores its skip
    // list; what cannot be read goes into m_tableProblems.
    // False when the database was busy (the list then stays as it was).
    bool fillMemoryList(const std::shared_ptr<Database> &db, memory::MemoryListModel *model);
    std::shared_ptr<Database> openDatabase(bool special);
    // The last open of the database failed because another program is writing to it.
    bool databaseBusy(bool special) const;
    void reportListProblems();
    void reportProblems(const QString &scope, const QStringList &problems);
    // The remote line ("VFO2:" for the satellite transmit VFO, "VFO1:" for the others) and the
    // set-frequency frame.
    void sendFrequency(const QString &frequency, cat::Vfo target);

    Station &m_station;
    const memory::MemoryWidgets m_widgets;
    memory::MemoryControls &m_controls;
    TabStopDelegate *m_specialDelegate = nullptr;
    std::map<QString, QStringList> m_problems;  // by scope: "seed", "lists", "grids"
    QStringList m_logged;                       // problems already written to the log
    QLabel *m_status = nullptr;
    bool m_recallRunning = false;
    int m_pendingDouble = -1;                               // a double click that came while the click's recall ran
    std::map<QString, memory::MemoryListModel *> m_models;  // by list name
    std::array<QString, 2> m_databaseProblems;              // main, special: the file cannot be read
    std::map<QString, QString> m_tableProblems;             // by list name
    bool m_selecting = false;                               // recallRow sets the selection itself
    const QListView *m_pressView = nullptr;                 // the list pressed last, and its
    int m_selectedAtPress = -1;                             // selected row before the press
};

}  // namespace pelorin
