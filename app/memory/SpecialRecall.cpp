// The recall of the broadcast, beacon, private and repeater lists: a click tunes VFO1 to the memory and
// shows it as the current channel; a double click puts it on VFO2 and sets VFO1 back to the frequency
// it had before the click. A repeater memory sets the repeater shift and offset of its code too.
// A satellite or crossband memory puts the transceiver into satellite mode and tunes its receive VFO
// (VFO1) and transmit VFO (VFO2). A special-bank memory sets VFO1 with its mode, repeater shift, DCS
// code and CTCSS tones, and turns the antenna to its direction when it is marked for the rotor.
//
// Every recall works on the row as it was when it began, acts only while the CAT port is open or this
// copy is a connected remote client (which sends the remote lines of the recall), and runs one at a time: its short
// waits are single-shot steps (Steps), the window's events run between them, and a click that comes meanwhile is
// ignored; a double click then follows the recall under way. A recall stops where it is when the port closes or the CAT
// link goes off during a wait, and with its window.
#include "memory/SpecialRecall.h"

#include "core/Activity.h"
#include "core/CatFrame.h"
#include "core/Radio.h"
#include "memory/MemoryPart.h"
#include "memory/RecallLinks.h"
#include "memory/RepeaterCodes.h"
#include "memory/RowParse.h"
#include "memory/SpecialSeams.h"
#include "memory/Steps.h"
#include "modes/ModePart.h"
#include "platform/CommPort.h"
#include "remote/RemoteLink.h"
#include "satellite/DopplerLink.h"
#include "tones/CtcssTones.h"
#include "tones/DcsSend.h"
#include "tones/ToneLamps.h"
#include "transmit/ShiftVocabulary.h"
#include "transmit/TransmitPart.h"
#include "windows/Station.h"
#include "windows/VfoDisplays.h"

#include <QLabel>
#include <QListView>

#include <optional>
#include <utility>

namespace pelorin::memory {

namespace {

enum class ListKind { Single, Repeater, RepeaterOffsetFirst, Satellite, Crossband, SpecialBank };

struct ListInfo {
    const char *list;
    ListKind kind;
    const char *caption;  // the first channel line's start
};

const ListInfo kLists[] = {
    {"ListBC", ListKind::Single, "MEM-2 BC channel "},
    {"ListBEACON", ListKind::Single, "MEM-3 beacon channel "},
    {"ListPRIV", ListKind::Single, "MEM-2 HF channel "},
    {"ListPRIV2", ListKind::Single, "MEM-2 VHF/UHF channel "},
    // The HF repeaters set their offset before the frequency, the others after it.
    {"ListREPhf", ListKind::RepeaterOffsetFirst, "MEM-4 HFrep channel "},
    {"ListREPuhf", ListKind::Repeater, "MEM-4 UHFrep channel "},
    {"ListREPvhf", ListKind::Repeater, "MEM-4 VHFrep channel "},
    {"ListSAT", ListKind::Satellite, "MEM-3 SAT channel "},
    {"ListCROSS", ListKind::Crossband, "MEM-3 crossband channel "},
    {"ListSpecMemAll(0)", ListKind::SpecialBank, "MEM-S Channel "},
    {"ListSpecMemAll(1)", ListKind::SpecialBank, "MEM-S Channel "},
    {"ListSpecMemAll(2)", ListKind::SpecialBank, "MEM-S Channel "},
    {"ListSpecMemAll(3)", ListKind::SpecialBank, "MEM-S Channel "},
};

const ListInfo *listInfo(const QString &name)
{
    for (const ListInfo &l : kLists)
        if (name == QLatin1String(l.list))
            return &l;
    return nullptr;
}

// What a recall works on (the memory part's station and the main window's controls), and what it
// keeps between a click and the double click that follows it; one per memory part.
class Recall : public QObject {
public:
    explicit Recall(MemoryPart &m)
        : QObject(&m),
          memory(&m),
          radio(&m.station().radio()),
          catPort(m.station().radio().port()),
          transmit(&m.controls().transmit()),
          modes(&m.controls().modes()),
          displays(m.widgets().displays),
          activity(&m.station().activity()),
          toneLamps(&m.station().toneLamps()),
          rotorPort(&m.station().rotorPort()),
          VFOpic(m.widgets().VFOpic),
          MEMPIC1(m.widgets().MEMPIC1)
    { }
    void satelliteButton_Click() { memory->controls().satelliteButton_Click(); }

