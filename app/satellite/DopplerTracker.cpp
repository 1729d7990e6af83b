/*
 * Links to a satellite-tracking program over DDE, works out the Doppler shift from its texts and
 * retunes two VFOs. A CONNECT chains linkNext() through the program's items; from then on
 * onAdvised() fills the boxes, while a timer chain of tick() calls feeds the rotor and runs
 * compute(). compute() parses, shows the shift and hands targets to queueRetune(), which pump()
 * paces onto the serial line. Callbacks and timers carry a generation number, so those begun
 * before a newer CONNECT or mode change do nothing. Messages may let other events in, so methods
 * that stop something change the state before they open one.
 */
#include "satellite/DopplerTracker.h"

#include "core/Activity.h"
#include "core/Radio.h"
#include "platform/CommPort.h"
#include "platform/DdeClient.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "satellite/ArsRotor.h"
#include "satellite/EasyCommRotor.h"

#include <cmath>
#include <vector>

namespace pelorin {

using doppler::Sign;
using doppler::Vfos;

namespace {

const QString kApp = QStringLiteral("Vantorel");
const QString kSection = QStringLiteral("DDE");
const QString kDesignCaption = QStringLiteral("FT847-Vantorel - DDE-interface v.1.80 ");
const QString kDdeErrorTitle = QStringLiteral("FT847-Vantorel - DDE Error...");

// A program's link: service, topic, and the items with the boxes they fill.
struct LinkItem {
    DopplerTracker::Box box;
    const char *item;
};
// The order of `items` is the order in which linkNext() starts the advises. One item may fill
// several boxes: WinOrbit's "ModeInfo" goes to both Text1 and ModeInfo.
struct ProgramLink {
    const char *service;
    const char *topic;
    std::vector<LinkItem> items;
};

// The tables are built once and returned by reference, so they stay valid between the asynchronous
// steps of a CONNECT. WinOrbit is also the fallback after the switch.
const ProgramLink &linkOf(DopplerTracker::Program p)
{
    using B = DopplerTracker;
    static const ProgramLink satscape{"Satscape", "Tracking", {{B::Text1, "Tracking"}}};
    static const ProgramLink nova{"NFW32", "NFW_DATA", {{B::Text1, "NFW_SERVER"}}};
    static const ProgramLink wisp{"GSC", "Tracking", {{B::Text1, "Tracking"}}};
    static const ProgramLink station{"Station", "Tracking", {{B::Text1, "General"}}};
    static const ProgramLink ars{"ARS", "Tracking", {{B::Text1, "Tracking"}}};
    static const ProgramLink winorbit{"WinOrbit",
                                      "TrackingInfo",
                                      {{B::Text1, "ModeInfo"},
                                       {B::SatName, "SatelliteName"},
                                       {B::Azimuth, "AzimuthDegrees"},
                                       {B::Elevation, "ElevationDegrees"},
                                       {B::Uplink, "UplinkMHz"},
                                       {B::Operating, "FreqMHz"},
                                       {B::Downlink, "DownlinkMHz"},
                                       {B::Beacon, "BeaconMHz"},
                                       {B::Doppler1, "DopplerHertz"},
                                       {B::Inverting, "TransponderInverting"},
                                       {B::ModeInfo, "ModeInfo"}}};
    switch (p) {
    case DopplerTracker::Program::Satscape:
        return satscape;
    case DopplerTracker::Program::Nova:
        return nova;
    case DopplerTracker::Program::WiSP:
        return wisp;
    case DopplerTracker::Program::Station:
        return station;
    case DopplerTracker::Program::Ars:
        return ars;
    case DopplerTracker::Program::WinOrbit:
        break;
    }
    return winorbit;
}

// The whole hertz of a start text ("145.498.786,660604"): the digits before its ",".
std::optional<qint64> startTextHz(const QString &text)
{
    // "145.498.786,660604" is cut at the comma to "145.498.786", loses its points and gives
    // 145498786. A text without a comma is taken whole, so "145.500.000" works too.
    const QString t = text.trimmed();
    const qsizetype comma = t.indexOf(u',');
    QString whole = comma < 0 ? t : t.left(comma);
    whole.remove(u'.');
    // The limit of 12 digits keeps the value far inside a qint64, so toLongLong() cannot overflow.
    // An empty text gives nothing rather than 0 Hz.
    if (whole.isEmpty() || whole.size() > 12)
        return std::nullopt;
    for (const QChar c : whole)
        if (!c.isDigit())
            return std::nullopt;
    return whole.toLongLong();
}

// Ties one settings key to the call that selects its option and the test that tells whether it is
// selected, so loading and saving share a single table.
struct OptionKey {
    const char *key;
    std::function<void(DopplerTracker &)> select;
    std::function<bool(const DopplerTracker &)> selected;
};

// The helper lambdas leave `key` null and named() fills it in, so an entry must go through named()
// before it enters the list.
const std::vector<OptionKey> &optionKeys()
{
    using P = DopplerTracker::Program;
    using F = DopplerTracker::NumberFormat;
    auto program = [](P p) {
        return OptionKey{nullptr, [p](DopplerTracker &t) { t.setProgram(p); },
                         [p](const DopplerTracker &t) { return t.program() == p; }};
    };
    auto sign = [](Sign s) {
        return OptionKey{nullptr, [s](DopplerTracker &t) { t.setSign(s); },
                         [s](const DopplerTracker &t) { return t.sign() == s; }};
    };
    auto vfos = [](Vfos v) {
        return OptionKey{nullptr, [v](DopplerTracker &t) { t.setVfos(v); },
                         [v](const DopplerTracker &t) { return t.vfos() == v; }};
    };
    auto format = [](F f) {
        return OptionKey{nullptr, [f](DopplerTracker &t) { t.setNumberFormat(f); },
                         [f](const DopplerTracker &t) { return t.numberFormat() == f; }};
    };
    auto named = [](const char *key, OptionKey k) {
        k.key = key;
        return k;
    };
    // In the order the load reads them.
    static const std::vector<OptionKey> keys{
        named("way1", sign(Sign::RL)),           named("way2", sign(Sign::LR)),
        named("way3", sign(Sign::RR)),           named("way4", sign(Sign::LL)),
        named("wisp", program(P::WiSP)),         named("station", program(P::Station)),
        named("ars", program(P::Ars)),           named("winorbit", program(P::WinOrbit)),
        named("satscape", program(P::Satscape)), named("nova", program(P::Nova)),
        named("rx", vfos(Vfos::RxOnly)),         named("tx", vfos(Vfos::TxOnly)),
        named("rxtx", vfos(Vfos::Both)),         named("auto", sign(Sign::Auto)),
        named("rev", sign(Sign::Rev)),           named("comma", format(F::Comma)),
        named("point", format(F::Point)),
    };
    return keys;
}

}  // namespace

// The tracker is created on first use and never deleted, so it outlives every static object that
// might still call it while the program ends.
DopplerTracker &DopplerTracker::instance()
{
    static DopplerTracker *tracker = new DopplerTracker;
    return *tracker;
}

// The link's signals are connected before any CONNECT can open it. The captions set here are the
// ones exit() puts back after connectDone() has renamed them.
DopplerTracker::DopplerTracker(QObject *parent) : QObject(parent), m_link(std::make_unique<dde::DdeClient>())
{
    connect(m_link.get(), &dde::DdeClient::advised, this, &DopplerTracker::onAdvised);
    connect(m_link.get(), &dde::DdeClient::adviseTooLong, this, &DopplerTracker::onAdviseTooLong);
    connect(m_link.get(), &dde::DdeClient::serverGone, this, &DopplerTracker::trackerGone);
    m_labels[CaptionDownlink] = QStringLiteral("Downlink Mhz");
    m_labels[CaptionBeacon] = QStringLiteral("Beacon Mhz");
    m_labels[CaptionOperating] = QStringLiteral("Operating Mhz");
    m_labels[CaptionModeInfo] = QStringLiteral("Mode info");
    connect(&EasyCommRotor::instance(), &EasyCommRotor::followingChanged, this, [this](bool on) {
        if (on)
            m_rotorToldUnusable = false;  // a feed still unusable says so again
        emit changed();
    });
}

DopplerTracker::~DopplerTracker() = default;

// Only pointers to the radio and the activity are kept, so both must outlive the tracker's use of
// them, up to detach(). The mode echo is set at once because the new radio does not yet have the
// tracker's current state.
void DopplerTracker::attach(Radio &radio, Activity &activity, Dials dials)
{
    m_radio = &radio;
    m_activity = &activity;
    m_dials = std::move(dials);
    holdModeEcho();
}

void DopplerTracker::detach()
{
    // exit() has to run first: it switches the lamps off and updates the mode echo through the
    // very pointers cleared below.
    exit();
    m_radio = nullptr;
    m_activity = nullptr;
    m_dials = {};
}

// ---- Settings ---------------------------------------------------------------------------------------

QString DopplerTracker::programName(Program p)
{
    switch (p) {
    case Program::Nova:
        return QStringLiteral("NOVA");
    case Program::Satscape:
        return QStringLiteral("SATSCAPE");
    case Program::WinOrbit:
        return QStringLiteral("WinOrbit");
    case Program::Ars:
        return QStringLiteral("ARS");
    case Program::Station:
        return QStringLiteral("Station");
    case Program::WiSP:
        break;
    }
    return QStringLiteral("WiSP");
}

void DopplerTracker::setProgram(Program p)
{
    m_program = p;
    m_inputsChanged = true;
    // Only the texts of Nova and Satscape are taken apart by parseTracker(), so the correction and
    // retuning switches are offered for these two alone.
    const bool tracks = p == Program::Nova || p == Program::Satscape;
    m_correctionEnabled = tracks;
    m_retuneEnabled = tracks;
    QString name = programName(p);
    QString caption = QStringLiteral("FT847-Vantorel - DDE-interface v.1.80 - (%1)").arg(name);
    if (EasyCommRotor::instance().following()) {
        if (p == Program::WiSP)
            name = QStringLiteral("WISP");
        caption = QStringLiteral("FT847-Vantorel - DDE-interface v.1.80 - (%1) - EasyComm rotator is on").arg(name);
    }
    m_caption = caption;
    emit changed();
}

// Options of one group overwrite each other, so the last key holding "1" in the order of
// optionKeys() wins: with both "way1" and "auto" set, Sign::Auto stands.
void DopplerTracker::loadSettings()
{
    for (const OptionKey &k : optionKeys()) {
        // A missing key selects nothing: the design choice (or the one a stored key made) stands.
        if (SettingsStore::get(kApp, kSection, QLatin1String(k.key), QStringLiteral("0")) == QStringLiteral("1"))
            k.select(*this);
    }
    emit changed();
}

// Every key is written, the unselected ones as "0". Otherwise an option chosen earlier would keep
// its "1" and be selected again at the next load.
void DopplerTracker::saveSettings()
{
    SettingsStore::Batch batch(kApp);
    static const char *const order[] = {"comma", "point",   "way1", "way2",     "way3",     "way4",
                                        "wisp",  "station", "ars",  "winorbit", "satscape", "nova",
                                        "rx",    "tx",      "rxtx", "auto",     "rev"};
    for (const char *key : order)
        for (const OptionKey &k : optionKeys())
            if (qstrcmp(k.key, key) == 0)
                SettingsStore::save(kApp, kSection, QLatin1String(key),
                                    k.selected(*this) ? QStringLiteral("1") : QStringLiteral("0"));
}

// ---- Boxes and switches --------------------------------------------------------------------------------

void DopplerTracker::writeBox(Box b, const QString &text)
{
    // An unchanged text stops here, so a tracker that repeats itself causes neither a redraw nor a
    // new computation. Changes are only marked; the caller announces them together with flush().
    if (m_boxes[b] == text)
        return;
    m_boxes[b] = text;
    m_dirty = true;
    // These are the boxes whose change makes compute() parse the feed again. The others are
    // results or display texts.
    if (b == Text1 || b == RangeRate)
        m_inputsChanged = true;
}

void DopplerTracker::setLabel(Label l, const QString &text)
{
    if (m_labels[l] == text)
        return;
    m_labels[l] = text;
    m_dirty = true;
}

// Clears the mark before the signal, so a slot that changes a box in turn leaves its own mark
// standing and is not lost.
void DopplerTracker::flush()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    emit changed();
}

