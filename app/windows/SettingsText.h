// Reading the program's settings (application "Vantorel") as the main window does.
#pragma once

#include "platform/SettingsStore.h"

#include <optional>

namespace pelorin {

inline QString vantorelSetting(const QString &section, const QString &key, const QString &def)
{
    return SettingsStore::get(QStringLiteral("Vantorel"), section, key, def);
}

// A 16-bit whole number from a settings text; nullopt for a text that is no such number.
inline std::optional<int> toShort(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < -32768 || v > 32767)
        return std::nullopt;
    return v;
}

}  // namespace pelorin
