/*
 * Shows the state of the program's one DtmfDecoder and passes the user's input back to it. Decoder
 * signals redraw the digits, the log, the spectrum and the start button, while edits, the detect
 * box and the buttons call the decoder, which stays the owner of that state. The constructor only
 * builds and connects; load() has to follow it to list the inputs, open the decoder and take over
 * its text, so frmDTMFDEC() hands loadWindow to the single instance holder. Leaving by the exit
 * button or by the title bar closes the decoder before the window goes.
 */
#include "voice/DtmfDecoderWindow.h"

#include "platform/MessageBox.h"
#include "voice/DtmfDecoder.h"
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
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace pelorin::voice {

namespace {

// Sizes below are written in twips and turned into pixels by integer division, which drops the
// fraction: 1635 twips become 109 pixels.
constexpr int kTwipsPerPixel = 15;
constexpr int kCompactHeight = 1635 / kTwipsPerPixel;                   // the client area of the compact view
// The sum is 8110 twips, so 540 pixels after the fraction is dropped.
constexpr int kSettingsHeight = (8530 - 2055 + 1635) / kTwipsPerPixel;  // the taller view, same frame

// The spectrum: one bar per two bins from the picture's middle up, the legend's marks over it.
class SpectrumView : public QWidget {
public:
    // The fixed size comes to 255 by 79 pixels. The window's constructor reads it back to size the
    // legend and the holder around both, so it has to be set here and not later.
    SpectrumView(DtmfDecoder &decoder, QWidget *parent) : QWidget(parent), m_decoder(decoder)
    {
        setObjectName(QStringLiteral("Display"));
        setFixedSize(3825 / kTwipsPerPixel, 1185 / kTwipsPerPixel);
        // Without this a plain child widget lets its parent show through, and the Window colour
        // that load() puts into the palette would not be seen.
        setAutoFillBackground(true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        // A height of 79 gives 39.5, which rounds to row 40 in the default rounding mode. The bars
        // rise from this row.
        const int base = int(std::lrint(height() / 2.0));
        for (int x = 0; x < 256; ++x) {
            // The decoder scales the bar by the divisor it is given, so the height is already in
            // pixels. Zero or less draws nothing, and a bar taller than the base row is cut at row
            // 0.
            const int h = m_decoder.barHeight(x, DtmfDecoderWindow::kBarDivisor);
            if (h > 0)
                p.drawLine(x, base, x, std::max(0, base - h));
        }
        // Drawn after the bars so that the marks stay visible across them. The vertical marks run
        // from the top down to row 43.
        p.setPen(palette().color(QPalette::Mid));
        for (int x : {7, 23, 46, 93, 140, 186, 232})
            p.drawLine(x, 0, x, 645 / kTwipsPerPixel);
        // The two horizontal marks lie at rows 5 and 22 and run from column 9 to column 253.
        for (int y : {75, 330})
            p.drawLine(135 / kTwipsPerPixel, y / kTwipsPerPixel, 3795 / kTwipsPerPixel, y / kTwipsPerPixel);
    }

private:
    DtmfDecoder &m_decoder;
};

// The command list of the settings view: the box's name, its caption and the label beside it.
struct CommandRow {
    const char *box, *caption, *label;
};
// The order decides the place on screen: the first half fills the left frame and the second half
// the right one. Keep the number of rows even, because the constructor computes the grid row
// modulo half the count, and with an odd count the last row of the left frame would land on its
// first one. The box names become object names and so should stay unique.
constexpr CommandRow kCommandRows[] = {
    {"Check24", "# 9 9 #", "DTMF PASWORD INPUT"},
    {"Check5", "# 8 8 #", "DTMF REMOTE CONTROL - ON"},
    {"Check6", "# 0 0 #", "DTMFREMOTE CONTROL - OFF"},
    {"Check7", "# 0 1 #", "VFO1 FREQUENCY INPUT"},
    {"Check8", "# 0 2 #", "VFO2 FREQUENCY INPUT"},
    {"Check9", "# 0 3 #", "CTCSS TONE ENCODER - ON"},
    {"Check10", "# 0 4 # ", "CTCSS TONE ENCODER - OFF"},
    {"Check11", "# 0 5 #", "CTCSS TONE DECODER - ON"},
    {"Check12", "# 0 6 #", "CTCSS TONE DECODER - OFF"},
    {"Check13", "# 0 7 #", "DIGITAL CODED SQUELCH - ON"},
    {"Check14", "# 0 8 #", "DIGITAL CODED SQUELCH - OFF"},
    {"Check15", "# 0 9 #", "SATELLITE MODE - ON"},
    {"Check16", "# 1 0 #", "SATELLITE MODE - OFF"},
    {"Check17", "# 1 1 #", "CROSSBAND VFO SWITCHING - STOP"},
    {"Check18", "# 1 2 #", "CROSSBAND VFO SWITCHING - CONTINUE"},
    {"Check19", "# 1 3 #", "CROSSBAND REPEATER OFFSET - ON"},
    {"Check20", "# 1 4 #", "CROSSBAND REPEATER OFFSET - OFF"},
    {"Check21", "# 1 5 #", "CROSSBAND REPEATER - OFF"},
    {"Check22", "# 1 6 #", "VFO1 FM MODE"},
    {"Check23", "# 1 7 #", "VFO1 FM NARROW MODE"},
    {"Check26", "# 1 8 #", "VFO2 FM MODE"},
    {"Check25", "# 1 9 #", "VFO2 FM NARROW MODE"},
    {"Check28", "# 2 0 #", "LDG TUNING PROCESS - ON"},
    {"Check29", "# 2 1 #", "LDG TUNING PROCESS - OFF"},
    {"Check30", "# 2 2 #", "10 MINUTE STATION ID - ON"},
    {"Check31", "# 2 3 #", "10 MINUTE STATION ID - OFF"},
    {"Check32", "# 2 4 #", "TURN AZIMUTHAL ROTATOR"},
    {"Check33", "# 2 5 #", "TURN ELEVATIONAL ROTATOR"},
};

// Given to SingleWindow as its unload function. The decoder is a program-wide instance that
// outlives the window, so it has to be closed explicitly; deleting the window alone would leave it
// open.
void unloadWindow(DtmfDecoderWindow &window)
{
    DtmfDecoder::instance().close();
    hideAndDeleteLater(window);
}
// The window borrows the shared decoder by reference and does not own it, so a window made later
// meets the same decoder again.
DtmfDecoderWindow *makeWindow(QWidget *parent) { return new DtmfDecoderWindow(DtmfDecoder::instance(), parent); }
using Instance = SingleWindow<DtmfDecoderWindow, &unloadWindow, &makeWindow>;
void loadWindow(DtmfDecoderWindow &window) { window.load(); }

}  // namespace

// Builds both views, then draws the decoder's present state and connects the signals. The decoder
// is not opened here and the input list stays empty until load() runs.
DtmfDecoderWindow::DtmfDecoderWindow(DtmfDecoder &decoder, QWidget *parent)
    : QWidget(parent, Qt::Window), m_decoder(decoder)
{
    setObjectName(QStringLiteral("frmDTMFDEC"));
    setWindowTitle(QStringLiteral("FT847-Vantorel DTMF tone decoder. . . (DTMF remote control)"));
    // Makes a named push button; a null parent means the window itself.
    auto button = [this](const char *name, const char *caption, QWidget *parent) {
        auto *b = new QPushButton(QLatin1String(caption), parent ? parent : this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };

    // The compact view.
    auto *compact = new QWidget(this);
    // This holder has no layout, so the picture and its legend can overlap. The legend is created
    // second and therefore lies above the picture.
    auto *spectrum = new QWidget(compact);
    Display = new SpectrumView(decoder, spectrum);
    auto *legend = new QLabel(
        QStringLiteral("-- 500 -- 1000 --------- 2000 --------- 3000 -------- 4000 --------- 5000 ---"), spectrum);
    legend->setObjectName(QStringLiteral("Label2"));
    legend->setAutoFillBackground(true);
    QFont small = legend->font();
    small.setPointSizeF(6);
    legend->setFont(small);
    // The height comes from the size hint, which depends on the font, so the small font has to be
    // set before this line.
    legend->setGeometry(0, 0, Display->width(), legend->sizeHint().height());
    spectrum->setFixedSize(Display->size());

    Text1 = new QLineEdit(QStringLiteral(" "), compact);
    Text1->setObjectName(QStringLiteral("Text1"));
    QFont big(QStringLiteral("Arial"));
    big.setPointSizeF(20.25);
    big.setBold(true);
    Text1->setFont(big);
    list1 = new QListWidget(compact);
    list1->setObjectName(QStringLiteral("list1"));
    DeviceBox = new QComboBox(compact);
    DeviceBox->setObjectName(QStringLiteral("DeviceBox"));
    Start = button("Start", "start", compact);
    Close = button("Close", "exit", compact);
    Command1 = button("Command1", "clear", compact);
    Command2 = button("Command2", "settings", compact);
    Check1 = new QCheckBox(QStringLiteral("detect / recognize DTMF commands"), compact);
    Check1->setObjectName(QStringLiteral("Check1"));
    // Set before the toggled signal is connected further down, so showing the decoder's state does
    // not send it back to the decoder.
    Check1->setChecked(decoder.detectCommands());

    auto *buttons = new QGridLayout;
    buttons->setSpacing(2);
    buttons->addWidget(DeviceBox, 0, 0, 1, 2);
    buttons->addWidget(Start, 1, 0);
    buttons->addWidget(Close, 1, 1);
    buttons->addWidget(Command1, 2, 0);
    buttons->addWidget(Command2, 2, 1);
    buttons->addWidget(Check1, 3, 0, 1, 2);
    auto *middle = new QVBoxLayout;
    middle->setSpacing(2);
    middle->addWidget(Text1);
    middle->addWidget(list1, 1);
    auto *row = new QHBoxLayout(compact);
    row->setContentsMargins(4, 4, 4, 4);
    row->addWidget(spectrum, 0, Qt::AlignTop);
    row->addLayout(middle, 1);
    row->addLayout(buttons);

    // The settings view: the command codes it knows and those it does not yet, for information.
    settingsView = new QWidget(this);
    auto *settings = new QGridLayout(settingsView);
    settings->setContentsMargins(4, 0, 4, 4);
    // One frame for each half of the command table, with the layouts in the same order, so that a
    // single index picks both.
    QGroupBox *frames[2] = {new QGroupBox(QStringLiteral("Possible DTMF commands"), settingsView),
                            new QGroupBox(QStringLiteral("Possible DTMF commands"), settingsView)};
    QGridLayout *lists[2] = {new QGridLayout(frames[0]), new QGridLayout(frames[1])};
    QFont listFont = font();
    listFont.setPointSizeF(7);
    for (QGroupBox *f : frames)
        f->setFont(listFont);
    const int rows = int(std::size(kCommandRows));
    for (int i = 0; i < rows; ++i) {
        const CommandRow &c = kCommandRows[i];
        auto *box = new QCheckBox(QLatin1String(c.caption), frames[i * 2 / rows]);
        box->setObjectName(QLatin1String(c.box));
        box->setChecked(true);
        QGridLayout *list = lists[i * 2 / rows];
        list->setVerticalSpacing(0);
        list->addWidget(box, i % (rows / 2), 0);
        list->addWidget(new QLabel(QLatin1String(c.label), frames[i * 2 / rows]), i % (rows / 2), 1);
    }
    auto *other = new QGroupBox(QStringLiteral("Other settings"), settingsView);
    auto *otherList = new QVBoxLayout(other);
    const char *others[][2] = {{"Check27", "DTMF usage log file"},
                               {"Check3", "roger beep"},
                               {"Check4", "answer voice"},
                               {"Check2", "automatic command execution"}};
    for (const auto &o : others) {
        auto *box = new QCheckBox(QLatin1String(o[1]), other);
        box->setObjectName(QLatin1String(o[0]));
        otherList->addWidget(box);
    }
    auto *notice = new QLabel(
        QStringLiteral("Attention: This program part is still under development and is not yet able to remote "
                       "control the transceiver. The commands can be testet of course. Please select an adequate "
                       "sound input level in your sound device, in order to enable the software to recognize DTMF "
                       "commands."),
        settingsView);
    notice->setObjectName(QStringLiteral("Label25"));
    notice->setWordWrap(true);
    notice->setStyleSheet(QStringLiteral("color: #800000"));
    otherList->addWidget(notice);
    auto *list2 = new QListWidget(settingsView);
    list2->setObjectName(QStringLiteral("List2"));
    otherList->addWidget(list2, 1);
    Command3 = button("Command3", "close", settingsView);
    otherList->addWidget(Command3);
    settings->addWidget(frames[0], 0, 0);
    settings->addWidget(frames[1], 0, 1);
    settings->addWidget(other, 0, 2);
    settings->setColumnStretch(0, 3);
    settings->setColumnStretch(1, 3);
    settings->setColumnStretch(2, 2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(compact);
    layout->addWidget(settingsView, 1);
    // The width is 683 pixels in both views; only the height changes, and showSettings(false) sets
    // it for the first time so that the window starts compact.
    setFixedWidth(10245 / kTwipsPerPixel);
    showSettings(false);

    // The decoder's state drawn as it changes.
    connect(&decoder, &DtmfDecoder::textChanged, this, [this](const QString &text) {
        // A user's edit goes to the decoder and may come back as textChanged. Setting the same
        // text again would move the cursor to the end while the user is typing in the middle, so
        // equal text is left alone.
        if (Text1->text() != text)
            Text1->setText(text);
    });
    // textEdited is sent for the user's edits only, not for setText, so text that came from the
    // decoder is not sent back to it.
    connect(Text1, &QLineEdit::textEdited, &decoder, &DtmfDecoder::setText);
    connect(&decoder, &DtmfDecoder::logAppended, list1, [this](const QString &line) { list1->addItem(line); });
    // The empty overload picks update() without arguments. It only schedules a repaint, so several
    // spectra arriving close together can share one.
    connect(&decoder, &DtmfDecoder::spectrumChanged, Display, qOverload<>(&QWidget::update));
    connect(&decoder, &DtmfDecoder::capturingChanged, Start, [this](bool on) { Start->setEnabled(!on); });
    // The signals report changes only, so a decoder that is already capturing or already has log
    // lines has to be drawn once by hand.
    Start->setEnabled(!decoder.capturing());
    list1->addItems(decoder.log());
    connect(Check1, &QCheckBox::toggled, &decoder, &DtmfDecoder::setDetectCommands);

    connect(Start, &QPushButton::clicked, &decoder, [this] {
        // The selected input, or the default one when the list is empty.
        m_decoder.setDevice(DeviceBox->currentIndex() < 0 ? QString() : DeviceBox->currentData().toString());
        // The device is set first so that this start uses the input chosen now. An empty box has
        // the index -1 and passes a null string, which stands for the default input.
        m_decoder.start();
    });
    connect(Close, &QPushButton::clicked, this, &DtmfDecoderWindow::Close_Click);
    connect(Command1, &QPushButton::clicked, &decoder, &DtmfDecoder::clearText);
    connect(Command2, &QPushButton::clicked, this, [this] { showSettings(true); });
    connect(Command3, &QPushButton::clicked, this, [this] { showSettings(false); });
}

// Passed to the single instance holder through loadWindow. Without a station, or without a
// DISPLAY1 in its main window, the colours stay as they are and the rest still runs.
void DtmfDecoderWindow::load()
{
    if (Station *s = station()) {
        if (auto *display = s->mainWidget()->findChild<QWidget *>(QStringLiteral("DISPLAY1"))) {
            const QColor colour = display->palette().color(display->backgroundRole());
            for (const char *name : {"Text1", "Display", "list1", "List2", "Label2"}) {
                // These names are the object names given in the constructor; one that is not found
                // is skipped.
                auto *w = findChild<QWidget *>(QLatin1String(name));
                if (!w)
                    continue;
                QPalette p = w->palette();
                // Both roles are set because the text field and the lists paint their background
                // with Base, while the spectrum and the legend use Window. Working on a copy of
                // the palette keeps its other colours.
                p.setColor(QPalette::Base, colour);
                p.setColor(QPalette::Window, colour);
                w->setPalette(p);
            }
        }
    }
    InitDevices();
    m_decoder.open();
    // Reads the text directly after opening, so the field is right whether or not open() sent a
    // textChanged.
    Text1->setText(m_decoder.text());
}

void DtmfDecoderWindow::InitDevices()
{
    DeviceBox->clear();
    DtmfDecoder::listDevices(DeviceBox, [this](const QList<SoundInDevice> &devices, bool answered) {
        // Cleared again when the answer comes, since two requests can be under way after two calls
        // and their lists would otherwise be joined.
        DeviceBox->clear();
        for (const SoundInDevice &d : devices)
            DeviceBox->addItem(d.description, d.id);
        // Tested before the count, because an unanswered request can also leave the box empty and
        // would then be reported as a missing device. The id stored with each item is what the
        // start button later hands to the decoder.
        if (!answered)
            msgBox(QStringLiteral("The sound server did not answer: the sound inputs could not be listed. Start "
                                  "uses the default input."),
                   MsgIcon::Exclamation, QStringLiteral("FT847-Vantorel:"));
        else if (DeviceBox->count() == 0)
            msgBox(QStringLiteral("No sound device found!"), MsgIcon::Critical, QStringLiteral("FT847-Vantorel:"));
        else
            DeviceBox->setCurrentIndex(0);
    });
}

// Hiding the view takes it out of the layout, and the fixed height follows it: 540 pixels with the
// settings, 109 without. Both have to change together.
void DtmfDecoderWindow::showSettings(bool on)
{
    settingsView->setVisible(on);
    setFixedHeight(on ? kSettingsHeight : kCompactHeight);
}

// isHidden() tells what showSettings() asked for. isVisible() would also be false whenever the
// window itself is not on screen.
bool DtmfDecoderWindow::settingsShown() const { return !settingsView->isHidden(); }

void DtmfDecoderWindow::Close_Click() { Instance::unload(); }

void DtmfDecoderWindow::closeEvent(QCloseEvent *event)
{
    // The title bar's close box: the same as "exit".
    event->accept();
    // The decoder is closed and the window deleted only if the holder gives this window up here;
    // otherwise nothing more is done. deleteLater() is needed because this handler is still
    // running inside the object.
    if (Instance::release(this)) {
        m_decoder.close();
        deleteLater();
    }
}

// Passes loadWindow along, so callers get a window whose load() is taken care of by the holder.
DtmfDecoderWindow &frmDTMFDEC() { return Instance::get(&loadWindow); }
DtmfDecoderWindow *dtmfDecoderWindow() { return Instance::current(); }

void registerDtmfDecoderWindow()
{
    // Registering creates no window. The window is first asked for when the open function runs,
    // which then places it at 0, 0.
    menus::registerWindow({
        .name = QStringLiteral("frmDTMFDEC"),
        .open = [] { placeAndShow(frmDTMFDEC(), 0, 0); },
        .menuItem = menus::MenuItem{menus::Menu::NetworkMisc, 70, QStringLiteral("TONE DTMF decoder"),
                                    QKeySequence(Qt::CTRL | Qt::Key_W)},
        .hint = QStringLiteral("starting D T M F decoder"),
    });
}

}  // namespace pelorin::voice