void DopplerTracker::setBox(Box b, const QString &text)
{
    writeBox(b, text);
    flush();
}

void DopplerTracker::setCorrection(bool on)
{
    m_correction = on;
    m_inputsChanged = true;
    if (on) {
        m_retuneEnabled = true;
        // The label's prefix "VFO1-Doppler: " is 14 characters long, so mid(14, 20) takes the
        // number after it. Changing that prefix in showDoppler() or set() means changing this
        // offset as well.
        writeBox(Beacon, m_labels[DopplerVfo1].mid(14, 20));
        writeBox(Operating, m_labels[DopplerVfo2].mid(14, 20));
        writeBox(Downlink, m_labels[BaseVfo1]);
        writeBox(ModeInfo, m_labels[BaseVfo2]);
    } else {
        // Without the correction there is no target to tune to, so the retuning ends with it.
        setRetuning(false);
        m_retuneEnabled = false;
    }
    holdModeEcho();
    m_dirty = true;
    flush();
}

void DopplerTracker::setLamp(int vfo, bool on)
{
    if (m_activity)
        m_activity->setOn(vfo == 1 ? Activity::Doppler : Activity::DopplerTx, on);
}

// Returns early when nothing changes, so it does not refresh the lamps of a state already set.
// Switching off also drops the waiting targets, otherwise one could still be sent after the user
// has taken over the dial.
void DopplerTracker::setRetuning(bool on)
{
    if (m_retune == on)
        return;
    m_retune = on;
    if (!on) {
        setLamp(2, false);
        setLamp(1, false);
        m_pending = {};
    } else if (m_vfos == Vfos::Both) {
        setLamp(2, true);
        setLamp(1, true);
    } else if (m_vfos == Vfos::RxOnly) {
        setLamp(1, true);
    } else {
        setLamp(2, true);
    }
    holdModeEcho();
    emit changed();
}

