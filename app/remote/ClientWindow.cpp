/*
 * Runs the client side of the remote link: a window takes server, port and password, connects
 * through RemoteClient and mirrors the remote station's displays and lamps on this station's
 * panel. Signals of RemoteClient drive the status label and the closing paths, while signals of
 * its StatusMirror go straight to the panel. The closing paths meet in cmdDisconnect_Click, which
 * releases the transmitter before it drops the link. openClientWindow prepares the radio and the
 * panel before the window loads, and unloadSteps hands them back. The password has its own store,
 * a keyring where there is one and otherwise a file.
 */
#include "remote/ClientWindow.h"

#include "core/Activity.h"
#include "core/Radio.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "remote/RemoteClient.h"
#include "remote/RemotePanel.h"
#include "settings/Transverter.h"
#include "tones/ToneLamps.h"
#include "transmit/TransmitPart.h"
#include "transmit/TxOffTimer.h"
#include "tuning/EntryPart.h"
#include "windows/Station.h"
#include "windows/VfoDisplays.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QNetworkInterface>
#include <QPushButton>
#include <QSaveFile>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#ifdef PELORIN_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace pelorin::remote {

namespace {

const QString kApp = QStringLiteral("Vantorel");
const QString kSection = QStringLiteral("TCP");
const QString kPasswordKey = QStringLiteral("Cpass");
constexpr int kLoginWaitMs = 2000;

// Missing keys yield the fallback, which callers use in two ways: as a plain default, or as the
// value already in a widget so that an absent setting changes nothing.
QString setting(const QString &key, const QString &fallback)
{
    return SettingsStore::get(kApp, kSection, key, fallback);
}

// Declared ahead of its body because SingleWindow takes the function's address as a template
// argument; the body further down leads to the exit button's handler.
void unloadWindow(ClientWindow &window);
using Instance = SingleWindow<ClientWindow, &unloadWindow>;

// Takes the first IPv4 address that is not loopback, in the order Qt lists them, so with several
// network cards it is one of them and not necessarily the one the link uses. It serves the window
// caption alone. Without such an address the loopback address is returned.
QString localAddress()
{
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString();
    return QStringLiteral("127.0.0.1");
}

}  // namespace

// ---- The password ---------------------------------------------------------------------------------

