#include "memory/MemoryLists.h"

namespace pelorin::memory {

void LoadDataBase() {}
void bindLogAndSkedGrids() {}
void showSpecialBankView(int) {}

}  // namespace pelorin::memory
