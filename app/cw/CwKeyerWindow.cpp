/*
 * Builds the keyer's window from three panels that share one grid cell (keying, settings, code
 * tables) and ties them to a CwKeyer and its CwMacros, which live on without it. Clicks, slider
 * moves and key releases go into those two objects; their signals come back to the show functions,
 * which redraw the controls without setting off their handlers again, so the two directions do not
 * loop. The constructor has to build the panels before it draws the keyer's state, because the
 * show functions reach into their controls. Timer10 blinks the macro buttons while a macro is to
 * be picked for editing, and several handlers stop it without leaving edit mode. The end registers
 * the window with the menu and the keyer commands of a remote station.
 */
#include "cw/CwKeyerWindow.h"

#include "memory/LogDialog.h"
#include "memory/StorePart.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "remote/Accessories.h"
#include "windows/Controls.h"
#include "windows/Station.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QVBoxLayout>

namespace pelorin::cw {

namespace {

// Application and section of the settings store; the macro editor looks up its "Macro-n" entries
// under them before it reloads one.
const QString kApp = QStringLiteral("Vantorel");
const QString kSection = QStringLiteral("CW-Keyer");
const QString kHelp =
    QStringLiteral(" Please type characters directly into this textbox. If you need double characters "
                   "like AS, KN etc., please use this format: <as or <kn or <sk etc. ");

// Factory for SingleWindow. The window holds a reference to the running station's keyer, which is
// made here if nothing has used it yet.
CwKeyerWindow *makeWindow(QWidget *parent) { return new CwKeyerWindow(CwKeyer::instance(), parent); }

// Teardown for SingleWindow. Keying is stopped first, because the keyer is not owned by the window
// and would go on sending its queue after the window has gone.
void unloadWindow(CwKeyerWindow &window)
{
    window.keyer().stop();
    hideAndDeleteLater(window);
}

using Instance = SingleWindow<CwKeyerWindow, &unloadWindow, &makeWindow>;

// The background colour of the main window's frequency display, if there is one.
QColor displayColour()
{
    // Each step may come up empty: no station, no main window, no widget of that name. The result
    // is then an invalid QColor, which takeDisplayColour() ignores, so the window keeps its own
    // colours.
    Station *s = station();
    QWidget *main = s ? s->mainWidget() : nullptr;
    QWidget *display = main ? main->findChild<QWidget *>(QStringLiteral("DISPLAY1")) : nullptr;
    return display ? display->palette().color(display->backgroundRole()) : QColor();
}

// Prepares a new window: the keyer's settings and sound first, then colours and captions. load()
// works once, so when a remote command has already called load(false), this call does nothing and
// shows no message box.
void loadWindow(CwKeyerWindow &window)
{
    window.keyer().load();
    window.takeDisplayColour(displayColour());
    window.captionMacros();
}

// The window placed as the main window's menu places it.
void placeWindow() { placeAndShow(Instance::get(&loadWindow), 3950, 0); }

// The leading space is part of the unit, since showValue() puts it directly behind the number: 18
// becomes "18 ms".
QString unitOf(Timing t)
{
    return t == Timing::Tone  ? QStringLiteral(" Hz")
           : t == Timing::Wpm ? QStringLiteral(" Wpm")
                              : QStringLiteral(" ms");
}

// A code drawn as text: a dot as a small circle, a dash as a bar.
QString drawn(const QString &elements)
{
    // Every element other than '.' is drawn as a dash. Each sign carries a space behind it to set
    // it apart from the next, so ".-" gives a circle, a space and a bar, and the last space is
    // trimmed off.
    QString out;
    for (QChar e : elements)
        out += e == QLatin1Char('.') ? QStringLiteral("\u2022 ") : QStringLiteral("\u2014 ");
    return out.trimmed();
}

// Builds one column of a code table as a single multi-line label. `labels` and `names` run in
// parallel and `names` must be at least as long: labels[i] is what is shown, names[i] the key
// looked up in `table`.
QLabel *codeColumn(const QStringList &labels, const QStringList &names, Table table, QWidget *parent)
{
    QString text;
    for (int i = 0; i < labels.size(); ++i) {
        // An empty label leaves a blank line, which separates groups within a column; its name is
        // not looked up.
        if (labels[i].isEmpty()) {
            text += QStringLiteral("\n");
            continue;
        }
        // A name the table does not know gives no value; the line then shows its label with
        // nothing behind the equals sign.
        const auto elements = elementsOf(table, names[i]);
        text += labels[i] + QStringLiteral(" =  ") + drawn(elements.value_or(QString())) + QLatin1Char('\n');
    }
    // Trimming removes the line feed left behind the last row, which would otherwise add an empty
    // line to the label's height.
    auto *label = new QLabel(text.trimmed(), parent);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    label->setAutoFillBackground(true);
    return label;
}

// A macro button: its caption takes no more width than the button's empty caption and is drawn cut
// short with an ellipsis where the button is narrower, so that no caption widens the window.
class CaptionButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // Both hints are capped, not just the preferred one: a layout never goes below a button's
    // minimum hint, so a long caption would still widen the window through that one.
    QSize sizeHint() const override { return capped(QPushButton::sizeHint()); }
    QSize minimumSizeHint() const override { return capped(QPushButton::minimumSizeHint()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The caption is shortened in the style option, a copy made for this painting. text()
        // keeps the full caption, so a wider button shows more of it at the next repaint.
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        // Four pixels less than the contents rectangle leave a little room at the sides of the
        // shortened text.
        option.text = fontMetrics().elidedText(option.text, Qt::ElideRight, contents.width() - 4);
        painter.drawControl(QStyle::CE_PushButton, option);
    }

private:
    // Limits a size hint to what the style would need for the sample caption below, in the current
    // font and style. Smaller hints pass through unchanged.
    QSize capped(QSize size) const
    {
        QStyleOptionButton option;
        initStyleOption(&option);
        // This text sets the cap. It has two digits because the macro numbers run to 15; a longer
        // sample would let the buttons, and with them the window, grow wider.
        option.text = QStringLiteral("Macro #15 (empty)");
        const QSize widest =
            style()->sizeFromContents(QStyle::CT_PushButton, &option,
                                      QSize(fontMetrics().horizontalAdvance(option.text), fontMetrics().height()), this);
        size.setWidth(std::min(size.width(), widest.width()));
        size.setHeight(std::min(size.height(), widest.height()));
        return size;
    }
};

}  // namespace

// --- Live keys.

LiveKey liveKeyOf(int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    // Collects the modifiers into the keyer's own bits: Shift and Alt held together give 1 + 4 =
    // 5. The results further down pass these bits on or override the Shift bit.
    int mods = 0;
    if (modifiers & Qt::ShiftModifier)
        mods |= kShift;
    if (modifiers & Qt::ControlModifier)
        mods |= kCtrl;
    if (modifiers & Qt::AltModifier)
        mods |= kAlt;
    // Keypad keys are sorted out before anything else because they have codes of their own: 5 on
    // the keypad gives 96 + 5 = 101, while a 5 typed on the main keys gives 53 from the sign
    // table.
    const bool keypad = modifiers & Qt::KeypadModifier;
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return {96 + key - Qt::Key_0, mods};
        switch (key) {
        case Qt::Key_Asterisk:
            return {106, mods};
        case Qt::Key_Plus:
            return {107, mods};
        case Qt::Key_Minus:
            return {109, mods};
        case Qt::Key_Period:
        case Qt::Key_Comma:
            return {110, mods};
        case Qt::Key_Slash:
            return {111, mods};
        // Other keys with the keypad flag go on to the general tests below; a Key_Down from the
        // keypad still ends as 40.
        default:
            break;
        }
    }
    // Letters are taken from the key and not from the text, because with Ctrl held the text is a
    // control character or empty. Qt's codes for A to Z are the capital letters' own, 65 to 90.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return {key, mods};
    // F1 to F11 run from 112 to 122, so F3 gives 114. F12 is outside the range and ends without a
    // code unless its event carries a text from the sign table.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F11)
        return {112 + key - Qt::Key_F1, mods};
    switch (key) {
    case Qt::Key_Space:
        return {32, mods};
    case Qt::Key_Shift:
        return {16, mods};
    case Qt::Key_Control:
        return {17, mods};
    case Qt::Key_Alt:
        return {18, mods};
    case Qt::Key_Down:
        return {40, mods};
    // '<' and '>' share one code and differ in the Shift bit alone, so the bit is set by the sign
    // itself, whatever the modifiers of the event say.
    case Qt::Key_Less:
        return {226, mods & ~kShift};
    case Qt::Key_Greater:
        return {226, mods | kShift};
    case Qt::Key_Adiaeresis:
        return {222, mods};
    case Qt::Key_Odiaeresis:
        return {192, mods};
    case Qt::Key_Udiaeresis:
        return {186, mods};
    default:
        break;
    }
    // Digits and signs by the character typed, on the keys of a German layout.
    struct Sign {
        char c;
        int code;
        bool shifted;
    };
    // Each row gives a character, the code of the key it sits on and whether Shift belongs to it.
    // The result therefore depends on the character typed and not on the user's layout: '/' gives
    // 55 with Shift even where it is typed without.
    static constexpr Sign kSigns[] = {
        {'0', 48, false},   {'1', 49, false},  {'2', 50, false},  {'3', 51, false},  {'4', 52, false},
        {'5', 53, false},   {'6', 54, false},  {'7', 55, false},  {'8', 56, false},  {'9', 57, false},
        {'!', 49, true},    {'"', 50, true},   {'$', 52, true},   {'%', 53, true},   {'&', 54, true},
        {'/', 55, true},    {'(', 56, true},   {')', 57, true},   {'=', 48, true},   {'?', 219, false},
        {'-', 189, false},  {'_', 189, true},  {'.', 190, false}, {':', 190, true},  {',', 188, false},
        {';', 188, true},   {'#', 191, false}, {'\'', 191, true}, {'+', 187, false}, {'*', 187, true},
        {'\\', 220, false},
    };
    // Exactly one character can match; an empty or longer text falls through. The table decides
    // the Shift bit, while Ctrl and Alt are kept as they were held.
    if (text.size() == 1)
        for (const Sign &s : kSigns)
            if (text.at(0) == QLatin1Char(s.c))
                return {s.code, s.shifted ? (mods | kShift) : (mods & ~kShift)};
    // An empty key, with code 0, means there is nothing to send; keyReleaseEvent() then emits no
    // signal.
    return {};
}

