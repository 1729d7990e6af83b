// The radio: the CAT link to the transceiver and what it last said. One object owns the CAT port, the
// poll timer, the waits for replies, the one-exchange-at-a-time guard and the frame writer, and
// keeps the radio's state (frequencies and modes per VFO, CAT, SAT and CROSS, PTT, the meters). Every
// change of the state is signalled, so windows draw from the signals instead of keeping their own
// copy. No widget here: a window, a test or a later subsystem drives it the same way.
#pragma once

#include "core/CatCommands.h"
#include "core/CatFrame.h"
#include "core/CatLink.h"
#include "core/RadioHandle.h"
#include "platform/CommPort.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pelorin {

// The poll timer. The original platform's timers tick at most about 64 times a second, whatever
// interval is asked for; the poll keeps that granularity, so a 1 ms setting polls as often as the
// radio link and the processor can usefully follow instead of spinning a core.
class PollTimer : public QTimer {
    Q_OBJECT
public:
    static constexpr int kGranularityMs = 16;
    using QTimer::QTimer;
    // The interval asked for (the setting); the timer runs at least kGranularityMs apart.
    void setInterval(int ms)
    {
        m_requested = ms;
        apply();
    }
    int requestedInterval() const { return m_requested; }
    // A longer interval while the radio answers late (0: none); the longer of the two is used.
    void setBackoff(int ms)
    {
        m_backoff = ms;
        apply();
    }
    int backoff() const { return m_backoff; }

private:
    void apply() { QTimer::setInterval(std::max({m_requested, m_backoff, kGranularityMs})); }
    int m_requested = 0;
    int m_backoff = 0;
};

class Radio;

// A collection of the frames a step's window handlers write (a memory recall, a mode button, an
// offset): while one is open they are kept for one guarded step instead of going out. A collection
// not taken ends with its handle, its frames dropped; a handle may outlive its radio.
class FrameCollection {
public:
    struct Frame {
        CatFrame frame;
        int path = 0;  // Radio::WritePath
    };
    using Frames = std::vector<Frame>;
    FrameCollection() = default;
    FrameCollection(FrameCollection &&other) noexcept = default;
    FrameCollection &operator=(FrameCollection &&other) noexcept;
    FrameCollection(const FrameCollection &) = delete;
    FrameCollection &operator=(const FrameCollection &) = delete;
    ~FrameCollection() { take(); }
    // Ends the collection and hands over what was written meanwhile, in order (nothing when it
    // collects nothing).
    Frames take();
    explicit operator bool() const { return m_frames != nullptr; }

private:
    friend class Radio;
    FrameCollection(Radio *radio, std::shared_ptr<Frames> frames) : m_radio(radio), m_frames(std::move(frames)) { }
    QPointer<Radio> m_radio;
    std::shared_ptr<Frames> m_frames;
};

class Radio : public QObject {
    Q_OBJECT
public:
    explicit Radio(QObject *parent = nullptr);
    ~Radio() override;

    CommPort *port() const { return m_port; }
    // Where the port's I/O runs (CatLink): on a link thread of its own with the real serial layer,
    // inline on the calling thread while a test's virtual clock or device double is in place.
    CatLink *link() const { return m_link; }
    bool linkThreaded() const { return m_link->threaded(); }
    // Puts the link in the mode asked (a test of the threaded link on the double); only while the
    // port is closed.
    void setLinkMode(CatLink::Mode mode);
    // The bound on CAT OFF's wait for the link to write what is queued (a job in an exchange with
    // a silent radio has its wait cut short).
    static constexpr int kCatOffBoundMs = 1000;
    // The poll's timer, to look at: the poll runs while CAT is on and nothing holds it.
    const PollTimer *pollTimer() const { return m_pollTimer; }

    // ---- CAT settings ------------------------------------------------------------------------------
    bool BinaryCat = false;       // frames byte by byte instead of as one five-byte write
    QString CatSettings;          // CAT line settings, "57600,n,8,1"
    int WaitMs = 0;               // ms slept in each pass of the waits
    int PollMs = 0;               // poll interval, and the pause after each status request
    QString PacingLimit;          // bound on a reply wait, in passes of a millisecond
    QString CatPortName;          // "1".."8", the CAT port last chosen
    // Defaults of the interval dialog, used when nothing usable is stored.
    static constexpr int kDefaultWaitMs = 10;
    static constexpr int kDefaultPollMs = 1;
    static constexpr int kDefaultPacing = 250;

    // What keys the transmitter: the CAT frame, or the RTS or DTR line of the CAT port raised.
    enum class PttLine { Cat, Rts, Dtr };
    // The line a settings text names ("CAT", "RTS", "DTR"); nothing for any other text.
    static std::optional<PttLine> pttLineOf(const QString &text);
    static QString pttLineText(PttLine line);
    PttLine pttLine() const { return m_pttLine; }
    // A transmitter keyed the old way is released the old way; the old line goes idle and the new
    // line is put in its released state at once, and a program that dies releases the new one.
    void setPttLine(PttLine line);

