/*
 * Fills the window registry in one pass by calling each window's own registration function in a
 * fixed sequence. The registry keeps entries in the order they first came, and that order settles
 * ties: menu items of equal place stand in it, and of two launchers with the same index the later
 * one gets the button.
 */
#include "windows/Registrations.h"

#include "cattest/CatTestWindow.h"
#include "clone/CloneWindows.h"
#include "cluster/ClusterWindow.h"
#include "cluster/DdeServerWindow.h"
#include "cw/CwKeyerWindow.h"
#include "memory/EditorWindow.h"
#include "remote/ServerWindow.h"
#include "satellite/ArsRotorWindow.h"
#include "satellite/DopplerWindow.h"
#include "scan/PriorityWindow.h"
#include "scan/ScannerWindow.h"
#include "scan/VfoScanWindow.h"
#include "scope/BandScopeWindow.h"
#include "settings/AboutBox.h"
#include "settings/ColorDialog.h"
#include "settings/IntervalDialog.h"
#include "settings/SerialPortDialog.h"
#include "settings/TipsDialog.h"
#include "settings/TransverterWindow.h"
#include "settings/TunerDialog.h"
#include "settings/UtcDialog.h"
#include "transmit/RepeaterDialog.h"
#include "transmit/TxWindow.h"
#include "voice/VoiceKeyerWindow.h"
#include "voice/DtmfDecoderWindow.h"
#include "voice/DtmfEncoderWindow.h"
#include "voip/VoipWindow.h"
#include "voice/RecorderWindow.h"

namespace pelorin {

// Moving a call can therefore change what the user sees when places or launcher indexes coincide.
// An entry registered whole under a name already there replaces the old one, its opener included,
// but keeps the old position, so repeating a registration does not reorder the menus.
void registerAllWindows()
{
    memory::registerEditorWindows();
    registerRepeaterWindow();
    registerSerialPortWindow();
    registerIntervalWindow();
    registerTunerWindow();
    registerTransverterWindow();
    registerColorWindow();
    registerUtcWindow();
    registerTipsWindow();
    registerAboutWindow();
    remote::registerServerWindow();
    scan::registerScannerWindow();
    scan::registerVfoScanWindow();
    scan::registerPriorityWindow();
    clone::registerCloneWindow();
    scope::registerBandScopeWindow();
    txwin::registerTxWindow();
    cattest::registerCatTestWindow();
    cw::registerCwKeyerWindow();
    registerDopplerWindow();
    registerArsRotorWindow();
    cluster::registerClusterWindow();
    cluster::registerDdeServerWindow();
    voice::registerVoiceKeyerWindow();
    voice::registerDtmfEncoderWindow();
    voice::registerDtmfDecoderWindow();
    voip::registerVoipWindow();
    voice::registerRecorderWindow();
}

}  // namespace pelorin
