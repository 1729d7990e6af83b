#include "settings/ColorSwatches.h"

#include "platform/SettingsStore.h"
#include "settings/SettingsLink.h"

namespace pelorin {

void colorSwatch_Click(int labelNumber, SettingsLink &mainWindow)
{
    for (const ColorSwatch &swatch : kColorSwatches) {
        if (swatch.labelNumber != labelNumber)
            continue;
        SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("Graphic"), QStringLiteral("Color"),
                            QString::fromLatin1(swatch.stored));
        mainWindow.setDisplayColour(QString::fromLatin1(swatch.colour));
        return;
    }
}

int swatchForStoredColor(const QString &stored)
{
    for (const ColorSwatch &swatch : kColorSwatches)
        if (stored == QLatin1String(swatch.stored))
            return swatch.labelNumber;
    return 0;
}

}  // namespace pelorin
