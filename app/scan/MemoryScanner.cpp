#include "scan/MemoryScanner.h"

#include "core/Radio.h"
#include "memory/MemoryListModel.h"
#include "memory/MemoryLists.h"
#include "memory/MemoryPart.h"
#include "memory/RepeaterCodes.h"
#include "memory/RowParse.h"
#include "memory/SpecialSeams.h"
#include "modes/ModePart.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "scan/ScanFrames.h"
#include "tones/CtcssTones.h"
#include "tones/DcsSend.h"
#include "tones/ToneLamps.h"
#include "transmit/ShiftVocabulary.h"
#include "transmit/TransmitPart.h"
#include "windows/VfoDisplays.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QWidget>

#include <optional>
#include <utility>

namespace pelorin::scan {

namespace {

const QString kApp = QStringLiteral("Vantorel");
const QString kSection = QStringLiteral("Scansettings");

}  // namespace

// A block's kind of list and the view that shows it; named outside the file's own namespace, since
// the block is a member of the scanner's class.
enum class Kind { Band, Single, TwoFrequency, Repeater, Special };
enum class View { Mem, Bc, SpecialMem, Rep, SpecialBank };

struct MemoryScanner::Block {
    Box box;
    const char *list;  // the list's name, also its key under "SkipMem"
    Kind kind;
    View view;
    bool shiftReset;  // a shift that is on goes off before the first row
    bool modeFirst;   // the mode buttons before the tuning frame
};

const std::array<BoxInfo, kBoxCount> &boxInfo()
{
    static const std::array<BoxInfo, kBoxCount> info{{
        {"Check160m", "HF/160m", "check160m"},
        {"Check80m", "HF/80m", "check80m"},
        {"Check40m", "HF/40m", "check40m"},
        {"Check30m", "HF/30m", "check30m"},
        {"Check20m", "HF/20m", "check20m"},
        {"Check17m", "HF/17m", "check17m"},
        {"Check15m", "HF/15m", "check15m"},
        {"Check12m", "HF/12m", "check12m"},
        {"Check10m", "HF/10m", "check10m"},
        {"Check6m", "HF/6m ", "check6m"},
        {"Check2m", "VHF/2m", "Check2m"},
        {"Check070m", "UHF/70cm", "Check070m"},
        {"CheckBroadcast", "Broadcast", "CheckBroadcast"},
        {"Checkpriv", "Special ", "Checkpriv"},
        {"CheckPriv2", "Special 2", "CheckPriv2"},
        {"CheckSAT", "Satellite", "CheckSAT"},
        {"CheckCROSS", "Crossband", "CheckCROSS"},
        {"CheckBeacon", "Beacon", "CheckBeacon"},
        {"CheckHFrep", "HF rep.", "CheckHFrep"},
        {"CheckUHFrep", "UHF/70cm rep.", "CheckUHFrep"},
        {"CheckVHFrep", "VHF/2m rep.", "CheckVHFrep"},
        {"CheckSpec", "Special1", "CheckSpec"},
        {"CheckSpec2", "Special2", "CheckSpec2"},
        {"CheckSpec3", "Special3", "CheckSpec3"},
        {"CheckSpec4", "Special4", "CheckSpec4"},
        {"CheckSkip", "skip det.", "CheckSkip"},
        {"CheckPTT", "stop when PTT", "CheckPTT"},
        {"CheckBusy", "stop when busy", "CheckBusy"},
        {"CheckResumeDelay", "auto resume :", "CheckResumeDelay"},
        {"CheckBusyDelay", "busy delay :", "CheckBusyDelay"},
        {"CheckNormDelay", "norm delay :", "CheckNormDelay"},
        {"Check1", "az/el-Serial", "Check1"},
        {"CheckVisual", "activate mem listview", "CheckVisual"},
    }};
    return info;
}

const std::array<MemoryScanner::Block, kListCount> &MemoryScanner::blocks()
{
    static const std::array<Block, kListCount> table{{
        {Check160m, "List160m", Kind::Band, View::Mem, false, false},
        {Check80m, "List80m", Kind::Band, View::Mem, true, false},
        {Check40m, "List40m", Kind::Band, View::Mem, true, false},
        {Check30m, "List30m", Kind::Band, View::Mem, true, false},
        {Check20m, "List20m", Kind::Band, View::Mem, true, false},
        {Check17m, "List17m", Kind::Band, View::Mem, true, false},
        {Check15m, "List15m", Kind::Band, View::Mem, true, false},
        {Check12m, "List12m", Kind::Band, View::Mem, true, false},
        {Check10m, "List10m", Kind::Band, View::Mem, true, false},
        {Check6m, "List6m", Kind::Band, View::Mem, true, false},
        {Check2m, "List2m", Kind::Band, View::Mem, true, false},
        {Check070m, "List070m", Kind::Band, View::Mem, true, false},
        {CheckBroadcast, "ListBC", Kind::Single, View::Bc, true, false},
        {Checkpriv, "ListPRIV", Kind::Single, View::Bc, true, false},
        {CheckPriv2, "ListPRIV2", Kind::Single, View::Bc, true, false},
        {CheckSAT, "ListSAT", Kind::TwoFrequency, View::SpecialMem, true, false},
        {CheckCROSS, "ListCROSS", Kind::TwoFrequency, View::SpecialMem, true, false},
        {CheckBeacon, "ListBEACON", Kind::Single, View::SpecialMem, true, false},
        {CheckHFrep, "ListREPhf", Kind::Repeater, View::Rep, false, true},
        {CheckUHFrep, "ListREPuhf", Kind::Repeater, View::Rep, false, false},
        {CheckVHFrep, "ListREPvhf", Kind::Repeater, View::Rep, false, false},
        {CheckSpec, "ListSpecMemAll(0)", Kind::Special, View::SpecialBank, false, false},
        {CheckSpec2, "ListSpecMemAll(1)", Kind::Special, View::SpecialBank, false, false},
        {CheckSpec3, "ListSpecMemAll(2)", Kind::Special, View::SpecialBank, false, false},
        {CheckSpec4, "ListSpecMemAll(3)", Kind::Special, View::SpecialBank, false, false},
    }};
    return table;
}

MemoryScanner &MemoryScanner::instance()
{
    static MemoryScanner scanner;
    return scanner;
}

MemoryScanner::MemoryScanner(QObject *parent) : QObject(parent)
{
    for (Delay d : {Combo1, Combo2, Combo3})
        m_delays[d] = designText(d);
}

MemoryScanner::~MemoryScanner()
{
    for (const auto &c : m_connections)
        disconnect(c);
}

void MemoryScanner::attach(Radio &radio, VfoDisplays &displays, tones::ToneLamps &toneLamps, CommPort &rotorPort,
                           ScannedLists &lists)
{
    m_attached = {&radio, &displays, &toneLamps, &rotorPort, &lists};
}

void MemoryScanner::detach(ScannedLists &lists)
{
    if (m_attached.lists == &lists)
        m_attached = {};
    if (m_lists != &lists)
        return;
    stop();
    m_radio = nullptr;
    m_displays = nullptr;
    m_toneLamps = nullptr;
    m_rotorPort = nullptr;
    m_lists = nullptr;
}

// ---- Options -----------------------------------------------------------------------------------------------

QString MemoryScanner::designText(Delay d)
{
    switch (d) {
    case Combo1:
        return QStringLiteral("Normal delay");
    case Combo2:
        return QStringLiteral("Busy delay");
    case Combo3:
        return QStringLiteral("Auto resume");
    }
    return {};
}

namespace {
const char *delayKey(Delay d)
{
    switch (d) {
    case Combo1:
        return "combo1";
    case Combo2:
        return "combo2";
    case Combo3:
        return "combo3";
    }
    return "";
}
}  // namespace

void MemoryScanner::setBox(Box b, bool on, bool store)
{
    const bool changed = m_boxes[b] != on;
    m_boxes[b] = on;
    if (store)
        SettingsStore::save(kApp, kSection, QLatin1String(boxInfo()[b].key),
                            on ? QStringLiteral("on") : QStringLiteral("off"));
    if (changed)
        emit optionChanged();
}

void MemoryScanner::setDelayText(Delay d, const QString &text, bool store)
{
    const bool changed = m_delays[d] != text;
    m_delays[d] = text;
    if (store)
        SettingsStore::save(kApp, kSection, QLatin1String(delayKey(d)), text);
    if (changed)
        emit optionChanged();
}

void MemoryScanner::loadOptions()
{
    for (int b = 0; b < kBoxCount; ++b)
        m_boxes[b] =
            SettingsStore::get(kApp, kSection, QLatin1String(boxInfo()[b].key), QString()) == QStringLiteral("on");
    for (Delay d : {Combo1, Combo2, Combo3})
        m_delays[d] = SettingsStore::get(kApp, kSection, QLatin1String(delayKey(d)), designText(d));
    emit optionChanged();
}

void MemoryScanner::uncheck()
{
    SettingsStore::Batch batch(kApp);
    for (Box b : {CheckSpec, Check160m,  Check80m,    Check40m,   Check30m,    Check20m,       Check17m,  Check15m,
                  Check12m,  Check10m,   Check6m,     Check2m,    Check070m,   CheckBroadcast, Checkpriv, CheckPriv2,
                  CheckSAT,  CheckCROSS, CheckBeacon, CheckHFrep, CheckUHFrep, CheckVHFrep})
        setBox(b, false);
}

void MemoryScanner::checkHf()
{
    SettingsStore::Batch batch(kApp);
    for (Box b : {Check160m, Check80m, Check40m, Check30m, Check20m, Check17m, Check15m, Check12m, Check10m, CheckHFrep,
                  Check6m, Checkpriv})
        setBox(b, true);
}

void MemoryScanner::checkVhf()
{
    SettingsStore::Batch batch(kApp);
    setBox(CheckVHFrep, true);
    setBox(Check2m, true);
}

void MemoryScanner::checkUhf()
{
    SettingsStore::Batch batch(kApp);
    setBox(CheckUHFrep, true);
    setBox(Check070m, true);
}

// ---- Steps -----------------------------------------------------------------------------------------------

void MemoryScanner::after(int ms, void (MemoryScanner::*step)())
{
    afterMs(ms, [this, step] { (this->*step)(); });
}

void MemoryScanner::afterMs(int ms, std::function<void()> then)
{
    const quint64 generation = m_generation;
    runStep(
        this, ms, [this, generation] { return alive(generation); }, [this] { return m_radio; }, std::move(then));
}

void MemoryScanner::afterTicks(int ticks, std::function<void()> then)
{
    afterMs(ticks > 0 ? ticks * kTickMs : 0, std::move(then));
}

void MemoryScanner::setLamp(bool on)
{
    if (m_lamp == on)
        return;
    m_lamp = on;
    emit lampChanged(on);
}

void MemoryScanner::start()
{
    if (m_running || !m_attached.lists)
        return;
    m_radio = m_attached.radio;
    m_displays = m_attached.displays;
    m_toneLamps = m_attached.toneLamps;
    m_rotorPort = m_attached.rotorPort;
    m_lists = m_attached.lists;
    m_resume = false;
    m_hold = Hold::None;
    m_parked = false;
    m_txStep = nullptr;
    m_noAnswer = false;
    m_silentRows = 0;
    m_passedOver.clear();
    if (!m_passedOverNotice.isEmpty()) {
        m_passedOverNotice.clear();
        emit noticeChanged(notice());
    }
    m_answeredStep = &MemoryScanner::passStart;
    m_running = true;
    ++m_generation;
    m_connections << connect(m_radio, &Radio::catOnChanged, this, [this](bool on) {
        if (!on)
            stop();
    });
    m_connections << connect(m_radio, &Radio::busyChanged, this, &MemoryScanner::wake);
    m_connections << connect(m_radio, &Radio::transmittingChanged, this, &MemoryScanner::wake);
    m_connections << connect(m_radio, &Radio::pttKeyedByChanged, this, &MemoryScanner::wake);
    m_connections << connect(m_radio, &Radio::txActiveChanged, this, &MemoryScanner::wake);
    // A tick that read the transmit status: a read that went unanswered held the step. A busy hold
    // waits for busy alone (a new look would start its delay again).
    m_connections << connect(m_radio, &Radio::polled, this, [this] {
        if (m_hold == Hold::Transmit)
            wake();
    });
    m_connections << connect(m_radio, &Radio::answeringChanged, this,
                             [this](bool on) { on ? answered() : holdOnNoAnswer(); });
    m_connections << connect(m_radio, &Radio::vfoPolled, this, &MemoryScanner::answered);
    m_tickWatch = m_radio->watchEveryTick();
    setLamp(true);
    m_lists->showMemoryMode();
    emit runningChanged(true);
    if (!m_radio->answering()) {
        holdOnNoAnswer();
        return;
    }
    holdThePoll();
    after(0, &MemoryScanner::passStart);
}

void MemoryScanner::end()
{
    if (!m_running)
        return;
    m_running = false;
    ++m_generation;
    // A unit of the run already on the link sends nothing more: nothing of it follows the stop.
    if (m_radio)
        m_radio->stopUnits(this);
    m_recallFrames.take();
    m_hold = Hold::None;
    m_parked = false;
    m_txStep = nullptr;
    releaseThePoll();
    for (const auto &c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_tickWatch.release();
    setLamp(false);
    if (m_noAnswer) {
        m_noAnswer = false;
        emit noticeChanged(notice());
    }
    emit runningChanged(false);
}

void MemoryScanner::resetEnd()
{
    if (m_lists)
        m_lists->hideDiscMeter();
    end();
}

void MemoryScanner::stop() { end(); }

void MemoryScanner::resume()
{
    m_resume = true;
    wake();
}

void MemoryScanner::passStart()
{
    bool any = false;
    for (int b = 0; b < kListCount; ++b)
        any = any || m_boxes[b];
    if (!any) {
        end();
        msgBox(QStringLiteral("No memory-banks selected... cannot scan !"), MsgIcon::Information,
               QStringLiteral("FT847-Vantorel memory scanner"));
        return;
    }
    m_list = 0;
    nextList();
}

void MemoryScanner::nextList()
{
    while (m_list < kListCount && !m_boxes[blocks()[m_list].box])
        ++m_list;
    if (m_list >= kListCount) {
        // The pass is over; the next one begins after a short pause, so that a pass through empty
        // lists does not keep the processor busy.
        after(kShortWaitMs, &MemoryScanner::passStart);
        return;
    }
    enterList();
}

void MemoryScanner::enterList()
{
    ScannedLists &r = *m_lists;
    const Block &b = blocks()[m_list];
    // The view.
    const ScannedLists::Frames frames = r.frames();
    QWidget *own = nullptr;
    switch (b.view) {
    case View::Mem:
        own = frames.mem;
        break;
    case View::Bc:
        own = frames.bc;
        break;
    case View::SpecialMem:
        own = frames.specialMem;
        break;
    case View::Rep:
        own = frames.rep;
        break;
    case View::SpecialBank:
        own = frames.specialBank;
        break;
    }
    if (m_boxes[CheckVisual]) {
        for (QWidget *f :
             {frames.mem, frames.specialMem, frames.rep, frames.bc, frames.log, frames.sked, frames.specialBank})
            if (f && f != own)
                f->hide();
        if (b.view == View::SpecialBank)
            r.memory().showSpecialBank(m_list - CheckSpec + 1);
        if (own)
            own->show();
    } else {
        // The special banks hide the memory frame along with their own.
        for (QWidget *f : {own, b.view == View::SpecialBank ? frames.mem : frames.specialBank})
            if (f)
                f->hide();
        if (frames.log)
            frames.log->show();
    }
    if (b.shiftReset && r.transmit().vfo1ShiftOn()) {
        guardedHandlers(
            &MemoryScanner::enterList, [&r] { r.transmit().RPToff1_Click(0); }, [this] { enterRows(); });
        return;
    }
    enterRows();
}

void MemoryScanner::enterRows()
{
    const Block &b = blocks()[m_list];
    const memory::MemoryListModel *model = m_lists->memory().model(QLatin1String(b.list));
    m_lastRow = model ? model->rowCount() - 1 : -1;
    m_row = 0;
    m_answeredStep = &MemoryScanner::rowStep;
    rowStep();
}

namespace {

// The row's text and fields, as the list holds them now.
bool readRow(MemoryPart &memory, const char *list, int row, QString *text, QStringList *fields)
{
    const QAbstractItemModel *model = memory.model(QLatin1String(list));
    if (!model || row < 0 || row >= model->rowCount())
        return false;
    const QModelIndex index = model->index(row, 0);
    *text = model->data(index, Qt::DisplayRole).toString();
    *fields = model->data(index, memory::kFieldsRole).toStringList();
    return true;
}

// Three mode columns from a stored mode ("FM" gives "FM ").
QString modeColumns(const QString &mode) { return mode.leftJustified(3, QLatin1Char(' '), true); }

}  // namespace

void MemoryScanner::rowStep()
{
    if (m_row > m_lastRow) {
        ++m_list;
        nextList();
        return;
    }
    // A recall that still waits between its steps (one the user started) would ignore this row's, or
    // send its frames between the row's.
    if (recallRunning()) {
        after(kExchangeRetryMs, &MemoryScanner::rowStep);
        return;
    }
    const Block &b = blocks()[m_list];
    if (b.kind == Kind::Special) {
        specialRow();
        return;
    }
    // A row without a frequency the transceiver tunes is passed over: neither the recall nor the
    // scanner sends a frame for it.
    if (!readListRow()) {
        rowEnd();
        return;
    }
    // The recall's frames, also those of its steps after a wait, are collected and go out as one
    // guarded step once it has ended.
    m_recallFrames = m_radio->collectFrames();
    const quint64 generation = m_generation;
    m_lists->memory().recallRow(QLatin1String(b.list), m_row);
    if (!alive(generation))
        return;
    listRowRecalled();
}

bool MemoryScanner::readListRow()
{
    const Block &b = blocks()[m_list];
    QString text;
    QStringList fields;
    m_frequency.clear();
    m_modeText.clear();
    if (!readRow(m_lists->memory(), b.list, m_row, &text, &fields))
        return false;
    switch (b.kind) {
    case Kind::Band: {
        const memory::BandRead read = memory::readBandRow(fields);
        m_frequency = read.frequency;
        m_modeText = read.mode;
        break;
    }
    case Kind::Single:
        if (const auto row = memory::readSingleRow(text)) {
            m_frequency = row->frequency;
            m_modeText = modeColumns(row->mode);
        }
        break;
    case Kind::TwoFrequency:
        if (const auto row = memory::readTwoFrequencyRow(text)) {
            m_frequency = row->rxFrequency;
            m_modeText = modeColumns(row->rxMode);
        }
        break;
    case Kind::Repeater:
        if (const auto row = memory::readRepeaterRow(text)) {
            m_frequency = row->frequency;
            m_modeText = modeColumns(row->mode);
        }
        break;
    case Kind::Special:
        break;
    }
    if (tunableHz(m_frequency))
        return true;
    // A row that holds a text for its frequency that no frame carries is passed over, and the
    // window says so: once a run for each row.
    const QString held = b.kind == Kind::Band ? memory::readBandRow(fields).frequency : memory::splitRow(text, 2)[0];
    if (b.kind != Kind::Special && !held.trimmed().isEmpty())
        notePassedOver(QLatin1String(b.list), held);
    return false;
}

void MemoryScanner::notePassedOver(const QString &list, const QString &frequency)
{
    const QString row =
        QStringLiteral("%1 row %2").arg(list.startsWith(QLatin1String("List")) ? list.mid(4) : list).arg(m_row + 1);
    if (m_passedOver.contains(row))
        return;
    m_passedOver.insert(row);
    m_passedOverNotice =
        QStringLiteral("Passed over: %1 holds the frequency \"%2\", which cannot be tuned; mend it in its editor")
            .arg(row, frequency);
    emit noticeChanged(notice());
}

bool MemoryScanner::recallRunning() const
{
    return m_lists->memory().recallRunning() || m_lists->specialRecallRunning();
}

void MemoryScanner::listRowRecalled()
{
    // The row's own frames go out after all of the recall's.
    if (recallRunning()) {
        after(kExchangeRetryMs, &MemoryScanner::listRowRecalled);
        return;
    }
    // The transmit status and the recall's frames in one unit of the link: a radio keyed at its
    // microphone holds the row before anything of it goes out, and the row is recalled again.
    FrameCollection::Frames frames = m_recallFrames.take();
    if (frames.empty()) {
        listRowChosen();
        return;
    }
    const quint64 generation = m_generation;
    m_radio->guardedStep(this, std::move(frames), [this, generation](bool sent) {
        if (!alive(generation))
            return;
        if (!sent) {
            holdForTx(&MemoryScanner::rowStep);
            return;
        }
        listRowChosen();
    });
}

void MemoryScanner::listRowChosen()
{
    const Block &b = blocks()[m_list];
    // The row as the list holds it now (the recall may have changed nothing, but a list reloaded
    // meanwhile holds other rows).
    if (!readListRow()) {
        rowEnd();
        return;
    }
    if (m_boxes[CheckSkip] && skipped(QLatin1String(b.list), m_frequency)) {
        rowEnd();
        return;
    }
    // On the byte path the tuning bytes go out at once, before the mode, in every list.
    m_modeFirst = b.modeFirst && !m_radio->BinaryCat;
    if (m_modeFirst) {
        after(kShortWaitMs, &MemoryScanner::listRowMode);
        return;
    }
    listRowTune();
}

bool MemoryScanner::skipped(const QString &listKey, const QString &frequency) const
{
    if (frequency.isEmpty())
        return false;
    const QString skip = SettingsStore::get(kApp, QStringLiteral("SkipMem"), listKey, QString());
    // Every entry ends with "-": the piece after the last one is no entry.
    QStringList entries = skip.split(QLatin1Char('-'));
    entries.removeLast();
    return entries.contains(frequency);
}

void MemoryScanner::listRowTune()
{
    const auto frame = tuneFrameOf(m_frequency);
    guardedTune(frame, &MemoryScanner::listRowTune, [this, tuned = frame.has_value()] {
        if (tuned)
            ++m_rowsTuned;
        if (m_modeFirst) {
            after(kShortWaitMs, &MemoryScanner::signalTest);
            return;
        }
        after(kShortWaitMs, &MemoryScanner::listRowMode);
    });
}

void MemoryScanner::listRowMode()
{
    guardedHandlers(
        &MemoryScanner::listRowMode, [this] { modeswitch(m_lists->modes(), *m_radio, *m_displays, m_modeText); },
        [this] {
            if (m_modeFirst) {
                listRowTune();
                return;
            }
            after(kShortWaitMs, &MemoryScanner::signalTest);
        });
}

// ---- Special banks ---------------------------------------------------------------------------------------

namespace {

enum SpecialField { Nr, Frequency, TransFrequency, Mode, Text, Offset, Dcs, Dec, Enc, Az, El, Serial, Skip };

// A rotor position: a plain number from 0 to `highest`.
std::optional<int> rotorPosition(const QString &text, int highest)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || text.isEmpty() || text.size() > 3 || value < 0 || value > highest)
        return std::nullopt;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return value;
}

}  // namespace

