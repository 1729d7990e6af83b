// The recall of the broadcast, beacon, private and repeater lists: a click tunes VFO1 to the memory and
// shows it as the current channel; a double click puts it on VFO2 and sets VFO1 back to the frequency
// it had before the click. A repeater memory sets the repeater shift and offset of its code too.
// A satellite or crossband memory puts the transceiver into satellite mode and tunes its receive VFO
// (VFO1) and transmit VFO (VFO2).
//
// Every recall works on the row as it was when it began, acts only while the CAT port is open, and runs
// one at a time: the short waits between its steps let other events in, and a click that comes
// meanwhile is ignored.
#include "memory/SpecialRecall.h"

#include "core/CatFrame.h"
#include "mainwindow/Root.h"
#include "memory/MemoryListBox.h"
#include "memory/MemoryPart.h"
#include "memory/RecallLinks.h"
#include "memory/RepeaterCodes.h"
#include "memory/RowParse.h"
#include "modes/ModePart.h"
#include "remote/RemoteLink.h"
#include "satellite/DopplerLink.h"
#include "transmit/ShiftVocabulary.h"
#include "transmit/TransmitPart.h"

#include <QLabel>

#include <optional>

namespace pelorin::memory {

namespace {

enum class ListKind { Single, Repeater, RepeaterOffsetFirst, Satellite, Crossband };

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
};

const ListInfo *listInfo(const QString &name)
{
    for (const ListInfo &l : kLists)
        if (name == QLatin1String(l.list))
            return &l;
    return nullptr;
}

// What the recall keeps between a click and the double click that follows it, one per main window.
class RecallState : public QObject {
public:
    using QObject::QObject;
    QString savedVfo1;  // VFO1's frequency when the last click began
    bool running = false;
};

const QString kStateName = QStringLiteral("specialRecallState");

RecallState &state(Root &r)
{
    if (QObject *o = r.findChild<QObject *>(kStateName, Qt::FindDirectChildrenOnly))
        return *static_cast<RecallState *>(o);
    auto *s = new RecallState(&r);
    s->setObjectName(kStateName);
    return *s;
}

class Running {
public:
    explicit Running(bool &flag) : m_flag(flag) { m_flag = true; }
    ~Running() { m_flag = false; }
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;

private:
    bool &m_flag;
};

// The crossband repeater freezes both VFOs.
bool crossbandRuns(const Root &r) { return r.CrossOn == 1; }

// The position of the recalled row in its list, -1 without a selection.
int listIndex(Root &r, const QString &listName)
{
    const auto *box = r.findChild<MemoryListBox *>(listName);
    return box ? box->selectedRow() : -1;
}

// Tells a connected remote station the frequency of a VFO, then tunes the radio's VFO to it.
void tune(Root &r, const QString &frequency, cat::Vfo vfo)
{
    if (remote::clientConnected())
        remote::clientSend((vfo == cat::Vfo::SatTx ? QStringLiteral("VFO2:") : QStringLiteral("VFO1:")) + frequency +
                           QStringLiteral("\r\n"));
    r.radio->writeFrequency(frequency, vfo, cat::FreqTextKind::Display);
}

// Ends a reversal: the lamp goes out and, while a shift is on, the transceiver gets the shift the
// lamps show again (the memory's frequency follows, so the frequency REV left is not sent back).
void endReverse(Root &r)
{
    TransmitPart &t = *r.transmit;
    if (!t.reverseOn())
        return;
    t.setReverseOn(false);
    r.WaitDelay2();
    if (r.catPort->portOpen() && t.vfo1ShiftOn()) {
        if (t.vfo1Plus() && !t.vfo1Minus())
            r.sendFrameWhole(rpt::PlusShift);
        else if (t.vfo1Minus() && !t.vfo1Plus())
            r.sendFrameWhole(rpt::MinusShift);
    }
    r.WaitDelay2();
}

void stopDoppler()
{
    if (doppler::windowShown())
        doppler::stopRetuning();
}

void showMemoryMode(Root &r)
{
    r.VFOpic->hide();
    r.MEMPIC1->show();
}

void showChannel(Root &r, const QString &line1, const QString &line2)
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

void showSingle(Root &r, const ListInfo &l, int index, const SingleRow &row)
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

void singleClick(Root &r, const ListInfo &l, int index, const SingleRow &row)
{
    state(r).savedVfo1 = r.displays->text(VfoDisplays::Vfo1);
    if (crossbandRuns(r))
        return;
    if (r.radio->satOn())
        r.satelliteButton_Click();
    r.transmit->RPToff1_Click(0);
    endReverse(r);
    stopDoppler();
    showSingle(r, l, index, row);
    tune(r, row.frequency, cat::Vfo::Main);
    placeBandScope();
}

// Puts VFO1 back on the frequency it had before the click, then the memory on VFO2.
void restoreVfo1AndTuneVfo2(Root &r, const QString &frequency)
{
    const QString saved = state(r).savedVfo1;
    if (rowFrequencyHz(saved)) {
        r.displays->setText(VfoDisplays::Vfo1, saved);
        tune(r, saved, cat::Vfo::Main);
    }
    r.displays->setText(VfoDisplays::Vfo2, frequency);
    tune(r, frequency, cat::Vfo::SatTx);
}

void singleDoubleClick(Root &r, const ListInfo &l, int index, const SingleRow &row)
{
    if (crossbandRuns(r))
        return;
    if (r.radio->satOn())
        r.satelliteButton_Click();
    if (r.transmit->vfo1ShiftOn())
        r.transmit->RPToff1_Click(0);
    endReverse(r);
    showSingle(r, l, index, row);
    restoreVfo1AndTuneVfo2(r, row.frequency);
}

// ---- Repeater memories ---------------------------------------------------------------------------------

void showRepeater(Root &r, const ListInfo &l, int index, const RepeaterRow &row)
{
    showMemoryMode(r);
    showChannel(r,
                QLatin1String(l.caption) + QString::number(index) + QStringLiteral(": ") +
                    channelText(row.frequency, row.mode),
                QStringLiteral("Description: ") + (QLatin1Char(' ') + row.text).left(16));
    r.modes->modeswitch(row.mode);
}

void repeaterRecall(Root &r, const ListInfo &l, int index, const RepeaterRow &row, bool doubleClick)
{
    if (!doubleClick)
        state(r).savedVfo1 = r.displays->text(VfoDisplays::Vfo1);
    if (crossbandRuns(r))
        return;
    if (r.radio->satOn())
        r.satelliteButton_Click();
    r.transmit->RPT1_Click(0);
    endReverse(r);
    if (!doubleClick)
        stopDoppler();
    showRepeater(r, l, index, row);
    const bool offsetFirst = l.kind == ListKind::RepeaterOffsetFirst;
    if (offsetFirst)
        repSW(r, row.offset);
    if (doubleClick)
        restoreVfo1AndTuneVfo2(r, row.frequency);
    else
        tune(r, row.frequency, cat::Vfo::Main);
    if (!offsetFirst)
        repSW(r, row.offset);
    if (!doubleClick)
        placeBandScope();
}

// ---- Satellite and crossband memories --------------------------------------------------------------------

// Shows the memory in the channel lines (leaving them shown or hidden as they are), selects both modes
// and tunes both satellite VFOs.
void tuneBothVfos(Root &r, const ListInfo &l, int index, const TwoFrequencyRow &row)
{
    r.memory->CHnr->setText(QLatin1String(l.caption) + QString::number(index) + QStringLiteral(": ") +
                            channelText(row.rxFrequency, row.rxMode));
    r.memory->Chnr2->setText(QStringLiteral("VFO2: ") +
                             (row.txFrequency + QLatin1Char(' ') + row.txMode + QLatin1Char(' ') + row.text).left(35));
    r.modes->modeswitch(row.rxMode);
    if (l.kind == ListKind::Crossband)
        r.WaitDelay2();
    r.modes->modeswitch2(row.txMode);
    tune(r, row.rxFrequency, cat::Vfo::SatRx);
    r.WaitDelay2();
    tune(r, row.txFrequency, cat::Vfo::SatTx);
}

// Stops the crossband loop and ends a shift and a reversal before the memory is set.
void clearForSatelliteMemory(Root &r)
{
    r.crossbandTimer->stop();
    if (r.transmit->vfo1ShiftOn())
        r.transmit->RPToff1_Click(0);
    endReverse(r);
}

void satelliteRecall(Root &r, const ListInfo &l, int index, const TwoFrequencyRow &row)
{
    if (crossbandRuns(r))
        return;
    if (!r.radio->satOn())
        r.satelliteButton_Click();
    if (!crossbandRuns(r)) {
        clearForSatelliteMemory(r);
        stopDoppler();
        showMemoryMode(r);
        tuneBothVfos(r, l, index, row);
    }
    placeBandScope();
}

void crossbandRecall(Root &r, const ListInfo &l, int index, const TwoFrequencyRow &row)
{
    if (!r.radio->satOn())
        r.satelliteButton_Click();
    stopDoppler();
    if (!crossbandRuns(r)) {
        clearForSatelliteMemory(r);
        showMemoryMode(r);
        tuneBothVfos(r, l, index, row);
    }
    placeBandScope();
}

}  // namespace

