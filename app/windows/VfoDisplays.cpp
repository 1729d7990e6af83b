#include "windows/VfoDisplays.h"

namespace pelorin {

QString VfoDisplays::text(int display) const
{
    return display >= 0 && display < kCount ? m_text[size_t(display)] : QString();
}

void VfoDisplays::setText(int display, const QString &text)
{
    if (display < 0 || display >= kCount || m_text[size_t(display)] == text)
        return;
    m_text[size_t(display)] = text;
    emit textChanged(display, text);
}

}  // namespace pelorin