void MemoryScanner::specialRow()
{
    MemoryPart &part = m_lists->memory();
    const Block &b = blocks()[m_list];
    const int bank = m_list - CheckSpec;
    QString text;
    if (!readRow(part, b.list, m_row, &text, &m_fields)) {
        rowEnd();
        return;
    }
    if (m_fields.size() != 13)
        m_fields = text.split(QLatin1Char('\t'));
    if (m_fields.size() != 13) {
        rowEnd();
        return;
    }
    // The list selects the row; its own recall stands aside while a scan runs.
    const quint64 generation = m_generation;
    part.recallRow(QLatin1String(b.list), m_row);
    if (!alive(generation))
        return;
    const QStringList &f = m_fields;
    m_frequency = memory::splitRow(f[Frequency], 2)[0];
    m_lists->showMemoryMode();
    part.CHnr->show();
    part.Chnr2->show();
    part.CHnr->setText(QStringLiteral("MEM-S%1 Channel ").arg(bank + 1) + f[Nr] + QStringLiteral(": ") + f[Frequency] +
                       QLatin1Char(' ') + f[Mode]);
    part.Chnr2->setText(QStringLiteral("Description: ") + f[Text]);
    if (memory::rowFrequencyHz(m_frequency))
        m_displays->setText(VfoDisplays::Vfo1, m_frequency);
    if (m_boxes[CheckSkip] && f[Skip] != QStringLiteral("0")) {
        rowEnd();
        return;
    }
    // A row without a frequency the transceiver tunes is passed over: none of its frames go out.
    if (!tunableHz(m_frequency)) {
        rowEnd();
        return;
    }
    guardedTune(tuneFrameOf(m_frequency), &MemoryScanner::specialRow, [this] {
        ++m_rowsTuned;
        after(kShortWaitMs, &MemoryScanner::specialMode);
    });
}

