/*
 * Shows a DdeLink on screen and passes the user's choices back to it. The constructor builds the
 * widgets and wires both directions: ticks, send box and buttons call the link, and the link's
 * textChanged signal redraws labels and box through showValues(). load() then fills in what
 * depends on the running program, the link's ticks and the colour of the radio display. Box and
 * link each hold the send text, so both directions compare before they write, which keeps a change
 * from echoing between them.
 */
#include "cluster/DdeServerWindow.h"
#include "windows/Controls.h"

#include "windows/Station.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace pelorin::cluster {

namespace {

// The link is a shared instance that the window only refers to, so deleting the window would not
// end the server. It is stopped here, before the window goes.
void unloadWindow(DdeServerWindow &window)
{
    DdeLink::instance().stop();
    hideAndDeleteLater(window);
}
DdeServerWindow *makeWindow(QWidget *parent) { return new DdeServerWindow(DdeLink::instance(), parent); }
using Instance = SingleWindow<DdeServerWindow, &unloadWindow, &makeWindow>;
void loadWindow(DdeServerWindow &window) { window.load(); }

// Indexed by the link's field number, as are kValueCaptions, ticks and values, so the order of the
// strings must follow the link's fields. A string too many does not compile, but one too few does
// and leaves a null pointer at the end.
const char *const kCaptions[DdeLink::kFields] = {"VFO1 - frequency",
                                                 "VFO1 - mode",
                                                 "VFO1 - transverter frequency",
                                                 "VFO1 - s-meter",
                                                 "VFO2 - frequency",
                                                 "VFO2 - mode",
                                                 "VFO2 - transverter frequency",
                                                 "VFO2 - s-meter",
                                                 "Repeater offset ",
                                                 "CTCSS tone",
                                                 "Clarifier offset ",
                                                 "Clarifier frequency",
                                                 "Operator - ",
                                                 "Call sign - "};
const char *const kValueCaptions[DdeLink::kFields] = {
    "VFO1 frequency :",  "VFO1 mode :",  "VFO1 transverter frequency :", "VFO1 s-meter :",
    "VFO2 frequency :",  "VFO2 mode :",  "VFO2 transverter frequency :", "VFO2 s-meter :",
    "Repeater offset :", "CTCSS tone :", "Clarifier offset :",           "Clarifier frequency :",
    "Operator :",        "Callsign :"};

const QString kInfo = QStringLiteral(
    "The DDE server gives logging programs the transceiver data (frequency, mode, final frequency, "
    "tone frequency, operator name and callsign): the transceiver's port can serve only one program.\n\n"
    "Client example: set a text box's link mode to none, its link topic to \"Vantorel|VantorelDDE\" and "
    "its link item to \"VantorelRequest\", then set its link mode to automatic: the box receives the data.");

}  // namespace

// Keeps a reference to the link, which must therefore outlive the window. Qt::Window makes this a
// window of its own even when it has a parent.
DdeServerWindow::DdeServerWindow(DdeLink &link, QWidget *parent) : QWidget(parent, Qt::Window), m_link(link)
{
    setObjectName(QStringLiteral("frmDDEServer"));
    setWindowTitle(QStringLiteral("FT847-Vantorel DDE Server 1.0"));
    auto *layout = new QVBoxLayout(this);

    auto *frame1 = new QGroupBox(QStringLiteral("Transceiver data : "), this);
    auto *data = new QGridLayout(frame1);
    auto *frame2 =
        new QGroupBox(QStringLiteral("Selection panel (select desired indicators for the final DDE-string) :"), this);
    auto *select = new QGridLayout(frame2);
    // Both grids run down seven rows and then start a new block to the right. Field 9 lands in row
    // 2 of block 1: its caption in column 2, its value in column 3, and its tick, which needs one
    // column per block, in column 1.
    for (int f = 0; f < DdeLink::kFields; ++f) {
        data->addWidget(new QLabel(QLatin1String(kValueCaptions[f]), frame1), f % 7, (f / 7) * 2);
        values[f] = new QLabel(QStringLiteral(" "), frame1);
        values[f]->setMinimumWidth(110);
        data->addWidget(values[f], f % 7, (f / 7) * 2 + 1);
        ticks[f] = new QCheckBox(QLatin1String(kCaptions[f]), frame2);
        select->addWidget(ticks[f], f % 7, f / 7);
        // The user cannot change these three ticks; load() still gives them the state the link
        // holds.
        if (f == DdeLink::Clar || f == DdeLink::ClarF || f == DdeLink::SMeter2)
            ticks[f]->setEnabled(false);
        // The field number is captured by value, because the handler runs long after the loop
        // variable has gone.
        onToggled(ticks[f], this, [this, f](bool on) { m_link.setTick(f, on, true); });
    }
    layout->addWidget(frame1);
    layout->addWidget(frame2);

    auto *fPokeData = new QGroupBox(QStringLiteral("DDE send string:"), this);
    auto *poke = new QVBoxLayout(fPokeData);
    txtData = new QPlainTextEdit(fPokeData);
    txtData->setMaximumHeight(60);
    poke->addWidget(txtData);
    layout->addWidget(fPokeData);

    auto *buttons = new QHBoxLayout;
    cmdClear = new QPushButton(QStringLiteral("Clear"), this);
    Command2 = new QPushButton(QStringLiteral("Stop DDE Server"), this);
    Command1 = new QPushButton(QStringLiteral("Start DDE Server"), this);
    Command5 = new QPushButton(QStringLiteral("Info"), this);
    Command3 = new QPushButton(QStringLiteral("Exit"), this);
    for (QPushButton *b : {cmdClear, Command2, Command1, Command5, Command3})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    // Not added to the window's layout: it is an overlay that covers the other widgets while the
    // information text is open.
    Frame3 = new QWidget(this);
    auto *info = new QVBoxLayout(Frame3);
    Text1 = new QPlainTextEdit(kInfo, Frame3);
    Text1->setReadOnly(true);
    info->addWidget(Text1);
    auto *close = new QPushButton(QStringLiteral("close"), Frame3);
    info->addWidget(close);
    Frame3->hide();

    // Clears the link's text rather than the box; the box follows when the link reports the
    // change.
    connect(cmdClear, &QPushButton::clicked, this, [this] { m_link.setText(QString()); });
    connect(Command1, &QPushButton::clicked, this, &DdeServerWindow::startServer);
    connect(Command2, &QPushButton::clicked, this, &DdeServerWindow::stopServer);
    connect(Command3, &QPushButton::clicked, this, [] { Instance::unload(); });
    connect(Command5, &QPushButton::clicked, this, [this] {
        // No layout sizes the overlay, so it takes the window's present size at each click. It
        // needs a filled background, or the widgets below would show through, and raise() to lie
        // above them.
        Frame3->setGeometry(rect());
        Frame3->setAutoFillBackground(true);
        Frame3->show();
        Frame3->raise();
    });
    connect(close, &QPushButton::clicked, Frame3, &QWidget::hide);
    connect(txtData, &QPlainTextEdit::textChanged, this, [this] {
        // The link keeps no more than a DDE text may hold, and the box then shows what it kept (a
        // paste included).
        if (txtData->toPlainText() != m_link.text())
            m_link.setText(txtData->toPlainText());
    });
    connect(&m_link, &DdeLink::textChanged, this, &DdeServerWindow::showValues);
    connect(&m_link, &DdeLink::windowStateWanted, this, [this](Qt::WindowState state) {
        // Swaps only the minimized and maximized bits and leaves the other state flags alone. A
        // wanted state of Qt::WindowNoState thus brings the window back to its normal size.
        setWindowState((windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)) | state);
    });
}