// Passes the present state of retunesTransceiver() to the radio. It does not follow later changes
// by itself, so setRetuning(), setCorrection(), set() and exit() call it after they have moved the
// switches.
void DopplerTracker::holdModeEcho()
{
    if (m_radio)
        m_radio->setModeEchoHeld(retunesTransceiver());
}

void DopplerTracker::setSpeedTrim(int position)
{
    // One step is 0.01 km/s, added to the range rate in parseTracker(). At 145.5 MHz a position of
    // 3 moves the shift by 145500000 * 0.03 / 299792.458, about 14.6 Hz.
    m_trim = std::clamp(position, -9, 9);
    m_inputsChanged = true;
    emit changed();
}

void DopplerTracker::setRotorFollowing(bool on)
{
    if (EasyCommRotor::portSwitchedOff()) {
        msgBox(QStringLiteral("There is no second serial port configured or activated \r\n"
                              "for EasyComm rotor interface communication ! If you wish to use \r\n"
                              "the ARS rotator interface, please start this feature from the \r\n"
                              "pulldown menu - Network/Misc -> ARS rotor - ! Thank you ... "),
               MsgIcon::Critical, QStringLiteral("FT847-Vantorel EasyComm serial port not found !"));
        EasyCommRotor::instance().setFollowing(false);
        return;
    }
    EasyCommRotor::instance().setFollowing(on);
}

void DopplerTracker::stopRetuning()
{
    // With the window hidden a manual change of frequency does not end the retuning.
    if (!m_viewShown)
        return;
    setRetuning(false);
    // setRetuning() returns before it touches the lamps when the retuning was already off, so they
    // are cleared here in either case.
    setLamp(2, false);
    setLamp(1, false);
}

// ---- The link -------------------------------------------------------------------------------------------

void DopplerTracker::connectTracker()
{
    // The number of this attempt travels through all callbacks of the CONNECT. A newer CONNECT,
    // exit() or trackerGone() raises the counter, and the older callbacks then return without
    // effect.
    const quint64 attempt = ++m_connectAttempt;
    // Every link held ends first.
    m_link->close();
    m_linked = false;
    if (!satOn())
        msgBox(QStringLiteral("Accidently forgot to turn on satellite mode ???"), MsgIcon::Information);
    if (attempt != m_connectAttempt)
        return;  // a CONNECT made inside the message took over
    // The texts of the former program go, so that no old azimuth or range rate is taken for data
    // of the new link.
    for (Box b : {Text1, SatName, Azimuth, Elevation, Uplink, Operating, Downlink, Beacon, Doppler1, Doppler2,
                  Inverting, ModeInfo, RangeRate})
        writeBox(b, QString());
    const ProgramLink &link = linkOf(m_program);
    m_link->open(QLatin1String(link.service), QLatin1String(link.topic));
    flush();
    linkNext(0, attempt);
}

