/*
 * Runs the transmit side of a two-VFO transceiver from a set of Qt buttons: keying, repeater shift
 * and offset, reverse, tone off and satellite tracking. Click handlers check whether the crossband
 * repeater or satellite mode forbids the action, change the state through setters that redraw the
 * lamps, and send a text token to a connected remote station or a CAT frame through the shared
 * Radio. The shift lamps carry information between handlers: REV reads direction and offset from
 * them and saves the frequency it leaves, and NOR later uses both to undo the reversal. An event
 * filter adds a second handler per button, run after the click, mainly for spoken hints.
 */
#include "transmit/TransmitPart.h"

#include "core/CatFrame.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "remote/RemoteLink.h"
#include "remote/RemotePanel.h"
#include "remote/StatusMirror.h"
#include "tones/ToneLink.h"
#include "transmit/ShiftVocabulary.h"
#include "transmit/TxOffTimer.h"
#include "transmit/TxWindow.h"
#include "windows/Controls.h"
#include "windows/Station.h"
#include "windows/VfoDisplays.h"

#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <functional>

namespace pelorin {

namespace {

const QString kConnectFirst = QStringLiteral("Please connect to the FT847 by pushing the CAT ON button first !");

}  // namespace

// The two countdown references bind to integers inside txTimer, so txTimer has to stay declared
// ahead of them in the class, since members are initialised in declaration order. For the same
// reason the timer takes station.radio() from the parameter: m_radio is not bound yet at that
// point.
TransmitPart::TransmitPart(Station &station, VfoDisplays &displays, const TransmitControls &controls,
                           TransmitSupport &support, QWidget *area, QObject *parent)
    : QObject(parent),
      txTimer(new txwin::TxOffTimer(station.radio(), this)),
      TxOffLimit(txTimer->TxOffLimit),
      TxOffCountdown(txTimer->TxOffCountdown),
      m_station(station),
      m_radio(station.radio()),
      m_displays(displays),
      m_controls(controls),
      m_support(support)
{
    // The countdown ends a transmission as the main window's TX OFF does.
    txTimer->setTxOffAction([] {
        // The panel is looked up when the countdown ends, not captured here, so one that is
        // created or replaced later is still found. The return value tells the timer whether a TX
        // OFF was carried out.
        remote::RemotePanel *panel = remote::remotePanel();
        if (!panel)
            return false;
        panel->TXoff_Click(1);
        return true;
    });

    // Two rows: VFO1 (with reverse) above VFO2 (with the satellite pictures); the tone-off buttons
    // and the tracking buttons stand in columns of their own.
    constexpr int rowY[2] = {0, 30};
    constexpr int kH = 26;
    // Both helpers capture by reference and are used only inside this constructor; the click
    // handlers connected below must not capture them.
    auto button = [&](const QString &name, const QString &caption, int x, int y, int w) {
        return designButton(area, name, caption, QRect(x, y, w, kH));
    };
    auto label = [&](const QString &name, const QString &caption, int x, int y, int w, bool lamp) {
        auto *l = new QLabel(caption, area);
        l->setObjectName(name);
        // A label is 16 high and starts 5 below the row's top, which centres it beside a button of
        // 26: 5 + 16 + 5.
        l->setGeometry(x, y + 5, w, 16);
        QFont f = l->font();
        f.setPointSizeF(7);
        f.setBold(true);
        l->setFont(f);
        l->setAlignment(lamp ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        // Lamps start hidden, in step with the state flags that start false. A lamp that started
        // visible would show a shift that is not set until its setter first ran.
        if (lamp) {
            // The lamps look like the main window's indicator lamps.
            QPalette pal = l->palette();
            pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0xFF));
            l->setPalette(pal);
            l->setAutoFillBackground(true);
            l->setStyleSheet(QStringLiteral("color: black;"));
            l->hide();
        }
        return l;
    };