void MemoryScanner::specialMode()
{
    guardedHandlers(
        &MemoryScanner::specialMode, [this] { m_lists->modes().modeswitch(m_fields[Mode]); },
        [this] { after(kShortWaitMs, &MemoryScanner::specialOffset); });
}

void MemoryScanner::specialOffset()
{
    TransmitPart &transmit = m_lists->transmit();
    const QString offset = m_fields[Offset];
    if (memory::isOffsetCode(offset)) {
        const quint64 generation = m_generation;
        guardedHandlers(
            &MemoryScanner::specialOffset,
            [this, &transmit, offset, generation] {
                transmit.RPT1_Click(0);
                if (!alive(generation))
                    return;
                if (transmit.reverseOn()) {
                    transmit.setReverseOn(false);
                    transmit.NORpic_Click(0);
                    if (!alive(generation))
                        return;
                }
                sendOffsetCode(*m_radio, transmit, offset);
            },
            [this] {
                m_toneStep = 0;
                specialTone();
            });
        return;
    }
    guardedHandlers(
        &MemoryScanner::specialOffset,
        [this] { m_simplexSent = m_radio->setRepeaterShift(cat::Shift::Simplex, Radio::WritePath::Whole); },
        [this] { after(kShortWaitMs, &MemoryScanner::specialSimplexDone); });
}

