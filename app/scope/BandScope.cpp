/*
 * Drives a sweep of a radio across numbered channels around a base frequency and turns each
 * receive status reading into bar geometry that a view can paint. A sweep is a chain of callbacks:
 * tuneThen() sends the frequency, readBarThen() takes the reading, and the pass method then picks
 * the next channel, starting over when the pass is done. The links of this chain carry a
 * generation number, and alive() drops those that belong to a sweep already ended. A transmitter
 * in use parks the chain until wake() picks it up again. The sweep needs both pointers set by
 * attach(), and endSweep() has to run before they change. Outside a sweep, the mouse, test and
 * option methods work on the same picture and channel frequencies.
 */
#include "scope/BandScope.h"

#include "platform/CommPort.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"

namespace pelorin::scope {

namespace {

const QString kApp = QStringLiteral("Vantorel");
const QString kBaseLabel = QStringLiteral("Base frequency: ");
// A step that comes while another exchange waits for its reply looks again this much later.
constexpr int kExchangeRetryMs = 2;
// Channels whose border has a fixed colour. moveMarker() paints them again after each move,
// because the passing marker overwrites them.
constexpr int kFixedMarks[] = {1, 75, 150, 225, 300};

}  // namespace

BandScope &BandScope::instance()
{
    static BandScope scope;
    return scope;
}

BandScope::BandScope(QObject *parent) : QObject(parent) { }

BandScope::~BandScope()
{
    for (const auto &c : m_connections)
        disconnect(c);
}

void BandScope::attach(Radio &radio, ScopeLink &link)
{
    // Attaching the same link again keeps the picture's channel data and a running sweep; only the
    // pointers are set. For a different link the sweep ends first, while m_radio still points to
    // the radio it was started on.
    if (m_link != &link) {
        // Another station: the channels were read on the one that went.
        endSweep(false);
        m_channelHz.fill(0);
        m_hoverChannel = 0;
        m_curChannel = 0;
    }
    m_radio = &radio;
    m_link = &link;
}

void BandScope::detach(ScopeLink &link)
{
    // A late detach from a link that has already been replaced is ignored, so it cannot drop its
    // successor.
    if (m_link != &link)
        return;
    // The sweep ends before the pointers are cleared: its pending callbacks then fail alive() and
    // return before they reach m_radio.
    endSweep(false);
    m_radio = nullptr;
    m_link = nullptr;
}

// ---- Load, step, options ---------------------------------------------------------------------------------

void BandScope::load()
{
    const QString stored = SettingsStore::get(kApp, QStringLiteral("KHZ"), QStringLiteral("Step"), QString());
    if (const auto option = stepOptionOf(stored)) {
        // This goes through the same path as a click, so the step is saved again and the link gets
        // its caption. During a sweep chooseStep() returns at once and the step stays.
        chooseStep(*option);
    } else {
        // Missing, "0" or any other text: the scope steps 1 kHz, and the stored value stays.
        m_stepOption = kFallbackStep;
        emit optionsChanged();
    }
    if (m_link)
        m_barColour = m_link->displayColour();
    // Channels count from 1, so column 0 is left alone. Only the picture is reset here; the stored
    // channel frequencies survive a load and can still be clicked.
    for (int c = 1; c <= kChannels; ++c) {
        Column &col = m_picture.at(c);
        col = Column{};
        col.ch.colour = m_barColour;
        col.ch.height = col.chb.height = col.chc.height = 0;
    }
    m_picture.levels = {{{300, 1470, kLevelColour}, {300, 1470, kLevelColour}}};
    m_picture.scale = {};
    m_passText.clear();
    m_selectedLine.clear();
    m_baseLine = kBaseLabel;
    emit pictureChanged();
    emit textsChanged();
}

qint64 BandScope::stepHz() const
{
    // The step is kept as a table index and its size is parsed from the stored text. The range
    // check in chooseStep() keeps the index valid.
    return QString::fromLatin1(stepOptions()[size_t(m_stepOption)].stored).toLongLong();
}

void BandScope::chooseStep(int option)
{
    // The step is locked during a sweep: stepHz() is read again for each channel, while the scale
    // was worked out once at the start, so a change would mix two spacings in one picture.
    if (option < 0 || option >= kStepCount || running())
        return;
    const StepOption &o = stepOptions()[size_t(option)];
    SettingsStore::save(kApp, QStringLiteral("KHZ"), QStringLiteral("Step"), QLatin1String(o.stored));
    if (m_link)
        m_link->setStepCaption(QLatin1String(o.stepPic));
    m_stepOption = option;
    emit optionsChanged();
}

void BandScope::setStretched(bool on)
{
    if (m_stretched == on)
        return;
    // The sweep reads this flag at each step, so a change takes effect within the current pass.
    m_stretched = on;
    emit optionsChanged();
}

void BandScope::setColoured(bool on)
{
    if (m_coloured == on)
        return;
    m_coloured = on;
    emit optionsChanged();
}

void BandScope::setTuneMouse(bool on)
{
    if (m_tuneMouse == on)
        return;
    m_tuneMouse = on;
    emit optionsChanged();
}

// ---- Steps of a sweep ------------------------------------------------------------------------------------

void BandScope::after(int ms, std::function<void()> then)
{
    // The number is taken when the timer is set. Example: a sweep starts as generation 1, its end
    // makes 2 and a new start makes 3. A timer left from the first sweep then finds running() true
    // but 1 != 3, and does nothing.
    const quint64 generation = m_generation;
    runAfter(this, ms, [this, generation, then = std::move(then)]() mutable {
        if (!alive(generation))
            return;
        // Someone else's exchange waits for its reply (the sweep's own never outlive a step).
        if (m_radio->exchangeActive()) {
            // The step is moved into a new timer, and this repeats until the exchange is over.
            // alive() has just passed, so the new timer takes the same generation.
            after(kExchangeRetryMs, std::move(then));
            return;
        }
        then();
    });
}

bool BandScope::txHeld() const { return m_radio && m_radio->mayTransmit(); }

// There are three ways on: an untunable frequency gives then(false), a sent frame gives then(true)
// after the waits, and a refused frame parks the whole call. If the sweep ends meanwhile, `then`
// is not called at all.
void BandScope::tuneThen(qint64 hz, int waits, std::function<void(bool)> then)
{
    if (!inRange(hz)) {
        // Even this result goes through a timer. Called directly, a long run of untunable channels
        // would nest one step inside the other and keep control from the event loop.
        after(0, [then = std::move(then)] { then(false); });
        return;
    }
    // The transmit status right before each channel's frame, in one unit with it: a radio keyed
    // at its microphone is not retuned.
    const quint64 generation = m_generation;
    const auto frame = Radio::tuneFrame(cat::Vfo::Main, hz);
    m_radio->guardedStep(this, frame ? std::vector<CatFrame>{*frame} : std::vector<CatFrame>{},
                         [this, generation, hz, waits, then = std::move(then)](bool sent) mutable {
                             // The read's signals may have ended the run.
                             if (!alive(generation))
                                 return;
                             if (!sent) {
                                 // Held until the transmitter is released; the poll runs meanwhile
                                 // and tells when the radio stops transmitting.
                                 m_parked = true;
                                 // The parked step is the complete call, so on waking the transmit
                                 // status is checked again before the frame goes out.
                                 m_parkedStep = [this, hz, waits, then = std::move(then)]() mutable {
                                     tuneThen(hz, waits, std::move(then));
                                 };
                                 m_pollHold.release();
                                 return;
                             }
                             after(waits * kWaitMs, [then = std::move(then)] { then(true); });
                         });
}

// `next` runs whether or not a reading came, so a missing reply costs one bar and not the sweep.
// Only the end of the sweep stops it.
void BandScope::readBarThen(std::function<void()> next)
{
    // Command7_Click's reading as a unit of the link: the sweep goes on when it is in.
    if (!m_radio || !m_radio->catOn() || m_radio->transmitting() || m_radio->remoteClientLink() ||
        !m_radio->port()->portOpen()) {
        next();
        return;
    }
    const quint64 generation = m_generation;
    m_radio->readRxStatusThen(this, [this, generation, next = std::move(next)](int rx) {
        if (!alive(generation))
            return;
        // Only a fresh reading draws: without one the column stays as it was.
        if (rx >= 0) {
            ++m_readings;
            // The remainder selects the table row: a status of 45 draws row 13. The check for rx
            // >= 0 has to come first, since a negative remainder would become a huge index.
            drawReading(rx % 32);
        }
        next();
    });
}

void BandScope::wake()
{
    // Several signals lead here and may report the same release. Clearing m_parked at once lets
    // only the first of them resume the sweep.
    if (!m_parked || !running() || txHeld())
        return;
    m_parked = false;
    // Parking gave the poll back, so it has to be held again before the sweep uses the line.
    m_pollHold = m_radio->holdPoll();
    auto step = std::move(m_parkedStep);
    // A moved-from std::function has no specified content, so the member is emptied explicitly.
    m_parkedStep = {};
    after(0, std::move(step));
}

// This answer arrives after the sweep has ended, so it is not tied to a generation. The link may
// be gone by then; the words are kept for leftOffBaseWords() in either case.
void BandScope::noteWayHome(bool sent, qint64 baseHz)
{
    if (sent) {
        m_leftOffBase.clear();
        return;
    }
    m_leftOffBase = QStringLiteral("Band scope: the transceiver was left off its base frequency %1 (it was "
                                   "transmitting, or its transmit status could not be read)")
                        .arg(dottedText(baseHz));
    if (m_link)
        m_link->sayLeftOffBase(m_leftOffBase);
}

void BandScope::moveMarker(int channel, int direction, int stepOfPass)
{
    if (ScopePicture::isChannel(channel))
        m_picture.at(channel).markerBorder = kHighlight;
    // Two channels back are cleared because a stretched sweep moves two at a time. Upward at
    // channel 160, 159 and 158 go idle. stepOfPass keeps this inside the pass: the first step
    // clears nothing, the second only one channel back.
    for (int back = 1; back <= 2; ++back) {
        const int c = channel - back * direction;
        if (stepOfPass > back && ScopePicture::isChannel(c))
            m_picture.at(c).markerBorder = kMarkerIdle;
    }
    // This comes last, so a fixed mark keeps its own colour even while the marker stands on it.
    for (int c : kFixedMarks)
        m_picture.at(c).markerBorder = kFixedMark;
}

void BandScope::setChannelHz(int channel, qint64 hz)
{
    // Zero stands for "no frequency", which click() ignores. Channel 0, reached at the end of a
    // centre-out pass, is not a valid channel and is not stored.
    if (ScopePicture::isChannel(channel))
        m_channelHz[size_t(channel)] = inRange(hz) ? hz : 0;
}

void BandScope::countPass()
{
    m_passText = QString::number(++m_pass);
    emit textsChanged();
}

void BandScope::startSweep(Sweep kind)
{
    if (running() || !m_radio || !m_link)
        return;
    if (!m_radio->catOn()) {
        msgBox(QStringLiteral("Please connect to the FT847 first by pushing the CAT ON button!"), MsgIcon::Information);
        return;
    }
    // The base line is updated before the frequency is checked, so it shows the current caption
    // even when no sweep starts.
    m_baseLine = kBaseLabel + m_link->vfo1Caption();
    const std::optional<qint64> base = m_link->vfo1Hz();
    if (!base || !inRange(*base)) {
        emit textsChanged();
        return;  // no frequency to sweep around
    }
    setTuneMouse(false);
    m_sweep = kind;
    // A new number shuts out callbacks left over from an earlier sweep.
    ++m_generation;
    m_parked = false;
    m_baseHz = *base;
    const qint64 step = stepHz();
    // Five labels for the left end, quarter, centre, three quarters and right end. With a base of
    // 14200000 and a step of 1000 the outer two are 14050000 and 14350000.
    m_picture.scale = {dottedText(m_baseHz - 150 * step), dottedText(m_baseHz - 75 * step), m_link->vfo1Caption(),
                       dottedText(m_baseHz + 75 * step), dottedText(m_baseHz + 150 * step)};
    m_pass = 0;
    m_passText = QStringLiteral("0");
    m_upChannel = m_downChannel = 0;
    // With CAT off there is no way to tune back, so the sweep ends without trying the base.
    m_connections << connect(m_radio, &Radio::catOnChanged, this, [this](bool on) {
        if (!on)
            endSweep(false);
    });
    m_connections << connect(m_radio, &Radio::pttKeyedByChanged, this, &BandScope::wake);
    m_connections << connect(m_radio, &Radio::txActiveChanged, this, &BandScope::wake);
    m_connections << connect(m_radio, &Radio::transmittingChanged, this, &BandScope::wake);
    // A tick that read the transmit status: a read that went unanswered held the channel.
    m_connections << connect(m_radio, &Radio::polled, this, &BandScope::wake);
    m_tickWatch = m_radio->watchEveryTick();
    m_pollHold = m_radio->holdPoll();
    emit runningChanged(true);
    emit textsChanged();
    emit pictureChanged();
    // The first step waits for the event loop, so the listeners have been told and startSweep()
    // has returned before anything is tuned.
    if (kind == Sweep::CentreOut)
        after(0, [this] { centrePass(); });
    else
        after(0, [this] { oneWayPass(); });
}

void BandScope::endSweep(bool toBase)
{
    if (!running())
        return;
    const bool backToBase = toBase && m_radio && m_radio->catOn();
    // The kind is kept because the marker clean-up below needs it after m_sweep is reset.
    const Sweep was = m_sweep;
    // From here on alive() is false for each pending timer and reply of this sweep, whatever order
    // they arrive in.
    m_sweep = Sweep::None;
    ++m_generation;
    for (const auto &c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_tickWatch.release();
    m_parked = false;
    m_parkedStep = {};
    // The marker goes; the fixed marks keep their grey.
    const std::array<int, 2> marked =
        was == Sweep::CentreOut ? std::array<int, 2>{m_upChannel, m_downChannel} : std::array<int, 2>{m_step, 0};
    for (int c : marked)
        if (ScopePicture::isChannel(c))
            m_picture.at(c).markerBorder = kMarkerIdle;
    // A step ended between its tuning and its marker leaves the last marker where it was.
    for (int c = 1; c <= kChannels; ++c)
        if (m_picture.at(c).markerBorder == kHighlight)
            m_picture.at(c).markerBorder = kMarkerIdle;
    // Back to the base, unless the radio transmits: the status read and the frame go as one unit,
    // queued behind the sweep's last step, so that nothing retunes a transmitting radio.
    if (backToBase && inRange(m_baseHz)) {
        if (const auto frame = Radio::tuneFrame(cat::Vfo::Main, m_baseHz))
            m_radio->guardedStep(this, std::vector<CatFrame>{*frame},
                                 [this, base = m_baseHz](bool sent) { noteWayHome(sent, base); });
    }
    // The hold is let go only after the way home has been handed to the radio. A parked sweep has
    // already released it.
    m_pollHold.release();
    emit runningChanged(false);
    emit pictureChanged();
}

// ---- The centre-out sweep --------------------------------------------------------------------------------

void BandScope::centrePass()
{
    // Both halves start each pass from the base again. Its range was checked in startSweep(), so
    // the result of the tuning is not looked at.
    m_upHz = m_downHz = m_baseHz;
    tuneThen(m_baseHz, 2, [this](bool) {
        setChannelHz(kCentreChannel, m_baseHz);
        m_curChannel = kCentreChannel;
        readBarThen([this] {
            m_step = 1;
            centreUp();
        });
    });
}

// One step covers a channel above the centre and then, through centreDown(), its mirror below:
// step 1 takes 151 and 149, step 2 takes 152 and 148. m_step rises only after both, and after step
// 150 a new pass begins.
void BandScope::centreUp()
{
    if (m_step > 150) {
        after(0, [this] { centrePass(); });
        return;
    }
    if (m_step == 1)
        countPass();
    // A skipped step leaves the running frequencies alone. Steps 1, 3 and 5 therefore use channels
    // 151, 153 and 155 at one, two and three frequency steps above the base.
    if (m_stretched && m_step % 2 == 0) {
        ++m_step;
        after(0, [this] { centreUp(); });
        return;
    }
    m_upChannel = kCentreChannel + m_step;
    m_upHz += stepHz();
    tuneThen(m_upHz, 2, [this](bool tuned) {
        const int channel = m_upChannel;
        if (tuned) {
            moveMarker(channel, +1, m_step);
            setChannelHz(channel, m_upHz);
            m_curChannel = channel;
            readBarThen([this] { centreDown(); });
            return;
        }
        // An untunable frequency blanks the channel and gets no reading, but the pass goes on with
        // the lower half.
        setChannelHz(channel, 0);
        centreDown();
    });
}

void BandScope::centreDown()
{
    m_downChannel = kCentreChannel - m_step;  // 0 at the last step: measured, not drawn
    m_downHz -= stepHz();
    tuneThen(m_downHz, 2, [this](bool tuned) {
        const int channel = m_downChannel;
        if (tuned) {
            if (ScopePicture::isChannel(channel)) {
                moveMarker(channel, -1, m_step);
                setChannelHz(channel, m_downHz);
            }
            // At the last step this is 0: drawReading() then leaves the columns alone and updates
            // only the level labels.
            m_curChannel = channel;
            readBarThen([this] {
                ++m_step;
                centreUp();
            });
            return;
        }
        setChannelHz(channel, 0);
        ++m_step;
        centreUp();
    });
}

// ---- The one-way sweeps ----------------------------------------------------------------------------------

void BandScope::oneWayPass()
{
    const bool up = m_sweep == Sweep::Upward;
    // The left end (one step below channel 1) or the right end (channel 300's next step).
    m_oneWayHz = m_baseHz + (up ? -150 : 150) * stepHz();
    tuneThen(m_oneWayHz, 1, [this, up](bool) {
        m_step = up ? 1 : kChannels;
        oneWayStep();
    });
}

void BandScope::oneWayStep()
{
    const bool up = m_sweep == Sweep::Upward;
    const int c = m_step;
    if (c < 1 || c > kChannels) {
        after(0, [this] { oneWayPass(); });
        return;
    }
    // The count within the pass, whatever the direction: downward, channel 300 gives 1 and channel
    // 299 gives 2.
    const int stepOfPass = up ? c : kChannels + 1 - c;
    // Counting has to come before the stretched skip: a downward pass begins at channel 300, which
    // is even and would leave the pass uncounted.
    if (stepOfPass == 1)
        countPass();
    auto next = [this, up] {
        m_step += up ? 1 : -1;
        oneWayStep();
    };
    // The skipped channel does not advance m_oneWayHz, so neighbouring odd channels are one
    // frequency step apart.
    if (m_stretched && c % 2 == 0) {
        after(0, next);
        return;
    }
    const qint64 target = m_oneWayHz + (up ? 1 : -1) * stepHz();
    m_oneWayHz = target;
    // The marker moves ahead of the tuning here, so it is held back when the frequency cannot be
    // tuned or the transmitter is in use.
    if (inRange(target) && !txHeld())
        moveMarker(c, up ? 1 : -1, stepOfPass);
    tuneThen(target, 3, [this, c, next](bool tuned) {
        // The old frequency is removed first, so a missing or unreadable reply leaves the channel
        // blank.
        setChannelHz(c, 0);
        if (!tuned) {
            next();
            return;
        }
        // The channel is where the radio says VFO1 went; without its word it stays blank.
        const quint64 generation = m_generation;
        m_radio->readVfoThen(this, cat::Vfo::Main, [this, generation, c, next](const QByteArray &reply) {
            if (!alive(generation))
                return;
            // Decoding only tests the reply; the value is taken from the radio object. It also
            // replaces m_oneWayHz, so the next step starts from where the radio reports to be and
            // not from the requested target.
            if (cat::decodeFreqModeReply(reply)) {
                m_oneWayHz = m_radio->frequency(cat::Vfo::Main);
                setChannelHz(c, m_oneWayHz);
            }
            m_curChannel = c;
            readBarThen(next);
        });
    });
}

// ---- STOP, CLEAR, border reset ---------------------------------------------------------------------------

void BandScope::stop() { endSweep(true); }

void BandScope::Command4_Click() { stop(); }

void BandScope::Command6_Click()
{
    // Only heights and colours change. The frequencies stay, so an emptied column can still be
    // clicked.
    for (int c = 1; c <= kChannels; ++c) {
        Column &col = m_picture.at(c);
        for (Label *l : {&col.ch, &col.chb, &col.chc}) {
            l->height = 0;
            l->colour = kMarkerIdle;
        }
        col.markerBack = kMarkerIdle;
    }
    emit pictureChanged();
}

void BandScope::Command5_Click()
{
    for (int c = 1; c <= kChannels; ++c)
        m_picture.at(c).markerBorder = kMarkerIdle;
    emit pictureChanged();
}

// ---- The S-meter bar -------------------------------------------------------------------------------------

void BandScope::Command7_Click()
{
    if (!m_radio)
        return;
    if (!m_radio->catOn() || m_radio->transmitting() || m_radio->remoteClientLink() || !m_radio->port()->portOpen())
        return;
    // A unit of the link: the window goes on, the reading draws when it comes. Only a fresh reading
    // draws: without one the column stays as it was.
    m_radio->readRxStatusThen(this, [this](int rx) {
        if (rx < 0)
            return;
        ++m_readings;
        drawReading(rx % 32);
    });
}

void BandScope::drawReading(int row)
{
    const BarRow &r = barRows()[size_t(row)];
    // Yellow and red rows change the colour only with the coloured meter on; otherwise the bar
    // keeps the colour it had.
    auto paint = [&](Colour &colour) {
        if (r.rule == BarRule::Normal)
            colour = m_barColour;
        else if (m_coloured)
            colour = r.rule == BarRule::Yellow ? kYellow : kRed;
    };
    if (ScopePicture::isChannel(m_curChannel)) {
        Column &col = m_picture.at(m_curChannel);
        col.chc = {90, kBaseLine, kBlack};
        // The last bar is copied to chb before ch is overwritten, so the column shows the previous
        // reading along with the new one. The order matters.
        col.chb.top = col.ch.top;
        col.chb.height = col.ch.height;
        paint(col.ch.colour);
        // The top moves up by the height, so the foot of the bar stays on kBaseLine.
        col.ch.top = kBaseLine - r.height;
        col.ch.height = r.height;
    }
    for (Label &level : m_picture.levels) {
        paint(level.colour);
        level.top = kLevelBase - r.height;
        level.height = r.height;
    }
    emit pictureChanged();
}

// ---- Test panel ------------------------------------------------------------------------------------------

void BandScope::testLevel(int level, int index)
{
    if (level < 0 || level >= kTestLevels || index < 0 || index > 1)
        return;
    const TestLevel &t = testLevels()[size_t(level)];
    // Only the geometry changes, in place of whatever readings were drawn; colours and channel
    // frequencies stay.
    for (int c = 1; c <= kChannels; ++c) {
        Label &l = index == 0 ? m_picture.at(c).ch : m_picture.at(c).chb;
        l.height = t.height;
        l.top = t.top;
    }
    emit pictureChanged();
}

// ---- Mouse -----------------------------------------------------------------------------------------------

void BandScope::click(int channel)
{
    // The frequency is read first, as a local copy that the delayed tuning below can rely on.
    const qint64 hz = channelHz(channel);
    if (hz <= 0)
        return;       // nothing stored: no frame with no frequency in it
    endSweep(false);  // the transceiver stays on the clicked channel
    setTuneMouse(false);
    // This uses runAfter() and not after(), whose check would drop the step now that the sweep has
    // ended. Radio and link are tested again when the timers fire, since a detach may come in
    // between.
    runAfter(this, kWaitMs, [this, hz] {
        if (m_radio)
            tuneChannel(*m_radio, hz);
        runAfter(this, 2 * kWaitMs, [this] {
            if (!m_link)
                return;
            m_baseLine = kBaseLabel + m_link->vfo1Caption();
            emit textsChanged();
        });
    });
}

void BandScope::hover(int channel)
{
    if (!ScopePicture::isChannel(channel))
        return;
    // The column left behind gets the standard colours, not the ones it had before. Hovering the
    // same channel again resets it and then highlights it once more.
    if (ScopePicture::isChannel(m_hoverChannel)) {
        Column &p = m_picture.at(m_hoverChannel);
        p.ch.colour = m_barColour;
        p.chb.colour = kWorkspace;
        p.chc.colour = kBlack;
        p.markerBack = kBlack;
    }
    Column &col = m_picture.at(channel);
    col.ch.colour = col.chb.colour = col.chc.colour = col.markerBack = kHighlight;
    m_selectedLine = QStringLiteral("selected frequency: ") + channelText(channel);
    // The level labels take over the height of the hovered bar until the next reading or hover.
    for (Label &level : m_picture.levels) {
        level.height = col.ch.height;
        level.top = kLevelBase - level.height;
    }
    m_hoverChannel = channel;
    emit pictureChanged();
    emit textsChanged();
}

// ---- Base frequency and memory views ---------------------------------------------------------------------

void BandScope::baseStep(ScopeLink::Vfo1Step step)
{
    // The base is fixed when a sweep starts, and the sweep itself tunes VFO1, so stepping it
    // meanwhile is refused.
    if (m_link && !running())
        m_link->vfo1Step(step);
}

void BandScope::baseButtonReleased()
{
    runAfter(this, 3 * kWaitMs, [this] {
        if (!m_link)
            return;
        // The caption is fetched after the delay, so it shows VFO1 as it stands then and not at
        // the moment of release.
        m_baseLine = kBaseLabel + m_link->vfo1Caption();
        emit textsChanged();
    });
}

void BandScope::memoryView(int view)
{
    if (!m_link || running() || view < 0 || view > 7)
        return;
    m_link->showMemoryView(view);
    m_link->setMainWindowHeight(8495);
}

}  // namespace pelorin::scope