// Remembers the text of the press for a release that arrives without one. Auto-repeat presses
// leave it as the first press set it.
void LiveBox::keyPressEvent(QKeyEvent *event)
{
    if (!event->isAutoRepeat())
        m_pressedText = event->text();
    QPlainTextEdit::keyPressEvent(event);
}

// Sends a key when it is let go. The auto-repeat releases of a held key are skipped, so holding a
// key down sends it once.
void LiveBox::keyReleaseEvent(QKeyEvent *event)
{
    QPlainTextEdit::keyReleaseEvent(event);
    if (event->isAutoRepeat())
        return;
    // Signs are recognised by their character, so a release without text falls back on what the
    // last press typed; without that a '?' could not be told from other keys.
    const QString text = event->text().isEmpty() ? m_pressedText : event->text();
    const LiveKey key = liveKeyOf(event->key(), event->modifiers(), text);
    if (key.code != 0)
        emit released(key);
}

// The base class puts the caret where the mouse was released; moving it back to the end keeps
// typed characters behind the transcript and drops a selection.
void LiveBox::mouseReleaseEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    moveCursor(QTextCursor::End);
}

// --- The window.

CwKeyerWindow::CwKeyerWindow(CwKeyer &keyer, QWidget *parent)
    : QWidget(parent, Qt::Window), m_keyer(keyer), m_macros(keyer.macros())
{
    setObjectName(QStringLiteral("frmCWKeyer"));
    setWindowTitle(QStringLiteral("FT847-Vantorel CW-Keyer version 2.0"));

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    // The panels are made in this order so that the code tables lie above the other two. Later
    // lines of this constructor use what they create: the sliders and Frame5 come from the
    // settings panel, Text1 and the check boxes from the keyer panel.
    Frame3 = makeSettingsPanel();
    Frame1 = makeKeyerPanel();
    Frame14 = makeCodeTables();
    // The three panels go into the same cell below, and showing one means hiding or covering the
    // others. The status line has a row of its own and stays in view with each of them.
    grid->addWidget(Frame3, 0, 0);
    grid->addWidget(Frame1, 0, 0);
    grid->addWidget(Frame14, 0, 0);
    Frame3->hide();
    Frame14->hide();
    statusLine = new QLabel(this);
    statusLine->setObjectName(QStringLiteral("statusLine"));
    statusLine->setWordWrap(true);  // a long message never widens the window
    grid->addWidget(statusLine, 1, 0);

    // The keyer may have been running before this window was made, and its signals report later
    // changes alone. Its present state is therefore drawn once here, before the connections take
    // over.
    for (int t = 0; t < kTimingCount; ++t)
        showValue(Timing(t), keyer.value(Timing(t)));
    showMode(keyer.japanese());
    showChecked(Check4, keyer.forwarding());
    showChecked(Check5, keyer.serialOn());
    connect(&keyer, &CwKeyer::valueChanged, this, &CwKeyerWindow::showValue);
    connect(&keyer, &CwKeyer::japaneseChanged, this, &CwKeyerWindow::showMode);
    connect(&keyer, &CwKeyer::serialOnChanged, Check5, [this](bool on) { showChecked(Check5, on); });
    connect(&keyer, &CwKeyer::presetCaptionChanged, Frame5, &QGroupBox::setTitle);
    // The user may have put the caret elsewhere, so it goes to the end before the insertion and
    // again afterwards. The echo is copied because replace() changes the string it works on; CR LF
    // becomes the single line feed the box works with.
    connect(&keyer, &CwKeyer::echoed, this, [this](const QString &text) {
        Text1->moveCursor(QTextCursor::End);
        Text1->insertPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        Text1->moveCursor(QTextCursor::End);
    });
    connect(&keyer, &CwKeyer::problem, statusLine, &QLabel::setText);
    // Variables count from 1, the arrays from 0. Each variable has two boxes, one on the keyer
    // panel and one in the macro editor, and both follow a change made in either. A box that
    // already shows the value is left alone, because setText() would move its caret and clear its
    // undo history.
    connect(&m_macros, &CwMacros::variableChanged, this, [this](int k, const QString &value) {
        for (QLineEdit *box : {variables[k - 1], editorVariables[k - 1]})
            if (box->text() != value)
                box->setText(value);
    });
    connect(&m_macros, &CwMacros::editModeChanged, this, &CwKeyerWindow::showEditMode);
    connect(&m_macros, &CwMacros::macroOpened, this, &CwKeyerWindow::openEditor);
    // The timer must exist before showEditMode() runs below: with edit mode off, that call stops
    // it at once.
    Timer10 = new QTimer(this);
    Timer10->setObjectName(QStringLiteral("Timer10"));
    Timer10->setInterval(500);
    connect(Timer10, &QTimer::timeout, this, &CwKeyerWindow::Timer10_Timer);
    showEditMode(m_macros.editMode());
    // Edit mode and the opened macro belong to CwMacros and can outlast a window. A new window
    // catches up with both here; 0 means that no macro is open.
    if (m_macros.openMacro() != 0)
        openEditor(m_macros.openMacro());
    // A new run of keying clears the last message. The end of keying leaves it alone, so the
    // reason why a send broke off can still be read.
    connect(&keyer, &CwKeyer::keyingChanged, this, [this](bool on) {
        if (on)
            statusLine->clear();
    });
}