void MemoryScanner::specialSimplexDone()
{
    if (m_simplexSent) {
        TransmitPart &t = m_lists->transmit();
        t.ShiftOn = false;
        t.setVfo1Minus(false);
        t.setVfo1ShiftOn(false);
        t.setVfo1Plus(false);
    }
    m_toneStep = 0;
    specialTone();
}

namespace {
const tones::ToneLamp kToneLamps[] = {tones::ToneLamp::Dcs, tones::ToneLamp::Decoder, tones::ToneLamp::Encoder};
const int kToneFields[] = {Dcs, Dec, Enc};
}  // namespace

// One of the DCS code, the decoder tone and the encoder tone: a value sends its tone-mode frame, and
// after a short wait its lamp and its code frame; with none of the three the tone-off frame goes out
// in each step.
void MemoryScanner::specialTone()
{
    if (m_toneStep > 2) {
        specialRotor();
        return;
    }
    Radio &radio = *m_radio;
    const QString none = QStringLiteral("0");
    const QString value = toneField(m_fields[kToneFields[m_toneStep]]);
    const bool allOff =
        toneField(m_fields[Dcs]) == none && toneField(m_fields[Dec]) == none && toneField(m_fields[Enc]) == none;
    if (value != none || allOff) {
        static const cat::ToneMode modes[] = {cat::ToneMode::Dcs, cat::ToneMode::EncDec, cat::ToneMode::Enc};
        const cat::ToneMode mode = value != none ? modes[m_toneStep] : cat::ToneMode::Off;
        guardedHandlers(
            &MemoryScanner::specialTone,
            [this, &radio, mode] {
                m_toneFrameSent = radio.setToneMode(cat::Vfo::Main, mode, Radio::WritePath::Whole);
            },
            [this] { after(kShortWaitMs, &MemoryScanner::specialToneDone); });
        return;
    }
    m_toneFrameSent = radio.port()->portOpen();
    specialToneDone();
}