    // Object names count from 0 and captions from 1, so the first pass makes "RPT1_0" beside the
    // caption "VFO1". The handlers capture vfo by value because the loop variable is gone by the
    // time a button is clicked.
    for (int vfo = 0; vfo < 2; ++vfo) {
        const int y = rowY[vfo];
        const QString n = QString::number(vfo);
        label(QStringLiteral("transmitcaption%1").arg(vfo + 1), QStringLiteral("VFO%1").arg(vfo + 1), 0, y, 34, false);
        RPT1[vfo] = button(QStringLiteral("RPT1_") + n, QStringLiteral("RPT"), 36, y, 44);
        Rptoff1[vfo] = button(QStringLiteral("Rptoff1_") + n, QStringLiteral("RPToff"), 82, y, 52);
        RPTMinusbut1[vfo] = button(QStringLiteral("RPTMinusbut1_") + n, QStringLiteral("-"), 136, y, 28);
        RPTPlusbut1[vfo] = button(QStringLiteral("RPTPlusbut1_") + n, QStringLiteral("+"), 166, y, 28);
        Toneoff1[vfo] = button(QStringLiteral("Toneoff1_") + n, QStringLiteral("DCSoff"), 340, y, 56);
        connect(RPT1[vfo], &QPushButton::clicked, this, [this, vfo] { RPT1_Click(vfo); });
        connect(Rptoff1[vfo], &QPushButton::clicked, this, [this, vfo] { RPToff1_Click(vfo); });
        connect(RPTMinusbut1[vfo], &QPushButton::clicked, this, [this, vfo] { RPTMinusbut1_Click(vfo); });
        connect(RPTPlusbut1[vfo], &QPushButton::clicked, this, [this, vfo] { RPTPlusbut1_Click(vfo); });
        connect(Toneoff1[vfo], &QPushButton::clicked, this, [this, vfo] { TONEoff1_Click(vfo); });
    }
    REV = button(QStringLiteral("REV"), QStringLiteral("REV "), 204, rowY[0], 44);
    NORpic = button(QStringLiteral("NORpic"), QStringLiteral("NOR"), 250, rowY[0], 44);
    connect(REV, &QPushButton::clicked, this, [this] { REV_Click(0); });
    connect(NORpic, &QPushButton::clicked, this, [this] { NORpic_Click(0); });
    RptPic2 = label(QStringLiteral("RptPic2"), QStringLiteral("0.6mhz"), 204, rowY[1], 52, true);
    Minus2 = label(QStringLiteral("Minus2"), QStringLiteral("-RPT"), 258, rowY[1], 36, true);
    Plus2 = label(QStringLiteral("Plus2"), QStringLiteral("+RPT"), 296, rowY[1], 36, true);

    TCKN = button(QStringLiteral("TCKN"), QStringLiteral("TCK-N"), 420, rowY[0], 56);
    TCKR = button(QStringLiteral("TCKR"), QStringLiteral("TCK-R"), 478, rowY[0], 56);
    TCKoff = button(QStringLiteral("TCKoff"), QStringLiteral("TCKoff"), 536, rowY[0], 56);
    // The numbers 10 to 12 have no effect: the three tracking handlers leave their parameter
    // unnamed and do not read it.
    connect(TCKN, &QPushButton::clicked, this, [this] { TCKN_Click(10); });
    connect(TCKR, &QPushButton::clicked, this, [this] { TCKR_Click(11); });
    connect(TCKoff, &QPushButton::clicked, this, [this] { TCKoff_Click(12); });
    sat_pic1 = label(QStringLiteral("sat_pic1"), QStringLiteral("SAT \u2197 \u2198"), 420, rowY[1], 56, true);
    rxtx = label(QStringLiteral("rxtx"), QStringLiteral("RX - TX"), 478, rowY[1], 56, true);

    // The main window's own transmit controls.
    setVfo1Offset(QStringLiteral("0.6mhz"));
    // The setter writes the caption into RptPic2, so this call has to come after that label is
    // created above.
    setVfo2Offset(QStringLiteral("0.6mhz"));
    // Only TXon gets a click connection here. TXoff is watched for its mouse release below, while
    // its click belongs to the main window.
    connect(m_controls.TXon, &QPushButton::clicked, this, [this] { TXon_Click(0); });
    // The filter is installed once the part's own buttons exist, since the list takes their
    // pointers by value. The casts give the mixed button pointers one common type for the
    // initialiser list. A button added here also needs a branch in eventFilter, or its release
    // does nothing extra.
    for (QWidget *w : {(QWidget *)m_controls.TXon, (QWidget *)m_controls.TXoff, (QWidget *)m_controls.crossbandButton,
                       (QWidget *)Rptoff1[0], (QWidget *)Rptoff1[1], (QWidget *)REV, (QWidget *)NORpic,
                       (QWidget *)Toneoff1[0], (QWidget *)Toneoff1[1]})
        w->installEventFilter(this);
    // Range and start value are set before the connection below, so that setting up the slider
    // does not run crossbandSpeedSlider_Click.
    m_controls.crossbandSpeedSlider->setRange(0, 20);
    m_controls.crossbandSpeedSlider->setSingleStep(1);
    m_controls.crossbandSpeedSlider->setValue(10);
    connect(m_controls.crossbandSpeedSlider, &QSlider::valueChanged, this, [this] { crossbandSpeedSlider_Click(); });
    // The interval is 5 milliseconds. The timer is only prepared here, not started.
    m_controls.crossbandTimer->setInterval(5);
    connect(m_controls.crossbandTimer, &QTimer::timeout, this, &TransmitPart::crossbandTimer_Timer);
}