namespace ClientPassword {

namespace {

#ifdef PELORIN_HAVE_KEYCHAIN
// Service and key together name the keyring entry. Reading and writing must use the same pair, and
// changing either leaves a stored password behind under the old name.
const QString kKeyringService = QStringLiteral("pelorin");
const QString kKeyringKey = QStringLiteral("remote-client");
// A keyring that does not answer in this time is taken as absent, so that it never holds the program.
constexpr int kKeyringWaitMs = 3000;

// Runs the job and waits for it, at most kKeyringWaitMs. True when it finished without an error; a job
// that is still running is left to delete itself when it ends.
bool runJob(QKeychain::Job *job)
{
    // The job must outlive its finished signal, because error() and the caller's textData() are
    // read afterwards. From here the caller deletes it, unless the wait runs out below.
    job->setAutoDelete(false);
    bool finished = false;
    QEventLoop loop;
    // The loop is the context object, so the connection ends with it. A job that finishes after
    // the timeout therefore cannot write to the local variables captured by reference.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(kKeyringWaitMs, &loop, &QEventLoop::quit);
    job->start();
    // A job may finish inside start(). Its quit() would then have come before exec() and had no
    // effect, and the loop would sit out the full 3000 ms. While the loop does run, the program's
    // other events are handled too.
    if (!finished)
        loop.exec();
    if (!finished) {
        // Ownership passes to the job here. The callers test autoDelete() afterwards: true means
        // the job is still running and must not be touched, false means they delete it.
        job->setAutoDelete(true);
        return false;
    }
    return job->error() == QKeychain::NoError;
}
#endif

// Built on first use with the keyring store, and shared by save() and load() until setStore() puts
// another in its place.
Store &currentStore()
{
    static Store store = keyringStore();
    return store;
}

// QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write leaves
// an earlier password file as it was. The folder is created first, since opening the file would
// fail without it. True needs both the commit and the permissions on the final file to succeed.
bool saveToFile(const QString &password)
{
    QDir().mkpath(SettingsStore::folder());
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Only the user may read it, before anything is in it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(password.left(10).toUtf8());
    return file.commit() && QFile::setPermissions(filePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace

// Without keychain support both functions of the Store are empty, which save() and load() take as
// a sign to go to the file. With it, a failed or timed-out read gives nullopt rather than an empty
// password, so the two cases stay distinct.
Store keyringStore()
{
#ifdef PELORIN_HAVE_KEYCHAIN
    Store store;
    store.read = []() -> std::optional<QString> {
        auto *job = new QKeychain::ReadPasswordJob(kKeyringService);
        job->setKey(kKeyringKey);
        std::optional<QString> password;
        if (runJob(job))
            password = job->textData();
        if (!job->autoDelete())
            delete job;
        return password;
    };
    store.write = [](const QString &password) {
        auto *job = new QKeychain::WritePasswordJob(kKeyringService);
        job->setKey(kKeyringKey);
        job->setTextData(password);
        const bool ok = runJob(job);
        if (!job->autoDelete())
            delete job;
        return ok;
    };
    return store;
#else
    return Store();
#endif
}

void setStore(Store store) { currentStore() = std::move(store); }

QString filePath() { return SettingsStore::folder() + QStringLiteral("/client-password"); }

// Tries the store first and the file second. Once the store has taken the password the file is
// removed, so that no older copy stays on disk. Both ways cut the password to 10 characters, the
// limit of the entry box.
bool save(const QString &password)
{
    const Store &store = currentStore();
    if (store.write && store.write(password.left(10))) {
        QFile::remove(filePath());
        return true;
    }
    return saveToFile(password);
}

// Looks in three places in order: the settings file, the store, the password file. The first that
// has a value wins, and an empty password kept in the store counts as a value. An empty string
// comes back when there is none.
QString load()
{
    if (SettingsStore::contains(kApp, kSection, kPasswordKey)) {
        // A plain password in the settings file: moved out of it.
        const QString plain = setting(kPasswordKey, QString());
        // The settings entry goes only after the password is stored elsewhere. If saving fails the
        // entry stays, and the next load() tries the move again.
        if (save(plain))
            SettingsStore::remove(kApp, kSection, kPasswordKey);
        return plain.left(10);
    }
    const Store &store = currentStore();
    if (store.read)
        if (const std::optional<QString> kept = store.read())
            return kept->left(10);
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // 64 bytes are enough for a file written by saveToFile: 10 UTF-16 units take at most 30 bytes
    // in UTF-8.
    return QString::fromUtf8(file.read(64)).left(10);
}

}  // namespace ClientPassword

// ---- The window -----------------------------------------------------------------------------------

const QString ClientWindow::kNotConnected = QStringLiteral("Not connected !");
const QString ClientWindow::kFullAccess =
    QStringLiteral("Connected to server !   Password OK !   FULL access granted !");
const QString ClientWindow::kGuestAccess =
    QStringLiteral("Connected to server !  No password or password wrong !  GUEST access granted !");
const QString ClientWindow::kClosedBeforeLogin =
    QStringLiteral("Not connected !   The server closed the connection before it answered the login !");
const QString ClientWindow::kLoginPaused =
    QStringLiteral("Not logged in !   Logins from this address are paused for %1 s after failed logins !");
// The seconds differ by caller: loginPaused() fills in the number the signal brings, loginStep()
// the seconds still left when it runs.
const QString ClientWindow::kLoginPausedWaiting =
    QStringLiteral("Not logged in !   Logins from this address are paused for %1 s after failed logins !   "
                   "Stay connected: the server answers the login when the pause is over ...");
const QString ClientWindow::kRefusedBusy =
    QStringLiteral("Not connected !   The server is busy with many connections and refused this one !");
const QString ClientWindow::kTryingAgain =
    QStringLiteral("Not connected !   The server is busy and did not answer the login !   Trying again (%1 of %2) ...");
const QString ClientWindow::kServerFull =
    QStringLiteral("Not connected !   Every place of the server is taken by logged-in stations !");
const QString ClientWindow::kPasswordRefused =
    QStringLiteral("Not logged in !   The password is wrong and the server lets no guests in !");
const QString ClientWindow::kWaitingForAnswer =
    QStringLiteral("Connected to server !   Waiting for the server's answer to the login ...");
const QString ClientWindow::kNoAnswer =
    QStringLiteral("Connected to server ?   The server does not answer !   The displays are out of date !");

namespace {

void unloadWindow(ClientWindow &window) { window.Command1_Click(); }

}  // namespace

ClientWindow &frmTCPIPClient() { return Instance::get(); }

// openClientWindow asks this twice: before frmTCPIPClient(), to learn whether the window is new
// and needs Form_Load, and after Form_Load, which may have unloaded it again.
ClientWindow *clientWindowIfLoaded() { return Instance::current(); }

ClientWindow::ClientWindow(QWidget *parent) : ClientWindow(station(), remotePanel(), parent) { }

// Station and panel are kept both or not at all. Other methods rely on this when they check
// m_panel and then use m_station. Without the pair the window still builds and connects, but
// mirrors nothing and leaves the local radio alone.
ClientWindow::ClientWindow(Station *station, RemotePanel *panel, QWidget *parent)
    : QWidget(parent, Qt::Window),
      m_station(station && panel ? station : nullptr),
      m_panel(station && panel ? panel : nullptr)
{
    setObjectName(QStringLiteral("frmTCPIPClient"));
    setWindowTitle(QStringLiteral("FT847-Vantorel TCP/IP client ..."));
    // Created before build() and wireMirror(), since wireMirror() reaches the mirror through it.
    // The window is its parent and deletes it.
    m_client = new RemoteClient(m_station ? &m_station->radio() : nullptr, this);
    build();
    if (m_panel)
        wireMirror();
    connect(m_client, &RemoteClient::connected, this, &ClientWindow::quietOwnPort);
    connect(m_client, &RemoteClient::loggedIn, this, &ClientWindow::loginStep);
    connect(m_client, &RemoteClient::closedByServer, this, &ClientWindow::closedByServer);
    connect(m_client, &RemoteClient::closedBeforeLogin, this, &ClientWindow::closedBeforeLogin);
    connect(m_client, &RemoteClient::loginPaused, this, &ClientWindow::loginPaused);
    // The signal's second number is ignored; the total shown is RemoteClient::kRetries.
    connect(m_client, &RemoteClient::retrying, this, [this](int attempt, int) {
        Label2->setText(kTryingAgain.arg(attempt).arg(RemoteClient::kRetries));
    });
    connect(m_client, &RemoteClient::loginRefused, this, [this] { Label2->setText(kPasswordRefused); });
    connect(m_client, &RemoteClient::answeringChanged, this, &ClientWindow::answeringChanged);
    connect(m_client, &RemoteClient::socketError, this, &ClientWindow::socketError);
}

ClientWindow::~ClientWindow() = default;

// Creates the widgets, then the button connections, then the event filters that store the entries.
// The length limits match the stored values: 10 characters for the password, and 5 for the port
// because the highest is 65535.
void ClientWindow::build()
{
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(true);
    Combo1->setMinimumWidth(220);
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setMaxLength(10);
    Text1->setEchoMode(QLineEdit::Password);
    Text2 = new QLineEdit(this);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setMaxLength(5);
    grid->addWidget(label("Label1", QStringLiteral("Server name / server IP adress :")), 0, 0);
    grid->addWidget(Combo1, 0, 1);
    grid->addWidget(label("Label3", QStringLiteral("Server password : (10 characters possible)")), 1, 0);
    grid->addWidget(Text1, 1, 1);
    grid->addWidget(label("Label4", QStringLiteral("Server port number : (1 to 65535)")), 2, 0);
    grid->addWidget(Text2, 2, 1);

    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    auto button = [this, buttons](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        return b;
    };
    cmdConnect = button("cmdConnect", QStringLiteral("connect"));
    cmdDisconnect = button("cmdDisconnect", QStringLiteral("disconnect"));
    Command1 = button("Command1", QStringLiteral("exit"));

    auto *statusFrame = new QGroupBox(QStringLiteral("TCP-IP connection status:"), this);
    statusFrame->setObjectName(QStringLiteral("Frame2"));
    auto *statusLayout = new QVBoxLayout(statusFrame);
    Label2 = label("Label2", kNotConnected);
    statusLayout->addWidget(Label2);
    layout->addWidget(statusFrame);

    auto *voipFrame = new QGroupBox(this);
    voipFrame->setObjectName(QStringLiteral("Frame1"));
    auto *voipLayout = new QHBoxLayout(voipFrame);
    Check1 = new QCheckBox(QStringLiteral("Auto - connect to VoIP server"), voipFrame);
    Check1->setObjectName(QStringLiteral("Check1"));
    Command2 = new QPushButton(QStringLiteral("VoIP (Voice over IP)"), voipFrame);
    Command2->setObjectName(QStringLiteral("Command2"));
    voipLayout->addWidget(Check1);
    voipLayout->addWidget(Command2);
    layout->addWidget(voipFrame);

    connect(cmdConnect, &QPushButton::clicked, this, &ClientWindow::cmdConnect_Click);
    connect(cmdDisconnect, &QPushButton::clicked, this, &ClientWindow::cmdDisconnect_Click);
    connect(Command1, &QPushButton::clicked, this, &ClientWindow::Command1_Click);
    // The opener is looked up at each click, so a voice window registered after this one was built
    // is found too. If there is none, the panel's status line says so.
    connect(Command2, &QPushButton::clicked, this, [this] {
        if (const menus::Opener open = menus::opener(QStringLiteral("frmMain")))
            open();
        else if (m_panel)
            m_panel->showStatusMessage(QStringLiteral("frmMain: not available yet"));
    });
    // Stored when the focus leaves a box, and the VoIP box when the mouse releases it.
    Combo1->installEventFilter(this);
    Text1->installEventFilter(this);
    Text2->installEventFilter(this);
    Check1->installEventFilter(this);
}

// Observes the entry widgets without consuming anything: the base class returns false, so each
// event still reaches its widget. A box is saved on leaving it, whether or not its text changed,
// except that storeRecentServer() skips an unchanged address.
bool ClientWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == Combo1)
            storeRecentServer();
        else if (watched == Text1)
            ClientPassword::save(Text1->text());
        else if (watched == Text2)
            SettingsStore::save(kApp, kSection, QStringLiteral("Cport"), Text2->text());
    } else if (event->type() == QEvent::MouseButtonRelease && watched == Check1) {
        // The box toggles after the release: store the value it is about to take.
        SettingsStore::save(kApp, kSection, QStringLiteral("VoIPConnect"),
                            Check1->isChecked() ? QStringLiteral("0") : QStringLiteral("1"));
    }
    return QWidget::eventFilter(watched, event);
}