    // ---- The frame writer ----------------------------------------------------------------------------
    enum class WritePath {
        BySetting,  // one five-byte write, or five one-byte writes when BinaryCat
        Whole,      // one five-byte write whatever BinaryCat says
    };
    // Writes a frame while the port is open. True when every byte went out; a failed write leaves
    // the rest of the frame unsent. Mode frames are counted (a reply read across one is old news).
    // Asked while an exchange waits for its reply (only code that runs inside the exchange can:
    // the port's tap; no handler runs then), the frame goes out right after that exchange, in the
    // order asked, and the answer is whether the port is open.
    bool writeFrame(const CatFrame &f, WritePath path = WritePath::BySetting);
    // Packs a frequency text of the kind named for a VFO and writes the set-frequency frame through
    // the range check of tune(). Nothing is written (false) while the port is closed, when the text
    // does not pack or when its frequency lies outside kLowestHz .. kHighestHz, whatever its kind;
    // `digits` then stays as it was, otherwise it becomes the digits the packer used.
    bool writeFrequency(const QString &text, cat::Vfo vfo, cat::FreqTextKind kind, QString *digits = nullptr);

    // ---- Commands ------------------------------------------------------------------------------------
    // Each writes its frame through the frame writer while the port is open and returns whether
    // every byte went out; the state it sets changes only then. `path` as for writeFrame.
    //
    // Tunes a VFO to a frequency in Hz (the radio tunes in 10 Hz; the 1 Hz digit is dropped).
    // Outside kLowestHz .. kHighestHz nothing is written.
    static constexpr qint64 kLowestHz = cat::kLowestTypedHz;
    static constexpr qint64 kHighestHz = cat::kHighestTypedHz;
    bool tune(cat::Vfo vfo, qint64 hz, WritePath path = WritePath::BySetting);
    bool setMode(cat::Vfo vfo, cat::Mode mode, WritePath path = WritePath::BySetting);
    // Keys the transmitter by the PTT line: the CAT frame, or RTS or DTR raised. What keyed it is
    // noted before the key goes out (a write that fails half way may still have keyed the radio).
    // False with the port closed, or when the write failed.
    bool keyPtt();
    // Releases what keyed the transmitter (the CAT frame, RTS or DTR), or by the PTT line when
    // nothing is known to have keyed it; at once, even in the middle of an exchange, and a key still
    // waiting behind the exchange is dropped. Every way out of the program calls this.
    void releasePtt();
    // A release the link owes: the line has not taken the PTT OFF frame whole yet (its flow held).
    // It stays owed, whatever bound passes and CAT OFF included, until the line takes it; nothing
    // goes to the radio before it. While owed the transmitter counts as transmitting.
    bool releaseOwed() const { return m_releaseOwed; }
    // What the line took of the run's last words to the radio, whichever radio said them (the end
    // reads it once the windows are gone): a CAT ON went out and no CAT OFF after it; a release
    // was owed and the port closed without the line taking it.
    static bool catLeftOn();
    static bool releaseLeftUnpaid();
    // The antenna tuner's control interface on the CAT port's handshake lines: DTR its start pulse,
    // RTS held high (dropped, it resets the interface), DSR high while the tuner tunes. Only while the
    // port is open and PTT goes by the CAT frame (with PTT on RTS or DTR these lines key the
    // transmitter): otherwise no line moves and the answer is false (for DSR: nothing).
    bool tunerLinesFree() const;
    bool setTunerDtr(bool on);
    bool setTunerRts(bool on);
    std::optional<bool> tunerDsr();
    // Satellite mode on or off (SAT ON 4E, SAT OFF 8E). With the port closed, switching it off still
    // ends satellite mode here (nothing holds the transceiver in it for this program) and answers
    // false: no frame went out.
    bool setSatellite(bool on, WritePath path = WritePath::BySetting);
    bool setRepeaterShift(cat::Shift shift, WritePath path = WritePath::BySetting);
    // The repeater offset, 100 kHz .. 9.9 MHz in whole 100 kHz (00 0M 0k 00 09); other values
    // write nothing.
    bool setRepeaterOffset(qint64 hz, WritePath path = WritePath::BySetting);
    bool setToneMode(cat::Vfo vfo, cat::ToneMode mode, WritePath path = WritePath::BySetting);
    // The CTCSS tone by its code byte (the transceiver's numbering, 00 .. 3F).
    bool setCtcssTone(cat::Vfo vfo, std::uint8_t code, WritePath path = WritePath::BySetting);
    // The DCS code by its three octal digits read as a decimal number ("023" 23); a number with a
    // digit above 7 or more than three digits writes nothing.
    bool setDcsCode(cat::Vfo vfo, int code, WritePath path = WritePath::BySetting);

    // The set frames of the commands, for a caller that needs the bytes (a memory image, a test
    // panel): nothing for a value the command refuses.
    static std::optional<CatFrame> tuneFrame(cat::Vfo vfo, qint64 hz);
    static CatFrame modeFrame(cat::Vfo vfo, cat::Mode mode);
    static CatFrame shiftFrame(cat::Shift shift);
    static std::optional<CatFrame> offsetFrame(qint64 hz);
    static CatFrame toneModeFrame(cat::Vfo vfo, cat::ToneMode mode);
    static CatFrame ctcssFrame(cat::Vfo vfo, std::uint8_t code);
    static std::optional<CatFrame> dcsFrame(cat::Vfo vfo, int code);

    // ---- The port and the transmitter ------------------------------------------------------------
    // Opens the CAT port with the handshake lines safe for PttLine. False (and the reason in
    // port()->lastError()) when it cannot be opened. An opening ends no CAT OFF: after one, only CAT
    // ON goes out until CAT ON has.
    bool openCatPort();
    // Why the last openCatPort() failed: the port's own error, or that the link did not come to the
    // opening in time (the line held the last frames of the CAT OFF before it).
    QString openError() const;
    // Tells the CAT port what releases the transmitter if the program dies (by PttLine). After CAT
    // OFF the release writes no frame until CAT ON (setLinkCatOff), on the port opened again too.
    void armFatalRelease();
    // True while this program holds the transmitter keyed: a key not yet released, or the PTT
    // handshake line raised.
    bool pttKeyed() const;