QWidget *CwKeyerWindow::makeKeyerPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Frame1"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *macros = new QGridLayout;
    // Three rows of five: button 8 (i = 7) goes to row 1, column 2. The number has to match
    // kMacroCount, by which captionMacros() and placeEditor() index the same array.
    for (int i = 0; i < 15; ++i) {
        auto *b = new CaptionButton(QStringLiteral("Macro %1").arg(i + 1), panel);
        b->setObjectName(QStringLiteral("cmdMacro%1").arg(i + 1));
        b->setAutoFillBackground(true);
        connect(b, &QPushButton::clicked, this, [this, i] { macroClick(i + 1); });
        macroButtons[i] = b;
        macros->addWidget(b, i / 5, i % 5);
    }
    layout->addLayout(macros);

    auto *vars = new QGridLayout;
    static const char *const kVarLabels[] = {
        "^VAR1^ YOUR CALL :", "^VAR2^ YOUR NAME :",  "^VAR3^ MY CALL :",    "^VAR4^ MY NAME :",
        "^VAR5^ YOUR RST :",  "^VAR6^ MY QTH/GRID:", "^VAR7^ MY XCVR/ANT:", "^VAR8^ MY WX :"};
    // The boxes are named Text3 to Text10. A variable is stored when editing ends, by Return or by
    // leaving the box, and not at each character.
    for (int i = 0; i < 8; ++i) {
        auto *box = new QLineEdit(panel);
        box->setObjectName(QStringLiteral("Text%1").arg(i + 3));
        box->setText(m_macros.variable(i + 1));
        connect(box, &QLineEdit::editingFinished, this, [this, box, i] { m_macros.setVariable(i + 1, box->text()); });
        variables[i] = box;
        // Two columns of four: variables 1-4 on the left, 5-8 on the right.
        vars->addWidget(new QLabel(QLatin1String(kVarLabels[i]), panel), (i % 4) * 2, i / 4);
        // Each variable takes two grid rows, its label and the box beneath. Variable 6 (i = 5) has
        // its label in row 2 and its box in row 3 of column 1.
        vars->addWidget(box, (i % 4) * 2 + 1, i / 4);
    }
    // The boxes were created column by column, but Tab is to walk along the rows: 1, 5, 2, 6, 3,
    // 7, 4, 8. The last row has no successor, hence the test.
    for (int row = 0; row < 4; ++row) {
        setTabOrder(variables[row], variables[row + 4]);
        if (row < 3)
            setTabOrder(variables[row + 4], variables[row + 1]);
    }
    layout->addLayout(vars);

    auto *macroRow = new QHBoxLayout;
    Command21 = new QPushButton(QStringLiteral("edit macros"), panel);
    Command21->setObjectName(QStringLiteral("Command21"));
    Command21->setToolTip(QStringLiteral(" Edit the user definable Macros (please push the desired macro button) "));
    Command21->setAutoFillBackground(true);
    // The filter lets any mouse button toggle edit mode, whereas a push button's own clicked
    // signal comes from the left one alone.
    Command21->installEventFilter(this);
    // A press that is no mouse release (the keyboard, an accessibility Press) toggles too.
    connect(Command21, &QPushButton::clicked, this, [this] {
        // During a mouse release the filter has already dealt with the toggle. Acting on the click
        // that follows from it would toggle a second time and undo the first.
        if (!m_mouseReleasing)
            Command21_MouseUp();
    });
    Command41 = new QPushButton(QStringLiteral("> write logbook"), panel);
    Command41->setObjectName(QStringLiteral("Command41"));
    Command41->setToolTip(QStringLiteral(" - Double click - to open the logbook dialog "));
    connect(Command41, &QPushButton::clicked, this, &CwKeyerWindow::Command41_Click);
    macroRow->addWidget(Command21);
    macroRow->addWidget(Command41);
    macroRow->addStretch();
    layout->addLayout(macroRow);
    // The editor is a child of the panel but in none of its layouts, so nothing resizes it
    // automatically. The filter installed on the panel next reports its resizing, and
    // placeEditor() then fits the editor in.
    Frame15 = makeMacroEditor(panel);
    panel->installEventFilter(this);

    auto *switches = new QHBoxLayout;
    Check1 = new QCheckBox(QStringLiteral("tone on/off"), panel);
    Check1->setObjectName(QStringLiteral("Check1"));
    // The tone switch has no change signal in the keyer, unlike the other three, so its box takes
    // the state once, here.
    showChecked(Check1, m_keyer.toneOn());
    Check3 = new QCheckBox(QStringLiteral("JA code [ctrl]"), panel);
    Check3->setObjectName(QStringLiteral("Check3"));
    Check3->setToolTip(QStringLiteral(" Enables special Japanese CW-code characters / toggle CTRL key to switch"));
    Check4 = new QCheckBox(QStringLiteral("send TCP/IP"), panel);
    Check4->setObjectName(QStringLiteral("Check4"));
    Check5 = new QCheckBox(QStringLiteral("serial on/off"), panel);
    Check5->setObjectName(QStringLiteral("Check5"));
    auto *check8 = new QCheckBox(QStringLiteral("log on/off"), panel);
    check8->setObjectName(QStringLiteral("Check8"));
    check8->setEnabled(false);
    for (QCheckBox *c : {Check1, Check3, Check4, Check5, check8})
        switches->addWidget(c);
    switches->addStretch();
    layout->addLayout(switches);
    // The boxes act on their state, however it changed (a click, the space bar, an accessibility
    // Toggle); the keyer's own changes are drawn with showChecked and act on nothing.
    onToggled(Check1, this, [this](bool on) { m_keyer.setToneOn(on); });
    onToggled(Check3, this, [this](bool on) { m_keyer.setJapanese(on); });
    onToggled(Check4, this, [this](bool on) { m_keyer.setForwarding(on); });
    onToggled(Check5, this, [this](bool on) {
        // When the box merely catches up with the keyer, nothing is opened or closed again.
        if (on != m_keyer.serialOn())
            m_keyer.setSerialOn(on);
        showChecked(Check5, m_keyer.serialOn());  // a refused port shows the box off again
    });

    auto *frame2 = new QGroupBox(QStringLiteral("Direct input:"), panel);
    frame2->setObjectName(QStringLiteral("Frame2"));
    auto *f2 = new QVBoxLayout(frame2);
    Text1 = new LiveBox(frame2);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setToolTip(kHelp);
    Text1->setMinimumHeight(90);
    f2->addWidget(Text1);
    connect(Text1, &LiveBox::released, this, [this](LiveKey key) { m_keyer.liveKeyUp(key.code, key.modifiers); });
    layout->addWidget(frame2, 1);

    auto *buttons = new QHBoxLayout;
    // Makes a button, appends it to the row and returns it, so the order of the calls below is the
    // order on the screen. An empty tip sets no tooltip.
    const auto button = [&](const char *name, const char *caption, const char *tip) {
        auto *b = new QPushButton(QLatin1String(caption), panel);
        b->setObjectName(QLatin1String(name));
        if (*tip)
            b->setToolTip(QLatin1String(tip));
        buttons->addWidget(b);
        return b;
    };
    connect(button("Command1", "exit", " Exit the CW-Keyer"), &QPushButton::clicked, this,
            &CwKeyerWindow::Command1_Click);
    connect(button("Command2", "settings", ""), &QPushButton::clicked, this, &CwKeyerWindow::Command2_Click);
    connect(button("Command22", "CW code table", " Have a look to the CW-code tables"), &QPushButton::clicked, this,
            &CwKeyerWindow::Command22_Click);
    Command7 = button("Command7", "stop keying", " Interrupt -in progress- keying");
    connect(Command7, &QPushButton::clicked, this, &CwKeyerWindow::Command7_Click);
    connect(button("Command8", "<<<  clear text  ", " Clear the \"Direct input\" text window"), &QPushButton::clicked,
            this, &CwKeyerWindow::Command8_Click);
    layout->addLayout(buttons);
    return panel;
}

