#include "scan/ScannerWindow.h"

#include "platform/CommPort.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "remote/RemoteLink.h"
#include "scan/ScanFrames.h"
#include "windows/Controls.h"
#include "windows/SettingsText.h"
#include "windows/Station.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace pelorin::scan {

namespace {

// The single instance: made under the main window for the running station.
ScannerWindow *makeWindow(QWidget *parent) { return new ScannerWindow(theStation().rotorPort(), parent); }

void unloadWindow(ScannerWindow &window)
{
    MemoryScanner::instance().stop();
    hideAndDeleteLater(window);
}

using Instance = SingleWindow<ScannerWindow, &unloadWindow, &makeWindow>;

void loadWindow(ScannerWindow &) { MemoryScanner::instance().loadOptions(); }

const QString kLine = QStringLiteral("\r\n");

// Tells the server of a connected remote panel that the scanner is in view, one line at a time.
void reportView(QObject *context)
{
    if (!remote::clientWindowShown() || !remote::clientConnected())
        return;
    remote::clientSend(QStringLiteral("VFOPICOFF:") + kLine);
    runAfter(context, kShortWaitMs, [context] {
        remote::clientSend(QStringLiteral("SCANPICON:") + kLine);
        runAfter(context, kShortWaitMs, [] { remote::clientSend(QStringLiteral("MEMPICON:") + kLine); });
    });
}

}  // namespace