// Keeps the last five server addresses, CAdress1 being the newest. The new text is compared with
// the newest one only; if it is the same, the list stays as it is.
void ClientWindow::storeRecentServer()
{
    const QString text = Combo1->currentText();
    QString previous = setting(QStringLiteral("CAdress1"), QString());
    if (text == previous)
        return;
    SettingsStore::Batch batch(kApp);
    QString carried;
    // Runs from the oldest down so that no entry is overwritten before it is read. With A, B, C,
    // D, E stored and X entered, D goes to 5, C to 4, B to 3 and A to 2, E drops out, and X
    // becomes 1 after the loop. A missing entry takes the value carried from the step before.
    for (int i = 4; i >= 1; --i) {
        carried = setting(QStringLiteral("CAdress%1").arg(i), carried);
        SettingsStore::save(kApp, kSection, QStringLiteral("CAdress%1").arg(i + 1), carried);
    }
    SettingsStore::save(kApp, kSection, QStringLiteral("CAdress1"), text);
}

QString ClientWindow::caption(bool afterLogin) const
{
    // The three values go in through one arg() call, so a percent sign in the host name is not
    // taken for a placeholder.
    return QStringLiteral("FT847-Vantorel TCP/IP client %1(local hostname = %2 / ip-adress = %3)")
        .arg(afterLogin ? QStringLiteral("... ") : QString(), QHostInfo::localHostName(), localAddress());
}

