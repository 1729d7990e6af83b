// The main window's tuning handlers: frequency text formatting, band detection, the band buttons and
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

// Dotted text of a whole number of hertz: 9 digits "ddd.ddd.ddd", 8 "dd.ddd.ddd", 7 "d.ddd.ddd",
// 6 ".ddd.ddd" (the packer's form below 1 MHz). Other lengths stay plain digits.
QString dotted(const QString &number)
{
    bool ok = false;
    const qlonglong v = number.trimmed().toLongLong(&ok);
    if (!ok || v < 0)
        return number;
    const QString d = QString::number(v);
    switch (d.size()) {
    case 9:
        return d.mid(0, 3) + QLatin1Char('.') + d.mid(3, 3) + QLatin1Char('.') + d.mid(6, 3);
    case 8:
        return d.mid(0, 2) + QLatin1Char('.') + d.mid(2, 3) + QLatin1Char('.') + d.mid(5, 3);
    case 7:
        return d.mid(0, 1) + QLatin1Char('.') + d.mid(1, 3) + QLatin1Char('.') + d.mid(4, 3);
    case 6:
        return QLatin1Char('.') + d.mid(0, 3) + QLatin1Char('.') + d.mid(3, 3);
    default:
        return d;
    }
}

bool knownLayout(int len) { return len == 7 || len == 9 || len == 10 || len == 11; }

// The frequency of a display text in Hz, or -1 when the text holds none.
qlonglong displayHz(const QString &text)
{
    QString digits = text;
    digits.remove(QLatin1Char('.'));
    bool ok = false;
    qlonglong v = digits.toLongLong(&ok);
    if (!ok || digits.isEmpty() || !cat::isFrequencyText(text))
        return -1;
    if (text.size() == 7 && text.at(3) == QLatin1Char('.'))
        return v;  // "500.000": kHz and Hz of a frequency below 1 MHz
    return v;
}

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

void detect(const QString &display, QString &band)
{
    const qlonglong hz = displayHz(display);
    if (hz < 0)
        return;  // a display that holds no frequency names no band
    for (const BandRow &r : kBands)
        if (hz >= r.low && hz <= r.high) {
            band = QLatin1String(r.name);
            return;
        }
}

}  // namespace

void Root::FormatDisplay1()
{
    if (knownLayout(Vfo1DisplayLen))
        Vfo1Digits = dotted(Vfo1Digits);
}

void Root::FormatDisplay2()
{
    if (knownLayout(Vfo2DisplayLen))
        Vfo2Digits = dotted(Vfo2Digits);
}

void Root::BandDetect()
{
    if (CrossOn == 1)
        return;
    detect(displays->text(VfoDisplays::Vfo1), Vfo1Band);
    if (SatOn == 1)
        detect(displays->text(VfoDisplays::Vfo2), Vfo2Band);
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
