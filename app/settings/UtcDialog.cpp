/*
 * Offers 25 UTC offsets as radio buttons taken from one static table and applies a choice at once.
 * The constructor numbers the buttons from 1, and Option_Click uses the same number to find the
 * table entry, so a caption and its offset stay together. Each choice goes to the main window and
 * to the settings, which leaves "OK" nothing to do but unload the dialog. The two time fields are
 * written through showTimes.
 */
#include "settings/UtcDialog.h"
#include "windows/Controls.h"

#include "platform/SettingsStore.h"
#include "settings/SettingsLink.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace pelorin {

namespace {

UtcDialog *makeDialog(QWidget *parent) { return new UtcDialog(theSettingsLink(), parent); }

using Instance = SingleWindow<UtcDialog, &hideAndDeleteLater<UtcDialog>, &makeDialog>;

}  // namespace

// The position ties an entry to its button: entry n - 1 belongs to Option n. Captions are spaced
// for display while offsets are plain numbers, so "-  9" stands for "-9" and "+ 1" for "1". Zero
// comes last, as number 25.
const std::array<UtcOption, 25> &utcOptions()
{
    static const std::array<UtcOption, 25> options = {{
        {"-12", "-12"}, {"-11", "-11"}, {"-10", "-10"}, {"-  9", "-9"}, {"-  8", "-8"}, {"-  7", "-7"}, {"-  6", "-6"},
        {"-  5", "-5"}, {"-  4", "-4"}, {"-  3", "-3"}, {"-  2", "-2"}, {"-  1", "-1"}, {"+ 1", "1"},   {"+ 2", "2"},
        {"+ 3", "3"},   {"+ 4", "4"},   {"+ 5", "5"},   {"+ 6", "6"},   {"+ 7", "7"},   {"+ 8", "8"},   {"+ 9", "9"},
        {"+10", "10"},  {"+11", "11"},  {"+12", "12"},  {"+/- 0", "0"},
    }};
    return options;
}

UtcDialog::UtcDialog(SettingsLink &mainWindow, QWidget *parent) : QDialog(parent), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("UTC"));
    setWindowTitle(QStringLiteral("UTC offset selection"));

    Frame1 = new QGroupBox(QStringLiteral("Offset selection"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto *grid = new QGridLayout(Frame1);
    auto *group = new QButtonGroup(this);
    // The buttons run down each column: n = 8 goes to row 7 % 6 = 1, column 7 / 6 = 1.
    for (int n = 1; n <= 25; ++n) {
        auto *option = new QRadioButton(QLatin1String(utcOptions()[size_t(n - 1)].caption), Frame1);
        option->setObjectName(QStringLiteral("Option%1").arg(n));
        group->addButton(option);
        // Five columns of six rows; "+/- 0" alone at the top of the fifth.
        if (n == 25)
            grid->addWidget(option, 0, 4);
        else
            grid->addWidget(option, (n - 1) % 6, (n - 1) / 6);
        onChosen(option, this, [this, n] { Option_Click(n); });
        // Indexed by n itself, so slot 0 is not filled.
        Option[size_t(n)] = option;
    }

    // Sets the frame and field members through the references, so both calls have to come before
    // the layout below uses the frames.
    auto box = [this](QGroupBox *&frame, QLineEdit *&text, const char *name, const char *caption,
                      const char *textName) {
        frame = new QGroupBox(QLatin1String(caption), this);
        frame->setObjectName(QLatin1String(name));
        text = new QLineEdit(frame);
        text->setObjectName(QLatin1String(textName));
        auto *layout = new QVBoxLayout(frame);
        layout->addWidget(text);
    };
    box(Frame2, Text1, "Frame2", "Local time", "Text1");
    box(Frame3, Text2, "Frame3", "UTC time", "Text2");
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButton_Click(); });

    auto *right = new QVBoxLayout;
    right->addWidget(Frame2);
    right->addWidget(Frame3);
    right->addStretch();
    right->addWidget(OKButton);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addLayout(right);
}

// `n` is 1..25, the button's number; 4, for example, picks entry 3 and so applies and stores "-9".
void UtcDialog::Option_Click(int n)
{
    const QString offset = QLatin1String(utcOptions()[size_t(n - 1)].offset);
    m_mainWindow.setUtcOffset(offset);
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("UTC"), QStringLiteral("Offset"), offset);
}

void UtcDialog::OKButton_Click() { Instance::unload(); }

void UtcDialog::showTimes(const QString &local, const QString &utc)
{
    Text1->setText(local);
    Text2->setText(utc);
}

// Unlike the tuner and transverter dialogs, this one is fetched without a load step.
UtcDialog &frmUTC() { return Instance::get(); }

bool frmUTCLoaded() { return Instance::loaded(); }

void registerUtcWindow()
{
    menus::registerWindow({
        .name = QStringLiteral("UTC"),
        .open =
            [] {
                // Modality is set before showing because Qt does not apply a change to a window
                // already visible.
                UtcDialog &d = frmUTC();
                d.setModal(true);
                placeAndShow(d, 3975, 2050);
            },
        .menuItem = menus::MenuItem{menus::Menu::Configuration, 80, QStringLiteral("&UTC offset"),
                                    QKeySequence(Qt::CTRL | Qt::Key_N)},
        .refusedInCrossband = true,
    });
}

}  // namespace pelorin
