// The wave recorder: manual recording, the watch that records while the squelch is open or the
// transmitter is held, and playing a saved file, on one wave audio device. It lives for the run; its
// window ("frmwav") is a view of it. The main window attaches its radio, displays and activity; the
// REC lamp is the activity's Rec.
//
// The watch follows the radio's signals: it records while (the squelch source is on and the radio is
// busy) or (the transmit source is on and the transmitter is held), gives "record" as that begins and
// "stop" as it ends, so that every piece of one watch goes into one file, which Save / Stop writes.
// Save / Stop, closing the file or the window end the watch at once; there is never a second one.
// The recorder keys nothing.
//
// While manual recording is on or the watch runs, the sound input runs without a break and only
// the takes are written, so that each keeps its start (an input's first samples come a second or so
// after it opens). Without a sound input neither starts; a recording with no sound writes no file.
#pragma once

#include "core/ActivityStops.h"
#include "platform/WaveRecorder.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace pelorin {

class Activity;
class Radio;
class VfoDisplays;

namespace voice {

// The recordings' folder: "Voicerecorder" in the program folder.
QString recorderFolder();
// The date and time of a recording's name as the locale writes them: its short date with the year in
// four digits, its short time with the seconds.
QString recordingDate(const QDate &date, const QLocale &locale);
QString recordingTime(const QTime &time, const QLocale &locale);

class Recorder : public QObject {
    Q_OBJECT
public:
    // Idle: nothing armed. Manual: manual recording on. Watching: the watch runs. Loaded: a saved file
    // is open for playing.
    enum class State { Idle, Manual, Watching, Loaded };

    // The program's recorder.
    static Recorder &instance();
    explicit Recorder(QObject *parent = nullptr);
    ~Recorder() override;

    // The station it works on, until its radio goes.
    void attach(Radio &radio, VfoDisplays &displays, Activity &activity);

    // Where the date and time of a name come from (tests).
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    void setLocale(const QLocale &locale) { m_locale = locale; }

    // ---- The watch's sources ("recording when squelch opens", "recording when transmitting") ----------
    bool squelchSource() const { return m_squelch; }
    void setSquelchSource(bool on);
    bool txSource() const { return m_tx; }
    void setTxSource(bool on);

    // ---- State ----------------------------------------------------------------------------------------------
    State state() const { return m_state; }
    // The open file's full path as the window shows it; empty when there is none.
    QString recordingPath() const { return m_path; }
    // The REC lamp.
    bool lampOn() const { return m_lamp; }
    // True while the watch has given "record" and not yet "stop".
    bool triggered() const { return m_triggered; }
    WaveRecorder &device() { return m_device; }
    // A new recording's path: the folder, "Manual_", VFO1's frequency, the date and time, ".wav".
    QString newRecordingPath() const;

    // ---- What the window's controls do ---------------------------------------------------------------------
    // The manual box let go, ticked or not.
    void setManual(bool on);
    // "save file as" with the chosen file: saved and closed, or (with one message why) kept open.
    bool saveAs(const QString &path);
    // "save file as" or "Load saved file" cancelled.
    void dialogCancelled();
    // "Start timer": false (and nothing changes) while a watch runs or another state is armed; false
    // after a message when the sound input does not open.
    bool startWatch();
    // "Save / Stop ": the watch ends, the open recording is saved under its name and closed (with no
    // sound in it, closed after a message, no file written).
    void saveAndStop();
    // "Load saved file" with the chosen file.
    bool load(const QString &path);
    // "close loaded file": the open file is closed, its unsaved sound dropped.
    void closeFile();
    // "Exit", and the window closing by any means.
    void exit();

signals:
    void stateChanged();

private:
    void setState(State s);
    void setLamp(bool on);
    void setPath(const QString &path);
    bool radioTransmitting() const;
    void follow();
    void detach();
    // Opens a new recording at `path`, or keeps one with unsaved sound open; false after a message.
    bool openRecording(const QString &path);
    // Starts the sound input for the open recording; false after a message, the recording closed
    // unless it holds unsaved sound.
    bool armInput();
    // True, after a message, when the open recording holds no sound: it is closed, nothing written.
    bool nothingToSave();

    WaveRecorder m_device;
    QPointer<Radio> m_radio;
    QPointer<VfoDisplays> m_displays;
    QPointer<Activity> m_activity;
    QList<QMetaObject::Connection> m_connections;
    std::function<QDateTime()> m_now;
    QLocale m_locale;
    State m_state = State::Idle;
    QString m_path;
    bool m_squelch = true, m_tx = false;
    bool m_lamp = false;
    bool m_triggered = false;
    bool m_recordFailureSaid = false;
    // Every way out of the program cuts a playing file off; a recording goes on into its file.
    ActivityStop m_activityStop{ActivityStop::Stage::WavePlayer, [this] {
                                    if (m_device.mode() == WaveRecorder::Mode::Playing)
                                        m_device.stop();
                                }};
};

}  // namespace voice
}  // namespace pelorin
