/*
 * Sets up the CAT port, the rotor port, the country, the start mode and the PTT line, and applies
 * choices as they are made. buildDesign makes the controls and connects the options' toggled
 * signals to handlers, the PTT options excepted. Form_Load then selects the stored options, and
 * those selections run the same handlers as a user's click. A handler writes its value to the
 * store and, where it can act at once, to the radio, a port or the main window. OK opens or closes
 * the rotor port; Cancel just unloads. Form_Load's order matters, because later selections depend
 * on earlier ones.
 */
#include "settings/SerialPortDialog.h"

#include "core/Radio.h"
#include "platform/CommPort.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "settings/SettingsLink.h"
#include "windows/Station.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace pelorin {

namespace {

const QString kApp = QStringLiteral("Vantorel");
const QString kSerial = QStringLiteral("Serial");

// An empty result stands for a missing key when no default is given; Form_Load and OKButton_Click
// rely on that.
QString readSerial(const QString &key, const QString &defaultValue = QString())
{
    return SettingsStore::get(kApp, kSerial, key, defaultValue);
}

void saveSerial(const QString &key, const QString &value) { SettingsStore::save(kApp, kSerial, key, value); }

// The three speeds of both speed groups, by option index.
const std::array<QString, 3> kSpeeds = {QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("57600")};

// One country option: its caption, the text kept under "language" and whether the radio uses the
// byte path. Form_Load matches the stored text, not the caption, so "european" finds the option
// labelled "europe".
struct Country {
    const char *caption;
    const char *stored;
    bool binary;
};
constexpr std::array<Country, 4> kCountries = {{
    {"international", "international", false},
    {"english (US and UK)", "english", false},
    {"europe", "european", false},
    {"japanese (Kanji)", "japanese", true},
}};

// One start option with the two "VoIP" values it stands for. Each row names both keys, so choosing
// a mode overwrites what the former mode left in either of them.
struct StartMode {
    const char *caption;
    const char *stored;
    // The "VoIP" keys, in the order they are written.
    const char *firstKey;
    const char *firstValue;
    const char *secondKey;
    const char *secondValue;
};
constexpr std::array<StartMode, 4> kStartModes = {{
    {"Normal", "normal", "autoaccept", "0", "autoconnect", "0"},
    {"TCP Server Mode", "server", "autoaccept", "1", "autoconnect", "0"},
    {"TCP Client Mode", "client", "autoconnect", "1", "autoaccept", "0"},
    {"Auto-connect", "autoconnect", "autoaccept", "0", "autoconnect", "0"},
}};

// These texts are at once the argument for setPttLine and the stored value, in the index order of
// Option19; changing one breaks the match with values already stored.
const std::array<QString, 3> kPttLines = {QStringLiteral("CAT"), QStringLiteral("RTS"), QStringLiteral("DTR")};

// The same text serves as caption and as the stored CAT "Port" value, while the rotor port is
// stored as the bare digit.
QString comName(int portNumber) { return QStringLiteral("COM%1").arg(portNumber); }

QString conflictMessage(int portNumber)
{
    return QStringLiteral("Attention: \r\n"
                          "There is a conflict between the rotor serial-port and the communication "
                          "serial-port. \r\n"
                          "Serial port %1 is already occupied by the standard communication. \r\n"
                          "Please select another rotor serial port ! ")
        .arg(portNumber);
}

// The single instance, made for the running station.
SerialPortDialog *makeDialog(QWidget *parent) { return new SerialPortDialog(theStation(), theSettingsLink(), parent); }

using Instance = SingleWindow<SerialPortDialog, &hideAndDeleteLater<SerialPortDialog>, &makeDialog>;

}  // namespace

// Station and main window link are kept by reference and not owned, so both have to outlive the
// dialog. Construction builds the controls; the stored values come in with Form_Load, which
// SerialPort() runs.
SerialPortDialog::SerialPortDialog(Station &station, SettingsLink &mainWindow, QWidget *parent)
    : QDialog(parent), m_station(station), m_radio(station.radio()), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("SerialPort"));
    setWindowTitle(QStringLiteral("Serial port entry"));
    buildDesign();
}

SerialPortDialog::~SerialPortDialog() = default;

