/*
 * Ties the program-wide memory scanner, priority watch and VFO scanner to one main window. The
 * scanners reach the window's frames, parts and lamps through a link object that is the window's
 * child, and the link's destructor detaches it from all three.
 */
#include "mainwindow/ScanLink.h"

#include "mainwindow/Root.h"
#include "memory/MemoryPart.h"
#include "memory/SpecialRecall.h"
#include "scan/MemoryScanner.h"
#include "scan/PriorityWatch.h"
#include "scan/VfoScanner.h"

#include <QGroupBox>
#include <QLabel>
#include <QObject>

namespace pelorin {

namespace {

class ScanLink : public QObject, public scan::ScannedLists {
public:
    explicit ScanLink(Root &root) : QObject(&root), m_root(root), m_radio(root.radio) { }
    ~ScanLink() override
    {
        scan::MemoryScanner::instance().detach(*this);
        scan::PriorityWatch::instance().detach(*this);
        // The main window is being destroyed: nothing of it is read here.
        scan::VfoScanner::instance().detach(m_radio);
    }

    Frames frames() override
    {
        return {m_root.MEMFrame, m_root.SpecialMEMFrame, m_root.REPmemFrame, m_root.BCmemFrame,
                m_root.LOGFrame, m_root.SKEDFrame,       m_root.Frame1};
    }
    MemoryPart &memory() override { return *m_root.memory; }
    bool specialRecallRunning() override { return memory::specialRecallRunning(*m_root.memory); }
    ModePart &modes() override { return *m_root.modes; }
    TransmitPart &transmit() override { return *m_root.transmit; }
    void showMemoryMode() override
    {
        m_root.VFOpic->hide();
        m_root.MEMPIC1->show();
    }
    void hideDiscMeter() override
    {
        m_root.discmeter->setText(QString());
        m_root.discmeter->hide();
    }

private:
    Root &m_root;
    // Copied at construction so that the destructor can name the radio to the VFO scanner: by the
    // time the window deletes its children, its own members are gone.
    const Radio *m_radio;
};

}  // namespace

void installScanLink(Root &root)
{
    auto *link = new ScanLink(root);
    // The pointers are dereferenced here, so the radio, displays, tone lamps and rotor port must
    // be set before this call.
    scan::MemoryScanner::instance().attach(*root.radio, *root.displays, *root.toneLamps, *root.rotorPort, *link);
    scan::PriorityWatch::instance().attach(*root.radio, *link);
    scan::VfoScanner::instance().attach(*root.radio, link);
    // The link is the connection's context: the lambda holds the window by reference, and Qt drops
    // the connection when the link is destroyed.
    QObject::connect(&scan::VfoScanner::instance(), &scan::VfoScanner::stepCaptionChanged, link,
                     [&root](const QString &caption) { root.STEPpic->setText(caption); });
}

}  // namespace pelorin
