/*
 * Gives the Doppler tracker the main window's radio, activity object and dial readings, and makes
 * the EasyComm rotor's port the window's rotor port. The tracker reads frequencies through two
 * callbacks that hold the window by reference, so a child object of the window detaches it and
 * closes the port on destruction.
 */
#include "mainwindow/SatelliteLink.h"

#include "mainwindow/Root.h"
#include "platform/CommPort.h"
#include "satellite/DopplerTracker.h"
#include "satellite/EasyCommRotor.h"
#include "settings/Transverter.h"
#include "windows/VfoDisplays.h"

namespace pelorin {

namespace {

// Lets the tracker go when the main window goes.
class SatelliteLink : public QObject {
public:
    using QObject::QObject;
    ~SatelliteLink() override
    {
        DopplerTracker::instance().detach();
        EasyCommRotor::instance().port().setPortOpen(false);
    }
};

}  // namespace

void installSatelliteLink(Root &root)
{
    root.rotorPort = &EasyCommRotor::instance().renewPort();
    DopplerTracker::Dials dials;
    // The tracker counts VFOs from 1 and the displays from 0.
    dials.dialHz = [&root](int vfo) { return vfoHz(*root.radio, *root.displays, vfo - 1); };
    dials.transverterHz = [&root](int vfo) -> std::optional<qint64> {
        if (!root.transverterDisplays || !root.transverterDisplays->shown(vfo - 1))
            return std::nullopt;
        QString digits = root.displays->text(VfoDisplays::transverter(vfo - 1)).trimmed();
        // Dots only group the digits: "145.500.000" reads as 145500000. Empty, non-numeric or zero
        // text gives no frequency.
        digits.remove(u'.');
        bool ok = false;
        const qint64 hz = digits.toLongLong(&ok);
        return ok && hz > 0 ? std::optional<qint64>(hz) : std::nullopt;
    };
    DopplerTracker::instance().attach(*root.radio, *root.activity, std::move(dials));
    new SatelliteLink(&root);
}

}  // namespace pelorin
