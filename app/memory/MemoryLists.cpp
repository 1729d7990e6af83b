#include "memory/MemoryLists.h"

namespace pelorin::memory {

void LoadDataBase() {}
void showSpecialBankView(int) {}

}  // namespace pelorin::memory
