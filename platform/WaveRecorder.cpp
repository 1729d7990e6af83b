/*
 * Runs one open sound through a scratch file of little-endian 16-bit samples: open() fills it,
 * take() appends input blocks to it, play() reads from it and save() copies it behind a fresh
 * header. m_dataBytes is its length, from which frames() and the times follow. Recording is
 * tracked as a list of takes in input frame numbers, so a take can outlast the Recording mode
 * until its last samples arrive. Delayed callbacks carry a generation number, and raising the
 * counter makes the pending ones void.
 */
#include "platform/WaveRecorder.h"

#include "platform/Pump.h"
#include "platform/SoundOut.h"
#include "platform/WaveFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QVector>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace pelorin {

namespace {

// The most sound a wave file's 32-bit sizes can say.
constexpr qint64 kMaxDataBytes = qint64(std::numeric_limits<quint32>::max()) - 36;
// save() copies in pieces of this size, so a long sound is not loaded whole.
constexpr qint64 kCopyChunk = 1 << 20;

}  // namespace

WaveRecorder::WaveRecorder(QObject *parent) : QObject(parent)
{
    connect(&m_in, &SoundIn::block, this, &WaveRecorder::take);
}

WaveRecorder::~WaveRecorder() { close(); }

bool WaveRecorder::fail(const QString &why)
{
    m_error = why;
    return false;
}

// Signals go out only on a real change, after m_mode holds the new value.
void WaveRecorder::setMode(Mode m)
{
    if (m_mode == m)
        return;
    m_mode = m;
    emit modeChanged(m);
    emit statusUpdate();
}

// The earlier sound is closed before the new file is looked at, so a failure leaves the device not
// open. The members are filled only once the scratch file holds all the samples.
bool WaveRecorder::open(const QString &path, int newRate)
{
    close();
    WaveData data;
    if (QFile::exists(path)) {
        QString why;
        if (!wave::read(path, &data, &why))
            return fail(why);
    } else {
        data.sampleRate = newRate;
        data.channels = 1;
        data.bits = 16;
    }
    if (data.sampleRate <= 0 || data.channels < 1)
        return fail(QStringLiteral("%1 has no sound format that can be played").arg(path));
    // The scratch file lies beside the file when it can (a long recording is not held in a memory
    // file system), else in the temporary folder.
    auto scratch =
        std::make_unique<QTemporaryFile>(QFileInfo(path).dir().filePath(QStringLiteral(".recording-XXXXXX.raw")));
    if (!scratch->open())
        scratch = std::make_unique<QTemporaryFile>();
    // The first scratch file is already open here if it could be made; only its replacement still
    // needs open().
    if (!scratch->isOpen() && !scratch->open())
        return fail(QStringLiteral("No room for a recording: %1").arg(scratch->errorString()));
    QByteArray bytes(data.samples.size() * 2, Qt::Uninitialized);
    // Kept in the byte order of a wave file, so save() can copy the bytes unchanged. An 8-bit file
    // has been widened by now and is saved as 16-bit.
    for (qsizetype i = 0; i < data.samples.size(); ++i)
        qToLittleEndian<qint16>(data.samples[i], bytes.data() + 2 * i);
    if (scratch->write(bytes) != bytes.size())
        return fail(QStringLiteral("No room for a recording: %1").arg(scratch->errorString()));
    m_scratch = std::move(scratch);
    m_fileName = path;
    m_rate = data.sampleRate;
    m_channels = data.channels;
    m_dataBytes = bytes.size();
    m_position = 0;
    m_unsaved = false;
    m_error.clear();
    // The mode comes before scheduleStatus(), which does nothing while the device is not open.
    setMode(Mode::Stopped);
    ++m_statusGeneration;
    scheduleStatus();
    return true;
}

// The input is opened before the take begins, since beginTake() asks it for the current frame.
// Samples reach the file later, through take().
bool WaveRecorder::record()
{
    if (!isOpen())
        return fail(QStringLiteral("No file is open"));
    if (m_mode == Mode::Recording)
        return true;
    if (m_channels != 1)
        return fail(QStringLiteral("%1 is not mono: nothing can be recorded into it").arg(m_fileName));
    if (m_dataBytes >= kMaxDataBytes)
        return fail(QStringLiteral("The recording is as long as a wave file can be"));
    if (m_mode == Mode::Playing)
        endPlay(true);
    if (!openInput())
        return false;
    beginTake();
    m_position = frames();
    setMode(Mode::Recording);
    return true;
}