QWidget *CwKeyerWindow::makeSettingsPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Frame3"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);

    auto *frame4 = new QGroupBox(QStringLiteral("Serial port selection"), panel);
    frame4->setObjectName(QStringLiteral("Frame4"));
    auto *ports = new QVBoxLayout(frame4);
    for (int i = 0; i < 8; ++i) {
        auto *b = new QRadioButton(QStringLiteral("COM%1").arg(i + 1), frame4);
        b->setObjectName(QStringLiteral("Option1_%1").arg(i));
        Option1[i] = b;
        ports->addWidget(b);
        // Reacts to the user's choice. Command2_Click() marks the stored port with showChecked(),
        // which must not choose it again.
        onChosen(b, this, [this, i] { m_keyer.choosePort(i + 1); });
    }
    auto *check2 = new QCheckBox(QStringLiteral("RTS keying"), frame4);
    check2->setObjectName(QStringLiteral("Check2"));
    // A fixed indication: keying always goes over RTS, so the box is ticked and cannot be changed.
    check2->setChecked(true);
    check2->setEnabled(false);
    ports->addWidget(check2);
    ports->addStretch();
    row->addWidget(frame4);

    auto *middle = new QVBoxLayout;
    Frame5 = new QGroupBox(m_keyer.presetCaption(), panel);
    Frame5->setObjectName(QStringLiteral("Frame5"));
    auto *f5 = new QGridLayout(Frame5);
    struct SliderRow {
        Timing t;
        const char *caption;
    };
    // The rows stand in screen order, which differs from the enum: dash comes before character gap
    // here. The arrays and object names go by the enum value, so the dash slider in the fourth row
    // is "slider5" and uses index 4.
    static constexpr SliderRow kRows[] = {{Timing::Tone, "Tone - frequency selection"},
                                          {Timing::ElementGap, "CW dot and dash spacing"},
                                          {Timing::Dot, "CW dot weighting"},
                                          {Timing::Dash, "CW dash weighting"},
                                          {Timing::CharGap, "CW word spacing"}};
    auto *frame17 = new QGroupBox(QStringLiteral("CW speed selection in Wpm "), panel);
    frame17->setObjectName(QStringLiteral("Frame17"));
    auto *f17 = new QGridLayout(frame17);
    // Adds one timing value at row `r`: caption and reading on grid row 2r, the slider across both
    // columns on row 2r + 1. The third row (r = 2) thus fills grid rows 4 and 5.
    const auto addSlider = [&](Timing t, const char *caption, QGridLayout *into, int r) {
        const TimingRange range = timingRange(t);
        auto *s = new QScrollBar(Qt::Horizontal, into->parentWidget());
        s->setObjectName(QStringLiteral("slider%1").arg(int(t) + 1));
        // The limits are those by which the keyer judges a value, so the slider offers none that
        // setValue() would refuse. They are set before valueChanged is connected: raising the
        // minimum can move the slider, and that move must not reach the keyer as a setting.
        s->setRange(range.min, range.max);
        s->setSingleStep(range.step);
        s->setPageStep(range.page);
        s->setMinimumWidth(220);
        auto *value = new QLabel(QStringLiteral("Setting: "), into->parentWidget());
        value->setObjectName(QStringLiteral("Setting_%1").arg(int(t)));
        sliders[int(t)] = s;
        Setting[int(t)] = value;
        into->addWidget(new QLabel(QLatin1String(caption), into->parentWidget()), r * 2, 0);
        into->addWidget(value, r * 2, 1);
        into->addWidget(s, r * 2 + 1, 0, 1, 2);
        // A value the keyer accepts comes back through its valueChanged signal to showValue(),
        // which also rewrites the reading beside the slider.
        connect(s, &QScrollBar::valueChanged, this, [this, t](int v) { m_keyer.setValue(t, v); });
    };
    for (int r = 0; r < 5; ++r)
        addSlider(kRows[r].t, kRows[r].caption, f5, r);
    addSlider(Timing::Wpm, "CW words per minute:", f17, 0);
    middle->addWidget(Frame5);
    middle->addWidget(frame17);
    row->addLayout(middle);

    auto *frame8 = new QGroupBox(QStringLiteral("Property settings"), panel);
    frame8->setObjectName(QStringLiteral("Frame8"));
    auto *f8 = new QVBoxLayout(frame8);
    // The object names follow from n: preset 1 is Frame9 with Command10 (load) and Command11
    // (save), preset 5 is Frame13 with Command18 and Command19.
    for (int n = 1; n <= 5; ++n) {
        auto *preset = new QGroupBox(QStringLiteral("Setting %1 ").arg(n), frame8);
        preset->setObjectName(QStringLiteral("Frame%1").arg(n + 8));
        auto *p = new QHBoxLayout(preset);
        auto *load = new QPushButton(QStringLiteral("load"), preset);
        load->setObjectName(QStringLiteral("Command%1").arg(8 + 2 * n));
        auto *save = new QPushButton(QStringLiteral("save"), preset);
        save->setObjectName(QStringLiteral("Command%1").arg(9 + 2 * n));
        p->addWidget(load);
        p->addWidget(save);
        f8->addWidget(preset);
        connect(load, &QPushButton::clicked, this, [this, n] { m_keyer.loadPreset(n); });
        connect(save, &QPushButton::clicked, this, [this, n] { m_keyer.savePreset(n); });
    }
    row->addWidget(frame8);

    auto *right = new QVBoxLayout;
    auto *note = new QLabel(QStringLiteral("Note: if the tuner control interface of the automatic antenna tuner is "
                                           "connected to a serial port, do not choose that port for CW keying: "
                                           "keying on it would disturb the tuner control. Choose another free "
                                           "serial port."),
                            panel);
    note->setObjectName(QStringLiteral("Label12"));
    note->setWordWrap(true);
    note->setMaximumWidth(170);
    right->addWidget(note);
    const auto button = [&](const char *name, const char *caption) {
        auto *b = new QPushButton(QLatin1String(caption), panel);
        b->setObjectName(QLatin1String(name));
        right->addWidget(b);
        return b;
    };
    connect(button("Command36", "send test 5times"), &QPushButton::clicked, this,
            [this] { testSend(QStringLiteral("TEST TEST TEST TEST TEST")); });
    connect(button("Command9", "send V (5times)"), &QPushButton::clicked, this,
            [this] { testSend(QStringLiteral("V V V V V")); });
    // The button is kept in a variable because the sheet it opens is built further down; it is
    // connected once Frame7 exists.
    QPushButton *info = button("Command5", "interface info");
    connect(button("Command4", "save settings"), &QPushButton::clicked, this, [this] { m_keyer.saveSettings(); });
    connect(button("Command3", "close"), &QPushButton::clicked, this, &CwKeyerWindow::Command3_Click);
    right->addStretch();
    row->addLayout(right);

    // The sheet is a child of the panel outside its layout, so that it can cover the whole panel.
    // It has to fill its own background, or the controls underneath would show through.
    Frame7 = new QGroupBox(QStringLiteral("Vantorel CW interface information"), panel);
    Frame7->setObjectName(QStringLiteral("Frame7"));
    Frame7->setAutoFillBackground(true);
    auto *f7 = new QVBoxLayout(Frame7);
    f7->addWidget(new QLabel(QStringLiteral("Transistor driver for CW keying via the serial port (RS-232)"), Frame7));
    auto *diagram = new QLabel(QStringLiteral("Serial port of Computer\n"
                                              "  RTS ---[ R ]---| B  NPN\n"
                                              "                 | C ------ Keyer input of transceiver\n"
                                              "                 | E --+\n"
                                              "  GND -----------------+--- GND"),
                               Frame7);
    diagram->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    f7->addWidget(diagram);
    f7->addWidget(new QLabel(QStringLiteral("Pin connection serial port:"), Frame7));
    auto *pins = new QLabel(
        QStringLiteral("DSUB-9 PLUG :   GND = PIN 5 RTS = PIN 7\nDSUB-25 PLUG : GND = PIN 7 RTS = PIN4 "), Frame7);
    f7->addWidget(pins);
    auto *close7 = new QPushButton(QStringLiteral("close"), Frame7);
    close7->setObjectName(QStringLiteral("Command6"));
    f7->addWidget(close7, 0, Qt::AlignRight);
    f7->addStretch();
    Frame7->hide();
    connect(info, &QPushButton::clicked, Frame7, [this] {
        // No layout gives the sheet a size, so it takes the panel's whenever it is opened. The
        // panel is its parent, so the rectangle is already in the right coordinates.
        Frame7->setGeometry(Frame3->rect());
        Frame7->raise();
        Frame7->show();
    });
    connect(close7, &QPushButton::clicked, Frame7, &QWidget::hide);
    return panel;
}