// Connects the mirror's signals to the panel. Connections that touch the station's widgets use the
// main widget as context and end with it; the access change uses this window, because it writes
// Label2.
void ClientWindow::wireMirror()
{
    Station *station = m_station;
    RemotePanel *panel = m_panel;
    QObject *const context = station->mainWidget();
    StatusMirror &mirror = m_client->mirror();
    // Tells the mirror whether the user is typing a frequency into that VFO. A panel without an
    // entry part counts as not typing.
    mirror.entryActive = [panel](int vfo) {
        const EntryPart *entry = panel->entry();
        return entry && (vfo == 0 ? entry->Vfo1EntryActive : entry->Vfo2EntryActive);
    };
    // The TX window's rotor bars follow the station's rotor unless the user is moving one there.
    mirror.rotorMovedLocally = [] {
        const txwin::TxOffTimer *timer = txwin::TxOffTimer::current();
        return timer && timer->RotorScrollLocal;
    };
    // A negative value means that axis was not reported and keeps its present position: with
    // azimuth -1 and elevation 30, the azimuth stays and the elevation becomes 30. Nothing happens
    // while there is no TxOffTimer.
    connect(&mirror, &StatusMirror::rotorChanged, context, [](int az, int el) {
        if (txwin::TxOffTimer *timer = txwin::TxOffTimer::current())
            timer->setRotor(az < 0 ? timer->azimuth() : az, el < 0 ? timer->elevation() : el);
    });
    connect(&mirror, &StatusMirror::displayChanged, context,
            [panel](int vfo, const QString &text) { panel->displays().setText(vfo, text); });
    connect(&mirror, &StatusMirror::meterChanged, context, [panel](StatusMirror::Meter m, const QString &text) {
        const PanelControls c = panel->controls();
        // The meter's enum value is the index here, so the labels must stand in the order of
        // StatusMirror::Meter.
        QLabel *const labels[] = {c.smeter, c.pometer, c.digsmeter, c.discmeter};
        labels[int(m)]->setText(text);
    });
    // An empty text means no transverter display: the label is hidden and its old text is left in
    // place. The panel's transverterDisplays() gets the same state, to stay in step with the
    // label.
    connect(&mirror, &StatusMirror::transverterChanged, context, [panel](int vfo, const QString &text) {
        if (!text.isEmpty())
            panel->displays().setText(VfoDisplays::transverter(vfo), text);
        panel->controls().TDISPLAY[size_t(vfo)]->setVisible(!text.isEmpty());
        panel->transverterDisplays().setShown(vfo, !text.isEmpty());
    });
    connect(&mirror, &StatusMirror::accessChanged, this, [this, panel](bool full) {
        panel->linkState().GuestAccess = !full;
        Label2->setText(full ? kFullAccess : kGuestAccess);
    });
    // Each lamp goes to whatever owns it: plain picture labels are shown or hidden, the shift
    // lamps go through the transmit part, and the tone lamps through ToneLamps, where VFO 1 is
    // index 0 and VFO 2 index 1. Count is no lamp and is listed to complete the switch.
    connect(&mirror, &StatusMirror::lampChanged, context, [station, panel](StatusMirror::Lamp lamp, bool on) {
        const PanelControls c = panel->controls();
        using L = StatusMirror::Lamp;
        using tones::ToneLamp;
        switch (lamp) {
        case L::Fast:
            c.FASTTUNE1->setVisible(on);
            break;
        case L::Scan:
            // The station's memory scanner: its SCANNER lamp, not the priority watch's PRIO.
            if (auto *lamp = station->mainWidget()->findChild<QLabel *>(QStringLiteral("ScanPic")))
                lamp->setVisible(on);
            break;
        case L::MemoryView:
            c.MEMPIC1->setVisible(on);
            break;
        case L::VfoView:
            c.VFOpic->setVisible(on);
            break;
        case L::Step:
            c.STEPpic->setVisible(on);
            break;
        case L::Vfo1Minus:
            panel->transmit().setVfo1Minus(on);
            break;
        case L::Vfo1Plus:
            panel->transmit().setVfo1Plus(on);
            break;
        case L::Vfo2Minus:
            panel->transmit().setVfo2Minus(on);
            break;
        case L::Vfo2Plus:
            panel->transmit().setVfo2Plus(on);
            break;
        case L::Dcs1:
        case L::Dcs2:
            station->toneLamps().setLit(lamp == L::Dcs1 ? 0 : 1, ToneLamp::Dcs, on);
            break;
        case L::Dec1:
        case L::Dec2:
            station->toneLamps().setLit(lamp == L::Dec1 ? 0 : 1, ToneLamp::Decoder, on);
            break;
        case L::Enc1:
        case L::Enc2:
            station->toneLamps().setLit(lamp == L::Enc1 ? 0 : 1, ToneLamp::Encoder, on);
            break;
        case L::Cross:
            c.crosspic1->setVisible(on);
            break;
        case L::Count:
            break;
        }
    });
}

