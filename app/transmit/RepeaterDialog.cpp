/*
 * Builds and runs the dialog that edits eight frequency ranges and offers twelve buttons that set
 * a repeater shift immediately. Repeater() makes the single instance and fills it through
 * Form_Load(); after that the boxes themselves are the data the range check reads. Edits reach the
 * settings by three paths: a tick when it toggles, an offset when its box loses the focus, and the
 * range texts on "save and exit". The buttons, Escape and closing the window all end in unload().
 */
#include "transmit/RepeaterDialog.h"
#include "windows/Controls.h"

#include "core/Radio.h"
#include "platform/CommPort.h"
#include "platform/SettingsStore.h"
#include "transmit/ShiftVocabulary.h"
#include "windows/Station.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

namespace pelorin {

namespace {

// The single instance: made under the main window for the running station.
RepeaterDialog *makeDialog(QWidget *parent)
{
    // setVfo1ShiftLamps() must have been given a lamps object before the first Repeater() call.
    // The dialog keeps a reference to it, so the lamps must also outlive the dialog.
    Q_ASSERT(vfo1ShiftLamps());
    return new RepeaterDialog(theStation().radio(), *vfo1ShiftLamps(), parent);
}

// The main window owns the dialog: no window outlives the application object.
using Instance = SingleWindow<RepeaterDialog, &deleteNow<RepeaterDialog>, &makeDialog>;

// Borrowed pointer, not owned here: whoever registers the lamps also has to reset it to nullptr
// when they go.
Vfo1ShiftLamps *g_lamps = nullptr;
const QString kApp = QStringLiteral("Vantorel");
// Holds the per-row keys, such as "ars1", "offset1" and "qrg1begin". The on/off state of the whole
// automatic shift is stored elsewhere, by Root under "operation".
const QString kSection = QStringLiteral("ars");

// The standard offset buttons by number: caption, direction and the offset label's caption.
struct StandardOffset {
    const char *caption;
    bool plus;
    const char *step;
};
// Entry 0 is a filler so that the index equals the button number. The step texts carry no blank,
// unlike the captions, because rpt::stepOf() compares exactly; a step it does not know would give
// Option_Click() a null pointer.
const StandardOffset kStandard[13] = {
    {nullptr, false, nullptr},     {"-0.1 mhz", false, "0.1mhz"}, {"-5.0 mhz", false, "5.0mhz"},
    {"+0.1 mhz", true, "0.1mhz"},  {"+0.6 mhz", true, "0.6mhz"},  {"-0.6 mhz", false, "0.6mhz"},
    {"+1.6 mhz", true, "1.6mhz"},  {"+7.6 mhz", true, "7.6mhz"},  {"+5.0 mhz", true, "5.0mhz"},
    {"-7.6 mhz", false, "7.6mhz"}, {"-1.6 mhz", false, "1.6mhz"}, {"+1.0 mhz", true, "1.0mhz"},
    {"-1.0 mhz", false, "1.0mhz"},
};
// The frame's two columns: minus offsets on the left, plus offsets on the right, each ascending.
const int kMinusColumn[6] = {1, 5, 12, 10, 2, 9};
// Equal positions in both columns hold the same step: position 2 is button 12 (-1.0) beside button
// 11 (+1.0).
const int kPlusColumn[6] = {3, 4, 11, 6, 8, 7};

// These must match the texts of rpt::signedOffsets() character for character, since ARSCheck()
// looks up the box's text with an exact comparison.
const char *const kOffsetItems[12] = {"-0.1mhz", "+0.1mhz", "-0.6mhz", "+0.6mhz", "-1.0mhz", "+1.0mhz",
                                      "-1.6mhz", "+1.6mhz", "-5.0mhz", "+5.0mhz", "-7.6mhz", "+7.6mhz"};

// rpt::textHz() finds no frequency in this text, so a row still showing it matches nothing in the
// range check.
const QString kNoRange = QStringLiteral("XXX . XXX . XXX");

// Focus moves between windows and to popups do not count as the user entering or leaving a box.
bool userFocusMove(QEvent *event)
{
    // The cast is valid only for focus events; eventFilter() tests the type before calling. If
    // window switches counted, returning to a half-typed box would stash the partial text as the
    // previous one and empty the box.
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

}  // namespace

QString &RepeaterDialog::ScratchText()
{
    // One slot serves all 24 boxes because only one has the focus at a time, and Qt delivers the
    // old box's FocusOut before the new box's FocusIn.
    static QString text;
    return text;
}

RepeaterDialog::RepeaterDialog(Radio &radio, Vfo1ShiftLamps &lamps, QWidget *parent)
    : QDialog(parent), m_radio(radio), m_lamps(lamps)
{
    setObjectName(QStringLiteral("Repeater"));
    setWindowTitle(QStringLiteral("ARS / Repeater offset "));

    Frame1 = new QGroupBox(QStringLiteral("ARS-configuration"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto *rows = new QGridLayout(Frame1);
    rows->setHorizontalSpacing(6);
    rows->setVerticalSpacing(4);
    const char *headers[5] = {"edit", "offset", "qrg begin", "qrg end", "description"};
    for (int c = 0; c < 5; ++c) {
        auto *h = new QLabel(QLatin1String(headers[c]), Frame1);
        h->setObjectName(QStringLiteral("Label1_%1").arg(c));
        rows->addWidget(h, 0, c);
    }
    for (int i = 1; i <= 24; ++i) {
        // All 24 boxes start with the range placeholder; the row loop below empties the eight that
        // turn out to be descriptions.
        Text[i] = new QLineEdit(kNoRange, Frame1);
        Text[i]->setObjectName(QStringLiteral("Text%1").arg(i));
        Text[i]->installEventFilter(this);
    }
    for (int r = 1; r <= 8; ++r) {
        Check[r] = new QCheckBox(Frame1);
        Check[r]->setObjectName(QStringLiteral("Check%1").arg(r));
        Combo[r] = new QComboBox(Frame1);
        Combo[r]->setObjectName(QStringLiteral("Combo%1").arg(r));
        Combo[r]->setEditable(true);
        // Typed text stays in the edit field without being added to the list, so a box can hold an
        // offset that is not one of the twelve items.
        Combo[r]->setInsertPolicy(QComboBox::NoInsert);
        for (const char *item : kOffsetItems)
            Combo[r]->addItem(QLatin1String(item));
        Combo[r]->setCurrentText(QStringLiteral("choose offset"));
        Combo[r]->installEventFilter(this);
        Combo[r]->setMinimumWidth(104);
        rows->addWidget(Check[r], r, 0, Qt::AlignCenter);
        rows->addWidget(Combo[r], r, 1);
        rows->addWidget(Text[beginBox(r)], r, 2);
        rows->addWidget(Text[endBox(r)], r, 3);
        rows->addWidget(Text[descBox(r)], r, 4);
        Text[descBox(r)]->clear();
        for (int box : {beginBox(r), endBox(r)})
            Text[box]->setMinimumWidth(110);
        Text[descBox(r)]->setMinimumWidth(150);
        connect(Check[r], &QCheckBox::toggled, this, [this, r] { Check_Click(r); });
        // A new check box is already unticked, so no toggled signal would come to lock the row; it
        // has to be done once by hand.
        lockRow(r);
    }

    Frame2 = new QGroupBox(QStringLiteral("Standard offset"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto *offsets = new QGridLayout(Frame2);
    for (int n = 1; n <= 12; ++n) {
        Option[n] = new QRadioButton(QLatin1String(kStandard[n].caption), Frame2);
        Option[n]->setObjectName(QStringLiteral("Option%1").arg(n));
        onChosen(Option[n], this, [this, n] { Option_Click(n); });
    }
    for (int i = 0; i < 6; ++i) {
        offsets->addWidget(Option[kMinusColumn[i]], i, 0);
        offsets->addWidget(Option[kPlusColumn[i]], i, 1);
    }
    // Row 6 is empty and takes the spare height, which keeps the six button rows together at the
    // top.
    offsets->setRowStretch(6, 1);

    Label2 = new QLabel(
        QStringLiteral("Please enter your frequencies in the following format: 145.600.000 or 29.600.000..."), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new QLabel(
        QStringLiteral("Make sure, you don't have two same frequency-ranges, otherwise errors may occur !"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setStyleSheet(QStringLiteral("color: red;"));
    CancelButton = new QPushButton(QStringLiteral("cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    SaveAllData = new QPushButton(QStringLiteral("save and exit"), this);
    SaveAllData->setObjectName(QStringLiteral("SaveAllData"));
    // Push buttons in a dialog are auto-default, so Enter in a text box could otherwise press one
    // of them and unload the dialog in mid-edit.
    SaveAllData->setAutoDefault(false);
    CancelButton->setAutoDefault(false);
    connect(CancelButton, &QPushButton::clicked, this, &RepeaterDialog::CancelButton_Click);
    connect(SaveAllData, &QPushButton::clicked, this, &RepeaterDialog::SaveAllData_Click);

    // Row by row, then the offset buttons and the two buttons.
    QWidget *previous = nullptr;
    // setTabOrder() links only two widgets, so each call joins the new one to the last. Going
    // through the row helpers matters because box numbers run backwards from row 2 on: begin, end
    // and description are 6, 5 and 4 there.
    auto chain = [&previous](QWidget *w) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    };
    for (int r = 1; r <= 8; ++r)
        for (QWidget *w : {(QWidget *)Check[r], (QWidget *)Combo[r], (QWidget *)Text[beginBox(r)],
                           (QWidget *)Text[endBox(r)], (QWidget *)Text[descBox(r)]})
            chain(w);
    for (int i = 0; i < 6; ++i) {
        chain(Option[kMinusColumn[i]]);
        chain(Option[kPlusColumn[i]]);
    }
    chain(CancelButton);
    chain(SaveAllData);

    auto *top = new QHBoxLayout;
    top->addWidget(Frame1, 1);
    top->addWidget(Frame2);
    auto *notes = new QVBoxLayout;
    notes->addWidget(Label2);
    notes->addWidget(Label3);
    auto *bottom = new QHBoxLayout;
    bottom->addLayout(notes, 1);
    bottom->addWidget(CancelButton, 0, Qt::AlignBottom);
    bottom->addWidget(SaveAllData, 0, Qt::AlignBottom);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addLayout(bottom);
}

void RepeaterDialog::setChecked(int row, bool on) { Check[row]->setChecked(on); }

void RepeaterDialog::Check_Click(int row)
{
    const bool on = Check[row]->isChecked();
    SettingsStore::save(kApp, kSection, QStringLiteral("ars%1").arg(row),
                        on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    lockRow(row);
}

void RepeaterDialog::lockRow(int row)
{
    const bool on = Check[row]->isChecked();
    Combo[row]->setEnabled(on);
    for (int box : {beginBox(row), endBox(row), descBox(row)})
        Text[box]->setEnabled(on);
}

void RepeaterDialog::Form_Load()
{
    // The box's present text is passed as the default, so a missing key changes nothing: range
    // boxes of a new dialog keep the placeholder and descriptions stay empty.
    for (int r = 1; r <= 8; ++r) {
        const QString n = QString::number(r);
        for (auto [box, key] :
             {std::pair{beginBox(r), QStringLiteral("qrg%1begin")}, std::pair{endBox(r), QStringLiteral("qrg%1end")},
              std::pair{descBox(r), QStringLiteral("qrg%1desc")}})
            Text[box]->setText(SettingsStore::get(kApp, kSection, key.arg(n), Text[box]->text()));
    }
    // Each edit and offset key stands for itself: a missing one is unticked, and its offset box
    // shows the design text that asks for an offset.
    for (int r = 1; r <= 8; ++r)
        setChecked(r, SettingsStore::get(kApp, kSection, QStringLiteral("ars%1").arg(r), QString()) ==
                          QLatin1String("ON"));
    // Setting the text from code moves no focus, so loading an offset does not write it back.
    for (int r = 1; r <= 8; ++r)
        Combo[r]->setCurrentText(
            SettingsStore::get(kApp, kSection, QStringLiteral("offset%1").arg(r), QStringLiteral("choose offset")));
}

void RepeaterDialog::Combo_LostFocus(int row)
{
    SettingsStore::save(kApp, kSection, QStringLiteral("offset%1").arg(row), Combo[row]->currentText());
}

void RepeaterDialog::Text_GotFocus(int box)
{
    // The text is stashed before the box is emptied. While the user is in the box a reader sees
    // only what has been typed so far, and an empty box counts as no frequency.
    ScratchText() = Text[box]->text();
    Text[box]->clear();
}

void RepeaterDialog::Text_LostFocus(int box)
{
    // Entering a box with "145.600.000" and leaving it untouched brings that text back. The same
    // happens after deleting everything, so a box cannot be blanked this way.
    if (Text[box]->text().isEmpty())
        Text[box]->setText(ScratchText());
}

bool RepeaterDialog::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::FocusIn || type == QEvent::FocusOut) && userFocusMove(event)) {
        for (int i = 1; i <= 24; ++i)
            if (watched == Text[i]) {
                if (type == QEvent::FocusIn)
                    Text_GotFocus(i);
                else
                    Text_LostFocus(i);
            }
        for (int r = 1; r <= 8; ++r)
            if (watched == Combo[r] && type == QEvent::FocusOut)
                Combo_LostFocus(r);
    }
    // The handlers only observe: the event goes on to the box, which still needs it for its own
    // focus handling.
    return QDialog::eventFilter(watched, event);
}

void RepeaterDialog::Option_Click(int n)
{
    if (n < 1 || n > 12)
        return;
    const StandardOffset &o = kStandard[n];
    const rpt::OffsetStep *step = rpt::stepOf(QLatin1String(o.step));
    // The lamps change even with the port closed; only the commands to the radio depend on an open
    // port.
    m_lamps.showShift(QLatin1String(o.step), o.plus);
    if (m_radio.port()->portOpen()) {
        m_radio.setRepeaterShift(o.plus ? cat::Shift::Plus : cat::Shift::Minus, Radio::WritePath::Whole);
        m_radio.setRepeaterOffset(step->hz, Radio::WritePath::Whole);
    }
}

void RepeaterDialog::SaveAllData_Click()
{
    // Ticks and offsets are not written here because their own handlers have already stored them.
    for (int r = 1; r <= 8; ++r) {
        const QString n = QString::number(r);
        SettingsStore::save(kApp, kSection, QStringLiteral("qrg%1begin").arg(n), Text[beginBox(r)]->text());
        SettingsStore::save(kApp, kSection, QStringLiteral("qrg%1end").arg(n), Text[endBox(r)]->text());
        SettingsStore::save(kApp, kSection, QStringLiteral("qrg%1desc").arg(n), Text[descBox(r)]->text());
    }
    unload();
}

void RepeaterDialog::CancelButton_Click()
{
    // A shift that is on stays as it is. Leaving by "cancel" does not undo ticks or offsets, which
    // were stored as they changed; only range texts typed since loading are dropped. Escape and
    // closing the window skip this simplex step.
    if (!m_lamps.shiftOn()) {
        m_lamps.showSimplex();
        if (m_radio.port()->portOpen())
            m_radio.setRepeaterShift(cat::Shift::Simplex, Radio::WritePath::Whole);
    }
    unload();
}

void RepeaterDialog::closeEvent(QCloseEvent *event)
{
    event->accept();
    unload();
}

// Escape arrives here. The base version would only hide the dialog, leaving the instance alive
// with its unsaved texts.
void RepeaterDialog::reject() { unload(); }

void RepeaterDialog::unload()
{
    // The focused box gets its text back before the dialog goes.
    if (QWidget *f = focusWidget())
        f->clearFocus();
    done(QDialog::Rejected);
    // Only the registered instance is released and scheduled for deletion. Deletion is deferred
    // because this runs inside the dialog's own slots and events, often with exec() still on the
    // stack.
    RepeaterDialog *instance = Instance::current();
    if (instance == this && Instance::release(instance))
        deleteLater();
}

Vfo1ShiftLamps *vfo1ShiftLamps() { return g_lamps; }

void setVfo1ShiftLamps(Vfo1ShiftLamps *lamps) { g_lamps = lamps; }

RepeaterDialog &Repeater()
{
    // The callback loads the settings into a newly made dialog, so callers such as ARSCheck() get
    // filled boxes without the window being shown.
    return Instance::get([](RepeaterDialog &dialog) { dialog.Form_Load(); });
}

void showRepeaterDialog()
{
    // Do not use this reference after exec() returns: unload() has by then scheduled the dialog
    // for deletion.
    RepeaterDialog &d = Repeater();
    if (Station *s = station())
        d.move(s->mainWidget()->geometry().topLeft() + QPoint(40, 60));
    d.exec();
}

void unloadRepeater() { Instance::unload(); }

void registerRepeaterWindow()
{
    menus::registerWindow({
        .name = QStringLiteral("Repeater"),
        .open = [] { showRepeaterDialog(); },
        .menuItem = menus::MenuItem{menus::Menu::Configuration, 10, QStringLiteral("&ARS / Repeater offset"),
                                    QKeySequence(Qt::CTRL | Qt::Key_G)},
        .refusedInCrossband = true,
    });
}

}  // namespace pelorin
