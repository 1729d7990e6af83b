// The main window's side of what its transmit part needs of it (TransmitSupport): the status reads,
// the mode bytes the mode buttons set, the remote panel's guest access and the TUNER ON button.
#pragma once

namespace pelorin {

class Root;
class TransmitSupport;

// The main window's support for its transmit part; it lives as long as `root`.
TransmitSupport &makeTransmitSupport(Root &root);

}  // namespace pelorin
