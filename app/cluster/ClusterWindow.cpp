/*
 * Shows the cluster terminal and passes what the operator does to the link, which keeps the
 * connection and the text. Key presses on Text1 are caught by the event filter and handed to the
 * link character by character; when the link signals a changed terminal, a delayed redraw copies
 * its text back into the view. Two frames share the window, the main view and the address bank,
 * and showBank() makes one visible and hides the other. The constructor builds and wires the
 * widgets; load() has to follow it to colour them, start a fresh terminal and fill the bank.
 */
#include "cluster/ClusterWindow.h"

#include "cluster/ClusterLink.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "windows/Station.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace pelorin::cluster {

namespace {

const QString kApp = QStringLiteral("Vantorel");
const QString kSection = QStringLiteral("dxcluster");
constexpr int kTwipsPerPixel = 15;
// A flood of spots redraws the terminal at most this often.
constexpr int kRedrawMs = 50;

void unloadWindow(ClusterWindow &window) { hideAndDeleteLater(window); }
ClusterWindow *makeWindow(QWidget *parent) { return new ClusterWindow(ClusterLink::instance(), parent); }
using Instance = SingleWindow<ClusterWindow, &unloadWindow, &makeWindow>;

void loadWindow(ClusterWindow &window) { window.load(); }

QLineEdit *box(const QString &text, QWidget *parent)
{
    auto *edit = new QLineEdit(text, parent);
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(8.25);
    edit->setFont(f);
    return edit;
}

}  // namespace

