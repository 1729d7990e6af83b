/*
 * Builds the four-row offset form in code and passes what the user does in it to the Transverter
 * it was given. Form_Load fills the controls from the stored table, and "OK (save)" reads the
 * signs and offset fields back as a whole. Saving ends in the same translation step as "Test
 * offset", so range warnings are shown from one place. The free functions at the end reach the
 * window through Instance, which keeps it single.
 */
#include "settings/TransverterWindow.h"
#include "windows/Controls.h"

#include "platform/MessageBox.h"
#include "settings/Transverter.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace pelorin {

namespace {

using transverter::Transverter;

// The window holds only a reference to the shared Transverter, so what has been stored there
// outlives the window.
TransverterWindow *makeWindow(QWidget *parent) { return new TransverterWindow(Transverter::instance(), parent); }

using Instance = SingleWindow<TransverterWindow, &hideAndDeleteLater<TransverterWindow>, &makeWindow>;

}  // namespace

// Only lays out and connects the controls; the offset fields stay empty until Form_Load runs.
TransverterWindow::TransverterWindow(Transverter &transverter, QWidget *parent)
    : QDialog(parent), m_transverter(transverter)
{
    setObjectName(QStringLiteral("transv"));
    setWindowTitle(QStringLiteral("Transverter-settings"));

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto *frame = new QVBoxLayout(Frame1);

    auto *label1 = new QLabel(
        QStringLiteral("Here you can set your on-screen frequency-translation, if you are using up to four "
                       "transverter-devices. The additional VFO-displays will show you the final frequency then."),
        Frame1);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setWordWrap(true);
    frame->addWidget(label1);

    // Columns 0 to 3 hold the offset fields, 4 the sign and 5 the active box. Grid row 0 carries
    // the headings, so jack row 0 sits in grid row 1.
    auto *grid = new QGridLayout;
    const std::array<const char *, 4> units = {"ghz", "mhz", "khz", "hz"};
    for (int f = 0; f < 4; ++f) {
        auto *head = new QLabel(QLatin1String(units[size_t(f)]), Frame1);
        head->setObjectName(QStringLiteral("Label3"));
        grid->addWidget(head, 0, f);
    }
    auto *activate = new QLabel(QStringLiteral("activate"), Frame1);
    activate->setObjectName(QStringLiteral("Label3"));
    grid->addWidget(activate, 0, 5);

    const std::array<const char *, 4> captions = {"Transverter on 430mhz-jack", "Transverter on 144mhz-jack",
                                                  "Transverter on 50mhz-jack", "Transverter on HF-jack"};
    // One validator, owned by the window, serves all sixteen fields. It also accepts an empty
    // field or fewer than three digits, so a lone "5" passes as typed.
    const auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
    for (int row = 0; row < 4; ++row) {
        for (int f = 0; f < 4; ++f) {
            auto *field = new QLineEdit(Frame1);
            // The object names count rows from 1 but fields from 0: the kHz field of the 144 MHz
            // row is "Text2_2" and is kept in Text[1][2].
            field->setObjectName(QStringLiteral("Text%1_%2").arg(row + 1).arg(f));
            field->setMaxLength(3);
            field->setValidator(digits);
            field->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
            grid->addWidget(field, row + 1, f);
            Text[size_t(row)][size_t(f)] = field;
        }
        auto *combo = new QComboBox(Frame1);
        combo->setObjectName(QStringLiteral("Combo%1").arg(row + 1));
        // Form_Load depends on this: setEditText has no effect on a combo box that is not
        // editable, so a stored sign could not be shown by its text.
        combo->setEditable(true);
        combo->addItems({transverter::kPlusOffset, transverter::kMinusOffset});
        grid->addWidget(combo, row + 1, 4);
        Combo[size_t(row)] = combo;
        // A typed sign is stored at once; one chosen from the list waits for "OK (save)".
        connect(combo->lineEdit(), &QLineEdit::textEdited, this,
                [this, row](const QString &text) { m_transverter.setSign(row, text); });

        auto *box = new QCheckBox(QLatin1String(captions[size_t(row)]), Frame1);
        box->setObjectName(QStringLiteral("Check%1").arg(row + 1));
        grid->addWidget(box, row + 1, 5);
        Check[size_t(row)] = box;
        onToggled(box, this, [this, row](bool on) { m_transverter.setActive(row, on); });
    }
    frame->addLayout(grid);

    auto *label2 = new QLabel(QStringLiteral("Please put in your *whole* offset-frequency and tell the program "
                                             "whether this frequency is a negative or a positive offset. For "
                                             "example 1 250 000 000 ( use allways 3 digits per entry ! )"),
                              Frame1);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setWordWrap(true);
    frame->addWidget(label2);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    // Fills the member through the reference, so the connections below must come after the three
    // calls. The order of the calls is the order from left to right. With auto-default left on,
    // Enter in a field could press a button, and "Cancel", the first one made, switches the
    // translation off.
    auto button = [this, buttons](QPushButton *&b, const char *name, const char *caption) {
        b = new QPushButton(QLatin1String(caption), Frame1);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
    };
    button(Command3, "Command3", "Cancel");
    button(Command2, "Command2", "Test offset");
    button(Command1, "Command1", "OK (save)");
    frame->addLayout(buttons);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    // A wrapping label can shrink to a narrow column; this gives the text, and with it the dialog,
    // a least width.
    label1->setMinimumWidth(460);

    // Tab order: the rows left to right, top to bottom, then the buttons.
    QWidget *previous = nullptr;
    // setTabOrder links just two widgets, so each call joins the new one to the one before; the
    // first call only remembers its widget.
    auto chain = [&previous](QWidget *w) {
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    };
    for (int row = 0; row < 4; ++row) {
        for (QLineEdit *field : Text[size_t(row)])
            chain(field);
        chain(Combo[size_t(row)]);
        chain(Check[size_t(row)]);
    }
    for (QWidget *w :
         {static_cast<QWidget *>(Command3), static_cast<QWidget *>(Command2), static_cast<QWidget *>(Command1)})
        chain(w);
}

