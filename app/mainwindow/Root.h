// The main window ROOT: the hub of the program. It owns the radio (the CAT link, the poll and the
// radio's state, see Radio.h) and the rotor port, the frequency displays, the meters and the
// indicator lamps. Its link procedures forward to the radio, so that the other windows keep calling
// them here.
#pragma once

#include "core/Activity.h"
#include "core/CatFrame.h"
#include "core/Radio.h"
#include "platform/CommPort.h"
#include "remote/RemoteLink.h"
#include "tones/ToneLamps.h"
#include "windows/Station.h"
#include "windows/VfoDisplays.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QFrame;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QStatusBar;
class QTableView;
class QTimer;

class QMenu;

namespace pelorin {

class ButtonBar;
class EntryPart;
class MemoryPart;
class ModePart;
class DcsPart;
class TonePart;
class TransmitPart;
class TuningPart;
class ViewPart;
class Vfo1ShiftLamps;
namespace memory {
class MemoryViews;
}
namespace remote {
class RemotePanel;
}
namespace transverter {
class Displays;
}

class Root : public QMainWindow {
    Q_OBJECT
public:
    explicit Root(QWidget *parent = nullptr);
    ~Root() override;

    // ---- Start-up, settings, resize and unload -------------------------------------------------
    void Form_Load();        // brings the window into the user's last working state and shows it
    void ProgramSettings();  // the settings loader
    void PreventSettings();  // clears the pending-load flags of the network windows
    void Form_Unload();  // ends every activity, releases PTT and the client link; ends the program unless restarting
    // A request to close the program from outside the window (a terminating signal): the same as
    // the close box. It ends the program whenever it comes, during start-up too.
    void requestClose();
    // The restart (index 0: the main window unloaded and loaded again, the process going on, CAT
    // switched on again when the local link was on) and the exit (index 1: link off, ports closed,
    // the program ended). Nothing while a restart or the end is under way.
    void ProgExit_Click(int index);
    // The end of the program, once its event loop has ended, however it ended: every activity
    // stopped, PTT released, CAT OFF the last frame, the ports closed, every window deleted, then
    // the objects the windows worked on. No window can refuse or reorder it. Runs once.
    void finish();
    // The start-up, a restart or the exit is under way: no restart, exit or tool start may begin.
    bool exitBusy() const;
    // A restart or the program's end is under way. (What input windows take meanwhile: InputGate.h.)
    bool wayOutUnderWay() const { return Restarting || m_unloaded || EndRequested || m_exiting; }
    // The program's end has begun: no window opens and the CAT link is not opened again.
    bool endBegun() const { return radio->programEnding(); }
    // The end has begun (the exit, a close, a terminating signal): from now on the radio is never
    // keyed or linked again, and no box opens.
    void beginEnd();
    void Form_Resize();

    // ---- CAT link --------------------------------------------------------------------------------
    void OpenSer_Click();   // CAT ON / CAT OFF by the caption of OpenSer
    void CloseSer_Click();  // link down and port closed
    // Reads the transmit and receive status as a unit of the link and shows them in the meters;
    // `then` runs once they are shown (inline: before this returns). One read of these is queued at
    // a time: a call while one is on its way waits for that one.
    void meter(std::function<void()> then = {});
    void WaitDelay2() { radio->shortWait(); }  // about 1/44 s of event pumping
    // Reads the meters for `delaySeconds`, one read after the other with WaitMs between them, then
    // runs `then` (not once `context` is gone). Nothing waits meanwhile: the reads are units of
    // the link, the pauses single-shot timers on the clock in place.
    void WaitDelay(double delaySeconds, QObject *context, std::function<void()> then);

    // Releases what keyed the transmitter (the CAT frame, RTS or DTR), or by PttLine when nothing
    // is known to have keyed it (every way out of the program calls this).
    void releasePtt() { radio->releasePtt(); }
    // True while this program holds the transmitter keyed: a key not yet released, or the PTT
    // handshake line raised.
    bool pttKeyed() const { return radio->pttKeyed(); }
    // Releases a transmitter this program keyed and clears the transmit state (TxActive, what
    // keyed, the TX lamp); does nothing when nothing of this program's is keyed.
    void endTransmission();
    // The PTT option: a transmitter keyed the old way is switched off, the old line goes idle and
    // the new line is put in its released state at once.
    void setPttLine(const QString &line);
    // Opens the CAT port with the handshake lines safe for PttLine. False (and the reason in
    // catPort->lastError()) when it cannot be opened.
    bool openCatPort() { return radio->openCatPort(); }