// Like the other setters, this changes the stored state and its lamp and sends nothing to the
// radio. Callers write the frame themselves, which lets satellite mode light lamps without
// touching the transceiver.
void TransmitPart::setVfo1ShiftOn(bool on)
{
    m_vfo1ShiftOn = on;
    m_controls.RPTpic1->setVisible(on);
}

void TransmitPart::setVfo1Offset(const QString &caption)
{
    m_vfo1Offset = caption;
    m_controls.RPTpic1->setText(caption);
}

void TransmitPart::setReverseOn(bool on)
{
    m_reverseOn = on;
    m_controls.REVersepic->setVisible(on);
}

void TransmitPart::setArsOn(bool on)
{
    m_arsOn = on;
    m_controls.ARSpic->setVisible(on);
    // The caption names what the next press will do, so it is the opposite of the state.
    m_controls.ARS->setText(on ? QStringLiteral("ARS OFF") : QStringLiteral("ARS ON"));
}

void TransmitPart::setVfo1Plus(bool on)
{
    m_vfo1Plus = on;
    m_controls.Plus1->setVisible(on);
}

void TransmitPart::setVfo1Minus(bool on)
{
    m_vfo1Minus = on;
    m_controls.Minus1->setVisible(on);
}

void TransmitPart::setVfo2OffsetOn(bool on)
{
    m_vfo2OffsetOn = on;
    RptPic2->setVisible(on);
}

void TransmitPart::setVfo2Offset(const QString &caption)
{
    m_vfo2Offset = caption;
    RptPic2->setText(caption);
}

void TransmitPart::setVfo2Plus(bool on)
{
    m_vfo2Plus = on;
    Plus2->setVisible(on);
}

void TransmitPart::setVfo2Minus(bool on)
{
    m_vfo2Minus = on;
    Minus2->setVisible(on);
}

// At most one lamp is lit, as each compares with a different value; Off matches neither and hides
// both.
void TransmitPart::setTracking(Tracking tracking)
{
    m_tracking = tracking;
    m_controls.TCKnorPIC->setVisible(tracking == Tracking::Normal);
    m_controls.TCKrevPIC->setVisible(tracking == Tracking::Reverse);
}

bool TransmitPart::eventFilter(QObject *watched, QEvent *event)
{
    // A release of any mouse button runs the button's MouseUp handler after its click, as the
    // click comes first on the button.
    if (event->type() == QEvent::MouseButtonRelease) {
        // Stays empty for a release on a widget or object without a handler, and then nothing is
        // queued.
        std::function<void()> up;
        if (watched == m_controls.TXon)
            up = [this] { TXon_MouseUp(0); };
        else if (watched == m_controls.TXoff)
            up = [this] { TXoff_MouseUp(0); };
        else if (watched == m_controls.crossbandButton)
            up = [this] { Option1_MouseUp(); };
        else if (watched == REV)
            up = [this] { REV_MouseUp(0); };
        else if (watched == NORpic)
            up = [this] { NORpic_MouseUp(0); };
        for (int i = 0; i < 2; ++i) {
            if (watched == Rptoff1[i])
                up = [this, i] { Rptoff1_MouseUp(i); };
            if (watched == Toneoff1[i])
                up = [this, i] { Toneoff1_MouseUp(i); };
        }
        // The filter sees the release before the button does, so calling the handler directly
        // would run it ahead of the click. A zero timer puts it off until control is back in the
        // event loop, and with this part as context it is dropped if the part is destroyed first.
        // A release that makes no click, such as one of the right mouse button, still gets here,
        // so MouseUp handlers cannot count on the click handler having run.
        if (up)
            QTimer::singleShot(0, this, up);
    }
    // The event is passed on, not swallowed; otherwise the button would never see its release and
    // could not emit clicked.
    return QObject::eventFilter(watched, event);
}

bool TransmitPart::sendRemoteCommand() const
{
    return (remote::clientWindowShown() || remote::txWindowHidesDisplay()) && remote::clientConnected();
}

