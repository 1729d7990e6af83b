/*
 * Drives an antenna rotor through one queue of commands poked into a DDE item, with replies coming
 * back as advises on that item. enqueue() adds a command, next() sends it, and finish() or fail()
 * ends it: finish() runs the command's callback and moves on, fail() throws away what is queued.
 * connectRotor() opens the link, runs a first round of reads and then starts a timer that feeds
 * tracker directions and polls the status. Sequence and generation counters let late callbacks see
 * that their command, link or timer run is over. Views follow the shared state through changed().
 */
#include "satellite/ArsRotor.h"

#include "platform/DdeClient.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "satellite/DirectionCorrection.h"
#include "satellite/DopplerMath.h"
#include "satellite/DopplerTracker.h"

#include <QLocale>
#include <QPointer>

#include <cmath>

namespace pelorin {

namespace {

const QString kApp = QStringLiteral("Vantorel");
const QString kSection = QStringLiteral("ARSRotor");
// Dark red marks the feed lines once a manual turn has switched the feed off; dark green marks
// lines taken from the tracker and a status with a relay active.
const QColor kDarkRed(192, 0, 0);
const QColor kDarkGreen(0, 128, 0);

// Indexed by the Offset enum, so the order must match AzCw, ElCw, AzCcw, ElCcw: the plus keys hold
// the CW offsets and the minus keys the CCW ones.
const char *const kOffsetKeys[4] = {"AZplusoffset", "ELplusoffset", "AZminusoffset", "ELminusoffset"};

// A number as the rotor program takes it: the user's decimal separator, no grouping.
QString numberText(double v)
{
    // Up to 15 significant digits without trailing zeros: 180.0 gives "180", and 122.5 gives
    // "122,5" where the decimal separator is a comma.
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(v, 'g', 15);
}

}  // namespace

// Created on first use and never deleted, so views and callbacks can use it until the process
// ends.
ArsRotor &ArsRotor::instance()
{
    static ArsRotor *rotor = new ArsRotor;
    return *rotor;
}

// Only listens and loads the settings; no conversation is opened until connectRotor().
ArsRotor::ArsRotor(QObject *parent) : QObject(parent), m_link(std::make_unique<dde::DdeClient>())
{
    connect(m_link.get(), &dde::DdeClient::advised, this, &ArsRotor::onAdvised);
    loadSettings();
}

// Defined here because the header only declares DdeClient, and unique_ptr needs the complete type
// to delete it.
ArsRotor::~ArsRotor() = default;

QString ArsRotor::caption() const
{
    return m_connected ? QStringLiteral("ARS rotator interface 1.02 ") + connectedSuffix()
                       : QStringLiteral("ARS rotor interface 1.02 (not connected)");
}

std::optional<QString> ArsRotor::statusText(const QString &reply)
{
    static const std::pair<const char *, const char *> table[] = {
        {"ST:0", " - All relays stopped"},
        {"ST:1", " - Brake relay is active"},
        {"ST:2", " - Left relay is active"},
        {"ST:4", " - Right relay is active"},
        {"ST:16", " - Up relay is active"},
        {"ST:18", " - Up and left relay is active"},
        {"ST:20", " - Up and right relay is active"},
        {"ST:48", " - Down relay is active"},
        {"ST:50", " - Down and left relay is active"},
        {"ST:52", " - Down and right relay is active"},
    };
    // The whole reply must match: a prefix test would take "ST:16" for "ST:1" and name the brake
    // relay instead of the up relay.
    for (const auto &[code, text] : table)
        if (reply == QLatin1String(code))
            return QLatin1String(text);
    return std::nullopt;
}

// ---- The queue ----------------------------------------------------------------------------------------

ArsRotor::Command ArsRotor::sendCommand(const QString &text, Then then, bool reports)
{
    // read stays false, so the command is finished as soon as its poke succeeds, and the callback
    // gets a null reply.
    Command c;
    c.text = text;
    c.reports = reports;
    c.then = std::move(then);
    return c;
}

ArsRotor::Command ArsRotor::readCommand(const QString &text, Then then, bool reports)
{
    Command c = sendCommand(text, std::move(then), reports);
    // With read set, a successful poke is not the end: the command waits for an advise with its
    // prefix, or for kReplyMs to run out.
    c.read = true;
    return c;
}

ArsRotor::Command ArsRotor::markCommand(std::function<void()> mark)
{
    // A mark sends nothing. Queued behind reads, it runs once they have ended, and not at all if a
    // failure clears the queue first.
    Command c;
    c.mark = std::move(mark);
    return c;
}

ArsRotor::Command ArsRotor::pauseCommand(int ms)
{
    Command c;
    c.pauseMs = ms;
    return c;
}

void ArsRotor::enqueue(Command c, bool front)
{
    // The front is for follow-ups started in a callback, such as the turn after its position read:
    // m_busy is already false there, so the command goes out at once, ahead of everything waiting.
    if (front)
        m_queue.push_front(std::move(c));
    else
        m_queue.push_back(std::move(c));
    if (!m_busy)
        next();
}

void ArsRotor::next()
{
    // Marks run one after another in this loop; the first real command or pause sets m_busy and
    // ends it, and finish() calls next() again.
    while (!m_busy && !m_queue.empty()) {
        // Taken out of the queue before it runs, because a mark may enqueue more or clear the
        // queue while its own function is executing.
        Command c = std::move(m_queue.front());
        m_queue.pop_front();
        if (c.mark) {
            c.mark();
            continue;
        }
        m_busy = true;
        // The callbacks below remember this number. finish(), fail(), connectRotor() and exit()
        // advance it, so an outcome that comes late is ignored.
        const quint64 seq = ++m_sequence;
        if (c.pauseMs > 0) {
            // The queue holds its place and goes on after the pause; nothing else goes out meanwhile.
            m_current = {};
            runAfter(this, c.pauseMs, [this, seq] {
                if (seq == m_sequence && m_busy)
                    finish(nullptr);
            });
            continue;
        }
        m_current = std::move(c);
        // Cleared before the poke, so that a reply kept from an earlier read cannot complete this
        // one.
        m_pokeDone = false;
        m_gotReply.reset();
        m_text = m_current.text;
        emit changed();
        m_link->poke(QLatin1String(kItem), m_current.text, [this, seq](int failure) {
            if (seq != m_sequence || !m_busy)
                return;
            if (failure != dde::kOk) {
                fail(failure, m_current.reports);
                return;
            }
            // A poke that gets through re-arms the failure message, so the next loss of the link
            // is reported again.
            m_failureShown = false;
            m_pokeDone = true;
            // The reply can arrive before the poke is confirmed; onAdvised() then keeps it in
            // m_gotReply, and the read ends here without waiting.
            if (!m_current.read || m_gotReply) {
                // A copy, because a callback that enqueues another command makes next() reset
                // m_gotReply while the reply pointer is still in use.
                const std::optional<QString> r = m_gotReply;
                finish(r ? &*r : nullptr);
                return;
            }
            runAfter(this, kReplyMs, [this, seq] {
                if (seq == m_sequence && m_busy)
                    finish(nullptr);  // no reply in time: what it would have set stays
            });
        });
    }
}

void ArsRotor::finish(const QString *reply)
{
    // The command is moved out and m_busy cleared before its callback runs, so the callback can
    // send a follow-up directly. The next() at the end then finds the queue busy and does nothing;
    // otherwise it takes the next waiting command.
    Command c = std::move(m_current);
    m_current = {};
    m_busy = false;
    ++m_sequence;
    if (c.then)
        c.then(reply);
    emit changed();
    next();
}

// Ends the running command without calling its callback. With reports false, as for the feed's
// commands and the status poll, the failure stays quiet; otherwise one message is shown until a
// poke succeeds or connectRotor() starts over.
void ArsRotor::fail(int failure, bool reports)
{
    m_busy = false;
    ++m_sequence;
    m_current = {};
    // The procedure ends: what was queued behind the failed command does not go out.
    m_queue.clear();
    // The callbacks that would clear these flags went with the queue; left set, they would keep
    // feedAxis() from sending again.
    m_feedPending = {};
    emit changed();
    if (reports && !m_failureShown) {
        m_failureShown = true;
        msgBox(QStringLiteral("Error '%1': Could not find ARS rotor interface program ! Please make sure, "
                              "the ARS rotor program is configured correctly and is running !")
                   .arg(failure),
               MsgIcon::Critical, QStringLiteral("FT847-Vantorel - DDE Error..."));
    }
}

// Every text for the item goes to m_text, but only the first one whose three-character prefix
// matches the running read is its reply: "RA:090" answers "RA:", while an "ST:0" arriving
// meanwhile changes only the display.
void ArsRotor::onAdvised(const QString &item, const QString &text)
{
    if (item.compare(QLatin1String(kItem), Qt::CaseInsensitive) != 0)
        return;
    m_text = text;
    if (m_busy && m_current.read && text.left(3) == m_current.text.left(3) && !m_gotReply) {
        m_gotReply = text;
        // While the poke is unconfirmed the reply waits in m_gotReply, and the poke's own callback
        // finishes the read.
        if (m_pokeDone) {
            const QString r = text;
            finish(&r);
            return;
        }
    }
    emit changed();
}

// ---- Link and reads ------------------------------------------------------------------------------------

void ArsRotor::connectRotor()
{
    // Advanced so that a late outcome of the previous startAdvise() is dropped.
    ++m_linkGeneration;
    m_link->close();
    // What waited for the old conversation goes with it (a special memory's read answers nothing).
    m_queue.clear();
    m_current = {};
    m_busy = false;
    ++m_sequence;
    m_feedPending = {};
    m_failureShown = false;
    m_link->open(QLatin1String(kService), QLatin1String(kTopic));
    const quint64 generation = m_linkGeneration;
    m_link->startAdvise(QLatin1String(kItem), [this, generation](int failure) {
        if (generation != m_linkGeneration)
            return;
        if (failure != dde::kOk) {
            fail(failure, true);
            return;
        }
        // The reads go out in this order. One without a reply waits kReplyMs after its poke and
        // the sequence goes on; a failed poke clears the rest, the closing mark included.
        read(QStringLiteral("RA:"), AzimuthReply, 0);
        // Holds the elevation read back for 4 * 23 = 92 ms after the azimuth read has ended.
        enqueue(pauseCommand(kConnectPauseMs));
        read(QStringLiteral("RE:"), ElevationReply, 1);
        read(QStringLiteral("DA:"), DigitalAzimuthReply, -1);
        read(QStringLiteral("DE:"), DigitalElevationReply, -1);
        // After connecting the status shows as received.
        enqueue(readCommand(QStringLiteral("ST:"), [this](const QString *r) {
            if (r)
                m_replies[StatusReply] = *r;
        }));
        enqueue(markCommand([this, generation] {
            if (generation != m_linkGeneration)
                return;
            m_connected = true;
            // On a second connect the earlier timer may still be running; the new generation ends
            // that chain, so only one ticks.
            ++m_timerGeneration;
            scheduleTimer();
            emit changed();
        }));
    });
}

// Takes characters 4 to 8, so "RA:00123" is read from "00123". Halves round to the even number in
// the default rounding mode, 12.5 to 12, and the range is checked while the value is still a
// double, before the conversion to int.
std::optional<int> ArsRotor::positionOf(const QString &reply)
{
    const double v = std::nearbyint(doppler::leadingValue(reply.mid(3, 5)));
    if (v < -32768 || v > 32767)
        return std::nullopt;
    return int(v);
}

// By the time this returns false, fail() has emptied the queue, so a caller cannot count on
// commands it queued behind the read.
bool ArsRotor::setSliderFromReply(int slider, const QString &reply)
{
    const std::optional<int> p = positionOf(reply);
    if (!p) {
        // A position no rotor has: the reply is shown, the slider stays, and the read ends here.
        fail(kOverflowFailure, true);
        return false;
    }
    m_slider[size_t(slider)] = std::clamp(*p, 0, slider == 0 ? 360 : 90);
    return true;
}

// A slider of -1 stores the reply text and leaves both sliders alone. Without a reply the earlier
// text and position stay.
void ArsRotor::read(const QString &cmd, Reply into, int slider, bool front)
{
    enqueue(readCommand(cmd,
                        [this, into, slider](const QString *r) {
                            if (!r)
                                return;
                            m_replies[into] = *r;
                            if (slider >= 0)
                                setSliderFromReply(slider, *r);
                        }),
            front);
}

void ArsRotor::readAzimuth() { read(QStringLiteral("RA:"), AzimuthReply, 0); }
void ArsRotor::readElevation() { read(QStringLiteral("RE:"), ElevationReply, 1); }
void ArsRotor::readDigitalAzimuth() { read(QStringLiteral("DA:"), DigitalAzimuthReply, -1); }
void ArsRotor::readDigitalElevation() { read(QStringLiteral("DE:"), DigitalElevationReply, -1); }

void ArsRotor::readStatus()
{
    enqueue(readCommand(QStringLiteral("ST:"), [this](const QString *r) {
        if (!r)
            return;
        // An unknown code keeps the previous status and colour. "ST:16" is stored as "ST:16 - Up
        // relay is active" in dark green, "ST:0" with its text in black.
        if (const auto t = statusText(*r)) {
            m_replies[StatusReply] = *r + *t;
            m_statusColour = *r == QStringLiteral("ST:0") ? QColor(Qt::black) : kDarkGreen;
        }
    }));
}

// Queues all the reads together; each goes out after the one before has its reply or has timed
// out.
void ArsRotor::readAll()
{
    readDigitalAzimuth();
    readAzimuth();
    readDigitalElevation();
    readElevation();
    readStatus();
}

// ---- Turning ------------------------------------------------------------------------------------------

void ArsRotor::markMoved()
{
    // Only the flag and the colour change: the feed lines keep the last direction shown, now in
    // red.
    m_feed = false;
    m_feedColour = kDarkRed;
    emit changed();
}

// Without correction the command simply joins the back of the queue. Otherwise the position is
// read first and the turn is sent from that read's callback: with no reply the uncorrected value
// goes out, and if the read's poke fails no turn is sent.
void ArsRotor::turn(int axis, int value, bool corrected, bool fromSlider)
{
    const QString readCmd = axis == 0 ? QStringLiteral("RA:") : QStringLiteral("RE:");
    const QString turnCmd = axis == 0 ? QStringLiteral("GA:") : QStringLiteral("GE:");
    const Reply into = axis == 0 ? AzimuthReply : ElevationReply;
    // Queued at the front so the turn follows its own read directly. For a slider the feed is
    // switched off only when the turn's poke has succeeded.
    auto send = [this, turnCmd, fromSlider](int v) {
        enqueue(sendCommand(turnCmd + QString::number(v),
                            [this, fromSlider](const QString *) {
                                if (fromSlider)
                                    markMoved();
                            }),
                true);
    };
    if (!corrected) {
        enqueue(sendCommand(turnCmd + QString::number(value)));
        return;
    }
    enqueue(readCommand(readCmd, [this, axis, value, into, send, fromSlider](const QString *r) {
        // m_correction is looked at when the reply arrives: with it off, a slider turn still reads
        // and shows the position but sends the value unchanged.
        int command = value;
        if (r) {
            m_replies[into] = *r;
            const std::optional<int> actual = positionOf(*r);
            if (!actual && fromSlider && m_correction) {
                // A reading beyond a 16-bit number: the turn ends with the message, nothing is sent and
                // the feed keeps its state.
                fail(kOverflowFailure, true);
                return;
            }
            if (actual && m_correction) {
                // Readings outside the span are pulled to its ends before the correction uses
                // them: for azimuth, -3 counts as 0 and 460 as 450.
                const int a = std::clamp(*actual, 0, axis == 0 ? 450 : 180);
                const double cw = offset(axis == 0 ? AzCw : ElCw);
                const double ccw = offset(axis == 0 ? AzCcw : ElCcw);
                command = int(std::nearbyint(rotor::correctedTarget<double>(a, value, cw, ccw)));
            }
        }
        send(command);
    }));
}

void ArsRotor::azimuthSliderReleased(int position)
{
    m_slider[0] = std::clamp(position, 0, azimuthMaximum());
    turn(0, std::clamp(position, 0, 450), true, true);
}

void ArsRotor::elevationSliderReleased(int position)
{
    m_slider[1] = std::clamp(position, 0, elevationMaximum());
    turn(1, std::clamp(position, 0, 90), true, true);
}

void ArsRotor::turnAzimuth(int degrees)
{
    // The slider moves only for a value its scale can show; the command carries the number as
    // given.
    if (degrees >= 0 && degrees <= azimuthMaximum())
        m_slider[0] = degrees;
    turn(0, degrees, false, false);
    // The feed stops at once here, whereas a slider turn waits until its command has been taken.
    markMoved();
}

void ArsRotor::turnElevation(int degrees)
{
    if (degrees >= 0 && degrees <= elevationMaximum())
        m_slider[1] = degrees;
    turn(1, degrees, false, false);
    markMoved();
}

void ArsRotor::turnTo(std::optional<int> azimuth, std::optional<int> elevation)
{
    // Runs even when both axes are absent. With correction on and the queue idle, the order on the
    // link is RA, GA, RE, GE, since each turn goes in front of the read still waiting.
    markMoved();
    if (azimuth)
        turn(0, *azimuth, m_correction, false);
    if (elevation)
        turn(1, *elevation, m_correction, false);
}

void ArsRotor::readPosition(std::function<void(std::optional<Position>)> done)
{
    // Here done is called before the function returns; in the other cases the queue or a
    // zero-delay timer can call it later.
    if (!m_connected || !m_viewShown) {
        done(std::nullopt);
        return;
    }
    // The answer goes out once: with both replies from the mark after the reads, or with nothing when
    // the reads are dropped (a failure or exit empties the queue, and the last copy of this goes).
    struct Asked {
        std::function<void(std::optional<Position>)> done;
        std::optional<QString> azimuth, elevation;
        QPointer<ArsRotor> rotor;
        ~Asked()
        {
            // Once the mark has taken done, or when the rotor itself is gone, there is nothing
            // left to answer.
            if (!done || !rotor)
                return;
            // Not from inside the queue's own clearing.
            runAfter(rotor, 0, [d = std::move(done)] { d(std::nullopt); });
        }
    };
    // Shared by the three queued commands below, so it lives exactly as long as one of them does.
    auto asked = std::make_shared<Asked>();
    asked->done = std::move(done);
    asked->rotor = this;
    auto readInto = [this, asked](const QString &cmd, Reply into, int slider, std::optional<QString> Asked::*field) {
        enqueue(readCommand(cmd, [this, asked, into, slider, field](const QString *r) {
            if (!r)
                return;
            m_replies[into] = *r;
            // A position that overflows leaves the field empty and clears the queue, so the mark
            // never runs and Asked's destructor gives the answer.
            if (setSliderFromReply(slider, *r))
                (*asked).*field = r->mid(3, 5);
        }));
    };
    readInto(QStringLiteral("RA:"), AzimuthReply, 0, &Asked::azimuth);
    readInto(QStringLiteral("RE:"), ElevationReply, 1, &Asked::elevation);
    enqueue(markCommand([asked] {
        // Moved out and cleared first, so the destructor cannot answer a second time. A read that
        // timed out left its field empty, and the caller then gets nothing.
        auto d = std::move(asked->done);
        asked->done = nullptr;
        if (asked->azimuth && asked->elevation)
            d(Position{*asked->azimuth, *asked->elevation});
        else
            d(std::nullopt);
    }));
}

void ArsRotor::stop()
{
    m_queue.clear();
    // Feed commands dropped from the queue can no longer clear their own flags.
    m_feedPending = {};
    m_feed = false;
    emit changed();
}

// ---- Settings ----------------------------------------------------------------------------------------------

void ArsRotor::loadSettings()
{
    auto get = [](const char *key, const QString &design) {
        return SettingsStore::get(kApp, kSection, QLatin1String(key), design);
    };
    // Only the exact text switches an option on: "on" for the boxes, "450" and "180" for the
    // widths. Other stored text counts as off or narrow.
    m_easyMem = get("CheckSMEM", QStringLiteral("off")) == QStringLiteral("on");
    m_correction = get("CheckCorrection", QStringLiteral("off")) == QStringLiteral("on");
    m_wideAz = get("AZwidth", QStringLiteral("360")) == QStringLiteral("450");
    m_wideEl = get("ELwidth", QStringLiteral("90")) == QStringLiteral("180");
    for (int o = 0; o < 4; ++o)
        m_offsets[size_t(o)] = get(kOffsetKeys[o], QStringLiteral("0"));
    emit changed();
}

void ArsRotor::setCorrection(bool on)
{
    m_correction = on;
    SettingsStore::save(kApp, kSection, QStringLiteral("CheckCorrection"),
                        on ? QStringLiteral("on") : QStringLiteral("off"));
    emit changed();
}

void ArsRotor::setEasyMem(bool on)
{
    m_easyMem = on;
    SettingsStore::save(kApp, kSection, QStringLiteral("CheckSMEM"), on ? QStringLiteral("on") : QStringLiteral("off"));
    emit changed();
}

void ArsRotor::setWideAzimuth(bool on)
{
    m_wideAz = on;
    // Narrowing pulls the slider back onto its scale, 400 to 360 for example; no command is sent
    // to the rotor.
    m_slider[0] = std::min(m_slider[0], azimuthMaximum());
    SettingsStore::save(kApp, kSection, QStringLiteral("AZwidth"), on ? QStringLiteral("450") : QStringLiteral("360"));
    emit changed();
}

void ArsRotor::setWideElevation(bool on)
{
    m_wideEl = on;
    m_slider[1] = std::min(m_slider[1], elevationMaximum());
    SettingsStore::save(kApp, kSection, QStringLiteral("ELwidth"), on ? QStringLiteral("180") : QStringLiteral("90"));
    emit changed();
}

void ArsRotor::setOffsetText(Offset o, const QString &text)
{
    m_offsets[o] = text;
    SettingsStore::save(kApp, kSection, QLatin1String(kOffsetKeys[o]), text);
}

// Converted at each use, so an edited offset counts from the next correction.
double ArsRotor::offset(Offset o) const { return doppler::leadingValue(m_offsets[o]); }

void ArsRotor::setFeed(bool on)
{
    m_feed = on;
    DopplerTracker &tracker = DopplerTracker::instance();
    // Fills the lines now instead of at the next tick; sending is left to timerTick(). Switching
    // the feed off leaves lines and colour as they were.
    if (on && tracker.viewShown()) {
        m_feedLine[0] = QStringLiteral("AZ: ") + tracker.box(DopplerTracker::Azimuth);
        m_feedLine[1] = QStringLiteral("EL: ") + tracker.box(DopplerTracker::Elevation);
        m_feedColour = kDarkGreen;
    }
    emit changed();
}

void ArsRotor::exit()
{
    // Advancing the timer, link and sequence counters makes callbacks still on their way return
    // early, so the state can be reset without waiting for them.
    ++m_timerGeneration;
    m_timerOn = false;
    ++m_linkGeneration;
    m_link->close();
    m_connected = false;
    m_queue.clear();
    m_current = {};
    m_busy = false;
    ++m_sequence;
    m_feedPending = {};
    m_replies = {};
    m_slider = {};
    m_feed = false;
    m_autoRead = false;
    m_feedLine = {};
    m_feedColour = QColor(0, 192, 0);
    // Also emits changed(), which is how views learn of the reset.
    loadSettings();
}

// ---- The one-second timer -------------------------------------------------------------------------------

void ArsRotor::scheduleTimer()
{
    // Each shot arms the next one after its tick. The generation is checked again there, because a
    // tick during which this run ended must not arm another.
    const quint64 generation = m_timerGeneration;
    m_timerOn = true;
    runAfter(this, kTimerMs, [this, generation] {
        if (generation != m_timerGeneration)
            return;
        timerTick();
        if (generation == m_timerGeneration)
            scheduleTimer();
    });
}

// Sends the tracker's direction for one axis, with one value per axis on its way at a time. m_last
// takes a value only once its poke has succeeded, so after a failure the same direction is tried
// again on a later tick.
void ArsRotor::feedAxis(int axis)
{
    if (m_feedPending[size_t(axis)])
        return;  // the last value is still on its way
    const DopplerTracker &tracker = DopplerTracker::instance();
    const QString box = tracker.box(axis == 0 ? DopplerTracker::Azimuth : DopplerTracker::Elevation);
    // An empty box or one that holds no angle is no data: nothing is sent or written.
    const std::optional<double> t =
        doppler::angleOf(axis == 0 ? doppler::Angle::Azimuth : doppler::Angle::Elevation, box, true);
    if (!t)
        return;
    // The rotor is turned only within the range the user chose, never below the horizon.
    auto bound = [this, axis](double v) {
        return axis == 0 ? rotor::boundAzimuth(v, azimuthMaximum()) : rotor::boundElevation(v, elevationMaximum());
    };
    const double commanded = bound(*t);
    // Compares the bounded direction before correction, so a changed offset takes effect when the
    // tracker's value next changes.
    if (m_last[size_t(axis)] && *m_last[size_t(axis)] == commanded)
        return;
    m_feedLine[size_t(axis)] = (axis == 0 ? QStringLiteral("AZ: ") : QStringLiteral("EL: ")) + box;
    const QString turnCmd = axis == 0 ? QStringLiteral("GA:") : QStringLiteral("GE:");
    m_feedPending[size_t(axis)] = true;
    auto sent = [this, axis, commanded](const QString *) {
        m_feedPending[size_t(axis)] = false;
        m_last[size_t(axis)] = commanded;
        // The slider works in whole degrees while the command keeps its fraction: 122.5 is sent as
        // it is and shown as 122.
        m_slider[size_t(axis)] = int(std::nearbyint(commanded));
    };
    if (!m_correction) {
        enqueue(sendCommand(turnCmd + numberText(commanded), sent, false));
        return;
    }
    const Reply into = axis == 0 ? AzimuthReply : ElevationReply;
    enqueue(readCommand(
        axis == 0 ? QStringLiteral("RA:") : QStringLiteral("RE:"),
        [this, axis, commanded, into, turnCmd, sent](const QString *r) {
            double command = commanded;
            if (r) {
                m_replies[into] = *r;
                // Clamped as a double without going through positionOf(), so an extreme reading
                // raises no message and counts as the nearest end of the span.
                const double reported = std::clamp(doppler::leadingValue(r->mid(3, 5)), 0.0, axis == 0 ? 450.0 : 180.0);
                const double cw = offset(axis == 0 ? AzCw : ElCw);
                const double ccw = offset(axis == 0 ? AzCcw : ElCcw);
                // A correction past either end of the range is held at that end.
                command = std::clamp(rotor::correctedTarget<double>(reported, commanded, cw, ccw), 0.0,
                                     double(axis == 0 ? azimuthMaximum() : elevationMaximum()));
            }
            // Goes in front so the turn follows its read. The callback still records the
            // uncorrected direction, which is what the next tick compares.
            enqueue(sendCommand(turnCmd + numberText(command), sent, false), true);
        },
        false));
}

void ArsRotor::timerTick()
{
    // The feed is queued before the status poll, so a new direction goes out first.
    if (m_feed && DopplerTracker::instance().viewShown()) {
        feedAxis(0);
        feedAxis(1);
    }
    if (!m_autoRead)
        return;
    enqueue(readCommand(
        QStringLiteral("ST:"),
        [this](const QString *r) {
            if (r) {
                if (const auto t = statusText(*r)) {
                    m_statusColour = *r == QStringLiteral("ST:0") ? QColor(Qt::black) : kDarkGreen;
                    m_replies[StatusReply] = *r + *t;
                }
            }
            // Positions are read only when the last known status says the relays are at rest. No
            // command is running inside this callback, so RE goes out at once and RA is placed in
            // front of whatever waits; -1 keeps the sliders where they are.
            if (m_replies[StatusReply].endsWith(QStringLiteral("All relays stopped"))) {
                read(QStringLiteral("RE:"), ElevationReply, -1, true);
                read(QStringLiteral("RA:"), AzimuthReply, -1, true);
            }
        },
        false));
}

}  // namespace pelorin
