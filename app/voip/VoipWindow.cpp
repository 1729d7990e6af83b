/*
 * Shows the state of a VoipCall and hands the user's actions back to it, keeping no call state of
 * its own. Data goes round in one direction: a control's signal calls a VoipCall setter, the call
 * emits changed() when its Controls have moved, and draw() copies them into the widgets. The
 * m_drawing flag separates the two halves, so that a redraw is not taken for a user's action. The
 * two call dialogs are opened and hidden by the call's signals, and their answers go back to it.
 * Opening loads the call before the window is fetched, and closing ends the call before the window
 * goes.
 */
#include "voip/VoipWindow.h"

#include "remote/Accessories.h"
#include "voip/CallDialogs.h"
#include "voip/VoipCall.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace pelorin::voip {

namespace {

// Sizes below are written in twips, 15 to a pixel: 240 gives 16 pixels and 2940 gives 196. The
// sums used here divide evenly, so integer division loses nothing.
constexpr int kTwipsPerPixel = 15;
const QString kRed = QStringLiteral("background-color: rgb(255, 0, 0);");
const QString kGreen = QStringLiteral("background-color: rgb(0, 255, 0);");

// The call is closed first, while the window that refers to it still exists. The VoipCall is not
// owned by the window and stays for the next one.
void unloadWindow(VoipWindow &window)
{
    window.call().close();
    hideAndDeleteLater(window);
}
// A window made after an earlier one was closed is bound to the same VoipCall, so reopening does
// not create a second call.
VoipWindow *makeWindow(QWidget *parent) { return new VoipWindow(VoipCall::instance(), parent); }
using Instance = SingleWindow<VoipWindow, &unloadWindow, &makeWindow>;

// The range is the percent that Controls holds and the volume and silence setters take, so values
// pass both ways without scaling.
QScrollBar *slider(QWidget *parent)
{
    auto *bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setRange(0, 100);
    bar->setPageStep(10);
    bar->setSingleStep(1);
    return bar;
}

// Checkable, so the button reports through toggled(bool) as a check box does and draw() can show
// it pressed.
QPushButton *toggle(const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setCheckable(true);
    return b;
}

// A square of 16 pixels that starts green; draw() turns it red and back by replacing the style
// sheet.
QLabel *lamp(QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setFixedSize(240 / kTwipsPerPixel, 240 / kTwipsPerPixel);
    l->setFrameShape(QFrame::Box);
    l->setStyleSheet(kGreen);
    return l;
}

}  // namespace