bool TransmitPart::sendToken(const QString &token)
{
    if (!sendRemoteCommand())
        return false;
    remote::clientSend(token + QStringLiteral("\r\n"));
    return true;
}

// The text is packed once just to test it, so a malformed one is rejected before anything is
// written. The port is checked again afterwards, so a write that leaves it closed counts as not
// sent.
bool TransmitPart::sendFrequency(const QString &text, cat::Vfo target)
{
    if (!m_radio.port()->portOpen() || !cat::packFrequency(text, target, cat::FreqTextKind::Display))
        return false;
    m_radio.writeFrequency(text, target, cat::FreqTextKind::Display);
    return m_radio.port()->portOpen();
}

// ---- PTT ------------------------------------------------------------------------------------------------

void TransmitPart::TXon_Click(int)
{
    const bool panel = remote::clientWindowShown() || remote::txWindowHidesDisplay();
    // A connected remote panel keys the remote station, and only that: its own port stays quiet.
    const bool remotePanel = panel && remote::clientConnected();
    // Becomes true only if clientSend reports success. A failed send therefore neither sets the
    // transmit flag nor loads the countdown.
    bool remoteKeyed = false;
    if (remotePanel) {
        // The guest check comes before the token is sent and before any setting or state changes,
        // so a refused press leaves everything as it was.
        if (m_support.guestAccess()) {
            msgBox(QStringLiteral(" PTT / TX capabilities are disabled in guest accounts! \r\n"
                                  " Please contact the server administrator for further information... "),
                   MsgIcon::Information);
            return;
        }
        remoteKeyed = remote::clientSend(QStringLiteral("TXON:\r\n"));
    }
    const auto get = [](const QString &section, const QString &key, const QString &def) {
        return SettingsStore::get(QStringLiteral("Vantorel"), section, key, def);
    };
    // The stored option is selected (a value that names none leaves the selection), and the limit is
    // the selected option's.
    txTimer->selectStoredOption(get(QStringLiteral("TX"), QStringLiteral("TXoffTimer"), QString()));
    txwin::applyStoredOptions(get(QStringLiteral("KHZ"), QStringLiteral("Step"), QStringLiteral("100")),
                              get(QStringLiteral("TXButton"), QStringLiteral("flash"), QString()));
    // The order matters: the limit is derived from the option selected just above, and the
    // countdown further down is loaded from that limit. Deriving it earlier would use the previous
    // selection.
    txTimer->deriveLimit();

    // The link in use: the CAT link, or on a remote panel the client's connection.
    if (!m_radio.catOn() && !remotePanel) {
        // The settings have been read by now, so a press refused for want of a CAT link still
        // refreshes the TX-off limit.
        msgBox(kConnectFirst, MsgIcon::Information);
        return;
    }
    if (m_radio.crossOn())
        return;
    // The short circuit keeps keyPtt from being called on a connected remote panel, so keyed and
    // remoteKeyed are never both true.
    const bool keyed = !remotePanel && m_radio.keyPtt();
    // The station it keyed is transmitting, as its next status report will say.
    if (remoteKeyed)
        remote::expectTransmitting(m_radio);
    // The transmit flag and the TX-off countdown follow a transmitter that is really keyed, here or
    // at the remote station.
    if (keyed || remoteKeyed) {
        m_radio.setTxActive(true);
        // TxOffCountdown is a reference into the timer, so this assignment restarts the timer's
        // own count; a limit of 0 loads 0, which stands for no automatic TX OFF.
        TxOffCountdown = TxOffLimit;
    }
    // Cleared on TX ON and set again by TXoff_MouseUp, so the flag tells which of the two last
    // changed the TX window.
    txwin::TxWinByTxOff = false;
    txwin::showTransmitting(panel);
}

void TransmitPart::TXon_MouseUp(int) { m_station.speakHint(QStringLiteral("P T T  onn")); }

// Marks and redraws the TX window as receiving; it writes nothing to the radio.
void TransmitPart::TXoff_MouseUp(int)
{
    m_station.speakHint(QStringLiteral("P T T  offf"));
    txwin::TxWinByTxOff = true;
    txwin::showReceiving();
}

// ---- Repeater shift and offset ---------------------------------------------------------------------

