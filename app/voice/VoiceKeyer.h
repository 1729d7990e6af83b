// The voice keyer: ten announcements and four station IDs recorded as wave files in the data
// folder's "VoiceTX", each with a description, played back with the transmitter keyed around them on
// request, and the ten-minute station identification. It lives for the run; its window is a view.
//
// A playback is a state machine on single-shot timers: key, wait for the key to go out and the
// delay, play, release once the device has played the file's last sample. One playback at a time. PTT is keyed only when the radio shows none held and
// released only when this playback keyed it; every way out (end, missing file, device error, stop,
// exit) releases it. A recording goes to a file of its own and replaces the old one only on save.
#pragma once

#include "core/ActivityStops.h"
#include "core/Radio.h"
#include "platform/SoundIn.h"
#include "platform/WaveFile.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace pelorin {

class Activity;
class SoundOut;

namespace voice {

enum class VoiceFile { Announcement, Id };
inline constexpr int kAnnouncements = 10;
inline constexpr int kIds = 4;
inline constexpr int kMaxDelayMs = 1000;
inline constexpr int kDelayStepMs = 50;
// The short wait between showing the TX lamp and keying a hand playback.
inline constexpr int kKeyWaitMs = 23;
// The ID timer counts the seconds of each ten-minute period from 1; its lamp warns from second 579,
// the TX lamp shows from second 599, and the ID is due when second 600 is over, exactly ten minutes
// after the period began (a period begins at the start and at each ID, ten minutes after the last,
// or later when the ID was held).
inline constexpr int kIdWarnFrom = 579;
inline constexpr int kIdTxLampFrom = 599;
inline constexpr int kIdDueAfter = 600;
inline constexpr int kIdTickMs = 1000;
// The status of an open device is told this often.
inline constexpr int kStatusMs = 100;

// "<data folder>/VoiceTX".
QString voiceFolder();
// "<data folder>/VoiceTX/Announcement<n>.wav" or ".../id<n>.wav": one spelling for every access.
QString voiceFilePath(VoiceFile kind, int n);
// Milliseconds as seconds in a general decimal form ("0", "1.5", "12.345").
QString secondsText(qint64 ms);

class VoiceKeyer : public QObject {
    Q_OBJECT
public:
    // `sound` null: the shared output of each file's format.
    explicit VoiceKeyer(Radio &radio, Activity *activity = nullptr, SoundOut *sound = nullptr,
                        QObject *parent = nullptr);
    ~VoiceKeyer() override;

    // The program's keyer while one lives, else null.
    static VoiceKeyer *existing();

    // The window's load: the folder made when missing, the options read from the settings, the delay
    // back to 0, the count to 1. The path last looked at becomes the current path.
    void load();

    // "turn on TX while playing recordings" (stored as "10minID4").
    bool txOnPlay() const { return m_txOnPlay; }
    void setTxOnPlay(bool on);
    // The delay between keying and playing, 0..1000 ms in steps of 50.
    int delayMs() const { return m_delayMs; }
    void setDelayMs(int ms);
    // "turn off ID when squelch is open" (stored as "BusyID").
    bool busyHold() const { return m_busyHold; }
    void setBusyHold(bool on);

    // The ID boxes. selectId(n, true) checks ID n when its file exists (the others are cleared), else
    // refuses with a message; either way the settings follow. Returns whether ID n is now checked.
    bool idSelected(int n) const { return n >= 0 && n < kIds && m_idSelected[size_t(n)]; }
    bool selectId(int n, bool on);

    bool fileExists(VoiceFile kind, int n) const;
    // The stored description, " - empty - " when the file is missing.
    QString shownDescription(VoiceFile kind, int n) const;
    void storeDescription(VoiceFile kind, int n, const QString &text);
    // The path last chosen by a record or play button.
    QString currentWavePath() const { return m_currentPath; }

    // ---- Recording -------------------------------------------------------------------------
    // Opens a recording of `kind` n into a file of its own and starts the sound input, which runs
    // until the recording is closed; false while a recording is open or a playback runs, and (after
    // a message why) when the sound input does not open. The old file stays until the save.
    bool openRecording(VoiceFile kind, int n);
    bool recordingOpen() const { return m_rec.has_value(); }
    std::optional<VoiceFile> recordingKind() const;
    // Between record and stop: what the input captures is written.
    bool capturing() const { return m_writing; }
    // The transport: record (appends to what is recorded), stop (the recording, or a playback other
    // than the ID's, released at once), play (what is recorded so far, without keying). False when
    // not possible now.
    bool record();
    void stop();
    bool listen();
    // Closes the open recording and puts it in the place of the old file. Nothing when none is open;
    // with nothing recorded the old file stays and a message says so. False when nothing was saved
    // (a failure is said once).
    bool saveRecording();
    // Closes the open recording without saving; the old file stays.
    void discardRecording();

