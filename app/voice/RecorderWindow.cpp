/*
 * Builds the recorder's window, passes its clicks to the program's one Recorder and redraws itself
 * from that recorder's state. A click calls the recorder, the recorder changes and signals, and
 * refresh() sets the buttons, the manual box and the texts; the device's status updates lead to
 * refresh() too. The transport buttons go straight to the device. Since the recorder outlives the
 * window, the constructor sets its sources again, and leaving calls exit() before the window is
 * deleted. File choices run through a replaceable dialog runner.
 */
#include "voice/RecorderWindow.h"

#include "platform/MessageBox.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"
#include "windows/Windows.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace pelorin::voice {

namespace {

// The recorder is ended first, so nothing records or plays on without its window. Deletion is
// deferred because the call can come from a click on a button of this same window, whose handler
// must still return.
void unloadWindow(RecorderWindow &window)
{
    Recorder::instance().exit();
    hideAndDeleteLater(window);
}

using Instance = SingleWindow<RecorderWindow, &unloadWindow>;

std::optional<QString> runModal(QFileDialog &dialog)
{
    // An accepted dialog with no file selected counts as cancelled, so first() is not called on an
    // empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

RecorderFileDialog &fileDialog()
{
    // One runner is kept for the whole run and handed out by reference, so setRecorderFileDialog()
    // can replace what askFile() calls.
    static RecorderFileDialog runner = runModal;
    return runner;
}

// The folder of recordings, made when missing: false, after one message, when it cannot be.
void makeFolder(RecorderWindow &)
{
    const QString folder = recorderFolder();
    if (!QDir().mkpath(folder))
        msgBox(QStringLiteral("The folder %1 cannot be made: recordings cannot be saved there.")
                   .arg(QDir::toNativeSeparators(folder)),
               MsgIcon::Exclamation);
}

// Seconds as the locale writes a number (12.5, or 12,5).
QString seconds(qint64 ms) { return QLocale().toString(double(ms) / 1000.0, 'g', QLocale::FloatingPointShortest); }

struct TransportInfo {
    const char *name;
    QStyle::StandardPixmap icon;
    const char *text;  // where the style has no icon
};
// The order must be that of WaveRecorder::Button: the constructor and refresh() turn a row's index
// into a button value by a cast, so a swapped row would show one button and press another.
constexpr TransportInfo kTransport[WaveRecorder::kButtonCount] = {
    {"Prev", QStyle::SP_MediaSkipBackward, nullptr}, {"Next", QStyle::SP_MediaSkipForward, nullptr},
    {"Play", QStyle::SP_MediaPlay, nullptr},         {"Pause", QStyle::SP_MediaPause, nullptr},
    {"Back", QStyle::SP_MediaSeekBackward, nullptr}, {"Step", QStyle::SP_MediaSeekForward, nullptr},
    {"Stop", QStyle::SP_MediaStop, nullptr},         {"Record", QStyle::SP_CustomBase, "\u25cf"},
    {"Eject", QStyle::SP_CustomBase, "\u25b2"},
};

}  // namespace

// An empty std::function would throw when called, so the modal dialog takes its place.
void setRecorderFileDialog(RecorderFileDialog runner) { fileDialog() = runner ? std::move(runner) : runModal; }

RecorderWindow::RecorderWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmwav"));
    setWindowTitle(QStringLiteral("FT847-Vantorel Wave Recorder..."));
    // Small type, as the main window's lamps: the whole recorder fits beside it on a small screen.
    QFont small = font();
    small.setPointSizeF(8);
    setFont(small);
    Recorder &recorder = Recorder::instance();
    // A window opened again starts with its boxes as designed; so does the watch it offers.
    recorder.setSquelchSource(true);
    recorder.setTxSource(false);

    auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    auto button = [&](const char *name, const char *caption) {
        auto *b = new QPushButton(QLatin1String(caption), this);
        named(b, name);
        return b;
    };

