/*
 * Edits one home channel text for each of twelve bands, kept in the settings under the band's
 * name. HomeVFO1 gives out the single dialog and has Form_Load fill its boxes. Saving writes the
 * filled boxes and unloads the dialog, reading fills them again, and exit or Esc unloads without
 * writing. The index 0 to 11 ties each band key to its label and box, so all loops rely on the
 * same order.
 */
#include "settings/HomeChannelDialog.h"

#include "platform/SettingsStore.h"
#include "windows/Station.h"
#include "windows/WindowRegistry.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin {

namespace {

const QString kApp = QStringLiteral("Vantorel");
const QString kSection = QStringLiteral("HomeChannel1");

using Instance = SingleWindow<HomeChannelDialog>;

}  // namespace

// The texts serve both as captions and as settings keys, so changing one would cut its band off
// from the value already stored. The order sets the position in the grid and the tab order.
const std::array<QString, 12> &HomeChannelDialog::bandKeys()
{
    static const std::array<QString, 12> keys = {QStringLiteral("160m"), QStringLiteral("80m"), QStringLiteral("40m"),
                                                 QStringLiteral("30m"),  QStringLiteral("20m"), QStringLiteral("17m"),
                                                 QStringLiteral("15m"),  QStringLiteral("12m"), QStringLiteral("10m"),
                                                 QStringLiteral("6m"),   QStringLiteral("2m"),  QStringLiteral("70cm")};
    return keys;
}

HomeChannelDialog::HomeChannelDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HomeVFO1"));
    setWindowTitle(QStringLiteral("Home channel setting"));
    buildDesign();
}

HomeChannelDialog::~HomeChannelDialog() = default;

void HomeChannelDialog::buildDesign()
{
    auto *outer = new QVBoxLayout(this);
    Frame1 = new QGroupBox(QStringLiteral("Please put in  your entrys in the following format: "
                                          "\"999.999.999 mode\"  (two seperation points !!!)"),
                           this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    outer->addWidget(Frame1);

    auto *grid = new QGridLayout(Frame1);
    grid->setHorizontalSpacing(10);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    for (int i = 0; i < 12; ++i) {
        // The first six bands fill the left pair of columns, the rest the right pair. Index 7,
        // "12m", gets row 1 with its label in column 2 and its box in column 3.
        const int column = i < 6 ? 0 : 2;
        const int row = i % 6;
        Label[i] = new QLabel(bandKeys()[size_t(i)], Frame1);
        // Object names count from 1 while the arrays count from 0, so Text[7] is named "Text8".
        Label[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        Label[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Text[i] = new QLineEdit(Frame1);
        Text[i]->setObjectName(QStringLiteral("Text%1").arg(i + 1));
        Text[i]->setFont(mono);
        Text[i]->setMinimumWidth(150);
        Label[i]->setBuddy(Text[i]);
        grid->addWidget(Label[i], row, column);
        grid->addWidget(Text[i], row, column + 1);
    }

    auto *buttons = new QHBoxLayout;
    Command1 = new QPushButton(QStringLiteral("save  homechannels"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("read  homechannels"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command3 = new QPushButton(QStringLiteral("exit (without saving)"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    buttons->addStretch();
    buttons->addWidget(Command3);
    outer->addLayout(buttons);

    // Tab order: the boxes from 160m to 70cm, then the three buttons.
    QWidget *previous = Text[0];
    for (int i = 1; i < 12; ++i) {
        setTabOrder(previous, Text[i]);
        previous = Text[i];
    }
    for (QWidget *b : {Command1, Command2, Command3}) {
        setTabOrder(previous, b);
        previous = b;
    }
    // Buttons in a QDialog are auto-default, so Enter in an entry box could press one of them, and
    // saving also closes the dialog.
    for (QPushButton *b : {Command1, Command2, Command3})
        b->setAutoDefault(false);

    connect(Command1, &QPushButton::clicked, this, &HomeChannelDialog::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &HomeChannelDialog::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &HomeChannelDialog::Command3_Click);
}

// The box's present text is passed as the default, so a band with nothing stored keeps what was
// typed. A stored value replaces the typed one.
void HomeChannelDialog::fill()
{
    for (int i = 0; i < 12; ++i)
        Text[i]->setText(SettingsStore::get(kApp, kSection, bandKeys()[size_t(i)], Text[i]->text()));
}

void HomeChannelDialog::Form_Load() { fill(); }

void HomeChannelDialog::Command2_Click() { fill(); }

// An empty box is skipped and its band keeps the value stored before, so emptying a box doesn't
// erase a home channel. The texts are stored just as typed.
void HomeChannelDialog::Command1_Click()
{
    for (int i = 0; i < 12; ++i)
        if (!Text[i]->text().isEmpty())
            SettingsStore::save(kApp, kSection, bandKeys()[size_t(i)], Text[i]->text());
    // Comes last because it unloads this very dialog; its boxes must not be read afterwards.
    unloadHomeVFO1();
}

void HomeChannelDialog::Command3_Click() { unloadHomeVFO1(); }

// Esc arrives here. QDialog's own reject would only hide the dialog, whereas this unloads it just
// as the exit button does.
void HomeChannelDialog::reject() { Command3_Click(); }

// ---- The single instance -------------------------------------------------------------------------

HomeChannelDialog &HomeVFO1()
{
    // Form_Load is run from here and not from the constructor, so a dialog built directly starts
    // with empty boxes.
    return Instance::get([](HomeChannelDialog &dialog) { dialog.Form_Load(); });
}

bool homeVFO1Loaded() { return Instance::loaded(); }

void unloadHomeVFO1() { Instance::unload(); }

void showHomeChannelDialog(QWidget *root)
{
    // The spoken hint is optional: with no station the dialog opens silently.
    if (Station *s = station())
        s->speakHint(QStringLiteral("turning onn Homechannel editor"));
    HomeChannelDialog &dialog = HomeVFO1();
    // The offset is in twips at 15 to a pixel, which rounds to 83 pixels right and 265 down from
    // the root's corner. Without a root the dialog isn't moved.
    if (root)
        dialog.move(root->pos() + QPoint(qRound(1250 / 15.0), qRound(3975 / 15.0)));
    dialog.setModal(false);
    dialog.show();
    // The single dialog may already be open behind other windows, where show() alone wouldn't
    // bring it forward.
    dialog.raise();
    dialog.activateWindow();
}

}  // namespace pelorin