// Builds both code tables in one cell of an opaque container. They start hidden; Command22_Click()
// shows the container with the international table, and the buttons inside swap the two.
QWidget *CwKeyerWindow::makeCodeTables()
{
    auto *container = new QWidget(this);
    container->setObjectName(QStringLiteral("Frame14"));
    container->setAutoFillBackground(true);
    auto *grid = new QGridLayout(container);
    grid->setContentsMargins(0, 0, 0, 0);

    Frame6 = new QGroupBox(container);
    Frame6->setObjectName(QStringLiteral("Frame6"));
    {
        auto *g = new QGridLayout(Frame6);
        QStringList letters1, letters2, digits;
        for (char c = 'A'; c <= 'N'; ++c)
            letters1 << QString(QLatin1Char(c));
        for (char c = 'O'; c <= 'Z'; ++c)
            letters2 << QString(QLatin1Char(c));
        // The QByteArray keeps the loop to the ten digits; looping over the bare literal would
        // also take in its closing zero character.
        for (char c : QByteArray("1234567890"))
            digits << QString(QLatin1Char(c));
        // What is shown for each sign. The list runs in parallel with signNames, which holds the
        // names looked up, so an entry added or moved here must be added or moved there as well:
        // "AR (+)" is looked up as "AR".
        const QStringList signLabels{QStringLiteral("AR (+)"), QStringLiteral("BK"),     QStringLiteral("BT (=)"),
                                     QStringLiteral("EB"),     QStringLiteral("KA"),     QStringLiteral("KN"),
                                     QStringLiteral("SK"),     QStringLiteral("VE"),     QStringLiteral("AS"),
                                     QStringLiteral("\u00C4"), QStringLiteral("\u00D6"), QStringLiteral("\u00DC")};
        const QStringList signNames{QStringLiteral("AR"),     QStringLiteral("BK"),     QStringLiteral("BT"),
                                    QStringLiteral("EB"),     QStringLiteral("KA"),     QStringLiteral("KN"),
                                    QStringLiteral("SK"),     QStringLiteral("VE"),     QStringLiteral("AS"),
                                    QStringLiteral("\u00C4"), QStringLiteral("\u00D6"), QStringLiteral("\u00DC")};
        // These labels pair with punctNames by position in the same way: "slash (/)" is looked up
        // as "/".
        const QStringList punctLabels{QStringLiteral("comma (,)"),         QStringLiteral("period (.)"),
                                      QStringLiteral("question mark (?)"), QStringLiteral("semicolon (;)"),
                                      QStringLiteral("colon (:)"),         QStringLiteral("slash (/)"),
                                      QStringLiteral("dash (-)"),          QStringLiteral("apostrophe (')"),
                                      QStringLiteral("underline (_)"),     QStringLiteral("be wrong (#)")};
        const QStringList punctNames{QStringLiteral(","), QStringLiteral("."), QStringLiteral("?"), QStringLiteral(";"),
                                     QStringLiteral(":"), QStringLiteral("/"), QStringLiteral("-"), QStringLiteral("'"),
                                     QStringLiteral("_"), QStringLiteral("#")};
        g->addWidget(codeColumn(letters1, letters1, Table::International, Frame6), 0, 0);
        g->addWidget(codeColumn(letters2, letters2, Table::International, Frame6), 0, 1);
        g->addWidget(codeColumn(signLabels, signNames, Table::International, Frame6), 0, 2);
        g->addWidget(codeColumn(digits, digits, Table::International, Frame6), 0, 3);
        g->addWidget(codeColumn(punctLabels, punctNames, Table::International, Frame6), 0, 4);
        g->addWidget(new QLabel(QStringLiteral("International Morse code table"), Frame6), 1, 0, 1, 3);
        auto *japanese = new QPushButton(QStringLiteral("Japanese codes"), Frame6);
        japanese->setObjectName(QStringLiteral("Command38"));
        auto *close = new QPushButton(QStringLiteral("close"), Frame6);
        close->setObjectName(QStringLiteral("Command23"));
        g->addWidget(japanese, 1, 3);
        g->addWidget(close, 1, 4);
        // Swaps the tables inside the container, which stays visible. Frame20 is created further
        // down, but the member is read at the click, when both exist.
        connect(japanese, &QPushButton::clicked, this, [this] {
            Frame6->hide();
            Frame20->show();
        });
        // The container has to be hidden along with its table, since its filled background would
        // go on covering the panel underneath.
        connect(close, &QPushButton::clicked, this, [this] {
            Frame6->hide();
            Frame14->hide();
        });
    }
    Frame20 = new QGroupBox(container);
    Frame20->setObjectName(QStringLiteral("Frame20"));
    {
        auto *g = new QGridLayout(Frame20);
        // Turns a column of syllables into labels and lookup names: "KA" is looked up as "JAP_KA".
        // "HU" is shown as such but looked up as "JAP_FU". An empty string stays empty in both
        // lists and becomes a blank line.
        const auto kana = [](std::initializer_list<const char *> syllables) {
            QStringList labels, names;
            for (const char *s : syllables) {
                labels << QLatin1String(s);
                const QString n = QLatin1String(s) == QLatin1String("HU") ? QStringLiteral("FU") : QLatin1String(s);
                names << (n.isEmpty() ? QString() : QStringLiteral("JAP_") + n);
            }
            return std::pair{labels, names};
        };
        const std::pair<QStringList, QStringList> columns[] = {
            kana({"A", "I", "U", "O", "E", "", "KA", "KI", "KU", "KE", "KO"}),
            kana({"SA", "SHI", "SU", "SE", "SO", "", "TA", "CHI", "TU", "TE", "TO"}),
            kana({"NA", "NI", "NU", "NE", "NO", "", "HA", "HI", "HU", "HE", "HO"}),
            kana({"MA", "MI", "MU", "ME", "MO", "", "YA", "YU", "YO"}),
            kana({"RA", "RI", "RU", "RE", "RO", "", "WA", "WO", "", "N"}),
        };
        for (int c = 0; c < 5; ++c)
            g->addWidget(codeColumn(columns[c].first, columns[c].second, Table::Wabun, Frame20), 0, c);
        g->addWidget(new QLabel(QStringLiteral("Japanese Morse code table"), Frame20), 1, 0, 1, 3);
        g->addWidget(new QLabel(QStringLiteral("Codes after the published Wabun code table."), Frame20), 2, 0, 1, 3);
        auto *international = new QPushButton(QStringLiteral("International"), Frame20);
        international->setObjectName(QStringLiteral("Command40"));
        auto *close = new QPushButton(QStringLiteral("close"), Frame20);
        close->setObjectName(QStringLiteral("Command39"));
        g->addWidget(international, 1, 3);
        g->addWidget(close, 1, 4);
        connect(international, &QPushButton::clicked, this, [this] {
            Frame6->show();
            Frame20->hide();
        });
        connect(close, &QPushButton::clicked, this, [this] {
            Frame20->hide();
            Frame14->hide();
        });
    }
    grid->addWidget(Frame6, 0, 0);
    grid->addWidget(Frame20, 0, 0);
    Frame6->hide();
    Frame20->hide();
    return container;
}

