#include "core/Radio.h"

#include "core/ActivityStops.h"
#include "core/CatTrace.h"
#include "platform/Pump.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <utility>

namespace pelorin {

namespace {

// The largest pass count a reply wait allows, whatever the setting says.
constexpr int kMaxPasses = 32000;

// Milliseconds of a reply wait whose passes run from `firstPass` to `limit`: a pass a millisecond,
// at least one.
int pacingMs(int limit, int firstPass) { return firstPass > limit ? 1 : limit - firstPass + 1; }

// The set-mode frames of the main, satellite receive and satellite transmit VFO.
bool isModeSet(const CatFrame &f)
{
    return f[4] == *cat::opcode(cat::Op::SetMode, cat::Vfo::Main) ||
           f[4] == *cat::opcode(cat::Op::SetMode, cat::Vfo::SatRx) ||
           f[4] == *cat::opcode(cat::Op::SetMode, cat::Vfo::SatTx);
}

// Writes a frame as one write. One buffer serves every frame of a thread; a write made from inside
// another (from the port's tap) has one of its own.
bool outputWhole(CommPort &port, const CatFrame &f)
{
    thread_local QByteArray whole(int(f.size()), '\0');
    thread_local bool inUse = false;
    if (inUse)
        return port.output(cat::toBytes(f));
    std::memcpy(whole.data(), f.data(), f.size());
    inUse = true;
    const bool written = port.output(whole);
    inUse = false;
    return written;
}

}  // namespace

namespace {
template <typename T> bool change(T &member, T value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}
}  // namespace

Radio::Radio(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("Radio"));
    m_port = new CommPort(this);
    m_port->setObjectName(QStringLiteral("MSComm1"));
    m_port->setTap([](bool out, const QByteArray &bytes) {
        if (out)
            cat::traceOut(bytes);
        else
            cat::traceIn(bytes);
    });
    m_pollTimer = new PollTimer(this);
    m_pollTimer->setObjectName(QStringLiteral("Timer2"));
    m_pollTimer->setInterval(kDefaultPollMs);
    connect(m_pollTimer, &QTimer::timeout, this, &Radio::pollDue);
    // The real serial layer runs on a link thread; a test's device double or virtual clock inline.
    const bool inlineLink = VirtualClock::current() || CommPort::hasBackendFactory();
    setLinkMode(inlineLink ? CatLink::Mode::Inline : CatLink::Mode::Threaded);
}

Radio::~Radio()
{
    m_link->stopPeriodic();
    // The windows this radio reports to go with it (it is destroyed as its window's child): what
    // the link still delivers, a poll's answer among it, reaches nobody.
    m_link->dropResults();
    if (m_link->threaded()) {
        // The device is closed on the thread that opened it.
        m_link->post([this] { m_port->setPortOpen(false); });
        m_link->drain(CatLink::kStopBoundMs);
    }
    m_port->setIoThread(nullptr, {}, {});
    delete m_link;
    m_link = nullptr;
}

void Radio::setLinkMode(CatLink::Mode mode)
{
    if (m_link && (m_link->mode() == mode || m_port->portOpen()))
        return;
    m_port->setIoThread(nullptr, {}, {});
    delete m_link;
    m_link = new CatLink(mode, this);
    if (m_link->threaded()) {
        m_port->setIoThread(
            m_link->linkThread(),
            [this](std::function<void()> call) { return m_link->call(std::move(call), callBoundMs()); },
            [this](std::function<void()> signal) { m_link->deliver(std::move(signal)); });
        m_link->setBeforePost([this] { sharePollParams(); });
    }
}

Radio::LinkParams Radio::linkParams() const
{
    LinkParams p;
    p.pacing = pacingPasses();
    p.pollMs = PollMs;
    p.binaryCat = BinaryCat;
    p.catOn = m_catOn;
    p.satOn = m_satOn;
    p.remote = m_remoteClientLink;
    p.transmitting = m_transmitting;
    return p;
}

void Radio::sharePollParams()
{
    const LinkParams p = linkParams();
    std::lock_guard lock(m_pollParamsMutex);
    m_pollParams = p;
}

QByteArray Radio::takeInput()
{
    QByteArray bytes = m_port->input();
    if (m_tracingTick) {
        m_tickTrace += char(bytes.size());
        m_tickTrace += bytes;
    }
    return bytes;
}

int Radio::callBoundMs() const
{
    // A tick ahead (three requests and the meters) and this exchange, each at its longest.
    const int exchange = std::max(0, PollMs) + pacingPasses() + 2 * kShortWaitMs + 20;
    return 5 * exchange + 200;
}

// ---- The frame writer --------------------------------------------------------------------------------

bool Radio::writeFrame(const CatFrame &f, WritePath path)
{
    // From CAT OFF on, nothing more goes to the link until CAT ON: a handler that runs while CAT
    // OFF is taken down (a poll result applied then, its mode echo) writes nothing.
    const bool catOnFrame = f[4] == cat::CatOnFrame[4];
    if (m_catOffQueued && !catOnFrame)
        return false;
    // A collection keeps the frame for its guarded step (which counts a mode frame when it is
    // asked); a key or a release, CAT ON or CAT OFF is never held back.
    const bool link = f[4] == cat::PttOnFrame[4] || f[4] == cat::PttOffFrame[4] || f[4] == cat::CatOnFrame[4] ||
                      f[4] == cat::CatOffFrame[4];
    if (!m_collections.empty() && !link) {
        if (!m_port->portOpen())
            return false;
        m_collections.back()->push_back({f, int(path)});
        return true;
    }
    if (isModeSet(f))
        ++m_modeFramesSent;
    if (!m_port->portOpen())
        return false;
    if (catOnFrame)
        m_catOffQueued = false;
    else if (f[4] == cat::CatOffFrame[4])
        m_catOffQueued = true;
    if (m_link->threaded()) {
        // Queued behind what the link has to do; what it sets is the radio's state from now on.
        m_link->post([this, f, path, binary = BinaryCat] { writeOut(f, path, binary); },
                     f[4] == cat::PttOnFrame[4] ? CatLink::Tag::Key : CatLink::Tag::None);
        noteWritten(f);
        return true;
    }
    if (m_inExchange) {
        // The line carries an exchange's reply: this frame waits for its end.
        m_pending.push_back({f, path});
        return true;
    }
    return writeNow(f, path);
}

void Radio::endExchange()
{
    m_inExchange = false;
    flushPending();
}

void Radio::flushPending()
{
    // Taken out one at a time, in the order asked.
    while (!m_pending.empty() && m_port->portOpen()) {
        const Pending p = m_pending.front();
        m_pending.erase(m_pending.begin());
        writeNow(p.frame, p.path);
    }
}

bool Radio::writeNow(const CatFrame &f, WritePath path)
{
    if (!writeOut(f, path, BinaryCat))
        return false;
    noteWritten(f);
    return true;
}

namespace {
// The link's, for the end: see Radio::catLeftOn() and Radio::releaseLeftUnpaid().
std::atomic<bool> g_catLeftOn{false};
std::atomic<bool> g_releaseLeftUnpaid{false};
}  // namespace

bool Radio::catLeftOn() { return g_catLeftOn.load(); }
bool Radio::releaseLeftUnpaid() { return g_releaseLeftUnpaid.load(); }

