#include "mainwindow/Root.h"

#include "accessories/LevelDisplay.h"
#include "core/ActivityStops.h"
#include "cw/CwKeyer.h"
#include "mainwindow/AccessoriesLink.h"
#include "mainwindow/BarLabel.h"
#include "mainwindow/ButtonBar.h"
#include "mainwindow/CloneLink.h"
#include "mainwindow/DataFileNotice.h"
#include "mainwindow/MemoryPartsLink.h"
#include "mainwindow/MemoryWindowsLink.h"
#include "mainwindow/Menus.h"
#include "mainwindow/ModeTonePartsLink.h"
#include "mainwindow/RemoteWindowsLink.h"
#include "mainwindow/SatelliteLink.h"
#include "mainwindow/ScanLink.h"
#include "mainwindow/ScopeWindowLink.h"
#include "mainwindow/SettingsWindowsLink.h"
#include "mainwindow/TabOrder.h"
#include "mainwindow/TransmitPartsLink.h"
#include "mainwindow/TransmitWindowsLink.h"
#include "mainwindow/TuningPartsLink.h"
#include "mainwindow/Views.h"
#include "memory/LogGrids.h"
#include "memory/MemoryLists.h"
#include "memory/MemoryPart.h"
#include "memory/StorePart.h"
#include "modes/ModePart.h"
#include "platform/Desktop.h"
#include "platform/EndWatch.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "platform/SoundOut.h"
#include "platform/Speaker.h"
#include "remote/Accessories.h"
#include "remote/ClientWindow.h"
#include "remote/RemoteLink.h"
#include "remote/RemotePanel.h"
#include "scan/MemoryScanner.h"
#include "scan/VfoScanner.h"
#include "settings/AboutBox.h"
#include "settings/ColorSwatches.h"
#include "settings/IntervalDialog.h"
#include "settings/SerialPortDialog.h"
#include "settings/Transverter.h"
#include "tones/DcsPart.h"
#include "tones/TonePart.h"
#include "transmit/RepeaterDialog.h"
#include "transmit/TransmitPart.h"
#include "tuning/EntryPart.h"
#include "tuning/TuningLink.h"
#include "tuning/TuningPart.h"
#include "voice/DtmfEncoderWindow.h"
#include "voice/DtmfSender.h"
#include "voice/Recorder.h"
#include "voice/VoiceKeyer.h"
#include "windows/Controls.h"
#include "windows/InputGate.h"
#include "windows/PressAtOnce.h"
#include "windows/SettingsText.h"
#include "windows/Windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>

namespace pelorin {

namespace {

Root *g_root = nullptr;

const auto setting = vantorelSetting;

// The display colour at design: &HFF8080 (blue FF, green 80, red 80).
const QColor kDesignDisplayColour(0x80, 0x80, 0xFF);

// What the other windows see of the main window.
class RootStation : public Station {
public:
    explicit RootStation(Root &root) : m_root(root) { }
    Radio &radio() override { return *m_root.radio; }
    Activity &activity() override { return *m_root.activity; }
    tones::ToneLamps &toneLamps() override { return *m_root.toneLamps; }
    CommPort &rotorPort() override { return *m_root.rotorPort; }
    void speakHint(const QString &text) override { m_root.SpeakHint(text); }
    QWidget *mainWidget() override { return &m_root; }

private:
    Root &m_root;
};

}  // namespace

Root &ROOT() { return *g_root; }
Root *rootInstance() { return g_root; }
void setRootInstance(Root *root)
{
    g_root = root;
    // What the other windows see of the main window goes with it.
    setStation(root ? root->m_station.get() : nullptr);
    memory::setMemoryViews(root ? root->m_memoryViews : nullptr);
    setVfo1ShiftLamps(root ? root->m_shiftLamps : nullptr);
    remote::setRemotePanel(root ? root->m_remotePanel : nullptr);
    setWindowParent(root);
}

Root::Root(QWidget *parent) : QMainWindow(parent), m_station(std::make_unique<RootStation>(*this))
{
    setObjectName(QStringLiteral("ROOT"));
    installPressAtOnce();
    // A new main window is a new run: its boxes open.
    setBoxesRefused(false);
    installSettingsWindowsLink();
    m_memoryViews = installMemoryWindowsLink(*this);
    m_shiftLamps = installTransmitWindowsLink(*this);
    m_remotePanel = installRemoteWindowsLink(*this);
    if (!g_root)
        setRootInstance(this);
    catPort = radio->port();
    installSatelliteLink(*this);
    installScanLink(*this);
    installCloneLink(*this);
    installScopeLink(*this);
    connect(catPort, &CommPort::portFailed, this, &Root::onCatPortFailed, Qt::QueuedConnection);

    auto timer = [this](const char *name, int interval) {
        auto *t = new QTimer(this);
        t->setObjectName(QLatin1String(name));
        t->setInterval(interval);
        return t;
    };
    clockTimer = timer("Timer1", 1000);
    // While the CW keyer keys, an armed memory write does not lapse: this runs before the store
    // part's tick (connected later), which counts the tick back.
    connect(clockTimer, &QTimer::timeout, this, [this] {
        if (WriteArmCount != 0 && cw::CwKeyer::existing() && cw::CwKeyer::existing()->keying())
            --WriteArmTicks;
    });
    pollTimer = radio->pollTimer();
    crossbandTimer = timer("Timer3", 1000);
    // The level display draws on each captured block; this timer of the design is never started.
    levelMeterTimer = timer("Timer4", 1);
    auto *dtmfSender = new voice::DtmfSender(*radio, nullptr, this);
    voice::loadEncoderSettings(*dtmfSender);
    txwin::setLocalTones(dtmfSender);
    // A remote station's tone commands play on this station's encoder, keyed as its "PTT on" says.
    for (const bool dual : {false, true})
        remote::registerAccessory(
            dual ? "TONEDUAL:" : "TONE1750:",
            remote::Accessory{[sender = QPointer<voice::DtmfSender>(dtmfSender), dual](const QByteArray &) {
                                  return sender && sender->playForRemote(dual);
                              },
                              {}});
    voice::Recorder::instance().attach(*radio, *displays, *activity);
    tunerWatchTimer = timer("Timer6", 500);

    buildDesign();
    // The voice keyer lives for the run; its ID timer draws the "10 MIN ID" lamp.
    auto *voiceKeyer = new voice::VoiceKeyer(*radio, activity, nullptr, this);
    QLabel *idLamp = activityLamps[Activity::TenMinId];
    connect(voiceKeyer, &voice::VoiceKeyer::idLampChanged, idLamp,
            [lamp = idLamp, display = QPointer<QLabel>(DISPLAY1), voiceKeyer] {
                QPalette pal = lamp->palette();
                const QColor own = display ? display->palette().color(QPalette::Window) : pal.color(QPalette::Window);
                pal.setColor(QPalette::Window, voiceKeyer->idLampWarning() ? QColor(0xFF, 0x80, 0x00) : own);
                lamp->setPalette(pal);
                lamp->setAutoFillBackground(true);
                lamp->setVisible(voiceKeyer->idLampShown());
            });
    // Tab starts where a session starts: CAT ON, then the frequency entry and its keypad.
    QList<QWidget *> first{OpenSer, entry->txtdisplay1, entry->entervfo1, entry->entervfo2};
    for (int key : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0})
        first.push_back(entry->num[key]);
    first.push_back(entry->numOK);
    orderTabStops(this, first);