    // CAT ON: opens the CAT port when it is closed (false, with the reason in port()->lastError(),
    // when it cannot be opened), then writes CAT ON, PTT OFF, releases the PTT line, writes SAT OFF
    // and starts the poll. Refused once the program's end has begun.
    bool connectCat();
    // The program's end has begun: from now on the CAT link is never opened again and the
    // transmitter never keyed, whoever asks; the way out's own release and CAT OFF still go.
    void setProgramEnding();
    bool programEnding() const;
    // CAT OFF: every activity of the one list ends first (ActivityStops.h) and what their stops
    // queued last (the sweep's way home) runs whole on the link, at most kCatOffBoundMs; the poll
    // stops, a transmitter this program keyed is released (with ClosePort, the release goes out
    // whatever keyed it), every frame still queued goes out in order, then CAT OFF, and, with
    // ClosePort, the port closes. CAT OFF is the last word: from then on, until CAT ON (the port
    // closed and opened again meanwhile too), no frame and no request reaches the radio, whoever asks (a result
    // applied while CAT OFF is taken down, its mode echo, writes nothing).
    enum class CatEnd { KeepPortOpen, ClosePort };
    void disconnectCat(CatEnd end);

    // ---- Exchanges ----------------------------------------------------------------------------------
    // An exchange is a request and the wait for its reply, run by the link (link()): on the link
    // thread, or inline on the calling thread. Its wait blocks that thread on the port for at most
    // its bound and handles no event: no handler, dialog or remote command starts in the middle of
    // one. The reads below wait for their own exchange and answer with it: threaded, the window
    // thread waits behind what the link has queued, at most callBoundMs(), and one that ran out
    // answers as unanswered (-1, a give-up). The units further down wait for nothing.
    // True while an exchange waits for its reply: inline, only code run from inside it (the port's
    // tap) can see it true; on the link thread, while a job of the link is queued or running.
    bool exchangeActive() const { return m_link->threaded() ? m_link->busy() : m_inExchange; }
    // Reads the frequency and mode of a VFO; the pass counter of the reply wait starts at
    // `firstPass`. Returns what arrived, or nothing on a give-up that brought no bytes. A valid reply
    // sets the VFO's frequency, and its mode unless a mode frame went out while it was on its way.
    QByteArray readVfo(cat::Vfo vfo, int firstPass, bool *gaveUp);
    // Sends a status request and returns the status byte, or -1 when no answer came.
    int statusRequest(const CatFrame &f);
    // Asks the transmit status and sets transmitting and the power reading from it. Returns the
    // status byte, or -1 when no answer came or the port is closed (nothing then says the radio is
    // transmitting).
    int readTxStatus();
    // Asks the receive status and sets the S reading, busy and the discriminator from it. Returns
    // the status byte, or -1 when no answer came (the readings then stay as they were).
    int readRxStatus();
    // The transmit and receive status into the meters (the receive status only while the transmitter
    // is not transmitting, CAT is on and the link is the CAT port's). Nothing while another exchange
    // waits for its reply.
    void readMeters();
    // Whether the radio may be transmitting now, asked right before a group of frames that retunes
    // it (a scan step, a sweep channel): with a CAT link of its own to ask (port open, CAT on, not the
    // remote client's link) and no exchange waiting, the transmit status is read first. True when the
    // radio says it transmits, this program holds PTT, or, on its own link, the last transmit status
    // read got no answer (a silent radio, an answer still owed): such a radio may be keyed at its
    // microphone. The read emits the radio's signals, whose handlers may end a run: a caller looks
    // whether its run still goes on afterwards.
    bool transmitsNow();