// Starts the advise for one item and goes on to the next only from its callback, so the items are
// linked strictly one after another and the first failure ends the chain. An index past the last
// item means that all advises stand.
void DopplerTracker::linkNext(int index, quint64 attempt)
{
    const ProgramLink &link = linkOf(m_program);
    if (index < int(link.items.size())) {
        m_link->startAdvise(QLatin1String(link.items[size_t(index)].item), [this, index, attempt](int failure) {
            if (attempt != m_connectAttempt)
                return;
            if (failure != dde::kOk)
                connectFailed(failure, attempt);
            else
                linkNext(index + 1, attempt);
        });
        return;
    }
    if (m_program == Program::Nova) {
        // "TUNE ON" has 7 characters. parseTracker() ignores texts of 10 or fewer, so this
        // placeholder is never parsed as a feed and real data simply replaces it.
        writeBox(Text1, QStringLiteral("TUNE ON"));
        flush();
        m_link->poke(QStringLiteral("NFW_SERVER"), QStringLiteral("TUNE ON"), [this, attempt](int failure) {
            if (attempt != m_connectAttempt)
                return;
            if (failure != dde::kOk)
                connectFailed(failure, attempt);
            else
                connectDone(attempt);
        });
        return;
    }
    connectDone(attempt);
}

// Reached only when every advise, and for Nova the poke, has succeeded. For Nova and Satscape four
// boxes then hold start values, so their captions change to match.
void DopplerTracker::connectDone(quint64)
{
    if (m_program == Program::Nova || m_program == Program::Satscape) {
        setLabel(CaptionBeacon, QStringLiteral("Start Dop. VFO1"));
        setLabel(CaptionOperating, QStringLiteral("Start Dop. VFO2"));
        setLabel(CaptionDownlink, QStringLiteral("Start QRG VFO1"));
        setLabel(CaptionModeInfo, QStringLiteral("Start QRG VFO2"));
    }
    m_linked = true;
    // The age of the feed counts from now, which gives the program the full kFeedMaxAgeMs to send
    // its first text before tick() calls it stale.
    m_feedAtMs = monotonicMs();
    setTracking(Tracking::Main);
    // Being linked is no box or label, so the change is marked by hand to make flush() announce
    // it.
    m_dirty = true;
    flush();
}

void DopplerTracker::connectFailed(int failure, quint64)
{
    msgBox(QStringLiteral("Error '%1': Could not find satellite tracking program ! \r\n"
                          "Please make sure, your selected satellite-tracking program is configured correctly  \r\n"
                          "and is running !")
               .arg(failure),
           MsgIcon::Critical, kDdeErrorTitle);
}

void DopplerTracker::trackerGone()
{
    if (!m_linked)
        return;  // a CONNECT under way learns it from its own calls
    // Callbacks still under way belong to the lost link and are made void before it is closed.
    ++m_connectAttempt;
    m_link->close();
    m_linked = false;
    // Retuning, ticks and mode echo are all settled before the message below, because events may
    // be handled while it stands open.
    setRetuning(false);
    setTracking(Tracking::Stopped);
    holdModeEcho();
    emit changed();
    msgBox(QStringLiteral("The satellite-tracking program has ended the link: the tracking has stopped and the "
                          "transceiver is no longer retuned. \r\nPress CONNECT once the program runs again."),
           MsgIcon::Exclamation, kDdeErrorTitle);
}

void DopplerTracker::feedStale()
{
    // Switched off before the message: tick() tests m_retune, so ticks that run while the message
    // is open do not raise it again.
    setRetuning(false);
    msgBox(QStringLiteral("The satellite-tracking program has sent no data for %1 seconds: the transceiver is no "
                          "longer retuned. \r\nTick \"affect trcvr \" again once its data comes.")
               .arg(kFeedMaxAgeMs / 1000),
           MsgIcon::Exclamation, kDdeErrorTitle);
}

// Stops the retuning and tells the user once what follows from it. The text depends on who was
// affected: transceiver and rotor, the transceiver alone, or the rotor alone.
void DopplerTracker::feedUnusable(const QString &problem, bool rotorToo)
{
    // Kept before the switch below clears it, since the wording depends on whether the transceiver
    // was being retuned until now.
    const bool retuned = m_retune;
    setRetuning(false);
    if (rotorToo)
        m_rotorToldUnusable = true;
    QString after;
    if (retuned && rotorToo)
        after = QStringLiteral("The transceiver is no longer retuned, and the rotor stays on its last bearing. Tick "
                               "\"affect trcvr \" again once its data is right.");
    else if (retuned)
        after = QStringLiteral("The transceiver is no longer retuned. Tick \"affect trcvr \" again once its data is "
                               "right.");
    else
        after = QStringLiteral("The rotor stays on its last bearing until its data is right.");
    msgBox(QStringLiteral("The satellite-tracking program's data cannot be used: %1. \r\n%2").arg(problem, after),
           MsgIcon::Exclamation, kDdeErrorTitle);
}

bool DopplerTracker::rotorFollows() const
{
    return EasyCommRotor::instance().following() || ArsRotor::instance().feedOn();
}

// Keeps the "told" mark so that a lasting fault gives one message, not one per tick; a usable pair
// of angles clears the mark and a later fault is told again. Nothing is said here while the
// retuning is on: for Nova and Satscape compute() then reports transceiver and rotor in a single
// message.
void DopplerTracker::noteAngles(bool usable, const QString &problem)
{
    m_anglesUnusable = !usable;
    if (usable) {
        m_rotorToldUnusable = false;
        return;
    }
    // A rotor that follows stays on its last bearing: its user is told once.
    if (!m_rotorToldUnusable && rotorFollows() && !m_retune)
        feedUnusable(problem, true);
}