// The Transverter has to load first, since the table read below is its own and not a copy made
// here.
void TransverterWindow::Form_Load()
{
    m_transverter.load();
    const transverter::JackTable &jacks = m_transverter.jacks();
    for (int row = 0; row < 4; ++row) {
        const transverter::JackSettings &j = jacks[size_t(row)];
        for (int f = 0; f < 4; ++f)
            Text[size_t(row)][size_t(f)]->setText(j.fields[size_t(f)]);
        // QLineEdit emits textEdited only for the user's typing, so showing the sign here does not
        // store it again.
        Combo[size_t(row)]->setEditText(j.sign);
        showChecked(Check[size_t(row)], j.active);
    }
}

// Collects every row before saving, because save takes the whole form at once. The window is then
// hidden and not unloaded, so it keeps its contents for the next opening, while "Cancel" gives it
// up.
void TransverterWindow::Command1_Click()
{
    std::array<QString, 4> signs;
    std::array<std::array<QString, 4>, 4> fields;
    for (size_t row = 0; row < 4; ++row) {
        signs[row] = Combo[row]->currentText();
        for (size_t f = 0; f < 4; ++f)
            fields[row][f] = Text[row][f]->text();
    }
    // Saving comes before the translation below, which works on stored values; in the other order
    // it would still use the old offsets.
    m_transverter.save(signs, fields);
    // The fields show what was stored.
    for (size_t row = 0; row < 4; ++row)
        for (size_t f = 0; f < 4; ++f)
            Text[row][f]->setText(m_transverter.jacks()[row].fields[f]);
    // Run before hide(), so that a warning opens while the form is still on screen.
    Command2_Click();
    hide();
}

// translateNow does the work and returns its warnings; each gets a message box of its own, and an
// empty result shows nothing.
void TransverterWindow::Command2_Click()
{
    for (const auto warning : m_transverter.translateNow())
        msgBox(transverter::warningText(warning), MsgIcon::Information);
}

// Offsets typed but not saved are lost with the window. The unload stays last, because nothing
// here may use the window after giving it up.
void TransverterWindow::Command3_Click()
{
    m_transverter.cancel();
    unloadTransv();
}

TransverterWindow &transv()
{
    return Instance::get([](TransverterWindow &w) { w.Form_Load(); });
}

bool transvLoaded() { return Instance::loaded(); }

void unloadTransv() { Instance::unload(); }

void registerTransverterWindow()
{
    // The opener calls transv() only when it is run, so registering does not create the window.
    menus::registerWindow({
        .name = QStringLiteral("transv"),
        .open = [] { placeAndShow(transv(), 3975, 1750); },
    });
}

}  // namespace pelorin