    // The poll's reads are shown as they come.
    connect(radio, &Radio::vfoPolled, this, &Root::showPolledVfo);
    connect(radio, &Radio::polled, this, &Root::showMeters);
    connect(radio, &Radio::answeringChanged, this, &Root::showAnswering);
    connect(radio, &Radio::releaseOwedChanged, this, &Root::showReleaseOwed);
    connect(radio, &Radio::catOffWent, this, &Root::showCatOffWent);
    // A frequency the radio took or reported is shown at once.
    connect(radio, &Radio::frequencyChanged, this, &Root::showRadioFrequency);
    // The lamps and switch captions of the radio's state are drawn from it, never set by hand.
    connect(radio, &Radio::catOnChanged, catpic1, &QLabel::setVisible);
    connect(radio, &Radio::satOnChanged, satpic1, &QLabel::setVisible);
    connect(radio, &Radio::crossOnChanged, crosspic1, &QLabel::setVisible);
    connect(radio, &Radio::busyChanged, BUSYpic1, &QLabel::setVisible);
    connect(radio, &Radio::transmittingChanged, TXPIC1, &QLabel::setVisible);
    connect(radio, &Radio::remoteClientLinkChanged, catpic1,
            [this](bool on) { catpic1->setText(on ? QStringLiteral("TCP") : QStringLiteral("CAT")); });
    connect(radio, &Radio::satSwitchOnChanged, satelliteButton,
            [this](bool on) { satelliteButton->setText(on ? QStringLiteral("SAT OFF") : QStringLiteral("SAT ON")); });
    connect(radio, &Radio::crossSwitchOnChanged, crossbandButton, [this](bool on) {
        crossbandButton->setText(on ? QStringLiteral("CROSS OFF") : QStringLiteral("CROSS ON"));
    });
    connect(radio, &Radio::modeMarksChanged, this, [this](int side, unsigned marks) {
        const std::pair<QLabel *, unsigned> lamps[2][6] = {{{lsb1pic, LampLsb},
                                                            {usb1pic, LampUsb},
                                                            {cw1pic, LampCw},
                                                            {AM1pic, LampAm},
                                                            {FM1pic, LampFm},
                                                            {NAR1, LampNar}},
                                                           {{lsb2pic, LampLsb},
                                                            {usb2pic, LampUsb},
                                                            {cw2pic, LampCw},
                                                            {AM2pic, LampAm},
                                                            {fm2pic, LampFm},
                                                            {NAR2, LampNar}}};
        for (const auto &[lamp, mark] : lamps[side])
            lamp->setVisible((marks & mark) != 0);
    });
}

Root::~Root()
{
    // Every activity ends while the radio and the parts it works through are still there, and every
    // window goes now, before them (the radio, the first child, goes first once this body has run).
    ActivityStop::stopAll();
    // What this run refused on its way out is not refused to what comes after it (a test's next).
    setBoxesRefused(false);
    if (g_root == this) {
        deleteAllWindows();
        setRootInstance(nullptr);
    }
}

// ---- Design ------------------------------------------------------------------------------------------