bool Radio::writeOut(const CatFrame &f, WritePath path, bool binaryCat)
{
    if (!m_port->portOpen())
        return false;
    // CAT OFF is the last word: after it the link writes nothing until CAT ON, also on the port
    // opened again, whatever was asked meanwhile and from wherever; the frame is refused here as a
    // failed write is, so that nothing of it becomes the radio's state. The release of a program that dies
    // is withdrawn once CAT OFF is out (the port marks it on the wire as it writes it, so that no
    // release follows it) and armed again once CAT ON has. Withdrawn before, a CAT OFF that a
    // release from elsewhere keeps off the wire (the end signing off) would go out from neither.
    const bool catOn = f[4] == cat::CatOnFrame[4];
    if (m_linkCatOff && !catOn)
        return false;
    bool written = writeBytes(f, path, binaryCat);
    while (!written && m_port->gaveWay()) {
        // It gave way to a release asked: the release goes first, then this frame again behind it,
        // as often as releases are asked meanwhile (each payment answers every ask made before
        // it, so only a new ask makes it give way again). A key never goes after its release;
        // a port gone or a line held past its bound ends it as a failed write.
        payRelease(binaryCat);
        if (f[4] == cat::PttOnFrame[4] || m_linkCatOff)
            break;
        written = writeBytes(f, path, binaryCat);
    }
    if (f[4] == cat::CatOffFrame[4]) {
        // Not written (the port silenced by the end's own release, the line gone): the link says
        // nothing more, and the release keeps CAT OFF for whoever writes it.
        if (written)
            setLinkCatOff(true);
        else
            m_linkCatOff = true;
        g_catLeftOn.store(!written);
        m_link->deliverNow([this, written] { emit catOffWent(written); });
    }
    if (catOn) {
        setLinkCatOff(false);
        if (written)
            g_catLeftOn.store(true);
    }
    return written;
}

bool Radio::writeBytes(const CatFrame &f, WritePath path, bool binaryCat)
{
    if (path == WritePath::Whole || !binaryCat)
        return outputWhole(*m_port, f);
    // A byte a write, in step with a release from a handler or another thread.
    return m_port->outputBytewise(cat::toBytes(f));
}

void Radio::noteWritten(const CatFrame &f)
{
    // What a set frame put into the radio is its state now, until the poll reads otherwise.
    for (cat::Vfo vfo : {cat::Vfo::Main, cat::Vfo::SatRx, cat::Vfo::SatTx}) {
        if (f[4] == *cat::opcode(cat::Op::SetMode, vfo))
            storeMode(vfo, f[0]);
        else if (f[4] == *cat::opcode(cat::Op::SetFrequency, vfo))
            storeFrequency(vfo, cat::frameHz(f));
        else if (f[4] == *cat::opcode(cat::Op::ToneMode, vfo))
            storeToneMode(vfo, f[0]);
        else if (f[4] == *cat::opcode(cat::Op::CtcssTone, vfo))
            storeCtcssTone(vfo, f[0]);
        else if (f[4] == *cat::opcode(cat::Op::DcsCode, vfo))
            storeDcsCode(vfo, f[0] * 100 + (f[1] >> 4) * 10 + (f[1] & 0x0F));
    }
    // The repeater opcode carries the shift in P1 and the offset in P2/P3 (P1 then 00).
    if (f[4] == *cat::opcode(cat::Op::Repeater) && f[0] != 0x00)
        storeRepeaterShift(f[0]);
    // A PTT frame, whoever wrote it (a frame typed by hand included), keys and releases as
    // keyPtt() and releasePtt() do: the lamp, the TX-off timer and every release see it.
    if (f[4] == cat::PttOnFrame[4]) {
        if (m_pttKeyedBy == PttKey::None)
            storePttKeyedBy(PttKey::Cat);
        storeTransmitting(true);
    } else if (f[4] == cat::PttOffFrame[4] && m_pttKeyedBy == PttKey::Cat) {
        storePttKeyedBy(PttKey::None);
        storeTransmitting(false);
    }
}

bool Radio::writeFrequency(const QString &text, cat::Vfo vfo, cat::FreqTextKind kind, QString *digits)
{
    if (!m_port->portOpen())
        return false;
    const auto packed = cat::packFrequency(text, vfo, kind);
    // The one range check of every frequency frame: a stored or received text outside the
    // transceiver's coverage goes no further than one the user typed.
    const auto f = packed ? tuneFrame(vfo, packed->hz) : std::nullopt;
    if (!f)
        return false;
    if (digits)
        *digits = packed->digits;
    return writeFrame(*f);
}

// ---- Commands ------------------------------------------------------------------------------------

std::optional<CatFrame> Radio::tuneFrame(cat::Vfo vfo, qint64 hz)
{
    if (hz < kLowestHz || hz > kHighestHz)
        return std::nullopt;
    return cat::frequencyFrame(vfo, hz);
}

CatFrame Radio::modeFrame(cat::Vfo vfo, cat::Mode mode)
{
    return cat::frameOf<cat::Op::SetMode>(vfo, std::uint8_t(mode));
}

CatFrame Radio::shiftFrame(cat::Shift shift) { return cat::frameOf<cat::Op::Repeater>(std::uint8_t(shift)); }

