// The speech voice for spoken hints: eSpeak NG, created on first use. Speaking never blocks the
// window for long: the engine plays on its own thread.
#pragma once

#include <QString>

#include <functional>

namespace pelorin {

class Speaker {
public:
    static Speaker &instance();
    void speak(const QString &text);

    // Tests: receive every spoken text instead of the engine.
    static void setRecorder(std::function<void(const QString &)> recorder);

private:
    Speaker() = default;
    // The engine plays through the sound server on a thread of its own: it is ended before the
    // process is, not left inside the server's client library while the library is torn down.
    ~Speaker();
    bool m_tried = false;
    bool m_ready = false;
};

}  // namespace pelorin
