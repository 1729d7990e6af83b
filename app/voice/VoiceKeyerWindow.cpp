/*
 * Builds the keyer's window by hand and carries data between its widgets and the VoiceKeyer. A
 * click or toggle goes to a handler that calls the keyer; the keyer's change signals come back to
 * the show methods, which read the state afresh from the keyer. The window itself remembers just
 * which recording was opened from it, so that saving can store the description shown in that row's
 * box. The constructor leaves the description boxes empty, so Form_Load has to run before the
 * window is of use; showVoiceKeyer arranges that through SingleWindow.
 */
#include "voice/VoiceKeyerWindow.h"

#include "windows/Station.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

namespace pelorin::voice {

namespace {

// The program's keyer; one is made for the running station if none lives yet.
VoiceKeyer &keyerForRun()
{
    // A living keyer comes first, so that a reopened window shows the keyer that is already at
    // work. The window keeps the result as a reference, so the keyer has to outlive it.
    if (VoiceKeyer *keyer = VoiceKeyer::existing())
        return *keyer;
    Station &station = theStation();
    return *new VoiceKeyer(station.radio(), &station.activity(), nullptr, station.mainWidget());
}

VoiceKeyerWindow *makeWindow(QWidget *parent) { return new VoiceKeyerWindow(keyerForRun(), parent); }

// The keyer is told to exit while the window still exists, so signals raised by that call still
// find their receiver.
void unloadWindow(VoiceKeyerWindow &window)
{
    window.keyer().exit();
    hideAndDeleteLater(window);
}

using Instance = SingleWindow<VoiceKeyerWindow, &unloadWindow, &makeWindow>;

void loadWindow(VoiceKeyerWindow &window) { window.Form_Load(); }

// The window's fixed size: 10380 by 4515 twips.
constexpr int kWidth = 692, kHeight = 301;

// Date and time come from one reading of the clock, so the two cannot fall on either side of
// midnight. The text follows the system's locale, so it is meant to be read and not parsed back.
QString recordedOn()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    return QStringLiteral("Announcement recorded on: ") + locale.toString(now.date(), QLocale::ShortFormat) +
           QLatin1Char(' ') + locale.toString(now.time(), QLocale::ShortFormat);
}

}  // namespace

