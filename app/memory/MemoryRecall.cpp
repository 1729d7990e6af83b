// Band memory recall: a click on a band memory tunes VFO1 to it and shows it as the current memory
// channel; a double click puts it into VFO2 and sets VFO1 back to the frequency it had before.
#include "core/CatFrame.h"
#include "mainwindow/Root.h"
#include "memory/MemoryLists.h"
#include "memory/MemoryPart.h"
#include "memory/RecallLinks.h"
#include "modes/ModePart.h"
#include "remote/RemoteLink.h"
#include "satellite/DopplerLink.h"
#include "transmit/TransmitPart.h"

#include <QListView>

#include <optional>

namespace pelorin {

namespace {

const char *const kChannelCaption[12] = {
    "MEM-1 HF channel ", "MEM-1 HF channel ", "MEM-1 HF channel ",  "MEM-1 HF channel ",
    "MEM-1 HF channel ", "MEM-1 HF channel ", "MEM-1 HF channel ",  "MEM-1 HF channel ",
    "MEM-1 HF channel ", "MEM-1 HF channel ", "MEM-1 VHF channel ", "MEM-1 UHF channel ",
};

// The crossband repeater freezes both VFOs.
bool crossbandRuns(const Root &r) { return r.CrossOn == 1; }

// A recall works on the row as it was when it began.
struct Snapshot {
    int index = -1;
    memory::BandRead row;
};

std::optional<Snapshot> snapshot(QListView *view)
{
    Snapshot s;
    s.index = MemoryPart::selectedRow(view);
    if (s.index < 0)
        return std::nullopt;
    s.row = memory::readBandRow(memory::rowFields(view->model()->index(s.index, 0)));
    // An empty row, or one without a frequency that a frame holds, is nothing to tune to.
    if (!cat::packFrequency(s.row.frequency, cat::Vfo::Main, cat::FreqTextKind::Display))
        return std::nullopt;
    return s;
}

class RunningFlag {
public:
    explicit RunningFlag(bool &flag) : m_flag(flag) { m_flag = true; }
    ~RunningFlag() { m_flag = false; }

private:
    bool &m_flag;
};

}  // namespace

void MemoryPart::List160m_Click() { bandClick(0); }
void MemoryPart::List80m_Click() { bandClick(1); }
void MemoryPart::List40m_Click() { bandClick(2); }
void MemoryPart::List30m_Click() { bandClick(3); }
void MemoryPart::List20m_Click() { bandClick(4); }
void MemoryPart::List17m_Click() { bandClick(5); }
void MemoryPart::List15m_Click() { bandClick(6); }
void MemoryPart::List12m_Click() { bandClick(7); }
void MemoryPart::List10m_Click() { bandClick(8); }
void MemoryPart::List6m_Click() { bandClick(9); }
void MemoryPart::List2m_Click() { bandClick(10); }
void MemoryPart::List070m_Click() { bandClick(11); }
void MemoryPart::List160m_DblClick() { bandDblClick(0); }
void MemoryPart::List80m_DblClick() { bandDblClick(1); }
void MemoryPart::List40m_DblClick() { bandDblClick(2); }
void MemoryPart::List30m_DblClick() { bandDblClick(3); }
void MemoryPart::List20m_DblClick() { bandDblClick(4); }
void MemoryPart::List17m_DblClick() { bandDblClick(5); }
void MemoryPart::List15m_DblClick() { bandDblClick(6); }
void MemoryPart::List12m_DblClick() { bandDblClick(7); }
void MemoryPart::List10m_DblClick() { bandDblClick(8); }
void MemoryPart::List6m_DblClick() { bandDblClick(9); }
void MemoryPart::List2m_DblClick() { bandDblClick(10); }
void MemoryPart::List070m_DblClick() { bandDblClick(11); }

void MemoryPart::endReverse(Root &r)
{
    if (!r.transmit->reverseOn())
        return;
    r.transmit->setReverseOn(false);
    r.WaitDelay2();
    repeater::reverseOffAfterShiftOff();
    r.WaitDelay2();
}

void MemoryPart::showRecalled(int band, int index, const memory::BandRead &row)
{
    Root &r = m_root;
    r.VFOpic->hide();
    r.MEMPIC1->show();
    CHnr->show();
    Chnr2->show();
    CHnr->setText(QLatin1String(kChannelCaption[band]) + QString::number(index) + QStringLiteral(": ") +
                  row.channelLine);
    Chnr2->setText(QStringLiteral("Description: ") + row.description);
    r.modes->modeswitch(row.mode);
}

void MemoryPart::bandClick(int band)
{
    if (band < 0 || band >= int(bandLists.size()))
        return;
    // The waits of a recall let other clicks in; one recall runs at a time.
    if (m_recallRunning)
        return;
    const std::optional<Snapshot> s = snapshot(bandLists[size_t(band)]);
    if (!s)
        return;
    {
        RunningFlag running(m_recallRunning);
        Root &r = m_root;
        // The display's text: it waits for the poll, so it is VFO1 before this recall and any other.
        SavedVfo1Freq = r.displays->text(VfoDisplays::Vfo1);
        if (band == 0)
            CHnr->setText(SavedVfo1Freq);
        if (r.radio->satOn())
            r.satelliteButton_Click();
        if (!crossbandRuns(r)) {
            repeater::shiftOffVfo1();
            endReverse(r);
            if (doppler::windowShown())
                doppler::stopRetuning();
            showRecalled(band, s->index, s->row);
            sendFrequency(s->row.frequency, cat::Vfo::Main);
        }
        if (bandscope::windowShown())
            bandscope::placeUnderMainWindow();
    }
    // A double click that arrived while this recall waited follows it now.
    if (m_pendingDouble >= 0) {
        const int pending = m_pendingDouble;
        m_pendingDouble = -1;
        bandDblClick(pending);
    }
}

void MemoryPart::bandDblClick(int band)
{
    if (band < 0 || band >= int(bandLists.size()))
        return;
    if (m_recallRunning) {
        m_pendingDouble = band;
        return;
    }
    const std::optional<Snapshot> s = snapshot(bandLists[size_t(band)]);
    if (!s)
        return;
    RunningFlag running(m_recallRunning);
    Root &r = m_root;
    if (r.radio->satOn())
        r.satelliteButton_Click();
    if (crossbandRuns(r))
        return;
    if (r.transmit->vfo1ShiftOn())
        repeater::shiftOffVfo1();
    endReverse(r);
    showRecalled(band, s->index, s->row);

    // VFO1 goes back to the frequency it showed before the click.
    if (cat::isFrequencyText(SavedVfo1Freq)) {
        r.displays->setText(VfoDisplays::Vfo1, SavedVfo1Freq);
        sendFrequency(SavedVfo1Freq, cat::Vfo::Main);
    }
    // The memory goes into VFO2.
    sendFrequency(s->row.frequency, cat::Vfo::SatTx);
}

void MemoryPart::sendFrequency(const QString &frequency, cat::Vfo target)
{
    Root &r = m_root;
    // The remote line carries the dotted text.
    if (remote::clientConnected())
        remote::clientSend((target == cat::Vfo::SatTx ? QStringLiteral("VFO2:") : QStringLiteral("VFO1:")) + frequency +
                           QStringLiteral("\r\n"));
    if (target == cat::Vfo::SatTx)
        r.displays->setText(VfoDisplays::Vfo2, frequency);
    r.radio->writeFrequency(frequency, target, cat::FreqTextKind::Display);
}

}  // namespace pelorin