    // ---- Units: steps that run whole on the link, their results coming back later ----------------
    // Each runs as one job of the link; `then` runs on the window thread once its results are in
    // (inline: before the call returns), unless `context` is gone by then.
    //
    // A step that must not be split: the transmit status is read (on the program's own link: port
    // open, CAT on, not the remote client's) and, only when the radio is free, `frames` go out, in
    // order, each noted as a command's frame is; nothing the user does lands between the read and
    // the frames. `then(sent)`: false when the radio said it transmits, the read got no answer
    // (txKnown() tells which) or this program held PTT when the step was asked (the status is read
    // all the same: a run held on it waits for that answer). Off its own link, what is known decides.
    void guardedStep(QObject *context, std::vector<CatFrame> frames, std::function<void(bool sent)> then);
    // The same for frames a collection took, each by the write path it was written with.
    void guardedStep(QObject *context, FrameCollection::Frames frames, std::function<void(bool sent)> then);
    // Ends the units `context` asked for so far (guarded steps, the status and meter reads as units):
    // one still queued sends nothing, and one already on the link sends nothing more, also the
    // frames its status read's answer would have let go; each answers as a step that sent nothing
    // (its `then` gets false, a read's gets -1) unless `context` is gone. Units asked from now on go
    // as ever. Window thread; an activity's stop calls it, so that nothing of a stopped run reaches
    // the radio after its stop.
    void stopUnits(QObject *context);
    // Opens a collection: until it is taken (or its handle ends), every frame written through the
    // frame writer (a command's, a window handler's) is kept in it instead of going out, the
    // writer answering whether the port is open, and nothing of it is noted; a guarded step then
    // sends them as one unit and notes what went out. Frames that key or release the transmitter,
    // CAT ON and CAT OFF go out as ever. Collections nest: a frame goes to the one opened last.
    [[nodiscard]] FrameCollection collectFrames();
    bool collecting() const { return !m_collections.empty(); }
    // readVfo() as a unit: the reply, or nothing on a give-up that brought no bytes.
    void readVfoThen(QObject *context, cat::Vfo vfo, std::function<void(const QByteArray &reply)> then);
    // readMeters() as a unit.
    void readMetersThen(QObject *context, std::function<void()> then);
    // readRxStatus() as a unit: the receive status, or -1.
    void readRxStatusThen(QObject *context, std::function<void(int rx)> then);
    // readTxStatus() and then, when it was answered and says the radio receives, readRxStatus(), as
    // one unit: the two bytes, -1 for one not asked or not answered.
    void readStatusThen(QObject *context, std::function<void(int tx, int rx)> then);
    // The same from what is known, without asking: a run held on it looks again at each signal
    // that may change it (transmitting, PTT, a poll tick that read the status).
    bool mayTransmit() const { return txKnown() != TxKnown::Free; }
    // Why: the radio said it transmits or this program holds PTT (Transmits), or only that the last
    // transmit status read on its own link got no answer (Unanswered). A run that ends on PTT ends
    // on Transmits; on Unanswered it holds until a read is answered.
    enum class TxKnown { Free, Transmits, Unanswered };
    TxKnown txKnown() const;
    // The last transmit status byte (of the poll or of transmitsNow), or -1 when the last request
    // got no answer or the port was closed; the last receive status byte that came (-1 before
    // any): a request without an answer leaves it.
    int lastTxStatus() const { return m_lastTxStatus; }
    int lastRxStatus() const { return m_lastRxStatus; }

    // ---- The poll -------------------------------------------------------------------------------------
    // One poll tick (the poll timer's tick): while the port is open and CAT is on, reads the VFOs in
    // use (the main VFO, or with SAT on the satellite receive and transmit VFOs), and echoes each
    // reply's mode back as a set-mode frame; then reads the meters. A satellite read that gives up
    // without a byte ends the tick there. Nothing while another tick or exchange is under way.
    void poll();
    // The poll timer's tick: the last tick's results, then the next tick.
    void pollDue();
    // The poll's results wait for the next tick's timer while it comes within this time.
    static constexpr int kLazyResultsMs = 100;
    // Holds the poll until the hold ends.
    [[nodiscard]] PollHold holdPoll();
    bool pollHeld() const { return m_pollHolds > 0; }
    // A poll tick is under way.
    bool pollTickActive() const { return m_pollActive || m_link->periodicRunning(); }
    // The poll runs now: CAT is on and nothing holds it.
    bool pollRunning() const { return m_pollTimer->isActive() || m_pollOnLink; }
    // On a threaded link, while the poll runs often (kLazyResultsMs at most), its answers come in
    // time and nothing watches every tick, the link runs the ticks on its own: the window thread
    // is not woken to start them, and a tick that read what the last shown one read, with nothing
    // asked of the link between them, leaves it asleep (one is shown at least every
    // kQuietTickMs). Otherwise the poll's timer on the window thread starts each tick.
    bool pollOnLink() const { return m_pollOnLink; }
    static constexpr int kQuietTickMs = 1000;
    // Every tick's results reach the window thread while the watch lives.
    [[nodiscard]] TickWatch watchEveryTick();
    // The poll interval asked for (the setting); see PollTimer.
    void setPollInterval(int ms);
    // Completed poll ticks, those that left the window asleep too (benchmarks).
    quint64 pollTicks() const { return m_pollTicks + m_quietTicks.load(); }
    // While held (a Doppler correction retunes the transceiver), the poll takes no mode from the
    // radio's replies: no mode echo, and vfoPolled says the mode does not count.
    bool modeEchoHeld() const { return m_modeEchoHeld; }
    void setModeEchoHeld(bool held) { m_modeEchoHeld = held; }
    // The radio answers the poll: false after kUnansweredTicksForSilent ticks in a row whose reads
    // got no valid reply, true again at the next valid reply.
    static constexpr int kUnansweredTicksForSilent = 3;
    bool answering() const { return m_answering; }
    // True when the last readVfo reply may tell the mode (no mode frame went out during its wait).
    bool lastReplyModeCurrent() const { return m_modeFramesSent.load() == m_modeFramesAtRequest; }
    // A request whose answer did not come within its wait leaves the answer owed: no other request
    // goes out until it has come (a late frequency reply is then taken as the VFO's, a late status
    // byte dropped) or the line has been quiet for kOwedQuietMs. So requests never pile up at a
    // radio that answers late, and whatever is written next (a PTT release above all) has at most
    // one request before it. While answers come late the poll slows down, to one tick in
    // kSlowestPollMs at most, and it speeds up again when they come in time.
    static constexpr int kOwedQuietMs = 1000;
    // The least wait for the answer to a guarded step's status read (a sweep's channel, its way
    // home, a scan's step), whatever the pacing: a step is sent only to a radio that said it is
    // free, and an answer that came late on a loaded machine is no radio that may transmit. With
    // the program and the radio's simulator pinned to one core beside busy loops, the machine at
    // load 55, every answer was in within 200 ms (the wait looks at what came before it gives
    // up, so a link thread woken late takes an answer that came in time). Below the owed answer's
    // kOwedQuietMs and the way home's share of kCatOffBoundMs: a silent radio costs a step this
    // once, and the way out's step ends within its share.
    static constexpr int kStepStatusAnswerMs = 600;
    static constexpr int kSlowestPollMs = 1000;
    bool answerOwed() const { return m_owed.due; }
    // About 1/44 s of event pumping, WaitMs between passes: a pause between a handler's steps,
    // never inside an exchange.
    static constexpr int kShortWaitMs = 1000 / 44;
    void shortWait();
    // The bound on a reply wait from PacingLimit: passes of a millisecond each.
    int pacingPasses() const;

