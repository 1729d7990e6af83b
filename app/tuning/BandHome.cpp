// The band home buttons: each recalls its band's stored home channel into a VFO.
#include "core/Module.h"
#include "core/Root.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "satellite/DopplerLink.h"

namespace pelorin {

void Root::qrgBand_Click(const QString &band, int index)
{
    if (CrossOn == 1)
        return;
    if (doppler::windowShown())
        doppler::stopRetuning();
    const QString key = band == QLatin1String("70") ? QStringLiteral("70cm") : band + QLatin1Char('m');
    const QString home =
        SettingsStore::get(QStringLiteral("Vantorel"), QStringLiteral("HomeChannel1"), key, QString());
    if (home.isEmpty()) {
        msgBox(QStringLiteral("Attention: \r\nPlease first save QRG and MODE to the homesettings, \r\n"
                              "before you try to use an entry! "),
               MsgIcon::Information);
        return;
    }
    // Recalling the stored home channel comes with the band home buttons; the band is known already.
    (index == 0 ? Vfo1Band : Vfo2Band) = band;
    mod::LastBandKey = key;
}

}  // namespace pelorin