void DdeServerWindow::load()
{
    // Without a station, or without a display widget of that name, the two boxes keep their
    // default colours.
    if (Station *s = station()) {
        if (auto *display = s->mainWidget()->findChild<QWidget *>(QStringLiteral("DISPLAY1"))) {
            for (QPlainTextEdit *box : {Text1, txtData}) {
                QPalette p = box->palette();
                // Base is the role a text box paints its background with, whereas the display may
                // use another one, so its own background role is asked for.
                p.setColor(QPalette::Base, display->palette().color(display->backgroundRole()));
                box->setPalette(p);
            }
        }
    }
    // Must come before the loop, which copies whatever ticks the link holds at that moment.
    m_link.loadTicks();
    for (int f = 0; f < DdeLink::kFields; ++f) {
        showChecked(ticks[f], m_link.ticks()[f]);
    }
}

void DdeServerWindow::startServer()
{
    // Switched off before the attempt, so that Start cannot be pressed again while start() is at
    // work. After a success it stays off until stopServer().
    Command1->setEnabled(false);
    if (!m_link.start())
        Command1->setEnabled(true);  // the message has been shown; Start may be tried again
}

void DdeServerWindow::stopServer()
{
    m_link.stop();
    Command1->setEnabled(true);
}

void DdeServerWindow::showValues()
{
    // A value is a frequency, a mode or a name: a label shows no more than a line of it.
    constexpr int kValueChars = 64;
    for (int f = 0; f < DdeLink::kFields; ++f) {
        const QString &v = m_link.values()[f];
        // An empty value becomes a blank, the same placeholder the constructor sets. A value of 70
        // characters shows its first 64 and an ellipsis.
        values[f]->setText(v.isEmpty() ? QStringLiteral(" ") : v.size() > kValueChars ? v.left(kValueChars) + u'\u2026' : v);
    }
    // While the user types, the box already equals the link's text and is left alone;
    // setPlainText() would reset the cursor and the undo history.
    if (txtData->toPlainText() != m_link.text()) {
        // Without the blocker, setPlainText() would fire the box's textChanged handler in the
        // middle of this update.
        const QSignalBlocker block(txtData);
        txtData->setPlainText(m_link.text());
    }
}

DdeServerWindow &frmDDEServer() { return Instance::get(&loadWindow); }

void registerDdeServerWindow()
{
    // Registering makes no window: frmDDEServer() is called only when the open handler runs.
    menus::registerWindow({
        .name = QStringLiteral("frmDDEServer"),
        .open = [] { placeAndShow(frmDDEServer(), 1000, 1000); },
        .menuItem = menus::MenuItem{menus::Menu::Configuration, 30, QStringLiteral("DDE-server"),
                                    QKeySequence(Qt::CTRL | Qt::Key_I)},
        .hint = QStringLiteral("starting D D E server"),
    });
}

}  // namespace pelorin::cluster