    MemoryPart *memory;
    Radio *radio;
    CommPort *catPort;
    TransmitPart *transmit;
    ModePart *modes;
    VfoDisplays *displays;
    Activity *activity;
    tones::ToneLamps *toneLamps;
    CommPort *rotorPort;
    QLabel *VFOpic, *MEMPIC1;

    QString savedVfo1;  // VFO1's frequency when the last click began
    bool running = false;
    // A double click that came while a recall waited: it follows that recall.
    struct Pending {
        QString listName, rowText;
        QStringList fields;
    };
    std::optional<Pending> pendingDouble;
};

const QString kStateName = QStringLiteral("specialRecallState");

Recall &recallOf(MemoryPart &m)
{
    if (QObject *o = m.findChild<QObject *>(kStateName, Qt::FindDirectChildrenOnly))
        return *static_cast<Recall *>(o);
    auto *r = new Recall(m);
    r->setObjectName(kStateName);
    return *r;
}

// The crossband repeater freezes both VFOs.
bool crossbandRuns(const Recall &r) { return r.radio->crossOn(); }

// The position of the recalled row in its list, -1 without a selection.
int listIndex(Recall &r, const QString &listName)
{
    const auto *view = r.memory->widgets().window->findChild<QListView *>(listName);
    return view ? MemoryPart::selectedRow(view) : -1;
}

// Tells a connected remote station the frequency of a VFO, then tunes the radio's VFO to it.
void tune(Recall &r, const QString &frequency, cat::Vfo vfo)
{
    if (remote::clientConnected())
        remote::clientSend((vfo == cat::Vfo::SatTx ? QStringLiteral("VFO2:") : QStringLiteral("VFO1:")) + frequency +
                           QStringLiteral("\r\n"));
    r.radio->writeFrequency(frequency, vfo, cat::FreqTextKind::Display);
}

// Ends a reversal: the lamp goes out and, while a shift is on, the transceiver gets the shift the
// lamps show again (the memory's frequency follows, so the frequency REV left is not sent back).
void endReverse(Steps &s, Recall &r)
{
    s.then([&s, &r] {
        TransmitPart &t = *r.transmit;
        if (!t.reverseOn())
            return;
        t.setReverseOn(false);
        s.shortWait();
        s.then([&r] {
            TransmitPart &t = *r.transmit;
            if (r.catPort->portOpen() && t.vfo1ShiftOn()) {
                if (t.vfo1Plus() && !t.vfo1Minus())
                    r.radio->setRepeaterShift(cat::Shift::Plus, Radio::WritePath::Whole);
                else if (t.vfo1Minus() && !t.vfo1Plus())
                    r.radio->setRepeaterShift(cat::Shift::Minus, Radio::WritePath::Whole);
            }
        });
        s.shortWait();
    });
}

void stopDoppler(Recall &r)
{
    if (doppler::windowShown())
        doppler::stopRetuning(*r.activity);
}

void showMemoryMode(Recall &r)
{
    r.VFOpic->hide();
    r.MEMPIC1->show();
}

void showChannel(Recall &r, const QString &line1, const QString &line2)
{
    r.memory->CHnr->show();
    r.memory->Chnr2->show();
    r.memory->CHnr->setText(line1);
    r.memory->Chnr2->setText(line2);
}

void placeBandScope()
{
    if (bandscope::windowShown())
        bandscope::placeUnderMainWindow();
}

// ---- Broadcast, beacon and private memories ------------------------------------------------------------

void showSingle(Recall &r, const ListInfo &l, int index, const SingleRow &row)
{
    showMemoryMode(r);
    // The description starts after the mode's three columns, as the row shows it.
    const QString description = (row.mode + QLatin1Char(' ') + row.text).mid(3).left(15);
    showChannel(r,
                QLatin1String(l.caption) + QString::number(index) + QStringLiteral(": ") +
                    channelText(row.frequency, row.mode),
                QStringLiteral("Description: ") + description);
    r.modes->modeswitch(row.mode);
}

void singleClick(Steps &s, Recall &r, const ListInfo &l, int index, const SingleRow &row)
{
    r.savedVfo1 = vfoCaption(*r.radio, *r.displays, 0);
    if (crossbandRuns(r))
        return;
    if (r.radio->satOn())
        r.satelliteButton_Click();
    r.transmit->RPToff1_Click(0);
    endReverse(s, r);
    s.then([&r, &l, index, row] {
        stopDoppler(r);
        showSingle(r, l, index, row);
        tune(r, row.frequency, cat::Vfo::Main);
        placeBandScope();
    });
}

// Puts VFO1 back on the frequency it had before the click, then the memory on VFO2.
void restoreVfo1AndTuneVfo2(Recall &r, const QString &frequency)
{
    const QString saved = r.savedVfo1;
    if (rowFrequencyHz(saved)) {
        r.displays->setText(VfoDisplays::Vfo1, saved);
        tune(r, saved, cat::Vfo::Main);
    }
    r.displays->setText(VfoDisplays::Vfo2, frequency);
    tune(r, frequency, cat::Vfo::SatTx);
}

void singleDoubleClick(Steps &s, Recall &r, const ListInfo &l, int index, const SingleRow &row)
{
    if (crossbandRuns(r))
        return;
    if (r.radio->satOn())
        r.satelliteButton_Click();
    if (r.transmit->vfo1ShiftOn())
        r.transmit->RPToff1_Click(0);
    endReverse(s, r);
    s.then([&r, &l, index, row] {
        showSingle(r, l, index, row);
        restoreVfo1AndTuneVfo2(r, row.frequency);
    });
}

// ---- Repeater memories ---------------------------------------------------------------------------------

void showRepeater(Recall &r, const ListInfo &l, int index, const RepeaterRow &row)
{
    showMemoryMode(r);
    showChannel(r,
                QLatin1String(l.caption) + QString::number(index) + QStringLiteral(": ") +
                    channelText(row.frequency, row.mode),
                QStringLiteral("Description: ") + (QLatin1Char(' ') + row.text).left(16));
    r.modes->modeswitch(row.mode);
}

void repeaterRecall(Steps &s, Recall &r, const ListInfo &l, int index, const RepeaterRow &row, bool doubleClick)
{
    if (!doubleClick)
        r.savedVfo1 = vfoCaption(*r.radio, *r.displays, 0);
    if (crossbandRuns(r))
        return;
    if (r.radio->satOn())
        r.satelliteButton_Click();
    r.transmit->RPT1_Click(0);
    endReverse(s, r);
    s.then([&r, &l, index, row, doubleClick] {
        if (!doubleClick)
            stopDoppler(r);
        showRepeater(r, l, index, row);
        const bool offsetFirst = l.kind == ListKind::RepeaterOffsetFirst;
        if (offsetFirst)
            repSW(*r.radio, *r.transmit, row.offset);
        if (doubleClick)
            restoreVfo1AndTuneVfo2(r, row.frequency);
        else
            tune(r, row.frequency, cat::Vfo::Main);
        if (!offsetFirst)
            repSW(*r.radio, *r.transmit, row.offset);
        if (!doubleClick)
            placeBandScope();
    });
}

// ---- Satellite and crossband memories --------------------------------------------------------------------

// Shows the memory in the channel lines (leaving them shown or hidden as they are), selects both modes
// and tunes both satellite VFOs.
void tuneBothVfos(Steps &s, Recall &r, const ListInfo &l, int index, const TwoFrequencyRow &row)
{
    r.memory->CHnr->setText(QLatin1String(l.caption) + QString::number(index) + QStringLiteral(": ") +
                            channelText(row.rxFrequency, row.rxMode));
    r.memory->Chnr2->setText(QStringLiteral("VFO2: ") +
                             (row.txFrequency + QLatin1Char(' ') + row.txMode + QLatin1Char(' ') + row.text).left(35));
    r.modes->modeswitch(row.rxMode);
    if (l.kind == ListKind::Crossband)
        s.shortWait();
    s.then([&r, row] {
        r.modes->modeswitch2(row.txMode);
        tune(r, row.rxFrequency, cat::Vfo::SatRx);
    });
    s.shortWait();
    s.then([&r, row] { tune(r, row.txFrequency, cat::Vfo::SatTx); });
}

// Stops the crossband loop and ends a shift and a reversal before the memory is set.
void clearForSatelliteMemory(Steps &s, Recall &r)
{
    r.memory->controls().stopCrossbandLoop();
    if (r.transmit->vfo1ShiftOn())
        r.transmit->RPToff1_Click(0);
    endReverse(s, r);
}

void satelliteRecall(Steps &s, Recall &r, const ListInfo &l, int index, const TwoFrequencyRow &row)
{
    if (crossbandRuns(r))
        return;
    if (!r.radio->satOn())
        r.satelliteButton_Click();
    if (!crossbandRuns(r)) {
        clearForSatelliteMemory(s, r);
        s.then([&s, &r, &l, index, row] {
            stopDoppler(r);
            showMemoryMode(r);
            tuneBothVfos(s, r, l, index, row);
        });
    }
    s.then(placeBandScope);
}

void crossbandRecall(Steps &s, Recall &r, const ListInfo &l, int index, const TwoFrequencyRow &row)
{
    if (!r.radio->satOn())
        r.satelliteButton_Click();
    stopDoppler(r);
    if (!crossbandRuns(r)) {
        clearForSatelliteMemory(s, r);
        s.then([&s, &r, &l, index, row] {
            showMemoryMode(r);
            tuneBothVfos(s, r, l, index, row);
        });
    }
    s.then(placeBandScope);
}

// ---- Special memory banks ------------------------------------------------------------------------------

// The fields of a special-bank row, in the order the bank's lists keep them.
struct SpecialRow {
    QString nr, frequency, mode, text, offset, dcs, dec, enc, az, el, serial;
};

// A tone or code field: empty or Null stands for none, "0".
QString toneField(const QString &field)
{
    return field.isEmpty() || field == QStringLiteral("Null") ? QStringLiteral("0") : field;
}

std::optional<SpecialRow> readSpecialRow(const QStringList &fields, const QString &rowText)
{
    const QStringList f = fields.size() == 13 ? fields : rowText.split(QLatin1Char('\t'));
    if (f.size() != 13)
        return std::nullopt;
    // The frequency is the field's dotted text up to its first blank.
    const QString frequency = splitRow(f[1], 2)[0];
    if (!rowFrequencyHz(frequency))
        return std::nullopt;
    return SpecialRow{f[0], frequency, f[3], f[4], f[5], toneField(f[6]), toneField(f[7]), toneField(f[8]),
                      f[9], f[10],     f[11]};
}

// A rotor position as stored: a plain decimal number from 0 to `highest`.
std::optional<int> rotorPosition(const QString &text, int highest)
{
    if (text.isEmpty() || text.size() > 3)
        return std::nullopt;
    for (QChar c : text)
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
    const int value = text.toInt();
    if (value > highest)
        return std::nullopt;
    return value;
}

// Sends a main-VFO tone mode as one five-byte write, then waits a moment.
void sendToneMode(Steps &s, Recall &r, cat::ToneMode mode)
{
    r.radio->setToneMode(cat::Vfo::Main, mode, Radio::WritePath::Whole);
    s.shortWait();
}

void applySpecialOffset(Steps &s, Recall &r, const QString &offset)
{
    TransmitPart &t = *r.transmit;
    if (isOffsetCode(offset)) {
        t.RPT1_Click(0);
        repSW(*r.radio, *r.transmit, offset);
        return;
    }
    r.radio->setRepeaterShift(cat::Shift::Simplex, Radio::WritePath::Whole);
    if (remote::clientConnected())
        remote::clientSend(QStringLiteral("RPTOFF:\r\n"));
    s.shortWait();
    s.then([&t] {
        t.ShiftOn = false;
        t.setVfo1Minus(false);
        t.setVfo1ShiftOn(false);
        t.setVfo1Plus(false);
    });
}

// The DCS code, the decoder tone and the encoder tone of VFO1: each one set lights its lamp and goes
// out with its tone-mode frame; a memory with none of them switches tone and code off.
void applySpecialTones(Steps &s, Recall &r, const SpecialRow &row)
{
    const QString none = QStringLiteral("0");
    const bool allOff = row.dcs == none && row.dec == none && row.enc == none;
    const cat::ToneMode toneOff = cat::ToneMode::Off;
    struct Step {
        QString value;
        tones::ToneLamp lamp;
        cat::ToneMode mode;
        bool (*send)(const QString &);
    };
    const Step steps[] = {
        {row.dcs, tones::ToneLamp::Dcs, cat::ToneMode::Dcs, tones::dcsString_send},
        {row.dec, tones::ToneLamp::Decoder, cat::ToneMode::EncDec, tones::decString_send},
        {row.enc, tones::ToneLamp::Encoder, cat::ToneMode::Enc, tones::decString_send},
    };
    for (const Step &step : steps) {
        s.then([&s, &r, step, none, allOff, toneOff] {
            if (step.value != none) {
                sendToneMode(s, r, step.mode);
                s.then([&r, step] {
                    r.toneLamps->setLit(0, step.lamp, true);
                    r.toneLamps->setValue(0, step.lamp, step.value);
                    step.send(step.value);
                });
                return;
            }
            if (allOff)
                sendToneMode(s, r, toneOff);
            s.then([&r, step] { r.toneLamps->setLit(0, step.lamp, false); });
        });
    }
}

void turnRotor(Steps &s, Recall &r, const SpecialRow &row)
{
    if (row.serial != QStringLiteral("1"))
        return;
    const std::optional<int> az = rotorPosition(row.az, 450);
    const std::optional<int> el = rotorPosition(row.el, 180);
    // The EasyComm rotor gets the positions as stored.
    if (r.rotorPort->portOpen()) {
        if (az)
            r.rotorPort->output((QStringLiteral("AZ") + row.az).toLatin1());
        if (el)
            r.rotorPort->output((QStringLiteral("EL") + row.el).toLatin1());
    }
    if (remote::SendRemoteCommand()) {
        if (az)
            remote::clientSend(QStringLiteral("AZROTOR:") + QString::number(*az));
        s.shortWait();
        s.then([el] {
            if (el)
                remote::clientSend(QStringLiteral("ELROTOR:") + QString::number(*el));
        });
    }
    s.then([az, el] {
        if (rotorprogram::takesSpecialMemories())
            rotorprogram::turnTo(az, el);
    });
}

void specialBankRecall(Steps &s, Recall &r, const SpecialRow &row)
{
    if (scanner::scanRunning() || crossbandRuns(r))
        return;
    if (r.radio->satOn())
        r.satelliteButton_Click();
    stopDoppler(r);
    showMemoryMode(r);
    showChannel(r,
                QLatin1String("MEM-S Channel ") + row.nr + QStringLiteral(": ") + row.frequency + QLatin1Char(' ') +
                    row.mode,
                QStringLiteral("Description: ") + row.text);
    r.modes->modeswitch(row.mode);
    // A reversal ends before the memory's frequency goes out, so the transceiver stays on it.
    endReverse(s, r);
    s.then([&r, row] {
        r.displays->setText(VfoDisplays::Vfo1, row.frequency);
        tune(r, row.frequency, cat::Vfo::Main);
    });
    s.shortWait();
    s.then([&s, &r, row] { applySpecialOffset(s, r, row.offset); });
    s.then([&s, &r, row] { applySpecialTones(s, r, row); });
    s.then([&s, &r, row] { turnRotor(s, r, row); });
    s.then(placeBandScope);
}

}  // namespace

bool specialRecallRunning(MemoryPart &memory) { return recallOf(memory).running; }

void recallSpecialRow(MemoryPart &memory, const QString &listName, const QStringList &fields, const QString &rowText,
                      bool doubleClick)
{
    const ListInfo *l = listInfo(listName);
    Recall &r = recallOf(memory);
    // A recall acts on the radio through the CAT port, or on the far station as its remote client.
    const bool portWasOpen = r.catPort->portOpen(), clientWasOn = remote::clientConnected();
    if (!l || (!portWasOpen && !clientWasOn))
        return;
    if (r.running) {
        if (doubleClick)
            r.pendingDouble = Recall::Pending{listName, rowText, fields};
        return;
    }
    // The row as it is now: the list may change before the steps after a wait run.
    const QString row = rowText;
    const int index = listIndex(r, listName);
    // A row whose frequency text no frame carries is not tuned, and the status bar says why.
    const bool readable = l->kind == ListKind::Single ? readSingleRow(row).has_value()
                          : l->kind == ListKind::Satellite || l->kind == ListKind::Crossband
                              ? readTwoFrequencyRow(row).has_value()
                          : l->kind == ListKind::SpecialBank ? true
                                                             : readRepeaterRow(row).has_value();
    if (!readable) {
        if (!row.trimmed().isEmpty())
            memory.tellUnusable(QStringLiteral("%1 list row %2 is not tuned: \"%3\" holds no frequency that can be "
                                               "tuned; mend it in the memory editor (Edit menu)")
                                    .arg(listName.mid(4))
                                    .arg(index + 1)
                                    .arg(row.trimmed()));
        return;
    }
    r.running = true;
    const std::shared_ptr<Steps> steps = Steps::make(&r, shortWaitMs(*r.radio));
    Steps &s = *steps;
    // A wait over, the recall goes on only while the link it began with is there.
    const bool catWasOn = r.radio->catOn();
    s.setGoOn([&r, portWasOpen, clientWasOn, catWasOn] {
        return (portWasOpen ? r.catPort->portOpen() : clientWasOn && remote::clientConnected()) &&
               (!catWasOn || r.radio->catOn());
    });
    s.setDone([&r](bool completed) {
        r.running = false;
        // A recall that the link ended takes the waiting double click along.
        const std::optional<Recall::Pending> pending = std::exchange(r.pendingDouble, std::nullopt);
        if (completed && pending)
            recallSpecialRow(*r.memory, pending->listName, pending->fields, pending->rowText, true);
    });
    s.then([&s, &r, l, index, row, fields, doubleClick] {
        switch (l->kind) {
        case ListKind::Single:
            if (const auto single = readSingleRow(row))
                doubleClick ? singleDoubleClick(s, r, *l, index, *single) : singleClick(s, r, *l, index, *single);
            break;
        case ListKind::Repeater:
        case ListKind::RepeaterOffsetFirst:
            if (const auto repeater = readRepeaterRow(row))
                repeaterRecall(s, r, *l, index, *repeater, doubleClick);
            break;
        case ListKind::Satellite:
        case ListKind::Crossband:
            // These lists have no double-click recall.
            if (doubleClick)
                break;
            if (const auto both = readTwoFrequencyRow(row))
                (l->kind == ListKind::Satellite ? satelliteRecall : crossbandRecall)(s, r, *l, index, *both);
            break;
        case ListKind::SpecialBank:
            if (const auto special = readSpecialRow(fields, row); special && !doubleClick)
                specialBankRecall(s, r, *special);
            break;
        }
    });
    Steps::start(steps);
}

}  // namespace pelorin::memory