void TransmitPart::RPT1_Click(int index)
{
    if (m_radio.crossOn())
        return;
    if (index == 1 && !m_radio.satOn())
        return;
    // In satellite mode the two VFOs' shifts exclude each other: switching one on clears the
    // other's lamps. Both satellite branches change lamps and state only, with no token, no CAT
    // frame and no change to ShiftOn.
    if (index == 0 && m_radio.satOn()) {
        setVfo2OffsetOn(false);
        setVfo2Plus(false);
        setVfo2Minus(false);
        setVfo1ShiftOn(true);
        setVfo1Minus(true);
        return;
    }
    if (index == 1 && m_radio.satOn()) {
        setVfo1ShiftOn(false);
        setVfo1Plus(false);
        setVfo1Minus(false);
        setVfo2OffsetOn(true);
        setVfo2Minus(true);
        return;
    }
    // Pressing RPT again while a shift is on must not turn a plus shift back to minus. stepShift
    // relies on this, as it calls here first on each press.
    if (index != 0 || vfo1ShiftOn())
        return;
    ShiftOn = true;
    setVfo1Minus(true);
    setVfo1Plus(false);
    setVfo1ShiftOn(true);
    // The token does not depend on the local port, so a remote panel whose own port is closed
    // still switches the remote station's shift.
    sendToken(QStringLiteral("OFFMINUS:"));
    if (!m_radio.port()->portOpen())
        return;
    m_radio.setRepeaterShift(cat::Shift::Minus);
    m_station.speakHint(QStringLiteral("turning onn repeater offset"));
}

void TransmitPart::RPTMinusbut1_Click(int index) { stepShift(index, false); }

void TransmitPart::RPTPlusbut1_Click(int index) { stepShift(index, true); }

void TransmitPart::stepShift(int index, bool up)
{
    if (m_radio.crossOn())
        return;
    // Makes sure a shift is on before stepping. With VFO1's shift off outside satellite mode,
    // pressing + first goes through the minus shift there, then sets plus below, so two frames are
    // written and the last one holds.
    if (index == 0)
        RPT1_Click(0);
    if (index == 1 && m_radio.satOn())
        RPT1_Click(1);
    if (index == 1 && !m_radio.satOn())
        return;
    auto step = [up](const QString &caption) { return up ? rpt::stepUp(caption) : rpt::stepDown(caption); };
    if (index == 1) {
        // A null step means there is no further offset in that direction; the caption then stays,
        // while the direction lamps are still set. VFO2's offset is virtual, so nothing is written
        // to the radio.
        if (const rpt::OffsetStep *s = step(vfo2Offset()))
            setVfo2Offset(QLatin1String(s->caption));
        setVfo2Plus(up);
        setVfo2Minus(!up);
        return;
    }
    if (index != 0)
        return;
    ShiftOn = true;
    setVfo1Minus(!up);
    setVfo1Plus(up);
    sendToken(up ? QStringLiteral("OFFPLUS:") : QStringLiteral("OFFMINUS:"));
    if (m_radio.port()->portOpen())
        m_radio.setRepeaterShift(up ? cat::Shift::Plus : cat::Shift::Minus);
    // Direction goes out first, then the offset. At the end of the offset list only the direction
    // is sent and the offset stays as it was.
    if (const rpt::OffsetStep *s = step(vfo1Offset())) {
        setVfo1Offset(QLatin1String(s->caption));
        if (m_radio.port()->portOpen())
            m_radio.setRepeaterOffset(s->hz);
    }
}

// For index 1 in satellite mode this clears VFO2's lamps and then carries on to clear VFO1's as
// well, ending in simplex. Index 0 leaves VFO2's virtual offset alone.
void TransmitPart::RPToff1_Click(int index)
{
    if (m_radio.crossOn())
        return;
    if (index == 1) {
        if (!m_radio.satOn())
            return;
        setVfo2OffsetOn(false);
        setVfo2Plus(false);
        setVfo2Minus(false);
    } else if (index != 0) {
        return;
    }
    ShiftOn = false;
    setVfo1Minus(false);
    setVfo1Plus(false);
    setVfo1ShiftOn(false);
    sendToken(QStringLiteral("OFFOFF:"));
    if (m_radio.port()->portOpen())
        m_radio.setRepeaterShift(cat::Shift::Simplex);
}

// Writes the simplex frame again without touching lamps or ShiftOn, which are the click handler's.
// With the port closed there is neither frame nor hint.
void TransmitPart::Rptoff1_MouseUp(int)
{
    if (!m_radio.port()->portOpen())
        return;
    m_radio.setRepeaterShift(cat::Shift::Simplex);
    m_station.speakHint(QStringLiteral("turning offf repeater offset"));
}