void Root::buildDesign()
{
    setWindowTitle(QStringLiteral("FT847-Vantorel"));
    m_canvas = new QWidget(this);
    m_canvas->setObjectName(QStringLiteral("canvas"));
    setCentralWidget(m_canvas);

    // Black text; greyed while disabled (a display whose radio has stopped answering).
    const QString displayStyle = QStringLiteral("QLabel { color: black; } QLabel:disabled { color: #5c5c8c; }");
    auto paintBg = [](QWidget *w, const QColor &c) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, c);
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    };
    auto lbl = [&](QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h, qreal pt = 7,
                   bool bold = true, bool shown = true) {
        auto *l = new QLabel(text, parent);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(x, y, w, h);
        QFont f = l->font();
        f.setPointSizeF(pt);
        f.setBold(bold);
        l->setFont(f);
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(displayStyle);
        paintBg(l, kDesignDisplayColour);
        l->setVisible(shown);
        return l;
    };
    auto frame = [&](QWidget *parent, const char *name, int x, int y, int w, int h) {
        auto *f = new QFrame(parent);
        f->setObjectName(QLatin1String(name));
        f->setGeometry(x, y, w, h);
        f->setFrameShape(QFrame::Panel);
        f->setFrameShadow(QFrame::Sunken);
        paintBg(f, kDesignDisplayColour);
        return f;
    };
    auto btn = [&](QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h) {
        return designButton(parent, QLatin1String(name), text, QRect(x, y, w, h));
    };

    // Frequency displays and their lamps.
    VFOa0 = frame(m_canvas, "VFOa", 4, 4, 852, 168);
    lbl(VFOa0, "VFO1caption", QStringLiteral("VFO 1  (main / RX)"), 8, 4, 160, 14, 7, true)
        ->setAlignment(Qt::AlignLeft);
    lbl(VFOa0, "VFO2caption", QStringLiteral("VFO 2  (sub / TX)"), 484, 4, 160, 14, 7, true)
        ->setAlignment(Qt::AlignLeft);
    QFont displayFont(QStringLiteral("DejaVu Sans Mono"));
    displayFont.setPointSizeF(30);
    displayFont.setBold(true);
    DISPLAY1 = lbl(VFOa0, "DISPLAY1", displays->text(VfoDisplays::Vfo1), 8, 18, 360, 52, 30);
    DISPLAY2 = lbl(VFOa0, "DISPLAY2", displays->text(VfoDisplays::Vfo2), 484, 18, 360, 52, 30);
    for (QLabel *d : {DISPLAY1, DISPLAY2}) {
        d->setFont(displayFont);
        d->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        d->setCursor(Qt::PointingHandCursor);
    }
    auto modeRow = [&](int x0, int vfo) {
        const char *names[2][6] = {{"lsb1pic", "usb1pic", "cw1pic", "AM1pic", "FM1pic", "NAR1"},
                                   {"lsb2pic", "usb2pic", "cw2pic", "AM2pic", "fm2pic", "NAR2"}};
        const QString texts[6] = {QStringLiteral("LSB"), QStringLiteral("USB"), QStringLiteral("CW"),
                                  QStringLiteral("AM"),  QStringLiteral("FM"),  QStringLiteral("NAR")};
        QLabel *out[6];
        for (int i = 0; i < 6; ++i)
            out[i] = lbl(VFOa0, names[vfo][i], texts[i], x0 + i * 44, 74, 42, 16, 8, true, false);
        return std::to_array(out);
    };
    auto m1 = modeRow(8, 0);
    lsb1pic = m1[0], usb1pic = m1[1], cw1pic = m1[2], AM1pic = m1[3], FM1pic = m1[4], NAR1 = m1[5];
    auto m2 = modeRow(484, 1);
    lsb2pic = m2[0], usb2pic = m2[1], cw2pic = m2[2], AM2pic = m2[3], fm2pic = m2[4], NAR2 = m2[5];

    ENCpic1 = lbl(VFOa0, "ENCpic1", QStringLiteral("ENC"), 8, 94, 30, 14, 7, true, false);
    ENCnum = lbl(VFOa0, "ENCnum", QString(), 38, 94, 40, 14, 7, false, false);
    DECpic1 = lbl(VFOa0, "DECpic1", QStringLiteral("DEC"), 84, 94, 30, 14, 7, true, false);
    DECnum = lbl(VFOa0, "DECnum", QString(), 114, 94, 40, 14, 7, false, false);
    DCSpic1 = lbl(VFOa0, "DCSpic1", QStringLiteral("DCS"), 160, 94, 30, 14, 7, true, false);
    DCSnum = lbl(VFOa0, "DCSnum", QString(), 190, 94, 40, 14, 7, false, false);
    ENCpic2 = lbl(VFOa0, "ENCpic2", QStringLiteral("ENC"), 484, 94, 30, 14, 7, true, false);
    ENCnum2 = lbl(VFOa0, "ENCnum2", QString(), 514, 94, 40, 14, 7, false, false);
    DECpic2 = lbl(VFOa0, "DECpic2", QStringLiteral("DEC"), 560, 94, 30, 14, 7, true, false);
    DECnum2 = lbl(VFOa0, "DECnum2", QString(), 590, 94, 40, 14, 7, false, false);
    DCSpic2 = lbl(VFOa0, "DCSpic2", QStringLiteral("DCS"), 636, 94, 30, 14, 7, true, false);
    DCSnum2 = lbl(VFOa0, "DCSnum2", QString(), 666, 94, 40, 14, 7, false, false);
    // Each lamp shows and hides with its tone or code label.
    using tones::ToneLamp;
    const std::array<std::array<std::pair<QLabel *, QLabel *>, 3>, 2> toneRow = {{
        {{{ENCpic1, ENCnum}, {DECpic1, DECnum}, {DCSpic1, DCSnum}}},
        {{{ENCpic2, ENCnum2}, {DECpic2, DECnum2}, {DCSpic2, DCSnum2}}},
    }};
    connect(toneLamps, &tones::ToneLamps::litChanged, this, [toneRow](int vfo, ToneLamp lamp, bool on) {
        const auto &[pic, num] = toneRow[size_t(vfo)][size_t(lamp)];
        pic->setVisible(on);
        num->setVisible(on);
    });
    connect(toneLamps, &tones::ToneLamps::valueChanged, this, [toneRow](int vfo, ToneLamp lamp, const QString &text) {
        toneRow[size_t(vfo)][size_t(lamp)].second->setText(text);
    });

    SplitPic[0] = lbl(VFOa0, "SplitPic0", QStringLiteral("TRANSVERTER VFO1"), 8, 110, 120, 14, 7, true, false);
    SplitPic[1] = lbl(VFOa0, "SplitPic1", QStringLiteral("TRANSVERTER VFO2"), 484, 110, 120, 14, 7, true, false);
    transverterDisplays = new transverter::Displays(this);
    connect(transverterDisplays, &transverter::Displays::shownChanged, this, [this](int vfo, bool on) {
        SplitPic[size_t(vfo)]->setVisible(on);
        TDISPLAY[size_t(vfo)]->setVisible(on);
    });
    TDISPLAY[0] =
        lbl(VFOa0, "TDISPLAY0", displays->text(VfoDisplays::Transverter1), 128, 108, 240, 20, 12, true, false);
    TDISPLAY[1] =
        lbl(VFOa0, "TDISPLAY1", displays->text(VfoDisplays::Transverter2), 604, 108, 240, 20, 12, true, false);
    // The transverter keeps these displays current while it translates them.
    transverter::Transverter::instance().attach(*radio, *displays, *transverterDisplays);
    // The displays show what the window's model holds, never a text set by hand.
    connect(displays, &VfoDisplays::textChanged, this, [this](int display, const QString &text) {
        QLabel *const labels[VfoDisplays::kCount] = {DISPLAY1, DISPLAY2, TDISPLAY[0], TDISPLAY[1]};
        labels[display]->setText(text);
    });

    // Centre column between the displays.
    catpic1 = lbl(VFOa0, "catpic1", QStringLiteral("CAT"), 378, 20, 100, 15, 8, true, false);
    com1pic = lbl(VFOa0, "com1pic", QStringLiteral("COM1"), 378, 37, 100, 15, 7, true, false);
    BUSYpic1 = lbl(VFOa0, "BUSYpic1", QStringLiteral("BUSY"), 378, 54, 100, 15, 8, true, false);
    TXPIC1 = lbl(VFOa0, "TXPIC1", QStringLiteral("TX"), 378, 71, 100, 15, 8, true, false);
    paintBg(TXPIC1, QColor(0xFF, 0x60, 0x60));
    VFOpic = lbl(VFOa0, "VFOpic", QStringLiteral("VFO-MODE"), 378, 88, 100, 15, 6, true, false);
    MEMPIC1 = lbl(VFOa0, "MEMPIC1", QStringLiteral("MEM-MODE"), 378, 88, 100, 15, 6, true, false);
    ScanPic = lbl(VFOa0, "ScanPic", QStringLiteral("SCANNER"), 378, 105, 100, 15, 7, true, false);
    // Lit while the memory scanner runs or the VFO scanner's window is open.
    // It reads the lamp, not the main window, which may be going when a scanner ends.
    const auto scanLamp = [lamp = ScanPic] {
        lamp->setVisible(scan::MemoryScanner::instance().lampOn() || scan::VfoScanner::instance().lampOn());
    };
    scanLamp();
    connect(&scan::MemoryScanner::instance(), &scan::MemoryScanner::lampChanged, ScanPic, scanLamp);
    connect(&scan::VfoScanner::instance(), &scan::VfoScanner::lampChanged, ScanPic, scanLamp);

    // Lamp strips.
    int x = 8;
    auto strip = [&](const char *name, const QString &text, int w, int y) {
        QLabel *l = lbl(VFOa0, name, text, x, y, w, 15, 7, true, false);
        x += w + 3;
        return l;
    };
    satpic1 = strip("satpic1", QStringLiteral("SATELLITE MODE"), 96, 132);
    crosspic1 = strip("crosspic1", QStringLiteral("CROSSBAND-REPEATER"), 124, 132);
    ARSpic = strip("ARSpic", QStringLiteral("ARS"), 34, 132);
    RPTpic1 = strip("RPTpic1", QStringLiteral("RPT"), 60, 132);
    Plus1 = strip("Plus1", QStringLiteral("+"), 16, 132);
    Minus1 = strip("Minus1", QStringLiteral("-"), 16, 132);
    REVersepic = strip("REVersepic", QStringLiteral("REV"), 34, 132);
    FASTTUNE1 = strip("FASTTUNE1", QStringLiteral("FAST TUNE"), 68, 132);
    STEPpic = strip("STEPpic", QStringLiteral("KHZ-STEP: "), 118, 132);
    STEPpic->show();
    x = 8;
    TCKnorPIC = strip("TCKnorPIC", QStringLiteral("TCK-NOR"), 56, 150);
    TCKrevPIC = strip("TCKrevPIC", QStringLiteral("TCK-REV"), 56, 150);
    const char *lampNames[6] = {"Label6_0", "Label6_1", "Label6_2", "Label6_3", "Label6_4", "Label6_5"};
    const QString lampTexts[6] = {QStringLiteral("DOPPLER"),     QStringLiteral("VOICE"),     QStringLiteral("PRIO"),
                                  QStringLiteral("  DOPPLER  "), QStringLiteral("10 MIN ID"), QStringLiteral("TX")};
    const int lampWidths[6] = {60, 48, 40, 72, 60, 30};
    for (int i = 0; i < 6; ++i)
        activityLamps[i] = strip(lampNames[i], lampTexts[i], lampWidths[i], 150);
    paintBg(activityLamps[5], QColor(0xFF, 0xC0, 0xC0));
    // Shown while the wave recorder is armed (manual mode or its watch).
    activityLamps[Activity::Rec] = strip("RECPIC1", QStringLiteral("REC"), 34, 150);
    paintBg(activityLamps[Activity::Rec], QColor(0xFF, 0x60, 0x60));
    connect(activity, &Activity::changed, this,
            [this](Activity::Kind k, bool on) { activityLamps[k]->setVisible(on); });
    // The clocks one above the other at the right, beside the ends of the two lamp rows.
    localClock = lbl(VFOa0, "Uhr1", QString(), 604, 132, 242, 15, 7, true, true);
    utcClock = lbl(VFOa0, "Uhr2", QString(), 604, 150, 242, 15, 7, true, true);
    localClock->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    utcClock->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Meters.
    SMETER1 = frame(m_canvas, "SMETER1", 4, 176, 400, 54);
    auto scale = [&](QFrame *parent, const char *name, int cells, QList<ScaleLabel::Mark> marks, int w) {
        auto *l = new ScaleLabel(cells, std::move(marks), parent);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(4, 3, w, 16);
        QFont f = l->font();
        f.setPointSizeF(7);
        f.setBold(true);
        l->setFont(f);
        return l;
    };
    scale(SMETER1, "SMETERscale", 61,
          {{4, QStringLiteral("S1")},
           {12, QStringLiteral("3")},
           {20, QStringLiteral("5")},
           {29, QStringLiteral("7")},
           {38, QStringLiteral("9")},
           {42, QStringLiteral("+20")},
           {52, QStringLiteral("+40")},
           {61, QStringLiteral("+60")}},
          392);
    smeter = new BarLabel(61, QColor(0xC0, 0, 0), SMETER1);
    smeter->setObjectName(QStringLiteral("smeter"));
    smeter->setGeometry(4, 20, 392, 16);
    digsmeter = lbl(SMETER1, "digsmeter", QStringLiteral("S-METER: S 0.0"), 4, 37, 392, 14, 8, true);
    digsmeter->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    WATTMETER1 = frame(m_canvas, "WATTMETER1", 408, 176, 260, 54);
    scale(WATTMETER1, "WATTscale", 59,
          {{10, QStringLiteral("5")},
           {18, QStringLiteral("10")},
           {30, QStringLiteral("20")},
           {42, QStringLiteral("50")},
           {59, QStringLiteral("100W")}},
          252);
    pometer = new BarLabel(59, QColor(0xC0, 0, 0), WATTMETER1);
    pometer->setObjectName(QStringLiteral("pometer"));
    pometer->setGeometry(4, 20, 252, 16);

    DISCRIMINATOR1 = frame(m_canvas, "DISCRIMINATOR1", 672, 176, 184, 54);
    lbl(DISCRIMINATOR1, "DISCscale", QStringLiteral("-    DISCRIMINATOR    +"), 4, 3, 176, 14, 7, true);
    // The centre mark stands at cells 41..48 of the caption: in the middle of a 90-cell bar.
    discmeter = new BarLabel(90, QColor(0, 0x80, 0), DISCRIMINATOR1);
    discmeter->setObjectName(QStringLiteral("discmeter"));
    discmeter->setGeometry(4, 20, 176, 16);
    discmeter->hide();

    Shape1 = new QFrame(m_canvas);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(0, 0, 2, 2);
    Shape1->setFrameShape(QFrame::Box);

    // Link and operating buttons.
    OpenSer = btn(m_canvas, "OpenSer", QStringLiteral("CAT ON"), 4, 234, 78, 26);
    satelliteButton = btn(m_canvas, "Option3", QStringLiteral("SAT ON"), 86, 234, 78, 26);
    crossbandButton = btn(m_canvas, "Option1", QStringLiteral("CROSS ON"), 168, 234, 78, 26);
    ARS = btn(m_canvas, "ARS", QStringLiteral("ARS ON"), 250, 234, 78, 26);
    TXon = btn(m_canvas, "TXon", QStringLiteral("TX ON"), 336, 234, 62, 26);
    TXoff = btn(m_canvas, "TXoff", QStringLiteral("TX OFF"), 400, 234, 62, 26);
    fast1 = btn(m_canvas, "fast1", QStringLiteral("FAS&T"), 470, 234, 46, 26);
    slow1 = btn(m_canvas, "slow1", QStringLiteral("SLO&W"), 518, 234, 46, 26);

    // Areas of the subsystems' own controls.
    auto area = [&](const char *name, int x, int y, int w, int h) {
        auto *a = new QWidget(m_canvas);
        a->setObjectName(QLatin1String(name));
        a->setGeometry(x, y, w, h);
        return a;
    };
    tuningArea = area("tuningArea", 4, 264, 480, 84);
    entryArea = area("entryArea", 568, 234, 288, 194);
    bandHomeArea = area("bandHomeArea", 4, 352, 560, 76);
    modeArea = area("modeArea", 4, 432, 852, 30);
    transmitArea = area("transmitArea", 4, 466, 600, 56);
    ctcssArea = area("ctcssArea", 608, 466, 164, 56);
    dcsArea = area("dcsArea", 774, 466, 82, 56);

    lbl(m_canvas, "bandcaption", QStringLiteral("band"), 488, 262, 76, 12, 7, true)->setAutoFillBackground(false);
    BandVfo1Down = btn(m_canvas, "BandVfo1Down", QStringLiteral("down"), 488, 276, 37, 26);
    BandVfo1Up = btn(m_canvas, "BandVfo1Up", QStringLiteral("up"), 527, 276, 37, 26);
    BandVfo2down = btn(m_canvas, "BandVfo2down", QStringLiteral("down"), 488, 318, 37, 26);
    BandVfo2Up = btn(m_canvas, "BandVfo2Up", QStringLiteral("up"), 527, 318, 37, 26);

    // Restart and exit, below the keyboard entry box.
    ProgExit[0] = btn(m_canvas, "ProgExit_0", QStringLiteral("&reset program"), 568, 366, 118, 28);
    ProgExit[1] = btn(m_canvas, "ProgExit_1", QStringLiteral("e&xit program"), 568, 398, 118, 28);
    for (int i = 0; i < 2; ++i)
        connect(ProgExit[i], &QPushButton::clicked, this, [this, i] { ProgExit_Click(i); });

    voice[0] = btn(m_canvas, "voice0", QStringLiteral("VOICE"), 4, 526, 60, 24);
    voice[1] = btn(m_canvas, "voice1", QStringLiteral("AF OSC"), 66, 526, 60, 24);
    voice[2] = btn(m_canvas, "voice2", QStringLiteral("TUNER ON"), 128, 526, 68, 24);
    voice[2]->hide();
    lbl(m_canvas, "slidercaption", QStringLiteral("crossband speed"), 204, 524, 92, 12, 7, true)
        ->setAutoFillBackground(false);
    crossbandSpeedSlider = new QSlider(Qt::Horizontal, m_canvas);
    crossbandSpeedSlider->setObjectName(QStringLiteral("slider1"));
    crossbandSpeedSlider->setRange(1, 150);
    crossbandSpeedSlider->setValue(15);
    crossbandSpeedSlider->setGeometry(204, 536, 88, 16);
    lbl(m_canvas, "levelcaption", QStringLiteral("audio level"), 766, 524, 90, 12, 7, true)
        ->setAutoFillBackground(false);
    levelMeter = new QProgressBar(m_canvas);
    levelMeter->setObjectName(QStringLiteral("ProgressBar1"));
    levelMeter->setTextVisible(false);
    levelMeter->setGeometry(766, 538, 90, 12);

    menus::buildMenus(*this);

    // The subsystems' parts of the window.
    TuningLink &tuningLink = makeTuningPartsLink(*this);
    tuning = new TuningPart(*m_station, *displays, tuningLink,
                            {DISPLAY1, DISPLAY2, FASTTUNE1, STEPpic, VFOpic, MEMPIC1}, tuningArea);
    entry = new EntryPart(*m_station, *displays, tuningLink, {VFOpic, MEMPIC1}, entryArea, bandHomeArea);
    auto *modeToneLink = new ModeTonePartsLink(*this);
    modes = new ModePart(*m_station, *displays, discmeter, *modeToneLink, modeArea);
    transmit = new TransmitPart(*m_station, *displays,
                                {TXon, TXoff, satelliteButton, crossbandButton, ARS, RPTpic1, REVersepic, ARSpic, Plus1,
                                 Minus1, TCKnorPIC, TCKrevPIC, crossbandSpeedSlider, crossbandTimer},
                                makeTransmitSupport(*this), transmitArea, this);
    tones = new TonePart(*m_station, *modeToneLink, ctcssArea);
    dcs = new DcsPart(*m_station, *modeToneLink, dcsArea);

    // Views of the lower half: one frame shows at a time.
    auto view = [&](const char *name, const QString &title) {
        auto *g = new QGroupBox(title, m_canvas);
        g->setObjectName(QLatin1String(name));
        g->setGeometry(4, viewlayout::kFramesY, 852, viewlayout::kFramesHeight);
        g->hide();
        return g;
    };
    auto grid = [&](QGroupBox *g, const char *name, const char *table, const QStringList &columns, const char *widths) {
        auto *t = new QTableView(g);
        t->setObjectName(QLatin1String(name));
        memory::setUpGrid(t, QLatin1String(table), columns, QLatin1String(widths));
        t->setGeometry(6, 18, 840, 98);
        t->verticalHeader()->setDefaultSectionSize(18);
        return t;
    };
    LOGFrame = view("LOGFrame", QStringLiteral("LOGBOOK"));
    logGrid = grid(LOGFrame, "DataGrid2", "LOG", memory::logColumns(), "logwidth");
    SKEDFrame = view("SKEDFrame", QStringLiteral("SKED BOOK"));
    skedGrid = grid(SKEDFrame, "DataGrid1", "SKED", memory::skedColumns(), "skedwidth");
    MEMFrame = view("MEMFrame", QStringLiteral("BAND MEMORIES"));
    BCmemFrame = view("BCmemFrame", QStringLiteral("BROADCAST / PRIVATE MEMORIES"));
    SpecialMEMFrame = view("SpecialMEMFrame", QStringLiteral("SATELLITE / CROSSBAND / BEACON MEMORIES"));
    REPmemFrame = view("REPmemFrame", QStringLiteral("REPEATER MEMORIES"));
    Frame1 = view("Frame1", QStringLiteral("SPECIAL MEMORY BANKS"));
    LOGFrame->show();
    memory = new MemoryPart(*m_station, memoryWidgets(*this), makeMemoryPartsLink(*this));
    new StorePart(*memory);  // the write buttons
    views = new ViewPart(*this);
    buttonBar = new ButtonBar(*this);

    Status2 = statusBar();
    Status2->setObjectName(QStringLiteral("Status2"));
    Status2->setSizeGripEnabled(false);
    // A sound device that plays nothing is told here, once per silence, whoever played.
    SoundOut::setSilenceReporter([bar = QPointer<QStatusBar>(Status2)](const QString &text) {
        if (bar)
            bar->showMessage(text);
    });

    // Handlers of the controls built here.
    connect(OpenSer, &QPushButton::clicked, this, &Root::OpenSer_Click);
    connect(satelliteButton, &QPushButton::clicked, this, &Root::satelliteButton_Click);
    connect(crossbandButton, &QPushButton::clicked, this, &Root::crossbandButton_Click);
    connect(ARS, &QPushButton::clicked, this, &Root::ARS_Click);
    connect(TXoff, &QPushButton::clicked, this, [this] { TXoff_Click(0); });
    connect(BandVfo1Down, &QPushButton::clicked, this, &Root::BandVfo1Down_Click);
    connect(BandVfo1Up, &QPushButton::clicked, this, &Root::BandVfo1Up_Click);
    connect(BandVfo2down, &QPushButton::clicked, this, &Root::BandVfo2down_Click);
    connect(BandVfo2Up, &QPushButton::clicked, this, &Root::BandVfo2Up_Click);
    connect(BandVfo1Down, &QPushButton::released, this, &Root::BandVfo1Down_MouseUp);
    connect(BandVfo1Up, &QPushButton::released, this, &Root::BandVfo1Up_MouseUp);
    connect(fast1, &QPushButton::clicked, this, [this] { fast1_Click(0); });
    connect(slow1, &QPushButton::clicked, this, [this] { slow1_Click(0); });

    // Controls whose features come with later parts of the program.
    for (QPushButton *b : {voice[0], voice[1], voice[2]}) {
        b->setEnabled(false);
        b->setToolTip(QStringLiteral("Not available in this version"));
    }
    installAccessoriesLink(*this);

    // Remember every control's design geometry and font: scaling always works from these.
    for (QWidget *w : m_canvas->findChildren<QWidget *>())
        m_design.push_back({w, w->geometry(), w->font().pointSizeF()});

    m_canvas->setMinimumSize(qRound(kDesignWidth * kMinimumScale), qRound(kDesignHeight * kMinimumScale));
    m_canvas->resize(kDesignWidth, kDesignHeight);
    setStatus2Text(QString());
}