void WaveRecorder::beginTake()
{
    // Before the input has delivered anything its first sample counts as this moment's.
    Take t;
    t.fromMs = monotonicMs();
    t.from = m_in.frameAtMs(t.fromMs);
    // A negative frame means the input cannot place the moment yet. The take then starts at frame
    // 0, and marking it placed keeps take() from moving it.
    t.fromPlaced = t.from < 0;
    t.from = std::max<qint64>(0, t.from);
    m_takes.push_back(t);
}

// Does nothing when the last take has already ended. A take with samples still on their way stays
// in m_takes, and take() finishes it.
void WaveRecorder::endTake()
{
    if (m_takes.empty() || m_takes.back().untilMs >= 0)
        return;
    Take &t = m_takes.back();
    t.untilMs = monotonicMs();
    const qint64 at = m_in.frameAtMs(t.untilMs);
    // The end is kept from falling before the start; it stays -1 when the input cannot place it.
    if (at >= 0)
        t.until = std::max(t.from, at);
    if (t.until >= 0 && t.until <= m_in.emittedFrames())
        m_takes.pop_back();  // all of it is in
}

bool WaveRecorder::openInput()
{
    // At 22050 Hz this is 1102 frames, or 2204 bytes. The minimum of one frame matters for rates
    // below 20 Hz, where the division gives 0.
    const int blockBytes = std::max(1, m_rate * kBlockMs / 1000) * 2;
    // Once open, the capture runs on in this format: a second open() finds it running. A new
    // capture counts its frames from 0 again: takes of an earlier one are over.
    if (!m_in.isOpen())
        m_takes.clear();
    if (!m_in.open(SoundInFormat{m_rate, 16}, blockBytes))
        return fail(m_in.lastError());
    return true;
}

// The input closes once nothing needs it: not armed, not recording and every take's end is in.
void WaveRecorder::releaseInput()
{
    // Ending the take comes first, since it may empty m_takes and so let the input close at once.
    endTake();
    if (!m_armed && m_takes.empty())
        m_in.close();
}

bool WaveRecorder::arm()
{
    if (!isOpen())
        return fail(QStringLiteral("No file is open"));
    if (m_channels != 1)
        return fail(QStringLiteral("%1 is not mono: nothing can be recorded into it").arg(m_fileName));
    if (!openInput())
        return false;
    m_armed = true;
    return true;
}

// Takes still waiting for samples keep the input running; take() closes it after the last of them.
void WaveRecorder::disarm()
{
    m_armed = false;
    if (m_mode != Mode::Recording && m_takes.empty())
        m_in.close();
}

