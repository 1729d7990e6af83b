/*
 * Speaks text through eSpeak NG, or hands it to the recorder callback when one is set and then
 * returns before touching the engine.
 */
#include "platform/Speaker.h"

#include <espeak-ng/speak_lib.h>

#include <QByteArray>

namespace pelorin {

namespace {
std::function<void(const QString &)> &recorderSlot()
{
    static std::function<void(const QString &)> r;
    return r;
}
}  // namespace

Speaker &Speaker::instance()
{
    static Speaker s;
    return s;
}

Speaker::~Speaker()
{
    if (m_ready)
        espeak_Terminate();
}

void Speaker::setRecorder(std::function<void(const QString &)> recorder) { recorderSlot() = std::move(recorder); }

void Speaker::speak(const QString &text)
{
    if (recorderSlot()) {
        recorderSlot()(text);
        return;
    }
    // Marked before the attempt, so a failed start is not repeated on later calls.
    if (!m_tried) {
        m_tried = true;
        m_ready = espeak_Initialize(AUDIO_OUTPUT_PLAYBACK, 0, nullptr, 0) > 0;
        if (m_ready)
            espeak_SetVoiceByName("en");
    }
    if (!m_ready)
        return;
    const QByteArray utf8 = text.toUtf8();
    // The size counts the terminating zero that QByteArray keeps after its data.
    espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
}

}  // namespace pelorin