    // ---- Playback --------------------------------------------------------------------------
    // A play button: keyed when txOnPlay (the TX lamp shown, a short wait, then PTT), the delay, the
    // file, the release. A missing file plays nothing, the rest happens all the same. False (nothing
    // keyed) while a playback runs or a recording is open, or without sound output.
    bool play(VoiceFile kind, int n);
    bool playing() const { return m_playing; }
    bool playingId() const { return m_playing && m_run.isId; }
    // Ends a playback at once and releases what it keyed.
    void stopPlayback();

    // The device's position and length while it is open (recording or playing), in ms.
    bool deviceOpen() const { return recordingOpen() || m_playing; }
    qint64 positionMs() const;
    qint64 lengthMs() const;

    // ---- Station identification ------------------------------------------------------------
    void startId();
    void stopId();
    bool idRunning() const { return m_idRunning; }
    qint64 idSeconds() const { return m_idSeconds; }
    bool idCountShown() const { return m_idCountShown; }
    // The "10 MIN ID" lamp: shown, and in its warning colour.
    bool idLampShown() const { return m_idLampShown; }
    bool idLampWarning() const { return m_idLampWarning; }
    // One tick of the ID timer (run by the timer on the second; public for the tests' and the
    // bench's clocks).
    void idTick();

    // "exit": the ID stopped, a playback ended and released, an open recording discarded.
    void exit();

    SoundIn &input() { return m_in; }

signals:
    void idSecondsChanged(qint64 seconds);
    void idRunningChanged(bool running);
    void idLampChanged();
    void idSelectionChanged();
    void playingChanged(bool playing);
    void recordingChanged(bool open);
    void capturingChanged(bool capturing);
    void statusChanged();

private:
    struct Recording {
        VoiceFile kind;
        int n;
        QString path, temp;
        bool failed = false;
        bool recorded = false;  // "record" was given
    };
    struct Run {
        bool isId = false, key = false, showedTx = false, listen = false;
        QStringList paths;  // the files, one after another
        int index = 0;
        WaveData data;
        qint64 startedMs = 0, lengthMs = 0;
        bool sounding = false;
    };

    bool soundReady(const WaveData &data);
    SoundOut *soundFor(const WaveData &data);
    bool beginRun(Run run);
    void keyIfAllowed();
    // After the key frame has gone out and the delay: `then`, unless the run has ended meanwhile.
    void afterKeyOut(quint64 generation, std::function<void()> then);
    // Keys (when the run keys) and runs `then` once the file's output is seen to take the stream;
    // else the run ends unsent, nothing keyed.
    void keyWhenTaking(quint64 generation, std::function<void()> then);
    // Ends the run unsent (released) and tells why, once until a recording is heard again.
    void notSent(const QString &why);
    void releaseIfKeyed();
    void playStep();
    void fileDone();
    void finishRun(bool resumeId);
    void tellStatus();
    void scheduleTick();
    bool idHeld() const;
    void sendId();
    void setIdLamp(bool shown, bool warning);
    void setTxLamp(bool on);
    void setCount(qint64 seconds);
    void takeBlock(const QByteArray &bytes);

    Radio &m_radio;
    QPointer<Radio> m_radioAlive;
    QPointer<Activity> m_activity;
    SoundOut *m_soundOverride = nullptr;
    SoundOut *m_openSound = nullptr;
    bool m_soundFailed = false;  // the output did not open and the user was told: told again once it has opened
    SoundIn m_in;  // open while a recording is
    WaveWriter m_writer;
    bool m_writing = false;

    bool m_txOnPlay = false, m_busyHold = false;
    int m_delayMs = 0;
    std::array<bool, kIds> m_idSelected{};
    QString m_currentPath;

    std::optional<Recording> m_rec;
    bool m_playing = false, m_keyed = false;
    bool m_toldNotSent = false;
    Run m_run;
    quint64 m_runGeneration = 0;

    bool m_idRunning = false, m_idCountShown = false;
    bool m_idLampShown = false, m_idLampWarning = true;
    bool m_idShowedTx = false;
    qint64 m_idSeconds = 1;
    qint64 m_idPeriodStartMs = 0;  // on the clock in place: the ticks fall on whole seconds from it
    quint64 m_tickGeneration = 0;
    // Every way out of the program ends it as "exit" does.
    ActivityStop m_activityStop{ActivityStop::Stage::VoiceKeyer, [this] { exit(); }};
};

}  // namespace voice
}  // namespace pelorin