// Cuts each block down to the frames that belong to a take. With a take from frame 1000 and a
// block covering 800 to 1902, the first 200 frames are skipped and 902 are appended.
void WaveRecorder::take(const QByteArray &bytes)
{
    if (!m_scratch || m_takes.empty())
        return;
    const qint64 first = m_in.blockFrame(), end = first + bytes.size() / 2;
    // Noted before anything is appended, so that a position standing at the end moves along with
    // late samples while one moved elsewhere stays put.
    const bool atEnd = m_position >= frames();
    bool ok = true;
    for (Take &t : m_takes) {
        // The delivery of this block is the first since the moments not placed by one after them
        // yet: one in the same millisecond tells nothing more.
        const qint64 deliveredAt = m_in.deliveredAtMs();
        if (!t.fromPlaced) {
            if (deliveredAt > t.fromMs)
                t.from = std::max(t.from, m_in.frameAtMs(t.fromMs));
            t.fromPlaced = true;
        }
        if (t.untilMs >= 0 && !t.untilPlaced) {
            if (deliveredAt > t.untilMs || t.until < 0)
                t.until = std::max(t.until, m_in.frameAtMs(t.untilMs));
            // An end placed before the start becomes an empty take.
            t.until = std::max(t.until, t.from);
            t.untilPlaced = true;
        }
        // For a block wholly outside the take, until is not above from and nothing is copied.
        const qint64 from = std::max(first, t.from), until = t.until < 0 ? end : std::min(end, t.until);
        // Frames of the take that passed uncaptured (the input was being opened, or opened anew)
        // stand as silence, so that what follows stays where it was heard.
        const qint64 gapFrom = std::max(t.from, t.next), gapUntil = std::min(from, until < 0 ? from : until);
        // A take from frame 1000 whose first block begins at 3000 gets 2000 frames of silence,
        // 4000 bytes, before it.
        if (ok && gapUntil > gapFrom)
            ok = append(QByteArray((gapUntil - gapFrom) * 2, '\0'));
        if (ok && until > from)
            ok = append(bytes.mid((from - first) * 2, (until - from) * 2));
        t.next = std::max(t.next, std::max(from, until));
    }
    // A take is finished once the stream has reached its end; one without a placed end remains.
    std::erase_if(m_takes, [end](const Take &t) { return t.until >= 0 && t.until <= end; });
    if (m_mode == Mode::Recording || atEnd)
        m_position = frames();
    if (!ok) {
        // After a failed append no take can go on, so all are dropped and a running recording
        // stops.
        m_takes.clear();
        if (m_mode == Mode::Recording)
            setMode(Mode::Stopped);
    }
    if (m_takes.empty() && m_mode != Mode::Recording && !m_armed) {
        // Not from inside the input's own delivery.
        runAfter(this, 0, [this] {
            // Checked again, because record() or arm() may have been called before this runs.
            if (m_takes.empty() && m_mode != Mode::Recording && !m_armed)
                m_in.close();
        });
    }
}

// Appends samples to the sound; false (with lastError()) when they could not all be kept.
bool WaveRecorder::append(const QByteArray &bytes)
{
    const qint64 room = kMaxDataBytes - m_dataBytes;
    // Rounded down to whole samples: room for 5 bytes takes 4.
    const QByteArray kept = bytes.size() > room ? bytes.left(room & ~qint64(1)) : bytes;
    // play() and save() move the scratch file's position, so each append seeks to the end of the
    // sound first.
    if (!m_scratch->seek(m_dataBytes) || m_scratch->write(kept) != kept.size()) {
        m_error = QStringLiteral("The recording could not be kept: %1").arg(m_scratch->errorString());
        return false;
    }
    m_dataBytes += kept.size();
    m_unsaved = m_unsaved || !kept.isEmpty();
    if (kept.size() < bytes.size()) {
        m_error = QStringLiteral("The recording is as long as a wave file can be");
        return false;
    }
    return true;
}

qint64 WaveRecorder::positionMs() const
{
    switch (m_mode) {
    case Mode::NotOpen:
        return 0;
    case Mode::Recording:
        return lengthMs();
    case Mode::Playing:
        // During play m_position stays at the starting point and the clock supplies the rest,
        // capped at the length: started at 2000 ms and running for 1500 ms in a 3000 ms sound,
        // this gives 3000.
        return std::min(lengthMs(), msOf(m_position) + (monotonicMs() - m_playStartedMs));
    default:
        return msOf(m_position);
    }
}

qint64 WaveRecorder::lengthMs() const { return isOpen() ? msOf(frames()) : 0; }

