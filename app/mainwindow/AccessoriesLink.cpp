#include "mainwindow/AccessoriesLink.h"

#include "accessories/Clocks.h"
#include "accessories/LevelDisplay.h"
#include "accessories/Tooltips.h"
#include "accessories/Tuner.h"
#include "accessories/VoiceSwitch.h"
#include "accessories/WaveBox.h"
#include "cluster/ClusterLink.h"
#include "mainwindow/Root.h"
#include "modes/ModePart.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "remote/Accessories.h"
#include "remote/RemoteLink.h"
#include "remote/ServerWindow.h"
#include "settings/TipsDialog.h"
#include "settings/TunerDialog.h"
#include "settings/UtcDialog.h"
#include "tuning/EntryPart.h"
#include "voice/DtmfSender.h"
#include "voice/LevelCapture.h"
#include "windows/Controls.h"
#include "windows/VfoDisplays.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <memory>

namespace pelorin {

namespace {

class TunerLink : public QObject, public accessories::TunerHost {
public:
    explicit TunerLink(Root &root) : QObject(&root), m_root(root) { }

    bool remoteClient() override { return remote::SendRemoteCommand(); }
    void sendRemote(const QString &text) override { remote::clientSend(text); }
    bool tunesVfo2() override { return m_root.radio->satOn() || m_root.radio->crossOn(); }
    std::optional<qint64> vfoHz(int vfo) override { return pelorin::vfoHz(*m_root.radio, *m_root.displays, vfo); }
    QString modeText(int vfo) override { return vfo == 1 ? m_root.Vfo2ModeText : m_root.Vfo1ModeText; }
    void selectFm(int vfo) override { vfo == 1 ? m_root.modes->VFObFM_Click(1) : m_root.modes->FM1_Click(0); }
    void restoreMode(int vfo, const QString &text) override
    {
        vfo == 1 ? m_root.modes->modeswitch2(text) : m_root.modes->modeswitch(text);
    }
    bool serverWindowShown() override
    {
        const remote::ServerWindow *w = remote::serverWindow();
        return w && w->isVisible();
    }
    void message(const QString &text, const QString &title) override
    {
        msgBox(text, MsgIcon::Information, title.isEmpty() ? kAppTitle : title);
    }
    bool toneEveryPass() override { return m_root.TuneCarrierMode == QLatin1String("SCW"); }
    bool playPassTone(QObject *context, std::function<void()> done) override
    {
        voice::DtmfSender *tones = m_root.findChild<voice::DtmfSender *>();
        if (!tones || !tones->playTone(1750, 5))
            return false;
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(tones, &voice::DtmfSender::playingChanged, context,
                                 [once, done = std::move(done)](bool playing) {
                                     if (playing)
                                         return;
                                     QObject::disconnect(*once);
                                     done();
                                 });
        return true;
    }
    void stopPassTone() override
    {
        if (voice::DtmfSender *tones = m_root.findChild<voice::DtmfSender *>())
            tones->stop();
    }

private:
    Root &m_root;
};

void drawTunerButton(QPushButton *button, const accessories::Tuner &tuner)
{
    button->setText(tuner.caption());
    // Light red while a cycle or its interrupt runs.
    button->setStyleSheet(tuner.ready() ? QString() : QStringLiteral("background-color: #FF8080;"));
}

// The control a tooltip row names: "N_i", "Ni" or "N(i)" for an array member, or the plain name
// when the window has the member as a single control. Only controls of the main window itself count.
QWidget *tooltipControl(Root &root, const accessories::TooltipRow &row, bool onlyRowOfItsName)
{
    const QString name = QLatin1String(row.name);
    QStringList names;
    if (row.index >= 0) {
        names << QStringLiteral("%1_%2").arg(name).arg(row.index) << name + QString::number(row.index)
              << QStringLiteral("%1(%2)").arg(name).arg(row.index);
        if (onlyRowOfItsName)
            names << name;
    } else {
        names << name;
    }
    for (const QString &n : names)
        for (QWidget *w : root.findChildren<QWidget *>(n))
            if (w->window() == &root)
                return w;
    return nullptr;
}

void installTooltips(Root &root)
{
    QWidget *canvas = root.voice[0]->parentWidget();
    // Beside the crossband slider, which leaves it the end of its place.
    root.TipsOn = designButton(canvas, QStringLiteral("TipsOn"), QStringLiteral("TIPS ON"), QRect(296, 526, 58, 26));
    auto *tips = new accessories::TooltipSwitch([] { return storedTooltipLanguage(); },
                                                [&root](const QString &t) { root.SpeakHint(t); }, &root);
    tips->setObjectName(QStringLiteral("TooltipSwitch"));
    QObject::connect(root.TipsOn, &QPushButton::clicked, tips, &accessories::TooltipSwitch::press);
    QObject::connect(tips, &accessories::TooltipSwitch::captionChanged, root.TipsOn, &QPushButton::setText);

    // Each row's control, found once; rows of controls the window does not have are skipped. A
    // control the window has once where the table has a row per member takes the members' text when
    // they all share it (the home settings button).
    QHash<QString, int> rowsOfName;
    QHash<QString, bool> sharedText;
    QHash<QString, const accessories::TooltipRow *> firstOfName;
    for (const accessories::TooltipRow &row : accessories::tooltipTable()) {
        const QString name = QLatin1String(row.name);
        ++rowsOfName[name];
        const accessories::TooltipRow *first = firstOfName.value(name, &row);
        firstOfName.insert(name, first);
        sharedText[name] = sharedText.value(name, true) && QByteArray(first->english) == row.english &&
                           QByteArray(first->german) == row.german;
    }
    auto controls = std::make_shared<std::vector<std::pair<QPointer<QWidget>, const accessories::TooltipRow *>>>();
    for (const accessories::TooltipRow &row : accessories::tooltipTable()) {
        const QString name = QLatin1String(row.name);
        if (QWidget *w = tooltipControl(root, row, rowsOfName.value(name) == 1 || sharedText.value(name)))
            controls->push_back({w, &row});
    }
    QObject::connect(tips, &accessories::TooltipSwitch::tooltipsChanged, &root, [tips, controls] {
        for (const auto &[w, row] : *controls)
            if (w)
                w->setToolTip(tips->text(*row));
    });

    // The design tooltips: the memory lists and the sked-book frame.
    for (const accessories::TooltipRow &row : accessories::tooltipTable())
        if (QByteArray(row.name).startsWith("List"))
            if (QWidget *w = tooltipControl(root, row, true))
                w->setToolTip(accessories::kListDesignTip);
    for (int i = 0; i < 4; ++i)
        if (QWidget *w = tooltipControl(root, {"ListSpecMemAll", i, "", ""}, i == 0))
            w->setToolTip(accessories::kListDesignTip);
    if (root.SKEDFrame)
        root.SKEDFrame->setToolTip(accessories::kSkedFrameDesignTip);
}

void installLevelDisplay(Root &root)
{
    auto *display = new accessories::LevelDisplay(
        *root.radio, voice::LevelCapture::instance(), [&root](const QString &t) { root.SpeakHint(t); }, &root);
    display->setObjectName(QStringLiteral("LevelDisplay"));
    // In the display panel right of VFO1's mode lamps, clear of the tone lamps and the transverter
    // display.
    auto *wave = new accessories::WaveBox(root.VFOa0);
    wave->setObjectName(QStringLiteral("Picture2"));
    wave->setGeometry(272, 72, 96, 34);
    wave->hide();
    auto *picture = new QWidget(root.VFOa0);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setGeometry(wave->geometry());
    root.TDISPLAY[0]->raise();
    root.Picture1 = picture;
    root.Picture2 = wave;

    root.levelMeter->setRange(0, 128);
    QPushButton *button = root.voice[1];
    button->setEnabled(true);
    button->setToolTip(QString());
    button->setText(display->caption());
    QObject::connect(button, &QPushButton::clicked, display, &accessories::LevelDisplay::press);
    QObject::connect(display, &accessories::LevelDisplay::switched, &root, [&root, display, button](bool on) {
        button->setText(display->caption());
        root.Picture1->setVisible(!on);
        root.Picture2->setVisible(on);
    });
    QObject::connect(display, &accessories::LevelDisplay::blockShown, &root, [&root, display, wave] {
        root.levelMeter->setValue(display->level());
        wave->setBlock(display->block());
    });
}

void installUtcButtons(Root &root)
{
    // Beside the UTC clock line, between the end of the lamp strip (the REC lamp) and the clock.
    root.Command1 =
        designButton(root.VFOa0, QStringLiteral("Command1"), QStringLiteral("UTC +1"), QRect(493, 148, 54, 18));
    root.Command2 =
        designButton(root.VFOa0, QStringLiteral("Command2"), QStringLiteral("UTC -1"), QRect(549, 148, 54, 18));
    // The display panel holds no Tab stops: Tab goes from the entry to the top row of buttons.
    root.Command1->setFocusPolicy(Qt::NoFocus);
    root.Command2->setFocusPolicy(Qt::NoFocus);
    // The new offset shows at the next tick of the clocks.
    const auto step = [&root](int delta, const char *hint) {
        root.setStatus2Text(accessories::steppedOffset(root.status2Text(), delta));
        SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("UTC"), QStringLiteral("Offset"),
                            root.status2Text());
        root.SpeakHint(QLatin1String(hint));
    };
    QObject::connect(root.Command1, &QPushButton::clicked, &root, [step] { step(1, "UTC time offset plus one hour"); });
    QObject::connect(root.Command2, &QPushButton::clicked, &root, [step] { step(-1, "UTC time offset minus 1 hour"); });
}

void installHeaderBox(Root &root)
{
    root.Text1 = new QLineEdit(cluster::ClusterLink::headerDesign());
    root.Text1->setObjectName(QStringLiteral("Text1"));
    root.Text1->setReadOnly(true);
    root.Text1->setFocusPolicy(Qt::NoFocus);
    root.Text1->setCursorPosition(0);
    // At the status bar's right: its left keeps room for the UTC offset text.
    root.Text1->setMaximumWidth(620);
    root.Status2->addPermanentWidget(root.Text1, 1);
    // A message is shown whole: while one needs more room than the box leaves it, the box makes way.
    QObject::connect(root.Status2, &QStatusBar::messageChanged, root.Text1,
                     [bar = root.Status2, box = root.Text1](const QString &text) {
                         const int room = bar->width() - box->maximumWidth() - 24;
                         box->setVisible(text.isEmpty() || bar->fontMetrics().horizontalAdvance(text) <= room);
                     });
    QObject::connect(&cluster::ClusterLink::instance(), &cluster::ClusterLink::headerText, root.Text1,
                     [box = root.Text1](const QString &text) {
                         box->setText(text);
                         box->setCursorPosition(0);
                     });
}

}  // namespace