void SerialPortDialog::buildDesign()
{
    auto makeRadio = [](const QString &name, const QString &caption, QWidget *parentWidget) {
        auto *b = new QRadioButton(caption, parentWidget);
        b->setObjectName(name);
        return b;
    };
    auto makeGroup = [](const QString &name, const QString &caption, QWidget *parentWidget) {
        auto *g = new QGroupBox(caption, parentWidget);
        g->setObjectName(name);
        return g;
    };
    // Each set gets its own group object, owned by the dialog. setSelected needs it: it finds the
    // group through the button and opens it to clear an option.
    auto makeButtonGroup = [this](std::initializer_list<QRadioButton *> buttons) {
        auto *group = new QButtonGroup(this);
        group->setExclusive(true);
        for (QRadioButton *b : buttons)
            group->addButton(b);
        return group;
    };

    // ---- Serial port settings (CAT), across the top --------------------------------------------
    Frame6 = makeGroup(QStringLiteral("Frame6"), QStringLiteral("Serial port settings (CAT)"), this);
    auto *catRow = new QHBoxLayout(Frame6);

    Frame1 = makeGroup(QStringLiteral("Frame1"), QStringLiteral("Serial port selection"), Frame6);
    auto *portGrid = new QGridLayout(Frame1);
    QRadioButton **catMembers[8] = {&Option1, &Option2, &Option3, &Option4, &Option5, &Option6, &Option7, &Option8};
    for (int n = 1; n <= 8; ++n) {
        QRadioButton *b = makeRadio(QStringLiteral("Option%1").arg(n), comName(n), Frame1);
        *catMembers[n - 1] = b;
        m_cat[n - 1] = b;
        auto *path = new QLineEdit(Frame1);
        path->setObjectName(QStringLiteral("DevicePath%1").arg(n));
        path->setToolTip(QStringLiteral("Device of %1 (used by the CAT and the rotor port); "
                                        "an open port uses a new device from its next opening")
                             .arg(comName(n)));
        path->setMinimumWidth(130);
        DevicePath[n - 1] = path;
        portGrid->addWidget(b, n - 1, 0);
        portGrid->addWidget(path, n - 1, 1);
        connect(path, &QLineEdit::editingFinished, this, [this, n] { DevicePath_EditingFinished(n); });
        // Comes after DevicePath is filled, because refreshDevicePath writes into that box.
        refreshDevicePath(n);
    }
    makeButtonGroup({Option1, Option2, Option3, Option4, Option5, Option6, Option7, Option8});

    Frame2 = makeGroup(QStringLiteral("Frame2"), QStringLiteral("Serial speed "), Frame6);
    auto *speedGrid = new QGridLayout(Frame2);
    for (int i = 0; i < 3; ++i) {
        speed4[i] = makeRadio(QStringLiteral("speed4_%1").arg(i), kSpeeds[i], Frame2);
        speedGrid->addWidget(speed4[i], i, 0);
    }
    Label1 = new QLabel(QStringLiteral("(recommended)"), Frame2);
    Label1->setObjectName(QStringLiteral("Label1"));
    speedGrid->addWidget(Label1, 2, 1);
    speedGrid->setRowStretch(3, 1);
    makeButtonGroup({speed4[0], speed4[1], speed4[2]});

    Frame7 = makeGroup(QStringLiteral("Frame7"), QStringLiteral("Country setting"), Frame6);
    auto *countryCol = new QVBoxLayout(Frame7);
    for (int i = 0; i < 4; ++i) {
        Option17[i] =
            makeRadio(QStringLiteral("Option17_%1").arg(i), QString::fromLatin1(kCountries[i].caption), Frame7);
        countryCol->addWidget(Option17[i]);
    }
    countryCol->addStretch();
    makeButtonGroup({Option17[0], Option17[1], Option17[2], Option17[3]});

    catRow->addWidget(Frame1);
    catRow->addWidget(Frame2);
    catRow->addWidget(Frame7);

    // ---- Rotator interface, lower left ---------------------------------------------------------
    Frame5 =
        makeGroup(QStringLiteral("Frame5"), QStringLiteral("Rotator interface (Easycomm-communication AZ/EL)"), this);
    auto *rotorCol = new QVBoxLayout(Frame5);
    Check1 = new QCheckBox(QStringLiteral("Rotor- interface serial port on"), Frame5);
    Check1->setObjectName(QStringLiteral("Check1"));
    rotorCol->addWidget(Check1);
    auto *rotorRow = new QHBoxLayout;
    rotorCol->addLayout(rotorRow);

    Frame4 = makeGroup(QStringLiteral("Frame4"), QStringLiteral("Serial port selection"), Frame5);
    Frame4->setToolTip(QStringLiteral("The devices of the COM ports are set beside the CAT port options"));
    auto *rotorGrid = new QGridLayout(Frame4);
    QRadioButton **rotorMembers[8] = {&Option9,  &Option10, &Option11, &Option12,
                                      &Option13, &Option14, &Option15, &Option16};
    // Option9 is COM8 down to Option16, COM1.
    for (int k = 0; k < 8; ++k) {
        // Counts down against k: Option9 (k = 0) is COM8 and Option16 (k = 7) is COM1. m_rotor is
        // still indexed by port number, so COM8 sits at 7. The grid takes four to a column, COM8
        // to COM5 on the left.
        const int n = 8 - k;
        QRadioButton *b = makeRadio(QStringLiteral("Option%1").arg(9 + k), comName(n), Frame4);
        *rotorMembers[k] = b;
        m_rotor[n - 1] = b;
        rotorGrid->addWidget(b, k % 4, k / 4);
    }
    makeButtonGroup({Option9, Option10, Option11, Option12, Option13, Option14, Option15, Option16});

    Frame3 = makeGroup(QStringLiteral("Frame3"), QStringLiteral("Serial speed "), Frame5);
    auto *rotorSpeedCol = new QVBoxLayout(Frame3);
    speed4800 = makeRadio(QStringLiteral("speed4800"), kSpeeds[0], Frame3);
    speed9600 = makeRadio(QStringLiteral("speed9600"), kSpeeds[1], Frame3);
    speed57600 = makeRadio(QStringLiteral("speed57600"), kSpeeds[2], Frame3);
    rotorSpeedCol->addWidget(speed4800);
    rotorSpeedCol->addWidget(speed9600);
    rotorSpeedCol->addWidget(speed57600);
    rotorSpeedCol->addStretch();
    makeButtonGroup({speed4800, speed9600, speed57600});

    rotorRow->addWidget(Frame4);
    rotorRow->addWidget(Frame3);

    // ---- Start behaviour, PTT and the buttons, lower right -------------------------------------
    Frame8 = makeGroup(QStringLiteral("Frame8"), QStringLiteral("Program starting behaviour"), this);
    auto *startCol = new QVBoxLayout(Frame8);
    for (int i = 0; i < 4; ++i) {
        Option18[i] =
            makeRadio(QStringLiteral("Option18_%1").arg(i), QString::fromLatin1(kStartModes[i].caption), Frame8);
        startCol->addWidget(Option18[i]);
    }
    makeButtonGroup({Option18[0], Option18[1], Option18[2], Option18[3]});

    Frame9 = makeGroup(QStringLiteral("Frame9"), QStringLiteral("PTT switching"), this);
    auto *pttCol = new QVBoxLayout(Frame9);
    const std::array<QString, 3> pttCaptions = {QStringLiteral("CAT switching"), QStringLiteral("RTS switching"),
                                                QStringLiteral("DTR switching")};
    for (int i = 0; i < 3; ++i) {
        Option19[i] = makeRadio(QStringLiteral("Option19_%1").arg(i), pttCaptions[i], Frame9);
        // PTT options act on the mouse release through the event filter, not on toggled. Selecting
        // one from code or by keyboard therefore runs no handler.
        Option19[i]->installEventFilter(this);
        pttCol->addWidget(Option19[i]);
    }
    makeButtonGroup({Option19[0], Option19[1], Option19[2]});

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    Command1 = new QPushButton(QStringLiteral("Cancel"), this);
    Command1->setObjectName(QStringLiteral("Command1"));

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(OKButton);
    buttonRow->addWidget(Command1);

    auto *rightCol = new QVBoxLayout;
    rightCol->addWidget(Frame8);
    rightCol->addWidget(Frame9);
    rightCol->addStretch();
    rightCol->addLayout(buttonRow);

    auto *lowerRow = new QHBoxLayout;
    lowerRow->addWidget(Frame5, 1);
    lowerRow->addLayout(rightCol);

    auto *top = new QVBoxLayout(this);
    top->addWidget(Frame6);
    top->addLayout(lowerRow);

    // OK comes first in the tab order.
    setTabOrder(OKButton, Command1);
    setTabOrder(Command1, Option1);

    // Selections at creation.
    speed4[2]->setChecked(true);
    Option17[0]->setChecked(true);
    speed57600->setChecked(true);
    Option18[3]->setChecked(true);
    Option19[0]->setChecked(true);

    // Handlers: an option's click handler runs when it becomes the group's selection, whether by
    // the user or from code; the box's when its state changes. Connected after the creation
    // selections so that those run nothing.
    auto onSelect = [this](QAbstractButton *b, auto handler) {
        // A change of selection sends toggled twice, false from the old option and true from the
        // new; the test lets the new one act alone.
        connect(b, &QAbstractButton::toggled, this, [this, handler](bool on) {
            if (on)
                (this->*handler)();
        });
    };
    onSelect(Option1, &SerialPortDialog::crossbandButton_Click);
    onSelect(Option2, &SerialPortDialog::Option2_Click);
    onSelect(Option3, &SerialPortDialog::satelliteButton_Click);
    onSelect(Option4, &SerialPortDialog::Option4_Click);
    onSelect(Option5, &SerialPortDialog::Option5_Click);
    onSelect(Option6, &SerialPortDialog::Option6_Click);
    onSelect(Option7, &SerialPortDialog::Option7_Click);
    onSelect(Option8, &SerialPortDialog::Option8_Click);
    onSelect(Option9, &SerialPortDialog::Option9_Click);
    onSelect(Option10, &SerialPortDialog::Option10_Click);
    onSelect(Option11, &SerialPortDialog::Option11_Click);
    onSelect(Option12, &SerialPortDialog::Option12_Click);
    onSelect(Option13, &SerialPortDialog::Option13_Click);
    onSelect(Option14, &SerialPortDialog::Option14_Click);
    onSelect(Option15, &SerialPortDialog::Option15_Click);
    onSelect(Option16, &SerialPortDialog::Option16_Click);
    onSelect(speed4800, &SerialPortDialog::speed4800_Click);
    onSelect(speed9600, &SerialPortDialog::speed9600_Click);
    onSelect(speed57600, &SerialPortDialog::speed57600_Click);
    // The indexed handlers take the option's number, so i is captured by value; a reference would
    // outlive the loop variable.
    for (int i = 0; i < 3; ++i)
        connect(speed4[i], &QAbstractButton::toggled, this, [this, i](bool on) {
            if (on)
                speed4_Click(i);
        });
    for (int i = 0; i < 4; ++i) {
        connect(Option17[i], &QAbstractButton::toggled, this, [this, i](bool on) {
            if (on)
                Option17_Click(i);
        });
        connect(Option18[i], &QAbstractButton::toggled, this, [this, i](bool on) {
            if (on)
                Option18_Click(i);
        });
    }
    connect(Check1, &QAbstractButton::toggled, this, [this](bool) { Check1_Click(); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButton_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

// Gives null outside 1 to 8, which setSelected accepts and rotorPort_Click tests for.
QRadioButton *SerialPortDialog::catOption(int portNumber) const
{
    return portNumber >= 1 && portNumber <= 8 ? m_cat[portNumber - 1] : nullptr;
}

QRadioButton *SerialPortDialog::rotorOption(int portNumber) const
{
    return portNumber >= 1 && portNumber <= 8 ? m_rotor[portNumber - 1] : nullptr;
}

// Sets a button from code. No change means no signal and so no handler; clearing an option sends
// toggled(false), which the option handlers ignore, while the check box stores either state.
void SerialPortDialog::setSelected(QAbstractButton *button, bool on)
{
    if (!button || button->isChecked() == on)
        return;
    if (on) {
        button->setChecked(true);
        return;
    }
    // The selected option of an exclusive group can only be cleared with the group open.
    QButtonGroup *group = button->group();
    // The check box has no group, so both tests must allow for null. The exclusive state is put
    // back afterwards, and the group is then left with no selection.
    const bool exclusive = group && group->exclusive();
    if (exclusive)
        group->setExclusive(false);
    button->setChecked(false);
    if (exclusive)
        group->setExclusive(true);
}

bool SerialPortDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The filter runs before the button handles the release, so the button's state may still be
    // the old one; the handler gets the index instead. Passing the event on lets the button select
    // itself.
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int i = 0; i < 3; ++i)
            if (watched == Option19[i])
                Option19_MouseUp(i);
    }
    return QDialog::eventFilter(watched, event);
}

