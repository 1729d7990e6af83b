// The memory lists of the main window: the band lists, the broadcast, beacon, private, repeater,
// satellite and crossband lists, and the four special memory banks, in the view frames of the lower
// half, with the band lists' click and double-click recall.
#pragma once

#include "core/CatCommands.h"
#include "memory/MemoryLists.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <map>

class QLabel;
class QListWidget;

namespace pelorin {

class Database;
class MemoryListBox;
class Root;
class TabStopDelegate;

namespace memory {
struct ListSpec;
}

class MemoryPart : public QObject {
    Q_OBJECT
public:
    explicit MemoryPart(Root &root);

    // ---- The lists ---------------------------------------------------------------------------------------
    // Band lists, 160 m to 70 cm.
    std::array<MemoryListBox *, 12> bandLists{};
    MemoryListBox *List160m = nullptr, *List80m = nullptr, *List40m = nullptr, *List30m = nullptr, *List20m = nullptr,
                  *List17m = nullptr, *List15m = nullptr, *List12m = nullptr, *List10m = nullptr, *List6m = nullptr,
                  *List2m = nullptr, *List070m = nullptr;
    MemoryListBox *ListCROSS = nullptr, *ListSAT = nullptr;
    MemoryListBox *ListREPhf = nullptr, *ListREPuhf = nullptr, *ListREPvhf = nullptr;
    MemoryListBox *ListBC = nullptr, *ListBEACON = nullptr, *ListPRIV = nullptr, *ListPRIV2 = nullptr;
    std::array<MemoryListBox *, 4> ListSpecMemAll{};  // special memory banks S1 .. S4
    // A list by its name ("List20m", "ListSpecMemAll(2)"), nullptr for none.
    MemoryListBox *list(const QString &name) const;

    // First and second line of the memory recalled last.
    QLabel *CHnr = nullptr, *Chnr2 = nullptr;

    // The VFO1 frequency shown before the last band memory click; its double click puts VFO1 back to
    // it. (Vfo1Band keeps the band name.)
    QString SavedVfo1Freq;

    // ---- Loading -------------------------------------------------------------------------------------
    void loadDataBase();
    // Shows the rows of one list (by its name, "List2m", "ListBC", ...) as its table holds them now,
    // after a store into that table.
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
    static void endReverse(Root &r);
    // Shows the recalled memory's captions and selects its mode on VFO1.
    void showRecalled(int band, int index, const memory::BandRead &row);
    bool recallRunning() const { return m_recallRunning; }

private:
    void buildFrames();
    void fillMemoryList(Database *db, const memory::ListSpec &spec, const QString &dbName, QStringList &problems);
    void reportProblems(const QString &scope, const QStringList &problems);
    // The remote line ("VFO2:" for the satellite transmit VFO, "VFO1:" for the others) and the
    // set-frequency frame.
    void sendFrequency(const QString &frequency, cat::Vfo target);

    Root &m_root;
    TabStopDelegate *m_specialDelegate = nullptr;
    std::map<QString, QStringList> m_problems;  // by scope: "seed", "lists", "grids"
    QStringList m_logged;                       // problems already written to the log
    QLabel *m_status = nullptr;
    bool m_recallRunning = false;
    int m_pendingDouble = -1;  // a double click that came while the click's recall ran
};

}  // namespace pelorin