    // ---- State ----------------------------------------------------------------------------------------
    // Frequency in Hz (-1 unknown) and mode byte (-1 unknown) of a VFO, as the radio last said or a
    // writer last set.
    qint64 frequency(cat::Vfo vfo) const { return m_freq[index(vfo)]; }
    int mode(cat::Vfo vfo) const { return m_mode[index(vfo)]; }

    bool catOn() const { return m_catOn; }
    bool satOn() const { return m_satOn; }
    bool crossOn() const { return m_crossOn; }
    void setCrossOn(bool on);
    // The crossband repeater on or off: the transceiver stays in satellite mode all along, and while
    // the repeater runs the program counts it as the repeater's (SAT off, CROSS on); at its end SAT
    // is on again.
    void setCrossbandRepeater(bool on);

    // The program's SAT and CROSS switches: on from the press that asks for satellite mode or the
    // crossband repeater until the press that ends it, or until the request is refused. The SAT
    // switch stays on while the crossband repeater holds the transceiver in satellite mode (satOn()
    // is then off); a refused CROSS press is on while its message is up.
    bool satSwitchOn() const { return m_satSwitchOn; }
    bool crossSwitchOn() const { return m_crossSwitchOn; }
    void setSatSwitchOn(bool on);
    void setCrossSwitchOn(bool on);

    // The link goes through the remote-control client (over TCP) instead of the CAT port, as the
    // last meter pass found.
    bool remoteClientLink() const { return m_remoteClientLink; }
    void setRemoteClientLink(bool on);
    // The link is the remote-control client's: the radio here is told CAT OFF and the local poll
    // ends until the next CAT ON.
    void yieldToRemoteClient();

    // The mode each VFO of the window shows (side 0: the main or the satellite receive VFO; side
    // 1: the satellite transmit VFO), as marks: 1 LSB, 2 USB, 4 CW, 8 AM, 16 FM, 32 NAR. They are
    // what a mode button or the radio last gave the VFO; a VFO copy can put marks together that no
    // mode byte has, and before anything is known both VFOs show FM.
    unsigned modeMarks(int side) const { return m_modeMarks[side == 1 ? 1 : 0]; }
    void setModeMarks(int side, unsigned marks);

    // The transmitter as this program keyed it: held, and by what. What keyed it and has not
    // released it yet is the CAT frame or a handshake line; a release undoes exactly this, whatever
    // the PTT line setting says by then.
    enum class PttKey { None, Cat, Rts, Dtr };
    bool txActive() const { return m_txActive; }
    PttKey pttKeyedBy() const { return m_pttKeyedBy; }
    void setTxActive(bool on);

    // Meter readings of the last status replies: the S reading (0..31) while receiving, the power
    // reading (1..31) while transmitting; -1 when there is none. The discriminator shows centred.
    // Transmitting and busy are what the last status replies said; this program's PTT sets
    // transmitting too, until the poll reads otherwise.
    int sReading() const { return m_sReading; }
    int powerReading() const { return m_powerReading; }
    bool discriminatorCentred() const { return m_discCentred; }
    bool transmitting() const { return m_transmitting; }
    bool busy() const { return m_busy; }

    // Tone state of a VFO: the tone-mode byte (DCS, encoder and decoder, encoder, off) last written
    // to it; -1 while unknown.
    int toneMode(cat::Vfo vfo) const { return m_toneMode[index(vfo)]; }
    // The CTCSS tone last set on a VFO, as the code byte its frame carries (the transceiver's own
    // numbering, 00 .. 3F); -1 while unknown.
    int ctcssTone(cat::Vfo vfo) const { return m_ctcssTone[index(vfo)]; }
    // The DCS code last set on a VFO, its three digits read as a decimal number ("023" 23, "754"
    // 754); -1 while unknown.
    int dcsCode(cat::Vfo vfo) const { return m_dcsCode[index(vfo)]; }