// ---- Reverse and back to normal --------------------------------------------------------------------

void TransmitPart::REV_Click(int)
{
    // Both lamps can be lit together, so a direction counts only when the other one is dark; with
    // both or neither lit no reversal can start.
    const bool plus = vfo1Plus() && !vfo1Minus();
    const bool minus = vfo1Minus() && !vfo1Plus();
    if (!reverseOn()) {
        // A reversal needs a shift of one direction with a known offset and a frequency to move.
        const rpt::OffsetStep *step = rpt::stepOf(vfo1Offset());
        const std::optional<qint64> hz = vfoHz(m_radio, m_displays, 0);
        if (!vfo1ShiftOn() || !(plus || minus) || !step || !hz)
            return;
        // With the minus lamp lit and a step of 600000 Hz, 145600000 becomes 145000000, the
        // frequency the station was transmitting on.
        const qint64 reversed = *hz + (plus ? step->hz : -step->hz);
        // A result that cannot be written as a frequency ends the press here, before the saved
        // frequency, the lamp or the radio has changed.
        if (rpt::hzText(reversed).isEmpty())
            return;
        // Must be saved before the tune below, since NOR has no other record of where VFO1 was.
        RevSavedFreq = rpt::hzText(*hz);
        setReverseOn(true);
        m_radio.tune(cat::Vfo::Main, reversed);
    }
    if (!m_radio.port()->portOpen())
        return;
    // The lamps keep showing the original direction during a reversal, so the frame sent is the
    // opposite of the lamp. In the example above VFO1 now listens on 145000000, and the plus shift
    // puts transmission on 145600000, the old receive frequency. Turning the lamps round as well
    // would make a repeated REV undo the reversal's shift.
    if (vfo1Plus())
        m_radio.setRepeaterShift(cat::Shift::Minus, Radio::WritePath::Whole);
    else if (vfo1Minus())
        m_radio.setRepeaterShift(cat::Shift::Plus, Radio::WritePath::Whole);
}

void TransmitPart::REV_MouseUp(int) { m_station.speakHint(QStringLiteral("reverse repeater offset")); }

void TransmitPart::NORpic_Click(int)
{
    // The saved text must parse as a frequency before the reversal is given up; otherwise the
    // state stays in force.
    if (!reverseOn() || !rpt::textHz(RevSavedFreq))
        return;
    setReverseOn(false);
    sendFrequency(RevSavedFreq, cat::Vfo::Main);
    if (!m_radio.port()->portOpen())
        return;
    // REV left the lamps alone, so they still hold the direction to restore. With both or neither
    // lit, the frequency goes back but no shift frame is written.
    if (vfo1Plus() && !vfo1Minus())
        m_radio.setRepeaterShift(cat::Shift::Plus, Radio::WritePath::Whole);
    else if (vfo1Minus() && !vfo1Plus())
        m_radio.setRepeaterShift(cat::Shift::Minus, Radio::WritePath::Whole);
}

void TransmitPart::NORpic_MouseUp(int) { m_station.speakHint(QStringLiteral("normal repeater offset")); }

// ---- Tone off -------------------------------------------------------------------------------------------

void TransmitPart::TONEoff1_Click(int index) { tones::TONEoff1_Click(index); }

// Speaks the hint only; the tone itself is switched off by the click, which is handed on to the
// tones module.
void TransmitPart::Toneoff1_MouseUp(int)
{
    m_station.speakHint(QStringLiteral("turning offf D C S digital coded squelch\""));
}

// ---- Satellite tracking ------------------------------------------------------------------------------

void TransmitPart::TCKN_Click(int)
{
    // The token goes out only on a connected remote panel, but the local state and lamp change
    // either way. No CAT frame is written here.
    sendToken(QStringLiteral("TCKN:"));
    setTracking(Tracking::Normal);
    m_station.speakHint(QStringLiteral("turning onn normal satellite tracking"));
}

void TransmitPart::TCKR_Click(int)
{
    sendToken(QStringLiteral("TCKR:"));
    setTracking(Tracking::Reverse);
    m_station.speakHint(QStringLiteral("turning onn reverse satellite tracking"));
}

void TransmitPart::TCKoff_Click(int)
{
    sendToken(QStringLiteral("TCKOFF:"));
    // Off is a state of its own that hides both tracking lamps, so switching off needs no
    // knowledge of which direction was active.
    setTracking(Tracking::Off);
    m_station.speakHint(QStringLiteral("turning offf satellite tracking"));
}

}  // namespace pelorin