    // ---- Tuning (bands) ----------------------------------------------------------------------------
    void BandDetect();
    void BandVfo1Down_Click();
    void BandVfo1Up_Click();
    void BandVfo2down_Click();
    void BandVfo2Up_Click();
    void BandVfo1Down_MouseUp();
    void BandVfo1Up_MouseUp();
    // Band home buttons (index 0 VFO1, 1 VFO2), by band name "160" .. "70".
    void qrgBand_Click(const QString &band, int index);
    void fast1_Click(int index = 0);  // fast tune on
    void slow1_Click(int index = 0);  // fast tune off

    // ---- Modes -------------------------------------------------------------------------------------
    // Mode buttons: index 0 = VFO1 buttons, 1 = VFO2 buttons; mode is the CAT mode byte.
    void modeButton_Click(int vfo, std::uint8_t mode);

    // ---- Transmit, satellite, crossband, ARS -----------------------------------------------------
    void TXoff_Click(int index = 0);
    void satelliteButton_Click();  // SAT ON / SAT OFF
    void crossbandButton_Click();  // CROSS ON / CROSS OFF
    void ARS_Click();
    // The audio level display on or off (the level capture starts with it and runs on) and its tick.
    void levelDisplay_Switch(bool on);
    void Timer4_Timer();
    void ARSCheck();
    void SpeakHint(const QString &text);

    // Completed poll ticks since the window was made (benchmarks).
    quint64 pollTickCount() const { return radio->pollTicks(); }
    // The displays show what the radio last said, but it has not answered for several ticks.
    bool displaysStale() const { return !radio->answering(); }

    // The program is to end: the user ended it from the about box, or a close came (close box, File
    // > Exit, a terminating signal). Set for good; start-up stops at its next step, and the
    // program's start ends the program instead of running the event loop.
    bool EndRequested = false;
    // A restart of the main window is under way: the start-up shows no about box and the unload
    // does not end the program.
    bool Restarting = false;

    // ---- The radio, and the link state ---------------------------------------------------------
    // The radio link and state; the window draws from its signals.
    Radio *const radio = new Radio(this);
    // CAT, SAT and CROSS on (1) or off (0): the radio's state.
    RadioFlag CatOn{radio, RadioFlag::Which::Cat};
    RadioFlag SatOn{radio, RadioFlag::Which::Sat};
    RadioFlag CrossOn{radio, RadioFlag::Which::Cross};
    // What the frequency displays show (DISPLAY1, DISPLAY2, TDISPLAY[0..1]); the window draws them
    // from its signal.
    VfoDisplays *const displays = new VfoDisplays(this);
    // The tone row's lamps and their tones and codes; the window draws them from its signals.
    tones::ToneLamps *const toneLamps = new tones::ToneLamps(this);
    bool CatLinkUp = false;
    // What the program is busy with: the activity lamps activityLamps[0..5] are drawn from it.
    Activity *const activity = new Activity(this);
    QString TxStatusText;
    QString RxStatusText;
    QString PollDigits;
    int PollModeByte = 0;

    // Tuning
    QString Vfo1Band, Vfo2Band;

    // Modes: the CAT mode byte of each VFO as last set by a mode button (-1 while unknown), and
    // the mode's name.
    int Vfo1ModeByte = -1, Vfo2ModeByte = -1;
    QString Vfo1ModeText, Vfo2ModeText;

    // Repeater shift and crossband
    std::array<bool, 12> ArsApplied{};
    QString SwapFreq1, SwapFreq2;
    int SwapMode1 = -1, SwapMode2 = -1;

    // Views and memory writes
    QString PrevStartView;
    int WriteArmCount = 0, WriteArmTicks = 0;

    // Rotor port: "1".."8", the port last chosen; empty while none is stored
    QString EasyCommPortName;

    // Tuner: the carrier mode and pacing of the tune cycle, whether a tune may start, and the tuner
    // watch's reference frequency texts of VFO1 and VFO2 (the displays when it last tuned)
    QString TuneCarrierMode;
    int TunePacingMs = 0;
    bool TunerReady = false;
    QString TuneRefQrg1, TuneRefQrg2;

    // Audio level meter: the samples in one capture block
    int CaptureSamples = 0;

    // Remote control: guest access, client mode and the network windows' pending loads
    remote::LinkState remoteLink;

    // Which VFOs show their transverter display: SplitPic[0..1] are drawn from it.
    transverter::Displays *transverterDisplays = nullptr;

    // ---- Ports and timers ----------------------------------------------------------------------
    // Where a member's name differs from its control's given name, the given name is the object's
    // objectName (in brackets here), so findChild and a reader of the design still find it.
    CommPort *catPort = nullptr;           // CAT port, the radio's (MSComm1)
    CommPort *rotorPort = nullptr;         // EasyComm rotor port (MSComm2)
    QTimer *clockTimer = nullptr;          // one-second clock (Timer1)
    const PollTimer *pollTimer = nullptr;  // CAT poll, the radio's (Timer2)
    QTimer *crossbandTimer = nullptr;      // crossband repeater (Timer3)
    QTimer *levelMeterTimer = nullptr;     // audio level meter (Timer4)
    QTimer *tunerWatchTimer = nullptr;     // tuner watch (Timer6)