// Escape and the close box arrive here and act as Cancel.
void SerialPortDialog::reject() { Command1_Click(); }

// ---- CAT port ------------------------------------------------------------------------------------

void SerialPortDialog::catPort_Click(int portNumber)
{
    // While the crossband repeater runs, the port stays as it is.
    if (m_radio.crossOn())
        return;
    m_radio.CatPortName = QString::number(portNumber);

    // Any failure on the way leaves the port as that step left it; the name is shown and stored all
    // the same. While CAT is off nothing is reported (CAT ON reports a port that cannot be opened).
    CommPort *port = m_radio.port();
    // Read before anything is closed, because it also decides at the end whether a failure is
    // reported. Either source counts as CAT being on.
    const bool linkOn = m_radio.catOn() || m_mainWindow.catLinkUp();
    m_radio.CatSettings = readSerial(QStringLiteral("speed1"), m_radio.CatSettings);
    if (port->portOpen() && port->commPort() == portNumber) {
        // Already open on this number (the loader runs the handler after the dialog's load did):
        // a second opening would raise the handshake lines once more.
        port->setSettings(m_radio.CatSettings);
    } else {
        // With CAT on, the link goes down on the old port as every CAT OFF takes it down and comes up
        // again on the new one (CAT ON says itself why a port cannot be opened).
        const bool cycleCat = linkOn && !m_radio.remoteClientLink();
        // There are three ways down: with CAT on, closeCat ends the whole link; with CAT off or a
        // remote client link, an open port first ends the transmission; a closed port needs
        // neither.
        if (cycleCat)
            m_mainWindow.closeCat();
        else if (port->portOpen())
            m_mainWindow.endTransmission();  // never close the port under a keyed transmitter
        // The port has to be closed before the new number goes in, because a number is refused
        // while the port is open.
        port->setPortOpen(false);
        // Stays empty when all went well, and also when openCat did the opening, as that reports
        // its own failures. The chain stops at the first refusal, so a refused number leaves the
        // line settings and the opening untried.
        QString reason;
        if (!port->setCommPort(portNumber))
            reason = QStringLiteral("the port number is refused");
        else if (!port->setSettings(m_radio.CatSettings))
            reason = QStringLiteral("the line settings \"%1\" are not valid").arg(m_radio.CatSettings);
        else if (cycleCat)
            m_mainWindow.openCat();
        else if (!m_radio.openCatPort())  // handshake lines safe for the PTT line
            reason = m_radio.openError();
        if (!reason.isEmpty() && linkOn) {
            // The link cannot go on without its port: show it down and say why, once.
            m_mainWindow.closeCat();
            msgBox(QStringLiteral("The CAT port COM%1 (%2) cannot be opened:\r\n%3\r\nCAT is switched off.")
                       .arg(portNumber)
                       .arg(CommPort::devicePathFor(portNumber), reason),
                   MsgIcon::Critical, kAppTitle);
        }
    }

    const QString name = comName(portNumber);
    m_mainWindow.showCatPortName(name);
    saveSerial(QStringLiteral("Port"), name);
    // Clears the rotor option of the same number; its handler does not run, "Port2" stays.
    setSelected(rotorOption(portNumber), false);
}