// The connect and disconnect buttons are always opposite. loginStep() reads the disconnect
// button's state to learn whether the connection was ended meanwhile, so it is more than
// decoration.
void ClientWindow::setEntriesEnabled(bool on)
{
    cmdConnect->setEnabled(on);
    cmdDisconnect->setEnabled(!on);
    Combo1->setEnabled(on);
    Text1->setEnabled(on);
    Text2->setEnabled(on);
}

// Works once per new window: openClientWindow sets ClientLoadPending, and it is cleared here
// before anything else is done. If the main window is hidden the client window is unloaded at
// once, and the caller must check for that before showing it.
void ClientWindow::Form_Load()
{
    if (!m_panel || !m_panel->linkState().ClientLoadPending)
        return;
    m_panel->linkState().ClientLoadPending = false;
    QWidget *main = m_station->mainWidget();
    move(main->geometry().topLeft());
    if (!main->isVisible()) {
        Instance::unload();
        return;
    }
    const PanelControls c = m_panel->controls();
    c.catpic1->show();
    const QString colour = c.DISPLAY1->palette().color(QPalette::Window).name();
    for (QWidget *w : {(QWidget *)Combo1, (QWidget *)Text1, (QWidget *)Text2})
        w->setStyleSheet(QStringLiteral("background-color: %1;").arg(colour));
    setWindowTitle(caption(false));
    Combo1->setEditText(setting(QStringLiteral("CAdress1"), Combo1->currentText()));
    for (int i = 2; i <= 5; ++i)
        Combo1->addItem(setting(QStringLiteral("CAdress%1").arg(i), Combo1->currentText()));
    Text1->setText(ClientPassword::load().left(10));
    Text2->setText(setting(QStringLiteral("Cport"), Text2->text()).left(5));
    Check1->setChecked(setting(QStringLiteral("VoIPConnect"),
                               Check1->isChecked() ? QStringLiteral("1") : QStringLiteral("0")) == QLatin1String("1"));
    if (isVisible())
        m_panel->linkState().ClientMode = true;
    // Set to connect the voice link too: the VoIP window opens (a VoIP window already starting is
    // not set up again).
    if (Check1->isChecked())
        if (const menus::Opener open = menus::opener(QStringLiteral("frmMain")))
            open();
}

