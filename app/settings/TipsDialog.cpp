/*
 * Lets the user pick the tooltip language and keeps it as a number in the settings store, the
 * number being the index of the radio button. Form_Load turns the stored number into a mark when
 * the single instance is created, and Option1_Click writes a new one and then tells the main
 * window's link. Closing by any route only unloads the instance, as there is nothing left to save.
 */
#include "settings/TipsDialog.h"
#include "windows/Controls.h"

#include "platform/SettingsStore.h"
#include "settings/SettingsLink.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace pelorin {

namespace {

using Instance = SingleWindow<TipsDialog>;

// Reading and writing share these three names, so a choice is found again under the same key.
const QString kApp = QStringLiteral("Vantorel");
const QString kSection = QStringLiteral("operation");
const QString kKey = QStringLiteral("tooltips");

// The stored number; 0 for a text that is none ("TipStat" is what a missing key reads as).
int readLanguage()
{
    // Blanks around the number are accepted: " 1 " gives 1. The range is not checked here, so a
    // stored "7" is returned as 7.
    bool ok = false;
    const int n = SettingsStore::get(kApp, kSection, kKey, QStringLiteral("TipStat")).trimmed().toInt(&ok);
    return ok ? n : 0;
}

}  // namespace

int storedTooltipLanguage() { return readLanguage(); }

TipsDialog::TipsDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTipsConfig"));
    setWindowTitle(QStringLiteral("Tooltip-configuration"));
    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto *options = new QVBoxLayout(Frame1);
    const std::array<const char *, 5> captions = {"Tooltips in english/englisch", "Tooltips in german/deutsch",
                                                  "Tooltips in french/francais", "Tooltips in italian/italiano",
                                                  "Tooltips in spanish/espaniol"};
    for (int i = 0; i < 5; ++i) {
        auto *b = new QRadioButton(QLatin1String(captions[size_t(i)]), Frame1);
        b->setObjectName(QStringLiteral("Option1_%1").arg(i));
        // Disabling only stops the user: a stored 2, 3 or 4 is still marked by Form_Load.
        b->setEnabled(i < 2);
        options->addWidget(b);
        onChosen(b, this, [this, i] { Option1_Click(i); });
        Option1[size_t(i)] = b;
    }
    // Marked through showChecked, so that building the dialog does not overwrite the stored
    // language.
    showChecked(Option1[0], true);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cmdOK);
    layout->addLayout(row);
}

void TipsDialog::Form_Load()
{
    const int n = readLanguage();
    // Guards the array index: with 7 stored, the first option stays marked.
    if (n >= 0 && n <= 4)
        showChecked(Option1[size_t(n)], true);
}

void TipsDialog::Option1_Click(int index)
{
    // Stored before the link is told, so a listener that calls storedTooltipLanguage() gets the
    // new number.
    SettingsStore::save(kApp, kSection, kKey, QString::number(index));
    if (SettingsLink *link = settingsLink())
        link->tooltipLanguageChosen();
}

void TipsDialog::cmdOK_Click() { Instance::unload(); }

// Esc and the close box take the same way out as OK, so the instance is unloaded and not just
// hidden.
void TipsDialog::reject() { cmdOK_Click(); }

TipsDialog &frmTipsConfig()
{
    return Instance::get([](TipsDialog &d) { d.Form_Load(); });
}

bool frmTipsConfigLoaded() { return Instance::loaded(); }

void registerTipsWindow()
{
    menus::registerWindow({
        .name = QStringLiteral("frmTipsConfig"),
        .open = [] { placeAndShow(frmTipsConfig(), 3975, 2750); },
        .menuItem = menus::MenuItem{menus::Menu::Configuration, 70, QStringLiteral("&ToolTips"),
                                    QKeySequence(Qt::CTRL | Qt::Key_M)},
    });
}

}  // namespace pelorin