    // ---- Controls --------------------------------------------------------------------------------
    QLabel *DISPLAY1 = nullptr, *DISPLAY2 = nullptr;
    std::array<QLabel *, 2> TDISPLAY{}, SplitPic{};
    QLabel *digsmeter = nullptr, *smeter = nullptr, *pometer = nullptr, *discmeter = nullptr;
    QLabel *TXPIC1 = nullptr, *BUSYpic1 = nullptr, *catpic1 = nullptr, *satpic1 = nullptr;
    QLabel *crosspic1 = nullptr, *REVersepic = nullptr, *RPTpic1 = nullptr, *ARSpic = nullptr;
    QLabel *Plus1 = nullptr, *Minus1 = nullptr, *FASTTUNE1 = nullptr, *STEPpic = nullptr;
    QLabel *com1pic = nullptr, *VFOpic = nullptr, *MEMPIC1 = nullptr;
    QLabel *ScanPic = nullptr;  // "SCANNER": a memory scan runs
    QLabel *TCKnorPIC = nullptr, *TCKrevPIC = nullptr;
    // (Label6_n) 0 DOPPLER, 1 VOICE, 2 SCAN, 3 DOPPLER (TX side), 4 10 MIN ID, 5 TX; 6 REC (RECPIC1)
    std::array<QLabel *, Activity::kCount> activityLamps{};
    // Mode labels
    QLabel *lsb1pic = nullptr, *usb1pic = nullptr, *cw1pic = nullptr, *AM1pic = nullptr, *FM1pic = nullptr,
           *NAR1 = nullptr;
    QLabel *lsb2pic = nullptr, *usb2pic = nullptr, *cw2pic = nullptr, *AM2pic = nullptr, *fm2pic = nullptr,
           *NAR2 = nullptr;
    // Tone labels, drawn from toneLamps
    QLabel *ENCpic1 = nullptr, *DECpic1 = nullptr, *DCSpic1 = nullptr;
    QLabel *ENCpic2 = nullptr, *DECpic2 = nullptr, *DCSpic2 = nullptr;
    QLabel *ENCnum = nullptr, *DECnum = nullptr, *DCSnum = nullptr;
    QLabel *ENCnum2 = nullptr, *DECnum2 = nullptr, *DCSnum2 = nullptr;
    QLabel *localClock = nullptr, *utcClock = nullptr;  // local time and UTC (Uhr1, Uhr2)

    QFrame *VFOa0 = nullptr, *SMETER1 = nullptr, *WATTMETER1 = nullptr, *DISCRIMINATOR1 = nullptr;
    QFrame *Shape1 = nullptr;

    // SAT ON/OFF (Option3), CROSS ON/OFF (Option1)
    QPushButton *OpenSer = nullptr, *satelliteButton = nullptr, *crossbandButton = nullptr, *ARS = nullptr;
    QPushButton *TXon = nullptr, *TXoff = nullptr;
    QPushButton *BandVfo1Down = nullptr, *BandVfo1Up = nullptr, *BandVfo2down = nullptr, *BandVfo2Up = nullptr;
    std::array<QPushButton *, 2> ProgExit{};               // 0 "&reset program", 1 "e&xit program"
    std::array<QPushButton *, 3> voice{};                  // 0 VOICE, 1 AF-OSC, 2 TUNER ON
    QPushButton *TipsOn = nullptr;                         // the tooltips switch
    QPushButton *Command1 = nullptr, *Command2 = nullptr;  // "UTC +1", "UTC -1"
    QWidget *Picture1 = nullptr;                           // the picture the waveform box takes the place of
    QWidget *Picture2 = nullptr;                           // the waveform box of the level display
    QLineEdit *Text1 = nullptr;                            // the header box
    // The TUNER ON button (voice[2]) is shown.
    bool tunerButtonShown() const { return m_tunerButtonShown; }
    void setTunerButtonShown(bool shown);

    QPushButton *fast1 = nullptr, *slow1 = nullptr;
    QSlider *crossbandSpeedSlider = nullptr;  // crossband switching speed (slider1)
    QProgressBar *levelMeter = nullptr;       // audio level (ProgressBar1)
    QStatusBar *Status2 = nullptr;

    // View frames of the lower half; the memory and log subsystems fill them.
    QGroupBox *LOGFrame = nullptr, *SKEDFrame = nullptr, *MEMFrame = nullptr, *BCmemFrame = nullptr;
    QGroupBox *SpecialMEMFrame = nullptr, *REPmemFrame = nullptr, *Frame1 = nullptr;
    QTableView *skedGrid = nullptr;  // sked book (DataGrid1)
    QTableView *logGrid = nullptr;   // logbook (DataGrid2)