void ClientWindow::cmdConnect_Click()
{
    // Ends an earlier connection and unlocks the entries before the port is checked. A bad port
    // therefore leaves the window disconnected, with the boxes open for correction.
    cmdDisconnect_Click();
    const QString port = Text2->text().trimmed();
    bool ok = false;
    const int number = port.toInt(&ok);
    // Text such as "12a" fails the conversion, while 70000 converts and is caught by the range
    // check.
    if (port.isEmpty() || !ok || number < 1 || number > 65535) {
        msgBox(QStringLiteral(" Please enter the correct port adress for the server first ! "));
        return;
    }
    m_client->setPassword(Text1->text());
    m_closedBeforeLogin = false;
    m_client->connectTo(Combo1->currentText().trimmed(), number);
    setEntriesEnabled(false);
}

// Sets the label 2000 ms after the login went out, when an answer may have come. The later checks
// overwrite the earlier ones, so the order is the priority: an ended connection beats a refused
// password, which beats a pause, which beats the access level.
void ClientWindow::loginStep()
{
    runAfter(this, kLoginWaitMs, [this] {
        // Closed meanwhile and trying again: the label says so until the next login goes out.
        if (m_client->retryPending())
            return;
        // The rights are the server's answer: until its first status has come, none is shown.
        const bool guest = !m_panel || m_panel->linkState().GuestAccess;
        if (!m_client->statusHeard())
            Label2->setText(kWaitingForAnswer);
        else if (!m_client->serverAnswering())
            Label2->setText(kNoAnswer);
        else
            Label2->setText(guest ? kGuestAccess : kFullAccess);
        // A login the server holds is no access yet.
        if (m_client->isConnected() && m_client->loginPausedSeconds() >= 0 && !m_client->statusHeard())
            Label2->setText(kLoginPausedWaiting.arg(m_client->loginPausedLeftSeconds()));
        if (m_client->isConnected() && m_client->passwordRefused() && !m_client->statusHeard())
            Label2->setText(kPasswordRefused);
        // The connection ended during the wait. If the server closes 500 ms after the login,
        // closedBeforeLogin() has already stored its reason, and this step shows that reason again
        // instead of a plain "Not connected".
        if (!cmdDisconnect->isEnabled())
            Label2->setText(m_closedBeforeLogin ? m_closedText : kNotConnected + QLatin1Char(' '));
        setWindowTitle(caption(true));
    });
}