// Child widgets belong to their frames and go with the window, while the link outlives it. The
// link's signal is therefore connected with the window as context, so that the connection ends
// when the window does.
ClusterWindow::ClusterWindow(ClusterLink &link, QWidget *parent) : QWidget(parent, Qt::Window), m_link(link)
{
    setObjectName(QStringLiteral("frmTelnet"));
    setWindowTitle(QStringLiteral("FT847-Vantorel Telnet DX-Cluster Logger..."));
    // 10335 / 15 gives 689 pixels in width, 2040 / 15 + 40 gives 176 in height. The size is fixed,
    // so a new widget has to fit into it.
    setFixedSize(10335 / kTwipsPerPixel, 2040 / kTwipsPerPixel + 40);

    // Main view.
    Frame1 = new QWidget(this);
    auto *main = new QGridLayout(Frame1);
    main->setContentsMargins(4, 4, 4, 4);
    main->setSpacing(2);
    Text1 = new QPlainTextEdit(Frame1);
    Text1->setReadOnly(true);
    // Has to come after setReadOnly(), which sets the interaction flags itself.
    Text1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(QStringLiteral("Verdana"));
    mono.setPointSizeF(6.75);
    Text1->setFont(mono);
    Text1->installEventFilter(this);
    main->addWidget(Text1, 0, 0, 3, 1);

    auto *boxes = new QGridLayout;
    boxes->addWidget(new QLabel(QStringLiteral("IP-Adress:"), Frame1), 0, 0);
    Text2 = box(QString(), Frame1);
    boxes->addWidget(Text2, 0, 1);
    boxes->addWidget(new QLabel(QStringLiteral("PORT-Adress:"), Frame1), 1, 0);
    Text3 = box(QStringLiteral("23"), Frame1);
    boxes->addWidget(Text3, 1, 1);
    Combo1 = new QComboBox(Frame1);
    Combo1->setEditable(true);
    Combo1->addItems(ClusterLink::presets());
    boxes->addWidget(Combo1, 2, 0, 1, 2);
    main->addLayout(boxes, 0, 1, 3, 1);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(1);
    Command1 = new QPushButton(QStringLiteral("Connect"), Frame1);
    Command2 = new QPushButton(QStringLiteral("Disconnect"), Frame1);
    Command5 = new QPushButton(QStringLiteral("Predef. IPs"), Frame1);
    Command3 = new QPushButton(QStringLiteral("Status"), Frame1);
    Command4 = new QPushButton(QStringLiteral("Exit telnet"), Frame1);
    for (QPushButton *b : {Command1, Command2, Command5, Command3, Command4})
        buttons->addWidget(b);
    main->addLayout(buttons, 0, 2, 4, 1);

    auto *checks = new QHBoxLayout;
    Check3 = new QCheckBox(QStringLiteral("Send received data to VFO display"), Frame1);
    Check2 = new QCheckBox(QStringLiteral("Autotune VFO1 to received frequency"), Frame1);
    Check1 = new QCheckBox(QStringLiteral("Save logfile"), Frame1);
    for (QCheckBox *c : {Check3, Check2, Check1})
        checks->addWidget(c);
    // Row 3 lies below the terminal, which covers rows 0 to 2; the button column beside them spans
    // all four.
    main->addLayout(checks, 3, 0, 1, 2);
    main->setColumnStretch(0, 1);

    // Address bank.
    Frame2 = new QWidget(this);
    auto *bank = new QGridLayout(Frame2);
    bank->setContentsMargins(4, 4, 4, 4);
    bank->setSpacing(2);
    const QStringList heads = {QStringLiteral("IP-bank 1"), QStringLiteral("Port"),     QStringLiteral("IP-bank2"),
                               QStringLiteral("Port"),      QStringLiteral("IP-bank2"), QStringLiteral("Port")};
    for (int c = 0; c < 6; ++c)
        bank->addWidget(new QLabel(heads[c], Frame2), 0, c * 3 / 2 + (c % 2));
    // Three columns of four rows: 0..3 down, 7..4 down, 11..8 down.
    for (int i = 0; i < kBankSize; ++i) {
        const int column = i / 4;
        // Entry 5, for example, gets column 1 and row 3 - 1 = 2, so its widgets sit in grid row 3
        // (row 0 holds the headings) from grid column 3 on.
        const int row = column == 0 ? i % 4 : 3 - i % 4;
        txtIP1[i] = box(QString(), Frame2);
        txtPort[i] = box(QString(), Frame2);
        txtPort[i]->setMaximumWidth(50);
        auto *take = new QPushButton(QStringLiteral("=>"), Frame2);
        take->setMaximumWidth(28);
        bank->addWidget(txtIP1[i], row + 1, column * 3);
        bank->addWidget(txtPort[i], row + 1, column * 3 + 1);
        bank->addWidget(take, row + 1, column * 3 + 2);
        // The index is captured by value, since each button must keep its own entry after the loop
        // has moved on.
        connect(take, &QPushButton::clicked, this, [this, i] { takeBankEntry(i); });
    }
    auto *bankButtons = new QVBoxLayout;
    auto *save = new QPushButton(QStringLiteral("save all entries"), Frame2);
    save->setMinimumHeight(40);
    auto *refresh = new QPushButton(QStringLiteral("refresh"), Frame2);
    auto *exitBank = new QPushButton(QStringLiteral("exit"), Frame2);
    for (QPushButton *b : {save, refresh, exitBank})
        bankButtons->addWidget(b);
    bank->addLayout(bankButtons, 0, 9, 5, 1);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(Frame1);
    stack->addWidget(Frame2);

    // activated fires on the operator's choice only, so filling the list above does not touch the
    // host and port boxes.
    connect(Combo1, &QComboBox::activated, this, [this](int i) { choosePreset(Combo1->itemText(i)); });
    connect(Command1, &QPushButton::clicked, this, [this] {
        m_link.connectTo(Text2->text(), Text3->text());
        // With the focus on the terminal, the next key presses go through eventFilter() to the
        // link and not into a box or button.
        Text1->setFocus();
    });
    connect(Command2, &QPushButton::clicked, &m_link, &ClusterLink::disconnectTelnet);
    connect(Command3, &QPushButton::clicked, &m_link, &ClusterLink::status);
    connect(Command4, &QPushButton::clicked, this, &ClusterWindow::exitTelnet);
    connect(Command5, &QPushButton::clicked, this, [this] { showBank(true); });
    connect(exitBank, &QPushButton::clicked, this, [this] { showBank(false); });
    connect(save, &QPushButton::clicked, this, &ClusterWindow::saveBank);
    connect(refresh, &QPushButton::clicked, this, &ClusterWindow::refreshBank);
    connect(Check3, &QCheckBox::toggled, &m_link, &ClusterLink::setCopyToHeader);
    connect(&m_link, &ClusterLink::terminalChanged, this, [this] {
        // The first change starts the timer and later ones fall into the same redraw, which reads
        // the terminal only when it runs. A steady stream thus cannot put the redraw off.
        if (m_redrawPending)
            return;
        m_redrawPending = true;
        runAfter(this, kRedrawMs, [this] { showTerminal(); });
    });
}

// Without a station or its DISPLAY1 widget the boxes keep their default colours; the rest of the
// load goes on.
void ClusterWindow::load()
{
    if (Station *s = station()) {
        if (auto *display = s->mainWidget()->findChild<QWidget *>(QStringLiteral("DISPLAY1"))) {
            const QColor colour = display->palette().color(display->backgroundRole());
            for (QWidget *w : std::initializer_list<QWidget *>{Text1, Text2, Text3}) {
                QPalette p = w->palette();
                p.setColor(QPalette::Base, colour);
                w->setPalette(p);
            }
        }
    }
    // toggled reports changes only, so the link is told the box's present state here. Otherwise it
    // could keep the setting of an earlier window.
    m_link.setCopyToHeader(Check3->isChecked());
    m_link.load(Text2->text(), Text3->text());
    showBank(false);
    refreshBank();
    showTerminal();
}