void DopplerTracker::onAdviseTooLong(const QString &item, qsizetype size)
{
    // Data came, only too much of it: that is what the user is told, not that none came.
    m_feedAtMs = monotonicMs();
    if (m_retune)
        feedUnusable(QStringLiteral("its text for \"%1\" has %2 characters, more than the %3 taken")
                         .arg(item.left(40))
                         .arg(size)
                         .arg(dde::kMaxTextChars));
}

void DopplerTracker::onAdvised(const QString &item, const QString &text)
{
    // Any text counts as a sign of life, even one that proves unusable. Bad data is reported by
    // feedUnusable(), silence by feedStale().
    m_feedAtMs = monotonicMs();
    const ProgramLink &link = linkOf(m_program);
    // The loop does not stop at the first match, because one item may fill more than one box.
    for (const LinkItem &li : link.items) {
        if (item.compare(QLatin1String(li.item), Qt::CaseInsensitive) != 0)
            continue;
        if (li.box == Azimuth || li.box == Elevation) {
            // An angle that is no data leaves the box, and the rotor, as they were; a rotor that
            // follows says so.
            const size_t axis = li.box == Azimuth ? 0 : 1;
            // Azimuth and elevation arrive as separate items, so the problem of each axis is
            // remembered. A good azimuth does not make the pair usable while the last elevation
            // was bad.
            QString &problem = m_itemAngleProblem[axis];
            problem.clear();
            doppler::angleOf(axis == 0 ? doppler::Angle::Azimuth : doppler::Angle::Elevation, text,
                             m_format == NumberFormat::Comma, &problem);
            QStringList problems;
            for (const QString &p : m_itemAngleProblem)
                if (!p.isEmpty())
                    problems << p;
            noteAngles(problems.isEmpty(), problems.join(QStringLiteral("; ")));
            if (!problem.isEmpty())
                continue;
        }
        writeBox(li.box, text);
    }
    // The new text is worked out now rather than at the next tick (once the bases are captured).
    if (m_tracking != Tracking::Stopped && m_firstTick >= 10)
        compute(m_tracking == Tracking::AfterSet);
    flush();
}

// ---- Tracking -------------------------------------------------------------------------------------------

void DopplerTracker::setTracking(Tracking t)
{
    // Staying in the same mode keeps the running chain of ticks; starting a second one would
    // double the tick rate.
    if (m_tracking == t)
        return;
    m_tracking = t;
    // Makes the tick already waiting for the former mode void, so only the chain started below
    // goes on.
    ++m_tickGeneration;
    if (t != Tracking::Stopped)
        scheduleTick();
    emit trackingChanged(t);
}

// Arranges a single tick, which arranges the next one when it is done. The interval is chosen anew
// each time, so a change in the EasyComm rotor's following takes effect from the next tick on.
void DopplerTracker::scheduleTick()
{
    const quint64 generation = m_tickGeneration;
    const int ms = EasyCommRotor::instance().following() ? kTickMs : kQuietTickMs;
    runAfter(this, ms, [this, generation] {
        if (generation != m_tickGeneration || m_tracking == Tracking::Stopped)
            return;
        tick();
        // tick() may open a message or stop the tracking. If the generation moved meanwhile,
        // another chain has taken over or none is wanted, and this one ends.
        if (generation == m_tickGeneration)
            scheduleTick();
    });
}

// Ends the ticks first and then the link, so nothing works on the boxes while they are emptied.
// The chosen program, signs, VFOs and number format stay as they are.
void DopplerTracker::exit()
{
    setTracking(Tracking::Stopped);
    ++m_connectAttempt;
    m_link->close();
    m_linked = false;
    m_pending = {};
    // The window's controls start afresh; the members stay.
    m_correction = false;
    // Set directly rather than through setRetuning(), so the lamps are cleared below and a single
    // changed() goes out at the end.
    m_retune = false;
    m_retuneEnabled = false;
    m_handOver = false;
    m_trim = 0;
    m_anglesUnusable = false;
    m_itemAngleProblem = {};
    m_rotorToldUnusable = false;
    for (QString &b : m_boxes)
        b.clear();
    // Relies on the labels from BaseVfo1 to TargetVfo2 standing together in the enumeration; a
    // label inserted between them would be cleared too.
    for (int l = BaseVfo1; l <= TargetVfo2; ++l)
        m_labels[l].clear();
    m_labels[CaptionDownlink] = QStringLiteral("Downlink Mhz");
    m_labels[CaptionBeacon] = QStringLiteral("Beacon Mhz");
    m_labels[CaptionOperating] = QStringLiteral("Operating Mhz");
    m_labels[CaptionModeInfo] = QStringLiteral("Mode info");
    setLamp(1, false);
    setLamp(2, false);
    holdModeEcho();
    emit changed();
}

// A dial function given to attach() has the first word, even when it returns nothing. Otherwise
// the radio is asked: VFO1 is the satellite receive VFO in satellite mode and the main VFO outside
// it. A frequency of 0 or less counts as unknown.
std::optional<qint64> DopplerTracker::dial(int vfo) const
{
    if (m_dials.dialHz)
        return m_dials.dialHz(vfo);
    if (!m_radio)
        return std::nullopt;
    const cat::Vfo v = vfo == 1 ? (m_radio->satOn() ? cat::Vfo::SatRx : cat::Vfo::Main) : cat::Vfo::SatTx;
    const qint64 hz = m_radio->frequency(v);
    return hz > 0 ? std::optional<qint64>(hz) : std::nullopt;
}

std::optional<qint64> DopplerTracker::transverter(int vfo) const
{
    return m_dials.transverterHz ? m_dials.transverterHz(vfo) : std::nullopt;
}

bool DopplerTracker::satOn() const { return m_radio && m_radio->satOn(); }

