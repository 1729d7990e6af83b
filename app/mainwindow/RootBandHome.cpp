// The main window's band home recall: each band home button recalls its band's stored home channel,
// a frequency and a mode, into a VFO. The band up and down buttons step through the bands with the
// same recall.
#include "mainwindow/Root.h"
#include "memory/MemoryPart.h"
#include "modes/ModePart.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "satellite/DopplerLink.h"
#include "transmit/ShiftVocabulary.h"
#include "transmit/TransmitPart.h"
#include "tuning/EntryPart.h"

namespace pelorin {

namespace {

struct BandRow {
    const char *band;  // Vfo1Band / Vfo2Band
    const char *key;   // the home channel's settings key, and LastBandKey
    int freqLength;    // characters of the frequency at the start of the home channel
    const char *spoken;
};

const BandRow kBandRows[] = {
    {"160", "160m", 9, "160 meter band"}, {"80", "80m", 9, "80 meter band"},  {"40", "40m", 9, "40 meter band"},
    {"30", "30m", 10, "30 meter band"},   {"20", "20m", 10, "20 meter band"}, {"17", "17m", 10, "17 meter band"},
    {"15", "15m", 10, "15 meter band"},   {"12", "12m", 10, "12 meter band"}, {"10", "10m", 10, "10 meter band"},
    {"6", "6m", 10, "6 meter band"},      {"2", "2m", 11, "2 meter band"},    {"70", "70cm", 11, "70 centimeter band"},
};

const BandRow *findBand(const QString &band)
{
    for (const BandRow &row : kBandRows)
        if (band == QLatin1String(row.band))
            return &row;
    return nullptr;
}

// The frequency of a home channel: its first characters, as many as a frequency of the band has,
// up to a blank (what follows a blank is the mode).
QString homeFrequency(const QString &home, int length)
{
    QString freq = home.left(length);
    const qsizetype blank = freq.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        freq.truncate(blank);
    return freq;
}

// The VFO1 repeater shift off: the lamps go, the remote station is told, the radio gets simplex.
void repeaterShiftOff(Root &r, EntryPart &entry)
{
    if (r.transmit) {
        r.transmit->setVfo1Minus(false);
        r.transmit->setVfo1Plus(false);
        r.transmit->setVfo1ShiftOn(false);
        r.transmit->ShiftOn = false;
    }
    entry.sendRemote(QStringLiteral("OFFOFF:\r\n"));
    r.radio->setRepeaterShift(cat::Shift::Simplex);
}

}  // namespace

void Root::qrgBand_Click(const QString &band, int index)
{
    const BandRow *row = findBand(band);
    if (!row)
        return;
    const QString key = QLatin1String(row->key);
    const bool is160 = band == QLatin1String("160");
    if (!is160)
        entry->LastBandKey = key;
    if (CrossOn == 1)
        return;
    if (doppler::windowShown())
        doppler::stopRetuning(*activity);

    const QString home = SettingsStore::get(QStringLiteral("Vantorel"), QStringLiteral("HomeChannel1"), key, QString());
    if (home.isEmpty()) {
        msgBox(QStringLiteral("Attention: \r\nPlease first save QRG and MODE to the homesettings, \r\n"
                              "before you try to use an entry! "),
               MsgIcon::Information);
        return;
    }
    // The user typed the home channel into the home channel dialog: it is read as a typed entry.
    const EntryPart::EntryReading reading = EntryPart::readEntry(homeFrequency(home, row->freqLength));
    const QString freq = reading.text;
    if (!reading.taken()) {
        msgBox(QStringLiteral("Attention: \r\nThe home channel of %1 holds no frequency: \"%2\" \r\n"
                              "Please save QRG and MODE as \"999.999.999 mode\" in the homesettings! ")
                   .arg(key, home),
               MsgIcon::Information);
        return;
    }
    const QString modeText = home.size() < 3 ? home : home.right(3);

    if (transmit->vfo1ShiftOn())
        repeaterShiftOff(*this, *entry);
    // Reverse ends as it does before a memory recall: the lamp, then reverse off between two short
    // waits. The new frequency and simplex replace what reverse had set, so no shift frame follows
    // (one would put the radio back into a shift that no lamp shows).
    MemoryPart::endReverse(*radio, *transmit);

    if (index == 0 || index == 1) {
        if (index == 0) {
            modes->modeswitch(modeText);
            Vfo1Band = band;
        } else {
            modes->modeswitch2(modeText);
            Vfo2Band = band;
        }
        entry->sendFrequency(freq, cat::windowVfo(index, SatOn == 1));
        entry->sendRemote((index == 0 ? QStringLiteral("VFO1:") : QStringLiteral("VFO2:")) + freq +
                          QStringLiteral("\r\n"));
    }
    if (is160)
        entry->LastBandKey = key;
    SpeakHint(QLatin1String(row->spoken));
}

}  // namespace pelorin
