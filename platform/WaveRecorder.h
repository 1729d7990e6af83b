// A wave audio device: one sound file open at a time, recorded from the sound input, played through
// the shared sound output, saved whole. It has what a recorder's window expects of such a device:
// commands, a mode, the position and length in milliseconds, nine transport buttons (available by
// hand or following the mode) and a status signal at an interval while a file is open.
//
// open() takes a file's sound (or starts an empty one when there is no file yet) into a scratch file
// of its own; record() appends to the end of it, however often it is called (arm() keeps the input
// running between the takes, so that none loses its start). A take holds what the input captured
// from the moment of record() to the moment it ended, not what it happened to deliver in between:
// the samples heard before record() but still on their way are left out, and those heard before
// the end that are still on their way are added as they come. save() writes all of it
// to the file, which is replaced only once the new one is written whole; close() drops what was not
// saved. play() hands the sound from the position on to the output and returns; when its length has
// passed on the clock in place the device stops at the end and emits done(). Nothing waits.
#pragma once

#include "platform/SoundIn.h"

#include <QObject>
#include <QString>
#include <QTemporaryFile>

#include <array>
#include <memory>
#include <vector>

namespace pelorin {

class SoundOut;

class WaveRecorder : public QObject {
    Q_OBJECT
public:
    // The mode, numbered as the device reports it.
    enum class Mode { NotOpen = 524, Stopped = 525, Playing = 526, Recording = 527, Paused = 529 };
    // The transport buttons, in the order they stand.
    enum Button { Prev, Next, Play, Pause, Back, Step, Stop, Record, Eject };
    static constexpr int kButtonCount = 9;
    static constexpr int kStepMs = 1000;  // what Back and Step move
    static constexpr int kBlockMs = 50;   // the sound input's block

    explicit WaveRecorder(QObject *parent = nullptr);
    ~WaveRecorder() override;

    // ---- Commands: each returns whether it did what it says; lastError() says why not. ----------------
    // Opens `path` (a file already open is closed first, its unsaved sound dropped). A file that is
    // there must be a PCM wave file; a file that is not there yet opens as an empty 16-bit mono
    // recording at `newRate`.
    bool open(const QString &path, int newRate = 22050);
    // Starts appending from the sound input at the end (also from a pause). Only a 16-bit mono sound.
    bool record();
    // Keeps the sound input running while the file stays open, also while nothing records, so that
    // a record() writes from the moment it is given: an input gives its first samples a second or so
    // after it opens. False (with lastError()) when no mono file is open or the input does not open.
    bool arm();
    // The input runs only while something records again; closing the file disarms too.
    void disarm();
    bool armed() const { return m_armed; }
    // Plays from the position (from the start when at the end).
    bool play();
    // Holds a playing or recording at the position it reached.
    bool pause();
    // Ends a playing, recording or pause; the position stays where it was.
    bool stop();
    // Writes the whole sound to `path` (empty: the open file's name); a recording is stopped first.
    bool save(const QString &path = {});
    // Stops and drops the open sound; nothing when none is open.
    void close();
    // Position to the start, to the end, one step back, one step on.
    bool prev();
    bool next();
    bool back();
    bool step();
    // A transport button pressed: its command, when the button is available.
    bool press(Button b);

    // ---- State ------------------------------------------------------------------------------------------------
    Mode mode() const { return m_mode; }
    bool isOpen() const { return m_mode != Mode::NotOpen; }
    QString fileName() const { return m_fileName; }
    qint64 positionMs() const;
    qint64 lengthMs() const;
    // Sound recorded since the last open or save.
    bool unsaved() const { return m_unsaved; }
    int sampleRate() const { return m_rate; }
    int channels() const { return m_channels; }
    QString lastError() const { return m_error; }

    // ---- Buttons and status ---------------------------------------------------------------------------------
    // With automatic handling on, the buttons follow the mode; off, they are what was set.
    void setAutoEnable(bool on);
    bool autoEnable() const { return m_autoEnable; }
    void setButtonEnabled(Button b, bool on);
    void setAllButtonsEnabled(bool on);
    bool buttonEnabled(Button b) const;
    // statusUpdate() every `ms` while a file is open (0: never).
    void setUpdateInterval(int ms);
    int updateInterval() const { return m_updateMs; }

    // The sound input (tests feed it through SoundIn's source factory).
    SoundIn &input() { return m_in; }

signals:
    void statusUpdate();
    void modeChanged(pelorin::WaveRecorder::Mode mode);
    // A play came to the end of the sound.
    void done();

private:
    void setMode(Mode m);
    bool fail(const QString &why);
    void take(const QByteArray &bytes);
    qint64 frames() const { return m_dataBytes / 2 / m_channels; }
    qint64 msOf(qint64 frame) const { return m_rate > 0 ? frame * 1000 / m_rate : 0; }
    qint64 frameOf(qint64 ms) const { return ms * m_rate / 1000; }
    void setPositionFrame(qint64 frame);
    void endPlay(bool clear);
    void scheduleStatus();
    bool openInput();
    void releaseInput();
    void beginTake();
    void endTake();
    bool append(const QByteArray &bytes);
    // One recording from record() to its end, in frames of the input's stream: [from, until).
    // Each end is placed by the delivery before it and again by the one after it: either counts its
    // samples as captured when they came, so neither places an end too late, and the later of the
    // two is kept.
    struct Take {
        qint64 from = 0;
        qint64 fromMs = 0;
        bool fromPlaced = false;  // by the delivery after it too
        qint64 until = -1;        // -1: still recording, or its end not placed yet
        qint64 untilMs = -1;      // when it ended; -1: still recording
        bool untilPlaced = false;
        qint64 next = 0;  // the first frame not in the file yet
    };

    SoundIn m_in;
    std::unique_ptr<QTemporaryFile> m_scratch;  // the open sound: 16-bit samples, channels interleaved
    SoundOut *m_out = nullptr;                  // open while it plays
    Mode m_mode = Mode::NotOpen;
    Mode m_pausedFrom = Mode::Stopped;
    QString m_fileName, m_error;
    int m_rate = 22050, m_channels = 1;
    qint64 m_dataBytes = 0;
    qint64 m_position = 0;       // in frames, while not playing
    qint64 m_playStartedMs = 0;  // on the clock in place
    quint64 m_playGeneration = 0;
    quint64 m_statusGeneration = 0;
    std::vector<Take> m_takes;  // those whose samples have not all come in yet
    bool m_unsaved = false;
    bool m_armed = false;
    bool m_autoEnable = false;
    std::array<bool, kButtonCount> m_buttons{};
    int m_updateMs = 0;
};

}  // namespace pelorin