    // The repeater shift: the direction byte of the last shift frame written (09 minus, 49 plus,
    // 89 simplex); -1 while unknown. An offset frame leaves it as it is.
    int repeaterShift() const { return m_repeaterShift; }

signals:
    void frequencyChanged(pelorin::cat::Vfo vfo, qint64 hz);
    void modeChanged(pelorin::cat::Vfo vfo, int mode);
    void catOnChanged(bool on);
    void satOnChanged(bool on);
    void crossOnChanged(bool on);
    void satSwitchOnChanged(bool on);
    void crossSwitchOnChanged(bool on);
    void remoteClientLinkChanged(bool on);
    void modeMarksChanged(int side, unsigned marks);
    void txActiveChanged(bool on);
    void pttKeyedByChanged(pelorin::Radio::PttKey key);
    void sReadingChanged(int v);
    void powerReadingChanged(int v);
    void discriminatorCentredChanged(bool on);
    void transmittingChanged(bool on);
    // A release became owed (owed true), or one owed is over (owed false): paid (on the wire), or
    // not (the port closed or the end's own release took over without the line taking it).
    void releaseOwedChanged(bool owed, bool paid);
    // CAT OFF was written (taken) or the line did not take it (the radio may still be under CAT).
    void catOffWent(bool taken);
    void busyChanged(bool on);
    void toneModeChanged(pelorin::cat::Vfo vfo, int toneModeByte);
    void repeaterShiftChanged(int shiftByte);
    void ctcssToneChanged(pelorin::cat::Vfo vfo, int code);
    void dcsCodeChanged(pelorin::cat::Vfo vfo, int code);
    // The poll read a VFO (side 0: the main or satellite receive VFO, 1: the satellite transmit VFO)
    // and stored its frequency and mode. `modeCounts`: the reply may tell the mode (no mode frame
    // went out during its wait and the echo is not held); its mode echo goes out right after this
    // signal.
    void vfoPolled(pelorin::cat::Vfo vfo, int side, bool modeCounts);
    // A poll tick read the meters and ended.
    void polled();
    void answeringChanged(bool on);

private:
    static int index(cat::Vfo vfo) { return int(vfo); }
    friend class RadioStateDoor;
    friend class RadioFlag;
    // The radio's state: set by the commands, the frame writer and the poll (and through the door).
    void storeFrequency(cat::Vfo vfo, qint64 hz);
    void storeMode(cat::Vfo vfo, int mode);
    void storeCatOn(bool on);
    void storeSatOn(bool on);
    void storePttKeyedBy(PttKey key);
    void storeSReading(int v);
    void storePowerReading(int v);
    void storeDiscriminatorCentred(bool on);
    void storeTransmitting(bool on);
    void storeBusy(bool on);
    void storeToneMode(cat::Vfo vfo, int toneModeByte);
    void storeCtcssTone(cat::Vfo vfo, int code);
    void storeDcsCode(cat::Vfo vfo, int code);
    void storeRepeaterShift(int shiftByte);
    // Sets the state a set frame that went out changed.
    void noteWritten(const CatFrame &f);

    // What a job on the link works with, taken on the window thread when it is asked for.
    struct LinkParams {
        int pacing = 0;  // pacingPasses()
        int pollMs = 0;
        bool binaryCat = false;
        bool catOn = false, satOn = false, remote = false, transmitting = false;
    };
    LinkParams linkParams() const;
    // The bound on the window thread's wait for one exchange of its own behind a tick.
    int callBoundMs() const;
    // A handshake line of the port, set on the link in order with the frames (urgent: ahead of
    // them); a raise that keys the transmitter is tagged a key, which a release drops.
    void setLine(char line, bool on, bool urgent = false, CatLink::Tag tag = CatLink::Tag::None);
    bool lineRaised(char line) const;
    static FatalRelease fatalReleaseFor(PttLine line);

    // ---- The link's side: these run in a job of the link (inline: on the calling thread) -----------
    // Writes the bytes of a frame; true when every byte went out. Notes nothing. A write that gives
    // way to a release asked is written again once the release is paid, however many are asked
    // meanwhile; false only for a real failure (the port gone, the line held past its bound, CAT
    // OFF before it) or a key that gave way to its release.
    bool writeOut(const CatFrame &f, WritePath path, bool binaryCat);
    bool writeBytes(const CatFrame &f, WritePath path, bool binaryCat);
    // CAT OFF went out (or is about to), or CAT ON ended it: the one place where the
    // link's flag changes, and with it the release the port holds for a program that dies. CAT OFF is
    // the last word on the line: from it on the release writes no frame (a PTT line is still dropped).
    void setLinkCatOff(bool off);
    void publishFatalRelease();
    // Waits until `want` bytes are in, at most `ms`, blocked on the port: no event is handled
    // meanwhile. False when the time ran out first (or a drain cut the wait short).
    bool replyWait(int want, int ms);
    // The reply wait of a request; on a give-up the radio gets kShortWaitMs more (a reply that
    // completes then is still taken in), and the answer is false all the same.
    bool awaitReply(int want, int ms);
    // One frequency read and one status request, with what they found delivered to the state.
    QByteArray exchangeVfo(cat::Vfo vfo, int firstPass, const LinkParams &p, bool *gaveUp);
    // The radio gets PollMs and the pacing passes to answer, and at least `leastWaitMs`.
    int exchangeStatus(const CatFrame &f, const LinkParams &p, int leastWaitMs = 0);
    // Waits until no answer is owed on the line any more (one came, or its bound passed), at most
    // kOwedQuietMs and a little, on the clock in place and in real time: true when the line is free
    // to ask, false when the time ran out or a drain, CAT OFF or a closed port came first.
    bool awaitLineSettled();
    int linkTxStatus(const LinkParams &p, int leastWaitMs = 0);
    int linkRxStatus(const LinkParams &p);
    // The receive status into the meters (while not transmitting, CAT on and the link the port's).
    void linkRxMeter(const LinkParams &p, bool transmitting);
    void linkMeters(const LinkParams &p);
    // One whole poll tick.
    void linkTick(const LinkParams &p);
    // One VFO of a poll tick: true when a valid reply came. `gaveUp` and `bytes` as the read left them.
    bool pollVfo(cat::Vfo vfo, int side, int firstPass, const LinkParams &p, bool *gaveUp, qsizetype *bytes);
    // Ends an exchange: the frames asked for during it (inline) go out now, in order.
    void endExchange();
    // Writes the frames queued behind an exchange, in order, while the port is open.
    void flushPending();
    // Marks the answer of `request` (just made, of `vfo` for a frequency read) as owed; `got` is
    // what of it came.
    void owe(const CatFrame &request, cat::Vfo vfo, const QByteArray &got);
    // What a late answer that came was the answer to.
    struct Settled {
        enum Kind { None, Vfo, TxStatus, RxStatus } kind = None;
        cat::Vfo vfo = cat::Vfo::Main;  // Vfo: whose frequency reply was taken
    };
    // Takes in what came of an owed answer. True when none is owed any more and the line is free for
    // a request; `settled` then says what answer came, if one did.
    bool settleOwed(Settled *settled = nullptr);

