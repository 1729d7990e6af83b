/*
 * Shows the shared rotor object in a window and passes the user's actions on to it. The
 * constructor builds the controls on two stacked pages, a working panel and an info text; clicks,
 * slider releases and typed offsets become calls on the rotor. The rotor answers with changed(),
 * on which refresh() redraws from its state, so the window needs no rotor data of its own. Showing
 * and hiding set the rotor's view flag, which special memories depend on, and closing ends the
 * conversation.
 */
#include "satellite/ArsRotorWindow.h"
#include "windows/Controls.h"

#include "satellite/ArsRotor.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pelorin {

namespace {

using Instance = SingleWindow<ArsRotorWindow>;

// The first call creates the rotor, which then outlives the window.
ArsRotor &rotor() { return ArsRotor::instance(); }

// QColor::name() gives the "#rrggbb" form, so QColor(192, 0, 0) becomes "QLabel { color: #c00000;
// }".
QString colourStyle(const QColor &c) { return QStringLiteral("QLabel { color: %1; }").arg(c.name()); }

}  // namespace

ArsRotorWindow::ArsRotorWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ARSROTOR"));
    // Both pages live in this one window, and only the current one is visible.
    m_pages = new QStackedLayout(this);
    m_mainPanel = new QWidget(this);
    m_pages->addWidget(m_mainPanel);
    auto *rows = new QVBoxLayout(m_mainPanel);
    auto *main = new QHBoxLayout;
    rows->addLayout(main);

    // "Interface correction" and "Manual commands" share one place; the commands start hidden.
    m_sharedPlace = new QStackedWidget(m_mainPanel);
    Frame8 = new QGroupBox(QStringLiteral("Interface correction"), m_sharedPlace);
    auto *cg = new QGridLayout(Frame8);
    Check2 = new QCheckBox(QStringLiteral("turn on correction"), Frame8);
    cg->addWidget(Check2, 0, 0, 1, 3);
    cg->addWidget(new QLabel(QStringLiteral("AZ"), Frame8), 1, 1);
    cg->addWidget(new QLabel(QStringLiteral("EL"), Frame8), 1, 2);
    cg->addWidget(new QLabel(QStringLiteral("CW"), Frame8), 2, 0);
    cg->addWidget(new QLabel(QStringLiteral("CCW"), Frame8), 3, 0);
    // Builds one offset box and ties it to its setting. textEdited fires for typing but not for
    // setText(), so refresh() filling the box does not store the text again.
    auto offsetBox = [&](ArsRotor::Offset o, int row, int col) {
        auto *e = new QLineEdit(Frame8);
        e->setFixedWidth(50);
        cg->addWidget(e, row, col);
        connect(e, &QLineEdit::textEdited, this, [o](const QString &t) { rotor().setOffsetText(o, t); });
        return e;
    };
    // Column 1 is azimuth and column 2 elevation, which is why Text5 comes before Text4 in the CCW
    // row.
    Text2 = offsetBox(ArsRotor::AzCw, 2, 1);
    Text3 = offsetBox(ArsRotor::ElCw, 2, 2);
    Text5 = offsetBox(ArsRotor::AzCcw, 3, 1);
    Text4 = offsetBox(ArsRotor::ElCcw, 3, 2);
    cg->setRowStretch(4, 1);
    Frame2 = new QGroupBox(QStringLiteral("Manual commands"), m_sharedPlace);
    auto *reads = new QVBoxLayout(Frame2);
    reads->setSpacing(2);
    // Pairs each caption with a rotor method, so another read button needs only another row here.
    const std::pair<const char *, void (ArsRotor::*)()> readButtons[] = {
        {"read status", &ArsRotor::readStatus},
        {"read digital AZ", &ArsRotor::readDigitalAzimuth},
        {"read digital EL", &ArsRotor::readDigitalElevation},
        {"read  AZ", &ArsRotor::readAzimuth},
        {"read  EL", &ArsRotor::readElevation},
    };
    for (const auto &[caption, action] : readButtons) {
        auto *b = new QPushButton(QLatin1String(caption), Frame2);
        reads->addWidget(b);
        // The method pointer is copied into the lambda because the array is gone once the
        // constructor returns, and C++17 does not allow a structured binding to be captured by
        // name.
        connect(b, &QPushButton::clicked, this, [a = action] { (rotor().*a)(); });
    }
    m_sharedPlace->addWidget(Frame8);
    m_sharedPlace->addWidget(Frame2);
    m_sharedPlace->setCurrentWidget(Frame8);
    main->addWidget(m_sharedPlace);

    Frame3 = new QGroupBox(QStringLiteral("Manual rotor control"), m_mainPanel);
    auto *mg = new QGridLayout(Frame3);
    mg->addWidget(new QLabel(QStringLiteral("Azimuth slider control"), Frame3), 0, 0, 1, 2);
    Slider1 = new QSlider(Qt::Horizontal, Frame3);
    // A slider unit is one degree, so a page step moves by 5°.
    Slider1->setPageStep(5);
    mg->addWidget(Slider1, 1, 0, 1, 2);
    Option3 = new QRadioButton(QStringLiteral("360°"), Frame3);
    Option4 = new QRadioButton(QStringLiteral("450°"), Frame3);
    mg->addWidget(Option3, 2, 0);
    mg->addWidget(Option4, 2, 1);
    mg->addWidget(new QLabel(QStringLiteral("Elevation slider control"), Frame3), 3, 0, 1, 2);
    Slider2 = new QSlider(Qt::Horizontal, Frame3);
    Slider2->setPageStep(5);
    mg->addWidget(Slider2, 4, 0, 1, 2);
    Option1 = new QRadioButton(QStringLiteral("90°"), Frame3);
    Option2 = new QRadioButton(QStringLiteral("180°"), Frame3);
    mg->addWidget(Option1, 5, 0);
    mg->addWidget(Option2, 5, 1);
    // Radio buttons with one parent exclude each other, so without separate groups choosing 180°
    // would clear the 360° or 450° choice.
    for (auto pair : {std::pair{Option3, Option4}, std::pair{Option1, Option2}}) {
        auto *g = new QButtonGroup(this);
        g->addButton(pair.first);
        g->addButton(pair.second);
    }
    main->addWidget(Frame3);
    // sliderReleased comes at the end of a drag, so the rotor gets one target and not every
    // position on the way.
    connect(Slider1, &QSlider::sliderReleased, this, [this] { rotor().azimuthSliderReleased(Slider1->value()); });
    connect(Slider2, &QSlider::sliderReleased, this, [this] { rotor().elevationSliderReleased(Slider2->value()); });
    // The width goes to the rotor, whose changed() then makes refresh() set the slider's new
    // maximum.
    onChosen(Option3, this, [] { rotor().setWideAzimuth(false); });
    onChosen(Option4, this, [] { rotor().setWideAzimuth(true); });
    onChosen(Option1, this, [] { rotor().setWideElevation(false); });
    onChosen(Option2, this, [] { rotor().setWideElevation(true); });

    Frame6 = new QGroupBox(QStringLiteral("Actual rotor data"), m_mainPanel);
    auto *dg = new QGridLayout(Frame6);
    // Takes the label member by reference because it creates the label and assigns it. The minimum
    // width keeps the column from collapsing while there is no reply.
    auto row = [&](const char *caption, QLabel *&label, int r) {
        dg->addWidget(new QLabel(QLatin1String(caption), Frame6), r, 0);
        label = new QLabel(Frame6);
        label->setMinimumWidth(80);
        dg->addWidget(label, r, 1);
    };
    row("AZ :", Label5, 0);
    row("EL :", Label6, 1);
    row("DAZ:", Label11, 2);
    row("DEL:", Label10, 3);
    // Spans both columns because the status text explains itself and has no caption.
    Label9 = new QLabel(Frame6);
    dg->addWidget(Label9, 4, 0, 1, 2);
    Check1 = new QCheckBox(QStringLiteral("read auto."), Frame6);
    dg->addWidget(Check1, 5, 0, 1, 2);
    main->addWidget(Frame6);
    onToggled(Check1, this, [](bool on) { rotor().setAutoRead(on); });

    Frame4 = new QGroupBox(QStringLiteral("Automatic operation"), m_mainPanel);
    auto *ag = new QVBoxLayout(Frame4);
    ag->setSpacing(2);
    chkSATTracker = new QCheckBox(QStringLiteral("Satellite-tracker AZ-EL  to ARS-DDE"), Frame4);
    Label14 = new QLabel(Frame4);
    Label15 = new QLabel(Frame4);
    chkEasyMEM =
        new QCheckBox(QStringLiteral("When using special memories, AZ/EL - data will be send to ARS-DDE"), Frame4);
    // The feed lines stand in the same row as the feed box, while the long second caption spans
    // the full width below.
    auto *ag2 = new QGridLayout;
    ag->addLayout(ag2);
    ag2->addWidget(chkSATTracker, 0, 0);
    ag2->addWidget(Label14, 0, 1);
    ag2->addWidget(Label15, 0, 2);
    ag2->addWidget(chkEasyMEM, 1, 0, 1, 3);
    rows->addWidget(Frame4);
    onToggled(chkSATTracker, this, [](bool on) { rotor().setFeed(on); });
    onToggled(chkEasyMEM, this, [](bool on) { rotor().setEasyMem(on); });
    onToggled(Check2, this, [](bool on) { rotor().setCorrection(on); });

    auto *buttons = new QVBoxLayout;
    Command2 = new QPushButton(QStringLiteral("connect"), m_mainPanel);
    Command10 = new QPushButton(QStringLiteral("read  status"), m_mainPanel);
    Command7 = new QPushButton(QStringLiteral("info abt. ARS"), m_mainPanel);
    Command1 = new QPushButton(QStringLiteral("exit"), m_mainPanel);
    Text1 = new QLineEdit(m_mainPanel);
    // Read-only because refresh() overwrites it with the last command or reply.
    Text1->setReadOnly(true);
    Text1->setFixedWidth(90);
    buttons->addWidget(Command2);
    buttons->addWidget(Command10);
    buttons->addWidget(Command7);
    buttons->addWidget(Text1);
    buttons->addStretch();
    buttons->addWidget(Command1);
    main->addLayout(buttons);
    connect(Command2, &QPushButton::clicked, this, [] { rotor().connectRotor(); });
    connect(Command10, &QPushButton::clicked, this, [] { rotor().readAll(); });
    connect(Command7, &QPushButton::clicked, this, &ArsRotorWindow::Command7_Click);
    // Goes through close(), so the button and the window's own close control both end in
    // closeEvent().
    connect(Command1, &QPushButton::clicked, this, [this] { close(); });

    // A page in the stack and not a dialog, so the link and its timer go on while it is shown.
    Frame5 = new QGroupBox(QStringLiteral("Info about the ARS rotor interface"), this);
    auto *ig = new QVBoxLayout(Frame5);
    auto *info = new QLabel(QStringLiteral("The ARS rotor program drives the rotor; this window talks to it over its "
                                           "DDE interface (service ARSWIN, topic RCI, item AZIMUTH).\n\n"
                                           "Start the ARS rotor program with its DDE interface on, then press "
                                           "\"connect\"."),
                            Frame5);
    info->setWordWrap(true);
    ig->addWidget(info);
    ig->addStretch();
    Command8 = new QPushButton(QStringLiteral("close"), Frame5);
    ig->addWidget(Command8, 0, Qt::AlignRight);
    m_pages->addWidget(Frame5);
    m_pages->setCurrentWidget(m_mainPanel);
    connect(Command8, &QPushButton::clicked, this, &ArsRotorWindow::Command8_Click);

    // With this window as the receiver, Qt drops the connection when the window is destroyed,
    // while the rotor lives on.
    connect(&rotor(), &ArsRotor::changed, this, &ArsRotorWindow::refresh);
    // Comes last because it writes to controls created throughout the constructor; the rotor may
    // already hold a state to show.
    refresh();
}