// Qt::Window makes this a top-level window even with a parent. The keyer is held by reference and
// not owned.
VoiceKeyerWindow::VoiceKeyerWindow(VoiceKeyer &keyer, QWidget *parent) : QWidget(parent, Qt::Window), m_keyer(keyer)
{
    setObjectName(QStringLiteral("frmVoiceTX"));
    setWindowTitle(QStringLiteral("FT847-Vantorel voice keyer and 10 minute station ID"));
    QFont small = font();
    small.setPointSizeF(8);
    setFont(small);
    // The children are placed by fixed coordinates with no layout, so the window must not be
    // resized. The frame ends at 272, and the status line runs from 276 to 298 within the height
    // of 301.
    setFixedSize(kWidth, kHeight);

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(4, 0, kWidth - 8, 272);

    auto button = [](QWidget *parent, const QString &name, const QString &caption, QRect at) {
        auto *b = new QPushButton(caption, parent);
        b->setObjectName(name);
        b->setGeometry(at);
        return b;
    };
    auto box = [](QWidget *parent, const QString &name, const QString &caption, QRect at) {
        auto *c = new QCheckBox(caption, parent);
        c->setObjectName(name);
        c->setGeometry(at);
        return c;
    };
    // The event filter is what gets a description stored, so an editable description box has to be
    // made here. The status boxes are made without it, and nothing typed or clicked there reaches
    // the keyer.
    auto text = [this](QWidget *parent, const QString &name, QRect at) {
        auto *t = new QLineEdit(parent);
        t->setObjectName(name);
        t->setGeometry(at);
        t->installEventFilter(this);
        return t;
    };

    // The announcements, one row each.
    for (int n = 0; n < kAnnouncements; ++n) {
        // Rows are 26 pixels apart with buttons 24 high: the tenth row, n = 9, starts at 242 and
        // ends at 266, inside the frame's 272.
        const int y = 8 + n * 26;
        cmdREC[size_t(n)] = button(Frame1, QStringLiteral("cmdREC_%1").arg(n), QStringLiteral("rec %1").arg(n + 1),
                                   QRect(4, y, 50, 24));
        cmdRECplay[size_t(n)] =
            button(Frame1, QStringLiteral("cmdRECplay_%1").arg(n),
                   n < 9 ? QStringLiteral("play %1").arg(n + 1) : QStringLiteral("play10"), QRect(56, y, 50, 24));
        Text3[size_t(n)] = text(Frame1, QStringLiteral("Text3_%1").arg(n), QRect(108, y + 1, 160, 22));
        // The row number is captured by value, so each button keeps its own n after the loop has
        // moved on. The handlers count from 0 while the captions count from 1: "rec 3" calls
        // cmdREC_Click(2).
        connect(cmdREC[size_t(n)], &QPushButton::clicked, this, [this, n] { cmdREC_Click(n); });
        connect(cmdRECplay[size_t(n)], &QPushButton::clicked, this, [this, n] { cmdRECplay_Click(n); });
    }
    // The station IDs and their boxes.
    for (int n = 0; n < kIds; ++n) {
        const int y = 8 + n * 26;
        cmdRECid[size_t(n)] = button(Frame1, QStringLiteral("cmdRECid_%1").arg(n),
                                     QStringLiteral("rec id %1").arg(n + 1), QRect(274, y, 62, 24));
        cmdidplay[size_t(n)] = button(Frame1, QStringLiteral("cmdidplay_%1").arg(n),
                                      QStringLiteral("play %1").arg(n + 1), QRect(338, y, 50, 24));
        Text4[size_t(n)] = text(Frame1, QStringLiteral("Text4_%1").arg(n), QRect(390, y + 1, 164, 22));
        // The check boxes are stacked below the four ID rows in steps of 18: the last, n = 3,
        // starts at 162 and ends at 180, just above the save buttons at 184.
        chkID[size_t(n)] =
            box(Frame1, QStringLiteral("chkID_%1").arg(n), QStringLiteral("turn on 10 minute id (%1)").arg(n + 1),
                QRect(274, 108 + n * 18, 280, 18));
        connect(cmdRECid[size_t(n)], &QPushButton::clicked, this, [this, n] { cmdRECid_Click(n); });
        connect(cmdidplay[size_t(n)], &QPushButton::clicked, this, [this, n] { cmdidplay_Click(n); });
        connect(chkID[size_t(n)], &QCheckBox::toggled, this, [this, n] { chkID_MouseUp(n); });
    }
    cmdSaveAn = button(Frame1, QStringLiteral("cmdSaveAn"), QStringLiteral("save announcement recording to .wav"),
                       QRect(274, 184, 280, 24));
    cmdSAVEid = button(Frame1, QStringLiteral("cmdSAVEid"), QStringLiteral("save id recording to .wav"),
                       QRect(274, 210, 280, 24));
    chkTX = box(Frame1, QStringLiteral("chkTX"), QStringLiteral("turn on TX while playing recordings"),
                QRect(274, 236, 280, 18));
    Check1 = box(Frame1, QStringLiteral("Check1"), QStringLiteral("turn off ID when squelch is open"),
                 QRect(274, 252, 280, 18));
    Slider1 = new QSlider(Qt::Horizontal, Frame1);
    Slider1->setObjectName(QStringLiteral("Slider1"));
    Slider1->setRange(0, kMaxDelayMs);
    Slider1->setSingleStep(kDelayStepMs);
    Slider1->setPageStep(kDelayStepMs);
    Slider1->setTickInterval(kDelayStepMs);
    Slider1->setTickPosition(QSlider::TicksBelow);
    Slider1->setGeometry(560, 194, 120, 22);
    Label2 = new QLabel(QStringLiteral("delay in ms"), Frame1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(560, 216, 72, 18);
    delayValue = new QLabel(QStringLiteral("0"), Frame1);
    delayValue->setObjectName(QStringLiteral("delayValue"));
    delayValue->setGeometry(634, 216, 44, 18);
    // The boxes act on their state, however it changed: a click, the keyboard, an accessibility
    // "toggle"; what the window sets itself it sets with the signals blocked.
    connect(chkTX, &QCheckBox::toggled, this, [this](bool on) { m_keyer.setTxOnPlay(on); });
    connect(Check1, &QCheckBox::toggled, this, &VoiceKeyerWindow::Check1_MouseUp);
    connect(cmdSaveAn, &QPushButton::clicked, this, &VoiceKeyerWindow::cmdSaveAn_Click);
    connect(cmdSAVEid, &QPushButton::clicked, this, &VoiceKeyerWindow::cmdSAVEid_Click);
    // The keyer has the last word on the delay. If it holds another value than the slider asked
    // for, the slider is moved to the keyer's value with its signals blocked, so this handler does
    // not run again from within itself. The label shows the keyer's value too.
    connect(Slider1, &QSlider::valueChanged, this, [this](int ms) {
        m_keyer.setDelayMs(ms);
        if (Slider1->value() != m_keyer.delayMs()) {
            const QSignalBlocker block(Slider1);
            Slider1->setValue(m_keyer.delayMs());
        }
        delayValue->setText(QString::number(m_keyer.delayMs()));
    });

    // The ID timer and the transport.
    Frame2 = new QGroupBox(QStringLiteral("IDTimer 600sec = 10min"), Frame1);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(560, 4, 120, 44);
    QFont frameFont = small;
    frameFont.setPointSizeF(7);
    Frame2->setFont(frameFont);
    Label1 = new QLabel(Frame2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(4, 18, 112, 22);
    QFont countFont = small;
    countFont.setPointSizeF(10);
    countFont.setBold(true);
    Label1->setFont(countFont);
    Command1 =
        button(Frame1, QStringLiteral("Command1"), QStringLiteral("start automatic id'ing"), QRect(560, 52, 120, 24));
    Command2 =
        button(Frame1, QStringLiteral("Command2"), QStringLiteral("stop automatic id'ing"), QRect(560, 78, 120, 24));
    mmRecord = button(Frame1, QStringLiteral("mmRecord"), QStringLiteral("record"), QRect(560, 112, 120, 24));
    mmStop = button(Frame1, QStringLiteral("mmStop"), QStringLiteral("stop"), QRect(560, 138, 120, 24));
    mmPlay = button(Frame1, QStringLiteral("mmPlay"), QStringLiteral("play"), QRect(560, 164, 120, 24));
    Command5 = button(Frame1, QStringLiteral("Command5"), QStringLiteral("exit"), QRect(560, 240, 120, 28));
    connect(Command1, &QPushButton::clicked, this, &VoiceKeyerWindow::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &VoiceKeyerWindow::Command2_Click);
    connect(Command5, &QPushButton::clicked, this, &VoiceKeyerWindow::Command5_Click);
    // The transport buttons call the keyer directly; the window learns the outcome from the
    // capturing and playing signals connected below.
    connect(mmRecord, &QPushButton::clicked, &m_keyer, &VoiceKeyer::record);
    connect(mmStop, &QPushButton::clicked, &m_keyer, &VoiceKeyer::stop);
    connect(mmPlay, &QPushButton::clicked, &m_keyer, &VoiceKeyer::listen);

    // The status line below the frame: the file and the device's position / length in seconds.
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    Text1->setGeometry(4, 276, 540, 22);
    Text2 = new QLineEdit(this);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setReadOnly(true);
    Text2->setGeometry(548, 276, 140, 22);

    // The window is the receiver of these connections, so Qt drops them when it is destroyed,
    // while the keyer may live on. Recording, capturing and playing share showEnabled because the
    // state of the buttons depends on all three together.
    connect(&m_keyer, &VoiceKeyer::idSecondsChanged, this, &VoiceKeyerWindow::showCount);
    connect(&m_keyer, &VoiceKeyer::idSelectionChanged, this, &VoiceKeyerWindow::showOptions);
    connect(&m_keyer, &VoiceKeyer::recordingChanged, this, &VoiceKeyerWindow::showEnabled);
    connect(&m_keyer, &VoiceKeyer::capturingChanged, this, &VoiceKeyerWindow::showEnabled);
    connect(&m_keyer, &VoiceKeyer::playingChanged, this, &VoiceKeyerWindow::showEnabled);
    connect(&m_keyer, &VoiceKeyer::statusChanged, this, &VoiceKeyerWindow::showStatus);
    // No signal has come yet, so the buttons are brought in line with the keyer once by hand.
    showEnabled();
}

// Without a station, a main widget or a child named "VFOa" the boxes keep their own colours.
void VoiceKeyerWindow::takePanelColour()
{
    Station *s = station();
    QWidget *main = s ? s->mainWidget() : nullptr;
    QWidget *panel = main ? main->findChild<QWidget *>(QStringLiteral("VFOa")) : nullptr;
    if (!panel)
        return;
    // The colour is read under the role the panel paints its background with, then set as Base,
    // the role a line edit fills its field with. The rest of each box's palette stays as it was.
    const QColor colour = panel->palette().color(panel->backgroundRole());
    const auto paint = [&colour](QLineEdit *box) {
        QPalette p = box->palette();
        p.setColor(QPalette::Base, colour);
        box->setPalette(p);
    };
    for (QLineEdit *box : Text3)
        paint(box);
    for (QLineEdit *box : Text4)
        paint(box);
}

// The keyer loads first, because the descriptions, options, count and path shown below are all
// read from it.
void VoiceKeyerWindow::Form_Load()
{
    m_keyer.load();
    takePanelColour();
    // setText clears a line edit's modified flag, so texts filled in here do not count as the
    // user's change and are not stored when the focus leaves.
    for (int n = 0; n < kIds; ++n)
        Text4[size_t(n)]->setText(m_keyer.shownDescription(VoiceFile::Id, n));
    for (int n = 0; n < kAnnouncements; ++n)
        Text3[size_t(n)]->setText(m_keyer.shownDescription(VoiceFile::Announcement, n));
    {
        // With the signals blocked the slider's handler does not run, which is why the label
        // beside it is set separately.
        const QSignalBlocker block(Slider1);
        Slider1->setValue(0);
    }
    delayValue->setText(QStringLiteral("0"));
    showOptions();
    showCount();
    showEnabled();
    Text1->setText(m_keyer.currentWavePath());
}

// Blocking the signals breaks a loop: chkID_MouseUp calls this method, and an unblocked setChecked
// that changed a box would call chkID_MouseUp again.
void VoiceKeyerWindow::showOptions()
{
    const auto show = [](QCheckBox *box, bool on) {
        const QSignalBlocker block(box);
        box->setChecked(on);
    };
    for (int n = 0; n < kIds; ++n)
        show(chkID[size_t(n)], m_keyer.idSelected(n));
    show(chkTX, m_keyer.txOnPlay());
    show(Check1, m_keyer.busyHold());
}

// A count that is not to be shown gives an empty label, not a 0.
void VoiceKeyerWindow::showCount()
{
    Label1->setText(m_keyer.idCountShown() ? QString::number(m_keyer.idSeconds()) : QString());
}

// The whole state is worked out anew at each call, so it does not matter which signal led here or
// in what order they came. Example: with an announcement open and the device idle, cmdSaveAn,
// mmRecord and mmPlay are enabled, while cmdSAVEid, mmStop and the rows are not; once capturing
// starts, mmStop is the one transport button left.
void VoiceKeyerWindow::showEnabled()
{
    // While a recording is open only its own save button, the transport, the busy hold and the
    // slider stay usable.
    const bool open = m_keyer.recordingOpen();
    const bool free = !open;
    for (auto *w : cmdREC)
        w->setEnabled(free);
    for (auto *w : cmdRECplay)
        w->setEnabled(free);
    for (auto *w : Text3)
        w->setEnabled(free);
    for (auto *w : cmdRECid)
        w->setEnabled(free);
    for (auto *w : cmdidplay)
        w->setEnabled(free);
    for (auto *w : Text4)
        w->setEnabled(free);
    for (auto *w : chkID)
        w->setEnabled(free);
    for (QWidget *w : std::initializer_list<QWidget *>{chkTX, Command1, Command2, Command5})
        w->setEnabled(free);
    // With nothing open both save buttons are enabled; the kind matters only while a recording is
    // open.
    cmdSaveAn->setEnabled(free || m_keyer.recordingKind() == VoiceFile::Announcement);
    cmdSAVEid->setEnabled(free || m_keyer.recordingKind() == VoiceFile::Id);
    mmRecord->setEnabled(open && !m_keyer.capturing() && !m_keyer.playing());
    mmPlay->setEnabled(open && !m_keyer.capturing() && !m_keyer.playing());
    // A playing station ID does not enable "stop"; other playback and capturing do.
    mmStop->setEnabled(m_keyer.capturing() || (m_keyer.playing() && !m_keyer.playingId()));
}

// While the device is closed both fields keep their last text, so the path and the times of the
// last use stay readable.
void VoiceKeyerWindow::showStatus()
{
    if (!m_keyer.deviceOpen())
        return;
    if (m_keyer.playingId())
        return;  // the ID leaves the line as the buttons left it
    Text1->setText(m_keyer.currentWavePath());
    Text2->setText(secondsText(m_keyer.positionMs()) + QLatin1Char('/') + secondsText(m_keyer.lengthMs()));
}

// The index is not checked: it must be below kAnnouncements for an announcement and below kIds for
// an ID.
QLineEdit *VoiceKeyerWindow::descriptionBox(VoiceFile kind, int index) const
{
    return kind == VoiceFile::Announcement ? Text3[size_t(index)] : Text4[size_t(index)];
}

// If the keyer does not open the recording, the box and the remembered row stay untouched.
// Otherwise the box shows the new date text at once, but nothing is stored until saveRecording.
void VoiceKeyerWindow::openRecording(VoiceFile kind, int index)
{
    if (!m_keyer.openRecording(kind, index))
        return;
    // The boxes are disabled now: the focus leaving them stores nothing (only a user's change is).
    m_openKind = kind;
    // saveRecording needs this row to find the box again; -1 stands for no recording opened from
    // this window.
    m_openIndex = index;
    descriptionBox(kind, index)->setText(recordedOn());
    showEnabled();
    Text1->setText(m_keyer.currentWavePath());
}

// Whether there is anything recorded is read before the keyer saves, since the save can close the
// recording this answer depends on.
void VoiceKeyerWindow::saveRecording()
{
    const bool recorded = m_keyer.recordingOpen() && m_keyer.lengthMs() > 0;
    const bool saved = m_keyer.saveRecording();
    // A recording that is still open after the attempt keeps its row and its new text, so a later
    // save can finish the job. Example: "rec 3" sets m_openIndex to 2; saving with a length of 0
    // puts the old description back into Text3[2] and resets the index to -1.
    if (m_openIndex >= 0 && !m_keyer.recordingOpen()) {
        QLineEdit *box = descriptionBox(m_openKind, m_openIndex);
        // A new file has its new description; with none the old file and its description stay.
        if (saved && recorded)
            m_keyer.storeDescription(m_openKind, m_openIndex, box->text());
        else
            box->setText(m_keyer.shownDescription(m_openKind, m_openIndex));
        m_openIndex = -1;
    }
    showEnabled();
}

void VoiceKeyerWindow::cmdREC_Click(int index) { openRecording(VoiceFile::Announcement, index); }

void VoiceKeyerWindow::cmdRECid_Click(int index) { openRecording(VoiceFile::Id, index); }

// Both save buttons end in the same method: the keyer knows which recording is open, and
// showEnabled leaves only the matching button enabled meanwhile.
void VoiceKeyerWindow::cmdSaveAn_Click() { saveRecording(); }

void VoiceKeyerWindow::cmdSAVEid_Click() { saveRecording(); }

void VoiceKeyerWindow::cmdRECplay_Click(int index)
{
    m_keyer.play(VoiceFile::Announcement, index);
    Text1->setText(m_keyer.currentWavePath());
}

// The path is written here because showStatus leaves the line alone while the keyer reports an ID
// playing.
void VoiceKeyerWindow::cmdidplay_Click(int index)
{
    m_keyer.play(VoiceFile::Id, index);
    Text1->setText(m_keyer.currentWavePath());
}

// All the boxes are read back after the selection, so they show what the keyer settled on, for the
// other IDs as well as this one.
void VoiceKeyerWindow::chkID_MouseUp(int index)
{
    m_keyer.selectId(index, chkID[size_t(index)]->isChecked());
    showOptions();
}

void VoiceKeyerWindow::Check1_MouseUp() { m_keyer.setBusyHold(Check1->isChecked()); }

void VoiceKeyerWindow::Command1_Click() { m_keyer.startId(); }

void VoiceKeyerWindow::Command2_Click() { m_keyer.stopId(); }

// A window that was constructed directly is not the one SingleWindow holds, so it is hidden and
// deleted here without disturbing the current instance.
void VoiceKeyerWindow::Command5_Click()
{
    m_keyer.exit();
    if (Instance::current() == this)
        Instance::unload();
    else
        hideAndDeleteLater(*this);
}

void VoiceKeyerWindow::closeEvent(QCloseEvent *event)
{
    // The title bar's close box does what "exit" does.
    event->accept();
    m_keyer.exit();
    // Deletion is put off to the event loop, because Qt is still delivering the close event to
    // this object. A window that SingleWindow does not release is not deleted here.
    if (Instance::release(this))
        deleteLater();
}

bool VoiceKeyerWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::FocusOut && event->type() != QEvent::MouseButtonDblClick)
        return QWidget::eventFilter(watched, event);
    // One loop covers both sets of boxes, announcements first: with ten announcements, n = 12 is
    // Text4[2].
    for (int n = 0; n < kAnnouncements + kIds; ++n) {
        const bool announcement = n < kAnnouncements;
        const int index = announcement ? n : n - kAnnouncements;
        QLineEdit *box = announcement ? Text3[size_t(index)] : Text4[size_t(index)];
        if (watched != box)
            continue;
        if (event->type() == QEvent::MouseButtonDblClick) {
            box->clear();
            box->setModified(true);  // the user's change: stored when the box is left
            // The double click is swallowed, so the line edit does not also select a word with it.
            return true;
        }
        // Only what the user changed is stored: focus also leaves a box that is being disabled, or
        // one whose text the window set.
        if (box->isModified()) {
            // The flag is cleared so that leaving the box again without a new change stores
            // nothing.
            box->setModified(false);
            m_keyer.storeDescription(announcement ? VoiceFile::Announcement : VoiceFile::Id, index, box->text());
        }
        // The loop ends but the event goes on, so the line edit still handles its own loss of
        // focus.
        break;
    }
    return QWidget::eventFilter(watched, event);
}

VoiceKeyerWindow *voiceKeyerWindow() { return Instance::current(); }

void showVoiceKeyer()
{
    // loadWindow is handed over so that a newly made window is filled by Form_Load before it is
    // placed and shown.
    VoiceKeyerWindow &window = Instance::get(&loadWindow);
    placeAndShow(window, 3975, 0);
}

// Only the callback is registered: neither the window nor a keyer is made before something opens
// it.
void registerVoiceKeyerWindow()
{
    menus::registerWindow({
        .name = QStringLiteral("frmVoiceTX"),
        .open = [] { showVoiceKeyer(); },
        .launcher = menus::Launcher{8, QStringLiteral("VOICE  ID")},
        .hint = QStringLiteral("starting 10 minute station i. d. and voice keyer"),
    });
}

}  // namespace pelorin::voice