ScannerWindow::ScannerWindow(CommPort &rotorPort, QWidget *parent) : QWidget(parent, Qt::Window), m_rotorPort(rotorPort)
{
    setObjectName(QStringLiteral("ScanForm"));
    setWindowTitle(QStringLiteral("FT847-Vantorel Memory Scanner..."));
    MemoryScanner &scanner = MemoryScanner::instance();

    auto *frame = new QGroupBox(QStringLiteral("Bandscanner options"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto *grid = new QGridLayout(frame);
    grid->setSpacing(2);
    for (int b = 0; b < kBoxCount; ++b) {
        auto *box = new QCheckBox(QLatin1String(boxInfo()[b].caption), frame);
        box->setObjectName(QLatin1String(boxInfo()[b].name));
        boxes[b] = box;
        grid->addWidget(box, b / 7, b % 7);
        // The box's state, however it changed (a click, Space, or the accessibility interface).
        onToggled(box, this, [b](bool on) { MemoryScanner::instance().setBox(Box(b), on); });
    }
    // "az/el-Serial" checks the rotor port whenever the user changes it; the group buttons and the
    // load, which draw the boxes from the scanner, check nothing.
    onToggled(boxes[Check1], this, [this](bool) { Check1_MouseUp(); });
    const char *comboNames[] = {"Combo1", "Combo2", "Combo3"};
    for (Delay d : {Combo1, Combo2, Combo3}) {
        auto *combo = new QComboBox(frame);
        combo->setObjectName(QLatin1String(comboNames[d]));
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(ScanDelayTable::texts());
        combos[d] = combo;
        grid->addWidget(combo, 5, 4 + d);
        connect(combo, &QComboBox::currentTextChanged, this,
                [d](const QString &text) { MemoryScanner::instance().setDelayText(d, text, false); });
        // The text is stored when the box is left or an item is chosen.
        connect(combo->lineEdit(), &QLineEdit::editingFinished, this,
                [d, combo] { MemoryScanner::instance().setDelayText(d, combo->currentText()); });
        connect(combo, &QComboBox::activated, this,
                [d, combo] { MemoryScanner::instance().setDelayText(d, combo->currentText()); });
    }

    auto makeButton = [this](const char *name, const char *caption) {
        auto *button = new QPushButton(QLatin1String(caption), this);
        button->setObjectName(QLatin1String(name));
        return button;
    };
    Command1 = makeButton("Command1", "scan");
    Command2 = makeButton("Command2", "resume");
    Command4 = makeButton("Command4", "stop");
    Command5 = makeButton("Command5", "close");
    Command7 = makeButton("Command7", "uncheck");
    Command9 = makeButton("Command9", "check HF");
    Command8 = makeButton("Command8", "check VHF");
    Command3 = makeButton("Command3", "check UHF");
    connect(Command1, &QPushButton::clicked, &scanner, &MemoryScanner::start);
    connect(Command2, &QPushButton::clicked, &scanner, &MemoryScanner::resume);
    connect(Command4, &QPushButton::clicked, &scanner, &MemoryScanner::stop);
    connect(Command5, &QPushButton::clicked, this, &ScannerWindow::Command5_Click);
    connect(Command7, &QPushButton::clicked, &scanner, &MemoryScanner::uncheck);
    connect(Command9, &QPushButton::clicked, &scanner, &MemoryScanner::checkHf);
    connect(Command8, &QPushButton::clicked, &scanner, &MemoryScanner::checkVhf);
    connect(Command3, &QPushButton::clicked, &scanner, &MemoryScanner::checkUhf);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {Command1, Command2, Command4, Command5, Command7, Command9, Command8, Command3})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(frame);
    statusLine = new QLabel(scanner.notice(), this);
    statusLine->setObjectName(QStringLiteral("ScanStatus"));
    layout->addWidget(statusLine);
    connect(&scanner, &MemoryScanner::noticeChanged, statusLine, &QLabel::setText);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(&scanner, &MemoryScanner::optionChanged, this, &ScannerWindow::showOptions);
    showOptions();
}

void ScannerWindow::showOptions()
{
    const MemoryScanner &scanner = MemoryScanner::instance();
    for (int b = 0; b < kBoxCount; ++b)
        showChecked(boxes[b], scanner.box(Box(b)));
    for (Delay d : {Combo1, Combo2, Combo3}) {
        if (combos[d]->currentText() == scanner.delayText(d))
            continue;
        const QSignalBlocker block(combos[d]);
        combos[d]->setCurrentText(scanner.delayText(d));
    }
}

void ScannerWindow::Command5_Click() { Instance::unload(); }

void ScannerWindow::Check1_MouseUp()
{
    // The rotor is on when the serial port settings have its port ticked; the main window's
    // "EASYCOMM ROTATOR ON" lamp says so.
    QLabel *lamp = theStation().mainWidget()->findChild<QLabel *>(QStringLiteral("Label2_2"));
    if (vantorelSetting(QStringLiteral("Serial"), QStringLiteral("easycomm"), QString()).trimmed().toInt() == 1) {
        if (lamp)
            lamp->show();
        return;
    }
    msgBox(QStringLiteral("There is no additional serial port for EASYCOMM configured ! \r\nAZ/EL rotator "
                          "capabilities disabled...!"),
           MsgIcon::Critical, QStringLiteral("FT847-Vantorel rotator error:"));
    if (lamp)
        lamp->hide();
}

void ScannerWindow::closeEvent(QCloseEvent *event)
{
    // The title bar's close box: the same as "close".
    event->accept();
    ScannerWindow *instance = Instance::current();
    if (instance == this && Instance::release(instance)) {
        MemoryScanner::instance().stop();
        deleteLater();
    }
}

ScannerWindow *scannerWindow() { return Instance::current(); }

void showMemoryScanner()
{
    const bool loading = !Instance::loaded();
    ScannerWindow &window = Instance::get(&loadWindow);
    // Over the main window's top-left corner: its inside where the main window's inside starts, so
    // that its title bar stands where the main window's does, whatever frame the window manager
    // gives it (a frame position is not known before the window is framed, and one taken as none
    // would put the title bar above the screen's top).
    if (const QWidget *main = windowParent())
        window.setGeometry(QRect(main->geometry().topLeft(), window.size()));
    window.show();
    window.raise();
    if (loading)
        reportView(&window);
}

void unloadMemoryScanner() { Instance::unload(); }

void registerScannerWindow()
{
    // Opened by the main window's MEMscan button, without an item or a launcher.
    menus::registerWindow({.name = QStringLiteral("ScanForm"), .open = [] { showMemoryScanner(); }});
}

}  // namespace pelorin::scan