void installAccessoriesLink(Root &root)
{
    auto *clocks = new accessories::Clocks([&root] { return root.status2Text(); }, &root);
    clocks->setObjectName(QStringLiteral("Clocks"));
    root.localClock->setText(clocks->shown().local);
    root.utcClock->setText(clocks->shown().utc);
    QObject::connect(clocks, &accessories::Clocks::ticked, &root, [&root](const accessories::ClockTexts &t) {
        root.localClock->setText(t.local);
        root.utcClock->setText(t.utc);
        // The dialog shows both times the moment it opens.
        frmUTC().showTimes(t.localBox, t.utcBox);
    });
    clocks->start();

    auto *voice = new accessories::VoiceSwitch(
        *root.activity, [&root] { root.entry->KeypadPos = 1; }, &root);
    voice->setObjectName(QStringLiteral("VoiceSwitch"));
    QPushButton *button = root.voice[0];
    button->setEnabled(true);
    button->setToolTip(QString());
    button->setText(voice->caption());
    QObject::connect(button, &QPushButton::clicked, voice, &accessories::VoiceSwitch::press);
    QObject::connect(root.activity, &Activity::changed, button, [button, voice](Activity::Kind k, bool) {
        if (k == Activity::Voice)
            button->setText(voice->caption());
    });

    auto *host = new TunerLink(root);
    auto *tuner = new accessories::Tuner(*root.radio, *host, &root);
    tuner->setObjectName(QStringLiteral("Tuner"));
    QPushButton *tunerButton = root.voice[2];
    tunerButton->setEnabled(true);
    tunerButton->setToolTip(QString());
    drawTunerButton(tunerButton, *tuner);
    QObject::connect(tuner, &accessories::Tuner::stateChanged, tunerButton,
                     [tunerButton, tuner] { drawTunerButton(tunerButton, *tuner); });
    QObject::connect(tunerButton, &QPushButton::clicked, tuner, [&root, tuner] {
        tuner->setPacingMs(root.TunePacingMs);
        tuner->press();
    });
    // A remote station's "TUNERON:" starts only an idle cycle, its "TUNEROFF:" only interrupts one.
    remote::registerAccessory("TUNERON:", remote::Accessory{[&root, tuner](const QByteArray &) {
                                                                tuner->setPacingMs(root.TunePacingMs);
                                                                return tuner->remoteOn();
                                                            },
                                                            [tuner] { return !tuner->ready(); }});
    remote::registerAccessory("TUNEROFF:", remote::Accessory{[tuner](const QByteArray &) { return tuner->remoteOff(); },
                                                             [tuner] { return !tuner->ready(); }});
    // The No Touch Tune watch on Timer6, which the tuner settings switch on and off. Its references
    // are where the VFOs are at CAT ON.
    QObject::connect(root.tunerWatchTimer, &QTimer::timeout, tuner, [&root, tuner] {
        const TunerDialog &settings = frmTUNER();
        tuner->setPacingMs(root.TunePacingMs);
        tuner->watchTick(settings.noTouchTune() ? accessories::Tuner::watchWindowHz(settings.stepIndex())
                                                : std::nullopt);
    });
    QObject::connect(root.radio, &Radio::catOnChanged, tuner, [&root, tuner](bool on) {
        if (on)
            tuner->setReferences(vfoHz(*root.radio, *root.displays, 0), vfoHz(*root.radio, *root.displays, 1));
    });

    installLevelDisplay(root);
    installUtcButtons(root);
    installHeaderBox(root);
    // Last: the tooltips find every control made above.
    installTooltips(root);

    static accessories::Tuner *registered = nullptr;
    registered = tuner;
    QObject::connect(tuner, &QObject::destroyed, [tuner] {
        if (registered != tuner)
            return;  // a newer main window's tuner answers now
        registered = nullptr;
        remote::unregisterAccessory("TUNERON:");
        remote::unregisterAccessory("TUNEROFF:");
    });
}

}  // namespace pelorin
