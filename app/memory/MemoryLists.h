// What the main window's start-up needs of the memory lists. The database subsystem fills these in.
#pragma once

namespace pelorin::memory {

// Rebuilds every memory list of the main window from both databases. Nothing to load yet.
void LoadDataBase();
// Binds the sked book grid (DataGrid1) and the logbook grid (DataGrid2) to the SKED and LOG tables of
// the main database.
void bindLogAndSkedGrids();
// Shows special memory bank n (1..4) in the main window's special-bank view.
void showSpecialBankView(int n);

}  // namespace pelorin::memory