// Despite their names, crossbandButton_Click and satelliteButton_Click are the handlers of Option1
// and Option3, that is COM1 and COM3.
void SerialPortDialog::crossbandButton_Click() { catPort_Click(1); }
void SerialPortDialog::Option2_Click() { catPort_Click(2); }
void SerialPortDialog::satelliteButton_Click() { catPort_Click(3); }
void SerialPortDialog::Option4_Click() { catPort_Click(4); }
void SerialPortDialog::Option5_Click() { catPort_Click(5); }
void SerialPortDialog::Option6_Click() { catPort_Click(6); }
void SerialPortDialog::Option7_Click() { catPort_Click(7); }
void SerialPortDialog::Option8_Click() { catPort_Click(8); }

void SerialPortDialog::speed4_Click(int index)
{
    if (index < 0 || index > 2)
        return;
    // With CAT on, the link goes down as every CAT OFF takes it down (the activities end, the
    // transmitter is released, CAT OFF, the port closed) and comes up again at the new speed. With
    // CAT off the port is left closed; CAT ON or a CAT port handler opens it at the new speed.
    CommPort *port = m_radio.port();
    // The speed the line runs at already (the dialog's load selects it): nothing to change.
    if (port->settings().section(QLatin1Char(','), 0, 0).trimmed() == kSpeeds[index]) {
        // Returning here leaves an open port and a running link undisturbed. The comparison takes
        // just the part before the first comma, so "57600,n,8,1" and "57600,n,8,2" count as the
        // same speed.
        saveSerial(QStringLiteral("speed1"), kSpeeds[index] + QStringLiteral(",n,8,2"));
        return;
    }
    // Captured before closeCat, because the same answer decides at the end whether the link comes
    // up again. A remote client link is left out, so neither closeCat nor openCat runs for it
    // here.
    const bool linkOn = (m_radio.catOn() || m_mainWindow.catLinkUp()) && !m_radio.remoteClientLink();
    if (linkOn) {
        m_mainWindow.closeCat();
    } else {
        if (port->portOpen())
            m_mainWindow.endTransmission();  // never close the port under a keyed transmitter
        port->setPortOpen(false);
    }
    port->setSettings(kSpeeds[index] + QStringLiteral(",n,8,1"));
    saveSerial(QStringLiteral("speed1"), kSpeeds[index] + QStringLiteral(",n,8,2"));
    if (linkOn)
        m_mainWindow.openCat();
}

