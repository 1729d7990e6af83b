#include "mainwindow/AccessoriesLink.h"

#include "accessories/Clocks.h"
#include "accessories/Tuner.h"
#include "accessories/VoiceSwitch.h"
#include "mainwindow/Root.h"
#include "modes/ModePart.h"
#include "platform/MessageBox.h"
#include "remote/Accessories.h"
#include "remote/RemoteLink.h"
#include "remote/ServerWindow.h"
#include "settings/TunerDialog.h"
#include "settings/UtcDialog.h"
#include "tuning/EntryPart.h"
#include "windows/VfoDisplays.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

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

private:
    Root &m_root;
};

void drawTunerButton(QPushButton *button, const accessories::Tuner &tuner)
{
    button->setText(tuner.caption());
    // Light red while a cycle or its interrupt runs.
    button->setStyleSheet(tuner.ready() ? QString() : QStringLiteral("background-color: #FF8080;"));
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
