// The audio engine of the voice link: captures 8000 Hz 16-bit mono in 200 ms buffers, codes each
// full buffer into one 325-byte chunk of GSM 06.10 (five 65-byte blocks of wave format 0x31) and
// hands it out by a signal; takes the received bytes, decodes every whole 325-byte unit and plays
// it. It reports the peak level of every buffer it handles, the play time it has just queued and
// the volume of either side (a gain of 0..100 % on the stream, -1 while the side is closed).
//
// Playback has five buffers: a buffer written is busy for as long as its audio takes to play (on the
// clock in place), and audio that finds all five busy is dropped. A talk's first unit is played behind
// a cushion of silence, so that units late by up to the cushion (the peer's or this window thread
// busy) follow without a hole; a unit later still is heard as soon as it comes. What waits to be heard is bounded:
// of units that arrive together only the newest are played, as many as fit with what still plays
// into kMaxAheadMs behind the cushion (below), and the older ones are dropped undecoded, so a burst
// from the peer or the backlog of a stalled network neither grows the memory nor delays the call for
// longer than that. Everything runs on the window thread; the signals run their slots before the
// call that raised them returns.
#pragma once

#include "platform/GsmCodec.h"
#include "platform/SoundIn.h"
#include "platform/SoundOut.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>

namespace pelorin::voip {

class clVoice : public QObject {
    Q_OBJECT
public:
    static constexpr int CaptureBytes = 3200;  // 200 ms of 8000 Hz 16-bit mono: five GSM blocks
    static constexpr int ChunkBytes = 325;     // the coded form of one capture buffer
    static constexpr int kPlayBuffers = 5;
    static constexpr int kSampleRate = 8000;
    static constexpr int kPcmBytesPerSecond = 16000;
    static constexpr int kUnitMs = 200;  // the audio of one unit
    // The most audio written and not yet played: one unit per playback buffer.
    static constexpr int kMaxAheadMs = kPlayBuffers * kUnitMs;
    // The silence a talk's first unit is played behind: a next unit up to this late (the peer's
    // capture, the network or either window thread, late under load) follows without a hole.
    static constexpr int kCushionMs = 400;
    // A unit that finds the output run dry for less than this is one of the talk that came later
    // still: it is heard at once, and the talk goes on that much later, with the cushion and that
    // lateness for the units after it.
    static constexpr int kLateInTalkMs = kUnitMs;
    // The queue asked of the sound server ahead of what it plays: a late turn of this program's
    // output thread, or of the server itself, as long as what the server holds is ridden out. The
    // server holds about half of what is asked in the stream (the other half it means for its
    // sink, and a sink held to short periods keeps little): 300 ms asked held 155 ms, and a busy
    // machine left holes of 165-205 ms with every unit in time; 600 holds about 300.
    static constexpr int kDeviceQueueMs = 600;
    // The format of the engine's sound output.
    static SoundFormat outputFormat() { return SoundFormat{kSampleRate, 1, kDeviceQueueMs}; }

    explicit clVoice(QObject *parent = nullptr);
    ~clVoice() override;

    // Appends received stream bytes and plays the whole units; nothing while playback is closed.
    void PlayData(const QByteArray &bytes);
    void PlayStart();
    void PlayStop();
    // mOP nonzero sets the volume to VolPercent (0..100), 0 reads it; the answer comes as Volume().
    void PlayVolume(int mOP, int VolPercent);
    void RecordStart();
    void RecordStop();
    void RecordVolume(int mOP, int VolPercent);

    bool playing() const { return m_playOpen; }
    bool recording() const { return m_in.isOpen(); }
    // Received bytes not decoded yet (less than one unit while playing).
    // Units dropped so far as older than what fits ahead (a burst, a backlog).
    quint64 droppedUnits() const { return m_droppedUnits; }
    const QByteArray &playQueue() const { return m_playQueue; }

    // The level of a buffer of 16-bit samples in percent of full scale, rounded half to even.
    static int levelOf(const QByteArray &pcm);

signals:
    void RecError(const QString &sDescription);
    void PlayError(const QString &sDescription);
    void CompressedDataReady(const QByteArray &abyData);
    void Volume(int mState, int VolPercent);
    void SoundLevel(int mFor, int LevPercent);
    void PlayTime(int Millisec);

private:
    void captured(const QByteArray &pcm);
    void convertPlayback();
    bool WritePlayBuffer(const QByteArray &pcm);
    // The silence put before `lengthMs` of audio that finds the output dry, `dryForMs` after it ran
    // out (-1: nothing played yet).
    static qint64 dryCushionMs(qint64 dryForMs, qint64 lengthMs);
    void MixerVolume(int mOP, int mState, int VolPercent);

    SoundIn m_in;
    GsmCodec m_encoder;
    GsmCodec m_decoder;
    bool m_playOpen = false;
    QByteArray m_playQueue;
    std::array<qint64, kPlayBuffers> m_bufferFreeAt{};  // clock time each playback buffer is played
    qint64 m_playedUntil = 0;                           // end of everything written so far
    quint64 m_droppedUnits = 0;
    int m_playVolume = 100;
    int m_recVolume = 100;
};

}  // namespace pelorin::voip