// ---- Rotor port ----------------------------------------------------------------------------------

void SerialPortDialog::rotorPort_Click(int portNumber)
{
    // Refuses a number the CAT side has selected: the message comes up, the option is cleared
    // again and neither the port nor the store is touched. The reverse case is settled in
    // catPort_Click, which clears the rotor option of the same number.
    if (QRadioButton *cat = catOption(portNumber); cat && cat->isChecked()) {
        msgBox(conflictMessage(portNumber), MsgIcon::Critical, kAppTitle, QMessageBox::Ok);
        setSelected(rotorOption(portNumber), false);
        return;
    }
    const QString digit = QString::number(portNumber);
    // COM8 becomes the rotor port name only while the interface is switched on.
    if (portNumber != 8 || Check1->isChecked())
        m_mainWindow.setRotorPortName(digit);
    // Refused while the rotor port is open; the stored number applies when it is next set up.
    m_station.rotorPort().setCommPort(portNumber);
    saveSerial(QStringLiteral("Port2"), digit);
}

// Option number and port number add up to 17, from Option9 with COM8 to Option16 with COM1.
void SerialPortDialog::Option9_Click() { rotorPort_Click(8); }
void SerialPortDialog::Option10_Click() { rotorPort_Click(7); }
void SerialPortDialog::Option11_Click() { rotorPort_Click(6); }
void SerialPortDialog::Option12_Click() { rotorPort_Click(5); }
void SerialPortDialog::Option13_Click() { rotorPort_Click(4); }
void SerialPortDialog::Option14_Click() { rotorPort_Click(3); }
void SerialPortDialog::Option15_Click() { rotorPort_Click(2); }
void SerialPortDialog::Option16_Click() { rotorPort_Click(1); }

