/*
 * Lets the user send DTMF keys, stored numbers and free tones through a DtmfSender, and keeps the
 * entries in the settings store. Each change goes two ways: to the store, so that it survives the
 * window, and to the sender's fields, which the sender uses when it plays. The tone lengths are
 * the exception and are not stored. The sender is borrowed and may be null, in which case the
 * window still edits and stores but plays nothing. load() has to follow the constructor, since it
 * brings the store, the widgets and the sender into line.
 */
#include "voice/DtmfEncoderWindow.h"

#include "platform/SettingsStore.h"
#include "transmit/TxWindowPeers.h"
#include "voice/DtmfSender.h"
#include "windows/Controls.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace pelorin::voice {

namespace {

const QString kApp = QStringLiteral("Vantorel");
const QString kSection = QStringLiteral("DTMFencoder");

// Reading and writing share the same application and section names, so a key saved by store() is
// the one found here.
QString setting(const QString &key, const QString &def) { return SettingsStore::get(kApp, kSection, key, def); }
void store(const QString &key, const QString &value) { SettingsStore::save(kApp, kSection, key, value); }

// A bar's stored value: a number, rounded halves to even, inside the bar's range.
std::optional<int> barValue(const QString &text, int max)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Text that is no number, and also infinity or NaN, gives no value, and the caller then keeps
    // what it had.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. The range is tested after
    // rounding, so 1000.5 is accepted as 1000 for a maximum of 1000, while 0.5 becomes 0 and is
    // refused.
    const long rounded = std::lrint(v);
    if (rounded < 1 || rounded > max)
        return std::nullopt;
    return int(rounded);
}

// The items are read back with textNumber(), so each has to begin with its number and use a point:
// "1.5 sec" gives 1.5.
const QStringList &lengthItems()
{
    static const QStringList items{"0.5 sec", "1 sec",   "1.5 sec", "2 sec",  "2.5 sec", "3 sec", "3.5 sec",
                                   "4 sec",   "4.5 sec", "5 sec",   "6 sec",  "7 sec",   "8 sec", "9 sec",
                                   "10 sec",  "15 sec",  "20 sec",  "30 sec", "60 sec"};
    return items;
}

// The cast gives null when the installed local tones are not a DtmfSender. This is why the window
// tests m_sender before each use.
DtmfSender *installedSender() { return dynamic_cast<DtmfSender *>(&txwin::localTones()); }

// Does not silence the sender; Command1_Click() does that before it unloads.
void unloadWindow(DtmfEncoderWindow &window) { hideAndDeleteLater(window); }
// The sender is looked up once, when the window is made, and the window keeps that pointer for its
// whole life.
DtmfEncoderWindow *makeWindow(QWidget *parent) { return new DtmfEncoderWindow(installedSender(), parent); }
using Instance = SingleWindow<DtmfEncoderWindow, &unloadWindow, &makeWindow>;
void loadWindow(DtmfEncoderWindow &window) { window.load(); }

// The keypad's captions by btnPush index.
constexpr char kPadKeys[] = " 123456789*0#";

}  // namespace

// Reads the number at the start of a text and ignores what follows. "1.5 sec" gives 1.5, "1 750"
// gives 1750, "1,5" gives 1, and "abc" or an empty text gives 0. Exponents are not understood, so
// "1e3" gives 1.
double textNumber(const QString &text)
{
    QString digits;
    bool point = false, any = false;
    int at = 0;
    while (at < text.size() && text[at] == QLatin1Char(' '))
        ++at;
    // A sign counts only here, before the first digit or point; a later one ends the number.
    if (at < text.size() && (text[at] == QLatin1Char('-') || text[at] == QLatin1Char('+')))
        digits += text[at++];
    for (; at < text.size(); ++at) {
        const QChar c = text[at];
        // Blanks between digits are skipped, not taken as the end.
        if (c == QLatin1Char(' '))
            continue;
        if (c.isDigit() && c.unicode() < 128) {
            digits += c;
            any = true;
        } else if (c == QLatin1Char('.') && !point) {
            digits += c;
            point = true;
        } else {
            // The first other character, or a second point, ends the number: "1.2.3" gives 1.2.
            break;
        }
    }
    // Without at least one digit the collected text could be just a sign or a point, which is
    // taken as 0.
    return any ? digits.toDouble() : 0.0;
}

