// The main window's tuning handlers: band detection, the band buttons and
// the fast and slow tune switches.
#include "mainwindow/Root.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "satellite/DopplerLink.h"
#include "tuning/TuningPart.h"

#include <QPushButton>

#include <climits>

namespace pelorin {

namespace {

struct BandRow {
    const char *name;
    qlonglong low, high;
};
const BandRow kBands[] = {
    {"70", 410000000LL, LLONG_MAX}, {"2", 108000000LL, 174000000LL}, {"6", 37000000LL, 76000000LL},
    {"10", 26000000LL, 36999999LL}, {"12", 23000000LL, 25999999LL},  {"15", 20000000LL, 22999999LL},
    {"17", 16000000LL, 19999999LL}, {"20", 12000000LL, 15999999LL},  {"30", 9000000LL, 11999999LL},
    {"40", 6000000LL, 8999999LL},   {"80", 2500000LL, 5999999LL},    {"160", LLONG_MIN, 2499999LL},
};

const QStringList kRing = {QStringLiteral("160"), QStringLiteral("80"), QStringLiteral("40"), QStringLiteral("30"),
                           QStringLiteral("20"),  QStringLiteral("17"), QStringLiteral("15"), QStringLiteral("12"),
                           QStringLiteral("10"),  QStringLiteral("6"),  QStringLiteral("2"),  QStringLiteral("70")};

void detect(std::optional<qint64> hz, QString &band)
{
    if (!hz)
        return;  // a VFO whose frequency is not known names no band
    for (const BandRow &r : kBands)
        if (*hz >= r.low && *hz <= r.high) {
            band = QLatin1String(r.name);
            return;
        }
}

}  // namespace

void Root::BandDetect()
{
    if (CrossOn == 1)
        return;
    detect(vfoHz(*radio, *displays, 0), Vfo1Band);
    if (SatOn == 1)
        detect(vfoHz(*radio, *displays, 1), Vfo2Band);
}

static void stepBand(Root &root, const QString &band, int direction, int index)
{
    const int i = int(kRing.indexOf(band));
    if (i < 0)
        return;
    const int next = (i + direction + int(kRing.size())) % int(kRing.size());
    root.qrgBand_Click(kRing.at(next), index);
}

void Root::BandVfo1Down_Click()
{
    if (CrossOn == 1)
        return;
    if (doppler::windowShown())
        doppler::stopRetuning(*activity);
    stepBand(*this, Vfo1Band, -1, 0);
}

void Root::BandVfo1Up_Click()
{
    if (CrossOn == 1)
        return;
    if (doppler::windowShown())
        doppler::stopRetuning(*activity);
    stepBand(*this, Vfo1Band, +1, 0);
}

void Root::BandVfo2down_Click()
{
    if (CrossOn == 1)
        return;
    stepBand(*this, Vfo2Band, -1, 1);
}

void Root::BandVfo2Up_Click()
{
    if (CrossOn == 1)
        return;
    stepBand(*this, Vfo2Band, +1, 1);
}

void Root::BandVfo1Down_MouseUp() { ARSCheck(); }
void Root::BandVfo1Up_MouseUp() { ARSCheck(); }

// Fast tune: held step buttons repeat while fast tune is on (the FAST TUNE lamp). Each switch is stored
// for the next start and, while this copy is a remote panel, passed on to the remote station; the
// local switch happens whatever becomes of that send.
void Root::fast1_Click(int)
{
    if (tuning)
        tuning->setFastTune(true);
    // The settings loader runs this before the window is shown: nothing goes to a remote station
    // then.
    if (isVisible() && tuning)
        tuning->sendRemote(QStringLiteral("FAST:\r\n"));
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("operation"), QStringLiteral("fasttune"),
                        QStringLiteral("on"));
    SpeakHint(QStringLiteral("fast frequency dial mode"));
}

void Root::slow1_Click(int)
{
    if (tuning) {
        tuning->setFastTune(false);
        tuning->sendRemote(QStringLiteral("SLOW:\r\n"));
    }
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("operation"), QStringLiteral("fasttune"),
                        QStringLiteral("off"));
    SpeakHint(QStringLiteral("slow frequency dial"));
}

}  // namespace pelorin
