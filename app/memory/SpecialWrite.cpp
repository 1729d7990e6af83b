#include "memory/SpecialWrite.h"

#include "mainwindow/ButtonBar.h"
#include "mainwindow/Root.h"
#include "memory/MemoryLists.h"
#include "memory/MemoryPart.h"
#include "memory/MemoryStore.h"
#include "memory/Steps.h"
#include "memory/StorePart.h"
#include "platform/MessageBox.h"
#include "settings/TransverterLink.h"
#include "transmit/TransmitPart.h"

#include <QDebug>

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

RotorReader &rotorReader()
{
    static RotorReader reader;
    return reader;
}

QString shownOrNone(bool shown, const QString &text) { return shown ? text : kNone; }

FieldValues rowOf(Root &root)
{
    using tones::ToneLamp;
    const tones::ToneLamps &lamps = *root.toneLamps;
    QString offset = kNone;
    if (root.transmit && root.transmit->vfo1ShiftOn()) {
        if (StorePart *store = StorePart::of(root)) {
            store->offsetdetect();
            offset = store->OffsetText;
        }
    }
    QString az = kNone, el = kNone, serial = kNone;
    if (const RotorReader &read = rotorReader()) {
        if (const std::optional<RotorReading> position = read()) {
            az = position->azimuth;
            el = position->elevation;
            serial = QStringLiteral("1");
        }
    }
    const bool transverter = root.transverterDisplays && root.transverterDisplays->shown(0);
    return {
        {QStringLiteral("frequenzy"), root.displays->text(VfoDisplays::Vfo1)},
        {QStringLiteral("transfrequenzy"), shownOrNone(transverter, root.displays->text(VfoDisplays::Transverter1))},
        {QStringLiteral("mode"), root.Vfo1ModeText},
        {QStringLiteral("text"), QStringLiteral("automatic saved")},
        {QStringLiteral("offset"), offset},
        {QStringLiteral("dcs"), shownOrNone(lamps.lit(0, ToneLamp::Dcs), lamps.value(0, ToneLamp::Dcs))},
        {QStringLiteral("dec"), shownOrNone(lamps.lit(0, ToneLamp::Decoder), lamps.value(0, ToneLamp::Decoder))},
        {QStringLiteral("enc"), shownOrNone(lamps.lit(0, ToneLamp::Encoder), lamps.value(0, ToneLamp::Encoder))},
        {QStringLiteral("az"), az},
        {QStringLiteral("el"), el},
        {QStringLiteral("serial"), serial},
        {QStringLiteral("skip"), kNone},
    };
}

}  // namespace

void setRotorReader(RotorReader reader) { rotorReader() = std::move(reader); }

bool specialWriteRunning(const Root &root) { return root.property(kRunningProperty).toBool(); }

void showSpecialBankWriteView(Root &root, int bank)
{
    if (ButtonBar *bar = ButtonBar::of(root))
        bar->switchToBank(bank);
}

void WriteSpecialBank(Root &root, int bank)
{
    if (bank < 1 || bank > 4 || root.radio->crossOn())
        return;
    if (specialWriteRunning(root))
        return;
    if (StorePart *store = StorePart::of(root); store && store->storeRunning())
        return;
    const Bank &b = kBanks[size_t(bank - 1)];
    showSpecialBankWriteView(root, bank);

    // The first press arms; a press while any write button has armed writes.
    if (root.WriteArmCount == 0) {
        root.WriteArmCount = StorePart::kArmed;
        root.WriteArmTicks = 0;
        return;
    }
    root.SpeakHint(QLatin1String(b.hint));
    root.WriteArmCount = 0;

    const MemoryStore::Result result = MemoryStore::append(specialDatabasePath(), QLatin1String(b.table), rowOf(root));
    if (!result.ok) {
        qWarning().noquote() << "pelorin: database: nothing stored in" << b.table << "(" << result.error << ")";
        msgBox(result.error, MsgIcon::Exclamation);
    }

    // The bank's list again after the waits; the window's events run meanwhile.
    root.setProperty(kRunningProperty, true);
    const int shortMs = shortWaitMs(*root.radio);
    const std::shared_ptr<Steps> steps = Steps::make(&root, shortMs);
    Root *r = &root;
    steps->setDone([r](bool) { r->setProperty(kRunningProperty, false); });
    steps->wait(kListWaits * shortMs);
    steps->then([r, list = QLatin1String(b.list)] {
        if (r->memory)
            r->memory->refreshList(list);
    });
    Steps::start(steps);
}

}  // namespace pelorin::memory