std::optional<CatFrame> Radio::offsetFrame(qint64 hz)
{
    if (hz < 100'000 || hz > 9'900'000 || hz % 100'000 != 0)
        return std::nullopt;
    return cat::frameOf<cat::Op::Repeater>(0x00, std::uint8_t(hz / 1'000'000), std::uint8_t(hz / 100'000 % 10), 0x00);
}

CatFrame Radio::toneModeFrame(cat::Vfo vfo, cat::ToneMode mode)
{
    const bool ctcssOnMain = vfo == cat::Vfo::Main && mode != cat::ToneMode::Dcs;
    return cat::frameOf<cat::Op::ToneMode>(vfo, std::uint8_t(mode), ctcssOnMain ? cat::kToneModeMainP2 : 0x00);
}

CatFrame Radio::ctcssFrame(cat::Vfo vfo, std::uint8_t code) { return cat::frameOf<cat::Op::CtcssTone>(vfo, code); }

std::optional<CatFrame> Radio::dcsFrame(cat::Vfo vfo, int code)
{
    const int d1 = code / 100, d2 = code / 10 % 10, d3 = code % 10;
    if (code < 0 || code > 777 || d1 > 7 || d2 > 7 || d3 > 7)
        return std::nullopt;
    return cat::frameOf<cat::Op::DcsCode>(vfo, std::uint8_t(d1), std::uint8_t(d2 * 16 + d3));
}

bool Radio::tune(cat::Vfo vfo, qint64 hz, WritePath path)
{
    const auto f = tuneFrame(vfo, hz);
    return f && writeFrame(*f, path);
}

bool Radio::setMode(cat::Vfo vfo, cat::Mode mode, WritePath path) { return writeFrame(modeFrame(vfo, mode), path); }

bool Radio::setSatellite(bool on, WritePath path)
{
    if (!on && !m_port->portOpen()) {
        storeSatOn(false);
        return false;
    }
    if (!writeFrame(on ? cat::SatOnFrame : cat::SatOffFrame, path))
        return false;
    storeSatOn(on);
    return true;
}

bool Radio::setRepeaterShift(cat::Shift shift, WritePath path) { return writeFrame(shiftFrame(shift), path); }

bool Radio::setRepeaterOffset(qint64 hz, WritePath path)
{
    const auto f = offsetFrame(hz);
    return f && writeFrame(*f, path);
}

bool Radio::setToneMode(cat::Vfo vfo, cat::ToneMode mode, WritePath path)
{
    return writeFrame(toneModeFrame(vfo, mode), path);
}

bool Radio::setCtcssTone(cat::Vfo vfo, std::uint8_t code, WritePath path)
{
    return writeFrame(ctcssFrame(vfo, code), path);
}

bool Radio::setDcsCode(cat::Vfo vfo, int code, WritePath path)
{
    const auto f = dcsFrame(vfo, code);
    return f && writeFrame(*f, path);
}

// ---- The port and the transmitter ------------------------------------------------------------------

namespace {

Radio::PttKey keyOfLine(Radio::PttLine line)
{
    switch (line) {
    case Radio::PttLine::Rts:
        return Radio::PttKey::Rts;
    case Radio::PttLine::Dtr:
        return Radio::PttKey::Dtr;
    case Radio::PttLine::Cat:
        break;
    }
    return Radio::PttKey::Cat;
}

}  // namespace

std::optional<Radio::PttLine> Radio::pttLineOf(const QString &text)
{
    if (text == QLatin1String("CAT"))
        return PttLine::Cat;
    if (text == QLatin1String("RTS"))
        return PttLine::Rts;
    if (text == QLatin1String("DTR"))
        return PttLine::Dtr;
    return std::nullopt;
}

QString Radio::pttLineText(PttLine line)
{
    switch (line) {
    case PttLine::Rts:
        return QStringLiteral("RTS");
    case PttLine::Dtr:
        return QStringLiteral("DTR");
    case PttLine::Cat:
        break;
    }
    return QStringLiteral("CAT");
}

void Radio::setPttLine(PttLine line)
{
    if (line == m_pttLine)
        return;
    // A transmitter keyed the old way is released the old way, then the old line goes idle and the
    // new one is put in its released state at once.
    if (m_pttKeyedBy != PttKey::None)
        releasePtt();
    if (m_pttLine == PttLine::Rts || line == PttLine::Rts)
        setLine('R', false);
    if (m_pttLine == PttLine::Dtr || line == PttLine::Dtr)
        setLine('D', false);
    m_pttLine = line;
    armFatalRelease();
}

void Radio::setLine(char line, bool on, bool urgent, CatLink::Tag tag)
{
    (line == 'R' ? m_lineRts : m_lineDtr) = on;
    auto job = [this, line, on] {
        if (line == 'R')
            m_port->setRTSEnable(on);
        else
            m_port->setDTREnable(on);
    };
    if (urgent)
        m_link->postUrgent(std::move(job));
    else
        m_link->post(std::move(job), tag);
}

bool Radio::lineRaised(char line) const
{
    // Inline the port's own; threaded, as last asked (the link may not have set it yet).
    if (m_link->threaded())
        return line == 'R' ? m_lineRts : m_lineDtr;
    return line == 'R' ? m_port->rtsEnable() : m_port->dtrEnable();
}

void Radio::setProgramEnding() { m_programEnding = true; }

bool Radio::programEnding() const { return m_programEnding || CommPort::endBegun(); }

bool Radio::keyPtt()
{
    // After CAT OFF the radio takes no key frame from this link; a program on its way out keys
    // nothing.
    if (!m_port->portOpen() || (m_pttLine == PttLine::Cat && m_catOffQueued) || programEnding())
        return false;
    // Noted before the key goes out: a write that fails half way may still have keyed the radio.
    const PttKey key = keyOfLine(m_pttLine);
    storePttKeyedBy(key);
    switch (key) {
    case PttKey::Rts:
        setLine('R', true, false, CatLink::Tag::Key);
        break;
    case PttKey::Dtr:
        setLine('D', true, false, CatLink::Tag::Key);
        break;
    default:
        writeFrame(cat::PttOnFrame);
        break;
    }
    // A write that failed closes the port: then nothing was keyed.
    if (!m_port->portOpen())
        return false;
    storeTransmitting(true);
    return true;
}

bool Radio::tunerLinesFree() const { return m_port->portOpen() && m_pttLine == PttLine::Cat; }

bool Radio::setTunerDtr(bool on)
{
    // Dropping it is always safe while PTT is not on it (a closed port opens with it low).
    if (m_pttLine != PttLine::Cat || (on && !m_port->portOpen()))
        return false;
    if (lineRaised('D') != on)
        setLine('D', on);
    return true;
}

bool Radio::setTunerRts(bool on)
{
    if (!tunerLinesFree())
        return false;
    if (lineRaised('R') != on)
        setLine('R', on);
    return true;
}

std::optional<bool> Radio::tunerDsr()
{
    if (!tunerLinesFree())
        return std::nullopt;
    return m_port->dsrHolding();
}

bool Radio::connectCat()
{
    if (programEnding())
        return false;
    // A close still queued (a CAT OFF whose last frames the line holds) leaves the port looking open:
    // it is opened again behind that close, or CAT stays off and says why.
    if ((!m_port->portOpen() || m_closesQueued->load() > 0) && !openCatPort()) {
        m_pollWanted = false;
        updatePoll();
        storeCatOn(false);
        return false;
    }
    storeCatOn(true);
    // The radio gets a moment after the port opened, on the link (inline: no handler runs
    // meanwhile, so a way out taken in this pause cannot find the link half made).
    m_link->post([] {
        const NoEventsScope noEvents;
        sleepMs(kShortWaitMs);
    });
    writeFrame(cat::CatOnFrame, WritePath::Whole);
    writeFrame(cat::PttOffFrame);
    if (m_pttLine == PttLine::Rts)
        setLine('R', false);
    else if (m_pttLine == PttLine::Dtr)
        setLine('D', false);
    writeFrame(cat::SatOffFrame, WritePath::Whole);
    m_pollWanted = true;
    updatePoll();
    return true;
}

void Radio::disconnectCat(CatEnd end)
{
    // Whatever switches CAT off ends what runs on its own first, as every way out does: a keyer
    // falls silent, a sweep goes back to its base frequency while the radio still listens.
    ActivityStop::stopAll();
    storeCatOn(false);
    m_pollWanted = false;
    updatePoll();
    // A transmitter keyed by a PTT line is released at once, before any wait on the link: a line
    // change needs no room in the output (the release below drops it again in the link's turn).
    if (const PttKey line = m_pttKeyedBy != PttKey::None ? m_pttKeyedBy : keyOfLine(m_pttLine);
        (line == PttKey::Rts || line == PttKey::Dtr) && pttKeyed())
        m_port->dropLinesNow(line == PttKey::Rts, line == PttKey::Dtr);
    // What the stops queued last (the sweep's way home: its status read and the base frequency)
    // runs whole before the release and CAT OFF; what outlasts three quarters of the bound (a
    // silent radio) is cut short below, within the rest of it.
    QElapsedTimer took;
    took.start();
    m_link->settle(kCatOffBoundMs * 3 / 4);
    // A transmitter still keyed is released before the radio stops listening; with ClosePort the
    // release goes out whatever keyed it. The release drops a key still queued.
    if (end == CatEnd::ClosePort ? m_port->portOpen() : pttKeyed())
        releasePtt();
    if (m_link->threaded()) {
        // Behind every frame queued (the release goes ahead of them): CAT OFF, then the port
        // closes. A job in an exchange with a silent radio has its wait cut short, and the
        // window waits at most kCatOffBoundMs for the link.
        if (m_port->portOpen()) {
            if (end == CatEnd::ClosePort)
                m_closesQueued->fetch_add(1);
            m_link->post([this, end, closes = m_closesQueued] {
                writeOut(cat::CatOffFrame, WritePath::Whole, false);
                if (end == CatEnd::ClosePort) {
                    m_port->setPortOpen(false);
                    closes->fetch_sub(1);
                }
            });
            // Nothing asked from now on reaches the link, also by a result the drain applies.
            m_catOffQueued = true;
        }
        m_link->drain(std::max(kCatOffBoundMs / 4, kCatOffBoundMs - int(took.elapsed())));
    } else if (m_port->portOpen()) {
        // Nothing asked for is lost on the way out: every frame still queued goes out now, in
        // order, and CAT OFF last, each one write and no reply waited for, before the port
        // closes.
        flushPending();
        writeNow(cat::CatOffFrame, WritePath::Whole);
        m_catOffQueued = true;
        if (end == CatEnd::ClosePort)
            m_port->setPortOpen(false);
    }
    m_pending.clear();
    if (end == CatEnd::ClosePort) {
        // With the port closed nothing can still be transmitting.
        storePttKeyedBy(PttKey::None);
    }
    setTxActive(false);
    storeTransmitting(false);
}

bool Radio::openCatPort()
{
    // Opening raises RTS and DTR; a line that keys the transmitter must stay released.
    setLine('R', m_pttLine != PttLine::Rts);
    setLine('D', false);
    armFatalRelease();
    // Opened on the link, where the device then lives.
    // A new opening ends no CAT OFF: the radio heard CAT OFF last and listens for CAT ON only, so
    // nothing asked before CAT ON reaches the line, whoever opened the port (the restart's settings,
    // the port dialog, the CAT test) and whatever then asks (a recall's next step, a poll result).
    auto opened = std::make_shared<bool>(false);
    m_openTimedOut = false;
    if (!m_link->call([this, opened] { *opened = m_port->setPortOpen(true); }, 5000)) {
        m_openTimedOut = true;
        return false;
    }
    return *opened;
}

QString Radio::openError() const
{
    if (m_openTimedOut)
        return QStringLiteral("the line holds its flow: the port could not be closed and opened again in time");
    return m_port->lastError();
}

void Radio::armFatalRelease()
{
    m_link->post([this, release = fatalReleaseFor(m_pttLine)] {
        m_linkRelease = release;
        publishFatalRelease();
    });
}

void Radio::setLinkCatOff(bool off)
{
    m_linkCatOff = off;
    publishFatalRelease();
}

void Radio::publishFatalRelease()
{
    FatalRelease release = m_linkRelease;
    // After CAT OFF the radio hears nothing more from this link; before it, a program that ends
    // without its way out says CAT OFF last, and once its end has begun never keys.
    if (m_linkCatOff) {
        release.frame.clear();
    } else {
        release.farewell = cat::toBytes(cat::CatOffFrame);
        release.key = cat::toBytes(cat::PttOnFrame);
    }
    m_port->setFatalRelease(release);
}

FatalRelease Radio::fatalReleaseFor(PttLine line)
{
    // Whatever keyed the transmitter, a program that dies releases the line it keys with now: a
    // PTT line change releases the old line at once.
    FatalRelease release;
    switch (keyOfLine(line)) {
    case PttKey::Rts:
        release.rts = true;
        break;
    case PttKey::Dtr:
        release.dtr = true;
        break;
    default:
        release.frame = cat::toBytes(cat::PttOffFrame);
        break;
    }
    return release;
}

bool Radio::pttKeyed() const
{
    if (m_pttKeyedBy != PttKey::None)
        return true;
    // A handshake line that is the PTT line and stands raised keys the transmitter too.
    return (m_pttLine == PttLine::Rts && lineRaised('R')) || (m_pttLine == PttLine::Dtr && lineRaised('D'));
}

void Radio::releasePtt()
{
    // Exactly what keyed the transmitter is released; with nothing known, the PTT line's way.
    const PttKey what = m_pttKeyedBy != PttKey::None ? m_pttKeyedBy : keyOfLine(m_pttLine);
    storePttKeyedBy(PttKey::None);
    // A key still waiting behind an exchange never goes out after its release.
    std::erase_if(m_pending, [](const Pending &p) { return p.frame[4] == cat::PttOnFrame[4]; });
    m_link->dropQueued(CatLink::Tag::Key);
    // Released, the radio is receiving until the poll reads otherwise.
    storeTransmitting(false);
    switch (what) {
    case PttKey::Rts:
    case PttKey::Dtr:
        // The line drops at once, whatever write the link waits in; the link drops it again in
        // its turn.
        m_port->dropLinesNow(what == PttKey::Rts, what == PttKey::Dtr);
        setLine(what == PttKey::Rts ? 'R' : 'D', false, true);
        break;
    default:
        // Never behind an exchange: the release goes out now (threaded: ahead of everything
        // queued, and in the middle of a reply wait at its next slice). It is a debt: the link
        // writes nothing else until the line has taken it.
        if (m_port->portOpen()) {
            // Asked first: a write that the line holds meanwhile gives way to it.
            const int ask = m_port->askRelease();
            if (m_link->threaded()) {
                m_link->postUrgent([this, binary = BinaryCat, ask] {
                    if (!m_port->releaseAnswered(ask))
                        payRelease(binary);
                });
            } else {
                payRelease(BinaryCat);
            }
        }
        break;
    }
}

void Radio::payRelease(bool binaryCat)
{
    // After CAT OFF the radio hears nothing from this link: a release there only drops a line.
    if (m_linkCatOff || !m_port->portOpen()) {
        m_port->answerReleases();
        return;
    }
    const QByteArray frame = cat::toBytes(cat::PttOffFrame);
    const bool bytewise = binaryCat;
    // The line holds its flow: the window shows the transmitter keyed and says why from the moment
    // the release waits on it.
    bool shown = false;
    m_port->setReleaseWaitNotice([this, &shown] {
        if (std::exchange(shown, true))
            return;
        m_link->deliverNow([this] { storeReleaseOwed(true, false); });
    });
    CommPort::Debt debt = m_port->payRelease(frame, bytewise);
    const bool owed = debt == CommPort::Debt::Owed;
    if (owed && !std::exchange(shown, true))
        m_link->deliverNow([this] { storeReleaseOwed(true, false); });
    while (debt == CommPort::Debt::Owed) {
        {
            const NoEventsScope noEvents;
            sleepMs(kReleaseRetryMs);
        }
        debt = m_port->payRelease(frame, bytewise);
    }
    m_port->setReleaseWaitNotice({});
    if (debt == CommPort::Debt::Paid)
        g_releaseLeftUnpaid.store(false);
    else if (owed)
        g_releaseLeftUnpaid.store(true);
    if (shown)
        m_link->deliverNow([this, paid = debt == CommPort::Debt::Paid] { storeReleaseOwed(false, paid); });
}

void Radio::storeReleaseOwed(bool owed, bool paid)
{
    if (!change(m_releaseOwed, owed))
        return;
    emit releaseOwedChanged(owed, paid);
    storeTransmitting(owed || (m_pttKeyedBy != PttKey::None && m_transmitting));
}

// ---- Waits and exchanges -------------------------------------------------------------------------

int Radio::pacingPasses() const
{
    // Every reply wait asks; the text is parsed again only when it changed.
    static QString parsedText;
    static int parsed = -1;
    if (parsed < 0 || PacingLimit != parsedText) {
        const double n = cat::leadingNumber(PacingLimit);
        parsed = n < 0 ? 0 : (n > kMaxPasses ? kMaxPasses : int(n));
        parsedText = PacingLimit;
    }
    return parsed;
}

void Radio::shortWait()
{
    const qint64 start = monotonicMs();
    do {
        pumpEvents();
        if (WaitMs <= 0 && !VirtualClock::current()) {
            // No sleep between the passes: events are taken as they come, asleep in between,
            // instead of passes back to back.
            pumpEventsUntil([] { return false; }, int(start + kShortWaitMs + 1 - monotonicMs()));
        } else {
            sleepMs(WaitMs);
        }
    } while (monotonicMs() - start <= kShortWaitMs);
}

bool Radio::replyWait(int want, int ms)
{
    // The thread blocks on the port and runs no handler meanwhile: a click, a timer or a remote
    // command that comes now runs once the exchange is over, never in the middle of it.
    const NoEventsScope noEvents;
    // The bound holds on the clock in place and in real time both: a line whose device sleeps in
    // real time while a virtual clock stands (a test's) still ends the wait.
    ms = std::max(ms, 1);
    const qint64 deadline = monotonicMs() + ms;
    QElapsedTimer real;
    real.start();
    const bool threaded = m_link->threaded();
    for (;;) {
        if (m_port->inBufferCount() >= want)
            return true;
        qint64 left = std::min(deadline - monotonicMs(), ms - real.elapsed());
        if (left <= 0 || !m_port->portOpen())
            return m_port->inBufferCount() >= want;
        if (threaded) {
            // On the link thread the wait also wakes for the link: a release asked meanwhile goes
            // out at once, and a drain (CAT OFF, the end) ends the wait. A wait that the wake ended
            // has emptied it before they are looked at here, so that one asked after the look
            // still ends the sleep below.
            m_link->runUrgent();
            if (m_link->cutShort())
                return m_port->inBufferCount() >= want;
        }
        // Wakes as bytes come (for the rest of a reply it sleeps their wire time), for the link,
        // or at the bound.
        m_port->waitForBytes(want, int(left), threaded ? m_link->linkWakeFd() : -1);
    }
}

bool Radio::awaitReply(int want, int ms)
{
    if (replyWait(want, ms))
        return true;
    // A give-up: the radio gets a short pause more (a reply completed during it is still used),
    // and the poll counts this tick as late.
    m_lateThisTick = true;
    if (!m_link->cutShort())
        replyWait(want, kShortWaitMs);
    return false;
}

void Radio::owe(const CatFrame &request, cat::Vfo vfo, const QByteArray &got)
{
    m_owed.due = true;
    m_owed.vfoRead = request[4] == *cat::opcode(cat::Op::ReadFreqMode, vfo);
    m_owed.vfo = vfo;
    m_owed.op = request[4];
    m_owed.quietSinceMs = monotonicMs();
    m_owed.modeFrames = m_linkModeFrames;
    m_owed.got = got;
    m_lateThisTick = true;
}

bool Radio::settleOwed(Settled *settled)
{
    if (!m_owed.due)
        return true;
    if (!m_port->portOpen()) {
        m_owed = {};
        return true;
    }
    if (m_port->inBufferCount() > 0) {
        m_owed.got += takeInput();  // the port's trace shows the late bytes
        m_owed.quietSinceMs = monotonicMs();
    }
    const int want = m_owed.vfoRead ? cat::replyLength(cat::Op::ReadFreqMode) : 1;
    if (m_owed.got.size() >= want) {
        // One request was outstanding, so what came is its answer. A frequency reply is still the
        // VFO's frequency (its mode only if no mode frame went out since), a receive status still
        // the squelch and S reading; a transmit status is dropped (a release written since it was
        // asked would be contradicted).
        if (!m_owed.vfoRead && m_owed.got.size() == 1) {
            const bool rx = m_owed.op == cat::ReadRxStatus[4];
            if (rx) {
                const int status = std::uint8_t(m_owed.got.at(0));
                m_link->deliver([this, status] {
                    m_lastRxStatus = status;
                    takeRxStatus(status);
                });
            }
            if (settled)
                settled->kind = rx ? Settled::RxStatus : Settled::TxStatus;
        }
        if (m_owed.vfoRead && m_owed.got.size() == want) {
            if (const auto decoded = cat::decodeFreqModeReply(m_owed.got)) {
                const qint64 hz = decoded->digits.toLongLong() * 10;
                m_link->deliver([this, vfo = m_owed.vfo, hz, mode = decoded->mode, frames = m_owed.modeFrames] {
                    storeFrequency(vfo, hz);
                    if (m_modeFramesSent.load() == frames)
                        storeMode(vfo, mode);
                });
                if (settled)
                    *settled = {Settled::Vfo, m_owed.vfo};
            }
        }
        m_owed = {};
        return true;
    }
    if (monotonicMs() - m_owed.quietSinceMs >= kOwedQuietMs) {
        m_owed = {};  // the answer is not coming: the line is free again
        return true;
    }
    m_lateThisTick = true;
    return false;
}

QByteArray Radio::readVfo(cat::Vfo vfo, int firstPass, bool *gaveUp)
{
    struct Read {
        QByteArray reply;
        bool gaveUp = true;
    };
    auto read = std::make_shared<Read>();
    if (!m_link->call([this, vfo, firstPass, p = linkParams(),
                       read] { read->reply = exchangeVfo(vfo, firstPass, p, &read->gaveUp); },
                      callBoundMs())) {
        *gaveUp = true;
        return {};
    }
    *gaveUp = read->gaveUp;
    return read->reply;
}

QByteArray Radio::exchangeVfo(cat::Vfo vfo, int firstPass, const LinkParams &p, bool *gaveUp)
{
    // No request while an earlier one's answer is owed (it would queue at the radio behind it),
    // and none after CAT OFF.
    if (m_inExchange || m_linkCatOff || !settleOwed() || m_link->cutShort()) {
        *gaveUp = true;
        return {};
    }
    m_inExchange = true;
    m_port->clearInBuffer();
    const quint64 frames = m_linkModeFrames = m_modeFramesSent.load();
    if (!writeOut(*cat::makeFrame(cat::Op::ReadFreqMode, vfo), WritePath::Whole, p.binaryCat)) {
        // Not on the line (the port gone, the line held past its bound, CAT OFF): no answer can
        // come, and none is waited for or owed.
        *gaveUp = true;
        endExchange();
        return {};
    }
    *gaveUp = !awaitReply(cat::replyLength(cat::Op::ReadFreqMode), pacingMs(p.pacing, firstPass));
    const QByteArray reply = takeInput();
    if (*gaveUp && reply.size() < cat::replyLength(cat::Op::ReadFreqMode))
        owe(*cat::makeFrame(cat::Op::ReadFreqMode, vfo), vfo, reply);
    m_inExchange = false;
    // A valid reply sets the VFO's frequency, and its mode unless a mode frame was asked for
    // while it was on its way.
    const auto decoded = cat::decodeFreqModeReply(reply);
    m_link->deliver([this, vfo, frames, hz = decoded ? decoded->digits.toLongLong() * 10 : -1,
                     mode = decoded ? int(decoded->mode) : -1] {
        m_modeFramesAtRequest = frames;
        if (hz < 0)
            return;
        storeFrequency(vfo, hz);
        if (lastReplyModeCurrent())
            storeMode(vfo, mode);
    });
    // What was asked for during the wait goes out after the reply is taken in, so that its state
    // is the newer one.
    endExchange();
    return reply;
}

int Radio::statusRequest(const CatFrame &f)
{
    auto status = std::make_shared<int>(-1);
    if (!m_link->call([this, f, p = linkParams(), status] { *status = exchangeStatus(f, p); }, callBoundMs()))
        return -1;
    return *status;
}

int Radio::exchangeStatus(const CatFrame &f, const LinkParams &p, int leastWaitMs)
{
    // No request while an earlier one's answer is owed (it would queue at the radio behind it),
    // and none after CAT OFF.
    m_statusUnclear = false;
    if (m_inExchange || m_linkCatOff)
        return -1;
    if (!settleOwed()) {
        m_statusUnclear = true;
        return -1;
    }
    if (m_link->cutShort())
        return -1;
    m_inExchange = true;
    m_port->clearInBuffer();
    if (!writeOut(f, WritePath::BySetting, p.binaryCat)) {
        // Not on the line (the port gone, the line held past its bound, CAT OFF): no answer can
        // come, and none is waited for or owed.
        endExchange();
        return -1;
    }
    // The radio gets PollMs to answer before the pacing passes start, in one wait: an answer that
    // comes sooner ends it.
    const bool answered = awaitReply(1, std::max(std::max(0, p.pollMs) + pacingMs(p.pacing, 0), leastWaitMs));
    // Everything that came is taken off the line; only a lone byte answers this request. More is
    // a late reply to an earlier request (a frequency reply, say) running into this one.
    const QByteArray data = takeInput();
    if (!answered && data.isEmpty())
        owe(f, cat::Vfo::Main, {});
    m_statusUnclear = data.size() > 1;
    endExchange();
    return data.size() == 1 ? std::uint8_t(data.at(0)) : -1;
}

bool Radio::awaitLineSettled()
{
    constexpr int kBoundMs = kOwedQuietMs + 200;
    const qint64 deadline = monotonicMs() + kBoundMs;
    QElapsedTimer real;
    real.start();
    while (!settleOwed()) {
        const qint64 left = std::min(deadline - monotonicMs(), kBoundMs - real.elapsed());
        if (left <= 0 || m_linkCatOff || m_link->cutShort() || !m_port->portOpen())
            return false;
        replyWait(1, int(std::min<qint64>(left, 50)));
    }
    return !m_linkCatOff && !m_link->cutShort() && m_port->portOpen();
}

int Radio::readTxStatus()
{
    auto status = std::make_shared<int>(-1);
    if (!m_link->call([this, p = linkParams(), status] { *status = linkTxStatus(p); }, callBoundMs())) {
        // No answer in time: nothing says the radio is free.
        m_lastTxStatus = -1;
        return -1;
    }
    return *status;
}

int Radio::linkTxStatus(const LinkParams &p, int leastWaitMs)
{
    // With the port closed nothing is transmitting and there is no power to read.
    const int tx = m_port->portOpen() ? exchangeStatus(cat::ReadTxStatus, p, leastWaitMs) : -1;
    m_link->deliver([this, tx] { takeTxStatus(tx); });
    return tx;
}

void Radio::takeTxStatus(int tx)
{
    // Noted before the signals below go out: a handler of theirs sees this read's answer.
    m_lastTxStatus = tx;
    const bool on = tx > 0 && tx < 128;
    storeTransmitting(on);
    storePowerReading(on && tx <= 31 ? tx : -1);
    if (on)
        storeSReading(-1);
}

bool Radio::transmitsNow()
{
    // The poll is held around a run's frames: nothing else has asked since its last step. On the
    // link thread the read queues behind whatever the link is doing.
    if (m_port->portOpen() && m_catOn && !m_remoteClientLink && (m_link->threaded() || !m_inExchange))
        readTxStatus();
    return mayTransmit();
}

FrameCollection Radio::collectFrames()
{
    auto frames = std::make_shared<FrameCollection::Frames>();
    m_collections.push_back(frames);
    return FrameCollection(this, std::move(frames));
}

void Radio::endCollection(const std::shared_ptr<FrameCollection::Frames> &frames) { std::erase(m_collections, frames); }

FrameCollection &FrameCollection::operator=(FrameCollection &&other) noexcept
{
    if (this != &other) {
        take();
        m_radio = std::move(other.m_radio);
        m_frames = std::move(other.m_frames);
    }
    return *this;
}

FrameCollection::Frames FrameCollection::take()
{
    if (!m_frames)
        return {};
    if (Radio *radio = m_radio.data())
        radio->endCollection(m_frames);
    m_radio.clear();
    Frames frames = std::move(*m_frames);
    m_frames.reset();
    return frames;
}

Radio::UnitStop Radio::unitStopOf(QObject *context)
{
    // Entries of contexts that are gone go first: the list holds the running activities only.
    std::erase_if(m_unitStops, [](const auto &entry) { return entry.first.isNull(); });
    for (const auto &[owner, stop] : m_unitStops)
        if (owner == context)
            return stop;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    if (context)
        m_unitStops.emplace_back(context, stop);
    return stop;
}

void Radio::stopUnits(QObject *context)
{
    for (auto it = m_unitStops.begin(); it != m_unitStops.end(); ++it)
        if (it->first == context) {
            it->second->store(true);
            m_unitStops.erase(it);
            return;
        }
}

void Radio::guardedStep(QObject *context, std::vector<CatFrame> frames, std::function<void(bool sent)> then)
{
    FrameCollection::Frames withPaths;
    withPaths.reserve(frames.size());
    for (const CatFrame &f : frames)
        withPaths.push_back({f, int(WritePath::BySetting)});
    guardedStep(context, std::move(withPaths), std::move(then));
}

void Radio::guardedStep(QObject *context, FrameCollection::Frames frames, std::function<void(bool sent)> then)
{
    auto finish = [guard = QPointer<QObject>(context), then = std::move(then)](bool sent) {
        if (guard)
            then(sent);
    };
    const bool ownLink = m_port->portOpen() && m_catOn && !m_remoteClientLink;
    if (!ownLink || (!m_link->threaded() && m_inExchange)) {
        // Nothing to ask: what is known decides.
        const bool free = !mayTransmit();
        if (free)
            for (const FrameCollection::Frame &f : frames)
                if (!writeFrame(f.frame, WritePath(f.path)))
                    break;
        finish(free);
        return;
    }
    for (const FrameCollection::Frame &f : frames)
        if (isModeSet(f.frame))
            ++m_modeFramesSent;  // a reply on its way meanwhile does not tell the mode
    // The status is read even while this program holds PTT (its answer is what a held run waits
    // for); a key asked after this step queues behind it.
    const bool keyed = pttKeyed() || m_txActive;
    m_link->post([this, frames = std::move(frames), finish = std::move(finish), p = linkParams(), keyed,
                  stopped = unitStopOf(context)] {
        if (stopped->load()) {
            m_link->deliver([finish] { finish(false); });
            return;
        }
        // The radio gets at least kStepStatusAnswerMs to answer: a step not sent for an answer that
        // came late (a loaded machine) is a sweep left off its base.
        int tx = linkTxStatus(p, kStepStatusAnswerMs);
        // A read that the line kept from an answer (not asked while a late answer to an earlier
        // request was owed, or run into by one) says nothing of the radio: it is asked once more
        // when the line has settled, so that a step such as a sweep's way home to its base is not
        // dropped for a loaded radio or machine. A radio that did not answer is not asked again.
        if (tx < 0 && !keyed && m_statusUnclear && awaitLineSettled())
            tx = linkTxStatus(p, kStepStatusAnswerMs);
        const bool free = !keyed && tx >= 0 && !(tx > 0 && tx < 128);
        std::vector<CatFrame> sent;
        bool cut = false;
        if (free) {
            for (const FrameCollection::Frame &f : frames) {
                // A stop that came while the read waited for its answer ends the step here.
                if ((cut = stopped->load()))
                    break;
                if (!writeOut(f.frame, WritePath(f.path), p.binaryCat))
                    break;  // a failed write closes the port
                sent.push_back(f.frame);
            }
        }
        m_link->deliver([this, sent = std::move(sent), free = free && !cut, finish] {
            for (const CatFrame &f : sent)
                noteWritten(f);
            finish(free);
        });
    });
}

void Radio::readVfoThen(QObject *context, cat::Vfo vfo, std::function<void(const QByteArray &reply)> then)
{
    m_link->post([this, vfo, p = linkParams(), guard = QPointer<QObject>(context), then = std::move(then)] {
        bool gaveUp = false;
        const QByteArray reply = exchangeVfo(vfo, 0, p, &gaveUp);
        m_link->deliver([guard, then, reply] {
            if (guard)
                then(reply);
        });
    });
}

void Radio::readMetersThen(QObject *context, std::function<void()> then)
{
    m_link->post([this, p = linkParams(), guard = QPointer<QObject>(context), then = std::move(then),
                  stopped = unitStopOf(context)] {
        if (!stopped->load())
            linkMeters(p);
        m_link->deliver([guard, then] {
            if (guard)
                then();
        });
    });
}

void Radio::readRxStatusThen(QObject *context, std::function<void(int rx)> then)
{
    m_link->post([this, p = linkParams(), guard = QPointer<QObject>(context), then = std::move(then),
                  stopped = unitStopOf(context)] {
        const int rx = stopped->load() ? -1 : linkRxStatus(p);
        m_link->deliver([guard, then, rx] {
            if (guard)
                then(rx);
        });
    });
}

void Radio::readStatusThen(QObject *context, std::function<void(int tx, int rx)> then)
{
    m_link->post([this, p = linkParams(), guard = QPointer<QObject>(context), then = std::move(then),
                  stopped = unitStopOf(context)] {
        const int tx = stopped->load() ? -1 : linkTxStatus(p);
        const int rx = tx >= 0 && !(tx > 0 && tx < 128) && !stopped->load() ? linkRxStatus(p) : -1;
        m_link->deliver([guard, then, tx, rx] {
            if (guard)
                then(tx, rx);
        });
    });
}

Radio::TxKnown Radio::txKnown() const
{
    if (m_transmitting || pttKeyed() || m_txActive)
        return TxKnown::Transmits;
    // On its own link the radio is asked: without an answer it may be keyed at its microphone.
    if (m_port->portOpen() && m_catOn && !m_remoteClientLink && m_lastTxStatus < 0)
        return TxKnown::Unanswered;
    return TxKnown::Free;
}

int Radio::readRxStatus()
{
    auto status = std::make_shared<int>(-1);
    if (!m_link->call([this, p = linkParams(), status] { *status = linkRxStatus(p); }, callBoundMs()))
        return -1;
    return *status;
}

int Radio::linkRxStatus(const LinkParams &p)
{
    const int rx = exchangeStatus(cat::ReadRxStatus, p);
    if (rx >= 0)
        m_link->deliver([this, rx] { takeRxStatus(rx); });
    return rx;
}

void Radio::takeRxStatus(int rx)
{
    // Below 32 the squelch is open; from 128 it is closed; the 0x20 bit below 64 and from 96 says
    // the discriminator is off centre.
    if (rx < 32)
        storeBusy(true);
    if (rx >= 128)
        storeBusy(false);
    storeDiscriminatorCentred(!(rx >= 32 && (rx <= 63 || rx >= 96)));
    storeSReading(rx % 32);
}

void Radio::readMeters()
{
    m_link->call([this, p = linkParams()] { linkMeters(p); }, callBoundMs());
}

void Radio::linkMeters(const LinkParams &p)
{
    // Another exchange waits for its reply: its bytes are not ours to take. While an answer is
    // owed no request goes out, and the readings stay as they were.
    if (m_inExchange || !settleOwed())
        return;
    const int tx = linkTxStatus(p);
    linkRxMeter(p, tx > 0 && tx < 128);
}

void Radio::linkRxMeter(const LinkParams &p, bool transmitting)
{
    if (!transmitting && !p.remote && m_port->portOpen() && p.catOn) {
        const int rx = linkRxStatus(p);
        if (rx >= 0)
            m_link->deliver([this, rx] { m_lastRxStatus = rx; });
    }
}

bool Radio::pollVfo(cat::Vfo vfo, int side, int firstPass, const LinkParams &p, bool *gaveUp, qsizetype *bytes)
{
    const QByteArray reply = exchangeVfo(vfo, firstPass, p, gaveUp);
    *bytes = reply.size();
    if (!cat::decodeFreqModeReply(reply))
        return false;
    m_link->deliver([this, vfo, side] {
        const bool modeCounts = lastReplyModeCurrent() && !m_modeEchoHeld;
        emit vfoPolled(vfo, side, modeCounts);
        // The mode the radio told goes back to it, as a mode button would send it; the crossband
        // repeater freezes the modes, and the satellite transmit VFO is the radio's only in SAT.
        if (modeCounts && !m_crossOn && (side == 0 || m_satOn)) {
            if (const auto mode = cat::modeOf(m_mode[index(vfo)]))
                setMode(vfo, *mode);
        }
    });
    return true;
}

void Radio::noteTickAnswered(bool answered)
{
    if (answered) {
        m_unansweredTicks = 0;
    } else if (m_unansweredTicks < kUnansweredTicksForSilent) {
        ++m_unansweredTicks;
    }
    const bool on = answered || (m_answering && m_unansweredTicks < kUnansweredTicksForSilent);
    if (change(m_answering, on))
        emit answeringChanged(on);
}

void Radio::pollDue()
{
    // The last tick's results, left for this wake, are taken in first; their handlers may hold or
    // stop the poll.
    m_link->applyResults();
    if (m_pollTimer->isActive())
        poll();
}

void Radio::poll()
{
    // At most one tick at a time, and never in the middle of another CAT exchange. The tick runs
    // whole on the link; what it read comes back in order, and the tick has ended when the last
    // of it is taken in.
    if (m_pollActive || (!m_link->threaded() && m_inExchange))
        return;
    m_pollActive = true;
    // While the poll runs often, a tick does not wake the window thread: the next tick's timer
    // takes its results in (the window thread wakes once a tick instead of twice).
    auto tick = [this, p = linkParams()] { linkTick(p); };
    if (m_pollTimer->isActive())
        m_link->postLazy(std::move(tick));
    else
        m_link->post(std::move(tick));
}

void Radio::linkTick(const LinkParams &p)
{
    // Every exchange of the tick empties the line before its request: no flush of its own here.
    m_lateThisTick = false;
    // A late answer still owed: this tick waits for it rather than ask again. One that came is
    // this tick's reading of what it answers, and the tick goes on from the next request in the
    // cycle (VFOs, transmit status, receive status), so that each is asked in turn.
    Settled settled;
    if (!settleOwed(&settled)) {
        // A radio that is silent stays silent through these ticks: they count as unanswered.
        const bool counts = m_port->portOpen() && p.catOn;
        m_link->deliver([this, counts] {
            if (counts)
                noteTickAnswered(false);
            slowPoll(true);
            m_pollActive = false;
        });
        return;
    }
    bool gaveUp = false;
    qsizetype bytes = 0;
    bool readSent = false;  // this tick asked the radio for a frequency
    bool answered = false;  // ... and got a valid reply
    bool ended = false;     // a satellite read gave up without a byte
    const auto settledVfo = [&settled](cat::Vfo vfo) { return settled.kind == Settled::Vfo && settled.vfo == vfo; };
    if (settled.kind != Settled::None)
        readSent = answered = true;
    if (settled.kind == Settled::Vfo)
        m_link->deliver([this, vfo = settled.vfo] { emit vfoPolled(vfo, vfo == cat::Vfo::SatTx ? 1 : 0, false); });
    if (m_port->portOpen() && p.catOn && settled.kind != Settled::TxStatus) {
        readSent = true;
        if (!p.satOn) {
            if (!settledVfo(cat::Vfo::Main))
                answered = pollVfo(cat::Vfo::Main, 0, 0, p, &gaveUp, &bytes) || answered;
        } else {
            if (!settledVfo(cat::Vfo::SatRx)) {
                answered = pollVfo(cat::Vfo::SatRx, 0, 0, p, &gaveUp, &bytes) || answered;
                ended = gaveUp && bytes < 5;
            }
            if (!ended && !settledVfo(cat::Vfo::SatTx)) {
                m_port->clearInBuffer();
                answered = pollVfo(cat::Vfo::SatTx, 1, 1, p, &gaveUp, &bytes) || answered;
                ended = gaveUp && bytes < 5;
            }
        }
    }
    if (readSent)
        m_link->deliver([this, answered] { noteTickAnswered(answered); });
    if (!ended) {
        if (settled.kind == Settled::TxStatus)
            linkRxMeter(p, p.transmitting);
        else
            linkMeters(p);
    }
    // The tick's end, one piece: polled() and the tick no longer under way come together.
    m_link->deliver([this, ended, late = m_lateThisTick] {
        if (!ended) {
            ++m_pollTicks;
            emit polled();
        }
        slowPoll(late);
        m_pollActive = false;
    });
}

bool Radio::linkPollTick()
{
    LinkParams p;
    {
        std::lock_guard lock(m_pollParamsMutex);
        p = m_pollParams;
    }
    const quint64 posted = m_link->postedCount();
    m_tickTrace.clear();
    m_tracingTick = true;
    linkTick(p);
    m_tracingTick = false;
    // What the tick's results follow from: what it read, what it was asked with, whether the line
    // is open, and what the window thread asked of the link. The same again as the last shown
    // tick's gives the window thread the same results, unless an answer came late (the poll slows
    // down then, and the window thread starts the ticks).
    const std::array<quint64, 9> asked{quint64(p.pacing), quint64(p.pollMs), p.binaryCat, p.catOn, p.satOn,
                                       p.remote,          p.transmitting,    posted,      m_port->portOpen()};
    m_tickTrace.append(reinterpret_cast<const char *>(asked.data()), qsizetype(sizeof asked));
    const qint64 now = monotonicMs();
    const bool show = m_lateThisTick || m_tickTrace != m_shownTrace || now - m_shownAtMs >= kQuietTickMs;
    if (show) {
        m_shownTrace = m_tickTrace;
        m_shownAtMs = now;
    } else {
        ++m_quietTicks;
    }
    return show;
}

void Radio::slowPoll(bool late)
{
    // Late answers double the pause between ticks up to kSlowestPollMs; answers in time end it.
    const int backoff = m_pollTimer->backoff();
    if (late)
        m_pollTimer->setBackoff(std::min(kSlowestPollMs, std::max(2 * backoff, 250)));
    else if (backoff != 0)
        m_pollTimer->setBackoff(0);
    if (m_pollTimer->backoff() != backoff)
        updatePollPlace();
}

void Radio::setPollInterval(int ms)
{
    m_pollTimer->setInterval(ms);
    updatePollPlace();
}

void Radio::updatePollPlace()
{
    // Inline the window thread's timer always runs the ticks (a test may run them by hand).
    if (m_link->threaded())
        updatePoll();
    else
        updateLazyResults();
}

void Radio::updateLazyResults()
{
    // Only while the next tick comes soon: a slow or stopped poll has its results woken for.
    m_link->setLazyResults(m_pollTimer->isActive() && m_pollTimer->interval() <= kLazyResultsMs);
}

PollHold Radio::holdPoll()
{
    ++m_pollHolds;
    updatePoll();
    return PollHold(this);
}

void Radio::releaseHold()
{
    if (m_pollHolds > 0)
        --m_pollHolds;
    updatePoll();
}

TickWatch Radio::watchEveryTick()
{
    ++m_tickWatches;
    updatePollPlace();
    return TickWatch(this);
}

void Radio::releaseWatch()
{
    if (m_tickWatches > 0)
        --m_tickWatches;
    updatePollPlace();
}

void Radio::updatePoll()
{
    const bool run = m_pollWanted && m_pollHolds == 0;
    const bool onLink = run && m_link->threaded() && !m_pollByHand && m_tickWatches == 0 &&
                        m_pollTimer->backoff() == 0 && m_pollTimer->interval() <= kLazyResultsMs;
    if (onLink) {
        m_pollTimer->stop();
        sharePollParams();
        if (!m_pollOnLink || m_pollOnLinkMs != m_pollTimer->interval()) {
            m_pollOnLink = true;
            m_pollOnLinkMs = m_pollTimer->interval();
            m_link->startPeriodic([this] { return linkPollTick(); }, m_pollOnLinkMs);
        }
    } else {
        if (std::exchange(m_pollOnLink, false))
            m_link->stopPeriodic();
        if (!run)
            m_pollTimer->stop();
        else if (!m_pollTimer->isActive())
            m_pollTimer->start();
    }
    updateLazyResults();
}

void endPollHold(Radio &radio) { radio.releaseHold(); }

void endTickWatch(Radio &radio) { radio.releaseWatch(); }

// ---- State ---------------------------------------------------------------------------------------------

void Radio::storeFrequency(cat::Vfo vfo, qint64 hz)
{
    if (change(m_freq[index(vfo)], hz))
        emit frequencyChanged(vfo, hz);
}

void Radio::storeMode(cat::Vfo vfo, int mode)
{
    if (change(m_mode[index(vfo)], mode))
        emit modeChanged(vfo, mode);
}

void Radio::storeCatOn(bool on)
{
    if (change(m_catOn, on)) {
        sharePollParams();
        emit catOnChanged(on);
    }
}

void Radio::storeSatOn(bool on)
{
    if (change(m_satOn, on)) {
        sharePollParams();
        emit satOnChanged(on);
    }
}

void Radio::setCrossOn(bool on)
{
    if (change(m_crossOn, on))
        emit crossOnChanged(on);
}

void Radio::setCrossbandRepeater(bool on)
{
    if (on) {
        storeSatOn(false);
        setCrossOn(true);
    } else {
        setCrossOn(false);
        storeSatOn(true);
    }
}

void Radio::setSatSwitchOn(bool on)
{
    if (change(m_satSwitchOn, on))
        emit satSwitchOnChanged(on);
}

void Radio::setCrossSwitchOn(bool on)
{
    if (change(m_crossSwitchOn, on))
        emit crossSwitchOnChanged(on);
}

void Radio::setRemoteClientLink(bool on)
{
    if (change(m_remoteClientLink, on)) {
        sharePollParams();
        emit remoteClientLinkChanged(on);
    }
}

void Radio::yieldToRemoteClient()
{
    // What ran on the local link ends with it, once, as the link changes hands.
    if (!m_remoteClientLink)
        ActivityStop::stopAll();
    setRemoteClientLink(true);
    writeFrame(cat::CatOffFrame, WritePath::Whole);
    m_pollWanted = false;
    updatePoll();
}

void Radio::setModeMarks(int side, unsigned marks)
{
    if (side != 0 && side != 1)
        return;
    if (change(m_modeMarks[side], marks))
        emit modeMarksChanged(side, marks);
}

void Radio::setTxActive(bool on)
{
    if (change(m_txActive, on))
        emit txActiveChanged(on);
}

void Radio::storePttKeyedBy(PttKey key)
{
    if (change(m_pttKeyedBy, key))
        emit pttKeyedByChanged(key);
}

void Radio::storeSReading(int v)
{
    if (change(m_sReading, v))
        emit sReadingChanged(v);
}

void Radio::storePowerReading(int v)
{
    if (change(m_powerReading, v))
        emit powerReadingChanged(v);
}

void Radio::storeDiscriminatorCentred(bool on)
{
    if (change(m_discCentred, on))
        emit discriminatorCentredChanged(on);
}

void Radio::storeTransmitting(bool on)
{
    // A release still owed: the radio may be transmitting, whatever else says it is not.
    on = on || m_releaseOwed;
    if (change(m_transmitting, on)) {
        sharePollParams();
        emit transmittingChanged(on);
    }
}

void Radio::storeBusy(bool on)
{
    if (change(m_busy, on))
        emit busyChanged(on);
}

void Radio::storeToneMode(cat::Vfo vfo, int toneModeByte)
{
    if (change(m_toneMode[index(vfo)], toneModeByte))
        emit toneModeChanged(vfo, toneModeByte);
}

void Radio::storeRepeaterShift(int shiftByte)
{
    if (change(m_repeaterShift, shiftByte))
        emit repeaterShiftChanged(shiftByte);
}

void Radio::storeCtcssTone(cat::Vfo vfo, int code)
{
    if (change(m_ctcssTone[index(vfo)], code))
        emit ctcssToneChanged(vfo, code);
}

void Radio::storeDcsCode(cat::Vfo vfo, int code)
{
    if (change(m_dcsCode[index(vfo)], code))
        emit dcsCodeChanged(vfo, code);
}

}  // namespace pelorin
