/*
 * Lets the user set three timing values of the running radio on sliders and keeps them in the
 * settings store. Opening goes from the menu entry through the single instance to Form_Load, which
 * copies the stored numbers onto the sliders and labels and leaves the radio alone. From then on
 * data flows the other way: a mouse release on a slider signals its handlers, which write the
 * value to the radio, the store and the label. Slider value changes are not connected, so code can
 * set a slider without running a handler. The exit button and reject both end in
 * unloadFrmInterval.
 */
#include "settings/IntervalDialog.h"

#include "core/Radio.h"
#include "platform/SettingsStore.h"
#include "windows/Station.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace pelorin {

namespace {

const QString kApp = QStringLiteral("Vantorel");
const QString kIntervals = QStringLiteral("Intervals");
const QString kActual = QStringLiteral("actual setting: ");

// The single instance, made for the running station.
IntervalDialog *makeDialog(QWidget *parent) { return new IntervalDialog(theStation().radio(), parent); }

using Instance = SingleWindow<IntervalDialog, &hideAndDeleteLater<IntervalDialog>, &makeDialog>;

// Puts the stored position on the slider, a value above its range at its top. A text that is not a
// whole number, or one below the range, leaves the slider where it is.
void loadPosition(QSlider *slider, const QString &key)
{
    // The slider's present value serves as the default text, so a missing key parses back to the
    // same number and moves nothing. On a freshly built window that number is the radio's default
    // for this value.
    const QString text = SettingsStore::get(kApp, kIntervals, key, QString::number(slider->value()));
    if (const auto value = storedInterval(text, slider->minimum(), slider->maximum()))
        slider->setValue(*value);
}

}  // namespace

std::optional<int> storedInterval(const QString &text, int low, int high)
{
    bool ok = false;
    // Parsing in 64 bits lets a number too big for int still reach the clamp: "3000000000" gives
    // 255 on the delay slider. Trimming is needed for the pacing count, which Slider3_MouseUp
    // stores with a blank in front.
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok || value < low)
        return std::nullopt;
    return int(std::min<qlonglong>(value, high));
}

// ---- IntervalSlider ------------------------------------------------------------------------------

IntervalSlider::IntervalSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent) { }

// Moves the handle under the pointer first and then lets the base class handle the press, so a
// click on the track can go straight into a drag.
void IntervalSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && maximum() > minimum()) {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
        const QPoint at = event->position().toPoint();
        if (!handle.contains(at)) {
            // Jump to the clicked place; the press below then takes the handle there.
            const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
            // The handle's left edge can travel over the groove less one handle width, and half a
            // handle is taken off the click so that its middle lands there. With a 200 pixel
            // groove and a 10 pixel handle the span is 190; a click 100 pixels in gives pos 95,
            // which is 128 on a range of 1 to 255.
            const int span = groove.width() - handle.width();
            const int pos = at.x() - groove.x() - handle.width() / 2;
            setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), pos, std::max(1, span), opt.upsideDown));
        }
    }
    QSlider::mousePressEvent(event);
}

void IntervalSlider::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class finishes the drag first, so the handlers run by the signal read the final
    // value. The signal is sent whichever mouse button was released.
    QSlider::mouseReleaseEvent(event);
    emit mouseReleased();
}

// ---- IntervalDialog ------------------------------------------------------------------------------

IntervalDialog::IntervalDialog(Radio &radio, QWidget *parent) : QDialog(parent), m_radio(radio)
{
    setObjectName(QStringLiteral("frmInterval"));
    setWindowTitle(QStringLiteral("FT847-Vantorel interval configuration..."));
    buildDesign();
}

IntervalDialog::~IntervalDialog() = default;

void IntervalDialog::setPollInterval(int ms)
{
    // A 0 ms timer would fire on every pass of the event loop.
    m_radio.setPollInterval(std::max(1, ms));
}