QString Root::status2Text() const { return Status2->property("SimpleText").toString(); }

void Root::setStatus2Text(const QString &text)
{
    Status2->setProperty("SimpleText", text);
    Status2->showMessage(text.isEmpty() ? QString() : QStringLiteral("UTC offset: %1 h").arg(text));
}

void Root::setDisplayColour(const QString &hexColour)
{
    farbe_click(*this, hexColour);
    clearBandListMark();
}

void Root::clearBandListMark()
{
    if (!memory || !memory->List15m || !memory->List12m)
        return;
    QPalette pal = memory->List15m->palette();
    pal.setColor(QPalette::Base, memory->List12m->palette().color(QPalette::Base));
    memory->List15m->setPalette(pal);
}

// ---- Start-up ------------------------------------------------------------------------------------------

void Root::setTunerButtonShown(bool shown)
{
    m_tunerButtonShown = shown;
    voice[2]->setVisible(shown);
}

void Root::Form_Load()
{
    m_starting = true;
    const auto startingEnds = qScopeGuard([this] { m_starting = false; });
    // The start's own CAT ON comes at its end: until then the button cannot act (a press taken in
    // the start's waits would be undone by it), and it shows so.
    OpenSer->setEnabled(false);
    remoteLink.GuestAccess = true;
    TunerReady = true;
    TuneCarrierMode = setting(QStringLiteral("Tuner"), QStringLiteral("LDGTuneMode"), TuneCarrierMode);

    // The tuner functions drive the CAT port's handshake lines: not while one of them keys the
    // transmitter. A stored value that is no number is off.
    const bool tunerLinesFree = Radio::pttLineOf(setting(QStringLiteral("Serial"), QStringLiteral("ptt"), QString()))
                                    .value_or(Radio::PttLine::Cat) == Radio::PttLine::Cat;
    const QString ztt = setting(QStringLiteral("Tuner"), QStringLiteral("ZTT"), QString());
    if (ztt == QLatin1String("1") && tunerLinesFree)
        tunerWatchTimer->start();
    else if (!ztt.isEmpty())
        tunerWatchTimer->stop();
    const QString ott = setting(QStringLiteral("Tuner"), QStringLiteral("OTT"), QString());
    if (ott == QLatin1String("1") && tunerLinesFree) {
        setTunerButtonShown(true);
        crossbandSpeedSlider->hide();
    } else if (!ott.isEmpty()) {
        setTunerButtonShown(false);
        crossbandSpeedSlider->show();
    }

    // A fresh install polls: nothing usable stored gives the interval dialog's defaults, and a value
    // above a slider's range is that range's top.
    radio->WaitMs =
        storedInterval(setting(QStringLiteral("Intervals"), QStringLiteral("Wait"), QString()), kWaitMinMs, kWaitMaxMs)
            .value_or(Radio::kDefaultWaitMs);
    radio->PollMs =
        storedInterval(setting(QStringLiteral("Intervals"), QStringLiteral("Poll"), QString()), kPollMinMs, kPollMaxMs)
            .value_or(Radio::kDefaultPollMs);
    radio->setPollInterval(radio->PollMs);

    memory::bindLogAndSkedGrids(*memory);

    CatLinkUp = false;
    WriteArmTicks = 0;
    WriteArmCount = 0;

    ProgramSettings();
    PreventSettings();
    memory::LoadDataBase(*memory);
    entry->LastBandKey = QStringLiteral("2m");
    if (EndRequested)
        return;

    if (!Restarting && setting(QStringLiteral("try"), QStringLiteral("about"), QString()) != QLatin1String("off"))
        if (!showAboutBox(this)) {
            EndRequested = true;
            return;
        }
    if (EndRequested)
        return;

    com1pic->show();
    VFOpic->show();
    // The FM lamp until the poll reads a mode; a mode already known (a restart) keeps its lamp alone.
    for (int side : {0, 1})
        if (radio->modeMarks(side) == 0)
            radio->setModeMarks(side, LampFm);
    ArsApplied.fill(false);
    levelMeter->setRange(0, 128);
    levelMeterTimer->setInterval(1);
    CaptureSamples = 5000;

    PrevStartView = setting(QStringLiteral("operation"), QStringLiteral("start"), PrevStartView);
    applyView(PrevStartView);

    showNormal();
    for (int i = 0; i < 22 && !EndRequested; ++i)
        WaitDelay2();
    show();
    for (int i = 0; i < 14 && !EndRequested; ++i)
        WaitDelay2();
    if (EndRequested)
        return;
    // A database that cannot be used is said on the screen, over the empty lists it leaves.
    if (!Restarting)
        tellUnusableDatabases(memory->databaseProblems());
    // An end asked while that box was up: nothing more of the start, CAT ON least of all.
    if (EndRequested)
        return;

    const QString start = setting(QStringLiteral("Serial"), QStringLiteral("VantorelStart"), QString());
    // A restart brings CAT back itself after this: the button waits for that.
    if (!Restarting)
        OpenSer->setEnabled(true);
    if (start == QLatin1String("autoconnect")) {
        OpenSer->setText(QStringLiteral("CAT ON"));
        OpenSer_Click();
    } else if (start == QLatin1String("server")) {
        OpenSer->setText(QStringLiteral("CAT ON"));
        OpenSer_Click();
        remote::startServerAtStartup();
    } else if (start == QLatin1String("client")) {
        remote::openClientWindow();
        remote::connectClientAtStartup(this);
    }
}

