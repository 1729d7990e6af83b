/*
 * Shows a modal window that sends hand-entered bytes to the transceiver and lists what comes back.
 * The sliders write the boxes, the send button passes the boxes' texts to CatExchange::send(), and
 * the exchange's signals fill the list and the count. The test controls stay disabled until the
 * confirmation is ticked with the mouse, which the event filter and the clicked handler establish
 * together. Closing ends the exchange at once, before the window itself is deleted.
 */
#include "cattest/CatTestWindow.h"

#include "cattest/CatExchange.h"
#include "core/Radio.h"
#include "windows/Station.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace pelorin::cattest {

namespace {

CatTestWindow *makeWindow(QWidget *parent) { return new CatTestWindow(theStation().radio(), parent); }

using Instance = SingleWindow<CatTestWindow, &hideAndDeleteLater<CatTestWindow>, &makeWindow>;

// The same words as kBoxNames and in the same order, so that the box a refusal names is the row
// the user sees.
const char *const kRowCaptions[] = {"data1", "data2", "data3", "data4", "opcode"};

}  // namespace

// The exchange is made in the initialiser list, so the poll is held and the port opened before the
// first widget exists, even if the confirmation is never ticked.
CatTestWindow::CatTestWindow(Radio &radio, QWidget *parent)
    : QWidget(parent, Qt::Window), m_exchange(new CatExchange(radio, this))
{
    setObjectName(QStringLiteral("frmCode"));
    setWindowTitle(QStringLiteral("FT-847-Vantorel CAT command test environment..."));
    setWindowModality(Qt::ApplicationModal);

    auto *outer = new QVBoxLayout(this);
    Label8 =
        new QLabel(QStringLiteral("Attention : If you don't know what you are doing here, please don't do it ! You "
                                  "can heavy damage your transceiver !!! The author is not responsible if your "
                                  "transceiver will be harmed in any way !!! "),
                   this);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label8->setWordWrap(true);
    outer->addWidget(Label8);
    noPassword = new QLabel(QStringLiteral("No password: the test controls open with the box below, ticked with the "
                                           "mouse. Nothing here is stored."),
                            this);
    noPassword->setWordWrap(true);
    outer->addWidget(noPassword);
    Check2 = new QCheckBox(QStringLiteral("No problem ! I want to use this feature now !"), this);
    Check2->setObjectName(QStringLiteral("Check2"));
    Check2->setStyleSheet(QStringLiteral("QCheckBox { background: #FFC0C0; }"));
    // clicked does not tell a mouse from a keyboard. The filter sees the press first and leaves
    // the answer in m_mouseOnConfirm.
    Check2->installEventFilter(this);
    // The flag is used up by the click. A tick made with the space bar changes the box but leaves
    // the test controls as they were.
    connect(Check2, &QCheckBox::clicked, this, [this] {
        if (m_mouseOnConfirm)
            Check2_MouseUp();
        m_mouseOnConfirm = false;
    });
    outer->addWidget(Check2);

    auto *grid = new QGridLayout;
    auto *heading = new QLabel(QStringLiteral("Change opcode:"), this);
    heading->setObjectName(QStringLiteral("Label1"));
    grid->addWidget(heading, 0, 2);
    for (int i = 0; i < 5; ++i) {
        auto *caption = new QLabel(QLatin1String(kRowCaptions[i]), this);
        // The row index shifts differently for captions and inputs: row 0 has Label2, Txt1 and
        // slider1, as Label1 is the heading.
        caption->setObjectName(QStringLiteral("Label%1").arg(i + 2));
        Txt[size_t(i)] = new QLineEdit(QStringLiteral("&H00"), this);
        Txt[size_t(i)]->setObjectName(QStringLiteral("Txt%1").arg(i + 1));
        Txt[size_t(i)]->setMaximumWidth(70);
        slider[size_t(i)] = new QSlider(Qt::Horizontal, this);
        slider[size_t(i)]->setObjectName(QStringLiteral("slider%1").arg(i + 1));
        slider[size_t(i)]->setRange(0, 255);
        slider[size_t(i)]->setSingleStep(1);
        slider[size_t(i)]->setPageStep(1);
        slider[size_t(i)]->setTickInterval(5);
        slider[size_t(i)]->setTickPosition(QSlider::TicksBelow);
        slider[size_t(i)]->setMinimumWidth(260);
        // The link runs one way. Typing in a box does not move its slider, and it is the box's
        // text that is sent. Dragging the slider afterwards overwrites what was typed.
        connect(slider[size_t(i)], &QSlider::valueChanged, this, [this, i] { slider_Click(i); });
        grid->addWidget(caption, i + 1, 0);
        grid->addWidget(Txt[size_t(i)], i + 1, 1);
        grid->addWidget(slider[size_t(i)], i + 1, 2);
    }
    outer->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    Command2 = new QPushButton(QStringLiteral("send cat command to the trcvr"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    connect(Command2, &QPushButton::clicked, this, &CatTestWindow::Command2_Click);
    Check1 = new QCheckBox(QStringLiteral("receive timer on"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    connect(Check1, &QCheckBox::toggled, this, &CatTestWindow::Check1_Click);
    Command3 = new QPushButton(QStringLiteral("exit"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    connect(Command3, &QPushButton::clicked, this, &CatTestWindow::Command3_Click);
    buttons->addWidget(Command2);
    buttons->addWidget(Check1);
    buttons->addStretch();
    buttons->addWidget(Command3);
    outer->addLayout(buttons);

    statusLine = new QLabel(this);
    statusLine->setObjectName(QStringLiteral("statusLine"));
    outer->addWidget(statusLine);

    auto *reply = new QHBoxLayout;
    auto *returned = new QLabel(QStringLiteral("Returned data :"), this);
    returned->setObjectName(QStringLiteral("Label7"));
    Text2 = new QListWidget(this);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setMaximumHeight(110);
    auto *count = new QLabel(QStringLiteral("inbuffercount:"), this);
    count->setObjectName(QStringLiteral("Label9"));
    Text3 = new QLineEdit(this);
    Text3->setObjectName(QStringLiteral("Text3"));
    Text3->setReadOnly(true);
    Text3->setMaximumWidth(50);
    reply->addWidget(returned);
    reply->addWidget(Text2, 1);
    reply->addWidget(count);
    reply->addWidget(Text3);
    outer->addLayout(reply);

    // Selecting the last row keeps the newest byte in view. A send does not clear the list, so
    // replies follow one another in it.
    connect(m_exchange, &CatExchange::byteReceived, this, [this](int value) {
        Text2->addItem(listTextOf(value));
        Text2->setCurrentRow(Text2->count() - 1);
    });
    // Only a send's wait emits this count; while the receive timer alone reads, the field keeps
    // its last value.
    connect(m_exchange, &CatExchange::waitingCount, this, [this](int n) { Text3->setText(listTextOf(n)); });

    // Has to come after the widgets are built, since it goes through the pointers to them.
    setTestControlsEnabled(false);
    resize(520, 420);
}

CatTestWindow::~CatTestWindow() = default;

void CatTestWindow::setTestControlsEnabled(bool on)
{
    // Changes only whether the controls can be used: texts, slider positions and a running receive
    // timer stay. The exit button is left out, so the window can be closed without the
    // confirmation.
    Command2->setEnabled(on);
    Check1->setEnabled(on);
    for (int i = 0; i < 5; ++i) {
        Txt[size_t(i)]->setEnabled(on);
        slider[size_t(i)]->setEnabled(on);
    }
}

bool CatTestWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A press that is dragged off the box gives no click and leaves the flag set; the key press
    // test below clears it, so that a later space bar does not pass for the mouse.
    if (watched == Check2 && event->type() == QEvent::MouseButtonPress)
        m_mouseOnConfirm = true;
    if (watched == Check2 && event->type() == QEvent::KeyPress)
        m_mouseOnConfirm = false;
    // The event goes on to the check box, which still has to tick itself.
    return QWidget::eventFilter(watched, event);
}

void CatTestWindow::Check2_MouseUp() { setTestControlsEnabled(Check2->isChecked()); }

void CatTestWindow::slider_Click(int row) { Txt[size_t(row)]->setText(boxTextOf(slider[size_t(row)]->value())); }

void CatTestWindow::Command2_Click()
{
    std::array<QString, 5> boxes;
    for (int i = 0; i < 5; ++i)
        boxes[size_t(i)] = Txt[size_t(i)]->text();
    // With the receive timer on, the listening passes pick up the reply and send() starts no wait
    // of its own.
    const CatExchange::Result r = m_exchange->send(boxes, Check1->isChecked());
    // The text for Written is empty, so a successful send also wipes an earlier refusal.
    statusLine->setText(CatExchange::refusalText(r));
    // Only BadBox carries a usable row number; box is -1 for the other results.
    if (r.sent == CatExchange::Sent::BadBox)
        Txt[size_t(r.box)]->setFocus();
}

void CatTestWindow::Check1_Click() { m_exchange->setListening(Check1->isChecked()); }

void CatTestWindow::Command3_Click() { close(); }

// Ends the exchange here and does not leave it to the destructor, because deleteLater() destroys
// the window only after control is back in the event loop. Until then the poll would stay held and
// the port open. The later finish() from the exchange's destructor then does nothing.
void CatTestWindow::closeEvent(QCloseEvent *event)
{
    // The port and the poll go back to how they were before the window opened.
    m_exchange->finish();
    Instance::release(this);
    deleteLater();
    event->accept();
}

CatTestWindow *catTestWindow() { return Instance::current(); }

void openCatTestWindow()
{
    CatTestWindow &w = Instance::get();
    placeAndShow(w, 0, 0);
}

void registerCatTestWindow()
{
    // The opener is a lambda, so filling in this description makes no window and touches neither
    // the poll nor the port.
    menus::registerWindow({
        .name = QStringLiteral("frmCode"),
        .open = [] { openCatTestWindow(); },
        .menuItem = menus::MenuItem{menus::Menu::NetworkMisc, 20, QStringLiteral("&CAT command test"),
                                    QKeySequence(Qt::CTRL | Qt::Key_R)},
        .hint = QStringLiteral("opening C A T command testing environment "),
    });
}

}  // namespace pelorin::cattest
