#include "settings/AboutBox.h"

#include "platform/SettingsStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin {

AboutBox::AboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About FT847-Vantorel"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("<h2>Pelorin</h2><p>FT847-Vantorel station control</p>"
                                            "<p>CAT control, memories, logbook, scanners, satellite "
                                            "tracking, keyer and remote operation for the FT-847.</p>"),
                             this);
    title->setWordWrap(true);
    layout->addWidget(title);
    Check1 = new QCheckBox(QStringLiteral("permanently hide this window at startup"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    layout->addWidget(Check1);
    auto *row = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOk"));
    auto *no = new QPushButton(QStringLiteral("OH NO! (exit)"), this);
    no->setObjectName(QStringLiteral("Command1"));
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(no);
    layout->addLayout(row);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &AboutBox::cmdOk_Click);
    connect(no, &QPushButton::clicked, this, &AboutBox::Command1_Click);
    connect(Check1, &QCheckBox::clicked, this, &AboutBox::Check1_Click);
}

void AboutBox::cmdOk_Click() { accept(); }

void AboutBox::Command1_Click()
{
    m_exit = true;
    reject();
}

void AboutBox::Check1_Click()
{
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("try"), QStringLiteral("about"),
                        Check1->isChecked() ? QStringLiteral("off") : QStringLiteral("on"));
}

bool showAboutBox(QWidget *root)
{
    AboutBox box(root);
    if (root)
        box.move(root->pos());
    box.exec();
    if (box.exitRequested()) {
        QCoreApplication::exit(0);
        return false;
    }
    return true;
}

}  // namespace pelorin
