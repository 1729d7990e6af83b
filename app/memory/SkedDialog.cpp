/*
 * Runs the single entry dialog that appends a planned contact to the sked book. A newly made
 * dialog is filled from the clock and the radio; store then checks date and time before handing
 * the seven texts to MemoryStore. The outcome arrives in a callback: success refreshes the sked
 * grid and unloads the dialog, while failure enables OK again and leaves the texts in place.
 */
#include "memory/SkedDialog.h"

#include "core/Radio.h"
#include "memory/EditorWindow.h"
#include "memory/LogDialog.h"
#include "memory/LogGrids.h"
#include "memory/MemoryLists.h"
#include "memory/MemoryStore.h"
#include "memory/StorePart.h"
#include "platform/MessageBox.h"
#include "transmit/ShiftVocabulary.h"
#include "windows/Station.h"
#include "windows/WindowRegistry.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin::memory {

namespace {

// The single instance: made under the main window for the running station.
SkedDialog *makeDialog(QWidget *parent) { return new SkedDialog(theStation().radio(), theMemoryViews(), parent); }

using Instance = SingleWindow<SkedDialog, &hideAndDeleteLater<SkedDialog>, &makeDialog>;

}  // namespace

QString vfo1ModeText(const Radio &radio)
{
    // Being static, it outlives each dialog, so a mode found at one opening is still there for the
    // next; it starts empty.
    static QString last;  // the text of the last opening, kept while the radio names no mode
    last = StorePart::modeText(radio.modeMarks(0), last);
    return last;
}

QString vfo1FrequencyText(const Radio &radio)
{
    // In satellite mode VFO1's frequency is kept under the receive VFO. A negative value means
    // unknown and gives an empty text.
    const qint64 hz = radio.frequency(radio.satOn() ? cat::Vfo::SatRx : cat::Vfo::Main);
    return hz >= 0 ? rpt::hzText(hz) : QString();
}

SkedDialog::SkedDialog(const Radio &radio, MemoryViews &views, QWidget *parent)
    : QDialog(parent), m_radio(radio), m_views(views)
{
    setObjectName(QStringLiteral("SKEDDialog"));
    setWindowTitle(QStringLiteral("Schedule edit (sked)"));
    setModal(false);
    auto *outer = new QVBoxLayout(this);
    auto *frame = new QGroupBox(this);
    outer->addWidget(frame);
    auto *row = new QHBoxLayout(frame);
    auto *fields = new QGridLayout;
    const struct {
        const char *label;
        int limit;
    } boxes[] = {{"date:", 8}, {"time:", 10},        {"callsign:", 16}, {"frequency:", 11},
                 {"mode:", 4}, {"description:", 15}, {"skip:", 1}};
    // Boxes count from 1, matching their object names, so txtFields[0] stays null and the table is
    // read at i - 1: box 3 gets "callsign:" and 16 characters.
    for (int i = 1; i <= 7; ++i) {
        auto *box = new QLineEdit(frame);
        box->setObjectName(QStringLiteral("txtFields(%1)").arg(i));
        box->setMaxLength(boxes[i - 1].limit);
        fields->addWidget(new QLabel(QLatin1String(boxes[i - 1].label), frame), i, 0);
        fields->addWidget(box, i, 1);
        txtFields[static_cast<size_t>(i)] = box;
    }
    row->addLayout(fields);
    MonthView1 = new QCalendarWidget(frame);
    MonthView1->setObjectName(QStringLiteral("MonthView1"));
    row->addWidget(MonthView1);
    auto *buttons = new QVBoxLayout;
    Command1 = new QPushButton(QStringLiteral("Cancel"), frame);
    cmdOk = new QPushButton(QStringLiteral("OK"), frame);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    for (QPushButton *b : {Command1, cmdOk}) {
        // Push buttons in a QDialog are auto-default otherwise, and Enter in a text box would
        // press one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    row->addLayout(buttons);
    // The clicked signal comes from the mouse only, so setSelectedDate in Form_Load does not run
    // datePicked.
    connect(MonthView1, &QCalendarWidget::clicked, this,
            [this](const QDate &d) { datePicked(d, QDateTime::currentDateTime()); });
    connect(Command1, &QPushButton::clicked, this, [this] { unload(); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { store(); });
}

void SkedDialog::Form_Load(const QDateTime &now)
{
    MonthView1->setSelectedDate(now.date());
    txtFields[1]->setText(bookDate(now.date()));
    txtFields[2]->setText(LogDialog::utcTimeText(now.time(), QLocale()));
    txtFields[3]->clear();
    txtFields[4]->setText(vfo1FrequencyText(m_radio));
    txtFields[5]->setText(vfo1ModeText(m_radio));
    txtFields[6]->clear();
    txtFields[7]->setText(QStringLiteral("0"));
}

void SkedDialog::datePicked(const QDate &date, const QDateTime &now)
{
    txtFields[1]->setText(bookDate(date));
    // Picking a day also replaces whatever the time box holds.
    txtFields[2]->setText(LogDialog::utcTimeText(now.time(), QLocale()));
}

bool SkedDialog::store()
{
    if (m_storing)
        return false;  // a store waits for the database already
    // A date or time the book could not use is refused in its box; the dialog stays for the mend.
    if (!typedBoxesUsable(tableSpec(EditorTable::Sked),
                          {{txtFields[1], QStringLiteral("date")}, {txtFields[2], QStringLiteral("time")}},
                          windowTitle()))
        return false;
    cmdOk->setEnabled(false);
    // Column names in box order, paired with txtFields by i - 1. They go to the store as spelled
    // here, "frequenzy" included, so a change must match the table.
    const char *const names[] = {"date", "time", "CALLSIGN", "frequenzy", "mode", "Description", "Skip"};
    FieldValues fields;
    for (int i = 1; i <= 7; ++i)
        fields.emplace_back(QLatin1String(names[i - 1]), txtFields[static_cast<size_t>(i)]->text());
    // A database another program writes to is tried again shortly; the dialog keeps what was typed.
    m_storing = true;
    // m_storing is set before this call because a callback that ran inside it would clear the flag
    // first; setting it afterwards would then block later stores.
    return MemoryStore::appendWhenFree(
        this, mainDatabasePath(), QStringLiteral("SKED"), fields, [this](const MemoryStore::Result &r) {
            m_storing = false;
            if (!r.ok) {
                msgBox(QStringLiteral("The sked was not stored: %1").arg(r.error), MsgIcon::Exclamation);
                cmdOk->setEnabled(true);
                return;
            }
            m_views.refreshSkedGrid();
            msgBox(QStringLiteral(" writing to skedbook database completed... "));
            cmdOk->setEnabled(true);
            unload();
        });
}

void SkedDialog::unload()
{
    // Cancel, a finished store and closeEvent all come here; the flag turns repeated calls into
    // no-ops.
    if (m_unloaded)
        return;
    m_unloaded = true;
    hide();
    // Deletion waits for the event loop, since the button slots and closeEvent are still running
    // on this object.
    deleteLater();
}

void SkedDialog::closeEvent(QCloseEvent *event)
{
    unload();
    event->accept();
}

SkedDialog &openSkedDialog(QPoint topLeft)
{
    // Asked before get(), after which a dialog exists either way. One that is already open keeps
    // its typed texts and is only moved, shown and raised.
    const bool fresh = !Instance::loaded();
    SkedDialog &d = Instance::get();
    if (fresh)
        d.Form_Load(QDateTime::currentDateTime());
    d.move(topLeft);
    d.show();
    d.raise();
    return d;
}

SkedDialog *currentSkedDialog() { return Instance::current(); }

}  // namespace pelorin::memory
