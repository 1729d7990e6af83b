/*
 * Passes what the memory parts ask for straight on to the main window's handlers, parts and
 * fields, and gathers the window's control pointers into one struct for them. The link keeps no
 * state besides its reference to Root, so a value read or written through it is the window's live
 * one.
 */
#include "mainwindow/MemoryPartsLink.h"

#include "mainwindow/ButtonBar.h"
#include "mainwindow/Root.h"
#include "mainwindow/Views.h"

#include <QObject>
#include <QTimer>

namespace pelorin {

namespace {

class MemoryPartsLink : public QObject, public memory::MemoryControls {
public:
    // Root becomes the QObject parent and deletes the link with itself; callers get a reference
    // and must not delete it.
    explicit MemoryPartsLink(Root &root) : QObject(&root), m_root(root) { }

    void satelliteButton_Click() override { m_root.satelliteButton_Click(); }
    void stopCrossbandLoop() override { m_root.crossbandTimer->stop(); }
    // Dereferenced without a test, as in modes(): both parts must exist before they are asked for.
    TransmitPart &transmit() override { return *m_root.transmit; }
    ModePart &modes() override { return *m_root.modes; }
    // 0 picks the first VFO, any other number the second.
    QString modeText(int vfo) const override { return vfo == 0 ? m_root.Vfo1ModeText : m_root.Vfo2ModeText; }
    void setModeText(int vfo, const QString &text) override
    {
        (vfo == 0 ? m_root.Vfo1ModeText : m_root.Vfo2ModeText) = text;
    }
    // Handed out by reference, so counting done by the caller changes the window's own field.
    int &writeArmCount() override { return m_root.WriteArmCount; }
    int &writeArmTicks() override { return m_root.WriteArmTicks; }
    void showSpecialBankView(int bank) override
    {
        if (ButtonBar *bar = ButtonBar::of(m_root))
            bar->switchToBank(bank);
    }
    QRect memorySlot(int slot) const override { return viewlayout::memorySlot(slot); }

private:
    Root &m_root;
};

}  // namespace

memory::MemoryControls &makeMemoryPartsLink(Root &root) { return *new MemoryPartsLink(root); }

memory::MemoryWidgets memoryWidgets(Root &root)
{
    memory::MemoryWidgets w;
    w.window = &root;
    // Without a central widget the window itself serves as the canvas.
    w.canvas = root.centralWidget() ? root.centralWidget() : &root;
    w.displays = root.displays;
    w.transverterDisplays = root.transverterDisplays;
    w.LOGFrame = root.LOGFrame;
    w.SKEDFrame = root.SKEDFrame;
    w.MEMFrame = root.MEMFrame;
    w.BCmemFrame = root.BCmemFrame;
    w.SpecialMEMFrame = root.SpecialMEMFrame;
    w.REPmemFrame = root.REPmemFrame;
    w.Frame1 = root.Frame1;
    w.logGrid = root.logGrid;
    w.skedGrid = root.skedGrid;
    w.VFOa0 = root.VFOa0;
    w.VFOpic = root.VFOpic;
    w.MEMPIC1 = root.MEMPIC1;
    w.statusBar = root.statusBar();
    w.clockTimer = root.clockTimer;
    return w;
}

}  // namespace pelorin