    // Automatic - timer-controlled functions.
    auto *frame3 = new QGroupBox(QStringLiteral("Automatic - timer-controlled functions"), this);
    named(frame3, "Frame3");
    SquelchCheck1 = new QCheckBox(QStringLiteral("recording when squelch opens"), frame3);
    named(SquelchCheck1, "SquelchCheck1");
    // Set before the toggled connection exists, so the recorder does not hear of it; it must agree
    // with the source set directly on the recorder above.
    SquelchCheck1->setChecked(true);
    StrengthCheck2 = new QCheckBox(QStringLiteral("recording when signal strength is:"), frame3);
    named(StrengthCheck2, "StrengthCheck2");
    StrengthCheck2->setEnabled(false);
    Combo1 = new QComboBox(frame3);
    named(Combo1, "Combo1");
    QStringList levels;
    // Counts in half steps: 0 gives S 0, 1 gives S 0,5, 17 gives S 8,5 and 18 gives S 9. With the
    // six steps from +10db to +60db the list has 25 entries.
    for (int half = 0; half <= 18; ++half)
        levels << (half % 2 ? QStringLiteral("S %1,5").arg(half / 2) : QStringLiteral("S %1").arg(half / 2));
    for (int db = 10; db <= 60; db += 10)
        levels << QStringLiteral("S 9 +%1db").arg(db);
    // Only an editable combo box can show a text that is not in its list, as "choose" is not.
    Combo1->setEditable(true);
    Combo1->addItems(levels);
    Combo1->setCurrentText(QStringLiteral("choose"));
    TXCheck3 = new QCheckBox(QStringLiteral("recording when transmitting"), frame3);
    named(TXCheck3, "TXCheck3");
    SaveCheck5 = new QCheckBox(QStringLiteral("save .wav file after inactivity of:"), frame3);
    named(SaveCheck5, "SaveCheck5");
    SaveCheck5->setEnabled(false);
    Combo2 = new QComboBox(frame3);
    named(Combo2, "Combo2");
    Combo2->setEditable(true);
    Combo2->addItems({QStringLiteral("1 sec"), QStringLiteral("5sec"), QStringLiteral("10 sec"),
                      QStringLiteral("30 sec"), QStringLiteral("60 sec"), QStringLiteral("120 sec"),
                      QStringLiteral("300 sec")});
    Combo2->setCurrentText(QStringLiteral("choose"));
    Command5 = button("Command5", "Start timer");
    Command6 = button("Command6", "Save / Stop ");
    auto *grid3 = new QGridLayout(frame3);
    grid3->setContentsMargins(6, 2, 6, 4);
    grid3->setVerticalSpacing(1);
    grid3->addWidget(SquelchCheck1, 0, 0);
    grid3->addWidget(TXCheck3, 0, 1);
    grid3->addWidget(StrengthCheck2, 1, 0);
    grid3->addWidget(Combo1, 1, 1, Qt::AlignLeft);
    grid3->addWidget(SaveCheck5, 2, 0);
    grid3->addWidget(Combo2, 2, 1, Qt::AlignLeft);
    grid3->addWidget(Command5, 0, 2);
    grid3->addWidget(Command6, 1, 2);

    // Manual functions.
    auto *frame2 = new QGroupBox(QStringLiteral("Manual functions"), this);
    named(frame2, "Frame2");
    Check4 = new QCheckBox(QStringLiteral("turn on manual recording functions"), frame2);
    named(Check4, "Check4");
    auto *bar = new QHBoxLayout;
    bar->setSpacing(0);
    for (int b = 0; b < WaveRecorder::kButtonCount; ++b) {
        auto *t = new QToolButton(frame2);
        named(t, kTransport[b].name);
        t->setToolTip(QLatin1String(kTransport[b].name));
        t->setAccessibleName(QLatin1String(kTransport[b].name));
        if (kTransport[b].text)
            t->setText(QString::fromUtf8(kTransport[b].text));
        else
            t->setIcon(style()->standardIcon(kTransport[b].icon));
        t->setFixedSize(26, 22);
        transport[size_t(b)] = t;
        bar->addWidget(t);
        // The index is captured by value, since the loop variable is gone when a click comes. The
        // press reaches the device without passing through the recorder's state.
        connect(t, &QToolButton::clicked, this, [b] { Recorder::instance().device().press(WaveRecorder::Button(b)); });
    }
    bar->addStretch();
    Command7 = button("Command7", "Load saved file");
    Command8 = button("Command8", "save file as");
    Command1 = button("Command1", "close loaded file");
    Command4 = button("Command4", "Exit");
    auto *grid2 = new QGridLayout(frame2);
    grid2->setContentsMargins(6, 2, 6, 4);
    grid2->setVerticalSpacing(1);
    grid2->addWidget(Check4, 0, 0, 1, 2);
    grid2->addLayout(bar, 1, 0, 1, 2);
    // An empty third row takes the spare height, so the two used rows stay at the top when the
    // neighbouring box is taller.
    grid2->setRowStretch(2, 1);
    grid2->addWidget(Command7, 0, 2);
    grid2->addWidget(Command8, 1, 2);
    grid2->addWidget(Command1, 0, 3);
    grid2->addWidget(Command4, 1, 3);