VoipWindow::VoipWindow(VoipCall &call, QWidget *parent) : QWidget(parent, Qt::Window), m_call(call)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("FT847-Vantorel VoIP (Voice over IP) TCP/IP realtime AF audio streaming v.1.2"));
    auto *layout = new QGridLayout(this);

    // A level meter: the frame, the bar inside it and the peak lamp at its right end.
    auto meter = [this](int i, QWidget *parent) {
        // The row is 212 pixels wide: the frame takes 0 to 195 and the lamp starts at 195, sharing
        // the frame's last pixel column. The bar is a child of the frame, so it moves with it and
        // is placed one pixel inside its border, 14 pixels high. The row has no layout, which is
        // what lets draw() resize the bar freely.
        auto *row = new QWidget(parent);
        row->setFixedSize((2940 + 240) / kTwipsPerPixel, 240 / kTwipsPerPixel);
        lblFront[i] = new QLabel(row);
        lblFront[i]->setFrameShape(QFrame::Box);
        lblFront[i]->setGeometry(0, 0, 2940 / kTwipsPerPixel, 240 / kTwipsPerPixel);
        lblBack[i] = new QLabel(lblFront[i]);
        lblBack[i]->setStyleSheet(QStringLiteral("background-color: rgb(255, 128, 0);"));
        lblBack[i]->setGeometry(1, 1, 1, 240 / kTwipsPerPixel - 2);
        lblMaxim[i] = lamp(row);
        lblMaxim[i]->move((2940 - 15) / kTwipsPerPixel, 0);
        return row;
    };

    fraMicro = new QGroupBox(QStringLiteral("Microphone "), this);
    auto *mic = new QGridLayout(fraMicro);
    chkMute = new QCheckBox(QStringLiteral("Mute (outgoing audio stream)"), fraMicro);
    mic->addWidget(chkMute, 0, 0, 1, 3);
    mic->addWidget(new QLabel(QStringLiteral("Volume:"), fraMicro), 1, 0);
    hMicro = slider(fraMicro);
    mic->addWidget(hMicro, 1, 1, 1, 2);
    mic->addWidget(new QLabel(QStringLiteral("Silence:"), fraMicro), 2, 0);
    scrSilence = slider(fraMicro);
    mic->addWidget(scrSilence, 2, 1, 1, 2);
    mic->addWidget(new QLabel(QStringLiteral("Level:"), fraMicro), 3, 0);
    // Index 1 is capture in Controls::level and Controls::peakRed; the speakers' meter takes index
    // 0. Swapping them would show each level in the other box.
    mic->addWidget(meter(1, fraMicro), 3, 1);
    lblRec = lamp(fraMicro);
    mic->addWidget(lblRec, 3, 2);

    fraSpeakers = new QGroupBox(QStringLiteral("Speakers:"), this);
    auto *spk = new QGridLayout(fraSpeakers);
    Check3 = new QCheckBox(QStringLiteral("Mute (speaker output only)"), fraSpeakers);
    spk->addWidget(Check3, 0, 0, 1, 3);
    spk->addWidget(new QLabel(QStringLiteral("Volume:"), fraSpeakers), 1, 0);
    hSpeakers = slider(fraSpeakers);
    spk->addWidget(hSpeakers, 1, 1, 1, 2);
    spk->addWidget(new QLabel(QStringLiteral("Level:"), fraSpeakers), 2, 0);
    spk->addWidget(meter(0, fraSpeakers), 2, 1);
    lblPlay = lamp(fraSpeakers);
    spk->addWidget(lblPlay, 2, 2);
    spk->setRowStretch(3, 1);

    Frame1 = new QGroupBox(QStringLiteral("Connection parameter"), this);
    auto *conn = new QGridLayout(Frame1);
    conn->addWidget(new QLabel(QStringLiteral("Use TCP port:"), Frame1), 0, 0);
    txtPortNumber = new QLineEdit(QStringLiteral("11500"), Frame1);
    txtPortNumber->setMaximumWidth(70);
    conn->addWidget(txtPortNumber, 0, 1);
    chkStart = toggle(QStringLiteral("Start"), Frame1);
    conn->addWidget(chkStart, 0, 2);
    // Check5 lies exactly over chkTalk and covers it while shown.
    auto *talkPlace = new QWidget(Frame1);
    auto *talkStack = new QGridLayout(talkPlace);
    talkStack->setContentsMargins(0, 0, 0, 0);
    chkTalk = toggle(QStringLiteral("Connect"), talkPlace);
    Check5 = toggle(QStringLiteral("Disconnect"), talkPlace);
    talkStack->addWidget(chkTalk, 0, 0);
    // Both buttons sit in the same cell, and Check5 was created after chkTalk, so it is stacked
    // above it. Creating them the other way round would leave chkTalk on top.
    talkStack->addWidget(Check5, 0, 0);
    conn->addWidget(talkPlace, 0, 3);
    conn->addWidget(new QLabel(QStringLiteral("Status:"), Frame1), 1, 0);
    Label4 = new QLabel(Frame1);
    conn->addWidget(Label4, 1, 1, 1, 3);

    Frame2 = new QGroupBox(this);
    auto *opts = new QVBoxLayout(Frame2);
    Check4 = new QCheckBox(QStringLiteral("automatically initialize connection parameter (Start)"), Frame2);
    Check2 = new QCheckBox(
        QStringLiteral("automatically try to connect to VoIP server when there is a TCP/IP remote request"), Frame2);
    Check1 = new QCheckBox(QStringLiteral("automatically accept incoming connection request"), Frame2);
    for (QCheckBox *b : {Check4, Check2, Check1})
        opts->addWidget(b);

    fraTest = new QGroupBox(QStringLiteral("For Local Testing"), this);
    auto *tests = new QGridLayout(fraTest);
    chkTestIncoming = new QCheckBox(QStringLiteral("Test Incoming"), fraTest);
    chkTestOutgoing1 = new QCheckBox(QStringLiteral("Test Outgoing 1"), fraTest);
    chkTestOutgoing2 = new QCheckBox(QStringLiteral("Test Outgoing 2"), fraTest);
    chkTestPlayRec = new QCheckBox(QStringLiteral("Test Play/Rec"), fraTest);
    tests->addWidget(chkTestIncoming, 0, 0);
    tests->addWidget(chkTestOutgoing1, 0, 1);
    tests->addWidget(chkTestOutgoing2, 1, 0);
    tests->addWidget(chkTestPlayRec, 1, 1);
    tests->addWidget(new QLabel(QStringLiteral("Connection Latency (millisec):"), fraTest), 2, 0);
    lblLat = new QLabel(fraTest);
    tests->addWidget(lblLat, 2, 1);
    tests->addWidget(new QLabel(QStringLiteral("Last sent packet size (bytes):"), fraTest), 3, 0);
    lblPckt = new QLabel(fraTest);
    tests->addWidget(lblPckt, 3, 1);

    cmdExit = new QPushButton(QStringLiteral("Exit"), this);
    lblStatus = new QLabel(this);
    lblStatus->setFrameShape(QFrame::Panel);
    lblStatus->setFrameShadow(QFrame::Sunken);

    layout->addWidget(fraMicro, 0, 0);
    layout->addWidget(fraSpeakers, 0, 1);
    layout->addWidget(Frame1, 1, 0);
    layout->addWidget(Frame2, 1, 1);
    layout->addWidget(fraTest, 2, 0);
    layout->addWidget(cmdExit, 2, 1, Qt::AlignRight | Qt::AlignBottom);
    layout->addWidget(lblStatus, 3, 0, 1, 2);

    poInc = new frmIncoming(this);
    poOut = new frmOutgoing(this);
    poOut->loadHosts();

    // The user's actions, on the controls' states (a click, the keyboard, an accessibility Toggle or
    // the program alike); a redraw from the call's state runs none of them.
    auto user = [this](auto *sender, auto signal, auto act) {
        // setChecked() and setValue() emit their signals at once when the value changes, so the
        // flag is still set when this runs during draw(). Without the test a redraw would call the
        // setters again, as if the user had acted. Connect a new control through this helper if
        // draw() writes to it.
        connect(sender, signal, this, [this, act](auto... args) {
            if (!m_drawing)
                act(args...);
        });
    };
    user(chkStart, &QPushButton::toggled, [this](bool on) { m_call.setStart(on); });
    user(chkTalk, &QPushButton::toggled, [this](bool on) { m_call.setTalk(on); });
    // "Disconnect" is shown pressed while connected: released in any way, it hangs up.
    user(Check5, &QPushButton::toggled, [this](bool on) {
        // Only the release counts; becoming pressed is what draw() does when a connection is
        // shown, and a press by other means has no action here.
        if (!on)
            m_call.Check5_MouseUp();
    });
    user(chkMute, &QCheckBox::toggled, [this](bool on) { m_call.setMute(on); });
    user(Check3, &QCheckBox::toggled, [this](bool on) { m_call.setSpeakerMute(on); });
    user(Check1, &QCheckBox::toggled, [this](bool on) { m_call.setAutoAccept(on); });
    user(Check2, &QCheckBox::toggled, [this](bool on) { m_call.setAutoConnect(on); });
    user(Check4, &QCheckBox::toggled, [this](bool on) { m_call.setAutoStart(on); });
    user(hMicro, &QScrollBar::valueChanged, [this](int v) { m_call.setMicVolume(v); });
    user(hSpeakers, &QScrollBar::valueChanged, [this](int v) { m_call.setSpeakerVolume(v); });
    user(scrSilence, &QScrollBar::valueChanged, [this](int v) { m_call.setSilence(v); });
    // textEdited comes from editing in the field and not from setText(), unlike the signals used
    // for the other controls.
    user(txtPortNumber, &QLineEdit::textEdited, [this](const QString &t) { m_call.setPortText(t); });
    using T = VoipCall::Test;
    user(chkTestIncoming, &QCheckBox::toggled, [this](bool on) { m_call.setTest(T::Incoming, on); });
    user(chkTestOutgoing1, &QCheckBox::toggled, [this](bool on) { m_call.setTest(T::Outgoing1, on); });
    user(chkTestOutgoing2, &QCheckBox::toggled, [this](bool on) { m_call.setTest(T::Outgoing2, on); });
    user(chkTestPlayRec, &QCheckBox::toggled, [this](bool on) { m_call.setTest(T::PlayRec, on); });
    // Exit takes the same way out as the window's close button, through closeEvent().
    connect(cmdExit, &QPushButton::clicked, this, [] { Instance::unload(); });

    connect(poInc, &frmIncoming::Accept, this, [this](int id, const QString &host) { m_call.poInc_Accept(id, host); });
    connect(poInc, &frmIncoming::Reject, this, [this] { m_call.poInc_Reject(); });
    connect(poOut, &frmOutgoing::Connect, this, [this](const QString &host) { m_call.poOut_Connect(host); });
    connect(poOut, &frmOutgoing::Cancelled, this, [this] { m_call.poOut_Cancelled(); });

    connect(&m_call, &VoipCall::changed, this, &VoipWindow::draw);
    // The request's details are set before the dialog opens, so it does not appear with those of
    // an earlier one. The id travels with the request and comes back in Accept, which lets the
    // call tell which request was answered.
    connect(&m_call, &VoipCall::incomingAsked, this, [this](int id, const QString &host) {
        poInc->SetInfo(id, host);
        poInc->open();
    });
    connect(&m_call, &VoipCall::incomingDone, poInc, &QWidget::hide);
    connect(&m_call, &VoipCall::outgoingAsked, poOut, [this] { poOut->open(); });
    connect(&m_call, &VoipCall::outgoingDone, poOut, &QWidget::hide);
    // The call may have been started before this window was made, so its present state is drawn
    // now and not at the next changed().
    draw();
}