void ClientWindow::releaseIfTransmitting()
{
    // The lamp follows the server's reports; the transmit state is this panel's own.
    if (m_panel && (m_panel->controls().TXPIC1->isVisible() || m_station->radio().txActive()))
        m_panel->TXoff_Click(1);
}

// Runs as soon as the link is up. PTT is released before the port is closed, and the transmit
// state is cleared with it, since releaseIfTransmitting() would otherwise take this copy for
// transmitting.
void ClientWindow::quietOwnPort()
{
    if (!m_station)
        return;
    // Connected, the panel keys and tunes the remote station only: what this copy keyed on its own
    // port is released, and the port is closed, so that no frame and no PTT line of this copy moves
    // while it operates the other station. CAT ON opens it again once the client is done.
    Radio &radio = m_station->radio();
    if (radio.pttKeyed() || radio.pttKeyedBy() != Radio::PttKey::None) {
        radio.releasePtt();
        radio.setTxActive(false);
    }
    if (radio.port()->portOpen())
        radio.port()->setPortOpen(false);
}

// The common end of a connection, also run before each new one and when the window unloads. It
// undoes what a silent server or a login left behind: greyed displays, locked entries and full
// access. Rights fall back to guest until the next server reports otherwise.
void ClientWindow::cmdDisconnect_Click()
{
    // The release goes out through the link while it is still up.
    releaseIfTransmitting();
    m_client->disconnectFromServer();
    Label2->setText(kNotConnected);
    setDisplaysGreyed(false);
    setEntriesEnabled(true);
    if (m_panel)
        m_panel->linkState().GuestAccess = true;
}

void ClientWindow::closedByServer()
{
    releaseIfTransmitting();
    cmdDisconnect_Click();
}

// Gives the most specific reason known, in the order pause, password, full, busy, unknown. The
// label is written after closedByServer(), which sets it to "Not connected", and m_closedText
// keeps the reason for a loginStep() still waiting.
void ClientWindow::closedBeforeLogin()
{
    // A negative pause means none was announced. With paused 60 and left 45 the box names the 60 s
    // pause and asks to connect again in 45 s; with left 0 it drops the waiting time.
    const int paused = m_client->loginPausedSeconds(), left = m_client->loginPausedLeftSeconds();
    const bool busy = m_client->refusedAsBusy(), full = m_client->refusedFull();
    closedByServer();
    m_closedBeforeLogin = true;
    QString text = QStringLiteral(" The server closed the connection before it answered the login. \r\n");
    QString again = QStringLiteral(" Please connect again... ");
    if (paused >= 0) {
        m_closedText = kLoginPaused.arg(paused);
        text = QStringLiteral(" The server closed the connection before it answered the login: \r\n"
                              " logins from this address are paused for %1 s after failed logins from it. \r\n")
                   .arg(paused);
        // Connected again before the pause is over, the login waits for the rest of it.
        if (left > 0)
            again = QStringLiteral(" Please connect again in %1 s... ").arg(left);
    } else if (m_client->passwordRefused()) {
        m_closedText = kPasswordRefused;
        text = QStringLiteral(" The password is wrong and the server lets no guests in. \r\n");
    } else if (full) {
        m_closedText = kServerFull;
        text = QStringLiteral(" Every place of the server is taken by logged-in stations. \r\n");
    } else if (busy) {
        m_closedText = kRefusedBusy;
        text = QStringLiteral(" The server is busy with many connections and refused this one, also when tried again. \r\n");
    } else {
        m_closedText = kClosedBeforeLogin;
    }
    Label2->setText(m_closedText);
    msgBox(text + again, MsgIcon::Information, QStringLiteral("Vantorel TCP/IP Client request:"));
}

