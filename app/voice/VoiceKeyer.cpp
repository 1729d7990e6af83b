#include "voice/VoiceKeyer.h"

#include "core/Activity.h"
#include "platform/DataFolder.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "platform/SoundOut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <utility>

namespace pelorin::voice {

namespace {

VoiceKeyer *g_keyer = nullptr;

const QString kApp = QStringLiteral("Vantorel");
const QString kSection = QStringLiteral("VoiceTX");
const QString kEmpty = QStringLiteral(" - empty - ");
const QString kOn = QStringLiteral("on"), kOff = QStringLiteral("off");

QString descriptionSection(VoiceFile kind)
{
    return kind == VoiceFile::Announcement ? QStringLiteral("VoiceTXAN") : QStringLiteral("VoiceTXID");
}

int countOf(VoiceFile kind) { return kind == VoiceFile::Announcement ? kAnnouncements : kIds; }

QString idKey(int n) { return QStringLiteral("10minID%1").arg(n); }

bool storedOn(const QString &key) { return SettingsStore::get(kApp, kSection, key, QString()) == kOn; }

void storeOn(const QString &key, bool on) { SettingsStore::save(kApp, kSection, key, on ? kOn : kOff); }

qint64 msOf(qsizetype samples, int rate, int channels)
{
    return rate > 0 && channels > 0 ? (qint64(samples) * 1000 + qint64(rate) * channels - 1) / (qint64(rate) * channels)
                                    : 0;
}

// Reads a recording; an unreadable one counts as missing (empty samples).
WaveData readRecording(const QString &path)
{
    WaveData data;
    if (!QFileInfo::exists(path) || !wave::read(path, &data))
        data.samples.clear();
    return data;
}

// The widest sound a recording may ask of the output: anything beyond is no recording of ours and
// would only make the output refuse to open.
constexpr int kMinPlayRate = 1000, kMaxPlayRate = 192000, kMaxPlayChannels = 8;

// Whether a recording that exists can be played, checked before anything is keyed for it; else
// why not.
bool playable(const QString &path, WaveData *data, QString *why)
{
    if (!wave::read(path, data, why))
        return false;
    if (data->sampleRate < kMinPlayRate || data->sampleRate > kMaxPlayRate || data->channels > kMaxPlayChannels) {
        *why = QStringLiteral("%1 is %2 Hz with %3 channels, which cannot be played")
                   .arg(path)
                   .arg(data->sampleRate)
                   .arg(data->channels);
        return false;
    }
    if (data->samples.size() < data->channels) {
        *why = QStringLiteral("%1 holds no samples").arg(path);
        return false;
    }
    return true;
}

// Puts `from` in the place of `to` in one step where the file system allows it.
bool replaceFile(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    // A system that does not replace on rename: the old file goes first.
    return QFile::remove(to) && QFile::rename(from, to);
}

}  // namespace

QString voiceFolder() { return programFolder() + QStringLiteral("/VoiceTX"); }

QString voiceFilePath(VoiceFile kind, int n)
{
    return voiceFolder() +
           (kind == VoiceFile::Announcement ? QStringLiteral("/Announcement%1.wav") : QStringLiteral("/id%1.wav"))
               .arg(n);
}

QString secondsText(qint64 ms) { return QString::number(double(ms) / 1000.0, 'g', 15); }

VoiceKeyer::VoiceKeyer(Radio &radio, Activity *activity, SoundOut *sound, QObject *parent)
    : QObject(parent), m_radio(radio), m_radioAlive(&radio), m_activity(activity), m_soundOverride(sound)
{
    g_keyer = this;
    connect(&m_in, &SoundIn::block, this, &VoiceKeyer::takeBlock);
}

VoiceKeyer::~VoiceKeyer()
{
    exit();
    if (m_openSound)
        m_openSound->close();
    if (g_keyer == this)
        g_keyer = nullptr;
}

VoiceKeyer *VoiceKeyer::existing() { return g_keyer; }

void VoiceKeyer::load()
{
    QDir().mkpath(voiceFolder());
    for (int n = 0; n < kIds; ++n)
        m_currentPath = voiceFilePath(VoiceFile::Id, n);
    for (int n = 0; n < kAnnouncements; ++n)
        m_currentPath = voiceFilePath(VoiceFile::Announcement, n);
    for (int n = 0; n < kIds; ++n)
        m_idSelected[size_t(n)] = storedOn(idKey(n));
    m_txOnPlay = storedOn(idKey(kIds));
    m_busyHold = storedOn(QStringLiteral("BusyID"));
    m_delayMs = 0;
    if (!m_idRunning) {
        m_idCountShown = false;
        setCount(1);
    }
    emit idSelectionChanged();
    emit statusChanged();
}

void VoiceKeyer::setTxOnPlay(bool on)
{
    m_txOnPlay = on;
    storeOn(idKey(kIds), on);
}

void VoiceKeyer::setDelayMs(int ms)
{
    ms = std::clamp(ms, 0, kMaxDelayMs);
    m_delayMs = (ms + kDelayStepMs / 2) / kDelayStepMs * kDelayStepMs;
}

void VoiceKeyer::setBusyHold(bool on)
{
    m_busyHold = on;
    storeOn(QStringLiteral("BusyID"), on);
}

bool VoiceKeyer::selectId(int n, bool on)
{
    if (n < 0 || n >= kIds)
        return false;
    if (on && fileExists(VoiceFile::Id, n)) {
        SettingsStore::Batch batch(kApp);
        for (int k = 0; k < kIds; ++k) {
            m_idSelected[size_t(k)] = k == n;
            storeOn(idKey(k), k == n);
        }
        emit idSelectionChanged();
        return true;
    }
    m_idSelected[size_t(n)] = false;
    emit idSelectionChanged();
    if (on)
        msgBox(QStringLiteral(" Wave-file not found ! Please record an announcement for ID %1 ! ").arg(n + 1),
               MsgIcon::Critical, QStringLiteral("FT847-Vantorel VoiceTX: "));
    storeOn(idKey(n), false);
    return false;
}

bool VoiceKeyer::fileExists(VoiceFile kind, int n) const
{
    return n >= 0 && n < countOf(kind) && QFileInfo(voiceFilePath(kind, n)).isFile();
}

QString VoiceKeyer::shownDescription(VoiceFile kind, int n) const
{
    if (!fileExists(kind, n))
        return kEmpty;
    return SettingsStore::get(kApp, descriptionSection(kind), QString::number(n), QString());
}

void VoiceKeyer::storeDescription(VoiceFile kind, int n, const QString &text)
{
    if (n >= 0 && n < countOf(kind))
        SettingsStore::save(kApp, descriptionSection(kind), QString::number(n), text);
}

// ---- Recording -----------------------------------------------------------------------------------

std::optional<VoiceFile> VoiceKeyer::recordingKind() const
{
    return m_rec ? std::optional<VoiceFile>(m_rec->kind) : std::nullopt;
}

bool VoiceKeyer::openRecording(VoiceFile kind, int n)
{
    if (m_rec || m_playing || n < 0 || n >= countOf(kind))
        return false;
    // The capture runs from here until the recording is closed: a sound input gives its first samples
    // a second or so after it opens, and "record" must take the sound from the moment it is pressed.
    if (!m_in.open({kWaveRate, 16}, kWaveRate * 2 / 10)) {
        msgBox(QStringLiteral("No sound input: nothing can be recorded.\n%1").arg(m_in.lastError()),
               MsgIcon::Exclamation);
        return false;
    }
    QDir().mkpath(voiceFolder());
    const QString path = voiceFilePath(kind, n);
    const QString temp = path + QStringLiteral(".part");
    QFile::remove(temp);  // left by a run that ended while recording
    QString why;
    if (!m_writer.open(temp, false, kWaveRate, &why)) {
        m_in.close();
        msgBox(QStringLiteral("The recording cannot be opened.\n%1").arg(why), MsgIcon::Exclamation);
        return false;
    }
    m_rec = Recording{kind, n, path, temp};
    m_currentPath = path;
    emit recordingChanged(true);
    emit statusChanged();
    return true;
}

bool VoiceKeyer::record()
{
    if (!m_rec || m_rec->failed || m_writing || m_playing)
        return false;
    if (!m_in.isOpen() && !m_in.open({kWaveRate, 16}, kWaveRate * 2 / 10)) {
        msgBox(QStringLiteral("No sound input: nothing can be recorded.\n%1").arg(m_in.lastError()),
               MsgIcon::Exclamation);
        return false;
    }
    m_writing = true;
    m_rec->recorded = true;
    emit capturingChanged(true);
    return true;
}

void VoiceKeyer::takeBlock(const QByteArray &bytes)
{
    if (!m_rec || !m_writing)
        return;  // the capture runs on between the takes, unwritten
    if (!m_writer.write(reinterpret_cast<const qint16 *>(bytes.constData()), bytes.size() / 2)) {
        m_rec->failed = true;
        stop();
        msgBox(QStringLiteral("The recording could not be written: the old recording is kept."), MsgIcon::Exclamation);
        return;
    }
    emit statusChanged();
}

void VoiceKeyer::stop()
{
    if (m_writing) {
        m_writing = false;
        m_writer.flush();
        emit capturingChanged(false);
        emit statusChanged();
    }
    if (m_playing && !m_run.isId)
        stopPlayback();
}

bool VoiceKeyer::listen()
{
    if (!m_rec || capturing() || m_playing || !m_writer.flush())
        return false;
    Run run;
    run.listen = true;
    run.paths = QStringList{m_rec->temp};
    run.data = readRecording(m_rec->temp);
    if (run.data.samples.isEmpty() || !soundReady(run.data))
        return false;
    return beginRun(std::move(run));
}

bool VoiceKeyer::saveRecording()
{
    if (!m_rec)
        return false;
    stop();
    m_in.close();
    const Recording rec = *m_rec;
    const bool anything = m_writer.samplesWritten() > 0;
    m_writer.close();
    m_rec.reset();
    bool saved = !rec.failed && anything;
    if (rec.failed || !anything) {
        QFile::remove(rec.temp);  // nothing new: the old recording stays
        if (!rec.failed)
            msgBox(rec.recorded ? QStringLiteral("No sound came from the sound input: nothing was recorded, so "
                                                 "nothing was saved.")
                                : QStringLiteral("Nothing was recorded, so nothing was saved."),
                   MsgIcon::Exclamation);
    } else if (!replaceFile(rec.temp, rec.path)) {
        QFile::remove(rec.temp);
        msgBox(QStringLiteral("The recording could not be saved as %1.").arg(rec.path), MsgIcon::Exclamation);
        saved = false;
    }
    emit recordingChanged(false);
    emit statusChanged();
    return saved;
}

void VoiceKeyer::discardRecording()
{
    if (!m_rec)
        return;
    stop();
    m_in.close();
    m_writer.close();
    QFile::remove(m_rec->temp);
    m_rec.reset();
    emit recordingChanged(false);
    emit statusChanged();
}

// ---- Playback ------------------------------------------------------------------------------------

SoundOut *VoiceKeyer::soundFor(const WaveData &data)
{
    return m_soundOverride ? m_soundOverride : &SoundOut::shared({data.sampleRate, data.channels});
}

bool VoiceKeyer::soundReady(const WaveData &data)
{
    SoundOut *sound = soundFor(data);
    if (sound == m_openSound)
        return true;
    // Every play tries again (the sound server may be back); the user hears of it once until it opens.
    if (!sound->open()) {
        if (!std::exchange(m_soundFailed, true))
            msgBox(QStringLiteral("No sound output: the recordings cannot be played.\n%1").arg(sound->lastError()));
        return false;
    }
    m_soundFailed = false;
    if (m_openSound)
        m_openSound->close();
    m_openSound = sound;
    return true;
}

bool VoiceKeyer::play(VoiceFile kind, int n)
{
    if (m_playing || m_rec || n < 0 || n >= countOf(kind))
        return false;
    Run run;
    run.key = m_txOnPlay;
    run.paths = QStringList{voiceFilePath(kind, n)};
    // A file that is there but cannot be played is told, and nothing is keyed for it; a missing
    // file keys, waits and releases all the same.
    if (QFileInfo::exists(run.paths.front())) {
        QString why;
        if (!playable(run.paths.front(), &run.data, &why)) {
            msgBox(QStringLiteral("The recording cannot be played; nothing was keyed.\n%1").arg(why),
                   MsgIcon::Exclamation);
            return false;
        }
    }
    // Without sound nothing is keyed.
    if (!run.data.samples.isEmpty() && !soundReady(run.data))
        return false;
    m_currentPath = run.paths.front();
    emit statusChanged();
    return beginRun(std::move(run));
}

bool VoiceKeyer::beginRun(Run run)
{
    m_run = std::move(run);
    m_playing = true;
    m_keyed = false;
    const quint64 generation = ++m_runGeneration;
    emit playingChanged(true);
    auto afterDelay = [this, generation] { afterKeyOut(generation, [this] { playStep(); }); };
    if (m_run.isId) {
        keyWhenTaking(generation, afterDelay);
    } else if (m_run.key) {
        setTxLamp(true);
        m_run.showedTx = true;
        runAfter(this, kKeyWaitMs, [this, generation, afterDelay] {
            if (generation != m_runGeneration)
                return;
            keyWhenTaking(generation, afterDelay);
        });
    } else if (m_run.listen) {
        playStep();
    } else {
        afterDelay();
    }
    return true;
}

void VoiceKeyer::keyIfAllowed()
{
    // Never over a transmission held by someone else: only what this playback keys, it releases.
    if (m_radioAlive && m_radio.pttKeyedBy() == Radio::PttKey::None && !m_radio.txActive())
        m_keyed = m_radio.keyPtt();
}

void VoiceKeyer::keyWhenTaking(quint64 generation, std::function<void()> then)
{
    // Keyed only once the output is seen to take the stream: a sound server that hangs plays
    // nothing, and the transmitter would send seconds of carrier with nothing on it. A missing file
    // keys, waits and releases as ever.
    if (m_run.data.samples.isEmpty()) {
        keyIfAllowed();
        return then();
    }
    soundFor(m_run.data)->whenTaking(this, [this, generation, then](bool taking, bool serverAnswers) {
        if (generation != m_runGeneration)
            return;
        if (!taking)
            return notSent(QStringLiteral("The recording was not sent: the sound output took nothing for %1 s (%2); "
                                          "PTT was not keyed.")
                               .arg(SoundOut::kTakeWaitMs / 1000.0)
                               .arg(SoundOut::serverWords(serverAnswers)));
        keyIfAllowed();
        then();
    });
}

void VoiceKeyer::notSent(const QString &why)
{
    finishRun(true);
    if (!std::exchange(m_toldNotSent, true))
        showMsgBox(why, MsgIcon::Exclamation);
}

void VoiceKeyer::afterKeyOut(quint64 generation, std::function<void()> then)
{
    // A key asked while a poll exchange waits for its reply goes out after that exchange; the delay
    // and the sound start from then.
    if (generation != m_runGeneration)
        return;
    if (m_keyed && m_radioAlive && m_radio.exchangeActive())
        return runAfter(this, 1, [this, generation, then] { afterKeyOut(generation, then); });
    if (m_delayMs > 0)
        return runAfter(this, m_delayMs, [this, generation, then] {
            if (generation == m_runGeneration)
                then();
        });
    then();
}

void VoiceKeyer::releaseIfKeyed()
{
    if (!m_keyed)
        return;
    m_keyed = false;
    if (m_radioAlive)
        m_radio.releasePtt();
}

void VoiceKeyer::playStep()
{
    if (m_run.data.samples.isEmpty())
        return fileDone();  // a missing file plays nothing
    SoundOut *sound = soundFor(m_run.data);
    if (sound != m_openSound && !soundReady(m_run.data))
        return fileDone();
    qint64 mark = 0;
    if (!sound->play(m_run.data.samples, &mark)) {
        msgBox(QStringLiteral("The sound output refused the recording %1.").arg(m_run.paths.value(m_run.index)),
               MsgIcon::Exclamation);
        return finishRun(true);  // the device failed: released at once
    }
    m_run.lengthMs = msOf(m_run.data.samples.size(), m_run.data.sampleRate, m_run.data.channels);
    m_run.startedMs = monotonicMs();
    m_run.sounding = true;
    const quint64 generation = m_runGeneration;
    emit statusChanged();
    auto status = std::make_shared<std::function<void()>>();
    *status = [this, generation, weak = std::weak_ptr(status)] {
        if (generation != m_runGeneration || !m_run.sounding)
            return;
        emit statusChanged();
        if (auto next = weak.lock())
            runAfter(this, kStatusMs, [next] { (*next)(); });
    };
    runAfter(this, kStatusMs, [status] { (*status)(); });
    // The release waits until the device has played the last sample, not only until it was handed over.
    // What the device did not play by then is dropped, and the user told.
    sound->whenHeard(this, mark, m_run.lengthMs, [this, generation](bool heard, bool serverAnswers) {
        if (generation != m_runGeneration)
            return;
        if (!heard)
            return notSent(QStringLiteral("The recording was not sent whole: the sound output did not play it (%1); "
                                          "PTT was released.%2")
                               .arg(SoundOut::serverWords(serverAnswers), SoundOut::heldWords(serverAnswers)));
        m_toldNotSent = false;  // a later failure is told again
        fileDone();
    });
}

void VoiceKeyer::fileDone()
{
    m_run.sounding = false;
    releaseIfKeyed();
    // The next ID of the run, if any: keyed again, after the delay.
    while (m_run.isId && ++m_run.index < m_run.paths.size()) {
        QString why;
        if (!playable(m_run.paths[m_run.index], &m_run.data, &why) || !soundReady(m_run.data))
            continue;  // gone or spoilt since it was chosen: nothing keyed for it
        const quint64 generation = ++m_runGeneration;
        keyWhenTaking(generation, [this, generation] { afterKeyOut(generation, [this] { playStep(); }); });
        return;
    }
    finishRun(true);
}

void VoiceKeyer::finishRun(bool resumeId)
{
    ++m_runGeneration;
    m_run.sounding = false;
    releaseIfKeyed();
    const bool wasId = m_run.isId;
    if (m_run.showedTx)
        setTxLamp(false);
    m_run = Run{};
    if (m_playing) {
        m_playing = false;
        emit playingChanged(false);
    }
    emit statusChanged();
    // The ID's period runs on from its start; what the ID showed goes with it.
    if (wasId && resumeId && m_idRunning && m_idShowedTx) {
        setTxLamp(false);
        m_idShowedTx = false;
    }
}

void VoiceKeyer::stopPlayback()
{
    if (!m_playing)
        return;
    if (m_openSound)
        m_openSound->clear();
    finishRun(false);
}

qint64 VoiceKeyer::positionMs() const
{
    if (m_playing && m_run.sounding)
        return std::clamp(monotonicMs() - m_run.startedMs, qint64(0), m_run.lengthMs);
    if (m_rec)
        return msOf(m_writer.samplesWritten(), kWaveRate, 1);
    return 0;
}

qint64 VoiceKeyer::lengthMs() const
{
    if (m_playing && m_run.sounding)
        return m_run.lengthMs;
    if (m_rec)
        return msOf(m_writer.samplesWritten(), kWaveRate, 1);
    return 0;
}

// ---- Station identification ----------------------------------------------------------------------

void VoiceKeyer::setCount(qint64 seconds)
{
    m_idSeconds = seconds;
    emit idSecondsChanged(seconds);
}

void VoiceKeyer::setIdLamp(bool shown, bool warning)
{
    if (shown == m_idLampShown && warning == m_idLampWarning)
        return;
    m_idLampShown = shown;
    m_idLampWarning = warning;
    emit idLampChanged();
}

void VoiceKeyer::setTxLamp(bool on)
{
    if (m_activity)
        m_activity->setOn(Activity::Tx, on);
}

void VoiceKeyer::scheduleTick()
{
    const quint64 generation = ++m_tickGeneration;
    // The next second of the period, counted from its start: a tick that came late does not put
    // the ones after it later.
    const qint64 due = m_idPeriodStartMs + m_idSeconds * kIdTickMs;
    runAfter(this, int(std::clamp<qint64>(due - monotonicMs(), 0, kIdTickMs)), [this, generation] {
        if (generation == m_tickGeneration && m_idRunning)
            idTick();
    });
}

void VoiceKeyer::startId()
{
    if (playingId())
        stopPlayback();
    m_idCountShown = true;
    m_idPeriodStartMs = monotonicMs();
    setCount(1);
    setIdLamp(true, false);
    if (m_idShowedTx) {
        setTxLamp(false);
        m_idShowedTx = false;
    }
    if (!m_idRunning) {
        m_idRunning = true;
        emit idRunningChanged(true);
    }
    scheduleTick();
}

void VoiceKeyer::stopId()
{
    ++m_tickGeneration;
    if (playingId())
        stopPlayback();
    setIdLamp(false, true);
    if (m_idShowedTx) {
        setTxLamp(false);
        m_idShowedTx = false;
    }
    if (m_idRunning) {
        m_idRunning = false;
        emit idRunningChanged(false);
    }
}

void VoiceKeyer::idTick()
{
    if (!m_idRunning)
        return;
    // The second of the period now begun (more than one on from the last when the ticks were held up).
    const qint64 s = std::max(m_idSeconds + 1, (monotonicMs() - m_idPeriodStartMs) / kIdTickMs + 1);
    if (s > kIdDueAfter && !idHeld()) {
        // The ID is due: a new period begins on this second, and the ID goes out.
        m_idPeriodStartMs += (s - 1) * kIdTickMs;
        setCount(1);
        setIdLamp(m_idLampShown, false);
        sendId();
        return scheduleTick();
    }
    setCount(s);
    bool shown = m_idLampShown;
    if (s >= kIdWarnFrom && s < kIdTxLampFrom)
        shown = s % 2 == 0;
    else if (s == kIdTxLampFrom || s == kIdTxLampFrom + 1)
        shown = true;
    setIdLamp(shown, s >= kIdWarnFrom);
    if (s >= kIdTxLampFrom) {
        setTxLamp(true);
        m_idShowedTx = true;
    }
    scheduleTick();
}

bool VoiceKeyer::idHeld() const
{
    // While the squelch is open (on request), while a playback runs or a recording is open.
    return (m_busyHold && m_radio.busy()) || m_playing || m_rec.has_value();
}

void VoiceKeyer::sendId()
{
    Run run;
    run.isId = true;
    run.key = true;
    for (int n = 0; n < kIds; ++n) {
        if (m_idSelected[size_t(n)])
            run.paths << voiceFilePath(VoiceFile::Id, n);
    }
    // The first ID that can be played; a missing file keys nothing.
    for (; run.index < run.paths.size(); ++run.index) {
        QString why;
        if (playable(run.paths[run.index], &run.data, &why) && soundReady(run.data))
            break;
    }
    if (run.index >= run.paths.size()) {
        if (m_idShowedTx)
            setTxLamp(false);
        m_idShowedTx = false;
        return;
    }
    beginRun(std::move(run));
}

void VoiceKeyer::exit()
{
    stopId();
    stopPlayback();
    discardRecording();
}

}  // namespace pelorin::voice