    // ---- The window thread's side of the results -------------------------------------------------
    // The transmit status of a read into transmitting and the meters.
    void takeTxStatus(int tx);
    // The squelch, S reading and discriminator of a receive status byte.
    void takeRxStatus(int rx);
    void noteTickAnswered(bool answered);
    // Slows the poll down after a tick with a late answer, back to its interval after one without.
    void slowPoll(bool late);
    // The poll timer runs exactly while CAT is on and nothing holds it.
    void updatePoll();
    // After the interval, the pause or the watches changed: where the ticks run (threaded), and
    // whether their results may wait.
    void updatePollPlace();
    // Lets the poll's results wait for the next tick while it comes soon (threaded link).
    void updateLazyResults();
    friend void endPollHold(Radio &radio);
    void releaseHold();
    friend void endTickWatch(Radio &radio);
    void releaseWatch();
    // The link's periodic job while the link runs the poll: one tick, and whether the window
    // thread is to see its results.
    bool linkPollTick();
    // Hands what a tick on the link reads of the window thread's state over to it.
    void sharePollParams();
    // The link's: takes what came in, noting it for the tick being traced.
    QByteArray takeInput();
    // Inline: writes a frame now, without looking at a waiting exchange, and notes it.
    bool writeNow(const CatFrame &f, WritePath path);

    CatLink *m_link = nullptr;
    CommPort *m_port = nullptr;
    PollTimer *m_pollTimer = nullptr;
    bool m_pollWanted = false;  // CAT ON asked for the poll, CAT OFF ended it
    int m_pollHolds = 0;
    bool m_pollActive = false;  // a tick is under way
    int m_tickWatches = 0;
    bool m_pollByHand = false;  // a test's: the link never runs the ticks
    bool m_pollOnLink = false;  // the link runs the ticks (see pollOnLink)
    int m_pollOnLinkMs = 0;     // ... at this interval
    bool m_modeEchoHeld = false;
    quint64 m_pollTicks = 0;
    int m_unansweredTicks = 0;
    bool m_answering = true;
    int m_lastTxStatus = -1, m_lastRxStatus = -1;
    bool m_inExchange = false;  // the link's: a request waits for its reply
    // The link's: the last status read said nothing of the radio for a reason of the line, not the
    // radio's (not asked while an earlier answer was owed, or a late reply ran into its answer).
    bool m_statusUnclear = false;
    bool m_linkCatOff = false;  // the link's: CAT OFF went out, nothing more until CAT ON (a new opening too)
    FatalRelease m_linkRelease;  // the link's: the release armed for PttLine, before CAT OFF withdraws its frame
    bool m_catOffQueued = false;  // CAT OFF was asked: no frame is asked of the link until CAT ON
    // Closes of the port queued on the link and not yet run (CAT OFF that closes the port): the port
    // still looks open meanwhile, and an opening goes behind them.
    std::shared_ptr<std::atomic<int>> m_closesQueued = std::make_shared<std::atomic<int>>(0);
    bool m_openTimedOut = false;  // the last opening: the link did not come to it in time
    struct Pending {
        CatFrame frame;
        WritePath path;
    };
    std::vector<Pending> m_pending;  // inline: frames asked for while an exchange waited
    friend class FrameCollection;
    std::vector<std::shared_ptr<FrameCollection::Frames>> m_collections;  // open collections, the last one collects
    void endCollection(const std::shared_ptr<FrameCollection::Frames> &frames);
    // The flag that stopUnits() raises for the units `context` asks from now on (see there).
    using UnitStop = std::shared_ptr<std::atomic<bool>>;
    UnitStop unitStopOf(QObject *context);
    std::vector<std::pair<QPointer<QObject>, UnitStop>> m_unitStops;
    struct Owed {
        bool due = false;
        bool vfoRead = false;  // a frequency read; else a status request
        std::uint8_t op = 0;   // the request's opcode
        cat::Vfo vfo = cat::Vfo::Main;
        qint64 quietSinceMs = 0;  // when the request went out or a byte of its answer last came
        quint64 modeFrames = 0;   // mode frames written when the request went out
        QByteArray got;           // what of the answer came so far
    };
    std::mutex m_pollParamsMutex;
    LinkParams m_pollParams;         // the window thread's state as the link's ticks read it
    std::atomic<quint64> m_quietTicks{0};  // ticks on the link that left the window asleep
    bool m_tracingTick = false;      // the link's: a tick on the link notes what it reads ...
    QByteArray m_tickTrace;          // ... here
    QByteArray m_shownTrace;         // the link's: the trace of the last tick the window saw
    qint64 m_shownAtMs = 0;          // ... and when
    Owed m_owed;                     // the link's
    bool m_lateThisTick = false;     // the link's: an answer of this poll tick came late or is still owed
    quint64 m_linkModeFrames = 0;    // the link's: mode frames asked when its last read went out
    PttLine m_pttLine = PttLine::Cat;
    bool m_programEnding = false;
    bool m_lineRts = false, m_lineDtr = false;  // the handshake lines as last asked
    std::atomic<quint64> m_modeFramesSent{0};   // mode-set frames asked so far
    quint64 m_modeFramesAtRequest = 0;          // ... when the last read frame went out

