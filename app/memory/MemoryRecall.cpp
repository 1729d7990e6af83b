// Band memory recall: a click on a band memory tunes VFO1 to it and shows it as the current memory
// channel; a double click puts it into VFO2 and sets VFO1 back to the frequency it had before.
//
// A recall's short waits are single-shot steps (memory::Steps): the window's events run between them,
// never inside. One recall runs at a time; a recall stops where it is when the CAT port it began with
// closes or the CAT link goes off during a wait, and with its window.
#include "core/Activity.h"
#include "core/CatFrame.h"
#include "core/Radio.h"
#include "memory/MemoryListModel.h"
#include "memory/MemoryLists.h"
#include "memory/MemoryPart.h"
#include "memory/RecallLinks.h"
#include "memory/Steps.h"
#include "modes/ModePart.h"
#include "platform/CommPort.h"
#include "remote/RemoteLink.h"
#include "satellite/DopplerLink.h"
#include "transmit/TransmitPart.h"
#include "windows/Station.h"
#include "windows/VfoDisplays.h"

#include <QLabel>
#include <QListView>
#include <QStatusBar>

#include <optional>

namespace pelorin {

namespace {

const char *const kChannelCaption[12] = {
    "MEM-1 HF channel ", "MEM-1 HF channel ", "MEM-1 HF channel ",  "MEM-1 HF channel ",
    "MEM-1 HF channel ", "MEM-1 HF channel ", "MEM-1 HF channel ",  "MEM-1 HF channel ",
    "MEM-1 HF channel ", "MEM-1 HF channel ", "MEM-1 VHF channel ", "MEM-1 UHF channel ",
};

// The crossband repeater freezes both VFOs.
bool crossbandRuns(const Radio &radio) { return radio.crossOn(); }

struct Snapshot {
    int index = -1;
    memory::BandRead row;
    bool skip = false;  // the row is marked to be skipped by the scanner
};

const char *const kBandCaption[12] = {"160m", "80m", "40m", "30m", "20m", "17m",
                                      "15m",  "12m", "10m", "6m",  "2m",  "70cm"};

// A recall works on the row as it was when it began. A row whose frequency text no frame holds is
// nothing to tune to: `unusable` gets what to say of it (nothing for an empty row).
std::optional<Snapshot> snapshot(QListView *view, int band, QString *unusable)
{
    Snapshot s;
    s.index = MemoryPart::selectedRow(view);
    if (s.index < 0)
        return std::nullopt;
    s.row = memory::readBandRow(memory::rowFields(view->model()->index(s.index, 0)));
    if (!cat::packFrequency(s.row.frequency, cat::Vfo::Main, cat::FreqTextKind::Display)) {
        if (!s.row.frequency.trimmed().isEmpty())
            *unusable = QStringLiteral("%1 list row %2 is not tuned: its frequency \"%3\" is no frequency; mend it "
                                       "in the memory editor (Edit menu)")
                            .arg(QLatin1String(kBandCaption[band]))
                            .arg(s.index + 1)
                            .arg(s.row.frequency);
        return std::nullopt;
    }
    // The list's skip marks: each entry a frequency followed by "-".
    if (const auto *model = qobject_cast<const memory::MemoryListModel *>(view->model())) {
        QStringList marks = model->skipText().split(QLatin1Char('-'));
        marks.removeLast();
        s.skip = marks.contains(s.row.frequency);
    }
    return s;
}

// The steps of a recall on `radio`: a wait over, they go on only while the link they began with is
// there.
std::shared_ptr<memory::Steps> recallSteps(QObject *context, Radio &radio)
{
    auto steps = memory::Steps::make(context, memory::shortWaitMs(radio));
    const bool portWasOpen = radio.port()->portOpen(), catWasOn = radio.catOn();
    steps->setGoOn([&radio, portWasOpen, catWasOn] {
        return (!portWasOpen || radio.port()->portOpen()) && (!catWasOn || radio.catOn());
    });
    return steps;
}

// Ends a reversal before a recall: the lamp, then reverse off between two short waits.
void endReverseInSteps(memory::Steps &s, TransmitPart &transmit)
{
    s.then([&s, &transmit] {
        if (!transmit.reverseOn())
            return;
        transmit.setReverseOn(false);
        s.shortWait();
        s.then([&transmit] { repeater::reverseOffAfterShiftOff(transmit); });
        s.shortWait();
    });
}

// What to say of a row whose mode text chooses no mode: the recall tunes it and leaves the mode.
QString unusableMode(int band, const Snapshot &s)
{
    if (s.row.mode.trimmed().isEmpty() || ModeTable::knownText(s.row.mode) ||
        ModeTable::knownText(s.row.mode.trimmed()))
        return {};
    return QStringLiteral("%1 list row %2 is tuned, but its mode \"%3\" is no mode: the mode stays; mend it in "
                          "the memory editor (Edit menu)")
        .arg(QLatin1String(kBandCaption[band]))
        .arg(s.index + 1)
        .arg(s.row.mode.trimmed());
}

}  // namespace

void MemoryPart::tellUnusable(const QString &what)
{
    if (what.isEmpty() || !m_widgets.statusBar)
        return;
    m_widgets.statusBar->showMessage(what);
}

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

void MemoryPart::endReverse(Radio &radio, TransmitPart &transmit)
{
    if (!transmit.reverseOn())
        return;
    transmit.setReverseOn(false);
    radio.shortWait();
    repeater::reverseOffAfterShiftOff(transmit);
    radio.shortWait();
}

void MemoryPart::showRecalled(int band, int index, const memory::BandRead &row, bool skip)
{
    skip1pic->setVisible(skip);
    m_widgets.VFOpic->hide();
    m_widgets.MEMPIC1->show();
    CHnr->show();
    Chnr2->show();
    CHnr->setText(QLatin1String(kChannelCaption[band]) + QString::number(index) + QStringLiteral(": ") +
                  row.channelLine);
    Chnr2->setText(QStringLiteral("Description: ") + row.description);
    m_controls.modes().modeswitch(row.mode);
}

void MemoryPart::bandClick(int band)
{
    if (band < 0 || band >= int(bandLists.size()))
        return;
    // One recall runs at a time; a click while one waits between its steps is ignored.
    if (m_recallRunning)
        return;
    QString unusable;
    const std::optional<Snapshot> snap = snapshot(bandLists[size_t(band)], band, &unusable);
    if (!snap) {
        tellUnusable(unusable);
        return;
    }
    tellUnusable(unusableMode(band, *snap));
    m_recallRunning = true;
    Radio &radio = m_station.radio();
    const std::shared_ptr<memory::Steps> steps = recallSteps(this, radio);
    memory::Steps &s = *steps;
    s.setDone([this](bool completed) {
        m_recallRunning = false;
        // A double click that arrived while this recall waited follows it now; a recall that the link
        // ended takes it along.
        const int pending = m_pendingDouble;
        m_pendingDouble = -1;
        if (completed && pending >= 0)
            bandDblClick(pending);
    });
    s.then([this, &s, &radio, band, row = *snap] {
        // Where VFO1 is before this recall and any other.
        SavedVfo1Freq = vfoCaption(radio, *m_widgets.displays, 0);
        if (band == 0)
            CHnr->setText(SavedVfo1Freq);
        if (radio.satOn())
            m_controls.satelliteButton_Click();
        if (!crossbandRuns(radio)) {
            repeater::shiftOffVfo1(radio, m_controls.transmit());
            endReverseInSteps(s, m_controls.transmit());
            s.then([this, band, row] {
                if (doppler::windowShown())
                    doppler::stopRetuning(m_station.activity());
                showRecalled(band, row.index, row.row, row.skip);
                sendFrequency(row.row.frequency, cat::Vfo::Main);
            });
        }
        s.then([] {
            if (bandscope::windowShown())
                bandscope::placeUnderMainWindow();
        });
    });
    memory::Steps::start(steps);
}

void MemoryPart::bandDblClick(int band)
{
    if (band < 0 || band >= int(bandLists.size()))
        return;
    if (m_recallRunning) {
        m_pendingDouble = band;
        return;
    }
    QString unusable;
    const std::optional<Snapshot> snap = snapshot(bandLists[size_t(band)], band, &unusable);
    if (!snap) {
        tellUnusable(unusable);
        return;
    }
    tellUnusable(unusableMode(band, *snap));
    m_recallRunning = true;
    Radio &radio = m_station.radio();
    const std::shared_ptr<memory::Steps> steps = recallSteps(this, radio);
    memory::Steps &s = *steps;
    s.setDone([this](bool) { m_recallRunning = false; });
    s.then([this, &s, &radio, band, row = *snap] {
        if (radio.satOn())
            m_controls.satelliteButton_Click();
        if (crossbandRuns(radio))
            return;
        if (m_controls.transmit().vfo1ShiftOn())
            repeater::shiftOffVfo1(radio, m_controls.transmit());
        endReverseInSteps(s, m_controls.transmit());
        s.then([this, band, row] {
            showRecalled(band, row.index, row.row, row.skip);

            // VFO1 goes back to the frequency it showed before the click.
            if (cat::isFrequencyText(SavedVfo1Freq)) {
                m_widgets.displays->setText(VfoDisplays::Vfo1, SavedVfo1Freq);
                sendFrequency(SavedVfo1Freq, cat::Vfo::Main);
            }
            // The memory goes into VFO2.
            sendFrequency(row.row.frequency, cat::Vfo::SatTx);
        });
    });
    memory::Steps::start(steps);
}

void MemoryPart::sendFrequency(const QString &frequency, cat::Vfo target)
{
    // The remote line carries the dotted text.
    if (remote::clientConnected())
        remote::clientSend((target == cat::Vfo::SatTx ? QStringLiteral("VFO2:") : QStringLiteral("VFO1:")) + frequency +
                           QStringLiteral("\r\n"));
    if (target == cat::Vfo::SatTx)
        m_widgets.displays->setText(VfoDisplays::Vfo2, frequency);
    m_station.radio().writeFrequency(frequency, target, cat::FreqTextKind::Display);
}

}  // namespace pelorin
