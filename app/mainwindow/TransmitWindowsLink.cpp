/*
 * Carries VFO1's repeater shift between the transmit windows and the main window's transmit part,
 * which holds the state.
 */
#include "mainwindow/TransmitWindowsLink.h"

#include "mainwindow/Root.h"
#include "transmit/RepeaterDialog.h"
#include "transmit/TransmitPart.h"

#include <QObject>

namespace pelorin {

namespace {

class TransmitWindowsLink : public QObject, public Vfo1ShiftLamps {
public:
    explicit TransmitWindowsLink(Root &root) : QObject(&root), m_root(root) { }
    ~TransmitWindowsLink() override
    {
        // Another window's lamps may be in force by now, so the registration is cleared only if it
        // still names this object.
        if (vfo1ShiftLamps() == this)
            setVfo1ShiftLamps(nullptr);
    }

    bool shiftOn() const override { return m_root.transmit->vfo1ShiftOn(); }
    void showShift(const QString &offset, bool plus) override
    {
        TransmitPart &t = *m_root.transmit;
        t.setVfo1Offset(offset);
        t.setVfo1ShiftOn(true);
        // Plus and minus are set as opposites, so exactly one direction is on while a shift is
        // shown.
        t.setVfo1Plus(plus);
        t.setVfo1Minus(!plus);
    }
    void showSimplex() override
    {
        TransmitPart &t = *m_root.transmit;
        t.setVfo1Minus(false);
        t.setVfo1Plus(false);
        t.setVfo1ShiftOn(false);
    }

private:
    Root &m_root;
};

}  // namespace

// Only creates the lamps; the caller puts them in force.
Vfo1ShiftLamps *installTransmitWindowsLink(Root &root) { return new TransmitWindowsLink(root); }

}  // namespace pelorin
