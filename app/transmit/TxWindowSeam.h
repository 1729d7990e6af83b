// What the transmit switch needs of the TX window (the companion window with the big TX buttons,
// its TX-off timer and its step options). Until that window exists these only keep its state: the
// window is never shown, its options select nothing, and nothing counts TxOffCountdown down.
#pragma once

#include <QString>

namespace pelorin::txwin {

// The TX window was last brought up by the release of TX OFF (the window's load starts its timer
// only while this is false).
inline bool TxWinByTxOff = false;

// TX\TXoffTimer as the TX-off option it selects, in seconds ("off" 0, "1" 60 .. "10" 600); false
// for a value that selects no option (the limit then keeps its value).
bool txOffLimitFor(const QString &setting, int *seconds);

// TX ON's settings for the window: the step option of KHZ\Step and the blink box of TXButton\flash.
void applyStoredOptions(const QString &step, const QString &flash);
// TX ON: the window placed under the main window and shown with its transmit lamp and running
// countdown; on a remote panel its TX-off options are disabled (the remote station keeps the limit).
void showTransmitting(bool remotePanel);
// Release of TX OFF: the window reloaded and, unless it is shown already, placed under the main
// window and shown with its receive lamp.
void showReceiving();

}  // namespace pelorin::txwin