    std::array<qint64, 3> m_freq{-1, -1, -1};
    std::array<int, 3> m_mode{-1, -1, -1};
    std::array<int, 3> m_toneMode{-1, -1, -1};
    int m_repeaterShift = -1;
    std::array<int, 3> m_ctcssTone{-1, -1, -1};
    std::array<int, 3> m_dcsCode{-1, -1, -1};
    bool m_catOn = false, m_satOn = false, m_crossOn = false;
    bool m_satSwitchOn = false, m_crossSwitchOn = false, m_remoteClientLink = false;
    std::array<unsigned, 2> m_modeMarks{0, 0};
    bool m_txActive = false;
    PttKey m_pttKeyedBy = PttKey::None;
    int m_sReading = -1, m_powerReading = -1;
    bool m_discCentred = false, m_transmitting = false, m_busy = false;
    bool m_releaseOwed = false;  // the window's, as the link last said
    // The link's: writes the PTT release as a debt, trying until the line takes it whole.
    void payRelease(bool binaryCat);
    void storeReleaseOwed(bool owed, bool paid);
    // The pause between two tries at a release the line holds (each try waits for room itself).
    static constexpr int kReleaseRetryMs = 20;
};

// A member of a window that reads and writes one on/off value of the radio's state as 0 or 1, as the
// window's code always has: `CatOn == 1`, `SatOn = 0`. The radio holds the value and signals changes.
class RadioFlag {
public:
    enum class Which { Cat, Sat, Cross };
    RadioFlag(Radio *radio, Which which) : m_radio(radio), m_which(which) { }
    RadioFlag(const RadioFlag &) = delete;
    RadioFlag &operator=(const RadioFlag &other) { return *this = int(other); }
    RadioFlag &operator=(int v)
    {
        switch (m_which) {
        case Which::Cat:
            m_radio->storeCatOn(v != 0);
            break;
        case Which::Sat:
            m_radio->storeSatOn(v != 0);
            break;
        case Which::Cross:
            m_radio->setCrossOn(v != 0);
            break;
        }
        return *this;
    }
    operator int() const
    {
        switch (m_which) {
        case Which::Cat:
            return m_radio->catOn() ? 1 : 0;
        case Which::Sat:
            return m_radio->satOn() ? 1 : 0;
        case Which::Cross:
            return m_radio->crossOn() ? 1 : 0;
        }
        return 0;
    }

private:
    Radio *m_radio;
    Which m_which;
};

// The one door to the radio's state that bypasses its commands: a remote-control client mirrors the
// server's radio through it (its own CAT link is off), and tests put a radio into a state with it.
class RadioStateDoor {
public:
    explicit RadioStateDoor(Radio &radio) : m_radio(radio) { }
    void setFrequency(cat::Vfo vfo, qint64 hz) { m_radio.storeFrequency(vfo, hz); }
    void setMode(cat::Vfo vfo, int mode) { m_radio.storeMode(vfo, mode); }
    void setCatOn(bool on) { m_radio.storeCatOn(on); }
    void setSatOn(bool on) { m_radio.storeSatOn(on); }
    void setPttKeyedBy(Radio::PttKey key) { m_radio.storePttKeyedBy(key); }
    void setSReading(int v) { m_radio.storeSReading(v); }
    void setPowerReading(int v) { m_radio.storePowerReading(v); }
    void setDiscriminatorCentred(bool on) { m_radio.storeDiscriminatorCentred(on); }
    void setTransmitting(bool on) { m_radio.storeTransmitting(on); }
    void setBusy(bool on) { m_radio.storeBusy(on); }
    void setToneMode(cat::Vfo vfo, int toneModeByte) { m_radio.storeToneMode(vfo, toneModeByte); }
    void setCtcssTone(cat::Vfo vfo, int code) { m_radio.storeCtcssTone(vfo, code); }
    void setDcsCode(cat::Vfo vfo, int code) { m_radio.storeDcsCode(vfo, code); }
    void setRepeaterShift(int shiftByte) { m_radio.storeRepeaterShift(shiftByte); }
    // The poll's timer itself, for a test that runs the ticks by hand.
    PollTimer &pollTimer() { return *m_radio.m_pollTimer; }
    // The test runs the ticks itself: the link never runs them on its own, and the window
    // thread's timer is stopped.
    void pollByHand()
    {
        m_radio.m_pollByHand = true;
        m_radio.updatePoll();
        m_radio.m_pollTimer->stop();
    }
    // The poll runs on its own again, as in the program.
    void pollOnItsOwn()
    {
        m_radio.m_pollByHand = false;
        m_radio.updatePoll();
    }

private:
    Radio &m_radio;
};

}  // namespace pelorin
