/*
 * Turns presses of the write buttons into rows of the main database or into log and sked dialogs.
 * A memory press checks its gates, brings up the matching view, reads mode and frequency, and then
 * meets the write arm: without an arm it takes one, with an arm it goes on to store(). store()
 * drops the arm, appends the row and, after a run of short waits, refreshes the list and marks the
 * new row. The arm's count and ticks live in the shared controls, and clock ticks let it lapse.
 * m_storeRunning turns presses away until the sequence ends.
 */
#include "memory/StorePart.h"

#include "core/Radio.h"
#include "memory/LogDialog.h"
#include "memory/LogGrids.h"
#include "memory/MemoryLists.h"
#include "memory/MemoryPart.h"
#include "memory/SkedDialog.h"
#include "memory/Steps.h"
#include "modes/ModePart.h"
#include "platform/MessageBox.h"
#include "transmit/ShiftVocabulary.h"
#include "transmit/TransmitPart.h"
#include "windows/Controls.h"
#include "windows/Station.h"

#include <QDebug>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <array>

namespace pelorin {

namespace {

const QString kSave = QStringLiteral("automatic save");
const QString kSaved = QStringLiteral("automatic saved");
const QString kNoSkip = QStringLiteral("0");

constexpr qint64 MHz = 1000000;

// The bands of "Mem write", tested in this order.
constexpr std::array<StorePart::Band, 12> kBands = {{
    {430000000, 440000000, "qrg070", "List070m", 71},
    {143000000, 148000000, "qrg2", "List2m", 54},
    {50000000, 56000000, "qrg6", "List6m", 45},
    {28000000, 29900000, "qrg10", "List10m", 54},
    {24800000, 24999000, "qrg12", "List12m", 54},
    {21000000, 21450000, "qrg15", "List15m", 54},
    {18068000, 18168000, "qrg17", "List17m", 54},
    {14000000, 14350000, "qrg20", "List20m", 54},
    {10000000, 10200000, "qrg30", "List30m", 54},
    {6500000, 7200000, "qrg40", "List40m", 54},
    {2500000, 3999000, "qrg80", "List80m", 54},
    {1600000, 1999000, "qrg160", "List160m", 54},
}};

// The repeater ranges of "Rep write", tested in this order.
struct RepeaterRange {
    // Both ends belong to the range. The ranges leave gaps: 100 MHz or 250 MHz falls in none, and
    // nothing is stored there.
    qint64 lowHz, highHz;
    const char *table;
    const char *list;
    int waits;
};
constexpr std::array<RepeaterRange, 3> kRepeaterRanges = {{
    {400 * MHz, 500 * MHz, "QRGrepuhf", "ListREPuhf", 45},
    {108 * MHz, 200 * MHz, "QRGrepvhf", "ListREPvhf", 54},
    {1 * MHz, 99 * MHz, "QRGrephf", "ListREPhf", 54},
}};

// The mode texts by the marks that must all show, in the order they are tested: the last one
// that matches decides.
struct ModeRule {
    unsigned marks;
    const char *text;
};
// Order matters, since a combined rule must come after the plainer ones it contains. Marks CW, NAR
// and LSB together match "LSB", "CW", "CWN" and "CWR" in turn before "CW-" ends the table and
// wins.
constexpr std::array<ModeRule, 10> kModeRules = {{
    {LampFm, "FM"},
    {LampFm | LampNar, "FMN"},
    {LampUsb, "USB"},
    {LampLsb, "LSB"},
    {LampAm, "AM"},
    {LampAm | LampNar, "AMN"},
    {LampCw, "CW"},
    {LampCw | LampNar, "CWN"},
    {LampCw | LampLsb, "CWR"},
    {LampCw | LampNar | LampLsb, "CW-"},
}};

constexpr int kBookWaits = 58;
constexpr int kSkedDialogRightTwips = 750, kSkedDialogDownTwips = 3375;
// Rounds to the nearest pixel at 15 twips each, for values of 0 or more: 750 gives 757 / 15 = 50,
// and 3375 gives 3382 / 15 = 225.
constexpr int twipsToPixels(int twips) { return (twips + 7) / 15; }

}  // namespace

// Builds the write buttons in one area, ties them to their handlers and hooks the arm to the
// clock. The window becomes the parent, on which of() relies.
StorePart::StorePart(MemoryPart &memory)
    : QObject(memory.widgets().window),
      m_memory(memory),
      m_station(memory.station()),
      m_widgets(memory.widgets()),
      m_controls(memory.controls())
{
    setObjectName(QStringLiteral("StorePart"));
    auto *area = new QWidget(m_widgets.canvas);
    area->setObjectName(QStringLiteral("storeArea"));
    // The memory row from its fifth slot on; the first four hold the memory view buttons, and the
    // first four store buttons share their slots with the special bank writes.
    const QRect first = m_controls.memorySlot(4);
    area->setGeometry(first.united(m_controls.memorySlot(13)));
    struct Spec {
        QPushButton **button;
        const char *name;
        const char *caption;
        void (StorePart::*click)();
        int slot;
    };
    const Spec specs[] = {
        {&EntMEM, "EntMEM", "Mem write", &StorePart::EntMEM_Click, 4},
        {&EntMEMBC, "EntMEMBC", "BC write", &StorePart::EntMEMBC_Click, 5},
        {&EntMEMBeac, "EntMEMBeac", "Beac write", &StorePart::EntMEMBeac_Click, 9},
        {&EntMEMpriv, "EntMEMpriv", "HF write", &StorePart::EntMEMpriv_Click, 10},
        {&EntMEMPriv2, "EntMEMPriv2", "VHF write", &StorePart::EntMEMPriv2_Click, 11},
        {&EntMEMSat, "EntMEMSat", "SAT write", &StorePart::EntMEMSat_Click, 6},
        {&EntMEMcross, "EntMEMcross", "Crosswrite", &StorePart::EntMEMcross_Click, 8},
        {&EntmemREP, "EntmemREP", "Rep write", &StorePart::EntmemREP_Click, 7},
        {&EnterLog, "EnterLog", "Log write", &StorePart::EnterLog_Click, 12},
        {&EnterSKED, "EnterSKED", "Sked write", &StorePart::EnterSKED_Click, 13},
    };
    for (const Spec &s : specs) {
        // Slots are given in the canvas's coordinates, the buttons sit in the area, so the area's
        // top left corner is taken off.
        const QRect place = m_controls.memorySlot(s.slot).translated(-first.topLeft());
        *s.button = designButton(area, QLatin1String(s.name), QLatin1String(s.caption), place, 7.5);
        (*s.button)->setAutoFillBackground(true);
        // Checked while its press holds the arm; a click's own toggle is put right after the click.
        clickOnToggle(*s.button);
        // Qt calls slots in the order they were connected: the handler settles the arm first, then
        // showArm sets the checked marks from it.
        connect(*s.button, &QPushButton::clicked, this, s.click);
        connect(*s.button, &QPushButton::clicked, this, &StorePart::showArm);
    }
    // The one-second clock runs from the start (its other ticks belong to the clock displays); an
    // arm lapses on its ticks.
    connect(m_widgets.clockTimer, &QTimer::timeout, this, &StorePart::clockTick);
    if (!m_widgets.clockTimer->isActive())
        m_widgets.clockTimer->start();
    m_openDialog = [](Book book, QPoint topLeft) {
        if (book == Book::Log)
            memory::openLogDialog(topLeft);
        else
            memory::openSkedDialog(topLeft);
    };
}

// Looks by type among the window's direct children, so the object needs no global pointer; null
// when the window has no StorePart.
StorePart *StorePart::of(QObject &window)
{
    return window.findChild<StorePart *>(QString(), Qt::FindDirectChildrenOnly);
}

// ---- Mode and offset texts ----------------------------------------------------------------------------

QString StorePart::modeText(unsigned marks, const QString &previous)
{
    // Starting from the previous text means that marks matching no rule, or no marks at all, leave
    // the shown mode as it was.
    QString text = previous;
    for (const ModeRule &rule : kModeRules)
        if ((marks & rule.marks) == rule.marks)
            text = QLatin1String(rule.text);
    return text;
}

// Brings the mode texts up to date before a row takes them. VFO2's text is touched just in
// satellite mode, the one case where a store here uses it.
void StorePart::modedetect()
{
    const Radio &radio = m_station.radio();
    m_controls.setModeText(0, modeText(radio.modeMarks(0), m_controls.modeText(0)));
    if (radio.satOn())
        m_controls.setModeText(1, modeText(radio.modeMarks(1), m_controls.modeText(1)));
}

// Puts a sign before the first three characters of the offset, so an offset beginning 0.6 becomes
// -0.6 or +0.6. With neither direction showing, OffsetText keeps its last value.
void StorePart::offsetdetect()
{
    const TransmitPart &t = m_controls.transmit();
    const QString offset = t.vfo1Offset().left(3);
    if (t.vfo1Minus())
        OffsetText = QLatin1Char('-') + offset;
    if (t.vfo1Plus())
        OffsetText = QLatin1Char('+') + offset;
}

// ---- The arm --------------------------------------------------------------------------------------------

bool StorePart::armed() const { return m_controls.writeArmCount() != 0; }

// True means the arm was already held, by whichever button, and the caller may store; the arm is
// left standing, and the caller has to clear it. False means this press has just taken it.
bool StorePart::armOrGoOn(QPushButton *button)
{
    if (armed())
        return true;
    armBy(button);
    return false;
}

void StorePart::armBy(QPushButton *button)
{
    m_controls.writeArmCount() = kArmed;
    m_controls.writeArmTicks() = 0;
    m_armedButton = button;
    showArm();
}

// Lets a button made elsewhere show the arm as well. It is held weakly, so its deletion leaves a
// null entry that showArm skips.
void StorePart::addWriteButton(QPushButton *button)
{
    clickOnToggle(button);
    m_otherWriteButtons.push_back(button);
}

void StorePart::clearArm()
{
    m_controls.writeArmCount() = 0;
    m_controls.writeArmTicks() = 0;
    m_armedButton = nullptr;
    showArm();
}

void StorePart::showArm()
{
    for (QPushButton *b : {EntMEM, EntMEMBC, EntMEMBeac, EntMEMpriv, EntMEMPriv2, EntMEMSat, EntMEMcross, EntmemREP,
                           EnterLog, EnterSKED})
        if (b)
            showChecked(b, b == armedButton());
    for (const QPointer<QPushButton> &b : m_otherWriteButtons)
        if (b)
            showChecked(b, b == armedButton());
}

// Ages the arm. A press falls somewhere between two ticks, so the first tick comes early and an
// arm lasts between kArmTicks - 1 and kArmTicks clock periods.
void StorePart::clockTick()
{
    if (!armed()) {
        m_controls.writeArmTicks() = 0;
        showArm();  // an arm another part ended
        return;
    }
    if (++m_controls.writeArmTicks() >= kArmTicks)
        clearArm();
}

// Finds the row whose first field equals `nr` and makes it current. An empty `nr`, as a failed
// append passes, or a missing list leaves the selection alone.
void StorePart::showStoredRow(MemoryPart &memory, const QString &listName, const QString &nr)
{
    QListView *view = memory.list(listName);
    if (!view || !view->model() || nr.isEmpty())
        return;
    const QAbstractItemModel &m = *view->model();
    for (int row = 0; row < m.rowCount(); ++row) {
        const QModelIndex index = m.index(row, 0);
        if (index.data(memory::kFieldsRole).toStringList().value(0) != nr)
            continue;
        {
            // Selecting a row recalls it; the stored row is only shown.
            const QSignalBlocker quiet(view->selectionModel());
            view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        }
        view->scrollTo(index);
        // With the selection model's signals blocked the view has not heard of the change, so it
        // is repainted by hand.
        view->viewport()->update();
        return;
    }
}

// ---- Shared steps ---------------------------------------------------------------------------------------

bool StorePart::catLinkShown() const
{
    if (m_station.radio().catOn() || m_station.radio().remoteClientLink())
        return true;
    msgBox(QStringLiteral("Please connect to the FT847 first by pushing the CAT ON button!"), MsgIcon::Information);
    return false;
}

// Shows `frame` in place of the other list frames. The loop has to skip it, because it may be one
// of those listed and would be hidden again.
void StorePart::showView(QGroupBox *frame)
{
    const memory::MemoryWidgets &r = m_widgets;
    r.Frame1->hide();
    frame->show();
    for (QGroupBox *other : {r.BCmemFrame, r.SpecialMEMFrame, r.MEMFrame, r.LOGFrame, r.SKEDFrame, r.REPmemFrame})
        if (other != frame)
            other->hide();
    r.VFOpic->hide();
    r.MEMPIC1->show();
}

void StorePart::hint() { m_station.speakHint(QStringLiteral("Writing memory entry")); }

// In satellite mode the receive side takes VFO1's place. Callers store nothing for a frequency of
// 0 or less.
qint64 StorePart::vfo1Hz() const
{
    return m_station.radio().frequency(m_station.radio().satOn() ? cat::Vfo::SatRx : cat::Vfo::Main);
}

qint64 StorePart::vfo2Hz() const { return m_station.radio().frequency(cat::Vfo::SatTx); }

// Hands the row to the database; the rest runs in the append's callback. `table` and `list` are
// kept as bare pointers across the waits, so they must point to literals or the constant tables
// above.
void StorePart::store(const char *table, const char *list, const FieldValues &fields, int waits)
{
    clearArm();
    // Presses wait for the whole store: a database another program writes to is tried again
    // shortly while the window and the radio go on, then `waits` short waits and the list again.
    m_storeRunning = true;
    memory::MemoryStore::appendWhenFree(this, memory::mainDatabasePath(), QLatin1String(table), fields,
                                        [this, table, list, waits](const memory::MemoryStore::Result &result) {
                                            // Failure does not end the chain: the steps still
                                            // refresh the list and reset m_storeRunning, without
                                            // which later presses would stay ignored.
                                            if (!result.ok) {
                                                qWarning().noquote() << "pelorin: database: nothing stored in" << table
                                                                     << "(" << result.error << ")";
                                                msgBox(result.error, MsgIcon::Exclamation);
                                            }
                                            const int shortMs = memory::shortWaitMs(m_station.radio());
                                            const std::shared_ptr<memory::Steps> steps =
                                                memory::Steps::make(this, shortMs);
                                            steps->setDone([this](bool) { m_storeRunning = false; });
                                            // With WaitMs 0 a short wait is (22 / 1 + 1) * 1 = 23
                                            // ms, so 54 waits make 1242 ms.
                                            steps->wait(waits * shortMs);
                                            steps->then([this, list, nr = result.ok ? result.nr : QString()] {
                                                m_memory.refreshList(QLatin1String(list));
                                                showStoredRow(m_memory, QLatin1String(list), nr);
                                                hint();
                                            });
                                            memory::Steps::start(steps);
                                        });
}

// ---- Memory stores -------------------------------------------------------------------------------------

const StorePart::Band *StorePart::bandOf(qint64 hz)
{
    // The first match wins and both limits count: 14350000 Hz is List20m, 14350001 Hz is in no
    // band.
    for (const Band &b : kBands)
        if (hz >= b.lowHz && hz <= b.highHz)
            return &b;
    return nullptr;
}

// A press outside the bands changes the view and speaks the hint, without taking or spending the
// arm. Within a band the arming press also gives the List15m list a marked background.
void StorePart::EntMEM_Click()
{
    // m_storeRunning is tested first so that a press during a store returns before the CAT message
    // can come up.
    if (m_storeRunning || !catLinkShown() || m_station.radio().crossOn())
        return;
    showView(m_widgets.MEMFrame);
    modedetect();
    const qint64 hz = vfo1Hz();
    if (const Band *band = hz > 0 ? bandOf(hz) : nullptr) {
        if (!armOrGoOn(EntMEM)) {
            if (QLatin1String(band->list) == QLatin1String("List15m") && m_memory.List15m) {
                QPalette pal = m_memory.List15m->palette();
                pal.setColor(QPalette::Base, QColor::fromRgb(kBand15MarkRgb));
                m_memory.List15m->setPalette(pal);
            }
        } else {
            store(band->table, band->list,
                  {{QStringLiteral("frequenzy"), rpt::hzText(hz)},
                   {QStringLiteral("mode"), m_controls.modeText(0)},
                   {QStringLiteral("text"), kSave},
                   {QStringLiteral("skip"), kNoSkip}},
                  band->waits);
            return;
        }
    }
    hint();
}

void StorePart::memoryStore(QPushButton *button, QGroupBox *frame, const char *table, const char *list)
{
    if (m_storeRunning || !catLinkShown() || m_station.radio().crossOn())
        return;
    showView(frame);
    modedetect();
    const qint64 hz = vfo1Hz();
    // The frequency is tested before the arm: with no frequency the press neither arms nor uses up
    // an arm.
    if (hz > 0 && armOrGoOn(button)) {
        store(table, list,
              {{QStringLiteral("frequenzy"), rpt::hzText(hz)},
               {QStringLiteral("mode"), m_controls.modeText(0)},
               {QStringLiteral("text"), kSave},
               {QStringLiteral("skip"), kNoSkip}},
              45);
        return;
    }
    hint();
}

void StorePart::EntMEMBC_Click() { memoryStore(EntMEMBC, m_widgets.BCmemFrame, "qrgBC", "ListBC"); }
void StorePart::EntMEMBeac_Click() { memoryStore(EntMEMBeac, m_widgets.SpecialMEMFrame, "qrgbeacon", "ListBEACON"); }
void StorePart::EntMEMpriv_Click() { memoryStore(EntMEMpriv, m_widgets.BCmemFrame, "qrgpriv", "ListPRIV"); }
void StorePart::EntMEMPriv2_Click() { memoryStore(EntMEMPriv2, m_widgets.BCmemFrame, "qrgpriv2", "ListPRIV2"); }

// Stores both VFOs in one row and so needs satellite mode; without it the press ends with no view
// change and no hint. Both frequencies must be above 0 before the arm is touched.
void StorePart::satelliteStore(QPushButton *button, const char *table, const char *list, int waits)
{
    if (m_storeRunning || !catLinkShown() || m_station.radio().crossOn() || !m_station.radio().satOn())
        return;
    showView(m_widgets.SpecialMEMFrame);
    modedetect();
    const qint64 hz1 = vfo1Hz(), hz2 = vfo2Hz();
    if (hz1 > 0 && hz2 > 0 && armOrGoOn(button)) {
        store(table, list,
              {{QStringLiteral("frequenzy"), rpt::hzText(hz1)},
               {QStringLiteral("mode"), m_controls.modeText(0)},
               {QStringLiteral("frequenzy2"), rpt::hzText(hz2)},
               {QStringLiteral("mode2"), m_controls.modeText(1)},
               {QStringLiteral("offset"), QStringLiteral("0.0")},
               {QStringLiteral("offset2"), QStringLiteral("0.0")},
               {QStringLiteral("text"), kSaved},
               {QStringLiteral("skip"), kNoSkip}},
              waits);
        return;
    }
    hint();
}

void StorePart::EntMEMSat_Click() { satelliteStore(EntMEMSat, "QRGsat", "ListSAT", 45); }
void StorePart::EntMEMcross_Click() { satelliteStore(EntMEMcross, "QRGcross", "ListCROSS", 27); }

// Needs the repeater shift on; otherwise the press just speaks the hint. 439000000 Hz goes to
// QRGrepuhf and 145600000 Hz to QRGrepvhf. A frequency of 0 lies below the lowest range, so it
// needs no test of its own.
void StorePart::EntmemREP_Click()
{
    if (m_storeRunning || !catLinkShown() || m_station.radio().crossOn())
        return;
    if (m_controls.transmit().vfo1ShiftOn()) {
        showView(m_widgets.REPmemFrame);
        modedetect();
        offsetdetect();
        const qint64 hz = vfo1Hz();
        for (const RepeaterRange &range : kRepeaterRanges) {
            if (hz < range.lowHz || hz > range.highHz)
                continue;
            if (armOrGoOn(EntmemREP)) {
                store(range.table, range.list,
                      {{QStringLiteral("offset"), OffsetText},
                       {QStringLiteral("frequenzy"), rpt::hzText(hz)},
                       {QStringLiteral("mode"), m_controls.modeText(0)},
                       {QStringLiteral("text"), kSave},
                       {QStringLiteral("skip"), kNoSkip}},
                      range.waits);
                return;
            }
            break;
        }
    }
    hint();
}

// ---- Logbook and sked book entries ----------------------------------------------------------------------

void StorePart::EnterLog_Click()
{
    if (m_storeRunning || m_station.radio().crossOn())
        return;
    const memory::MemoryWidgets &r = m_widgets;
    for (QGroupBox *f : {r.Frame1, r.MEMFrame, r.SpecialMEMFrame, r.BCmemFrame})
        f->hide();
    r.LOGFrame->show();
    r.SKEDFrame->hide();
    bookEntry(Book::Log);
}

void StorePart::EnterSKED_Click()
{
    if (m_storeRunning)
        return;
    const memory::MemoryWidgets &r = m_widgets;
    for (QGroupBox *f : {r.Frame1, r.MEMFrame, r.SpecialMEMFrame, r.BCmemFrame, r.LOGFrame, r.REPmemFrame})
        f->hide();
    r.SKEDFrame->show();
    bookEntry(Book::Sked);
}

// The first press arms, the second opens the book's dialog. The arm is dropped before the dialog
// opens, and write presses are then held off until the reload is done.
void StorePart::bookEntry(Book book)
{
    if (!armOrGoOn(book == Book::Log ? EnterLog : EnterSKED))
        return;
    clearArm();
    const bool log = book == Book::Log;
    m_station.speakHint(log ? QStringLiteral("Writing logbook memory entry")
                            : QStringLiteral("Writing skedbook memory entry"));
    QPoint topLeft = m_widgets.window->pos();
    if (!log)
        topLeft += QPoint(twipsToPixels(kSkedDialogRightTwips), twipsToPixels(kSkedDialogDownTwips));
    if (m_openDialog)
        m_openDialog(book, topLeft);
    // kBookWaits short waits in one, the lists and grids again, a short wait, the book's grid.
    m_storeRunning = true;
    const int shortMs = memory::shortWaitMs(m_station.radio());
    const std::shared_ptr<memory::Steps> steps = memory::Steps::make(this, shortMs);
    steps->setDone([this](bool) { m_storeRunning = false; });
    steps->wait(kBookWaits * shortMs);
    steps->then([this] { memory::LoadDataBase(m_memory); });
    // At 23 ms a short wait, the reload comes after 58 * 23 = 1334 ms and the grid a further 23 ms
    // after it.
    steps->shortWait();
    steps->then([this, log] { memory::refreshGrid(log ? m_widgets.logGrid : m_widgets.skedGrid); });
    memory::Steps::start(steps);
}

}  // namespace pelorin