void recallSpecialRow(Root &r, const QString &listName, const QStringList &fields, const QString &rowText,
                      bool doubleClick)
{
    Q_UNUSED(fields);
    const ListInfo *l = listInfo(listName);
    if (!l || !r.catPort->portOpen() || !r.transmit || !r.memory || !r.modes)
        return;
    RecallState &s = state(r);
    if (s.running)
        return;
    // The row as it is now: the waits below may let the list change.
    const QString row = rowText;
    const int index = listIndex(r, listName);
    Running running(s.running);
    switch (l->kind) {
    case ListKind::Single:
        if (const auto single = readSingleRow(row))
            doubleClick ? singleDoubleClick(r, *l, index, *single) : singleClick(r, *l, index, *single);
        break;
    case ListKind::Repeater:
    case ListKind::RepeaterOffsetFirst:
        if (const auto repeater = readRepeaterRow(row))
            repeaterRecall(r, *l, index, *repeater, doubleClick);
        break;
    case ListKind::Satellite:
    case ListKind::Crossband:
        // These lists have no double-click recall.
        if (doubleClick)
            break;
        if (const auto both = readTwoFrequencyRow(row))
            (l->kind == ListKind::Satellite ? satelliteRecall : crossbandRecall)(r, *l, index, *both);
        break;
    }
}

}  // namespace pelorin::memory