// Redraws from the rotor at each changed(), whatever the cause. It must not call anything that
// emits changed(), or it would start itself again.
void ArsRotorWindow::refresh()
{
    ArsRotor &r = rotor();
    setWindowTitle(r.caption());
    Label5->setText(r.reply(ArsRotor::AzimuthReply));
    Label6->setText(r.reply(ArsRotor::ElevationReply));
    Label11->setText(r.reply(ArsRotor::DigitalAzimuthReply));
    Label10->setText(r.reply(ArsRotor::DigitalElevationReply));
    Label9->setText(r.reply(ArsRotor::StatusReply));
    Label9->setStyleSheet(colourStyle(r.statusColour()));
    Label14->setText(r.feedLine(0));
    Label15->setText(r.feedLine(1));
    Label14->setStyleSheet(colourStyle(r.feedColour()));
    Label15->setStyleSheet(colourStyle(r.feedColour()));
    Text1->setText(r.linkText());
    // Maximum before value: a QSlider holds its value within the range, so with an old maximum of
    // 360 an azimuth of 400 would be cut to 360.
    Slider1->setMaximum(r.azimuthMaximum());
    Slider2->setMaximum(r.elevationMaximum());
    // A slider being dragged is left alone; otherwise a reply arriving during the drag would pull
    // it away from the user.
    if (!Slider1->isSliderDown())
        Slider1->setValue(r.sliderAzimuth());
    if (!Slider2->isSliderDown())
        Slider2->setValue(r.sliderElevation());
    // Each pair is exclusive, so checking the chosen button is enough to clear the other.
    showChecked(r.wideAzimuth() ? Option4 : Option3, true);
    showChecked(r.wideElevation() ? Option2 : Option1, true);
    showChecked(Check1, r.autoRead());
    showChecked(Check2, r.correction());
    showChecked(chkSATTracker, r.feedOn());
    showChecked(chkEasyMEM, r.easyMem());
    const std::pair<QLineEdit *, ArsRotor::Offset> offsets[] = {
        {Text2, ArsRotor::AzCw}, {Text3, ArsRotor::ElCw}, {Text5, ArsRotor::AzCcw}, {Text4, ArsRotor::ElCcw}};
    // Written only when different, because setText() moves the cursor to the end and would disturb
    // typing in the middle of a number.
    for (const auto &[edit, o] : offsets)
        if (edit->text() != r.offsetText(o))
            edit->setText(r.offsetText(o));
}