// Every field's present value serves as the default for its key, so a key that is not stored
// leaves the field alone. The caller can therefore fill the struct first, as the window's load()
// does with its widgets.
void EncoderSettings::load()
{
    for (int i = 0; i < 6; ++i)
        numbers[i] = setting(QStringLiteral("PRE%1").arg(i), numbers[i]);
    tone1 = setting(QStringLiteral("TONE1"), tone1);
    tone2 = setting(QStringLiteral("TONE2"), tone2);
    // A stored value that is no number or lies outside 1 to 1000 is ignored and the present delay
    // stays; the length below works the same way up to 2000.
    if (const auto v = barValue(setting(QStringLiteral("Delay"), QString::number(delayMs)), 1000))
        delayMs = *v;
    if (const auto v = barValue(setting(QStringLiteral("Length"), QString::number(lengthMs)), 2000))
        lengthMs = *v;
    // Only the exact words "on" and "off" count; with anything else the present state stays.
    const QString ptt = setting(QStringLiteral("PTT"), QString());
    if (ptt == QLatin1String("on"))
        pttOn = true;
    else if (ptt == QLatin1String("off"))
        pttOn = false;
}

// Gives the sender the stored settings without needing a window, starting from the defaults of
// EncoderSettings.
void loadEncoderSettings(DtmfSender &sender)
{
    EncoderSettings s;
    s.load();
    sender.pttOn = s.pttOn;
    sender.lengthMs = s.lengthMs;
    sender.numberDelayMs = s.delayMs;
    sender.dualHzA = float(textNumber(s.tone1));
    sender.dualHzB = float(textNumber(s.tone2));
    // The tone lengths are not in the store, so both start at one second, the same as the "1 sec"
    // preset of the window's two boxes.
    sender.dualSecondsA = sender.dualSecondsB = 1;
}