    // The open file and where the device is in it.
    auto *frame1 = new QGroupBox(this);
    named(frame1, "Frame1");
    Text1 = new QLineEdit(frame1);
    named(Text1, "Text1");
    Text1->setReadOnly(true);
    Text2 = new QLineEdit(frame1);
    named(Text2, "Text2");
    Text2->setReadOnly(true);
    Text2->setFixedWidth(120);
    auto *row1 = new QHBoxLayout(frame1);
    row1->setContentsMargins(4, 2, 4, 2);
    row1->addWidget(Text1, 1);
    row1->addWidget(Text2);

    auto *top = new QHBoxLayout;
    top->addWidget(frame3);
    top->addWidget(frame2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    layout->addLayout(top);
    layout->addWidget(frame1);
    // The window keeps its one size.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(SquelchCheck1, &QCheckBox::toggled, this, [](bool on) { Recorder::instance().setSquelchSource(on); });
    connect(TXCheck3, &QCheckBox::toggled, this, [](bool on) { Recorder::instance().setTxSource(on); });
    // On the box's state, however it changed: a click, the keyboard, an accessibility "toggle".
    connect(Check4, &QCheckBox::toggled, this, &RecorderWindow::Check4_MouseUp);
    connect(Command5, &QPushButton::clicked, this, &RecorderWindow::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &RecorderWindow::Command6_Click);
    connect(Command7, &QPushButton::clicked, this, &RecorderWindow::Command7_Click);
    connect(Command8, &QPushButton::clicked, this, &RecorderWindow::Command8_Click);
    connect(Command1, &QPushButton::clicked, this, &RecorderWindow::Command1_Click);
    connect(Command4, &QPushButton::clicked, this, &RecorderWindow::Command4_Click);
    connect(&recorder, &Recorder::stateChanged, this, &RecorderWindow::refresh);
    connect(&recorder.device(), &WaveRecorder::statusUpdate, this, &RecorderWindow::refresh);
    refresh();
}

void RecorderWindow::refresh()
{
    Recorder &recorder = Recorder::instance();
    const Recorder::State state = recorder.state();
    const bool idle = state == Recorder::State::Idle;
    // The six push buttons follow Idle first, then three of them get one more state each. Manual
    // therefore leaves Command8 and the manual box usable, Watching only Command6, and Loaded only
    // Command1.
    for (QPushButton *b : {Command5, Command6, Command7, Command8, Command1, Command4})
        b->setEnabled(idle);
    Command8->setEnabled(idle || state == Recorder::State::Manual);
    Command6->setEnabled(idle || state == Recorder::State::Watching);
    Command1->setEnabled(idle || state == Recorder::State::Loaded);
    Check4->setEnabled(idle || state == Recorder::State::Manual);
    {
        // Unblocked, this would call Check4_MouseUp again. When manual recording starts, the new
        // path is signalled while the state is still Idle, so the box is unticked here for a
        // moment; heard as a click, that would run setManual(false) in the middle of
        // setManual(true). The Manual state that follows ticks it again.
        const QSignalBlocker block(Check4);
        Check4->setChecked(state == Recorder::State::Manual);
    }
    WaveRecorder &device = recorder.device();
    for (int b = 0; b < WaveRecorder::kButtonCount; ++b)
        transport[size_t(b)]->setEnabled(device.buttonEnabled(WaveRecorder::Button(b)));
    // setText() drops the user's selection and moves the cursor, and status updates come often, so
    // it is called only for a changed path.
    if (Text1->text() != recorder.recordingPath())
        Text1->setText(recorder.recordingPath());
    Text1->setAlignment(state == Recorder::State::Loaded ? Qt::AlignRight : Qt::AlignLeft);
    // At 2500 ms of 12500 ms this reads 2.5/12.5, or 2,5/12,5 in a locale with a decimal comma;
    // with no file open it is empty.
    Text2->setText(device.isOpen() ? seconds(device.positionMs()) + u'/' + seconds(device.lengthMs()) : QString());
}

std::optional<QString> RecorderWindow::askFile(bool save, const QString &proposed)
{
    QFileDialog dialog(this);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    const QString wave = QStringLiteral("Wave Files (*.wav)");
    dialog.setNameFilters({QStringLiteral("All Files (*.*)"), wave});
    dialog.selectNameFilter(wave);
    // The folder comes before the proposed file: selecting a full path moves the dialog to that
    // file's own folder, and a later setDirectory() would leave it again.
    dialog.setDirectory(recorderFolder());
    if (!proposed.isEmpty())
        dialog.selectFile(proposed);
    return fileDialog()(dialog);
}

void RecorderWindow::Check4_MouseUp()
{
    // A recording that cannot be opened changes neither state nor path, so no signal comes;
    // without the refresh below the box would stay ticked.
    Recorder::instance().setManual(Check4->isChecked());
    refresh();  // a refused start leaves the box as the recorder is
}

void RecorderWindow::Command5_Click() { Recorder::instance().startWatch(); }

void RecorderWindow::Command6_Click() { Recorder::instance().saveAndStop(); }

void RecorderWindow::Command7_Click()
{
    const std::optional<QString> file = askFile(false, QString());
    if (!file) {
        Recorder::instance().dialogCancelled();
        return;
    }
    Recorder::instance().load(*file);
}

void RecorderWindow::Command8_Click()
{
    // Manual recording is not stopped while the dialog is up; saving or cancelling afterwards ends
    // it. The shown path is proposed, so accepting it unchanged saves under the recording's own
    // name.
    const std::optional<QString> file = askFile(true, Text1->text());
    if (!file) {
        Recorder::instance().dialogCancelled();
        return;
    }
    Recorder::instance().saveAs(*file);
}

void RecorderWindow::Command1_Click() { Recorder::instance().closeFile(); }

void RecorderWindow::Command4_Click() { Instance::unload(); }

void RecorderWindow::closeEvent(QCloseEvent *event)
{
    // The title bar's close box: the same as "Exit".
    event->accept();
    // Accepting the event only hides the window, so it is deleted here. When release() does not
    // return true, exit() and the deletion are both skipped.
    if (Instance::release(this)) {
        Recorder::instance().exit();
        deleteLater();
    }
}

RecorderWindow *recorderWindow() { return Instance::current(); }

void showRecorderWindow()
{
    RecorderWindow &window = Instance::get(&makeFolder);
    // Over the main window's top-left corner, its inside where the main window's inside starts.
    if (const QWidget *main = windowParent())
        window.setGeometry(QRect(main->geometry().topLeft(), window.size()));
    // A window that was already open has been moved back to that corner as well, and raise()
    // brings it in front.
    window.show();
    window.raise();
}

void registerRecorderWindow()
{
    // Nothing is built at registration; the window is loaded when open is first called. The name
    // matches the object name set in the constructor.
    menus::registerWindow({
        .name = QStringLiteral("frmwav"),
        .open = [] { showRecorderWindow(); },
        .launcher = menus::Launcher{5, QStringLiteral("WAV REC")},
        .hint = QStringLiteral("starting audio recorder"),
    });
}

}  // namespace pelorin::voice