void MemoryScanner::specialToneDone()
{
    const QString value = toneField(m_fields[kToneFields[m_toneStep]]);
    const tones::ToneLamp lamp = kToneLamps[m_toneStep];
    if (m_toneFrameSent) {
        const bool on = value != QStringLiteral("0");
        m_toneLamps->setLit(0, lamp, on);
        if (on)
            m_toneLamps->setValue(0, lamp, value);
    }
    const auto next = [this] {
        ++m_toneStep;
        specialTone();
    };
    if (value != QStringLiteral("0")) {
        guardedHandlers(
            &MemoryScanner::specialToneDone,
            [this, value] { m_toneStep == 0 ? tones::dcsString_send(value) : tones::decString_send(value); }, next);
        return;
    }
    next();
}

void MemoryScanner::specialRotor()
{
    CommPort &rotorPort = *m_rotorPort;
    const int bank = m_list - CheckSpec;
    const std::optional<int> az = rotorPosition(m_fields[Az], 450);
    const std::optional<int> el = rotorPosition(m_fields[El], 180);
    if (m_fields[Serial] == QStringLiteral("1") && rotorPort.portOpen()) {
        if (az)
            rotorPort.output((QStringLiteral("AZ") + m_fields[Az]).toLatin1());
        if (el)
            rotorPort.output((QStringLiteral("EL") + m_fields[El]).toLatin1());
    }
    // The rotor program corrects the target by the direction of the move itself
    // (rotor::correctedTarget), so it gets the positions as stored.
    const bool takes = m_rotorProgram.takesSpecialMemories ? m_rotorProgram.takesSpecialMemories()
                                                           : rotorprogram::takesSpecialMemories();
    if (bank == 0 && m_boxes[Check1] && takes && (az || el))
        m_rotorProgram.turnTo ? m_rotorProgram.turnTo(az, el) : rotorprogram::turnTo(az, el);
    signalTest();
}