// Loads everything from the position to the end and hands it over in one go. The end is then found
// by a timer, not reported by the output.
bool WaveRecorder::play()
{
    if (!isOpen())
        return fail(QStringLiteral("No file is open"));
    if (m_mode == Mode::Playing)
        return true;
    if (m_mode == Mode::Recording) {
        releaseInput();
        setMode(Mode::Stopped);
    }
    if (m_position >= frames())
        m_position = 0;
    const qint64 left = frames() - m_position;
    if (left <= 0)
        return fail(QStringLiteral("There is nothing to play"));
    QVector<qint16> samples(left * m_channels);
    // Positions count frames, so frame 100 of a stereo sound lies at byte 400.
    if (!m_scratch->seek(m_position * 2 * m_channels) ||
        m_scratch->read(reinterpret_cast<char *>(samples.data()), samples.size() * 2) != samples.size() * 2)
        return fail(QStringLiteral("The recording could not be read back: %1").arg(m_scratch->errorString()));
    // Converts in place from the scratch file's byte order to the machine's; on a little-endian
    // machine the values do not change.
    for (qint16 &s : samples)
        s = qFromLittleEndian<qint16>(&s);
    SoundOut &out = SoundOut::shared(SoundFormat{m_rate, m_channels});
    if (!out.open())
        return fail(out.lastError());
    if (!out.play(samples)) {
        out.close();
        return fail(QStringLiteral("The sound output refused the sound"));
    }
    m_out = &out;
    m_playStartedMs = monotonicMs();
    const quint64 generation = ++m_playGeneration;
    // Rounded up so the timer does not fire before the sound's length has passed: 22051 frames at
    // 22050 Hz give 1001 ms.
    const int ms = int((left * 1000 + m_rate - 1) / m_rate);
    setMode(Mode::Playing);
    runAfter(this, ms, [this, generation] {
        // endPlay() has raised the counter if this play was paused, stopped or moved, so an old
        // timer must not end a newer play.
        if (generation != m_playGeneration)
            return;
        m_position = frames();
        // Unlike a pause or stop, a natural end does not clear the output. Position and mode are
        // settled before done() is emitted, so its receivers can start another play.
        endPlay(false);
        setMode(Mode::Stopped);
        emit done();
    });
    return true;
}

// The counter is raised even when no output is held, which voids any pending end timer. Mode and
// position are left to the caller.
void WaveRecorder::endPlay(bool clear)
{
    ++m_playGeneration;
    if (!m_out)
        return;
    if (clear)
        m_out->clear();
    m_out->close();
    m_out = nullptr;
}

bool WaveRecorder::pause()
{
    if (m_mode == Mode::Playing) {
        // Read while the mode is still Playing, since positionMs() follows the clock only in that
        // mode.
        m_position = frameOf(positionMs());
        endPlay(true);
    } else if (m_mode == Mode::Recording) {
        releaseInput();
    } else {
        return fail(QStringLiteral("Nothing plays or records"));
    }
    m_pausedFrom = m_mode;
    setMode(Mode::Paused);
    return true;
}

// Stopping while already stopped or paused also succeeds. A recording's last samples may still be
// added afterwards by take().
bool WaveRecorder::stop()
{
    switch (m_mode) {
    case Mode::NotOpen:
        return fail(QStringLiteral("No file is open"));
    case Mode::Playing:
        m_position = frameOf(positionMs());
        endPlay(true);
        break;
    case Mode::Recording:
        releaseInput();
        break;
    default:
        break;
    }
    setMode(Mode::Stopped);
    return true;
}

bool WaveRecorder::save(const QString &path)
{
    if (!isOpen())
        return fail(QStringLiteral("No file is open"));
    const QString target = path.isEmpty() ? m_fileName : path;
    if (m_mode == Mode::Recording)
        stop();
    // The file is replaced only once the new one is there whole.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("%1 cannot be written: %2").arg(target, file.errorString()));
    bool ok = file.write(wave::header(m_rate, m_channels, quint32(m_dataBytes))) == 44 && m_scratch->seek(0);
    for (qint64 done = 0; ok && done < m_dataBytes;) {
        const QByteArray chunk = m_scratch->read(std::min(kCopyChunk, m_dataBytes - done));
        // An empty read before the expected length counts as a failure, which also keeps the loop
        // from running on without progress.
        ok = !chunk.isEmpty() && file.write(chunk) == chunk.size();
        done += chunk.size();
    }
    if (!ok || !file.commit()) {
        // The reason is fetched before cancelWriting() touches the file object.
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(QStringLiteral("%1 could not be written whole: %2").arg(target, why));
    }
    // The target becomes the open file's name, so a later save() without a path goes there too.
    m_fileName = target;
    m_unsaved = false;
    return true;
}

// Takes are dropped, not finished, and the mode changes last, so receivers of modeChanged() see
// the members already cleared.
void WaveRecorder::close()
{
    if (!isOpen())
        return;
    endPlay(true);
    m_armed = false;
    m_takes.clear();
    m_in.close();
    m_scratch.reset();
    m_fileName.clear();
    m_dataBytes = 0;
    m_position = 0;
    m_unsaved = false;
    ++m_statusGeneration;
    setMode(Mode::NotOpen);
}