// Takes Text1 apart, fills the boxes and sets m_rangeRate. A false result means the feed must not
// be used for tuning, with the reason in `problem`; `anglesTaken` tells separately whether the
// rotor's angles were good, so a bad range rate does not hold the rotor back.
bool DopplerTracker::parseTracker(QString *problem, bool *anglesTaken)
{
    *anglesTaken = true;
    const QString text = m_boxes[Text1];
    if (text.size() <= 10)
        return true;  // no feed yet ("TUNE ON"): what the boxes hold stands
    const std::optional<doppler::TrackerFields> f =
        m_program == Program::Nova ? doppler::parseNova(text, problem) : doppler::parseSatscape(text, problem);
    if (!f) {
        *anglesTaken = false;
        return false;
    }
    // Every field the program uses is checked; one it cannot use makes the feed unusable.
    const bool comma = m_format == NumberFormat::Comma;
    QStringList problems;
    QString said;
    const std::optional<double> az = doppler::angleOf(doppler::Angle::Azimuth, f->azimuth, comma, &said);
    if (!az)
        problems << said;
    const std::optional<double> el = doppler::angleOf(doppler::Angle::Elevation, f->elevation, comma, &said);
    if (!el)
        problems << said;
    // The rotor turns only to a whole bearing: both angles, or neither.
    if (az && el) {
        // These boxes are what tick() hands to the rotor, so leaving them untouched keeps it on
        // its last bearing.
        writeBox(Azimuth, f->azimuth);
        writeBox(Elevation, f->elevation);
    } else {
        *anglesTaken = false;
    }
    // Written before it is checked, so the window shows the text the program sent even when it is
    // refused below.
    writeBox(RangeRate, f->rangeRate);
    if (f->hasUplink) {
        writeBox(Uplink, f->uplink);
        // Satscape's downlink piece is shown in the Inverting box; the Downlink box holds the base
        // of VFO1 once set() or setCorrection() has filled it.
        writeBox(Inverting, f->downlink);
    }
    writeBox(SatName, f->name);
    const std::optional<double> rr = doppler::rangeRateOf(f->rangeRate, comma, &said);
    if (!rr)
        problems << said;
    if (!problems.isEmpty()) {
        if (problem)
            *problem = problems.join(QStringLiteral("; "));
        return false;  // no data this tick: the last good range rate stays
    }
    // The trim works in hundredths: a range rate of -3.25 km/s with a trim of 5 gives -3.20. The
    // sum is made from the fresh reading each time, so the trim never adds up.
    m_rangeRate = *rr + m_trim / 100.0;
    return true;
}

// Works out both shifts from the bases and the range rate, then the targets if the correction is
// on. A base of 145500000 Hz at -3 km/s (approaching) gives a shift of about +1456 Hz, so
// Sign::Auto puts VFO1 at about 145501456; VFO2 would go the other way.
void DopplerTracker::showDoppler()
{
    for (int n = 1; n <= 2; ++n) {
        const int i = n - 1;
        m_shift[size_t(i)] = doppler::shiftHz(m_base[size_t(i)], m_rangeRate);
        const QString text = doppler::pointText(m_shift[size_t(i)]);
        writeBox(n == 1 ? Doppler1 : Doppler2, text);
        setLabel(n == 1 ? DopplerVfo1 : DopplerVfo2,
                 (n == 1 ? QStringLiteral("VFO1-Doppler: ") : QStringLiteral("VFO2-Doppler: ")) + text);
    }
    if (!m_correction)
        return;
    for (int n = 1; n <= 2; ++n) {
        // A VFO left out keeps its former target and label.
        if ((n == 1 && m_vfos == Vfos::TxOnly) || (n == 2 && m_vfos == Vfos::RxOnly))
            continue;
        const size_t i = size_t(n - 1);
        m_corrShown[i] = doppler::corrected(m_sign, n, m_base[i], m_shift[i]);
        setLabel(n == 1 ? TargetVfo1 : TargetVfo2, doppler::groupedCaption(m_corrShown[i]));
    }
}

void DopplerTracker::tick()
{
    if (m_tracking == Tracking::Stopped)
        return;
    const bool afterSet = m_tracking == Tracking::AfterSet;
    // The range rate of a linked tracker retunes the transceiver only while it is fresh.
    const bool fedByTracker = m_program == Program::Nova || m_program == Program::Satscape;
    // Checked before anything is computed, so an old range rate sends no further frame. Boxes
    // filled without a link have no feed that could age and are not checked.
    if (m_linked && m_retune && fedByTracker && monotonicMs() - m_feedAtMs > kFeedMaxAgeMs)
        feedStale();
    ++m_firstTick;
    EasyCommRotor::instance().trackingTick(m_boxes[Azimuth], m_boxes[Elevation]);

    // m_firstTick is 1 only on the first tick after set() has put it to 0, or after the start.
    // Later ticks raise it from 10 to 11 and put it back to 10.
    if (m_firstTick == 1) {
        for (int n = 1; n <= 2; ++n) {
            const size_t i = size_t(n - 1);
            if (afterSet) {
                // After a hand-over the base is the start frequency that set() wrote into the box,
                // not the dial, which the retuning itself moves. A box without a readable number
                // leaves the former base.
                if (const auto hz = startTextHz(m_boxes[n == 1 ? Downlink : ModeInfo]))
                    m_base[i] = double(*hz);
                continue;
            }
            // A transverter's frequency goes before the dial, because the shift follows the
            // frequency on the air. The flag kept with the base tells compute() to convert the
            // target back to the dial.
            const std::optional<qint64> behind = transverter(n);
            const std::optional<qint64> hz = behind ? behind : dial(n);
            if (hz) {
                m_base[i] = double(*hz);
                m_baseBehindTransverter[i] = behind.has_value();
                setLabel(n == 1 ? BaseVfo1 : BaseVfo2, doppler::groupedHz(*hz));
            }
        }
    }

    compute(afterSet);
    // From here on onAdvised() may compute as soon as a text arrives, since the bases are
    // captured.
    m_firstTick = 10;
    flush();
}