// ---- Holds -------------------------------------------------------------------------------------------------

void MemoryScanner::signalTest()
{
    Radio &radio = *m_radio;
    // The poll is held while rows are stepped: the row reads the status itself, once, as a poll
    // tick does: the transmit status (a transmitter keyed at the radio shows here), then the
    // squelch while it receives.
    // Both reads are one unit of the link (a radio that did not answer the first is not asked
    // the second); the row goes on when they are in.
    if (m_pollHold && radio.port()->portOpen() && radio.catOn() && !radio.remoteClientLink() && !radio.transmitting()) {
        const quint64 generation = m_generation;
        radio.readStatusThen(this, [this, generation](int tx, int) {
            // The reads' signals may have ended the run.
            if (!alive(generation))
                return;
            noteRowAnswered(tx >= 0);
            if (m_noAnswer)
                return;
            signalTested();
        });
        return;
    }
    signalTested();
}

void MemoryScanner::signalTested()
{
    const Radio &radio = *m_radio;
    if (radio.busy())
        busyHold();
    else if (radio.transmitting()) {
        m_txStep = nullptr;
        transmitHold();
    } else
        rowEnd();
}

void MemoryScanner::busyHold()
{
    m_hold = Hold::Busy;
    // In a hold the poll tells when the channel clears.
    releaseThePoll();
    const Radio &radio = *m_radio;
    if (radio.transmitting() && m_boxes[CheckPTT]) {
        resetEnd();
        return;
    }
    if (!radio.busy() || m_resume) {
        m_hold = Hold::None;
        if (m_boxes[CheckBusy]) {
            end();
            return;
        }
        m_resume = false;
        rowEnd();
        return;
    }
    if (m_boxes[CheckResumeDelay]) {
        delay(Combo3, [this] {
            m_resume = true;
            busyDelayThenHold();
        });
        return;
    }
    busyDelayThenHold();
}