    // The subsystems' parts of the window, and the areas their controls stand in.
    TuningPart *tuning = nullptr;      // MHz, kHz and Hz steps, VFO copy and exchange
    EntryPart *entry = nullptr;        // keypad and keyboard entry, band home buttons
    ModePart *modes = nullptr;         // the mode buttons of both VFOs
    MemoryPart *memory = nullptr;      // the memory lists in the view frames
    TransmitPart *transmit = nullptr;  // PTT, repeater shift, reverse, tone off, satellite tracking
    TonePart *tones = nullptr;         // CTCSS encoder and decoder buttons and tone stepping
    DcsPart *dcs = nullptr;            // DCS buttons and code stepping
    ViewPart *views = nullptr;         // the view buttons and the view switching
    ButtonBar *buttonBar = nullptr;    // the button bar, the scanner and toggle buttons
    QWidget *tuningArea = nullptr, *entryArea = nullptr, *bandHomeArea = nullptr, *modeArea = nullptr;
    QWidget *transmitArea = nullptr, *ctcssArea = nullptr, *dcsArea = nullptr;

    // Status bar text (the UTC offset), the control's SimpleText.
    QString status2Text() const;
    void setStatus2Text(const QString &text);

    // The display colour: paints every display control (the colour dialog's swatches call this).
    void setDisplayColour(const QString &hexColour);
    // Takes away the mark an armed band write leaves on the 15 m list: it looks like the other lists.
    void clearBandListMark();

    // The design size of the window's client area; scaling works from it, down and up.
    static constexpr int kDesignWidth = 860;
    static constexpr int kDesignHeight = 740;
    // The smallest the client area gets, as a share of the design size: small enough for a
    // 1024 x 768 screen with a title bar and panels, large enough to read.
    static constexpr qreal kMinimumScale = 0.8;

    // Shown for the first time in the normal state, the window takes the design size, or the largest
    // size of the design's proportions that fits the available area of its screen.
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildDesign();
    void applyView(const QString &view);
    void onCatPortFailed(const QString &reason);
    // A VFO the poll read: its display, its mode lamps, the automatic shift and the transverter.
    void showPolledVfo(cat::Vfo vfo, int side, bool modeCounts);
    // The display of the VFO the radio's frequency belongs to (VFO1: the main VFO, or the satellite
    // receive VFO in satellite mode; VFO2: the satellite transmit VFO), unless an entry is open on
    // it or the crossband repeater runs the displays.
    void showRadioFrequency(cat::Vfo vfo, qint64 hz);
    // The meters and the remote client's link from the last status reads.
    void showMeters();
    // One pass of WaitDelay: a meter read, then the pause or the end.
    void waitDelayPass(qint64 start, double delaySeconds, QPointer<QObject> context, std::function<void()> then);
    // The displays greyed while the radio does not answer.
    void showAnswering(bool answering);
    // A PTT release the line holds: pending while owed, then sent or not.
    void showReleaseOwed(bool owed, bool paid);
    void showCatOffWent(bool taken);
    void scaleControls();
    void fitToScreen();

    // What the other windows see of this window; in force while it is the main window.
    std::unique_ptr<Station> m_station;
    memory::MemoryViews *m_memoryViews = nullptr;
    Vfo1ShiftLamps *m_shiftLamps = nullptr;
    remote::RemotePanel *m_remotePanel = nullptr;
    friend void setRootInstance(Root *root);
    bool m_portFailureShown = false;
    bool m_meterQueued = false;                         // a read of meter() is on its way
    std::vector<std::function<void()>> m_meterWaiters;  // ... and what runs once it is shown
    bool m_unloaded = false;
    bool m_starting = false;  // Form_Load is running
    bool m_exiting = false;   // the exit button's shutdown is under way
    bool m_finished = false;  // finish() has run
    int m_catOnAsked = 0;     // times CAT ON was asked (a refusal says why once, whoever asked)
    bool m_tunerButtonShown = false;
    // Marks the end and leaves every running event loop (modal ones too).
    void requestEnd();
    void restartProgram();
    void exitProgram();
    // A close came while the restart ran: the restart stops and the program ends.
    bool restartInterrupted();

    struct DesignGeometry {
        QPointer<QWidget> widget;
        QRect rect;
        qreal pointSize;
    };
    std::vector<DesignGeometry> m_design;
    QWidget *m_canvas = nullptr;
    bool m_fitted = false;  // the first showing has chosen the window's size
};

// The main window's single instance. Created by the program's start (or a test) and registered here.
Root &ROOT();
Root *rootInstance();
void setRootInstance(Root *root);

}  // namespace pelorin
