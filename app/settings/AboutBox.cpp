/*
 * Builds the about box and runs it in two ways: showAboutBox makes a modal box of its own for
 * start-up, while frmAbout hands out the single modeless one for the menu. Both share the same
 * ending paths. OK and the close box go through accept, while the exit button and Esc go through
 * Command1_Click, which sets m_exit and emits exitChosen. The start-up caller reads m_exit once
 * exec returns; the menu's box reacts to the signals instead. The constructor builds the controls
 * first and calls Form_Load last, because that fills them.
 */
#include "settings/AboutBox.h"
#include "windows/Controls.h"

#include "platform/SettingsStore.h"
#include "settings/SettingsLink.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QVersionNumber>

#ifndef PELORIN_VERSION
// Used when the build defines no version; the version line then reads "version  0.0 (built 0)".
#define PELORIN_VERSION "0.0"
#endif

namespace pelorin {

namespace {

// 10375 by 8555 twips.
const QSize kFixedSize(10375 / 15, 8555 / 15);

const QString kApp = QStringLiteral("Vantorel");

using Instance = SingleWindow<AboutBox>;

// A raw string, so each line break and leading space here appears in the box as typed.
const char *const kFeatures = R"(   Features:
 - frequency, mode, S-meter, power and busy state of the transceiver by CAT, with keypad and keyboard entry
 - memory banks per band and special banks, logbook and sked book
 - memory scanner, VFO range scanner and priority channel watch
 - repeater shift and offset, automatic repeater shift, CTCSS tones and DCS codes
 - satellite operation with Doppler correction and rotor control
 - band scope with click-to-tune
 - transverter frequency translation for up to four transverters
 - software crossband repeater
 - CW keyer with macros, voice keyer with station identification, wave recorder, DTMF
 - remote operation over TCP/IP with voice over IP, DX cluster terminal, DDE server
 - tuner control interface for LDG automatic tuners
 - clone image transfer of the transceiver's memory
 - spoken hints and tooltips in English or German
 Some functions are still under development.)";

// Each paragraph is one long source line, because a line break inside the raw string would show up
// as a break in the box. The text box wraps the paragraphs to its width.
const char *const kInformation =
    R"(Pelorin controls the FT-847 transceiver from a PC through its CAT interface. It is offered as it is, without any warranty: the authors are not liable for any damage to your radio, your computer or anything else that may come from its use.

System requirements: a PC with a free serial port (or USB serial adapter) connected to the CAT jack of the transceiver, and a sound card for the audio functions.

Pelorin steuert den Transceiver FT-847 vom PC aus ueber seine CAT-Schnittstelle. Das Programm wird ohne jede Gewaehrleistung angeboten: die Autoren haften nicht fuer Schaeden an Funkgeraet, Computer oder anderem, die aus seiner Benutzung entstehen.

Systemvoraussetzungen: ein PC mit freier serieller Schnittstelle (oder USB-Seriell-Adapter), verbunden mit der CAT-Buchse des Transceivers, und eine Soundkarte fuer die Audiofunktionen.)";

// The parent owns the box. QPlainTextEdit wraps at the widget's width by default, so the
// horizontal scroll bar can stay off without hiding text.
QPlainTextEdit *textBox(QWidget *parent, const char *name, const char *text)
{
    auto *t = new QPlainTextEdit(QString::fromUtf8(text), parent);
    t->setObjectName(QLatin1String(name));
    t->setReadOnly(true);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return t;
}

QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setWordWrap(true);
    return l;
}

}  // namespace

QString aboutVersionLine()
{
    // The third number of the version serves as the build: "1.2.3" gives "version  1.2 (built 3)
    // ". A part that is absent counts as 0, so "1.2" ends in "(built 0) ".
    const QVersionNumber v = QVersionNumber::fromString(QStringLiteral(PELORIN_VERSION));
    return QStringLiteral("FT847-Vantorel  version  %1.%2 (built %3) ")
        .arg(v.majorVersion())
        .arg(v.minorVersion())
        .arg(v.microVersion());
}