// Runs from tick() and straight from onAdvised(). It parses only when an input or the bases have
// changed and otherwise reuses the last result, so unchanged data still reaches queueRetune() and
// its periodic refresh.
void DopplerTracker::compute(bool afterSet)
{
    const bool tracks = m_program == Program::Nova || m_program == Program::Satscape;
    // The text, the options and the bases as the last tick had them: nothing to compute again.
    bool data = m_lastData;
    if (tracks && (m_inputsChanged || m_firstTick == 1)) {
        m_inputsChanged = false;
        QString problem;
        bool angles = true;
        data = parseTracker(&problem, &angles);
        if (data)
            showDoppler();
        m_lastData = data;
        m_feedProblem = data ? QString() : problem;
        // Called after the parse whether or not the range rate was good, since the angles are
        // judged on their own.
        noteAngles(angles, problem);
    }
    // A feed that comes but cannot be used is a silent one: the retuning stops and says why (and
    // that a rotor that follows stays where it is).
    if (m_retune && tracks && !data && !m_feedProblem.isEmpty()) {
        feedUnusable(m_feedProblem, m_anglesUnusable && !m_rotorToldUnusable && rotorFollows());
        return;
    }

    if (m_retune && data && (tracks || afterSet)) {
        const bool sat = satOn();
        const bool rx = m_vfos != Vfos::TxOnly;
        // TxOnly tunes the transmit VFO in any mode, while Both does so only in satellite mode;
        // otherwise just VFO1 is corrected.
        const bool tx = m_vfos == Vfos::TxOnly || (m_vfos == Vfos::Both && sat);
        if (m_vfos == Vfos::Both) {
            setLamp(1, true);
            if (sat)
                setLamp(2, true);
        } else {
            setLamp(1, rx);
            if (afterSet || tx)
                setLamp(2, tx);
        }
        QString problem;
        // Ends at the first target that cannot be used. The feed is then reported once, and the
        // stop of the retuning drops whatever is still waiting.
        for (int n = 1; n <= 2 && problem.isEmpty(); ++n) {
            if ((n == 1 && !rx) || (n == 2 && !tx))
                continue;
            const size_t i = size_t(n - 1);
            if (afterSet) {
                double offset = 0;
                if (const auto t = transverter(n))
                    if (const auto d = dial(n))
                        offset = double(*t - *d);
                problem = queueRetune(n, std::trunc(m_corrShown[i]) - offset, m_base[i] - offset);
            } else {
                // A base taken from a transverter is the frequency on the air: the radio's VFO goes
                // to the target less the transverter's offset as it stands now.
                double offset = 0;
                if (m_baseBehindTransverter[i]) {
                    const std::optional<qint64> t = transverter(n), d = dial(n);
                    if (!t || !d)
                        continue;  // the transverter gone: no frequency on the dial to go to
                    // With 1296.100 MHz on the air and 144.100 MHz on the dial the offset is 1152
                    // MHz, so a target of 1296.103 MHz puts the dial on 144.103 MHz.
                    offset = double(*t - *d);
                }
                problem = queueRetune(n, std::trunc(doppler::corrected(m_sign, n, m_base[i], m_shift[i])) - offset,
                                      m_base[i] - offset);
            }
        }
        if (!problem.isEmpty())
            feedUnusable(problem);
    }
}

// ---- SET ------------------------------------------------------------------------------------------------

void DopplerTracker::set()
{
    // Makes the next tick capture new bases and keeps onAdvised() from computing with the old ones
    // until then.
    m_firstTick = 0;
    m_inputsChanged = true;
    std::array<double, 2> f{};
    for (int n = 1; n <= 2; ++n) {
        const std::optional<qint64> hz = transverter(n) ? transverter(n) : dial(n);
        const size_t i = size_t(n - 1);
        // Without a reading the frequency is 0, so the shift is 0 as well and the target label
        // keeps its text.
        f[i] = hz ? double(*hz) : 0.0;
        if (hz)
            setLabel(n == 1 ? TargetVfo1 : TargetVfo2, doppler::groupedHz(*hz));
        m_shift[i] = doppler::shiftHz(f[i], m_rangeRate);
        const QString text = doppler::pointText(m_shift[i]);
        writeBox(n == 1 ? Doppler1 : Doppler2, text);
        setLabel(n == 1 ? DopplerVfo1 : DopplerVfo2,
                 (n == 1 ? QStringLiteral("VFO1-Doppler: ") : QStringLiteral("VFO2-Doppler: ")) + text);
        // Works backwards from the corrected dial to the uncorrected start. With 145500000 Hz on
        // the dial, a shift of +1456 Hz and Sign::Auto, VFO1 starts at 145498544; adding the same
        // shift later leads back to the dial.
        if ((n == 1 && m_vfos != Vfos::TxOnly) || (n == 2 && m_vfos != Vfos::RxOnly))
            m_corrShown[i] = doppler::startFrequency(m_sign, n, f[i], m_shift[i]);
    }
    // With the hand-over the derived start frequencies become the bases and retuning begins at
    // once. Without it the plain dial frequencies are shown as bases, and correction and retuning
    // are switched off.
    if (m_handOver) {
        setLabel(BaseVfo1, doppler::groupedCaption(m_corrShown[0]));
        setLabel(BaseVfo2, doppler::groupedCaption(m_corrShown[1]));
        m_correction = true;
        m_retuneEnabled = true;
        setRetuning(true);
        // The first AfterSet tick reads its bases from the Downlink and ModeInfo boxes through
        // startTextHz(), so these two carry data and are not mere display. The fraction after the
        // comma is dropped there.
        writeBox(Downlink, m_labels[BaseVfo1]);
        writeBox(ModeInfo, m_labels[BaseVfo2]);
        writeBox(Beacon, m_boxes[Doppler1]);
        writeBox(Operating, m_boxes[Doppler2]);
        setTracking(Tracking::AfterSet);
    } else {
        for (int n = 1; n <= 2; ++n) {
            const std::optional<qint64> hz = transverter(n) ? transverter(n) : dial(n);
            if (hz)
                setLabel(n == 1 ? BaseVfo1 : BaseVfo2, doppler::groupedHz(*hz));
        }
        m_correction = false;
        setRetuning(false);
        m_retuneEnabled = false;
        writeBox(Downlink, m_labels[BaseVfo1]);
        writeBox(ModeInfo, m_labels[BaseVfo2]);
        setTracking(Tracking::Main);
    }
    holdModeEcho();
    m_dirty = true;
    flush();
}