void SerialPortDialog::rotorSpeed_Click(const QString &settings)
{
    // The rotor port stays closed until OK or the next start opens it.
    CommPort *port = &m_station.rotorPort();
    // The port is closed ahead of the new settings; OKButton_Click reads them back from the store
    // before it opens the port.
    port->setPortOpen(false);
    port->setSettings(settings);
    saveSerial(QStringLiteral("settings2"), settings);
}

// Form_Load rebuilds these texts from kSpeeds plus ",n,8,1" to find the option again, so the two
// have to change together.
void SerialPortDialog::speed4800_Click() { rotorSpeed_Click(QStringLiteral("4800,n,8,1")); }
void SerialPortDialog::speed9600_Click() { rotorSpeed_Click(QStringLiteral("9600,n,8,1")); }
void SerialPortDialog::speed57600_Click() { rotorSpeed_Click(QStringLiteral("57600,n,8,1")); }

void SerialPortDialog::Check1_Click()
{
    // Ticking the box stores the state and leaves the port alone; opening or closing follows with
    // OK.
    saveSerial(QStringLiteral("easycomm"), Check1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

// ---- Country, start behaviour, PTT ---------------------------------------------------------------

void SerialPortDialog::Option17_Click(int index)
{
    if (index < 0 || index > 3)
        return;
    saveSerial(QStringLiteral("language"), QString::fromLatin1(kCountries[index].stored));
    m_radio.BinaryCat = kCountries[index].binary;
}

void SerialPortDialog::Option18_Click(int index)
{
    if (index < 0 || index > 3)
        return;
    const StartMode &m = kStartModes[index];
    saveSerial(QStringLiteral("VantorelStart"), QString::fromLatin1(m.stored));
    const QString voip = QStringLiteral("VoIP");
    SettingsStore::save(kApp, voip, QString::fromLatin1(m.firstKey), QString::fromLatin1(m.firstValue));
    SettingsStore::save(kApp, voip, QString::fromLatin1(m.secondKey), QString::fromLatin1(m.secondValue));
}

void SerialPortDialog::Option19_MouseUp(int index)
{
    if (index < 0 || index > 2)
        return;
    m_mainWindow.setPttLine(kPttLines[index]);
    saveSerial(QStringLiteral("ptt"), kPttLines[index]);
}

// ---- Device paths --------------------------------------------------------------------------------

void SerialPortDialog::refreshDevicePath(int portNumber)
{
    if (portNumber < 1 || portNumber > 8)
        return;
    QLineEdit *edit = DevicePath[portNumber - 1];
    const QString path = CommPort::devicePathFor(portNumber);
    // Setting equal text again would move the cursor and drop the undo history of the box.
    if (edit->text() != path)
        edit->setText(path);
}

void SerialPortDialog::DevicePath_EditingFinished(int portNumber)
{
    if (portNumber < 1 || portNumber > 8)
        return;
    const QString text = DevicePath[portNumber - 1]->text().trimmed();
    if (text != CommPort::devicePathFor(portNumber))
        CommPort::setDevicePathFor(portNumber, text);
    // Replaces the typed text by the path CommPort now holds, so blanks typed around it disappear
    // from the box.
    refreshDevicePath(portNumber);
}

// ---- OK, Cancel, load ----------------------------------------------------------------------------

void SerialPortDialog::OKButton_Click()
{
    CommPort *rotor = &m_station.rotorPort();
    if (Check1->isChecked()) {
        // A missing key leaves that property as it is; every refusal is passed over.
        bool ok = false;
        // The option handlers have already stored the choices, so the port is set up from the
        // store and not from the buttons.
        const int number = readSerial(QStringLiteral("port2")).trimmed().toInt(&ok);
        if (ok)
            rotor->setCommPort(number);
        const QString settings = readSerial(QStringLiteral("settings2"));
        if (!settings.isEmpty())
            rotor->setSettings(settings);
        if (readSerial(QStringLiteral("easycomm")) == QLatin1String("1"))
            rotor->setPortOpen(true);
    } else {
        // An unticked box closes the rotor port now, without waiting for a restart.
        rotor->setPortOpen(false);
    }
    msgBox(QStringLiteral("You must restart the program to use these new settings !"), MsgIcon::Exclamation,
           QStringLiteral("FT847-Vantorel:"), QMessageBox::Ok);
    // Has to come last, since it takes down the dialog this handler runs in.
    unloadSerialPort();
}

// Undoes nothing: the handlers stored each choice when it was made, and Cancel merely skips the
// rotor port step and the restart message.
void SerialPortDialog::Command1_Click() { unloadSerialPort(); }

// Selects the stored options in an order that counts. The CAT speed is on the port before step 5
// opens it, and the CAT port is selected before the rotor port, so that rotorPort_Click can see a
// clash. Handlers run on the way, so loading also writes to the store.
void SerialPortDialog::Form_Load()
{
    // 1, 2: CAT speed; a text no option knows stays in CatSettings and is applied as it is.
    m_radio.CatSettings = readSerial(QStringLiteral("speed1"), m_radio.CatSettings);
    if (m_radio.CatSettings.isEmpty()) {
        m_radio.CatSettings = QStringLiteral("57600,n,8,2");
        setSelected(speed4[2], true);
    } else {
        // The whole text has to match: "9600,n,8,2" selects the 9600 option, while "9600,n,8,1"
        // selects none and leaves the creation selection.
        for (int i = 0; i < 3; ++i)
            if (m_radio.CatSettings == kSpeeds[i] + QStringLiteral(",n,8,2"))
                setSelected(speed4[i], true);
    }
    m_radio.port()->setSettings(m_radio.CatSettings);

    // 3: start behaviour.
    const QString start = readSerial(QStringLiteral("VantorelStart"));
    // Needed because the creation selection is the auto-connect option. Selecting entry 0 runs
    // Option18_Click, which stores "normal" and both "VoIP" values, so the key exists from then
    // on.
    if (start.isEmpty())
        setSelected(Option18[0], true);
    for (int i = 0; i < 4; ++i)
        if (start == QLatin1String(kStartModes[i].stored))
            setSelected(Option18[i], true);

    // 4: rotor interface box.
    const QString easycomm = readSerial(QStringLiteral("easycomm"));
    // With neither "0" nor "1" stored the box stays unticked, as it was created.
    if (easycomm == QLatin1String("0"))
        setSelected(Check1, false);
    else if (easycomm == QLatin1String("1"))
        setSelected(Check1, true);

    // 5: CAT port; selecting it runs its handler, which (re)opens the port.
    const QString port = readSerial(QStringLiteral("Port"));
    // No CAT option is selected at creation, so on a fresh dialog a match is a real change and
    // runs catPort_Click. Without a match no port is opened here.
    for (int n = 1; n <= 8; ++n)
        if (port == comName(n))
            setSelected(catOption(n), true);

    // 6: rotor port.
    const QString port2 = readSerial(QStringLiteral("Port2"));
    // A clash comes up during loading too: with "Port" at "COM3" and "Port2" at "3" the conflict
    // message appears and no rotor option stays selected.
    for (int n = 1; n <= 8; ++n)
        if (port2 == QString::number(n))
            setSelected(rotorOption(n), true);

    // 7: rotor speed.
    const QString settings2 = readSerial(QStringLiteral("settings2"));
    // In kSpeeds order, so one index serves both. A stored 57600 is selected already and runs
    // nothing; another known speed runs rotorSpeed_Click, which closes the rotor port.
    QRadioButton *rotorSpeeds[3] = {speed4800, speed9600, speed57600};
    for (int i = 0; i < 3; ++i)
        if (settings2 == kSpeeds[i] + QStringLiteral(",n,8,1"))
            setSelected(rotorSpeeds[i], true);

    // 8: PTT; the group has no click handler, so the line is set here.
    const QString ptt = readSerial(QStringLiteral("ptt"));
    for (int i = 0; i < 3; ++i)
        if (ptt == kPttLines[i]) {
            setSelected(Option19[i], true);
            m_mainWindow.setPttLine(kPttLines[i]);
        }

    // 9: country; unknown texts count as international.
    const QString language = readSerial(QStringLiteral("language"));
    int country = 0;
    for (int i = 1; i < 4; ++i)
        if (language == QLatin1String(kCountries[i].stored))
            country = i;
    // Set here as well because the international option is selected from creation, and selecting
    // it again would not run Option17_Click.
    m_radio.BinaryCat = kCountries[country].binary;
    setSelected(Option17[country], true);
}

// ---- The single instance -------------------------------------------------------------------------

SerialPortDialog &SerialPort()
{
    return Instance::get([](SerialPortDialog &dialog) { dialog.Form_Load(); });
}

bool serialPortLoaded() { return Instance::loaded(); }

void unloadSerialPort() { Instance::unload(); }

void showSerialPortDialog(QWidget *root)
{
    theStation().speakHint(QStringLiteral("loading serial port configuration window"));
    SerialPortDialog &dialog = SerialPort();
    // 2250 / 15.0 is 150 pixels to the right and 2575 / 15.0 rounds to 172 pixels down from the
    // main window's corner.
    if (root)
        dialog.move(root->pos() + QPoint(qRound(2250 / 15.0), qRound(2575 / 15.0)));
    dialog.setModal(true);
    // exec() waits until the dialog is closed. OK and Cancel unload it meanwhile, so the reference
    // must not be used after this line.
    dialog.exec();
}

void registerSerialPortWindow()
{
    // The parent is looked up when the entry is chosen, so registering needs no main window.
    menus::registerWindow({
        .name = QStringLiteral("SerialPort"),
        .open = [] { showSerialPortDialog(windowParent()); },
        .menuItem = menus::MenuItem{menus::Menu::Configuration, 60, QStringLiteral("&Serial port / Country"),
                                    QKeySequence(Qt::CTRL | Qt::Key_L)},
        .hint = QStringLiteral("loading serial port configuration window"),
    });
}

}  // namespace pelorin