namespace {

// The terminal as the view shows it: a line longer than `most` characters (a peer that sends no line
// ends) is broken into lines of that length, so that no single line costs the view its layout.
QString viewLines(const QString &text, qsizetype most)
{
    // The first pass only looks for a line that is too long, so the usual text is returned as it
    // is, without building a copy. `most` must be above zero, as the reserve below divides by it.
    qsizetype run = 0;
    bool longLine = false;
    for (QChar c : text) {
        run = c == u'\n' ? 0 : run + 1;
        if (run > most) {
            longLine = true;
            break;
        }
    }
    if (!longLine)
        return text;
    QString out;
    out.reserve(text.size() + text.size() / most + 1);
    run = 0;
    for (QChar c : text) {
        if (c == u'\n') {
            run = 0;
        } else if (run == most) {
            // The break goes in before the character that would be one too many: with `most` 4,
            // "abcdefghij" becomes "abcd", "efgh" and "ij". A line of exactly 4 gets no extra
            // break, because its own line end is tested first.
            out += u'\n';
            run = 1;
        } else {
            ++run;
        }
        out += c;
    }
    return out;
}

}  // namespace

void ClusterWindow::showTerminal()
{
    // Cleared before the text is read, so that a change from here on schedules a new redraw.
    m_redrawPending = false;
    Text1->setPlainText(viewLines(m_link.terminal(), kViewLineChars));
    // Replacing the whole text loses the scroll position, so the view is moved to the newest line
    // each time.
    Text1->verticalScrollBar()->setValue(Text1->verticalScrollBar()->maximum());
}

// Fills the boxes only; no connection is made until Connect reads them.
void ClusterWindow::choosePreset(const QString &entry)
{
    const auto [host, port] = ClusterLink::presetBoxes(entry);
    Text2->setText(host);
    Text3->setText(port);
}

void ClusterWindow::saveBank()
{
    // A named local, so that it exists until both loops have written their keys, IP0 to IP11 and
    // PORT0 to PORT11.
    SettingsStore::Batch batch(kApp);
    for (int i = 0; i < kBankSize; ++i)
        SettingsStore::save(kApp, kSection, QStringLiteral("IP%1").arg(i), txtIP1[i]->text());
    for (int i = 0; i < kBankSize; ++i)
        SettingsStore::save(kApp, kSection, QStringLiteral("PORT%1").arg(i), txtPort[i]->text());
}

// Each box passes its present text as the default, so an entry with nothing stored keeps what it
// shows, while a stored one replaces unsaved typing.
void ClusterWindow::refreshBank()
{
    for (int i = 0; i < kBankSize; ++i)
        txtIP1[i]->setText(SettingsStore::get(kApp, kSection, QStringLiteral("IP%1").arg(i), txtIP1[i]->text()));
    for (int i = 0; i < kBankSize; ++i)
        txtPort[i]->setText(SettingsStore::get(kApp, kSection, QStringLiteral("PORT%1").arg(i), txtPort[i]->text()));
}

// `i` must lie in 0 to 11; it is not checked. The values are copied to the main view, which comes
// back without connecting.
void ClusterWindow::takeBankEntry(int i)
{
    Text2->setText(txtIP1[i]->text());
    Text3->setText(txtPort[i]->text());
    showBank(false);
}

void ClusterWindow::showBank(bool on)
{
    Frame2->setVisible(on);
    Frame1->setVisible(!on);
}

// isHidden() looks at the frame's own state. isVisible() would also be false whenever the window
// itself is not on screen.
bool ClusterWindow::bankShown() const { return !Frame2->isHidden(); }

void ClusterWindow::exitTelnet()
{
    // The link is closed first and the unload comes last: the window is on its way out after it,
    // so nothing here may use a member afterwards.
    m_link.exitTelnet();
    Instance::unload();
}

// Backspace and Enter carry text too and so reach the link, which does the echo and the editing.
// Returning true keeps Text1 from handling the key a second time.
bool ClusterWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent *>(event)->text();
        if (text.isEmpty())
            return false;  // arrows and the like move the view
        for (const QChar c : text)
            m_link.typeChar(c);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

ClusterWindow &frmTelnet() { return Instance::get(&loadWindow); }

void registerClusterWindow()
{
    // Registering makes no window; frmTelnet() runs only when the entry is opened.
    menus::registerWindow({
        .name = QStringLiteral("frmTelnet"),
        .open = [] { placeAndShow(frmTelnet(), 0, 0); },
        .launcher = menus::Launcher{4, QStringLiteral("DXCLUST")},
        .hint = QStringLiteral("starting telnet d. x. cluster"),
    });
}

}  // namespace pelorin::cluster