void Root::applyView(const QString &view)
{
    // The view buttons' own code, so that a start shows what the button showed.
    views->restoreView(view);
}

// ---- Unload, resize and scaling ---------------------------------------------------------------------

void Root::Form_Unload()
{
    // Every way out that comes here (the close box, a terminating signal, a restart) ends the
    // activities before anything else, as the exit does.
    ActivityStop::stopAll();
    levelMeterTimer->stop();
    TXoff_Click(1);
    releasePtt();  // whatever the crossband state, the transmitter is released on the way out
    remote::clientClose();
    if (!Restarting)
        requestEnd();
}

void Root::beginEnd()
{
    // A signal that comes from now on finds this way out under way: the end watch lets it run its
    // course instead of waiting for this thread to take the signal's request.
    EndWatch::wayOutBegun();
    beginWayOutInput();
    radio->setProgramEnding();
    setBoxesRefused(true);
}

void Root::requestEnd()
{
    EndRequested = true;
    beginEnd();
    // Every event loop ends, a modal box's too, and no window is asked: quit() would let a window
    // that refuses its close keep the program running. The rest of the end runs in finish(), once
    // the loops have unwound.
    QCoreApplication::exit(0);
}

void Root::requestClose()
{
    beginEnd();
    if (!m_unloaded) {
        m_unloaded = true;
        Form_Unload();
    } else if (!Restarting) {
        requestEnd();
    }
    // A close that comes while a restart runs: the restart stops at its next step and ends the
    // program (ProgExit_Click).
    if (Restarting)
        EndRequested = true;
}