AboutBox::AboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About FT-847 Vantorel"));

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    Command1 = new QPushButton(QStringLiteral("OH NO! (exit)"), this);
    Command1->setObjectName(QStringLiteral("Command1"));

    auto *image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(64, 64));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    // Keeps the read-only version line out of the tab order and stops a click from taking the
    // focus off the buttons.
    Text1->setFocusPolicy(Qt::NoFocus);
    auto *head = new QVBoxLayout;
    head->addWidget(Text1);
    head->addWidget(label(this, "Label8",
                          QStringLiteral("...developed especifically for the use with the Yaesu FT-847 Amateur "
                                         "Radio Transceiver only!")));
    auto *top = new QHBoxLayout;
    top->addWidget(image);
    top->addLayout(head, 1);

    auto *texts = new QHBoxLayout;
    texts->addWidget(textBox(this, "Text21", kFeatures));
    texts->addWidget(textBox(this, "Text11", kInformation));

    auto *risk = label(this, "Label7",
                       QStringLiteral("THE USE OF THIS PROGRAM, ABOVE ALL OF ITS CROSSBAND AND MEMORY FEATURES, IS "
                                      "ALWAYS AT YOUR OWN RISK!"));
    // font() gives a font that can't be changed in place, so a copy is made bold and set back.
    QFont bold = risk->font();
    bold.setBold(true);
    risk->setFont(bold);
    const char *warning[4] = {"Crossbanding from HF to UHF or VHF, or scanning memory banks on different bands,",
                              "can harm relay-type parts of the transceiver (as it can without this program).",
                              "No liability is taken for any damage to your radio", "or to your computer."};
    // Runs parallel to the warning texts: names[i] is the object name of the label showing
    // warning[i]. The last two labels share one sentence, so their order matters.
    const char *names[4] = {"Label3", "Label4", "Label5", "Label6"};

    Check1 = new QCheckBox(QStringLiteral("permanently hide this window at startup"), this);
    Check1->setObjectName(QStringLiteral("Check1"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(texts, 1);
    layout->addWidget(risk);
    for (int i = 0; i < 4; ++i)
        layout->addWidget(label(this, names[i], QLatin1String(warning[i])));
    layout->addWidget(label(this, "Label9",
                            QStringLiteral("All trademarks, service marks and trade names named in this program "
                                           "belong to their owners.")));
    auto *row = new QHBoxLayout;
    row->addWidget(Check1);
    row->addStretch();
    row->addWidget(cmdOK);
    row->addWidget(Command1);
    layout->addLayout(row);

    // "OK" has the focus, so Enter presses it; "OH NO! (exit)" is the default (Enter while no
    // other button has the focus) and Esc's button.
    Command1->setDefault(true);
    setTabOrder(cmdOK, Command1);
    setTabOrder(Command1, Check1);
    cmdOK->setFocus();

    connect(cmdOK, &QPushButton::clicked, this, &AboutBox::cmdOk_Click);
    connect(Command1, &QPushButton::clicked, this, &AboutBox::Command1_Click);
    onToggled(Check1, this, [this](bool) { Check1_Click(); });
    // Has to come after the controls are built, since Form_Load uses Check1 and Text1 without a
    // null check.
    Form_Load();
}

void AboutBox::Form_Load()
{
    // The stored word tells whether the box shows at startup, so "off" means ticked. With nothing
    // stored the default is an empty text, and the box starts unticked.
    showChecked(Check1, SettingsStore::get(kApp, QStringLiteral("try"), QStringLiteral("about"), QString()) ==
                            QLatin1String("off"));
    Text1->setText(aboutVersionLine());
    // The whole-number division in kFixedSize drops the fractions: 10375 / 15 gives 691 and 8555 /
    // 15 gives 570 pixels.
    setFixedSize(kFixedSize);
}

void AboutBox::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The resize brings another resize event, but then the size matches and the chain ends.
    if (size() != kFixedSize)
        resize(kFixedSize);
}

void AboutBox::cmdOk_Click() { accept(); }

void AboutBox::closeEvent(QCloseEvent *event)
{
    // QDialog would take the close box for Esc and end the program; it only closes the box.
    event->accept();
    // Closing a box that is already hidden must not count as a second OK, which would emit
    // accepted again.
    if (isVisible())
        cmdOk_Click();
}

void AboutBox::Command1_Click()
{
    // Set before the dialog ends, so that whoever is told of the end already finds exitRequested()
    // true.
    m_exit = true;
    // The base class's version is named on purpose: the box's own reject() calls this method, and
    // a plain reject() would recurse without end.
    QDialog::reject();
    // Stays last, because the slot connected in frmAbout unloads the box; no member may be used
    // after it.
    emit exitChosen();
}

void AboutBox::reject() { Command1_Click(); }

void AboutBox::Check1_Click()
{
    SettingsStore::save(kApp, QStringLiteral("try"), QStringLiteral("about"),
                        Check1->isChecked() ? QStringLiteral("off") : QStringLiteral("on"));
}

// This box is separate from the one frmAbout manages, and nothing is connected to its exitChosen.
// The choice therefore reaches the caller only through the return value, and ending the program is
// left to the caller. Without a root the box isn't moved.
bool showAboutBox(QWidget *root)
{
    AboutBox box(root);
    if (root)
        box.move(root->pos());
    box.cmdOK->setFocus();
    box.exec();
    return !box.exitRequested();
}

AboutBox &frmAbout()
{
    return Instance::get([](AboutBox &box) {
        QObject::connect(&box, &AboutBox::accepted, &box, [] { Instance::unload(); });
        // The box is unloaded before the program's exit begins. The slot captures nothing, so it
        // can go on after the unload. If there is no settings link, the box just closes.
        QObject::connect(&box, &AboutBox::exitChosen, &box, [] {
            Instance::unload();
            if (SettingsLink *link = settingsLink())
                link->exitProgram();
        });
    });
}

bool frmAboutLoaded() { return Instance::loaded(); }

void registerAboutWindow()
{
    menus::registerWindow({
        .name = QStringLiteral("frmAbout"),
        .open =
            [] {
                AboutBox &box = frmAbout();
                placeAndShow(box, 0, 0);
                // The box may still be open with the focus on another control, so each opening
                // puts it back on OK.
                box.cmdOK->setFocus();
            },
        .menuItem = menus::MenuItem{menus::Menu::Help, 20, QStringLiteral("&About"), QKeySequence(Qt::Key_F3)},
        .refusedInCrossband = true,
    });
}

}  // namespace pelorin
