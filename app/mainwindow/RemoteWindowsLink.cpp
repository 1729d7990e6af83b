/*
 * Gives the remote-control windows access to the main window through one interface: control
 * pointers in a struct, references to its parts and link state, and calls passed on to its button
 * handlers. The link copies no state, so changes made through it act on the main window directly.
 * Root owns it as a QObject child.
 */
#include "mainwindow/RemoteWindowsLink.h"

#include "mainwindow/ButtonBar.h"
#include "mainwindow/Root.h"
#include "remote/RemotePanel.h"

#include <QObject>
#include <QStatusBar>

namespace pelorin {

namespace {

class RemoteWindowsLink : public QObject, public remote::RemotePanel {
public:
    explicit RemoteWindowsLink(Root &root) : QObject(&root), m_root(root) { }
    ~RemoteWindowsLink() override
    {
        // Leaves m_root alone, since Root's own members are already gone when the window deletes
        // its children. The test keeps a link installed later in force.
        if (remote::remotePanel() == this)
            remote::setRemotePanel(nullptr);
    }

    remote::PanelControls controls() const override
    {
        // A fresh set of pointers is built at each call, so a control not yet made is passed on as
        // it stands in Root.
        const Root &r = m_root;
        remote::PanelControls c;
        c.DISPLAY1 = r.DISPLAY1;
        c.smeter = r.smeter;
        c.pometer = r.pometer;
        c.digsmeter = r.digsmeter;
        c.discmeter = r.discmeter;
        c.TDISPLAY = r.TDISPLAY;
        c.FASTTUNE1 = r.FASTTUNE1;
        c.MEMPIC1 = r.MEMPIC1;
        c.VFOpic = r.VFOpic;
        c.STEPpic = r.STEPpic;
        c.crosspic1 = r.crosspic1;
        c.catpic1 = r.catpic1;
        c.TXPIC1 = r.TXPIC1;
        c.OpenSer = r.OpenSer;
        return c;
    }
    VfoDisplays &displays() override { return *m_root.displays; }
    transverter::Displays &transverterDisplays() override { return *m_root.transverterDisplays; }
    remote::LinkState &linkState() override { return m_root.remoteLink; }
    TuningPart &tuning() override { return *m_root.tuning; }
    TransmitPart &transmit() override { return *m_root.transmit; }
    // A pointer, unlike the parts above, so the caller can test for a missing entry part.
    EntryPart *entry() override { return m_root.entry; }
    void modeButton_Click(int vfo, std::uint8_t mode) override { m_root.modeButton_Click(vfo, mode); }
    void TXoff_Click(int index) override { m_root.TXoff_Click(index); }
    void CloseSer_Click() override { m_root.CloseSer_Click(); }
    std::optional<bool> transverterOn() const override
    {
        // No value means there is no button bar to ask, which differs from a transverter that is
        // off.
        if (!m_root.buttonBar)
            return std::nullopt;
        return m_root.buttonBar->transverterOn();
    }
    void setTransverterOn(bool on) override
    {
        // Without a button bar the setting is dropped, not kept for later.
        if (m_root.buttonBar)
            m_root.buttonBar->setTransverterOn(on);
    }
    void showStatusMessage(const QString &text) override { m_root.statusBar()->showMessage(text); }

private:
    Root &m_root;
};

}  // namespace

remote::RemotePanel *installRemoteWindowsLink(Root &root) { return new RemoteWindowsLink(root); }

}  // namespace pelorin
