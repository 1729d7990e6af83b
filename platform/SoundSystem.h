// What the sound output and the sound input share: the sound server's own simple client, loaded at
// run time where the machine has it, and the one way the user hears that sound went or came back.
//
// Qt's PulseAudio devices connect to the server once per run: once the server has gone (stopped,
// restarted, crashed) no device of Qt's plays or records again until the program restarts. A stream
// of the simple client has a connection of its own, so that a stream that failed is simply opened
// again. Qt's devices stay as the fallback where the library is missing, or when PELORIN_SOUND_QT is
// set.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <cstddef>
#include <functional>

namespace pelorin {

namespace pulse {

struct SampleSpec {
    int format;  // kU8, kS16le
    quint32 rate;
    quint8 channels;
};
struct BufferAttr {
    quint32 maxlength, tlength, prebuf, minreq, fragsize;
};
struct Simple;
constexpr int kPlayback = 1, kRecord = 2;
constexpr int kU8 = 0, kS16le = 3;

struct Api {
    Simple *(*newStream)(const char *, const char *, int, const char *, const char *, const SampleSpec *, const void *,
                         const BufferAttr *, int *) = nullptr;
    int (*write)(Simple *, const void *, size_t, int *) = nullptr;
    int (*read)(Simple *, void *, size_t, int *) = nullptr;
    quint64 (*latency)(Simple *, int *) = nullptr;
    // Where set (a playback stream): the bytes of the stream that the server last reported played,
    // its read position less what its sink still held then, the server's own figures as they stand,
    // nothing reckoned on from them by the clock or by the round trip; -1 when it cannot tell. A
    // server short of the CPU answers late, and its word stays short of what it has played, never
    // ahead of it. The next report is asked for at each asking.
    qint64 (*played)(Simple *, int *) = nullptr;
    // Where set (a playback stream): when the server made the last report of the stream that has
    // come in, in microseconds of the system clock (-1: none yet). Never waits: the next report is
    // asked for, unless one already is on its way. A report made after a moment shows the server
    // answering after it; one it made before it hung may still come in after.
    qint64 (*reportMade)(Simple *) = nullptr;
    void (*free)(Simple *) = nullptr;
    const char *(*strerror)(int) = nullptr;
    // Where set: ends a read, a write or a latency asking that waits on the stream at once, from any
    // thread (the call fails), and every such call after it; the stream is then freed as ever, by
    // its own thread.
    void (*interrupt)(Simple *) = nullptr;
    bool ok() const { return newStream && write && read && latency && free; }
};

// The client library, loaded on first use; null when the machine has none or Qt's devices were
// asked for (PELORIN_SOUND_QT).
const Api *api();
// Playback streams as the simple client's (the same calls, blocking writes, a connection of their
// own) that tell what the server last reported played (Api::played), asked afresh at each asking:
// the simple client's latency estimates it between the server's reports by the clock, and the
// library adds the time its asking took to reach the server as played, so that a server short of
// the CPU, which answers late and plays late, is counted as having played what it has not yet.
// Their write can be ended from another thread (interrupt): a stream closed while the server hangs
// is freed by its thread at once. The simple client's where the asynchronous one cannot be loaded;
// null as api().
const Api *playbackApi();
// Record streams as the simple client's, whose read can be ended from another thread (interrupt):
// a stream that brings nothing is freed, and so closed on the server, once it is given up, not left
// waiting in its read for good. The simple client's where the asynchronous one cannot be loaded;
// null as api().
const Api *recordApi();
// The library's text for an error code.
QString errorText(int error);
// The name the stream's owner shows on the server: the application's name, else "Pelorin".
QByteArray clientName();

// One input of the sound server: its name (what a stream is opened on) and its description.
struct Source {
    QByteArray name;
    QString description;
};
// The server's inputs, monitors of its outputs left out, its default input first; false when the
// library or the server cannot be reached (within `boundMs`). Asked on a connection of its own,
// driven on the calling thread and ended before it returns: no thread of the library's is left
// talking to the server afterwards (Qt's device list keeps one for the rest of the run, which
// takes the process down on its way out when the server's news cross the list's teardown).
bool listSources(QList<Source> *out, int boundMs = 2000);
// Connections to the server tried again so far in this run because a busy server refused them (its
// queue of connections waiting to be taken was full). Every connection of a stream and of the input
// listing is tried again so, while the server's socket listens, within the opening's own bound.
int connectionsTriedAgain();

}  // namespace pulse

namespace sound {

// Who hears that sound went or came back (the output's silence, a failed output or input and its
// return). Empty: a warning in the log. Returns the reporter that was in place.
using Reporter = std::function<void(const QString &)>;
Reporter setReporter(Reporter reporter);
// Tells `text` to the reporter on the window thread; from another thread it is queued there.
void report(const QString &text);

// A thread that talks to the sound server through the client library, counted from before it starts
// until it has let go of all of the library's (the mark goes with the thread's callable, after its
// body). The library frees shared state of its own when the process ends: a thread still inside it
// then (a stream that the server has not taken yet, whose close is not waited for) corrupts it, and
// the process aborts on its way out. The process therefore waits for these threads before it ends
// (kEndWait at most: a server that hangs must not keep the program), and `waitForThreads` waits
// for them earlier.
class ThreadMark {
public:
    ThreadMark();
    ~ThreadMark();
    ThreadMark(ThreadMark &&other) noexcept;
    ThreadMark(const ThreadMark &) = delete;
    ThreadMark &operator=(const ThreadMark &) = delete;
    ThreadMark &operator=(ThreadMark &&) = delete;

private:
    bool m_counted = true;
};
constexpr std::chrono::milliseconds kEndWait{3000};
// True once no marked thread is left, false when some still are after `bound`.
bool waitForThreads(std::chrono::milliseconds bound);
int liveThreads();

}  // namespace sound

}  // namespace pelorin