void ArsRotorWindow::Command7_Click() { m_pages->setCurrentWidget(Frame5); }

// Leaving the info page also swaps the correction box for the manual commands; a newly built
// window starts with the correction box again.
void ArsRotorWindow::Command8_Click()
{
    m_pages->setCurrentWidget(m_mainPanel);
    m_sharedPlace->setCurrentWidget(Frame2);
}

bool ArsRotorWindow::infoShown() const { return m_pages->currentWidget() == Frame5; }

// The cast holds because the pages put into m_sharedPlace are group boxes; a page of another type
// would break it.
QGroupBox *ArsRotorWindow::sharedPlaceGroup() const { return static_cast<QGroupBox *>(m_sharedPlace->currentWidget()); }

void ArsRotorWindow::showEvent(QShowEvent *event)
{
    // Without this flag readPosition() answers nothing and takesSpecialMemories() is false, even
    // on an open link.
    rotor().setViewShown(true);
    QWidget::showEvent(event);
}

void ArsRotorWindow::hideEvent(QHideEvent *event)
{
    // Qt can also send hide events when the window system minimizes a window, which then counts as
    // not shown.
    rotor().setViewShown(false);
    QWidget::hideEvent(event);
}

void ArsRotorWindow::closeEvent(QCloseEvent *event)
{
    // Comes first, while the controls still exist, because its changed() signal runs refresh()
    // once more. unload() stands last, after the final use of the event.
    rotor().exit();
    rotor().setViewShown(false);
    event->accept();
    Instance::unload();
}

ArsRotorWindow *arsRotorWindow() { return Instance::current(); }

void showArsRotorWindow() { placeAndShow(Instance::get(), 0, 0); }

// Hands over an opener and not a window, so registering builds nothing; the window is made and
// placed when the opener runs.
void registerArsRotorWindow()
{
    menus::registerWindow({
        .name = QStringLiteral("ARSROTOR"),
        .open = [] { showArsRotorWindow(); },
        .menuItem = menus::MenuItem{menus::Menu::NetworkMisc, 10, QStringLiteral("&ARS rotor"),
                                    QKeySequence(Qt::CTRL | Qt::Key_P)},
        .hint = QStringLiteral("rotator interface"),
    });
}

}  // namespace pelorin
