/*
 * Holds the four display texts and VFO2's own frequency, and answers where a VFO is. Texts go in
 * through setText(), which signals real changes only; vfoHz() picks between the stored VFO2
 * frequency and the radio, and vfoCaption() formats its answer.
 */
#include "windows/VfoDisplays.h"

#include "core/CatFrame.h"
#include "core/Radio.h"

namespace pelorin {

QString VfoDisplays::text(int display) const
{
    return display >= 0 && display < kCount ? m_text[size_t(display)] : QString();
}

void VfoDisplays::setText(int display, const QString &text)
{
    if (display < 0 || display >= kCount || m_text[size_t(display)] == text)
        return;
    if (display == Vfo2) {
        // Only a caption as the display writes one names VFO2's frequency; a half-typed entry does not.
        const auto packed = cat::packFrequency(text, cat::Vfo::Main, cat::FreqTextKind::Display);
        if (packed && cat::displayOfHz(packed->hz) == text)
            m_vfo2Hz = packed->hz;
    }
    // Text and frequency are both stored before the signal goes out, so a slot that reads them
    // back gets the new values.
    m_text[size_t(display)] = text;
    emit textChanged(display, text);
}

void VfoDisplays::setVfo2Hz(qint64 hz, bool show)
{
    // Stored first, so the frequency changes even when the caption is not shown or is already the
    // same.
    m_vfo2Hz = hz;
    if (show)
        setText(Vfo2, cat::displayOfHz(hz));
}

std::optional<qint64> vfoHz(const Radio &radio, const VfoDisplays &displays, int vfo)
{
    const bool sat = radio.satOn();
    if (vfo == 1 && !sat)
        return displays.vfo2Hz();
    if (vfo != 0 && vfo != 1)
        return std::nullopt;
    const qint64 hz = radio.frequency(cat::windowVfo(vfo, sat));
    // A negative frequency from the radio means it is not known.
    return hz >= 0 ? std::optional<qint64>(hz) : std::nullopt;
}

QString vfoCaption(const Radio &radio, const VfoDisplays &displays, int vfo)
{
    const std::optional<qint64> hz = vfoHz(radio, displays, vfo);
    const QString caption = hz ? cat::displayOfHz(*hz) : QString();
    return caption.isEmpty() ? displays.text(vfo == 1 ? VfoDisplays::Vfo2 : VfoDisplays::Vfo1) : caption;
}

}  // namespace pelorin
