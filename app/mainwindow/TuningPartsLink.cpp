/*
 * Forwards the tuning parts' requests to the main window's handlers and stored values. It keeps no
 * tuning state of its own, so changes made through it are seen at once by the window's other code.
 */
#include "mainwindow/TuningPartsLink.h"

#include "mainwindow/Root.h"
#include "tuning/TuningLink.h"

#include <QObject>

namespace pelorin {

namespace {

class TuningPartsLink : public QObject, public TuningLink {
public:
    explicit TuningPartsLink(Root &root) : QObject(&root), m_root(root) { }

    void arsCheck() override { m_root.ARSCheck(); }
    void recallBandHome(const QString &band, int index) override { m_root.qrgBand_Click(band, index); }
    void bandDetect() override { m_root.BandDetect(); }
    void modeButtonClick(int vfo, std::uint8_t mode) override { m_root.modeButton_Click(vfo, mode); }

    int modeByte(int vfo) const override { return vfo == 0 ? m_root.Vfo1ModeByte : m_root.Vfo2ModeByte; }
    // The conditional picks the variable itself, so the assignment writes to the chosen VFO: 0 is
    // VFO1, anything else VFO2.
    void setModeByte(int vfo, int mode) override { (vfo == 0 ? m_root.Vfo1ModeByte : m_root.Vfo2ModeByte) = mode; }
    void keepExchange(const QString &freq1, const QString &freq2, int mode1, int mode2) override
    {
        m_root.SwapFreq1 = freq1;
        m_root.SwapFreq2 = freq2;
        m_root.SwapMode1 = mode1;
        m_root.SwapMode2 = mode2;
    }
    void forgetAppliedShifts() override { m_root.ArsApplied.fill(false); }

    // Passed on as the bare pointer, whereas transmit() dereferences its part, which must
    // therefore exist when it is called.
    EntryPart *entry() override { return m_root.entry; }
    TransmitPart &transmit() override { return *m_root.transmit; }

private:
    Root &m_root;
};

}  // namespace

TuningLink &makeTuningPartsLink(Root &root) { return *new TuningPartsLink(root); }

}  // namespace pelorin
