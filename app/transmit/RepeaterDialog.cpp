#include "transmit/RepeaterDialog.h"

#include "platform/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <memory>

namespace pelorin {

namespace {
std::unique_ptr<RepeaterDialog> g_dialog;
const QString kApp = QStringLiteral("Vantorel");
const QString kSection = QStringLiteral("ars");
}  // namespace

RepeaterDialog::RepeaterDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Repeater"));
    setWindowTitle(QStringLiteral("FT847-Vantorel automatic repeater shift"));
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("on"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("begin"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("end"), this), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("description"), this), 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("offset"), this), 0, 4);
    for (int i = 1; i <= 24; ++i) {
        Text[i] = new QLineEdit(QStringLiteral("XXX . XXX . XXX"), this);
        Text[i]->setObjectName(QStringLiteral("Text%1").arg(i));
    }
    const QStringList offsets = {QStringLiteral("+0.1mhz"), QStringLiteral("-0.1mhz"), QStringLiteral("+0.6mhz"),
                                 QStringLiteral("-0.6mhz"), QStringLiteral("+1.0mhz"), QStringLiteral("-1.0mhz"),
                                 QStringLiteral("+1.6mhz"), QStringLiteral("-1.6mhz"), QStringLiteral("+5.0mhz"),
                                 QStringLiteral("-5.0mhz"), QStringLiteral("+7.6mhz"), QStringLiteral("-7.6mhz")};
    for (int r = 1; r <= 8; ++r) {
        Check[r] = new QCheckBox(this);
        Check[r]->setObjectName(QStringLiteral("Check%1").arg(r));
        Combo[r] = new QComboBox(this);
        Combo[r]->setObjectName(QStringLiteral("Combo%1").arg(r));
        Combo[r]->setEditable(true);
        Combo[r]->addItems(offsets);
        Combo[r]->setCurrentText(QString());
        grid->addWidget(Check[r], r, 0);
        grid->addWidget(Text[beginBox(r)], r, 1);
        grid->addWidget(Text[endBox(r)], r, 2);
        grid->addWidget(Text[descBox(r)], r, 3);
        grid->addWidget(Combo[r], r, 4);
        connect(Check[r], &QCheckBox::toggled, this, [this, r] { Check_Click(r); });
        Check_Click(r);
    }
}

void RepeaterDialog::setChecked(int row, bool on) { Check[row]->setChecked(on); }

void RepeaterDialog::Check_Click(int row)
{
    const bool on = Check[row]->isChecked();
    if (isVisible() || property("loaded").toBool())
        SettingsStore::save(kApp, kSection, QStringLiteral("ars%1").arg(row),
                            on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    Combo[row]->setEnabled(on);
    for (int box : {beginBox(row), endBox(row), descBox(row)})
        Text[box]->setEnabled(on);
}

void RepeaterDialog::Form_Load()
{
    // Each key has its own default: a missing key never takes the value of the key read before it.
    for (int r = 1; r <= 8; ++r) {
        const QString n = QString::number(r);
        for (auto [box, key] : {std::pair{beginBox(r), QStringLiteral("qrg%1begin")},
                                std::pair{endBox(r), QStringLiteral("qrg%1end")},
                                std::pair{descBox(r), QStringLiteral("qrg%1desc")}})
            Text[box]->setText(SettingsStore::get(kApp, kSection, key.arg(n), Text[box]->text()));
        Combo[r]->setCurrentText(SettingsStore::get(kApp, kSection, QStringLiteral("offset") + n, QString()));
    }
    setProperty("loaded", true);
    for (int r = 1; r <= 8; ++r)
        setChecked(r, SettingsStore::get(kApp, kSection, QStringLiteral("ars%1").arg(r), QString()) ==
                          QLatin1String("ON"));
}

RepeaterDialog &Repeater()
{
    if (!g_dialog) {
        g_dialog = std::make_unique<RepeaterDialog>();
        g_dialog->Form_Load();
    }
    return *g_dialog;
}

void unloadRepeater() { g_dialog.reset(); }

}  // namespace pelorin
