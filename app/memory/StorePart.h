// The main window's write buttons: the memory stores ("Mem write" into the band table of the VFO1
// frequency, the broadcast, beacon, private, satellite, crossband and repeater stores), the logbook
// and sked book entry buttons, their one shared two-press arm, and the mode and offset texts a
// stored row carries.
//
// A first press of any write button arms (the main window's shared write arm) and shows that button
// pressed; a press of any write button while armed completes the write. The arm lapses after kArmTicks
// ticks of the one-second clock. After a store its list scrolls to the stored row and selects it.
//
// A write waits a moment before its list (or grid) is read again: the wait is a single-shot step,
// the window's events run meanwhile, and a press of a write button meanwhile is ignored.
#pragma once

#include "memory/MemoryControls.h"
#include "memory/MemoryStore.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <functional>

class QGroupBox;
class QTableView;

namespace pelorin {

class MemoryPart;
class Station;

class StorePart : public QObject {
    Q_OBJECT
public:
    // The write buttons go beside the memory view buttons of `memory`'s main window, and store into
    // `memory`'s lists.
    explicit StorePart(MemoryPart &memory);
    // The store part of the main window `window`, nullptr when it has none.
    static StorePart *of(QObject &window);
    // The memory part whose lists this part stores into.
    MemoryPart &memoryPart() const { return m_memory; }

    // ---- Mode and offset texts ----------------------------------------------------------------------
    // Vfo1ModeText from the marks VFO1 shows, and in satellite mode Vfo2ModeText from VFO2's; a VFO
    // whose marks name no mode keeps its text.
    void modedetect();
    // OffsetText from VFO1's repeater shift: "-" or "+" and the first three characters of the
    // offset caption ("-0.6"); kept while no direction is shown.
    void offsetdetect();
    QString OffsetText;
    // The mode text of a set of mode marks (Radio::modeMarks), or `previous` when they name none.
    static QString modeText(unsigned marks, const QString &previous);

    // ---- The buttons ------------------------------------------------------------------------------------
    QPushButton *EntMEM = nullptr, *EntMEMBC = nullptr, *EntMEMBeac = nullptr, *EntMEMpriv = nullptr,
                *EntMEMPriv2 = nullptr, *EntMEMSat = nullptr, *EntMEMcross = nullptr, *EntmemREP = nullptr,
                *EnterLog = nullptr, *EnterSKED = nullptr;
    void EntMEM_Click();
    void EntMEMBC_Click();
    void EntMEMBeac_Click();
    void EntMEMpriv_Click();
    void EntMEMPriv2_Click();
    void EntMEMSat_Click();
    void EntMEMcross_Click();
    void EntmemREP_Click();
    void EnterLog_Click();
    void EnterSKED_Click();

    // ---- The arm --------------------------------------------------------------------------------------
    static constexpr int kArmed = 2;
    static constexpr int kArmTicks = 10;  // clock ticks after which an arm lapses
    bool armed() const;
    // A write is waiting to show its list again; presses of the write buttons are ignored meanwhile.
    bool storeRunning() const { return m_storeRunning; }
    // One tick of the one-second clock: counts the ticks of an arm and clears it when it lapses.
    void clockTick();
    // Ends the arm (a write that completes it); the armed button comes up.
    void disarm() { clearArm(); }
    // The write button whose press armed, shown pressed (checked) while the arm lasts; nullptr when
    // no button of this part armed.
    QPushButton *armedButton() const { return armed() ? m_armedButton.data() : nullptr; }
    // A write button of another part that arms through `armBy` ("S1-write" ...): shown pressed while
    // its press holds the arm, like this part's own.
    void addWriteButton(QPushButton *button);
    // The arming press of `button`: the arm is set and the button shown pressed.
    void armBy(QPushButton *button);
    // Shows the armed button pressed and every other write button up (after a click's own toggle).
    void showArm();

    // Scrolls the list named `listName` of `memory` to the row numbered `nr` (a stored row) and selects
    // it without recalling it.
    static void showStoredRow(MemoryPart &memory, const QString &listName, const QString &nr);

    // The 15 m list's mark on an arming press in that band (light blue).
    static constexpr unsigned kBand15MarkRgb = 0xC0C0FF;

    // ---- The entry dialogs ------------------------------------------------------------------------------
    enum class Book { Log, Sked };
    // Opens the entry dialog of a book with its top-left corner at `topLeft` (window coordinates of
    // the screen). Until the dialogs exist the opener only notes the request in the log.
    using EntryDialogOpener = std::function<void(Book book, QPoint topLeft)>;
    void setEntryDialogOpener(EntryDialogOpener opener) { m_openDialog = std::move(opener); }

    // One band of "Mem write": bounds in Hz (both belong to the band), the table, the list that
    // shows it and the number of short waits before that list is shown again.
    struct Band {
        qint64 lowHz, highHz;
        const char *table;
        const char *list;
        int waits;
    };
    static const Band *bandOf(qint64 hz);

private:
    bool catLinkShown() const;
    void showView(QGroupBox *frame);
    // The arming step: true when the press goes on to write (the arm was set), false when it armed.
    bool armOrGoOn(QPushButton *button);
    void clearArm();
    void hint();
    // A broadcast, beacon or private store: the one-frequency row of the memory tables.
    void memoryStore(QPushButton *button, QGroupBox *frame, const char *table, const char *list);
    void satelliteStore(QPushButton *button, const char *table, const char *list, int waits);
    // The store sequence: clears the arm, appends the row, waits, shows the list again and speaks
    // the hint.
    void store(const char *table, const char *list, const FieldValues &fields, int waits);
    // VFO1's frequency in Hz and as the displays write it; -1 and empty when unknown.
    qint64 vfo1Hz() const;
    qint64 vfo2Hz() const;
    void bookEntry(Book book);

    MemoryPart &m_memory;
    Station &m_station;
    const memory::MemoryWidgets m_widgets;
    memory::MemoryControls &m_controls;
    EntryDialogOpener m_openDialog;
    bool m_storeRunning = false;
    QPointer<QPushButton> m_armedButton;
    QList<QPointer<QPushButton>> m_otherWriteButtons;
};

}  // namespace pelorin