// Creates the controls, lays them out and connects them, in that order. Frame1 must exist first,
// as the label and slider helpers make it the parent of what they create.
void IntervalDialog::buildDesign()
{
    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto *col = new QVBoxLayout(Frame1);

    auto label = [this](const QString &name, const QString &text, bool wrap) {
        auto *l = new QLabel(text, Frame1);
        l->setObjectName(name);
        l->setWordWrap(wrap);
        return l;
    };
    auto slider = [this](const QString &name, int min, int max, int value, int page) {
        auto *s = new IntervalSlider(Frame1);
        s->setObjectName(name);
        // The range goes in before the value because setValue clamps to the current range: a new
        // slider runs from 0 to 99 and would cut a pacing of 250 to 99.
        s->setRange(min, max);
        s->setValue(value);
        s->setSingleStep(1);
        s->setPageStep(page);
        s->setTickPosition(QSlider::TicksBelow);
        s->setTickInterval(1);
        return s;
    };

    const std::array<QString, 2> headings = {QStringLiteral("Timer setting for the delay-timer:"),
                                             QStringLiteral("Timer setting for the polling-timer:")};
    for (int i = 0; i < 2; ++i) {
        Label1[i] = label(QStringLiteral("Label1_%1").arg(i), headings[i], false);
        Label3[i] = label(QStringLiteral("Label3_%1").arg(i),
                          QStringLiteral("The higher this setting, the slower the program is !!! Please try "
                                         "values between 10 and 50, if you are running slower computers like "
                                         "Pentium II 300 Mhz."),
                          true);
        Label4[i] = label(QStringLiteral("Label4_%1").arg(i),
                          QStringLiteral("Computers with high speed processors need to be slowed down to "
                                         "match the needed communication speed between the transceiver and "
                                         "the computer."),
                          true);
        Label5[i] = label(QStringLiteral("Label5_%1").arg(i),
                          QStringLiteral("If you encounter some program-hangs, please try to in- or decrease "
                                         "the timer-value slightly..."),
                          true);
    }
    Label2 = label(QStringLiteral("Label2"), QString(), false);
    Label6 = label(QStringLiteral("Label6"), QString(), false);
    Label8 = label(QStringLiteral("Label8"), QString(), false);
    Label7 = label(QStringLiteral("Label7"),
                   QStringLiteral("Pacing selection (depends on your CPU (Central processing Unit)"), false);

    Slider1 = slider(QStringLiteral("Slider1"), kWaitMinMs, kWaitMaxMs, Radio::kDefaultWaitMs, 1);
    Slider2 = slider(QStringLiteral("Slider2"), kPollMinMs, kPollMaxMs, Radio::kDefaultPollMs, 1);
    Slider3 = slider(QStringLiteral("Slider3"), kPacingMin, kPacingMax, Radio::kDefaultPacing, 5);

    Text1 = new QPlainTextEdit(Frame1);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    Text1->setPlainText(QStringLiteral("If your CPU speed is +/- 700Mhz, then your selection should be +/- 250 \n"
                                       "If your CPU speed is +/- 2Ghz, then your selection should be +/- 500\n"));
    Text1->setFixedHeight(Text1->fontMetrics().lineSpacing() * 3 + 12);

    auto addBlock = [col](QLabel *heading, QLabel *value, QSlider *s, std::initializer_list<QLabel *> help) {
        auto *row = new QHBoxLayout;
        row->addWidget(heading);
        row->addWidget(value);
        row->addStretch();
        col->addLayout(row);
        col->addWidget(s);
        for (QLabel *h : help)
            col->addWidget(h);
    };
    addBlock(Label1[0], Label2, Slider1, {Label3[0], Label4[0], Label5[0]});
    col->addSpacing(8);
    addBlock(Label1[1], Label6, Slider2, {Label3[1], Label4[1], Label5[1]});
    col->addSpacing(8);
    col->addWidget(Label8);
    col->addWidget(Label7);
    col->addWidget(Slider3);
    col->addWidget(Text1);

    Command1 = new QPushButton(QStringLiteral("exit"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);

    auto *top = new QVBoxLayout(this);
    top->addWidget(Frame1);
    top->addLayout(buttons);
    setMinimumWidth(560);

    // A mouse action on a slider runs its mouse-release handler and then its click handler.
    connect(Slider1, &IntervalSlider::mouseReleased, this, [this] {
        slider1_MouseUp();
        crossbandSpeedSlider_Click();
    });
    connect(Slider2, &IntervalSlider::mouseReleased, this, [this] {
        slider2_MouseUp();
        slider2_Click();
    });
    connect(Slider3, &IntervalSlider::mouseReleased, this, [this] { Slider3_MouseUp(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

void IntervalDialog::Form_Load()
{
    // Only the sliders and their labels: the values in use stay as they are until a release.
    loadPosition(Slider1, QStringLiteral("Wait"));
    // The label is read back from the slider, not from the stored text, so a stored "400" shows as
    // the 255 it was cut to.
    Label2->setText(kActual + QString::number(Slider1->value()));
    loadPosition(Slider2, QStringLiteral("Poll"));
    Label6->setText(kActual + QString::number(Slider2->value()));
    loadPosition(Slider3, QStringLiteral("Pacing"));
    Label8->setText(kActual + QString::number(Slider3->value()));
}

// Serves Slider1, whatever its name suggests, and runs after slider1_MouseUp on a release. The
// radio takes the new wait first, and the stored text is made from the radio's value.
void IntervalDialog::crossbandSpeedSlider_Click()
{
    m_radio.WaitMs = Slider1->value();
    SettingsStore::save(kApp, kIntervals, QStringLiteral("Wait"), QString::number(m_radio.WaitMs));
    Label2->setText(kActual + QString::number(Slider1->value()));
}

void IntervalDialog::slider1_MouseUp() { Label2->setText(kActual + QString::number(Slider1->value())); }

void IntervalDialog::slider2_Click()
{
    m_radio.PollMs = Slider2->value();
    SettingsStore::save(kApp, kIntervals, QStringLiteral("Poll"), QString::number(m_radio.PollMs));
    Label6->setText(kActual + QString::number(Slider2->value()));
    // PollMs and the timer's interval are separate and have to agree, so both are set from the
    // same slider value.
    setPollInterval(Slider2->value());
}

void IntervalDialog::slider2_MouseUp()
{
    Label6->setText(kActual + QString::number(Slider2->value()));
    setPollInterval(Slider2->value());
}

void IntervalDialog::Slider3_MouseUp()
{
    // The blank in front becomes part of the stored text, as in " 250"; storedInterval trims it
    // off when the window loads again.
    m_radio.PacingLimit = QLatin1Char(' ') + QString::number(Slider3->value());
    Label8->setText(kActual + QString::number(Slider3->value()));
    SettingsStore::save(kApp, kIntervals, QStringLiteral("Pacing"), m_radio.PacingLimit);
}

// This takes down the dialog it is running in, so no member may be touched after the call.
void IntervalDialog::Command1_Click() { unloadFrmInterval(); }

// QDialog sends both the Escape key and the close box here.
void IntervalDialog::reject() { Command1_Click(); }

// ---- The single instance -------------------------------------------------------------------------

IntervalDialog &frmInterval()
{
    return Instance::get([](IntervalDialog &dialog) { dialog.Form_Load(); });
}

bool frmIntervalLoaded() { return Instance::loaded(); }

void unloadFrmInterval() { Instance::unload(); }

void showIntervalDialog(QWidget *root)
{
    IntervalDialog &dialog = frmInterval();
    // 1000 / 15.0 rounds to 67 pixels below the main window's top. Without a root the window is
    // not moved.
    if (root)
        dialog.move(root->pos() + QPoint(0, qRound(1000 / 15.0)));
    dialog.setModal(false);
    dialog.show();
    // Showing a window that is already open does not bring it forward, hence the raise and the
    // activation.
    dialog.raise();
    dialog.activateWindow();
}

void registerIntervalWindow()
{
    // The parent is looked up when the entry is used, not at registration, so registering does not
    // depend on the main window.
    menus::registerWindow({
        .name = QStringLiteral("frmInterval"),
        .open = [] { showIntervalDialog(windowParent()); },
        .menuItem = menus::MenuItem{menus::Menu::Configuration, 90, QStringLiteral("U&pdate intervals"),
                                    QKeySequence(Qt::CTRL | Qt::Key_O)},
        .hint = QStringLiteral("loading update interval settings"),
    });
}

}  // namespace pelorin