void ClientWindow::loginPaused(int seconds) { Label2->setText(kLoginPausedWaiting.arg(seconds)); }

// Greys the displays at once in either case, but leaves the label alone until a first status has
// been heard, so that a waiting or paused login keeps its own text.
void ClientWindow::answeringChanged(bool answering)
{
    setDisplaysGreyed(!answering);
    // Before the server's first status the label says the login waits (or why it waits).
    if (!m_client->statusHeard())
        return;
    if (!answering)
        Label2->setText(kNoAnswer);
    else if (m_client->mirror().fullAccess())
        Label2->setText(kFullAccess);
    else
        Label2->setText(kGuestAccess);
}

// Disabling the labels greys them while their last values stay readable. DISPLAY2 is looked up by
// name and may not be found, hence the null check in the loop.
void ClientWindow::setDisplaysGreyed(bool greyed)
{
    if (!m_panel)
        return;
    const PanelControls c = m_panel->controls();
    QList<QWidget *> displays = {c.DISPLAY1,  c.smeter,      c.pometer,    c.digsmeter,
                                 c.discmeter, c.TDISPLAY[0], c.TDISPLAY[1]};
    // VFO2's display sits beside VFO1's.
    if (c.DISPLAY1 && c.DISPLAY1->parentWidget())
        displays.push_back(c.DISPLAY1->parentWidget()->findChild<QLabel *>(QStringLiteral("DISPLAY2")));
    for (QWidget *w : displays)
        if (w)
            w->setEnabled(!greyed);
}

// The release comes before the message box, so that it does not wait for the user to answer.
void ClientWindow::socketError(const QString &description)
{
    releaseIfTransmitting();
    msgBox(QStringLiteral("Error: ") + description);
    cmdDisconnect_Click();
}

// Both ways out, the exit button and the window's close button, come through here, and the flag
// makes the steps run once. Transmission is ended without first asking whether it is on, and
// before the link goes down. The rest returns the CAT button, the CAT lamp and the radio's link
// flag to local use.
void ClientWindow::unloadSteps()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    if (m_panel)
        m_panel->TXoff_Click(1);
    cmdDisconnect_Click();
    if (!m_panel)
        return;
    m_panel->linkState().ClientMode = false;
    const PanelControls c = m_panel->controls();
    c.OpenSer->setEnabled(true);
    // Out first, then the caption: the lamp never shows "CAT" for a link that is not there.
    c.catpic1->setVisible(m_station->radio().catOn());
    m_station->radio().setRemoteClientLink(false);
}

void ClientWindow::Command1_Click()
{
    unloadSteps();
    Instance::release(this);
    hideAndDeleteLater(*this);
}

// Does the same as the exit button, except that accepting the event already hides the window, so
// only the deletion is left to do.
void ClientWindow::closeEvent(QCloseEvent *event)
{
    unloadSteps();
    Instance::release(this);
    event->accept();
    deleteLater();
}

// ---- The menu's way in ------------------------------------------------------------------------------

void openClientWindow()
{
    Station *station = pelorin::station();
    RemotePanel *panel = remotePanel();
    if (!station || !panel)
        return;
    Radio &radio = station->radio();
    const PanelControls c = panel->controls();
    // The button that opens the local port stays disabled while the client window exists;
    // unloadSteps() enables it again.
    c.OpenSer->setEnabled(false);
    if (radio.catOn())
        panel->CloseSer_Click();
    // Repeated so that the button ends up disabled whatever CloseSer_Click() did to it.
    c.OpenSer->setEnabled(false);
    radio.setRemoteClientLink(true);
    c.catpic1->show();
    // An open window is not loaded a second time: its entries and connection stay, and it is just
    // moved and brought to the front.
    const bool fresh = !clientWindowIfLoaded();
    if (fresh)
        panel->linkState().ClientLoadPending = true;
    ClientWindow &window = frmTCPIPClient();
    if (fresh)
        window.Form_Load();
    if (!clientWindowIfLoaded())
        return;
    window.move(station->mainWidget()->geometry().topLeft());
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace pelorin::remote
