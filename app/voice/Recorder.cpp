/*
 * Drives one wave audio device through four states, keeping the REC lamp and the shown path in
 * step. Manual recording and the watch start alike: lamp on, recording opened, sound input
 * started, and only then the path and the new state published. While the watch runs, the radio's
 * change signals lead to follow(), which gives record or stop when the wanted condition changes.
 * Device buttons are set before setState(), because its signal makes the window read them.
 */
#include "voice/Recorder.h"

#include "core/Activity.h"
#include "core/Radio.h"
#include "platform/DataFolder.h"
#include "platform/MessageBox.h"
#include "voice/RecordingName.h"
#include "windows/VfoDisplays.h"

#include <QDir>

namespace pelorin::voice {

namespace {

// The status line's refresh while a file is open.
constexpr int kStatusMs = 100;

}  // namespace

QString recorderFolder() { return QDir(programFolder()).filePath(QStringLiteral("Voicerecorder")); }

QString recordingDate(const QDate &date, const QLocale &locale)
{
    // With the pattern dd.MM.yy, 7 March 2024 becomes 07.03.2024. A pattern that already has yyyy
    // is left alone, since replacing each yy in it would double the year.
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // A two-digit year is widened, so that names keep the century and sort within it.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return locale.toString(date, format);
}

QString recordingTime(const QTime &time, const QLocale &locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // A short format such as HH:mm becomes HH:mm:ss, so two recordings made within the same minute
    // still differ in their time.
    if (!format.contains(QLatin1Char('s')))
        format.replace(QLatin1String("mm"), QLatin1String("mm:ss"));
    return locale.toString(time, format);
}

Recorder &Recorder::instance()
{
    static Recorder *recorder = new Recorder;  // lives for the run, past the main window
    return *recorder;
}

Recorder::Recorder(QObject *parent) : QObject(parent), m_now([] { return QDateTime::currentDateTime(); }) { }

Recorder::~Recorder() { detach(); }

void Recorder::attach(Radio &radio, VfoDisplays &displays, Activity &activity)
{
    // Drops the links to an earlier station first; otherwise a second attach would leave two sets
    // of connections calling follow().
    detach();
    m_radio = &radio;
    m_displays = &displays;
    m_activity = &activity;
    m_activity->setOn(Activity::Rec, m_lamp);
    m_connections << connect(&radio, &Radio::busyChanged, this, &Recorder::follow);
    m_connections << connect(&radio, &Radio::transmittingChanged, this, &Recorder::follow);
    m_connections << connect(&radio, &Radio::pttKeyedByChanged, this, &Recorder::follow);
    m_connections << connect(&radio, &QObject::destroyed, this, &Recorder::detach);
    // A radio that is already busy or transmitting sends no change signal, so its present
    // condition is read once here.
    follow();
}

void Recorder::detach()
{
    for (const auto &c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_radio = nullptr;
    m_displays = nullptr;
    m_activity = nullptr;
    follow();  // with no radio to follow, a watch's recording pauses until one is attached
}

void Recorder::setState(State s)
{
    // The sound input runs while manual recording is on or the watch runs, and only then.
    if (s != State::Manual && s != State::Watching)
        m_device.disarm();
    // The disarm above runs even when the state stays the same; only the signal depends on a
    // change.
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged();
}

bool Recorder::armInput()
{
    if (m_device.arm())
        return true;
    msgBox(QStringLiteral("Nothing can be recorded: %1").arg(m_device.lastError()), MsgIcon::Exclamation);
    // A recording opened just now goes again, unwritten; one carried on with its sound stays open.
    if (!m_device.unsaved())
        m_device.close();
    // Both callers set their state only after this succeeds, so it is still Idle and only the path
    // and lamp are taken back.
    setPath(QString());
    setLamp(false);
    return false;
}

bool Recorder::nothingToSave()
{
    // A file saved earlier has nothing unsaved but does have a length, so both must be missing
    // before it counts as empty.
    if (m_device.unsaved() || m_device.lengthMs() > 0)
        return false;
    msgBox(QStringLiteral("Nothing was recorded: no file was written."), MsgIcon::Information);
    m_device.close();
    return true;
}

void Recorder::setLamp(bool on)
{
    m_lamp = on;
    if (m_activity)
        m_activity->setOn(Activity::Rec, on);
}

void Recorder::setPath(const QString &path)
{
    if (m_path == path)
        return;
    m_path = path;
    // The state signal also announces a new path. A caller that changes both sends it twice, and
    // the first time listeners still see the old state.
    emit stateChanged();
}

void Recorder::setSquelchSource(bool on)
{
    m_squelch = on;
    follow();
}

void Recorder::setTxSource(bool on)
{
    m_tx = on;
    follow();
}

bool Recorder::radioTransmitting() const
{
    return m_radio && (m_radio->transmitting() || m_radio->pttKeyedBy() != Radio::PttKey::None);
}

void Recorder::follow()
{
    if (m_state != State::Watching)
        return;
    const bool wanted = m_radio && ((m_squelch && m_radio->busy()) || (m_tx && radioTransmitting()));
    // Acts on changes only: with both sources on, if busy ends while the PTT is still held, wanted
    // stays true and the take goes on unbroken. m_triggered is set before record(), so a failed
    // start is not tried again until the condition has ended and come back.
    if (wanted && !m_triggered) {
        m_triggered = true;
        if (!m_device.record() && !m_recordFailureSaid) {
            m_recordFailureSaid = true;
            msgBox(QStringLiteral("Nothing can be recorded: %1").arg(m_device.lastError()));
        }
    } else if (!wanted && m_triggered) {
        m_triggered = false;
        if (m_device.mode() == WaveRecorder::Mode::Recording)
            m_device.stop();
    }
}

QString Recorder::newRecordingPath() const
{
    const QString vfo1 = m_radio && m_displays ? vfoCaption(*m_radio, *m_displays, 0) : QString();
    // One reading of the clock serves both parts; two readings around midnight could join the old
    // date to 00:00:00.
    const QDateTime now = m_now();
    return QDir(recorderFolder())
        .filePath(recordingFileName(vfo1, recordingDate(now.date(), m_locale), recordingTime(now.time(), m_locale)));
}

bool Recorder::openRecording(const QString &path)
{
    // A recording left open with sound not saved yet is carried on, never dropped by a new one.
    if (m_device.isOpen() && m_device.unsaved() && m_device.channels() == 1) {
        // The given path is not used in this case, which is why the callers ask the device for the
        // file name afterwards.
        m_device.stop();
        return true;
    }
    if (!m_device.open(path)) {
        msgBox(QStringLiteral("The recording cannot be opened: %1").arg(m_device.lastError()));
        return false;
    }
    return true;
}

void Recorder::setManual(bool on)
{
    if (!on) {
        if (m_state != State::Manual)
            return;
        setLamp(false);
        // The recording stays open, but nothing goes on with the lamp off and the buttons gone.
        if (m_device.isOpen())
            m_device.stop();
        m_device.setAutoEnable(false);
        m_device.setAllButtonsEnabled(false);
        setPath(QString());
        setState(State::Idle);
        return;
    }
    if (m_state != State::Idle)
        return;
    setLamp(true);
    if (!openRecording(newRecordingPath())) {
        setLamp(false);
        return;
    }
    // The file's name shows only once it can be recorded into.
    if (!armInput())
        return;
    setPath(m_device.fileName());
    m_device.setUpdateInterval(kStatusMs);
    m_device.setAutoEnable(false);
    m_device.setAllButtonsEnabled(false);
    // Back, Step and Eject stay off during manual recording.
    for (WaveRecorder::Button b : {WaveRecorder::Prev, WaveRecorder::Next, WaveRecorder::Play, WaveRecorder::Pause,
                                   WaveRecorder::Stop, WaveRecorder::Record})
        m_device.setButtonEnabled(b, true);
    setState(State::Manual);
}

bool Recorder::saveAs(const QString &path)
{
    if (m_state == State::Watching || m_state == State::Loaded)
        return false;
    m_device.setAllButtonsEnabled(false);
    if (nothingToSave()) {
        setPath(QString());
        setLamp(false);
        setState(State::Idle);
        return false;
    }
    if (!m_device.save(path)) {
        msgBox(QStringLiteral("The recording was not saved: %1").arg(m_device.lastError()));
        // The recording stays open with its path still shown, and since Idle also allows saveAs(),
        // saving can be tried again.
        setState(State::Idle);
        return false;
    }
    m_device.close();
    setPath(QString());
    setLamp(false);
    setState(State::Idle);
    return true;
}

void Recorder::dialogCancelled()
{
    // Only manual recording ends on a cancelled dialog, which also stops the sound input; from
    // Idle nothing changes.
    if (m_state == State::Manual) {
        m_device.setAllButtonsEnabled(false);
        setState(State::Idle);
    }
}

bool Recorder::startWatch()
{
    if (m_state != State::Idle)
        return false;  // never a second watch
    setLamp(true);
    if (!openRecording(newRecordingPath())) {
        setLamp(false);
        return false;
    }
    if (!armInput())
        return false;
    setPath(m_device.fileName());
    m_device.setAutoEnable(false);
    m_device.setAllButtonsEnabled(false);
    m_device.setUpdateInterval(kStatusMs);
    m_triggered = false;
    m_recordFailureSaid = false;
    setState(State::Watching);
    // follow() does nothing outside Watching, so it comes after setState(). If the squelch source
    // is on and the radio already busy, the first take starts at once.
    follow();
    return true;
}

void Recorder::saveAndStop()
{
    if (m_state == State::Loaded)
        return;
    setLamp(false);
    m_triggered = false;
    if (m_device.isOpen() && !nothingToSave()) {
        m_device.stop();
        if (m_device.save())
            m_device.close();
        else
            msgBox(QStringLiteral("The recording was not saved: %1").arg(m_device.lastError()));
    }
    m_device.setAllButtonsEnabled(false);
    // After a failed save the file is still open, so its name stays in view; otherwise the path is
    // cleared.
    setPath(m_device.isOpen() ? m_device.fileName() : QString());
    setState(State::Idle);
}

bool Recorder::load(const QString &path)
{
    if (m_state != State::Idle)
        return false;
    if (m_device.isOpen() && m_device.unsaved() &&
        msgBox(
            QStringLiteral("The recording %1 has not been saved. Drop it and load %2?").arg(m_device.fileName(), path),
            MsgIcon::Question, kAppTitle, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
    if (!m_device.open(path)) {
        msgBox(QStringLiteral("The file cannot be loaded: %1").arg(m_device.lastError()));
        setPath(QString());
        return false;
    }
    m_device.setUpdateInterval(kStatusMs);
    m_device.setAutoEnable(true);
    setPath(path);
    setState(State::Loaded);
    return true;
}

void Recorder::closeFile()
{
    m_triggered = false;
    m_device.close();
    m_device.setAutoEnable(false);
    m_device.setAllButtonsEnabled(false);
    setPath(QString());
    setState(State::Idle);
}

void Recorder::exit()
{
    // closeFile() leaves the lamp alone, so it is put out separately.
    closeFile();
    setLamp(false);
}

}  // namespace pelorin::voice