// Draws a timing value from the keyer. The reading is rewritten each time; the slider is moved
// only when it stands elsewhere, which is not so when the change came from the slider itself.
void CwKeyerWindow::showValue(Timing t, int v)
{
    QScrollBar *s = sliders[int(t)];
    if (s->value() != v) {
        // Without the blocker, moving the slider would call setValue() again while the keyer is
        // still reporting the change.
        const QSignalBlocker block(s);
        s->setValue(v);
    }
    Setting[int(t)]->setText(QStringLiteral("Setting: ") + QString::number(v) + unitOf(t));
}

// Shows the code in use by the check box, the typeface and the text colour. The families are tried
// in turn, so the first one installed is used.
void CwKeyerWindow::showMode(bool japanese)
{
    showChecked(Check3, japanese);
    QFont font = Text1->font();
    font.setFamilies(japanese ? QStringList{QStringLiteral("Arial Unicode MS"), QStringLiteral("Noto Sans CJK JP"),
                                            QStringLiteral("Noto Sans JP")}
                              : QStringList{QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    Text1->setFont(font);
    QPalette palette = Text1->palette();
    // The local variable hides the function of the same name, hence `this->`. Going back to the
    // international code takes the window's own text colour, because the box's palette still holds
    // the dark red.
    palette.setColor(QPalette::Text, japanese ? QColor(128, 0, 0) : this->palette().color(QPalette::Text));
    Text1->setPalette(palette);
}

// Gives the text boxes and code tables the colour of the main window's frequency display. An
// invalid colour, meaning that no display was found, changes nothing.
void CwKeyerWindow::takeDisplayColour(const QColor &colour)
{
    if (!colour.isValid())
        return;
    const auto paint = [&colour](QWidget *w, QPalette::ColorRole role) {
        QPalette p = w->palette();
        p.setColor(role, colour);
        w->setPalette(p);
        // A plain widget such as a label does not paint its Window colour unless told to, so the
        // new colour would stay unseen; the text boxes paint their Base colour themselves.
        if (role == QPalette::Window)
            w->setAutoFillBackground(true);
    };
    paint(Text1, QPalette::Base);
    for (QLineEdit *box : variables)
        paint(box, QPalette::Base);
    for (QGroupBox *table : {Frame6, Frame20}) {
        paint(table, QPalette::Window);
        for (QLabel *label : table->findChildren<QLabel *>())
            paint(label, QPalette::Window);
    }
    paint(Text16, QPalette::Base);
    for (QLineEdit *box : editorVariables)
        paint(box, QPalette::Base);
    paint(Text25, QPalette::Base);
}

// Puts the current captions and tooltips on the macro buttons. It runs when the window is loaded
// and when the editor is closed, so a changed description appears on its button then.
void CwKeyerWindow::captionMacros()
{
    for (int n = 1; n <= kMacroCount; ++n) {
        const MacroCaption c = CwMacros::caption(n);
        QPushButton *b = macroButtons[n - 1];
        b->setText(c.caption);
        // A tooltip this labelling set itself goes with the caption it belonged to.
        const QString own = b->property("captionTip").toString();
        // The property remembers the tooltip set here last time. With no new tooltip, the old one
        // is removed if the button still shows it; if other code has replaced it in the meantime,
        // that one stays.
        if (!c.toolTip.isNull())
            b->setToolTip(c.toolTip);
        else if (!own.isEmpty() && b->toolTip() == own)
            b->setToolTip(QString());
        b->setProperty("captionTip", c.toolTip);
    }
}

// Goes through closeEvent(), which stops keying; the remote "off" command takes the same way.
void CwKeyerWindow::Command1_Click() { close(); }

// Changes to the settings panel. The blinking stops, since its buttons are about to be hidden, but
// edit mode itself stays as it is.
void CwKeyerWindow::Command2_Click()
{
    Timer10->stop();
    Frame1->hide();
    Frame3->show();
    const QString port = m_keyer.storedPort();
    // The stored port counts only as a single digit from 1 to 8: "3" marks Option1[2]. An empty,
    // longer or non-numeric entry gives 0 or fails the range test, and no button is marked.
    const int n = port.size() == 1 ? port.toInt() : 0;
    if (n >= 1 && n <= 8)
        showChecked(Option1[n - 1], true);  // shows the stored port, chooses nothing
}

void CwKeyerWindow::Command3_Click()
{
    Frame1->show();
    Frame3->hide();
}

// Ends the keying in progress and the blinking together; edit mode stays on if it was.
void CwKeyerWindow::Command7_Click()
{
    Timer10->stop();
    m_keyer.stop();
}

void CwKeyerWindow::Command8_Click()
{
    Timer10->stop();
    Text1->clear();
    // The box may be hidden behind the settings panel, and a hidden box is not to be given the
    // focus.
    if (Text1->isVisible())
        Text1->setFocus();
}

// Opens on the international table whichever one was shown last. The container shares its cell
// with the other panels, so it is raised above them.
void CwKeyerWindow::Command22_Click()
{
    Timer10->stop();
    Frame6->show();
    Frame20->hide();
    Frame14->show();
    Frame14->raise();
}

// The line break asked for here ends the echoed test text, so whatever is sent next starts on a
// new line of the transcript.
void CwKeyerWindow::testSend(const QString &text) { m_keyer.queueText(text, true); }

void CwKeyerWindow::closeEvent(QCloseEvent *event)
{
    // Closing stops the send and hides the window; the keyer and the window's state live on. The
    // close is accepted (a window that refused it would hold up the program's end).
    Timer10->stop();
    m_keyer.stop();
    event->accept();
}

// --- The macros.

namespace {

// Sets the button colour; 0 stands for the application's normal one, so a plain black cannot be
// asked for.
void paintButton(QPushButton *b, unsigned rgb)
{
    QPalette p = b->palette();
    p.setColor(QPalette::Button, rgb ? QColor::fromRgb(rgb) : QApplication::palette().color(QPalette::Button));
    b->setPalette(p);
}

}  // namespace

// Builds the editor as a hidden child of `panel`. The panel is passed in because this runs while
// makeKeyerPanel() is still at work, before Frame1 has been assigned.
QGroupBox *CwKeyerWindow::makeMacroEditor(QWidget *panel)
{
    auto *frame = new QGroupBox(QStringLiteral("Multiline macro editor"), panel);
    frame->setObjectName(QStringLiteral("Frame15"));
    frame->setAutoFillBackground(true);
    auto *grid = new QGridLayout(frame);
    Label18 = new QLabel(frame);
    Label18->setObjectName(QStringLiteral("Label18"));
    grid->addWidget(Label18, 0, 0);
    Text16 = new QPlainTextEdit(frame);
    Text16->setObjectName(QStringLiteral("Text16"));
    Text16->setToolTip(kHelp);
    grid->addWidget(Text16, 1, 0, 7, 1);
    grid->addWidget(new QLabel(QStringLiteral("Macro button text (max. 40 characters) :"), frame), 0, 1);
    Text25 = new QLineEdit(frame);
    Text25->setObjectName(QStringLiteral("Text25"));
    // The 40 in the label above is fixed text and has to be kept in step with this constant.
    Text25->setMaxLength(kDescriptionMax);
    grid->addWidget(Text25, 1, 1);
    const auto button = [&](QPushButton *&b, const char *name, const char *caption, int row,
                            void (CwKeyerWindow::*click)()) {
        b = new QPushButton(QLatin1String(caption), frame);
        b->setObjectName(QLatin1String(name));
        grid->addWidget(b, row, 1);
        connect(b, &QPushButton::clicked, this, click);
    };
    button(Command37, "Command37", "clear description", 2, &CwKeyerWindow::Command37_Click);
    button(Command35, "Command35", "reload macro", 3, &CwKeyerWindow::Command35_Click);
    button(Command24, "Command24", "save macro", 4, &CwKeyerWindow::Command24_Click);
    button(Command25, "Command25", "close", 5, &CwKeyerWindow::Command25_Click);
    button(Command34, "Command34", "clear macro", 6, &CwKeyerWindow::Command34_Click);

    auto *frame16 = new QGroupBox(QStringLiteral("Insert variables into a macro"), frame);
    frame16->setObjectName(QStringLiteral("Frame16"));
    auto *vars = new QGridLayout(frame16);
    static const char *const kLabels[] = {
        "^VAR1^ YOUR CALL :", "^VAR2^ YOUR NAME :",  "^VAR3^ MY CALL :",    "^VAR4^ MY NAME :",
        "^VAR5^ YOUR RST :",  "^VAR6^ MY QTH/GRID:", "^VAR7^ MY XCVR/ANT:", "^VAR8^ MY WX :"};
    for (int i = 0; i < 8; ++i) {
        // Four columns of two: 1 over 2, 3 over 4, ...; the insert button left of its box.
        const int row = (i % 2) * 2, col = (i / 2) * 2;
        auto *b = new QPushButton(QStringLiteral("insert M#%1").arg(i + 1), frame16);
        b->setObjectName(QStringLiteral("Command%1").arg(26 + i));
        connect(b, &QPushButton::clicked, this, [this, i] { insertMark(i + 1); });
        insertButtons[i] = b;
        auto *box = new QLineEdit(frame16);
        box->setObjectName(QStringLiteral("Text%1").arg(17 + i));
        box->setText(m_macros.variable(i + 1));
        connect(box, &QLineEdit::editingFinished, this, [this, box, i] { m_macros.setVariable(i + 1, box->text()); });
        editorVariables[i] = box;
        // Variable 5 (i = 4) gets row 0 and column 4: its label stands in column 5 over the box,
        // with the insert button to the left in column 4, row 1.
        vars->addWidget(new QLabel(QLatin1String(kLabels[i]), frame16), row, col + 1);
        vars->addWidget(b, row + 1, col);
        vars->addWidget(box, row + 1, col + 1);
    }
    grid->addWidget(frame16, 8, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(7, 1);  // the macro text takes the height left
    frame->hide();
    return frame;
}

// The last macro button lies in the bottom row, so its lower edge plus a gap of 4 is where the
// editor begins. Buttons and editor have the same parent, so the coordinates fit. The height is
// held at 0 when the panel is still smaller than that.
void CwKeyerWindow::placeEditor()
{
    // Over the keyer panel below the macro buttons; the buttons stay reachable.
    const int top = macroButtons[kMacroCount - 1]->geometry().bottom() + 4;
    Frame15->setGeometry(0, top, Frame1->width(), std::max(0, Frame1->height() - top));
    Frame15->raise();
}

// Handles two cases: mouse releases on the edit button, and resizing of the keyer panel, which the
// editor has to follow while it is visible. A hidden editor needs no update, as openEditor()
// places it before showing it.
bool CwKeyerWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Command21 && event->type() == QEvent::MouseButtonRelease) {
        // Any mouse button, released over the button. The click that the release may make is
        // this same press, so the button then takes the release with its click handler asleep.
        if (Command21->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
            Command21_MouseUp();
        // The former value is put back afterwards instead of a plain false, so that a release
        // handled inside another one does not wake the click handler too early.
        const bool asleep = m_mouseReleasing;
        m_mouseReleasing = true;
        // The button still needs the release to end its pressed look, also when the mouse has left
        // it. Calling event() directly goes past the event filters, so this function is not
        // entered again; the cast is needed because event() is public in QObject but protected in
        // the button.
        static_cast<QObject *>(Command21)->event(event);
        m_mouseReleasing = asleep;
        // The button has had the event, so it is reported as handled; passing it on would deliver
        // it twice.
        return true;
    } else if (watched == Frame1 && event->type() == QEvent::Resize && Frame15->isVisible()) {
        placeEditor();
    }
    return QWidget::eventFilter(watched, event);
}

// Follows the edit mode of CwMacros: on colours the edit button, off restores it, hides the editor
// and ends the blinking. Turning it on does not start the blinking; Command21_MouseUp() does that.
void CwKeyerWindow::showEditMode(bool on)
{
    paintButton(Command21, on ? kEditModeRgb : 0);
    if (!on) {
        Frame15->hide();
        Timer10->stop();
    }
}

// Toggles edit mode. On the way out nothing more is needed here, because the editModeChanged
// signal reaches showEditMode(), which hides the editor and stops the timer.
void CwKeyerWindow::Command21_MouseUp()
{
    if (m_macros.editMode()) {
        m_macros.setEditMode(false);
        return;
    }
    m_macros.setEditMode(true);
    // Blinking invites the user to pick a macro; the first blink comes one interval, 500 ms,
    // later. openEditor() ends it once a macro is chosen.
    Timer10->start();
}

// One blink: colour now, normal face after kBlinkGreyMs. Since each tick arranges its own way
// back, the places that stop the timer need not repaint the buttons.
void CwKeyerWindow::Timer10_Timer()
{
    for (QPushButton *b : macroButtons)
        paintButton(b, kBlinkRgb);
    // Back to the button face a moment later, also when the blink has been stopped meanwhile.
    runAfter(this, kBlinkGreyMs, [this] {
        for (QPushButton *b : macroButtons)
            paintButton(b, 0);
    });
}

// Passes the press to CwMacros. Outside edit mode the caret then returns to the end of the live
// box, so the user can type on; in edit mode the focus is left alone, as the press may have opened
// the editor.
void CwKeyerWindow::macroClick(int n)
{
    m_macros.press(n);
    if (!m_macros.editMode() && Text1->isVisible()) {
        Text1->setFocus();
        Text1->moveCursor(QTextCursor::End);
    }
}

// Shows macro `n` in the editor, or hides the editor for 0. The texts are replaced outright, along
// with anything typed there and not saved.
void CwKeyerWindow::openEditor(int n)
{
    if (n == 0) {
        Frame15->hide();
        return;
    }
    // The tag is the editor's record of which macro it holds; saving and reloading read the number
    // back from it with macroOfTag().
    Frame15->setProperty("tag", macroTag(n));
    Frame15->setTitle(QStringLiteral("Multiline macro editor (Macro #%1)").arg(n));
    Label18->setText(QStringLiteral("MACRO #%1").arg(n));
    // Stored macros separate lines with CR LF, the edit box with a line feed: "A\r\nB" is shown as
    // "A\nB". Command24_Click() converts the other way.
    Text16->setPlainText(QString(CwMacros::macroText(n)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    Text25->setText(CwMacros::description(n));
    Timer10->stop();
    // Placed before it is shown, so that it does not appear for a moment at an old position or
    // size.
    placeEditor();
    Frame15->show();
}

// Saves text and description under the macro named by the tag; a tag that yields 0 saves nothing.
// The line feeds become CR LF again. The editor stays open, and the button caption is renewed when
// it closes.
void CwKeyerWindow::Command24_Click()
{
    const int n = macroOfTag(Frame15->property("tag").toString());
    if (n != 0)
        CwMacros::saveMacro(n, Text16->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")),
                            Text25->text());
}

void CwKeyerWindow::Command35_Click()
{
    const int n = macroOfTag(Frame15->property("tag").toString());
    // Without a stored entry there is nothing to go back to, so the text being edited is kept
    // rather than overwritten.
    if (n == 0 || !SettingsStore::contains(kApp, kSection, QStringLiteral("Macro-%1").arg(n)))
        return;
    // Reloading brings back the macro text alone; an edited description stays as typed.
    Text16->setPlainText(QString(CwMacros::macroText(n)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// Empties the edit box alone. The stored macro does not change until the user saves, and until
// then "reload macro" can fetch it back.
void CwKeyerWindow::Command34_Click() { Text16->clear(); }

void CwKeyerWindow::Command37_Click() { Text25->clear(); }

// Adds the mark at the end of the text, wherever the caret stands: k = 3 appends " ^3 ", with
// spaces that keep it apart from its neighbours.
void CwKeyerWindow::insertMark(int k)
{
    Text16->setPlainText(Text16->toPlainText() + QStringLiteral(" ^%1 ").arg(k));
    Text16->setFocus();
    // setPlainText() puts the caret at the start, so it is moved behind the new mark for typing to
    // go on there.
    Text16->moveCursor(QTextCursor::End);
}

void CwKeyerWindow::Command25_Click()
{
    m_macros.closeEditor();
    Frame15->hide();
    Timer10->stop();
    // A save may have changed a description, and this is where the buttons pick it up.
    captionMacros();
}

void CwKeyerWindow::Command41_Click()
{
    // The main window's log write button, through its one write arm: the first press of any write
    // button arms, the next one opens the dialog.
    Station *s = station();
    if (!s)
        return;
    // Without a main window or its store part the arming is skipped, but the dialog is still
    // filled in below.
    if (QWidget *main = s->mainWidget())
        if (StorePart *store = StorePart::of(*main))
            store->EnterLog_Click();
    // Carries the other station's call, name and report (variables 1, 2 and 5) into the log
    // dialog. This happens at each press, including the first one that merely arms.
    memory::loadedLogDialog().fillContact(m_macros.variable(1), m_macros.variable(2), m_macros.variable(5));
}

// Does not make a window; the result is null while there is none, which the remote "off" command
// relies on.
CwKeyerWindow *cwKeyerWindow() { return Instance::current(); }

void showCwKeyer() { placeWindow(); }

// Makes the window and the remote commands known to the program. Nothing is created here: keyer
// and window come into being when one of these entries is first used.
void registerCwKeyerWindow()
{
    menus::registerWindow({
        .name = QStringLiteral("frmCWKeyer"),
        .open = [] { showCwKeyer(); },
        .menuItem = menus::MenuItem{menus::Menu::NetworkMisc, 30, QStringLiteral("CW Keyer"),
                                    QKeySequence(Qt::CTRL | Qt::Key_S)},
        .hint = QStringLiteral("turning on software C W keyer"),
    });
    // A remote station's keyer commands. They never open a message box here.
    remote::registerAccessory("RCW_ON:", {[](const QByteArray &) {
                                              // The quiet load has to come first. showCwKeyer()
                                              // may make the window, whose own load() would report
                                              // a sound failure in a message box; after this call
                                              // it finds the keyer loaded and does nothing.
                                              CwKeyer::instance().load(false);
                                              showCwKeyer();
                                              return true;
                                          },
                                          {}});
    remote::registerAccessory("RCW_OFF:", {[](const QByteArray &) {
                                               // With a window, closing it also stops the keying.
                                               // Without one, a keyer that exists is stopped
                                               // directly; existing() is used so that an "off" does
                                               // not create a keyer just to stop it. The command
                                               // succeeds in all three cases.
                                               if (CwKeyerWindow *w = cwKeyerWindow())
                                                   w->Command1_Click();
                                               else if (CwKeyer *k = CwKeyer::existing())
                                                   k->stop();
                                               return true;
                                           },
                                           {}});
    // Registers the command for either code with one handler. The flag is captured by value,
    // because the loop variable is gone by the time a command arrives.
    for (bool japanese : {false, true})
        remote::registerAccessory(japanese ? "RCW_JC:" : "RCW_C:", {[japanese](const QByteArray &name) {
                                                                        // Keying needs no window: the keyer is made and
                                                                        // loaded on demand, without a message box. The
                                                                        // result of keyRemote() is handed back, so a refused
                                                                        // key is reported as a failed command.
                                                                        CwKeyer &keyer = CwKeyer::instance();
                                                                        keyer.load(false);
                                                                        return keyer.keyRemote(QString::fromLatin1(name),
                                                                                               japanese);
                                                                    },
                                                                    {}});
}

}  // namespace pelorin::cw