// Clamps the frame to the sound, so callers may pass values beyond either end. A running play is
// cut off and begun again from the new place.
void WaveRecorder::setPositionFrame(qint64 frame)
{
    const bool playing = m_mode == Mode::Playing;
    if (playing)
        endPlay(true);
    m_position = std::clamp<qint64>(frame, 0, frames());
    if (playing) {
        // Set directly, without a signal, because play() returns at once while the mode is
        // Playing.
        m_mode = Mode::Stopped;  // and on from there
        if (!play())
            setMode(Mode::Stopped);
    } else {
        emit statusUpdate();
    }
}

bool WaveRecorder::prev()
{
    if (!isOpen() || m_mode == Mode::Recording)
        return fail(QStringLiteral("The position cannot be moved now"));
    setPositionFrame(0);
    return true;
}

bool WaveRecorder::next()
{
    if (!isOpen() || m_mode == Mode::Recording)
        return fail(QStringLiteral("The position cannot be moved now"));
    setPositionFrame(frames());
    return true;
}

bool WaveRecorder::back()
{
    if (!isOpen() || m_mode == Mode::Recording)
        return fail(QStringLiteral("The position cannot be moved now"));
    // From 2500 ms this goes to 1500 ms; from 400 ms the result is negative and is clamped to the
    // start.
    setPositionFrame(frameOf(positionMs()) - frameOf(kStepMs));
    return true;
}

bool WaveRecorder::step()
{
    if (!isOpen() || m_mode == Mode::Recording)
        return fail(QStringLiteral("The position cannot be moved now"));
    setPositionFrame(frameOf(positionMs()) + frameOf(kStepMs));
    return true;
}

// Checks buttonEnabled() before running the command; Eject has none here and gives false.
bool WaveRecorder::press(Button b)
{
    if (!buttonEnabled(b))
        return false;
    switch (b) {
    case Prev:
        return prev();
    case Next:
        return next();
    case Play:
        return play();
    case Pause:
        return pause();
    case Back:
        return back();
    case Step:
        return step();
    case Stop:
        return stop();
    case Record:
        return record();
    case Eject:
        return false;
    }
    return false;
}

void WaveRecorder::setAutoEnable(bool on)
{
    m_autoEnable = on;
    emit statusUpdate();
}

void WaveRecorder::setButtonEnabled(Button b, bool on)
{
    m_buttons[size_t(b)] = on;
    emit statusUpdate();
}

void WaveRecorder::setAllButtonsEnabled(bool on)
{
    m_buttons.fill(on);
    emit statusUpdate();
}

// Without automatic handling the stored flags decide, and they start out false. Otherwise the mode
// decides, and Record also needs a mono sound when stopped or paused.
bool WaveRecorder::buttonEnabled(Button b) const
{
    if (!m_autoEnable)
        return m_buttons[size_t(b)];
    const bool sound = frames() > 0, mono = m_channels == 1;
    switch (m_mode) {
    case Mode::NotOpen:
        return false;
    case Mode::Stopped:
        // Moving and playing need at least one frame, while Record is available on an empty mono
        // sound.
        return b == Record ? mono : (b == Prev || b == Next || b == Back || b == Step || b == Play) && sound;
    case Mode::Playing:
        return b != Play && b != Record && b != Eject;
    case Mode::Recording:
        return b == Pause || b == Stop;
    case Mode::Paused:
        return b == Record ? mono : b != Pause && b != Eject;
    }
    return false;
}

// A negative interval counts as 0, which turns the updates off. Raising the counter ends the old
// timer chain, which would otherwise run beside the new one.
void WaveRecorder::setUpdateInterval(int ms)
{
    m_updateMs = std::max(0, ms);
    ++m_statusGeneration;
    scheduleStatus();
}

// Each timer fires once and schedules the next, so the chain ends by itself when the device closes
// or the interval becomes 0.
void WaveRecorder::scheduleStatus()
{
    if (!isOpen() || m_updateMs <= 0)
        return;
    const quint64 generation = m_statusGeneration;
    runAfter(this, m_updateMs, [this, generation] {
        if (generation != m_statusGeneration)
            return;
        emit statusUpdate();
        scheduleStatus();
    });
}

}  // namespace pelorin