void MemoryScanner::busyDelayThenHold()
{
    // A busy delay whose text names no wait of the table waits for the radio as no delay does,
    // rather than looking again and again.
    if (m_boxes[CheckBusyDelay] && ScanDelayTable::ticks(m_delays[Combo2]).value_or(0) > 0) {
        delay(Combo2, [this] { busyHold(); });
        return;
    }
    if (m_resume) {
        busyHold();
        return;
    }
    // Nothing to wait for but the radio or "resume".
    park(Hold::Busy);
}

bool MemoryScanner::txHeld() const { return m_radio->mayTransmit(); }

void MemoryScanner::guardedHandlers(void (MemoryScanner::*step)(), const std::function<void()> &send,
                                    std::function<void()> then)
{
    // The handlers write into a collection; the transmit status and what they wrote then go out as
    // one unit of the link.
    const quint64 generation = m_generation;
    sendHandlersGuarded(
        *m_radio, this, send, [this, generation] { return alive(generation); }, [this, step] { holdForTx(step); },
        std::move(then));
}

void MemoryScanner::guardedFrames(FrameCollection::Frames frames, void (MemoryScanner::*step)(),
                                  std::function<void()> then)
{
    const quint64 generation = m_generation;
    sendGuarded(
        *m_radio, this, std::move(frames), [this, generation] { return alive(generation); },
        [this, step] { holdForTx(step); }, std::move(then));
}