VoipWindow::~VoipWindow() = default;

// Rewrites the controls from the call's state rather than tracking what moved, so a single
// changed() signal is enough. A control the user has just altered is also set back here if the
// call did not take the change over.
void VoipWindow::draw()
{
    m_drawing = true;
    const Controls &c = m_call.controls();
    txtPortNumber->setText(c.txtPortNumber);
    // The port can be edited only while chkStart is off.
    txtPortNumber->setEnabled(!c.chkStart);
    chkStart->setChecked(c.chkStart);
    chkTalk->setChecked(c.chkTalk);
    chkTalk->setText(c.chkTalkCaption);
    chkTalk->setEnabled(c.chkStart);
    Check5->setVisible(c.Check5);
    Check5->setChecked(c.Check5);
    Label4->setText(c.Label4);
    lblStatus->setText(c.lblStatus);
    Check1->setChecked(c.Check1);
    Check2->setChecked(c.Check2);
    Check4->setChecked(c.Check4);
    // Disabling a group box disables what is in it, so chkMuteEnabled, hMicroEnabled and
    // hSpeakersEnabled have an effect only while chkStart is on.
    fraMicro->setEnabled(c.chkStart);
    fraSpeakers->setEnabled(c.chkStart);
    fraTest->setEnabled(c.fraTest);
    chkMute->setChecked(c.chkMute);
    chkMute->setEnabled(c.chkMuteEnabled);
    hMicro->setValue(c.hMicro);
    hMicro->setEnabled(c.hMicroEnabled);
    scrSilence->setValue(c.scrSilence);
    hSpeakers->setValue(c.hSpeakers);
    hSpeakers->setEnabled(c.hSpeakersEnabled);
    Check3->setChecked(c.Check3);
    lblRec->setStyleSheet(c.lblRecRed ? kRed : kGreen);
    lblPlay->setStyleSheet(c.lblPlayRed ? kRed : kGreen);
    for (int i = 0; i < 2; ++i) {
        // The level is scaled over frame and lamp together, 196 + 16 - 1 = 211 pixels, and then
        // capped at the frame's inner width of 194. A level of 0 leaves 1 pixel, 50 gives 211 * 50
        // / 100 + 1 = 106, and from 92 percent on the bar is full.
        const int full = lblFront[i]->width() + lblMaxim[i]->width() - 1;
        lblBack[i]->resize(std::min(lblFront[i]->width() - 2, full * c.level[i] / 100 + 1), lblBack[i]->height());
        lblMaxim[i]->setStyleSheet(c.peakRed[i] ? kRed : kGreen);
    }
    chkTestIncoming->setChecked(c.chkTestIncoming);
    chkTestOutgoing1->setChecked(c.chkTestOutgoing1);
    chkTestOutgoing2->setChecked(c.chkTestOutgoing2);
    chkTestPlayRec->setChecked(c.chkTestPlayRec);
    lblLat->setText(c.lblLat);
    lblPckt->setText(c.lblPckt);
    m_drawing = false;
}

void VoipWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    Instance::unload();
}

VoipWindow &frmMain() { return Instance::get(); }

void showVoipWindow()
{
    // Loading comes first so that the window's first draw finds the stored options. With the call
    // already loaded this does nothing more, so asking for an open window again does not restart
    // the call.
    VoipCall::instance().load();
    placeAndShow(frmMain(), 0, 0);
}

void registerVoipWindow()
{
    menus::registerWindow({
        .name = QStringLiteral("frmMain"),
        .open = [] { showVoipWindow(); },
        .menuItem = menus::MenuItem{menus::Menu::NetworkMisc, 90, QStringLiteral("VoiP (Voice over IP)"),
                                    QKeySequence(Qt::CTRL | Qt::Key_Y)},
        .hint = QStringLiteral("starting voice over I P"),
    });
    // The server window's "VoIP AFstream" box.
    remote::registerAccessory("VOIP:", remote::Accessory{[](const QByteArray &) {
                                                             // The message's bytes are not used: its arrival
                                                             // alone opens the window, by the same function as
                                                             // the menu item.
                                                             showVoipWindow();
                                                             return true;
                                                         },
                                                         {}});
}

}  // namespace pelorin::voip
