/*
 * Stores VFO1's present state as a row in one of four special bank tables, then shows that bank's
 * list again. A press passes its gates, shows the bank's view and either takes the StorePart's
 * write arm or spends it. A spending press fixes the row, asks the rotor, and hands row and
 * reading to the database append; the append's result starts a step sequence that waits and
 * refreshes the list. A property on the StorePart marks this chain as running and turns further
 * presses away until the sequence ends.
 */
#include "memory/SpecialWrite.h"

#include "core/CatFrame.h"
#include "core/Radio.h"
#include "memory/MemoryLists.h"
#include "memory/MemoryPart.h"
#include "memory/MemoryStore.h"
#include "memory/SpecialSeams.h"
#include "memory/Steps.h"
#include "memory/StorePart.h"
#include "platform/MessageBox.h"
#include "settings/Transverter.h"
#include "tones/ToneLamps.h"
#include "transmit/TransmitPart.h"
#include "windows/Station.h"
#include "windows/VfoDisplays.h"

#include <QDebug>
#include <QPointer>

#include <array>

namespace pelorin::memory {

namespace {

struct Bank {
    const char *table;
    const char *list;
    const char *hint;
};

constexpr std::array<Bank, 4> kBanks = {{
    {"QRGSpec", "ListSpecMemAll(0)", "Writing memory, to special memory bank 1"},
    {"QRGSpec1", "ListSpecMemAll(1)", "Writing new memory, to special memory bank 2"},
    {"QRGSpec2", "ListSpecMemAll(2)", "Writing memory, to special memory bank 3"},
    {"QRGSpec3", "ListSpecMemAll(3)", "Writing memory, to special memory bank 4"},
}};

// Short waits between the write and the bank's list shown again.
constexpr int kListWaits = 63;

const QString kNone = QStringLiteral("0");
const char *const kRunningProperty = "specialWriteRunning";

// Holds the one asker in a function-local static, built at the first use with the ARS rotor as its
// default. The returned reference lets setRotorAsker replace it in place.
RotorAsker &rotorAsker()
{
    static RotorAsker asker = [](RotorAnswer answer) {
        rotorprogram::readPosition([answer = std::move(answer)](std::optional<std::pair<QString, QString>> p) {
            answer(p ? std::optional<RotorReading>(RotorReading{p->first, p->second}) : std::nullopt);
        });
    };
    return asker;
}

QString shownOrNone(bool shown, const QString &text) { return shown ? text : kNone; }

// The row a write stores: VFO1 at `vfo1Hz`, with the shift and tones shown now; the rotor's fields
// "0" until its reading is put in (withRotor).
FieldValues rowOf(StorePart &store, qint64 vfo1Hz)
{
    using tones::ToneLamp;
    MemoryPart &memory = store.memoryPart();
    const tones::ToneLamps &lamps = memory.station().toneLamps();
    // With the shift off the row says "0" whatever OffsetText still holds; with it on,
    // offsetdetect runs first because it refreshes that text.
    QString offset = kNone;
    if (memory.controls().transmit().vfo1ShiftOn()) {
        store.offsetdetect();
        offset = store.OffsetText;
    }
    const MemoryWidgets &w = memory.widgets();
    // The transverter displays may be absent, so the pointer is tested before the question;
    // without a shown display the field is "0".
    const bool transverter = w.transverterDisplays && w.transverterDisplays->shown(0);
    return {
        {QStringLiteral("frequenzy"), cat::displayOfHz(vfo1Hz)},
        {QStringLiteral("transfrequenzy"), shownOrNone(transverter, w.displays->text(VfoDisplays::Transverter1))},
        {QStringLiteral("mode"), memory.controls().modeText(0)},
        {QStringLiteral("text"), QStringLiteral("automatic saved")},
        {QStringLiteral("offset"), offset},
        {QStringLiteral("dcs"), shownOrNone(lamps.lit(0, ToneLamp::Dcs), lamps.value(0, ToneLamp::Dcs))},
        {QStringLiteral("dec"), shownOrNone(lamps.lit(0, ToneLamp::Decoder), lamps.value(0, ToneLamp::Decoder))},
        {QStringLiteral("enc"), shownOrNone(lamps.lit(0, ToneLamp::Encoder), lamps.value(0, ToneLamp::Encoder))},
        {QStringLiteral("az"), kNone},
        {QStringLiteral("el"), kNone},
        {QStringLiteral("serial"), kNone},
        {QStringLiteral("skip"), kNone},
    };
}

// Fills az and el by field name and sets serial to "1", which tells a row with a rotor reading
// from one without. With no reading all three keep the "0" from rowOf.
FieldValues withRotor(FieldValues row, const std::optional<RotorReading> &position)
{
    if (!position)
        return row;
    for (auto &[name, value] : row) {
        if (name == QLatin1String("az"))
            value = position->azimuth;
        else if (name == QLatin1String("el"))
            value = position->elevation;
        else if (name == QLatin1String("serial"))
            value = QStringLiteral("1");
    }
    return row;
}

}  // namespace

void setRotorAsker(RotorAsker asker) { rotorAsker() = std::move(asker); }

void setRotorReader(RotorReader reader)
{
    if (!reader) {
        setRotorAsker({});
        return;
    }
    // Wraps the reader as an asker whose answer comes before the call returns, so the append
    // starts within the press itself.
    setRotorAsker([reader = std::move(reader)](const RotorAnswer &answer) { answer(reader()); });
}

bool specialWriteRunning(const StorePart &store) { return store.property(kRunningProperty).toBool(); }

void showSpecialBankWriteView(StorePart &store, int bank) { store.memoryPart().controls().showSpecialBankView(bank); }

void WriteSpecialBank(StorePart &store, int bank, QPushButton *button)
{
    MemoryPart &memory = store.memoryPart();
    Radio &radio = memory.station().radio();
    // The range test matters because the bank number indexes kBanks below: bank 4 uses index 3,
    // while 0 or 5 must go no further.
    if (bank < 1 || bank > 4 || radio.crossOn())
        return;
    if (specialWriteRunning(store))
        return;
    if (store.storeRunning())
        return;
    const Bank &b = kBanks[size_t(bank - 1)];
    showSpecialBankWriteView(store, bank);
    // Where the radio's VFO1 is, never a display's text (an entry being typed, say): before the radio
    // has answered there is nothing to store.
    const std::optional<qint64> vfo1Hz = vfoHz(radio, *memory.widgets().displays, 0);
    if (!vfo1Hz) {
        msgBox(QStringLiteral("The frequency of VFO1 is not known yet: nothing stored."), MsgIcon::Information);
        return;
    }

    // The first press arms; a press while any write button has armed writes.
    if (!store.armed()) {
        store.armBy(button);
        return;
    }
    memory.station().speakHint(QLatin1String(b.hint));
    // Spent before the asynchronous part begins, so a later press has to arm anew.
    store.disarm();

    // A database another program writes to is tried again shortly while the window and the radio go
    // on; the bank's list again after the waits.
    store.setProperty(kRunningProperty, true);
    // The row as it stands at the press; the rotor's position goes in when the rotor has answered.
    auto write = [s = QPointer<StorePart>(&store), &b,
                  row = rowOf(store, *vfo1Hz)](const std::optional<RotorReading> &position) {
        // The rotor may answer after the StorePart is gone; the weak pointer turns that into no
        // write.
        if (!s)
            return;
        MemoryStore::appendWhenFree(s, specialDatabasePath(), QLatin1String(b.table), withRotor(row, position),
                                    [s, &b](const MemoryStore::Result &result) {
                                        // A failed append is reported, yet the sequence below
                                        // still runs: it refreshes the list and releases the
                                        // running flag. The row number is then empty, so
                                        // showStoredRow selects nothing.
                                        if (!result.ok) {
                                            qWarning().noquote() << "pelorin: database: nothing stored in" << b.table
                                                                 << "(" << result.error << ")";
                                            msgBox(result.error, MsgIcon::Exclamation);
                                        }
                                        const int shortMs = shortWaitMs(s->memoryPart().station().radio());
                                        const std::shared_ptr<Steps> steps = Steps::make(s, shortMs);
                                        steps->setDone([s](bool) {
                                            if (s)
                                                s->setProperty(kRunningProperty, false);
                                        });
                                        // With WaitMs 10 a short wait is (22 / 10 + 1) * 10 = 30
                                        // ms, so the list is read again after 63 * 30 = 1890 ms.
                                        steps->wait(kListWaits * shortMs);
                                        steps->then(
                                            [s, list = QLatin1String(b.list), nr = result.ok ? result.nr : QString()] {
                                                s->memoryPart().refreshList(list);
                                                StorePart::showStoredRow(s->memoryPart(), list, nr);
                                            });
                                        Steps::start(steps);
                                    });
    };
    // An empty asker means no rotor is asked, and the row is written at once with its "0" fields.
    if (const RotorAsker &ask = rotorAsker())
        ask(std::move(write));
    else
        write(std::nullopt);
}

}  // namespace pelorin::memory