void Root::closeEvent(QCloseEvent *event)
{
    // Every close ends the program, the first as well as any after it (the program's start then
    // switches CAT off and closes the port).
    requestClose();
    event->accept();
}

void Root::Form_Resize()
{
    if (isMinimized())
        return;
    // The window keeps the size it has in each state; the controls follow it.
    Shape1->setVisible(!isMaximized() && !isFullScreen());
    scaleControls();
}

void Root::setVisible(bool visible)
{
    if (visible && !m_fitted && !isVisible() && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        m_fitted = true;
        fitToScreen();
    }
    QMainWindow::setVisible(visible);
}

void Root::fitToScreen()
{
    const QSize design(kDesignWidth, kDesignHeight);
    // Menu bar and status bar: what the window has besides the canvas.
    const QSize chrome = layout()->totalMinimumSize() - m_canvas->minimumSize();
    const QMargins frame = frameAllowance(this);
    const QRect area = availableArea(this);
    qreal scale = 1.0;
    if (!area.isEmpty()) {
        const QSize room = area.size().shrunkBy(frame) - chrome;
        scale = std::min({scale, qreal(room.width()) / kDesignWidth, qreal(room.height()) / kDesignHeight});
    }
    scale = std::max(scale, kMinimumScale);
    resize(chrome + (scale < 1.0 ? QSize(qFloor(kDesignWidth * scale), qFloor(kDesignHeight * scale)) : design));
}

void Root::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    scaleControls();
}

void Root::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        Form_Resize();
}

void Root::scaleControls()
{
    if (isMinimized() || !m_canvas)
        return;
    const qreal wf = qreal(m_canvas->width()) / kDesignWidth;
    const qreal hf = qreal(m_canvas->height()) / kDesignHeight;
    const qreal ff = (wf + hf) / 2;
    for (const DesignGeometry &d : m_design) {
        if (!d.widget)
            continue;
        const QRect r = d.rect;
        d.widget->setGeometry(qRound(r.x() * wf), qRound(r.y() * hf), qRound(r.width() * wf), qRound(r.height() * hf));
        if (d.pointSize > 0) {
            QFont f = d.widget->font();
            f.setPointSizeF(d.pointSize * ff);
            d.widget->setFont(f);
        }
    }
}

void Root::levelDisplay_Switch(bool on)
{
    if (auto *display = findChild<accessories::LevelDisplay *>())
        display->setOn(on);
}

void Root::Timer4_Timer()
{
    if (auto *display = findChild<accessories::LevelDisplay *>())
        display->tick();
}

void Root::SpeakHint(const QString &text)
{
    if (activity->isOn(Activity::Voice))
        Speaker::instance().speak(text);
}

}  // namespace pelorin