void MemoryScanner::holdForTx(void (MemoryScanner::*step)())
{
    // The read got no answer (nothing else says the radio transmits): the run holds as for a
    // radio that does not answer, and goes on with its row at the radio's next answer, asking again.
    if (m_radio->txKnown() == Radio::TxKnown::Unanswered) {
        holdOnNoAnswer();
        return;
    }
    m_txStep = step;
    transmitHold();
}

void MemoryScanner::guardedTune(std::optional<CatFrame> frame, void (MemoryScanner::*step)(),
                                std::function<void()> then)
{
    // The transmit status and the tune in one unit of the link: a radio keyed at its microphone is
    // not retuned.
    FrameCollection::Frames frames;
    if (frame)
        frames.push_back({*frame, int(Radio::WritePath::BySetting)});
    guardedFrames(std::move(frames), step, std::move(then));
}

void MemoryScanner::transmitHold()
{
    m_hold = Hold::Transmit;
    releaseThePoll();
    if (!txHeld()) {
        m_hold = Hold::None;
        // A hold before a step's frames sends them now; one on a channel's test ends the row.
        if (const auto step = std::exchange(m_txStep, nullptr)) {
            holdThePoll();
            after(0, step);
            return;
        }
        rowEnd();
        return;
    }
    if (m_boxes[CheckPTT]) {
        end();
        return;
    }
    park(Hold::Transmit);
}

void MemoryScanner::park(Hold hold)
{
    m_hold = hold;
    m_parked = true;
}

void MemoryScanner::wake()
{
    // Only a parked hold looks again at once; a hold inside a delay looks when the delay ends.
    if (!m_running || !m_parked)
        return;
    m_parked = false;
    after(0, m_hold == Hold::Transmit ? &MemoryScanner::transmitHold : &MemoryScanner::busyHold);
}

QString MemoryScanner::notice() const
{
    return m_noAnswer ? QStringLiteral("No answer from the transceiver - the scan holds until it answers")
                      : m_passedOverNotice;
}

void MemoryScanner::holdThePoll()
{
    if (!m_pollHold && m_radio)
        m_pollHold = m_radio->holdPoll();
}

void MemoryScanner::releaseThePoll() { m_pollHold.release(); }

void MemoryScanner::noteRowAnswered(bool answered)
{
    m_silentRows = answered ? 0 : m_silentRows + 1;
    if (m_silentRows >= kSilentRows)
        holdOnNoAnswer();
}

void MemoryScanner::holdOnNoAnswer()
{
    if (!m_running || m_noAnswer)
        return;
    // No step of the run goes on: the steps on their way end here, no frame goes out, and the
    // poll looks for the radio's next answer.
    ++m_generation;
    m_recallFrames.take();
    m_noAnswer = true;
    m_hold = Hold::None;
    m_parked = false;
    m_txStep = nullptr;
    releaseThePoll();
    emit noticeChanged(notice());
}

void MemoryScanner::answered()
{
    if (!m_running || !m_noAnswer)
        return;
    m_noAnswer = false;
    m_silentRows = 0;
    emit noticeChanged(notice());
    holdThePoll();
    // The row it was on is tuned again: its frames may not have reached the radio.
    after(0, m_answeredStep);
}

void MemoryScanner::delay(Delay combo, std::function<void()> then)
{
    afterTicks(ScanDelayTable::ticks(m_delays[combo]).value_or(0), std::move(then));
}

void MemoryScanner::rowEnd()
{
    m_hold = Hold::None;
    holdThePoll();
    if (m_boxes[CheckNormDelay]) {
        delay(Combo1, [this] { nextRow(); });
        return;
    }
    after(0, &MemoryScanner::nextRow);
}

void MemoryScanner::nextRow()
{
    ++m_row;
    rowStep();
}

}  // namespace pelorin::scan