// ---- The pacer --------------------------------------------------------------------------------------------

qint64 DopplerTracker::frameMs() const
{
    if (!m_radio)
        return 1;
    const LineSettings s = m_radio->port()->lineSettings();
    const qint64 bits = qint64(5) * s.bitsPerChar();
    return std::max<qint64>(1, (bits * 1000 + s.baud - 1) / std::max(1, s.baud));
}

int DopplerTracker::backlog() const { return int(m_pending[0].has_value()) + int(m_pending[1].has_value()); }

// Checks a target and leaves it for pump(). An empty result means it was accepted or there is
// nothing to correct yet; any other text is a problem that compute() reports as an unusable feed.
QString DopplerTracker::queueRetune(int vfo, double target, double base)
{
    if (!m_radio || !std::isfinite(target) || target <= 0 || base <= 0)
        return {};  // no base to correct yet
    // A correction never moves a VFO further than the fastest satellite could.
    if (std::fabs(target - base) > base * doppler::kMaxRangeRateKmS / doppler::kSpeedOfLightKmS + 1)
        return QStringLiteral("the corrected frequency of VFO%1, %2 Hz, is further from %3 Hz than any satellite's "
                              "Doppler shift")
            .arg(vfo)
            .arg(qint64(target))
            .arg(qint64(base));
    const qint64 hz = qint64(target);
    const cat::Vfo v = vfo == 1 ? cat::Vfo::Main : cat::Vfo::SatTx;
    // Asks beforehand whether the frequency can be put into a frame at all, so one out of range is
    // reported and never waits in the queue.
    if (!Radio::tuneFrame(v, hz))
        return QStringLiteral("the corrected frequency of VFO%1, %2, is beyond the transceiver's range")
            .arg(vfo)
            .arg(doppler::groupedHz(hz));
    const size_t i = size_t(vfo - 1);
    const qint64 now = monotonicMs();
    // Frequencies are compared in steps of 10 Hz: after 145500004 a target of 145500009 needs no
    // frame, while 145500010 does. An unchanged one is sent again once kRefreshMs has passed.
    const bool changed = !m_sent[i].hz || *m_sent[i].hz / 10 != hz / 10;
    // There is one place for each VFO and a newer target replaces the waiting one, so a slow line
    // skips stale steps instead of falling behind.
    if (changed)
        m_pending[i] = hz;
    else if (now - m_sent[i].atMs >= kRefreshMs)
        m_pending[i] = hz;
    else
        m_pending[i].reset();  // back where the radio is
    m_largestBacklog = std::max(m_largestBacklog, backlog());
    pump();
    return {};
}

// Sends waiting targets as far as the line has room and puts the rest off with a timer.
// m_lineFreeAt is a reckoned time, moved on by one frame for each tune, not something the port
// reports.
void DopplerTracker::pump()
{
    // A timer already waits and will take the newest targets when it fires, so a second one is not
    // started.
    if (m_pumpScheduled)
        return;
    // The retuning may have been stopped between the timer's start and its end; the targets are
    // dropped here instead of being sent.
    if (!m_retune || !m_radio) {
        m_pending = {};
        return;
    }
    // A frame may follow the one still on the wire, no more: the line holds at most two.
    const qint64 now = monotonicMs();
    const qint64 frame = frameMs();
    // With 12 ms a frame and an idle line, the first frame sets the line free at 12 and the second
    // at 24. A third has to wait until 24 - 12 = 12 ms have gone by.
    if (m_lineFreeAt - now > frame) {
        if (backlog() == 0)
            return;
        m_pumpScheduled = true;
        runAfter(this, int(m_lineFreeAt - now - frame), [this] {
            // Cleared before the call, otherwise pump() would return at its first test and the
            // waiting targets would stay unsent.
            m_pumpScheduled = false;
            pump();
        });
        return;
    }
    for (int k = 0; k < 2; ++k) {
        const size_t i = size_t((m_nextVfo + k) % 2);
        if (!m_pending[i])
            continue;
        const qint64 hz = *m_pending[i];
        m_pending[i].reset();
        // The search starts at the other VFO next time: after VFO1 (index 0) at 1, after VFO2 at
        // 2, which is 0 again modulo 2. Neither VFO can starve the other on a busy line.
        m_nextVfo = int(i) + 1;
        const cat::Vfo v = i == 0 ? cat::Vfo::Main : cat::Vfo::SatTx;
        if (m_radio->tune(v, hz)) {
            m_sent[i] = {hz, now};
            ++m_framesSent;
        } else {
            // A refused tune leaves the last sent frequency as it was, so a target that differs
            // from it still counts as changed at the next computation and is tried again.
            m_sent[i].atMs = now;
        }
        m_lineFreeAt = std::max(m_lineFreeAt, now) + frame;
        break;
    }
    // One frame goes out per call. The next call either sends the second target or finds the line
    // full and sets the timer.
    if (backlog() > 0)
        pump();
}

}  // namespace pelorin