// Builds the widgets with their presets first and connects the storing signals of the bars after
// that, so making the window writes nothing to the store. The presets are also what load() falls
// back on.
DtmfEncoderWindow::DtmfEncoderWindow(DtmfSender *sender, QWidget *parent)
    : QWidget(parent, Qt::Window), m_sender(sender)
{
    setObjectName(QStringLiteral("frmDTMF"));
    setWindowTitle(QStringLiteral("FT847-Vantorel DTMF and TONE encoder. . ."));
    auto button = [](const QString &name, const QString &caption, QWidget *parent) {
        auto *b = new QPushButton(caption, parent);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };

    // The 1750 Hz burst and "PTT on".
    Command2 = button(QStringLiteral("Command2"), QStringLiteral("1750hz Repeater"), this);
    Check1 = new QCheckBox(QStringLiteral("PTT on"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Command1 = button(QStringLiteral("Command1"), QStringLiteral("exit"), this);

    // The two single tones and their dual tone.
    auto *frame5 = new QGroupBox(QStringLiteral("TONE encoder"), this);
    frame5->setObjectName(QStringLiteral("Frame5"));
    auto *tones = new QGridLayout(frame5);
    // Builds one tone's line and fills in the member pointers passed by reference. Each tone takes
    // two grid rows, labels above and fields below: row 0 uses grid rows 0 and 1, row 1 uses 2 and
    // 3.
    auto toneRow = [&](int row, const QString &suffix, const QString &hz, QLineEdit *&text, QComboBox *&combo,
                       QPushButton *&play, const QString &playName) {
        text = new QLineEdit(hz, frame5);
        text->setObjectName(QStringLiteral("Text") + suffix);
        text->setToolTip(QStringLiteral(" Please enter your tone frequency here"));
        combo = new QComboBox(frame5);
        combo->setObjectName(QStringLiteral("Combo") + QString::number(row + 1));
        combo->setEditable(true);
        // Other lengths may be typed, but they are not added to the list.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(lengthItems());
        combo->setCurrentText(QStringLiteral("1 sec"));
        combo->setToolTip(QStringLiteral(" Please select the duration here"));
        play = button(playName, QStringLiteral("play"), frame5);
        tones->addWidget(new QLabel(QStringLiteral("frequency hz"), frame5), row * 2, 0);
        tones->addWidget(new QLabel(QStringLiteral("time / seconds"), frame5), row * 2, 1);
        tones->addWidget(text, row * 2 + 1, 0);
        tones->addWidget(combo, row * 2 + 1, 1);
        tones->addWidget(play, row * 2 + 1, 2);
    };
    toneRow(0, QStringLiteral("2"), QStringLiteral("1450"), Text2, Combo1, Command4, QStringLiteral("Command4"));
    // Created between the two tone lines, so that it also comes between them in the tab order; its
    // cell lies between the two play buttons.
    Command6 = button(QStringLiteral("Command6"), QStringLiteral("(---)"), frame5);
    tones->addWidget(Command6, 2, 2);
    toneRow(1, QStringLiteral("3"), QStringLiteral("1750"), Text3, Combo2, Command5, QStringLiteral("Command5"));
    tones->setRowStretch(4, 1);

    // The six stored numbers and the pause after each character.
    auto *frame3 = new QGroupBox(QStringLiteral("Predefined DTMF numbers "), this);
    frame3->setObjectName(QStringLiteral("Frame3"));
    auto *numbers = new QGridLayout(frame3);
    for (int i = 0; i < 6; ++i) {
        Text1[i] = new QLineEdit(frame3);
        Text1[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
        Command3[i] = button(QStringLiteral("Command3_%1").arg(i), QStringLiteral("play"), frame3);
        numbers->addWidget(Text1[i], i, 0);
        numbers->addWidget(Command3[i], i, 1);
        // Sent on Enter or when the field loses the focus, so the store is not written at every
        // key. The play button reads the field itself and does not depend on this.
        connect(Text1[i], &QLineEdit::editingFinished, this,
                [this, i] { store(QStringLiteral("PRE%1").arg(i), Text1[i]->text()); });
        connect(Command3[i], &QPushButton::clicked, this, [this, i] {
            if (m_sender)
                m_sender->playStoredNumber(Text1[i]->text());
        });
    }
    HScroll1 = new QScrollBar(Qt::Horizontal, frame3);
    HScroll1->setObjectName(QStringLiteral("HScroll1"));
    HScroll1->setRange(1, 1000);
    HScroll1->setSingleStep(1);
    HScroll1->setPageStep(1);
    // The range is set before the value, because a scroll bar forces its value into the range it
    // has at that moment.
    HScroll1->setValue(EncoderSettings{}.delayMs);
    Label4 = new QLabel(frame3);
    Label4->setObjectName(QStringLiteral("Label4"));
    auto *delayRow = new QHBoxLayout;
    delayRow->addWidget(new QLabel(QStringLiteral("  PlayDelay:"), frame3));
    delayRow->addWidget(HScroll1, 1);
    delayRow->addWidget(Label4);
    numbers->addLayout(delayRow, 6, 0, 1, 2);

    // The keypad and its tone length.
    auto *frame2 = new QGroupBox(QStringLiteral("DTMF ENC"), this);
    frame2->setObjectName(QStringLiteral("Frame2"));
    auto *pad = new QGridLayout(frame2);
    // The index starts at 1, so the cell is computed from index - 1: index 10, the star, lands in
    // row 3, column 0.
    for (int index = 1; index <= 12; ++index) {
        btnPush[index] = button(QStringLiteral("btnPush_%1").arg(index), QString(QLatin1Char(kPadKeys[index])), frame2);
        pad->addWidget(btnPush[index], (index - 1) / 3, (index - 1) % 3);
        connect(btnPush[index], &QPushButton::clicked, this, [this, index] { btnPush_Click(index); });
    }
    // Pointers to the member pointers, so that one loop can create and assign the four letter
    // keys. They have no pad index and call press() directly.
    QPushButton **letters[] = {&btnPush_A, &btnPush_B, &btnPush_C, &btnPush_D};
    for (int i = 0; i < 4; ++i) {
        const QChar key(QLatin1Char(char('A' + i)));
        *letters[i] = button(QStringLiteral("btnPush_") + key, QString(key), frame2);
        pad->addWidget(*letters[i], i, 3);
        connect(*letters[i], &QPushButton::clicked, this, [this, key] { press(key); });
    }
    HScroll2 = new QScrollBar(Qt::Horizontal, frame2);
    HScroll2->setObjectName(QStringLiteral("HScroll2"));
    HScroll2->setRange(1, 2000);
    HScroll2->setSingleStep(1);
    HScroll2->setPageStep(1);
    HScroll2->setValue(EncoderSettings{}.lengthMs);
    Label5 = new QLabel(frame2);
    Label5->setObjectName(QStringLiteral("Label5"));
    pad->addWidget(HScroll2, 4, 0, 1, 3);
    pad->addWidget(Label5, 4, 3);
    // Element 0 gets no button above, hence the test for null.
    for (QPushButton *b : btnPush)
        if (b)
            b->setFixedWidth(36);
    for (QPushButton *b : {btnPush_A, btnPush_B, btnPush_C, btnPush_D})
        b->setFixedWidth(36);

    auto *top = new QHBoxLayout;
    top->addWidget(Command2);
    top->addWidget(Check1);
    top->addStretch(1);
    top->addWidget(Command1);
    auto *middle = new QHBoxLayout;
    middle->addWidget(frame5, 1);
    middle->addWidget(frame3, 1);
    middle->addWidget(frame2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle);
    // Ties the window to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The bars: label and setting at every change and every step of a drag; the sender reads the
    // values at each press.
    connect(HScroll1, &QScrollBar::valueChanged, this, [this](int v) {
        Label4->setText(QString::number(v) + QStringLiteral(" ms "));
        store(QStringLiteral("Delay"), QString::number(v));
        if (m_sender)
            m_sender->numberDelayMs = v;
    });
    connect(HScroll2, &QScrollBar::valueChanged, this, [this](int v) {
        Label5->setText(QStringLiteral(" ") + QString::number(v) + QStringLiteral(" ms "));
        store(QStringLiteral("Length"), QString::number(v));
        if (m_sender)
            m_sender->lengthMs = v;
    });
    // "PTT on" plays by the box's state and stores it, however it changed (the mouse, the keyboard,
    // an accessibility Toggle); the load draws the stored state and stores nothing.
    onToggled(Check1, this, [this](bool on) {
        if (m_sender)
            m_sender->pttOn = on;
        store(QStringLiteral("PTT"), on ? QStringLiteral("on") : QStringLiteral("off"));
    });
    connect(Text2, &QLineEdit::editingFinished, this, [this] { store(QStringLiteral("TONE1"), Text2->text()); });
    connect(Text3, &QLineEdit::editingFinished, this, [this] { store(QStringLiteral("TONE2"), Text3->text()); });
    // The sender follows every change of the text, including those made by load(), while the store
    // waits for the end of the edit.
    for (QLineEdit *e : {Text2, Text3})
        connect(e, &QLineEdit::textChanged, this, &DtmfEncoderWindow::giveToneSettings);
    for (QComboBox *c : {Combo1, Combo2})
        connect(c, &QComboBox::currentTextChanged, this, &DtmfEncoderWindow::giveToneSettings);

    connect(Command2, &QPushButton::clicked, this, [this] {
        if (m_sender)
            m_sender->play1750();
    });
    // Frequency and length are read at the moment of the press: "1450" and "1 sec" are passed as
    // 1450 and 1. Text without a number is passed as 0.
    connect(Command4, &QPushButton::clicked, this, [this] {
        if (m_sender)
            m_sender->playTone(float(textNumber(Text2->text())), float(textNumber(Combo1->currentText())));
    });
    connect(Command5, &QPushButton::clicked, this, [this] {
        if (m_sender)
            m_sender->playTone(float(textNumber(Text3->text())), float(textNumber(Combo2->currentText())));
    });
    // Takes no values here, because the dual tone plays from the fields that giveToneSettings()
    // keeps up to date.
    connect(Command6, &QPushButton::clicked, this, [this] {
        if (m_sender)
            m_sender->playDualTone();
    });
    connect(Command1, &QPushButton::clicked, this, &DtmfEncoderWindow::Command1_Click);
}

// Copies the widgets into the settings, lets the store override them and writes the result back. A
// key that is not stored thus leaves its widget as it was.
void DtmfEncoderWindow::load()
{
    EncoderSettings s;
    for (int i = 0; i < 6; ++i)
        s.numbers[i] = Text1[i]->text();
    s.tone1 = Text2->text();
    s.tone2 = Text3->text();
    s.delayMs = HScroll1->value();
    s.lengthMs = HScroll2->value();
    s.pttOn = Check1->isChecked();
    s.load();
    for (int i = 0; i < 6; ++i)
        Text1[i]->setText(s.numbers[i]);
    Text2->setText(s.tone1);
    Text3->setText(s.tone2);
    HScroll1->setValue(s.delayMs);
    HScroll2->setValue(s.lengthMs);
    showChecked(Check1, s.pttOn);
    // Whether or not a bar moved, its label shows its value.
    Label4->setText(QString::number(HScroll1->value()) + QStringLiteral(" ms "));
    Label5->setText(QStringLiteral(" ") + QString::number(HScroll2->value()) + QStringLiteral(" ms "));
    // Handed over directly because a bar sends no signal when its value stays the same, and the
    // sender would then keep older values.
    if (m_sender) {
        m_sender->pttOn = Check1->isChecked();
        m_sender->lengthMs = HScroll2->value();
        m_sender->numberDelayMs = HScroll1->value();
    }
    // Needed for the same reason: setting a field to the text it already has sends no change.
    giveToneSettings();
}

// Copies both frequencies and both lengths whichever one changed, so the sender's dual tone
// matches the four fields as a whole.
void DtmfEncoderWindow::giveToneSettings()
{
    if (!m_sender)
        return;
    m_sender->dualHzA = float(textNumber(Text2->text()));
    m_sender->dualHzB = float(textNumber(Text3->text()));
    m_sender->dualSecondsA = float(textNumber(Combo1->currentText()));
    m_sender->dualSecondsB = float(textNumber(Combo2->currentText()));
}

void DtmfEncoderWindow::btnPush_Click(int index)
{
    // Index 0 is only a filler in the key string, so it is refused like any index outside it. 10
    // gives the star, 11 the zero and 12 the hash.
    if (index >= 1 && index <= 12)
        press(QLatin1Char(kPadKeys[index]));
}

// The keypad, the letter keys and typed characters all end here.
void DtmfEncoderWindow::press(QChar key)
{
    if (m_sender)
        m_sender->sendKey(key);
}

void DtmfEncoderWindow::typed(QChar c)
{
    int index = 0;
    // The index is the pad position, not the digit: '7' gives 7, but '0' gives 11. An index of 0
    // means that the character is no pad key, which also holds for typed letters.
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        index = c == QLatin1Char('0') ? 11 : c.unicode() - '0';
    else if (c == QLatin1Char('*'))
        index = 10;
    else if (c == QLatin1Char('#'))
        index = 12;
    if (index == 0)
        return;
    // The focus moves to the matching button, so a typed key shows on the pad as well.
    btnPush[index]->setFocus();
    btnPush_Click(index);
}

void DtmfEncoderWindow::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    // Keys such as Shift carry no text and are passed over. A text field with the focus takes its
    // digits itself, so typing a number there does not send keys.
    if (text.size() == 1)
        typed(text[0]);
    QWidget::keyPressEvent(event);
}

void DtmfEncoderWindow::Command1_Click()
{
    // Stopped first, since the sender is not the window's and would not end with it.
    if (m_sender)
        m_sender->stop();
    Instance::unload();
}

void DtmfEncoderWindow::closeEvent(QCloseEvent *event)
{
    // The title bar's close box: the same as "exit".
    event->accept();
    if (m_sender)
        m_sender->stop();
    // deleteLater() and not delete, because this handler still runs inside the window. The sender
    // has been stopped by then, whatever release() answers.
    if (Instance::release(this))
        deleteLater();
}

DtmfEncoderWindow &frmDTMF() { return Instance::get(&loadWindow); }
DtmfEncoderWindow *dtmfEncoderWindow() { return Instance::current(); }

void registerDtmfEncoderWindow()
{
    // Stores only the opener and the menu entry; frmDTMF() is not called until the open function
    // runs.
    menus::registerWindow({
        .name = QStringLiteral("frmDTMF"),
        .open = [] { placeAndShow(frmDTMF(), 0, 0); },
        .menuItem = menus::MenuItem{menus::Menu::NetworkMisc, 60, QStringLiteral("TONE DTMF encoder"),
                                    QKeySequence(Qt::CTRL | Qt::Key_V)},
        .hint = QStringLiteral("starting D T M F encoder"),
    });
}

}  // namespace pelorin::voice
