/*
 * Answers the transmit part's questions about the main window and passes its delayed work on to
 * the window's meter read and wait functions. The link is a child of the window and holds it by
 * reference.
 */
#include "mainwindow/TransmitPartsLink.h"

#include "mainwindow/Root.h"
#include "transmit/TransmitPart.h"

#include <QObject>
#include <QPointer>

namespace pelorin {

namespace {

class TransmitPartsLink : public QObject, public TransmitSupport {
public:
    explicit TransmitPartsLink(Root &root) : QObject(&root), m_root(root) { }

    void readStatus(QObject *context, std::function<void()> then) override
    {
        // The continuation may run after its context has been deleted; the QPointer is then null
        // and the continuation is skipped.
        m_root.meter([context = QPointer<QObject>(context), then = std::move(then)] {
            if (context)
                then();
        });
    }
    QString txStatusText() const override { return m_root.TxStatusText; }
    void waitReading(double seconds, QObject *context, std::function<void()> then) override
    {
        m_root.WaitDelay(seconds, context, std::move(then));
    }
    // Zero means VFO1; any other number reads VFO2's byte.
    int modeByte(int vfo) const override { return vfo == 0 ? m_root.Vfo1ModeByte : m_root.Vfo2ModeByte; }
    bool guestAccess() const override { return m_root.remoteLink.GuestAccess; }
    bool tunerButtonShown() const override { return m_root.tunerButtonShown(); }

private:
    Root &m_root;
};

}  // namespace

TransmitSupport &makeTransmitSupport(Root &root) { return *new TransmitPartsLink(root); }

}  // namespace pelorin
